#pragma once
// A reference service for tests: a fresh database in a temporary folder, the
// fastest password hashing, a manual clock, and listeners on free loopback ports.
#include "server/Clock.h"
#include "server/ServerConfig.h"
#include "server/ServiceHost.h"
#include "tests/common/TestSupport.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::server::test {

// A POST of a binary message request to the endpoint, as raw HTTP.
inline QByteArray httpPost(const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "POST /bin HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

// A plain socket connected to the loopback port, with a receive buffer of
// receiveBuffer bytes when given (a small one holds a large answer back);
// -1 when it cannot connect.
inline int loopbackSocket(quint16 port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline ServerConfig testConfig(const QString& folder)
{
    ServerConfig c;
    c.http.httpPort = 0;
    c.http.idleTimeoutMs = 5000;
    c.http.ioTimeoutMs = 5000;
    c.databasePath = folder + QStringLiteral("/service.db");
    c.passwordLimits = PasswordHasher::minimumLimits();
    c.service.startingCredit = 10;
    c.service.gateway = GatewayTimings { 1000, 2000 };
    c.service.releaseVersion = VersionNumber { 1, 2, 0, 0 };
    return c;
}

class TestService
{
public:
    explicit TestService(const std::function<void(ServerConfig&)>& adjust = {})
        : clock(QDateTime::currentMSecsSinceEpoch())
    {
        config = testConfig(dir.path());
        if (adjust)
            adjust(config);
        host = std::make_unique<ServiceHost>(config, nullptr, &clock);
        QString error;
        if (!host->start(&error))
            throw corvane::Exception(error);
    }

    QUrl url() const { return host->httpUrl(); }

    QTemporaryDir dir;
    ManualClock clock;
    ServerConfig config;
    std::unique_ptr<ServiceHost> host;
};

} // namespace corvane::server::test
