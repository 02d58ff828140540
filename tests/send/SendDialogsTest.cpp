// The sending windows on their own: the repair dialog, the scheduling dialog,
// the recipient and contact pickers, and the speed-send settings.
#include "client/send/SendController.h"
#include "client/send/SendDialogs.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/widgets/CountryLookupCombo.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSelectContact.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "platform/dataset/Cursor.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/compose/MemorySettings.h"
#include "tests/compose/QtPrinters.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

using namespace Qt::StringLiterals;
using corvane::test::ModalDriver;
using corvane::test::ShellFixture;

namespace {

// Gathers the text of each message the script recorded, in the order shown, so a test can compare
// the whole sequence with one list; a script that showed nothing gives an empty list.
QStringList texts(const corvane::ui::DialogScript& script)
{
    QStringList result;
    for (const corvane::ui::ShownMessage& m : script.messages())
        result.append(m.text);
    return result;
}

// ---- Repair dialog ----------------------------------------------------------------------

class FixBadMsgTest : public ::testing::Test
{
protected:
    // Builds a fresh repair dialog with a limit of 160 characters, the default font, country code
    // "44" and the fixture's country table; each call returns a new dialog owned by the pointer,
    // so tests that open several dialogs share no state between them.
    std::unique_ptr<TfrmFixBadMsg> open(quint8 kind, const QString& number = u"07700900123"_s,
        const QString& text = u"Hello"_s, int signatureSize = 0)
    {
        return std::make_unique<TfrmFixBadMsg>(nullptr, 160, QFont(), kind, number, text, u"44"_s,
            fx.dataModule().DSCountryCode(), signatureSize, u"https://help.example.org/"_s);
    }

    // Records the messages the dialogs show while the fixture lives; tests read it through texts
    // and empty it with clearShown between steps, so each step checks only its own messages.
    corvane::ui::DialogScript script;
    // Supplies the data module whose country table the dialogs look codes up in.
    ShellFixture fx;
};

// Kinds 0 to 3 are accepted: kind 0 offers five options and the others three, nothing is chosen at
// first, and both edit boxes stay disabled until an option enables them.
TEST_F(FixBadMsgTest, OptionsAndHelpFollowTheKind)
{
    for (quint8 kind : { 0, 1, 2, 3 }) {
        auto d = open(kind);
        // The kind is cast to int so a failure prints it as a number and not as a character, since
        // quint8 streams as a char.
        EXPECT_EQ(d->OptionCount(), kind == 0 ? 5 : 3) << int(kind);
        EXPECT_EQ(d->SelectedOption(), -1);
        EXPECT_FALSE(d->edtTo->isEnabled());
        EXPECT_FALSE(d->moMsg->isEnabled());
        EXPECT_EQ(d->CountryCode(), u"44"_s);
        EXPECT_EQ(d->windowTitle(), u"Fix Bad Message"_s);
        EXPECT_FALSE(d->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    }
    EXPECT_EQ(open(1)->lblHelp->text(),
        u"There is no number to send the message to.\r\n\r\nSelect from one of the available options in the "
        u"'Message Options' below."_s);
    // Kind 4 lies outside the accepted range, so the constructor must throw EBadMsgType; reaching
    // ADD_FAILURE means it did not.
    try {
        open(4);
        ADD_FAILURE() << "no error";
    } catch (const EBadMsgType& e) {
        EXPECT_EQ(e.message(), u"A bad message type format was presented when opening the Fix Bad Message "
                               u"form.\r\n\r\nPlease report this error to Corvane."_s);
    }
}

// Checks run in a fixed order: with no option chosen only the choice is reported; once Edit is
// chosen the number rule comes before the length rule; only input passing both closes the dialog.
TEST_F(FixBadMsgTest, OkWithoutAChoiceStaysOpenAndEditChecksBothRules)
{
    // An empty number and 161 characters, so both rules fail once an option is chosen.
    auto d = open(0, u""_s, QString(161, u'a'));
    d->show();
    d->btnOK->click();
    EXPECT_TRUE(d->isVisible());
    // It says what is missing.
    EXPECT_EQ(texts(script), QStringList { u"Please choose one of the 'Message Options' first."_s });

    script.clearShown();
    d->SelectOption(0);
    EXPECT_TRUE(d->edtTo->isEnabled());
    // The check also passes when no widget in the application has focus, so it holds when the
    // window is not active.
    EXPECT_TRUE(d->edtTo->hasFocus() || !QApplication::focusWidget());
    d->btnOK->click();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(texts(script).size(), 2);
    EXPECT_EQ(texts(script)[0], u"A phone number is required"_s);
    // Only the start is compared, because the message goes on to name the finished length, which
    // the next test checks.
    EXPECT_TRUE(texts(script)[1].startsWith(
        u"Message length exceeds maximum size. \r\nPlease reduce to 160 characters."_s));

    script.clearShown();
    // Three blanks count as no number at all, so only the number rule fires while the short text
    // passes.
    d->edtTo->setText(u"   "_s);
    d->moMsg->setPlainText(u"Short"_s);
    d->btnOK->click();
    EXPECT_EQ(texts(script), QStringList { u"A phone number is required"_s });

    script.clearShown();
    d->edtTo->setText(u"0770"_s);
    d->btnOK->click();
    EXPECT_TRUE(script.messages().isEmpty());
    // Result 1 is what OK gives after the Edit option, and Number and MsgText then return the
    // edited values.
    EXPECT_EQ(d->result(), 1);
    EXPECT_EQ(d->Number(), u"0770"_s);
    EXPECT_EQ(d->MsgText(), u"Short"_s);
}

// The length check is on the message as it will be sent (ending and
// signature included), so what passes here is not refused again at once.
TEST_F(FixBadMsgTest, EditChecksTheFinishedLengthAndNamesItBesideTheLimit)
{
    // One case: the text length, the signature size, whether OK closes the dialog, and the
    // finished length the refusal should name.
    struct Case
    {
        int textLength;
        int signatureSize;
        bool closes;
        int finished;
    };
    // The finished length is text plus signature plus two for the ". " added to a text without a
    // full stop: 159+0+2=161 is refused, 158+0+2=160 passes, 150+10+2=162 is refused, 148+10+2=160
    // passes.
    const Case cases[] = {
        { 159, 0, false, 161 }, // no full stop: ". " makes 161
        { 158, 0, true, 160 },
        { 150, 10, false, 162 },
        { 148, 10, true, 160 },
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with the case's text length.
        SCOPED_TRACE(c.textLength);
        script.clearShown();
        auto d = open(0, u"0770"_s, QString(c.textLength, u'n'), c.signatureSize);
        d->show();
        d->SelectOption(0);
        d->btnOK->click();
        // The dialog stays visible exactly in the refused cases.
        EXPECT_EQ(d->isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_TRUE(script.messages().isEmpty());
            EXPECT_EQ(d->result(), 1);
        } else {
            ASSERT_EQ(texts(script).size(), 1);
            // The expected fragment is built from the case, e.g. "the message has 162 characters;
            // the limit is 160" for the third case.
            EXPECT_TRUE(texts(script)[0].contains(u"the message has %1 characters; the limit is 160"_s.arg(c.finished)))
                << qPrintable(texts(script)[0]);
        }
    }
}

// The arrow keys choose; a choice made by keyboard or by a screen reader
// acts as a click does.
TEST_F(FixBadMsgTest, ArrowsAndScreenReadersChooseTheOptions)
{
    auto d = open(0);
    d->show();
    // The window must be active before key clicks reach its focused widget; the test stops if
    // activation never happens.
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    auto* first = d->findChild<QRadioButton*>(u"rdbtnOption0"_s);
    auto* second = d->findChild<QRadioButton*>(u"rdbtnOption1"_s);
    ASSERT_TRUE(first && second);
    // The first option holds focus when the dialog opens, so arrows start from option 0.
    EXPECT_TRUE(first->hasFocus());
    // Down moves focus and choice together to option 1; Up below brings both back to option 0.
    QTest::keyClick(first, Qt::Key_Down);
    EXPECT_EQ(d->SelectedOption(), 1);
    EXPECT_TRUE(second->hasFocus());
    QTest::keyClick(second, Qt::Key_Up);
    EXPECT_EQ(d->SelectedOption(), 0);
    EXPECT_TRUE(d->edtTo->isEnabled()); // "Edit this Message" by keyboard opens the boxes
    EXPECT_TRUE(d->moMsg->isEnabled());

    // A screen reader's press action on "Delete this message", then on "Edit".
    for (int option : { 1, 0 }) {
        // Takes each radio button's accessible interface, option 1 first and then option 0, and
        // stops the test if the button offers no action interface.
        QAccessibleInterface* accessible
            = QAccessible::queryAccessibleInterface(d->findChild<QRadioButton*>(u"rdbtnOption%1"_s.arg(option)));
        ASSERT_TRUE(accessible && accessible->actionInterface());
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press comes as an animated click, a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d->SelectedOption() == option; }));
        // Only option 0 enables the message box; option 1 leaves it disabled.
        EXPECT_EQ(d->moMsg->isEnabled(), option == 0);
    }

    // Down and Enter choose and confirm.
    auto e = open(1);
    e->show();
    QApplication::setActiveWindow(e.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(e->result(), 2);
}

