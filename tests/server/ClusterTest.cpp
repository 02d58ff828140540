// Two service instances on one PostgreSQL database behind HAProxy, all on
// loopback, driven by the client's own proxies from several threads: charges,
// status changes and resent batches stay exact, one instance killed or the
// database restarted under load loses nothing and doubles nothing.
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/RpcErrors.h"
#include "server/PostgresStore.h"
#include "tests/common/TestSupport.h"
#include "tests/kannel/ProxyClient.h"
#include "tests/server/PgCluster.h"
#include "tests/server/ServiceProcess.h"

#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::server::test::PgCluster;
using corvane::server::test::ServiceProcess;
using corvane::server::test::answersOk;
using corvane::server::test::freeLoopbackPort;
using corvane::server::test::waitUntil;
using corvane::test::ProxyClient;

namespace {

// Each instance writes this value into its config as the starting credit of a new account, so the
// accepted counts and remaining credit are measured against it.
constexpr qint32 kAccountCredit = 1000;

// N instances of cvsms-server over one database and HAProxy in front.
class ServiceCluster
{
public:
    // All instances are started over the same database. Starting stops at the first one that
    // fails, with its error kept, and HAProxy is then not started. Otherwise the HAProxy template
    // gets a free loopback port and one server line per instance.
    ServiceCluster(const QString& conninfo, int instances)
    {
        for (int i = 0; i < instances; ++i) {
            m_instances.push_back(std::make_unique<ServiceProcess>(m_dir.path(), u"instance-%1"_s.arg(i),
                u"[store]\nkind=postgresql\nconninfo=%1\npool_size=16\n\n[accounts]\npassword_hashing=minimum\n"
                 "starting_credit=%2\n\n[gateway]\nqueued_ms=86400000\n"_s.arg(conninfo)
                    .arg(kAccountCredit)));
            if (!m_instances.back()->start()) {
                m_error = m_instances.back()->error();
                return;
            }
        }
        QFile templateFile(QStringLiteral(CORVANE_SOURCE_DIR "/server/haproxy/haproxy.cfg.in"));
        templateFile.open(QIODevice::ReadOnly);
        QString cfg = QString::fromUtf8(templateFile.readAll());
        m_port = freeLoopbackPort();
        QString servers;
        for (int i = 0; i < instances; ++i)
            servers += u"    server i%1 127.0.0.1:%2\n"_s.arg(i).arg(m_instances[size_t(i)]->port());
        // Each generated server line ends with its own newline, so the placeholder is replaced
        // together with the newline that follows it.
        cfg.replace(u"@LISTEN_ADDRESS@"_s, u"127.0.0.1"_s)
            .replace(u"@LISTEN_PORT@"_s, QString::number(m_port))
            .replace(u"@SERVERS@\n"_s, servers);
        QFile out(m_dir.filePath(u"haproxy.cfg"_s));
        out.open(QIODevice::WriteOnly);
        out.write(cfg.toUtf8());
        out.close();
        // The same two places are searched as the SetUp check that skips the suite.
        QString haproxy = QStandardPaths::findExecutable(u"haproxy"_s);
        if (haproxy.isEmpty())
            haproxy = QStandardPaths::findExecutable(u"haproxy"_s, { u"/usr/sbin"_s });
        m_haproxy.setProcessChannelMode(QProcess::MergedChannels);
        m_haproxy.setStandardOutputFile(m_dir.filePath(u"haproxy.log"_s));
        // -db keeps HAProxy in the foreground, so QProcess owns it and terminate stops it. Its
        // output goes to haproxy.log in the temporary directory.
        m_haproxy.start(haproxy, { u"-db"_s, u"-f"_s, out.fileName() });
        // The cluster is ready only once a call through the proxy port answers, with up to 30
        // seconds allowed.
        if (!waitUntil([&] { return answersOk(m_port); }, 30000))
            m_error = u"HAProxy did not start"_s;
    }

    // HAProxy is stopped first, then the instances are released. The directory is declared first,
    // so it is destroyed last, after every process that used it.
    ~ServiceCluster()
    {
        m_haproxy.terminate();
        m_haproxy.waitForFinished(10000);
        m_instances.clear();
    }

