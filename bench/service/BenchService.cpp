// Service benchmarks, run by hand. Prints, for each figure, ours, the reference
// figure and their ratio (or the target):
//
// 1. SendMsgs of 10,000 messages of 160 characters end to end to a local
//    reference service (encode, HTTP, decode, store, reply), against the floor
//    of work no service can avoid for the same rows: compressing them (zlib,
//    default level), moving the compressed bytes over a loopback TCP
//    connection, inflating them, and inserting the rows into SQLite in one
//    transaction (one prepared statement, WAL, synchronous=NORMAL, as the
//    service's store runs). Both run in alternating turns, after a few untimed
//    ones that bring the service to its steady state; the first batch after
//    the service started is printed beside it. Target ratio: at most 1.5.
// 2. CheckForStatusUpdates from 4 concurrent clients over loopback: calls per
//    second and the 99th percentile latency. Target: at least 5,000 calls/s and
//    under 10 ms.
//
// Usage: bench_service [--runs N] [--seconds S] [--json]
// --json prints a JSON list of {measure, ours, reference, ratio, unit} and the
// table on the standard error.
#include "bench/service/BenchLogin.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "server/ServiceHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sqlite3.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace corvane;

namespace {

constexpr int kBatchSize = 10000;
// Untimed turns before the timed ones (see sendMsgsFigure).
constexpr int kWarmUpTurns = 4;

// Where the table goes: the standard output, or the standard error when the
// output is the JSON list.
FILE* g_out = stdout;

struct Row
{
    const char* measure;
    double ours;
    double reference;
    const char* unit;
};
std::vector<Row> g_rows;
constexpr int kClients = 4;

// Forwards to the HTTP channel and keeps the last request's bytes.
class RecordingChannel : public rpc::Channel
{
public:
    explicit RecordingChannel(rpc::Channel& inner)
        : m_inner(inner)
    { }
    QByteArray dispatch(const QByteArray& request) override
    {
        last = request;
        return m_inner.dispatch(request);
    }
    QByteArray last;

private:
    rpc::Channel& m_inner;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A local HTTP endpoint that reads each request and discards it: the reference
// for the transport alone. Blocking sockets, one thread per connection.
class DiscardServer
{
public:
    DiscardServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accept = std::thread([this] {
            for (;;) {
                const int fd = ::accept(m_listen, nullptr, nullptr);
                if (fd < 0)
                    return;
                std::thread([fd] { serve(fd); }).detach();
            }
        });
    }
    ~DiscardServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_accept.join();
    }
    quint16 port() const { return m_port; }

private:
    static void serve(int fd)
    {
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::vector<char> buffer(1 << 16);
        std::string pending;
        for (;;) {
            std::size_t headEnd;
            while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                pending.append(buffer.data(), std::size_t(n));
            }
            std::size_t length = 0;
            const std::string head = pending.substr(0, headEnd);
            std::string lower = head;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                [](unsigned char c) { return char(std::tolower(c)); });
            if (const std::size_t at = lower.find("content-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 15));
            std::size_t have = pending.size() - (headEnd + 4);
            pending.clear();
            while (have < length) {
                const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), length - have), 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                have += std::size_t(n);
            }
            // Two bytes of body, so that a client that refuses an empty reply can be
            // measured against it too.
            static const char reply[]
                = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
            ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
        }
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_accept;
};

size_t discardOutput(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Posts the bodies in turn (the first as a warm-up) to url, `runs` times on one
// kept-alive connection; median seconds.
double curlPost(const std::string& url, const std::vector<QByteArray>& bodies, int runs)
{
    const QByteArray& body = bodies.front();
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardOutput);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_perform(curl); // warm-up: connects
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const QByteArray& next = bodies[std::size_t(i + 1) % bodies.size()];
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, next.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(next.size()));
        QElapsedTimer t;
        t.start();
        const CURLcode rc = curl_easy_perform(curl);
        times.push_back(double(t.nsecsElapsed()) / 1e9);
        if (rc != CURLE_OK)
            std::fprintf(stderr, "curl: %s\n", curl_easy_strerror(rc));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return median(times);
}

