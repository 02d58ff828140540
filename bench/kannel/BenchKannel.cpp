// Delivery through Kannel, run by hand. Sends 1,000 messages through the whole
// chain on loopback (client proxies -> reference service -> smsbox -> bearerbox
// -> test SMS centre -> delivery reports -> service) and prints messages per
// second for sending (all taken by the SMS centre) and for the final status
// (all "Received by recipient" in the service).
//
// Reference: the same 1,000 messages given to smsbox's sendsms directly by a
// bare libcurl client with the same parallelism (keep-alive connections, one
// per thread), with delivery reports to a bare HTTP endpoint that only counts
// them. Target: ours / reference >= 0.8 for both.
//
// Usage: bench_kannel [--messages N] [--parallel P] [--runs R] [--json]
#include "tests/kannel/KannelChain.h"
#include "tests/kannel/ProxyClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <curl/curl.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using corvane::test::KannelChain;

namespace {

// Hands accepted connections over as descriptors, for threads of their own.
class DescriptorServer : public QTcpServer
{
public:
    // Descriptors accepted since the acceptor thread last cleared the list; only that thread reads
    // or changes it.
    std::vector<qintptr> pending;

protected:
    // A QTcpSocket belongs to the thread that made it, so the bare descriptor is kept and each
    // session thread makes its own socket from it in serve().
    void incomingConnection(qintptr descriptor) override { pending.push_back(descriptor); }
};

// Counts delivery reports of type 1; answers every GET with 200, keep-alive.
class ReportCounter
{
public:
    // The acceptor thread listens on a port the system picks and publishes it through bound: -1
    // while it starts, 0 if listen failed, else the port. The constructor spins until the value
    // changes, so port() is set once it returns.
    ReportCounter()
    {
        std::atomic<int> bound = -1;
        m_acceptor = std::thread([this, &bound] {
            DescriptorServer server;
            bound = server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
            while (!m_stop) {
                // The 20 ms wait bounds how long the loop takes to notice m_stop; each new
                // connection gets a thread of its own running serve().
                server.waitForNewConnection(20);
                for (const qintptr fd : server.pending)
                    m_sessions.emplace_back([this, fd] { serve(fd); });
                server.pending.clear();
            }
        });
        while (bound < 0)
            std::this_thread::yield();
        m_port = quint16(bound.load());
    }
    // Joins the acceptor first, since it alone adds to m_sessions; each session sees m_stop within
    // its 50 ms read wait and returns.
    ~ReportCounter()
    {
        m_stop = true;
        m_acceptor.join();
        for (std::thread& t : m_sessions)
            t.join();
    }
    quint16 port() const { return m_port; }
    // Reports of type 1 counted so far, read from other threads while sessions add to it.
    int received() const { return m_received; }

private:
    // Serves one keep-alive connection until it closes or m_stop is set.
    void serve(qintptr fd)
    {
        QTcpSocket socket;
        socket.setSocketDescriptor(fd);
        QByteArray buffer;
        while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
            // The 50 ms wait keeps the loop checking m_stop; bytes already buffered are read even
            // when the wait reports none.
            if (!socket.waitForReadyRead(50) && socket.bytesAvailable() == 0)
                continue;
            buffer += socket.readAll();
            qsizetype end;
            // Splits requests at the blank line ending each header; the GETs carry no body, so the
            // header is the whole request. Requests read together are answered in turn, and a
            // partial one stays in buffer for the rest.
            while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = buffer.left(end);
                buffer.remove(0, end + 4);
                // Kannel puts the report type where the dlr-url has %d, 1 meaning delivered to the
                // phone; the trailing space or & keeps type=16 from matching. Example: GET
                // /dlr?m=7&type=1 HTTP/1.1 counts, type=8 does not.
                if (head.contains("type=1 ") || head.contains("type=1&"))
                    ++m_received;
                // A Content-Length of 3 covers "OK\n" exactly, so the client can reuse the
                // connection for the next report.
                socket.write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\nOK\n");
                socket.flush();
            }
        }
    }

    std::atomic<bool> m_stop = false;
    std::atomic<int> m_received = 0;
    quint16 m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_sessions;
};

// libcurl write callback: reporting every byte as taken keeps the transfer going while the reply
// is thrown away.
std::size_t discard(char*, std::size_t size, std::size_t count, void*)
{
    return size * count;
}

