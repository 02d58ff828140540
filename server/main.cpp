// cvsms-server: the reference SMS service.
//   cvsms-server --config FILE                      run the service
//   cvsms-server admin --config FILE COMMAND ...    run an admin command
#include "server/Admin.h"
#include "server/ServerConfig.h"
#include "server/ServiceHost.h"
#include "server/StateOwner.h"
#include "server/StoreFactory.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

// Self-pipe that turns a signal into an event-loop quit. onSignal writes to the write end [1], and
// a QSocketNotifier in runService reads the read end [0]. Both stay -1 until runService creates
// the pipe.
int g_signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // The handler only calls write(), which is async-signal-safe. The byte's value does not
    // matter, because any readable data wakes the notifier. The "(void)!" discards the unused
    // result without a compiler warning.
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

QString usage()
{
    return u"usage: cvsms-server --config FILE\n"
           "       cvsms-server admin --config FILE COMMAND [ARGUMENTS]\n"
           "Admin commands:\n"_s
        + adminUsage();
}

int runService(const ServerConfig& config, QTextStream& out)
{
    ServiceHost host(config);
    QString error;
    // A failed start becomes a corvane::Exception. main catches it, prints the message and exits
    // with status 1.
    if (!host.start(&error))
        throw corvane::Exception(error);
    if (host.httpPort())
        out << "Corvane SMS service at " << host.httpUrl().toString() << Qt::endl;
    if (host.httpsPort())
        out << "Corvane SMS service at " << host.httpsUrl().toString() << Qt::endl;
    out << "Database: " << storeDescription(config) << Qt::endl;

    // The handlers are installed only when pipe() succeeded, so onSignal never writes to a
    // descriptor of -1.
    if (::pipe(g_signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
        [] { QCoreApplication::quit(); });
    // Blocks until a signal byte arrives or something else quits the loop. The host is stopped
    // after the loop ends and before it goes out of scope.
    const int rc = QCoreApplication::exec();
    out << "Stopping." << Qt::endl;
    host.stop();
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"cvsms-server"_s);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);

    // "--config FILE" comes before the admin command; what follows the
    // command is the command's own (its options included).
    QCommandLineParser parser;
    // In this mode the first positional argument ends option parsing. For "admin --config F list",
    // everything from "admin" on is left positional, so a second parse is needed.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption configOption(u"config"_s, QString(), u"FILE"_s);
    const QCommandLineOption helpOption(QStringList { u"h"_s, u"help"_s });
    parser.addOptions({ configOption, helpOption });
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "cvsms-server: " << parser.errorText() << Qt::endl << usage();
        return 2;
    }
    QStringList args = parser.positionalArguments();
    const bool admin = !args.isEmpty() && args.constFirst() == u"admin";
    if (admin) {
        // The second parse puts argv[0] back in front, because QCommandLineParser treats the first
        // element as the program name.
        args.removeFirst();
        // "admin --config FILE COMMAND": the options after "admin".
        if (!parser.parse(QStringList { QCoreApplication::arguments().constFirst() } + args)) {
            err << "cvsms-server: " << parser.errorText() << Qt::endl << usage();
            return 2;
        }
        args = parser.positionalArguments();
    }
    if (parser.isSet(helpOption)) {
        out << usage();
        return 0;
    }
    const QString configFile = parser.value(configOption);
    // Exit codes: 2 for usage errors, 1 for caught exceptions, 0 for help. For example,
    // "cvsms-server extra --config F" is not admin and has a positional argument left, so it
    // prints usage and exits 2.
    if (configFile.isEmpty() || (!admin && !args.isEmpty())) {
        err << usage();
        return 2;
    }
    try {
        const ServerConfig config = ServerConfig::load(configFile);
        // Only the SQLite file is checked against the effective user id. A PostgreSQL store skips
        // the check.
        if (config.storeKind == StoreKind::Sqlite)
            checkStateOwner(config.databasePath, ::geteuid());
        if (!admin)
            return runService(config, out);
        // Admin commands open the store directly instead of going through ServiceHost. They share
        // the config's password limits and service settings.
        const std::unique_ptr<Store> store = openStore(config);
        const PasswordHasher hasher(config.passwordLimits);
        const SystemClock clock;
        return runAdminCommand(AdminContext { *store, hasher, config.service, clock, in, out, err }, args);
    } catch (const corvane::Exception& e) {
        err << "cvsms-server: " << e.message() << Qt::endl;
        return 1;
    }
}