// The floor of unavoidable work for a batch's rows, in seconds: compress,
// loopback transfer, inflate, and a bare SQLite insert in one transaction.
class Floor
{
public:
    explicit Floor(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder + u"/floor.db"_s);
        sqlite3_open(path.constData(), &m_db);
        sqlite3_exec(m_db,
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE messages(id INTEGER PRIMARY KEY, "
            "batch_id INTEGER, account_id INTEGER, client_msg_id INTEGER, tel_no TEXT, body TEXT, charge INTEGER, "
            "status INTEGER, next_at_ms INTEGER)",
            nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(m_db,
            "INSERT INTO messages(batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms) "
            "VALUES(1, 1, ?1, ?2, ?3, 2, 2, 0)",
            -1, SQLITE_PREPARE_PERSISTENT, &m_insert, nullptr);
        // A loopback TCP connection, both ends in this process.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 1);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
        m_out = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_out, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        m_in = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        const int one = 1;
        ::setsockopt(m_out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Floor()
    {
        sqlite3_finalize(m_insert);
        sqlite3_close(m_db);
        ::close(m_in);
        ::close(m_out);
    }

    double run(const TMsgBatch& batch)
    {
        QElapsedTimer t;
        t.start();
        QByteArray raw;
        for (int i = 0; i < batch.MsgArray().Count(); ++i) {
            const TMsg* m = batch.MsgArray().Items(i);
            const qint32 id = m->ID;
            raw.append(reinterpret_cast<const char*>(&id), sizeof id);
            raw.append(m->TelNo.toUtf8()).append('\0').append(m->TextMsg.toUtf8()).append('\0');
        }
        uLongf packedSize = compressBound(uLong(raw.size()));
        QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
            reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()), Z_DEFAULT_COMPRESSION);
        packed.truncate(qsizetype(packedSize));

        QByteArray received(packed.size(), Qt::Uninitialized);
        std::thread sender([&] {
            qsizetype sent = 0;
            while (sent < packed.size())
                sent += ::send(m_out, packed.constData() + sent, std::size_t(packed.size() - sent), 0);
        });
        qsizetype got = 0;
        while (got < received.size())
            got += ::recv(m_in, received.data() + got, std::size_t(received.size() - got), 0);
        sender.join();

        QByteArray inflated(raw.size(), Qt::Uninitialized);
        uLongf inflatedSize = uLongf(inflated.size());
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &inflatedSize,
            reinterpret_cast<const Bytef*>(received.constData()), uLong(received.size()));

        sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const char* p = inflated.constData();
        const char* end = p + inflatedSize;
        while (p < end) {
            qint32 id = 0;
            std::memcpy(&id, p, sizeof id);
            p += sizeof id;
            const std::size_t telLength = std::strlen(p);
            const char* tel = p;
            p += telLength + 1;
            const std::size_t textLength = std::strlen(p);
            const char* text = p;
            p += textLength + 1;
            sqlite3_bind_int(m_insert, 1, id);
            sqlite3_bind_text(m_insert, 2, tel, int(telLength), SQLITE_STATIC);
            sqlite3_bind_text(m_insert, 3, text, int(textLength), SQLITE_STATIC);
            sqlite3_step(m_insert);
            sqlite3_reset(m_insert);
        }
        sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        return double(t.nsecsElapsed()) / 1e9;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    int m_in = -1;
    int m_out = -1;
};

server::ServerConfig benchConfig(const QString& folder)
{
    server::ServerConfig c;
    c.http.httpPort = 0;
    c.databasePath = folder + u"/bench.db"_s;
    c.passwordLimits = server::PasswordHasher::minimumLimits();
    c.service.startingCredit = 0;
    c.http.maxConnections = 64;
    return c;
}

struct Client
{
    explicit Client(const QUrl& url)
    {
        rpc::HttpChannelSettings settings;
        settings.targetUrl = url;
        channel.setSettings(settings);
        login = TRORemoteService(u"LoginService"_s, &message, &recorder);
        session = CoSessionService::Create(message, recorder);
    }
    void signUpAndLogIn(const QString& user) { bench::signUpAndLogIn(login, user); }

