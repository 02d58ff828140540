#include "server/HttpServer.h"

#include "server/HttpRequestHead.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <linux/sockios.h>
#include <map>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

const char* reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 417:
        return "Expectation Failed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

// A plain-text answer for a request that cannot be served; the connection closes.
QByteArray errorResponse(int status, const QByteArray& text, const QByteArray& extraHeaders = {})
{
    const QByteArray body = text + '\n';
    return statusLine(status)
        + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\nServer: cvsms-server\r\n" + extraHeaders + "\r\n" + body;
}

// Milliseconds left before the deadline, as the socket waits take them (0 when past).
// How often a written reply's acknowledgement is looked for, 0.2 ms apart.
constexpr int kAcknowledgementChecks = 50;

int msecsLeft(const QDeadlineTimer& deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return INT_MAX;
    return int(std::min<qint64>(left, INT_MAX));
}

} // namespace

class Listener;

struct HttpServer::State
{
    State(const Dispatcher& d, HttpServerSettings s)
        : dispatcher(d)
        , settings(std::move(s))
    { }

    const Dispatcher& dispatcher;
    const HttpServerSettings settings;

    std::mutex mutex;
    std::condition_variable idle;
    // Processor time the connections' threads used, charged request by request.
    std::atomic<qint64> cpuNs { 0 };
    int active = 0;
    bool stopping = false;
    std::multiset<qintptr> descriptors;
    // Open connections per client address.
    std::map<QByteArray, int> perAddress;
    int addressLimit() const
    {
        return settings.maxConnectionsPerAddress > 0 ? settings.maxConnectionsPerAddress
                                                     : std::max(1, settings.maxConnections / 4);
    }
    // Kept-alive connections waiting for their next request, by descriptor. A
    // client that pools connections (Kannel's smsbox does) can hold its whole
    // share with them; when its address is at its share, the one that has waited
    // longest gives its place to the new connection. Its client sees a kept-alive
    // connection closed before it sent a request there, which HTTP clients expect
    // and answer by opening another.
    struct Waiting
    {
        QByteArray address;
        std::chrono::steady_clock::time_point since;
        bool reclaimed = false;
    };
    std::map<qintptr, Waiting> waiting;
    // Under the mutex: closes the longest waiting connection of the address and
    // takes it off the address's count. False when none of its connections waits.
    // One whose next request has already arrived is not waiting any more.
    bool reclaimWaiting(const QByteArray& address)
    {
        const auto requestArrived = [](qintptr descriptor) {
            char byte = 0;
            return ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
        };
        auto oldest = waiting.end();
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (!it->second.reclaimed && it->second.address == address
                && (oldest == waiting.end() || it->second.since < oldest->second.since)
                && !requestArrived(it->first))
                oldest = it;
        }
        if (oldest == waiting.end())
            return false;
        oldest->second.reclaimed = true;
        ::shutdown(int(oldest->first), SHUT_RDWR);
        --perAddress[address];
        return true;
    }

    QThread* acceptThread = nullptr;
    QObject* context = nullptr;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;

    void launch(const std::shared_ptr<State>& self, qintptr descriptor, bool tls);
};

