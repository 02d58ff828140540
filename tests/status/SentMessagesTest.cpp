// The sent-messages view over a data module on a temporary program folder:
// the status and error texts, the pending rule, the column widths, and the
// status refresh against the reference service on loopback, whose gateway
// simulator runs on a clock the test moves.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/status/StatusTexts.h"
#include "client/status/TfrmSentMessages.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/ui/DialogScript.h"
#include "server/ServiceHost.h"
#include "tests/compose/QtPrinters.h"

#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

// A namespace-scope object built before any test runs; the tests rely only on its construction and
// never touch it again.
const CVSMSLibraryRegistration registration;

// One row handed to addToLog; an empty status or error is stored as an empty string, and sent
// defaults to the moment the record is built, so a record without an explicit time counts as just
// sent.
struct LogRecord
{
    QString number;
    QString status;
    QString error;
    QDateTime sent = QDateTime::currentDateTimeUtc();
};

class SentMessagesTest : public ::testing::Test
{
protected:
    // The required data files must exist before any data module is made, since DataModuleCreate
    // throws ENoDataFile when one is missing.
    SentMessagesTest() { CreateMissingDataFiles(m_dir.path()); }
    // The data module is destroyed first, while the service it may still be calling and the clock
    // are alive.
    ~SentMessagesTest() override
    {
        m_dm.reset();
        m_service.reset();
    }

    // The module is made on first use, so its endpoint is fixed then: a test must call
    // startService before the first dm() for the view to reach the service; otherwise every call
    // goes to the discard port and fails.
    TDM& dm()
    {
        if (!m_dm) {
            m_dm = std::make_unique<TDM>(m_dir.path());
            m_dm->DataModuleCreate();
            // Nothing listens on the discard port unless a service was started.
            m_dm->SetServiceEndpoint(m_service ? m_service->httpUrl() : QUrl(u"http://127.0.0.1:9/bin"_s));
        }
        return *m_dm;
    }

    // Starts the reference service in-process; it shares m_clock, so its gateway simulator only
    // moves when the test calls advanceMs.
    void startService()
    {
        corvane::server::ServerConfig config;
        // Port 0 lets the system choose a free port; httpUrl() then reports the one in use.
        config.http.httpPort = quint16(0);
        config.databasePath = QDir(m_serviceDir.path()).filePath(u"service.db"_s);
        config.passwordLimits = corvane::server::PasswordHasher::minimumLimits();
        m_service = std::make_unique<corvane::server::ServiceHost>(config, nullptr, &m_clock);
        QString error;
        ASSERT_TRUE(m_service->start(&error)) << qPrintable(error);
    }

    // Registers a fresh user and logs in with it; both calls must succeed before send can hand
    // over a batch in that session.
    void logIn()
    {
        const auto login = dm().RORemoteServiceLogin().asLoginService();
        QString serverMsg;
        QString errMsg;
        ASSERT_TRUE(login->RegisterNewUser(u"Ann"_s, u"Lee"_s, u"ann"_s, u"pass word"_s, u"ann@example.org"_s,
            u"447700900000"_s, serverMsg, errMsg))
            << qPrintable(errMsg);
        // Out-parameters of Login; their values are not checked here.
        qint32 credit = 0;
        bool demo = false;
        ASSERT_TRUE(login->Login(u"ann"_s, u"pass word"_s, credit, demo, serverMsg));
    }

    // Appends records to the log as the dispatch does; returns their identities.
    QList<int> addToLog(const QList<LogRecord>& records)
    {
        // The identity is read right after append because the module fills it in there; on an
        // empty log the records get 1, 2, 3 and so on in order.
        Cursor* log = dm().cdsSentMessage();
        QList<int> ids;
        for (const LogRecord& r : records) {
            log->append();
            ids.append(log->fieldByName(u"SentMessageID"_s).asInteger());
            log->fieldByName(u"Sender"_s).setAsString(u"Ann"_s);
            log->fieldByName(u"RNumber"_s).setAsString(r.number);
            log->fieldByName(u"Msg"_s).setAsString(u"Hello "_s + r.number);
            log->fieldByName(u"MsgStatus"_s).setAsString(r.status);
            log->fieldByName(u"ErrorCode"_s).setAsString(r.error);
            log->fieldByName(u"DTSent"_s).setAsDateTime(r.sent);
            log->post();
        }
        return ids;
    }

