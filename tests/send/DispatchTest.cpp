// The main window sending against the reference service on loopback: the
// typical send, every row of the dispatch's failure table and its edge cases.
// Each test checks what the service stored, what the log holds on disk and
// what the user saw.
#include "client/send/SendController.h"
#include "client/send/TextMsgList.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/shell/ShellPlatform.h"
#include "client/shell/TfrmRegister.h"
#include "client/compose/MsgRules.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "client/widgets/CountryLookupCombo.h"
#include "platform/dataset/Cursor.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/Shell.h"
#include "tests/compose/QtPrinters.h"
#include "tests/send/SendTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace Qt::StringLiterals;
using corvane::shell::TfrmLogin;
using corvane::test::LogRecord;
using corvane::test::ModalDriver;
using corvane::test::ServiceMessage;
using corvane::test::ShellFixture;

namespace {

const CVSMSLibraryRegistration registration;

const QString kOptions = u"Options"_s;
const QString kUser = u"anna"_s;
const QString kPassword = u"correct horse"_s;
const QString kDispatched = u"Message(s) successfully dispatched."_s;

// The service's database, which can be told to stop answering once it has
// stored a batch, until the test lets it go on.
class HangingStore : public corvane::test::WatchedStore
{
public:
    using WatchedStore::WatchedStore;
    corvane::server::SubmitOutcome submitMessagesOnce(const QByteArray& batchKey, qint64 accountId,
        const QString& from, qint64 deliverAtMs, qint64 nowMs,
        const QList<corvane::server::NewMessage>& messages) override
    {
        const corvane::server::SubmitOutcome outcome
            = WatchedStore::submitMessagesOnce(batchKey, accountId, from, deliverAtMs, nowMs, messages);
        std::unique_lock lock(mutex);
        ++stored;
        if (hang) {
            hanging = true;
            released.wait(lock, [this] { return !hang; });
            hanging = false;
        }
        return outcome;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        hang = false;
        released.notify_all();
    }
    bool isHanging()
    {
        std::lock_guard lock(mutex);
        return hanging;
    }

    std::mutex mutex;
    std::condition_variable released;
    bool hang = false;
    bool hanging = false;
    int stored = 0;
};

class DispatchTest : public ::testing::Test
{
public:
    ~DispatchTest() override
    {
        if (m_store)
            m_store->release();
    }

    // Starts the service (watching the client's log whenever a batch is
    // stored) and the window logged in with `credit`.
    TfrmMain& loggedIn(int credit = 20)
    {
        corvane::server::ServiceSettings settings;
        settings.startingCredit = credit;
        auto store = std::make_unique<HangingStore>(fx.serviceDatabasePath(), [this] {
            // The service's thread, while the client waits for its answer.
            const QList<LogRecord> onDisk = corvane::test::logOnDisk(fx.programDir());
            std::lock_guard lock(m_mutex);
            m_logAtSubmit.append(onDisk);
            if (m_onSubmit)
                m_onSubmit();
        });
        m_store = store.get();
        fx.startService(settings, std::move(store));
        fx.createAccount(kUser, kPassword);
        fx.writeSetting(kOptions, u"Skin"_s, u"0"_s);
        fx.writeSetting(kOptions, u"Signature"_s, u""_s);
        modal.then<TfrmLogin>([](TfrmLogin& d) {
            d.edtUsername->setText(kUser);
            d.edtPassword->setText(kPassword);
            d.btnOK->click();
        });
        TfrmMain& w = fx.window();
        w.FormCreate();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.AvailableCredit(), credit);
        script.clearShown();
        w.SetCountryCode(u"44"_s);
        return w;
    }

public:
    QList<ServiceMessage> received() { return corvane::test::serviceMessages(fx.serviceDatabasePath()); }
    QList<LogRecord> log() { return corvane::test::logOnDisk(fx.programDir()); }
    QList<QList<LogRecord>> logAtSubmit()
    {
        std::lock_guard lock(m_mutex);
        return m_logAtSubmit;
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const corvane::ui::ShownMessage& m : script.messages())
            texts.append(m.text);
        return texts;
    }

    // Adds a contact to the address book; returns its ContactID.
    int addContact(const QString& forename, const QString& surname, const QString& cell,
        const QString& country = u"44"_s)
    {
        corvane::dataset::Cursor contacts(fx.dataModule().cdsContact()->table());
        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(++m_lastContact);
        contacts.fieldByName(u"Forename"_s).setAsString(forename);
        contacts.fieldByName(u"Surname"_s).setAsString(surname);
        contacts.fieldByName(u"Cell"_s).setAsString(cell);
        contacts.fieldByName(u"Country"_s).setAsString(country);
        contacts.post();
        return m_lastContact;
    }

    // Picks the contacts with these captions in the recipient picker.
    void pick(TfrmMain& w, const QStringList& captions)
    {
        modal.then<TfrmSMSTo>([captions](TfrmSMSTo& d) {
            for (int row = 0; row < d.cxlstbxContacts->count(); ++row) {
                QListWidgetItem* item = d.cxlstbxContacts->item(row);
                if (captions.contains(item->text()))
                    item->setCheckState(Qt::Checked);
            }
            d.btnOK->click();
        });
        w.btnToClick();
    }

    // Answers the next repair dialog with an option, after checking its kind.
    void repairWith(int option, int expectedOptions)
    {
        modal.then<TfrmFixBadMsg>([option, expectedOptions](TfrmFixBadMsg& d) {
            EXPECT_EQ(d.OptionCount(), expectedOptions);
            d.SelectOption(option);
            d.btnOK->click();
        });
    }

    corvane::ui::DialogScript script;
    corvane::ui::ShellRecorder shell;
    ShellFixture fx;
    ModalDriver modal;
    HangingStore* m_store = nullptr;
    // Called on the service's thread just before a batch is stored.
    std::function<void()> m_onSubmit;

