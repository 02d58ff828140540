// The SQLite store's guarantees, the settings file and the admin commands.
#include "server/Admin.h"
#include "server/Clock.h"
#include "server/PasswordHasher.h"
#include "server/ServerConfig.h"
#include "server/SmsService.h"
#include "server/SqliteStore.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

// Builds a NewAccount for the store tests with one fixed, ready-made hash value, so no hasher runs
// here; only the user name and the starting credit change between calls.
NewAccount account(const QString& user, qint32 credit)
{
    NewAccount a;
    a.userName = user;
    a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA";
    a.credit = credit;
    return a;
}

// ASSERT_TRUE inside a void helper returns only from this helper when it fails, so the calling
// test keeps running. The QFile closes when f leaves scope, which writes the text to disk before
// the caller loads the file.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(SqliteStore, keepsItsDataAcrossReopeningAndRefusesShortCreditAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/s.db"_s;
    {
        // The store lives only inside this block, so it is destroyed before reopened opens the
        // same file. What reopened reads must therefore have reached the file.
        SqliteStore store(path);
        ASSERT_TRUE(store.createAccount(account(u"ann"_s, 3)));
        // A name that differs only in letter case counts as already taken.
        EXPECT_FALSE(store.createAccount(account(u"ANN"_s, 5)));
        const qint64 id = store.credentials(u"ann"_s)->accountId;
        const QList<NewMessage> two = { NewMessage { 1, u"4477"_s, u"a"_s, 2, 2, 10 },
            NewMessage { 2, u"4478"_s, u"b"_s, 2, 2, 10 } };
        // The outcome shows one message costs 2 credits (3 - 2 = 1 below), so this pair would need
        // 4. It is refused as a whole: the credit stays 3 and neither message leaves a status
        // change.
        const SubmitOutcome refused = store.submitMessages(id, u"Ann"_s, 0, 0, two);
        EXPECT_FALSE(refused.accepted);
        EXPECT_EQ(refused.credit, 3);
        EXPECT_TRUE(store.takeStatusChanges(id, 100).isEmpty());
        // The single message is accepted and charged: 3 - 2 = 1.
        const SubmitOutcome accepted = store.submitMessages(id, u"Ann"_s, 0, 0, two.mid(0, 1));
        EXPECT_TRUE(accepted.accepted);
        EXPECT_EQ(accepted.credit, 1);
    }
    SqliteStore reopened(path);
    const std::optional<AccountRecord> ann = reopened.account(u"ann"_s);
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->credit, 1);
    // Exactly one status change survives the reopen: the one from the accepted message. The
    // refused pair added none.
    EXPECT_EQ(reopened.takeStatusChanges(ann->id, 100).size(), 1);
}

// The same step is applied twice. After the first call the row no longer matches what the step was
// worked out from, so the second call changes nothing. The result is one status change, with
// status 3, and the message falls due again at 200, not at 199.
TEST(SqliteStore, aTransitionAppliesOnlyToTheStateItWasWorkedOutFrom)
{
    QTemporaryDir dir;
    SqliteStore store(dir.path() + u"/s.db"_s);
    ASSERT_TRUE(store.createAccount(account(u"ann"_s, 5)));
    const qint64 id = store.credentials(u"ann"_s)->accountId;
    store.submitMessages(id, u"Ann"_s, 0, 0, { NewMessage { 7, u"4477"_s, u"a"_s, 1, 2, 100 } });
    // Drains the change the submit itself queued, so the count at 80 sees only what the
    // transitions added.
    store.takeStatusChanges(id, 100);
    const QList<DueMessage> due = store.dueMessages(id, 100);
    ASSERT_EQ(due.size(), 1);
    const Transition step { due[0].rowId, 2, 100, { 3 }, 200 };
    store.applyTransitions(id, { step });
    store.applyTransitions(id, { step }); // a second worker with the same stale view
    const QList<StatusChange> changes = store.takeStatusChanges(id, 100);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].clientMsgId, 7);
    EXPECT_EQ(changes[0].status, 3);
    EXPECT_TRUE(store.dueMessages(id, 199).isEmpty());
    EXPECT_EQ(store.dueMessages(id, 200).size(), 1);
}

