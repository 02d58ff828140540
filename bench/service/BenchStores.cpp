// Store benchmarks, run by hand: the reference service on PostgreSQL against
// the same service on SQLite, and two instances sharing one PostgreSQL
// database against one instance. Each figure is a median over alternating
// turns of both sides.
//
// 1. SendMsgs of 10,000 messages from one client, a few batches in a row (one
//    batch takes a fraction of a second, too short to time on a shared
//    machine): messages per second, one instance on PostgreSQL against one on
//    SQLite. Target: at least 0.5.
// 2. CheckForStatusUpdates from 8 clients, each after 20 calls to warm up:
//    calls per second and the 99th percentile latency, PostgreSQL against
//    SQLite. Target: p99 under 10 ms.
// 3. Two instances on PostgreSQL against one: SendMsgs messages per second
//    from 2 clients, and status calls per second from 8 clients (spread over
//    the instances as a balancer would). Target: at least 1.5.
//
// The bench prints the processor time the bench's own PostgreSQL server, each
// instance (the threads serving its requests; SQLite works inside them) and
// the clients used while the figures were taken, as cores busy on average,
// sends and status calls apart, with the database's processor time per
// 10,000 messages sent, and the machine's load average.
//
// Both stores are tuned alike: SQLite in WAL mode with synchronous=NORMAL (no
// sync at each commit), PostgreSQL (a throwaway cluster on loopback) with
// fsync off; the PostgreSQL store keeps 16 connections per instance.
//
// Usage: bench_stores [--runs N] [--batches N] [--seconds S] [--json]
#include "bench/service/BenchLogin.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "server/ServiceHost.h"
#include "tests/server/PgCluster.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane;

namespace {

constexpr int kBatchSize = 10000;
constexpr int kStatusClients = 8;
constexpr int kWarmUpCalls = 20;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// CPU seconds used so far by the bench's PostgreSQL server: its main process
// and its children (backends and helpers), with those of the children that
// have ended (counted in the main process, which waited for them). Other
// clusters on the machine are not counted.
double postgresCpuSeconds(qint64 serverPid)
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    double total = 0;
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_s + pid + u"/stat"_s);
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() <= 14 || (pid.toLongLong() != serverPid && fields[1].toLongLong() != serverPid))
            continue;
        total += double(fields[11].toLongLong() + fields[12].toLongLong() + fields[13].toLongLong()
                     + fields[14].toLongLong())
            / double(ticks);
    }
    return total;
}

struct Client
{
    explicit Client(const QUrl& url)
    {
        rpc::HttpChannelSettings settings;
        settings.targetUrl = url;
        settings.receiveTimeoutMs = 120000;
        channel.setSettings(settings);
        login = TRORemoteService(u"LoginService"_s, &message, &channel);
        session = CoSessionService::Create(message, channel);
    }
    void signUpAndLogIn(const QString& user) { bench::signUpAndLogIn(login, user); }

    rpc::BinMessage message;
    rpc::HttpChannel channel;
    TRORemoteService login;
    std::shared_ptr<ISessionService> session;
};

double processCpuSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Processor time used during the timed parts of a set-up's runs.
struct CpuUse
{
    double wall = 0;
    double database = 0;
    std::vector<double> instances;
    double process = 0; // the instances and the clients
    double messages = 0; // sent while timed

    CpuUse& operator+=(const CpuUse& other)
    {
        wall += other.wall;
        messages += other.messages;
        database += other.database;
        process += other.process;
        instances.resize(std::max(instances.size(), other.instances.size()));
        for (std::size_t i = 0; i < other.instances.size(); ++i)
            instances[i] += other.instances[i];
        return *this;
    }
    // "database 0.52, instance 1 0.61, instance 2 0.58, clients 0.40" (cores)
    std::string cores() const
    {
        if (wall <= 0)
            return "-";
        double served = 0;
        QString text = u"database %1"_s.arg(database / wall, 0, 'f', 2);
        for (std::size_t i = 0; i < instances.size(); ++i) {
            text += u", instance %1 %2"_s.arg(i + 1).arg(instances[i] / wall, 0, 'f', 2);
            served += instances[i];
        }
        text += u", clients %1"_s.arg((process - served) / wall, 0, 'f', 2);
        if (messages > 0 && database > 0)
            text += u"; database %1 ms per 10,000 messages"_s.arg(database * 1000 * kBatchSize / messages, 0, 'f', 0);
        return text.toStdString();
    }
};