private:
    std::mutex m_mutex;
    QList<QList<LogRecord>> m_logAtSubmit;
    int m_lastContact = 0;
};

TEST_F(DispatchTest, TypicalSendReachesTheServiceLowersTheCreditAndLogsOnDiskFirst)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(u"See you at eight"_s);
    QTest::keyClicks(w.edtTo, u"07700 900123,07700900456"_s);
    EXPECT_EQ(w.edtTo->text(), u"07700900123,07700900456"_s); // the blank was dropped
    EXPECT_FALSE(w.tlbtnSpeed[0]->isEnabled());
    // The outcome is on disk before the user is told.
    QList<LogRecord> logWhenTold;
    script.onMessage([&](const corvane::ui::ShownMessage&) {
        logWhenTold = log();
        return QMessageBox::Ok;
    });
    w.btnSend->click();

    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].telNo, u"447700900123"_s);
    EXPECT_EQ(got[1].telNo, u"447700900456"_s);
    EXPECT_EQ(got[0].body, u"See you at eight. "_s);
    EXPECT_EQ(got[0].sender, u"CorvaneSMS"_s);

    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(script.messages()[0].title, u"Server Message"_s);
    EXPECT_EQ(w.AvailableCredit(), 18);
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 18"_s);
    EXPECT_TRUE(w.moMsg->toPlainText().isEmpty());
    EXPECT_TRUE(w.edtTo->text().isEmpty());
    EXPECT_TRUE(w.tlbtnSpeed[0]->isEnabled());

    // When the service took the batch, both records were already on disk.
    const QList<QList<LogRecord>> atSubmit = logAtSubmit();
    ASSERT_EQ(atSubmit.size(), 1);
    ASSERT_EQ(atSubmit[0].size(), 2);
    EXPECT_EQ(atSubmit[0][0].id, got[0].clientMsgId);
    EXPECT_EQ(atSubmit[0][1].id, got[1].clientMsgId);
    EXPECT_FALSE(atSubmit[0][0].dtSent.isValid());
    // When the success box came up, the delivery time was on disk too.
    ASSERT_EQ(logWhenTold.size(), 2);
    for (const LogRecord& r : logWhenTold) {
        EXPECT_TRUE(r.dtSent.isValid());
        EXPECT_EQ(r.sender, u"CorvaneSMS"_s);
        EXPECT_EQ(r.msg, u"See you at eight. "_s);
    }
    EXPECT_EQ(logWhenTold[0].rNumber, u"447700900123"_s);
}

TEST_F(DispatchTest, ANewUserSignsUpTypesANumberSendsAndSeesTheCreditFall)
{
    fx.startService();
    modal.then<corvane::shell::TfrmRegister>([](corvane::shell::TfrmRegister& d) {
        d.edtForename->setText(u"Anna"_s);
        d.edtSurname->setText(u"Baker"_s);
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.edtEmail->setText(u"anna@example.org"_s);
        d.edtCell->setText(u"07700900123"_s);
        d.btnRegister->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.AvailableCredit(), 20);
    script.clearShown();
    QTest::keyClicks(w.moMsg, u"Hello from a new user"_s);
    QTest::keyClicks(w.edtTo, u"07700900456"_s);
    QTest::keyClick(w.moMsg, Qt::Key_F5);
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 19"_s);
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].telNo, w.GetLocaleCountryCode() + u"7700900456"_s);
    const QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].dtSent.isValid());
}

TEST_F(DispatchTest, CreditRefusalKeepsEverythingAndALaterSendSendsEachMessageOnce)
{
    TfrmMain& w = loggedIn(1);
    const QString text = QString(148, u'x'); // 150 characters with ". "
    w.moMsg->setPlainText(text);
    w.edtTo->setText(u"07700900123,07700900456"_s);
    w.btnSendClick();

    EXPECT_EQ(messageTexts(), QStringList { u"Not enough credit to send 2 messages."_s });
    // The client's own refusal, not the service's.
    EXPECT_EQ(script.messages()[0].title, u"Corvane SMS"_s);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText(), text);
    EXPECT_EQ(w.edtTo->text(), u"07700900123,07700900456"_s);
    EXPECT_EQ(w.TextMsgList()->Total(), 0);
    // The refused batch's records are on disk, marked as not sent: nothing
    // leaves them waiting for a status that never comes.
    QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 2);
    EXPECT_FALSE(records[0].dtSent.isValid());
    EXPECT_EQ(records[0].msgStatus, u"999"_s);
    EXPECT_EQ(records[1].msgStatus, u"999"_s);

    // More credit: the two messages go once each.
    ASSERT_TRUE(fx.service().store().addCredit(kUser, 9, 1000));
    w.SetCredit(10);
    script.clearShown();
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(received().size(), 2);
    EXPECT_EQ(w.AvailableCredit(), 8);
    records = log();
    ASSERT_EQ(records.size(), 4);
    EXPECT_FALSE(records[1].dtSent.isValid());
    EXPECT_TRUE(records[2].dtSent.isValid());
    EXPECT_TRUE(records[3].dtSent.isValid());
}