    const QString& error() const { return m_error; }
    // This address goes through HAProxy, while instanceUrl reaches one instance directly without
    // the proxy.
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/bin"_s.arg(m_port)); }
    QUrl instanceUrl(int i) const { return m_instances[size_t(i)]->url(); }
    // May be called from any thread.
    void kill(int i) { m_instances[size_t(i)]->kill(); }

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ServiceProcess>> m_instances;
    QProcess m_haproxy;
    quint16 m_port = 0;
    QString m_error;
};

// Sends one-message batches from several clients (threads) of one account,
// each sending its batch again after a failed call until it gets an answer,
// as the client does after a lost reply. Returns the accepted message IDs.
struct LoadResult
{
    QSet<qint32> accepted;
    // This counts calls that failed for any reason other than a refusal for lack of credit.
    int failedCalls = 0;
    QStringList failures;
};

// Each thread is one client. It tries to log in up to 200 times, pausing 50 ms after an exception.
// It then sends perClient one-message batches, retrying each one up to 600 times. A remote
// ESendMsgFailure ends that message without counting it as failed. Progress runs on the worker
// threads after every message, accepted or not, with a count shared by all of them.
LoadResult sendLoad(const QUrl& url, const QString& user, int clients, int perClient,
    const std::function<void(int sent)>& progress = {})
{
    LoadResult result;
    QMutex mutex;
    std::atomic<int> sent { 0 };
    std::vector<QThread*> threads;
    for (int c = 0; c < clients; ++c) {
        threads.push_back(QThread::create([&, c] {
            ProxyClient client(url);
            for (int attempt = 0; attempt < 200; ++attempt) {
                try {
                    qint32 credit = 0;
                    bool demo = false;
                    QString serverMsg;
                    if (client.login.asLoginService()->Login(user, u"pw"_s, credit, demo, serverMsg))
                        break;
                } catch (const corvane::Exception&) {
                    QThread::msleep(50);
                }
            }
            for (int i = 0; i < perClient; ++i) {
                // IDs stay distinct across clients while perClient is below 100000. For example,
                // client 3, message 7 gets 300007.
                const qint32 id = c * 100000 + i;
                for (int attempt = 0; attempt < 600; ++attempt) {
                    try {
                        // The ID is inserted only after the call returns. A retry resends the same
                        // ID, so a message charged twice would show up as extra stored statuses
                        // rather than extra accepted IDs.
                        client.send({ { id, u"447700900123"_s } }, u"Hello"_s);
                        QMutexLocker lock(&mutex);
                        result.accepted.insert(id);
                        break;
                    } catch (const corvane::rpc::RemoteException& e) {
                        if (e.className() == u"ESendMsgFailure"_s)
                            break; // refused: the credit is used up
                        QMutexLocker lock(&mutex);
                        ++result.failedCalls;
                        result.failures.append(e.serverMessage());
                    } catch (const corvane::Exception& e) {
                        QMutexLocker lock(&mutex);
                        ++result.failedCalls;
                        result.failures.append(e.message());
                    }
                    QThread::msleep(50); // the same batch again, as after a lost reply
                }
                if (progress)
                    progress(++sent);
            }
        }));
        threads.back()->start();
    }
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    return result;
}

// Every status change of the account, drained by one client.
QList<qint32> drainStatuses(const QUrl& url, const QString& user)
{
    ProxyClient client(url);
    qint32 credit = 0;
    bool demo = false;
    QString serverMsg;
    client.login.asLoginService()->Login(user, u"pw"_s, credit, demo, serverMsg);
    QList<qint32> ids;
    for (;;) {
        const QList<std::pair<qint32, QString>> some = client.statuses();
        if (some.isEmpty())
            return ids;
        for (const auto& [id, status] : some)
            ids.append(id);
    }
}

qint32 creditOf(const QUrl& url, const QString& user)
{
    ProxyClient client(url);
    qint32 credit = -1;
    bool demo = false;
    QString serverMsg;
    // The credit is the value reported at login. It stays -1 if Login never sets it.
    client.login.asLoginService()->Login(user, u"pw"_s, credit, demo, serverMsg);
    return credit;
}

class ClusterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterCVSMSLibrary(); }

    // Each test gets a new database. The schema is made before the two instances start, and the
    // account "zoe" is created through the proxy.
    void SetUp() override
    {
        if (!PgCluster::shared())
            GTEST_SKIP() << "PostgreSQL cannot run here: " << qPrintable(PgCluster::why());
        if (QStandardPaths::findExecutable(u"haproxy"_s).isEmpty()
            && QStandardPaths::findExecutable(u"haproxy"_s, { u"/usr/sbin"_s }).isEmpty())
            GTEST_SKIP() << "HAProxy is not installed: ./dev.sh deps installs it";
        conninfo = PgCluster::shared()->createDatabase();
        PostgresStore schema(conninfo); // made once, before the instances race for it
        cluster = std::make_unique<ServiceCluster>(conninfo, 2);
        ASSERT_TRUE(cluster->error().isEmpty()) << qPrintable(cluster->error());
        ProxyClient owner(cluster->url());
        ASSERT_TRUE(owner.signUpAndLogIn(u"zoe"_s));
    }

    QString conninfo;
    std::unique_ptr<ServiceCluster> cluster;
};

