// cvsms-send end to end against the reference service on loopback: alone on a
// program folder (holding its lock, with the stored automatic login or a user
// and the password on standard input), handing its batch to a running client
// over the client's local channel, its exit codes, the status list, and a
// kill at any moment leaving every message the service stored in the log.
#include "client/send/ScriptedSend.h"
#include "client/service/RORemoteService.h"
#include "client/shell/ClientProgram.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/dataset/Cursor.h"
#include "platform/system/IniFile.h"
#include "platform/system/ProtectedValue.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/DialogScript.h"
#include "server/PasswordHasher.h"
#include "server/ServiceHost.h"
#include "tests/compose/QtPrinters.h"
#include "tests/send/SendTestSupport.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/system/RuntimeEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using corvane::test::LogRecord;
using corvane::test::ServiceMessage;

namespace {

const CVSMSLibraryRegistration registration;
const QString kUser = u"anna"_s;
const QString kPassword = u"correct horse"_s;

struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err;
    QJsonDocument json() const { return QJsonDocument::fromJson(out.toUtf8()); }
};

// A runtime folder of its own (locks and channels), shared with the programs it starts.
class ScriptedSendTest : public corvane::test::RuntimeEnvironment
{
protected:
    void SetUp() override
    {
        RuntimeEnvironment::SetUp();
        m_program = qEnvironmentVariable("CORVANE_BIN_DIR") + u"/cvsms-send"_s;
        ASSERT_TRUE(QFileInfo::exists(m_program)) << qPrintable(m_program);
        CreateMissingDataFiles(m_dir.path());
        m_folder = m_dir.path();
        m_serviceDb = QDir(m_serviceDir.path()).filePath(u"service.db"_s);
    }

    // The service with an account holding `credit`; the folder's
    // installation settings point at it.
    void startService(int credit, bool storeAutoLogin = true)
    {
        corvane::server::ServerConfig config;
        config.http.httpPort = quint16(0);
        config.databasePath = serviceDatabase();
        config.passwordLimits = corvane::server::PasswordHasher::minimumLimits();
        config.service.startingCredit = credit;
        m_service = std::make_unique<corvane::server::ServiceHost>(config);
        QString error;
        ASSERT_TRUE(m_service->start(&error)) << qPrintable(error);
        writeInstall(m_service->httpUrl().toString());
        // The account is made from a folder of its own: this one's files
        // belong to the program under test.
        QTemporaryDir scratch;
        CreateMissingDataFiles(scratch.path());
        TDM dm(scratch.path());
        dm.DataModuleCreate();
        dm.SetServiceEndpoint(m_service->httpUrl());
        QString serverMsg, errMsg;
        ASSERT_TRUE(dm.RORemoteServiceLogin().asLoginService()->RegisterNewUser(u"Anna"_s, u"Test"_s, kUser,
            kPassword, u"anna@example.org"_s, u"07700900100"_s, serverMsg, errMsg));
        if (storeAutoLogin) {
            setting(u"AutoLogin"_s, u"T"_s);
            setting(u"Username"_s, kUser);
            setting(u"Password"_s, corvane::sys::ProtectedValue(keyFile()).protect(kPassword));
        }
        setting(u"Signature"_s, u"Depot"_s);
    }

    void writeInstall(const QString& url)
    {
        corvane::sys::IniFile ini(QDir(m_folder).filePath(u"CVSMS.install.ini"_s));
        ini.writeString(u"Installation"_s, u"ServiceURL"_s, url);
        ini.writeString(u"Installation"_s, u"DefaultSender"_s, u"Corvane"_s);
    }

    void setting(const QString& key, const QString& value)
    {
        corvane::sys::IniFile(QDir(m_folder).filePath(u"CVSMS.ini"_s)).writeString(u"Options"_s, key, value);
    }