// Leaving Edit puts back the text passed in and disables the box; the edit made under option 0 is
// lost and does not return when option 0 is chosen again.
TEST_F(FixBadMsgTest, AnotherChoicePutsThePassedValuesBack)
{
    auto d = open(0, u"0770"_s, u"Original"_s);
    d->SelectOption(0);
    d->moMsg->setPlainText(u"Edited"_s);
    d->SelectOption(1);
    EXPECT_EQ(d->moMsg->toPlainText(), u"Original"_s);
    EXPECT_FALSE(d->moMsg->isEnabled());
    d->SelectOption(0);
    EXPECT_EQ(d->moMsg->toPlainText(), u"Original"_s);
    EXPECT_TRUE(d->moMsg->hasFocus() || !QApplication::focusWidget());
}

// Opened with kind 1, no number and 159 letters, so the counters show the finished length before
// any option is chosen.
TEST_F(FixBadMsgTest, KeyFiltersCountersAndTheCloseBox)
{
    auto d = open(1, u""_s, QString(159, u'b'));
    d->show();
    // 159 characters without a full stop count 161 and 2 packets.
    EXPECT_EQ(d->lblCharCount->text(), u"161"_s);
    EXPECT_EQ(d->lblMsgPacketsValue->text(), u"2"_s);
    d->SelectOption(0);
    // The number filter keeps digits and drops letters, commas and blanks, and drops a plus that
    // is not the first character, so "0a+,7 7" leaves "077".
    QTest::keyClicks(d->edtTo, u"0a+,7 7"_s);
    EXPECT_EQ(d->edtTo->text(), u"077"_s);
    d->moMsg->moveCursor(QTextCursor::End);
    // '#' is refused while '.' is accepted; the text is now 160 characters ending in a full stop,
    // so the counter reads 161 again.
    QTest::keyClicks(d->moMsg, u"#."_s);
    EXPECT_EQ(d->moMsg->toPlainText(), QString(159, u'b') + u"."_s);
    EXPECT_EQ(d->lblCharCount->text(), u"161"_s); // 160 and a single blank
    // Escape does nothing; the close box leaves the message out.
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    d->close();
    EXPECT_EQ(d->result(), 2);
}

// ---- Pages of the installation ------------------------------------------------------------

