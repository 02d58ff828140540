// The Kannel gateway of the reference service against a stand-in smsbox: what
// a hand-off sends, how the delivery reports move the statuses, which failed
// calls are tried again and which are left for an operator.
#include "server/KannelGateway.h"

#include "server/Admin.h"
#include "server/SqliteStore.h"
#include "tests/kannel/FakeSmsbox.h"
#include "tests/kannel/ProxyClient.h"
#include "tests/server/ServerTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::test::FakeSmsbox;
using corvane::test::ProxyClient;
using corvane::test::waitFor;
using Statuses = QList<std::pair<qint32, QString>>;

namespace {

const QByteArray kSecret = "a secret of the tests, long enough";

void useKannel(ServerConfig& c, const QUrl& sendsms, quint16 port)
{
    c.http.httpPort = port;
    c.service.gatewayKind = GatewayKind::Kannel;
    c.service.kannel.sendsmsUrl = sendsms;
    c.service.kannel.user = u"cvsms"_s;
    // The password holds '&', ' ' and '+', which break a query string unless encoded; the hand-off
    // test checks that it decodes back unchanged.
    c.service.kannel.password = u"p&ss w+rd"_s;
    c.service.kannel.callbackUrl = QUrl(u"http://127.0.0.1:%1/kannel/dlr"_s.arg(port));
    c.service.kannel.secret = kSecret;
    c.service.kannel.parallelHandOffs = 2;
    // The retry test advances the fake clock by 1000 ms and then by 2000 ms to reach successive
    // tries within these bounds.
    c.service.kannel.retryFirstMs = 1000;
    c.service.kannel.retryMaxMs = 4000;
    // A call with no answer within 2000 ms is the case the retry test expects to be listed as
    // uncertain.
    c.service.kannel.answerTimeoutMs = 2000;
}

// The delivery-report address Kannel would fetch, for a report type and receipt text.
QUrl report(const QUrlQuery& handOff, int type, const QString& reply = {})
{
    // Fills the dlr-url the gateway gave smsbox the way Kannel would: %d becomes the type and %A
    // the percent-encoded reply. For example, "id:1 stat:DELIVRD" becomes
    // "id%3A1%20stat%3ADELIVRD".
    QString url = handOff.queryItemValue(u"dlr-url"_s, QUrl::FullyDecoded);
    url.replace(u"%d"_s, QString::number(type));
    url.replace(u"%A"_s, QString::fromLatin1(QUrl::toPercentEncoding(reply)));
    return QUrl(url);
}

class KannelGatewayTest : public ::testing::Test
{
protected:
    // Runs once, before any test of the suite builds a service or a client.
    static void SetUpTestSuite() { RegisterCVSMSLibrary(); }
};

} // namespace

TEST(KannelRulesTest, reportTypesMapByTheirBits)
{
    struct Case
    {
        int type;
        const char* reply;
        qint32 status;
    };
    // Type bits and receipt text decide the status; 0 means no change. For type 2, the text
    // decides: EXPIRED gives 10 and UNDELIV gives 7. Bit 32 gives 10 even with UNDELIV (34 =
    // 32|2). Bit 64 is ignored (66 acts as 2, 64 alone gives 0). In 9 = 8|1, bit 1 wins and gives
    // 4.
    const Case cases[] = {
        { 8, "", 3 }, // delivered to the SMSC
        { 4, "", 3 }, // queued on the SMSC
        { 1, "id:7 stat:DELIVRD", 4 },
        { 2, "id:7 sub:001 dlvrd:000 stat:UNDELIV err:001", 7 },
        { 2, "id:7 sub:001 dlvrd:000 stat:EXPIRED err:000", 10 },
        { 32, "", 10 },
        { 34, "id:7 stat:UNDELIV", 10 }, // expired and not delivered
        { 66, "id:7 stat:UNDELIV", 7 }, // a bit Kannel adds, beside "not delivered"
        { 66, "id:7 stat:EXPIRED", 10 },
        { 16, "NACK/0x0000000b/Invalid Destination Address", 9 },
        { 9, "", 4 },
        { 0, "", 0 },
        { 64, "", 0 },
    };
    for (const Case& c : cases) {
        // Puts the report type into any failure message from this iteration.
        SCOPED_TRACE(c.type);
        EXPECT_EQ(kannel::statusForReport(c.type, QString::fromLatin1(c.reply)), c.status);
    }
}

