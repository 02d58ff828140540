// What every store promises, run against each kind: the embedded SQLite file
// and a PostgreSQL database of a throwaway cluster. Besides the single-caller
// behaviour, every read-then-write is driven by several threads at once (each
// with connections of its own), the way several service instances drive a
// shared database.
#include "server/PostgresStore.h"
#include "server/SqliteStore.h"
#include "tests/server/PgCluster.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::server::test::PgCluster;

namespace {

enum class Kind
{
    Sqlite,
    Postgresql,
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Sqlite ? "Sqlite" : "Postgresql";
}

NewAccount account(const QString& user, qint32 credit)
{
    NewAccount a;
    a.userName = user;
    a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA";
    a.credit = credit;
    return a;
}

// Quotes, a backslash, a tab, line ends and letters beyond ASCII: every text
// must come back as it went in, however the store moves it.
const QString kText = u"Hello \"there\" \\ \t tab\r\nünïcode 🙂"_s;

QList<NewMessage> messages(int count, qint32 firstId, qint32 status = 2, qint64 nextAtMs = -1)
{
    QList<NewMessage> list;
    for (int i = 0; i < count; ++i)
        list.append(NewMessage { firstId + i, u"447700900123"_s, kText, 1, status, nextAtMs });
    return list;
}

// Runs body(i) on count threads at once.
void inParallel(int count, const std::function<void(int)>& body)
{
    std::vector<std::thread> threads;
    std::atomic<int> ready { 0 };
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < count)
                std::this_thread::yield();
            body(i);
        });
    for (std::thread& t : threads)
        t.join();
}

class StoreBehaviour : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Postgresql && !PgCluster::shared())
            GTEST_SKIP() << "PostgreSQL cannot run here: " << qPrintable(PgCluster::why());
        store = open();
    }

    // A store on this test's database; a second call opens another store on
    // the same database, as a second service instance would.
    std::unique_ptr<Store> open()
    {
        if (GetParam() == Kind::Sqlite)
            return std::make_unique<SqliteStore>(dir.path() + u"/s.db"_s);
        if (conninfo.isEmpty())
            conninfo = PgCluster::shared()->createDatabase();
        return std::make_unique<PostgresStore>(conninfo, 16);
    }

    qint64 accountId(const QString& user) { return store->credentials(user)->accountId; }

    QTemporaryDir dir;
    QString conninfo;
    std::unique_ptr<Store> store;
};

TEST_P(StoreBehaviour, keepsAccountsAndRefusesShortCreditAtomically)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 3)));
    EXPECT_FALSE(store->createAccount(account(u"ANN"_s, 5)));
    EXPECT_EQ(store->account(u"Ann"_s)->credit, 3);
    const qint64 id = accountId(u"ann"_s);
    QList<NewMessage> two = messages(2, 1);
    two[0].charge = two[1].charge = 2;
    const SubmitOutcome refused = store->submitMessages(id, u"Ann"_s, 0, 0, two);
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.credit, 3);
    EXPECT_TRUE(store->takeStatusChanges(id, 100).isEmpty());
    const SubmitOutcome accepted = store->submitMessages(id, u"Ann"_s, 0, 0, two.mid(0, 1));
    EXPECT_TRUE(accepted.accepted);
    EXPECT_EQ(accepted.credit, 1);

    store.reset();
    store = open(); // what was committed is there after reopening
    EXPECT_EQ(store->credit(id), 1);
    const QList<StatusChange> changes = store->takeStatusChanges(id, 100);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].clientMsgId, 1);
    EXPECT_EQ(changes[0].status, 2);

    EXPECT_EQ(store->addCredit(u"ann"_s, 10, 100), 11);
    EXPECT_THROW(store->addCredit(u"ann"_s, -12, 100), StoreError);
    EXPECT_THROW(store->addCredit(u"ann"_s, 90, 100), StoreError);
    EXPECT_EQ(store->addCredit(u"nobody"_s, 1, 100), std::nullopt);
    EXPECT_EQ(store->credit(id), 11);
}

