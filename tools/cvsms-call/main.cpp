// cvsms-call: calls the operations of LoginService and SessionService against a
// service endpoint and prints the answers, one "Name: value" line each.
//
// A session belongs to the client identity of one run, so one run may hold
// several commands separated by "+", e.g. log in, send and read statuses:
//
//   CVSMS_PASSWORD=secret cvsms-call --url http://127.0.0.1:8099/bin
//       login alice + send --from Alice 447700900123 "Hello" + status
//
// Passwords never go on the command line: they come from the environment
// variable CVSMS_PASSWORD or, with --password-stdin, from the first line of
// standard input.
//
// Exit codes: 0 done; 1 the server raised an exception or refused (a false
// Result of Login or RegisterNewUser); 2 usage error; 3 transport failure.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/rpc/RpcErrors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;
namespace rpc = corvane::rpc;

namespace {

// Thrown for any misuse of the command line; main prints its text and the usage to standard error
// and exits with 2.
struct UsageError
{
    QString text;
};

// A false Result: the call worked but the service said no.
struct Refused
{
};

// Printed on --help to standard output, and after every usage error to standard error.
const char* const kUsage = R"(usage: cvsms-call [OPTIONS] COMMAND [ARGS] [+ COMMAND [ARGS] ...]

Options:
  --url URL              service endpoint (default http://127.0.0.1:8099/bin,
                         or the environment variable CVSMS_URL)
  --ca-file PEM          extra trusted CA certificates for https
  --timeout-ms N         connect and receive time-out (default 30000)
  --code-page NAME       wire code page of strings: UTF-8 (default) or Windows-1252
  --password-stdin       read the password from the first line of standard input
                         (else from the environment variable CVSMS_PASSWORD)

Commands (LoginService):
  register FORENAME SURNAME USERNAME EMAIL CELL
                         RegisterNewUser with the password
  login USERNAME         Login with the password
  logout [SESSIONID]     Logout
Commands (SessionService, after a login in the same run):
  send [--from SENDER] [--at UTC] [--id N] NUMBER TEXT
                         SendMsgs with one message; UTC as yyyy-MM-ddTHH:mm:ss
  send-batch [--from SENDER] [--at UTC] FILE
                         SendMsgs with one message per line "ID,NUMBER,TEXT"
                         of FILE ("-" for standard input)
  status [--wait-ms N]   CheckForStatusUpdates (waits N ms first)
  credit                 CurrentCredit
  version EXENAME A.B.C.D
                         NewVersionAvailable
)";

// Runs the commands of one invocation in order over one channel and one message, so a login and
// the SessionService calls after it share the same client identity.
class Session
{
public:
    Session(const rpc::HttpChannelSettings& settings, rpc::WireCodePage codePage, QString password,
        QTextStream& out)
        : m_channel(settings)
        , m_password(std::move(password))
        , m_out(out)
    {
        // The code page is set before the login service is built on the message, so every call of
        // the run uses it.
        m_message.options().codePage = codePage;
        m_login
            = TRORemoteService(QString::fromLatin1(CVSMSLibrary::LoginServiceName), &m_message, &m_channel);
    }

    // Dispatches on the command word; the command's options and operands stay in args for its
    // handler to check.
    void run(const QString& command, QStringList args)
    {
        if (command == u"register")
            doRegister(args);
        else if (command == u"login")
            doLogin(args);
        else if (command == u"logout")
            doLogout(args);
        else if (command == u"send")
            doSend(args, false);
        else if (command == u"send-batch")
            doSend(args, true);
        else if (command == u"status")
            doStatus(args);
        else if (command == u"credit")
            doCredit(args);
        else if (command == u"version")
            doVersion(args);
        else
            throw UsageError { u"Unknown command \"%1\"."_s.arg(command) };
    }

private:
    // The options ("--name VALUE") and the other arguments of one command,
    // read by the toolkit's command-line parser.
    struct CommandLine
    {
        QStringList positional;
        QHash<QString, QString> values;
        QString value(const QString& name) const { return values.value(name); }
    };
    // Parses one command's arguments against the listed options, each of which takes a value; an
    // unlisted option makes the parse fail and becomes a usage error. Options left out are absent
    // from values, so value() gives a null string for them.
    static CommandLine parseCommand(const char* command, const QStringList& args, const QStringList& options)
    {
        QCommandLineParser parser;
        // Lets -from act as --from.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        for (const QString& option : options)
            parser.addOption(QCommandLineOption(option, QString(), u"value"_s));
        // The parser takes the first argument for the program's name.
        if (!parser.parse(QStringList { QLatin1StringView(command) } + args))
            throw UsageError { u"%1: %2"_s.arg(QLatin1StringView(command), parser.errorText()) };
        CommandLine result;
        result.positional = parser.positionalArguments();
        for (const QString& option : options) {
            if (parser.isSet(option))
                result.values.insert(option, parser.value(option));
        }
        return result;
    }
    // Checks the operand count and refuses any remaining word starting with "--", so options given
    // to a command that takes none, or left over after parseCommand, are usage errors.
    static void expectCount(const QStringList& args, qsizetype min, qsizetype max, const char* command)
    {
        if (args.size() < min || args.size() > max)
            throw UsageError { u"Wrong number of arguments for %1."_s.arg(QLatin1StringView(command)) };
        for (const QString& a : args) {
            if (a.startsWith(u"--"))
                throw UsageError { u"Unknown option %1 for %2."_s.arg(a, QLatin1StringView(command)) };
        }
    }
    // A null password means neither --password-stdin nor CVSMS_PASSWORD supplied one; the error
    // comes only when a command needs it, so status or credit run without one.
    const QString& password() const
    {
        if (m_password.isNull())
            throw UsageError { u"No password: set CVSMS_PASSWORD or use --password-stdin."_s };
        return m_password;
    }
    // Created on the first SessionService command and reused for the rest of the run, on the same
    // message and channel as the login service.
    ISessionService& session()
    {
        if (!m_session)
            m_session = CoSessionService::Create(m_message, m_channel);
        return *m_session;
    }
    void print(const char* name, const QString& value) { m_out << name << ": " << value << Qt::endl; }
    void print(const char* name, qint64 value) { m_out << name << ": " << value << Qt::endl; }
    void printBool(const char* name, bool value) { print(name, value ? u"true"_s : u"false"_s); }