    rpc::BinMessage message;
    rpc::HttpChannel channel;
    RecordingChannel recorder { channel };
    TRORemoteService login;
    std::shared_ptr<ISessionService> session;
};

void sendMsgsFigure(int runs)
{
    QTemporaryDir dir;
    server::ServiceHost host(benchConfig(dir.path()));
    QString error;
    if (!host.start(&error))
        throw Exception(error);
    Client client(host.httpUrl());
    client.signUpAndLogIn(u"sender"_s);

    TMsgBatch batch;
    batch.From = u"Bench"_s;
    batch.DelivTime = QDateTime::currentDateTimeUtc().addDays(-1);
    const QString text(160, u'm');
    for (int i = 0; i < kBatchSize; ++i) {
        TMsg& m = batch.MsgArray().Add();
        m.ID = i + 1;
        m.TelNo = u"4477009%1"_s.arg(i, 5, 10, QChar(u'0'));
        m.TextMsg = text;
    }
    // Each turn stores two batches (over HTTP and by a direct call); libcurl
    // posts runs + 1 more below.
    host.store().addCredit(u"sender"_s, kBatchSize * (2 * (kWarmUpTurns + runs) + runs + 2), 1000000000);

    // The service answers a batch whose message IDs it has accepted before from
    // the same client without storing it again: every batch gets IDs of its
    // own, so that each is stored and charged.
    qint32 nextId = 1;
    const auto renumber = [&] {
        for (int i = 0; i < kBatchSize; ++i)
            batch.MsgArray().Items(i)->ID = nextId++;
    };
    QString serverMsg;
    Floor floor(dir.path());

    // Each turn runs, one after the other: ours end to end, the floor, and the
    // parts of ours (the client's encoding, the service's decoding, and the
    // service's whole work called without HTTP). All of them see the service in
    // the same state: a part measured in a later loop would see a warmer
    // service than the end-to-end figure did. The first turns are not timed:
    // until the database connection's page cache is full, every batch also
    // grows the process's memory, a cost a running service has long paid.
    std::vector<double> ours;
    std::vector<double> floorTimes;
    std::vector<double> encode;
    std::vector<double> decode;
    std::vector<double> dispatch;
    double firstOurs = 0;
    double firstFloor = 0;
    for (int turn = 0; turn < kWarmUpTurns + runs; ++turn) {
        const bool timed = turn >= kWarmUpTurns;
        renumber();
        QElapsedTimer t;
        t.start();
        client.session->SendMsgs(&batch, serverMsg);
        const double endToEnd = double(t.nsecsElapsed()) / 1e9;
        const double floorTime = floor.run(batch);
        if (turn == 0) {
            firstOurs = endToEnd;
            firstFloor = floorTime;
        }

        renumber();
        t.restart();
        rpc::OutgoingMessage request
            = client.message.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"SendMsgs"_s);
        rpc::writeComplex(request.writer(), &batch);
        const QByteArray bytes = request.finish();
        const double encodeTime = double(t.nsecsElapsed()) / 1e9;
        t.restart();
        {
            rpc::IncomingMessage decoded
                = rpc::IncomingMessage::decode(bytes, host.config().dispatch.message);
            const std::unique_ptr<TMsgBatch> read = rpc::readComplex<TMsgBatch>(decoded.reader());
        }
        const double decodeTime = double(t.nsecsElapsed()) / 1e9;
        t.restart();
        const server::DispatchResult result = host.dispatcher().dispatch(bytes);
        const double dispatchTime = double(t.nsecsElapsed()) / 1e9;
        if (result.httpStatus != 200)
            throw Exception(u"the service refused the batch"_s);
        if (timed) {
            ours.push_back(endToEnd);
            floorTimes.push_back(floorTime);
            encode.push_back(encodeTime);
            decode.push_back(decodeTime);
            dispatch.push_back(dispatchTime);
        }
    }
    const QByteArray requestBytes = client.recorder.last;