// Seconds from the start of sending to every message taken by the SMS centre, and to every final
// status.
struct Figures
{
    double sendSeconds = 0;
    double finalSeconds = 0;
};

// Polls done every 2 ms; returns false once timeoutMs, two minutes by default, has passed without
// it holding.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Numbers that end in 1: the test SMS centre delivers them all.
QString number(int run, int i, bool reference)
{
    // Example: run 2, message 37, not the reference, gives 44, 7, 002, 00037 and 1, that is
    // 447002000371; the 8 or 7 keeps the two sides' numbers apart and the run part keeps runs
    // apart.
    return u"44%1%2%3"_s.arg(reference ? 8 : 7).arg(run, 3, 10, QChar(u'0')).arg(i, 5, 10, QChar(u'0'))
        + u"1"_s;
}

// Posts each message to sendsms with dlr-mask=31, asking for every report type, and a dlr-url
// pointing at this call's ReportCounter with the message index.
Figures reference(KannelChain& chain, int messages, int parallel, int run)
{
    ReportCounter counter;
    const QByteArray base = chain.sendsmsUrl().toEncoded()
        + "?username=" + QUrl::toPercentEncoding(chain.sendsmsUser())
        + "&password=" + QUrl::toPercentEncoding(chain.sendsmsPassword())
        + "&from=Bench&charset=UTF-8&dlr-mask=31&text=" + QUrl::toPercentEncoding(u"Benchmark message"_s);
    // The SMS centre's count grows over the whole program, so each call measures from its own
    // starting value.
    const int acceptedBefore = chain.smsc().acceptedCount();
    // The threads take message indexes from this counter, so each index is sent once, by whichever
    // thread is free.
    std::atomic<int> next = 0;
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int p = 0; p < parallel; ++p) {
        threads.emplace_back([&] {
            // One easy handle per thread, reused for all its requests, so libcurl keeps its
            // connection alive; NOSIGNAL lets libcurl run in several threads.
            CURL* curl = curl_easy_init();
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
            curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
            for (int i; (i = next++) < messages;) {
                const QByteArray dlr = "http://127.0.0.1:" + QByteArray::number(counter.port())
                    + "/dlr?m=" + QByteArray::number(i) + "&type=%d";
                const QByteArray url = base + "&to=" + number(run, i, true).toLatin1()
                    + "&dlr-url=" + QUrl::toPercentEncoding(QString::fromLatin1(dlr));
                curl_easy_setopt(curl, CURLOPT_URL, url.constData());
                curl_easy_perform(curl);
            }
            curl_easy_cleanup(curl);
        });
    }
    for (std::thread& t : threads)
        t.join();
    Figures f;
    if (!waitUntil([&] { return chain.smsc().acceptedCount() - acceptedBefore >= messages; }))
        std::fprintf(
            stderr, "reference: only %d taken by the SMSC\n", chain.smsc().acceptedCount() - acceptedBefore);
    // Recorded even after a timeout; the shortfall is then only reported on stderr.
    f.sendSeconds = timer.nsecsElapsed() / 1e9;
    if (!waitUntil([&] { return counter.received() >= messages; }))
        std::fprintf(stderr, "reference: only %d reports\n", counter.received());
    f.finalSeconds = timer.nsecsElapsed() / 1e9;
    return f;
}