    QString keyFile() const { return m_config.path() + u"/corvane-sms/value.key"_s; }
    QString serviceDatabase() const { return m_serviceDb; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, m_config.path());
        env.insert(u"LANG"_s, u"en_GB.UTF-8"_s);
        env.insert(u"LC_ALL"_s, u"en_GB.UTF-8"_s);
        env.insert(u"TZ"_s, u"Europe/London"_s);
        return env;
    }

    void start(QProcess& p, const QStringList& args, const QByteArray& input = {})
    {
        p.setProcessEnvironment(environment());
        p.start(m_program, QStringList { u"--data-dir"_s, m_folder } + args);
        ASSERT_TRUE(p.waitForStarted());
        if (!input.isEmpty())
            p.write(input);
        p.closeWriteChannel();
    }

    // Runs cvsms-send; the event loop keeps running meanwhile (a client of
    // this process may be serving it).
    RunResult run(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        start(p, args, input);
        EXPECT_TRUE(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 120000));
        RunResult r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QList<ServiceMessage> received() { return corvane::test::serviceMessages(serviceDatabase()); }
    QList<LogRecord> log() { return corvane::test::logOnDisk(m_folder); }

    void addAddressBook()
    {
        TDM dm(m_dir.path());
        dm.DataModuleCreate();
        corvane::dataset::Cursor contacts(dm.cdsContact()->table());
        const auto contact = [&contacts](int id, const QString& forename, const QString& surname,
                                 const QString& cell) {
            contacts.append();
            contacts.fieldByName(u"ContactID"_s).setAsInteger(id);
            contacts.fieldByName(u"Forename"_s).setAsString(forename);
            contacts.fieldByName(u"Surname"_s).setAsString(surname);
            contacts.fieldByName(u"Cell"_s).setAsString(cell);
            contacts.fieldByName(u"Country"_s).setAsString(u"44"_s);
            contacts.post();
        };
        contact(1, u"John"_s, u"Smith"_s, u"07700900001"_s);
        contact(2, u"Mary"_s, u"Jones"_s, u"07700900002"_s);
        contact(3, u"Mary"_s, u"Brown"_s, u"07700900003"_s);
        corvane::dataset::Cursor groups(dm.cdsGroup()->table());
        groups.append();
        groups.fieldByName(u"GroupID"_s).setAsInteger(7);
        groups.fieldByName(u"GroupName"_s).setAsString(u"Drivers"_s);
        groups.post();
        corvane::dataset::Cursor members(dm.cdsContactGroup()->table());
        for (int contactId : { 1, 3 }) {
            members.append();
            members.fieldByName(u"ContactGroupID"_s).setAsInteger(contactId);
            members.fieldByName(u"ContactID"_s).setAsInteger(contactId);
            members.fieldByName(u"GroupID"_s).setAsInteger(7);
            members.post();
        }
        dm.DataModuleDestroy();
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_serviceDir;
    QTemporaryDir m_config;
    QString m_program;
    QString m_folder;
    QString m_serviceDb;
    std::unique_ptr<corvane::server::ServiceHost> m_service;
};

TEST_F(ScriptedSendTest, AloneItSendsWithTheStoredLoginAndTheLogHoldsEveryMessage)
{
    startService(10);
    const RunResult r = run({ u"--to"_s, u"07700 900123"_s, u"--to"_s, u"+33612345678"_s, u"--text"_s,
        u"Back at ten"_s, u"--from"_s, u"Depot"_s, u"--json"_s });
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    const QJsonObject json = r.json().object();
    EXPECT_EQ(json.value(u"messages"_s).toInt(), 2);
    EXPECT_EQ(json.value(u"credits"_s).toInt(), 2);
    EXPECT_EQ(json.value(u"credit"_s).toInt(), 8);

    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].telNo, u"447700900123"_s); // the locale's dialling code for a national number
    EXPECT_EQ(got[1].telNo, u"33612345678"_s);
    EXPECT_EQ(got[0].body, u"Back at ten. Depot"_s);
    EXPECT_EQ(got[0].sender, u"Depot"_s);
    const QList<LogRecord> onDisk = log();
    ASSERT_EQ(onDisk.size(), 2);
    const QJsonArray ids = json.value(u"ids"_s).toArray();
    ASSERT_EQ(ids.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(onDisk[i].id, ids[i].toInt());
        EXPECT_EQ(onDisk[i].id, got[i].clientMsgId);
        EXPECT_TRUE(onDisk[i].dtSent.isValid());
        EXPECT_EQ(onDisk[i].msg, got[i].body);
    }

    // The status list: one object a message of the log.
    const RunResult status = run({ u"status"_s, u"--json"_s });
    ASSERT_EQ(status.exitCode, 0) << qPrintable(status.err);
    const QJsonArray list = status.json().array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value(u"id"_s).toInt(), onDisk[0].id);
    EXPECT_EQ(list[0].toObject().value(u"number"_s).toString(), u"447700900123"_s);
    EXPECT_TRUE(list[0].toObject().contains(u"status"_s));
    EXPECT_FALSE(list[0].toObject().value(u"sent"_s).toString().isEmpty());
}

