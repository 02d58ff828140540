// GoogleTest entry point for widget tests: a QApplication on whatever platform
// the environment names (CTest sets QT_QPA_PLATFORM=offscreen).
#include "platform/ui/Translations.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // The services a test talks to run on loopback: no proxy of the machine's.
    for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        qunsetenv(name);
    QApplication app(argc, argv);
    // A run in another language (CVSMS_LANGUAGE) loads the built catalogues
    // from the folders CORVANE_TRANSLATIONS names; one that loads none is an
    // error, not a quiet run in English.
    if (const QString language = qEnvironmentVariable(corvane::ui::Translations::kEnvironmentVariable);
        !language.isEmpty()) {
        const QLocale locale = corvane::ui::Translations::chosenLocale(language);
        int loaded = 0;
        for (const QString& folder :
            qEnvironmentVariable("CORVANE_TRANSLATIONS").split(QDir::listSeparator())) {
            for (const QString& catalogue : { QStringLiteral("CVSMS"), QStringLiteral("CVSMSUpdater") }) {
                if (QDir(folder).entryList({ catalogue + u"_*.qm" }).isEmpty())
                    continue;
                if (corvane::ui::Translations::install(catalogue, locale, folder))
                    ++loaded;
            }
        }
        if (loaded == 0) {
            std::fprintf(stderr, "No catalogue for the language %s was found.\n", qPrintable(language));
            return 2;
        }
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
