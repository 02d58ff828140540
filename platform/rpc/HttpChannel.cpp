#include "platform/rpc/HttpChannel.h"

#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpResponseParser.h"
#include "platform/rpc/RpcErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

QString sslErrorText(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts.append(e.errorString());
    texts.removeDuplicates();
    return texts.join(u"; "_s);
}

// A header value from a setting, without the line breaks and other control
// characters that would end the header early.
QByteArray headerValue(const QString& text)
{
    QByteArray value = text.toUtf8();
    value.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    return value;
}

} // namespace

// The kept-open connection and what it was opened for.
struct HttpChannel::Connection
{
    std::unique_ptr<QTcpSocket> socket;
    QString host;
    quint16 port = 0;
    bool tls = false;
    QElapsedTimer idleSince;
    qint64 idleLimitMs = 0;
    // Closes the connection once it has been idle too long to be reused, so
    // that it does not hold a place at the server until the server's time-out.
    QTimer idleTimer;

    void startIdle(qint64 limitMs)
    {
        idleLimitMs = limitMs;
        idleSince.start();
        idleTimer.setSingleShot(true);
        idleTimer.start(int(std::clamp<qint64>(limitMs, 0, 3600000)));
    }

    bool reusableFor(const QString& h, quint16 p, bool t) const
    {
        return host == h && port == p && tls == t && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesAvailable() == 0 && idleSince.isValid() && idleSince.elapsed() < idleLimitMs
               && (!tls || static_cast<QSslSocket*>(socket.get())->isEncrypted()) && quietAndOpen();
    }

    // The socket events may not have run since the last call: asks the system
    // whether the server has closed or reset the connection, or sent anything,
    // in the meantime. Either way the connection is not used again.
    bool quietAndOpen() const
    {
#ifdef Q_OS_UNIX
        char c;
        const ssize_t n = ::recv(int(socket->socketDescriptor()), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#else
        return true;
#endif
    }
};

// One request and its response on a connection, driven by a local event loop.
struct HttpChannel::Exchange
{
    explicit Exchange(qint64 maxReplySize)
        : parser(maxReplySize)
    {
    }

    HttpResponseParser parser;
    bool connected = false;   // connected (and for https, encrypted)
    bool timedOut = false;
    bool ended = false;       // the server closed the connection
    std::optional<QAbstractSocket::SocketError> socketError;
    QString socketErrorText;
    QList<QSslError> sslErrors;
};

HttpChannel::HttpChannel() = default;

HttpChannel::HttpChannel(HttpChannelSettings settings)
    : m_settings(std::move(settings))
{
}

HttpChannel::~HttpChannel() = default;

void HttpChannel::setSettings(const HttpChannelSettings& settings)
{
    m_settings = settings;
    m_sslConfiguration.reset();
    if (!m_busy)
        m_connection.reset();
}

void HttpChannel::setTargetUrl(const QUrl& url)
{
    m_settings.targetUrl = url;
}

void HttpChannel::disconnect()
{
    if (!m_busy)
        m_connection.reset();
}

QSslConfiguration HttpChannel::sslConfiguration()
{
    if (m_sslConfiguration)
        return *m_sslConfiguration;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.caCertificatesFile.isEmpty()) {
        const QList<QSslCertificate> certs =
            QSslCertificate::fromPath(m_settings.caCertificatesFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (certs.isEmpty()) {
            throw TransportError(TransportError::Kind::Tls,
                                 u"The CA certificate file \"%1\" could not be read or holds no PEM certificate."_s.arg(
                                     m_settings.caCertificatesFile));
        }
        conf.addCaCertificates(certs);
    }
    m_sslConfiguration = conf;
    return conf;
}

QByteArray HttpChannel::requestHead(qsizetype bodySize) const
{
    const QUrl& url = m_settings.targetUrl;
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());

    QByteArray head;
    head.reserve(256 + target.size());
    head += "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + headerValue(m_settings.userAgent)
            + "\r\nContent-Type: application/octet-stream\r\nAccept: application/octet-stream\r\n"
              "Cache-Control: no-cache\r\nConnection: keep-alive\r\nContent-Length: "
            + QByteArray::number(bodySize) + "\r\n\r\n";
    return head;
}