TEST_F(ScriptedSendTest, TemplatesGoPersonalisedToGroupsAndContacts)
{
    startService(10);
    addAddressBook();
    const RunResult r = run({ u"--group"_s, u"drivers"_s, u"--contact"_s, u"Mary Jones"_s, u"--contact"_s, u"Smith"_s,
        u"--text"_s, u"Hi #Forename#, shift at six"_s });
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    QStringList bodies;
    for (const ServiceMessage& m : received())
        bodies.append(m.telNo + u' ' + m.body);
    // John (in the group and named) once; Mary Brown through the group.
    EXPECT_EQ(bodies,
        QStringList({ u"447700900001 Hi John, shift at six. Depot"_s, u"447700900003 Hi Mary, shift at six. Depot"_s,
            u"447700900002 Hi Mary, shift at six. Depot"_s }));

    // "Mary" alone names two contacts: refused, nothing more sent.
    const RunResult ambiguous = run({ u"--contact"_s, u"Mary"_s, u"--text"_s, u"Hi"_s });
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_TRUE(ambiguous.err.contains(u"Mary"_s)) << qPrintable(ambiguous.err);
    EXPECT_EQ(received().size(), 3);
}

TEST_F(ScriptedSendTest, ExitCodesNameWhatWentWrongAndNothingIsSentOrLogged)
{
    startService(3, false);
    const QByteArray password = (kPassword + u'\n').toUtf8();
    const struct
    {
        const char* what;
        QStringList args;
        QByteArray input;
        int exitCode;
    } cases[] = {
        { "no recipient", { u"--text"_s, u"Hi"_s }, {}, 2 },
        { "no text", { u"--to"_s, u"+447700900123"_s }, {}, 2 },
        { "a password on the command line", { u"--password"_s, u"x"_s }, {}, 2 },
        { "a bad time", { u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s, u"--at"_s, u"tomorrow"_s }, {}, 2 },
        { "no stored login and no user", { u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s }, {}, 2 },
        { "a wrong password", { u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s },
            "wrong\n", 1 },
        { "a template to a typed number",
            { u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi #Forename#"_s }, password, 1 },
        { "an over-long message",
            { u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s, u"--text"_s, QString(170, u'x') }, password, 1 },
        { "a number with a letter",
            { u"--user"_s, kUser, u"--to"_s, u"07700x"_s, u"--text"_s, u"Hi"_s }, password, 1 },
        { "a time in the past",
            { u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s, u"--at"_s,
                u"2020-01-01 10:00"_s },
            password, 1 },
        { "more than the credit",
            { u"--user"_s, kUser, u"--to"_s, u"+447700900123,+447700900124"_s, u"--text"_s, QString(150, u'x') },
            password, 0 },
    };
    for (const auto& c : cases) {
        const RunResult r = run(c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << qPrintable(r.err);
        if (c.exitCode != 0)
            EXPECT_FALSE(r.err.trimmed().isEmpty()) << c.what;
    }
    // The last one sent two messages of one credit each; one credit is left.
    EXPECT_EQ(received().size(), 2);
    const RunResult tooMuch = run({ u"--user"_s, kUser, u"--to"_s, u"+447700900123,+447700900124"_s, u"--text"_s,
                                u"Hi"_s, u"--json"_s },
        password);
    EXPECT_EQ(tooMuch.exitCode, 4) << qPrintable(tooMuch.err);
    EXPECT_EQ(received().size(), 2);
    EXPECT_EQ(log().size(), 2); // the refused batch left nothing in the log

    // The service is not reachable.
    writeInstall(u"http://127.0.0.1:9/bin"_s);
    const RunResult unreachable
        = run({ u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s }, password);
    EXPECT_EQ(unreachable.exitCode, 3) << qPrintable(unreachable.err);
}

TEST_F(ScriptedSendTest, WithTheClientRunningTheBatchGoesThroughItAndItsLogin)
{
    corvane::ui::DialogScript script;
    corvane::test::ShellFixture fx;
    corvane::test::ModalDriver modal;
    corvane::server::ServiceSettings settings;
    settings.startingCredit = 10;
    fx.startService(settings);
    fx.createAccount(kUser, kPassword);
    m_folder = fx.programDir();
    m_serviceDb = fx.serviceDatabasePath();
    writeInstall(fx.serviceUrl());
    setting(u"Signature"_s, u"Depot"_s);
    fx.writeSetting(u"Options"_s, u"Skin"_s, u"0"_s);
    modal.then<corvane::shell::TfrmLogin>([](corvane::shell::TfrmLogin& d) {
        d.edtUsername->setText(kUser);
        d.edtPassword->setText(kPassword);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_TRUE(w.isVisible());
    // As the client's start does: the folder's lock, then the channel.
    const auto lock = corvane::sys::SingleInstance::tryAcquire(DataFolderLockName(m_folder));
    ASSERT_TRUE(lock);
    const corvane::shell::ScriptedSendChannel channel(fx.dataModule(), w, fx.install());
    ASSERT_TRUE(channel.isListening());

    // No login of its own: the client's is used.
    const RunResult r = run({ u"--to"_s, u"+447700900123"_s, u"--text"_s, u"From a script"_s, u"--json"_s });
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(received()[0].body, u"From a script. Depot"_s);
    // The client's credit display and its own log follow at once.
    EXPECT_EQ(w.AvailableCredit(), 9);
    EXPECT_TRUE(w.lblAvailable->text().endsWith(u"9"_s)) << qPrintable(w.lblAvailable->text());
    corvane::dataset::Cursor clientLog(fx.dataModule().cdsSentMessage()->table());
    EXPECT_EQ(clientLog.recordCount(), 1);
    // And the log is on disk already.
    EXPECT_EQ(log().size(), 1);

    // A request for another user is refused; the status list comes from the client too.
    const RunResult other = run({ u"--user"_s, u"bob"_s, u"--to"_s, u"+447700900123"_s, u"--text"_s, u"Hi"_s }, "pw\n");
    EXPECT_EQ(other.exitCode, 1) << qPrintable(other.err);
    const RunResult status = run({ u"status"_s, u"--json"_s });
    ASSERT_EQ(status.exitCode, 0) << qPrintable(status.err);
    EXPECT_EQ(status.json().array().size(), 1);
    EXPECT_EQ(received().size(), 1);
}

// The files of `folder` a running process has open now.
QStringList openFilesIn(qint64 pid, const QString& folder)
{
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    QStringList open;
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(prefix))
            open.append(target.mid(prefix.size()));
    }
    return open;
}

// The real client program on the folder, under the offscreen platform.
class ClientProcess
{
public:
    ClientProcess(const QString& folder, QProcessEnvironment env)
    {
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(qEnvironmentVariable("CORVANE_BIN_DIR") + u"/CVSMS"_s, { u"--data-dir"_s, folder });
    }
    ~ClientProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Closed as the system closes it; killed only when it does not end.
        corvane::sys::WindowCloseChannel::postClose(u"TfrmMain"_s, u"Corvane SMS"_s);
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    QString errorOutput() { return m_err += QString::fromLocal8Bit(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_err;
};

// The client program against its data-folder lock: a cvsms-send alone holds
// the folder and the client waits for it; the running client takes a
// cvsms-send's batch over its local channel (sent once, in the client's log);
// a second client on the folder refuses to open the tables the first holds.
TEST_F(ScriptedSendTest, TheClientProgramAndCvsmsSendShareTheFolderThroughItsLock)
{
    startService(10);
    setting(u"Skin"_s, u"0"_s);
    // Both programs read the folder's own installation settings: the same service.
    const QString lockName = DataFolderLockName(m_folder);

    // 1. No client runs: cvsms-send takes the folder's lock itself. It waits
    // for its password while holding it.
    QProcess alone;
    alone.setProcessEnvironment(environment());
    alone.start(m_program, { u"--data-dir"_s, m_folder, u"--user"_s, kUser, u"--to"_s, u"+447700900123"_s,
        u"--text"_s, u"Alone"_s, u"--json"_s });
    ASSERT_TRUE(alone.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return corvane::sys::SingleInstance::isHeld(lockName); }, 30000));
    EXPECT_FALSE(corvane::sys::SingleInstance::tryAcquire(lockName));
    // A client started meanwhile waits for it and opens none of the files.
    ClientProcess client(m_folder, environment());
    ASSERT_TRUE(client.process().waitForStarted());
    QTest::qWait(1000);
    ASSERT_TRUE(client.running()) << qPrintable(client.errorOutput());
    EXPECT_EQ(openFilesIn(client.process().processId(), m_folder), QStringList()) << "the client did not wait";
    EXPECT_FALSE(client.errorOutput().contains(u"Another Corvane SMS program"_s)) << "the client gave up at once";
    alone.write((kPassword + u'\n').toUtf8());
    alone.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alone.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(alone.exitCode(), 0) << alone.readAllStandardError().toStdString();
    ASSERT_EQ(received().size(), 1);
    // The waiting client takes the folder as soon as cvsms-send lets it go;
    // a loaded machine may take a moment.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return corvane::sys::SingleInstance::isHeld(lockName)
                && !openFilesIn(client.process().processId(), m_folder).isEmpty();
        },
        60000))
        << qPrintable(client.errorOutput());

    // 2. The client now holds the folder; a batch from cvsms-send goes
    // through it (no login of its own), once, and into the client's log.
    const RunResult through
        = run({ u"--to"_s, u"+447700900124"_s, u"--text"_s, u"Through the client"_s, u"--json"_s });
    ASSERT_EQ(through.exitCode, 0) << qPrintable(through.out + through.err + client.errorOutput());
    ASSERT_TRUE(client.running());
    EXPECT_TRUE(corvane::sys::SingleInstance::isHeld(lockName));
    // The client that has the folder has its tables open.
    EXPECT_FALSE(openFilesIn(client.process().processId(), m_folder).isEmpty());
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].telNo, u"447700900124"_s);
    EXPECT_EQ(got[1].body, u"Through the client. Depot"_s);
    const QJsonArray ids = through.json().object().value(u"ids"_s).toArray();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0].toInt(), got[1].clientMsgId);
    const QList<LogRecord> onDisk = log();
    ASSERT_EQ(onDisk.size(), 2);
    EXPECT_EQ(onDisk[1].id, got[1].clientMsgId);
    EXPECT_EQ(onDisk[1].msg, got[1].body);
    EXPECT_TRUE(onDisk[1].dtSent.isValid());
    // The client's own list of the log has both messages.
    const RunResult status = run({ u"status"_s, u"--json"_s });
    ASSERT_EQ(status.exitCode, 0) << qPrintable(status.err);
    EXPECT_EQ(status.json().array().size(), 2);

    // 3. A second client on the folder says why and opens none of the files.
    ClientProcess second(m_folder, environment());
    ASSERT_TRUE(second.process().waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return second.errorOutput().contains(u"Another Corvane SMS program is using the data files"_s); },
        30000))
        << qPrintable(second.errorOutput());
    if (second.running()) {
        EXPECT_EQ(openFilesIn(second.process().processId(), m_folder), QStringList());
    }
    second.process().kill(); // its error box waits for a user
    second.process().waitForFinished(10000);
    // The first client still has the folder and still takes batches.
    EXPECT_TRUE(corvane::sys::SingleInstance::isHeld(lockName));
    const RunResult after = run({ u"--to"_s, u"+447700900125"_s, u"--text"_s, u"Still here"_s });
    EXPECT_EQ(after.exitCode, 0) << qPrintable(after.err);
    EXPECT_EQ(received().size(), 3);
    EXPECT_EQ(log().size(), 3);
}