// Buy More and More help: a page that is not set or cannot be opened is
// reported, and the help topics installed with the program come instead.
TEST(InstallationPageTest, AMissingOrFailingPageIsReportedAndTheHelpTopicsOpenInstead)
{
    // One case: the page asked for, the configured address, what the shell answers for the web
    // page and for the local help topic, the addresses asked of the shell in order, and the
    // expected message, empty when none should be shown.
    const struct
    {
        corvane::send::InstallationPage page;
        QString address;
        bool pageOpens;
        bool topicOpens;
        QStringList opened; // what was asked of the shell, in order
        QString message;
    } cases[] = {
        { corvane::send::InstallationPage::BuyCredit, u"https://shop.example.org/"_s, true, true,
            { u"https://shop.example.org/"_s }, {} },
        { corvane::send::InstallationPage::BuyCredit, u"  "_s, false, true, { u"file:///help/topic-19.html"_s },
            u"No address of a credit purchase page is set for this installation. The help topics installed with "
            u"the program are shown instead."_s },
        { corvane::send::InstallationPage::Help, u"https://help.example.org/"_s, false, true,
            { u"https://help.example.org/"_s, u"file:///help/topic-19.html"_s },
            u"The page https://help.example.org/ could not be opened. The help topics installed with the program "
            u"are shown instead."_s },
        { corvane::send::InstallationPage::Help, u"https://help.example.org/"_s, false, false,
            { u"https://help.example.org/"_s, u"file:///help/topic-19.html"_s },
            u"The page https://help.example.org/ could not be opened. The help topics installed with the program "
            u"could not be opened either."_s },
    };
    // The locator turns a help context into a path; context 19 becomes "/help/topic-19.html",
    // which the shell receives as a local file address.
    corvane::send::setHelpTopicLocator([](int context) { return u"/help/topic-%1.html"_s.arg(context); });
    // Resets the locator to empty when the test ends, even on failure, so other tests do not
    // inherit it.
    const auto forget = qScopeGuard([] { corvane::send::setHelpTopicLocator({}); });
    QWidget window;
    // The help context is set on the parent window only, yet topic 19 is expected, so the lookup
    // reaches the button's window.
    window.setProperty("helpContext", 19);
    QWidget button(&window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        corvane::ui::DialogScript script;
        QStringList opened;
        // The handler records each requested address and answers by kind: local files get
        // topicOpens, anything else pageOpens. setHandler returns the handler it replaced, which
        // is restored right after the call so each case starts clean.
        const auto previous = corvane::ui::Shell::setHandler([&](const corvane::ui::ShellRequest& request) {
            opened.append(request.url.toString());
            return request.url.isLocalFile() ? c.topicOpens : c.pageOpens;
        });
        // A blank address skips the page request and goes straight to the topic; the result
        // reports only whether the page opened, so a topic opened in its place still gives false.
        const bool result = corvane::send::openInstallationPage(&button, c.page, c.address);
        corvane::ui::Shell::setHandler(previous);
        EXPECT_EQ(result, c.pageOpens);
        EXPECT_EQ(opened, c.opened);
        // Each case has its own script, so messages do not carry over between cases.
        EXPECT_EQ(texts(script), c.message.isEmpty() ? QStringList() : QStringList { c.message });
    }
}

// The recorder is built with false and the test expects the could-not-be-opened message, so the
// requests it answers fail; at least the page request must be recorded, and a topic request may
// follow.
TEST_F(FixBadMsgTest, MoreHelpThatCannotBeOpenedIsReported)
{
    corvane::ui::ShellRecorder shell(false);
    auto d = open(0);
    d->lblMoreClick();
    ASSERT_GE(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].url, QUrl(u"https://help.example.org/"_s));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith(u"The page https://help.example.org/ could not be opened."_s))
        << qPrintable(script.messages()[0].text);
}

// Covers a code missing from the country table, a number typed with its own code, and the two ways
// of writing an international prefix.
TEST_F(FixBadMsgTest, ANumberWithItsOwnCodeAndACodeTheTableDoesNotList)
{
    // A contact's code that the table does not list comes back as it was, never empty.
    auto kept = std::make_unique<TfrmFixBadMsg>(
        nullptr, 160, QFont(), 2, u"0612x"_s, u"Hi"_s, u"999"_s, fx.dataModule().DSCountryCode());
    // The code "999" passes through unchanged although the table does not list it, both before OK
    // and after it.
    EXPECT_EQ(kept->CountryCode(), u"999"_s);
    kept->SelectOption(0);
    kept->edtTo->setText(u"0612"_s);
    kept->btnOK->click();
    EXPECT_EQ(kept->result(), 1);
    EXPECT_EQ(kept->CountryCode(), u"999"_s);
    EXPECT_EQ(kept->Number(), u"0612"_s);

    // Typed with its own code: that code and the national number, whatever the box shows.
    auto d = open(2, u"+49 151 x"_s);
    d->show();
    d->SelectOption(0);
    d->edtTo->clear();
    // The leading plus survives while the inner plus and the blanks are dropped; the typed code
    // then decides CountryCode, and Number is the rest of the digits.
    QTest::keyClicks(d->edtTo, u"+33 6 12 34+56 78"_s);
    EXPECT_EQ(d->edtTo->text(), u"+33612345678"_s);
    EXPECT_EQ(d->CountryCode(), u"33"_s);
    EXPECT_EQ(d->Number(), u"612345678"_s);
    // A code outside the table keeps the dialog open.
    d->edtTo->setText(u"+999123"_s);
    d->btnOK->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(texts(script),
        QStringList { u"The number \"+999123\" does not begin with a country code of the country list. Write it with "
                      "a known country code, or write the national number and choose its country."_s });
    // A leading "00" is read like a plus: code 49 is split off and 151234567 remains as the
    // national number.
    d->edtTo->setText(u"0049151234567"_s);
    d->btnOK->click();
    EXPECT_EQ(d->result(), 1);
    EXPECT_EQ(d->CountryCode(), u"49"_s);
    EXPECT_EQ(d->Number(), u"151234567"_s);
}

