// The HTTP channel against small HTTP servers made here on the loopback
// interface: good and exception replies, HTTP errors, garbage, silence, refused
// connections, TLS with and without a trusted certificate.
#include "platform/rpc/ExceptionRegistry.h"
#include "tests/rpc/LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;
using namespace corvane::rpc;

using namespace corvane::test;

namespace {

TEST(RpcChannel, goodReply_isReturnedAndTheRequestCarriesThePlatformHeaders)
{
    LoopbackServer server;
    server.respond(200, "OK", kLoginReply);
    HttpChannel channel(settingsFor(server.url()));
    const QByteArray request = loginRequest();

    const QByteArray reply = channel.dispatch(request);
    EXPECT_EQ(reply, kLoginReply);
    const ReceivedRequest& got = server.lastRequest();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/bin");
    EXPECT_EQ(got.headers.value("user-agent"), "RemObjects SDK");
    EXPECT_EQ(got.headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(got.body, request);

    BinMessage message(kClientId);
    IncomingMessage decoded = message.readReply(reply, u"Login"_s);
    EXPECT_TRUE(decoded.reader().readBoolean());
    EXPECT_EQ(decoded.reader().readInteger(), 250);

    // The channel stays usable for the next call.
    EXPECT_EQ(channel.dispatch(request), kLoginReply);
    EXPECT_EQ(server.requestCount(), 2);
}

class SendFailure : public RemoteException
{
public:
    SendFailure(const QString& message, qint32 errorId)
        : RemoteException(u"ESendMsgFailure"_s, message)
        , errorId(errorId)
    {
    }
    qint32 errorId;
};

TEST(RpcChannel, keptOpenConnection_carriesTheNextCallsButNoRequestTwice)
{
    LoopbackServer server;
    server.setKeepAlive(true);
    server.respond(200, "OK", kLoginReply);
    HttpChannel channel(settingsFor(server.url()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_EQ(server.connectionCount(), 1);

    // The server drops the idle connection before the channel's events have run:
    // the next call sees that and opens a new one.
    server.closeConnections();
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.requestCount(), 4);
    EXPECT_EQ(server.connectionCount(), 2);

    // A server that takes the request and then closes without a reply may have
    // carried it out: the call fails and the request is not sent again.
    server.setBehaviour(Behaviour::CloseWithoutReply);
    const TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::NoConnection);
    EXPECT_EQ(server.requestCount(), 5);
    server.respond(200, "OK", kLoginReply);

    // A connection idle for longer than the limit is not reused, and the channel
    // closes it by itself rather than leave it open at the server.
    HttpChannelSettings s = settingsFor(server.url());
    s.keepAliveIdleMs = 50;
    channel.setSettings(s);
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.openConnectionCount(), 1);
    QElapsedTimer waited;
    waited.start();
    while (server.openConnectionCount() > 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(server.openConnectionCount(), 0);
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.connectionCount(), 4);
}

TEST(RpcChannel, replyFraming_chunkedAndToTheEndOfTheConnection)
{
    LoopbackServer server;
    HttpChannel channel(settingsFor(server.url()));
    const QByteArray first = kLoginReply.left(20);
    const QByteArray rest = kLoginReply.mid(20);
    server.respondRaw("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      + QByteArray::number(first.size(), 16) + "\r\n" + first + "\r\n"
                      + QByteArray::number(rest.size(), 16) + ";x=1\r\n" + rest + "\r\n0\r\n\r\n");
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);

    server.respondRaw("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + kLoginReply);
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);

    // A reply cut short by the end of the connection is not taken as a reply.
    server.respondRaw("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + kLoginReply);
    TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::NoConnection);
    EXPECT_TRUE(e.message().contains(u"middle of its reply"_s)) << e.what();

    // Something that is no HTTP at all is told apart without waiting.
    server.respondRaw("SSH-2.0-OpenSSH_9.2\r\n");
    e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Protocol);
    EXPECT_TRUE(e.message().contains(u"not valid HTTP"_s)) << e.what();
}

