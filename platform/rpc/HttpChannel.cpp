#include "platform/rpc/HttpChannel.h"

#include "platform/rpc/BinMessage.h"
#include "platform/rpc/RpcErrors.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

// How long a call waits for its reply on the sockets directly before it
// hands the wait to the event loop. A service on the same machine or network
// answers well within it, and saves the loop's wake-ups, which cost more than
// such a call itself; a slower reply is awaited in the loop, with the windows
// painting. Short enough that the windows never miss a frame for it.
constexpr qint64 kDirectWaitNs = 4'000'000;

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

// A header value from a setting, without the line breaks and other control
// characters that would end the header early.
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    value.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return value;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The system's trusted authorities, as the PEM bundle libcurl was built to use.
QByteArray systemCaBundle(CURL* easy)
{
    const char* path = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &path) != CURLE_OK || !path)
        return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The proxy the environment names for a scheme, as libcurl reads it.
QString environmentProxy(const QString& scheme)
{
    const QByteArray lower = scheme.toLatin1() + "_proxy";
    QByteArray value = qgetenv(lower.constData());
    if (value.isEmpty() && scheme != "http"_L1)
        value = qgetenv(lower.toUpper().constData());
    if (value.isEmpty())
        value = qgetenv("all_proxy");
    if (value.isEmpty())
        value = qgetenv("ALL_PROXY");
    return QString::fromLocal8Bit(value);
}

