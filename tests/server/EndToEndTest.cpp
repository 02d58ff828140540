// The client's proxies against the reference service over real HTTP (and
// HTTPS), the command-line client, and the transport failures a client meets.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/rpc/RpcErrors.h"
#include "tests/server/ServerTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::rpc::TransportError;
using corvane::server::test::TestService;

namespace {

// Bundles one caller: the message format, the HTTP channel, and two proxies that share both, so
// every call a Client makes goes out over the same channel. The proxies hold the addresses of
// message and channel, so a Client must stay where it was built and is never copied or moved.
class Client
{
public:
    // caFile becomes the channel's file of trusted certificates; the HTTPS test shows that a
    // Client built without the service's certificate fails with a TLS error.
    explicit Client(const QUrl& url, const QString& caFile = {})
    {
        corvane::rpc::HttpChannelSettings settings;
        settings.targetUrl = url;
        settings.caCertificatesFile = caFile;
        // Both timeouts are 5 s, so a hung service fails a test instead of stalling it; the
        // transport test lowers the receive timeout to 500 ms on its own Client.
        settings.connectTimeoutMs = 5000;
        settings.receiveTimeoutMs = 5000;
        channel.setSettings(settings);
        // Both proxies are built only after setSettings, over the same message and channel.
        login = TRORemoteService(u"LoginService"_s, &message, &channel);
        session = CoSessionService::Create(message, channel);
    }

    // Registers the user with fixed personal details and returns the service's answer; the first
    // test shows a second registration of the same user name returns false. serverMsg and errMsg
    // are discarded.
    bool signUp(const QString& user, const QString& password = u"pw"_s)
    {
        QString serverMsg;
        QString errMsg;
        return login.asLoginService()->RegisterNewUser(
            u"Zoë"_s, u"Lee"_s, user, password, u"z@example.org"_s, u"0771"_s, serverMsg, errMsg);
    }
    // c starts at -1 so an untouched value would show, yet the first test sees a failed login
    // report 0; credit receives the value only when a pointer is given.
    bool logIn(const QString& user, qint32* credit = nullptr, const QString& password = u"pw"_s)
    {
        qint32 c = -1;
        bool demo = false;
        QString serverMsg;
        const bool ok = login.asLoginService()->Login(user, password, c, demo, serverMsg);
        if (credit)
            *credit = c;
        return ok;
    }
    // Each call returns only the changes the service has not yet handed to this client, so asking
    // twice in a row yields an empty list the second time.
    QList<std::pair<qint32, QString>> statuses()
    {
        const std::unique_ptr<TStatusUpdateArray> updates = session->CheckForStatusUpdates();
        QList<std::pair<qint32, QString>> result;
        for (int i = 0; i < updates->Count(); ++i)
            result.append({ updates->Items(i)->ID, updates->Items(i)->Status });
        return result;
    }

    corvane::rpc::BinMessage message;
    corvane::rpc::HttpChannel channel;
    TRORemoteService login;
    // Works only once this Client has logged in, because it shares the identity carried by the
    // channel and message used for login.
    std::shared_ptr<ISessionService> session;
};

class EndToEndTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, before any proxy or exception type is used.
    static void SetUpTestSuite() { RegisterCVSMSLibrary(); }

    // Message ids run 100, 101, ... in the order of numbers, which is how the status lists in the
    // tests are keyed.
    static std::unique_ptr<TMsgBatch> batch(const QStringList& numbers, const QString& text = u"Hello"_s)
    {
        auto made = std::make_unique<TMsgBatch>();
        TMsgBatch& b = *made;
        b.From = u"Zoe"_s;
        b.DelivTime = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addYears(30); // long past: send at once
        qint32 id = 100;
        for (const QString& number : numbers) {
            TMsg& m = b.MsgArray().Add();
            m.ID = id++;
            m.TelNo = number;
            m.TextMsg = text;
        }
        return made;
    }
};

