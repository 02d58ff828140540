// The options dialog: what it loads, what OK stores, the phrase and message
// boxes that store on leaving, the "Create" openings, the skin preview, and
// a refused write.
#include "client/personal/OptionsDialog.h"

#include "client/compose/MsgEditor.h"
#include "client/compose/MsgRules.h"
#include "client/personal/OptionsHost.h"
#include "client/personal/SkinEngine.h"
#include "platform/ui/DialogScript.h"
#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"
#include "tests/personal/FakeOptionsHost.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString kOptions = u"Options"_s;

class OptionsDialogTest : public ::testing::Test
{
protected:
    // Creates an empty Skins folder for the host, so the skin-file list starts empty.
    OptionsDialogTest()
    {
        QDir(skinsDir.path()).mkpath(u"Skins"_s);
        host.skinsFolder = QDir(skinsDir.path()).filePath(u"Skins"_s);
    }

    // The dialog is built on first use. Tests can therefore set options and host fields first, and
    // the constructor loads them.
    TfrmOptions& dialog()
    {
        if (!m_dialog)
            m_dialog = std::make_unique<TfrmOptions>(settings, host);
        return *m_dialog;
    }
    // A missing control fails the test but returns null, so the caller's use of it fails as well.
    template<typename T> T* control(const QString& name)
    {
        T* found = dialog().findChild<T*>(name);
        EXPECT_NE(found, nullptr) << qPrintable(name);
        return found;
    }
    QLineEdit* edtPhrase() { return control<QLineEdit>(u"edtPhrase"_s); }
    QPlainTextEdit* moMsg() { return control<QPlainTextEdit>(u"moMsg"_s); }
    QComboBox* cmbxSkins() { return control<QComboBox>(u"cmbxSkins"_s); }
    QComboBox* cmbxAdditional() { return control<QComboBox>(u"cmbxAdditional"_s); }
    QRadioButton* phraseRadio(int n) { return control<QRadioButton>(u"rdgrpPhrase"_s + QString::number(n)); }
    QRadioButton* msgRadio(int n) { return control<QRadioButton>(u"rdgrpMessage"_s + QString::number(n)); }
    QString option(const QString& key) const { return settings.ReadSetting(kOptions, key); }
    void setOption(const QString& key, const QString& value) { settings.WriteSetting(kOptions, key, value); }
    void addSkinFile(const QString& name)
    {
        QFile file(QDir(host.skinsFolder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content is a style sheet, though the listing only needs the file to exist.
        file.write("QDialog { background: #abc; }");
    }
    // Shows the dialog as the active window, so that focus changes send
    // focus events as they do for a user.
    void showActive()
    {
        dialog().show();
        QApplication::setActiveWindow(&dialog());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    }
    static QStringList items(QComboBox* box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

    QTemporaryDir skinsDir;
    corvane::test::MemorySettings settings;
    corvane::test::FakeOptionsHost host;
    std::unique_ptr<TfrmOptions> m_dialog;
};

} // namespace

TEST_F(OptionsDialogTest, opensWithTheStoredValues)
{
    setOption(u"Signature"_s, u"Ann\nCorvane Ltd"_s);
    setOption(u"AutoLogin"_s, u"T"_s);
    setOption(u"Custom1"_s, u"Company"_s);
    setOption(u"Custom2"_s, QString());
    setOption(PhraseKey(0), u"See you soon"_s);
    setOption(MsgKey(0), u"Line one\nLine two"_s);
    addSkinFile(u"Sunset.skn"_s);
    addSkinFile(u"Ocean.skn"_s);
    // Built-in skin 3 should preselect the entry at index 3 of the skin list.
    host.builtIn = 3;

    EXPECT_EQ(dialog().windowTitle(), u"Options"_s);
    EXPECT_EQ(dialog().property("helpContext").toInt(), 8);
    EXPECT_EQ(control<QPlainTextEdit>(u"moSignature"_s)->toPlainText(), u"Ann\nCorvane Ltd"_s);
    EXPECT_TRUE(control<QCheckBox>(u"cxbxAuto"_s)->isChecked());
    EXPECT_EQ(control<QLineEdit>(u"edtCustom1"_s)->text(), u"Company"_s);
    EXPECT_EQ(control<QLineEdit>(u"edtCustom2"_s)->text(), QString()); // not "Custom 2"
    EXPECT_EQ(control<QLineEdit>(u"edtCustom3"_s)->text(), QString());
    EXPECT_EQ(dialog().PhraseNumber(), 0);
    EXPECT_EQ(dialog().MsgNumber(), 0);
    EXPECT_EQ(edtPhrase()->text(), u"See you soon"_s);
    EXPECT_EQ(moMsg()->toPlainText(), u"Line one\nLine two"_s);
    EXPECT_EQ(items(cmbxSkins()),
        (QStringList {
            u"< None >"_s, u"Blue Fold"_s, u"iTunes"_s, u"MacOS"_s, u"XP Blue Steel Square"_s, u"X-Box"_s }));
    EXPECT_EQ(cmbxSkins()->currentIndex(), 3);
    // Skin files are listed sorted by name after "< None >", whatever order they were created in.
    EXPECT_EQ(items(cmbxAdditional()), (QStringList { u"< None >"_s, u"Ocean.skn"_s, u"Sunset.skn"_s }));
    EXPECT_EQ(cmbxAdditional()->currentIndex(), 0);
    // Preselecting applies nothing.
    EXPECT_TRUE(host.appliedBuiltIn.isEmpty());
    EXPECT_TRUE(host.appliedFiles.isEmpty());
}

TEST_F(OptionsDialogTest, autoLoginIsTickedOnlyByExactlyT)
{
    // Only the exact string "T" ticks the box; other spellings, and an empty value, leave it
    // clear.
    for (const QString& value : { u"t"_s, u"True"_s, u"TRUE"_s, QString() }) {
        setOption(u"AutoLogin"_s, value);
        TfrmOptions d(settings, host);
        EXPECT_FALSE(d.findChild<QCheckBox*>(u"cxbxAuto"_s)->isChecked()) << qPrintable(value);
    }
}

TEST_F(OptionsDialogTest, skinListsPreselectTheCurrentSkinFile)
{
    addSkinFile(u"Ocean.skn"_s);
    host.builtIn = 0;
    host.skinFile = u"Ocean.skn"_s;
    // With no built-in skin, the built-in list shows "< None >" and the file list shows the
    // current file.
    EXPECT_EQ(cmbxSkins()->currentIndex(), 0);
    EXPECT_EQ(cmbxAdditional()->currentText(), u"Ocean.skn"_s);

    host.skinFile = u"Removed.skn"_s; // no longer in the folder: nothing selected
    TfrmOptions d(settings, host);
    // A current skin file no longer in the folder leaves the file list with no selection, index
    // -1.
    EXPECT_EQ(d.findChild<QComboBox*>(u"cmbxAdditional"_s)->currentIndex(), -1);

    host.skinsFolder = QDir(skinsDir.path()).filePath(u"Missing"_s);
    TfrmOptions none(settings, host);
    EXPECT_EQ(items(none.findChild<QComboBox*>(u"cmbxAdditional"_s)), QStringList { u"< None >"_s });
}

TEST_F(OptionsDialogTest, okStoresEverythingAndRebuildsTheMenus)
{
    control<QPlainTextEdit>(u"moSignature"_s)->setPlainText(u"-- \nBob"_s);
    control<QCheckBox>(u"cxbxAuto"_s)->setChecked(true);
    control<QLineEdit>(u"edtCustom1"_s)->setText(u"Company"_s);
    control<QLineEdit>(u"edtCustom3"_s)->setText(u"Birthday"_s);
    cmbxSkins()->setCurrentIndex(2);
    dialog().btnOKClick();

    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    EXPECT_EQ(option(u"Signature"_s), u"-- \nBob"_s);
    // "-- \nBob" is 3 + 1 + 3 characters, so the host is told a signature size of 7.
    EXPECT_EQ(host.signatureSizes, QList<int> { 7 });
    EXPECT_EQ(option(u"AutoLogin"_s), u"T"_s);
    EXPECT_EQ(option(u"Custom1"_s), u"Company"_s);
    EXPECT_EQ(option(u"Custom2"_s), QString());
    // An empty custom field is still written, so the key exists with an empty value.
    EXPECT_TRUE(settings.contains(kOptions, u"Custom2"_s));
    EXPECT_EQ(option(u"Custom3"_s), u"Birthday"_s);
    EXPECT_EQ(option(u"Skin"_s), u"2"_s);
    EXPECT_EQ(option(u"SkinFile"_s), QString());
    EXPECT_EQ(host.phraseMenuBuilds, 1);
    EXPECT_EQ(host.msgMenuBuilds, 1);

    control<QCheckBox>(u"cxbxAuto"_s)->setChecked(false);
    dialog().btnOKClick();
    EXPECT_EQ(option(u"AutoLogin"_s), u"F"_s);
}

// Writes on OK run in order and stop at the failing key. The dialog has already closed as
// Accepted, the exception reaches the caller, and the menus are not rebuilt.
TEST_F(OptionsDialogTest, refusedWriteOnOkStillClosesWithoutRebuildingMenus)
{
    settings.setFailKey(u"Skin"_s);
    control<QPlainTextEdit>(u"moSignature"_s)->setPlainText(u"Sig"_s);
    control<QLineEdit>(u"edtCustom1"_s)->setText(u"Company"_s);
    dialog().show();
    try {
        dialog().btnOKClick();
        FAIL() << "the refused write must reach the caller";
    } catch (const corvane::Exception& e) {
        EXPECT_EQ(e.message(), u"Unable to write to settings.ini"_s);
    }
    EXPECT_FALSE(dialog().isVisible());
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    EXPECT_EQ(option(u"Signature"_s), u"Sig"_s); // written before the failing key
    EXPECT_EQ(option(u"Custom1"_s), u"Company"_s);
    EXPECT_FALSE(settings.contains(kOptions, u"SkinFile"_s)); // after it
    EXPECT_EQ(host.phraseMenuBuilds, 0);
    EXPECT_EQ(host.msgMenuBuilds, 0);
}

TEST_F(OptionsDialogTest, phraseTypedUnderOneNumberIsStoredWhenAnotherIsClicked)
{
    setOption(PhraseKey(7), u"Phrase seven"_s);
    showActive();
    // Clicking a free number shows an empty phrase box.
    phraseRadio(4)->click();
    EXPECT_EQ(edtPhrase()->text(), QString());
    edtPhrase()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edtPhrase(), u"Typed for four"_s);
    QTest::mouseClick(phraseRadio(7), Qt::LeftButton);

    EXPECT_EQ(dialog().PhraseNumber(), 7);
    // Clicking another number first stores the text typed under the old one, then loads the text
    // of the new one.
    EXPECT_EQ(option(PhraseKey(4)), u"Typed for four"_s);
    EXPECT_EQ(edtPhrase()->text(), u"Phrase seven"_s);

    // The same for the stored messages, line breaks included.
    moMsg()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(moMsg(), u"Two"_s);
    QTest::keyClick(moMsg(), Qt::Key_Return);
    QTest::keyClicks(moMsg(), u"lines"_s);
    QTest::mouseClick(msgRadio(5), Qt::LeftButton);
    EXPECT_EQ(option(MsgKey(0)), u"Two\nlines"_s);
    EXPECT_EQ(moMsg()->toPlainText(), QString());
}

TEST_F(OptionsDialogTest, cancelWithTheMouseKeepsThePhraseButStoresNothingElse)
{
    showActive();
    control<QPlainTextEdit>(u"moSignature"_s)->setPlainText(u"Not kept"_s);
    edtPhrase()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edtPhrase(), u"Kept anyway"_s);
    // The mouse press on Cancel takes focus from the phrase box, and leaving the box stores the
    // phrase. Cancel itself stores nothing else.
    QTest::mouseClick(control<QPushButton>(u"btnCancel"_s), Qt::LeftButton);

    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_EQ(option(PhraseKey(0)), u"Kept anyway"_s);
    EXPECT_FALSE(settings.contains(kOptions, u"Signature"_s));
    EXPECT_EQ(host.phraseMenuBuilds, 0);
}

