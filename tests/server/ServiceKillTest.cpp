// The reference service (SQLite store) killed with SIGKILL at random moments
// while several clients send batches and collect their status changes, and
// started again each time on the same database and folder. At the end every
// batch is stored once and charged once, no message is stored twice, and
// every status change has reached its client: the last status each client
// saw of a message is the service's final status, with no step missing.
//
// A few kills run under CTest; CORVANE_SERVICE_KILLS=N runs N by hand (with
// CORVANE_KILL_SEED to repeat a run) and prints the figures.
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/RpcErrors.h"
#include "tests/common/TestSupport.h"
#include "tests/kannel/ProxyClient.h"
#include "tests/server/ServerTestSupport.h"
#include "tests/server/ServiceProcess.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::server::test::ServiceProcess;
using corvane::test::ProxyClient;

namespace {

constexpr qint32 kStartingCredit = 1000000;
constexpr int kClients = 4;
constexpr int kPerBatch = 10;
constexpr int kCTestKills = 5;


// The number of message `id`: every tenth ends in 99 (routing error, 2 -> 9),
// every tenth in 98 (delivery error, 2 -> 3 -> 7), the rest are received.
QString numberOf(qint32 id)
{
    switch (id % 10) {
    case 3: return u"447700900199"_s;
    case 6: return u"447700900198"_s;
    default: return u"44770090010%1"_s.arg(id % 10);
    }
}

QList<qint32> routeOf(qint32 id)
{
    switch (id % 10) {
    case 3: return { 2, 9 };
    case 6: return { 2, 3, 7 };
    default: return { 2, 3, 4 };
    }
}

// The service's settings: an SQLite database, accounts with plenty of credit,
// the gateway simulator's times.
QString settings(const QString& database, qint64 queuedMs, qint64 deliveredMs)
{
    return u"[store]\ndatabase=%1\n\n[accounts]\npassword_hashing=minimum\nstarting_credit=%2\n\n"
           "[gateway]\nqueued_ms=%3\ndelivered_ms=%4\n"_s.arg(database)
        .arg(kStartingCredit)
        .arg(queuedMs)
        .arg(deliveredMs);
}

bool isFinal(qint32 status)
{
    return status == 4 || status == 7 || status == 9;
}

// One client of its own account: sends batches, each again after a failed
// call until it is answered (same identity, same message IDs, as the client
// does after a lost reply), and collects its status changes between them.
struct ClientRun
{
    QString user;
    QSet<qint32> accepted;
    int batches = 0;
    int resentCalls = 0;
    int resentBatches = 0; // batches sent more than once
    int statusCalls = 0;
    int failedStatusCalls = 0;
    int statusChanges = 0;
    QHash<qint32, QList<qint32>> seen; // every status of a message, in arrival order
    QStringList unexpected; // refusals that must not happen

    bool allFinal() const
    {
        for (qint32 id : accepted) {
            const QList<qint32>& s = seen.value(id);
            if (s.isEmpty() || !isFinal(s.last()))
                return false;
        }
        return true;
    }
};

bool collect(ProxyClient& client, ClientRun& run)
{
    ++run.statusCalls;
    try {
        const QList<std::pair<qint32, QString>> changes = client.statuses();
        for (const auto& [id, status] : changes)
            run.seen[id].append(status.toInt());
        run.statusChanges += int(changes.size());
        return !changes.isEmpty();
    } catch (const corvane::rpc::RemoteException& e) {
        run.unexpected.append(e.className() + u": "_s + e.serverMessage());
    } catch (const corvane::Exception&) {
    }
    ++run.failedStatusCalls;
    QThread::msleep(20);
    return true;
}

void runClient(const QUrl& url, ClientRun& run, const std::atomic<bool>& stopSending)
{
    ProxyClient client(url);
    for (int attempt = 0;; ++attempt) {
        if (attempt == 1000) {
            run.unexpected.append(u"no login"_s);
            return;
        }
        try {
            qint32 credit = 0;
            bool demo = false;
            QString serverMsg;
            if (client.login.asLoginService()->Login(run.user, u"pw"_s, credit, demo, serverMsg))
                break;
            run.unexpected.append(u"login refused"_s);
            return;
        } catch (const corvane::Exception&) {
            QThread::msleep(20);
        }
    }
    for (qint32 b = 0; !stopSending.load(); ++b) {
        QList<std::pair<qint32, QString>> batch;
        for (qint32 i = 0; i < kPerBatch; ++i) {
            const qint32 id = b * kPerBatch + i;
            batch.append({ id, numberOf(id) });
        }
        for (int attempt = 0;; ++attempt) {
            try {
                client.send(batch, u"Hello"_s);
                run.resentBatches += attempt > 0;
                break;
            } catch (const corvane::rpc::RemoteException& e) {
                run.unexpected.append(e.className() + u": "_s + e.serverMessage());
                return;
            } catch (const corvane::Exception&) {
                ++run.resentCalls; // the same batch again, as after a lost reply
                QThread::msleep(20);
            }
        }
        ++run.batches;
        for (const auto& [id, number] : batch)
            run.accepted.insert(id);
        collect(client, run);
    }
    // Every change the service makes from now on, until each message is final
    // and one more call answers nothing.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 120000) {
        if (!collect(client, run) && run.allFinal())
            return;
        QThread::msleep(20);
    }
}

