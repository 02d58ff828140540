// The service's HTTP side against hostile and broken input, over raw sockets:
// every bad request gets an HTTP 4xx or an exception message, and the service
// keeps serving afterwards.
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/BinMessage.h"
#include "tests/server/ServerTestSupport.h"

#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::server::test::TestService;

namespace {

// One parsed HTTP response; status stays 0 when no complete head arrived.
struct Response
{
    int status = 0;
    // The status line and header lines with their line ends, without the closing blank line.
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server closed the connection after it
};

// Reads one response from the socket (headers and a Content-Length body),
// leaving whatever follows it in the socket.
Response readResponse(QTcpSocket& socket, int timeoutMs = 5000)
{
    Response r;
    for (;;) {
        // A line is taken only when it is whole; if the timeout passes without one, the response
        // counts as closed.
        while (!socket.canReadLine()) {
            if (!socket.waitForReadyRead(timeoutMs) && !socket.canReadLine()) {
                r.closed = true;
                return r;
            }
        }
        const QByteArray line = socket.readLine();
        if (line == "\r\n")
            break;
        r.head += line;
    }
    // "HTTP/1.1 " is 9 characters, so the three status digits start at 9: "HTTP/1.1 413 Payload
    // Too Large" gives 413.
    r.status = r.head.mid(9, 3).toInt();
    qint64 length = 0;
    for (const QByteArray& line : r.head.split('\n')) {
        // 15 is the length of "content-length:"; the match ignores case, a later header overrides
        // an earlier one, and with none the body is empty.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // Reads exactly the declared length and no more, so the next pipelined response stays in the
    // socket.
    while (r.body.size() < length) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(timeoutMs))
            break;
        r.body += socket.read(length - r.body.size());
    }
    // 100 Continue is interim and never closes; for a final "connection: close" the reader waits
    // for the peer to hang up and records whether it did.
    if (r.status != 100 && r.head.toLower().contains("connection: close")) {
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(timeoutMs);
        r.closed = socket.state() == QAbstractSocket::UnconnectedState;
    }
    return r;
}

// Content-Length always matches body; extra must be whole header lines, each ending in CRLF, and
// goes right before the blank line.
QByteArray post(const QByteArray& body, const QByteArray& path = "/bin", const QByteArray& extra = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/octet-stream\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// With complete false the password is left out, giving a Login call one parameter short.
QByteArray loginRequest(const QUuid& clientId, bool complete = true)
{
    corvane::rpc::OutgoingMessage m
        = corvane::rpc::OutgoingMessage::request(clientId, u"LoginService"_s, u"Login"_s);
    m.writer().writeString(u"ann"_s);
    if (complete)
        m.writer().writeString(u"pw"_s);
    return m.finish();
}

// A message whose body inflates to far more than the service accepts.
QByteArray inflationBomb(qsizetype inflatedSize)
{
    // 8 MiB of zeros compress to a small body, under the 256 KiB HTTP cap, that inflates far past
    // the 1 MiB message cap.
    const QByteArray zeros(inflatedSize, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray deflated(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
        reinterpret_cast<const Bytef*>(zeros.constData()), uLong(zeros.size()), 9);
    deflated.resize(qsizetype(size));
    // The same 12-byte prefix as the corrupt-body case, then a fresh GUID, then the deflated
    // zeros.
    return QByteArray("RO107\x01\0\0\0\0\0\0", 12) + corvane::rpc::guidToWire(QUuid::createUuid()) + deflated;
}

class HttpServerTest : public ::testing::Test
{
protected:
    HttpServerTest()
        : service([](ServerConfig& c) {
            // 256 * 1024 = 262144, so the declared 262145 in the over-the-cap case is one byte too
            // many and gets 413.
            c.http.maxBodyBytes = 256 * 1024;
            c.dispatch.message.maxBodySize = 1024 * 1024;
        })
    { }

    // Uses a new connection per request, closed when the socket is destroyed.
    Response exchange(const QByteArray& request)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(request);
        socket.waitForBytesWritten(5000);
        return readResponse(socket);
    }

    // The service still answers a proper call.
    void expectStillServing()
    {
        // Only a well-formed LoginResponse is required; its first value, false, is a refused
        // login.
        const Response r = exchange(post(loginRequest(QUuid::createUuid())));
        EXPECT_EQ(r.status, 200);
        corvane::rpc::IncomingMessage reply = corvane::rpc::IncomingMessage::decode(r.body);
        EXPECT_EQ(reply.messageName(), u"LoginResponse"_s);
        EXPECT_FALSE(reply.reader().readBoolean());
    }

    TestService service;
};

} // namespace