    // Operands are FORENAME SURNAME USERNAME EMAIL CELL; the password is inserted after the user
    // name, in the order RegisterNewUser takes.
    void doRegister(const QStringList& args)
    {
        expectCount(args, 5, 5, "register");
        QString serverMsg;
        QString errMsg;
        const bool result = m_login.asLoginService()->RegisterNewUser(
            args[0], args[1], args[2], password(), args[3], args[4], serverMsg, errMsg);
        printBool("Result", result);
        print("serverMsg", serverMsg);
        print("errMsg", errMsg);
        // Thrown after printing, so the server's answer is still shown while the exit code becomes
        // 1.
        if (!result)
            throw Refused {};
    }

    void doLogin(const QStringList& args)
    {
        expectCount(args, 1, 1, "login");
        // Initialised so they print as 0 and false when the call does not set them.
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
        const bool result = m_login.asLoginService()->Login(args[0], password(), credit, demo, serverMsg);
        printBool("Result", result);
        print("Credit", credit);
        printBool("Demo", demo);
        print("serverMsg", serverMsg);
        if (!result)
            throw Refused {};
    }

    void doLogout(const QStringList& args)
    {
        expectCount(args, 0, 1, "logout");
        QString serverMsg;
        QString errMsg;
        // With no operand, value(0) passes an empty session ID.
        m_login.asLoginService()->Logout(args.value(0), serverMsg, errMsg);
        print("serverMsg", serverMsg);
        print("errMsg", errMsg);
    }

    void doSend(QStringList args, bool batchFile)
    {
        // Only send takes --id; send-batch gives each line its own ID.
        const CommandLine line = batchFile ? parseCommand("send-batch", args, { u"from"_s, u"at"_s })
                                           : parseCommand("send", args, { u"from"_s, u"at"_s, u"id"_s });
        args = line.positional;
        TMsgBatch batch;
        batch.From = line.value(u"from"_s);
        const QString at = line.value(u"at"_s);
        const QString firstId = line.value(u"id"_s);
        // Without --at the batch is marked for delivery now.
        batch.DelivTime = QDateTime::currentDateTimeUtc();
        if (!at.isEmpty()) {
            QDateTime when = QDateTime::fromString(at, Qt::ISODate);
            if (!when.isValid())
                throw UsageError { u"The time \"%1\" is not yyyy-MM-ddTHH:mm:ss."_s.arg(at) };
            // The parsed clock time is taken as UTC as written, not shifted from the machine's
            // local time zone.
            when.setTimeSpec(Qt::UTC);
            batch.DelivTime = when;
        }
        if (batchFile) {
            expectCount(args, 1, 1, "send-batch");
            readBatch(args[0], batch.MsgArray());
        } else {
            expectCount(args, 2, 2, "send");
            TMsg& m = batch.MsgArray().Add();
            bool ok = true;
            // No --id gives ID 1, and ok stays true then; --id 7 gives 7, while --id x fails toInt
            // and is a usage error.
            m.ID = firstId.isEmpty() ? 1 : firstId.toInt(&ok);
            if (!ok)
                throw UsageError { u"The message ID \"%1\" is not a number."_s.arg(firstId) };
            m.TelNo = args[0];
            m.TextMsg = args[1];
        }
        QString serverMsg;
        // The value SendMsgs returns is printed as Result, after the number of messages sent.
        const qint32 credit = session().SendMsgs(&batch, serverMsg);
        print("Messages", batch.MsgArray().Count());
        print("Result", credit);
        print("serverMsg", serverMsg);
    }

