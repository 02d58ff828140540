// The service's operations over a real SQLite store, without HTTP: accounts,
// sessions, the charge rule, batch validation, the gateway's statuses.
#include "server/SmsService.h"

#include "server/Clock.h"
#include "server/SqliteStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

constexpr qint64 kStart = 1700000000000; // 2023-11-14 22:13:20 UTC

class SmsServiceTest : public ::testing::Test
{
protected:
    // Members are built in the order they are declared, so dir exists before store opens its file
    // inside it; service is made last, once settings are filled in.
    SmsServiceTest()
        : store(dir.path() + u"/service.db"_s)
        , clock(kStart)
        , hasher(PasswordHasher::minimumLimits())
    {
        settings.startingCredit = 10;
        settings.loginMessage = u"Welcome back"_s;
        // Traced in the gateway tests: status 2 at once, the next step after 1000 ms, the last one
        // 2000 ms after that.
        settings.gateway = GatewayTimings { 1000, 2000 };
        settings.releaseVersion = VersionNumber { 1, 2, 0, 0 };
        settings.sessionIdleTimeoutMs = 3600 * 1000;
        service = std::make_unique<SmsService>(store, clock, hasher, settings);
    }

    static SignUp signUp(const QString& user)
    {
        return SignUp { u"Ann"_s, u"Lee"_s, user, u"pa55word"_s, u"ann@example.org"_s, u"0771"_s };
    }

    // Signs up "ann" and logs in under id; returns the client identity.
    QUuid loggedIn(const QString& user = u"ann"_s)
    {
        EXPECT_TRUE(service->registerNewUser(signUp(user)).result);
        const QUuid id = QUuid::createUuid();
        EXPECT_TRUE(service->login(id, user, u"pa55word"_s).result);
        return id;
    }

    // Message IDs run 1, 2, 3 in list order, which the expected Updates lists depend on; by
    // default the delivery time is the clock's start, so nothing is scheduled.
    static MessageBatch batchOf(const QList<std::pair<QString, QString>>& messages, qint64 deliverAt = kStart)
    {
        MessageBatch b;
        b.from = u"Ann"_s;
        b.delivTimeMs = deliverAt;
        qint32 id = 1;
        for (const auto& [number, text] : messages)
            b.messages.append(BatchMessage { id++, number, text });
        return b;
    }

    using Updates = QList<std::pair<qint32, qint32>>;
    // Turns each StatusChange into an (id, status) pair so that a whole answer can be compared
    // with one list literal.
    Updates updates(const QUuid& id)
    {
        Updates result;
        for (const StatusChange& c : service->checkForStatusUpdates(id))
            result.append({ c.clientMsgId, c.status });
        return result;
    }

    QTemporaryDir dir;
    SqliteStore store;
    ManualClock clock;
    PasswordHasher hasher;
    ServiceSettings settings;
    std::unique_ptr<SmsService> service;
};

// Only a ServiceFault is caught, so any other exception fails the test by escaping; an empty
// errorId means the fault must carry no error ID.
void expectFault(const std::function<void()>& call, const char* className, std::optional<qint32> errorId = {})
{
    try {
        call();
        ADD_FAILURE() << "no fault";
    } catch (const ServiceFault& f) {
        EXPECT_EQ(f.className(), QLatin1StringView(className)) << qPrintable(f.message());
        EXPECT_EQ(f.errorId(), errorId) << qPrintable(f.message());
    }
}

} // namespace