// A database written by a newer version of the service is refused with a
// message that says so; nothing of it is changed.
TEST_P(StoreBehaviour, aDatabaseOfANewerVersionIsRefused)
{
    store.reset();
    if (GetParam() == Kind::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.path() + u"/s.db"_s).constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else {
        PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
        ASSERT_EQ(PQstatus(db), CONNECTION_OK);
        PQclear(PQexec(db, "UPDATE schema_version SET version = 99"));
        PQfinish(db);
    }
    try {
        open();
        FAIL() << "a newer database was opened";
    } catch (const StoreError& e) {
        EXPECT_TRUE(e.message().contains(u"newer version"_s)) << qPrintable(e.message());
    }
}

TEST_P(StoreBehaviour, sessionsEndAfterTheirIdleTimeButALoginMeanwhileStays)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 3)));
    const qint64 id = accountId(u"ann"_s);
    const QUuid client = QUuid::createUuid();
    store->bindSession(client, id, 1000);
    EXPECT_EQ(store->sessionAccount(client, 2000, 5000), id);
    EXPECT_EQ(store->sessionAccount(client, 9000, 5000), std::nullopt); // idle too long: ended
    EXPECT_EQ(store->sessionAccount(client, 9000, 5000), std::nullopt);
    store->bindSession(client, id, 10000);
    EXPECT_EQ(store->sessionAccount(client, 10000 + 61000, 0), id); // 0: never ends
    EXPECT_TRUE(store->endSession(client));
    EXPECT_FALSE(store->endSession(client));
}

TEST_P(StoreBehaviour, aTransitionAppliesOnlyToTheStateItWasWorkedOutFrom)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 5)));
    const qint64 id = accountId(u"ann"_s);
    store->submitMessages(id, u"Ann"_s, 0, 0, messages(1, 7, 2, 100));
    store->takeStatusChanges(id, 100);
    const QList<DueMessage> due = store->dueMessages(id, 100);
    ASSERT_EQ(due.size(), 1);
    const Transition step { due[0].rowId, 2, 100, { 3 }, 200 };
    // Several workers with the same view at once: the steps apply once.
    const std::unique_ptr<Store> other = open();
    inParallel(4, [&](int i) { (i % 2 ? *other : *store).applyTransitions(id, { step }); });
    const QList<StatusChange> changes = store->takeStatusChanges(id, 100);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].status, 3);
    EXPECT_TRUE(store->dueMessages(id, 199).isEmpty());
    EXPECT_EQ(store->dueMessages(id, 200).size(), 1);
}

