#pragma once
// The language the programs show. By default it follows the user's locale;
// a setting can force one ("en" for English, "de" for German). The choice is
// passed on to programs the client starts (the updater) through the
// environment variable CVSMS_LANGUAGE, which wins over the locale there too.
#include <QLocale>
#include <QString>

namespace corvane::ui {

class Translations
{
public:
    // The environment variable that carries a forced language.
    static constexpr const char* kEnvironmentVariable = "CVSMS_LANGUAGE";

    // The locale whose translations are shown: `language` when it names one
    // ("en", "de", "English", "Deutsch", in any letter case), else the
    // environment's choice, else `system`.
    static QLocale chosenLocale(const QString& language, const QLocale& system = QLocale());

    // Installs Qt's own texts and the catalogue `catalogue` (a .qm file in
    // `folder`) for `locale`, replacing what an earlier call installed for
    // that catalogue. English needs no catalogue: the texts are the source's,
    // and what was installed goes. True when the catalogue loaded (or English
    // was chosen).
    static bool install(
        const QString& catalogue, const QLocale& locale, const QString& folder = QStringLiteral(":/i18n"));

    // Makes `language` the choice of programs started from now on.
    static void passOn(const QString& language);
};

} // namespace corvane::ui