TEST(RpcChannel, exceptionBody_isRaisedUnderHttp500And200Alike)
{
    ExceptionRegistry registry;
    registry.registerException(u"ESendMsgFailure"_s, [](const QString& text, BinReader& fields) {
        return std::make_exception_ptr(SendFailure(text, fields.readInteger()));
    });
    BinMessage message(kClientId);
    message.setExceptionRegistry(&registry);

    for (const int status : {500, 200}) {
        SCOPED_TRACE(status);
        LoopbackServer server;
        server.respond(status, status == 200 ? "OK" : "Internal Server Error", kSendFailure);
        HttpChannel channel(settingsFor(server.url()));
        try {
            message.readReply(channel.dispatch(loginRequest()), u"SendMsgs"_s);
            ADD_FAILURE() << "no exception";
        } catch (const SendFailure& e) {
            EXPECT_EQ(e.message(), u"Insufficient credit"_s);
            EXPECT_EQ(e.errorId, 1001);
        }
    }
}

TEST(RpcChannel, httpErrorWithoutAMessage_isATransportError)
{
    struct Row
    {
        int status;
        QByteArray reason;
        QByteArray body;
        QByteArray headers;
    };
    const Row rows[] = {
        {500, "Internal Server Error", "<html><body>Oops</body></html>", {}},
        {404, "Not Found", {}, {}},
        {503, "Service Unavailable", "busy", {}},
        {302, "Found", {}, "Location: http://127.0.0.1:1/elsewhere\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        LoopbackServer server;
        server.respond(row.status, row.reason, row.body, row.headers);
        HttpChannel channel(settingsFor(server.url()));
        const TransportError e = dispatchFailure(channel);
        EXPECT_EQ(e.kind(), TransportError::Kind::Http);
        EXPECT_EQ(e.httpStatus(), row.status);
        EXPECT_TRUE(e.message().contains(u"HTTP %1"_s.arg(row.status))) << e.what();
        EXPECT_EQ(server.requestCount(), 1);   // a redirect is not followed
    }
}

TEST(RpcChannel, emptyGarbageAndOversizedReplies)
{
    LoopbackServer server;
    server.respond(200, "OK", {});
    HttpChannel channel(settingsFor(server.url()));
    TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Protocol);
    EXPECT_TRUE(e.message().contains(u"empty reply"_s)) << e.what();

    // Garbage passes the transport and is refused by the message reader.
    server.respond(200, "OK", "this is no binary message at all");
    const QByteArray garbage = channel.dispatch(loginRequest());
    EXPECT_THROW(BinMessage(kClientId).readReply(garbage, u"Login"_s), MessageFormatError);

    HttpChannelSettings small = settingsFor(server.url());
    small.maxReplySize = 1000;
    channel.setSettings(small);
    server.respond(200, "OK", QByteArray(5000, 'x'));
    e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Protocol);
    EXPECT_TRUE(e.message().contains(u"larger than the limit of 1000 bytes"_s)) << e.what();
}

TEST(RpcChannel, nothingListening_isARefusedConnection)
{
    QUrl url;
    {
        LoopbackServer closed;   // takes a free port and gives it back
        url = closed.url();
    }
    HttpChannel channel(settingsFor(url));
    const TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
    EXPECT_TRUE(e.message().contains(u"refused"_s)) << e.what();
}

TEST(RpcChannel, silentOrClosingServer)
{
    LoopbackServer server;
    server.setBehaviour(Behaviour::NeverAnswer);
    HttpChannelSettings s = settingsFor(server.url());
    s.receiveTimeoutMs = 300;
    HttpChannel channel(s);
    TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Timeout);
    EXPECT_TRUE(e.message().contains(u"did not answer within 0.3 seconds"_s)) << e.what();

    server.setBehaviour(Behaviour::CloseWithoutReply);
    e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::NoConnection);
    EXPECT_TRUE(e.message().contains(u"closed the connection"_s)) << e.what();
}