TEST_F(SmsServiceTest, signUpThenLoginGivesTheStartingCreditAndTheServerText)
{
    const SmsService::RegisterAnswer reg = service->registerNewUser(signUp(u"ann"_s));
    EXPECT_TRUE(reg.result);
    EXPECT_TRUE(reg.errMsg.isEmpty());

    const QUuid id = QUuid::createUuid();
    const SmsService::LoginAnswer wrong = service->login(id, u"ann"_s, u"wrong"_s);
    EXPECT_FALSE(wrong.result);
    EXPECT_EQ(wrong.credit, 0);

    // "ANN" logging in to the account signed up as "ann" shows that user names are matched without
    // regard to case.
    const SmsService::LoginAnswer ok = service->login(id, u"ANN"_s, u"pa55word"_s);
    EXPECT_TRUE(ok.result);
    EXPECT_EQ(ok.credit, 10);
    EXPECT_TRUE(ok.demo);
    EXPECT_EQ(ok.serverMsg, u"Welcome back"_s);
    EXPECT_EQ(service->currentCredit(id), 10);
}

TEST_F(SmsServiceTest, theStoreKeepsOnlyASaltedHashOfThePassword)
{
    service->registerNewUser(signUp(u"ann"_s));
    service->registerNewUser(signUp(u"bob"_s)); // same password
    const QByteArray annHash = store.credentials(u"ann"_s)->passwordHash;
    const QByteArray bobHash = store.credentials(u"bob"_s)->passwordHash;
    EXPECT_TRUE(annHash.startsWith("$argon2id$"));
    EXPECT_NE(annHash, bobHash);
    store.accounts(); // a read, so that the WAL holds no pending change
    for (const QString& file : { u"/service.db"_s, u"/service.db-wal"_s }) {
        QFile f(dir.path() + file);
        if (f.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(f.readAll().contains("pa55word")) << qPrintable(file);
        }
    }
}

TEST_F(SmsServiceTest, signUpRefusesTakenNamesAndMissingEntries)
{
    ASSERT_TRUE(service->registerNewUser(signUp(u"ann"_s)).result);
    struct Case
    {
        const char* name;
        SignUp entry;
    };
    SignUp blankSurname = signUp(u"zed"_s);
    blankSurname.surname = u"   "_s;
    // 65 characters, one over the 64 allowed.
    SignUp longName = signUp(QString(65, u'x'));
    SignUp emptyPassword = signUp(u"zed"_s);
    emptyPassword.password.clear();
    const Case cases[] = {
        { "same name", signUp(u"ann"_s) },
        { "same name, other case", signUp(u"Ann"_s) },
        { "blank surname", blankSurname },
        { "name over 64 characters", longName },
        { "empty password", emptyPassword },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SmsService::RegisterAnswer answer = service->registerNewUser(c.entry);
        EXPECT_FALSE(answer.result);
        EXPECT_FALSE(answer.errMsg.isEmpty());
    }
    // No refused sign-up left an account behind; only the first "ann" is stored.
    EXPECT_EQ(store.accounts().size(), 1);
}

TEST_F(SmsServiceTest, sessionOperationsNeedALoginUnderTheSameIdentity)
{
    const QUuid ann = loggedIn();
    const QUuid stranger = QUuid::createUuid();
    const std::function<void()> calls[] = {
        [&] { service->checkForStatusUpdates(stranger); },
        [&] {
            service->sendMsgs(stranger, batchOf({ { u"447700900123"_s, u"Hi"_s } }));
        },
        [&] { service->currentCredit(stranger); },
        [&] { service->newVersionAvailable(stranger, u"CVSMS.exe"_s, VersionNumber {}); },
        [&] { service->currentCredit(QUuid()); },
    };
    for (const auto& call : calls)
        expectFault(call, "ENoClickatellSessionID");
    EXPECT_EQ(service->currentCredit(ann), 10);

    // A failed login under an identity ends its session.
    EXPECT_FALSE(service->login(ann, u"ann"_s, u"nope"_s).result);
    expectFault([&] { service->currentCredit(ann); }, "ENoClickatellSessionID");
}

