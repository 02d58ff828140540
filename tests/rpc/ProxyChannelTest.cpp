// The HTTP channel through a real proxy (tinyproxy) started here on the loopback
// interface: a plain call through it, an https call through its CONNECT tunnel,
// proxy authentication, and the proxy taken from the environment and skipped
// for the hosts of no_proxy.
#include "tests/rpc/LoopbackServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace corvane::rpc;
using namespace corvane::test;

namespace {

// A tinyproxy of its own, in the foreground, on a free loopback port; stopped
// when the object goes.
class Tinyproxy
{
public:
    explicit Tinyproxy(const QString& user = {}, const QString& password = {})
    {
        const QString program = QStandardPaths::findExecutable(u"tinyproxy"_s);
        if (program.isEmpty() || !m_dir.isValid())
            return;
        quint16 port = 0;
        {
            // The inner block ends the probe, and with it the listening socket, before the proxy
            // is told to bind that port.
            QTcpServer probe;   // takes a free port and gives it back
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            port = probe.serverPort();
        }
        m_port = port;
        QFile conf(m_dir.filePath(u"tinyproxy.conf"_s));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        QByteArray text = "Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                          "Allow 127.0.0.1\nLogLevel Connect\nLogFile \""
                          + m_dir.filePath(u"tinyproxy.log"_s).toUtf8() + "\"\n";
        if (!user.isEmpty())
            text += "BasicAuth " + user.toUtf8() + ' ' + password.toUtf8() + '\n';
        conf.write(text);
        conf.close();
        m_process.setProgram(program);
        // -d keeps the proxy in the foreground, so m_process tracks the proxy itself and the
        // destructor can stop it. -c names the file written above.
        m_process.setArguments({u"-d"_s, u"-c"_s, conf.fileName()});
        // The proxy's output is merged into one channel and never read. Its requests are checked
        // through the log file instead.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        // Ready once it takes connections.
        const QDeadlineTimer deadline(10000);
        // Each round tries to connect for up to 200 ms and then sleeps 20 ms. It ends at the first
        // connection, after 10 seconds, or as soon as the process is no longer running, for
        // example when it rejects its configuration.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200)) {
                m_ready = true;
                return;
            }
            QThread::msleep(20);
        }
    }

    // A polite stop first, then a kill if the process is still running after five seconds, so a
    // test never leaves a proxy behind.
    ~Tinyproxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool ready() const { return m_ready; }
    QString url() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    // What the proxy logged of the requests it took ("CONNECT ...", "GET http://...").
    QByteArray log() const
    {
        // Reads the whole file on each call, so a check sees everything logged since the proxy
        // started, from earlier calls in the same test as well.
        QFile file(m_dir.filePath(u"tinyproxy.log"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ready = false;
};

// Sets (or with nullopt removes) environment variables for the length of a
// scope and restores them afterwards.
class ScopedEnvironment
{
public:
    // Saves the earlier value, or the fact that there was none, before each change, so the
    // destructor can restore the environment exactly as it was.
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<QByteArray>>> values)
    {
        for (const auto& [name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            set(name, value);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
            set(name, value);
    }

private:
    // nullopt removes the variable instead of setting it to an empty value.
    static void set(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Names are kept as the pointers given; the callers pass string literals.
    QList<std::pair<const char*, std::optional<QByteArray>>> m_saved;
};

// No proxy from the machine the tests run on.
ScopedEnvironment cleanEnvironment()
{
    // Removes the proxy variables in both spellings, apart from http_proxy, which is removed in
    // lower case only. The object is returned as a prvalue, so C++17's guaranteed elision builds
    // it in the caller's variable, and the environment is restored only when that variable goes
    // out of scope.
    return ScopedEnvironment{{"http_proxy", std::nullopt},  {"https_proxy", std::nullopt},
                             {"HTTPS_PROXY", std::nullopt}, {"all_proxy", std::nullopt},
                             {"ALL_PROXY", std::nullopt},   {"no_proxy", std::nullopt},
                             {"NO_PROXY", std::nullopt}};
}

// GTEST_FAIL returns from the test, so a missing proxy program fails the test instead of skipping
// it.
#define REQUIRE_PROXY(proxy)                                                                            \
    if (!(proxy).ready())                                                                               \
        GTEST_FAIL() << "tinyproxy could not be started (is the tinyproxy package installed?)";

// The same channel makes two calls, so requestCount must reach 2. The proxy log must show the POST
// with the full service URL, which is the form a request to a proxy takes.
TEST(ProxyChannel, plainAndTunnelledCalls_goThroughTheConfiguredProxy)
{
    // Proxy variables from the machine that runs the tests would otherwise decide which path the
    // channel takes.
    const ScopedEnvironment env = cleanEnvironment();
    Tinyproxy proxy;
    REQUIRE_PROXY(proxy);

    // Plain http: the proxy forwards the POST and adds its Via header.
    LoopbackServer server;
    server.setKeepAlive(true);
    server.respond(200, "OK", kLoginReply);
    HttpChannelSettings s = settingsFor(server.url());
    s.proxy = proxy.url();
    HttpChannel channel(s);
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    // The Via header is added by the proxy, so it shows that the request really passed through it.
    EXPECT_TRUE(server.lastRequest().headers.value("via").contains("tinyproxy")) << server.lastRequest().headers.value("via").constData();
    EXPECT_EQ(server.lastRequest().body, loginRequest());
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(proxy.log().contains(QByteArray("POST " + server.url().toEncoded()))) << proxy.log().constData();

    // https: a CONNECT tunnel, the certificate still verified end to end.
    if (!QSslSocket::supportsSsl() || testDataDir().isEmpty())
        GTEST_SKIP() << "no TLS backend or test data";
    LoopbackServer tlsService(tlsServer());
    tlsService.respond(200, "OK", kLoginReply);
    HttpChannelSettings t = settingsFor(tlsService.url(u"https"_s));
    t.proxy = proxy.url();
    HttpChannel untrusted(t);
    // The handshake is made with the service inside the tunnel, so the untrusted certificate is
    // refused before any request reaches it.
    EXPECT_EQ(dispatchFailure(untrusted).kind(), TransportError::Kind::Tls);
    EXPECT_EQ(tlsService.requestCount(), 0);
    t.caCertificatesFile = testDataDir() + u"/rpc/test-service.crt"_s;
    HttpChannel trusted(t);
    EXPECT_EQ(trusted.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(tlsService.requestCount(), 1);
    EXPECT_TRUE(tlsService.lastRequest().headers.value("via").isEmpty());   // the proxy saw only ciphertext
    // The tunnel is logged as CONNECT to the service's host and port, not as a request for a URL.
    EXPECT_TRUE(proxy.log().contains(QByteArray("CONNECT 127.0.0.1:" + QByteArray::number(tlsService.url().port()))))
        << proxy.log().constData();
}

TEST(ProxyChannel, proxyAuthentication_isRequiredAndGiven)
{
    const ScopedEnvironment env = cleanEnvironment();
    Tinyproxy proxy(u"relay"_s, u"pa55-word"_s);
    REQUIRE_PROXY(proxy);
    LoopbackServer server;
    server.respond(200, "OK", kLoginReply);

    struct Row
    {
        const char* name;
        QString user;
        QString password;
    };
    // Both rows must fail with an HTTP error from the proxy, and neither may reach the service, as
    // the count after the loop checks.
    const Row refused[] = {{"no credentials", {}, {}}, {"wrong password", u"relay"_s, u"guess"_s}};
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        HttpChannelSettings s = settingsFor(server.url());
        s.proxy = proxy.url();
        s.proxyUser = row.user;
        s.proxyPassword = row.password;
        HttpChannel channel(s);
        const TransportError e = dispatchFailure(channel);
        EXPECT_EQ(e.kind(), TransportError::Kind::Http);
        // tinyproxy answers a wrong password with 401 rather than 407.
        EXPECT_TRUE(e.httpStatus() == 407 || (row.user.size() > 0 && e.httpStatus() == 401)) << e.httpStatus();
        // Only a 407 must name the proxy in its message; a 401 is not checked for that.
        if (e.httpStatus() == 407) {
            EXPECT_TRUE(e.message().contains(u"proxy"_s)) << e.what();
        }
    }
    EXPECT_EQ(server.requestCount(), 0);

    HttpChannelSettings s = settingsFor(server.url());
    s.proxy = proxy.url();
    s.proxyUser = u"relay"_s;
    s.proxyPassword = u"pa55-word"_s;
    HttpChannel channel(s);
    EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(server.requestCount(), 1);   // sent to the service once, whatever the proxy's rounds
    // The credentials for the proxy must not be passed on to the service.
    EXPECT_TRUE(server.lastRequest().headers.value("proxy-authorization").isEmpty());

    if (!QSslSocket::supportsSsl() || testDataDir().isEmpty())
        GTEST_SKIP() << "no TLS backend or test data";
    LoopbackServer tlsService(tlsServer());
    tlsService.respond(200, "OK", kLoginReply);
    HttpChannelSettings t = settingsFor(tlsService.url(u"https"_s));
    t.caCertificatesFile = testDataDir() + u"/rpc/test-service.crt"_s;
    t.proxy = proxy.url();
    // Over https the proxy refuses the CONNECT itself, and that refusal is still reported as an
    // HTTP error with status 407.
    HttpChannel noCredentials(t);
    const TransportError e = dispatchFailure(noCredentials);
    EXPECT_EQ(e.kind(), TransportError::Kind::Http);
    EXPECT_EQ(e.httpStatus(), 407);
    t.proxyUser = u"relay"_s;
    t.proxyPassword = u"pa55-word"_s;
    HttpChannel tunnelled(t);
    EXPECT_EQ(tunnelled.dispatch(loginRequest()), kLoginReply);
    EXPECT_EQ(tlsService.requestCount(), 1);
}

// The environment is not cleaned here. Each block sets the variables it needs and restores them
// when it ends. The five requests are one from each of the first two blocks and three from the
// last.
TEST(ProxyChannel, environmentProxy_isUsedAndSkippedForNoProxyHosts)
{
    Tinyproxy proxy;
    REQUIRE_PROXY(proxy);
    LoopbackServer server;
    server.respond(200, "OK", kLoginReply);

    {
        // With only http_proxy set, the channel must take the proxy from the environment; the Via
        // header proves it did.
        ScopedEnvironment env{{"http_proxy", proxy.url().toUtf8()}, {"no_proxy", std::nullopt},
                              {"NO_PROXY", std::nullopt}, {"all_proxy", std::nullopt}};
        HttpChannel channel(settingsFor(server.url()));
        EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
        EXPECT_TRUE(server.lastRequest().headers.value("via").contains("tinyproxy"));
    }
    {
        ScopedEnvironment env{{"http_proxy", proxy.url().toUtf8()}, {"no_proxy", "localhost,127.0.0.1"},
                              {"all_proxy", std::nullopt}};
        HttpChannel channel(settingsFor(server.url()));
        EXPECT_EQ(channel.dispatch(loginRequest()), kLoginReply);
        EXPECT_TRUE(server.lastRequest().headers.value("via").isEmpty());
    }
    {
        // The installation's setting wins over the environment: its own list of
        // hosts to reach directly, or "direct" for no proxy at all.
        ScopedEnvironment env{{"http_proxy", "http://127.0.0.1:9"}, {"no_proxy", std::nullopt},
                              {"all_proxy", std::nullopt}};
        // A different http_proxy is set here, so a Via header from the test's proxy shows that
        // s.proxy was followed rather than the environment.
        HttpChannelSettings s = settingsFor(server.url());
        s.proxy = proxy.url();
        HttpChannel viaSetting(s);
        EXPECT_EQ(viaSetting.dispatch(loginRequest()), kLoginReply);
        EXPECT_TRUE(server.lastRequest().headers.value("via").contains("tinyproxy"));
        s.noProxy = u"127.0.0.1"_s;
        HttpChannel skipped(s);
        EXPECT_EQ(skipped.dispatch(loginRequest()), kLoginReply);
        EXPECT_TRUE(server.lastRequest().headers.value("via").isEmpty());
        // A fresh copy of the settings with "direct" makes the channel go straight to the service
        // with no proxy at all.
        HttpChannelSettings d = settingsFor(server.url());
        d.proxy = u"direct"_s;
        HttpChannel direct(d);
        EXPECT_EQ(direct.dispatch(loginRequest()), kLoginReply);
        EXPECT_TRUE(server.lastRequest().headers.value("via").isEmpty());
    }
    // Five successful calls reached the service: one from each of the first two blocks and three
    // from the last.
    EXPECT_EQ(server.requestCount(), 5);
}

// The proxy address is a port whose server has already closed, so the connection is refused at the
// proxy. The message must say so, which keeps the failure apart from one at the service.
TEST(ProxyChannel, unreachableProxy_isToldApartFromTheService)
{
    const ScopedEnvironment env = cleanEnvironment();
    QUrl closedUrl;
    {
        // The server listens only inside this block. Once it ends, the port is known to be free.
        LoopbackServer closed;
        closedUrl = closed.url();
    }
    LoopbackServer server;
    server.respond(200, "OK", kLoginReply);
    HttpChannelSettings s = settingsFor(server.url());
    // The service itself is reachable; only the proxy in front of it is not.
    s.proxy = u"http://127.0.0.1:%1"_s.arg(closedUrl.port());
    HttpChannel channel(s);
    const TransportError e = dispatchFailure(channel);
    EXPECT_EQ(e.kind(), TransportError::Kind::Refused);
    EXPECT_TRUE(e.message().contains(u"proxy"_s)) << e.what();

    // Names under .invalid never resolve, so the proxy's host cannot be found, and the message
    // must name that host.
    s.proxy = u"http://no-such-proxy.invalid:3128"_s;
    HttpChannel unknown(s);
    const TransportError u = dispatchFailure(unknown);
    EXPECT_EQ(u.kind(), TransportError::Kind::HostNotFound);
    EXPECT_TRUE(u.message().contains(u"no-such-proxy.invalid"_s)) << u.what();
    // Neither failing proxy may let a request through to the service.
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