// Whether a no_proxy list names the host (only to word an error: libcurl
// decides the way itself).
bool bypassesProxy(const QString& host, const QString& list)
{
    for (QString entry : list.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        while (entry.startsWith(u'.'))
            entry.remove(0, 1);
        if (entry == "*"_L1 || host.compare(entry, Qt::CaseInsensitive) == 0
            || host.endsWith(u'.' + entry, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The proxy a call to url goes through, as libcurl chooses it from the
// settings and the environment (empty: none). Used to word errors and to keep
// plain-http calls through a proxy off kept-open connections.
QUrl effectiveProxy(const HttpChannelSettings& settings, const QUrl& url)
{
    const QString configured = settings.proxy.trimmed();
    if (configured.compare("direct"_L1, Qt::CaseInsensitive) == 0)
        return {};
    const QString proxy = configured.isEmpty() ? environmentProxy(url.scheme().toLower()) : configured;
    if (proxy.isEmpty())
        return {};
    QString noProxy = settings.noProxy.trimmed();
    if (noProxy.isEmpty())
        noProxy = qEnvironmentVariable("no_proxy", qEnvironmentVariable("NO_PROXY"));
    if (bypassesProxy(url.host(), noProxy))
        return {};
    const QUrl proxyUrl = QUrl::fromUserInput(proxy);
    return proxyUrl.isValid() && !proxyUrl.host().isEmpty() ? proxyUrl : QUrl();
}

} // namespace

// The libcurl handles of a channel. A call first waits on libcurl's sockets
// and timer directly (see kDirectWaitNs); a call still running then is moved
// by the Qt event loop of the calling thread: libcurl's sockets are watched by
// socket notifiers and its timers are a QTimer, so the loop that keeps the
// windows painted also moves the transfer. The notifiers and timers are armed
// only for that second part, so a quick call costs the event loop nothing.
struct HttpChannel::Engine
{
    Engine()
    {
        initCurlOnce();
        clock.start();
        easy = curl_easy_init();
        makeMulti();
        curlTimer.setSingleShot(true);
        QObject::connect(&curlTimer, &QTimer::timeout, &curlTimer, [this] {
            curlDeadlineNs = -1;
            act(CURL_SOCKET_TIMEOUT, 0);
        });
        idleClose.setSingleShot(true);
        QObject::connect(&idleClose, &QTimer::timeout, &idleClose, [this] {
            // A call since the timer was set ran the idle time from its end.
            if (running || !idleSince.isValid())
                return; // the running call sets the timer again when it ends
            const qint64 left = idleLimitMs - idleSince.elapsed();
            if (left > 0) {
                armIdleClose(left);
                return;
            }
            closeConnections();
        });
        receiveTimer.setSingleShot(true);
        QObject::connect(&receiveTimer, &QTimer::timeout, &receiveTimer, [this] {
            // Data moved meanwhile: the time runs from then.
            const qint64 quiet = lastActivity.elapsed();
            if (quiet < receiveTimeoutMs) {
                receiveTimer.start(int(receiveTimeoutMs - quiet));
                return;
            }
            timedOut = true;
            finish();
        });
    }

    ~Engine()
    {
        dropMulti();
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void makeMulti()
    {
        multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    void dropMulti()
    {
        if (!multi)
            return;
        curl_multi_cleanup(multi);
        multi = nullptr;
        curlTimer.stop();
        curlDeadlineNs = -1;
        actNow = false;
        for (auto& [fd, watch] : watches)
            watch.release();
        watches.clear();
    }

    // Closes every kept-open connection.
    void closeConnections()
    {
        idleClose.stop();
        idleArmedMs = -1;
        idleSince.invalidate();
        dropMulti();
        makeMulti();
    }

    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        // What libcurl waits for on the socket now.
        bool wantRead = false;
        bool wantWrite = false;

        // The notifiers may be the sender of the signal being handled: they are
        // disabled at once and deleted later.
        void release()
        {
            for (QSocketNotifier* n : {read, write}) {
                if (n) {
                    n->setEnabled(false);
                    n->deleteLater();
                }
            }
            read = write = nullptr;
        }
    };

    // libcurl says what it waits for on a socket. While the call waits
    // directly that is only noted; in the event loop the socket's notifiers
    // follow it. A socket no longer watched keeps its (disabled) notifiers
    // until libcurl closes it, so that a kept-open connection costs no new ones
    // per call.
    static int onSocket(CURL*, curl_socket_t fd, int what, void* userp, void*)
    {
        auto* self = static_cast<Engine*>(userp);
        if (what == CURL_POLL_REMOVE) {
            if (auto it = self->watches.find(fd); it != self->watches.end()) {
                it->second.wantRead = it->second.wantWrite = false;
                self->followWants(fd, it->second);
            }
            return 0;
        }
        Watch& w = self->watches[fd];
        w.wantRead = what & CURL_POLL_IN;
        w.wantWrite = what & CURL_POLL_OUT;
        self->followWants(fd, w);
        return 0;
    }

    // Sets the socket's notifiers to what libcurl waits for: in the event
    // loop, or all off outside it.
    void followWants(curl_socket_t fd, Watch& w)
    {
        const bool wantRead = inLoop && w.wantRead;
        const bool wantWrite = inLoop && w.wantWrite;
        if (wantRead && !w.read) {
            w.read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read);
            QObject::connect(w.read, &QSocketNotifier::activated, w.read, [this, fd] { act(fd, CURL_CSELECT_IN); });
        }
        if (wantWrite && !w.write) {
            w.write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write);
            QObject::connect(w.write, &QSocketNotifier::activated, w.write, [this, fd] { act(fd, CURL_CSELECT_OUT); });
        }
        if (w.read && w.read->isEnabled() != wantRead)
            w.read->setEnabled(wantRead);
        if (w.write && w.write->isEnabled() != wantWrite)
            w.write->setEnabled(wantWrite);
    }

    // Hands the wait to the event loop: the notifiers and timers follow the
    // transfer until leaveLoop().
    void enterLoop()
    {
        inLoop = true;
        for (auto& [fd, watch] : watches)
            followWants(fd, watch);
        armCurlTimer();
        if (requestsStarted > 0)
            receiveTimer.start(int(std::max<qint64>(0, receiveTimeoutMs - lastActivity.elapsed())));
    }

    void leaveLoop()
    {
        if (!inLoop)
            return;
        inLoop = false;
        for (auto& [fd, watch] : watches)
            followWants(fd, watch);
        curlTimer.stop();
        receiveTimer.stop();
    }

    // Nanoseconds until libcurl's timer is due (0: due now), -1 for none.
    qint64 curlTimerLeftNs() const
    {
        return curlDeadlineNs < 0 ? -1 : std::max<qint64>(0, curlDeadlineNs - clock.nsecsElapsed());
    }

    void armCurlTimer()
    {
        if (!inLoop)
            return;
        const qint64 left = curlTimerLeftNs();
        if (left < 0)
            curlTimer.stop();
        else
            curlTimer.start(int(std::min<qint64>((left + 999999) / 1000000, 24LL * 3600 * 1000)));
    }

    // Closes the kept-open connections after `ms` of idleness, when the
    // thread has an event loop to time it (else a call after the idle limit
    // does not reuse the connection: see dispatch).
    void armIdleClose(qint64 ms)
    {
        if (!QAbstractEventDispatcher::instance())
            return;
        idleArmedMs = std::min<qint64>(ms, 3600000);
        idleClose.start(int(idleArmedMs));
    }

    static int onCloseSocket(void* userp, curl_socket_t fd)
    {
        auto* self = static_cast<Engine*>(userp);
        if (auto it = self->watches.find(fd); it != self->watches.end()) {
            it->second.release();
            self->watches.erase(it);
        }
        return ::close(fd);
    }

    // A time-out of 0 asks for an action at once: done by act() itself rather
    // than through a timer event.
    static int onTimer(CURLM*, long timeoutMs, void* userp)
    {
        auto* self = static_cast<Engine*>(userp);
        self->actNow = timeoutMs == 0;
        self->curlDeadlineNs = timeoutMs <= 0 ? -1 : self->clock.nsecsElapsed() + qint64(timeoutMs) * 1000000;
        self->armCurlTimer();
        return 0;
    }

    void act(curl_socket_t fd, int events)
    {
        if (!running || !multi)
            return;
        if (fd != CURL_SOCKET_TIMEOUT)
            lastActivity.start();
        int stillRunning = 0;
        curl_multi_socket_action(multi, fd, events, &stillRunning);
        for (int round = 0; actNow && running; ++round) {
            actNow = false;
            if (round == 16) {
                // Let the events run in between.
                curlDeadlineNs = clock.nsecsElapsed();
                armCurlTimer();
                break;
            }
            curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                result = msg->data.result;
                finish();
            }
        }
    }

    // Moves the transfer by waiting on its sockets (and libcurl's timer)
    // directly, for at most `budgetNs` (-1: until it ends); false when the call
    // is still running then.
    bool runDirectly(qint64 budgetNs)
    {
        const qint64 start = clock.nsecsElapsed();
        fds.clear();
        while (running) {
            qint64 waitNs = budgetNs < 0 ? std::numeric_limits<qint64>::max() : budgetNs - (clock.nsecsElapsed() - start);
            if (waitNs <= 0)
                return false;
            if (actNow) {
                act(CURL_SOCKET_TIMEOUT, 0);
                continue;
            }
            if (requestsStarted > 0) {
                // The receive time-out, as the event loop's timer keeps it.
                const qint64 quietNs = receiveTimeoutMs * qint64(1000000) - lastActivity.nsecsElapsed();
                if (quietNs <= 0) {
                    timedOut = true;
                    finish();
                    break;
                }
                waitNs = std::min(waitNs, quietNs);
            }
            fds.clear();
            for (const auto& [fd, watch] : watches) {
                const short events = short((watch.wantRead ? POLLIN : 0) | (watch.wantWrite ? POLLOUT : 0));
                if (events)
                    fds.push_back({fd, events, 0});
            }
            const qint64 timerNs = curlTimerLeftNs();
            if (timerNs >= 0)
                waitNs = std::min(waitNs, timerNs);
            if (fds.empty() && timerNs < 0)
                return false;   // nothing to wait for here
            const timespec wait{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
            const int ready = ::ppoll(fds.data(), nfds_t(fds.size()), &wait, nullptr);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (ready == 0) {
                if (timerNs >= 0 && curlTimerLeftNs() == 0) {
                    curlDeadlineNs = -1;
                    act(CURL_SOCKET_TIMEOUT, 0);
                }
                continue;
            }
            for (const pollfd& p : fds) {
                if (!p.revents || !running)
                    continue;
                int events = 0;
                if (p.revents & (POLLIN | POLLHUP))
                    events |= CURL_CSELECT_IN;
                if (p.revents & POLLOUT)
                    events |= CURL_CSELECT_OUT;
                if (p.revents & (POLLERR | POLLNVAL))
                    events |= CURL_CSELECT_ERR;
                act(p.fd, events);
            }
        }
        return true;
    }

    void finish()
    {
        if (!running)
            return;
        running = false;
        receiveTimer.stop();
        if (loop)
            loop->quit();
    }

    // ---- per-call callbacks -------------------------------------------------

    // Called before each request goes out on an established connection. A
    // second request in one call is libcurl's retry on a reused connection
    // that died, unless the proxy asked for authentication first.
    static int onPrereq(void* userp, char*, char*, int, int)
    {
        auto* self = static_cast<Engine*>(userp);
        if (self->requestsStarted > 0 && self->status != 407) {
            self->resendRefused = true;
            return CURL_PREREQFUNC_ABORT;
        }
        ++self->requestsStarted;
        self->connected = true;
        self->lastActivity.start();
        if (self->inLoop)
            self->receiveTimer.start(self->receiveTimeoutMs);
        return CURL_PREREQFUNC_OK;
    }

    // libcurl opens a connection. After a request went out it may only be to
    // carry on after the proxy asked for authentication, never to send the
    // request again after a reused connection died.
    static curl_socket_t onOpenSocket(void* userp, curlsocktype, curl_sockaddr* address)
    {
        auto* self = static_cast<Engine*>(userp);
        if (self->requestsStarted > 0 && self->status != 407) {
            self->resendRefused = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* userp)
    {
        auto* self = static_cast<Engine*>(userp);
        const size_t n = size * count;
        // Only the status line and Keep-Alive are read; other lines are passed over.
        const QByteArrayView raw = QByteArrayView(data, qsizetype(n)).trimmed();
        if (!raw.startsWith("HTTP/") && !(raw.size() > 10 && raw.first(10).compare("keep-alive", Qt::CaseInsensitive) == 0))
            return n;
        const QByteArray line = raw.toByteArray();
        if (line.startsWith("HTTP/")) {
            // A new response (an interim one, or the answer after proxy
            // authentication): what came before is forgotten.
            const QList<QByteArray> parts = line.split(' ');
            self->status = parts.value(1).toInt();
            const qsizetype space = line.indexOf(' ', line.indexOf(' ') + 1);
            self->reason = space > 0 ? line.mid(space + 1) : QByteArray();
            self->body.clear();
            self->keepAliveTimeoutMs = -1;
            self->headReceived = true;
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            if (line.left(colon).trimmed().compare("keep-alive", Qt::CaseInsensitive) == 0) {
                for (const QByteArray& part : line.mid(colon + 1).split(',')) {
                    const QByteArray p = part.trimmed().toLower();
                    if (p.startsWith("timeout=")) {
                        bool ok = false;
                        const qint64 s = p.mid(8).toLongLong(&ok);
                        if (ok && s >= 0)
                            self->keepAliveTimeoutMs = std::min<qint64>(s, 86400) * 1000;
                    }
                }
            }
        }
        return n;
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* userp)
    {
        auto* self = static_cast<Engine*>(userp);
        const size_t n = size * count;
        if (self->body.size() + qint64(n) > self->maxReplySize) {
            self->oversized = true;
            return 0;
        }
        self->body.append(data, qsizetype(n));
        return n;
    }

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::unordered_map<curl_socket_t, Watch> watches;
    QTimer curlTimer;
    QTimer idleClose;
    QTimer receiveTimer;
    QElapsedTimer clock;
    qint64 curlDeadlineNs = -1; // when libcurl's timer is due, on `clock` (-1: none)
    bool inLoop = false; // the event loop moves the call (notifiers and timers armed)
    std::vector<pollfd> fds; // the sockets waited on directly
    QElapsedTimer idleSince;
    qint64 idleArmedMs = -1; // the time idleClose was last started for (-1: stopped)
    QUrl url;   // the URL libcurl is set to
    QElapsedTimer lastActivity;
    bool actNow = false;
    qint64 idleLimitMs = 0;
    bool configured = false;
    QByteArray caBundle;

    // The call in progress.
    QEventLoop* loop = nullptr;
    bool running = false;
    int receiveTimeoutMs = 60000;
    qint64 maxReplySize = 0;
    QByteArray request;
    bool connected = false;
    bool headReceived = false;
    bool timedOut = false;
    bool cancelled = false;
    bool oversized = false;
    bool resendRefused = false;
    int requestsStarted = 0;
    int status = 0;
    QByteArray reason;
    QByteArray body;
    qint64 keepAliveTimeoutMs = -1;
    CURLcode result = CURLE_OK;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

HttpChannel::HttpChannel()
    : HttpChannel(HttpChannelSettings())
{
}

HttpChannel::HttpChannel(HttpChannelSettings settings)
    : m_settings(std::move(settings))
{
}

HttpChannel::~HttpChannel() = default;

void HttpChannel::setSettings(const HttpChannelSettings& settings)
{
    m_settings = settings;
    if (m_engine && !m_busy) {
        m_engine->configured = false;
        m_engine->closeConnections();
    } else if (m_engine) {
        m_engine->configured = false;
    }
}

void HttpChannel::setTargetUrl(const QUrl& url)
{
    m_settings.targetUrl = url;
}

void HttpChannel::cancel()
{
    if (m_engine && m_engine->running) {
        m_engine->cancelled = true;
        m_engine->finish();
    }
}

void HttpChannel::disconnect()
{
    if (m_engine && !m_busy)
        m_engine->closeConnections();
}

QByteArray HttpChannel::dispatch(const QByteArray& request)
{
    using Kind = TransportError::Kind;
    const QUrl& url = m_settings.targetUrl;

    if (m_busy)
        throw TransportError(Kind::Busy, tr("A remote call is already running; calls cannot overlap."));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http"_L1 && scheme != "https"_L1)) {
        throw TransportError(Kind::Protocol, tr("The service endpoint \"%1\" is not a valid http or https address.")
                                                 .arg(url.toString(QUrl::RemoveUserInfo)));
    }
    if (!QCoreApplication::instance())
        throw TransportError(Kind::Protocol, tr("A remote call needs a running application object."));

    m_busy = true;
    const auto clearBusy = qScopeGuard([this] { m_busy = false; });
    if (!m_engine)
        m_engine = std::make_unique<Engine>();
    Engine& e = *m_engine;
    CURL* easy = e.easy;
    const bool tls = scheme == "https"_L1;

    if (!e.configured) {
        curl_easy_reset(easy);
        e.url = QUrl();
        curl_slist_free_all(e.headers);
        e.headers = nullptr;
        e.caBundle.clear();
        if (!m_settings.caCertificatesFile.isEmpty()) {
            const QList<QSslCertificate> certs = QSslCertificate::fromPath(
                m_settings.caCertificatesFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
            if (certs.isEmpty()) {
                throw TransportError(Kind::Tls,
                                     tr("The CA certificate file \"%1\" could not be read or holds no PEM certificate.")
                                         .arg(m_settings.caCertificatesFile));
            }
            // The system's authorities and the extra ones, in one bundle.
            e.caBundle = systemCaBundle(easy);
            e.caBundle += '\n';
            for (const QSslCertificate& cert : certs)
                e.caBundle += cert.toPem();
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, e.errorBuffer);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        if (!e.caBundle.isEmpty()) {
            curl_blob blob{e.caBundle.data(), size_t(e.caBundle.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
            curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &blob);
        }
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::onPrereq);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &e);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Engine::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &e);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Engine::onCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &e);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &e);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &e);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, headerValue(m_settings.userAgent).constData());
        for (const char* h : {"Content-Type: application/octet-stream", "Accept: application/octet-stream",
                              "Cache-Control: no-cache", "Expect:"})
            e.headers = curl_slist_append(e.headers, h);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, e.headers);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, m_settings.connectTimeoutMs)));
        if (m_settings.maxReplySize > 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_settings.maxReplySize));
        // A kept-open connection older than the idle limit is not reused.
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN,
                         long(std::max(1.0, std::ceil(std::max(0, m_settings.keepAliveIdleMs) / 1000.0))));
        const QString proxy = m_settings.proxy.trimmed();
        if (proxy.compare("direct"_L1, Qt::CaseInsensitive) == 0)
            curl_easy_setopt(easy, CURLOPT_PROXY, "");
        else if (!proxy.isEmpty())
            curl_easy_setopt(easy, CURLOPT_PROXY, proxy.toUtf8().constData());
        if (!m_settings.noProxy.trimmed().isEmpty())
            curl_easy_setopt(easy, CURLOPT_NOPROXY, m_settings.noProxy.trimmed().toUtf8().constData());
        if (!m_settings.proxyUser.isEmpty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_settings.proxyUser.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_settings.proxyPassword.toUtf8().constData());
            curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
        e.configured = true;
    }
    if (url != e.url) {
        e.url = url;
        curl_easy_setopt(easy, CURLOPT_URL, url.toString(QUrl::RemoveFragment).toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, tls ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
        // A plain-http call through a proxy rides on the proxy's connection,
        // which proxies close as they please, unannounced: it is not kept, so
        // that a request never meets a connection that died meanwhile. (An https
        // call goes through a tunnel that is the service's own connection.)
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, !tls && !effectiveProxy(m_settings, url).isEmpty() ? 1L : 0L);
    }

    // A connection idle for longer than the limit is not reused.
    const bool stale = e.idleSince.isValid() && e.idleSince.elapsed() >= e.idleLimitMs;
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, stale ? 1L : 0L);

    // The body goes out from memory with the head, in one write.
    e.request = request;
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(e.request.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, e.request.constData());
    e.connected = false;
    e.headReceived = false;
    e.timedOut = false;
    e.cancelled = false;
    e.oversized = false;
    e.resendRefused = false;
    e.requestsStarted = 0;
    e.status = 0;
    e.reason.clear();
    e.body.clear();
    e.keepAliveTimeoutMs = -1;
    e.result = CURLE_OK;
    e.errorBuffer[0] = '\0';
    e.receiveTimeoutMs = std::max(1, m_settings.receiveTimeoutMs);
    e.maxReplySize = m_settings.maxReplySize;

    e.running = true;
    curl_multi_add_handle(e.multi, easy);
    if (e.actNow)
        e.act(CURL_SOCKET_TIMEOUT, 0);
    // A quick reply is taken at once; a slow one is awaited in the event loop
    // (on a thread without one, directly to the end).
    const bool hasLoop = QAbstractEventDispatcher::instance() != nullptr;
    if (e.running && !e.runDirectly(hasLoop ? kDirectWaitNs : -1)) {
        QEventLoop loop;
        e.loop = &loop;
        e.enterLoop();
        const auto leave = qScopeGuard([&e] { e.leaveLoop(); });
        if (e.running)
            loop.exec(m_userInputDuringCalls ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        e.loop = nullptr;
    }
    e.running = false;
    e.loop = nullptr;
    curl_multi_remove_handle(e.multi, easy);
    e.request.clear();

    const CURLcode rc = e.cancelled ? CURLE_ABORTED_BY_CALLBACK : e.timedOut ? CURLE_OPERATION_TIMEDOUT : e.result;
    if (rc == CURLE_OK) {
        qint64 limit = std::max(0, m_settings.keepAliveIdleMs);
        if (e.keepAliveTimeoutMs >= 0)
            limit = std::min(limit, e.keepAliveTimeoutMs - 500);
        e.idleLimitMs = std::max<qint64>(0, limit);
        e.idleSince.start();
        // Closes the connection once it has been idle too long to be reused, so
        // that it does not hold a place at the server until the server's time-out.
        // A timer already set for no longer than the limit stays: it looks at
        // the idle time when it fires.
        if (!e.idleClose.isActive() || e.idleArmedMs > e.idleLimitMs)
            e.armIdleClose(e.idleLimitMs);
    } else {
        e.closeConnections();
    }

    if (rc == CURLE_OK && e.status >= 200 && e.status < 300 && !e.body.isEmpty())
        return std::exchange(e.body, {});
    const QString endpoint = url.toString(QUrl::RemoveUserInfo);
    if (e.cancelled)
        throw TransportError(Kind::Timeout, tr("Waiting for the service at %1 was stopped.").arg(endpoint));

    // What the failure was about: the service, or the proxy in front of it.
    long proxyError = 0;
    curl_easy_getinfo(easy, CURLINFO_PROXY_ERROR, &proxyError);
    long connectCode = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    const QUrl proxyUrl = effectiveProxy(m_settings, url);
    const bool viaProxy = !proxyUrl.isEmpty();
    const QString proxyName = viaProxy ? u"%1:%2"_s.arg(proxyUrl.host()).arg(proxyUrl.port(1080)) : QString();
    const QString detail = QString::fromUtf8(e.errorBuffer[0] ? e.errorBuffer : curl_easy_strerror(rc));

    // An error page whose connection broke before its end is still the error.
    const bool errorStatus = e.headReceived && e.status >= 400 && !hasMessageSignature(e.body);
    switch (errorStatus && (rc == CURLE_RECV_ERROR || rc == CURLE_PARTIAL_FILE || rc == CURLE_SEND_ERROR) ? CURLE_OK
                                                                                                           : rc) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        if (!e.connected) {
            throw TransportError(Kind::Timeout, tr("Could not connect to the service at %1 within %2 seconds.")
                                                    .arg(endpoint, seconds(std::max(1, m_settings.connectTimeoutMs))));
        }
        throw TransportError(Kind::Timeout,
                             tr("The service at %1 did not answer within %2 seconds.").arg(endpoint, seconds(e.receiveTimeoutMs)));
    case CURLE_COULDNT_RESOLVE_HOST:
        throw TransportError(Kind::HostNotFound, tr("The host \"%1\" of the service endpoint was not found.").arg(url.host()));
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw TransportError(Kind::HostNotFound,
                             tr("The proxy \"%1\" was not found.").arg(proxyName.isEmpty() ? detail : proxyName));
    case CURLE_COULDNT_CONNECT:
        if (e.resendRefused) {
            throw TransportError(Kind::NoConnection,
                                 tr("The service at %1 closed the connection before it sent a reply.").arg(endpoint));
        }
        if (osErrno == ECONNREFUSED) {
            if (viaProxy)
                throw TransportError(Kind::Refused, tr("The connection to the proxy %1 was refused.").arg(proxyName));
            throw TransportError(Kind::Refused,
                                 tr("The connection to %1 was refused; no service is listening there.").arg(endpoint));
        }
        throw TransportError(Kind::NoConnection, tr("No connection to the service at %1: %2").arg(endpoint, detail));
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:
        throw TransportError(Kind::Protocol,
                             tr("The reply from %1 is larger than the limit of %2 bytes.").arg(endpoint).arg(m_settings.maxReplySize),
                             e.status);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        if (viaProxy && !e.connected && connectCode == 0 && proxyError != 0)
            throw TransportError(Kind::Tls, tr("The secure connection to the proxy %1 failed: %2.").arg(proxyName, detail));
        throw TransportError(Kind::Tls, tr("The secure connection to %1 failed: %2.").arg(endpoint, detail));
    case CURLE_GOT_NOTHING:
        throw TransportError(Kind::NoConnection,
                             tr("The service at %1 closed the connection before it sent a reply.").arg(endpoint));
    case CURLE_ABORTED_BY_CALLBACK:
        if (e.resendRefused) {
            throw TransportError(Kind::NoConnection,
                                 tr("The service at %1 closed the connection before it sent a reply.").arg(endpoint));
        }
        throw TransportError(Kind::NoConnection, tr("No connection to the service at %1: %2").arg(endpoint, detail));
    case CURLE_PARTIAL_FILE:
        throw TransportError(Kind::NoConnection,
                             tr("The service at %1 closed the connection in the middle of its reply.").arg(endpoint));
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        throw TransportError(Kind::Protocol, tr("The service at %1 sent a reply that is not valid HTTP: %2.").arg(endpoint, detail));
    default:
        if (connectCode >= 300) {
            if (connectCode == 407) {
                throw TransportError(Kind::Http,
                                     tr("The proxy %1 asks for a user name and password that it accepts (HTTP 407).")
                                         .arg(proxyName),
                                     int(connectCode));
            }
            throw TransportError(Kind::Http,
                                 tr("The proxy %1 refused to pass the call on to %2 (HTTP %3).")
                                     .arg(proxyName, endpoint)
                                     .arg(connectCode),
                                 int(connectCode));
        }
        if (proxyError != 0 && !e.connected)
            throw TransportError(Kind::NoConnection, tr("The proxy %1 failed: %2").arg(proxyName, detail));
        if ((rc == CURLE_RECV_ERROR || rc == CURLE_SEND_ERROR) && e.headReceived) {
            throw TransportError(Kind::NoConnection,
                                 tr("The service at %1 closed the connection in the middle of its reply.").arg(endpoint));
        }
        throw TransportError(Kind::NoConnection, tr("No connection to the service at %1: %2").arg(endpoint, detail));
    }

    const int status = e.status;
    QByteArray body = std::exchange(e.body, {});
    if (status >= 200 && status < 300) {
        if (body.isEmpty())
            throw TransportError(Kind::Protocol, tr("The service at %1 sent an empty reply.").arg(endpoint), status);
        return body;
    }
    // An exception message may come under an error status (500 by default).
    if (hasMessageSignature(body))
        return body;
    if (status == 407) {
        throw TransportError(Kind::Http,
                             tr("The proxy %1 asks for a user name and password that it accepts (HTTP 407).").arg(proxyName),
                             status);
    }
    throw TransportError(Kind::Http,
                         tr("The service at %1 answered HTTP %2 %3 without a message.")
                             .arg(endpoint)
                             .arg(status)
                             .arg(QString::fromLatin1(e.reason))
                             .trimmed()
                             .replace(u"  "_s, u" "_s),
                         status);
}

} // namespace corvane::rpc