// N service instances (in this process, each with its own store and
// connections) over one database.
class Setup
{
public:
    Setup(server::StoreKind kind, int instances, const QString& conninfo, qint64 serverPid)
        : m_serverPid(serverPid)
    {
        for (int i = 0; i < instances; ++i) {
            server::ServerConfig c;
            c.http.httpPort = 0;
            c.http.maxConnections = 256;
            c.http.maxConnectionsPerAddress = 256;
            c.storeKind = kind;
            c.databasePath = m_dir.path() + u"/bench.db"_s;
            c.storeConninfo = conninfo;
            c.storePoolSize = 16;
            c.passwordLimits = server::PasswordHasher::minimumLimits();
            c.service.startingCredit = 0;
            m_hosts.push_back(std::make_unique<server::ServiceHost>(c));
            QString error;
            if (!m_hosts.back()->start(&error))
                throw Exception(error);
        }
    }
    QUrl url(int i) const { return m_hosts[std::size_t(i) % m_hosts.size()]->httpUrl(); }
    server::Store& store() { return m_hosts.front()->store(); }

    // Marks the start of a timed part.
    void startTiming()
    {
        m_start = snapshot();
        m_wall.start();
    }
    // Adds the processor time used since startTiming() to sendCpu() (when
    // messages were sent) or statusCpu().
    void stopTiming(double messagesSent = 0)
    {
        CpuUse now = snapshot();
        now.wall = double(m_wall.nsecsElapsed()) / 1e9;
        now.database -= m_start.database;
        now.process -= m_start.process;
        for (std::size_t i = 0; i < now.instances.size(); ++i)
            now.instances[i] -= m_start.instances[i];
        now.messages = messagesSent;
        (messagesSent > 0 ? m_sendCpu : m_statusCpu) += now;
    }
    const CpuUse& sendCpu() const { return m_sendCpu; }
    const CpuUse& statusCpu() const { return m_statusCpu; }

private:
    CpuUse snapshot() const
    {
        CpuUse use;
        use.database = m_serverPid ? postgresCpuSeconds(m_serverPid) : 0;
        use.process = processCpuSeconds();
        for (const auto& host : m_hosts)
            use.instances.push_back(host->cpuSeconds());
        return use;
    }

    qint64 m_serverPid;
    CpuUse m_start;
    CpuUse m_sendCpu;
    CpuUse m_statusCpu;
    QElapsedTimer m_wall;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<server::ServiceHost>> m_hosts;
};

std::atomic<int> g_users { 0 };

// Messages per second of `senders` clients each sending `runs` batches.
double sendRate(Setup& setup, int senders, int runs)
{
    std::vector<QThread*> threads;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    for (int s = 0; s < senders; ++s) {
        threads.push_back(QThread::create([&, s] {
            Client client(setup.url(s));
            const QString user = u"sender%1"_s.arg(++g_users);
            client.signUpAndLogIn(user);
            setup.store().addCredit(user, kBatchSize * runs, 1000000000);
            TMsgBatch batch;
            batch.From = u"Bench"_s;
            batch.DelivTime = QDateTime::currentDateTimeUtc().addDays(-1);
            const QString text(160, u'm');
            for (int i = 0; i < kBatchSize; ++i) {
                TMsg& m = batch.MsgArray().Add();
                m.TelNo = u"4477009%1"_s.arg(i, 5, 10, QChar(u'0'));
                m.TextMsg = text;
            }
            ++ready;
            while (!go)
                QThread::yieldCurrentThread();
            QString serverMsg;
            for (int r = 0; r < runs; ++r) {
                for (int i = 0; i < kBatchSize; ++i)
                    batch.MsgArray().Items(i)->ID = r * kBatchSize + i + 1;
                client.session->SendMsgs(&batch, serverMsg);
            }
        }));
        threads.back()->start();
    }
    while (ready < senders)
        QThread::msleep(5);
    setup.startTiming();
    QElapsedTimer wall;
    wall.start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    setup.stopTiming(double(senders) * runs * kBatchSize);
    return double(senders) * runs * kBatchSize / elapsed;
}