TEST_F(SmsServiceTest, sessionsExpireAfterTheIdleTimeAndLogoutEndsOnlyTheCallersOwn)
{
    const QUuid first = loggedIn();
    const QUuid second = QUuid::createUuid();
    ASSERT_TRUE(service->login(second, u"ann"_s, u"pa55word"_s).result);

    // The second argument names the other identity, yet only the caller's session ends, as the
    // next two lines check.
    const SmsService::TextsAnswer out = service->logout(first, second.toString());
    EXPECT_TRUE(out.errMsg.isEmpty());
    expectFault([&] { service->currentCredit(first); }, "ENoClickatellSessionID");
    EXPECT_EQ(service->currentCredit(second), 10);

    clock.advanceMs(settings.sessionIdleTimeoutMs - 1);
    EXPECT_EQ(service->currentCredit(second), 10); // a use within the time keeps it
    // The last use came at idle time minus 1 ms; this advance puts the next use idle time plus 1
    // ms after it, just past the limit.
    clock.advanceMs(settings.sessionIdleTimeoutMs + 1);
    expectFault([&] { service->currentCredit(second); }, "ENoClickatellSessionID");
}

TEST_F(SmsServiceTest, aBatchIsChargedByTheLengthOfEachText)
{
    const QUuid id = loggedIn();
    const SmsService::SendAnswer answer = service->sendMsgs(id,
        batchOf({ { u"447700900001"_s, QString(160, u'a') }, { u"447700900002"_s, QString(161, u'b') },
            { u"447700900003"_s, QString(311, u'c') } }));
    // The three texts cost 1, 2 and 3: 160 characters fit in one part, 161 need two, and 311 need
    // three, which matches 155 characters per part once a text is split.
    EXPECT_EQ(answer.credit, 10 - (1 + 2 + 3));
    EXPECT_EQ(service->currentCredit(id), 4);
    EXPECT_EQ(updates(id).size(), 3);
}