// A peer on a loopback port that accepts connections and answers each with
// the given bytes (or never answers when they are empty), on a thread of its own.
class FakePeer
{
public:
    // The listening thread writes the port it was given; the constructor spins until it is
    // non-zero, so url() is valid as soon as construction returns. port lives on the constructor's
    // stack and the thread writes it only once, before that loop can end.
    explicit FakePeer(QByteArray answer)
        : m_answer(std::move(answer))
    {
        std::atomic<quint16> port = 0;
        m_thread = std::thread([this, &port] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            port = server.serverPort();
            // Sockets are kept until the thread ends so none is closed by its own destruction;
            // with an empty answer the client therefore meets an open, silent peer and must run
            // into its receive timeout.
            std::vector<std::unique_ptr<QTcpSocket>> open;
            // The flag is seen within about 20 ms of the destructor setting it, plus up to the
            // one-second waits of a socket being served.
            while (!m_stop) {
                // One wake-up may accept several connections at once, and the
                // wait only returns for newer ones: take every one accepted.
                if (!server.hasPendingConnections() && !server.waitForNewConnection(20))
                    continue;
                while (server.hasPendingConnections()) {
                    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                    // The request is read for at most one second and thrown away; the answer never
                    // depends on it.
                    socket->waitForReadyRead(1000);
                    socket->readAll();
                    if (!m_answer.isEmpty()) {
                        socket->write(m_answer);
                        socket->waitForBytesWritten(1000);
                        socket->disconnectFromHost();
                    }
                    open.push_back(std::move(socket));
                }
            }
        });
        while (port == 0)
            std::this_thread::yield();
        m_port = port;
    }
    // Ends the accept loop and joins the thread, whose exit also destroys every kept socket.
    ~FakePeer()
    {
        m_stop = true;
        m_thread.join();
    }
    QUrl url() const { return QUrl(u"http://127.0.0.1:%1/bin"_s.arg(m_port)); }

private:
    QByteArray m_answer;
    std::atomic<bool> m_stop = false;
    quint16 m_port = 0;
    std::thread m_thread;
};

} // namespace