    // Hands the messages to the service in one batch, as the dispatch does.
    void send(const QList<QPair<int, QString>>& messages)
    {
        // Each TMsg ID is a log identity, so the statuses the service reports later can be matched
        // back to log records; an ID with no record is skipped.
        TMsgBatch batch;
        batch.From = u"Ann"_s;
        // The delivery time is the simulator clock's now, so the gateway's timing starts from the
        // moment of sending.
        batch.DelivTime = QDateTime::fromMSecsSinceEpoch(m_clock.nowMs(), Qt::UTC);
        for (const auto& [id, number] : messages) {
            auto msg = std::make_unique<TMsg>();
            msg->ID = id;
            msg->TelNo = number;
            msg->TextMsg = u"Hello "_s + number;
            batch.MsgArray().Add(std::move(msg));
        }
        QString serverMsg;
        dm().GetSessionService()->SendMsgs(&batch, serverMsg);
    }

    // Reads the view's computed Status column row by row, not the stored MsgStatus codes.
    static QStringList statusTexts(TfrmSentMessages& w)
    {
        Cursor* c = w.cdsSentMessage();
        QStringList texts;
        for (int row = 0; row < c->recordCount(); ++row)
            texts.append(c->valueAt(row, c->fieldIndex(u"Status"_s)).toString());
        return texts;
    }

    // EXPECT rather than ASSERT: if the save does not finish within 20 seconds the failure is
    // recorded and the file is still read.
    QStringList statusesOnDisk()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_dm->HasUnsavedChanges(); }, 20000));
        auto table = std::make_shared<corvane::dataset::Table>();
        table->loadFromFile(QDir(m_dir.path()).filePath(u"SentMessage.cds"_s));
        Cursor c(table);
        // Ordered by identity so the list lines up with the ids returned by addToLog.
        c.setIndexFieldNames(u"SentMessageID"_s);
        QStringList statuses;
        for (c.first(); !c.eof(); c.next())
            statuses.append(c.fieldByName(u"MsgStatus"_s).asString());
        return statuses;
    }

    // Records the message boxes raised during the test; an empty messages() means no error or
    // notice was shown.
    corvane::ui::DialogScript script;
    // Starts at the current wall time, so records stamped with currentDateTimeUtc are recent to
    // the simulator; only advanceMs moves it.
    corvane::server::ManualClock m_clock { QDateTime::currentMSecsSinceEpoch() };
    QTemporaryDir m_dir;
    QTemporaryDir m_serviceDir;
    std::unique_ptr<corvane::server::ServiceHost> m_service;
    std::unique_ptr<TDM> m_dm;
};

// Codes are read as whole numbers, so "003" and "3" give the same text; a number with no text
// yields an empty string, while a non-number yields "Unknown status (…)" or "Unknown error (…)"
// with the raw code.
TEST(StatusTexts, CodesAsWholeNumbers)
{
    EXPECT_EQ(MsgStatusText(u"3"_s), u"Delivered"_s);
    EXPECT_EQ(MsgStatusText(u"003"_s), u"Delivered"_s);
    EXPECT_EQ(MsgStatusText(u"999"_s), u"Local send failed"_s);
    EXPECT_EQ(MsgStatusText(u"998"_s), u"Not confirmed"_s);
    EXPECT_EQ(MsgStatusText(u"13"_s), QString());
    EXPECT_EQ(MsgStatusText(u"x1"_s), u"Unknown status (x1)"_s);
    EXPECT_EQ(ErrorCodeText(u"301"_s), u"No credit left"_s);
    EXPECT_EQ(ErrorCodeText(u"116"_s), u"Invalid unicode data"_s);
    EXPECT_EQ(ErrorCodeText(u"6"_s), QString());
    EXPECT_EQ(ErrorCodeText(u"-1"_s), u"Unknown error (-1)"_s);
    // "Not confirmed" waits for the service's first status like a queued one.
    for (int code : { 2, 3, 11, 998 })
        EXPECT_TRUE(IsInterimStatus(code)) << code;
    for (int code : { 1, 4, 9, 12, 999 })
        EXPECT_FALSE(IsInterimStatus(code)) << code;
}