TEST_F(DispatchTest, ARefusedSendMarksTheLogAndKeepsTheEditor)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(u"Hello"_s);
    // A sender with a control character: the service refuses the batch. (A
    // number too long for the service never leaves the client.)
    w.edtFromName->setText(u"Ann\tLee"_s);
    w.edtTo->setText(u"07700900123"_s);
    try {
        w.btnSendClick();
        ADD_FAILURE() << "no error";
    } catch (const ESendMsgFailure& e) {
        EXPECT_EQ(e.ErrorID(), 106);
    }
    EXPECT_TRUE(received().isEmpty());
    const QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].msgStatus, u"999"_s);
    EXPECT_FALSE(records[0].dtSent.isValid());
    EXPECT_EQ(w.moMsg->toPlainText(), u"Hello"_s);
    EXPECT_FALSE(w.edtTo->text().isEmpty());
    EXPECT_EQ(w.TextMsgList()->Total(), 0);
    EXPECT_EQ(w.TextMsgList()->Batch().MsgArray().Count(), 0);
    EXPECT_EQ(w.AvailableCredit(), 20);
}

TEST_F(DispatchTest, TheChecksBeforeAnythingIsAdded)
{
    TfrmMain& w = loggedIn(20);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { u"There is no message text to send"_s });
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Warning);

    script.clearShown();
    w.moMsg->setPlainText(u"Hello"_s);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { u"There are no recipients"_s });

    script.clearShown();
    w.moMsg->setPlainText(u"Hello #Forename#"_s);
    w.edtTo->setText(u"07700900123"_s);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { u"Templates can only be sent to numbers from \r\n\r\nyour address book."_s });
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);

    // Only commas: recipients pass, nothing is added, nothing happens.
    script.clearShown();
    w.moMsg->setPlainText(u"Hello"_s);
    w.edtTo->setText(u",,"_s);
    w.btnSendClick();
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText(), u"Hello"_s);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(DispatchTest, ABadTemplateStopsEverythingBeforeAnyMessageIsAdded)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"John"_s, u"Smith"_s, u"07700900001"_s);
    pick(w, { u"Smith, John"_s });
    w.moMsg->setPlainText(u"Hi #Nickname#"_s);
    try {
        w.btnSendClick();
        ADD_FAILURE() << "no error";
    } catch (const corvane::Exception& e) {
        EXPECT_EQ(e.message(), u"The form field 'Nickname' does not exist."_s);
    }
    w.moMsg->setPlainText(u"Hi #Forename"_s);
    EXPECT_THROW(w.btnSendClick(), EIllegalUseOfReservedWord);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.TextMsgList()->Total(), 0);
    EXPECT_EQ(w.ChosenContacts().size(), 1);
    QTest::qWait(20); // any pending save runs
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(DispatchTest, AnErrorWhileAddingOneMessageIsShownAndTheBatchGoesOn)
{
    // A log file that cannot be read: every message fails as it is logged.
    QFile damaged(fx.filePath(u"SentMessage.cds"_s));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a dataset");
    damaged.close();
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(u"Hello"_s);
    w.edtTo->setText(u"07700900121,07700900122"_s);
    w.btnSendClick();
    // One error box per message, titled as the program's own error (the log on
    // this computer, not the service, failed); nothing is sent, and the user
    // is told so.
    ASSERT_EQ(script.messages().size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(script.messages()[i].title, u"Corvane SMS"_s);
        EXPECT_FALSE(script.messages()[i].text.isEmpty());
    }
    EXPECT_TRUE(script.messages()[0].text.contains(u"SentMessage.cds"_s)) << qPrintable(script.messages()[0].text);
    EXPECT_EQ(script.messages()[2].text, u"Nothing was sent: every message was left out."_s);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText(), u"Hello"_s);
}

TEST_F(DispatchTest, SendThisMessageAnywayChargesItsPacketsAndAsksAgainForTheNext)
{
    TfrmMain& w = loggedIn(5);
    w.moMsg->setPlainText(QString(159, u'y')); // 161 with ". "
    w.edtTo->setText(u"07700900123,07700900456"_s);
    repairWith(3, 5);
    repairWith(3, 5);
    w.btnSendClick();
    EXPECT_EQ(modal.seen(), (QStringList { u"frmLogin"_s, u"frmFixBadMsg"_s, u"frmFixBadMsg"_s }));
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].charge, 2);
    EXPECT_EQ(w.AvailableCredit(), 1);
    EXPECT_EQ(w.TextMsgList()->MaxLength(), 160);
}

TEST_F(DispatchTest, SendAllOverSizedAsksOnceForTheBatch)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(QString(200, u'z'));
    w.edtTo->setText(u"07700900121,07700900122,07700900123"_s);
    repairWith(4, 5);
    w.btnSendClick();
    EXPECT_EQ(modal.seen().count(u"frmFixBadMsg"_s), 1);
    EXPECT_EQ(received().size(), 3);
    EXPECT_EQ(w.AvailableCredit(), 20 - 3 * 2);
    EXPECT_FALSE(w.TextMsgList()->SendAllOverSized);
}

TEST_F(DispatchTest, OverTotalAfterSendAnywayThenDeleteAllLeavesTheRestOut)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(QString(700, u'w'));
    w.edtTo->setText(u"07700900121,07700900122"_s);
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        EXPECT_EQ(d.OptionCount(), 5);
        d.SelectOption(3); // send this message anyway
        d.btnOK->click();
    });
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        EXPECT_EQ(d.OptionCount(), 3); // now over the maximum total size
        EXPECT_TRUE(d.lblHelp->text().startsWith(u"This message exceeds the maximum total size"_s));
        d.SelectOption(2); // delete all such messages
        d.btnOK->click();
    });
    // The second is over-sized again at 160: the dialog asks once more.
    repairWith(1, 5);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { u"Nothing was sent: every message was left out."_s });
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText().size(), 700);
    EXPECT_EQ(w.TextMsgList()->MaxLength(), 160);
    EXPECT_FALSE(w.TextMsgList()->SkipAllOverTotal);
}