TEST(KannelRulesTest, statusesNeverLeaveAFinalOneNorGoBackFromReceived)
{
    struct Case
    {
        qint32 current;
        qint32 reported;
        std::optional<qint32> next;
    };
    // nextStatus gives the status to store, or nullopt to keep the current one. From 2, any
    // reported status applies. From 3, only 4 or 7 applies, and a repeated 3 is ignored. 4, 7, 9
    // and 10 never change, and a reported 0 never applies.
    const Case cases[] = {
        { 2, 3, 3 },
        { 2, 4, 4 },
        { 2, 7, 7 },
        { 2, 9, 9 },
        { 2, 10, 10 },
        { 3, 4, 4 },
        { 3, 7, 7 },
        { 3, 3, std::nullopt },
        { 4, 3, std::nullopt },
        { 4, 7, std::nullopt },
        { 7, 4, std::nullopt },
        { 9, 3, std::nullopt },
        { 10, 4, std::nullopt },
        { 2, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u"%1 -> %2"_s.arg(c.current).arg(c.reported).toStdString());
        EXPECT_EQ(kannel::nextStatus(c.current, c.reported), c.next);
    }
}

TEST(KannelRulesTest, gsmAlphabetDecidesOnUcs2)
{
    // Only text made wholly of GSM 7-bit characters fits. That includes the extension characters €
    // { } [ ] ~ | ^ \, the Greek capitals and äöñüà. Greek lowercase, emoji, ï and the backtick do
    // not fit, and send as UCS-2.
    EXPECT_TRUE(kannel::fitsGsm7(u"Hello, world! 100% @home {ok} [x] ~ | € ^ \\ ΔΦΓΛΩΠΨΣΘΞ äöñüà"_s));
    EXPECT_FALSE(kannel::fitsGsm7(u"Καλημέρα"_s));
    EXPECT_FALSE(kannel::fitsGsm7(u"smile 🙂"_s));
    EXPECT_FALSE(kannel::fitsGsm7(u"naïve"_s));
    EXPECT_FALSE(kannel::fitsGsm7(u"`quote`"_s));
}

