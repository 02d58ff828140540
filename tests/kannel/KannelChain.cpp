/*
 * Starts the delivery chain on loopback. The constructor writes an SMPP section and the service's
 * settings file into a temporary folder, then runs tools/start-kannel.sh to build Kannel's
 * configuration from them. It then starts bearerbox and smsbox, waiting for each to answer on its
 * port, and finally starts the service host. A failing step stores its reason in m_error and
 * returns, so later steps run only after earlier ones succeeded. The destructor tears down in
 * reverse: service, smsbox, bearerbox, then the test SMSC.
 */
#include "tests/kannel/KannelChain.h"

#include "contract/CVSMSLibrary_Intf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace corvane::test {

namespace {

// Tries PATH first and then /usr/sbin and /usr/local/sbin, which need not be on PATH; empty when
// neither finds the program.
QString findProgram(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, { u"/usr/sbin"_s, u"/usr/local/sbin"_s });
    return path;
}

// The probe closes when it goes out of scope, so the port was free a moment ago but another
// process may take it before the chain binds it.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Polls every 50 ms, each connect waiting up to 200 ms, and returns false at once when the process
// has exited, so a box that dies early is reported without waiting out the timeout.
bool waitForPort(quint16 port, const QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (portAnswers(port))
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return false;
}

// Owner-only permissions, since smsc.conf holds the SMPP password.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(text) == text.size();
}

// Asks the process to end first and kills it only if it is still running after 10 s.
void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

bool KannelChain::kannelInstalled()
{
    return !findProgram(u"bearerbox"_s).isEmpty() && !findProgram(u"smsbox"_s).isEmpty();
}

KannelChain::KannelChain(Options options)
    : m_options(options)
{
    RegisterCVSMSLibrary();
    if (!m_dir.isValid()) {
        m_error = u"no temporary folder"_s;
        return;
    }
    m_smsc = std::make_unique<TestSmsc>(TestSmsc::Options { 0, m_options.receiptDelayMs });

    m_sendsmsPort = freeLoopbackPort();
    const quint16 servicePort = freeLoopbackPort();
    const quint16 adminPort = freeLoopbackPort();
    const quint16 boxPort = freeLoopbackPort();
    const QString smscFile = m_dir.filePath(u"smsc.conf"_s);
    // Points bearerbox at the test SMSC's port and credentials.
    const QByteArray smsc = "group = smsc\nsmsc = smpp\nsmsc-id = testsmsc\nhost = 127.0.0.1\nport = "
        + QByteArray::number(m_smsc->port()) + "\ntransceiver-mode = true\nsmsc-username = \""
        + m_smsc->options().systemId.toLatin1() + "\"\nsmsc-password = \""
        + m_smsc->options().password.toLatin1()
        + "\"\nsystem-type = \"\"\naddress-range = \"\"\ndest-addr-ton = 1\ndest-addr-npi = 1\n"
          "enquire-link-interval = 5\nreconnect-delay = 1\nmax-pending-submits = 20\n";
    m_settingsFile = m_dir.filePath(u"cvsms-server.ini"_s);
    // The gateway section sends messages to smsbox's sendsms port and points delivery reports back
    // at the service's own http_port under /kannel/dlr.
    const QByteArray settings = "[server]\naddress=127.0.0.1\nhttp_port=" + QByteArray::number(servicePort)
        + "\nmax_connections=" + QByteArray::number(m_options.maxConnections)
        + "\nidle_timeout_ms=30000\n\n[store]\ndatabase=service.db\n\n[accounts]\nstarting_credit=1000\n"
          "password_hashing=minimum\n\n[service]\nmax_message_parts=35\n\n[gateway]\nkind=kannel\n"
          "sendsms_url=http://127.0.0.1:"
        + QByteArray::number(m_sendsmsPort)
        + "/cgi-bin/sendsms\nsendsms_user=cvsms\nsendsms_password_file=sendsms.password\n"
          "callback_url=http://127.0.0.1:"
        + QByteArray::number(servicePort) + "/kannel/dlr\nparallel_hand_offs="
        + QByteArray::number(m_options.parallelHandOffs) + "\nretry_first_ms=200\nretry_max_ms=2000\n";
    if (!writeFile(smscFile, smsc) || !writeFile(m_settingsFile, settings)) {
        m_error = u"cannot write the settings"_s;
        return;
    }

    // The project's own script fills Kannel's configuration in.
    QProcess script;
    script.start(u"bash"_s,
        { QStringLiteral(CORVANE_SOURCE_DIR "/tools/start-kannel.sh"), u"--config-only"_s,
            u"--service-config"_s, m_settingsFile, u"--smsc"_s, smscFile, u"--run-dir"_s, runDir(),
            u"--admin-port"_s, QString::number(adminPort), u"--smsbox-port"_s, QString::number(boxPort) });
    if (!script.waitForFinished(30000) || script.exitCode() != 0) {
        m_error = u"start-kannel.sh failed: "_s + QString::fromLocal8Bit(script.readAllStandardError());
        return;
    }
    // bearerbox starts first; smsbox is waited for on the sendsms port that the service calls.
    if (!startBox(m_bearerbox, u"bearerbox"_s, boxPort) || !startBox(m_smsbox, u"smsbox"_s, m_sendsmsPort))
        return;
    startService();
}

// The service goes first so that it stops calling smsbox before the boxes and the SMSC end.
KannelChain::~KannelChain()
{
    m_service.reset();
    stopProcess(m_smsbox);
    stopProcess(m_bearerbox);
    m_smsc.reset();
}

// stdout and stderr share one log per program; on failure its last 2000 bytes go into m_error.
bool KannelChain::startBox(QProcess& process, const QString& program, quint16 port)
{
    process.setStandardOutputFile(runDir() + u"/"_s + program + u".out"_s);
    process.setStandardErrorFile(runDir() + u"/"_s + program + u".out"_s);
    process.start(findProgram(program), { u"-v"_s, u"2"_s, runDir() + u"/kannel.conf"_s });
    if (!process.waitForStarted(10000) || !waitForPort(port, process, 20000)) {
        QFile log(runDir() + u"/"_s + program + u".out"_s);
        log.open(QIODevice::ReadOnly);
        m_error = program + u" did not start: "_s + QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }
    return true;
}

QUrl KannelChain::sendsmsUrl() const
{
    return QUrl(u"http://127.0.0.1:%1/cgi-bin/sendsms"_s.arg(m_sendsmsPort));
}

// Reads the first line of sendsms.password in the temporary folder, trimmed.
QString KannelChain::sendsmsPassword() const
{
    QFile file(m_dir.filePath(u"sendsms.password"_s));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readLine().trimmed());
}

void KannelChain::stopService()
{
    m_service.reset();
}

// Used by the constructor and again after stopService; a thrown corvane::Exception and a false
// start both end up in m_error.
bool KannelChain::startService()
{
    try {
        const server::ServerConfig config = server::ServerConfig::load(m_settingsFile);
        m_service = std::make_unique<server::ServiceHost>(config);
        QString problem;
        if (!m_service->start(&problem)) {
            m_error = u"the service did not start: "_s + problem;
            return false;
        }
    } catch (const corvane::Exception& e) {
        m_error = u"the service did not start: "_s + e.message();
        return false;
    }
    return true;
}

} // namespace corvane::test
