// The client's windows as a user meets them: the exact captions of every
// window, dialogs without a maximise button that open in their first field,
// password boxes, visible keyboard focus and readable radio buttons in every
// skin, text that fits at the smallest window size, the country list, the
// drop-down buttons, and a name of its own for every control a screen reader
// reaches. The same rules hold for the address book, the sent messages, the
// sending dialogs and the updater's window.
#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/TfrmGroups.h"
#include "client/personal/AboutDialog.h"
#include "client/personal/OptionsDialog.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/widgets/CountryLookupCombo.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSelectContact.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "client/shell/TfrmRegister.h"
#include "client/status/TfrmSentMessages.h"
#include "client/store/CVSMSDM.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "tests/shell/ShellTestSupport.h"
#include "updater/TfrmMain.h"
#include "updater/TfrmPopup.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::shell::TfrmLogin;
using corvane::shell::TfrmRegister;

namespace {

// A file-scope object, so it is constructed before any test runs and stays for the whole run.
const CVSMSLibraryRegistration registration;
const QString kOptions = u"Options"_s;
constexpr int kSkinChoices = 6; // no skin and the five built-in ones

// A control and the exact text it must show, including the '&' that marks its keyboard mnemonic.
struct Caption
{
    QWidget* widget;
    QString expected;
};

// The visible text of a control of any of the kinds the windows use.
QString captionOf(const QWidget* widget)
{
    // Labels are tried first, then buttons, then group boxes, and a top-level window gives its
    // title. Any other kind gives an empty text, so a row naming such a control fails visibly.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    if (widget->isWindow())
        return widget->windowTitle();
    return {};
}

void expectCaptions(const QList<Caption>& table)
{
    for (const Caption& row : table) {
        // The assertion leaves the helper at a missing control (for instance a findChild that
        // found nothing) and skips the remaining rows.
        ASSERT_NE(row.widget, nullptr);
        EXPECT_EQ(captionOf(row.widget), row.expected) << qPrintable(row.widget->objectName());
    }
}

// Walks a window's accessible tree and checks that every control that takes
// the focus has a name, and no other control of the window has the same one.
void expectDistinctAccessibleNames(QWidget* window)
{
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(root, nullptr);
    QMap<QString, QString> owners; // name -> object name
    // The accessible tree is walked breadth first, from the window's own interface.
    QList<QAccessibleInterface*> pending { root };
    int focusable = 0;
    while (!pending.isEmpty()) {
        QAccessibleInterface* node = pending.takeFirst();
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* child = node->child(i))
                pending.append(child);
        }
        const auto* widget = qobject_cast<const QWidget*>(node->object());
        // The window itself is skipped, as are controls that cannot take the focus, are hidden
        // within the window or are disabled.
        if (!widget || widget == window || !node->state().focusable || !widget->isVisibleTo(window)
            || !widget->isEnabled())
            continue;
        ++focusable;
        // What a screen reader announces: the labels that label the control
        // (some kinds, such as drop-down lists, are named by their value on
        // some platforms and by their label's relation) and its name.
        QStringList labels;
        for (const auto& relation : node->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name).trimmed();
        const QString own = node->text(QAccessible::Name).trimmed();
        // A control labelled "Skin" whose own name is "< None >" is announced as "Skin: < None >".
        // When a label already equals the control's own name, the own name alone is used.
        const QString name
            = labels.isEmpty() || labels.contains(own) ? own : labels.join(u' ') + u": "_s + own;
        EXPECT_FALSE(name.isEmpty()) << qPrintable(window->objectName()) << ": "
                                     << qPrintable(widget->objectName()) << " has no accessible name";
        if (name.isEmpty())
            continue;
        // gtest builds the failure message only when the check fails. So previous.value() is read
        // only when the name already belongs to another control.
        const auto previous = owners.constFind(name);
        EXPECT_TRUE(previous == owners.constEnd())
            << qPrintable(window->objectName()) << ": " << qPrintable(widget->objectName()) << " and "
            << qPrintable(previous.value()) << " are both called \"" << qPrintable(name) << "\"";
        owners.insert(name, widget->objectName());
    }
    // At least one named control must be found, so a window whose tree yields nothing cannot pass.
    EXPECT_GT(focusable, 0) << qPrintable(window->objectName());
}

// A dialog's title bar: a close button and no maximise button.
void expectDialogFrame(const QWidget& d)
{
    // CustomizeWindowHint is required, since only with it do the title bar buttons follow the
    // other flags.
    const Qt::WindowFlags flags = d.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << qPrintable(d.objectName());
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << qPrintable(d.objectName());
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << qPrintable(d.objectName());
}

QString nameOf(const QWidget* widget)
{
    return widget ? widget->objectName() : u"(nothing)"_s;
}

QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> stops;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // A tab stop takes focus by Tab and is visible within the window and enabled. A widget
        // that passes its focus to a proxy is left out, because the proxy is counted in its place.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(window) && widget->isEnabled()
            && !widget->focusProxy())
            stops.append(widget);
    }
    return stops;
}

void settle()
{
    // Three rounds, so that events posted while an earlier round ran, such as a relayout or
    // repaint after a skin change, are handled too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The relative luminance contrast of two colours (1 to 21).
double contrast(QColor a, QColor b)
{
    // Black on white gives luminances 1 and 0, so the contrast is 1.05 / 0.05 = 21. Two equal
    // colours give 1.
    const auto luminance = [](QColor c) {
        const auto channel
            = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    double la = luminance(a);
    double lb = luminance(b);
    // The lighter colour goes on top, so the ratio is never below 1.
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// The windows opened from the main window's tool bar, message part and menus,
// and the two that come up in the middle of other work (the contact picker and
// the fix-a-message dialog, opened directly over the main window), each with
// the control that has the focus when it opens.
struct OtherWindow
{
    // The name the opened dialog must carry as its object name.
    const char* window;
    // Opens the window in a way that runs it modally.
    std::function<void()> open;
    // Picks the control that must have the focus when the dialog opens.
    std::function<QWidget*(QDialog&)> firstField;
};

// The lambdas hold the main window by reference and must not outlive it.
QList<OtherWindow> otherWindows(TfrmMain& w)
{
    const auto sentMessages = [&w] {
        // Sent messages has no tool button of its own, so the menu entry with that object name is
        // triggered.
        for (QAction* action : w.tlbtnMsgs->menu()->actions()) {
            if (action->objectName() == u"mnuSentMsgs"_s)
                action->trigger();
        }
    };
    // Kind 0 gets the twelve-character phrase twenty times, 240 characters, and any other kind
    // gets it once. The lambda copies kind and number.
    const auto fixMessage = [&w](quint8 kind, const QString& number) {
        return [&w, kind, number] {
            TfrmFixBadMsg d(&w, 160, w.moMsg->font(), kind, number, u"See you soon"_s.repeated(kind == 0 ? 20 : 1),
                u"44"_s, w.DM().DSCountryCode(), 0);
            d.exec();
        };
    };
    return {
        { "frmContacts", [&w] { w.tlbtnContacts->click(); },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmContacts&>(d).edtTitle; } },
        { "frmGroups", [&w] { w.tlbtnGroups->click(); },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmGroups&>(d).dbgrdGroup; } },
        { "frmSentMessages", sentMessages,
            [](QDialog& d) -> QWidget* { return static_cast<TfrmSentMessages&>(d).DBGrid1; } },
        { "frmSMSTo", [&w] { w.spdbtnTo->click(); },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmSMSTo&>(d).cxlstbxGroups; } },
        { "frmSpeedSendSettings", [&w] { w.tlbtnSettings->click(); },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmSpeedSendSettings&>(d).edtName[0]; } },
        { "frmScheduleSend", [&w] { w.btnSchedule->click(); },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmScheduleSend&>(d).DTP; } },
        { "frmSelectContact",
            [&w] {
                // Built and run on the spot, as the rest of the program would in the middle of
                // other work.
                TfrmSelectContact d(w.DM(), w.GetCustomFieldCaptions(), &w);
                d.exec();
            },
            [](QDialog& d) -> QWidget* { return static_cast<TfrmSelectContact&>(d).edtSearch; } },
        { "frmFixBadMsg", fixMessage(TfrmFixBadMsg::bmtOverSized, u"07700900123"_s),
            [](QDialog& d) -> QWidget* { return d.findChildren<QRadioButton*>().value(0); } },
        { "frmFixBadMsg", fixMessage(TfrmFixBadMsg::bmtNoNumber, QString()),
            [](QDialog& d) -> QWidget* { return d.findChildren<QRadioButton*>().value(0); } },
    };
}

// Members are destroyed in reverse order. The modal driver goes first and reports steps left over,
// then the fixture closes window, data module and service.
class WindowLookTest : public ::testing::Test
{
protected:
    // The service, the account and the settings all come before the window, which reads them when
    // made. The login step is queued before FormCreate brings up the login dialog.
    TfrmMain& loggedIn()
    {
        fx.startService();
        fx.createAccount(u"anna"_s, u"pw"_s);
        fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
        fx.writeSetting(kOptions, u"FromName"_s, u"CorvaneSMS"_s);
        fx.writeSetting(kOptions, u"FromNumber"_s, u"447700900123456"_s);
        modal.then<TfrmLogin>([](TfrmLogin& d) {
            d.edtUsername->setText(u"anna"_s);
            d.edtPassword->setText(u"pw"_s);
            // The OK button is looked up by object name, then clicked so the login goes through.
            d.findChild<QPushButton*>(u"btnOK"_s)->click();
        });
        TfrmMain& w = fx.window();
        w.FormCreate();
        EXPECT_TRUE(w.isVisible());
        w.activateWindow();
        // The window must be active before any focus or focus-drawing check can mean anything.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }

    corvane::ui::DialogScript script;
    corvane::ui::ShellRecorder shell;
    corvane::test::ShellFixture fx;
    corvane::test::ModalDriver modal;
};

} // namespace

