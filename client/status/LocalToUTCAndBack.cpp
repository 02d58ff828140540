#include "client/status/LocalToUTCAndBack.h"

#include "platform/Exception.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("TLocalToUTCAndBack", text);
}

constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

int offsetAt(const QTimeZone& zone, qint64 utcMs)
{
    return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, QTimeZone::utc()));
}

} // namespace

TLocalToUTCAndBack::TLocalToUTCAndBack(const QTimeZone& zone)
    : m_zone(zone)
{
}

void TLocalToUTCAndBack::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone;
}

void TLocalToUTCAndBack::useSystemTimeZone()
{
    m_zone.reset();
}

QTimeZone TLocalToUTCAndBack::TimeZone() const
{
    const QTimeZone zone = m_zone ? *m_zone : QTimeZone::systemTimeZone();
    if (!zone.isValid())
        throw corvane::Exception(translated(
            QT_TRANSLATE_NOOP("TLocalToUTCAndBack", "The time zone of the system cannot be determined.")));
    return zone;
}

QDateTime TLocalToUTCAndBack::LocalToUTC(const QDateTime& local) const
{
    return Resolve(local).utc;
}

TLocalToUTCAndBack::Resolution TLocalToUTCAndBack::Resolve(const QDateTime& local) const
{
    if (!local.isValid())
        throw corvane::Exception(translated(
            QT_TRANSLATE_NOOP("TLocalToUTCAndBack", "The local date and time to convert are not valid.")));
    const QTimeZone tz = TimeZone();

    // The wall-clock reading as if it were UTC; the answer is wall - offset
    // for an offset that the zone has at that very instant.
    const qint64 wall = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();

    // The offsets around the time: a day earlier and later covers any one change.
    std::vector<int> candidates
        = { offsetAt(tz, wall - kDayMs), offsetAt(tz, wall), offsetAt(tz, wall + kDayMs) };
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // Offsets at which the wall-clock time really occurs; the largest is the
    // earliest occurrence (the first of a repeated hour).
    int occurrences = 0;
    std::optional<int> offset;
    for (const int candidate : candidates) {
        if (offsetAt(tz, wall - qint64(candidate) * 1000) == candidate) {
            ++occurrences;
            offset = std::max(offset.value_or(candidate), candidate);
        }
    }
    Resolution result;
    qint64 utcMs = 0;
    if (offset) {
        utcMs = wall - qint64(*offset) * 1000;
        result.kind = occurrences > 1 ? Kind::Repeated : Kind::Single;
    } else {
        // A skipped time: the first moment after the change. Read with the
        // larger offset the time lies before the change, with the smaller one
        // after it; the change itself is found between the two.
        qint64 before = wall - qint64(candidates.back()) * 1000;
        qint64 after = wall - qint64(candidates.front()) * 1000;
        const int offsetAfter = offsetAt(tz, after);
        while (after - before > 1) {
            const qint64 middle = before + (after - before) / 2;
            if (offsetAt(tz, middle) == offsetAfter)
                after = middle;
            else
                before = middle;
        }
        utcMs = after;
        result.kind = Kind::Skipped;
    }
    result.utc = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    result.local = QDateTime::fromMSecsSinceEpoch(utcMs, tz);
    return result;
}
