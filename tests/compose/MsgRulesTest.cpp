// The length, charge and template rules of a message, and the font settings text.
#include "client/compose/MsgRules.h"

#include "client/compose/FontSettings.h"
#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// PrepareMsgText trims surrounding whitespace (spaces, tabs, \r\n), keeps line breaks inside the
// text and ends it with ". ". A final full stop is reused rather than doubled, so "Wait..."
// becomes "Wait... ". A stop in the middle does not count, so "a.b" gets its own.
TEST(PrepareMsgText, trimsAndAppendsSeparator)
{
    const struct
    {
        QString text;
        QString expected;
    } cases[] = {
        { u"Hello"_s, u"Hello. "_s },
        { u"Hello."_s, u"Hello. "_s },
        { u"  Hello  "_s, u"Hello. "_s },
        { u""_s, u". "_s },
        { u"   "_s, u". "_s },
        { u"\r\n\tHi there\r\n"_s, u"Hi there. "_s },
        { u"Line one\r\nLine two."_s, u"Line one\r\nLine two. "_s },
        { u"Wait..."_s, u"Wait... "_s },
        { u"Done. "_s, u"Done. "_s },
        { u"a.b"_s, u"a.b. "_s },
    };
    // Each case also checks MsgCharCount, with no signature, against the finished text's length,
    // so the two cannot drift apart. The input is printed on failure.
    for (const auto& c : cases) {
        EXPECT_EQ(PrepareMsgText(c.text), c.expected) << qPrintable(c.text);
        // The counter's own length computation agrees with the finished text.
        EXPECT_EQ(MsgCharCount(c.text, 0), PrepareMsgText(c.text).size()) << qPrintable(c.text);
    }
}

TEST(MsgCounters, countCharactersAndPackets)
{
    // Even empty text counts 2, for the ". " it becomes, and that still takes one packet.
    EXPECT_EQ(MsgCharCount(QString(), 0), 2);
    EXPECT_EQ(MsgPacketCount(MsgCharCount(QString(), 0)), 1);
    EXPECT_EQ(MsgCharCount(u"Hello"_s, 0), 7);
    EXPECT_EQ(MsgCharCount(u"Hello."_s, 0), 7);
    EXPECT_EQ(MsgCharCount(u"  Hello  "_s, 0), 7);

    // With a 40-character signature: 118 characters ending in a full stop give
    // 159 (one packet); one character more gives 160, already two packets.
    const QString text118 = QString(117, u'x') + u'.';
    // Traced: the 118 characters already end in a stop, so only the space is added, making 119;
    // the 40-character signature makes 159.
    EXPECT_EQ(MsgCharCount(text118, 40), 159);
    EXPECT_EQ(MsgPacketCount(159), 1);
    const QString text119 = QString(118, u'x') + u'.';
    EXPECT_EQ(MsgCharCount(text119, 40), 160);
    EXPECT_EQ(MsgPacketCount(160), 2);
    // The packet cases fit length / 160 + 1 in integer division: 159 gives 1, 160 gives 2, 319
    // gives 2 and 320 gives 3.
    EXPECT_EQ(MsgPacketCount(319), 2);
    EXPECT_EQ(MsgPacketCount(320), 3);
}

// The charge follows a different rule from the packet count. The cases fit one credit up to 160
// characters and, above that, one per 155 rounded up: 161 gives 2, 310 gives 2, 311 gives 3 and
// 620 gives 4.
TEST(MsgCharge, creditsPerRecipient)
{
    const std::pair<int, int> cases[]
        = { { 1, 1 }, { 159, 1 }, { 160, 1 }, { 161, 2 }, { 310, 2 }, { 311, 3 }, { 465, 3 }, { 620, 4 } };
    for (const auto& [length, credits] : cases)
        EXPECT_EQ(MsgCharge(length), credits) << length;
}

TEST(Templates, extractFormFieldsInOrderWithDuplicates)
{
    EXPECT_FALSE(IsTemplate(u"No placeholders"_s));
    // A single '#' is enough to make text a template, even without a closing one.
    EXPECT_TRUE(IsTemplate(u"Price #5"_s));
    // Names come back in text order, one for each pair of '#', and a repeated name is returned
    // each time it appears.
    EXPECT_EQ(ExtractFormFields(u"Hi #Forename# #Surname#, #Forename#!"_s),
        (QStringList { u"Forename"_s, u"Surname"_s, u"Forename"_s }));
    // The two adjacent '#' give an empty name, and the "x" between the pairs is plain text.
    EXPECT_EQ(ExtractFormFields(u"##x#Cell#"_s), (QStringList { QString(), u"Cell"_s }));
    EXPECT_EQ(ExtractFormFields(u"#a##b#"_s), (QStringList { u"a"_s, u"b"_s }));
    EXPECT_TRUE(ExtractFormFields(u"plain"_s).isEmpty());
}

TEST(Templates, checkTemplateAcceptsTheSevenNames)
{
    // All seven accepted names, some of them written back to back.
    EXPECT_TRUE(CheckTemplate(u"Dear #Title# #Forename# #Surname# (#Cell#) #Custom1##Custom2##Custom3#"_s));
    EXPECT_TRUE(CheckTemplate(u"no placeholders at all"_s));
}

