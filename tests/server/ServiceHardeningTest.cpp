// The reference service against what a hostile client or an unlucky network
// does: requests with bare LF line ends, one address holding connections, a
// status answer that never arrives, a batch sent twice, and small requests that
// decode to a lot.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "tests/server/ServerTestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::server::test::TestService;
using corvane::server::test::httpPost;

namespace {

QByteArray loginRequest(const QUuid& clientId)
{
    corvane::rpc::OutgoingMessage m = corvane::rpc::OutgoingMessage::request(clientId, u"LoginService"_s, u"Login"_s);
    m.writer().writeString(u"nobody"_s);
    m.writer().writeString(u"pw"_s);
    return m.finish();
}

// The status code of the first response on the socket, 0 when none came.
int statusOf(QTcpSocket& socket, int timeoutMs = 20000)
{
    QByteArray got;
    const QDeadlineTimer deadline(timeoutMs);
    while (!got.contains("\r\n") && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        got += socket.readAll();
    }
    return got.startsWith("HTTP/1.1 ") ? got.mid(9, 3).toInt() : 0;
}

struct Client
{
    explicit Client(const QUrl& url)
    {
        corvane::rpc::HttpChannelSettings settings;
        settings.targetUrl = url;
        settings.proxy = u"direct"_s;
        settings.connectTimeoutMs = 10000;
        settings.receiveTimeoutMs = 30000;
        channel.setSettings(settings);
        login = TRORemoteService(u"LoginService"_s, &message, &channel);
        session = CoSessionService::Create(message, channel);
    }
    void signUpAndLogIn(const QString& user)
    {
        QString serverMsg;
        QString errMsg;
        login.asLoginService()->RegisterNewUser(
            u"Zoe"_s, u"Lee"_s, user, u"pw"_s, u"z@example.org"_s, u"0771"_s, serverMsg, errMsg);
        logIn(user);
    }
    void logIn(const QString& user)
    {
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
        ASSERT_TRUE(login.asLoginService()->Login(user, u"pw"_s, credit, demo, serverMsg));
    }
    qint32 send(qint32 firstId, int count)
    {
        TMsgBatch batch;
        batch.From = u"Zoe"_s;
        batch.DelivTime = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(30);
        for (int i = 0; i < count; ++i) {
            TMsg& m = batch.MsgArray().Add();
            m.ID = firstId + i;
            m.TelNo = u"447700900123"_s;
            m.TextMsg = u"Hello"_s;
        }
        QString serverMsg;
        return session->SendMsgs(&batch, serverMsg);
    }
    int statusCount()
    {
        const std::unique_ptr<TStatusUpdateArray> updates = session->CheckForStatusUpdates();
        return updates->Count();
    }

    corvane::rpc::BinMessage message;
    corvane::rpc::HttpChannel channel;
    TRORemoteService login;
    std::shared_ptr<ISessionService> session;
};

// Waits until the service has closed its end of the connection from clientPort.
bool serverSideClosed(quint16 servicePort, quint16 clientPort)
{
    const QByteArray local = ':' + QByteArray::number(servicePort, 16).toUpper().rightJustified(4, '0');
    const QByteArray remote = ':' + QByteArray::number(clientPort, 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 3000; ++i) {
        QFile table(u"/proc/net/tcp"_s);
        if (!table.open(QIODevice::ReadOnly))
            return false;
        bool open = false;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            // TIME_WAIT (06) and CLOSE (07) hold no socket of the service any more.
            if (f.size() > 3 && f[1].endsWith(local) && f[2].endsWith(remote) && f[3] != "06" && f[3] != "07")
                open = true;
        }
        if (!open)
            return true;
        QThread::msleep(10);
    }
    return false;
}

class ServiceHardeningTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterCVSMSLibrary(); }
};