TEST_F(WindowLookTest, MainWindowShowsItsCaptionsExactly)
{
    TfrmMain& w = loggedIn();
    // The '&' in each caption is the mnemonic marker, and the spaces around " To " and " From "
    // are part of the expected text.
    expectCaptions({
        { &w, u"Corvane SMS"_s },
        { w.tlbtnContacts, u"&Contacts"_s },
        { w.tlbtnGroups, u"&Groups"_s },
        { w.tlbtnFormFields, u"&Fields"_s },
        { w.tlbtnPhrases, u"&Phrases"_s },
        { w.tlbtnMsgs, u"&Messages"_s },
        { w.tlbtnOptions, u"&Options"_s },
        { w.tlbtnAbout, u"&About"_s },
        { w.grpbxMsg, u"Message"_s },
        { w.lblMsgPackets, u"Message Packets :"_s },
        { w.lblCharacters, u"Characters :"_s },
        { w.lblTo, u" To "_s },
        { w.lblFrom, u" From "_s },
        { w.grpbxMsgs, u"Messages"_s },
        { w.lblAvailable, u"Available : 20"_s },
        { w.btbtnBuy, u"&Buy More"_s },
        { w.btnSchedule, u"Schedule Send"_s },
        { w.btnSend, u"Send Now (F5)"_s },
        { w.tlbtnSettings, u"&Settings"_s },
        { w.tlbtnSpeed[0], u"<< Click to Add >>"_s },
    });
    // The tool tips are compared exactly. The face buttons are found by object name, so a renamed
    // button fails the null check.
    const QList<QPair<QWidget*, QString>> hints {
        { w.spdbtnClear, u"Clear list of recipients"_s },
        { w.spdbtnTo, u"Choose from contact list"_s },
        { w.spdbtnHelp, u"Click here to browse our online FAQ and help list"_s },
        { w.findChild<QWidget*>(u"spdbtnLaugh"_s), u"Laugh"_s },
        { w.findChild<QWidget*>(u"spdbtnSmile"_s), u"Smile"_s },
        { w.findChild<QWidget*>(u"spdbtnWink"_s), u"Wink"_s },
        { w.findChild<QWidget*>(u"spdbtnBored"_s), u"Bored"_s },
        { w.findChild<QWidget*>(u"spdbtnShocked"_s), u"Shocked"_s },
        { w.findChild<QWidget*>(u"spdbtnUpset"_s), u"Upset"_s },
        { w.findChild<QWidget*>(u"spdbtnAngry"_s), u"Angry"_s },
        { w.findChild<QWidget*>(u"spdbtnCry"_s), u"Cry"_s },
    };
    for (const auto& [widget, hint] : hints) {
        // The assertion ends the test at the first button that cannot be found.
        ASSERT_NE(widget, nullptr) << qPrintable(hint);
        EXPECT_EQ(widget->toolTip(), hint) << qPrintable(widget->objectName());
    }
    QStringList fields;
    for (QAction* action : w.tlbtnFormFields->menu()->actions())
        fields << action->text();
    EXPECT_EQ(fields,
        (QStringList {
            u"Title"_s, u"Forename"_s, u"Surname"_s, u"Custom 1"_s, u"Custom 2"_s, u"Custom 3"_s }));
    // Only the first two entries of the phrase menu are checked.
    EXPECT_EQ(w.tlbtnPhrases->menu()->actions().at(0)->text(), u"Insert Phrase"_s);
    EXPECT_EQ(w.tlbtnPhrases->menu()->actions().at(1)->text(), u"Create Phrase"_s);
    QStringList msgs;
    for (QAction* action : w.tlbtnMsgs->menu()->actions())
        msgs << action->text();
    EXPECT_EQ(msgs, (QStringList { u"Insert Message"_s, u"Create Message"_s, u"Sent Messages"_s }));
}

