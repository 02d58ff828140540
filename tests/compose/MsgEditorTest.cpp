// The message editor controller over real widgets: counters, the reserved
// character, emoticons, the three menus, the shortcut actions and the font.
#include "client/compose/MsgEditor.h"

#include "client/compose/FontSettings.h"
#include "client/compose/MsgRules.h"
#include "platform/ui/DialogScript.h"
#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The widgets are built at once on host, but the controller only on first use, so a test can store
// options before the controller is constructed and reads them.
class MsgEditorTest : public ::testing::Test
{
protected:
    MsgEditorTest()
        : widgets(CreateMsgEditorWidgets(&host))
    { }

    TMsgEditor& editor()
    {
        // Later calls return the same controller, so signal spies and widget checks all see one
        // instance.
        if (!m_editor)
            m_editor = std::make_unique<TMsgEditor>(settings, widgets);
        return *m_editor;
    }
    QPlainTextEdit* moMsg() const { return widgets.moMsg; }
    QString charCount() const { return widgets.lblCharCount->text(); }
    QString packets() const { return widgets.lblMsgPacketsValue->text(); }
    void setOption(const QString& key, const QString& value)
    {
        settings.WriteSetting(u"Options"_s, key, value);
    }

    // The entries of the submenu that a phrase or message menu starts with.
    static QList<QAction*> insertEntries(QMenu* menu)
    {
        const QList<QAction*> actions = menu->actions();
        if (actions.isEmpty() || !actions.first()->menu())
            return {};
        return actions.first()->menu()->actions();
    }
    static QAction* byName(QMenu* menu, const QString& name) { return menu->findChild<QAction*>(name); }

    // Declared before widgets because the initialiser of widgets takes &host; members are built in
    // declaration order and destroyed in reverse, so m_editor goes first, before the widgets and
    // settings it was given.
    QWidget host;
    corvane::test::MemorySettings settings;
    TMsgEditorWidgets widgets;
    std::unique_ptr<TMsgEditor> m_editor;
};

} // namespace

TEST_F(MsgEditorTest, typedHashIsDroppedButPastedHashIsKept)
{
    // The call only constructs the controller; the filtering of a typed hash below depends on it
    // existing.
    editor();
    QTest::keyClicks(moMsg(), u"a#b"_s);
    EXPECT_EQ(moMsg()->toPlainText(), u"ab"_s);

    QApplication::clipboard()->setText(u" #Forename#"_s);
    moMsg()->paste();
    EXPECT_EQ(moMsg()->toPlainText(), u"ab #Forename#"_s);
    // With a #...# placeholder in the text, both counters show "-" instead of a number.
    EXPECT_EQ(charCount(), u"-"_s);
    EXPECT_EQ(packets(), u"-"_s);
}

TEST_F(MsgEditorTest, countersFollowTextAndSignature)
{
    // A fresh editor with empty text shows 2, and "Hello" then shows 7, so without a signature the
    // count runs two above the typed length.
    editor().UpdateCharCount();
    EXPECT_EQ(charCount(), u"2"_s);
    EXPECT_EQ(packets(), u"1"_s);

    QTest::keyClicks(moMsg(), u"Hello"_s);
    EXPECT_EQ(charCount(), u"7"_s);
    EXPECT_EQ(packets(), u"1"_s);

    moMsg()->setPlainText(QString(117, u'x') + u'.');
    editor().SetSignatureSize(40);
    EXPECT_EQ(charCount(), u"159"_s);
    EXPECT_EQ(packets(), u"1"_s);
    moMsg()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(moMsg(), u"y"_s);
    // A shown count of 159 still fits one packet; 160 needs two.
    EXPECT_EQ(charCount(), u"160"_s);
    EXPECT_EQ(packets(), u"2"_s);

    // Text put in by a button is counted at once as well.
    editor().InsertAtCaret(u"#Forename#"_s);
    // The placeholder turns the count back to "-" without any key being typed.
    EXPECT_EQ(charCount(), u"-"_s);
}

