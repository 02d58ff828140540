#pragma once
// Small HTTP/1.1 (and HTTPS) servers on the loopback interface for the channel
// tests, run on the events of the test's own thread, and the helpers around them.
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/rpc/RpcErrors.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WireExamples.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace corvane::test {

using namespace Qt::StringLiterals;
using namespace corvane::rpc;

// What the server does once it has read a whole request.
enum class Behaviour { Respond, NeverAnswer, CloseWithoutReply };

// One parsed request. method and path are the first two space-separated words of the first line,
// header values are trimmed, and body is exactly Content-Length bytes.
struct ReceivedRequest
{
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
};

// A one-thread HTTP/1.1 server: it runs on the events that the channel's own
// wait processes, so a synchronous call reaches it without a second thread.
class LoopbackServer
{
public:
    // Any QTcpServer can be passed in, so a TLS one can be used. The signal is connected before
    // listen() so that no early connection is missed, and a failed listen is recorded as a test
    // failure.
    explicit LoopbackServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : m_server(std::move(server))
    {
        // Drains every queued connection each time, so none is left waiting for another signal.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                accept(socket);
        });
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
    }

    QUrl url(const QString& scheme = u"http"_s) const
    {
        return QUrl(u"%1://127.0.0.1:%2/bin"_s.arg(scheme).arg(m_server->serverPort()));
    }

    // Builds the complete reply once and stores it. extraHeaders must end each line in CRLF.
    // Content-Length is the body's size, so an empty body sends 0.
    void respond(int status, QByteArray reason, QByteArray body, QByteArray extraHeaders = {})
    {
        m_behaviour = Behaviour::Respond;
        // m_keepAlive is read here, when the reply is built, so changing it later does not affect
        // a reply already stored.
        m_response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extraHeaders
                     + "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size())
                     + (m_keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
    }
    // Sends exactly these bytes as the response.
    void respondRaw(QByteArray response)
    {
        m_behaviour = Behaviour::Respond;
        m_response = std::move(response);
    }
    // The stored reply is kept, so switching back to Respond sends it again.
    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }
    // Keeps each connection open for further requests (set before respond()).
    void setKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }
    // Closes every open connection, as a server does when its idle time-out passes.
    void closeConnections()
    {
        // QPointer entries turn null once a socket has been deleted after it disconnected, and
        // those entries are skipped.
        for (const QPointer<QTcpSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->disconnectFromHost();
        }
    }

    const ReceivedRequest& lastRequest() const { return m_last; }
    int requestCount() const { return m_count; }
    // Counts every connection ever accepted, including closed ones whose entries are now null, so
    // it tells how many connections a client opened.
    int connectionCount() const { return int(m_sockets.size()); }
    // Only sockets that still exist and are still connected are counted.
    int openConnectionCount() const
    {
        return int(std::count_if(m_sockets.begin(), m_sockets.end(), [](const QPointer<QTcpSocket>& socket) {
            return socket && socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

private:
    // Each connection gets its own buffer, shared with its handler so that it lives as long as the
    // connection. The handler is tied to the socket as its context, so both go away together.
    void accept(QTcpSocket* socket)
    {
        m_sockets.append(socket);
        auto buffer = std::make_shared<QByteArray>();
        // Runs on every arrival of bytes. It returns early until a whole request is buffered,
        // which lets the head and the body arrive in any number of pieces.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Only the first byte is tested: every HTTP method begins with an upper-case letter,
            // and a TLS handshake does not.
            if (!buffer->isEmpty() && !std::isupper(static_cast<unsigned char>(buffer->front()))) {
                // Not HTTP (a TLS handshake, say): answer as a web server would.
                socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                buffer->clear();
                return;
            }
            // Only CRLF line endings mark the end of the head. The body starts 4 bytes after end.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            ReceivedRequest req;
            // Splitting on '\n' leaves a '\r' at the end of each line, and trimmed() removes it.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A missing or unreadable length reads as 0, so a request with no body is complete at
            // its head. With a length of 120, the handler waits until end + 4 + 120 bytes are
            // buffered.
            const qsizetype length = req.headers.value("content-length").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            req.body = buffer->mid(end + 4, length);
            // An empty buffer lets a kept-open connection take its next request from the start.
            // Any bytes that followed this body are dropped along with it.
            buffer->clear();
            m_last = req;
            ++m_count;
            // The request is counted before the behaviour is applied, so NeverAnswer and
            // CloseWithoutReply still show that the request arrived.
            switch (m_behaviour) {
            case Behaviour::Respond:
                socket->write(m_response);
                if (!m_keepAlive)
                    socket->disconnectFromHost();
                break;
            case Behaviour::NeverAnswer:
                break;
            case Behaviour::CloseWithoutReply:
                // abort() drops the connection at once and writes nothing.
                socket->abort();
                break;
            }
        });
        // Deleting a closed socket is what turns its entry in m_sockets null.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    std::unique_ptr<QTcpServer> m_server;
    Behaviour m_behaviour = Behaviour::Respond;
    bool m_keepAlive = false;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_response;
    ReceivedRequest m_last;
    int m_count = 0;
};

// Five-second connect and receive limits. Tests that want a time-out shorten receiveTimeoutMs on
// the returned copy.
inline HttpChannelSettings settingsFor(const QUrl& url)
{
    HttpChannelSettings s;
    s.targetUrl = url;
    s.connectTimeoutMs = 5000;
    s.receiveTimeoutMs = 5000;
    return s;
}

// Builds the same bytes on every call, so a body the server recorded can be compared with a fresh
// call.
inline QByteArray loginRequest()
{
    BinMessage message(kClientId);
    OutgoingMessage req = message.createRequest(u"CVSMSLibrary"_s, u"LoginService"_s, u"Login"_s);
    req.writer().writeString(u"alice");
    req.writer().writeString(u"s3cret!");
    return req.finish();
}

// Returns the TransportError thrown by dispatch. If the call succeeds, it records a non-fatal
// failure and returns a Protocol error with empty text, so the caller's own checks still run.
// Exceptions of other types pass through.
inline TransportError dispatchFailure(HttpChannel& channel, const QByteArray& request = loginRequest())
{
    try {
        channel.dispatch(request);
    } catch (const TransportError& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return TransportError(TransportError::Kind::Protocol, QString());
}
// Loads the PEM certificate and EC key from the test data. Files that fail to open are recorded as
// test failures, and a server is still returned.
inline std::unique_ptr<QTcpServer> tlsServer()
{
    QFile certFile(corvane::test::testDataDir() + u"/rpc/test-service.crt"_s);
    QFile keyFile(corvane::test::testDataDir() + u"/rpc/test-service.key"_s);
    EXPECT_TRUE(certFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    // VerifyNone stops the server from asking the client for a certificate. Verification stays on
    // the client side only.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(conf);
    return server;
}

} // namespace corvane::test