// Status changes handed out stay stored until the same identity's next call
// acknowledges them; an answer that never arrived, or a service that died
// before it was written, hands them out again.
TEST_P(StoreBehaviour, handedOutStatusChanges_stayUntilTheNextCallAcknowledgesThem)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const QUuid client = QUuid::createUuid();
    const QUuid restarted = QUuid::createUuid();
    constexpr qint64 kRedeliver = 60000;
    const auto ids = [](const StatusHandOut& h) {
        QList<qint32> list;
        for (const StatusChange& c : h.changes)
            list.append(c.clientMsgId);
        return list;
    };
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(3, 1));

    constexpr Unanswered kWait = Unanswered::Wait;
    // The service died between handing them out and answering: the next call
    // first hears that an answer is pending, then gets them again.
    const StatusHandOut died = store->handOutStatusChanges(ann, client, 1000, kRedeliver, 2, kWait);
    EXPECT_EQ(ids(died), (QList<qint32> { 1, 2 }));
    const StatusHandOut pending = store->handOutStatusChanges(ann, client, 2000, kRedeliver, 2, kWait);
    EXPECT_TRUE(pending.answerPending);
    EXPECT_TRUE(pending.changes.isEmpty());
    const StatusHandOut again
        = store->handOutStatusChanges(ann, client, 2000, kRedeliver, 2, Unanswered::HandOutAgain);
    EXPECT_EQ(ids(again), (QList<qint32> { 1, 2 }));

    // An answer known lost: handed out again, before later changes.
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 9));
    store->settleStatusChanges(ann, again, false);
    store->settleStatusChanges(ann, died, true); // a stale outcome changes nothing
    const StatusHandOut delivered = store->handOutStatusChanges(ann, client, 3000, kRedeliver, 100, kWait);
    EXPECT_EQ(ids(delivered), (QList<qint32> { 1, 2, 3, 9 }));
    store->settleStatusChanges(ann, delivered, true);

    // Another identity of the account does not get them while they wait for
    // their acknowledgement, only after the time-out (a client restarted).
    EXPECT_TRUE(store->handOutStatusChanges(ann, restarted, 4000, kRedeliver, 100, kWait).changes.isEmpty());
    const StatusHandOut late = store->handOutStatusChanges(ann, restarted, 3000 + kRedeliver, kRedeliver, 100, kWait);
    EXPECT_EQ(ids(late), (QList<qint32> { 1, 2, 3, 9 }));
    store->settleStatusChanges(ann, late, true);

    // The next call of the identity that had them acknowledges them for good.
    EXPECT_TRUE(store->handOutStatusChanges(ann, restarted, 3000 + kRedeliver, kRedeliver, 100, kWait).changes.isEmpty());
    EXPECT_TRUE(store->takeStatusChanges(ann, 100).isEmpty());

    // A login under another identity (a client started again) hands out at
    // once what other identities took: the earlier run may have died before
    // the changes reached its log. A login keeps the identity's own.
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 20));
    const qint64 now = 5000 + kRedeliver;
    const StatusHandOut taken = store->handOutStatusChanges(ann, client, now, kRedeliver, 100, kWait);
    EXPECT_EQ(ids(taken), (QList<qint32> { 20 }));
    store->settleStatusChanges(ann, taken, true);
    store->releaseOtherClientsStatusChanges(ann, client);
    EXPECT_TRUE(store->handOutStatusChanges(ann, restarted, now, kRedeliver, 100, kWait).changes.isEmpty());
    store->releaseOtherClientsStatusChanges(ann, restarted);
    EXPECT_EQ(ids(store->handOutStatusChanges(ann, restarted, now, kRedeliver, 100, kWait)), (QList<qint32> { 20 }));
}

// A status call in one go: the session, then either the messages the
// simulator moves on (nothing handed out yet) or the hand-out; the steps then
// apply once, and their statuses come in order.
TEST_P(StoreBehaviour, aStatusCallChecksTheSessionThenMovesDueMessagesOrHandsOut)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const QUuid client = QUuid::createUuid();
    store->bindSession(client, ann, 1000);
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(2, 1, 2, 1100));
    const auto call = [&](qint64 now) { return StatusCall { client, now, 5000, true, 60000, 100 }; };
    const auto pairs = [](const StatusHandOut& h) {
        QList<std::pair<qint32, qint32>> list;
        for (const StatusChange& c : h.changes)
            list.append({ c.clientMsgId, c.status });
        return list;
    };

    const StatusCallStart first = store->startStatusCall(call(1050), Unanswered::Wait);
    EXPECT_EQ(first.accountId, ann);
    EXPECT_TRUE(first.due.isEmpty());
    EXPECT_EQ(pairs(first.handOut), (QList<std::pair<qint32, qint32>> { { 1, 2 }, { 2, 2 } }));
    store->settleStatusChanges(ann, first.handOut, true);

    const StatusCallStart due = store->startStatusCall(call(1200), Unanswered::Wait);
    EXPECT_EQ(due.accountId, ann);
    ASSERT_EQ(due.due.size(), 2);
    EXPECT_EQ(due.handOut.takeId, 0);
    QList<Transition> steps;
    for (const DueMessage& m : due.due)
        steps.append(Transition { m.rowId, m.status, m.nextAtMs, { 3, 4 }, -1 });
    const StatusHandOut moved = store->advanceAndHandOut(ann, steps, call(1200), Unanswered::Wait);
    EXPECT_EQ(pairs(moved), (QList<std::pair<qint32, qint32>> { { 1, 3 }, { 1, 4 }, { 2, 3 }, { 2, 4 } }));
    // A second instance with the same view moves nothing again.
    const std::unique_ptr<Store> other = open();
    StatusCall elsewhere = call(1200);
    elsewhere.clientId = QUuid::createUuid();
    EXPECT_TRUE(other->advanceAndHandOut(ann, steps, elsewhere, Unanswered::Wait).changes.isEmpty());
    EXPECT_TRUE(store->dueMessages(ann, 100000).isEmpty());

    // The unsettled answer is waited for; an idle session ends and takes nothing.
    EXPECT_TRUE(store->startStatusCall(call(1300), Unanswered::Wait).handOut.answerPending);
    const StatusCallStart idle = store->startStatusCall(call(1000 + 5001), Unanswered::HandOutAgain);
    EXPECT_EQ(idle.accountId, std::nullopt);
    EXPECT_TRUE(idle.handOut.changes.isEmpty());
    EXPECT_EQ(store->sessionAccount(client, 1000 + 5001, 0), std::nullopt);
}

