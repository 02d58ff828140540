#pragma once
// Helpers of the updater tests: a private runtime folder for the programs'
// locks and sockets, a program folder with the installation's release key,
// a release signed with that key, and a reference service that offers it.
#include "platform/system/ProgramVersion.h"
#include "platform/system/ReleaseSignature.h"
#include "server/ServiceHost.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>

namespace corvane::updater::test {

// Points XDG_RUNTIME_DIR and XDG_CONFIG_HOME at folders of this test run, so
// that locks, window sockets and keys never meet those of other programs.
// Programs started by the test inherit them, and loopback addresses bypass
// any proxy of the machine. Call before anything else.
void isolateUserFolders();

// A program file stand-in: some bytes with the version stamp inside.
QByteArray stampedProgram(const corvane::sys::FileVersion& version, int size = 4096, char filler = 'x');

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& data);
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

class UpdateFixture
{
public:
    UpdateFixture();
    ~UpdateFixture();

    QString programDir() const { return m_programDir.path(); }
    QString filePath(const QString& name) const;
    // The release key pair; the public half is in the installation settings.
    const corvane::sys::ReleaseKeyPair& keys() const { return m_keys; }
    // Writes CVSMS.install.ini with the release key (and any extra lines).
    void writeInstallSettings(const QString& extraLines = {}, bool withKey = true);

    // Puts a release in the service's release folder, signed with `secretKey`
    // (the installation's key by default). `signature` replaces the signature
    // when not null; `noSignature` leaves the signature file out.
    void publish(const QByteArray& program, const QByteArray& secretKey = {});
    void publishSignature(const QByteArray& signature);
    void removeSignature();
    QString releaseFile() const;

    // Starts the reference service with the release; `adjust` may change its settings.
    void startService(const std::function<void(corvane::server::ServerConfig&)>& adjust = {});
    corvane::server::ServiceHost& service() { return *m_service; }
    QString serviceUrl() const;
    QString downloadUrl() const;
    // Versions reported to NewVersionAvailable, in order.
    QList<corvane::sys::FileVersion> reportedVersions() const;

    // A downloaded new client with its signature, as a finished download leaves it.
    void placeNewClient(const QByteArray& program);

private:
    QTemporaryDir m_programDir;
    QTemporaryDir m_releaseDir;
    QTemporaryDir m_serviceDir;
    corvane::sys::ReleaseKeyPair m_keys;
    std::unique_ptr<corvane::server::ServiceHost> m_service;
    mutable std::mutex m_mutex;
    QList<corvane::sys::FileVersion> m_reported;
};

} // namespace corvane::updater::test