TEST_F(MsgEditorTest, signatureIsReadAndWrittenThroughTheSettings)
{
    setOption(u"Signature"_s, u"-- Ann\nCorvane"_s);
    EXPECT_EQ(editor().GetSignature(), u"-- Ann\nCorvane"_s);
    // "-- Ann" (6), the line break (1) and "Corvane" (7) give 14, the break counting as one
    // character.
    EXPECT_EQ(editor().SignatureSize(), 14);
    editor().SetSignature(u"Bob"_s);
    EXPECT_EQ(settings.ReadSetting(u"Options"_s, u"Signature"_s), u"Bob"_s);
    EXPECT_EQ(editor().SignatureSize(), 3);
    // The new size 3 plus the 2 seen for empty text gives 5.
    EXPECT_EQ(charCount(), u"5"_s);
}

TEST_F(MsgEditorTest, emoticonsInsertAtCaretReplacingSelection)
{
    editor();
    moMsg()->setPlainText(u"see you SOON"_s);
    QTextCursor cursor = moMsg()->textCursor();
    // Positions 8 to 12 select "SOON"; the first click replaces it, and each later click inserts
    // at the caret left by the one before.
    cursor.setPosition(8);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    moMsg()->setTextCursor(cursor);
    QString expected = u"see you "_s;
    const auto& emoticons = Emoticons();
    // Buttons and the Emoticons() table are matched by index, so name, tooltip and inserted text
    // must line up entry by entry.
    for (std::size_t i = 0; i < emoticons.size(); ++i) {
        QAbstractButton* button = widgets.emoticonButtons[i];
        EXPECT_EQ(button->objectName(), QLatin1StringView(emoticons[i].objectName));
        EXPECT_EQ(button->toolTip(), QLatin1StringView(emoticons[i].hint));
        button->click();
        expected += QLatin1StringView(emoticons[i].text);
    }
    EXPECT_EQ(moMsg()->toPlainText(), expected);
    EXPECT_EQ(expected, u"see you :-D:-);-):-|:-O:-(X-(=(("_s);
}

TEST_F(MsgEditorTest, formFieldMenuInsertsPlaceholdersWhateverTheCaption)
{
    setOption(u"Custom1"_s, u"Company"_s);
    editor().BuildFormFieldsMenu();
    QMenu* menu = widgets.pmnuForm;
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions,
        (QStringList {
            u"Title"_s, u"Forename"_s, u"Surname"_s, u"Company"_s, u"Custom 2"_s, u"Custom 3"_s }));

    // The caption says "Company" but the placeholder keeps the slot's name #Custom1#; triggered
    // out of order, each insert lands after the previous one.
    byName(menu, u"mnuCustom1"_s)->trigger();
    byName(menu, u"mnuTitle"_s)->trigger();
    byName(menu, u"mnuCustom3"_s)->trigger();
    EXPECT_EQ(moMsg()->toPlainText(), u"#Custom1##Title##Custom3#"_s);
    EXPECT_TRUE(editor().CheckTemplate());
}

TEST_F(MsgEditorTest, phrasesMenuListsFilledSlotsWithAltShortcutText)
{
    // "&" marks a mnemonic in menu text, so the caption must show it doubled as "R&&D"; slot 5
    // checks the cut to 30 characters before "\tAlt+5".
    setOption(PhraseKey(0), u"R&D meeting"_s);
    setOption(PhraseKey(5), u"A phrase that runs well beyond thirty characters"_s);
    editor().BuildPhrasesMenu();
    editor().BuildPhrasesMenu(); // a rebuild replaces, never adds

    QMenu* menu = widgets.pmnuPhrases;
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), u"Insert Phrase"_s);
    EXPECT_EQ(menu->actions().at(1)->text(), u"Create Phrase"_s);
    const QList<QAction*> entries = insertEntries(menu);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0)->text(), u"R&&D meeting\tAlt+0"_s);
    EXPECT_EQ(entries.at(1)->text(), u"A phrase that runs well beyond\tAlt+5"_s);
    // The "\tAlt+0" in the caption is only text; no shortcut is set on the action.
    EXPECT_TRUE(entries.at(0)->shortcut().isEmpty()); // the main window's key handler owns the keys

    moMsg()->setPlainText(u"[]"_s);
    moMsg()->moveCursor(QTextCursor::Start);
    moMsg()->moveCursor(QTextCursor::NextCharacter);
    // The caret stands between the brackets; the menu inserts its 30-character caption, while
    // InsertPhrase further down inserts the whole stored phrase.
    entries.at(1)->trigger(); // the menu inserts its caption: the first 30 characters
    entries.at(0)->trigger();
    EXPECT_EQ(moMsg()->toPlainText(), u"[A phrase that runs well beyondR&D meeting]"_s);

    // editor() returns the controller already built above, so the spy watches the one that owns
    // the menu.
    QSignalSpy create(&editor(), &TMsgEditor::CreatePhraseRequested);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(create.count(), 1);
}

