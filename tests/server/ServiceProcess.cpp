/*
 * Runs the service program as a child process for tests and tells when it is ready. The
 * constructor picks a loopback port once and writes the settings file, with a [server] section
 * naming that port ahead of the caller's sections. Each start() reuses that file and port, so a
 * service started again after kill() serves the same address and the same store. kill() signals
 * the recorded pid directly, waitForEnd() waits for the process to be gone, and stop() ends it for
 * good. Failures land in m_error, and once the settings file could not be written, start() keeps
 * returning false.
 */
#include "tests/server/ServiceProcess.h"

#include "tests/common/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace corvane::server::test {

quint16 freeLoopbackPort()
{
    // Port 0 lets the system choose; the probe closes when it goes out of scope, so the service
    // binds the port itself later.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool answersOk(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return false;
    // "Connection: close" makes the server end the reply, so the read loop below stops once no
    // data comes for 2 s.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000))
        reply += socket.readAll();
    return reply.startsWith("HTTP/1.1 200") || reply.startsWith("HTTP/1.0 200");
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

ServiceProcess::ServiceProcess(const QString& folder, const QString& name, const QString& settings)
    : m_folder(folder)
    , m_name(name)
    , m_port(freeLoopbackPort())
{
    QFile ini(QDir(folder).filePath(name + u".ini"_s));
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write(u"[server]\naddress=127.0.0.1\nhttp_port=%1\n\n"_s.arg(m_port).toUtf8() + settings.toUtf8()) < 0)
        m_error = u"cannot write %1"_s.arg(ini.fileName());
    // Standard error joins standard output, so both go to the one log file that output() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ServiceProcess::~ServiceProcess()
{
    stop();
}

bool ServiceProcess::start()
{
    if (!m_error.isEmpty())
        return false;
    const QString program = corvane::test::binDir() + u"/cvsms-server"_s;
    if (!QFile::exists(program)) {
        m_error = u"the service program %1 is missing"_s.arg(program);
        return false;
    }
    // After a kill the old run may not be reaped yet; a QProcess that is still running cannot
    // start again.
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(30000);
    // Append keeps the output of every earlier run in the log, which error messages and output()
    // rely on.
    m_process.setStandardOutputFile(QDir(m_folder).filePath(m_name + u".log"_s), QIODevice::Append);
    m_process.start(program, { u"--config"_s, QDir(m_folder).filePath(m_name + u".ini"_s) });
    if (!m_process.waitForStarted(30000)) {
        m_error = u"%1 did not start: %2"_s.arg(m_name, m_process.errorString());
        return false;
    }
    // The pid is kept so that kill() can send SIGKILL through the system call instead of through
    // m_process.
    m_pid = m_process.processId();
    // Checking Running as well stops a program that has already exited from being taken as
    // answering.
    if (!waitUntil([this] { return m_process.state() == QProcess::Running && answersOk(m_port); }, 30000)) {
        m_error = u"%1 does not answer: %2"_s.arg(m_name, output().right(2000));
        return false;
    }
    return true;
}

void ServiceProcess::kill()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGKILL);
}

bool ServiceProcess::waitForEnd(int timeoutMs)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QUrl ServiceProcess::url() const
{
    return QUrl(u"http://127.0.0.1:%1/bin"_s.arg(m_port));
}

QString ServiceProcess::output() const
{
    QFile log(QDir(m_folder).filePath(m_name + u".log"_s));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace corvane::server::test