TEST_F(SmsServiceTest, aBadOrUnaffordableBatchIsRefusedWholeWithItsErrorId)
{
    const QUuid id = loggedIn();
    struct Case
    {
        const char* name;
        std::function<void(MessageBatch&)> spoil;
        qint32 errorId;
    };
    const Case cases[] = {
        { "letters in a number", [](MessageBatch& b) { b.messages[1].telNo = u"44770a"_s; }, 105 },
        { "empty number", [](MessageBatch& b) { b.messages[1].telNo.clear(); }, 105 },
        { "number over 20 digits", [](MessageBatch& b) { b.messages[1].telNo = QString(21, u'4'); }, 105 },
        { "empty text", [](MessageBatch& b) { b.messages[2].text.clear(); }, 107 },
        { "sender name over 11", [](MessageBatch& b) { b.from = u"TwelveLetter"_s; }, 106 },
        { "sender number over 16", [](MessageBatch& b) { b.from = QString(17, u'4'); }, 106 },
        { "empty sender", [](MessageBatch& b) { b.from.clear(); }, 106 },
        { "text over 35 parts", [](MessageBatch& b) { b.messages[0].text = QString(155 * 35 + 1, u'x'); },
            113 },
        { "nil message array", [](MessageBatch& b) { b.hasMessageArray = false; }, 101 },
        { "more messages than a batch takes", [](MessageBatch& b) { b.oversizedCount = 20001; }, 101 },
        { "unreadable time", [](MessageBatch& b) { b.delivTimeMs.reset(); }, 101 },
        { "more than 10 credits", [](MessageBatch& b) { b.messages[0].text = QString(155 * 9, u'x'); }, 301 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBatch batch = batchOf({ { u"447700900001"_s, u"one"_s }, { u"447700900002"_s, u"two"_s },
            { u"447700900003"_s, u"three"_s } });
        c.spoil(batch);
        expectFault([&] { service->sendMsgs(id, batch); }, "ESendMsgFailure", c.errorId);
        // A refused batch charges nothing and queues no status, for every case.
        EXPECT_EQ(service->currentCredit(id), 10);
        EXPECT_TRUE(updates(id).isEmpty());
    }
    expectFault([&] { service->sendMsgs(id, std::nullopt); }, "ESendMsgFailure", 101);
    // Sixteen digits and eleven letters are the longest senders.
    MessageBatch fine = batchOf({ { u"447700900001"_s, u"one"_s } });
    fine.from = QString(16, u'4');
    EXPECT_EQ(service->sendMsgs(id, fine).credit, 9);
    fine.from = u"ElevenChars"_s;
    fine.messages[0].id = 2; // another message: the same ID again would be a resend
    EXPECT_EQ(service->sendMsgs(id, fine).credit, 8);
}

TEST_F(SmsServiceTest, theGatewayReportsEachStatusChangeOnce)
{
    const QUuid id = loggedIn();
    service->sendMsgs(id,
        batchOf({ { u"447700900123"_s, u"fine"_s }, { u"447700900199"_s, u"no route"_s },
            { u"447700900198"_s, u"lost"_s } }));
    // Every message gets status 2 at once; the second call gets nothing, as each change is handed
    // out only once.
    EXPECT_EQ(updates(id), (Updates { { 1, 2 }, { 2, 2 }, { 3, 2 } }));
    EXPECT_EQ(updates(id), Updates {});
    clock.advanceMs(999);
    EXPECT_EQ(updates(id), Updates {});
    clock.advanceMs(1);
    // At exactly 1000 ms the number ending in 99 jumps to 9, which is final, while the others move
    // to 3.
    EXPECT_EQ(updates(id), (Updates { { 1, 3 }, { 2, 9 }, { 3, 3 } }));
    clock.advanceMs(2000);
    // 2000 ms later only the two messages that are not yet final change again.
    EXPECT_EQ(updates(id), (Updates { { 1, 4 }, { 3, 7 } }));
    clock.advanceMs(100000);
    EXPECT_EQ(updates(id), Updates {});
}

TEST_F(SmsServiceTest, aLateCheckGetsEveryStepInOrder)
{
    const QUuid id = loggedIn();
    service->sendMsgs(id, batchOf({ { u"447700900123"_s, u"fine"_s } }));
    clock.advanceMs(10000);
    // A check that comes after every step is due gets all three, oldest first.
    EXPECT_EQ(updates(id), (Updates { { 1, 2 }, { 1, 3 }, { 1, 4 } }));
}

TEST_F(SmsServiceTest, aScheduledMessageWaitsQueuedForLaterDelivery)
{
    const QUuid id = loggedIn();
    const qint64 hour = 3600 * 1000;
    service->sendMsgs(id, batchOf({ { u"447700900123"_s, u"later"_s } }, kStart + hour));
    // A future delivery time gives status 11 first; status 2 follows only at that time.
    EXPECT_EQ(updates(id), (Updates { { 1, 11 } }));
    clock.advanceMs(hour - 1);
    EXPECT_EQ(updates(id), Updates {});
    clock.advanceMs(1);
    EXPECT_EQ(updates(id), (Updates { { 1, 2 } }));
    clock.advanceMs(1000);
    EXPECT_EQ(updates(id), (Updates { { 1, 3 } }));

    // A delivery time in the past counts as now; one over a year ahead is refused.
    MessageBatch past = batchOf({ { u"447700900123"_s, u"past"_s } }, kStart - hour);
    past.messages[0].id = 2;
    service->sendMsgs(id, past);
    EXPECT_EQ(updates(id), (Updates { { 2, 2 } }));
    expectFault(
        [&] {
            // 400 days ahead is over the year allowed, so the whole batch is refused with 101.
            service->sendMsgs(id, batchOf({ { u"4477"_s, u"x"_s } }, kStart + 400LL * 24 * hour));
        },
        "ESendMsgFailure", 101);
}

TEST_F(SmsServiceTest, statusesNotYetReportedReachTheNextLoginOfTheAccount)
{
    const QUuid first = loggedIn();
    service->sendMsgs(first, batchOf({ { u"447700900123"_s, u"hi"_s } }));
    const QUuid next = QUuid::createUuid();
    ASSERT_TRUE(service->login(next, u"ann"_s, u"pa55word"_s).result);
    EXPECT_EQ(updates(next), (Updates { { 1, 2 } }));
    // The first identity's session still holds, but the change it never collected went to the new
    // login and is not handed out twice.
    EXPECT_EQ(updates(first), Updates {});
}

TEST_F(SmsServiceTest, concurrentChecksHandOutEveryStatusExactlyOnce)
{
    const QUuid id = loggedIn();
    // The starting credit of 10 cannot pay for 60 one-part messages.
    store.addCredit(u"ann"_s, 100, settings.maxCredit);
    QList<std::pair<QString, QString>> messages;
    // The numbers run 447700900000 to 447700900059; none ends in 98 or 99, so each message goes 2,
    // 3, 4.
    for (int i = 0; i < 60; ++i)
        messages.append({ u"4477009%1"_s.arg(i, 5, 10, QChar(u'0')), u"m"_s });
    service->sendMsgs(id, batchOf(messages));
    // 5000 ms is past 1000 + 2000, so all three steps of every message are due before the threads
    // start.
    clock.advanceMs(5000);

    std::mutex mutex;
    std::multiset<std::pair<qint32, qint32>> seen;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                const Updates got = updates(id);
                std::lock_guard lock(mutex);
                for (const auto& u : got)
                    seen.insert(u);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 60 messages × 3 steps = 180 changes in total across all threads and rounds.
    EXPECT_EQ(seen.size(), 60u * 3u);
    const std::set<std::pair<qint32, qint32>> distinct(seen.begin(), seen.end());
    // Equal sizes mean no thread received a change that another had already received.
    EXPECT_EQ(distinct.size(), seen.size());
}

TEST_F(SmsServiceTest, aNewerReleaseIsOfferedForTheReleasedProgramOnly)
{
    const QUuid id = loggedIn();
    struct Case
    {
        const char* exe;
        VersionNumber version;
        bool expected;
    };
    const Case cases[] = {
        { "CVSMS.exe", { 1, 1, 9, 99 }, true },
        { "cvsms.EXE", { 1, 1, 0, 0 }, true },
        { "CVSMS.exe", { 1, 2, 0, 0 }, false },
        { "CVSMS.exe", { 2, 0, 0, 0 }, false },
        { "Other.exe", { 0, 0, 0, 1 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(service->newVersionAvailable(id, QString::fromLatin1(c.exe), c.version), c.expected)
            << c.exe;
    // A missing version is a fault of its own, not a false answer.
    expectFault([&] { service->newVersionAvailable(id, u"CVSMS.exe"_s, std::nullopt); }, "EROException");
}

// The service died between handing status changes out and answering (the
// kill loop of a restart): the next call of the same identity gets them, once
// it has waited a moment for an answer that never gets settled.
TEST_F(SmsServiceTest, statusChangesOfAnAnswerNeverWritten_goToTheNextCall)
{
    const QUuid id = loggedIn();
    service->sendMsgs(id, batchOf({ { u"447700900123"_s, u"Hi"_s }, { u"447700900124"_s, u"Yo"_s } }));
    const SmsService::StatusTake lost = service->takeStatusUpdates(id); // never settled
    ASSERT_EQ(lost.changes().size(), 2);
    // A restarted service answers the next call: nothing is lost.
    SmsService restarted(store, clock, hasher, settings);
    const QList<StatusChange> again = restarted.checkForStatusUpdates(id);
    ASSERT_EQ(again.size(), 2);
    EXPECT_EQ(again[0].clientMsgId, 1);
    EXPECT_EQ(again[1].clientMsgId, 2);
    EXPECT_TRUE(updates(id).isEmpty()); // that answer arrived: acknowledged
}