TEST_F(MsgEditorTest, insertSubmenusAreDisabledWhileEmpty)
{
    editor().BuildPhrasesMenu();
    editor().BuildMsgsMenu();
    // Entry 0 is the insert submenu, disabled while no slot is filled; entry 1, the create action,
    // stays enabled.
    EXPECT_FALSE(widgets.pmnuPhrases->actions().at(0)->isEnabled());
    EXPECT_FALSE(widgets.pmnuMsgs->actions().at(0)->isEnabled());
    EXPECT_TRUE(widgets.pmnuPhrases->actions().at(1)->isEnabled()); // "Create Phrase"

    setOption(PhraseKey(3), u"See you"_s);
    setOption(MsgKey(7), u"On my way"_s);
    editor().BuildPhrasesMenu();
    editor().BuildMsgsMenu();
    EXPECT_TRUE(widgets.pmnuPhrases->actions().at(0)->isEnabled());
    EXPECT_TRUE(widgets.pmnuMsgs->actions().at(0)->isEnabled());
}

TEST_F(MsgEditorTest, messagesMenuReplacesTheWholeTextWithTheStoredMessage)
{
    const QString msg45 = u"Meeting moved to Thursday at ten, room four.."_s;
    // Guards the length so the cut to 30 characters in the caption is visible.
    ASSERT_EQ(msg45.size(), 45);
    setOption(MsgKey(2), msg45);
    setOption(MsgKey(9), u"Line one\nLine two"_s);
    editor().BuildMsgsMenu();

    QMenu* menu = widgets.pmnuMsgs;
    QStringList top;
    for (QAction* action : menu->actions())
        top << action->text();
    EXPECT_EQ(top, (QStringList { u"Insert Message"_s, u"Create Message"_s, u"Sent Messages"_s }));
    const QList<QAction*> entries = insertEntries(menu);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0)->text(), u"Meeting moved to Thursday at t\tCtrl+2"_s);
    // The line break of the stored message shows as a space in the caption.
    EXPECT_EQ(entries.at(1)->text(), u"Line one Line two\tCtrl+9"_s);

    moMsg()->setPlainText(u"old text"_s);
    entries.at(0)->trigger();
    EXPECT_EQ(moMsg()->toPlainText(), msg45);
    // The stored message is read again when chosen.
    setOption(MsgKey(9), u"changed since"_s);
    // The action reads slot 9 again when triggered, so the value stored after the build is what
    // gets inserted.
    entries.at(1)->trigger();
    EXPECT_EQ(moMsg()->toPlainText(), u"changed since"_s);

    QSignalSpy create(&editor(), &TMsgEditor::CreateMsgRequested);
    QSignalSpy sent(&editor(), &TMsgEditor::SentMsgsRequested);
    menu->actions().at(1)->trigger();
    menu->actions().at(2)->trigger();
    EXPECT_EQ(create.count(), 1);
    EXPECT_EQ(sent.count(), 1);
}