TEST_F(DispatchTest, TemplateGoesPersonalisedToPickedContacts)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"John"_s, u"Smith"_s, u"07700900001"_s);
    addContact(u"Mary"_s, u"Jones"_s, u"07700900002"_s, u"353"_s);
    const int gone = addContact(u"Gone"_s, u"Away"_s, u"07700900003"_s);
    pick(w, { u"Smith, John"_s, u"Jones, Mary"_s, u"Away, Gone"_s });
    EXPECT_EQ(w.edtTo->text(), u"[3 Recipients added from Contact list]"_s);
    EXPECT_EQ(w.ChosenContacts().size(), 3);
    // A contact deleted after the pick is skipped without a word.
    corvane::dataset::Cursor contacts(fx.dataModule().cdsContact()->table());
    ASSERT_TRUE(contacts.locate(u"ContactID"_s, { gone }));
    contacts.deleteRecord();

    w.moMsg->setPlainText(u"Hi #Forename#, tea at four?"_s);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    // Contacts come in the picker's order (by surname).
    EXPECT_EQ(got[0].body, u"Hi Mary, tea at four?. "_s);
    EXPECT_EQ(got[0].telNo, u"3537700900002"_s);
    EXPECT_EQ(got[1].body, u"Hi John, tea at four?. "_s);
    EXPECT_EQ(got[1].telNo, u"447700900001"_s);
    EXPECT_TRUE(w.ChosenContacts().isEmpty());
    EXPECT_TRUE(w.edtTo->text().isEmpty());
}

TEST_F(DispatchTest, ContactsWithoutANumberAreLeftOutByDeleteAll)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"A"_s, u"Alpha"_s, u"07700900001"_s);
    addContact(u"B"_s, u"Bravo"_s, u""_s);
    addContact(u"C"_s, u"Charlie"_s, u"0770x900003"_s);
    addContact(u"D"_s, u"Delta"_s, u"   "_s);
    addContact(u"E"_s, u"Echo"_s, u"07700900005"_s);
    pick(w, { u"Alpha, A"_s, u"Bravo, B"_s, u"Charlie, C"_s, u"Delta, D"_s, u"Echo, E"_s });
    w.moMsg->setPlainText(u"Hello"_s);
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        EXPECT_TRUE(d.lblHelp->text().startsWith(u"There is no number"_s));
        d.SelectOption(2);
        d.btnOK->click();
    });
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        EXPECT_TRUE(d.lblHelp->text().startsWith(u"The number to call contains non-numeric"_s));
        d.SelectOption(1);
        d.btnOK->click();
    });
    w.btnSendClick();
    // Delta's blanks count as no number: left out without a dialog.
    EXPECT_EQ(modal.seen().count(u"frmFixBadMsg"_s), 2);
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].telNo, u"447700900001"_s);
    EXPECT_EQ(got[1].telNo, u"447700900005"_s);
}

TEST_F(DispatchTest, EditThisMessageOffersTheRepairedMessageAgain)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"B"_s, u"Bravo"_s, u""_s);
    pick(w, { u"Bravo, B"_s });
    w.moMsg->setPlainText(u"Hello"_s);
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        d.SelectOption(0);
        EXPECT_TRUE(d.edtTo->isEnabled());
        QTest::keyClicks(d.edtTo, u"07a7+00 900999"_s);
        EXPECT_EQ(d.edtTo->text(), u"07700900999"_s);
        d.btnOK->click();
    });
    w.btnSendClick();
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].telNo, u"447700900999"_s);
}

TEST_F(DispatchTest, EveryMessageDroppedMeansNoCallASayingSoAndTheEditorStays)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(QString(170, u'q'));
    w.edtTo->setText(u"07700900121,07700900122"_s);
    repairWith(2, 5); // delete all over-sized
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { u"Nothing was sent: every message was left out."_s });
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Information);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText().size(), 170);
    // The choice ended with that dispatch: the next one asks again.
    EXPECT_FALSE(w.TextMsgList()->SkipAllOverSized);
    repairWith(1, 5);
    repairWith(1, 5);
    w.btnSendClick();
    EXPECT_EQ(modal.seen().count(u"frmFixBadMsg"_s), 3);
}

TEST_F(DispatchTest, ScheduledSendCarriesTheDeliveryTimeInUtc)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(u"Later"_s);
    w.edtTo->setText(u"07700900123"_s);
    const QDate tomorrow = QDate::currentDate().addDays(1);
    modal.then<TfrmScheduleSend>([tomorrow](TfrmScheduleSend& d) {
        d.DTP->setDate(tomorrow);
        d.trckbrHour->setValue(10);
        d.trckbrMinute->setValue(0);
        d.btnOK->click();
    });
    w.btnScheduleClick();
    const QDateTime expected = TLocalToUTCAndBack().LocalToUTC(QDateTime(tomorrow, QTime(10, 0)));
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].deliverAtMs, expected.toMSecsSinceEpoch());
    const QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].dtSent.date(), expected.date());
    EXPECT_EQ(records[0].dtSent.time(), expected.time());
    // The user is told when it goes out, not only that it was taken.
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith(kDispatched)) << qPrintable(messageTexts()[0]);
    EXPECT_TRUE(messageTexts()[0].contains(TfrmScheduleSend::FormatSendTime(QDateTime(tomorrow, QTime(10, 0)), QLocale())))
        << qPrintable(messageTexts()[0]);
}

