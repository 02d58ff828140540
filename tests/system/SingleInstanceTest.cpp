// The per-user lock behind "is the updater running": held while its holder
// lives, released by the system when the holder dies, never inherited.
#include "platform/system/SingleInstance.h"

#include "platform/system/RuntimeFolder.h"
#include "tests/system/PeerProcess.h"
#include "tests/system/RuntimeEnvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <signal.h>

using namespace Qt::StringLiterals;
using corvane::sys::SingleInstance;

namespace {

// The fixture gives every test its own runtime folder, so this fixed name never meets a lock that
// is held outside the test.
const QString kAtom = u"{9DFE938B-01EB-4F73-A594-C74181FB55CF}"_s;

class SingleInstanceTest : public corvane::test::RuntimeEnvironment
{
protected:
    // Returns the peer's first line of output, or an empty string when it printed nothing in time.
    QString startPeer(QProcess& peer, const QStringList& args)
    {
        return corvane::test::startSystemPeer(peer, args);
    }
};

TEST_F(SingleInstanceTest, HeldWhileTheHolderLives)
{
    EXPECT_FALSE(SingleInstance::isHeld(kAtom));
    {
        // The lock lives only for this block; the checks after the block expect that destroying
        // the returned object releases it.
        const auto lock = SingleInstance::tryAcquire(kAtom);
        ASSERT_TRUE(lock);
        EXPECT_TRUE(SingleInstance::isHeld(kAtom));
        EXPECT_TRUE(SingleInstance::isHeld(kAtom)); // looking does not drop it
        EXPECT_FALSE(SingleInstance::tryAcquire(kAtom));
        EXPECT_FALSE(SingleInstance::isHeld(u"another name"_s));
        // A different name is a separate lock, which can be taken while kAtom is held.
        EXPECT_TRUE(SingleInstance::tryAcquire(u"another name"_s));
    }
    EXPECT_FALSE(SingleInstance::isHeld(kAtom));
    EXPECT_TRUE(SingleInstance::tryAcquire(kAtom));
}

TEST_F(SingleInstanceTest, NamesMapToDistinctFilesInThePrivateFolder)
{
    // A slash, an underscore in its place, and ".." must neither share a file nor leave the
    // folder: exactly three files appear inside the private runtime folder.
    const auto a = SingleInstance::tryAcquire(u"a/b"_s);
    const auto b = SingleInstance::tryAcquire(u"a_b"_s);
    const auto dots = SingleInstance::tryAcquire(u".."_s);
    ASSERT_TRUE(a && b && dots);
    const QString folder = corvane::sys::userRuntimeFolder();
    EXPECT_TRUE(folder.startsWith(runtimeDir()));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // The same owner, group and other mask as elsewhere; the folder must grant read, write and
    // search to the owner only.
    EXPECT_EQ(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SingleInstanceTest, ReleasedWhenTheHolderIsKilled)
{
    QProcess peer;
    // The peer prints "held" only once it owns the lock, and then waits for its stdin to close, so
    // it keeps the lock until it is killed.
    ASSERT_EQ(startPeer(peer, { u"hold-lock"_s, kAtom }), u"held"_s);
    EXPECT_TRUE(SingleInstance::isHeld(kAtom));
    EXPECT_FALSE(SingleInstance::tryAcquire(kAtom));

    peer.kill(); // no chance to clean up
    ASSERT_TRUE(peer.waitForFinished(10000));
    // The killed peer released nothing itself, so the lock must be free as soon as its process has
    // ended.
    EXPECT_FALSE(SingleInstance::isHeld(kAtom));
    EXPECT_TRUE(SingleInstance::tryAcquire(kAtom));
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotInheritTheLock)
{
    QProcess peer;
    // The peer prints the sleeper's pid; when it prints nothing, toLongLong gives 0, and the guard
    // below then sends no signal.
    const qint64 pid = startPeer(peer, { u"start-sleeper"_s, kAtom }).toLongLong();
    // Kills the detached sleeper when the test ends, even after a failed assertion, because
    // otherwise it keeps running for its full 30 seconds.
    const auto stopSleeper = qScopeGuard([pid] {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    });
    // The peer may already have ended by the time its line was read, so waiting is needed only
    // while it still runs.
    ASSERT_TRUE(peer.state() == QProcess::NotRunning || peer.waitForFinished(10000));
    ASSERT_EQ(peer.exitCode(), 0);
    ASSERT_GT(pid, 0);
    // The peer has ended but its child still runs, so a free lock shows that the child did not
    // inherit it.
    EXPECT_FALSE(SingleInstance::isHeld(kAtom)); // the sleeper still runs
}

} // namespace