// The box shows "name (+code)" for a listed code, marks an unlisted code as not in the country
// list, and shows nothing for an empty code.
TEST_F(FixBadMsgTest, TheCountryBoxShowsTheCodeBesideTheName)
{
    auto d = open(2);
    // qobject_cast gives null if the box is of another type, and the test stops there.
    auto* box = qobject_cast<corvane::shell::CountryLookupCombo*>(d->cxlucbCountry);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->shownText(), u"UK (+44)"_s);
    box->setCode(u"999"_s);
    EXPECT_EQ(box->code(), u"999"_s);
    EXPECT_EQ(box->shownText(), u"+999 (not in the country list)"_s);
    // Choosing a country from the list replaces the unlisted code.
    box->setCurrentIndex(0);
    EXPECT_EQ(box->code(), u"355"_s);
    EXPECT_EQ(box->shownText(), u"Albania (+355)"_s);
    box->setCode(QString());
    EXPECT_EQ(box->code(), QString());
    EXPECT_EQ(box->shownText(), QString());
    // Where a long name does not fit, the name gives way and the code stays.
    box->setCode(u"971"_s);
    const QFontMetrics metrics = box->fontMetrics();
    // The width fits only "United (+971)": the name is cut with an ellipsis while " (+971)" is
    // kept whole, and the result fits the width; with ample room the full name comes back.
    const QString narrow = box->shownText(metrics, metrics.horizontalAdvance(u"United (+971)"_s));
    EXPECT_TRUE(narrow.endsWith(u"\u2026 (+971)"_s)) << qPrintable(narrow);
    EXPECT_LE(metrics.horizontalAdvance(narrow), metrics.horizontalAdvance(u"United (+971)"_s));
    EXPECT_EQ(box->shownText(metrics, 10000), u"United Arab Emirates (+971)"_s);
}

// ---- Scheduling dialog --------------------------------------------------------------------

TEST(ScheduleSendTest, PastMomentsAreRefusedAndALaterMinuteIsTaken)
{
    corvane::ui::DialogScript script;
    TfrmScheduleSend d;
    // The date box cannot go before today, and the title is set on construction.
    EXPECT_EQ(d.DTP->minimumDate(), QDate::currentDate());
    EXPECT_EQ(d.windowTitle(), u"Schedule Send"_s);
    d.show();
    // The current minute with seconds zero has already begun (unless it is
    // exactly the full minute).
    d.btnOK->click();
    if (QTime::currentTime().second() > 0 || QTime::currentTime().msec() > 0) {
        EXPECT_EQ(texts(script), QStringList { u"Transmission time is set in the past. Please re-enter."_s });
        EXPECT_TRUE(d.isVisible());
    }

    script.clearShown();
    // One minute before midnight tomorrow: SendTime is built from the date box and the hour and
    // minute sliders with seconds zero.
    d.DTP->setDate(QDate::currentDate().addDays(1));
    d.trckbrHour->setValue(23);
    d.trckbrMinute->setValue(59);
    EXPECT_EQ(d.SendTime(), QDateTime(QDate::currentDate().addDays(1), QTime(23, 59)));
    // The label is rendered by FormatSendTime, joining date and time with " at " and including the
    // year.
    EXPECT_EQ(d.lblDTToSend->text(), TfrmScheduleSend::FormatSendTime(d.SendTime()));
    EXPECT_TRUE(d.lblDTToSend->text().contains(u" at "_s));
    EXPECT_TRUE(d.lblDTToSend->text().contains(QString::number(QDate::currentDate().addDays(1).year())));
    d.btnOK->click();
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Days before today cannot be picked.
    d.DTP->setDate(QDate::currentDate().addDays(-3));
    EXPECT_EQ(d.DTP->date(), QDate::currentDate());
}

