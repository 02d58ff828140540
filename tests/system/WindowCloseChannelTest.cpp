// Finding the other program's main window and asking it to close.
#include "platform/system/WindowCloseChannel.h"

#include "tests/system/PeerProcess.h"
#include "tests/system/RuntimeEnvironment.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::sys::WindowCloseChannel;

namespace {

// A channel is found only by this exact pair of class and title, and the two titles stand for two
// separate programs.
const QString kClass = u"TfrmMain"_s;
const QString kClient = u"Corvane SMS"_s;
const QString kUpdater = u"CVSMS Updater"_s;

using WindowCloseChannelTest = corvane::test::RuntimeEnvironment;

TEST_F(WindowCloseChannelTest, WindowExistsWhileItListens)
{
    // While nobody listens, the window is not found and a close cannot be posted to it.
    EXPECT_FALSE(WindowCloseChannel::windowExists(kClass, kUpdater));
    EXPECT_FALSE(WindowCloseChannel::postClose(kClass, kUpdater));
    {
        WindowCloseChannel updater(kClass, kUpdater);
        ASSERT_TRUE(updater.listen());
        EXPECT_TRUE(WindowCloseChannel::windowExists(kClass, kUpdater));
        // The same class with another title, or another class with the same title, counts as a
        // different window.
        EXPECT_FALSE(WindowCloseChannel::windowExists(kClass, kClient));
        EXPECT_FALSE(WindowCloseChannel::windowExists(u"TfrmOther"_s, kUpdater));

        // A second listener on a pair that is already open must fail.
        WindowCloseChannel second(kClass, kUpdater);
        EXPECT_FALSE(second.listen()); // that window is taken
    }
    // Once the listener has been destroyed at the end of the block, the window is no longer found.
    EXPECT_FALSE(WindowCloseChannel::windowExists(kClass, kUpdater));
}

TEST_F(WindowCloseChannelTest, PostCloseReachesTheWindow)
{
    WindowCloseChannel client(kClass, kClient);
    ASSERT_TRUE(client.listen());
    QSignalSpy closes(&client, &WindowCloseChannel::closeRequested);

    // postClose returns at once; the signal is emitted only when the event loop runs, which
    // qWaitFor provides.
    EXPECT_TRUE(WindowCloseChannel::postClose(kClass, kClient));
    EXPECT_TRUE(closes.isEmpty()); // posted: acted on from the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes.size() == 1; }, 5000));

    // Anything but the close command is ignored.
    QLocalSocket peer;
    // Writes straight to the channel's socket: 200 junk bytes and then a "close" line on the same
    // connection must not add a second close.
    peer.connectToServer(WindowCloseChannel::socketPath(kClass, kClient));
    ASSERT_TRUE(peer.waitForConnected(1000));
    peer.write(QByteArray(200, 'x') + "\nclose\n");
    peer.waitForBytesWritten(1000);
    // Gives a late signal 100 ms to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(closes.size(), 1);
}

TEST_F(WindowCloseChannelTest, AnotherProcessIsFoundAndClosed)
{
    QProcess updater;
    // The peer process prints "listening" only after its channel is open.
    ASSERT_EQ(corvane::test::startSystemPeer(updater, { u"listen"_s, kClass, kUpdater }), u"listening"_s);
    EXPECT_TRUE(WindowCloseChannel::windowExists(kClass, kUpdater));

    EXPECT_TRUE(WindowCloseChannel::postClose(kClass, kUpdater));
    // On the close request the peer prints "close" and quits its event loop, so its process ends
    // by itself.
    ASSERT_TRUE(updater.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(updater.readAll()).trimmed(), u"close"_s);
    EXPECT_FALSE(WindowCloseChannel::windowExists(kClass, kUpdater));
}

TEST_F(WindowCloseChannelTest, AKilledWindowLeavesNothingBehind)
{
    QProcess updater;
    ASSERT_EQ(corvane::test::startSystemPeer(updater, { u"listen"_s, kClass, kUpdater }), u"listening"_s);
    // A kill gives the peer no chance to remove its socket file.
    updater.kill();
    ASSERT_TRUE(updater.waitForFinished(10000));
    EXPECT_TRUE(QFileInfo::exists(WindowCloseChannel::socketPath(kClass, kUpdater))); // the stale socket
    // A socket file with nobody accepting on it counts as no window, and a close cannot be posted
    // to it.
    EXPECT_FALSE(WindowCloseChannel::windowExists(kClass, kUpdater));
    EXPECT_FALSE(WindowCloseChannel::postClose(kClass, kUpdater));

    WindowCloseChannel next(kClass, kUpdater);
    // A new listener takes over the pair even though the stale file is still there.
    EXPECT_TRUE(next.listen());
}

} // namespace