struct StatusFigures
{
    double callsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

StatusFigures statusRate(Setup& setup, double seconds)
{
    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<QThread*> threads;
    for (int c = 0; c < kStatusClients; ++c) {
        threads.push_back(QThread::create([&, c] {
            Client client(setup.url(c));
            const QString user = u"status%1"_s.arg(++g_users);
            client.signUpAndLogIn(user);
            setup.store().addCredit(user, 100, 1000000000);
            TMsgBatch batch;
            batch.From = u"Bench"_s;
            batch.DelivTime = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < 20; ++i) {
                TMsg& m = batch.MsgArray().Add();
                m.ID = i + 1;
                m.TelNo = u"447700900%1"_s.arg(i + 100);
                m.TextMsg = u"status bench"_s;
            }
            QString serverMsg;
            client.session->SendMsgs(&batch, serverMsg);
            // Warmed up, as a service under steady load is: the instance's
            // connections are open and their statements prepared.
            for (int i = 0; i < kWarmUpCalls; ++i)
                client.session->CheckForStatusUpdates();
            std::vector<double> mine;
            ++ready;
            while (!go)
                QThread::yieldCurrentThread();
            QElapsedTimer total;
            total.start();
            while (double(total.nsecsElapsed()) / 1e9 < seconds) {
                QElapsedTimer t;
                t.start();
                client.session->CheckForStatusUpdates();
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        }));
        threads.back()->start();
    }
    while (ready < kStatusClients)
        QThread::msleep(5);
    setup.startTiming();
    QElapsedTimer wall;
    wall.start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    setup.stopTiming();
    std::sort(latencies.begin(), latencies.end());
    return StatusFigures { double(latencies.size()) / (double(wall.nsecsElapsed()) / 1e9),
        latencies[latencies.size() / 2], latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] };
}