// The system's time zone is `zone` while it lives.
class SystemTimeZone
{
public:
    // Remembers whether TZ was set and its old value, then sets TZ and calls tzset so local-time
    // conversions in this process follow the new zone.
    explicit SystemTimeZone(const char* zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Restores TZ, or unsets it when it was absent, and calls tzset again so later tests see the
    // original zone.
    ~SystemTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Parses an ISO date-time and then marks it as UTC, keeping the written clock fields, so text
// without an offset is not read as local time.
QDateTime utcTime(const char* text)
{
    QDateTime value = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    value.setTimeSpec(Qt::UTC);
    return value;
}

// A time in the hour the clocks skip is the first moment after the change,
// in the dialog's check, in what it shows and in the delivery time.
TEST(ScheduleSendTest, ASkippedTimeIsTakenAsTheFirstMomentAfterTheChange)
{
    // One case: the zone, the day the clocks go forward, a time inside the skipped interval, the
    // time the dialog should show, and the delivery in UTC. London skips 01:00 to 02:00, so 01:30
    // shows 02:00 BST, which is 01:00 UTC; New York 02:10 shows 03:00 EDT, 07:00 UTC; Lord Howe
    // moves half an hour, so 02:15 shows 02:30 at +11, which is 15:30 UTC on the previous day.
    const struct
    {
        const char* zone;
        QDate day;
        int hour;
        int minute;
        QTime shown;
        const char* delivery;
    } cases[] = {
        { "Europe/London", QDate(2027, 3, 28), 1, 30, QTime(2, 0), "2027-03-28T01:00:00" },
        { "America/New_York", QDate(2027, 3, 14), 2, 10, QTime(3, 0), "2027-03-14T07:00:00" },
        { "Australia/Lord_Howe", QDate(2027, 10, 3), 2, 15, QTime(2, 30), "2027-10-02T15:30:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone is set for one iteration only and restored before the next case.
        const SystemTimeZone zone(c.zone);
        corvane::ui::DialogScript script;
        TfrmScheduleSend d;
        d.DTP->setDate(c.day);
        d.trckbrHour->setValue(c.hour);
        d.trckbrMinute->setValue(c.minute);
        EXPECT_EQ(d.SendTime().date(), c.day);
        EXPECT_EQ(d.SendTime().time(), c.shown);
        // Converting the shown local time gives the expected UTC delivery, so the delivery follows
        // the adjusted time and not the picked one.
        EXPECT_EQ(TLocalToUTCAndBack().LocalToUTC(d.SendTime()), utcTime(c.delivery));
        EXPECT_EQ(d.lblDTToSend->text(), TfrmScheduleSend::FormatSendTime(QDateTime(c.day, c.shown)));
        // The clock-change note appears and names the adjusted time in the system locale's short
        // format.
        EXPECT_FALSE(d.lblClockChange->isHidden());
        EXPECT_TRUE(d.lblClockChange->text().contains(QLocale::system().toString(c.shown, QLocale::ShortFormat)))
            << qPrintable(d.lblClockChange->text());
        // The adjusted time is accepted with no past-time message.
        d.btnOK->click();
        EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(texts(script).value(0));
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // An ordinary time says nothing more.
        d.trckbrHour->setValue(12);
        EXPECT_TRUE(d.lblClockChange->isHidden());
    }
}

// A time in the hour that occurs twice is its first occurrence, both for the
// check against the clock and for the delivery time.
TEST(ScheduleSendTest, ARepeatedTimeIsCheckedAndSentAsItsFirstOccurrence)
{
    // One case: the zone, a fixed "now" in UTC, the day the clocks go back, the repeated hour, a
    // minute before now and one after it, and the delivery in UTC. London: now is 01:40 BST; 01:30
    // read as its first occurrence is 00:30 UTC, already past, while 01:50 BST is 00:50 UTC and
    // accepted. New York: now is 01:20 EDT; 01:10 EDT is 05:10 UTC, past, and 01:30 EDT is 05:30
    // UTC.
    const struct
    {
        const char* zone;
        const char* now;
        QDate day;
        int hour;
        int pastMinute;
        int laterMinute;
        const char* delivery;
    } cases[] = {
        // 01:40 BST, the first time round.
        { "Europe/London", "2026-10-25T00:40:00", QDate(2026, 10, 25), 1, 30, 50, "2026-10-25T00:50:00" },
        // 01:20 EDT, the first time round.
        { "America/New_York", "2026-11-01T05:20:00", QDate(2026, 11, 1), 1, 10, 30, "2026-11-01T05:30:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        const SystemTimeZone zone(c.zone);
        corvane::ui::DialogScript script;
        const QDateTime now = utcTime(c.now);
        // The clock function returns the fixed moment, so the past check and the starting date do
        // not depend on when the test runs.
        TfrmScheduleSend d(nullptr, TLocalToUTCAndBack(), [now] { return now; });
        // The date box starts on the local day of the fixed moment.
        EXPECT_EQ(d.DTP->date(), c.day);
        d.trckbrHour->setValue(c.hour);
        d.trckbrMinute->setValue(c.pastMinute);
        EXPECT_FALSE(d.lblClockChange->isHidden());
        d.btnOK->click();
        EXPECT_EQ(texts(script), QStringList { u"Transmission time is set in the past. Please re-enter."_s });
        EXPECT_NE(d.result(), QDialog::Accepted);
        script.clearShown();
        d.trckbrMinute->setValue(c.laterMinute);
        d.btnOK->click();
        EXPECT_TRUE(script.messages().isEmpty());
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(TLocalToUTCAndBack().LocalToUTC(d.SendTime()), utcTime(c.delivery));
    }
}

// The time reads as the locale writes it: a 12-hour time with its designator
// once, a 24-hour time without one.
TEST(ScheduleSendTest, TheTimeCarriesTheDesignatorOnlyWhereTheLocaleUsesOne)
{
    // 17:19 is an afternoon time, so a 12-hour locale writes its PM designator.
    const QDateTime evening(QDate(2026, 12, 17), QTime(17, 19));
    const struct
    {
        QLocale locale;
        int designators;
    } cases[] = {
        { QLocale(QLocale::English, QLocale::UnitedStates), 1 },
        { QLocale(QLocale::English, QLocale::UnitedKingdom), 0 },
        { QLocale(QLocale::German, QLocale::Germany), 0 },
        { QLocale::c(), 0 },
    };
    for (const auto& c : cases) {
        const QString text = TfrmScheduleSend::FormatSendTime(evening, c.locale);
        SCOPED_TRACE(text.toStdString());
        // Counting the locale's PM text shows the designator appears once in the US form and never
        // in the 24-hour forms.
        EXPECT_EQ(text.count(c.locale.pmText()), c.designators);
        // The locale's short time appears unchanged inside the text, along with the year.
        EXPECT_TRUE(text.contains(c.locale.toString(evening.time(), QLocale::ShortFormat)));
        EXPECT_TRUE(text.contains(u"2026"_s));
    }
}

// ---- Pickers ------------------------------------------------------------------------------

class PickerTest : public ::testing::Test
{
protected:
    // Fills the data module with two groups, four contacts (the fourth has a forename only and no
    // cell) and the links between them, before each picker test.
    PickerTest()
    {
        TDM& dm = fx.dataModule();
        corvane::dataset::Cursor groups(dm.cdsGroup()->table());
        addRow(groups, { { u"GroupID"_s, 1 }, { u"GroupName"_s, u"Bowls"_s } });
        addRow(groups, { { u"GroupID"_s, 2 }, { u"GroupName"_s, u"Archery"_s } });
        corvane::dataset::Cursor contacts(dm.cdsContact()->table());
        addRow(contacts, { { u"ContactID"_s, 1 }, { u"Forename"_s, u"John"_s }, { u"Surname"_s, u"Smith"_s },
                             { u"Cell"_s, u"07700900001"_s } });
        addRow(contacts, { { u"ContactID"_s, 2 }, { u"Forename"_s, u"Amy"_s }, { u"Surname"_s, u"Adams"_s },
                             { u"Cell"_s, u"07700900002"_s } });
        addRow(contacts, { { u"ContactID"_s, 3 }, { u"Forename"_s, u"Zoe"_s }, { u"Surname"_s, u"Young"_s },
                             { u"Cell"_s, u"07700900003"_s } });
        addRow(contacts, { { u"ContactID"_s, 4 }, { u"Forename"_s, u"Nobody"_s } });
        corvane::dataset::Cursor links(dm.cdsContactGroup()->table());
        // Bowls (A): Smith and Adams. Archery (B): Adams and Young.
        addRow(links, { { u"ContactGroupID"_s, 1 }, { u"ContactID"_s, 1 }, { u"GroupID"_s, 1 } });
        addRow(links, { { u"ContactGroupID"_s, 2 }, { u"ContactID"_s, 2 }, { u"GroupID"_s, 1 } });
        addRow(links, { { u"ContactGroupID"_s, 3 }, { u"ContactID"_s, 2 }, { u"GroupID"_s, 2 } });
        addRow(links, { { u"ContactGroupID"_s, 4 }, { u"ContactID"_s, 3 }, { u"GroupID"_s, 2 } });
    }

    // Appends a row, sets each named field and posts it; fields not named keep their defaults.
    static void addRow(corvane::dataset::Cursor& c, const QList<std::pair<QString, QVariant>>& values)
    {
        c.append();
        for (const auto& [field, value] : values)
            c.fieldByName(field).setValue(value);
        c.post();
    }

    // Returns the first item whose caption matches exactly, or null when none does.
    static QListWidgetItem* item(QListWidget* list, const QString& caption)
    {
        const QList<QListWidgetItem*> found = list->findItems(caption, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }

    corvane::ui::DialogScript script;
    ShellFixture fx;
};

// Groups are sorted by name, so Archery comes before Bowls; contacts read "Surname, Forename", so
// the contact without a surname shows as ", Nobody" and sorts first.
TEST_F(PickerTest, RecipientPickerListsAndGroupRules)
{
    TfrmSMSTo d(fx.dataModule());
    EXPECT_EQ(d.windowTitle(), u"SMS Recipients"_s);
    ASSERT_EQ(d.cxlstbxGroups->count(), 2);
    EXPECT_EQ(d.cxlstbxGroups->item(0)->text(), u"Archery"_s);
    ASSERT_EQ(d.cxlstbxContacts->count(), 4);
    EXPECT_EQ(d.cxlstbxContacts->item(0)->text(), u", Nobody"_s);
    EXPECT_EQ(d.cxlstbxContacts->item(1)->text(), u"Adams, Amy"_s);
    EXPECT_EQ(d.cxlstbxContacts->item(3)->text(), u"Young, Zoe"_s);

    // A hand-checked contact outside any group is dropped by a group check.
    item(d.cxlstbxContacts, u", Nobody"_s)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.SelectedContactIDs(), QList<int> { 4 });
    // Checking a group replaces hand-checked contacts outside every checked group with the group's
    // members, in list order: Adams (2) before Smith (1).
    item(d.cxlstbxGroups, u"Bowls"_s)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 2, 1 }));
    EXPECT_EQ(item(d.cxlstbxContacts, u", Nobody"_s)->checkState(), Qt::Unchecked);
    item(d.cxlstbxGroups, u"Archery"_s)->setCheckState(Qt::Checked);
    // Adams is already selected, so Archery adds only Young (3), at the end.
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 2, 1, 3 }));
    item(d.cxlstbxGroups, u"Bowls"_s)->setCheckState(Qt::Unchecked);
    // Adams stays because Archery still holds him; only Smith, in Bowls alone, is removed.
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 2, 3 }));
    // Checked by hand afterwards: added at the end.
    item(d.cxlstbxContacts, u", Nobody"_s)->setCheckState(Qt::Checked);
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 2, 3, 4 }));
    // Unchecking the last group drops everyone, hand-checked ones too.
    item(d.cxlstbxGroups, u"Archery"_s)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(d.SelectedContactIDs().isEmpty());
    for (int row = 0; row < d.cxlstbxContacts->count(); ++row)
        EXPECT_EQ(d.cxlstbxContacts->item(row)->checkState(), Qt::Unchecked);
}