TEST_F(ClusterTest, chargesExactlyTheCreditFromEightClientsAndStoresOnlyTheAcceptedMessages)
{
    // Eight clients sending 200 messages each make 1600 attempts against 1000 credit. Exactly 1000
    // must be accepted, the rest refused, and the credit must end at 0.
    const LoadResult load = sendLoad(cluster->url(), u"zoe"_s, 8, 200);
    EXPECT_EQ(load.failedCalls, 0) << qPrintable(load.failures.join(u"; "_s));
    EXPECT_EQ(load.accepted.size(), kAccountCredit);
    EXPECT_EQ(creditOf(cluster->url(), u"zoe"_s), 0);
    const QList<qint32> stored = drainStatuses(cluster->url(), u"zoe"_s);
    EXPECT_EQ(stored.size(), kAccountCredit);
    EXPECT_EQ(QSet<qint32>(stored.begin(), stored.end()), load.accepted);
}

TEST_F(ClusterTest, statusChangesReachTheClientsExactlyOnce)
{
    constexpr int kBatches = 30;
    constexpr int kPerBatch = 1000;
    // Credit is added for the 30 × 1000 = 30000 messages the producer sends.
    ASSERT_TRUE(PostgresStore(conninfo).addCredit(u"zoe"_s, kBatches * kPerBatch, 1000000000));
    std::atomic<bool> produced { false };
    // Every taker logs in before the first batch: a login hands out again
    // what other identities took (a client started again), which would
    // give some changes twice.
    std::atomic<int> loggedIn { 0 };
    QMutex mutex;
    QList<qint32> seen;
    std::vector<QThread*> threads;
    threads.push_back(QThread::create([&] {
        ProxyClient producer(cluster->url());
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
        producer.login.asLoginService()->Login(u"zoe"_s, u"pw"_s, credit, demo, serverMsg);
        // The producer waits until all eight takers have logged in.
        while (loggedIn.load() < 8)
            QThread::msleep(10);
        for (int b = 0; b < kBatches; ++b) {
            QList<std::pair<qint32, QString>> batch;
            for (int i = 0; i < kPerBatch; ++i)
                batch.append({ b * kPerBatch + i, u"447700900123"_s });
            producer.send(batch, u"Hello"_s);
        }
        produced = true;
    }));
    for (int c = 0; c < 8; ++c) {
        threads.push_back(QThread::create([&] {
            ProxyClient taker(cluster->url());
            qint32 credit = 0;
            bool demo = false;
            QString serverMsg;
            taker.login.asLoginService()->Login(u"zoe"_s, u"pw"_s, credit, demo, serverMsg);
            ++loggedIn;
            for (;;) {
                // `produced` is read before the poll. So an empty poll that started after
                // production ended really means nothing is left. Reading it after the poll could
                // end a taker while a last batch's changes were still unread.
                const bool last = produced.load();
                const QList<std::pair<qint32, QString>> some = taker.statuses();
                QMutexLocker lock(&mutex);
                for (const auto& [id, status] : some)
                    seen.append(id);
                if (some.isEmpty() && last)
                    return;
            }
        }));
    }
    for (QThread* t : threads)
        t->start();
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    // The total count catches changes handed out twice, and the distinct count catches changes
    // that were lost.
    EXPECT_EQ(seen.size(), kBatches * kPerBatch);
    EXPECT_EQ(QSet<qint32>(seen.begin(), seen.end()).size(), kBatches * kPerBatch);
}