TEST_F(HttpServerTest, badRequestsGetAnHttpErrorAndTheServiceCarriesOn)
{
    const QByteArray valid = loginRequest(QUuid::createUuid());
    struct Case
    {
        const char* name;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        { "GET of the endpoint", "GET /bin HTTP/1.1\r\nHost: x\r\n\r\n", 405 },
        { "other path", post(valid, "/soap"), 404 },
        { "no Content-Length", "POST /bin HTTP/1.1\r\nHost: x\r\n\r\n", 411 },
        { "chunked body", "POST /bin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
            501 },
        { "body over the cap", "POST /bin HTTP/1.1\r\nContent-Length: 262145\r\n\r\n", 413 },
        { "conflicting lengths", "POST /bin HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab",
            400 },
        { "negative length", "POST /bin HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400 },
        { "garbage request line", "HELLO\r\n\r\n", 400 },
        { "unknown HTTP version", "POST /bin HTTP/2.0\r\nContent-Length: 0\r\n\r\n", 505 },
        { "head too large", "POST /bin HTTP/1.1\r\nX-Junk: " + QByteArray(20000, 'j') + "\r\n\r\n", 431 },
        { "empty body", post({}), 400 },
        { "not a binary message", post("<html>hello</html>"), 400 },
        { "encrypted signature", post("roroc" + valid.mid(5)), 400 },
        { "header only", post(valid.left(28)), 400 },
        { "cut in the names", post(valid.left(40)), 400 },
        { "corrupt compressed body",
            post(QByteArray("RO107\x01\0\0\0\0\0\0", 12) + QByteArray(16, 'g') + "xyz"), 400 },
        { "inflation bomb", post(inflationBomb(8 * 1024 * 1024)), 400 },
        { "reply sent as a request",
            post(corvane::rpc::OutgoingMessage::exception(QUuid(), u"E"_s, u"m"_s).finish()), 400 },
    };
    // Every case runs on a connection of its own, and one proper call afterwards proves none of
    // them stopped the service.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Response r = exchange(c.request);
        EXPECT_EQ(r.status, c.status) << r.head.constData();
    }
    expectStillServing();
}