TEST_P(StoreBehaviour, restoredStatusChanges_comeBackFirstAndInOrder)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    ASSERT_TRUE(store->createAccount(account(u"bob"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const qint64 bob = accountId(u"bob"_s);
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(3, 1));
    store->submitMessages(bob, u"Bob"_s, 0, 0, messages(1, 7));
    const QList<StatusChange> taken = store->takeStatusChanges(ann, 2);
    ASSERT_EQ(taken.size(), 2);
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 9));
    store->restoreStatusChanges(ann, taken);
    QList<qint32> order;
    for (const StatusChange& c : store->takeStatusChanges(ann, 100))
        order.append(c.clientMsgId);
    EXPECT_EQ(order, (QList<qint32> { 1, 2, 3, 9 }));
    EXPECT_EQ(store->takeStatusChanges(bob, 100).size(), 1);
}

// Changes put back for one account are numbered below that account's others,
// which may be numbers another account's changes hold: neither account's
// changes may then be taken, handed out or lost in place of the other's.
TEST_P(StoreBehaviour, restoredStatusChanges_leaveAnotherAccountsChangesAlone)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    ASSERT_TRUE(store->createAccount(account(u"bob"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const qint64 bob = accountId(u"bob"_s);
    const auto ids = [](const QList<StatusChange>& changes) {
        QList<qint32> list;
        for (const StatusChange& c : changes)
            list.append(c.clientMsgId);
        return list;
    };
    store->submitMessages(bob, u"Bob"_s, 0, 0, messages(1, 7));
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 1));
    store->submitMessages(bob, u"Bob"_s, 0, 0, messages(2, 8));
    const QList<StatusChange> taken = store->takeStatusChanges(bob, 2);
    ASSERT_EQ(ids(taken), (QList<qint32> { 7, 8 }));
    store->restoreStatusChanges(bob, taken);

    const StatusHandOut bobs = store->handOutStatusChanges(bob, QUuid::createUuid(), 1000, 60000, 100,
        Unanswered::Wait);
    EXPECT_EQ(ids(bobs.changes), (QList<qint32> { 7, 8, 9 }));
    store->settleStatusChanges(bob, bobs, false);
    EXPECT_EQ(ids(store->takeStatusChanges(bob, 100)), (QList<qint32> { 7, 8, 9 }));
    EXPECT_EQ(ids(store->takeStatusChanges(ann, 100)), QList<qint32> { 1 });
}

