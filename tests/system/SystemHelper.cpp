// A helper process for the system tests, so that they can see what another
// process of the same user sees:
//   hold-lock <name>            take the lock, print "held", wait until stdin closes
//   start-sleeper <name>        take the lock, start "sleep 30" detached, print its pid, release, exit
#include "platform/system/SingleInstance.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    QTextStream out(stdout);

    if (command == u"hold-lock"_s) {
        const auto lock = corvane::sys::SingleInstance::tryAcquire(args.value(2));
        out << (lock ? "held" : "busy") << Qt::endl;
        while (std::getchar() != EOF) {
        }
        return lock ? 0 : 1;
    }
    if (command == u"start-sleeper"_s) {
        const auto lock = corvane::sys::SingleInstance::tryAcquire(args.value(2));
        qint64 pid = 0;
        if (!lock || !QProcess::startDetached(u"sleep"_s, {u"30"_s}, {}, &pid))
            return 1;
        out << pid << Qt::endl;
        return 0;
    }
    return 2;
}
