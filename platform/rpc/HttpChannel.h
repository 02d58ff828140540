#pragma once
// The HTTP channel: each call is one POST of the request message to the service
// endpoint and the reply message in the response body. The transfer is libcurl's:
// the connection is kept open between calls (HTTP/1.1 keep-alive, or HTTP/2 where
// an https service offers it), proxies come from the environment (http_proxy,
// https_proxy, no_proxy) or from the settings below, and certificates are always
// verified.
//
// Calls are synchronous. A call first waits a few milliseconds on its socket
// directly, which is all a service nearby needs; if the reply is not in by
// then, a local event loop takes over the wait, keeping timers and painting
// going but holding back user input, so a window does not take input until
// the reply is in. On a thread without a Qt event loop (a plain std::thread)
// the call waits on its socket to the end. A QCoreApplication (or
// QApplication) must exist.
//
// A request is sent at most once: a kept-open connection is used only while it
// is younger than the idle limit, and when a reused connection turns out to be
// dead after the request went out, the call fails instead of sending it again.
#include "platform/rpc/Channel.h"

#include <QCoreApplication>
#include <QString>
#include <QUrl>

#include <memory>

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
    // The proxy, e.g. "http://proxy.example:3128". Empty: the environment's
    // (http_proxy or https_proxy, with no_proxy); "direct": no proxy at all.
    QString proxy;
    // Hosts reached without the proxy (comma-separated names, domains or
    // addresses; "*" for all). Empty: the environment's no_proxy.
    QString noProxy;
    // Proxy authentication (Basic, Digest or whatever the proxy asks for).
    QString proxyUser;
    QString proxyPassword;
};

class HttpChannel : public Channel
{
    Q_DECLARE_TR_FUNCTIONS(HttpChannel)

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
    // status whose body is not a binary message, an empty or oversized reply, a
    // proxy that cannot be reached or refuses the call, and a call made while
    // another runs on this channel. An HTTP error status whose body is a binary
    // message (an exception reply) returns that body.
    QByteArray dispatch(const QByteArray& request) override;

    // Closes the kept-open connection, if any.
    void disconnect();

    // Stops waiting for the reply of the running call (none: nothing happens):
    // the call then raises TransportError of kind Timeout and its connection
    // is closed. Whether the service got and acted on the request is unknown.
    void cancel();
    // Lets user input through while a call runs (off by default). The caller
    // then keeps its windows from acting on it, e.g. to offer a button that
    // calls cancel().
    void setUserInputDuringCalls(bool allowed) { m_userInputDuringCalls = allowed; }
    bool userInputDuringCalls() const noexcept { return m_userInputDuringCalls; }

    struct Engine;

private:
    HttpChannelSettings m_settings;
    std::unique_ptr<Engine> m_engine;
    bool m_busy = false;
    bool m_userInputDuringCalls = false;
};

} // namespace corvane::rpc
