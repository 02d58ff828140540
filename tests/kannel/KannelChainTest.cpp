// The reference service in kannel mode, with real bearerbox and smsbox between
// it and the project's test SMS centre, all on loopback, driven through the
// client's own proxies.
#include "tests/kannel/KannelChain.h"

#include "server/ChargeRule.h"
#include "tests/kannel/FakeSmsbox.h"
#include "tests/kannel/ProxyClient.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::test::KannelChain;
using corvane::test::ProxyClient;
using corvane::test::StatusLog;
using corvane::test::waitFor;

namespace {

// Upper bound, in milliseconds, that each test gives StatusLog::waitForFinal; the restart test
// doubles it because it also waits through a stop and a start of the service.
constexpr int kFinalWithinMs = 30000;

// All tests in the suite share one KannelChain, made once in SetUpTestSuite and deleted in
// TearDownTestSuite. The SMSC's records and the service's store therefore carry over from test to
// test, so each test uses a new account and destination numbers of its own.
class KannelChainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without Kannel, s_chain stays null, and SetUp then skips every test rather than failing
        // it.
        if (!KannelChain::kannelInstalled())
            return;
        // A chain that fails to start is still built; its failure is reported through error(),
        // which SetUp checks before each test.
        s_chain = new KannelChain(KannelChain::Options {});
    }
    static void TearDownTestSuite()
    {
        delete s_chain;
        // Cleared after the delete so SetUp's null check cannot see a dangling pointer.
        s_chain = nullptr;
    }
    void SetUp() override
    {
        if (!s_chain)
            GTEST_SKIP() << "Kannel (bearerbox, smsbox) is not installed: ./dev.sh deps installs it";
        // ASSERT, not EXPECT, so a chain with an error stops the test before any call to chain().
        ASSERT_TRUE(s_chain->error().isEmpty()) << qPrintable(s_chain->error());
    }
    // Dereferences s_chain without a check, so it may only be called once SetUp has passed.
    static KannelChain& chain() { return *s_chain; }
    // A client of a new account.
    static std::unique_ptr<ProxyClient> newClient(QString* userName = nullptr)
    {
        // This function-local static is shared by every test of the suite, so successive calls
        // give user1, user2 and so on. No test sees another test's credit or statuses.
        static int accounts = 0;
        const QString name = u"user%1"_s.arg(++accounts);
        if (userName)
            *userName = name;
        auto client = std::make_unique<ProxyClient>(chain().serviceUrl());
        // EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. If
        // sign-up fails, the client is still returned and the test's later checks fail.
        EXPECT_TRUE(client->signUpAndLogIn(name));
        return client;
    }

    // Owned by the suite; null when Kannel is not installed.
    static KannelChain* s_chain;
};

KannelChain* KannelChainTest::s_chain = nullptr;

} // namespace

TEST_F(KannelChainTest, statusesFollowTheSmscsReceiptsAndRefusals)
{
    auto client = newClient();
    // The four expected sequences below show that the test SMSC treats each destination
    // differently. 101 is delivered (002 003 004), 199 is refused after the hand-off (002 009),
    // 198 ends in 007 and 197 ends in 010.
    client->send({ { 1, u"447700900101"_s }, { 2, u"447700900199"_s }, { 3, u"447700900198"_s },
                     { 4, u"447700900197"_s } },
        u"Hello from Corvane"_s);
    StatusLog log(*client);
    // On a timeout, the message shows each id's statuses joined with " | ", so it is clear how far
    // each message got.
    ASSERT_TRUE(log.waitForFinal({ 1, 2, 3, 4 }, kFinalWithinMs))
        << qPrintable(log.of(1).join(u' ') + u" | "_s + log.of(2).join(u' ') + u" | "_s + log.of(3).join(u' ')
               + u" | "_s + log.of(4).join(u' '));
    EXPECT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s, u"004"_s }));
    EXPECT_EQ(log.of(2), (QStringList { u"002"_s, u"009"_s }));
    EXPECT_EQ(log.of(3), (QStringList { u"002"_s, u"003"_s, u"007"_s }));
    EXPECT_EQ(log.of(4), (QStringList { u"002"_s, u"003"_s, u"010"_s }));
    EXPECT_EQ(chain().smsc().textsTo(u"447700900101"_s), QStringList { u"Hello from Corvane"_s });
}