TEST_F(DispatchTest, SpeedSendUsesTheSlotsOwnCountryAndRefusesTemplates)
{
    fx.writeSetting(u"SpeedSend"_s, u"Name2"_s, u"Paris office"_s);
    fx.writeSetting(u"SpeedSend"_s, u"Country2"_s, u"33"_s);
    fx.writeSetting(u"SpeedSend"_s, u"Number2"_s, u"0612345678"_s);
    TfrmMain& w = loggedIn(20);
    EXPECT_EQ(w.tlbtnSpeed[1]->text(), u"Paris office"_s);
    w.moMsg->setPlainText(u"Hello #Forename#"_s);
    w.tlbtnClick(2);
    EXPECT_EQ(messageTexts(), QStringList { u"Templates can only be sent to numbers from \r\n\r\nyour address book."_s });
    EXPECT_TRUE(received().isEmpty());

    script.clearShown();
    w.moMsg->setPlainText(u"Bonjour"_s);
    QTest::keyClick(w.moMsg, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].telNo, u"33612345678"_s);
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });

    // An empty slot opens the settings at its number box instead of sending.
    modal.then<TfrmSpeedSendSettings>([](TfrmSpeedSendSettings& d) {
        EXPECT_EQ(d.property("initialFocus").toString(), u"edtNumber4"_s);
        d.edtName[3]->setText(u"Home"_s);
        d.edtNumber[3]->setText(u"07700900444"_s);
        d.btnOK->click();
    });
    w.tlbtnClick(4);
    EXPECT_EQ(w.tlbtnSpeed[3]->text(), u"Home"_s);
    EXPECT_EQ(w.SpeedSendNumber(4), u"07700900444"_s);
    EXPECT_EQ(fx.readSetting(u"SpeedSend"_s, u"Number4"_s), u"07700900444"_s);
    EXPECT_EQ(received().size(), 1);
}

TEST_F(DispatchTest, SenderFollowsTheChoiceOfEachDispatch)
{
    TfrmMain& w = loggedIn(20);
    w.edtFromName->setText(u"Anna"_s);
    w.moMsg->setPlainText(u"One"_s);
    w.edtTo->setText(u"07700900123"_s);
    w.btnSendClick();
    w.rdbtnFromNumber->setChecked(true);
    w.edtFromNumber->setText(u"07700900999"_s);
    w.moMsg->setPlainText(u"Two"_s);
    w.edtTo->setText(u"07700900123"_s);
    w.btnSendClick();
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].sender, u"Anna"_s);
    const QString expectedNumber = w.GetLocaleCountryCode() + u"7700900999"_s;
    EXPECT_EQ(got[1].sender, expectedNumber);
    const QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].sender, u"Anna"_s);
    EXPECT_EQ(records[1].sender, expectedNumber);
}

TEST_F(DispatchTest, BuyMoreOpensThePageOnlyBelowFifty)
{
    fx.buyCreditUrl = u"https://shop.example.org/credit"_s;
    TfrmMain& w = loggedIn(49);
    w.btbtnBuyClick();
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(shell.requests()[0].kind, corvane::ui::ShellRequest::OpenUrl);
    EXPECT_EQ(shell.requests()[0].url, QUrl(u"https://shop.example.org/credit"_s));
    EXPECT_TRUE(messageTexts().isEmpty());
    w.SetCredit(50);
    w.btbtnBuyClick();
    EXPECT_EQ(shell.requests().size(), 1);
    EXPECT_EQ(messageTexts(), QStringList { u"Maximum allowable text message credits would be exceeded."_s });
}

TEST_F(DispatchTest, BuyMoreWithoutAPurchasePageSaysSoAndOpensTheHelpTopics)
{
    // The installation names no purchase page (the default).
    TfrmMain& w = loggedIn(10);
    w.btbtnBuyClick();
    ASSERT_EQ(shell.requests().size(), 1);
    EXPECT_TRUE(shell.requests()[0].url.isLocalFile()) << qPrintable(shell.requests()[0].url.toString());
    EXPECT_TRUE(shell.requests()[0].url.toLocalFile().startsWith(QDir(fx.programDir()).filePath(u"Help/"_s)));
    EXPECT_EQ(messageTexts(),
        QStringList { u"No address of a credit purchase page is set for this installation. The help topics "
                      u"installed with the program are shown instead."_s });
}

TEST_F(DispatchTest, ThePickedRecipientsShowTheirCount)
{
    TfrmMain& w = loggedIn(20);
    QStringList captions;
    for (int i = 0; i < 12; ++i) {
        addContact(u"Name%1"_s.arg(i), u"Surname%1"_s.arg(i), u"077009000%1"_s.arg(i, 2, 10, QChar(u'0')));
        captions.append(u"Surname%1, Name%1"_s.arg(i));
    }
    w.edtTo->setFixedWidth(w.edtTo->fontMetrics().horizontalAdvance(u"[12 Recipients added"_s));
    pick(w, captions);
    ASSERT_EQ(w.edtTo->text(), u"[12 Recipients added from Contact list]"_s);
    // The start of the text, with the count, is what the box shows.
    EXPECT_EQ(w.edtTo->cursorPosition(), 0);
    const QRect caret = w.edtTo->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_LE(caret.left(), w.edtTo->contentsRect().left() + 8);
}

