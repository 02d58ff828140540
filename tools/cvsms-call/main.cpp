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
#include "client/service/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/rpc/RpcErrors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <optional>

using namespace Qt::StringLiterals;
namespace rpc = corvane::rpc;

namespace {

struct UsageError
{
    QString text;
};

// A false Result: the call worked but the service said no.
struct Refused
{
};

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

class Session
{
public:
    Session(const rpc::HttpChannelSettings& settings, rpc::WireCodePage codePage, QString password,
        QTextStream& out)
        : m_channel(settings)
        , m_password(std::move(password))
        , m_out(out)
    {
        m_message.options().codePage = codePage;
        m_login
            = TRORemoteService(QString::fromLatin1(CVSMSLibrary::LoginServiceName), &m_message, &m_channel);
    }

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
    static QString takeOption(QStringList& args, const QString& name)
    {
        const qsizetype i = args.indexOf(name);
        if (i < 0)
            return {};
        if (i + 1 >= args.size())
            throw UsageError { u"The option %1 needs a value."_s.arg(name) };
        const QString value = args[i + 1];
        args.remove(i, 2);
        return value;
    }
    static void expectCount(const QStringList& args, qsizetype min, qsizetype max, const char* command)
    {
        if (args.size() < min || args.size() > max)
            throw UsageError { u"Wrong number of arguments for %1."_s.arg(QLatin1StringView(command)) };
        for (const QString& a : args) {
            if (a.startsWith(u"--"))
                throw UsageError { u"Unknown option %1 for %2."_s.arg(a, QLatin1StringView(command)) };
        }
    }
    const QString& password() const
    {
        if (m_password.isNull())
            throw UsageError { u"No password: set CVSMS_PASSWORD or use --password-stdin."_s };
        return m_password;
    }
    ISessionService& session()
    {
        if (!m_session)
            m_session = CoSessionService::Create(m_message, m_channel);
        return *m_session;
    }
    void print(const char* name, const QString& value) { m_out << name << ": " << value << Qt::endl; }
    void print(const char* name, qint64 value) { m_out << name << ": " << value << Qt::endl; }
    void printBool(const char* name, bool value) { print(name, value ? u"true"_s : u"false"_s); }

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
        if (!result)
            throw Refused {};
    }

    void doLogin(const QStringList& args)
    {
        expectCount(args, 1, 1, "login");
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
        m_login.asLoginService()->Logout(args.value(0), serverMsg, errMsg);
        print("serverMsg", serverMsg);
        print("errMsg", errMsg);
    }

    void doSend(QStringList args, bool batchFile)
    {
        TMsgBatch batch;
        batch.From = takeOption(args, u"--from"_s);
        const QString at = takeOption(args, u"--at"_s);
        const QString firstId = batchFile ? QString() : takeOption(args, u"--id"_s);
        batch.DelivTime = QDateTime::currentDateTimeUtc();
        if (!at.isEmpty()) {
            QDateTime when = QDateTime::fromString(at, Qt::ISODate);
            if (!when.isValid())
                throw UsageError { u"The time \"%1\" is not yyyy-MM-ddTHH:mm:ss."_s.arg(at) };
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
            m.ID = firstId.isEmpty() ? 1 : firstId.toInt(&ok);
            if (!ok)
                throw UsageError { u"The message ID \"%1\" is not a number."_s.arg(firstId) };
            m.TelNo = args[0];
            m.TextMsg = args[1];
        }
        QString serverMsg;
        const qint32 credit = session().SendMsgs(&batch, serverMsg);
        print("Messages", batch.MsgArray().Count());
        print("Result", credit);
        print("serverMsg", serverMsg);
    }