TEST_F(OptionsDialogTest, okByEnterStoresThePhraseBeingTyped)
{
    showActive();
    edtPhrase()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edtPhrase(), u"Entered"_s);
    // Return in the phrase box presses the default OK button, which stores the phrase being typed.
    QTest::keyClick(edtPhrase(), Qt::Key_Return); // the default button
    EXPECT_EQ(dialog().result(), QDialog::Accepted);
    EXPECT_EQ(option(PhraseKey(0)), u"Entered"_s);
    EXPECT_EQ(host.phraseMenuBuilds, 1);
}

TEST_F(OptionsDialogTest, createPhraseOpensAtTheFirstFreeNumber)
{
    for (int n = 0; n < 3; ++n)
        setOption(PhraseKey(n), u"used"_s);
    // Phrases 0 to 2 are taken, so the dialog opens at 3 with an empty box that has the focus.
    dialog().PrepareCreatePhrase();
    EXPECT_EQ(dialog().PhraseNumber(), 3);
    EXPECT_EQ(edtPhrase()->text(), QString());
    EXPECT_EQ(dialog().focusWidget(), edtPhrase());

    for (int n = 0; n < SlotCount; ++n)
        setOption(MsgKey(n), u"Message "_s + QString::number(n));
    TfrmOptions d(settings, host);
    // With every message number in use, it opens at number 9 and shows the text already stored
    // there.
    d.PrepareCreateMsg();
    EXPECT_EQ(d.MsgNumber(), 9);
    EXPECT_EQ(d.findChild<QPlainTextEdit*>(u"moMsg"_s)->toPlainText(), u"Message 9"_s);
    EXPECT_EQ(d.focusWidget(), d.findChild<QPlainTextEdit*>(u"moMsg"_s));
}

