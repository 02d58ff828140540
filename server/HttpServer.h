#pragma once
// A small HTTP/1.1 server for the binary-message endpoint, over plain TCP and
// over TLS. One thread accepts connections; each connection is served by a
// thread of its own with blocking reads and writes and keep-alive, so a few
// busy clients get a whole core each and share nothing but the store.
//
// Only "POST <endpoint>" is served (the path compared ignoring letter case, any
// query string ignored), and "GET" of the client release files when they are
// set. Request bodies need a Content-Length and are capped.
#include "server/Dispatcher.h"
#include "server/ReleaseFiles.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::server {

struct HttpServerSettings
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    // Port of plain HTTP; 0 picks a free port; nullopt: no plain HTTP.
    std::optional<quint16> httpPort = quint16(8099);
    // Port of HTTPS; 0 picks a free port; nullopt: no HTTPS.
    std::optional<quint16> httpsPort;
    // Certificate and private key for HTTPS.
    QSslConfiguration tls;
    QString endpointPath = QStringLiteral("/bin");
    qint64 maxBodyBytes = 16LL * 1024 * 1024;
    int maxHeaderBytes = 16 * 1024;
    int maxConnections = 64;
    // Connections one client address may hold at once (0: a quarter of
    // maxConnections, at least 1), so that one address cannot lock others out.
    // At its share, its kept-alive connection that has waited longest for a
    // next request is closed to make room for the new one.
    int maxConnectionsPerAddress = 0;
    // Time a kept-alive connection may sit idle between requests.
    int idleTimeoutMs = 30000;
    // Time a request (or a TLS handshake) may take to arrive once begun, and a
    // reply to leave.
    int ioTimeoutMs = 30000;
    // The client release answered to GET requests beside the endpoint.
    ReleaseFiles release;
    // When both are set, "GET <callbackPath>" (the path compared ignoring letter
    // case) is answered by callbackHandler with the request target: the
    // gateway's delivery reports.
    QString callbackPath;
    std::function<DispatchResult(const QByteArray& target)> callbackHandler;
    // When both are set, "GET <healthPath>" is answered 200 while healthCheck()
    // is true and 503 otherwise: what a load balancer asks before it sends
    // requests to this instance.
    QString healthPath = QStringLiteral("/health");
    std::function<bool()> healthCheck;
};

class HttpServer
{
public:
    HttpServer(const Dispatcher& dispatcher, HttpServerSettings settings);
    ~HttpServer(); // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts listening; returns false with a reason when a port cannot be opened.
    bool start(QString* error = nullptr);
    // Stops accepting, ends the open connections and waits for their threads.
    void stop();

    // The ports in use after start() (0 when that listener is off).
    quint16 httpPort() const;
    quint16 httpsPort() const;
    const HttpServerSettings& settings() const;
    // Processor time the threads serving connections have used so far (the
    // time of each request is added once it is answered).
    double cpuSeconds() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace corvane::server