TEST_F(ServiceHardeningTest, bareLineFeedsAreRefusedAtOnceAndIdentityCodingIsAccepted)
{
    // A long wait for a request to arrive: a refusal can only come from the head.
    TestService service([](ServerConfig& c) { c.http.ioTimeoutMs = 120000; });
    const struct
    {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        { "LF-only head", "POST /bin HTTP/1.1\nHost: x\nContent-Length: 0\n\n", 400 },
        { "LF-only head, not finished", "POST /bin HTTP/1.1\nHost: x\n", 400 },
        { "one bare LF among CR LFs", "POST /bin HTTP/1.1\r\nHost: x\nContent-Length: 0\r\n\r\n", 400 },
        { "Transfer-Encoding: identity", httpPost(loginRequest(QUuid::createUuid()), "Transfer-Encoding: identity\r\n"),
            200 },
        { "Transfer-Encoding: chunked still refused",
            "POST /bin HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 501 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, service.host->httpPort());
        ASSERT_TRUE(socket.waitForConnected(10000));
        socket.write(c.request);
        socket.flush();
        EXPECT_EQ(statusOf(socket), c.status);
    }
}

TEST_F(ServiceHardeningTest, oneAddressCannotHoldEveryConnection)
{
    TestService service([](ServerConfig& c) {
        c.http.maxConnections = 8;
        c.http.maxConnectionsPerAddress = 2;
    });
    const quint16 port = service.host->httpPort();
    const auto connectFrom = [&](const char* address) {
        auto socket = std::make_unique<QTcpSocket>();
        EXPECT_TRUE(socket->bind(QHostAddress(QLatin1StringView(address)), 0));
        socket->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket->waitForConnected(10000));
        return socket;
    };
    const auto servedFrom = [&](const char* address) {
        const std::unique_ptr<QTcpSocket> socket = connectFrom(address);
        socket->write(httpPost(loginRequest(QUuid::createUuid())));
        socket->flush();
        return statusOf(*socket);
    };

    // Two idle connections from one address use up its share ...
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    idle.push_back(connectFrom("127.0.0.1"));
    idle.push_back(connectFrom("127.0.0.1"));
    ASSERT_EQ(servedFrom("127.0.0.1"), 503);
    // ... while another address is served.
    EXPECT_EQ(servedFrom("127.0.0.2"), 200);

    // Its place comes back once one of them closes.
    idle.front()->disconnectFromHost();
    idle.erase(idle.begin());
    int status = 0;
    for (int attempt = 0; attempt < 200 && status != 200; ++attempt) {
        status = servedFrom("127.0.0.1");
        if (status != 200)
            QThread::msleep(20);
    }
    EXPECT_EQ(status, 200);
}

