#pragma once
// The conversion of the local date-times that the user chooses into the UTC
// date-times that the service and the sent-message log hold.
//
// The offset used is the one in force at the local time being converted, not
// the one in force when the call is made, so a message scheduled today for a
// day on the other side of a daylight-saving change is delivered at the local
// time chosen. Two local times need a rule:
//  - A local time that does not exist (skipped when the clocks go forward,
//    e.g. 01:30 on the day London moves from 01:00 GMT to 02:00 BST) is read
//    with the offset in force before the change. It lands as far after the
//    change as the chosen time lies after the skipped hour's start: 01:30
//    becomes 01:30 UTC, which the clocks show as 02:30. A delivery is thus
//    never moved earlier than the chosen moment.
//  - A local time that exists twice (repeated when the clocks go back, e.g.
//    01:30 on the day London moves from 02:00 BST to 01:00 GMT) is taken at
//    its first occurrence, with the daylight offset: 01:30 becomes 00:30 UTC.
#include <QDateTime>
#include <QTimeZone>

#include <optional>

class TLocalToUTCAndBack
{
public:
    // Converts in the system's time zone, asked afresh at every call.
    TLocalToUTCAndBack() = default;
    // Converts in `zone` instead (for tests, and for a zone chosen by the user).
    explicit TLocalToUTCAndBack(const QTimeZone& zone);

    void setTimeZone(const QTimeZone& zone);
    void useSystemTimeZone();

    // The UTC date-time (Qt::UTC) of the wall-clock date and time of
    // `local` in the zone; the timeSpec() of `local` itself is not looked at.
    // Raises corvane::Exception when `local` is not a valid date-time or the
    // time zone cannot be told.
    QDateTime LocalToUTC(const QDateTime& local) const;

private:
    QTimeZone zone() const;

    std::optional<QTimeZone> m_zone;
};
