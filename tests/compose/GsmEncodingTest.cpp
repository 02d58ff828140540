// The GSM 03.38 rules: which characters GSM 7-bit carries (and at what cost),
// the parts an operator delivers, the look-alike replacement, and the
// inspector beside the counters that applies them to the editor.
#include "client/compose/GsmEncoding.h"

#include "client/compose/EncodingInspector.h"
#include "client/compose/TfrmEncoding.h"
#include "tests/compose/QtPrinters.h"

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace GsmEncoding;

TEST(GsmEncoding, septetsPerCharacter)
{
    const struct
    {
        char32_t c;
        int septets;
    } cases[] = {
        // The default alphabet, at its odd corners.
        { U'@', 1 }, { U'\u00A3', 1 }, { U'$', 1 }, { U'\u00A5', 1 }, { U'\u00E8', 1 }, { U'\u00C7', 1 },
        { U'\n', 1 }, { U'\r', 1 }, { U'\u00D8', 1 }, { U'\u00C5', 1 }, { U'\u0394', 1 }, { U'_', 1 },
        { U'\u03A6', 1 }, { U'\u03A3', 1 }, { U'\u039E', 1 }, { U'\u00C6', 1 }, { U'\u00DF', 1 }, { U'\u00C9', 1 },
        { U' ', 1 }, { U'#', 1 }, { U'\u00A4', 1 }, { U'\'', 1 }, { U'"', 1 }, { U'0', 1 }, { U'?', 1 },
        { U'\u00A1', 1 }, { U'A', 1 }, { U'Z', 1 }, { U'\u00C4', 1 }, { U'\u00D1', 1 }, { U'\u00A7', 1 },
        { U'\u00BF', 1 }, { U'a', 1 }, { U'z', 1 }, { U'\u00E4', 1 }, { U'\u00FC', 1 }, { U'\u00E0', 1 },
        // The extension table: escape plus character.
        { U'\f', 2 }, { U'^', 2 }, { U'{', 2 }, { U'}', 2 }, { U'\\', 2 }, { U'[', 2 }, { U'~', 2 },
        { U']', 2 }, { U'|', 2 }, { U'\u20AC', 2 },
        // Neither: these make a message UCS-2.
        { U'`', 0 }, { U'\t', 0 }, { U'\u00E7', 0 }, { U'\u00E1', 0 }, { U'\u00C0', 0 }, { U'\u00B0', 0 },
        { U'\u2019', 0 }, { U'\u201C', 0 }, { U'\u2013', 0 }, { U'\u2026', 0 }, { U'\u00A0', 0 },
        { U'\u03B1', 0 }, { U'\u0410', 0 }, { U'\u1B1B', 0 }, { U'\u001B', 0 }, { U'\U0001F600', 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Septets(c.c), c.septets) << std::hex << uint(c.c);
}

TEST(GsmEncoding, partsAnOperatorDelivers)
{
    const QString emoji = u"\U0001F600"_s; // two UTF-16 units
    const struct
    {
        QString text;
        TMsgEncoding encoding;
        int units;
        int parts;
    } cases[] = {
        { QString(), TMsgEncoding::Gsm7, 0, 1 },
        { u"Hello. "_s, TMsgEncoding::Gsm7, 7, 1 },
        { QString(160, u'a'), TMsgEncoding::Gsm7, 160, 1 },
        { QString(161, u'a'), TMsgEncoding::Gsm7, 161, 2 },
        { QString(306, u'a'), TMsgEncoding::Gsm7, 306, 2 },
        { QString(307, u'a'), TMsgEncoding::Gsm7, 307, 3 },
        // Extension characters count two septets each.
        { QString(80, u'\u20AC'), TMsgEncoding::Gsm7, 160, 1 },
        { QString(159, u'a') + u'[', TMsgEncoding::Gsm7, 161, 2 },
        // An escape pair is never split: 152 plain septets and a euro sign do
        // not fit the first part of 153, so it moves to the next one.
        { QString(152, u'a') + u'\u20AC' + QString(152, u'a'), TMsgEncoding::Gsm7, 306, 3 },
        { QString(151, u'a') + u'\u20AC' + QString(153, u'a'), TMsgEncoding::Gsm7, 306, 2 },
        // One character outside the alphabet makes the whole text UCS-2.
        { QString(69, u'a') + u'\u2019', TMsgEncoding::Ucs2, 70, 1 },
        { QString(70, u'a') + u'\u2019', TMsgEncoding::Ucs2, 71, 2 },
        { QString(133, u'a') + u'\u2019', TMsgEncoding::Ucs2, 134, 2 },
        { QString(134, u'a') + u'\u2019', TMsgEncoding::Ucs2, 135, 3 },
        { QString(68, u'a') + emoji, TMsgEncoding::Ucs2, 70, 1 },
        // A surrogate pair is never split either.
        { QString(66, u'a') + emoji + QString(67, u'a'), TMsgEncoding::Ucs2, 135, 3 },
        { QString(65, u'a') + emoji + QString(67, u'a'), TMsgEncoding::Ucs2, 134, 2 },
        { u"Caf\u00E9 @ 5\u00A3"_s, TMsgEncoding::Gsm7, 9, 1 },
    };
    for (const auto& c : cases) {
        const TPartCount count = CountParts(c.text);
        EXPECT_EQ(count.encoding, c.encoding) << c.text.size() << ' ' << qPrintable(c.text.right(3));
        EXPECT_EQ(count.units, c.units) << c.text.size();
        EXPECT_EQ(count.parts, c.parts) << c.text.size();
        EXPECT_EQ(EncodingOf(c.text), c.encoding);
    }
}

TEST(GsmEncoding, lookAlikesReplaceTypographicCharacters)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        { u"It\u2019s \u2018fine\u2019"_s, u"It's 'fine'"_s },
        { u"\u201CQuoted\u201D \u201Elow\u201D"_s, u"\"Quoted\" \"low\""_s },
        { u"9\u201317 \u2014 open"_s, u"9-17 - open"_s },
        { u"Wait\u2026"_s, u"Wait..."_s },
        { u"10\u00A0kg\u202Fnet"_s, u"10 kg net"_s },
        // Characters without a look-alike stay, and so does the rest.
        { u"\u00E7a \u2019 \U0001F600 \u20AC"_s, u"\u00E7a ' \U0001F600 \u20AC"_s },
        { u"plain"_s, u"plain"_s },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceLookAlikes(c.text), c.expected) << qPrintable(c.text);
}