// Read straight from the database file after the service has stopped.
class Database
{
public:
    explicit Database(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << qPrintable(path);
    }
    ~Database() { sqlite3_close(m_db); }

    // The rows of a query with one integer parameter, as integers.
    QList<QList<qint64>> rows(const char* sql, qint64 parameter = 0) const
    {
        QList<QList<qint64>> result;
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &q, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return result;
        }
        if (sqlite3_bind_parameter_count(q) > 0)
            sqlite3_bind_int64(q, 1, parameter);
        while (sqlite3_step(q) == SQLITE_ROW) {
            QList<qint64> row;
            for (int i = 0; i < sqlite3_column_count(q); ++i)
                row.append(sqlite3_column_int64(q, i));
            result.append(row);
        }
        sqlite3_finalize(q);
        return result;
    }
    qint64 value(const char* sql, qint64 parameter = 0) const
    {
        const QList<QList<qint64>> r = rows(sql, parameter);
        return r.isEmpty() || r.first().isEmpty() ? -1 : r.first().first();
    }
    qint64 accountOf(const QString& user) const
    {
        sqlite3_stmt* q = nullptr;
        qint64 id = -1;
        sqlite3_prepare_v2(m_db, "SELECT id FROM accounts WHERE user_name = ?1", -1, &q, nullptr);
        const QByteArray name = user.toUtf8();
        sqlite3_bind_text(q, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(q) == SQLITE_ROW)
            id = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        return id;
    }

private:
    sqlite3* m_db = nullptr;
};

