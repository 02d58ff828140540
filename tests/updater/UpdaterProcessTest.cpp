// The update loop with real programs: two builds of the client with different
// stamped versions, the updater program and the reference service on
// loopback. The clients log in automatically, so each reports its version to
// the service, which tells the test which client runs.
#include "client/store/DataFiles.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"
#include "server/SmsService.h"
#include "tests/common/TestSupport.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/TfrmMain.h"
#include "updater/TfrmPopup.h"
#include "updater/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>

using namespace Qt::StringLiterals;
using corvane::sys::FileVersion;
using corvane::updater::TfrmMain;
using corvane::updater::TfrmPopup;
using namespace corvane::updater::test;

namespace {

constexpr int kStartMs = 60000; // a loaded machine can be slow to start a program

const QString kUser = u"updater"_s;
const QString kPassword = u"update me"_s;

FileVersion parseVersion(const char* text)
{
    const QStringList parts = QString::fromLatin1(text).split(u'.');
    return FileVersion { parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt(),
        parts.value(3).toInt() };
}

const FileVersion kCurrent = parseVersion(CORVANE_CURRENT_CLIENT_VERSION);
const FileVersion kNext = parseVersion(CORVANE_NEXT_CLIENT_VERSION);

bool clientWindowExists()
{
    return corvane::sys::WindowCloseChannel::windowExists(u"TfrmMain"_s, u"Corvane SMS"_s);
}

bool updaterRunning()
{
    return corvane::sys::SingleInstance::isHeld(QLatin1String(corvane::updater::UpdaterLockName));
}

// Whether the process has ended (it may have ended while events were processed).
bool ended(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(kStartMs);
}

// Asks the client to close until its window is gone: a client still logging
// in has no visible window yet and carries on after the first request.
bool closeClient()
{
    for (int attempt = 0; attempt < 30 && clientWindowExists(); ++attempt) {
        corvane::sys::WindowCloseChannel::postClose(u"TfrmMain"_s, u"Corvane SMS"_s);
        waitUntil([] { return !clientWindowExists(); }, 2000);
    }
    return !clientWindowExists();
}

// The programs that still run from the test's program folder, with their arguments.
QStringList programsIn(const QString& folder)
{
    QStringList running;
    const QString prefix = QDir(folder).canonicalPath() + u'/';
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        const QString exe = QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget();
        if (exe.startsWith(prefix))
            running << QString::fromLocal8Bit(readAll(u"/proc/%1/cmdline"_s.arg(pid)).replace('\0', ' '))
                           .trimmed();
    }
    return running;
}

// Ends what still runs from the test's program folder (programs started
// detached, by the client or the updater), so that no test leaves one behind.
void endProgramsIn(const QString& folder)
{
    const QString prefix = QDir(folder).canonicalPath() + u'/';
    for (const QString& pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget();
        if (exe.startsWith(prefix))
            ::kill(pid_t(id), SIGTERM);
    }
}

void copyProgram(const QString& from, const QString& to)
{
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
    corvane::updater::makeExecutable(to);
}

class UpdaterProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oldBuild = corvane::test::binDir() + u"/CVSMS"_s;
        nextBuild = QStringLiteral(CORVANE_NEXT_CLIENT);
        ASSERT_TRUE(QFileInfo::exists(oldBuild));
        ASSERT_TRUE(QFileInfo::exists(nextBuild));
        ASSERT_EQ(corvane::updater::GetFileVersion(oldBuild), kCurrent);
        ASSERT_EQ(corvane::updater::GetFileVersion(nextBuild), kNext);
        nextBytes = readAll(nextBuild);
        oldBytes = readAll(oldBuild);

        fx.publish(nextBytes);
        fx.startService([](corvane::server::ServerConfig& c) {
            c.service.releaseVersion
                = corvane::server::VersionNumber { kNext.major, kNext.minor, kNext.release, kNext.build };
            c.service.loginMessage.clear();
        });
        corvane::server::SignUp signUp { u"Una"_s, u"Dater"_s, kUser, kPassword, u"una@example.com"_s,
            u"447700900123"_s };
        ASSERT_TRUE(fx.service().service().registerNewUser(signUp).result);

        copyProgram(oldBuild, client());
        CreateMissingDataFiles(fx.programDir());
        // Automatic login; a plain password is read as it is.
        writeAll(fx.filePath(u"CVSMS.ini"_s),
            u"[Options]\nAutoLogin=T\nUsername=%1\nPassword=%2\nSkin=0\n"_s.arg(kUser, kPassword).toUtf8());
    }

    void TearDown() override
    {
        // Whatever client still runs is asked to close.
        closeClient();
        if (oldClient.state() != QProcess::NotRunning && !oldClient.waitForFinished(10000))
            oldClient.kill();
        waitUntil([] { return !updaterRunning(); }, 20000);
        endProgramsIn(fx.programDir());
    }

    QString client() const { return fx.filePath(corvane::updater::clientFileName()); }

    bool waitForReport(const FileVersion& version)
    {
        return waitUntil([&] { return fx.reportedVersions().contains(version); }, kStartMs);
    }

    void startOldClient()
    {
        oldClient.setWorkingDirectory(fx.programDir());
        oldClient.setProcessChannelMode(QProcess::ForwardedChannels);
        oldClient.start(client(), {});
        ASSERT_TRUE(oldClient.waitForStarted(kStartMs));
    }

    // The newer client that the update started: it logs in, reports its
    // version, and is closed again.
    void expectNewClientRuns()
    {
        EXPECT_TRUE(waitForReport(kNext)) << "the new client did not log in";
        EXPECT_TRUE(waitUntil(clientWindowExists, kStartMs));
        EXPECT_TRUE(closeClient());
    }

    UpdateFixture fx;
    QString oldBuild;
    QString nextBuild;
    QByteArray oldBytes;
    QByteArray nextBytes;
    QProcess oldClient;
};