TEST_F(KannelGatewayTest, handsOffWithKannelsParametersAndFollowsItsReports)
{
    FakeSmsbox smsbox;
    // The port is picked before the service starts, because the callback URL built in useKannel
    // must name it.
    const quint16 port = corvane::test::freePort();
    corvane::server::test::TestService service([&](ServerConfig& c) { useKannel(c, smsbox.url(), port); });
    ProxyClient client(service.url());
    ASSERT_TRUE(client.signUpAndLogIn(u"zoe"_s));
    const QString greek = u"Καλημέρα κόσμε 🙂"_s;
    // '&', '+' and '%' in the text check that the hand-off encodes the text and that it decodes
    // back exactly.
    client.send({ { 1, u"447700900123"_s } }, u"Hello & welcome + 100%"_s);
    client.send({ { 2, u"447700900124"_s } }, greek);
    ASSERT_TRUE(waitFor([&] { return smsbox.count() == 2; }));

    QList<QUrlQuery> calls = smsbox.requests();
    // With two parallel hand-offs, the calls can arrive in either order. Sorting by "to" puts
    // ...123 (plain) before ...124 (Greek).
    std::sort(calls.begin(), calls.end(), [](const QUrlQuery& a, const QUrlQuery& b) {
        return a.queryItemValue(u"to"_s) < b.queryItemValue(u"to"_s);
    });
    const QUrlQuery& plain = calls[0];
    const QUrlQuery& ucs2 = calls[1];
    EXPECT_EQ(plain.queryItemValue(u"username"_s, QUrl::FullyDecoded), u"cvsms"_s);
    EXPECT_EQ(plain.queryItemValue(u"password"_s, QUrl::FullyDecoded), u"p&ss w+rd"_s);
    EXPECT_EQ(plain.queryItemValue(u"from"_s, QUrl::FullyDecoded), u"Zoe"_s);
    EXPECT_EQ(plain.queryItemValue(u"to"_s, QUrl::FullyDecoded), u"447700900123"_s);
    EXPECT_EQ(plain.queryItemValue(u"text"_s, QUrl::FullyDecoded), u"Hello & welcome + 100%"_s);
    EXPECT_EQ(plain.queryItemValue(u"charset"_s), u"UTF-8"_s);
    // Plain text carries no coding parameter; only the Greek text, which fails fitsGsm7, sends
    // coding=2. Both declare UTF-8.
    EXPECT_FALSE(plain.hasQueryItem(u"coding"_s));
    // 31 is 1|2|4|8|16, every report type below 32 that the statusForReport table maps to a
    // status.
    EXPECT_EQ(plain.queryItemValue(u"dlr-mask"_s), u"31"_s);
    EXPECT_EQ(ucs2.queryItemValue(u"text"_s, QUrl::FullyDecoded), greek);
    EXPECT_EQ(ucs2.queryItemValue(u"coding"_s), u"2"_s);
    EXPECT_EQ(ucs2.queryItemValue(u"charset"_s), u"UTF-8"_s);
    const QString dlrUrl = plain.queryItemValue(u"dlr-url"_s, QUrl::FullyDecoded);
    EXPECT_TRUE(dlrUrl.startsWith(u"http://127.0.0.1:%1/kannel/dlr?m="_s.arg(port))) << qPrintable(dlrUrl);
    // The callback names the message in m= and keeps %d and %A literal for Kannel to fill.
    EXPECT_TRUE(dlrUrl.contains(u"&type=%d"_s) && dlrUrl.contains(u"&reply=%A"_s)) << qPrintable(dlrUrl);

    // The smsbox has the requests before the service has its answers and
    // records the hand-offs.
    corvane::test::StatusLog log(client);
    // Polls until both messages show a first status, because the service records a hand-off only
    // after smsbox has answered.
    ASSERT_TRUE(waitFor([&] {
        log.poll();
        return !log.of(1).isEmpty() && !log.of(2).isEmpty();
    }));
    EXPECT_EQ(log.of(1), QStringList { u"002"_s });
    EXPECT_EQ(log.of(2), QStringList { u"002"_s });

    // Message 1 goes 002 → 003 with type 8, then → 004 with DELIVRD. The repeated DELIVRD and the
    // late type 8 still get 200 but change nothing.
    EXPECT_EQ(corvane::test::httpGet(report(plain, 8)), 200);
    EXPECT_EQ(corvane::test::httpGet(report(plain, 1, u"id:1 stat:DELIVRD"_s)), 200);
    // A report sent again, or one that would go back, changes nothing.
    EXPECT_EQ(corvane::test::httpGet(report(plain, 1, u"id:1 stat:DELIVRD"_s)), 200);
    EXPECT_EQ(corvane::test::httpGet(report(plain, 8)), 200);
    // Message 2 goes to 010 on EXPIRED. The type 1 report after it is ignored because 010 is
    // final.
    EXPECT_EQ(corvane::test::httpGet(report(ucs2, 2, u"id:2 sub:001 dlvrd:000 stat:EXPIRED err:000"_s)), 200);
    EXPECT_EQ(corvane::test::httpGet(report(ucs2, 1)), 200);
    log.poll();
    EXPECT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s, u"004"_s }));
    EXPECT_EQ(log.of(2), (QStringList { u"002"_s, u"010"_s }));

    // Forged reports: another message's token, a made-up token, none at all.
    QUrl forged = report(plain, 2);
    QUrlQuery q(forged);
    q.removeQueryItem(u"m"_s);
    // Replaces m with message 2's id, cut from its dlr-url between "m=" and the next '&', while
    // keeping message 1's token. The mismatch gives 403.
    q.addQueryItem(u"m"_s,
        ucs2.queryItemValue(u"dlr-url"_s, QUrl::FullyDecoded).section(u"m="_s, 1).section(u'&', 0, 0));
    forged.setQuery(q);
    EXPECT_EQ(corvane::test::httpGet(forged), 403);
    QUrl madeUp = report(plain, 2);
    QUrlQuery mq(madeUp);
    mq.removeQueryItem(u"t"_s);
    // A token of 64 zeros in t is refused the same way.
    mq.addQueryItem(u"t"_s, QString(64, u'0'));
    madeUp.setQuery(mq);
    EXPECT_EQ(corvane::test::httpGet(madeUp), 403);
    QUrl bare(u"http://127.0.0.1:%1/kannel/dlr?m=1&type=2"_s.arg(port));
    EXPECT_EQ(corvane::test::httpGet(bare), 403);
    // Without type, the answer is 400 even though there is no token either, while the same URL
    // with a type gives 403. The missing type is therefore caught first.
    EXPECT_EQ(corvane::test::httpGet(QUrl(u"http://127.0.0.1:%1/kannel/dlr?m=1"_s.arg(port))), 400);
    log.poll();
    // None of the refused reports added a status: still 3 and 2.
    EXPECT_EQ(log.of(1).size(), 3);
    EXPECT_EQ(log.of(2).size(), 2);
    // The endpoint still serves only POST; the callback path only GET.
    EXPECT_EQ(corvane::test::httpGet(QUrl(u"http://127.0.0.1:%1/bin"_s.arg(port))), 405);
}