TEST_F(WindowLookTest, DialogsShowTheirCaptionsExactly)
{
    TfrmMain& w = loggedIn();
    {
        // Built without being shown; the captions are set at construction.
        TfrmRegister d(w, &w);
        expectCaptions({
            { &d, u"Register for Corvane SMS"_s },
            { d.lblAlready, u"Already an Corvane SMS user? Click here ->"_s },
            { d.btnLogin, u"Login"_s },
            { d.lblOtherwise, u"Otherwise, please enter the information requested below"_s },
            { d.grpYour, u"Your Name"_s },
            { d.lblForename, u"Forename"_s },
            { d.lblSurname, u"Surname"_s },
            { d.grpSecurity, u"Security Details"_s },
            { d.lblUsername, u"Username"_s },
            { d.lblPassword, u"Password"_s },
            { d.grpCommunication, u"Communication Details"_s },
            { d.lblEmail, u"E-mail Address"_s },
            { d.lblCell, u"Cell Phone Number"_s },
            { d.btnRegister, u"Register"_s },
            { d.btnCancel, u"Cancel"_s },
        });
    }
    {
        TfrmLogin d(w, &w);
        expectCaptions({
            { &d, u"Login"_s },
            { d.pnlLogin, u"Login to Corvane SMS"_s },
            { d.lblUsername, u"Username"_s },
            { d.lblPassword, u"Password"_s },
            { d.cxAuto, u"Auto Login next time"_s },
            { d.btnOK, u"OK"_s },
            { d.btnCancel, u"Cancel"_s },
        });
    }
    // Options and About run modally from their tool buttons. Each step is queued before its click,
    // and the click returns once the step has closed the dialog.
    modal.then<TfrmOptions>([](TfrmOptions& d) {
        expectCaptions({
            { &d, u"Options"_s },
            { d.findChild<QWidget*>(u"lblSignature"_s), u"Signature"_s },
            { d.findChild<QWidget*>(u"cxbxAuto"_s), u"Auto Login"_s },
            { d.findChild<QWidget*>(u"lblSkin"_s), u"Skin"_s },
            { d.findChild<QWidget*>(u"lblCustom1"_s), u"Custom 1"_s },
            { d.findChild<QWidget*>(u"lblCustom2"_s), u"Custom 2"_s },
            { d.findChild<QWidget*>(u"lblCustom3"_s), u"Custom 3"_s },
            { d.findChild<QWidget*>(u"lblAdditional"_s), u"Additional Skins"_s },
            { d.findChild<QWidget*>(u"rdgrpPhrase"_s), u"Phrase Number"_s },
            { d.findChild<QWidget*>(u"rdgrpMessage"_s), u"Message Number"_s },
            { d.findChild<QWidget*>(u"btnOK"_s), u"OK"_s },
            { d.findChild<QWidget*>(u"btnCancel"_s), u"Cancel"_s },
        });
        QStringList skins;
        // The built-in skin list must match the expected names in this order.
        for (int i = 0; i < d.findChild<QComboBox*>(u"cmbxSkins"_s)->count(); ++i)
            skins << d.findChild<QComboBox*>(u"cmbxSkins"_s)->itemText(i);
        EXPECT_EQ(skins,
            (QStringList { u"< None >"_s, u"Blue Fold"_s, u"iTunes"_s, u"MacOS"_s, u"XP Blue Steel Square"_s,
                u"X-Box"_s }));
        // Only the first entry of the additional skins list is fixed, because the rest depend on
        // files present.
        EXPECT_EQ(d.findChild<QComboBox*>(u"cmbxAdditional"_s)->itemText(0), u"< None >"_s);
        d.reject();
    });
    w.tlbtnOptions->click();
    modal.then<TfrmAbout>([](TfrmAbout& d) {
        EXPECT_EQ(d.findChild<QPushButton*>(u"btnOK"_s)->text(), u"OK"_s);
        EXPECT_TRUE(d.findChild<QLabel*>(u"lblWebSite"_s)->text().startsWith(u"W : "_s));
        EXPECT_TRUE(d.findChild<QLabel*>(u"lblEmail"_s)->text().startsWith(u"E : "_s));
        EXPECT_TRUE(d.findChild<QLabel*>(u"lblTel"_s)->text().startsWith(u"T : "_s));
        const QString credits = d.findChild<QTextBrowser*>(u"rchvwAbout"_s)->toPlainText();
        for (const QString& line : { u"Corvane SMS"_s, u"Architect & Developer"_s, u"Translators"_s,
                 u"Danish - "_s, u"Dutch - "_s, u"German - "_s, u"Italian - "_s,
                 u"Portuguese (Brazilian) - "_s, u"Romanian - "_s, u"Slovenian - "_s, u"Swedish - "_s })
            EXPECT_TRUE(credits.contains(line)) << qPrintable(line);
        d.reject();
    });
    w.tlbtnAbout->click();
}

