#pragma once
// The conversion of the local date-times that the user chooses into the UTC
// date-times that the service and the sent-message log hold.
//
// The offset used is the one in force at the local time being converted, not
// the one in force when the call is made, so a message scheduled today for a
// day on the other side of a daylight-saving change is delivered at the local
// time chosen. Two local times need a rule, and every caller (the scheduling
// dialog's check, the delivery time handed to the service) goes by this one:
//  - A local time that does not exist (skipped when the clocks go forward,
//    e.g. 01:30 on the day London moves from 01:00 GMT to 02:00 BST) becomes
//    the first moment after the change: 02:00 BST, 01:00 UTC. A delivery is
//    thus never moved earlier than the chosen moment, and no later than needed.
//  - A local time that exists twice (repeated when the clocks go back, e.g.
//    01:30 on the day London moves from 02:00 BST to 01:00 GMT) is taken at
//    its first occurrence, with the daylight offset: 01:30 becomes 00:30 UTC.
#include <QDateTime>
#include <QTimeZone>

#include <optional>

class TLocalToUTCAndBack
{
public:
    // How a wall-clock reading maps onto the zone's time line.
    enum class Kind
    {
        Single, // the reading occurs once
        Skipped, // the reading falls in the hour the clocks skip
        Repeated, // the reading occurs twice; the first occurrence is taken
    };
    struct Resolution
    {
        QDateTime utc; // Qt::UTC
        // The moment as the zone's clocks show it (the chosen reading, or the
        // first reading after a skipped one), in the zone.
        QDateTime local;
        Kind kind = Kind::Single;
    };

    // Converts in the system's time zone, asked afresh at every call.
    TLocalToUTCAndBack() = default;
    // Converts in `zone` instead (for tests, and for a zone chosen by the user).
    explicit TLocalToUTCAndBack(const QTimeZone& zone);

    void setTimeZone(const QTimeZone& zone);
    void useSystemTimeZone();
    // The zone conversions use now. Raises corvane::Exception when it cannot be told.
    QTimeZone TimeZone() const;

    // The UTC date-time (Qt::UTC) of the wall-clock date and time of
    // `local` in the zone; the timeSpec() of `local` itself is not looked at.
    // Raises corvane::Exception when `local` is not a valid date-time or the
    // time zone cannot be told.
    QDateTime LocalToUTC(const QDateTime& local) const;
    // The same conversion, telling also how the reading was resolved.
    Resolution Resolve(const QDateTime& local) const;

private:
    std::optional<QTimeZone> m_zone;
};