TEST_P(StoreBehaviour, handOffsAreClaimedOnceAndReportsMoveThemOn)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    store->submitMessages(ann, u"Ann"_s, 0, 0, messages(40, 1, 2, 0));
    store->submitMessages(ann, u"Ann"_s, 500, 0, messages(1, 100, 11, 500)); // for later
    store->takeStatusChanges(ann, 1000);

    // Claimers on two "instances" at once: each message once.
    const std::unique_ptr<Store> other = open();
    std::mutex mutex;
    QList<qint64> claimed;
    inParallel(4, [&](int i) {
        for (;;) {
            const QList<HandOff> some = (i % 2 ? *other : *store).claimHandOffs(100, 3);
            if (some.isEmpty())
                return;
            std::lock_guard lock(mutex);
            for (const HandOff& h : some)
                claimed.append(h.rowId);
        }
    });
    EXPECT_EQ(claimed.size(), 40);
    EXPECT_EQ(QSet<qint64>(claimed.begin(), claimed.end()).size(), 40);
    EXPECT_EQ(store->nextHandOffAtMs(), 500);

    const std::optional<HandOff> later = store->claimHandOff(500);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->clientMsgId, 100);
    EXPECT_EQ(later->text, kText);
    EXPECT_EQ(later->telNo, u"447700900123"_s);
    const QList<StatusChange> moved = store->takeStatusChanges(ann, 100);
    ASSERT_EQ(moved.size(), 1); // 11 -> 2, reported once
    EXPECT_EQ(moved[0].status, 2);

    store->finishHandOff(claimed[0], HandOffOutcome::Accepted, 0, 0, {});
    store->finishHandOff(claimed[1], HandOffOutcome::Refused, 0, 9, u"refused"_s);
    store->finishHandOff(claimed[2], HandOffOutcome::Retry, 900, 0, {});
    store->finishHandOff(claimed[3], HandOffOutcome::Uncertain, 0, 0, u"no answer"_s);
    EXPECT_EQ(store->messageStatus(claimed[1]), 9);
    EXPECT_EQ(store->nextHandOffAtMs(), 900);
    EXPECT_EQ(store->markInterruptedHandOffs(u"stopped"_s), 37); // the rest were still 'sending'
    EXPECT_EQ(store->uncertainHandOffs().size(), 38);

    // Reports from any instance: each step once, never backwards.
    inParallel(4, [&](int i) { (i % 2 ? *other : *store).recordGatewayStatus(claimed[3], 2, 3); });
    EXPECT_FALSE(store->recordGatewayStatus(claimed[3], 2, 4));
    EXPECT_EQ(store->messageStatus(claimed[3]), 3);
    EXPECT_EQ(store->uncertainHandOffs().size(), 37); // a report proves the hand-off
    const QList<StatusChange> reported = store->takeStatusChanges(ann, 100);
    ASSERT_EQ(reported.size(), 2); // 9 (refused) and 3, once each
    EXPECT_EQ(reported[0].status, 9);
    EXPECT_EQ(reported[1].status, 3);
}

// 1,600 one-credit batches from 8 threads on 1,000 credit: exactly 1,000 are
// charged and stored.
TEST_P(StoreBehaviour, concurrentChargesNeverOverdrawNorLoseAnUpdate)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 1000)));
    const qint64 ann = accountId(u"ann"_s);
    const std::unique_ptr<Store> other = open();
    std::atomic<int> accepted { 0 };
    inParallel(8, [&](int t) {
        for (int i = 0; i < 200; ++i) {
            const qint32 id = t * 1000 + i;
            if ((t % 2 ? *other : *store).submitMessages(ann, u"Ann"_s, 0, 0, messages(1, id)).accepted)
                ++accepted;
        }
    });
    EXPECT_EQ(accepted.load(), 1000);
    EXPECT_EQ(store->credit(ann), 0);
    EXPECT_EQ(store->takeStatusChanges(ann, 100000).size(), 1000);

    // Credit added while charges run is never lost either.
    ASSERT_EQ(store->addCredit(u"ann"_s, 400, 1000000), 400);
    inParallel(8, [&](int t) {
        for (int i = 0; i < 50; ++i) {
            if (t % 2)
                other->addCredit(u"ann"_s, 1, 1000000);
            else
                store->submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 50000 + t * 100 + i));
        }
    });
    EXPECT_EQ(store->credit(ann), 400 + 200 - 200);
}