TEST_F(WindowLookTest, DialogsHaveNoMaximiseButtonAndOpenInTheirFirstField)
{
    TfrmMain& w = loggedIn();
    // After login the focus is in the message box.
    EXPECT_EQ(w.focusWidget(), w.moMsg);
    const auto framed = [](QWidget& d) { expectDialogFrame(d); };
    modal.then<TfrmRegister>([&](TfrmRegister& d) {
        framed(d);
        EXPECT_EQ(d.focusWidget(), d.edtForename)
            << qPrintable(d.focusWidget() ? d.focusWidget()->objectName() : QString());
        d.reject();
    });
    {
        // Each dialog is destroyed at the end of its block, before the next one is opened.
        TfrmRegister d(w, &w);
        d.exec();
    }
    modal.then<TfrmLogin>([&](TfrmLogin& d) {
        framed(d);
        EXPECT_EQ(d.focusWidget(), d.edtUsername);
        d.reject();
    });
    {
        TfrmLogin d(w, &w);
        d.exec();
    }
    modal.then<TfrmOptions>([&](TfrmOptions& d) {
        framed(d);
        EXPECT_EQ(d.focusWidget(), d.findChild<QWidget*>(u"moSignature"_s));
        d.reject();
    });
    w.tlbtnOptions->click();
    modal.then<TfrmAbout>([&](TfrmAbout& d) {
        EXPECT_EQ(d.focusWidget(), d.findChild<QPushButton*>(u"btnOK"_s));
        d.reject();
    });
    w.tlbtnAbout->click();
}

TEST_F(WindowLookTest, PasswordBoxesShowAStarForEveryCharacterInEverySkin)
{
    TfrmMain& w = loggedIn();
    // Both dialogs are made before any skin change, so the loop also checks that a skin applied
    // later reaches existing dialogs.
    TfrmLogin login(w, &w);
    TfrmRegister signUp(w, &w);
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        for (QDialog* d : { static_cast<QDialog*>(&login), static_cast<QDialog*>(&signUp) }) {
            d->show();
            settle();
            auto* box = d->findChild<QLineEdit*>(u"edtPassword"_s);
            EXPECT_EQ(box->echoMode(), QLineEdit::Password);
            QStyleOptionFrame option;
            option.initFrom(box);
            // The style reports the echo character as a number, which is compared with the code of
            // '*'.
            EXPECT_EQ(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, box), int(u'*'))
                << qPrintable(d->objectName()) << " in skin " << skin;
            d->hide();
        }
    }
}

TEST_F(WindowLookTest, KeyboardFocusIsVisibleOnEveryTabStopInEverySkin)
{
    TfrmMain& w = loggedIn();
    const QList<QWidget*> stops = tabStops(&w);
    // More than 30 stops guards against a scan that finds almost nothing, which would make the
    // test pass vacuously.
    ASSERT_GT(stops.size(), 30);
    // What the Tab key does to the window besides moving the focus: styles
    // mark the focus only while the keyboard is being used.
    w.setAttribute(Qt::WA_KeyboardFocusChange);
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        settle();
        for (QWidget* stop : stops) {
            // The focus first goes to another control, so the picture without focus really shows
            // the control unfocused. btnSend cannot be its own other, so it gets btnSchedule.
            QWidget* other = stop == w.btnSend ? w.btnSchedule : w.btnSend;
            other->setFocus(Qt::TabFocusReason);
            settle();
            const QImage without = stop->grab().toImage();
            stop->setFocus(Qt::TabFocusReason);
            settle();
            // The assertion ends the test at the first control that refuses the focus.
            ASSERT_TRUE(stop->hasFocus()) << qPrintable(stop->objectName());
            const QImage with = stop->grab().toImage();
            // Any pixel difference between the two pictures counts as a visible focus mark.
            EXPECT_NE(without, with) << qPrintable(stop->objectName()) << " shows no focus in skin " << skin;
        }
    }
}

TEST_F(WindowLookTest, AChosenRadioButtonStandsOutInEverySkin)
{
    TfrmMain& w = loggedIn();
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        settle();
        w.btnSend->setFocus(); // no focus marks on the radio buttons
        settle();
        // Whichever of the pair is checked is sampled against the other.
        QRadioButton* on = w.rdbtnFromName->isChecked() ? w.rdbtnFromName : w.rdbtnFromNumber;
        QRadioButton* off = on == w.rdbtnFromName ? w.rdbtnFromNumber : w.rdbtnFromName;
        QStyleOptionButton option;
        option.initFrom(on);
        // The indicator rectangle is taken from the checked button's style. The same point is
        // sampled on the unchecked one, which relies on both having the same layout.
        const QRect mark = on->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, on);
        const QImage onImage = on->grab().toImage();
        const QImage offImage = off->grab().toImage();
        // Grabbed images are in device pixels, so the logical point is scaled. At ratio 2, a
        // centre of (8, 9) becomes (16, 18).
        const qreal ratio = onImage.devicePixelRatio();
        const QPoint centre(qRound(mark.center().x() * ratio), qRound(mark.center().y() * ratio));
        const QColor dot = onImage.pixelColor(centre);
        const QColor empty = offImage.pixelColor(centre);
        // A contrast of at least 3 to 1 between the dot and the empty circle at that point is
        // required.
        EXPECT_GE(contrast(dot, empty), 3.0)
            << "skin " << skin << ": " << qPrintable(dot.name()) << " on " << qPrintable(empty.name());
    }
}

