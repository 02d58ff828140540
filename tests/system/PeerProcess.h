#pragma once
// Runs the system tests' helper program as a second process of the user.
#include <QProcess>
#include <QTest>

namespace corvane::test {

// Starts the helper with `args` and returns its first line of output (empty
// when it printed nothing in time).
inline QString startSystemHelper(QProcess& helper, const QStringList& args)
{
    helper.start(QString::fromUtf8(CORVANE_SYSTEM_HELPER), args);
    if (!helper.waitForStarted(10000))
        return {};
    if (!QTest::qWaitFor(
            [&] { return helper.canReadLine() || helper.state() == QProcess::NotRunning; }, 10000))
        return {};
    return QString::fromUtf8(helper.readLine()).trimmed();
}

} // namespace corvane::test