TEST_F(MsgEditorTest, shortcutActionsReadTheSettingsAfresh)
{
    editor();
    moMsg()->setPlainText(u"Keep this"_s);
    // An empty phrase slot leaves the text alone, while an empty message slot below clears it.
    editor().InsertPhrase(3); // empty slot: nothing changes
    EXPECT_EQ(moMsg()->toPlainText(), u"Keep this"_s);

    const QString longPhrase = u"A stored phrase longer than thirty characters"_s;
    setOption(PhraseKey(3), longPhrase);
    QTextCursor cursor = moMsg()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    moMsg()->setTextCursor(cursor);
    editor().InsertPhrase(3); // the whole phrase, replacing the selection
    EXPECT_EQ(moMsg()->toPlainText(), longPhrase + u" this"_s);

    editor().InsertStoredMsg(3); // empty slot: the editor is emptied
    EXPECT_EQ(moMsg()->toPlainText(), QString());
    setOption(MsgKey(0), u"Stored"_s);
    editor().InsertStoredMsg(0);
    EXPECT_EQ(moMsg()->toPlainText(), u"Stored"_s);
    // "Stored" has 6 characters, plus the 2 seen for empty text, gives 8.
    EXPECT_EQ(charCount(), u"8"_s);
}

TEST_F(MsgEditorTest, checkTemplateRaisesForOddHashes)
{
    editor();
    // An odd number of hashes still counts as a template, but CheckTemplate throws for it.
    moMsg()->setPlainText(u"#Title# #"_s);
    EXPECT_TRUE(editor().IsTemplate());
    EXPECT_THROW(editor().CheckTemplate(), EIllegalUseOfReservedWord);
    moMsg()->setPlainText(u"#Title# #Forename#"_s);
    // The field names come back without their hashes, in the order they appear.
    EXPECT_EQ(editor().ExtractFormFields(), (QStringList { u"Title"_s, u"Forename"_s }));
}

TEST_F(MsgEditorTest, storedFontReplacesTheDesignedOneOnlyWithAName)
{
    // Without FontName, the stored size, colour and style are ignored and the designed font and
    // navy text stay.
    setOption(u"FontSize"_s, u"20"_s);
    setOption(u"FontColor"_s, u"255"_s);
    setOption(u"FontStyle"_s, u"[fsItalic]"_s);
    editor().LoadFontSettings();
    EXPECT_EQ(moMsg()->font(), DesignedMsgFont());
    EXPECT_EQ(moMsg()->palette().color(QPalette::Text), QColor(0, 0, 0x80));

    setOption(u"FontName"_s, u"DejaVu Serif"_s);
    editor().LoadFontSettings();
    const QFont font = moMsg()->font();
    EXPECT_EQ(font.family(), u"DejaVu Serif"_s);
    EXPECT_EQ(font.pointSize(), 20);
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.bold());
    // The colour is read with red in the low byte: 255 is 0x0000FF, which gives pure red.
    EXPECT_EQ(moMsg()->palette().color(QPalette::Text), QColor(0xFF, 0, 0));
}