// Settings that leave gateway/callback_url out get the service's own listening
// address, whatever port it listens on: a changed http_port cannot send the
// reports to the old one.
TEST_F(KannelGatewayTest, aCallbackAddressLeftOutFollowsTheListeningPort)
{
    FakeSmsbox smsbox;
    corvane::server::test::TestService service([&](ServerConfig& c) {
        // Port 0, so the listening port is only known after the start.
        useKannel(c, smsbox.url(), 0); // a port picked at start
        // Sets the callback URL back to KannelSettings' default and follows the listener, the way
        // loading a file without callback_url does (see the config test).
        c.service.kannel.callbackUrl = KannelSettings().callbackUrl;
        c.service.kannel.callbackFollowsListener = true;
    });
    ProxyClient client(service.url());
    ASSERT_TRUE(client.signUpAndLogIn(u"zoe"_s));
    client.send({ { 1, u"447700900123"_s } }, u"Hello"_s);
    ASSERT_TRUE(waitFor([&] { return smsbox.count() == 1; }));
    const QUrlQuery call = smsbox.requests().constFirst();
    const QString dlrUrl = call.queryItemValue(u"dlr-url"_s, QUrl::FullyDecoded);
    // httpPort() is the port actually bound, so the report address must use it rather than any
    // configured value.
    EXPECT_TRUE(dlrUrl.startsWith(u"http://127.0.0.1:%1/kannel/dlr?m="_s.arg(service.host->httpPort())))
        << qPrintable(dlrUrl);
    EXPECT_EQ(corvane::test::httpGet(report(call, 8)), 200);
    corvane::test::StatusLog log(client);
    log.poll();
    // A type 8 report sent to that address moved the message to 003, so the address really reaches
    // the service.
    EXPECT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s }));
}