TEST_F(OptionsDialogTest, createHelpersShowModallyAndRebuildTheirMenuWhateverTheResult)
{
    setOption(PhraseKey(0), u"used"_s);
    QWidget owner;
    int openedAt = -1;
    // Runs inside the modal loop of CreatePhrase. Phrase 0 is taken, so the dialog opens at 1, and
    // rejecting it still rebuilds the phrase menu.
    QTimer::singleShot(0, &owner, [&] {
        auto* d = qobject_cast<TfrmOptions*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        openedAt = d->PhraseNumber();
        d->reject();
    });
    TfrmOptions::CreatePhrase(&owner, settings, host);
    EXPECT_EQ(openedAt, 1);
    EXPECT_EQ(host.phraseMenuBuilds, 1);
    EXPECT_EQ(host.msgMenuBuilds, 0);

    // Closing the message dialog rebuilds only the message menu.
    QTimer::singleShot(0, &owner, [] { QApplication::activeModalWidget()->close(); });
    TfrmOptions::CreateMsg(&owner, settings, host);
    EXPECT_EQ(host.msgMenuBuilds, 1);
}

TEST_F(OptionsDialogTest, skinPreviewActsAtOnceAndCancelLeavesTheStoredSkin)
{
    addSkinFile(u"Ocean.skn"_s);
    setOption(u"Skin"_s, u"4"_s);
    host.builtIn = 4;
    // Choosing from the list applies the skin at once and resets the file list to "< None >".
    cmbxSkins()->setCurrentIndex(2); // iTunes
    EXPECT_EQ(host.appliedBuiltIn, QList<int> { 2 });
    EXPECT_EQ(cmbxAdditional()->currentIndex(), 0);

    // Choosing a file applies it and resets the built-in list. Resetting that list by code applies
    // nothing more.
    cmbxAdditional()->setCurrentIndex(1); // a skin file
    EXPECT_EQ(host.appliedFiles, QStringList { u"Ocean.skn"_s });
    EXPECT_EQ(cmbxSkins()->currentIndex(), 0);
    EXPECT_EQ(host.appliedBuiltIn, QList<int> { 2 }); // setting the list applied nothing

    // Cancel keeps the stored skin settings, even though a preview was applied to the host.
    dialog().reject();
    EXPECT_EQ(option(u"Skin"_s), u"4"_s);
    EXPECT_FALSE(settings.contains(kOptions, u"SkinFile"_s));

    TfrmOptions again(settings, host);
    again.findChild<QComboBox*>(u"cmbxAdditional"_s)->setCurrentIndex(1);
    again.btnOKClick();
    // OK with a skin file stores Skin as 0 alongside the file name.
    EXPECT_EQ(option(u"Skin"_s), u"0"_s);
    EXPECT_EQ(option(u"SkinFile"_s), u"Ocean.skn"_s);
}

