// cvsms-send: sends a message from scripts and scheduled jobs as a user of a
// program folder, with the client's own rules, and lists the delivery
// statuses of the sent-message log. See cvsms-send.1.
//
// When the client runs on the folder, the request goes to it over its local
// channel and it sends with its own login; otherwise this program holds the
// folder's lock while it logs in, sends and writes the log.
#include "client/send/ScriptedSend.h"
#include "client/service/RORemoteService.h"
#include "client/shell/ClientProgram.h"
#include "client/shell/InstallSettings.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/Exception.h"
#include "platform/rpc/RpcErrors.h"
#include "platform/system/DataFolder.h"
#include "platform/system/LocalRequestChannel.h"
#include "platform/system/LocaleCountry.h"
#include "platform/system/ProtectedValue.h"
#include "platform/system/SettingsFile.h"
#include "platform/system/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// How long a request waits for a busy client, or for another cvsms-send on the folder.
constexpr int kWaitMs = 60000;
// How long a running client may take to answer one request (its send included).
constexpr int kAnswerMs = 300000;

// Messages use the context "cvsms-send", so all of this tool's texts share one translation
// context.
QString tr(const char* text)
{
    return QCoreApplication::translate("cvsms-send", text);
}

// The parsed command line. `request` is what goes to the sender, either in this process or through
// the running client.
struct Options
{
    bool status = false;
    QString dataDir;
    QString user;
    // Recipients, text, time and sender; the user is added only in viaClient.
    TScriptedSendRequest request;
    QString textFile;
    // Tells an empty `--text ""` apart from no text at all; it also blocks giving both --text and
    // --text-file.
    bool hasText = false;
    bool json = false;
};

// Thrown by parse() and caught in main, which prints the message followed by the usage and exits
// with seUsage.
struct UsageError
{
    QString message;
};

QString usage()
{
    return tr("usage: cvsms-send [--data-dir DIR] [--user NAME] --to NUMBER [--to NUMBER...] [--group NAME]\n"
              "                  [--contact NAME] --text TEXT|--text-file FILE [--at \"YYYY-MM-DD HH:MM\"]\n"
              "                  [--from NAME|NUMBER] [--json]\n"
              "       cvsms-send status [--data-dir DIR] [--user NAME] [--json]\n"
              "With --user the password is read from the first line of standard input.\n");
}