TEST_F(ScriptedSendTest, AKillAtAnyMomentLeavesEveryMessageTheServiceStoredInTheLog)
{
    startService(1000);
    QElapsedTimer whole;
    int completed = 0;
    for (int delayMs : { 0, 10, 20, 40, 60, 90, 130, 180, 250, 350, 500, 800 }) {
        QProcess p;
        start(p, { u"--to"_s, u"+447700900001,+447700900002,+447700900003"_s, u"--text"_s, u"Kill test"_s });
        QTest::qWait(delayMs);
        if (p.state() != QProcess::NotRunning)
            ::kill(pid_t(p.processId()), SIGKILL);
        else
            ++completed;
        EXPECT_TRUE(QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, 60000));

        // Every message the service stored is in the log on disk, with its text.
        const QList<LogRecord> onDisk = log();
        QHash<int, QString> logged;
        for (const LogRecord& rec : onDisk)
            logged.insert(rec.id, rec.msg);
        for (const ServiceMessage& m : received()) {
            ASSERT_TRUE(logged.contains(m.clientMsgId)) << "after " << delayMs << " ms: " << m.clientMsgId;
            EXPECT_EQ(logged.value(m.clientMsgId), m.body);
        }
    }
    // Whatever was killed, a later send still works on the same folder.
    const RunResult r = run({ u"--to"_s, u"+447700900009"_s, u"--text"_s, u"After"_s });
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    Q_UNUSED(completed);
}

} // namespace