TEST_F(EndToEndTest, signUpLoginSendAndFollowTheStatuses)
{
    TestService service;
    Client client(service.url());
    ASSERT_TRUE(client.signUp(u"zoe"_s));
    EXPECT_FALSE(client.signUp(u"zoe"_s));
    qint32 credit = -1;
    EXPECT_FALSE(client.logIn(u"zoe"_s, &credit, u"wrong"_s));
    // A refused login still overwrites the credit, with 0.
    EXPECT_EQ(credit, 0);
    ASSERT_TRUE(client.logIn(u"zoe"_s, &credit));
    // 10 is the opening credit of a new account, the figure the later sums start from.
    EXPECT_EQ(credit, 10);
    // Text in any script reaches the service intact (UTF-8 on the wire).
    EXPECT_EQ(service.host->store().account(u"zoe"_s)->forename, u"Zoë"_s);

    TVersionNumber version;
    version.MajorVersion = 1;
    version.MinorVersion = 1;
    // Version 1.1 gets true and 1.2 false, so the service offers something newer than 1.1 but
    // nothing newer than 1.2.
    EXPECT_TRUE(client.session->NewVersionAvailable(u"CVSMS.exe"_s, &version));
    version.MinorVersion = 2;
    EXPECT_FALSE(client.session->NewVersionAvailable(u"CVSMS.exe"_s, &version));
    try {
        // A null version reaches the service, which answers with an exception; the client raises
        // it as an unregistered server exception carrying the service's text.
        client.session->NewVersionAvailable(u"CVSMS.exe"_s, nullptr);
        FAIL() << "no exception";
    } catch (const corvane::rpc::UnregisteredServerException& e) {
        EXPECT_EQ(
            e.message(), u"An exception was raised on the server: The request carries no version number."_s);
    }

    const auto three = batch({ u"447700900123"_s, u"447700900199"_s, u"447700900198"_s }, QString(200, u'x'));
    // serverMsg starts non-empty to prove that SendMsgs overwrites the out parameter.
    QString serverMsg = u"stale"_s;
    // Each 200-character message costs 2 here: 10 - 3 * 2 = 4 left, which SendMsgs returns and
    // CurrentCredit repeats.
    EXPECT_EQ(client.session->SendMsgs(three.get(), serverMsg), 10 - 3 * 2);
    EXPECT_TRUE(serverMsg.isEmpty());
    EXPECT_EQ(client.session->CurrentCredit(), 4);

    using Statuses = QList<std::pair<qint32, QString>>;
    EXPECT_EQ(client.statuses(), (Statuses { { 100, u"002"_s }, { 101, u"002"_s }, { 102, u"002"_s } }));
    EXPECT_EQ(client.statuses(), Statuses {});
    // Statuses move only when the service's test clock advances; after the second step message 101
    // has no further change, so only 100 and 102 appear.
    service.clock.advanceMs(1000);
    EXPECT_EQ(client.statuses(), (Statuses { { 100, u"003"_s }, { 101, u"009"_s }, { 102, u"003"_s } }));
    service.clock.advanceMs(2000);
    EXPECT_EQ(client.statuses(), (Statuses { { 100, u"004"_s }, { 102, u"007"_s } }));

    QString text;
    QString error;
    // After logout the same Client has no session, so the next session call raises the no-session
    // exception.
    client.login.asLoginService()->Logout(QString(), text, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_THROW(client.session->CurrentCredit(), ENoClickatellSessionID);
}

TEST_F(EndToEndTest, onlyTheIdentityThatLoggedInHasASession)
{
    TestService service;
    Client first(service.url());
    ASSERT_TRUE(first.signUp(u"zoe"_s));
    ASSERT_TRUE(first.logIn(u"zoe"_s));
    // A new Client brings an identity of its own, so the session created by the first Client's
    // login is not found for it.
    Client second(service.url());
    try {
        second.session->CurrentCredit();
        FAIL() << "no exception";
    } catch (const ENoClickatellSessionID& e) {
        EXPECT_EQ(e.message(), u"There is no session for this client: please log in again."_s);
    }
    EXPECT_EQ(first.session->CurrentCredit(), 10);
    // A second login attempt of the same run keeps the same identity.
    ASSERT_TRUE(first.logIn(u"zoe"_s));
    EXPECT_EQ(first.session->CurrentCredit(), 10);
}

TEST_F(EndToEndTest, sendFailuresArriveWithTheirErrorIdUnderHttp500And200)
{
    // The same checks run with failures sent as HTTP 500 and as HTTP 200; the client must turn
    // both into an ESendMsgFailure with the same error id.
    for (const bool as500 : { true, false }) {
        SCOPED_TRACE(as500 ? "HTTP 500" : "HTTP 200");
        TestService service([as500](ServerConfig& c) { c.dispatch.exceptionsAs500 = as500; });
        Client client(service.url());
        ASSERT_TRUE(client.signUp(u"zoe"_s));
        ASSERT_TRUE(client.logIn(u"zoe"_s));
        // 155 * 11 = 1705 characters cost far more than the opening 10 credits, so the batch is
        // refused with id 301.
        const auto tooDear = batch({ u"4477"_s }, QString(155 * 11, u'x'));
        QString serverMsg;
        try {
            client.session->SendMsgs(tooDear.get(), serverMsg);
            FAIL() << "no exception";
        } catch (const ESendMsgFailure& e) {
            EXPECT_EQ(e.ErrorID(), 301);
            EXPECT_TRUE(e.message().startsWith(u"Insufficient credit"_s)) << qPrintable(e.message());
        }
        // A number with a leading plus sign is refused with id 105.
        const auto badNumber = batch({ u"+4477"_s });
        try {
            client.session->SendMsgs(badNumber.get(), serverMsg);
            FAIL() << "no exception";
        } catch (const ESendMsgFailure& e) {
            EXPECT_EQ(e.ErrorID(), 105);
        }
        // Neither refused batch is charged.
        EXPECT_EQ(client.session->CurrentCredit(), 10);
    }
}

TEST_F(EndToEndTest, transportFailuresRaiseATransportError)
{
    // Listening on port 0 and closing again yields a loopback port that nothing listens on, used
    // for the refused-connection check at the end.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 freePort = closed.serverPort();
    closed.close();

    struct Case
    {
        const char* name;
        QByteArray answer; // empty: the peer never answers
        std::optional<TransportError::Kind> kind;
    };
    // For garbage the kind is left open: any TransportError, or any other RpcError, is accepted,
    // since only the failure matters.
    const Case cases[] = {
        { "garbage instead of HTTP", "this is not HTTP at all\r\n\r\n", std::nullopt },
        { "HTML error page", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 13\r\n\r\n<html></html>",
            TransportError::Kind::Http },
        { "never answers", {}, TransportError::Kind::Timeout },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePeer peer(c.answer);
        Client client(peer.url());
        corvane::rpc::HttpChannelSettings settings = client.channel.settings();
        // 500 ms keeps the silent-peer case short; its expected kind is Timeout.
        settings.receiveTimeoutMs = 500;
        client.channel.setSettings(settings);
        try {
            client.logIn(u"zoe"_s);
            ADD_FAILURE() << "no error";
        } catch (const TransportError& e) {
            if (c.kind) {
                EXPECT_EQ(e.kind(), *c.kind) << qPrintable(e.message());
            }
            EXPECT_FALSE(e.message().isEmpty());
        } catch (const corvane::rpc::RpcError& e) {
            EXPECT_FALSE(c.kind) << qPrintable(e.message());
        }
    }

    Client nobody(QUrl(u"http://127.0.0.1:%1/bin"_s.arg(freePort)));
    try {
        nobody.logIn(u"zoe"_s);
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Refused) << qPrintable(e.message());
    }
}