// The reply from instance 0 is treated as lost. The same client ID sends the identical batch to
// instance 1, which must return the same credit without charging again.
TEST_F(ClusterTest, aBatchResentThroughTheOtherInstanceAfterALostReplyIsChargedOnce)
{
    ProxyClient first(cluster->instanceUrl(0));
    qint32 credit = 0;
    bool demo = false;
    QString serverMsg;
    ASSERT_TRUE(first.login.asLoginService()->Login(u"zoe"_s, u"pw"_s, credit, demo, serverMsg));
    const QList<std::pair<qint32, QString>> batch { { 1, u"447700900123"_s }, { 2, u"447700900124"_s } };
    EXPECT_EQ(first.send(batch, u"Hello"_s), kAccountCredit - 2);
    // The same client (identity) sends the batch again, now reaching the other instance.
    ProxyClient again(cluster->instanceUrl(1));
    again.message.setClientId(first.message.clientId());
    EXPECT_EQ(again.send(batch, u"Hello"_s), kAccountCredit - 2);
    EXPECT_EQ(creditOf(cluster->url(), u"zoe"_s), kAccountCredit - 2);
    EXPECT_EQ(drainStatuses(cluster->url(), u"zoe"_s).size(), 2);
}

TEST_F(ClusterTest, oneInstanceKilledUnderLoad_theOtherServesAndNothingIsLostOrDoubled)
{
    std::atomic<bool> killed { false };
    // When the shared count first reaches 150 of the 640 messages, instance 0 is killed. The
    // exchange makes sure only one thread does it. All 640 must still be accepted once, leaving
    // 1000 − 640 = 360 credit.
    const LoadResult load = sendLoad(cluster->url(), u"zoe"_s, 8, 80, [&](int sent) {
        if (sent == 150 && !killed.exchange(true))
            cluster->kill(0);
    });
    ASSERT_TRUE(killed.load());
    EXPECT_EQ(load.accepted.size(), 8 * 80);
    EXPECT_EQ(creditOf(cluster->url(), u"zoe"_s), kAccountCredit - 8 * 80);
    const QList<qint32> stored = drainStatuses(cluster->url(), u"zoe"_s);
    EXPECT_EQ(stored.size(), 8 * 80);
    EXPECT_EQ(QSet<qint32>(stored.begin(), stored.end()), load.accepted);
}

TEST_F(ClusterTest, theDatabaseRestartedUnderLoad_callsFailWithTheServicesErrorThenSucceed)
{
    std::atomic<bool> restarted { false };
    // The restart runs inside one client's progress call, so that client is blocked while the
    // others keep calling. The calls that fail in the gap must carry the service's error, and
    // every message must still be accepted exactly once.
    const LoadResult load = sendLoad(cluster->url(), u"zoe"_s, 8, 80, [&](int sent) {
        if (sent == 150 && !restarted.exchange(true)) {
            ASSERT_TRUE(PgCluster::shared()->stop());
            QThread::msleep(1500);
            ASSERT_TRUE(PgCluster::shared()->start());
        }
    });
    ASSERT_TRUE(restarted.load());
    EXPECT_GT(load.failedCalls, 0);
    EXPECT_TRUE(load.failures.join(u"\n"_s).contains(u"could not complete the call"_s))
        << qPrintable(load.failures.join(u"\n"_s));
    EXPECT_EQ(load.accepted.size(), 8 * 80);
    EXPECT_EQ(creditOf(cluster->url(), u"zoe"_s), kAccountCredit - 8 * 80);
    const QList<qint32> stored = drainStatuses(cluster->url(), u"zoe"_s);
    EXPECT_EQ(stored.size(), 8 * 80);
    EXPECT_EQ(QSet<qint32>(stored.begin(), stored.end()), load.accepted);
}

} // namespace