QByteArray HttpChannel::dispatch(const QByteArray& request)
{
    using Kind = TransportError::Kind;
    const QUrl& url = m_settings.targetUrl;
    const QString endpoint = url.toString(QUrl::RemoveUserInfo);

    if (m_busy)
        throw TransportError(Kind::Busy, u"A remote call is already running; calls cannot overlap."_s);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http"_L1 && scheme != "https"_L1)) {
        throw TransportError(Kind::Protocol,
                             u"The service endpoint \"%1\" is not a valid http or https address."_s.arg(endpoint));
    }
    if (!QCoreApplication::instance())
        throw TransportError(Kind::Protocol, u"A remote call needs a running application object."_s);

    m_busy = true;
    const auto clearBusy = qScopeGuard([this] { m_busy = false; });

    const bool tls = scheme == "https"_L1;
    const QString host = url.host();
    const auto port = quint16(url.port(tls ? 443 : 80));
    const QByteArray head = requestHead(request.size());
    const int connectTimeout = std::max(1, m_settings.connectTimeoutMs);
    const int receiveTimeout = std::max(1, m_settings.receiveTimeoutMs);

    if (m_connection)
        m_connection->idleTimer.stop();
    // A request is sent once. A server that closes the connection after the
    // request went out may have carried it out, so the call fails rather than
    // send it again; a connection found closed beforehand is not reused.
    {
        const bool reused = m_connection && m_connection->reusableFor(host, port, tls);
        if (!reused) {
            m_connection.reset();
            auto connection = std::make_unique<Connection>();
            if (tls) {
                auto ssl = std::make_unique<QSslSocket>();
                ssl->setSslConfiguration(sslConfiguration());
                connection->socket = std::move(ssl);
            } else {
                connection->socket = std::make_unique<QTcpSocket>();
            }
            connection->host = host;
            connection->port = port;
            connection->tls = tls;
            QObject::connect(&connection->idleTimer, &QTimer::timeout, connection->socket.get(),
                             &QAbstractSocket::disconnectFromHost);
            m_connection = std::move(connection);
        }
        QTcpSocket* socket = m_connection->socket.get();
        auto* ssl = tls ? static_cast<QSslSocket*>(socket) : nullptr;

        Exchange x(m_settings.maxReplySize);
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool finished = false;
        const auto finish = [&] {
            finished = true;
            loop.quit();
        };
        const auto send = [&] {
            x.connected = true;
            if (!reused)
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->write(head);
            socket->write(request);
            timer.start(receiveTimeout);
        };
        const auto read = [&] {
            if (finished)
                return;
            timer.start(receiveTimeout);
            while (socket->bytesAvailable() > 0) {
                if (x.parser.feed(socket->readAll()) != HttpResponseParser::Result::NeedMore) {
                    finish();
                    return;
                }
            }
        };
        const auto closed = [&] {
            read();
            if (finished)
                return;
            x.ended = true;
            x.parser.finish();
            finish();
        };
        QObject::connect(socket, &QIODevice::readyRead, &loop, read);
        QObject::connect(socket, &QIODevice::bytesWritten, &loop, [&] { timer.start(receiveTimeout); });
        QObject::connect(socket, &QAbstractSocket::disconnected, &loop, closed);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
            if (finished)
                return;
            if (error == QAbstractSocket::RemoteHostClosedError) {
                closed();
                return;
            }
            x.socketError = error;
            x.socketErrorText = socket->errorString();
            finish();
        });
        if (ssl) {
            QObject::connect(ssl, &QSslSocket::sslErrors, &loop, [&](const QList<QSslError>& errors) { x.sslErrors = errors; });
            QObject::connect(ssl, &QSslSocket::encrypted, &loop, send);
        } else {
            QObject::connect(socket, &QAbstractSocket::connected, &loop, send);
        }
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            x.timedOut = true;
            finish();
        });

        if (reused) {
            send();
        } else {
            timer.start(connectTimeout);
            if (ssl)
                ssl->connectToHostEncrypted(host, port);
            else
                socket->connectToHost(host, port);
        }
        if (!finished)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();
        socket->disconnect(&loop);

        const HttpResponseParser::Result result = x.parser.result();
        if (result == HttpResponseParser::Result::Complete && x.parser.keepAlive() && !x.ended) {
            qint64 limit = std::max(0, m_settings.keepAliveIdleMs);
            if (x.parser.keepAliveTimeoutMs() >= 0)
                limit = std::min(limit, x.parser.keepAliveTimeoutMs() - 500);
            m_connection->startIdle(limit);
        } else {
            m_connection.reset();
        }

        if (x.timedOut) {
            if (!x.connected) {
                throw TransportError(Kind::Timeout, u"Could not connect to the service at %1 within %2 seconds."_s.arg(
                                                        endpoint, seconds(connectTimeout)));
            }
            throw TransportError(Kind::Timeout, u"The service at %1 did not answer within %2 seconds."_s.arg(
                                                    endpoint, seconds(receiveTimeout)));
        }
        if (x.socketError) {
            switch (*x.socketError) {
            case QAbstractSocket::ConnectionRefusedError:
                throw TransportError(Kind::Refused,
                                     u"The connection to %1 was refused; no service is listening there."_s.arg(endpoint));
            case QAbstractSocket::HostNotFoundError:
                throw TransportError(Kind::HostNotFound,
                                     u"The host \"%1\" of the service endpoint was not found."_s.arg(host));
            case QAbstractSocket::SocketTimeoutError:
                throw TransportError(Kind::Timeout, u"The connection to %1 timed out."_s.arg(endpoint));
            default:
                if (tls && (!x.connected || !x.sslErrors.isEmpty())) {
                    throw TransportError(Kind::Tls, u"The secure connection to %1 failed: %2."_s.arg(
                                                        endpoint, x.sslErrors.isEmpty() ? x.socketErrorText
                                                                                        : sslErrorText(x.sslErrors)));
                }
                throw TransportError(Kind::NoConnection,
                                     u"No connection to the service at %1: %2"_s.arg(endpoint, x.socketErrorText));
            }
        }
        if (result == HttpResponseParser::Result::Oversized) {
            throw TransportError(Kind::Protocol, u"The reply from %1 is larger than the limit of %2 bytes."_s.arg(endpoint)
                                                     .arg(m_settings.maxReplySize),
                                 x.parser.status());
        }
        if (result == HttpResponseParser::Result::Error) {
            if (x.ended && tls && !x.connected) {
                throw TransportError(Kind::Tls, u"The secure connection to %1 failed: the service closed the "
                                                u"connection during the handshake."_s.arg(endpoint));
            }
            if (x.ended && x.parser.nothingReceived()) {
                throw TransportError(Kind::NoConnection,
                                     u"The service at %1 closed the connection before it sent a reply."_s.arg(endpoint));
            }
            if (x.ended) {
                throw TransportError(Kind::NoConnection,
                                     u"The service at %1 closed the connection in the middle of its reply."_s.arg(endpoint));
            }
            throw TransportError(Kind::Protocol, u"The service at %1 sent a reply that is not valid HTTP: %2."_s.arg(
                                                     endpoint, x.parser.errorText()));
        }

        const int status = x.parser.status();
        QByteArray body = x.parser.takeBody();
        if (status >= 200 && status < 300) {
            if (body.isEmpty())
                throw TransportError(Kind::Protocol, u"The service at %1 sent an empty reply."_s.arg(endpoint), status);
            return body;
        }
        // An exception message may come under an error status (500 by default).
        if (hasMessageSignature(body))
            return body;
        throw TransportError(Kind::Http,
                             u"The service at %1 answered HTTP %2 %3 without a message."_s.arg(endpoint)
                                 .arg(status)
                                 .arg(QString::fromLatin1(x.parser.reason()))
                                 .trimmed()
                                 .replace(u"  "_s, u" "_s),
                             status);
    }
}

} // namespace corvane::rpc