// Records 1 to 3 have no status and are sent; record 4 is already final ("4") and is not sent.
TEST_F(SentMessagesTest, StatusesMoveThroughTheGatewayAndReachTheLog)
{
    startService();
    logIn();
    const QList<int> ids = addToLog({ { u"447700900123"_s, {}, {} }, { u"447700900199"_s, {}, {} },
        { u"447700900198"_s, {}, {} }, { u"447700900555"_s, u"4"_s, {} } });
    ASSERT_EQ(ids, (QList<int> { 1, 2, 3, 4 }));
    // Message 77 has no record in the log: its updates are skipped.
    send({ { 1, u"447700900123"_s }, { 2, u"447700900199"_s }, { 3, u"447700900198"_s }, { 77, u"447700900100"_s } });

    TfrmSentMessages w(dm());
    EXPECT_EQ(w.windowTitle(), u"Sent Messages"_s);
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().value(0).text);
    EXPECT_TRUE(w.StatusPending());
    EXPECT_TRUE(w.Timer1->isActive());
    // 600000 ms, a ten-minute refresh interval.
    EXPECT_EQ(w.Timer1->interval(), 600000);
    EXPECT_EQ(statusTexts(w), (QStringList { u"Message queued"_s, u"Message queued"_s, u"Message queued"_s,
                                  u"Received by recipient"_s }));
    EXPECT_EQ(w.DBMemo1->toPlainText(), u"Hello 447700900123"_s);
    EXPECT_EQ(w.DBMemo2->toPlainText(), u"Message queued"_s);

    // The timer's handler is called directly instead of waiting ten minutes; after 2.5 simulated
    // seconds the gateway has delivered 1 and 3 and failed 2.
    m_clock.advanceMs(2500);
    w.Timer1Timer();
    EXPECT_EQ(statusTexts(w),
        (QStringList { u"Delivered"_s, u"Routing error"_s, u"Delivered"_s, u"Received by recipient"_s }));
    // The refresh stores three-digit codes, while record 4, never refreshed, keeps its "4" as
    // written.
    EXPECT_EQ(statusesOnDisk(), (QStringList { u"003"_s, u"009"_s, u"003"_s, u"4"_s }));

    // At 8.5 simulated seconds, 1 is received and 3 fails; 2 keeps its routing error.
    m_clock.advanceMs(6000);
    w.Timer1Timer();
    EXPECT_EQ(statusTexts(w), (QStringList { u"Received by recipient"_s, u"Routing error"_s,
                                  u"Error delivering message"_s, u"Received by recipient"_s }));
    EXPECT_EQ(w.DBMemo2->toPlainText(), u"Received by recipient"_s);
    EXPECT_EQ(statusesOnDisk(), (QStringList { u"004"_s, u"009"_s, u"007"_s, u"4"_s }));
    // Still four records: the updates for message 77 added none.
    EXPECT_EQ(dm().cdsSentMessage()->recordCount(), 4);
    // The timer keeps running while the view is open.
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(script.messages().isEmpty());
}

// With no service running, a refresh that called it would fail and show an error; the empty
// message list shows that none of these final statuses led to a call.
TEST_F(SentMessagesTest, FinalStatusesNeverAskTheServer)
{
    addToLog({ { u"1"_s, u"4"_s, {} }, { u"2"_s, u"999"_s, {} }, { u"3"_s, u"012"_s, u"301"_s },
        { u"4"_s, u"x1"_s, {} }, { u"5"_s, u"9"_s, u"ab"_s } });
    TfrmSentMessages w(dm());
    EXPECT_FALSE(w.StatusPending());
    EXPECT_FALSE(w.Timer1->isActive());
    w.RefreshStatuses();
    EXPECT_TRUE(script.messages().isEmpty());
    // With an error code the text is "Error" + error text + " : Status" + status text; "999" with
    // no error is just its status text.
    EXPECT_EQ(statusTexts(w),
        (QStringList { u"Received by recipient"_s, u"Local send failed"_s,
            u"ErrorNo credit left : StatusOut of credit"_s, u"Unknown status (x1)"_s,
            u"ErrorUnknown error (ab) : StatusRouting error"_s }));
}

TEST_F(SentMessagesTest, InterimStatusIsPendingUnlessDeliveryIsMoreThanTwoDaysAhead)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Queued but due three days ahead: not pending, so the opening does not refresh it.
    addToLog({ { u"1"_s, u"2"_s, {}, now.addDays(3) } });
    {
        TfrmSentMessages w(dm());
        EXPECT_FALSE(w.StatusPending());
    }
    addToLog({ { u"2"_s, u"2"_s, {}, now.addDays(-1) } });
    // Nothing listens: the refresh fails, the error is shown, the window opens with its timer running.
    TfrmSentMessages w(dm());
    EXPECT_TRUE(w.StatusPending());
    ASSERT_EQ(script.messages().size(), 1);
    // A single Critical box reports the failed refresh; the busy cursor set for it is restored, as
    // the nullptr check shows.
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(statusTexts(w), (QStringList { u"Message queued"_s, u"Message queued"_s }));
}