TEST_F(DispatchTest, RecipientBoxTakesDigitsAndCommasOnly)
{
    TfrmMain& w = loggedIn(20);
    QTest::keyClicks(w.edtTo, u"0a7+7 0,0#1"_s);
    EXPECT_EQ(w.edtTo->text(), u"0770,01"_s);
    EXPECT_FALSE(w.tlbtnSettings->isEnabled());
    QTest::keyClick(w.edtTo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.edtTo->text(), u"0770,01"_s);
    w.edtTo->clear();
    EXPECT_TRUE(w.tlbtnSettings->isEnabled());

    QTest::keyClicks(w.edtFromNumber, u"07a7"_s);
    EXPECT_EQ(w.edtFromNumber->text(), u"077"_s);
    w.rdbtnFromNumber->setChecked(true);
    w.edtFromNumber->clear();
    EXPECT_EQ(w.GetSender(), u"CorvaneSMS"_s);
}

TEST_F(DispatchTest, NumbersWithTheirOwnCountryCodeGoOutUnderItAndTheCountryBoxReturnsHome)
{
    TfrmMain& w = loggedIn(20);
    // A contact imported before numbers were parsed: the "+" kept, the user's own country.
    addContact(u"Lena"_s, u"Weber"_s, u"+4915123456789"_s, u"1"_s);
    // After a French number the box still shows France; a semicolon separates.
    w.SetCountryCode(u"33"_s);
    EXPECT_EQ(static_cast<corvane::shell::CountryLookupCombo*>(w.cxlucbCountry)->shownText(), u"France (+33)"_s);
    w.moMsg->setPlainText(u"Hallo"_s);
    QTest::keyClicks(w.edtTo, u"+49 151 2345 6789;0612345678,+"_s);
    EXPECT_EQ(w.edtTo->text(), u"+4915123456789;0612345678,+"_s);
    w.edtTo->backspace();
    w.btnSend->click();
    QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].telNo, u"4915123456789"_s);
    EXPECT_EQ(got[1].telNo, u"33612345678"_s);
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(w.CountryCode(), w.GetLocaleCountryCode());

    // The old contact goes out under its number's own code, not as 1 + 49...
    pick(w, { u"Weber, Lena"_s });
    w.moMsg->setPlainText(u"Hallo Lena"_s);
    w.btnSendClick();
    got = received();
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[2].telNo, u"4915123456789"_s);
    EXPECT_EQ(log().value(2).rNumber, u"4915123456789"_s);

    // A code the table does not list, and two numbers run together: each is
    // refused with its number named and nothing charged; the rest goes out.
    script.clearShown();
    w.SetCountryCode(u"44"_s);
    w.moMsg->setPlainText(u"Third"_s);
    w.edtTo->setText(u"+9995550100,07700900123,0770090012307700900456"_s);
    w.btnSendClick();
    got = received();
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[3].telNo, u"447700900123"_s);
    const QStringList shown = messageTexts();
    ASSERT_EQ(shown.size(), 3) << qPrintable(shown.join(u'|'));
    EXPECT_TRUE(shown[0].startsWith(u"The number \"+9995550100\" does not begin with a country code"_s));
    EXPECT_TRUE(shown[1].startsWith(u"The number \"0770090012307700900456\" has more than 15 digits"_s));
    EXPECT_EQ(shown[2], kDispatched);
    EXPECT_EQ(log().size(), 4);
    EXPECT_EQ(w.AvailableCredit(), 16);

    // A contact without a country (an import's empty country column): told, never sent without a code.
    script.clearShown();
    addContact(u"No"_s, u"Where"_s, u"0612345678"_s, QString());
    pick(w, { u"Where, No"_s });
    w.moMsg->setPlainText(u"Fourth"_s);
    w.btnSendClick();
    EXPECT_EQ(received().size(), 4);
    EXPECT_EQ(messageTexts(),
        (QStringList { u"The number \"0612345678\" has no country code. Choose its country and send it again."_s,
            u"Nothing was sent: every message was left out."_s }));
}

TEST_F(DispatchTest, PickingAgainAsksFirstAndAnEmptyPickClearsTheRecipients)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"John"_s, u"Smith"_s, u"07700900001"_s);
    pick(w, { u"Smith, John"_s });
    EXPECT_EQ(w.edtTo->text(), u"[1 Recipients added from Contact list]"_s);
    script.answerMessage(QMessageBox::Ok);
    pick(w, {});
    EXPECT_EQ(messageTexts(), QStringList { u"This action will overwrite numbers you currently have in the 'To' list."_s });
    EXPECT_TRUE(w.edtTo->text().isEmpty());
    EXPECT_TRUE(w.ChosenContacts().isEmpty());
}

// ---- Outcomes the service does not confirm -------------------------------------------------

enum class Ending
{
    StopButton,
    Escape,
    TimeOut
};