// The service dies after it has handed status changes out (committed) and
// before its answer reached the client: a client with a small receive buffer
// that it does not read holds the answer back. After the restart, the same
// identity's next call gets every change.
TEST(ServiceKillTest, StatusChangesOfAnAnswerCutOffByAKill_comeAgainAfterTheRestart)
{
    RegisterCVSMSLibrary();
    constexpr int kMessages = 3000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString database = dir.filePath(u"service.db"_s);
    ServiceProcess service(dir.path(), u"service"_s, settings(database, 86400000, 0));
    ASSERT_TRUE(service.start()) << qPrintable(service.error());
    ProxyClient client(service.url());
    ASSERT_TRUE(client.signUpAndLogIn(u"zoe"_s));
    QList<std::pair<qint32, QString>> batch;
    for (qint32 id = 1; id <= kMessages; ++id)
        batch.append({ id, numberOf(id) });
    client.send(batch, u"Hello"_s);

    const QByteArray request = corvane::server::test::httpPost(
        client.message.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CheckForStatusUpdates"_s).finish());
    const int fd = corvane::server::test::loopbackSocket(service.port(), 4096);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    // Handed out: every change is marked with the call, its answer on its way.
    const auto inFlight = [&] {
        const Database db(database);
        return db.value("SELECT count(*) FROM status_events WHERE take_state = 1");
    };
    ASSERT_TRUE(corvane::server::test::waitUntil([&] { return inFlight() == kMessages; }, 20000)) << inFlight();
    service.kill();
    ASSERT_TRUE(service.waitForEnd());
    ::close(fd);
    ASSERT_TRUE(service.start()) << qPrintable(service.error());

    QSet<qint32> got;
    for (int call = 0; call < 10; ++call) {
        for (const auto& [id, status] : client.statuses()) {
            EXPECT_EQ(status, u"002"_s);
            got.insert(id);
        }
    }
    EXPECT_EQ(got.size(), kMessages);
}

TEST(ServiceKillTest, KilledAtRandomUnderLoad_everyBatchStoredAndChargedOnceAndEveryStatusChangeArrives)
{
    RegisterCVSMSLibrary();
    const int kills = corvane::test::countFromEnvironment("CORVANE_SERVICE_KILLS", kCTestKills);
    const quint32 seed = corvane::test::seedFromEnvironment("CORVANE_KILL_SEED");
    SCOPED_TRACE(u"CORVANE_KILL_SEED=%1"_s.arg(seed).toStdString());
    QRandomGenerator random(seed);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString database = dir.filePath(u"service.db"_s);
    ServiceProcess service(dir.path(), u"service"_s, settings(database, 40, 80));
    ASSERT_TRUE(service.start()) << qPrintable(service.error());

    std::vector<ClientRun> runs(kClients);
    for (int c = 0; c < kClients; ++c) {
        runs[size_t(c)].user = u"user%1"_s.arg(c);
        ProxyClient owner(service.url());
        ASSERT_TRUE(owner.signUpAndLogIn(runs[size_t(c)].user));
    }

    std::atomic<bool> stopSending { false };
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back(QThread::create(
            [&, c] { runClient(service.url(), runs[size_t(c)], stopSending); }));
        threads.back()->start();
    }

    // Kills at random moments; how many found status changes handed out
    // whose answer was not yet known to have arrived, and how many found some
    // known to have arrived but not yet acknowledged by the client's next call.
    int answersInFlight = 0;
    int answersUnacknowledged = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int k = 0; k < kills; ++k) {
        QThread::msleep(100 + random.bounded(500));
        service.kill();
        ASSERT_TRUE(service.waitForEnd()) << "the service did not end after SIGKILL";
        {
            const Database db(database);
            answersInFlight += db.value("SELECT count(*) > 0 FROM status_events WHERE take_state = 1") > 0;
            answersUnacknowledged += db.value("SELECT count(*) > 0 FROM status_events WHERE take_state = 2") > 0;
        }
        ASSERT_TRUE(service.start()) << qPrintable(service.error());
    }
    QThread::msleep(200);
    stopSending = true;
    for (auto& t : threads)
        ASSERT_TRUE(t->wait(180000));
    service.stop();

    const Database db(database);
    EXPECT_EQ(db.rows("SELECT account_id, client_msg_id FROM messages GROUP BY 1, 2 HAVING count(*) > 1").size(), 0)
        << "messages stored twice";
    int messages = 0;
    int batches = 0;
    int resent = 0;
    int resentBatches = 0;
    int changes = 0;
    int statusCalls = 0;
    int failedStatusCalls = 0;
    int lost = 0;
    for (const ClientRun& run : runs) {
        SCOPED_TRACE(run.user.toStdString());
        EXPECT_TRUE(run.unexpected.isEmpty()) << qPrintable(run.unexpected.join(u"; "_s));
        const qint64 account = db.accountOf(run.user);
        // Stored once, charged once.
        EXPECT_EQ(db.value("SELECT count(*) FROM batches WHERE account_id = ?1", account), run.batches);
        QSet<qint32> stored;
        QHash<qint32, qint32> finalStatus;
        for (const QList<qint64>& row :
            db.rows("SELECT client_msg_id, status FROM messages WHERE account_id = ?1", account)) {
            stored.insert(qint32(row[0]));
            finalStatus.insert(qint32(row[0]), qint32(row[1]));
        }
        EXPECT_EQ(stored, run.accepted);
        EXPECT_EQ(db.value("SELECT credit FROM accounts WHERE id = ?1", account), kStartingCredit - run.accepted.size());
        // Every status change reached the client: each step of the message's
        // way, in order (a change may come again), the last one the service's status.
        for (qint32 id : run.accepted) {
            const QList<qint32>& seen = run.seen.value(id);
            QList<qint32> steps;
            for (qint32 status : seen) {
                if (!steps.contains(status))
                    steps.append(status);
            }
            if (seen.isEmpty() || steps != routeOf(id) || seen.last() != finalStatus.value(id)
                || finalStatus.value(id) != routeOf(id).last()) {
                if (++lost <= 5)
                    ADD_FAILURE() << "message " << id << ": saw " << qPrintable(QDebug::toString(run.seen.value(id)))
                                  << ", the service has " << finalStatus.value(id);
            }
        }
        for (auto it = run.seen.cbegin(); it != run.seen.cend(); ++it)
            EXPECT_TRUE(run.accepted.contains(it.key())) << "a status of message " << it.key() << " never sent";
        messages += int(run.accepted.size());
        batches += run.batches;
        resent += run.resentCalls;
        resentBatches += run.resentBatches;
        changes += run.statusChanges;
        statusCalls += run.statusCalls;
        failedStatusCalls += run.failedStatusCalls;
    }
    EXPECT_EQ(lost, 0);
    std::printf("service kill loop (seed %u): %d kills in %.1f s (%d found status changes handed out and not yet "
                "settled, %d found some settled as delivered and not yet acknowledged); %d clients, %d messages in %d batches, %d batches sent again "
                "(%d calls); %d status calls (%d failed), %d status changes received; "
                "messages with a status change lost: %d, stored twice: 0 checked above\n",
        seed, kills, double(elapsed.elapsed()) / 1000, answersInFlight, answersUnacknowledged, kClients, messages,
        batches, resentBatches, resent, statusCalls, failedStatusCalls, changes, lost);
}

} // namespace