TEST_F(WindowLookTest, SenderBoxesShowTheirWholeTextAtTheMinimumSizeInEverySkin)
{
    TfrmMain& w = loggedIn();
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        settle();
        // The smallest size the layout allows, after the skin has changed the fonts and margins.
        w.resize(w.minimumSizeHint());
        settle();
        for (QLineEdit* box : { w.edtFromName, w.edtFromNumber }) {
            box->setCursorPosition(0);
            const int needed = box->fontMetrics().horizontalAdvance(box->text());
            // The text area is the box less its frame and padding: the box
            // scrolls (and so cuts the text) exactly when the text is wider.
            box->setCursorPosition(box->text().size());
            // When the text is not scrolled, the caret moves across exactly the text's width from
            // start to end. A 120 px text passes with a caret span of 119 px or more, where the
            // one-pixel slack covers the rounding of the two centres.
            const int caretAtEnd = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            box->setCursorPosition(0);
            const int caretAtStart = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            EXPECT_GE(caretAtEnd - caretAtStart, needed - 1)
                << qPrintable(box->objectName()) << " cuts \"" << qPrintable(box->text()) << "\" in skin "
                << skin;
        }
    }
}

TEST_F(WindowLookTest, CountryListShowsFifteenRowsWithHeadingsAlignedAsTheirColumns)
{
    TfrmMain& w = loggedIn();
    auto* country = static_cast<corvane::shell::CountryLookupCombo*>(w.cxlucbCountry);
    // More than 100 countries, so the list is long enough to need scrolling.
    ASSERT_GT(country->count(), 100);
    country->showPopup();
    settle();
    auto* table = qobject_cast<QTableView*>(country->view());
    ASSERT_NE(table, nullptr);
    const int row = table->rowHeight(0);
    // Rows at most six pixels taller than a line of text.
    EXPECT_LE(row, table->fontMetrics().height() + 6);
    // The visible rows are the viewport height divided by the row height, whole rows only; a 300
    // px viewport with 20 px rows shows 15. From 13 to 17 is accepted.
    const int shown = table->viewport()->height() / row;
    EXPECT_GE(shown, 13);
    EXPECT_LE(shown, 17);
    // The popup may be at most 20 rows plus the heading tall.
    EXPECT_LE(table->window()->height(), 20 * row + table->horizontalHeader()->height());
    // Only the horizontal bits of column 1's cell alignment count. With none set the cells are
    // left aligned, the default used for the comparison.
    const Qt::Alignment cells = Qt::Alignment(
        table->model()->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask);
    // The heading's alignment comes from the model when it gives one, otherwise from the header's
    // default.
    const Qt::Alignment heading
        = Qt::Alignment(table->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).isValid()
                ? table->model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
                : int(table->horizontalHeader()->defaultAlignment()));
    EXPECT_EQ(heading & Qt::AlignHorizontal_Mask, cells ? cells : Qt::AlignLeft);
    country->hidePopup();
}

TEST_F(WindowLookTest, DropDownButtonsLoseTheirHighlightWhenTheMenuCloses)
{
    TfrmMain& w = loggedIn();
    // Only built-in skin 4 is checked.
    w.ApplyBuiltInSkin(4);
    w.btnSend->setFocus();
    settle();
    for (QToolButton* button : { w.tlbtnFormFields, w.tlbtnPhrases, w.tlbtnMsgs }) {
        // The resting picture is taken with the focus on btnSend and before the pointer comes
        // near.
        const QImage resting = button->grab().toImage();
        // The user presses the button, its menu opens, the pointer moves on
        // over the menu and the menu is closed from the keyboard: the pointer
        // never passes over the main window again.
        QTimer::singleShot(50, button->menu(), [button] {
            QMenu* menu = button->menu();
            QCursor::setPos(menu->mapToGlobal(menu->rect().center()));
            QTest::keyClick(menu, Qt::Key_Escape);
            // A menu that Escape did not close is closed directly, so the test goes on.
            if (menu->isVisible())
                menu->close();
        });
        QCursor::setPos(button->mapToGlobal(button->rect().center()));
        QTest::mouseMove(button);
        settle();
        // The pointer is over the button when its menu takes the pointer; the
        // window system then never tells the button that the pointer left.
        button->setAttribute(Qt::WA_UnderMouse, true);
        QTest::mousePress(button, Qt::LeftButton);
        QTest::qWait(50);
        settle();
        // Once the menu is closed, the button must clear both its under-mouse and pressed states
        // and look exactly as at rest.
        EXPECT_FALSE(button->underMouse()) << qPrintable(button->objectName());
        EXPECT_FALSE(button->isDown()) << qPrintable(button->objectName());
        EXPECT_EQ(button->grab().toImage(), resting)
            << qPrintable(button->objectName()) << " stays highlighted";
    }
}

