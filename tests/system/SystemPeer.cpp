// A peer process for the system tests, so that they can see what another
// process of the same user sees:
//   hold-lock <name>            take the lock, print "held", wait until stdin closes
//   start-sleeper <name>        take the lock, start "sleep 30" detached, print its pid, release, exit
//   listen <class> <title>      open a window channel, print "listening", and on a close
//                               request print "close" and end
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"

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
        while (std::getchar() != EOF) { }
        return lock ? 0 : 1;
    }
    if (command == u"start-sleeper"_s) {
        const auto lock = corvane::sys::SingleInstance::tryAcquire(args.value(2));
        qint64 pid = 0;
        if (!lock || !QProcess::startDetached(u"sleep"_s, { u"30"_s }, {}, &pid))
            return 1;
        out << pid << Qt::endl;
        return 0;
    }
    if (command == u"listen"_s) {
        corvane::sys::WindowCloseChannel channel(args.value(2), args.value(3));
        if (!channel.listen()) {
            out << "busy" << Qt::endl;
            return 1;
        }
        QObject::connect(&channel, &corvane::sys::WindowCloseChannel::closeRequested, &app, [&] {
            out << "close" << Qt::endl;
            app.quit();
        });
        out << "listening" << Qt::endl;
        return app.exec();
    }
    return 2;
}
