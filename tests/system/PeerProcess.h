#pragma once
// Runs the system tests' peer program as a second process of the user.
#include <QProcess>
#include <QTest>

namespace corvane::test {

// Starts the peer with `args` and returns its first line of output (empty
// when it printed nothing in time).
inline QString startSystemPeer(QProcess& peer, const QStringList& args)
{
    peer.start(QString::fromUtf8(CORVANE_SYSTEM_PEER), args);
    if (!peer.waitForStarted(10000))
        return {};
    if (!QTest::qWaitFor([&] { return peer.canReadLine() || peer.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QString::fromUtf8(peer.readLine()).trimmed();
}

} // namespace corvane::test