TEST_F(KannelGatewayTest, triesAgainOnlyWhatNeverReachedSmsbox)
{
    // The smsbox port is reserved but nothing listens there yet, so the first hand-off is refused.
    const quint16 smsboxPort = corvane::test::freePort();
    const quint16 port = corvane::test::freePort();
    corvane::server::test::TestService service([&](ServerConfig& c) {
        useKannel(c, QUrl(u"http://127.0.0.1:%1/cgi-bin/sendsms"_s.arg(smsboxPort)), port);
    });
    Store& store = service.host->store();
    ProxyClient client(service.url());
    ASSERT_TRUE(client.signUpAndLogIn(u"zoe"_s));

    // Nobody listens: the call is refused, and the message waits for its next try.
    client.send({ { 1, u"447700900123"_s } }, u"one"_s);
    // Waits until the store has scheduled a next try later than the fake clock's now, which shows
    // the refused call was put back as a retry.
    ASSERT_TRUE(waitFor([&] {
        const std::optional<qint64> next = store.nextHandOffAtMs();
        return next && *next > service.clock.nowMs();
    }));
    // The fake smsbox starts on the reserved port only now, so the retries reach it.
    FakeSmsbox smsbox(smsboxPort);
    // 503 before the message was taken: tried again; then taken.
    smsbox.answerFirst({ 503 });
    // The first 1000 ms brings the retry, which gets 503 and counts as call 1. A further 2000 ms
    // brings call 2, which is taken.
    service.clock.advanceMs(1000);
    ASSERT_TRUE(waitFor([&] { return smsbox.count() == 1; }));
    service.clock.advanceMs(2000);
    ASSERT_TRUE(waitFor([&] { return smsbox.count() == 2; }));

    // Refused for good (4xx): "Routing error".
    smsbox.answerFirst({ 403 });
    client.send({ { 2, u"447700900124"_s } }, u"two"_s);
    ASSERT_TRUE(waitFor([&] { return smsbox.count() == 3; }));

    // No answer once the request was out: maybe taken, so never sent again by itself.
    smsbox.answerFirst({ FakeSmsbox::NoAnswer });
    client.send({ { 3, u"447700900125"_s } }, u"three"_s);
    // With answerTimeoutMs at 2000, the unanswered call is listed as uncertain with its client id
    // and account.
    ASSERT_TRUE(waitFor([&] { return store.uncertainHandOffs().size() == 1; }));
    const UncertainHandOff uncertain = store.uncertainHandOffs().constFirst();
    EXPECT_EQ(uncertain.clientMsgId, 3);
    EXPECT_EQ(uncertain.userName, u"zoe"_s);
    // A minute later, with a wake, the count is still 4. Neither the 009 message nor the uncertain
    // one was sent again, and message 1 stays at 002 since no report came for it.
    service.clock.advanceMs(60000);
    service.host->kannelGateway()->wake();
    corvane::test::StatusLog log(client);
    ASSERT_TRUE(waitFor([&] {
        log.poll();
        return log.last(2) == u"009";
    }));
    EXPECT_EQ(smsbox.count(), 4);
    EXPECT_EQ(log.of(1), QStringList { u"002"_s });
    EXPECT_EQ(log.of(2), (QStringList { u"002"_s, u"009"_s }));
    EXPECT_EQ(log.of(3), QStringList { u"002"_s });
    // A report for it proves that smsbox took it.
    EXPECT_EQ(corvane::test::httpGet(report(smsbox.requests().at(3), 8)), 200);
    EXPECT_TRUE(store.uncertainHandOffs().isEmpty());
    log.poll();
    EXPECT_EQ(log.of(3), (QStringList { u"002"_s, u"003"_s }));
}

TEST_F(KannelGatewayTest, aLaterDeliveryTimeWaitsIn11AndIsHandedOffAtItsTime)
{
    FakeSmsbox smsbox;
    const quint16 port = corvane::test::freePort();
    corvane::server::test::TestService service([&](ServerConfig& c) { useKannel(c, smsbox.url(), port); });
    ProxyClient client(service.url());
    ASSERT_TRUE(client.signUpAndLogIn(u"zoe"_s));
    // An hour ahead of the fake clock, so only advancing the clock can make the message due.
    const QDateTime later = QDateTime::fromMSecsSinceEpoch(service.clock.nowMs() + 3600000, Qt::UTC);
    client.send({ { 7, u"447700900123"_s } }, u"later"_s, later);
    corvane::test::StatusLog log(client);
    log.poll();
    EXPECT_EQ(log.of(7), QStringList { u"011"_s });
    EXPECT_EQ(smsbox.count(), 0);
    service.clock.advanceMs(3600000);
    service.host->kannelGateway()->wake();
    ASSERT_TRUE(waitFor([&] {
        log.poll();
        return log.of(7).size() == 2;
    }));
    EXPECT_EQ(smsbox.count(), 1);
    // After the hour, the message moves from 011 to 002 with exactly one call to smsbox.
    EXPECT_EQ(log.of(7), (QStringList { u"011"_s, u"002"_s }));
}