// Download mode, the whole loop: the older client logs in, the service
// announces the newer version and the client starts the updater with the
// download address. The updater runs here (the client's start of it is
// recorded by a stand-in program), so that the test can click its popups.
TEST_F(UpdaterProcessTest, OlderClientIsUpdatedThroughTheDownloadAndRestartedAsTheNewer)
{
    const QString arguments = fx.filePath(u"updater-arguments.txt"_s);
    writeAll(fx.filePath(u"CVSMSUpdater"_s),
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/updater-arguments.tmp\"\n"
        "mv \"$(dirname \"$0\")/updater-arguments.tmp\" \"$(dirname \"$0\")/updater-arguments.txt\"\n");
    corvane::updater::makeExecutable(fx.filePath(u"CVSMSUpdater"_s));

    // 1. The older client logs in and reports its version.
    startOldClient();
    ASSERT_TRUE(waitForReport(kCurrent)) << "the older client did not log in";
    // 2. The newer version is announced: the updater is started in download mode.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(arguments); }, kStartMs));
    const QStringList given = QString::fromUtf8(readAll(arguments)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(given, QStringList { fx.downloadUrl() });
    EXPECT_TRUE(clientWindowExists()) << "the client carries on";

    // 3. The download runs with progress and is verified.
    corvane::updater::UpdaterOptions options;
    options.programDir = fx.programDir();
    options.arguments = given;
    TfrmMain updater(options);
    QList<QPointer<TfrmPopup>> popups;
    QObject::connect(
        &updater, &TfrmMain::popupShown, &updater, [&popups](TfrmPopup* p) { popups.append(p); });
    QList<int> percentages;
    QObject::connect(updater.IdHTTP1, &corvane::updater::HttpDownload::work, &updater,
        [&] { percentages.append(updater.lblProgress2->text().chopped(1).toInt()); });
    updater.FormCreate();
    ASSERT_EQ(popups.size(), 1);
    popups.constLast()->lblMessageClick();
    ASSERT_EQ(popups.size(), 2);
    ASSERT_EQ(readAll(fx.filePath(corvane::updater::newClientFileName())), nextBytes);
    ASSERT_FALSE(percentages.isEmpty());
    EXPECT_EQ(percentages.constLast(), 100);
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));

    // 4. The updater asks the client to close, swaps the files and starts the new client.
    popups.constLast()->lblMessageClick();
    EXPECT_TRUE(updater.Ended());
    ASSERT_TRUE(ended(oldClient));
    EXPECT_EQ(oldClient.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(readAll(client()), nextBytes);
    EXPECT_EQ(readAll(fx.filePath(corvane::updater::oldClientFileName())), oldBytes);
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
    EXPECT_TRUE(QFileInfo(client()).isExecutable());

    // 5. The client that now runs reports the newer version.
    expectNewClientRuns();
}