// Search upper-cases what is typed, and Enter moves the current entry to the first match without
// checking it or closing the picker.
TEST_F(PickerTest, RecipientPickerSearchMovesWithoutChecking)
{
    TfrmSMSTo d(fx.dataModule());
    QTest::keyClicks(d.edtSearch, u"smi"_s);
    EXPECT_EQ(d.edtSearch->text(), u"SMI"_s);
    QTest::keyClick(d.edtSearch, Qt::Key_Return);
    ASSERT_TRUE(d.cxlstbxContacts->currentItem());
    EXPECT_EQ(d.cxlstbxContacts->currentItem()->text(), u"Smith, John"_s);
    EXPECT_EQ(d.cxlstbxContacts->currentItem()->checkState(), Qt::Unchecked);
    EXPECT_EQ(d.result(), 0); // Enter searched; it did not close the picker
    d.edtSearch->setText(u"XYZ"_s);
    // A search that matches nothing leaves the current entry where it was; an empty search goes
    // back to row 0.
    d.Search();
    EXPECT_EQ(d.cxlstbxContacts->currentItem()->text(), u"Smith, John"_s);
    d.edtSearch->clear();
    d.Search();
    EXPECT_EQ(d.cxlstbxContacts->currentRow(), 0);
}

// The recipient picker finished with the keyboard alone: Space toggles the
// current entry (also one the search found), Tab leaves a list, Enter is OK.
TEST_F(PickerTest, RecipientPickerWorksFromTheKeyboardAlone)
{
    TfrmSMSTo d(fx.dataModule());
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // Each press goes to whatever has focus at that moment; ASSERT_NE ends only the lambda, so the
    // test itself goes on.
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    };
    // Focus starts in the group list on Archery, its first row.
    ASSERT_EQ(QApplication::focusWidget(), d.cxlstbxGroups);
    press(Qt::Key_Space); // Archery: Adams and Young
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 2, 3 }));
    // A second Space unchecks Archery, the last checked group, which clears the whole selection.
    press(Qt::Key_Space);
    EXPECT_TRUE(d.SelectedContactIDs().isEmpty());
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.edtSearch);
    QTest::keyClicks(d.edtSearch, u"sm"_s);
    // Enter in the search box finds Smith and moves focus to the contact list without accepting.
    press(Qt::Key_Return);
    EXPECT_EQ(d.result(), 0);
    ASSERT_EQ(QApplication::focusWidget(), d.cxlstbxContacts);
    press(Qt::Key_Space);
    EXPECT_EQ(d.SelectedContactIDs(), QList<int> { 1 });
    // Up moves from Smith to Adams, the row above, and Space adds Adams after Smith.
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 1, 2 }));
    // Unchecking and rechecking Adams removes him and appends him again, so the order comes back
    // as {1, 2}.
    press(Qt::Key_Space);
    press(Qt::Key_Space);
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 1, 2 }));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.btnOK);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), d.cxlstbxContacts);
    // Enter inside the contact list accepts the picker and keeps the selection.
    press(Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.SelectedContactIDs(), (QList<int> { 1, 2 }));
}