TEST_F(ServiceHardeningTest, keptAliveConnectionsGiveWayToANewConnectionOfTheirAddress)
{
    TestService service([](ServerConfig& c) {
        c.http.maxConnections = 8;
        c.http.maxConnectionsPerAddress = 2;
    });
    const quint16 port = service.host->httpPort();
    // A new connection with its request, and the status of the first answer. A
    // kept-alive connection can give way once it waits again, a moment after its
    // answer: a new connection refused before that tries again.
    const auto placed = [&](const QByteArray& request, int& status) {
        std::unique_ptr<QTcpSocket> socket;
        for (int attempt = 0; attempt < 250; ++attempt) {
            socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            EXPECT_TRUE(socket->waitForConnected(10000));
            socket->write(request);
            socket->flush();
            status = statusOf(*socket);
            if (status != 503)
                break;
            QThread::msleep(20);
        }
        return socket;
    };
    // How many of the sockets the service has closed, once it closed any.
    const auto closedOf = [](const std::vector<QTcpSocket*>& sockets) {
        const auto count = [&] {
            return std::count_if(sockets.begin(), sockets.end(),
                [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
        };
        const QDeadlineTimer deadline(10000);
        while (count() == 0 && !deadline.hasExpired()) {
            for (QTcpSocket* s : sockets)
                s->waitForReadyRead(10);
        }
        for (QTcpSocket* s : sockets) // a second close would come with the first
            s->waitForReadyRead(50);
        return count();
    };

    // A pooling client keeps both of its address's connections open after
    // their answers ...
    int status = 0;
    std::unique_ptr<QTcpSocket> pooled[2];
    for (auto& socket : pooled) {
        socket = placed(httpPost(loginRequest(QUuid::createUuid())), status);
        ASSERT_EQ(status, 200);
    }
    // ... and another client on the same host is still served: one of them is
    // closed to make room, the other stays.
    const std::unique_ptr<QTcpSocket> next = placed(httpPost(loginRequest(QUuid::createUuid())), status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(closedOf({ pooled[0].get(), pooled[1].get() }), 1);

    // Connections with a request on its way keep their places (the "100
    // Continue" shows that the service reads it): then a new one is refused.
    const QByteArray withExpect = httpPost(loginRequest(QUuid::createUuid()), "Expect: 100-continue\r\n");
    const QByteArray head = withExpect.left(withExpect.indexOf("\r\n\r\n") + 4);
    std::unique_ptr<QTcpSocket> busy[2];
    for (auto& socket : busy) {
        socket = placed(head, status);
        ASSERT_EQ(status, 100);
    }
    EXPECT_EQ(closedOf({ pooled[0].get(), pooled[1].get(), next.get() }), 3);
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(refused.waitForConnected(10000));
    refused.write(httpPost(loginRequest(QUuid::createUuid())));
    refused.flush();
    EXPECT_EQ(statusOf(refused), 503);
}

TEST_F(ServiceHardeningTest, statusChangesOfAnAnswerThatCouldNotBeWritten_areReportedAgain)
{
    // An answer larger than any socket buffer (uncompressed), a short time to
    // write it, and a client that does not read: the write fails.
    constexpr int kMessages = 200000;
    TestService service([](ServerConfig& c) {
        c.http.ioTimeoutMs = 300;
        c.dispatch.message.useCompression = false;
        c.service.maxStatusUpdates = kMessages;
    });
    Client client(service.url());
    client.signUpAndLogIn(u"zoe"_s);
    Store& store = service.host->store();
    ASSERT_TRUE(store.addCredit(u"zoe"_s, kMessages, 1000000000));
    QList<NewMessage> many;
    for (int i = 0; i < kMessages; ++i)
        many.append(NewMessage { i + 1, u"447700900123"_s, u"Hi"_s, 1, 2, -1 });
    ASSERT_TRUE(store.submitMessages(store.account(u"zoe"_s)->id, u"Zoe"_s, 0, 0, many).accepted);

    // CheckForStatusUpdates under the client's identity, from a socket with a
    // small receive buffer that is never read.
    const QByteArray request = httpPost(
        client.message.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CheckForStatusUpdates"_s).finish());
    const int fd = corvane::server::test::loopbackSocket(service.host->httpPort(), 4096);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    // The service hands the changes out (they stay stored, marked as taken),
    // fails to write them, and hands them out again.
    const auto waiting = [&] {
        sqlite3* db = nullptr;
        int count = -1;
        if (sqlite3_open_v2(QFile::encodeName(service.config.databasePath).constData(), &db, SQLITE_OPEN_READONLY,
                nullptr)
            == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM status_events WHERE take_id IS NULL", -1, &q, nullptr)
                    == SQLITE_OK
                && sqlite3_step(q) == SQLITE_ROW)
                count = sqlite3_column_int(q, 0);
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return count;
    };
    const auto waitFor = [&](const std::function<bool(int)>& condition) {
        for (int i = 0; i < 12000; ++i) {
            if (condition(waiting()))
                return true;
            QThread::msleep(10);
        }
        return false;
    };
    EXPECT_TRUE(waitFor([](int n) { return n == 0; }));
    EXPECT_TRUE(waitFor([](int n) { return n == kMessages; }));
    ::close(fd);

    // Nothing is lost: the changes are reported to the next call.
    EXPECT_EQ(client.statusCount(), kMessages);
    EXPECT_EQ(client.statusCount(), 0);
}

// A client that gives up on its CheckForStatusUpdates call (a time-out closes
// the connection) leaves the service with a reply that the kernel accepts
// though nobody reads it. The changes must come again to the next call.
TEST_F(ServiceHardeningTest, statusChangesOfAnAnswerTheClientNeverRead_comeAgainToItsNextCall)
{
    enum class Ending { CloseBeforeTheAnswer, ResetAfterTheAnswerArrived };
    for (const Ending ending : { Ending::CloseBeforeTheAnswer, Ending::ResetAfterTheAnswerArrived }) {
        SCOPED_TRACE(ending == Ending::CloseBeforeTheAnswer ? "normal close" : "reset");
        TestService service;
        Client client(service.url());
        client.signUpAndLogIn(u"zoe"_s);
        ASSERT_EQ(client.send(1, 3), 7);
        const QByteArray request = httpPost(client.message
                .createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"CheckForStatusUpdates"_s)
                .finish());
        const int fd = corvane::server::test::loopbackSocket(service.host->httpPort());
        ASSERT_GE(fd, 0);
        sockaddr_in mine {};
        socklen_t mineSize = sizeof mine;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineSize), 0);
        ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
        if (ending == Ending::ResetAfterTheAnswerArrived) {
            pollfd answer { fd, POLLIN, 0 };
            ASSERT_EQ(::poll(&answer, 1, 30000), 1);
            const linger abort { 1, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(fd);
        // The service is done with that connection (it answered the call).
        ASSERT_TRUE(serverSideClosed(service.host->httpPort(), ntohs(mine.sin_port)));

        EXPECT_EQ(client.statusCount(), 3);
        EXPECT_EQ(client.statusCount(), 0); // the call before was answered: acknowledged
    }
}

TEST_F(ServiceHardeningTest, aBatchSentAgain_isAnsweredTheSameAndChargedOnce)
{
    TestService service;   // every new account starts with 10 credits
    Client client(service.url());
    client.signUpAndLogIn(u"zoe"_s);
    EXPECT_EQ(client.send(100, 3), 7);
    EXPECT_EQ(client.send(100, 3), 7);   // the answer to a lost reply, again
    EXPECT_EQ(client.statusCount(), 3);
    EXPECT_EQ(client.send(200, 3), 4);   // other messages are another batch

    // The same IDs from another run of the client (another identity) are new messages.
    Client nextRun(service.url());
    nextRun.logIn(u"zoe"_s);
    EXPECT_EQ(nextRun.send(100, 3), 1);
    EXPECT_EQ(service.host->store().account(u"zoe"_s)->credit, 1);
}

QByteArray compressedRequest(const QString& operation, const QList<QByteArray>& strings)
{
    corvane::rpc::MessageOptions options;
    options.minSizeForCompression = 0;
    corvane::rpc::OutgoingMessage m
        = corvane::rpc::OutgoingMessage::request(QUuid::createUuid(), u"LoginService"_s, operation, options);
    for (const QByteArray& s : strings) {
        m.writer().writeInteger(qint32(s.size()));
        m.writer().writeRaw(s);
    }
    return m.finish();
}

TEST_F(ServiceHardeningTest, aSmallRequestThatDecodesToALot_isRefusedWithinItsBudget)
{
    TestService service([](ServerConfig& c) { c.dispatch.message.decodeBudget = 4 * 1024 * 1024; });
    const Dispatcher& dispatcher = service.host->dispatcher();
    EXPECT_EQ(dispatcher.options().message.maxBodySize, 4 * 1024 * 1024);

    // Six 10 MiB strings in a body of some tens of kilobytes.
    const QByteArray big = compressedRequest(u"RegisterNewUser"_s, QList<QByteArray>(6, QByteArray(10 << 20, 'a')));
    ASSERT_LT(big.size(), 200 * 1024);
    const DispatchResult inflated = dispatcher.dispatch(big);
    EXPECT_EQ(inflated.httpStatus, 400);
    EXPECT_TRUE(inflated.body.contains("more than the limit")) << inflated.body.constData();

    // Strings that fit the body but not the budget once decoded are refused
    // before they are made.
    const QByteArray wide = compressedRequest(u"RegisterNewUser"_s, QList<QByteArray>(2, QByteArray(1500 * 1024, 'a')));
    const DispatchResult decoded = dispatcher.dispatch(wide);
    EXPECT_NE(decoded.httpStatus, 200);
    EXPECT_TRUE(decoded.body.contains("decoding budget")) << decoded.body.left(200).constData();

    // An ordinary sign-up is well within it.
    const QByteArray normal = compressedRequest(
        u"RegisterNewUser"_s, { "Zoe", "Lee", "zoe", "pw", "z@example.org", "0771" });
    EXPECT_EQ(dispatcher.dispatch(normal).httpStatus, 200);
}

} // namespace