// Writes in the local 8-bit encoding and flushes at once, so lines on stdout and stderr come out
// in the order they were printed.
void print(FILE* to, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

// Starts at index 1, skipping the program path. `value` moves i past the option's value, so the
// loop resumes after it. Example: ["cvsms-send","--to","123","--text","hi"] gives to=["123"] and
// text="hi", and then passes the checks below. Options may come in any order.
Options parse(const QStringList& args)
{
    Options o;
    int i = 1;
    // Throws when the option is the last argument, so `--to` with nothing after it never reads
    // past the list.
    const auto value = [&](const QString& option) {
        if (i + 1 >= args.size())
            throw UsageError { tr("%1 needs a value.").arg(option) };
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--data-dir"_s)
            o.dataDir = value(a);
        else if (a == u"--user"_s)
            o.user = value(a);
        else if (a == u"--json"_s)
            o.json = true;
        else if (a == u"status"_s && !o.status)
            o.status = true;
        else if (a == u"--to"_s)
            o.request.to.append(value(a));
        else if (a == u"--group"_s)
            o.request.groups.append(value(a));
        else if (a == u"--contact"_s)
            o.request.contacts.append(value(a));
        else if (a == u"--text"_s) {
            if (o.hasText)
                throw UsageError { tr("Give the text once, with --text or --text-file.") };
            o.request.text = value(a);
            o.hasText = true;
        } else if (a == u"--text-file"_s) {
            if (o.hasText)
                throw UsageError { tr("Give the text once, with --text or --text-file.") };
            o.textFile = value(a);
            o.hasText = true;
        } else if (a == u"--at"_s)
            o.request.at = value(a);
        else if (a == u"--from"_s)
            o.request.from = value(a);
        else if (a == u"--password"_s)
            throw UsageError { tr("The password is never given on the command line: give --user NAME and "
                                  "write the password as the first line of standard input.") };
        else
            throw UsageError { tr("Unknown argument %1.").arg(a) };
    }
    // A status run accepts only the folder, user and output options; any send option is a usage
    // error.
    if (o.status) {
        if (o.hasText || !o.request.to.isEmpty() || !o.request.groups.isEmpty() || !o.request.contacts.isEmpty()
            || !o.request.at.isEmpty() || !o.request.from.isEmpty())
            throw UsageError { tr("status takes only --data-dir, --user and --json.") };
        return o;
    }
    if (!o.hasText)
        throw UsageError { tr("Give the message with --text or --text-file.") };
    if (o.request.to.isEmpty() && o.request.groups.isEmpty() && o.request.contacts.isEmpty())
        throw UsageError { tr("Give at least one recipient with --to, --group or --contact.") };
    // Checks --at with the sender's own parser, so a bad time fails before any lock, login or
    // client request.
    if (!o.request.at.isEmpty() && !TScriptedSender::ParseLocalTime(o.request.at))
        throw UsageError { tr("The time \"%1\" is not of the form YYYY-MM-DD HH:MM.").arg(o.request.at) };
    // The file is read only after all other checks pass. Reading at most 64 KiB + 1 bytes detects
    // an oversize file without reading all of it: a 65,536-byte file passes and a 65,537-byte one
    // fails. The bytes are decoded as UTF-8.
    if (!o.textFile.isEmpty()) {
        QFile file(o.textFile);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError { tr("Cannot read the text file %1: %2").arg(o.textFile, file.errorString()) };
        const QByteArray bytes = file.read(64 * 1024 + 1);
        if (bytes.size() > 64 * 1024)
            throw UsageError { tr("The text file %1 is too large for a message.").arg(o.textFile) };
        o.request.text = QString::fromUtf8(bytes);
    }
    return o;
}

// The outcome of a run, printed as text or JSON.
struct Outcome
{
    TScriptedSendResult result;
    // Set only by a successful status run; it stays empty for sends and failures.
    std::optional<QJsonArray> log;
};

// In JSON mode, a successful status prints the log array; every other case prints the result
// object, to stdout on success and to stderr otherwise. Text mode prints errors as one line on
// stderr, the log as tab-separated id, sent, number and status (with "-" for a missing value), and
// a send as one summary line.
void report(const Options& o, const Outcome& outcome)
{
    const TScriptedSendResult& r = outcome.result;
    if (o.json) {
        if (o.status && r.exitCode == seSent && outcome.log)
            print(stdout, QString::fromUtf8(QJsonDocument(*outcome.log).toJson(QJsonDocument::Indented)));
        else
            print(r.exitCode == seSent ? stdout : stderr,
                QString::fromUtf8(QJsonDocument(r.ToJson()).toJson(QJsonDocument::Indented)));
        return;
    }
    if (r.exitCode != seSent) {
        print(stderr, u"cvsms-send: "_s + r.message.simplified() + u'\n');
        return;
    }
    if (o.status) {
        // A status run without a log prints nothing and still succeeds.
        for (const QJsonValue& v : outcome.log.value_or(QJsonArray())) {
            const QJsonObject e = v.toObject();
            print(stdout,
                u"%1\t%2\t%3\t%4\n"_s.arg(e.value(u"id"_s).toInt())
                    .arg(e.value(u"sent"_s).toString(u"-"_s), e.value(u"number"_s).toString(),
                        e.value(u"statusText"_s).toString().isEmpty() ? u"-"_s
                                                                        : e.value(u"statusText"_s).toString()));
        }
        return;
    }
    print(stdout,
        tr("Sent %1 message(s) for %2 credit(s); %3 credit(s) left.\n").arg(r.messages).arg(r.credits).arg(r.credit));
}

// Only the first line is read, and a trailing CR from CRLF input is dropped. Empty input gives an
// empty password.
QString readPassword()
{
    QTextStream in(stdin);
    QString line = in.readLine();
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

// A failed Outcome, with no log.
Outcome failure(int exitCode, const QString& message)
{
    Outcome o;
    o.result.exitCode = exitCode;
    o.result.message = message;
    return o;
}

// The client runs on the folder: hand the request to it.
Outcome viaClient(const Options& o, const QString& programDir)
{
    // The request goes as {"op": "send" or "status", "request": {...}} with the user name copied
    // in. No password is read on this path.
    QJsonObject request { { u"op"_s, o.status ? u"status"_s : u"send"_s } };
    TScriptedSendRequest sendRequest = o.request;
    sendRequest.user = o.user;
    request.insert(u"request"_s, sendRequest.ToJson());
    const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
    // Bounds only the waiting for a client that is not listening or is busy; each single request
    // may still take up to kAnswerMs.
    const QDeadlineTimer patience(kWaitMs);
    while (true) {
        QByteArray answer;
        QString error;
        const auto outcome = corvane::sys::LocalRequestServer::request(
            ScriptedChannelName(programDir), bytes, kAnswerMs, &answer, &error);
        // A failed exchange is not retried, because the client may already have sent the message;
        // retrying could send it twice.
        if (outcome == corvane::sys::LocalRequestServer::Outcome::Failed)
            return failure(seUnreachable,
                tr("The running client did not answer (%1); the message may have been sent: see cvsms-send "
                   "status.")
                    .arg(error));
        if (outcome == corvane::sys::LocalRequestServer::Outcome::Answered) {
            // An answer flagged busy falls through to the wait below. Any other answer is final,
            // and its result and any log are taken from it.
            const QJsonObject json = QJsonDocument::fromJson(answer).object();
            if (!json.value(u"busy"_s).toBool()) {
                Outcome result;
                result.result = TScriptedSendResult::FromJson(json.value(u"result"_s).toObject());
                if (json.contains(u"log"_s))
                    result.log = json.value(u"log"_s).toArray();
                return result;
            }
        }
        // Not listening yet (still logging in) or busy with a dialog: wait.
        if (patience.hasExpired())
            return failure(seUnreachable,
                outcome == corvane::sys::LocalRequestServer::Outcome::NoServer
                    ? tr("The client runs on this folder but does not take requests (is it logged in?).")
                    : tr("The running client is busy (a dialog is open); try again later."));
        // Polls about four times a second until the 60-second patience runs out.
        QThread::msleep(250);
    }
}

// No client runs: this program logs in and sends itself, holding the lock.
Outcome alone(const Options& o, const corvane::sys::DataFolder& folder)
{
    // Contact.cds marks a program folder; the check runs before the data module touches anything.
    const QString programDir = QDir(folder.dataDir()).absolutePath();
    if (!QFileInfo::exists(QDir(programDir).filePath(u"Contact.cds"_s)))
        return failure(seUsage, tr("%1 is not a program folder of Corvane SMS.").arg(QDir::toNativeSeparators(programDir)));
    TDM dm(programDir);
    try {
        dm.DataModuleCreate();
        dm.cdsSentMessage(); // the log must be readable before anything is sent
    } catch (...) {
        QString message;
        // Turns the exception being handled into a message; its exit code is set aside here, and
        // seUsage is reported instead.
        ScriptedExitForCurrentException(&message);
        return failure(seUsage, message);
    }
    // The installation settings the client reads for this folder: the same service.
    const corvane::shell::InstallSettings install = corvane::shell::InstallSettings::load(folder);
    // Points the data module at the same service the client would use for this folder.
    corvane::shell::configureServiceConnection(dm, install);
    corvane::sys::TSettingsFile settings(QDir(programDir).filePath(u"CVSMS.ini"_s));

    // The login: the given user with the password from standard input, else
    // the folder's automatic login.
    QString user = o.user;
    QString password;
    if (!user.isEmpty()) {
        password = readPassword();
    } else if (settings.ReadSetting(u"Options"_s, u"AutoLogin"_s) == u"T"_s) {
        user = settings.ReadSetting(u"Options"_s, u"Username"_s);
        try {
            // A stored password that cannot be unprotected ends the run as refused, before any
            // login is tried.
            password = corvane::sys::ProtectedValue().unprotect(settings.ReadSetting(u"Options"_s, u"Password"_s));
        } catch (const corvane::Exception& e) {
            return failure(seRefused, tr("The stored password cannot be read: %1").arg(e.message()));
        }
    } else {
        return failure(seUsage, tr("No automatic login is stored in this folder: give --user NAME and the "
                                   "password as the first line of standard input."));
    }
    int credit = 0;
    try {
        qint32 answered = 0;
        bool demo = false;
        QString serverMsg;
        // On success, Login puts the account's credit into `answered`. The failure text reuses the
        // login window's translation context.
        if (!dm.RORemoteServiceLogin().asLoginService()->Login(user, password, answered, demo, serverMsg))
            return failure(seRefused, QCoreApplication::translate("TfrmLogin", "Login failed"));
        // The credit lives in this function, and the host's lambdas capture it by reference, so
        // the sender reads and updates it while it runs.
        credit = answered;
    } catch (...) {
        QString message;
        return failure(ScriptedExitForCurrentException(&message), message);
    }

    // host holds pointers to these locals, so the sender must not outlive this function.
    const TLocalToUTCAndBack converter;
    TScriptedSender::Host host;
    host.dm = &dm;
    host.settings = &settings;
    host.timeConverter = &converter;
    host.localeCountryCode = corvane::sys::localeCountryCode();
    host.defaultSender = install.defaultSender;
    host.availableCredit = [&credit] { return credit; };
    host.setCredit = [&credit](int c) { credit = c; };
    TScriptedSender sender(host);

    Outcome outcome;
    if (o.status) {
        try {
            sender.RefreshStatuses();
            // The entries are serialised by LogEntriesJson and parsed back into the array that
            // report() prints.
            outcome.log = QJsonDocument::fromJson(LogEntriesJson(sender.LogEntries())).array();
            outcome.result.exitCode = seSent;
        } catch (...) {
            QString message;
            outcome = failure(ScriptedExitForCurrentException(&message), message);
        }
    } else {
        outcome.result = sender.Send(o.request);
    }
    // Runs after every path that got past the login. A failure here is printed but does not
    // replace the outcome.
    try {
        dm.DataModuleDestroy();
    } catch (const corvane::Exception& e) {
        // The log was made durable before and after the call; the final
        // write only folds the journal in. Say so, and keep the outcome.
        print(stderr, u"cvsms-send: "_s + e.message() + u'\n');
    }
    return outcome;
}

} // namespace

// The order is: parse, locate the folder, wait for the per-folder cvsms-send lock, then try the
// folder's data lock. Getting that lock means no client holds the folder, so alone() sends here;
// otherwise the request goes to the client. Both locks are released when the try block ends,
// before report().
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(u"Corvane"_s);
    QCoreApplication::setApplicationName(u"cvsms-send"_s);
    const CVSMSLibraryRegistration registration;

    Options o;
    try {
        const QStringList args = app.arguments();
        // --help or -h anywhere wins, even next to invalid arguments.
        if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
            print(stdout, usage());
            return 0;
        }
        o = parse(args);
    } catch (const UsageError& e) {
        print(stderr, u"cvsms-send: "_s + e.message + u'\n' + usage());
        return seUsage;
    }
    // The client's data folder: beside the program in a portable folder, else
    // the user's; --data-dir (or CVSMS_DATA_DIR) names another.
    const corvane::sys::DataFolder folder
        = corvane::sys::DataFolder::locate(QCoreApplication::applicationDirPath(), o.dataDir);
    const QString programDir = QDir(folder.dataDir()).absolutePath();
    // A missing folder is a usage error, reported before any lock is taken.
    if (!QFileInfo(programDir).isDir()) {
        print(stderr, u"cvsms-send: "_s + tr("There is no folder %1.").arg(QDir::toNativeSeparators(programDir)) + u'\n');
        return seUsage;
    }

    Outcome outcome;
    try {
        // Another cvsms-send on this folder goes first.
        std::unique_ptr<corvane::sys::SingleInstance> running;
        const QDeadlineTimer patience(kWaitMs);
        // tryAcquire returns null while another run holds the lock. It is retried every 200 ms
        // until kWaitMs has passed, then the run exits as unreachable.
        while (!(running = corvane::sys::SingleInstance::tryAcquire(ScriptedSendLockName(programDir)))) {
            if (patience.hasExpired()) {
                print(stderr, u"cvsms-send: "_s + tr("Another cvsms-send is still running on this folder.") + u'\n');
                return seUnreachable;
            }
            QThread::msleep(200);
        }
        // Held through the whole of alone(), until the try block ends.
        std::unique_ptr<corvane::sys::SingleInstance> dataLock
            = corvane::sys::SingleInstance::tryAcquire(DataFolderLockName(programDir));
        if (dataLock)
            outcome = alone(o, folder);
        else
            outcome = viaClient(o, programDir);
    } catch (const corvane::Exception& e) {
        // A platform exception from lock handling or the send paths becomes a refused outcome,
        // which is still reported normally.
        outcome = failure(seRefused, e.message());
    }
    report(o, outcome);
    // The process exit code is the outcome's code, so scripts can tell usage errors, refusals and
    // an unreachable client apart.
    return outcome.result.exitCode;
}