// Worked bounds: 5 + 10 = 15. Adding -16 would give -1, and 15 + 86 = 101 is above the 100 passed
// as the last argument, so both throw. An unknown user gives nullopt rather than an exception, and
// the failed calls leave 15.
TEST(SqliteStore, creditStaysWithinItsBounds)
{
    QTemporaryDir dir;
    SqliteStore store(dir.path() + u"/s.db"_s);
    ASSERT_TRUE(store.createAccount(account(u"ann"_s, 5)));
    EXPECT_EQ(store.addCredit(u"ann"_s, 10, 100), 15);
    EXPECT_THROW(store.addCredit(u"ann"_s, -16, 100), StoreError);
    EXPECT_THROW(store.addCredit(u"ann"_s, 86, 100), StoreError);
    EXPECT_EQ(store.addCredit(u"nobody"_s, 1, 100), std::nullopt);
    EXPECT_EQ(store.account(u"ann"_s)->credit, 15);
}

TEST(SqliteStore, refusesAFileItCannotOpenOrANewerSchema)
{
    QTemporaryDir dir;
    // A folder that does not exist, an in-memory name and a file of plain text each fail in the
    // constructor with StoreError.
    EXPECT_THROW(SqliteStore(dir.path() + u"/missing/folder/s.db"_s), StoreError);
    EXPECT_THROW(SqliteStore(u":memory:"_s), StoreError);
    const QString notADatabase = dir.path() + u"/text.db"_s;
    writeFile(notADatabase, QByteArray(4096, 'x'));
    EXPECT_THROW(SqliteStore { notADatabase }, StoreError);
}

// The route depends only on the final two digits: 99 gives a routing error, 98 a delivery error,
// anything else the normal route. A one-digit number takes the normal route.
TEST(GatewaySimulator, routesByTheLastTwoDigits)
{
    EXPECT_EQ(GatewaySimulator::route(u"447700900199"_s), GatewaySimulator::Route::RoutingError);
    EXPECT_EQ(GatewaySimulator::route(u"447700900198"_s), GatewaySimulator::Route::DeliveryError);
    EXPECT_EQ(GatewaySimulator::route(u"447700900197"_s), GatewaySimulator::Route::Normal);
    EXPECT_EQ(GatewaySimulator::route(u"9"_s), GatewaySimulator::Route::Normal);
}

TEST(ServerConfig, readsTheKeysAndNamesTheOneThatIsWrong)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/service.ini"_s;
    writeFile(path,
        "[server]\naddress=127.0.0.1\nhttp_port=9100\nexceptions_as_http_500=false\n"
        "[store]\ndatabase=data/sms.db\n"
        "[accounts]\nstarting_credit=25\npassword_hashing=minimum\n"
        "[service]\nlogin_message=\"Hello, friend\"\nrelease_version=2.1.0.57\n"
        "[gateway]\nqueued_ms=5\ndelivered_ms=7\n");
    // The relative database path resolves against the settings file's folder, so data/sms.db
    // becomes <dir>/data/sms.db. Giving only http_port leaves httpsPort unset. The value minimum
    // selects PasswordHasher::minimumLimits(), and the quotes around login_message are removed.
    const ServerConfig c = ServerConfig::load(path);
    EXPECT_EQ(c.http.httpPort, quint16(9100));
    EXPECT_FALSE(c.http.httpsPort);
    EXPECT_FALSE(c.dispatch.exceptionsAs500);
    EXPECT_EQ(c.databasePath, dir.path() + u"/data/sms.db"_s);
    EXPECT_EQ(c.service.startingCredit, 25);
    EXPECT_EQ(c.passwordLimits.opsLimit, PasswordHasher::minimumLimits().opsLimit);
    EXPECT_EQ(c.service.loginMessage, u"Hello, friend"_s);
    EXPECT_EQ(c.service.releaseVersion, (VersionNumber { 2, 1, 0, 57 }));
    EXPECT_EQ(c.service.gateway.queuedMs, 5);

    // Each case pairs a file body with the key that the ConfigError message must name. A port of
    // 70000 is above the 16-bit maximum of 65535. https_port without a certificate is reported
    // under tls_certificate, not under the port.
    const char* const bad[][2] = {
        { "[server]\nhttp_port=70000\n", "server/http_port" },
        { "[server]\naddress=example\n", "server/address" },
        { "[accounts]\nstarting_credit=-1\n", "accounts/starting_credit" },
        { "[service]\nrelease_version=1.x\n", "service/release_version" },
        { "[server]\nhttps_port=9443\n", "tls_certificate" },
        { "[gateway]\nqueued_ms=soon\n", "gateway/queued_ms" },
    };
    int n = 0;
    for (const auto& [text, key] : bad) {
        // A file of its own per case: settings files are cached by name.
        const QString badPath = dir.path() + u"/bad%1.ini"_s.arg(++n);
        writeFile(badPath, text);
        try {
            ServerConfig::load(badPath);
            // Getting here means load accepted the bad text. This is recorded as a failure, and
            // the loop moves on to the next case.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ConfigError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1StringView(key))) << qPrintable(e.message());
        }
    }
    // A settings file that does not exist is also a ConfigError, not a silent set of defaults.
    EXPECT_THROW(ServerConfig::load(dir.path() + u"/none.ini"_s), ConfigError);
}