    // Appends one message per line "ID,NUMBER,TEXT" from a file or, for "-", from standard input;
    // an empty input adds none and the batch is still sent.
    static void readBatch(const QString& name, TMsgArray& messages)
    {
        QFile file;
        // The comma operator sets the file name and then opens, so both branches yield the result
        // of open.
        const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                         : (file.setFileName(name), file.open(QIODevice::ReadOnly));
        if (!opened)
            throw UsageError { u"Cannot read \"%1\": %2"_s.arg(name, file.errorString()) };
        QTextStream in(&file);
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNo;
            // Blank lines are skipped but still counted, so the line number in an error matches
            // the file.
            if (line.trimmed().isEmpty())
                continue;
            const QStringList parts = line.split(u',');
            bool ok = false;
            // value(0) gives an empty string for a missing field, which fails toInt instead of
            // reading out of range.
            const int id = parts.value(0).trimmed().toInt(&ok);
            if (parts.size() < 3 || !ok)
                throw UsageError { u"Line %1 of \"%2\" is not ID,NUMBER,TEXT."_s.arg(lineNo).arg(name) };
            TMsg& m = messages.Add();
            m.ID = id;
            m.TelNo = parts[1].trimmed();
            // Everything after the second comma is the text, commas kept and not trimmed: "5,
            // 447700900123, Hi, there" gives ID 5, number 447700900123 and text " Hi, there".
            m.TextMsg = parts.mid(2).join(u',');
        }
    }

    void doStatus(QStringList args)
    {
        const CommandLine line = parseCommand("status", args, { u"wait-ms"_s });
        const QString wait = line.value(u"wait-ms"_s);
        // Any operand besides --wait-ms is a usage error.
        expectCount(line.positional, 0, 0, "status");
        if (!wait.isEmpty()) {
            bool ok = false;
            const int ms = wait.toInt(&ok);
            // 0 is allowed and sleeps not at all; negative or non-numeric values are usage errors.
            if (!ok || ms < 0)
                throw UsageError { u"--wait-ms needs a number of milliseconds."_s };
            // Blocks the whole run; the status call follows the pause.
            QThread::msleep(ulong(ms));
        }
        const std::unique_ptr<TStatusUpdateArray> updates = session().CheckForStatusUpdates();
        print("Count", updates->Count());
        for (int i = 0; i < updates->Count(); ++i) {
            // Null items are skipped, yet the Count printed above still includes them.
            if (const TStatusUpdate* u = updates->Items(i))
                m_out << "Update: " << u->ID << ' ' << u->Status << Qt::endl;
        }
    }

    void doCredit(const QStringList& args)
    {
        expectCount(args, 0, 0, "credit");
        print("Result", session().CurrentCredit());
    }

    void doVersion(const QStringList& args)
    {
        expectCount(args, 2, 2, "version");
        const QStringList parts = args[1].split(u'.');
        TVersionNumber version;
        qint32* const fields[]
            = { &version.MajorVersion, &version.MinorVersion, &version.Release, &version.Build };
        // More than four parts are refused before any field is written; fewer fill only the
        // leading fields, so "2.5" sets MajorVersion 2 and MinorVersion 5.
        if (parts.size() > 4)
            throw UsageError { u"The version \"%1\" is not A.B.C.D."_s.arg(args[1]) };
        // An empty part, as in "1..2", fails toInt and is a usage error.
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            *fields[i] = parts[i].toInt(&ok);
            if (!ok)
                throw UsageError { u"The version \"%1\" is not A.B.C.D."_s.arg(args[1]) };
        }
        printBool("Result", session().NewVersionAvailable(args[0], &version));
    }

    // Declared before m_login and m_session, so they are destroyed after the services that use
    // them.
    rpc::HttpChannel m_channel;
    rpc::BinMessage m_message;
    QString m_password;
    // Refers to main's standard-output stream, which outlives the session.
    QTextStream& m_out;
    TRORemoteService m_login;
    std::shared_ptr<ISessionService> m_session;
};

// Splits "a b + c d" into {{a, b}, {c, d}}.
QList<QStringList> splitCommands(const QStringList& args)
{
    // Starts with one list so the words before the first "+" have a place: {login, alice, +,
    // status} gives {{login, alice}, {status}}.
    QList<QStringList> commands(1);
    for (const QString& a : args) {
        if (a == u"+")
            commands.append(QStringList());
        else
            commands.last().append(a);
    }
    // A leading, trailing or doubled "+" leaves an empty list, which is refused.
    for (const QStringList& c : commands) {
        if (c.isEmpty())
            throw UsageError { u"An empty command (check the \"+\" separators)."_s };
    }
    return commands;
}

} // namespace