TEST_F(KannelGatewayTest, aHandOffCutShortByAStopIsListedForAnOperatorAndNotResent)
{
    QTemporaryDir dir;
    const QString database = dir.filePath(u"service.db"_s);
    {
        // The service stopped after recording the hand-off and before the answer.
        SqliteStore store(database);
        NewAccount account;
        account.userName = u"zoe"_s;
        account.passwordHash = "x";
        account.credit = 5;
        ASSERT_TRUE(store.createAccount(account));
        const qint64 id = store.account(u"zoe"_s)->id;
        ASSERT_TRUE(store
                        .submitMessages(id, u"Zoe"_s, 1000, 1000,
                            { NewMessage { 42, u"447700900123"_s, u"hi"_s, 1, 2, 1000 } })
                        .accepted);
        // Claims the message as the gateway would, then lets the store go out of scope with no
        // finishHandOff, leaving the same state as a stop during the call.
        ASSERT_EQ(store.claimHandOffs(2000, 8).size(), 1);
    }
    FakeSmsbox smsbox;
    const quint16 port = corvane::test::freePort();
    corvane::server::test::TestService service([&](ServerConfig& c) {
        useKannel(c, smsbox.url(), port);
        c.databasePath = database;
    });
    // On start, the service lists the claimed message as uncertain, with the single attempt made
    // before the stop.
    const QList<UncertainHandOff> listed = service.host->store().uncertainHandOffs();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].clientMsgId, 42);
    EXPECT_EQ(listed[0].attempts, 1);
    // A minute later, with a wake, smsbox has still received nothing: an uncertain hand-off is
    // never retried by itself.
    service.clock.advanceMs(60000);
    service.host->kannelGateway()->wake();
    QThread::msleep(200);
    EXPECT_EQ(smsbox.count(), 0);

    QString outText;
    QString errText;
    QTextStream in(stdin);
    QTextStream out(&outText);
    QTextStream err(&errText);
    const PasswordHasher& hasher = service.host->hasher();
    // Output goes into outText. The command must exit with 0, and its output must name the
    // destination and the count of uncertain messages.
    EXPECT_EQ(runAdminCommand(AdminContext { service.host->store(), hasher, service.config.service,
                                  service.clock, in, out, err },
                  { u"list-uncertain"_s }),
        0);
    out.flush();
    EXPECT_TRUE(outText.contains(u"447700900123"_s)) << qPrintable(outText);
    EXPECT_TRUE(outText.contains(u"1 message(s) may or may not have reached the gateway"_s))
        << qPrintable(outText);
}