// All 301 records are three days old; only the last one, below the rows in view, has no status.
TEST_F(SentMessagesTest, AnOlderPendingMessageFurtherDownCountsOnceScrolledTo)
{
    // Older than two days: the background check at opening leaves it alone.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    QList<LogRecord> records;
    for (int i = 0; i < 300; ++i)
        records.append({ QString::number(i), u"4"_s, {}, old });
    records.append({ u"last"_s, {}, {}, old });
    addToLog(records);
    TfrmSentMessages w(dm());
    w.show();
    QCoreApplication::processEvents();
    // Waits up to 20 seconds for the background check that starts when the window is shown.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.CheckingRecentMessages(); }, 20000));
    EXPECT_FALSE(w.StatusPending());
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_TRUE(script.messages().isEmpty());
    w.DBGrid1->scrollToBottom();
    QCoreApplication::processEvents();
    // Once the row without a status is scrolled into view, the view counts as pending and its
    // timer starts; no error box appears.
    EXPECT_TRUE(w.StatusPending());
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(script.messages().isEmpty());
}

// 400 final rows and one queued message, all an hour old, so the queued one is within the two-day
// window of the opening check.
TEST_F(SentMessagesTest, ARecentPendingMessageOutOfViewIsRefreshedAtOpening)
{
    startService();
    logIn();
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QList<LogRecord> records;
    for (int i = 0; i < 400; ++i)
        records.append({ QString::number(i), u"4"_s, {}, hourAgo });
    // The newest message, far below the rows in view, has no status yet.
    records.append({ u"447700900123"_s, {}, {}, hourAgo });
    const QList<int> ids = addToLog(records);
    send({ { ids.last(), u"447700900123"_s } });

    TfrmSentMessages w(dm());
    QSignalSpy refreshed(&w, &TfrmSentMessages::statusesRefreshed);
    w.show();
    // Not at once: the rows in view are all final.
    EXPECT_TRUE(refreshed.isEmpty());
    // The background check finds the queued message out of view and refreshes it, which emits
    // statusesRefreshed within 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&refreshed] { return !refreshed.isEmpty(); }, 30000));
    EXPECT_FALSE(w.CheckingRecentMessages());
    EXPECT_TRUE(w.StatusPending());
    EXPECT_TRUE(w.Timer1->isActive());
    // Still queued, because the simulator clock has not moved since the send.
    EXPECT_EQ(statusTexts(w).last(), u"Message queued"_s);
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(SentMessagesTest, ColumnsShareTheGridWidth)
{
    addToLog({ { u"1"_s, u"4"_s, {} } });
    TfrmSentMessages w(dm());
    ASSERT_EQ(w.DBGrid1->model()->columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles.append(w.DBGrid1->model()->headerData(c, Qt::Horizontal).toString());
    EXPECT_EQ(titles, (QStringList { u"Sender"_s, u"To (Name)"_s, u"To (Number)"_s, u"Sent"_s }));
    // The number and the date get the larger shares; the name, rarely filled in, the smallest.
    w.DBGrid1->resize(600, 200);
    w.FormResize();
    // At 600 pixels the four widths are 120, 96, 153 and 180, which add up to 549.
    EXPECT_EQ(w.DBGrid1->columnWidth(0), 120);
    EXPECT_EQ(w.DBGrid1->columnWidth(1), 96);
    EXPECT_EQ(w.DBGrid1->columnWidth(2), 153);
    EXPECT_EQ(w.DBGrid1->columnWidth(3), 180);
    // In a narrow grid the number and the date keep the room of their whole
    // text; the name and then the sender give it up.
    w.DBGrid1->resize(300, 200);
    w.FormResize();
    EXPECT_GE(w.DBGrid1->columnWidth(2), w.ColumnTextRoom(2));
    EXPECT_GE(w.DBGrid1->columnWidth(3), w.ColumnTextRoom(3));
    EXPECT_LE(w.DBGrid1->columnWidth(1), w.DBGrid1->columnWidth(0));
    int total = 0;
    for (int c = 0; c < 4; ++c)
        total += w.DBGrid1->columnWidth(c);
    // (The grid keeps its smallest column width for the two given up.)
    const int smallest = w.DBGrid1->horizontalHeader()->minimumSectionSize();
    // The bound is the larger of 275 and the text room of the two kept columns plus two
    // minimum-width sections.
    EXPECT_LE(total, std::max(275, w.ColumnTextRoom(2) + w.ColumnTextRoom(3) + 2 * smallest));
}

} // namespace