struct Row
{
    const char* measure;
    double ours;
    double reference;
    const char* unit;
    const char* note;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 3;
    int batches = 5;
    double seconds = 3;
    bool json = false;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == u"--batches" && i + 1 < args.size())
            batches = qMax(1, args[++i].toInt());
        else if (args[i] == u"--seconds" && i + 1 < args.size())
            seconds = qMax(0.5, args[++i].toDouble());
        else if (args[i] == u"--json")
            json = true;
    }
    const CVSMSLibraryRegistration registration;
    server::test::PgCluster* cluster = server::test::PgCluster::shared();
    if (!cluster) {
        std::fprintf(stderr, "bench_stores: PostgreSQL cannot run here: %s\n", qPrintable(server::test::PgCluster::why()));
        return 1;
    }
    try {
        std::vector<double> sqliteSend, pgSend, oneSend, twoSend;
        std::vector<double> sqliteCalls, pgCalls, sqliteP50, pgP50, sqliteP99, pgP99, oneCalls, twoCalls;
        CpuUse sqliteSendCpu, pgSendCpu, oneSendCpu, twoSendCpu, sqliteStatusCpu, pgStatusCpu, oneStatusCpu, twoStatusCpu;
        const auto runSqlite = [&] {
            Setup sqlite(server::StoreKind::Sqlite, 1, {}, 0);
            sqliteSend.push_back(sendRate(sqlite, 1, batches));
            const StatusFigures s = statusRate(sqlite, seconds);
            sqliteCalls.push_back(s.callsPerSecond);
            sqliteP50.push_back(s.p50Ms);
            sqliteP99.push_back(s.p99Ms);
            sqliteSendCpu += sqlite.sendCpu();
            sqliteStatusCpu += sqlite.statusCpu();
        };
        const auto runPostgres = [&] {
            Setup pg(server::StoreKind::Postgresql, 1, cluster->createDatabase(), cluster->serverPid());
            pgSend.push_back(sendRate(pg, 1, batches));
            const StatusFigures s = statusRate(pg, seconds);
            pgCalls.push_back(s.callsPerSecond);
            pgP50.push_back(s.p50Ms);
            pgP99.push_back(s.p99Ms);
            pgSendCpu += pg.sendCpu();
            pgStatusCpu += pg.statusCpu();
        };
        // The scale-up: 2 senders, then 8 status clients, on a fresh database.
        const auto runInstances = [&](int instances, std::vector<double>& send, std::vector<double>& calls,
                                      CpuUse& sendCpu, CpuUse& statusCpu) {
            Setup setup(server::StoreKind::Postgresql, instances, cluster->createDatabase(), cluster->serverPid());
            send.push_back(sendRate(setup, 2, batches));
            calls.push_back(statusRate(setup, seconds).callsPerSecond);
            sendCpu += setup.sendCpu();
            statusCpu += setup.statusCpu();
        };
        for (int turn = 0; turn < runs; ++turn) {
            // The sides take turns at going first.
            if (turn % 2 == 0) {
                runSqlite();
                runPostgres();
                runInstances(1, oneSend, oneCalls, oneSendCpu, oneStatusCpu);
                runInstances(2, twoSend, twoCalls, twoSendCpu, twoStatusCpu);
            } else {
                runPostgres();
                runSqlite();
                runInstances(2, twoSend, twoCalls, twoSendCpu, twoStatusCpu);
                runInstances(1, oneSend, oneCalls, oneSendCpu, oneStatusCpu);
            }
        }
        const Row rows[] = {
            { "SendMsgs 10,000 messages, 1 instance: PostgreSQL vs SQLite", median(pgSend), median(sqliteSend),
                "messages/s", "target ratio >= 0.5" },
            { "status calls from 8 clients, 1 instance: PostgreSQL vs SQLite", median(pgCalls), median(sqliteCalls),
                "calls/s", "" },
            { "status call p50, 8 clients: PostgreSQL vs SQLite", median(pgP50), median(sqliteP50), "ms", "" },
            { "status call p99, 8 clients: PostgreSQL vs SQLite", median(pgP99), median(sqliteP99), "ms",
                "target PostgreSQL under 10 ms" },
            { "SendMsgs 10,000 messages from 2 clients: 2 instances vs 1 (PostgreSQL)", median(twoSend),
                median(oneSend), "messages/s", "target ratio >= 1.5" },
            { "status calls from 8 clients: 2 instances vs 1 (PostgreSQL)", median(twoCalls), median(oneCalls),
                "calls/s", "target ratio >= 1.5" },
        };
        const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (json) {
            std::printf("[\n");
            for (std::size_t i = 0; i < std::size(rows); ++i)
                std::printf("  {\"measure\": \"%s\", \"ours\": %.3f, \"reference\": %.3f, \"ratio\": %.3f, "
                            "\"unit\": \"%s\"}%s\n",
                    rows[i].measure, rows[i].ours, rows[i].reference, rows[i].ours / rows[i].reference,
                    rows[i].unit, i + 1 < std::size(rows) ? "," : "");
            std::printf("]\n");
        } else {
            std::printf("Reference service: PostgreSQL against SQLite, and 2 instances against 1 (median of %d "
                        "alternating turns; %d batches per send figure; status calls after %d warm-up calls per client)\n",
                runs, batches, kWarmUpCalls);
            std::printf("%-72s %12s %12s %7s  %s\n", "measure", "ours", "reference", "ratio", "unit");
            for (const Row& r : rows)
                std::printf("%-72s %12.1f %12.1f %7.2f  %s  %s\n", r.measure, r.ours, r.reference,
                    r.ours / r.reference, r.unit, r.note);
        }
        // Where the processor time went while the figures were taken.
        std::FILE* out = json ? stderr : stdout;
        std::fprintf(out, "This machine has %ld cores. Cores busy on average during the timed parts:\n", cores);
        const std::pair<const char*, const CpuUse*> uses[] = {
            { "SendMsgs, SQLite", &sqliteSendCpu },
            { "SendMsgs, PostgreSQL", &pgSendCpu },
            { "SendMsgs, scale-up, 1 instance", &oneSendCpu },
            { "SendMsgs, scale-up, 2 instances", &twoSendCpu },
            { "status calls, SQLite", &sqliteStatusCpu },
            { "status calls, PostgreSQL", &pgStatusCpu },
            { "status calls, scale-up, 1 instance", &oneStatusCpu },
            { "status calls, scale-up, 2 instances", &twoStatusCpu },
        };
        for (const auto& [name, use] : uses)
            std::fprintf(out, "  %-38s %s\n", name, use->cores().c_str());
        QFile load(u"/proc/loadavg"_s);
        if (load.open(QIODevice::ReadOnly))
            std::fprintf(out, "Load average (1, 5, 15 minutes) at the end: %s\n",
                load.readAll().split(' ').mid(0, 3).join(' ').constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stores: %s\n", e.what());
        return 1;
    }
    return 0;
}