// The same batch key sent at once through two instances is accepted once.
TEST_P(StoreBehaviour, aBatchKeyIsAcceptedAndChargedOnceEvenAtOnce)
{
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const std::unique_ptr<Store> other = open();
    std::atomic<int> fresh { 0 };
    std::atomic<int> repeated { 0 };
    inParallel(8, [&](int t) {
        const SubmitOutcome o = (t % 2 ? *other : *store).submitMessagesOnce("key-1", ann, u"Ann"_s, 0, 0, messages(3, 1));
        EXPECT_TRUE(o.accepted);
        EXPECT_EQ(o.credit, 97);
        ++(o.repeated ? repeated : fresh);
    });
    EXPECT_EQ(fresh.load(), 1);
    EXPECT_EQ(repeated.load(), 7);
    EXPECT_EQ(store->credit(ann), 97);
    EXPECT_EQ(store->takeStatusChanges(ann, 100).size(), 3);
    EXPECT_EQ(store->acceptedBatch("key-1"), 97);

    // A refused batch leaves no key behind: sent again with credit, it goes.
    EXPECT_FALSE(store->submitMessagesOnce("key-2", ann, u"Ann"_s, 0, 0, messages(98, 10)).accepted);
    EXPECT_FALSE(store->acceptedBatch("key-2"));
    ASSERT_TRUE(store->addCredit(u"ann"_s, 1, 1000));
    EXPECT_TRUE(store->submitMessagesOnce("key-2", ann, u"Ann"_s, 0, 0, messages(98, 10)).accepted);
    EXPECT_EQ(store->credit(ann), 0);
}

// A batch takes its account's credit row and lets go of expired resend keys
// in a transaction that lasts until its messages are in: a batch of another
// account at the same time must not wait for it.
TEST_P(StoreBehaviour, batchesOfDifferentAccountsDoNotWaitForEachOther)
{
    if (GetParam() == Kind::Sqlite)
        GTEST_SKIP() << "SQLite has one writer at a time";
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, 100)));
    ASSERT_TRUE(store->createAccount(account(u"bob"_s, 100)));
    const qint64 ann = accountId(u"ann"_s);
    const qint64 bob = accountId(u"bob"_s);
    constexpr qint64 kWeekLater = 7LL * 24 * 3600 * 1000 + 1000;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store->submitMessagesOnce("old-" + QByteArray::number(i), ann, u"Ann"_s, 0, 0, messages(1, i)).accepted);

    // Another instance's batch of ann's, under way: it holds ann's credit and
    // the keys it lets go of until it commits.
    PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
    ASSERT_EQ(PQstatus(db), CONNECTION_OK);
    const QByteArray holdSql = "BEGIN; UPDATE accounts SET credit = credit - 1 WHERE id = " + QByteArray::number(ann)
        + "; DELETE FROM accepted_batches WHERE accepted_ms < 1000";
    PQclear(PQexec(db, holdSql.constData()));
    std::future<bool> bobs = std::async(std::launch::async, [&] {
        return store->submitMessagesOnce("bob-1", bob, u"Bob"_s, 0, kWeekLater, messages(1, 5)).accepted;
    });
    EXPECT_EQ(bobs.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    PQclear(PQexec(db, "COMMIT"));
    PQfinish(db);
    EXPECT_TRUE(bobs.get());
    EXPECT_EQ(store->acceptedBatch("old-0"), std::nullopt);
    EXPECT_EQ(store->credit(ann), 96);
}