TEST_F(KannelChainTest, aLaterDeliveryTimeWaitsIn11ThenGoesOutAtItsTime)
{
    auto client = newClient();
    // The real clock is used because the chain runs real processes. A time 1500 ms ahead keeps the
    // message held when the first poll runs straight after send.
    const QDateTime at = QDateTime::currentDateTimeUtc().addMSecs(1500);
    client->send({ { 1, u"447700900201"_s } }, u"Later"_s, at);
    StatusLog log(*client);
    log.poll();
    EXPECT_EQ(log.of(1), QStringList { u"011"_s });
    EXPECT_TRUE(chain().smsc().textsTo(u"447700900201"_s).isEmpty());
    ASSERT_TRUE(log.waitForFinal({ 1 }, kFinalWithinMs)) << qPrintable(log.of(1).join(u' '));
    // Delivery finished no earlier than the requested time, which shows that the message really
    // was held.
    EXPECT_GE(QDateTime::currentDateTimeUtc(), at);
    EXPECT_EQ(log.of(1), (QStringList { u"011"_s, u"002"_s, u"003"_s, u"004"_s }));
    EXPECT_EQ(chain().smsc().textsTo(u"447700900201"_s), QStringList { u"Later"_s });
}

TEST_F(KannelChainTest, anyScriptArrivesIntactAndLongTextsAreSplitButChargedByTheServicesRule)
{
    auto client = newClient();
    const QString greek = u"Καλημέρα! Τι κάνεις; 🙂👍"_s;
    const QString gsm = u"Price: 5€ [ok] {yes} ~ | ^ \\ Δ @ home"_s;
    QString longText;
    // Appends numbered sentences until there are at least 400 characters, then cuts to exactly
    // 400, so messageCharge(400) matches the text's real length.
    for (int i = 0; longText.size() < 400; ++i)
        longText += u"Part of a long message number %1. "_s.arg(i);
    longText.truncate(400);
    const qint32 before = client->session->CurrentCredit();
    client->send({ { 1, u"447700900301"_s } }, greek);
    client->send({ { 2, u"447700900302"_s } }, gsm);
    // send returns the credit left afterwards. before - after therefore covers all three sends: 1
    // for each short text plus messageCharge(400) for the long one.
    const qint32 after = client->send({ { 3, u"447700900303"_s } }, longText);
    EXPECT_EQ(before - after, 1 + 1 + corvane::server::messageCharge(400));
    // Pins the service's charge for 400 characters at 3, the same as the number of parts the SMSC
    // receives below, so the charge and the split agree.
    EXPECT_EQ(corvane::server::messageCharge(400), 3);
    StatusLog log(*client);
    ASSERT_TRUE(log.waitForFinal({ 1, 2, 3 }, kFinalWithinMs));
    EXPECT_EQ(log.last(3), u"004"_s);
    EXPECT_EQ(chain().smsc().textsTo(u"447700900301"_s), QStringList { greek });
    EXPECT_EQ(chain().smsc().textsTo(u"447700900302"_s), QStringList { gsm });
    EXPECT_EQ(chain().smsc().textsTo(u"447700900303"_s), QStringList { longText });
    int parts = 0;
    // Each submit to the long text's number is one of its parts. Each part must carry parts == 3,
    // and exactly three must arrive.
    for (const auto& submit : chain().smsc().submits()) {
        if (submit.destination == u"447700900303") {
            ++parts;
            EXPECT_EQ(submit.parts, 3);
        }
        if (submit.destination == u"447700900301")
            EXPECT_EQ(submit.dataCoding, 8); // UCS-2
        if (submit.destination == u"447700900302")
            EXPECT_EQ(submit.dataCoding, 0); // the GSM alphabet
    }
    EXPECT_EQ(parts, 3);
}

TEST_F(KannelChainTest, messagesSentDuringAnSmscOutageAreDeliveredWhenItReturns)
{
    auto client = newClient();
    chain().smsc().takeDown();
    QList<std::pair<qint32, QString>> batch;
    QList<qint32> ids;
    for (int i = 1; i <= 5; ++i) {
        // arg(i, 2, 10, '0') pads i to two digits, giving destinations 447700900401 to
        // 447700900405.
        batch.append({ i, u"4477009004%1"_s.arg(i, 2, 10, QChar(u'0')) });
        ids.append(i);
    }
    client->send(batch, u"Through an outage"_s);
    StatusLog log(*client);
    // Handed to Kannel, which keeps them while the SMSC is away.
    ASSERT_TRUE(waitFor([&] { return chain().service().store().nextHandOffAtMs() == std::nullopt; }));
    // A pause after the hand-offs, so that any status change beyond 002 would show in the poll
    // below.
    QThread::msleep(300);
    log.poll();
    for (qint32 id : ids)
        EXPECT_EQ(log.of(id), QStringList { u"002"_s }) << id;
    // Once the SMSC is back, each kept message must end with the same three statuses as one sent
    // while it was up, and each text must reach the SMSC exactly once.
    chain().smsc().bringBack();
    ASSERT_TRUE(log.waitForFinal(ids, kFinalWithinMs));
    for (const auto& [id, number] : batch) {
        EXPECT_EQ(log.of(id), (QStringList { u"002"_s, u"003"_s, u"004"_s })) << id;
        EXPECT_EQ(chain().smsc().textsTo(number), QStringList { u"Through an outage"_s }) << id;
    }
}