TEST(KannelConfigTest, settingsFileSelectsKannelAndKeepsSecretsInFilesOfTheirOwn)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        // ASSERT can be used here because the lambda returns void; a failure ends only the lambda,
        // not the test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(u"sendsms.password"_s, "s3cret\n");
    write(u"kannel.ini"_s,
        "[gateway]\nkind=kannel\nsendsms_url=http://127.0.0.1:13013/cgi-bin/sendsms\nsendsms_user=cvsms\n"
        "sendsms_password_file=sendsms.password\ncallback_url=http://127.0.0.1:8099/kannel/dlr\n");
    const ServerConfig c = ServerConfig::load(dir.filePath(u"kannel.ini"_s));
    EXPECT_EQ(c.service.gatewayKind, GatewayKind::Kannel);
    EXPECT_EQ(c.service.kannel.user, u"cvsms"_s);
    // The password file holds "s3cret\n", but the loaded password has no newline.
    EXPECT_EQ(c.service.kannel.password, u"s3cret"_s);
    EXPECT_EQ(c.service.kannel.callbackUrl.path(), u"/kannel/dlr"_s);
    // A missing secret is made, readable by its owner only, and kept for the next start.
    const QString secretFile = dir.filePath(u"kannel-callback.secret"_s);
    ASSERT_TRUE(QFile::exists(secretFile));
    // Masks the group and other read bits of the secret file; both must be clear.
    EXPECT_EQ(QFile::permissions(secretFile) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_GE(c.service.kannel.secret.size(), 32);
    // Loading the same file again gives the same secret, read from the file made on the first
    // load.
    EXPECT_EQ(
        ServerConfig::load(dir.filePath(u"kannel.ini"_s)).service.kannel.secret, c.service.kannel.secret);

    EXPECT_FALSE(c.service.kannel.callbackFollowsListener);
    // With callback_url given, the URL is fixed. Here it is left out, so the callback follows the
    // listener.
    write(u"derived.ini"_s,
        "[server]\nhttp_port=8123\n[gateway]\nkind=kannel\nsendsms_user=cvsms\n"
        "sendsms_password_file=sendsms.password\n");
    EXPECT_TRUE(ServerConfig::load(dir.filePath(u"derived.ini"_s)).service.kannel.callbackFollowsListener);

    // kind=kannel without a password file is an error, as is an unknown kind. A file with no kind
    // falls back to the simulator.
    write(u"bad.ini"_s, "[gateway]\nkind=kannel\nsendsms_user=cvsms\n");
    EXPECT_THROW(ServerConfig::load(dir.filePath(u"bad.ini"_s)), ConfigError);
    write(u"bad2.ini"_s, "[gateway]\nkind=smpp\n");
    EXPECT_THROW(ServerConfig::load(dir.filePath(u"bad2.ini"_s)), ConfigError);
    write(u"plain.ini"_s, "[gateway]\nqueued_ms=10\n");
    EXPECT_EQ(ServerConfig::load(dir.filePath(u"plain.ini"_s)).service.gatewayKind, GatewayKind::Simulator);
}

// Kannel fetches a report the service could not take again at a fixed
// interval; the filled configuration must keep trying across a restart of the
// service, for an hour.
TEST(KannelConfigTest, reportsAreFetchedAgainForAnHour)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(u"sendsms.password"_s, "s3cret\n");
    write(u"service.ini"_s, "[gateway]\nkind=kannel\nsendsms_user=cvsms\nsendsms_password_file=sendsms.password\n");
    write(u"smsc.conf"_s, "group = smsc\nsmsc = fake\n");
    QProcess script;
    // --config-only writes the Kannel configuration into the run directory without starting
    // anything.
    script.start(u"bash"_s,
        { QStringLiteral(CORVANE_SOURCE_DIR "/tools/start-kannel.sh"), u"--config-only"_s, u"--service-config"_s,
            dir.filePath(u"service.ini"_s), u"--smsc"_s, dir.filePath(u"smsc.conf"_s), u"--run-dir"_s,
            dir.filePath(u"run"_s) });
    ASSERT_TRUE(script.waitForFinished(30000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().constData();
    QFile conf(dir.filePath(u"run/kannel.conf"_s));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    qint64 retries = 0;
    qint64 delay = 0;
    // Reads "key = value" lines with the spaces trimmed; a line holding more than one '=' is
    // skipped.
    for (const QByteArray& line : conf.readAll().split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() == 2 && kv[0].trimmed() == "http-request-retry")
            retries = kv[1].trimmed().toLongLong();
        if (kv.size() == 2 && kv[0].trimmed() == "http-queue-delay")
            delay = kv[1].trimmed().toLongLong();
    }
    // Retries times the delay in seconds must reach an hour; for example, 120 retries 30 s apart
    // give exactly 3600.
    EXPECT_GE(retries * delay, 3600) << "retries " << retries << ", " << delay << " s apart";
}