TEST_F(MsgEditorTest, fontDialogPresetsTheEditorFontAndStoresTheChoice)
{
    editor();
    corvane::ui::DialogScript script;
    // The script answers the font dialog in the user's place; even a cancel records the font and
    // colour the dialog was opened with.
    script.cancelFontDialog();
    widgets.spdbtnFont->click();
    ASSERT_EQ(script.fontDialogs().size(), 1);
    // The dialog opens on an installed family with the editor's size and weight.
    const QFont preset = script.fontDialogs().at(0).initial.font;
    EXPECT_TRUE(QFontDatabase::families().contains(preset.family())) << preset.family().toStdString();
    EXPECT_EQ(preset.family(), QFontInfo(DesignedMsgFont()).family());
    EXPECT_EQ(preset.pointSize(), 12);
    EXPECT_TRUE(preset.bold());
    EXPECT_EQ(script.fontDialogs().at(0).initial.color, QColor(0, 0, 0x80));
    EXPECT_FALSE(settings.contains(u"Options"_s, u"FontName"_s));

    // OK without a change stores nothing and leaves the editor as it was.
    script.answerFont(script.fontDialogs().at(0).initial);
    widgets.spdbtnFont->click();
    EXPECT_FALSE(settings.contains(u"Options"_s, u"FontName"_s));
    EXPECT_FALSE(settings.contains(u"Options"_s, u"FontStyle"_s));
    EXPECT_TRUE(moMsg()->font().bold());

    QFont chosen(u"DejaVu Sans Mono"_s);
    chosen.setPointSize(14);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    script.answerFont({ chosen, QColor(0x11, 0x22, 0x33) });
    widgets.spdbtnFont->click();
    EXPECT_EQ(moMsg()->font().family(), u"DejaVu Sans Mono"_s);
    EXPECT_EQ(moMsg()->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(settings.ReadSetting(u"Options"_s, u"FontName"_s), u"DejaVu Sans Mono"_s);
    EXPECT_EQ(settings.ReadIntSetting(u"Options"_s, u"FontSize"_s), 14);
    // Red 0x11, green 0x22 and blue 0x33 are stored as 0x332211, red in the low byte, the same
    // rule as the 255 read above.
    EXPECT_EQ(settings.ReadIntSetting(u"Options"_s, u"FontColor"_s), 0x332211);
    // Only the flags that are set are written, in brackets; bold is absent because the chosen font
    // is not bold.
    EXPECT_EQ(settings.ReadSetting(u"Options"_s, u"FontStyle"_s), u"[fsUnderline,fsStrikeOut]"_s);

    // What was stored comes back at the next start.
    QWidget otherHost;
    // A second controller on fresh widgets, reading the same settings, plays the next start.
    TMsgEditorWidgets other = CreateMsgEditorWidgets(&otherHost);
    TMsgEditor next(settings, other);
    next.LoadFontSettings();
    EXPECT_EQ(other.moMsg->font().family(), u"DejaVu Sans Mono"_s);
    EXPECT_EQ(other.moMsg->font().pointSize(), 14);
    EXPECT_TRUE(other.moMsg->font().underline());
    EXPECT_TRUE(other.moMsg->font().strikeOut());
    EXPECT_FALSE(other.moMsg->font().bold());
    EXPECT_EQ(other.moMsg->palette().color(QPalette::Text), QColor(0x11, 0x22, 0x33));
}

TEST_F(MsgEditorTest, realFontDialogOpensOnTheBoldEditorFontAndOkKeepsIt)
{
    // The dialog itself, not the seam's stand-in: its own lists must show the
    // editor's family, a bold style and the size.
    editor();
    QFont shown;
    bool sawDialog = false;
    // The click below blocks in the dialog's modal loop; a zero-delay timer runs inside that loop,
    // finds the real QFontDialog among the visible top-level windows, reads it and presses OK.
    QTimer::singleShot(0, [&] {
        QFontDialog* fonts = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && (fonts = window->findChild<QFontDialog*>()))
                break;
        }
        ASSERT_NE(fonts, nullptr);
        sawDialog = true;
        shown = fonts->currentFont();
        fonts->window()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    widgets.spdbtnFont->click();
    ASSERT_TRUE(sawDialog);
    EXPECT_TRUE(shown.bold());
    EXPECT_EQ(QFontInfo(shown).family(), QFontInfo(DesignedMsgFont()).family());
    EXPECT_EQ(shown.pointSize(), 12);
    // The style name of the shown font must be one the font database lists for its family, so the
    // dialog's style list can select it.
    EXPECT_TRUE(QFontDatabase::styles(QFontInfo(shown).family()).contains(QFontDatabase::styleString(shown)));
    EXPECT_FALSE(settings.contains(u"Options"_s, u"FontStyle"_s));
    EXPECT_TRUE(moMsg()->font().bold());
}

TEST_F(MsgEditorTest, refusedFontWriteIsShownInTheErrorBox)
{
    editor();
    // Every WriteSetting now throws corvane::Exception; its message is expected as the text of a
    // critical box.
    settings.setFailWrites(true);
    corvane::ui::DialogScript script;
    script.answerFont({ QFont(u"DejaVu Serif"_s), QColor(Qt::red) });
    widgets.spdbtnFont->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages().at(0).text, u"Unable to write to settings.ini"_s);
}