TEST_F(EndToEndTest, httpsWithAVerifiedCertificate)
{
    const QString data = corvane::test::testDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "CORVANE_TEST_DATA is not set";
    const QString certificate = data + u"/server/test-server.crt"_s;
    TestService service([&](ServerConfig& c) {
        // Only HTTPS is served; the URL is read back from the host, so the test needs no port of
        // its own.
        c.http.httpPort.reset();
        c.http.httpsPort = 0;
        c.tlsCertificateFile = certificate;
        c.tlsPrivateKeyFile = data + u"/server/test-server.key"_s;
        c.loadTls();
    });
    // Passing the server's certificate as the CA file lets verification succeed; the second Client
    // below, without it, gets a Tls error.
    Client trusting(service.host->httpsUrl(), certificate);
    ASSERT_TRUE(trusting.signUp(u"zoe"_s));
    ASSERT_TRUE(trusting.logIn(u"zoe"_s));
    EXPECT_EQ(trusting.session->CurrentCredit(), 10);

    Client unknownAuthority(service.host->httpsUrl());
    try {
        unknownAuthority.logIn(u"zoe"_s);
        FAIL() << "no error";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::Tls) << qPrintable(e.message());
    }
}

TEST_F(EndToEndTest, theCommandLineClientCallsEveryOperation)
{
    const QString program = corvane::test::binDir() + u"/cvsms-call"_s;
    if (corvane::test::binDir().isEmpty() || !QFileInfo::exists(program))
        GTEST_SKIP() << "cvsms-call is not built";
    TestService service;
    // Starts the program against this service with the password in CVSMS_PASSWORD, waits up to 30
    // s, puts stdout and stderr together into output and returns the exit code.
    const auto run = [&](const QStringList& args, QString* output = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CVSMS_PASSWORD"_s, u"pw"_s);
        p.setProcessEnvironment(env);
        p.start(program, QStringList { u"--url"_s, service.url().toString() } + args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    EXPECT_EQ(run({ u"register"_s, u"Zoe"_s, u"Lee"_s, u"zoe"_s, u"z@example.org"_s, u"0771"_s }, &out), 0)
        << qPrintable(out);
    // "+" separates commands run in one process, so the session from login is still there for
    // send, status, credit, version and logout.
    EXPECT_EQ(run({ u"login"_s, u"zoe"_s, u"+"_s, u"send"_s, u"--from"_s, u"Zoe"_s, u"--at"_s,
                      u"2000-01-01T00:00:00"_s, u"447700900123"_s, u"Hi"_s, u"+"_s, u"status"_s, u"+"_s,
                      u"credit"_s, u"+"_s, u"version"_s, u"CVSMS.exe"_s, u"1.0.0.0"_s, u"+"_s, u"logout"_s },
                  &out),
        0)
        << qPrintable(out);
    EXPECT_TRUE(out.contains(u"Credit: 10\n"_s)) << qPrintable(out);
    EXPECT_TRUE(out.contains(u"Update: 1 002\n"_s)) << qPrintable(out);
    EXPECT_TRUE(out.contains(u"Result: 9\n"_s)) << qPrintable(out);
    EXPECT_TRUE(out.contains(u"Result: true\n"_s)) << qPrintable(out);
    // Each run is a new process with a new identity: credit alone finds no session and exits 1, an
    // unknown user's login also exits 1, and an unknown command exits 2.
    EXPECT_EQ(run({ u"credit"_s }, &out), 1);
    EXPECT_TRUE(out.contains(u"ENoClickatellSessionID"_s)) << qPrintable(out);
    EXPECT_EQ(run({ u"login"_s, u"nobody"_s }, &out), 1);
    EXPECT_EQ(run({ u"fly"_s }, &out), 2);
}
