/*
 * Keeps at most one installed translator for Qt's own texts and one per catalogue name, in
 * file-level QPointers, so each install first removes and deletes what an earlier call left.
 * chosenLocale takes the language from its argument, then from the environment variable, then from
 * the system locale; passOn writes a recognised language to that variable for programs started
 * later.
 */
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMap>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace corvane::ui {

namespace {

QPointer<QTranslator> s_qt;
QMap<QString, QPointer<QTranslator>> s_catalogues;

// "en", "de", "English", "Deutsch", "German" -> the language; else none.
QLocale::Language languageOf(const QString& text)
{
    const QString name = text.trimmed().toLower();
    if (name.isEmpty())
        return QLocale::AnyLanguage;
    if (name == u"english"_s)
        return QLocale::English;
    if (name == u"deutsch"_s || name == u"german"_s)
        return QLocale::German;
    const QLocale locale(name);
    // A name QLocale cannot read gives the C locale, which counts as no choice; "fr" gives French.
    return locale.language() == QLocale::C ? QLocale::AnyLanguage : locale.language();
}

void remove(QPointer<QTranslator>& slot)
{
    if (slot) {
        QCoreApplication::removeTranslator(slot);
        // The QPointer is null if the translator was already deleted elsewhere, which keeps it
        // from being deleted twice.
        delete slot.data();
    }
    slot = nullptr;
}

} // namespace

QLocale Translations::chosenLocale(const QString& language, const QLocale& system)
{
    QLocale::Language chosen = languageOf(language);
    if (chosen == QLocale::AnyLanguage)
        chosen = languageOf(qEnvironmentVariable(kEnvironmentVariable));
    if (chosen == QLocale::AnyLanguage)
        return system;
    // When the language is the system's own, the system locale is kept with its territory: de_AT
    // with "de" stays de_AT.
    return chosen == system.language() ? system : QLocale(chosen);
}

bool Translations::install(const QString& catalogue, const QLocale& locale, const QString& folder)
{
    remove(s_qt);
    remove(s_catalogues[catalogue]);
    // For English or C, both slots have just been emptied and nothing is loaded.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true;
    auto* app = QCoreApplication::instance();
    auto* qt = new QTranslator(app);
    // Qt's texts are optional: failing to load them only drops that translator, and only a missing
    // catalogue returns false.
    if (qt->load(locale, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
        s_qt = qt;
    } else {
        delete qt;
    }
    auto* own = new QTranslator(app);
    if (!own->load(locale, catalogue, u"_"_s, folder)) {
        delete own;
        return false;
    }
    QCoreApplication::installTranslator(own);
    s_catalogues[catalogue] = own;
    return true;
}

void Translations::passOn(const QString& language)
{
    // An unrecognised value leaves the variable untouched, so an earlier choice stays in force.
    if (languageOf(language) == QLocale::AnyLanguage)
        return;
    qputenv(kEnvironmentVariable, language.trimmed().toUtf8());
}

} // namespace corvane::ui