// Apply mode: the client finds a downloaded new client at its start, hands
// over to the updater program and ends; the updater swaps the files and
// starts the new client.
TEST_F(UpdaterProcessTest, ClientHandsOverAtStartAndTheUpdaterAppliesTheDownload)
{
    copyProgram(corvane::test::binDir() + u"/CVSMSUpdater"_s, fx.filePath(u"CVSMSUpdater"_s));
    fx.placeNewClient(nextBytes);

    startOldClient();
    ASSERT_TRUE(ended(oldClient)) << "the client ends at once";
    EXPECT_EQ(oldClient.exitCode(), 0);
    expectNewClientRuns();
    EXPECT_FALSE(fx.reportedVersions().contains(kCurrent)) << "the older client never logged in";
    EXPECT_EQ(readAll(client()), nextBytes);
    EXPECT_EQ(readAll(fx.filePath(corvane::updater::oldClientFileName())), oldBytes);
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientSignatureFileName())));
    EXPECT_TRUE(waitUntil([] { return !updaterRunning(); }, kStartMs)) << "the updater ended";
}

// A download that does not verify is refused at the hand-over too: the old
// client is started again and the file is gone, so the next start is normal.
TEST_F(UpdaterProcessTest, HandOverWithATamperedDownloadRestartsTheOldClient)
{
    copyProgram(corvane::test::binDir() + u"/CVSMSUpdater"_s, fx.filePath(u"CVSMSUpdater"_s));
    fx.placeNewClient(nextBytes);
    QByteArray tampered = nextBytes;
    tampered[tampered.size() / 3] = char(tampered[tampered.size() / 3] ^ 0x20);
    writeAll(fx.filePath(corvane::updater::newClientFileName()), tampered);

    // The restarted client waits at its login dialog (a login would offer the
    // update again and start an updater in download mode).
    writeAll(fx.filePath(u"CVSMS.ini"_s), "[Options]\nAutoLogin=F\nSkin=0\n");

    startOldClient();
    ASSERT_TRUE(ended(oldClient));
    EXPECT_TRUE(waitUntil(clientWindowExists, kStartMs)) << "the old client was started again";
    EXPECT_EQ(programsIn(fx.programDir()).filter(QRegularExpression(u"/CVSMS$"_s)).size(), 1);
    EXPECT_EQ(readAll(client()), oldBytes);
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::newClientFileName())));
    EXPECT_FALSE(QFileInfo::exists(fx.filePath(corvane::updater::oldClientFileName())));
    // The client ends, and the updater (waiting with its popup) with it.
    EXPECT_TRUE(closeClient());
    EXPECT_TRUE(waitUntil([] { return !updaterRunning(); }, kStartMs))
        << qPrintable(programsIn(fx.programDir()).join(u" | "_s));
}

