// The language the programs show, and the German catalogues themselves.
#include "platform/ui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::ui::Translations;

namespace {

// Sets the language variable to a value, or unsets it when given a null QByteArray, and on
// destruction puts back exactly the earlier state; m_had tells an unset variable from one set to
// an empty value, which the saved bytes alone cannot.
class LanguageEnvironment
{
public:
    explicit LanguageEnvironment(const QByteArray& value)
        : m_saved(qgetenv(Translations::kEnvironmentVariable))
        , m_had(qEnvironmentVariableIsSet(Translations::kEnvironmentVariable))
    {
        if (value.isNull())
            qunsetenv(Translations::kEnvironmentVariable);
        else
            qputenv(Translations::kEnvironmentVariable, value);
    }
    ~LanguageEnvironment()
    {
        if (m_had)
            qputenv(Translations::kEnvironmentVariable, m_saved);
        else
            qunsetenv(Translations::kEnvironmentVariable);
    }

private:
    QByteArray m_saved;
    bool m_had;
};

TEST(Translations, TheSettingWinsOverTheEnvironmentWhichWinsOverTheLocale)
{
    struct Case
    {
        const char* setting;
        const char* environment; // nullptr: unset
        const char* system;
        QLocale::Language expected;
    };
    // An empty or unknown setting falls through to the environment and then to the system locale;
    // a setting is matched trimmed and case-insensitively, by code or by native name, so " DE "
    // and "Deutsch" both give German, and an empty environment value counts as unset, as the last
    // row shows.
    const Case cases[] = {
        { "", nullptr, "de_DE", QLocale::German },
        { "", nullptr, "en_GB", QLocale::English },
        { "en", nullptr, "de_AT", QLocale::English },
        { "English", nullptr, "de_DE", QLocale::English },
        { " DE ", nullptr, "en_US", QLocale::German },
        { "Deutsch", nullptr, "fr_FR", QLocale::German },
        { "", "en", "de_DE", QLocale::English },
        { "de", "en", "en_US", QLocale::German },
        { "nonsense", nullptr, "de_CH", QLocale::German },
        { "", "", "de_CH", QLocale::German },
    };
    for (const Case& c : cases) {
        // Each case gets its own environment, which is restored when the iteration ends, before
        // the next case sets its own.
        const LanguageEnvironment environment(c.environment ? QByteArray(c.environment) : QByteArray());
        const QLocale chosen
            = Translations::chosenLocale(QString::fromUtf8(c.setting), QLocale(QString::fromUtf8(c.system)));
        EXPECT_EQ(chosen.language(), c.expected)
            << c.setting << " / " << (c.environment ? c.environment : "-") << " / " << c.system;
    }
    // The user's own country stays when the language is theirs.
    const LanguageEnvironment none { QByteArray() };
    // With setting "de" and system de_AT, the chosen locale keeps Austria as its territory instead
    // of a default German one.
    EXPECT_EQ(Translations::chosenLocale(u"de"_s, QLocale(u"de_AT"_s)).territory(), QLocale::Austria);
}

TEST(Translations, AForcedLanguageIsPassedOnToTheProgramsStartedLater)
{
    const LanguageEnvironment environment { QByteArray() };
    // An unknown language leaves the variable unset, and a known one is written as its code, which
    // programs started later inherit with the environment.
    Translations::passOn(u"nonsense"_s);
    EXPECT_FALSE(qEnvironmentVariableIsSet(Translations::kEnvironmentVariable));
    Translations::passOn(u"en"_s);
    EXPECT_EQ(qEnvironmentVariable(Translations::kEnvironmentVariable), u"en"_s);
}

// A translation keeps its source's placeholders and keyboard accelerator,
// and starts and ends with the same blanks and has as many line breaks (the
// code joins several texts into one).
void expectSameShape(const QString& source, const QString& text)
{
    // Matches %1, %2 and so on, and %n; both lists are sorted, so a translation may reorder its
    // placeholders but must keep the same ones, repeats included.
    static const QRegularExpression placeholder(u"%(?:\\d+|n)"_s);
    EXPECT_FALSE(text.isEmpty()) << "not translated";
    QStringList want, got;
    for (const auto& m : placeholder.globalMatch(source))
        want << m.captured();
    for (const auto& m : placeholder.globalMatch(text))
        got << m.captured();
    want.sort();
    got.sort();
    EXPECT_EQ(got, want) << qPrintable(text);
    // A doubled ampersand is a literal one and an ampersand followed by a blank is plain text, so
    // both are removed before counting; "Save && &Close" counts one.
    const auto accelerators = [](const QString& s) { return QString(s).remove(u"&&"_s).remove(u"& "_s).count(u'&'); };
    EXPECT_EQ(accelerators(text), accelerators(source)) << qPrintable(text);
    EXPECT_EQ(text.startsWith(u' '), source.startsWith(u' ')) << qPrintable(text);
    EXPECT_EQ(text.endsWith(u' '), source.endsWith(u' ')) << qPrintable(text);
    EXPECT_EQ(text.count(u'\n'), source.count(u'\n')) << qPrintable(text);
}

// Every text of the German catalogues is translated, keeps its placeholders
// and its keyboard accelerator, and starts and ends with the same blanks and
// line breaks as its source (the code joins several texts into one).
TEST(Translations, TheGermanCataloguesAreCompleteAndKeepPlaceholders)
{
    const QDir sources(QStringLiteral(CORVANE_SOURCE_DIR) + u"/translations"_s);
    const QStringList files = sources.entryList({ u"*_de.ts"_s });
    ASSERT_GE(files.size(), 2) << "the client's and the updater's catalogue";
    for (const QString& name : files) {
        QFile file(sources.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(name);
        QXmlStreamReader xml(&file);
        QString source;
        bool numerus = false;
        int messages = 0;
        // Only start elements matter: each message sets the plural flag, its source is kept, and
        // its translation is then checked against that kept source.
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"message") {
                // The flag is set again on each message, so a plain message after a plural one is
                // not read as plural.
                numerus = xml.attributes().value(u"numerus"_s) == u"yes"_s;
            } else if (xml.name() == u"source") {
                source = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (xml.name() == u"translation") {
                ++messages;
                const bool unfinished = xml.attributes().value(u"type"_s) == u"unfinished"_s;
                SCOPED_TRACE(qPrintable(name + u": "_s + source));
                EXPECT_FALSE(unfinished) << "not translated";
                QStringList forms;
                if (numerus) {
                    // One form a grammatical number, each a whole text.
                    while (xml.readNextStartElement()) {
                        if (xml.name() == u"numerusform")
                            forms << xml.readElementText(QXmlStreamReader::IncludeChildElements);
                        else
                            xml.skipCurrentElement();
                    }
                    EXPECT_EQ(forms.size(), 2) << "German has a singular and a plural";
                } else {
                    forms << xml.readElementText(QXmlStreamReader::IncludeChildElements);
                }
                for (const QString& text : forms)
                    expectSameShape(source, text);
            }
        }
        // A parse error ends the loop early, so it is reported here together with the catalogue's
        // name.
        EXPECT_FALSE(xml.hasError()) << qPrintable(name) << ": " << qPrintable(xml.errorString());
        // A catalogue with no translation at all counts as a failure rather than passing empty.
        EXPECT_GT(messages, 0) << qPrintable(name);
    }
}

} // namespace
