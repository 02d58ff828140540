#pragma once
// The whole delivery chain on loopback, for tests and benchmarks: the test
// SMS centre, Kannel's bearerbox and smsbox (configured by the project's own
// tools/start-kannel.sh from the service's settings file) and the reference
// service in kannel mode.
#include "server/ServerConfig.h"
#include "server/ServiceHost.h"
#include "tests/kannel/TestSmsc.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace corvane::test {

class KannelChain
{
public:
    struct Options
    {
        int receiptDelayMs = 100;
        int parallelHandOffs = 8;
        int maxConnections = 64;
    };

    // True when bearerbox and smsbox are installed.
    static bool kannelInstalled();

    explicit KannelChain(Options options);
    ~KannelChain();
    KannelChain(const KannelChain&) = delete;
    KannelChain& operator=(const KannelChain&) = delete;

    // Empty when everything runs; else what failed.
    const QString& error() const { return m_error; }

    TestSmsc& smsc() { return *m_smsc; }
    server::ServiceHost& service() { return *m_service; }
    QUrl serviceUrl() const { return m_service->httpUrl(); }
    // smsbox's sendsms address and its user's credentials.
    QUrl sendsmsUrl() const;
    QString sendsmsUser() const { return QStringLiteral("cvsms"); }
    QString sendsmsPassword() const;
    const QString& settingsFile() const { return m_settingsFile; }
    QString runDir() const { return m_dir.filePath(QStringLiteral("kannel")); }

    // Stops the service (its hand-offs under way finish first) and starts it
    // again on the same database and port.
    void stopService();
    bool startService();

private:
    bool startBox(QProcess& process, const QString& program, quint16 port);

    Options m_options;
    QTemporaryDir m_dir;
    QString m_error;
    QString m_settingsFile;
    quint16 m_sendsmsPort = 0;
    std::unique_ptr<TestSmsc> m_smsc;
    QProcess m_bearerbox;
    QProcess m_smsbox;
    std::unique_ptr<server::ServiceHost> m_service;
};

} // namespace corvane::test