    // The same request posted by libcurl to the reference service: the service's
    // share of the end-to-end time, without our client's transport.
    std::vector<QByteArray> freshRequests;
    for (int i = 0; i < runs + 1; ++i) {
        renumber();
        rpc::OutgoingMessage request
            = client.message.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"SendMsgs"_s);
        rpc::writeComplex(request.writer(), &batch);
        freshRequests.push_back(request.finish());
    }
    const double curlToService = curlPost(host.httpUrl().toString().toStdString(), freshRequests, runs);

    const double reference = median(floorTimes);
    DiscardServer discard;
    const std::string discardUrl = "http://127.0.0.1:" + std::to_string(discard.port()) + "/bin";
    const double discardPost = curlPost(discardUrl, { requestBytes }, runs);

    // Our channel posting the same bytes to the same endpoint: the transport alone,
    // ours against libcurl.
    std::vector<double> transport;
    {
        rpc::HttpChannelSettings settings;
        settings.targetUrl = QUrl(QString::fromStdString(discardUrl));
        rpc::HttpChannel channel(settings);
        channel.dispatch(requestBytes); // warm-up: connects
        for (int i = 0; i < std::max(runs, 20); ++i) {
            QElapsedTimer t;
            t.start();
            channel.dispatch(requestBytes);
            transport.push_back(double(t.nsecsElapsed()) / 1e9);
        }
    }
    const double oursMedian = median(ours);
    std::fprintf(g_out, "SendMsgs of %d messages of 160 characters, end to end (request %lld bytes on the wire)\n",
        kBatchSize, static_cast<long long>(requestBytes.size()));
    std::fprintf(g_out, "  ours (encode, HTTP, decode, store, reply): %8.2f ms\n", oursMedian * 1e3);
    std::fprintf(g_out, "  reference, the floor (compress, loopback transfer, inflate, bare SQLite insert in one "
                "transaction): %8.2f ms\n",
        reference * 1e3);
    std::fprintf(g_out, "  ratio: %.2f (target at most 1.5); median of %d turns after %d untimed ones\n",
        oursMedian / reference, runs, kWarmUpTurns);
    std::fprintf(g_out, "  the first batch after the service started: ours %.2f ms, the floor %.2f ms\n",
        firstOurs * 1e3, firstFloor * 1e3);
    g_rows.push_back({ "SendMsgs of 10,000 messages end to end vs the floor (compress, loopback transfer, inflate, "
                       "bare SQLite insert in one transaction)",
        oursMedian * 1e3, reference * 1e3, "ms" });
    std::fprintf(g_out, "  libcurl posting the same request bytes to a discarding endpoint: %.2f ms; our HTTP channel: "
                "%.2f ms\n",
        discardPost * 1e3, median(transport) * 1e3);
    std::fprintf(g_out, 
        "  the same request posted by libcurl to the reference service: %.2f ms\n", curlToService * 1e3);
    std::fprintf(g_out, 
        "  of which: client encoding and compression %.2f ms; service: inflating and decoding %.2f ms,\n"
        "  all of decoding, checking, storing and replying %.2f ms\n\n",
        median(encode) * 1e3, median(decode) * 1e3, median(dispatch) * 1e3);
}