// The service stores the batch and then stops answering; the window waits
// visibly, the user stops waiting (or the wait times out), and the records
// are "not confirmed", not failed. Once the service answers again the same
// batch is asked for again: it is answered as stored, and charged once.
void unansweredSend(DispatchTest& t, TfrmMain& w, Ending ending)
{
    t.m_store->hang = true;
    if (ending == Ending::TimeOut) {
        corvane::rpc::HttpChannelSettings quick = t.fx.dataModule().ROChannel().settings();
        quick.receiveTimeoutMs = 300;
        t.fx.dataModule().ROChannel().setSettings(quick);
    }
    w.moMsg->setPlainText(u"Are you there"_s);
    w.edtTo->setText(u"07700900123,07700900456"_s);
    bool sawWait = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!t.m_store->isHanging() || !w.SendController()->IsWaiting())
            return;
        // While it waits the user sees it; input other than stopping is held back.
        sawWait = w.pnlSendStatus->isVisible() && !w.lblSendStatus->text().isEmpty()
            && QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        QTest::keyClick(w.moMsg, Qt::Key_A);
        if (ending == Ending::StopButton)
            QTest::mouseClick(w.btnStopWaiting, Qt::LeftButton);
        else if (ending == Ending::Escape)
            QTest::keyClick(w.moMsg, Qt::Key_Escape);
        poll.stop();
    });
    poll.start();
    w.btnSendClick();
    poll.stop();
    EXPECT_TRUE(sawWait);
    EXPECT_FALSE(w.pnlSendStatus->isVisible());
    EXPECT_EQ(w.moMsg->toPlainText(), u"Are you there"_s); // the key typed while waiting went nowhere

    ASSERT_EQ(t.messageTexts().size(), 1);
    EXPECT_TRUE(t.messageTexts()[0].contains(u"may have been sent"_s)) << qPrintable(t.messageTexts()[0]);
    QList<LogRecord> records = t.log();
    ASSERT_EQ(records.size(), 2);
    for (const LogRecord& r : records)
        EXPECT_EQ(r.msgStatus, u"998"_s); // "Not confirmed", never "999"
    EXPECT_EQ(w.AvailableCredit(), 20);

    // The service answers again: the same batch, the same identity and IDs.
    t.m_store->release();
    ASSERT_TRUE(QTest::qWaitFor([&t] { return !t.m_store->isHanging(); }));
    t.script.clearShown();
    EXPECT_TRUE(w.SendController()->ResolveUnconfirmed());
    EXPECT_EQ(t.received().size(), 2); // stored once
    EXPECT_EQ(w.AvailableCredit(), 18); // charged once
    records = t.log();
    for (const LogRecord& r : records) {
        EXPECT_TRUE(r.dtSent.isValid());
        EXPECT_TRUE(r.msgStatus.isEmpty());
    }
    ASSERT_EQ(t.messageTexts().size(), 1);
    EXPECT_TRUE(t.messageTexts()[0].contains(u"2 message(s) had been sent."_s)) << qPrintable(t.messageTexts()[0]);
    EXPECT_FALSE(QFileInfo::exists(t.fx.filePath(u"SentMessage.dispatch"_s)));
}

TEST_F(DispatchTest, AnUnansweredSendStoppedByTheButtonIsSettledWithoutASecondCharge)
{
    unansweredSend(*this, loggedIn(20), Ending::StopButton);
}

TEST_F(DispatchTest, AnUnansweredSendStoppedByEscapeIsSettledWithoutASecondCharge)
{
    unansweredSend(*this, loggedIn(20), Ending::Escape);
}

TEST_F(DispatchTest, AnUnansweredSendThatTimesOutIsSettledWithoutASecondCharge)
{
    unansweredSend(*this, loggedIn(20), Ending::TimeOut);
}

// The next start settles a send whose outcome never reached the log, from
// the service's reports: nothing is sent again.
TEST_F(DispatchTest, AStartSettlesTheSendsAnEarlierRunLeftOpen)
{
    TfrmMain& w = loggedIn(20);
    m_store->hang = true;
    w.moMsg->setPlainText(u"Cut short"_s);
    w.edtTo->setText(u"07700900123"_s);
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([this] { return m_store->isHanging(); });
        w.SendController()->StopWaiting();
    });
    w.btnSendClick();
    m_store->release();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_store->isHanging(); }));
    ASSERT_EQ(log().size(), 1);
    EXPECT_EQ(log()[0].msgStatus, u"998"_s);
    // A record logged but never handed over (as an older version left them).
    {
        corvane::dataset::Cursor& sent = *fx.dataModule().cdsSentMessage();
        sent.append();
        sent.fieldByName(u"RNumber"_s).setAsString(u"447700900999"_s);
        sent.fieldByName(u"Msg"_s).setAsString(u"Never sent. "_s);
        sent.post();
    }
    // The program ends before the service answered about the batch.
    fx.restartClient();

    script.clearShown();
    modal.then<TfrmLogin>([](TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });
    TfrmMain& again = fx.window();
    again.FormCreate();
    ASSERT_TRUE(again.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !script.messages().isEmpty(); }));
    EXPECT_EQ(messageTexts(),
        QStringList { u"Sends that were cut short have been checked with the service. 1 message(s) had been sent. "
                      "1 message(s) were not sent."_s });
    EXPECT_EQ(received().size(), 1); // nothing new went out
    const QList<LogRecord> records = log();
    ASSERT_EQ(records.size(), 2);
    EXPECT_TRUE(records[0].dtSent.isValid());
    EXPECT_FALSE(records[0].msgStatus.isEmpty());
    EXPECT_NE(records[0].msgStatus, u"998"_s);
    EXPECT_NE(records[0].msgStatus, u"999"_s);
    EXPECT_FALSE(records[1].dtSent.isValid());
    EXPECT_EQ(records[1].msgStatus, u"999"_s);
    EXPECT_EQ(again.AvailableCredit(), 19);
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(u"SentMessage.dispatch"_s)));
}

