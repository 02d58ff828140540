/*
 * Sets up an isolated world for the updater tests: per-run runtime and config folders, a program
 * folder whose CVSMS.install.ini holds a freshly generated release public key, a release folder
 * with a program and its .sig signed by the matching secret key, and a reference ServiceHost that
 * serves that release. The fixture writes the settings once on construction with only the key. It
 * writes them again after startService, so they also carry the service and download URLs.
 * serviceUrl, downloadUrl and service() need startService to have run first.
 */
#include "tests/updater/UpdaterTestSupport.h"

#include "tests/server/ServerTestSupport.h"
#include "updater/UpdateFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace corvane::updater::test {

void isolateUserFolders()
{
    // Created once per process and never deleted, so the folders outlive every fixture and every
    // program the tests start; later calls return at once.
    static QTemporaryDir* folders = nullptr;
    if (folders)
        return;
    folders = new QTemporaryDir; // lives for the whole run
    const QString runtime = folders->filePath(u"runtime"_s);
    const QString config = folders->filePath(u"config"_s);
    QDir().mkpath(runtime);
    QDir().mkpath(config);
    // Owner-only access, as the XDG base directory rules ask of a runtime directory.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // The test services are on loopback: never through a proxy of the machine.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
}

QByteArray stampedProgram(const corvane::sys::FileVersion& version, int size, char filler)
{
    // Half the size in filler, then the stamp, then filler up to size: for size 4096 the stamp
    // starts at byte 2048. When the stamp is longer than the remaining half, no padding is added
    // and the result is longer than size.
    QByteArray data(size / 2, filler);
    data += corvane::sys::programVersionStamp(version);
    data += QByteArray(size - data.size() > 0 ? size - data.size() : 0, filler);
    return data;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so readers never see a
    // half-written file; any failure marks the test failed without stopping it.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        ADD_FAILURE() << "cannot write " << qPrintable(path);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds succeeds even with a
    // zero time-out; each round lets queued events run for up to 50 ms, then sleeps 20 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// Each fixture gets its own key pair, so a release signed by another fixture does not verify here;
// the first settings file holds only the key, since no service runs yet.
UpdateFixture::UpdateFixture()
    : m_keys(corvane::sys::ReleaseSignature::generateKeyPair())
{
    isolateUserFolders();
    writeInstallSettings();
}

UpdateFixture::~UpdateFixture()
{
    // Stops the service before the temporary folders it uses are removed along with the members.
    if (m_service)
        m_service->stop();
}

QString UpdateFixture::filePath(const QString& name) const
{
    return QDir(programDir()).filePath(name);
}

void UpdateFixture::writeInstallSettings(const QString& extraLines, bool withKey)
{
    QString text = u"[Installation]\n"_s;
    // URLs are written only once a service exists; extraLines are appended as given, so each line
    // needs its own newline.
    if (m_service) {
        text += u"ServiceURL="_s + serviceUrl() + u'\n';
        text += u"UpdateURL="_s + downloadUrl() + u'\n';
    }
    if (withKey)
        text += u"ReleasePublicKey="_s + corvane::sys::ReleaseSignature::keyText(m_keys.publicKey) + u'\n';
    text += extraLines;
    writeAll(filePath(u"CVSMS.install.ini"_s), text.toUtf8());
}

QString UpdateFixture::releaseFile() const
{
    return QDir(m_releaseDir.path()).filePath(u"CVSMS"_s);
}

void UpdateFixture::publish(const QByteArray& program, const QByteArray& secretKey)
{
    writeAll(releaseFile(), program);
    // An empty secretKey means the fixture's own key, so the signature matches the installed
    // public key; passing another key gives a release whose signature does not match it.
    publishSignature(
        corvane::sys::ReleaseSignature::sign(program, secretKey.isEmpty() ? m_keys.secretKey : secretKey));
}

void UpdateFixture::publishSignature(const QByteArray& signature)
{
    writeAll(releaseFile() + u".sig"_s, signature);
}

void UpdateFixture::removeSignature()
{
    QFile::remove(releaseFile() + u".sig"_s);
}

void UpdateFixture::startService(const std::function<void(corvane::server::ServerConfig&)>& adjust)
{
    corvane::server::ServerConfig config = corvane::server::test::testConfig(m_serviceDir.path());
    config.http.release.file = releaseFile();
    config.service.releaseExeName = clientFileName();
    // The service reports versions through this callback; m_mutex guards m_reported, which
    // reportedVersions copies under the same lock.
    config.service.versionReported = [this](const QString&, const corvane::server::VersionNumber& v) {
        std::lock_guard lock(m_mutex);
        m_reported.append(corvane::sys::FileVersion { v.major, v.minor, v.release, v.build });
    };
    // adjust runs after the defaults above, so it can override any of them, the release file
    // included.
    if (adjust)
        adjust(config);
    m_service = std::make_unique<corvane::server::ServiceHost>(config);
    QString error;
    // A failed start throws with the service's error text, so a test cannot go on without a
    // running service.
    if (!m_service->start(&error))
        throw corvane::Exception(error);
    // Rewrites the settings so they now carry ServiceURL and UpdateURL besides the key.
    writeInstallSettings();
}

QString UpdateFixture::serviceUrl() const
{
    return m_service->httpUrl().toString();
}

QString UpdateFixture::downloadUrl() const
{
    QUrl url = m_service->httpUrl();
    // Same scheme, host and port as the service, with the path replaced by the release's urlPath.
    url.setPath(m_service->config().http.release.urlPath);
    return url.toString();
}

QList<corvane::sys::FileVersion> UpdateFixture::reportedVersions() const
{
    std::lock_guard lock(m_mutex);
    return m_reported;
}

void UpdateFixture::placeNewClient(const QByteArray& program)
{
    // Client and signature go into the program folder, signed with the fixture's secret key.
    writeAll(filePath(newClientFileName()), program);
    writeAll(filePath(newClientSignatureFileName()),
        corvane::sys::ReleaseSignature::sign(program, m_keys.secretKey));
}

} // namespace corvane::updater::test