TEST_F(PickerTest, PickersOpenCentredOverTheirOwner)
{
    QWidget owner;
    owner.setGeometry(100, 80, 900, 700);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Shows the dialog, requires the centres of the two frames to lie within 4 pixels in Manhattan
    // distance, then hides it so the next dialog opens alone.
    const auto expectCentred = [&owner](QDialog& d) {
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        const QPoint offset = d.frameGeometry().center() - owner.frameGeometry().center();
        EXPECT_LE(offset.manhattanLength(), 4) << qPrintable(d.objectName()) << " is off by " << offset.x() << ","
                                               << offset.y();
        d.hide();
    };
    TfrmSMSTo recipients(fx.dataModule(), &owner);
    expectCentred(recipients);
    TfrmSelectContact contact(fx.dataModule(), { u"Custom 1"_s, u"Custom 2"_s, u"Custom 3"_s }, &owner);
    expectCentred(contact);
}

// The three custom field names fill the search-field box after its fixed entries, so the second
// custom name is item 4; index 1 is selected at first and finds Smith by "sm".
TEST_F(PickerTest, ContactPickerGivesNameAndNumberAsStored)
{
    {
        TfrmSelectContact d(fx.dataModule(), { u"Custom 1"_s, u"Work"_s, u"Custom 3"_s });
        EXPECT_EQ(d.cmbxSearch->currentIndex(), 1);
        EXPECT_EQ(d.cmbxSearch->itemText(4), u"Work"_s);
        QTest::keyClicks(d.edtSearch, u"sm"_s);
        d.btnOK->click();
        // The name is forename then surname, and the number is the cell exactly as stored.
        EXPECT_EQ(d.ContactName(), u"John Smith"_s);
        EXPECT_EQ(d.ContactNumber(), u"07700900001"_s);
    }
    {
        TfrmSelectContact d(fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
        d.cmbxSearch->setCurrentIndex(0); // by forename
        QTest::keyClicks(d.edtSearch, u"zo"_s);
        d.btnOK->click();
        EXPECT_EQ(d.ContactName(), u"Zoe Young"_s);
    }
    {
        TfrmSelectContact d(fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
        d.btnCancel->click();
        // Cancel leaves both name and number empty.
        EXPECT_TRUE(d.ContactName().isEmpty());
        EXPECT_TRUE(d.ContactNumber().isEmpty());
    }
}

// With no contacts, OK joins an empty forename and surname with a blank, giving " ", and the
// number stays empty.
TEST(ContactPickerEmpty, OkOnAnEmptyBookGivesABlankName)
{
    ShellFixture fx;
    TfrmSelectContact d(fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    d.btnOK->click();
    EXPECT_EQ(d.ContactName(), u" "_s);
    EXPECT_TRUE(d.ContactNumber().isEmpty());
}

// ---- Speed-send settings ------------------------------------------------------------------

class SpeedSendSettingsTest : public PickerTest
{
protected:
    // The host reports 27 as the locale code, and each setter logs "name", "country" or "number"
    // with the slot and value into calls, so tests can check both the order and the values OK
    // hands over.
    SpeedSendSettingsTest()
    {
        host.localeCountryCode = [] { return u"27"_s; };
        host.setSpeedSendName = [this](int slot, const QString& v) { calls << u"name%1=%2"_s.arg(slot).arg(v); };
        host.setSpeedSendCountry
            = [this](int slot, const QString& v) { calls << u"country%1=%2"_s.arg(slot).arg(v); };
        host.setSpeedSendNumber
            = [this](int slot, const QString& v) { calls << u"number%1=%2"_s.arg(slot).arg(v); };
    }

    corvane::test::MemorySettings settings;
    TSendHost host;
    QStringList calls;
    // Drives the modal pickers: each then<T> sets the action taken on the next T the dialog opens.
    ModalDriver modal;
};

// Slot 1 has a number, so its empty country is kept; slot 2 has no number, so its stored 33 gives
// way to the locale's 27; slot 3 keeps 44; slot 5, with nothing stored, gets 27. Arrays are
// indexed from 0, so box 2 is "Speed Send 3".
TEST_F(SpeedSendSettingsTest, LoadsTheSlotsWithTheLocaleCodeForSlotsWithoutANumber)
{
    settings.WriteSetting(u"SpeedSend"_s, u"Number1"_s, u"0612"_s); // number, no country
    settings.WriteSetting(u"SpeedSend"_s, u"Country2"_s, u"33"_s); // country, no number
    settings.WriteSetting(u"SpeedSend"_s, u"Name3"_s, u"Mum"_s);
    settings.WriteSetting(u"SpeedSend"_s, u"Country3"_s, u"44"_s);
    settings.WriteSetting(u"SpeedSend"_s, u"Number3"_s, u"07700"_s);
    TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    EXPECT_EQ(d.windowTitle(), u"Speed Send Settings"_s);
    EXPECT_EQ(d.grpbxSpeed[2]->title(), u"Speed Send 3"_s);
    EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[0]), u""_s);
    EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[1]), u"27"_s);
    EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[2]), u"44"_s);
    EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[4]), u"27"_s);
    EXPECT_EQ(d.edtName[2]->text(), u"Mum"_s);
}