TEST(ServerConfig, loadsTheTlsCertificateAndKey)
{
    // The certificate and key files come from the test data folder, and the test is skipped when
    // no folder is configured.
    const QString data = corvane::test::testDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "CORVANE_TEST_DATA is not set";
    QTemporaryDir dir;
    const QString path = dir.path() + u"/service.ini"_s;
    writeFile(path,
        (u"[server]\nhttps_port=0\ntls_certificate="_s + data + u"/server/test-server.crt\n"_s
            + u"tls_private_key="_s + data + u"/server/test-server.key\n"_s)
            .toUtf8());
    // The certificate and key named in the file are loaded into the TLS settings at load time.
    // Null values would mean either file failed to read.
    const ServerConfig c = ServerConfig::load(path);
    EXPECT_FALSE(c.http.tls.localCertificate().isNull());
    EXPECT_FALSE(c.http.tls.privateKey().isNull());
}

TEST(Admin, createsAccountsAddsCreditAndListsThem)
{
    QTemporaryDir dir;
    SqliteStore store(dir.path() + u"/s.db"_s);
    const PasswordHasher hasher(PasswordHasher::minimumLimits());
    const ServiceSettings settings;
    // A fixed clock at 0 keeps any times the commands record the same on every run.
    const ManualClock clock(0);

    // Each run gets fresh string-backed streams. input supplies the password line on stdin, and
    // output, when given, receives stdout followed by stderr.
    const auto run = [&](const QStringList& args, const QString& input, QString* output = nullptr) {
        QString in = input;
        QString out;
        QString err;
        QTextStream inStream(&in);
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        const int rc = runAdminCommand(
            AdminContext { store, hasher, settings, clock, inStream, outStream, errStream }, args);
        if (output)
            *output = out + err;
        return rc;
    };

    // The exit codes seen here: 0 on success; 1 when the store refuses (name taken, empty
    // password, unknown user, credit below zero); 2 on a usage error (a non-number amount, an
    // unknown command, an unknown option).
    EXPECT_EQ(run({ u"create-account"_s, u"carol"_s, u"--credit"_s, u"40"_s }, u"secret\n"_s), 0);
    EXPECT_TRUE(hasher.verify(store.credentials(u"carol"_s)->passwordHash, u"secret"_s));
    EXPECT_EQ(run({ u"create-account"_s, u"Carol"_s }, u"other\n"_s), 1); // taken
    EXPECT_EQ(run({ u"create-account"_s, u"dave"_s }, u"\n"_s), 1); // no password
    EXPECT_EQ(run({ u"add-credit"_s, u"carol"_s, u"-5"_s }, {}), 0);
    EXPECT_EQ(run({ u"add-credit"_s, u"nobody"_s, u"5"_s }, {}), 1);
    EXPECT_EQ(run({ u"add-credit"_s, u"carol"_s, u"-100"_s }, {}), 1); // below 0
    EXPECT_EQ(run({ u"add-credit"_s, u"carol"_s, u"lots"_s }, {}), 2);
    EXPECT_EQ(run({ u"frobnicate"_s }, {}), 2);
    EXPECT_EQ(run({ u"create-account"_s, u"erin"_s, u"--colour"_s, u"red"_s }, u"pw\n"_s), 2);

    QString listing;
    EXPECT_EQ(run({ u"list-accounts"_s }, {}, &listing), 0);
    EXPECT_TRUE(listing.contains(u"carol"_s));
    // 35 is carol's 40 minus the 5 taken away at 203. The listing must not reveal her password.
    EXPECT_TRUE(listing.contains(u"35"_s));
    EXPECT_TRUE(listing.contains(u"1 account(s)"_s));
    EXPECT_FALSE(listing.contains(u"secret"_s));
}