// Download mode, an apply that does not swap the files: the client that the
// updater closed for the swap is started again, and the updater stays with
// its notice (the ending client's close command does not end it). The
// restarted client's own end still ends the updater.
TEST_F(UpdaterProcessTest, RefusedApplyInDownloadModeRestartsTheClientAndKeepsTheNotice)
{
    struct Case
    {
        const char* name;
        bool newer;
        bool renameFails;
        QString notice;
    };
    const Case cases[] = {
        { "not newer", false, false, u"Cannot update CVSMS.\nNewer file has an older version number."_s },
        { "swap failed", true, true,
            u"Cannot update CVSMS.\nThe program file could not be replaced; the current version was kept."_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clients wait at their login dialog.
        writeAll(fx.filePath(u"CVSMS.ini"_s), "[Options]\nAutoLogin=F\nSkin=0\n");
        QProcess running;
        running.setWorkingDirectory(fx.programDir());
        running.setProcessChannelMode(QProcess::ForwardedChannels);
        running.start(client(), {});
        ASSERT_TRUE(running.waitForStarted(kStartMs));
        ASSERT_TRUE(waitUntil(clientWindowExists, kStartMs));
        fx.placeNewClient(c.newer ? nextBytes : oldBytes);

        corvane::updater::UpdaterOptions options;
        options.programDir = fx.programDir();
        options.arguments = { fx.downloadUrl() };
        if (c.renameFails)
            options.rename = [](const QString&, const QString&) { return false; };
        TfrmMain updater(options);
        QList<QPointer<TfrmPopup>> popups;
        QObject::connect(
            &updater, &TfrmMain::popupShown, &updater, [&popups](TfrmPopup* p) { popups.append(p); });
        updater.FormCreate();
        updater.mnuApplyUpdateClick();

        EXPECT_TRUE(ended(running)) << "the client was closed for the swap";
        EXPECT_EQ(readAll(client()), oldBytes);
        ASSERT_FALSE(popups.isEmpty());
        ASSERT_TRUE(popups.constLast());
        EXPECT_EQ(popups.constLast()->lblMessage->text(), c.notice);
        EXPECT_TRUE(waitUntil(clientWindowExists, kStartMs)) << "the client was started again";
        EXPECT_FALSE(updater.Ended());
        EXPECT_TRUE(popups.constLast()) << "the notice stays";

        EXPECT_TRUE(closeClient());
        EXPECT_TRUE(waitUntil([&] { return updater.Ended(); }, kStartMs));
        for (const QPointer<TfrmPopup>& popup : popups)
            delete popup.data();
        QFile::remove(fx.filePath(corvane::updater::newClientFileName()));
        QFile::remove(fx.filePath(corvane::updater::newClientSignatureFileName()));
    }
}

// The updater's close command reaches a client that still shows its login
// dialog: the client ends, as it does when the login is cancelled.
TEST_F(UpdaterProcessTest, ClientAtItsLoginDialogEndsOnTheCloseCommand)
{
    writeAll(fx.filePath(u"CVSMS.ini"_s), "[Options]\nAutoLogin=F\nSkin=0\n");
    startOldClient();
    ASSERT_TRUE(waitUntil(clientWindowExists, kStartMs));
    EXPECT_TRUE(corvane::sys::WindowCloseChannel::postClose(u"TfrmMain"_s, u"Corvane SMS"_s));
    EXPECT_TRUE(waitUntil([&] { return oldClient.state() == QProcess::NotRunning; }, kStartMs));
    EXPECT_FALSE(clientWindowExists());
    EXPECT_TRUE(fx.reportedVersions().isEmpty()) << "nobody logged in";
}

TEST_F(UpdaterProcessTest, SecondUpdaterProgramEndsAtOnce)
{
    copyProgram(corvane::test::binDir() + u"/CVSMSUpdater"_s, fx.filePath(u"CVSMSUpdater"_s));
    fx.placeNewClient(nextBytes);
    const QStringList before = QDir(fx.programDir()).entryList(QDir::Files);
    const auto running
        = corvane::sys::SingleInstance::tryAcquire(QLatin1String(corvane::updater::UpdaterLockName));
    ASSERT_TRUE(running);
    for (const QString& argument : { fx.downloadUrl(), u"-ApplyUpdate"_s }) {
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(fx.filePath(u"CVSMSUpdater"_s), { argument });
        ASSERT_TRUE(ended(second));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(QDir(fx.programDir()).entryList(QDir::Files), before);
    EXPECT_EQ(readAll(client()), oldBytes);
    EXPECT_EQ(readAll(fx.filePath(corvane::updater::newClientFileName())), nextBytes);
    EXPECT_FALSE(clientWindowExists()) << "no client was started";
}

// The release tool: a key made once, kept private, and used to sign releases
// that the updater's check accepts.
TEST(ReleaseToolTest, SignsWithAPrivateKeyKeptApartFromTheRelease)
{
    isolateUserFolders();
    const QTemporaryDir keys;
    const QTemporaryDir release;
    const QString tool = corvane::test::binDir() + u"/cvsms-release"_s;
    const auto run = [&tool](const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(tool, arguments);
        if (!process.waitForFinished(kStartMs))
            return -1;
        if (output)
            *output = process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitCode();
    };
    const QString key = keys.filePath(u"release.key"_s);
    const QString program = release.filePath(u"CVSMS"_s);
    writeAll(program, stampedProgram({ 2, 0, 0, 0 }, 100000));

    QByteArray printed;
    ASSERT_EQ(run({ u"keygen"_s, key }, &printed), 0);
    EXPECT_EQ(QFileInfo(key).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions {});
    ASSERT_TRUE(printed.startsWith("ReleasePublicKey="));
    const QByteArray publicKey = corvane::sys::ReleaseSignature::parsePublicKey(
        QString::fromLatin1(printed.mid(int(sizeof "ReleasePublicKey=") - 1).trimmed()));
    EXPECT_NE(run({ u"keygen"_s, key }), 0) << "an existing key is never replaced";

    ASSERT_EQ(run({ u"sign"_s, key, program }), 0);
    EXPECT_TRUE(corvane::sys::ReleaseSignature::verifyFile(program, readAll(program + u".sig"_s), publicKey));
    EXPECT_EQ(run({ u"verify"_s, QString::fromLatin1(publicKey.toBase64()), program }), 0);
    writeAll(program, stampedProgram({ 2, 0, 0, 1 }, 100000));
    EXPECT_NE(run({ u"verify"_s, QString::fromLatin1(publicKey.toBase64()), program }), 0);

    // A key beside the release, or one that others may read, is refused.
    const QString besideKey = release.filePath(u"release.key"_s);
    QFile::copy(key, besideKey);
    QFile::setPermissions(besideKey, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_NE(run({ u"sign"_s, besideKey, program }), 0);
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_NE(run({ u"sign"_s, key, program }), 0);
}

} // namespace