// The service took the batch, then the log could not be written: the user is
// told it went out and was charged, and the window moves on as after a success.
TEST_F(DispatchTest, ALogThatCannotBeSavedAfterTheServiceTookTheBatchIsNoFailedSend)
{
    TfrmMain& w = loggedIn(20);
    int saves = 0;
    w.TextMsgList()->MakeDurable = [&saves] {
        if (++saves > 1)
            throw corvane::Exception(u"The disk is full."_s);
    };
    w.moMsg->setPlainText(u"Charged once"_s);
    w.edtTo->setText(u"07700900123"_s);
    w.btnSendClick();
    ASSERT_EQ(received().size(), 1);
    ASSERT_EQ(script.messages().size(), 1);
    const QString told = script.messages()[0].text;
    EXPECT_TRUE(told.startsWith(kDispatched)) << qPrintable(told);
    EXPECT_TRUE(told.contains(u"sent and charged"_s)) << qPrintable(told);
    EXPECT_TRUE(told.contains(u"The disk is full."_s)) << qPrintable(told);
    EXPECT_EQ(w.AvailableCredit(), 19);
    EXPECT_TRUE(w.moMsg->toPlainText().isEmpty());
    EXPECT_TRUE(w.edtTo->text().isEmpty());
    EXPECT_TRUE(w.TextMsgList()->ServerMsg().isEmpty());
}

// Credit bought on the service while the client runs is asked for before a
// refusal.
TEST_F(DispatchTest, CreditBoughtMeanwhileIsAskedForBeforeRefusing)
{
    TfrmMain& w = loggedIn(1);
    ASSERT_TRUE(fx.service().store().addCredit(kUser, 10, 1000));
    w.moMsg->setPlainText(u"Three of these"_s);
    w.edtTo->setText(u"07700900121,07700900122,07700900123"_s);
    w.btnSendClick();
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(received().size(), 3);
    EXPECT_EQ(w.AvailableCredit(), 8);
    EXPECT_EQ(w.lblAvailable->text(), u"Available : 8"_s);
}

// The recipient box is two Tab presses from the message, and after a send by
// keyboard the next text goes into the message again.
TEST_F(DispatchTest, TheKeyboardGoesFromMessageToRecipientsAndBackAfterASend)
{
    TfrmMain& w = loggedIn(20);
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.moMsg->setFocus();
    QTest::keyClicks(w.moMsg, u"Tab away"_s);
    int presses = 0;
    while (QApplication::focusWidget() != w.edtTo && presses < 20) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ++presses;
    }
    EXPECT_EQ(presses, 2);
    QTest::keyClicks(w.edtTo, u"07700900123"_s);
    QTest::keyClick(w.edtTo, Qt::Key_F5);
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_EQ(QApplication::focusWidget(), w.moMsg);
}

// "Send all over-sized messages" never lets a message past the maximum total
// size: what goes out is what the log holds whole.
TEST_F(DispatchTest, SendAllOverSizedStopsAtTheMaximumTotalSize)
{
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(QString(699, u'z')); // 701 characters with ". "
    w.edtTo->setText(u"07700900121"_s);
    repairWith(4, 5); // send all over-sized
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        EXPECT_EQ(d.OptionCount(), 3); // over the maximum total size
        EXPECT_TRUE(d.lblHelp->text().startsWith(u"This message exceeds the maximum total size"_s));
        d.SelectOption(1);
        d.btnOK->click();
    });
    w.btnSendClick();
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(log().isEmpty());
}

// ---- A close request during a dispatch ---------------------------------------------------

// The close channel of this test's window only, in a runtime folder of its
// own: other programs' windows on the machine never meet it.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder()
        : m_saved(qgetenv("XDG_RUNTIME_DIR"))
        , m_hadSaved(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateRuntimeFolder()
    {
        if (m_hadSaved)
            qputenv("XDG_RUNTIME_DIR", m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
    bool m_hadSaved;
};

bool postCloseToClient()
{
    return corvane::sys::WindowCloseChannel::postClose(
        QLatin1String(corvane::shell::MainWindowClass), QLatin1String(corvane::shell::ClientWindowTitle));
}

// The updater's close request arrives while a repair dialog is open: the
// window closes once the user has answered, without sending, and nothing is
// freed under the running dispatch.
TEST_F(DispatchTest, ACloseRequestWhileARepairDialogIsOpenWaitsForTheAnswer)
{
    const PrivateRuntimeFolder runtime;
    TfrmMain& w = loggedIn(20);
    w.moMsg->setPlainText(QString(170, u'c'));
    w.edtTo->setText(u"07700900121,07700900122"_s);
    modal.then<TfrmFixBadMsg>([&](TfrmFixBadMsg& d) {
        ASSERT_TRUE(postCloseToClient());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.ClosePending(); }));
        EXPECT_TRUE(w.isVisible());
        d.SelectOption(3); // send this message anyway
        d.btnOK->click();
    });
    w.btnSendClick();
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(w.SendController(), nullptr);
    EXPECT_EQ(modal.seen().count(u"frmFixBadMsg"_s), 1);
    fx.destroyWindow(); // while its runtime folder is still there
}

// The same while the service is asked: the send runs to its end, its
// outcome is logged and told, then the window closes.
TEST_F(DispatchTest, ACloseRequestWhileTheServiceIsAskedWaitsForTheAnswer)
{
    const PrivateRuntimeFolder runtime;
    TfrmMain& w = loggedIn(20);
    m_onSubmit = [] { postCloseToClient(); };
    m_store->hang = true;
    w.moMsg->setPlainText(u"Closing soon"_s);
    w.edtTo->setText(u"07700900123"_s);
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([&] { return w.ClosePending(); });
        m_store->release();
    });
    w.btnSendClick();
    EXPECT_TRUE(w.ClosePending());
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(messageTexts(), QStringList { kDispatched });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
    ASSERT_EQ(log().size(), 1);
    EXPECT_TRUE(log()[0].dtSent.isValid());
    m_onSubmit = nullptr;
    fx.destroyWindow(); // while its runtime folder is still there
}

} // namespace