TEST_F(OptionsDialogTest, unusableSkinFileIsShownAndLeavesBothListsAsTheyWere)
{
    addSkinFile(u"Broken.skn"_s);
    host.builtIn = 3;
    host.failSkinFile = true;
    // The script records message boxes instead of showing them.
    corvane::ui::DialogScript script;
    cmbxAdditional()->setCurrentIndex(1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).icon, QMessageBox::Critical);
    EXPECT_EQ(script.messages().at(0).text, u"The skin file Broken.skn cannot be used."_s);
    // An unusable file shows its error and puts both lists back: the file list on "< None >" and
    // the built-in list on skin 3.
    EXPECT_EQ(cmbxAdditional()->currentIndex(), 0);
    EXPECT_EQ(cmbxSkins()->currentIndex(), 3);
}

TEST_F(OptionsDialogTest, refusedWritesFromTheControlsAreShownInTheErrorBox)
{
    // Leaving the phrase box while the settings refuse writes.
    showActive();
    settings.setFailWrites(true);
    corvane::ui::DialogScript script;
    edtPhrase()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(edtPhrase(), u"x"_s);
    // Leaving the phrase box makes the refused write, and the control shows the error instead of
    // letting it escape.
    QTest::mouseClick(phraseRadio(3), Qt::LeftButton);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().at(0).text, u"Unable to write to settings.ini"_s);

    // OK with the mouse: the dialog closes and the error is shown.
    QTest::mouseClick(control<QPushButton>(u"btnOK"_s), Qt::LeftButton);
    EXPECT_FALSE(dialog().isVisible());
    // OK by mouse still closes the dialog. Its write error is the second message shown, and no
    // menu is rebuilt.
    EXPECT_EQ(script.messages().size(), 2);
    EXPECT_EQ(host.phraseMenuBuilds, 0);
}

