// The SQLite store under an unlucky machine: the mode of its files, its
// write-ahead log under writes that never pause and after a kill, status
// changes put back, and batches accepted once per key.
#include "server/SqliteStore.h"
#include "tests/common/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

NewAccount account(const QString& user, qint32 credit)
{
    NewAccount a;
    a.userName = user;
    a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA";
    a.credit = credit;
    return a;
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

QList<NewMessage> messages(int count, qint32 firstId, int textSize = 200)
{
    QList<NewMessage> list;
    for (int i = 0; i < count; ++i)
        list.append(NewMessage { firstId + i, u"447700900123"_s, QString(textSize, u'x'), 1, 2, -1 });
    return list;
}

TEST(StoreHardening, databaseAndLogFiles_areReadableByTheOwnerOnly)
{
    QTemporaryDir dir;
    const mode_t previous = ::umask(022);
    const QString path = dir.path() + u"/s.db"_s;
    {
        SqliteStore store(path);
        ASSERT_TRUE(store.createAccount(account(u"ann"_s, 5)));
        for (const QString& file : QStringList { path, path + u"-wal"_s, path + u"-shm"_s }) {
            ASSERT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
            EXPECT_EQ(modeOf(file), 0600) << qPrintable(file);
        }
    }
    // A database made by an older service with the usual mode is tightened.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    {
        SqliteStore store(path);
        EXPECT_TRUE(store.account(u"ann"_s));
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(modeOf(path + u"-wal"_s), 0600);
    }
    ::umask(previous);
}

TEST(StoreHardening, writeAheadLog_staysBoundedUnderSustainedWritesAndReads)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/s.db"_s;
    constexpr qint64 limit = 512 * 1024;
    SqliteStore store(path, limit);
    ASSERT_TRUE(store.createAccount(account(u"ann"_s, 1000000000)));
    const qint64 id = store.credentials(u"ann"_s)->accountId;

    // Writers that never pause and readers that always hold a snapshot: the
    // load under which passive checkpoints alone never let the log start over.
    std::atomic<bool> stop = false;
    std::atomic<qint64> written = 0;
    std::atomic<qint64> largest = 0;
    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            qint32 next = w * 100000000;
            while (!stop) {
                store.submitMessages(id, u"Ann"_s, 0, 0, messages(40, next));
                next += 40;
                written += 40 * 220;
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (!stop)
                store.dueMessages(id, 0);
        });
    }
    // Until some forty times the limit has gone through the log (a slow machine
    // may stop short of it: what went through must still have stayed bounded).
    const qint64 target = 40 * limit;
    for (int i = 0; i < 24000 && written < target; ++i) {
        largest = std::max<qint64>(largest, fileSize(path + u"-wal"_s));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    for (std::thread& t : threads)
        t.join();
    // A restart waits for readers and writers to let go, and writes land in the
    // meantime: a few times the limit, never the whole load.
    EXPECT_LT(largest.load(), 8 * limit) << "written " << written.load();
}

TEST(StoreHardening, logLeftByAKilledService_isEmptiedAtStart)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/s.db"_s;
    {
        SqliteStore store(path);
        ASSERT_TRUE(store.createAccount(account(u"ann"_s, 100)));
    }
    // A connection that writes and goes without copying its log back, as a
    // killed service leaves it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE filler(x BLOB)", nullptr, nullptr, nullptr);
    for (int i = 0; i < 200; ++i)
        sqlite3_exec(db, "INSERT INTO filler VALUES(zeroblob(16384))", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "UPDATE accounts SET credit = 42", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_GT(fileSize(path + u"-wal"_s), 1024 * 1024);

    SqliteStore store(path);
    EXPECT_EQ(fileSize(path + u"-wal"_s), 0);
    EXPECT_EQ(store.account(u"ann"_s)->credit, 42);   // nothing of the log is lost
}

TEST(StoreHardening, restoredStatusChanges_comeBackFirstAndInOrder)
{
    QTemporaryDir dir;
    SqliteStore store(dir.path() + u"/s.db"_s);
    ASSERT_TRUE(store.createAccount(account(u"ann"_s, 100)));
    ASSERT_TRUE(store.createAccount(account(u"bob"_s, 100)));
    const qint64 ann = store.credentials(u"ann"_s)->accountId;
    const qint64 bob = store.credentials(u"bob"_s)->accountId;
    store.submitMessages(ann, u"Ann"_s, 0, 0, messages(3, 1, 5));
    store.submitMessages(bob, u"Bob"_s, 0, 0, messages(1, 7, 5));

    const QList<StatusChange> taken = store.takeStatusChanges(ann, 2);
    ASSERT_EQ(taken.size(), 2);
    // A later status of the first message arrives before the answer is lost.
    store.submitMessages(ann, u"Ann"_s, 0, 0, messages(1, 9, 5));
    store.restoreStatusChanges(ann, taken);

    QList<qint32> order;
    for (const StatusChange& c : store.takeStatusChanges(ann, 100))
        order.append(c.clientMsgId);
    EXPECT_EQ(order, (QList<qint32> { 1, 2, 3, 9 }));
    ASSERT_EQ(store.takeStatusChanges(bob, 100).size(), 1);   // others' changes untouched
    EXPECT_TRUE(store.takeStatusChanges(ann, 100).isEmpty());
}

TEST(StoreHardening, aBatchKey_isAcceptedAndChargedOnce)
{
    QTemporaryDir dir;
    SqliteStore store(dir.path() + u"/s.db"_s);
    ASSERT_TRUE(store.createAccount(account(u"ann"_s, 10)));
    const qint64 ann = store.credentials(u"ann"_s)->accountId;
    const SubmitOutcome first = store.submitMessagesOnce("key-1", ann, u"Ann"_s, 0, 0, messages(3, 1, 5));
    EXPECT_TRUE(first.accepted);
    EXPECT_FALSE(first.repeated);
    EXPECT_EQ(first.credit, 7);
    const SubmitOutcome again = store.submitMessagesOnce("key-1", ann, u"Ann"_s, 0, 0, messages(3, 1, 5));
    EXPECT_TRUE(again.accepted);
    EXPECT_TRUE(again.repeated);
    EXPECT_EQ(again.credit, 7);
    EXPECT_EQ(store.credit(ann), 7);
    EXPECT_EQ(store.takeStatusChanges(ann, 100).size(), 3);
    EXPECT_EQ(store.acceptedBatch("key-1"), 7);

    // A refused batch leaves no key behind: sent again with credit, it goes.
    const SubmitOutcome refused = store.submitMessagesOnce("key-2", ann, u"Ann"_s, 0, 0, messages(8, 10, 5));
    EXPECT_FALSE(refused.accepted);
    EXPECT_FALSE(store.acceptedBatch("key-2"));
    EXPECT_TRUE(store.submitMessagesOnce("key-3", ann, u"Ann"_s, 0, 0, messages(2, 20, 5)).accepted);
    EXPECT_EQ(store.credit(ann), 5);
}

} // namespace