TEST(RpcChannel, aCallMadeWhileAnotherRuns_isRefused)
{
    // A timer that fires during a call (as the status refresh could) must not
    // start a second, overlapping call.
    LoopbackServer server;
    server.setBehaviour(Behaviour::NeverAnswer);
    HttpChannelSettings s = settingsFor(server.url());
    s.receiveTimeoutMs = 500;
    HttpChannel channel(s);
    std::optional<TransportError::Kind> nested;
    QObject context;
    QTimer::singleShot(50, &context, [&] {
        try {
            channel.dispatch(loginRequest());
        } catch (const TransportError& e) {
            nested = e.kind();
        }
    });
    EXPECT_EQ(dispatchFailure(channel).kind(), TransportError::Kind::Timeout);
    EXPECT_EQ(nested, TransportError::Kind::Busy);
    EXPECT_EQ(server.requestCount(), 1);
}

// A thread without a Qt event loop (a worker of the caller's own) waits on
// the sockets to the end: it gets its reply, and its receive time-out.
TEST(RpcChannel, threadWithoutAnEventLoop_getsItsReplyAndItsTimeOut)
{
    LoopbackServer server;
    server.respond(200, "OK", kLoginReply);
    HttpChannelSettings s = settingsFor(server.url());
    s.receiveTimeoutMs = 300;
    // The server runs on this thread's events while the worker calls.
    const auto callOnWorker = [&s](const std::function<void(HttpChannel&)>& call) {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            HttpChannel channel(s);
            call(channel);
            call(channel); // and again, on the kept-open connection
            done = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worker.join();
    };
    QList<QByteArray> replies;
    callOnWorker([&](HttpChannel& channel) { replies.append(channel.dispatch(loginRequest())); });
    EXPECT_EQ(replies, QList<QByteArray>({ kLoginReply, kLoginReply }));

    server.setBehaviour(Behaviour::NeverAnswer);
    QList<TransportError::Kind> failures;
    callOnWorker([&](HttpChannel& channel) { failures.append(dispatchFailure(channel).kind()); });
    EXPECT_EQ(failures, QList<TransportError::Kind>({ TransportError::Kind::Timeout, TransportError::Kind::Timeout }));
}

TEST(RpcChannel, badEndpoint_isRefusedBeforeAnyTraffic)
{
    for (const QString& url : {QString(), u"ftp://127.0.0.1/bin"_s, u"http:///bin"_s}) {
        HttpChannel channel(settingsFor(QUrl(url)));
        EXPECT_EQ(dispatchFailure(channel).kind(), TransportError::Kind::Protocol) << url.toStdString();
    }
}


TEST(RpcChannel, https_verifiesTheServiceCertificate)
{
    if (!QSslSocket::supportsSsl() || corvane::test::testDataDir().isEmpty())
        GTEST_SKIP() << "no TLS backend or test data";
    LoopbackServer server(tlsServer());
    server.respond(200, "OK", kLoginReply);

    // A certificate of an authority the system does not know is refused.
    HttpChannel untrusted(settingsFor(server.url(u"https"_s)));
    const TransportError e = dispatchFailure(untrusted);
    EXPECT_EQ(e.kind(), TransportError::Kind::Tls);
    EXPECT_TRUE(e.message().contains(u"secure connection"_s)) << e.what();
    EXPECT_EQ(server.requestCount(), 0);

    // Trusted through the configured CA file, the same service answers.
    HttpChannelSettings s = settingsFor(server.url(u"https"_s));
    s.caCertificatesFile = corvane::test::testDataDir() + u"/rpc/test-service.crt"_s;
    HttpChannel trusted(s);
    EXPECT_EQ(trusted.dispatch(loginRequest()), kLoginReply);

    // A plain HTTP server behind an https URL fails the handshake.
    LoopbackServer plain;
    plain.respond(200, "OK", kLoginReply);
    HttpChannel mismatch(settingsFor(plain.url(u"https"_s)));
    EXPECT_EQ(dispatchFailure(mismatch).kind(), TransportError::Kind::Tls);

    HttpChannelSettings missing = settingsFor(server.url(u"https"_s));
    missing.caCertificatesFile = corvane::test::testDataDir() + u"/rpc/no-such-file.crt"_s;
    HttpChannel noCa(missing);
    EXPECT_EQ(dispatchFailure(noCa).kind(), TransportError::Kind::Tls);
}

} // namespace