namespace {

// Serves one connection until it closes, fails or the server stops.
class Connection
{
public:
    Connection(HttpServer::State& state, QTcpSocket& socket, qintptr descriptor, const QByteArray& address)
        : m_state(state)
        , m_settings(state.settings)
        , m_socket(socket)
        , m_descriptor(descriptor)
        , m_address(address)
    { }
    // A reply still unsettled when the connection ends is settled by how the
    // connection ended.
    ~Connection()
    {
        settleOnEnd();
        chargeCpu();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves requests until the connection closes. True when its place was
    // given to another connection of its address while it waited.
    bool run()
    {
        bool served = false;
        for (;;) {
            // Wait for the next request: the idle time-out applies between requests.
            if (m_buffer.isEmpty()) {
                if (served) {
                    if (!awaitNextRequest())
                        return m_reclaimed;
                } else if (!fill(QDeadlineTimer(m_settings.idleTimeoutMs))) {
                    return false;
                }
            }
            settleOnRequest(); // a next request came: the client read the last reply
            QDeadlineTimer deadline(m_settings.ioTimeoutMs);
            const bool kept = serveOne(deadline);
            chargeCpu();
            if (!kept)
                return false;
            served = true;
        }
    }

private:
    // Waits for the next request on a kept-alive connection, which meanwhile may
    // give its place away. False when none comes or the place was given away (a
    // request that arrived regardless is then left unserved).
    bool awaitNextRequest()
    {
        QDeadlineTimer deadline(m_settings.idleTimeoutMs);
        {
            std::lock_guard lock(m_state.mutex);
            m_state.waiting[m_descriptor]
                = HttpServer::State::Waiting { m_address, std::chrono::steady_clock::now(), false };
        }
        if (m_settle || m_retract)
            settleAfterWaiting(deadline);
        const bool arrived = fill(deadline);
        std::lock_guard lock(m_state.mutex);
        if (auto it = m_state.waiting.find(m_descriptor); it != m_state.waiting.end()) {
            m_reclaimed = it->second.reclaimed;
            m_state.waiting.erase(it);
        }
        return arrived && !m_reclaimed;
    }

    // Reads what is there, waiting until the deadline for more. False on time-out,
    // close or error.
    bool fill(const QDeadlineTimer& deadline)
    {
        if (m_socket.bytesAvailable() == 0) {
            const int wait = msecsLeft(deadline);
            if (wait == 0 || !m_socket.waitForReadyRead(wait))
                return m_socket.bytesAvailable() > 0 && append();
        }
        return append();
    }
    bool append()
    {
        const QByteArray data = m_socket.readAll();
        if (data.isEmpty())
            return false;
        m_buffer += data;
        acknowledgeAtOnce();
        return true;
    }

    // Clients that send a request in several writes without TCP_NODELAY (Qt's
    // own HTTP client among them) hold each further part back until the last is
    // acknowledged; a delayed acknowledgement would then stall the request for
    // tens of milliseconds. Linux resets this option after use, so it is set
    // after every read.
    void acknowledgeAtOnce()
    {
#ifdef TCP_QUICKACK
        const int one = 1;
        ::setsockopt(int(m_socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
    }

    bool send(const QByteArray& head, const QByteArray& body, const QDeadlineTimer& deadline)
    {
        if (m_socket.write(head) != head.size())
            return false;
        if (!body.isEmpty() && m_socket.write(body) != body.size())
            return false;
        m_socket.flush(); // usually sends everything at once, without a wait
        while (m_socket.bytesToWrite() > 0) {
            const int wait = msecsLeft(deadline);
            if (wait == 0 || !m_socket.waitForBytesWritten(wait))
                return false;
        }
        return true;
    }

    bool fail(
        int status, const QByteArray& text, const QDeadlineTimer& deadline, const QByteArray& extra = {})
    {
        send(errorResponse(status, text, extra), {}, deadline);
        return false;
    }

    // Reads, serves and answers one request. False when the connection is to close.
    bool serveOne(const QDeadlineTimer& deadline)
    {
        qsizetype headEnd = -1;
        while ((headEnd = m_buffer.indexOf("\r\n\r\n")) < 0) {
            if (hasBareLineFeed(m_buffer, m_buffer.size()))
                return fail(400, "Request lines must end with CR LF.", deadline);
            if (m_buffer.size() > m_settings.maxHeaderBytes)
                return fail(431, "The request head is too large.", deadline);
            if (!fill(deadline)) {
                if (!m_buffer.isEmpty() && deadline.hasExpired())
                    fail(408, "The request did not arrive in time.", deadline);
                return false;
            }
        }
        if (headEnd > m_settings.maxHeaderBytes)
            return fail(431, "The request head is too large.", deadline);
        if (hasBareLineFeed(m_buffer, headEnd))
            return fail(400, "Request lines must end with CR LF.", deadline);

        RequestHead request;
        if (const HeadError problem = parseRequestHead(m_buffer.left(headEnd), request); problem.status != 0)
            return fail(problem.status, problem.text, deadline);
        m_buffer.remove(0, headEnd + 4);

        if (request.method == "GET" && !request.chunked && request.contentLength <= 0)
            if (const std::optional<QString> file = m_settings.release.fileFor(request.target))
                return sendFile(*file, request.keepAlive);
        if (request.chunked)
            return fail(501, "Chunked request bodies are not supported; send a Content-Length.", deadline);
        if (isCallback(request))
            return serveCallback(request, deadline, m_settings.callbackHandler);
        if (isHealthCheck(request))
            return serveCallback(request, deadline, [this](const QByteArray&) {
                if (m_settings.healthCheck())
                    return DispatchResult { 200, "text/plain; charset=utf-8", "ok\n", {} };
                return DispatchResult { 503, "text/plain; charset=utf-8", "The database cannot be reached.\n", {} };
            });
        if (!targetMatches(request.target))
            return fail(404, "There is no service at this address.", deadline);
        if (request.method != "POST")
            return fail(405, "Only POST is served here.", deadline, "Allow: POST\r\n");
        if (request.contentLength < 0)
            return fail(411, "The request needs a Content-Length.", deadline);
        if (request.contentLength > m_settings.maxBodyBytes)
            return fail(413,
                "The request body is larger than " + QByteArray::number(m_settings.maxBodyBytes) + " bytes.",
                deadline);
        if (request.expectContinue && m_buffer.size() < request.contentLength
            && !send(statusLine(100) + "\r\n", {}, deadline))
            return false;

        while (m_buffer.size() < request.contentLength) {
            if (!fill(deadline)) {
                if (deadline.hasExpired())
                    fail(408, "The request body did not arrive in time.", deadline);
                return false;
            }
        }
        const QByteArray body = m_buffer.left(request.contentLength);
        m_buffer.remove(0, request.contentLength);

        DispatchResult result;
        try {
            result = m_state.dispatcher.dispatch(body);
        } catch (...) {
            return fail(500, "The request could not be served.", deadline);
        }
        {
            std::lock_guard lock(m_state.mutex);
            if (m_state.stopping)
                request.keepAlive = false;
        }
        const QByteArray head = statusLine(result.httpStatus) + "Content-Type: " + result.contentType
            + "\r\nContent-Length: " + QByteArray::number(result.body.size())
            + (request.keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close")
            + "\r\nServer: cvsms-server\r\nCache-Control: no-cache\r\n\r\n";
        m_settle = std::move(result.settle);
        if (!send(head, result.body, QDeadlineTimer(m_settings.ioTimeoutMs))) {
            settle(false);
            return false;
        }
        if (m_settle)
            settleWhenAcknowledged();
        // Closing after this reply: the client closes too once it has read it.
        if ((m_settle || m_retract) && !request.keepAlive)
            settleAfterWaiting(QDeadlineTimer(m_settings.ioTimeoutMs));
        return request.keepAlive;
    }

    // Answers a GET with a whole file, at the release's sending speed.
    bool sendFile(const QString& path, bool keepAlive)
    {
        const QDeadlineTimer deadline(m_settings.ioTimeoutMs);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(404, "There is no such file here.", deadline);
        const qint64 size = file.size();
        const QByteArray head = statusLine(200) + "Content-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(size) + (keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close")
            + "\r\nServer: cvsms-server\r\nCache-Control: no-cache\r\n\r\n";
        if (!send(head, {}, deadline))
            return false;
        const qint64 rate = m_settings.release.bytesPerSecond;
        const qint64 piece = rate > 0 ? std::clamp<qint64>(rate / 20, 1, 64 * 1024) : 64 * 1024;
        QElapsedTimer clock;
        clock.start();
        qint64 sent = 0;
        while (sent < size) {
            {
                std::lock_guard lock(m_state.mutex);
                if (m_state.stopping)
                    return false;
            }
            const QByteArray data = file.read(piece);
            if (data.isEmpty() || !send({}, data, QDeadlineTimer(m_settings.ioTimeoutMs)))
                return false;
            sent += data.size();
            if (rate > 0) {
                const qint64 due = sent * 1000 / rate - clock.elapsed();
                if (due > 0)
                    QThread::msleep(quint64(due));
            }
        }
        return keepAlive;
    }

    bool isCallback(const RequestHead& request) const
    {
        if (!m_settings.callbackHandler || m_settings.callbackPath.isEmpty() || request.method != "GET")
            return false;
        QByteArray path = request.target;
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        return QString::fromLatin1(path).compare(m_settings.callbackPath, Qt::CaseInsensitive) == 0;
    }

    bool isHealthCheck(const RequestHead& request) const
    {
        if (!m_settings.healthCheck || m_settings.healthPath.isEmpty() || request.method != "GET")
            return false;
        QByteArray path = request.target;
        if (const qsizetype query = path.indexOf('?'); query >= 0)
            path.truncate(query);
        return QString::fromLatin1(path).compare(m_settings.healthPath, Qt::CaseInsensitive) == 0;
    }

    // Answers a GET on the callback or health path; false when the connection is to close.
    bool serveCallback(RequestHead& request, const QDeadlineTimer& deadline,
        const std::function<DispatchResult(const QByteArray&)>& handler)
    {
        if (request.contentLength > 0)
            return fail(400, "A GET request carries no body.", deadline);
        DispatchResult result;
        try {
            result = handler(request.target);
        } catch (...) {
            return fail(500, "The request could not be served.", deadline);
        }
        {
            std::lock_guard lock(m_state.mutex);
            if (m_state.stopping)
                request.keepAlive = false;
        }
        const QByteArray head = statusLine(result.httpStatus) + "Content-Type: " + result.contentType
            + "\r\nContent-Length: " + QByteArray::number(result.body.size())
            + (request.keepAlive ? "\r\nConnection: keep-alive" : "\r\nConnection: close")
            + "\r\nServer: cvsms-server\r\nCache-Control: no-cache\r\n\r\n";
        if (!send(head, result.body, QDeadlineTimer(m_settings.ioTimeoutMs)))
            return false;
        return request.keepAlive;
    }

    // Whether the last reply reached the client is known only from what the
    // connection does next. The kernel takes a write even when the client has
    // gone, so a write that succeeded proves nothing. The client's kernel
    // acknowledging every byte does: the reply counts as delivered then
    // (usually within a millisecond of the write). A client that closes
    // without reading the reply answers it with a reset, and one that closed
    // before the reply came never acknowledges it: both count as lost, also
    // when the reset follows the acknowledgement, until the client's next
    // request on the connection proves that it read the reply.
    void settleWhenAcknowledged()
    {
        for (int i = 0; i < kAcknowledgementChecks; ++i) {
            const Peer peer = peerState();
            if (peer == Peer::Reset) {
                settle(false);
                return;
            }
            if (peer == Peer::TookEverything) {
                m_retract = m_settle;
                settle(true);
                return;
            }
            QThread::usleep(200);
        }
        // Not acknowledged yet (a slow network): decided by what comes next.
    }

    // Waits for the next request, the connection's end or the deadline, and
    // settles the last reply by what came. A reply not acknowledged yet (the
    // client may delay its acknowledgement by tens of milliseconds) is looked
    // at again meanwhile, every few milliseconds.
    void settleAfterWaiting(const QDeadlineTimer& deadline)
    {
        if (nextRequestArrived()) {
            settleOnRequest();
            return;
        }
        pollfd watch { int(m_socket.socketDescriptor()), POLLIN | POLLRDHUP, 0 };
        if (watch.fd < 0) {
            settleOnEnd();
            return;
        }
        int step = 1;
        for (;;) {
            const int left = msecsLeft(deadline);
            const int ready = ::poll(&watch, 1, m_settle ? std::min(step, left) : left);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready > 0) {
                char byte = 0;
                if (::recv(watch.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0)
                    settleOnRequest();
                else
                    settleOnEnd();
                return;
            }
            if (ready < 0 || deadline.hasExpired()) {
                settleOnEnd();
                return;
            }
            if (m_settle) {
                const Peer peer = peerState();
                if (peer == Peer::TookEverything) {
                    m_retract = m_settle;
                    settle(true);
                } else if (peer == Peer::Reset) {
                    settle(false);
                }
                step = std::min(step * 2, 50);
            }
        }
    }

    // Adds the processor time this thread used since the last charge.
    void chargeCpu()
    {
        timespec now {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        const qint64 ns = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        m_state.cpuNs += ns - m_cpuChargedNs;
        m_cpuChargedNs = ns;
    }

    void settleOnRequest()
    {
        settle(true);
        m_retract = nullptr;
    }

    // The connection ends (or idles out) without a further request.
    void settleOnEnd()
    {
        const Peer peer = peerState();
        if (m_settle)
            settle(peer == Peer::TookEverything);
        if (m_retract && peer == Peer::Reset) {
            const std::function<void(bool)> retract = std::move(m_retract);
            m_retract = nullptr;
            report(retract, false);
        }
        m_retract = nullptr;
    }

    bool nextRequestArrived() const
    {
        if (m_socket.bytesAvailable() > 0)
            return true;
        const auto* ssl = qobject_cast<const QSslSocket*>(&m_socket);
        return ssl && ssl->encryptedBytesAvailable() > 0;
    }

    enum class Peer
    {
        TookEverything, // not reset, and every byte written was acknowledged
        Waiting, // bytes not acknowledged yet
        Reset, // the client reset the connection (or it is gone)
    };
    Peer peerState() const
    {
        const int fd = int(m_socket.socketDescriptor());
        if (fd < 0)
            return Peer::Reset;
        tcp_info info {};
        socklen_t size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 || info.tcpi_state == TCP_CLOSE)
            return Peer::Reset;
        int unacknowledged = 0;
        if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
            return Peer::Reset;
        return unacknowledged == 0 ? Peer::TookEverything : Peer::Waiting;
    }

    void settle(bool delivered)
    {
        if (!m_settle)
            return;
        const std::function<void(bool)> settleReply = std::move(m_settle);
        m_settle = nullptr;
        report(settleReply, delivered);
    }

    static void report(const std::function<void(bool)>& settleReply, bool delivered)
    {
        try {
            settleReply(delivered);
        } catch (const std::exception& e) {
            qWarning("the outcome of a reply could not be recorded: %s", e.what());
        }
    }

    bool targetMatches(const QByteArray& target) const
    {
        QByteArray path = target;
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        return QString::fromLatin1(path).compare(m_settings.endpointPath, Qt::CaseInsensitive) == 0;
    }

    HttpServer::State& m_state;
    const HttpServerSettings& m_settings;
    QTcpSocket& m_socket;
    qintptr m_descriptor;
    QByteArray m_address;
    bool m_reclaimed = false;
    QByteArray m_buffer;
    // Settles the last reply once it is known whether it reached the client.
    std::function<void(bool)> m_settle;
    // Takes back a reply settled as delivered when the client resets the
    // connection before its next request.
    std::function<void(bool)> m_retract;
    qint64 m_cpuChargedNs = 0; // the thread's processor time at the last charge
};

// Serves one connection; true when it gave its place to another connection of
// its address (which then holds the place).
bool serveConnection(HttpServer::State& state, qintptr descriptor, bool tls, const QByteArray& address)
{
    std::unique_ptr<QTcpSocket> socket;
    if (tls) {
        auto ssl = std::make_unique<QSslSocket>();
        ssl->setSslConfiguration(state.settings.tls);
        socket = std::move(ssl);
    } else {
        socket = std::make_unique<QTcpSocket>();
    }
    if (!socket->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        return false;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    bool ready = true;
    if (tls) {
        auto* ssl = static_cast<QSslSocket*>(socket.get());
        ssl->startServerEncryption();
        ready = ssl->waitForEncrypted(state.settings.ioTimeoutMs);
    }
    const bool reclaimed = ready && Connection(state, *socket, descriptor, address).run();
    {
        // Forget the descriptor before it is closed, so that stop() never shuts
        // down a number the system has handed out again.
        std::lock_guard lock(state.mutex);
        if (auto it = state.descriptors.find(descriptor); it != state.descriptors.end())
            state.descriptors.erase(it);
    }
    socket->abort();
    return reclaimed;
}

// The client's address of a connection (without its port).
QByteArray peerAddress(qintptr descriptor)
{
    sockaddr_storage peer {};
    socklen_t size = sizeof peer;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&peer)).toString().toLatin1();
}

// Refuses a connection beyond the limit with a short 503 answer.
void refuse(qintptr descriptor)
{
    const QByteArray response = errorResponse(503, "The service is busy; try again shortly.");
    (void)!::send(
        int(descriptor), response.constData(), std::size_t(response.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(int(descriptor));
}

} // namespace

class Listener : public QTcpServer
{
public:
    Listener(std::shared_ptr<HttpServer::State> state, bool tls, QObject* parent)
        : QTcpServer(parent)
        , m_state(std::move(state))
        , m_tls(tls)
    { }

protected:
    void incomingConnection(qintptr descriptor) override { m_state->launch(m_state, descriptor, m_tls); }

private:
    std::shared_ptr<HttpServer::State> m_state;
    bool m_tls;
};

void HttpServer::State::launch(const std::shared_ptr<State>& self, qintptr descriptor, bool tls)
{
    const QByteArray address = peerAddress(descriptor);
    const auto forget = [this, address] {
        if (auto it = perAddress.find(address); it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
    };
    {
        std::lock_guard lock(mutex);
        if (stopping || active >= settings.maxConnections) {
            refuse(descriptor);
            return;
        }
        int& held = perAddress[address];
        if (held >= addressLimit() && !reclaimWaiting(address)) {
            if (held == 0)
                perAddress.erase(address);
            refuse(descriptor);
            return;
        }
        ++held;
        ++active;
        descriptors.insert(descriptor);
    }
    try {
        std::thread([self, descriptor, tls, address, forget] {
            const bool reclaimed = serveConnection(*self, descriptor, tls, address);
            std::lock_guard lock(self->mutex);
            if (!reclaimed) // else its place went to another connection
                forget();
            --self->active;
            self->idle.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(mutex);
        descriptors.erase(descriptors.find(descriptor));
        forget();
        --active;
        refuse(descriptor);
    }
}

HttpServer::HttpServer(const Dispatcher& dispatcher, HttpServerSettings settings)
    : m_state(std::make_shared<State>(dispatcher, std::move(settings)))
{ }

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(QString* error)
{
    State& st = *m_state;
    if (st.acceptThread)
        return true;
    if (st.settings.httpsPort && st.settings.tls.localCertificate().isNull()) {
        if (error)
            *error = u"HTTPS needs a certificate and a private key."_s;
        return false;
    }
    st.acceptThread = new QThread;
    st.acceptThread->setObjectName(u"cvsms-accept"_s);
    st.acceptThread->start();
    st.context = new QObject;
    st.context->moveToThread(st.acceptThread);

    QString problem;
    std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        st.context,
        [state, &problem] {
            const auto open = [&](std::optional<quint16> port, bool tls, quint16& bound) {
                if (!port || !problem.isEmpty())
                    return;
                auto* listener = new Listener(state, tls, state->context);
                if (!listener->listen(state->settings.address, *port)) {
                    problem = u"Cannot listen on %1 port %2: %3"_s.arg(state->settings.address.toString())
                                  .arg(*port)
                                  .arg(listener->errorString());
                    return;
                }
                bound = listener->serverPort();
            };
            open(state->settings.httpPort, false, state->httpPort);
            open(state->settings.httpsPort, true, state->httpsPort);
        },
        Qt::BlockingQueuedConnection);
    if (!problem.isEmpty()) {
        stop();
        if (error)
            *error = problem;
        return false;
    }
    return true;
}

void HttpServer::stop()
{
    State& st = *m_state;
    if (st.acceptThread) {
        QObject* context = st.context;
        QMetaObject::invokeMethod(
            context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        st.context = nullptr;
        st.acceptThread->quit();
        st.acceptThread->wait();
        delete st.acceptThread;
        st.acceptThread = nullptr;
    }
    std::unique_lock lock(st.mutex);
    st.stopping = true;
    for (qintptr descriptor : st.descriptors)
        ::shutdown(int(descriptor), SHUT_RDWR);
    st.idle.wait(lock, [&] { return st.active == 0; });
    st.stopping = false;
}

quint16 HttpServer::httpPort() const
{
    return m_state->httpPort;
}

quint16 HttpServer::httpsPort() const
{
    return m_state->httpsPort;
}

double HttpServer::cpuSeconds() const
{
    return double(m_state->cpuNs.load()) / 1e9;
}

const HttpServerSettings& HttpServer::settings() const
{
    return m_state->settings;
}

} // namespace corvane::server
