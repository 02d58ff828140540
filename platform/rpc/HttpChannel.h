#pragma once
// The HTTP channel: each call is one POST of the request message to the service
// endpoint and the reply message in the response body. The connection is kept
// open between calls (HTTP/1.1 keep-alive), so a run of calls pays for one
// connect and, for https, one handshake.
//
// Calls are synchronous. While one runs, a local event loop keeps timers and
// painting going but holds back user input, so a window does not take input
// until the reply is in. A QCoreApplication (or QApplication) must exist.
#include "platform/rpc/Channel.h"

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTcpSocket;

namespace corvane::rpc {

struct HttpChannelSettings
{
    // The service endpoint, e.g. "https://sms.example.com/bin" (a setting of the
    // installation). http and https are accepted.
    QUrl targetUrl;
    QString userAgent = QStringLiteral("RemObjects SDK");
    // Time allowed to connect (and, for https, to finish the handshake).
    int connectTimeoutMs = 30000;
    // Time allowed without any data moving once connected, while sending or
    // waiting for and receiving the reply.
    int receiveTimeoutMs = 60000;
    // Optional PEM file of extra trusted CA certificates (for a service with a
    // certificate of its own authority). The system's authorities stay trusted;
    // certificates are always verified.
    QString caCertificatesFile;
    // Largest reply body accepted.
    qint64 maxReplySize = 64LL * 1024 * 1024;
    // A kept-open connection idle for longer than this is closed rather than
    // reused (lowered to the server's own "Keep-Alive: timeout" when it sends one).
    int keepAliveIdleMs = 4000;
};

class HttpChannel : public Channel
{
public:
    HttpChannel();
    explicit HttpChannel(HttpChannelSettings settings);
    ~HttpChannel() override;

    HttpChannel(const HttpChannel&) = delete;
    HttpChannel& operator=(const HttpChannel&) = delete;

    const HttpChannelSettings& settings() const noexcept { return m_settings; }
    void setSettings(const HttpChannelSettings& settings);
    const QUrl& targetUrl() const noexcept { return m_settings.targetUrl; }
    void setTargetUrl(const QUrl& url);

    // Raises TransportError for: a bad URL, an unknown host, a refused connection,
    // a lost network, a connect or receive time-out, a TLS failure, an HTTP error
    // status whose body is not a binary message, an empty or oversized reply, and
    // a call made while another runs on this channel. An HTTP error status whose
    // body is a binary message (an exception reply) returns that body.
    QByteArray dispatch(const QByteArray& request) override;

    // Closes the kept-open connection, if any.
    void disconnect();

private:
    struct Connection;
    struct Exchange;
    QSslConfiguration sslConfiguration();
    QByteArray requestHead(qsizetype bodySize) const;

    HttpChannelSettings m_settings;
    std::unique_ptr<Connection> m_connection;
    bool m_busy = false;
    // Built on first use of https from the settings.
    std::optional<QSslConfiguration> m_sslConfiguration;
};

} // namespace corvane::rpc
