#pragma once
// The telephone country code of the user's locale, the default country of
// every number the user types ("44" for the United Kingdom): digits only, no
// "+", at most 5 characters.
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace corvane::sys {

// The country calling code of a territory; empty for territories without one
// (AnyTerritory, World, Europe and other regions).
QString countryCallingCode(QLocale::Territory territory);

// The calling code of `locale`'s territory. When the locale names none (the
// "C" locale of a bare system), the territory of `zone` answers instead, and
// when that names none either, "1": what Windows reports for its default
// locale, English (United States).
QString localeCountryCode(
    const QLocale& locale = QLocale::system(), const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace corvane::sys