TEST(GsmEncoding, forcingCharactersAreFoundWhereTheyStand)
{
    const QList<TForcingChar> chars = ForcingChars(u"a\u2019b\U0001F600c\u00E7"_s);
    ASSERT_EQ(chars.size(), 3);
    EXPECT_EQ(chars[0].position, 1);
    EXPECT_EQ(chars[0].lookAlike, u"'"_s);
    EXPECT_EQ(chars[1].position, 3);
    EXPECT_EQ(chars[1].length, 2);
    EXPECT_EQ(chars[1].character, U'\U0001F600');
    EXPECT_TRUE(chars[1].lookAlike.isEmpty());
    EXPECT_EQ(chars[2].position, 6);
    EXPECT_TRUE(ForcingChars(u"\u20AC{}"_s).isEmpty());
}

TEST(EncodingInspector, showsTheEncodingOfTheTextWithItsSignature)
{
    QPlainTextEdit moMsg;
    QToolButton* button = CreateEncodingButton(&moMsg);
    QString signature = u"Ann"_s;
    TEncodingInspector inspector(&moMsg, button, [&signature] { return signature; });
    EXPECT_EQ(button->text(), u"GSM 7-bit"_s);
    moMsg.setPlainText(u"Don\u2019t"_s);
    EXPECT_EQ(inspector.Encoding(), TMsgEncoding::Ucs2);
    EXPECT_EQ(button->text(), u"UCS-2"_s);
    moMsg.setPlainText(u"Don't"_s);
    EXPECT_EQ(button->text(), u"GSM 7-bit"_s);
    // The signature is sent too: its characters count.
    signature = u"\u00C5sa \u2013 Ltd"_s;
    inspector.SignatureChanged();
    EXPECT_EQ(button->text(), u"UCS-2"_s);
    EXPECT_FALSE(button->accessibleName().isEmpty());
}

TEST(EncodingInspector, replacesLookAlikesInOneUndoableStep)
{
    QPlainTextEdit moMsg;
    QToolButton* button = CreateEncodingButton(&moMsg);
    TEncodingInspector inspector(&moMsg, button, [] { return QString(); });
    const QString original = u"It\u2019s 9\u201317\u2026 \u00E7a va"_s;
    moMsg.setPlainText(original);
    EXPECT_EQ(inspector.HighlightForcingChars(), 4);
    EXPECT_EQ(moMsg.extraSelections().size(), 4);

    EXPECT_EQ(inspector.ReplaceLookAlikes(), 3);
    EXPECT_EQ(moMsg.toPlainText(), u"It's 9-17... \u00E7a va"_s);
    // What is left without a look-alike stays marked.
    ASSERT_EQ(moMsg.extraSelections().size(), 1);
    EXPECT_EQ(moMsg.extraSelections()[0].cursor.selectedText(), u"\u00E7"_s);
    EXPECT_EQ(button->text(), u"UCS-2"_s);

    // One undo takes the whole replacement back.
    moMsg.undo();
    EXPECT_EQ(moMsg.toPlainText(), original);
    // A change of the text drops the marks made for the old one.
    EXPECT_TRUE(moMsg.extraSelections().isEmpty());
}

TEST(EncodingInspector, clickListsTheCharactersAndReplacesOnRequest)
{
    QPlainTextEdit moMsg;
    QToolButton* button = CreateEncodingButton(&moMsg);
    QString signature = u"\u00E7"_s;
    TEncodingInspector inspector(&moMsg, button, [&signature] { return signature; });
    moMsg.setPlainText(u"\u201CHi\u201D"_s);
    QStringList listed;
    bool replaceEnabled = false;
    QTimer::singleShot(0, [&] {
        auto* list = qobject_cast<TfrmEncoding*>(QApplication::activeModalWidget());
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->lstChars->count(); ++i)
            listed.append(list->lstChars->item(i)->text());
        replaceEnabled = list->btnReplace->isEnabled();
        list->btnReplace->click();
    });
    button->click();
    ASSERT_EQ(listed.size(), 3) << qPrintable(listed.join(u'|'));
    EXPECT_TRUE(listed[0].contains(u"U+201C"_s));
    EXPECT_TRUE(listed[0].contains(u"\""_s));
    EXPECT_TRUE(listed[2].contains(u"U+00E7"_s));
    EXPECT_TRUE(replaceEnabled);
    EXPECT_EQ(moMsg.toPlainText(), u"\"Hi\""_s);

    // A GSM 7-bit message opens nothing.
    signature.clear();
    inspector.SignatureChanged();
    moMsg.setPlainText(u"plain"_s);
    QTimer::singleShot(0, [] { ASSERT_EQ(QApplication::activeModalWidget(), nullptr); });
    button->click();
}