// Slot 3 is cleared, slot 2 is filled by a search for "you", and the search for slot 4 is
// cancelled, keeping "Keep".
TEST_F(SpeedSendSettingsTest, OkHandsOverInOrderAndWritesClearAndSearchResults)
{
    settings.WriteSetting(u"SpeedSend"_s, u"Name3"_s, u"Mum"_s);
    settings.WriteSetting(u"SpeedSend"_s, u"Number3"_s, u"07700"_s);
    settings.WriteSetting(u"SpeedSend"_s, u"Name4"_s, u"Keep"_s);
    TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    d.spdbtnClear[2]->click();
    modal.then<TfrmSelectContact>([](TfrmSelectContact& p) {
        QTest::keyClicks(p.edtSearch, u"you"_s);
        p.btnOK->click();
    });
    d.spdbtnSearch[1]->click();
    modal.then<TfrmSelectContact>([](TfrmSelectContact& p) { p.btnCancel->click(); });
    d.spdbtnSearch[3]->click();
    EXPECT_EQ(d.edtName[1]->text(), u"Zoe Young"_s);
    EXPECT_EQ(d.edtNumber[1]->text(), u"07700900003"_s);
    EXPECT_EQ(d.edtName[3]->text(), u"Keep"_s);
    d.btnOK->click();
    // Settings and host calls are checked only after FormDestroy, which follows OK.
    d.FormDestroy();
    // Five slots times three setters give 15 calls: names 1 to 5 first, then countries, then
    // numbers, so calls[7] is country 3 and calls[11] is number 2.
    ASSERT_EQ(calls.size(), 15);
    EXPECT_EQ(calls[0], u"name1="_s);
    EXPECT_EQ(calls[1], u"name2=Zoe Young"_s);
    EXPECT_EQ(calls[2], u"name3="_s);
    EXPECT_EQ(calls[7], u"country3="_s);
    EXPECT_EQ(calls[11], u"number2=07700900003"_s);
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Name3"_s), u""_s);
    // Clearing slot 3 writes empty values rather than removing the keys, so the Country3 key still
    // exists.
    EXPECT_TRUE(settings.contains(u"SpeedSend"_s, u"Country3"_s));
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Number3"_s), u""_s);
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Number2"_s), u"07700900003"_s);
    // The picked contact has no Country field, so slot 2 takes the locale code 27.
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Country2"_s), u"27"_s);
}

// Escape in a name box and on Cancel does not close the dialog or drop the typed name, and OK then
// saves it.
TEST_F(SpeedSendSettingsTest, EscapeKeepsTheDialogAndItsEdits)
{
    TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    d.show();
    QTest::keyClicks(d.edtName[1], u"Dad"_s);
    QTest::keyClick(d.edtName[1], Qt::Key_Escape);
    QTest::keyClick(d.btnCancel, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.edtName[1]->text(), u"Dad"_s);
    d.btnOK->click();
    d.FormDestroy();
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Name2"_s), u"Dad"_s);
}

// Slot 1 keeps its unlisted code 999 through load and save. Typed numbers have their code split
// off and punctuation removed: "+1 (555) 010-0123" gives 1 and 5550100123, "0049 151 2345-6789"
// gives 49 and 15123456789. A picked contact brings its stored country and its number unchanged.
TEST_F(SpeedSendSettingsTest, NumbersWithTheirOwnCodeAndCodesTheTableDoesNotList)
{
    settings.WriteSetting(u"SpeedSend"_s, u"Country1"_s, u"999"_s);
    settings.WriteSetting(u"SpeedSend"_s, u"Number1"_s, u"5550100"_s);
    corvane::dataset::Cursor contacts(fx.dataModule().cdsContact()->table());
    addRow(contacts,
        { { u"ContactID"_s, 5 }, { u"Forename"_s, u"Luc"_s }, { u"Surname"_s, u"Martin"_s }, { u"Country"_s, u"33"_s },
            { u"Cell"_s, u"0612345678"_s } });
    {
        TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
        EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[0]), u"999"_s);
        d.edtNumber[1]->setText(u"+1 (555) 010-0123"_s);
        d.edtNumber[2]->setText(u"0049 151 2345-6789"_s);
        // A picked contact brings its own country.
        modal.then<TfrmSelectContact>([](TfrmSelectContact& p) {
            QTest::keyClicks(p.edtSearch, u"mar"_s);
            p.btnOK->click();
        });
        d.spdbtnSearch[3]->click();
        EXPECT_EQ(corvane::send::countryBoxCode(d.cmbxCountry[3]), u"33"_s);
        d.btnOK->click();
        d.FormDestroy();
    }
    // On failure, every shown message is printed, joined by '|'.
    EXPECT_TRUE(texts(script).isEmpty()) << qPrintable(texts(script).join(u'|'));
    const auto slot = [this](const char* key) { return settings.ReadSetting(u"SpeedSend"_s, QString::fromLatin1(key)); };
    EXPECT_EQ(slot("Country1"), u"999"_s);
    EXPECT_EQ(slot("Number1"), u"5550100"_s);
    EXPECT_EQ(slot("Country2"), u"1"_s);
    EXPECT_EQ(slot("Number2"), u"5550100123"_s);
    EXPECT_EQ(slot("Country3"), u"49"_s);
    EXPECT_EQ(slot("Number3"), u"15123456789"_s);
    EXPECT_EQ(slot("Country4"), u"33"_s);
    EXPECT_EQ(slot("Number4"), u"0612345678"_s);

    // A code outside the table: refused with the number named, the dialog stays.
    calls.clear();
    TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    d.show();
    // Slot 5 gets a code the table does not list; OK is refused with the number quoted, the dialog
    // stays open, and nothing reaches the host even after FormDestroy.
    d.edtNumber[4]->setText(u"+999 555"_s);
    d.btnOK->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.result(), QDialog::Accepted);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.startsWith(u"The number \"+999 555\" does not begin"_s));
    d.FormDestroy();
    EXPECT_TRUE(calls.isEmpty());
}

// Cancel reaches neither the host nor the settings: the stored name stays and no Number1 key is
// written.
TEST_F(SpeedSendSettingsTest, CancelChangesNothing)
{
    settings.WriteSetting(u"SpeedSend"_s, u"Name1"_s, u"Mum"_s);
    TfrmSpeedSendSettings d(settings, host, fx.dataModule(), { u"A"_s, u"B"_s, u"C"_s });
    d.edtName[0]->setText(u"Dad"_s);
    d.btnCancel->click();
    d.FormDestroy();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(settings.ReadSetting(u"SpeedSend"_s, u"Name1"_s), u"Mum"_s);
    EXPECT_FALSE(settings.contains(u"SpeedSend"_s, u"Number1"_s));
}

} // namespace