TEST_F(HttpServerTest, unknownOperationsAndWrongParametersGetAnExceptionMessage)
{
    const QUuid id = QUuid::createUuid();
    // Wraps raw bytes as the parameters of the given service and operation under one client id, so
    // each exception reply can be matched to it.
    const auto requestOf = [&](const QString& service, const QString& operation, const QByteArray& values) {
        corvane::rpc::OutgoingMessage m = corvane::rpc::OutgoingMessage::request(id, service, operation);
        m.writer().writeRaw(values);
        return m.finish();
    };
    struct Case
    {
        const char* name;
        QByteArray message;
        const char* text;
    };
    const Case cases[] = {
        { "unknown service", requestOf(u"AdminService"_s, u"Login"_s, {}), "does not exist" },
        { "unknown operation", requestOf(u"LoginService"_s, u"DeleteAll"_s, {}), "has no operation" },
        { "missing parameter", loginRequest(id, false), "malformed" },
        { "string length past the end",
            requestOf(u"LoginService"_s, u"Login"_s, QByteArray::fromHex("FFFFFF7F41")), "malformed" },
        { "array count past the end",
            requestOf(u"SessionService"_s, u"SendMsgs"_s,
                QByteArray::fromHex("01 09000000544D73674261746368 00000000 00000000"
                                    "0000000000000000 00000000 01 FFFFFF7F")),
            "malformed" },
        { "date that is not a number",
            requestOf(u"SessionService"_s, u"SendMsgs"_s,
                QByteArray::fromHex("01 09000000544D73674261746368 00000000 00000000"
                                    "000000000000F87F 00000000 01 00000000")),
            "malformed" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Response r = exchange(post(c.message));
        // Failures past the HTTP layer come back as status 500 with an exception message, not as
        // an HTTP 4xx.
        ASSERT_EQ(r.status, 500) << r.head.constData();
        corvane::rpc::IncomingMessage reply = corvane::rpc::IncomingMessage::decode(r.body);
        ASSERT_TRUE(reply.isException());
        EXPECT_EQ(reply.clientId(), id);
        EXPECT_TRUE(reply.exceptionMessage().contains(QLatin1StringView(c.text)))
            << qPrintable(reply.exceptionMessage());
    }
    expectStillServing();
}

TEST_F(HttpServerTest, aConnectionIsKeptAliveForSeveralRequests)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Two requests written back to back, then a third after the answers.
    socket.write(
        post(loginRequest(QUuid::createUuid())) + post(loginRequest(QUuid::createUuid()), "/BIN?123"));
    // Both answers come off the one socket in order; readResponse takes only each one's own bytes.
    // The upper-case path with a query is still served.
    for (int i = 0; i < 2; ++i) {
        const Response r = readResponse(socket);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.head.contains("Connection: keep-alive"));
    }
    // A client that waits for "100 Continue" before it sends the body.
    const QByteArray withExpect = post(loginRequest(QUuid::createUuid()), "/bin", "Expect: 100-continue\r\n");
    const qsizetype bodyStart = withExpect.indexOf("\r\n\r\n") + 4;
    // Only the head goes out first; the body follows once 100 Continue has arrived.
    socket.write(withExpect.left(bodyStart));
    EXPECT_EQ(readResponse(socket).status, 100);
    socket.write(withExpect.mid(bodyStart));
    EXPECT_EQ(readResponse(socket).status, 200);
    socket.write(post(loginRequest(QUuid::createUuid()), "/bin", "Connection: close\r\n"));
    const Response last = readResponse(socket);
    EXPECT_EQ(last.status, 200);
    // The Connection: close request is answered, then the server hangs up.
    EXPECT_TRUE(last.closed);
}

TEST(HttpServer, connectionsBeyondTheLimitAreTurnedAway)
{
    TestService service([](ServerConfig& c) {
        c.http.maxConnections = 4;
        c.http.maxConnectionsPerAddress = 4; // every test client comes from one address
    });
    const auto exchange = [&](const QByteArray& request) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(request);
        socket.waitForBytesWritten(5000);
        return readResponse(socket);
    };
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Four served connections held open fill every place the limit allows.
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, service.host->httpPort());
        ASSERT_TRUE(socket->waitForConnected(5000));
        // An answer proves that a thread serves this connection.
        socket->write(post(loginRequest(QUuid::createUuid())));
        ASSERT_EQ(readResponse(*socket).status, 200);
        held.push_back(std::move(socket));
    }
    // The fifth connection is answered 503.
    EXPECT_EQ(exchange(post(loginRequest(QUuid::createUuid()))).status, 503);
    // Destroying the socket closes its connection and frees one place.
    held.pop_back();
    // The freed place is taken again once its thread has ended.
    int status = 0;
    // Up to 100 tries 20 ms apart, about 2 s, for the freed place to come back.
    for (int attempt = 0; attempt < 100 && status != 200; ++attempt) {
        status = exchange(post(loginRequest(QUuid::createUuid()))).status;
        if (status != 200)
            QThread::msleep(20);
    }
    EXPECT_EQ(status, 200);
}

TEST(HttpServer, aStalledRequestIsCutOffAndStopEndsOpenConnections)
{
    TestService service([](ServerConfig& c) { c.http.ioTimeoutMs = 300; });
    QTcpSocket stalled;
    stalled.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
    ASSERT_TRUE(stalled.waitForConnected(5000));
    // Declares 100 bytes but sends 11; with the 300 ms I/O timeout the server either answers 408
    // or hangs up.
    stalled.write("POST /bin HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly a part");
    const Response r = readResponse(stalled, 5000);
    EXPECT_TRUE(r.status == 408 || r.closed) << r.head.constData();

    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
    ASSERT_TRUE(idle.waitForConnected(5000));
    service.host->stop(); // returns although a connection is open
    EXPECT_TRUE(idle.waitForDisconnected(5000) || idle.state() == QAbstractSocket::UnconnectedState);
}