void statusFigure(double seconds)
{
    QTemporaryDir dir;
    server::ServiceHost host(benchConfig(dir.path()));
    QString error;
    if (!host.start(&error))
        throw Exception(error);
    const QUrl url = host.httpUrl();

    std::mutex mutex;
    std::vector<double> latencies;
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::atomic<long> failures = 0;
    std::vector<QThread*> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.push_back(QThread::create([&, c] {
            Client client(url);
            client.signUpAndLogIn(u"status%1"_s.arg(c));
            // A few messages whose statuses change during the run.
            host.store().addCredit(u"status%1"_s.arg(c), 100, 1000000000);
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
            std::vector<double> mine;
            mine.reserve(100000);
            ++ready;
            while (!go)
                QThread::yieldCurrentThread();
            QElapsedTimer total;
            total.start();
            while (double(total.nsecsElapsed()) / 1e9 < seconds) {
                QElapsedTimer t;
                t.start();
                try {
                    client.session->CheckForStatusUpdates();
                } catch (const std::exception&) {
                    ++failures;
                }
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        }));
        threads.back()->start();
    }
    while (ready < kClients)
        QThread::msleep(5);
    QElapsedTimer wall;
    wall.start();
    go = true;
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;

    // The service's own share of a call: dispatching the same request without HTTP.
    rpc::BinMessage probe;
    {
        Client client(url);
        client.message.setClientId(probe.clientId());
        client.signUpAndLogIn(u"probe"_s);
    }
    const QByteArray request
        = probe.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CheckForStatusUpdates"_s).finish();
    constexpr int probes = 5000;
    QElapsedTimer alone;
    alone.start();
    for (int i = 0; i < probes; ++i)
        (void)host.dispatcher().dispatch(request);
    const double serviceMicros = double(alone.nsecsElapsed()) / 1e3 / probes;
    std::sort(latencies.begin(), latencies.end());
    const double perSecond = double(latencies.size()) / elapsed;
    const double p50 = latencies[latencies.size() / 2];
    const double p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    std::fprintf(g_out, 
        "CheckForStatusUpdates from %d concurrent clients over loopback, %.1f s\n", kClients, elapsed);
    std::fprintf(g_out, "  ours: %8.0f calls/s (target at least 5000; ratio %.2f)\n", perSecond, perSecond / 5000.0);
    std::fprintf(g_out, "  latency: median %.2f ms, 99th percentile %.2f ms (target under 10 ms; ratio %.2f)\n", p50,
        p99, p99 / 10.0);
    std::fprintf(g_out, "  of which the service's own work (no HTTP, one thread): %.1f us per call\n", serviceMicros);
    g_rows.push_back({ "CheckForStatusUpdates calls per second, 4 clients, vs the target of 5,000", perSecond, 5000.0,
        "calls/s" });
    g_rows.push_back({ "CheckForStatusUpdates 99th percentile latency vs the target of 10 ms", p99, 10.0, "ms" });

    // The same calls made by libcurl from 4 threads: what the service answers when
    // the client's side costs next to nothing.
    std::vector<double> curlLatencies;
    std::vector<std::thread> curlThreads;
    const std::string target = url.toString().toStdString();
    for (int c = 0; c < kClients; ++c) {
        curlThreads.emplace_back([&, c] {
            rpc::BinMessage identity;
            {
                Client client(url);
                client.message.setClientId(identity.clientId());
                client.signUpAndLogIn(u"curl%1"_s.arg(c));
            }
            const QByteArray body
                = identity.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CheckForStatusUpdates"_s)
                      .finish();
            CURL* curl = curl_easy_init();
            curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
            curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardOutput);
            std::vector<double> mine;
            QElapsedTimer total;
            total.start();
            while (double(total.nsecsElapsed()) / 1e9 < seconds) {
                QElapsedTimer t;
                t.start();
                curl_easy_perform(curl);
                mine.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            curl_slist_free_all(headers);
            curl_easy_cleanup(curl);
            std::lock_guard lock(mutex);
            curlLatencies.insert(curlLatencies.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : curlThreads)
        t.join();
    std::sort(curlLatencies.begin(), curlLatencies.end());
    std::fprintf(g_out, "  the same calls by libcurl from %d threads: %8.0f calls/s, 99th percentile %.2f ms\n",
        kClients, double(curlLatencies.size()) / seconds,
        curlLatencies[std::min(curlLatencies.size() - 1, curlLatencies.size() * 99 / 100)]);
    if (failures)
        std::fprintf(g_out, "  failed calls: %ld\n", failures.load());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    double seconds = 5;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--runs" && i + 1 < args.size())
            runs = qMax(1, args[++i].toInt());
        else if (args[i] == u"--json")
            g_out = stderr;
        else if (args[i] == u"--seconds" && i + 1 < args.size())
            seconds = qMax(0.5, args[++i].toDouble());
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const CVSMSLibraryRegistration registration;
    try {
        sendMsgsFigure(runs);
        statusFigure(seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_service: %s\n", e.what());
        return 1;
    }
    curl_global_cleanup();
    if (g_out == stderr) {
        std::printf("[\n");
        for (std::size_t i = 0; i < g_rows.size(); ++i) {
            const Row& r = g_rows[i];
            std::printf("  {\"measure\": \"%s\", \"ours\": %.3f, \"reference\": %.3f, \"ratio\": %.3f, \"unit\": \"%s\"}%s\n",
                r.measure, r.ours, r.reference, r.ours / r.reference, r.unit, i + 1 < g_rows.size() ? "," : "");
        }
        std::printf("]\n");
    }
    return 0;
}
