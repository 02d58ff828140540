// libFuzzer target for the service's connection loop: buffering, heads and
// bodies split across reads, pipelined requests, and what is left when the
// client stops sending. The input's first byte is the size of the pieces the
// rest is written in over one loopback connection to an in-process service (0:
// all at once); the client then stops sending and reads everything back.
// Every answer must be a complete HTTP/1.1 response, in order, and the service
// must take the next connection.
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/BinMessage.h"
#include "server/ServiceHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

struct World
{
    World()
    {
        static int argc = 1;
        static char name[] = "fuzz_server_connection";
        static char* argv[] = { name, nullptr };
        app = std::make_unique<QCoreApplication>(argc, argv);
        RegisterCVSMSLibrary();
        ServerConfig config;
        config.http.httpPort = 0;
        config.http.maxBodyBytes = 64 * 1024;
        config.http.maxHeaderBytes = 4096;
        config.http.idleTimeoutMs = 500;
        config.http.ioTimeoutMs = 500;
        config.http.maxConnections = 16;
        config.databasePath = dir.path() + u"/fuzz.db"_s;
        config.passwordLimits = PasswordHasher::minimumLimits();
        config.service.maxBatchMessages = 50;
        host = std::make_unique<ServiceHost>(config);
        QString error;
        if (!host->start(&error)) {
            std::fprintf(stderr, "cannot start the service: %s\n", qPrintable(error));
            std::abort();
        }
    }

    QTemporaryDir dir { QDir::tempPath() + u"/cvsms-fuzz-XXXXXX"_s };
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<ServiceHost> host;
};

World& world()
{
    static World w;
    return w;
}

int connectToService()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        std::abort();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(world().host->httpPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        std::abort();
    return fd;
}

// Reads until the service closes the connection (or gives up on it).
QByteArray readAll(int fd)
{
    QByteArray got;
    char buffer[16384];
    for (;;) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, qsizetype(n));
    }
    return got;
}

// Checks that the bytes are whole HTTP/1.1 responses back to back.
void checkResponses(const QByteArray& stream)
{
    qsizetype at = 0;
    while (at < stream.size()) {
        if (!QByteArrayView(stream).sliced(at).startsWith("HTTP/1.1 "))
            std::abort();
        const qsizetype headEnd = stream.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            std::abort();
        const int status = stream.mid(at + 9, 3).toInt();
        if (status < 100 || status > 599)
            std::abort();
        qint64 length = status == 100 ? 0 : -1;
        for (const QByteArray& line : stream.mid(at, headEnd - at).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (length < 0 || headEnd + 4 + length > stream.size())
            std::abort();
        at = headEnd + 4 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 200000)
        return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    const int fd = connectToService();
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        if (::send(fd, data + at, n, MSG_NOSIGNAL) < 0)
            break;
        if (piece < size && n == piece)
            ::usleep(20);   // lets the service read the pieces apart
    }
    ::shutdown(fd, SHUT_WR);
    checkResponses(readAll(fd));
    ::close(fd);
    return 0;
}