TEST_F(WindowLookTest, OptionsListsKeepTheirWidthInAWideDialog)
{
    TfrmMain& w = loggedIn();
    modal.then<TfrmOptions>([](TfrmOptions& d) {
        // A dialog 1600 px wide, far wider than its contents need.
        d.resize(1600, d.height());
        settle();
        for (const char* name : { "cmbxSkins", "cmbxAdditional" }) {
            auto* list = d.findChild<QComboBox*>(QLatin1StringView(name));
            // Each list must stay within 8 px of its preferred width: a hint of 180 px allows at
            // most 188.
            EXPECT_LE(list->width(), list->sizeHint().width() + 8) << name;
        }
        d.reject();
    });
    w.tlbtnOptions->click();
}

TEST_F(WindowLookTest, RenamedCustomFieldShowsInTheFieldsMenuAtOnce)
{
    TfrmMain& w = loggedIn();
    modal.then<TfrmOptions>([](TfrmOptions& d) {
        d.findChild<QLineEdit*>(u"edtCustom2"_s)->setText(u"Company"_s);
        // OK accepts the dialog, and the click on the Options button returns only after that, so
        // the menu is checked after the change.
        d.findChild<QPushButton*>(u"btnOK"_s)->click();
    });
    w.tlbtnOptions->click();
    // The entry is found by object name among the menu's children, since its text is what changed.
    QAction* custom2 = w.tlbtnFormFields->menu()->findChild<QAction*>(u"mnuCustom2"_s);
    ASSERT_NE(custom2, nullptr);
    EXPECT_EQ(custom2->text(), u"Company"_s);
}

TEST_F(WindowLookTest, EveryFocusableControlHasANameOfItsOwn)
{
    TfrmMain& w = loggedIn();
    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(&w);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->role(), QAccessible::Window);
    EXPECT_EQ(main->text(QAccessible::Name), u"Corvane SMS"_s);
    expectDistinctAccessibleNames(&w);
    // The counters are read with their captions.
    QAccessibleInterface* count = QAccessible::queryAccessibleInterface(w.lblCharCount);
    const auto labels = count->relations(QAccessible::Label);
    bool tied = false;
    // Any one of the label relations pointing at that label is enough.
    for (const auto& relation : labels)
        tied = tied || relation.first->object() == w.lblCharacters;
    EXPECT_TRUE(tied);

    TfrmLogin login(w, &w);
    // Shown modeless, so no driver step is needed.
    login.show();
    expectDistinctAccessibleNames(&login);
    TfrmRegister signUp(w, &w);
    signUp.show();
    expectDistinctAccessibleNames(&signUp);
    modal.then<TfrmOptions>([](TfrmOptions& d) {
        expectDistinctAccessibleNames(&d);
        d.reject();
    });
    w.tlbtnOptions->click();
    modal.then<TfrmAbout>([](TfrmAbout& d) {
        expectDistinctAccessibleNames(&d);
        d.reject();
    });
    w.tlbtnAbout->click();
}

// Each opens as a dialog without a maximise button, in its first field, and
// every control that takes the focus has a name of its own.
TEST_F(WindowLookTest, EveryOtherWindowOpensInItsFirstFieldWithoutMaximiseAndNamesItsControls)
{
    TfrmMain& w = loggedIn();
    w.edtTo->clear();
    const QList<OtherWindow> table = otherWindows(w);
    for (const OtherWindow& row : table) {
        SCOPED_TRACE(row.window);
        bool opened = false;
        // A QDialog step matches any dialog, and the name check then tells which one came up. One
        // step is queued right before each opening, so steps and dialogs pair one to one.
        modal.then<QDialog>([&](QDialog& d) {
            opened = true;
            EXPECT_EQ(d.objectName(), QLatin1StringView(row.window));
            settle();
            expectDialogFrame(d);
            QWidget* first = row.firstField(d);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(d.focusWidget(), first) << "focus on " << qPrintable(nameOf(d.focusWidget()));
            expectDistinctAccessibleNames(&d);
            d.reject();
        });
        row.open();
        // The flag catches a row whose dialog never opened, at the row itself rather than only
        // when the driver is destroyed.
        EXPECT_TRUE(opened);
    }
}