// Reads the program's options and the password, then runs each command in order on one Session;
// the first failure ends the run and the catch clauses map it to the exit code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Held for the whole of main, before any call is made.
    const CVSMSLibraryRegistration registration;

    // The options before the first command are the program's; what follows
    // belongs to the commands.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Everything from the first command word on stays positional, so command options such as
    // --from reach the commands instead of this parser.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption helpOption(u"help"_s);
    const QCommandLineOption urlOption(u"url"_s, QString(), u"URL"_s);
    const QCommandLineOption caFileOption(u"ca-file"_s, QString(), u"PEM"_s);
    const QCommandLineOption timeoutOption(u"timeout-ms"_s, QString(), u"N"_s);
    const QCommandLineOption codePageOption(u"code-page"_s, QString(), u"NAME"_s);
    const QCommandLineOption stdinOption(u"password-stdin"_s);
    parser.addOptions({ helpOption, urlOption, caFileOption, timeoutOption, codePageOption, stdinOption });

    try {
        if (!parser.parse(QCoreApplication::arguments()))
            throw UsageError { parser.errorText() };
        // Help comes before all other checks and exits with 0.
        if (parser.isSet(helpOption)) {
            out << kUsage;
            return 0;
        }
        QStringList args = parser.positionalArguments();
        rpc::HttpChannelSettings settings;
        // Precedence: the built-in default, then CVSMS_URL, then --url.
        settings.targetUrl = QUrl(qEnvironmentVariable("CVSMS_URL", u"http://127.0.0.1:8099/bin"_s));
        rpc::WireCodePage codePage = rpc::WireCodePage::Utf8;
        const bool passwordFromStdin = parser.isSet(stdinOption);
        if (parser.isSet(urlOption))
            settings.targetUrl = QUrl(parser.value(urlOption));
        if (parser.isSet(caFileOption))
            settings.caCertificatesFile = parser.value(caFileOption);
        if (parser.isSet(timeoutOption)) {
            bool ok = false;
            const int ms = parser.value(timeoutOption).toInt(&ok);
            // Zero and negative values are refused; the one value bounds both connecting and
            // receiving.
            if (!ok || ms <= 0)
                throw UsageError { u"--timeout-ms needs a positive number."_s };
            settings.connectTimeoutMs = ms;
            settings.receiveTimeoutMs = ms;
        }
        if (parser.isSet(codePageOption)) {
            const QString value = parser.value(codePageOption);
            // An empty result means the name is not a known code page.
            const auto page = rpc::wireCodePageFromName(value);
            if (!page)
                throw UsageError { u"Unknown code page \"%1\"."_s.arg(value) };
            codePage = *page;
        }
        // Checked here so an empty invocation gets this message instead of the empty-command one.
        if (args.isEmpty())
            throw UsageError { u"No command given."_s };
        // The split, and so any empty command, is checked before the password is read.
        const QList<QStringList> commands = splitCommands(args);

        QString password;
        if (passwordFromStdin) {
            QTextStream in(stdin);
            password = in.readLine();
            // readLine gives a null string at end of input; an empty non-null one stands for an
            // empty password, so password() does not report it as missing.
            if (password.isNull())
                password = u""_s;
        } else if (qEnvironmentVariableIsSet("CVSMS_PASSWORD")) {
            password = qEnvironmentVariable("CVSMS_PASSWORD");
        }

        // The password stays null when neither source gave one.
        Session session(settings, codePage, password, out);
        // Each command word is followed by its own operands; a failure skips the remaining
        // commands.
        for (const QStringList& command : commands)
            session.run(command.constFirst(), command.mid(1));
        return 0;
    } catch (const UsageError& e) {
        err << "cvsms-call: " << e.text << Qt::endl << kUsage;
        // Usage errors print the reason, then the usage text, to standard error.
        return 2;
    } catch (const Refused&) {
        // Nothing more is printed: the answer with its false Result is already on standard output.
        return 1;
    } catch (const ESendMsgFailure& e) {
        // Caught before the RemoteException handler, so the ErrorID is printed too.
        err << "error: " << e.className() << " (ErrorID " << e.ErrorID() << "): " << e.message() << Qt::endl;
        return 1;
    } catch (const corvane::rpc::RemoteException& e) {
        err << "error: " << e.className() << ": " << e.message() << Qt::endl;
        return 1;
    } catch (const corvane::rpc::TransportError& e) {
        err << "transport error: " << e.message() << Qt::endl;
        // Transport failures alone exit with 3.
        return 3;
    } catch (const corvane::Exception& e) {
        // Any other corvane::Exception exits with 1.
        err << "error: " << e.message() << Qt::endl;
        return 1;
    }
}
