// The dialling code of the user's locale.
#include "platform/system/LocaleCountry.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::sys::countryCallingCode;
using corvane::sys::localeCountryCode;

namespace {

// Each row pairs a territory with its expected code; rows that share a code (1 for the United
// States, Canada and Jamaica, 7 for Russia and Kazakhstan) check that a code is not tied to a
// single territory, and the last three rows, which name no single country, must give an empty
// string.
TEST(LocaleCountry, TerritoriesHaveTheirCallingCodes)
{
    const struct
    {
        QLocale::Territory territory;
        const char* code;
    } cases[] = {
        { QLocale::UnitedKingdom, "44" },
        { QLocale::UnitedStates, "1" },
        { QLocale::Canada, "1" },
        { QLocale::Jamaica, "1" },
        { QLocale::Germany, "49" },
        { QLocale::France, "33" },
        { QLocale::SouthAfrica, "27" },
        { QLocale::India, "91" },
        { QLocale::Russia, "7" },
        { QLocale::Kazakhstan, "7" },
        { QLocale::VaticanCity, "39" },
        { QLocale::Kosovo, "383" },
        { QLocale::Australia, "61" },
        { QLocale::Brazil, "55" },
        { QLocale::Ireland, "353" },
        { QLocale::AnyTerritory, "" },
        { QLocale::World, "" },
        { QLocale::Europe, "" },
    };
    // The expected code is streamed into the failure message so that a failing row can be found in
    // the output.
    for (const auto& c : cases)
        EXPECT_EQ(countryCallingCode(c.territory), QString::fromLatin1(c.code)) << c.code;
}

TEST(LocaleCountry, EveryCountryHasACode)
{
    // Every territory with a two-letter code, except the one without telephones of its own.
    const QRegularExpression digits(u"^[1-9][0-9]{0,4}$"_s);
    // Walks every territory value from 1 up to QLocale::LastTerritory; value 0 is AnyTerritory,
    // which the table above already expects to have no code.
    for (int t = 1; t <= int(QLocale::LastTerritory); ++t) {
        const auto territory = QLocale::Territory(t);
        const QString iso = QLocale::territoryToCode(territory);
        // Anything whose code is not two letters is skipped, and so are the five listed two-letter
        // codes; every other territory must give one to five digits with no leading zero, such as
        // "44" or "1".
        if (iso.size() != 2 || iso == u"CP"_s || iso == u"EU"_s || iso == u"EZ"_s || iso == u"UN"_s
            || iso == u"QO"_s)
            continue;
        EXPECT_TRUE(digits.match(countryCallingCode(territory)).hasMatch())
            << qPrintable(iso) << " " << qPrintable(QLocale::territoryToString(territory));
    }
}

TEST(LocaleCountry, LocaleThenTimeZoneThenDefault)
{
    // The locale's own territory wins over the time zone: en_GB gives 44 even with a Paris zone,
    // and de_AT gives 43 under UTC.
    EXPECT_EQ(localeCountryCode(QLocale(u"en_GB"_s), QTimeZone("Europe/Paris")), u"44"_s);
    EXPECT_EQ(localeCountryCode(QLocale(u"de_AT"_s), QTimeZone::utc()), u"43"_s);
    // The C locale carries no territory, so the zone decides: Paris gives 33, while UTC and an
    // invalid zone name no country and fall back to "1".
    EXPECT_EQ(localeCountryCode(QLocale::c(), QTimeZone("Europe/Paris")), u"33"_s);
    EXPECT_EQ(localeCountryCode(QLocale::c(), QTimeZone::utc()), u"1"_s);
    EXPECT_EQ(localeCountryCode(QLocale::c(), QTimeZone()), u"1"_s);
}

} // namespace