TEST_F(OptionsDialogTest, typingLimitsLeaveLoadedTextWhole)
{
    const QString long40 = QString(40, u'p');
    setOption(PhraseKey(0), long40);
    const QString long700 = QString(700, u'm');
    setOption(MsgKey(0), long700);
    EXPECT_EQ(edtPhrase()->text(), long40);
    EXPECT_EQ(moMsg()->toPlainText(), long700);

    // Typing does not add to an over-long text; deleting still works.
    edtPhrase()->end(false);
    QTest::keyClicks(edtPhrase(), u"x"_s);
    // A loaded 40-character phrase is over the 30-character limit, so typing adds nothing but
    // Backspace still removes one character.
    EXPECT_EQ(edtPhrase()->text(), long40);
    QTest::keyClick(edtPhrase(), Qt::Key_Backspace);
    EXPECT_EQ(edtPhrase()->text().size(), 39);
    moMsg()->moveCursor(QTextCursor::End);
    QTest::keyClicks(moMsg(), u"x"_s);
    EXPECT_EQ(moMsg()->toPlainText(), long700);

    // A fresh text stops at 30 and 640 characters, pasting included.
    edtPhrase()->clear();
    QTest::keyClicks(edtPhrase(), QString(35, u'a'));
    EXPECT_EQ(edtPhrase()->text(), QString(30, u'a'));
    moMsg()->clear();
    QTest::keyClicks(moMsg(), QString(630, u'b'));
    QApplication::clipboard()->setText(QString(20, u'c'));
    moMsg()->paste();
    // Pasting is cut to what fits: 630 typed plus 10 of the 20 pasted characters reaches 640.
    EXPECT_EQ(moMsg()->toPlainText(), QString(630, u'b') + QString(10, u'c'));
    QTest::keyClick(moMsg(), Qt::Key_Return);
    // At 640 characters, Return cannot add a line break.
    EXPECT_EQ(moMsg()->toPlainText().size(), 640);
}

TEST_F(OptionsDialogTest, okListsANewPhraseInTheEditorMenu)
{
    // With the real editor behind the host: a phrase typed under number 0
    // appears in the phrase menu with the shortcut text Alt+0 after OK.
    QWidget window;
    TMsgEditorWidgets widgets = CreateMsgEditorWidgets(&window);
    TMsgEditor editor(settings, widgets);
    TSkinManager skins(skinsDir.path());
    TOptionsHost realHost(editor, skins);
    TfrmOptions d(settings, realHost, &window);
    auto* phrase = d.findChild<QLineEdit*>(u"edtPhrase"_s);
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    phrase->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(phrase, u"Running late"_s);
    d.btnOKClick();
    // The real host rebuilds the editor's phrase menu, a submenu under the first action. It lists
    // the phrase with its Alt+0 shortcut text.
    const QList<QAction*> entries = widgets.pmnuPhrases->actions().first()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->text(), u"Running late\tAlt+0"_s);
}