TEST(KannelStoreTest, aReportBeforeAnUnansweredCallProvesTheHandOff)
{
    QTemporaryDir dir;
    SqliteStore store(dir.filePath(u"service.db"_s));
    NewAccount account;
    account.userName = u"zoe"_s;
    account.passwordHash = "x";
    account.credit = 5;
    ASSERT_TRUE(store.createAccount(account));
    const qint64 id = store.account(u"zoe"_s)->id;
    ASSERT_TRUE(store
                    .submitMessages(id, u"Zoe"_s, 1000, 1000,
                        { NewMessage { 1, u"4477001"_s, u"a"_s, 1, 2, 1000 },
                            NewMessage { 2, u"4477002"_s, u"b"_s, 1, 2, 1000 } })
                    .accepted);
    // Both messages are claimed at 2000. A second claim finds nothing, and nextHandOffAtMs is then
    // nullopt because no unclaimed message remains.
    const QList<HandOff> claimed = store.claimHandOffs(2000, 8);
    ASSERT_EQ(claimed.size(), 2);
    EXPECT_TRUE(store.claimHandOffs(2000, 8).isEmpty()); // claimed once only
    EXPECT_EQ(store.nextHandOffAtMs(), std::nullopt);
    // Moves message 1 from 2 to 3 once; the same change again returns false because its status is
    // no longer 2.
    ASSERT_TRUE(store.recordGatewayStatus(claimed[0].rowId, 2, 3));
    EXPECT_FALSE(store.recordGatewayStatus(claimed[0].rowId, 2, 3)); // moved on already
    // Both calls end uncertain, but only message 2 is listed, since message 1 already has a
    // report, and the note is kept.
    store.finishHandOff(claimed[0].rowId, HandOffOutcome::Uncertain, 0, 9, u"timed out"_s);
    store.finishHandOff(claimed[1].rowId, HandOffOutcome::Uncertain, 0, 9, u"timed out"_s);
    const QList<UncertainHandOff> uncertain = store.uncertainHandOffs();
    ASSERT_EQ(uncertain.size(), 1);
    EXPECT_EQ(uncertain[0].clientMsgId, 2);
    EXPECT_EQ(uncertain[0].note, u"timed out"_s);
}

TEST(KannelStoreTest, claimsOneByOneOrSeveralAtOnceTakeTheOldestDueFirst)
{
    QTemporaryDir dir;
    SqliteStore store(dir.filePath(u"service.db"_s));
    NewAccount account;
    account.userName = u"zoe"_s;
    account.passwordHash = "x";
    account.credit = 9;
    ASSERT_TRUE(store.createAccount(account));
    const qint64 id = store.account(u"zoe"_s)->id;
    QList<NewMessage> messages;
    for (qint32 i = 1; i <= 4; ++i)
        messages.append(NewMessage { i, u"447700%1"_s.arg(i), u"t"_s, 1, 2, 1000 });
    // Message 5 starts in status 11 and is due at 5000, after the other four.
    messages.append(NewMessage { 5, u"4477005"_s, u"later"_s, 1, 11, 5000 });
    ASSERT_TRUE(store.submitMessages(id, u"Zoe"_s, 1000, 1000, messages).accepted);
    // A single claim takes the oldest due message, id 1, as its first attempt.
    const std::optional<HandOff> first = store.claimHandOff(2000);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->clientMsgId, 1);
    EXPECT_EQ(first->attempt, 1);
    const QList<HandOff> next = store.claimHandOffs(2000, 8);
    ASSERT_EQ(next.size(), 3); // the message for later is not due yet
    EXPECT_EQ(next[0].clientMsgId, 2);
    // With 2 to 4 claimed, the earliest unclaimed due time is message 5's.
    EXPECT_EQ(store.nextHandOffAtMs(), 5000);
    // Tried again after a refused connection: due at its retry time, one attempt more.
    store.finishHandOff(first->rowId, HandOffOutcome::Retry, 3000, 9, u"refused"_s);
    EXPECT_EQ(store.nextHandOffAtMs(), 3000);
    const QList<HandOff> retried = store.claimHandOffs(3000, 8);
    ASSERT_EQ(retried.size(), 1);
    EXPECT_EQ(retried[0].attempt, 2);
    EXPECT_EQ(store.claimHandOffs(5000, 8).constFirst().clientMsgId, 5);
    // Claiming message 5 at 5000 recorded a change from 11 to 2, the last change the account sees.
    EXPECT_EQ(store.takeStatusChanges(id, 100).constLast().status, 2); // 11 -> 2 when its time came
}