TEST_F(KannelChainTest, aRestartOfTheServiceLosesNothingAndSendsNothingTwice)
{
    QString user;
    auto client = newClient(&user);
    QList<std::pair<qint32, QString>> now;
    QList<std::pair<qint32, QString>> soon;
    QList<qint32> ids;
    for (int i = 1; i <= 40; ++i) {
        (i <= 20 ? now : soon).append({ i, u"4477009005%1"_s.arg(i, 2, 10, QChar(u'0')) });
        ids.append(i);
    }
    const int before = chain().smsc().acceptedCount();
    client->send(now, u"Across a restart"_s);
    // These are still waiting for their time when the service stops.
    client->send(soon, u"Across a restart"_s, QDateTime::currentDateTimeUtc().addMSecs(1000));
    // Waits until the SMSC has accepted at least one new message, so the stop falls while others
    // are still in flight.
    ASSERT_TRUE(waitFor([&] { return chain().smsc().acceptedCount() > before; }));
    chain().stopService();
    // The 1200 ms pause is longer than the 1000 ms delay of the held batch. Their due time
    // therefore passes while the service is down, and they can only be handed off after the
    // restart.
    QThread::msleep(1200); // reports meet a closed door meanwhile; smsbox fetches them again
    ASSERT_TRUE(chain().startService()) << qPrintable(chain().error());

    ProxyClient same(chain().serviceUrl()); // the client logs in again
    qint32 credit = 0;
    bool demo = false;
    QString serverMsg;
    // Login, not signUpAndLogIn: the account made before the restart must still exist in the
    // store.
    ASSERT_TRUE(same.login.asLoginService()->Login(user, u"pw"_s, credit, demo, serverMsg));
    StatusLog log(same);
    ASSERT_TRUE(log.waitForFinal(ids, 2 * kFinalWithinMs));
    for (const auto& [id, number] : now + soon) {
        // Only the last status is compared, since what was recorded around the stop may vary.
        // "Nothing twice" is checked as each text arriving at the SMSC exactly once.
        EXPECT_EQ(log.last(id), u"004"_s) << id;
        EXPECT_EQ(chain().smsc().textsTo(number), QStringList { u"Across a restart"_s }) << id;
    }
    EXPECT_TRUE(chain().service().store().uncertainHandOffs().isEmpty());
}

TEST_F(KannelChainTest, forgedAndReplayedReportsChangeNothing)
{
    auto client = newClient();
    client->send({ { 1, u"447700900601"_s } }, u"Genuine"_s);
    StatusLog log(*client);
    ASSERT_TRUE(log.waitForFinal({ 1 }, kFinalWithinMs));
    ASSERT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s, u"004"_s }));

    corvane::server::KannelGateway& gateway = *chain().service().kannelGateway();
    // Starts from the gateway's genuine report URL for a row, swaps its token for the given one
    // and fills Kannel's %d (type) and %A (receipt) placeholders. The receipt always claims
    // UNDELIV.
    const auto reportOf = [&](qint64 rowId, const QString& token, int type) {
        QString url = gateway.reportUrl(rowId);
        url.replace(QString::fromLatin1(gateway.token(rowId)), token);
        url.replace(u"%d"_s, QString::number(type));
        url.replace(u"%A"_s, u"id%3A1%20stat%3AUNDELIV"_s);
        return QUrl(url);
    };
    // The newest message of the service is this one.
    qint64 rowId = 1;
    // Steps up through row ids while messageStatus has a value. The last id that has one is the
    // newest row in the store.
    while (chain().service().store().messageStatus(rowId + 1))
        ++rowId;
    // Status 4 confirms that the row found is the delivered message sent above.
    ASSERT_EQ(chain().service().store().messageStatus(rowId), 4);
    const QString genuine = QString::fromLatin1(gateway.token(rowId));
    // A made-up 64-character token is refused.
    EXPECT_EQ(corvane::test::httpGet(reportOf(rowId, QString(64, u'a'), 2)), 403);
    // The previous row's token is genuine but belongs to another message. It is refused too, so a
    // token only works for its own row.
    EXPECT_EQ(corvane::test::httpGet(reportOf(rowId, QString::fromLatin1(gateway.token(rowId - 1)), 2)), 403);
    EXPECT_EQ(corvane::test::httpGet(reportOf(rowId, genuine, 8)), 200); // a replay: no way back
    EXPECT_EQ(corvane::test::httpGet(reportOf(rowId, genuine, 2)), 200); // nor out of a final status
    log.poll();
    // After all four reports, the client still sees only the statuses it had before them.
    EXPECT_EQ(log.of(1), (QStringList { u"002"_s, u"003"_s, u"004"_s }));
}