// 30,000 status changes, stored while 8 identities take them through two
// instances: each reaches a client exactly once, and a batch's changes are
// exactly its own messages'.
TEST_P(StoreBehaviour, concurrentHandOutsGiveEveryChangeExactlyOnce)
{
    constexpr int kBatches = 30;
    constexpr int kPerBatch = 1000;
    ASSERT_TRUE(store->createAccount(account(u"ann"_s, kBatches * kPerBatch)));
    const qint64 ann = accountId(u"ann"_s);
    const std::unique_ptr<Store> other = open();
    std::atomic<bool> produced { false };
    std::mutex mutex;
    QList<qint32> seen;
    inParallel(9, [&](int t) {
        if (t == 8) {
            for (int b = 0; b < kBatches; ++b)
                EXPECT_TRUE(other->submitMessages(ann, u"Ann"_s, 0, 0, messages(kPerBatch, b * kPerBatch)).accepted);
            produced = true;
            return;
        }
        Store& mine = t % 2 ? *other : *store;
        const QUuid client = QUuid::createUuid();
        for (;;) {
            const bool last = produced.load();
            const StatusHandOut h = mine.handOutStatusChanges(ann, client, 1000, 3600000, 700, Unanswered::Wait);
            mine.settleStatusChanges(ann, h, true);
            {
                std::lock_guard lock(mutex);
                for (const StatusChange& c : h.changes)
                    seen.append(c.clientMsgId);
            }
            if (h.changes.isEmpty() && last)
                return;
        }
    });
    EXPECT_EQ(seen.size(), kBatches * kPerBatch);
    EXPECT_EQ(QSet<qint32>(seen.begin(), seen.end()).size(), kBatches * kPerBatch);
}

// A database of the previous schema is brought up to date when the service
// starts on it, and what it held carries on: the status changes in their
// order (one taken and not yet settled), and new ones after them.
TEST(PostgresSchema, aDatabaseOfThePreviousVersionIsUpgradedAndKeepsItsChangesInOrder)
{
    if (!PgCluster::shared())
        GTEST_SKIP() << "PostgreSQL cannot run here: " << qPrintable(PgCluster::why());
    const QString conninfo = PgCluster::shared()->createDatabase();
    PostgresStore::createSchema(conninfo, PostgresStore::schemaVersion() - 1);
    const QUuid client = QUuid::createUuid();
    {
        PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
        ASSERT_EQ(PQstatus(db), CONNECTION_OK);
        const QByteArray sql = "INSERT INTO accounts(user_name, forename, surname, email, cell_phone, "
                               "password_hash, credit, demo, created_ms) VALUES "
                               "('ann', '', '', '', '', 'h', 10, false, 0), ('bob', '', '', '', '', 'h', 10, false, 0);"
                               "INSERT INTO status_events(account_id, client_msg_id, status) VALUES "
                               "(1, 1, 2), (2, 7, 2), (1, 2, 2), (1, 1, 3);"
                               "UPDATE status_events SET take_client = '\\x"
            + client.toRfc4122().toHex() + "', take_id = 5, take_state = 1, taken_at_ms = 0 WHERE id = 1;";
        PGresult* result = PQexec(db, sql.constData());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(db);
    }

    PostgresStore store(conninfo, 2);
    {
        PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
        PGresult* result = PQexec(db, "SELECT max(version) FROM schema_version");
        EXPECT_EQ(QByteArray(PQgetvalue(result, 0, 0)).toInt(), PostgresStore::schemaVersion());
        PQclear(result);
        PQfinish(db);
    }
    store.submitMessages(1, u"Ann"_s, 0, 0, messages(1, 3));
    QList<std::pair<qint32, qint32>> seen;
    const StatusHandOut again = store.handOutStatusChanges(1, client, 1000, 60000, 100, Unanswered::HandOutAgain);
    for (const StatusChange& c : again.changes)
        seen.append({ c.clientMsgId, c.status });
    EXPECT_EQ(seen, (QList<std::pair<qint32, qint32>> { { 1, 2 }, { 2, 2 }, { 1, 3 }, { 3, 2 } }));
    store.settleStatusChanges(1, again, false);
    store.restoreStatusChanges(1, { StatusChange { 9, 4 } });
    const QList<StatusChange> taken = store.takeStatusChanges(1, 100);
    ASSERT_EQ(taken.size(), 5);
    EXPECT_EQ(taken[0].clientMsgId, 9);
    EXPECT_EQ(store.takeStatusChanges(2, 100).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreBehaviour, ::testing::Values(Kind::Sqlite, Kind::Postgresql), kindName);

} // namespace