// Sends the same count through the client proxies to the reference service as one batch, under a
// user signed up for this run.
Figures ours(KannelChain& chain, int messages, int run)
{
    corvane::test::ProxyClient client(chain.serviceUrl());
    client.signUpAndLogIn(u"bench%1"_s.arg(run));
    QList<std::pair<qint32, QString>> batch;
    for (int i = 0; i < messages; ++i)
        batch.append({ i + 1, number(run, i, false) });
    const int acceptedBefore = chain.smsc().acceptedCount();
    QElapsedTimer timer;
    timer.start();
    // One call hands over the whole batch; the fixed delivery time makes every run send the same
    // request.
    client.send(
        batch, u"Benchmark message"_s, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(30), u"Bench"_s);
    Figures f;
    if (!waitUntil([&] { return chain.smsc().acceptedCount() - acceptedBefore >= messages; }))
        std::fprintf(
            stderr, "ours: only %d taken by the SMSC\n", chain.smsc().acceptedCount() - acceptedBefore);
    f.sendSeconds = timer.nsecsElapsed() / 1e9;
    int received = 0;
    // A client asks now and then, not in a tight loop that would take the cores
    // from the chain it measures.
    waitUntil([&] {
        // Counts the statuses equal to "004", the final status this bench waits for.
        for (const auto& [id, status] : client.statuses())
            received += status == u"004" ? 1 : 0;
        if (received < messages)
            QThread::msleep(20);
        return received >= messages;
    });
    f.finalSeconds = timer.nsecsElapsed() / 1e9;
    return f;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Defaults: 1,000 messages, 8 in parallel, 3 runs; unknown arguments are ignored and a flag
    // without its value keeps the default.
    int messages = 1000;
    int parallel = 8;
    int runs = 3;
    bool json = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == u"--messages" && i + 1 < args.size())
            messages = args[++i].toInt();
        else if (args[i] == u"--parallel" && i + 1 < args.size())
            parallel = args[++i].toInt();
        else if (args[i] == u"--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == u"--json")
            json = true;
    }
    if (!KannelChain::kannelInstalled()) {
        std::fprintf(stderr, "bench_kannel: Kannel (bearerbox, smsbox) is not installed\n");
        return 1;
    }
    // libcurl needs its global setup before any thread makes a handle.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    KannelChain chain(KannelChain::Options { 0, parallel, 256 });
    if (!chain.error().isEmpty()) {
        std::fprintf(stderr, "bench_kannel: %s\n", qPrintable(chain.error()));
        return 1;
    }
    // Warm up: Kannel bound to the SMS centre and a few messages through both paths.
    waitUntil([&] { return chain.smsc().boundSessions() > 0; });
    // The warm-up uses run 900, so its numbers differ from those of the timed runs as long as
    // there are fewer than 900.
    reference(chain, 20, parallel, 900);
    ours(chain, 20, 900);
    std::vector<double> oursSend, oursFinal, refSend, refFinal;
    for (int run = 0; run < runs; ++run) {
        const Figures r = reference(chain, messages, parallel, run);
        const Figures o = ours(chain, messages, run);
        // Rates per run; example: 1,000 messages taken in 2.5 s gives 400 messages/s.
        refSend.push_back(messages / r.sendSeconds);
        refFinal.push_back(messages / r.finalSeconds);
        oursSend.push_back(messages / o.sendSeconds);
        oursFinal.push_back(messages / o.finalSeconds);
        if (!json)
            std::printf("run %d: ours %.0f / %.0f msg/s, reference %.0f / %.0f msg/s (sent / final)\n",
                run + 1, oursSend.back(), oursFinal.back(), refSend.back(), refFinal.back());
    }
    struct Row
    {
        const char* measure;
        double ours;
        double reference;
    };
    // Each median is taken on its own, so the sending and final figures may come from different
    // runs; a ratio of at least 0.8 meets the target.
    const Row rows[] = {
        { "sending, all taken by the SMSC", median(oursSend), median(refSend) },
        { "final status, all received", median(oursFinal), median(refFinal) },
    };
    if (json) {
        std::printf("[\n");
        for (std::size_t i = 0; i < std::size(rows); ++i)
            std::printf(
                "  {\"measure\": \"%s\", \"ours\": %.1f, \"reference\": %.1f, \"ratio\": %.3f, \"unit\": "
                "\"messages/s\"}%s\n",
                rows[i].measure, rows[i].ours, rows[i].reference, rows[i].ours / rows[i].reference,
                i + 1 < std::size(rows) ? "," : "");
        std::printf("]\n");
        return 0;
    }
    std::printf("\n%d messages, %d in parallel, median of %d runs. Reference: libcurl straight to smsbox's\n"
                "sendsms, %d keep-alive connections, reports to a bare counting endpoint (tuned).\n\n",
        messages, parallel, runs, parallel);
    std::printf("%-34s %12s %12s %8s %8s\n", "measure (messages/s)", "ours", "reference", "ratio", "target");
    for (const Row& r : rows)
        std::printf("%-34s %12.0f %12.0f %8.2f %8s\n", r.measure, r.ours, r.reference, r.ours / r.reference,
            ">= 0.8");
    return 0;
}
