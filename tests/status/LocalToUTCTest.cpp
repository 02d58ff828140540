// Local date-times to UTC, with the offset of the converted time, including
// the skipped and the repeated hour of daylight-saving changes.
#include "client/status/LocalToUTCAndBack.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Parses an ISO date-time with no offset, so the result carries only wall-clock fields; the
// converter reads those fields as a time in its own zone.
QDateTime local(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// setTimeSpec keeps the parsed date and time and only relabels them as UTC, so
// "2024-06-01T19:00:00" stays 19:00 rather than being shifted from local time.
QDateTime utc(const char* text)
{
    QDateTime value = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    value.setTimeSpec(Qt::UTC);
    return value;
}

// One conversion case: the zone, the wall-clock input, the expected UTC moment, and a reason that
// is printed when the case fails.
struct Case
{
    const char* zone; // IANA name, or "+3600" for a fixed offset in seconds
    const char* local;
    const char* utc;
    const char* why;
};

// A leading sign picks the fixed-offset constructor, so "-18000" gives UTC-5 and 14:00 there
// expects 19:00 UTC; any other text is looked up as a zone id.
QTimeZone zoneOf(const char* name)
{
    const QByteArray id(name);
    if (id.startsWith('+') || id.startsWith('-'))
        return QTimeZone(id.toInt());
    return QTimeZone(id);
}

TEST(LocalToUTC, ConvertsWithTheOffsetOfTheConvertedTime)
{
    // Skipped times move to the first moment after the gap. For example, Sydney's 02:30 on
    // 2024-10-06 becomes 03:00 at +11, which is 16:00 UTC the day before. Repeated times use the
    // earlier, daylight offset, so London's 01:30 on 2024-10-27 at +1 gives 00:30 UTC.
    const Case cases[] = {
        // Fixed offsets: no daylight rules.
        { "-18000", "2024-06-01T14:00:00", "2024-06-01T19:00:00", "bias 300, no daylight rules" },
        { "+3600", "2024-01-15T23:30:00", "2024-01-15T22:30:00", "one hour ahead, same day" },
        { "+3600", "2024-01-16T00:30:00", "2024-01-15T23:30:00", "one hour ahead, day before" },
        { "Asia/Kolkata", "2024-06-01T14:00:00", "2024-06-01T08:30:00", "half-hour offset" },
        // Daylight and standard time by the date converted, not by today.
        { "Europe/London", "2024-07-01T14:00:00", "2024-07-01T13:00:00",
            "daylight time: bias 0, daylight bias -60" },
        { "Europe/London", "2024-12-01T14:00:00", "2024-12-01T14:00:00", "standard time" },
        { "Europe/London", "2024-03-31T00:59:00", "2024-03-31T00:59:00", "last minute before the change" },
        { "Europe/London", "2024-03-31T02:00:00", "2024-03-31T01:00:00", "first minute after the change" },
        { "Europe/London", "2024-10-27T00:59:00", "2024-10-26T23:59:00", "before the repeated hour" },
        { "Europe/London", "2024-10-27T02:00:00", "2024-10-27T02:00:00", "after the repeated hour" },
        // Skipped local times become the first moment after the change.
        { "Europe/London", "2024-03-31T01:00:00", "2024-03-31T01:00:00", "start of the skipped hour" },
        { "Europe/London", "2024-03-31T01:30:00", "2024-03-31T01:00:00", "skipped: 02:00 BST" },
        { "Europe/London", "2027-03-28T01:30:00", "2027-03-28T01:00:00", "skipped: 02:00 BST" },
        { "Europe/London", "2027-03-28T01:59:00", "2027-03-28T01:00:00", "end of the skipped hour" },
        { "America/New_York", "2024-03-10T02:30:00", "2024-03-10T07:00:00", "skipped: 03:00 EDT" },
        { "Australia/Sydney", "2024-10-06T02:30:00", "2024-10-05T16:00:00", "skipped, southern spring" },
        { "Australia/Lord_Howe", "2024-10-06T02:15:00", "2024-10-05T15:30:00", "skipped half hour: 02:30" },
        { "Australia/Lord_Howe", "2024-10-06T02:30:00", "2024-10-05T15:30:00", "after the half hour" },
        // Repeated local times are taken at their first occurrence.
        { "Europe/London", "2024-10-27T01:00:00", "2024-10-27T00:00:00", "start of the repeated hour" },
        { "Europe/London", "2024-10-27T01:30:00", "2024-10-27T00:30:00", "repeated: first, in BST" },
        { "America/New_York", "2024-11-03T01:30:00", "2024-11-03T05:30:00", "repeated: first, in EDT" },
        { "Australia/Sydney", "2024-04-07T02:30:00", "2024-04-06T15:30:00", "repeated, southern autumn" },
        { "Australia/Lord_Howe", "2024-04-07T01:45:00", "2024-04-06T14:45:00", "repeated half hour: first" },
    };
    for (const Case& c : cases) {
        const QTimeZone zone = zoneOf(c.zone);
        // A zone missing from the host's time-zone data is reported as a failure, and the loop
        // goes on so that the other cases still run.
        if (!zone.isValid()) {
            ADD_FAILURE() << "time zone " << c.zone << " is not available";
            continue;
        }
        // A fresh converter is built for each case, so no zone setting carries over from one case
        // to the next.
        const QDateTime result = TLocalToUTCAndBack(zone).LocalToUTC(local(c.local));
        // The message shows the actual result in ISO form next to the input and the reason.
        EXPECT_EQ(result, utc(c.utc)) << c.zone << " " << c.local << ": " << c.why << " -> "
                                      << qPrintable(result.toString(Qt::ISODate));
        // QDateTime equality compares instants, so a result with another spec could still pass the
        // check above; this line checks the spec on its own.
        EXPECT_EQ(result.timeSpec(), Qt::UTC);
    }
}

// Resolve reports whether the wall time was single, skipped or repeated, plus the moment it chose,
// both as a zone-local reading and as UTC.
TEST(LocalToUTC, TellsHowAReadingWasResolved)
{
    using Kind = TLocalToUTCAndBack::Kind;
    const struct
    {
        const char* zone;
        const char* local;
        Kind kind;
        const char* shown; // the reading the zone's clocks show at the resolved moment
    } cases[] = {
        { "Europe/London", "2027-03-28T00:59:00", Kind::Single, "2027-03-28T00:59:00" },
        { "Europe/London", "2027-03-28T01:30:00", Kind::Skipped, "2027-03-28T02:00:00" },
        { "Europe/London", "2027-03-28T02:00:00", Kind::Single, "2027-03-28T02:00:00" },
        { "Europe/London", "2026-10-25T01:30:00", Kind::Repeated, "2026-10-25T01:30:00" },
        { "America/New_York", "2027-03-14T02:10:00", Kind::Skipped, "2027-03-14T03:00:00" },
        { "America/New_York", "2026-11-01T01:10:00", Kind::Repeated, "2026-11-01T01:10:00" },
        { "Australia/Lord_Howe", "2026-10-04T02:10:00", Kind::Skipped, "2026-10-04T02:30:00" },
    };
    for (const auto& c : cases) {
        // Built straight from the id, so these cases accept only zone names and not signed
        // offsets.
        const QTimeZone zone(QByteArray(c.zone));
        // ASSERT stops the whole test on a missing zone, since the cases below cannot run without
        // it.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const TLocalToUTCAndBack converter(zone);
        const TLocalToUTCAndBack::Resolution r = converter.Resolve(local(c.local));
        EXPECT_EQ(r.kind, c.kind) << c.zone << " " << c.local;
        // The fixed format leaves out any offset suffix, so the reading compares with the plain
        // text in the table.
        EXPECT_EQ(r.local.toString(u"yyyy-MM-ddTHH:mm:ss"_s).toStdString(), c.shown) << c.zone << " " << c.local;
        // The local reading and the UTC value must name the same instant, even though their specs
        // differ.
        EXPECT_EQ(r.local.toMSecsSinceEpoch(), r.utc.toMSecsSinceEpoch()) << c.zone << " " << c.local;
        // The moment shown converts back to itself: the caller can hand it on.
        EXPECT_EQ(converter.LocalToUTC(r.local), r.utc) << c.zone << " " << c.local;
    }
}

// An input already marked UTC is still read as London wall time: 14:00 in summer time at +1 gives
// 13:00 UTC.
TEST(LocalToUTC, TheTimeSpecOfTheInputIsNotLookedAt)
{
    const TLocalToUTCAndBack converter(QTimeZone("Europe/London"));
    QDateTime asUtc = local("2024-07-01T14:00:00");
    asUtc.setTimeSpec(Qt::UTC);
    EXPECT_EQ(converter.LocalToUTC(asUtc), utc("2024-07-01T13:00:00"));
}

// useSystemTimeZone drops the fixed +2h zone. The expected value is built by reading the same
// fields as system local time. After setTimeZone puts +2h back, 12:00 gives 10:00 UTC.
TEST(LocalToUTC, DefaultsToTheSystemZone)
{
    TLocalToUTCAndBack converter(QTimeZone(7200));
    converter.useSystemTimeZone();
    const QDateTime noon = local("2024-01-10T12:00:00"); // far from any change
    EXPECT_EQ(converter.LocalToUTC(noon), QDateTime(noon.date(), noon.time(), Qt::LocalTime).toUTC());
    converter.setTimeZone(QTimeZone(7200));
    EXPECT_EQ(converter.LocalToUTC(noon), utc("2024-01-10T10:00:00"));
}

TEST(LocalToUTC, BadInputGivesAnError)
{
    // Both an invalid QDateTime and an unknown zone name must raise corvane::Exception instead of
    // returning a value.
    EXPECT_THROW(TLocalToUTCAndBack(QTimeZone(3600)).LocalToUTC(QDateTime()), corvane::Exception);
    EXPECT_THROW(TLocalToUTCAndBack(QTimeZone("No/Such_Zone")).LocalToUTC(local("2024-01-10T12:00:00")),
        corvane::Exception);
}

} // namespace
