#pragma once
// The reference service as its own program (cvsms-server) on a loopback port
// picked for it, for tests that need it in another process: several instances
// on one database, or one killed with SIGKILL and started again.
#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <functional>

namespace corvane::server::test {

// A loopback port that was free a moment ago.
quint16 freeLoopbackPort();
// True when a GET of path on the loopback port answers 200.
bool answersOk(quint16 port, const QByteArray& path = "/health");
// Polls the condition every 50 ms until it holds or the time is up.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

class ServiceProcess
{
public:
    // `settings`: the settings file's sections other than [server] (the store,
    // the accounts, the gateway); `folder`: where the settings file and the
    // program's output go, under `name`.
    ServiceProcess(const QString& folder, const QString& name, const QString& settings);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Starts the program (after the end of its previous run) and waits until
    // it answers its health check, on the same port each time. False with the
    // reason in error() otherwise.
    bool start();
    // SIGKILL; may be called from any thread. start() waits for the end.
    void kill();
    // Waits until the process has ended (after kill()); true when it has.
    bool waitForEnd(int timeoutMs = 30000);
    // SIGTERM, then SIGKILL if it does not end in 10 s.
    void stop();

    quint16 port() const { return m_port; }
    QUrl url() const;
    const QString& error() const { return m_error; }
    // What the program wrote to its standard output and error, over every start.
    QString output() const;

private:
    QString m_folder;
    QString m_name;
    quint16 m_port = 0;
    QProcess m_process;
    qint64 m_pid = 0;
    QString m_error;
};

} // namespace corvane::server::test