TEST(Templates, checkTemplateRefusesOddCountAndUnknownNames)
{
    // An odd number of '#' is refused with EIllegalUseOfReservedWord, and its message, line breaks
    // included, is compared exactly.
    try {
        CheckTemplate(u"Hi #Forename# #"_s);
        FAIL() << "an odd number of '#' must be refused";
    } catch (const EIllegalUseOfReservedWord& e) {
        EXPECT_EQ(e.message(),
            u"The character '#' is reserved for use by CVSMS \r\nin templates. Please edit your message "
            "and remove \r\nany extraneous '#' characters"_s);
    }

    const std::pair<QString, QString> unknown[] = {
        { u"Hi #forename#"_s, u"The form field 'forename' does not exist."_s },
        { u"Hi ## there"_s, u"The form field '' does not exist."_s },
        { u"#Title# #Phone# #Nope#"_s, u"The form field 'Phone' does not exist."_s },
    };
    // Names are compared case-sensitively, so "forename" fails, and an empty name fails too. With
    // several unknown names, the first one, "Phone", is reported. The reserved-word class is
    // caught first, so these errors must be some other corvane::Exception.
    for (const auto& [text, message] : unknown) {
        try {
            CheckTemplate(text);
            FAIL() << qPrintable(text);
        } catch (const EIllegalUseOfReservedWord&) {
            FAIL() << "wrong error class for " << qPrintable(text);
        } catch (const corvane::Exception& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(CustomFieldCaptions, emptyOrAbsentNamesFallBack)
{
    corvane::test::MemorySettings settings;
    settings.WriteSetting(u"Options"_s, u"Custom1"_s, u"Company"_s);
    settings.WriteSetting(u"Options"_s, u"Custom2"_s, QString());
    // An empty value is treated like an absent one: both fall back to "Custom " followed by the
    // field's number.
    const auto captions = GetCustomFieldCaptions(settings);
    EXPECT_EQ(captions[0], u"Company"_s);
    EXPECT_EQ(captions[1], u"Custom 2"_s);
    EXPECT_EQ(captions[2], u"Custom 3"_s);
}

TEST(FontStyleText, writesNamesInFixedOrder)
{
    EXPECT_EQ(FontStyleToText({}), u"[]"_s);
    // Names are written as Bold, Italic, Underline, StrikeOut, whatever order the flags were
    // combined in, comma-separated inside brackets.
    EXPECT_EQ(FontStyleToText(TFontStyle::fsBold), u"[fsBold]"_s);
    EXPECT_EQ(FontStyleToText(TFontStyle::fsStrikeOut | TFontStyle::fsItalic), u"[fsItalic,fsStrikeOut]"_s);
    EXPECT_EQ(FontStyleToText(TFontStyle::fsBold | TFontStyle::fsItalic | TFontStyle::fsUnderline
                  | TFontStyle::fsStrikeOut),
        u"[fsBold,fsItalic,fsUnderline,fsStrikeOut]"_s);
    // Every set reads back as written.
    for (int bits = 0; bits < 16; ++bits) {
        const TFontStyles styles = TFontStyles::fromInt(bits);
        // The loop covers all 16 combinations of the four flags.
        EXPECT_EQ(TextToFontStyle(FontStyleToText(styles)), styles) << bits;
    }
}

TEST(FontStyleText, readsLeniently)
{
    using S = TFontStyle;
    // The reader drops unknown or differently cased names ("Bold", "fsbold"). It accepts missing
    // brackets, spaces or commas as separators, extra blanks, empty items and quotes around a
    // name. A doubled bracket yields nothing, and so does a quoted item with a space inside.
    const std::pair<QString, TFontStyles> cases[] = {
        { QString(), {} },
        { u"["_s, {} },
        { u"]"_s, {} },
        { u"[]"_s, {} },
        { u"fsBold"_s, S::fsBold },
        { u"[fsItalic,Bold,fsUnderline]"_s, S::fsItalic | S::fsUnderline },
        { u"[fsBold fsStrikeOut]"_s, S::fsBold | S::fsStrikeOut },
        { u"[ fsBold , fsItalic ]"_s, S::fsBold | S::fsItalic },
        { u"[\"fsUnderline\",\"fs Bold\"]"_s, S::fsUnderline },
        { u"[fsbold]"_s, {} },
        { u"[[fsBold]]"_s, {} },
        { u"[fsBold,,fsItalic,]"_s, S::fsBold | S::fsItalic },
    };
    for (const auto& [text, styles] : cases)
        EXPECT_EQ(TextToFontStyle(text), styles) << qPrintable(text);
}

TEST(FontColor, storedAsBlueGreenRed)
{
    // Red goes in the low byte and blue in the high one, so (0x11, 0x22, 0x33) is stored as
    // 0x332211.
    EXPECT_EQ(ColorToInt(QColor(0x00, 0x00, 0x80)), 0x800000); // navy
    EXPECT_EQ(ColorToInt(QColor(0x11, 0x22, 0x33)), 0x332211);
    EXPECT_EQ(IntToColor(0x332211), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(IntToColor(0), QColor(Qt::black));
    // A system colour (negative) maps to a valid palette colour.
    EXPECT_TRUE(IntToColor(static_cast<int>(0xFF000008u)).isValid());
}