TEST_F(WindowLookTest, KeyboardFocusIsVisibleInEveryOtherWindowInEverySkin)
{
    TfrmMain& w = loggedIn();
    w.edtTo->clear();
    const QList<OtherWindow> table = otherWindows(w);
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        settle();
        for (const OtherWindow& row : table) {
            SCOPED_TRACE(row.window);
            modal.then<QDialog>([&](QDialog& d) {
                // What the Tab key does to the window besides moving the focus.
                d.setAttribute(Qt::WA_KeyboardFocusChange);
                settle();
                const QList<QWidget*> stops = tabStops(&d);
                // Two or more stops are needed, because each control is compared after the focus
                // sits on another.
                ASSERT_GT(stops.size(), 1);
                for (QWidget* stop : stops) {
                    // The first stop is compared against the last and every other stop against the
                    // first.
                    QWidget* other = stop == stops.first() ? stops.last() : stops.first();
                    other->setFocus(Qt::TabFocusReason);
                    settle();
                    const QImage without = stop->grab().toImage();
                    stop->setFocus(Qt::TabFocusReason);
                    settle();
                    if (!stop->hasFocus())
                        continue; // takes the focus only in some states
                    // Without a skin the plain style rings a dialog's default
                    // button exactly as it rings the focus: the ring is there
                    // with the focus on the button and off it.
                    if (auto* button = qobject_cast<QPushButton*>(stop); button && skin == 0 && button->isDefault())
                        continue;
                    const QImage with = stop->grab().toImage();
                    EXPECT_NE(without, with) << qPrintable(stop->objectName()) << " ("
                                             << stop->metaObject()->className() << ", "
                                             << qPrintable(stop->accessibleName()) << ") shows no focus in skin "
                                             << skin;
                }
                d.reject();
            });
            row.open();
        }
    }
}

TEST_F(WindowLookTest, EveryOtherWindowShowsItsWholeCaptionsAtItsMinimumSizeInEverySkin)
{
    TfrmMain& w = loggedIn();
    w.edtTo->clear();
    const QList<OtherWindow> table = otherWindows(w);
    for (int skin = 0; skin < kSkinChoices; ++skin) {
        w.ApplyBuiltInSkin(skin);
        settle();
        for (const OtherWindow& row : table) {
            SCOPED_TRACE(row.window);
            modal.then<QDialog>([&](QDialog& d) {
                // The larger of the set minimum size and the layout's minimum in each direction.
                d.resize(d.minimumSize().expandedTo(d.minimumSizeHint()));
                settle();
                int captions = 0;
                for (QWidget* widget : d.findChildren<QWidget*>()) {
                    if (!widget->isVisibleTo(&d))
                        continue;
                    const auto* label = qobject_cast<QLabel*>(widget);
                    // Captions kept in a fixed or capped width are the ones a
                    // layout does not protect.
                    const auto* tool = qobject_cast<QToolButton*>(widget);
                    // Counted as captions are non-empty labels that do not wrap and buttons with
                    // text, except tool buttons that show only an icon.
                    const bool caption = (label && !label->wordWrap() && !label->text().isEmpty())
                        || (qobject_cast<QAbstractButton*>(widget)
                            && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                            && !static_cast<QAbstractButton*>(widget)->text().isEmpty());
                    if (!caption)
                        continue;
                    ++captions;
                    // A caption narrower than its minimum size hint cannot show all its text.
                    EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                        << qPrintable(widget->objectName()) << " \"" << qPrintable(captionOf(widget))
                        << "\" is cut in skin " << skin;
                }
                // More than one caption must be found, so a dialog where the scan found nothing
                // fails.
                EXPECT_GT(captions, 1);
                d.reject();
            });
            row.open();
        }
    }
}

TEST(UpdaterLook, ProgressWindowHasNoMaximiseButtonFocusesHideAndNamesItsControls)
{
    QTemporaryDir programDir;
    // With a notification area the window offers "Minimize"; without one,
    // where a hidden window could not be called back, "Exit".
    for (const bool tray : { true, false }) {
        SCOPED_TRACE(tray ? "notification area" : "no notification area");
        corvane::updater::UpdaterOptions options;
        options.programDir = programDir.path();
        options.arguments = { u"http://127.0.0.1:1/CVSMS.exe"_s };
        options.trayAvailable = tray;
        corvane::updater::TfrmMain updater(options);
        updater.ShowProgressWindow();
        settle();
        const Qt::WindowFlags flags = updater.windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        // With a notification area, Hide has the focus and Exit is hidden; without one it is the
        // other way round.
        QPushButton* expected = tray ? updater.btnHide : updater.btnExit;
        EXPECT_EQ(updater.focusWidget(), expected) << qPrintable(nameOf(updater.focusWidget()));
        EXPECT_TRUE(expected->isVisible());
        EXPECT_FALSE((tray ? updater.btnExit : updater.btnHide)->isVisible());
        expectDistinctAccessibleNames(&updater);
        // Each pass builds its own updater, and this hides the window before the next one is made.
        updater.HideProgressWindow();
    }
}

TEST(ErrorBoxLook, TheBoxIsWideEnoughForItsWholeTitle)
{
    int width = 0;
    int needed = 0;
    // A zero timer fires once the box's own event loop runs. critical() returns only after the
    // timer has accepted the box.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        QFont title = QApplication::font();
        title.setBold(true);
        // The bold title width plus 4 × 24 = 96 px. A title 100 px wide needs a box of at least
        // 196 px.
        needed = QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 4 * 24;
        box->accept();
    });
    corvane::ui::MessageBox::critical(nullptr, u"Corvane SMS"_s, u"Login failed"_s);
    // Both values were set inside the timer before critical() returned.
    EXPECT_GE(width, needed);
}