    static void readBatch(const QString& name, TMsgArray& messages)
    {
        QFile file;
        const bool opened = name == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                         : (file.setFileName(name), file.open(QIODevice::ReadOnly));
        if (!opened)
            throw UsageError { u"Cannot read \"%1\": %2"_s.arg(name, file.errorString()) };
        QTextStream in(&file);
        int lineNo = 0;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++lineNo;
            if (line.trimmed().isEmpty())
                continue;
            const QStringList parts = line.split(u',');
            bool ok = false;
            const int id = parts.value(0).trimmed().toInt(&ok);
            if (parts.size() < 3 || !ok)
                throw UsageError { u"Line %1 of \"%2\" is not ID,NUMBER,TEXT."_s.arg(lineNo).arg(name) };
            TMsg& m = messages.Add();
            m.ID = id;
            m.TelNo = parts[1].trimmed();
            m.TextMsg = parts.mid(2).join(u',');
        }
    }

    void doStatus(QStringList args)
    {
        const QString wait = takeOption(args, u"--wait-ms"_s);
        expectCount(args, 0, 0, "status");
        if (!wait.isEmpty()) {
            bool ok = false;
            const int ms = wait.toInt(&ok);
            if (!ok || ms < 0)
                throw UsageError { u"--wait-ms needs a number of milliseconds."_s };
            QThread::msleep(ulong(ms));
        }
        const std::unique_ptr<TStatusUpdateArray> updates = session().CheckForStatusUpdates();
        print("Count", updates->Count());
        for (int i = 0; i < updates->Count(); ++i) {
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
        if (parts.size() > 4)
            throw UsageError { u"The version \"%1\" is not A.B.C.D."_s.arg(args[1]) };
        for (qsizetype i = 0; i < parts.size(); ++i) {
            bool ok = false;
            *fields[i] = parts[i].toInt(&ok);
            if (!ok)
                throw UsageError { u"The version \"%1\" is not A.B.C.D."_s.arg(args[1]) };
        }
        printBool("Result", session().NewVersionAvailable(args[0], &version));
    }

    rpc::HttpChannel m_channel;
    rpc::BinMessage m_message;
    QString m_password;
    QTextStream& m_out;
    TRORemoteService m_login;
    std::shared_ptr<ISessionService> m_session;
};

// Splits "a b + c d" into {{a, b}, {c, d}}.
QList<QStringList> splitCommands(const QStringList& args)
{
    QList<QStringList> commands(1);
    for (const QString& a : args) {
        if (a == u"+")
            commands.append(QStringList());
        else
            commands.last().append(a);
    }
    for (const QStringList& c : commands) {
        if (c.isEmpty())
            throw UsageError { u"An empty command (check the \"+\" separators)."_s };
    }
    return commands;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const CVSMSLibraryRegistration registration;

    QStringList args = QCoreApplication::arguments().mid(1);
    try {
        rpc::HttpChannelSettings settings;
        settings.targetUrl = QUrl(qEnvironmentVariable("CVSMS_URL", u"http://127.0.0.1:8099/bin"_s));
        rpc::WireCodePage codePage = rpc::WireCodePage::Utf8;
        bool passwordFromStdin = false;
        while (!args.isEmpty() && args.constFirst().startsWith(u"--")) {
            const QString option = args.takeFirst();
            if (option == u"--help") {
                out << kUsage;
                return 0;
            }
            if (option == u"--password-stdin") {
                passwordFromStdin = true;
                continue;
            }
            if (args.isEmpty())
                throw UsageError { u"The option %1 needs a value."_s.arg(option) };
            const QString value = args.takeFirst();
            if (option == u"--url") {
                settings.targetUrl = QUrl(value);
            } else if (option == u"--ca-file") {
                settings.caCertificatesFile = value;
            } else if (option == u"--timeout-ms") {
                bool ok = false;
                const int ms = value.toInt(&ok);
                if (!ok || ms <= 0)
                    throw UsageError { u"--timeout-ms needs a positive number."_s };
                settings.connectTimeoutMs = ms;
                settings.receiveTimeoutMs = ms;
            } else if (option == u"--code-page") {
                const auto page = rpc::wireCodePageFromName(value);
                if (!page)
                    throw UsageError { u"Unknown code page \"%1\"."_s.arg(value) };
                codePage = *page;
            } else {
                throw UsageError { u"Unknown option %1."_s.arg(option) };
            }
        }
        if (args.isEmpty())
            throw UsageError { u"No command given."_s };
        const QList<QStringList> commands = splitCommands(args);

        QString password;
        if (passwordFromStdin) {
            QTextStream in(stdin);
            password = in.readLine();
            if (password.isNull())
                password = u""_s;
        } else if (qEnvironmentVariableIsSet("CVSMS_PASSWORD")) {
            password = qEnvironmentVariable("CVSMS_PASSWORD");
        }

        Session session(settings, codePage, password, out);
        for (const QStringList& command : commands)
            session.run(command.constFirst(), command.mid(1));
        return 0;
    } catch (const UsageError& e) {
        err << "cvsms-call: " << e.text << Qt::endl << kUsage;
        return 2;
    } catch (const Refused&) {
        return 1;
    } catch (const ESendMsgFailure& e) {
        err << "error: " << e.className() << " (ErrorID " << e.ErrorID() << "): " << e.message() << Qt::endl;
        return 1;
    } catch (const corvane::rpc::RemoteException& e) {
        err << "error: " << e.className() << ": " << e.message() << Qt::endl;
        return 1;
    } catch (const corvane::rpc::TransportError& e) {
        err << "transport error: " << e.message() << Qt::endl;
        return 3;
    } catch (const corvane::Exception& e) {
        err << "error: " << e.message() << Qt::endl;
        return 1;
    }
}
