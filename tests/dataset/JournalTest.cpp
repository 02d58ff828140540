// Durable changes: what a journaled table flushes is in its file after a
// reload, whatever was interrupted; saving folds the journal in; damage is
// reported naming the journal, a torn last write is dropped; and a process
// killed at random moments never loses a change it had made durable.
#include "tests/dataset/CrashSteps.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;
using corvane::dataset::test::applyCrashStep;
using corvane::dataset::test::crashFields;
using corvane::dataset::test::expectedAfterCrashSteps;

namespace {

class JournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(u"T.cds"_s);
        Table(crashFields()).saveToFile(path);
    }

    std::shared_ptr<Table> open()
    {
        auto t = std::make_shared<Table>();
        t->loadFromFile(path);
        t->setJournaled(true);
        return t;
    }

    static void steps(const std::shared_ptr<Table>& t, int from, int to)
    {
        Cursor c(t);
        c.setIndexFieldNames(u"ID"_s);
        for (int k = from; k <= to; ++k)
            applyCrashStep(c, k);
    }

    // Fails unless the file (with its journal) holds exactly steps 1..k.
    void expectSteps(int k)
    {
        auto t = std::make_shared<Table>();
        t->loadFromFile(path);
        const std::map<int, int> expected = expectedAfterCrashSteps(k);
        std::map<int, int> actual;
        Cursor c(t);
        for (c.first(); !c.eof(); c.next()) {
            const int id = c.fieldByName(u"ID"_s).asInteger();
            actual[id] = c.fieldByName(u"Version"_s).asInteger();
            EXPECT_EQ(c.fieldByName(u"Payload"_s).asString(), test::crashPayload(id));
        }
        EXPECT_EQ(actual, expected);
    }

    QByteArray journalBytes() const
    {
        QFile f(Table::journalFileName(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void setJournalBytes(const QByteArray& bytes) const
    {
        QFile f(Table::journalFileName(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(JournalTest, FlushedChangesAreInTheFileAndASaveFoldsTheJournalIn)
{
    auto t = open();
    steps(t, 1, 40);
    EXPECT_TRUE(t->hasUnflushedChanges());
    t->flushJournal();
    EXPECT_FALSE(t->hasUnflushedChanges());
    EXPECT_TRUE(QFile::exists(Table::journalFileName(path)));
    expectSteps(40);

    // Emptying the table and adding again is replayed in order too.
    Cursor(t).table()->emptyDataSet();
    steps(t, 1, 12);
    t->flushJournal();
    expectSteps(12);

    t->saveToFile(path);
    EXPECT_FALSE(QFile::exists(Table::journalFileName(path)));
    EXPECT_EQ(t->journalSize(), 0);
    expectSteps(12);

    // Journaling goes on against the saved file.
    steps(t, 13, 30);
    t->flushJournal();
    expectSteps(30);
}

TEST_F(JournalTest, ATornLastWriteIsDroppedAndTheJournalGoesOn)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    const qint64 good = t->journalSize();
    steps(t, 11, 20);
    t->flushJournal();
    // The file goes on with zeros written ahead; the frames end here.
    const QByteArray full = journalBytes().left(t->journalSize());
    t.reset();

    // Cases of a write cut short: the frame partly there, its header partly
    // there, or the file extended with zeros that never got their data.
    const QList<QByteArray> torn = { full.left(full.size() - 5), full.left(good + 7),
        full.left(good) + QByteArray(full.size() - good, '\0') };
    for (const QByteArray& bytes : torn) {
        setJournalBytes(bytes);
        expectSteps(10);
    }

    // Writing resumes after the last good frame.
    auto again = open();
    steps(again, 11, 25);
    again->flushJournal();
    expectSteps(25);
}

TEST_F(JournalTest, ABatchOfRecordsIsReplayedWholeOrNotAtAll)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    const qint64 good = t->journalSize();
    std::vector<std::vector<QVariant>> rows;
    for (int id = 101; id <= 140; ++id)
        rows.push_back({ id, test::crashPayload(id), 0 });
    Cursor(t).appendRecords(rows);
    t->flushJournal();
    const QByteArray full = journalBytes().left(t->journalSize());
    t.reset();

    auto reloaded = std::make_shared<Table>();
    reloaded->loadFromFile(path);
    EXPECT_EQ(reloaded->recordCount(), int(expectedAfterCrashSteps(10).size()) + 40);
    Cursor c(reloaded);
    c.setIndexFieldNames(u"ID"_s);
    for (int id = 101; id <= 140; ++id) {
        ASSERT_TRUE(c.findKey({ id })) << id;
        EXPECT_EQ(c.fieldByName(u"Payload"_s).asString(), test::crashPayload(id));
    }
    reloaded.reset();

    // The batch's write cut short (the file ends inside it, or its second
    // half is still the zeros written ahead): the earlier changes stay, none
    // of the batch.
    const qint64 half = good + (full.size() - good) / 2;
    const QList<QByteArray> torn
        = { full.left(full.size() - 5), full.left(good + 7), full.left(half) + QByteArray(full.size() - half, '\0') };
    for (const QByteArray& bytes : torn) {
        setJournalBytes(bytes);
        expectSteps(10);
    }
}

TEST_F(JournalTest, DamageBeforeLaterChangesIsAnErrorNamingTheJournal)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    steps(t, 11, 20);
    t->flushJournal();
    t.reset();
    QByteArray bytes = journalBytes();
    bytes[100] = char(bytes[100] ^ 0x55);
    setJournalBytes(bytes);

    Table reader;
    try {
        reader.loadFromFile(path);
        FAIL() << "a damaged journal loaded";
    } catch (const LoadError& e) {
        EXPECT_TRUE(e.message().contains(u"T.cds.journal"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"damaged"_s)) << e.message().toStdString();
    }
}

// A last frame that is whole (its header and length fit the file) but fails
// its check was written and reported durable, then damaged: refused like a
// damaged middle frame, and the journal left as it is. A last frame that
// runs into the zeros written ahead is torn: dropped, and a copy of it kept
// when journaling goes on and cuts it off.
TEST_F(JournalTest, ADamagedLastFrameIsRefusedAndATornOneIsKeptAsACopy)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    const qint64 good = t->journalSize();
    steps(t, 11, 20);
    t->flushJournal();
    const qint64 end = t->journalSize();
    t.reset();
    const QByteArray full = journalBytes();
    ASSERT_GT(end - good, 600); // the last frame spans more than one disk sector

    for (const qint64 at : { good + 40, end - 30, end - 2 }) {
        SCOPED_TRACE(at);
        QByteArray damaged = full;
        damaged[at] = char(damaged[at] ^ 0x10);
        setJournalBytes(damaged);
        Table reader;
        try {
            reader.loadFromFile(path);
            FAIL() << "a damaged last frame loaded";
        } catch (const LoadError& e) {
            EXPECT_TRUE(e.message().contains(u"T.cds.journal"_s)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u"damaged"_s)) << e.message().toStdString();
        }
        EXPECT_EQ(journalBytes(), damaged);
    }

    // Torn: the end of the last frame never left the zeros written ahead.
    QByteArray torn = full;
    const qint64 cutAt = good + 200;
    std::fill(torn.begin() + cutAt, torn.begin() + end, '\0');
    setJournalBytes(torn);
    expectSteps(10);
    auto again = open();
    steps(again, 11, 25);
    again->flushJournal();
    expectSteps(25);
    const QStringList copies = QDir(dir.path()).entryList({ u"T.cds.journal.cut-*"_s }, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    QFile copy(dir.filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith(full.mid(good, cutAt - good)));
}

// A journal belongs to the saved version of its table, not to where that file
// lies: a copy of the folder, a restored backup or a touched file keeps it.
TEST_F(JournalTest, AJournalFollowsItsTableWhenCopiedOrTouched)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    t.reset();

    // Touched: a new modification time.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime));
    }
    expectSteps(10);

    // Copied elsewhere (a new inode and time), and journaling goes on there.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString copied = other.filePath(u"T.cds"_s);
    ASSERT_TRUE(QFile::copy(path, copied));
    ASSERT_TRUE(QFile::copy(Table::journalFileName(path), Table::journalFileName(copied)));
    path = copied;
    expectSteps(10);
    auto c = open();
    steps(c, 11, 15);
    c->flushJournal();
    c.reset();
    expectSteps(15);

    // A file without a saved identity (written by another program) is saved
    // whole once, and then journaled.
    {
        auto plain = open();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(plain->saveToData());
    }
    QFile::remove(Table::journalFileName(path));
    auto p = open();
    steps(p, 16, 20);
    p->flushJournal();
    steps(p, 21, 22);
    p->flushJournal();
    EXPECT_TRUE(QFile::exists(Table::journalFileName(path)));
    p.reset();
    expectSteps(22);
}

// Stamping one field of many records (a delivery time, a status) journals
// that field alone, in one frame at the next flush, and replays exactly.
TEST_F(JournalTest, AFieldSetOnManyRecordsIsJournaledAlone)
{
    auto t = open();
    steps(t, 1, 60);
    t->flushJournal();
    const qint64 before = t->journalSize();
    QList<QVariant> keys;
    for (int id = 10; id <= 50; id += 2)
        keys.append(id);
    keys.append(9999); // no such record
    std::map<int, int> expected = expectedAfterCrashSteps(60);
    const int present = int(std::count_if(
        keys.begin(), keys.end(), [&](const QVariant& k) { return expected.count(k.toInt()) > 0; }));
    EXPECT_EQ(t->setFieldByKeys(u"ID"_s, keys, u"Version"_s, 777), present);
    t->flushJournal();
    // About 20 bytes a record, far below the records' payloads.
    EXPECT_LT(t->journalSize() - before, present * 40);
    t.reset();

    auto reloaded = std::make_shared<Table>();
    reloaded->loadFromFile(path);
    for (const QVariant& key : keys) {
        if (expected.count(key.toInt()))
            expected[key.toInt()] = 777;
    }
    std::map<int, int> actual;
    Cursor c(reloaded);
    for (c.first(); !c.eof(); c.next()) {
        actual[c.fieldByName(u"ID"_s).asInteger()] = c.fieldByName(u"Version"_s).asInteger();
        EXPECT_EQ(c.fieldByName(u"Payload"_s).asString(), test::crashPayload(c.fieldByName(u"ID"_s).asInteger()));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_THROW(reloaded->setFieldByKeys(u"ID"_s, keys, u"NoSuchField"_s, 1), DataSetError);
}

// The zeros written ahead of the frames are written once per step of the
// file, not again with every flush: a small change costs the disk its own bytes.
TEST_F(JournalTest, ASmallChangeWritesItsOwnBytesNotTheZerosAhead)
{
    const auto bytesWritten = [] {
        QFile io(u"/proc/self/io"_s);
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("wchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(-1);
    };
    auto t = open();
    steps(t, 1, 1);
    t->flushJournal(); // opens the journal and writes zeros ahead
    const qint64 journalBefore = t->journalSize();
    const qint64 before = bytesWritten();
    if (before < 0)
        GTEST_SKIP() << "this system does not count the bytes a process writes";
    for (int k = 2; k <= 50; ++k) {
        steps(t, k, k);
        t->flushJournal();
    }
    const qint64 frames = t->journalSize() - journalBefore;
    // At most one more step of zeros (256 KB) when the frames cross into it.
    EXPECT_LE(bytesWritten() - before, frames + (qint64(256) << 10));
    expectSteps(50);
}

// Changes that outgrow the table file before they are flushed (an import)
// are saved with the table at the flush instead of journaled.
TEST_F(JournalTest, ChangesThatOutgrowTheTableAreSavedWithIt)
{
    auto t = open();
    steps(t, 1, 3000);
    EXPECT_TRUE(t->hasUnflushedChanges());
    t->flushJournal();
    EXPECT_FALSE(t->hasUnflushedChanges());
    EXPECT_FALSE(QFile::exists(Table::journalFileName(path)));
    expectSteps(3000);
    // Small changes after it are journaled again.
    steps(t, 3001, 3010);
    t->flushJournal();
    EXPECT_GT(t->journalSize(), 0);
    expectSteps(3010);
}

TEST_F(JournalTest, AJournalOfAnotherVersionOfTheFileIsRefused)
{
    auto t = open();
    steps(t, 1, 10);
    t->flushJournal();
    const QByteArray journal = journalBytes();
    t->saveToFile(path);
    t.reset();
    setJournalBytes(journal); // as if the file had been replaced by hand

    Table reader;
    EXPECT_THROW(reader.loadFromFile(path), LoadError);
}

TEST_F(JournalTest, TemporaryFilesOfAKilledSaveAreRemovedByTheNextSave)
{
    const QString ours = path + u".cvsave-Ab3xY9"_s;
    const QList<QString> others
        = { path + u".cvsave-toolong1"_s, path + u".backup"_s, dir.filePath(u"U.cds.cvsave-Ab3xY9"_s) };
    for (const QString& name : QList<QString> { ours } + others) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over");
    }
    auto t = open();
    t->saveToFile(path);
    EXPECT_FALSE(QFile::exists(ours));
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
}

TEST_F(JournalTest, AGrownJournalIsFoldedInTheBackground)
{
    auto t = open();
    // About 1.5 MB of changes, flushed in batches as the data module does.
    for (int k = 1; k <= 6000; k += 200) {
        steps(t, k, k + 199);
        t->flushJournal();
    }
    t->waitForFold();
    EXPECT_LT(t->journalSize(), qint64(1) << 20);
    steps(t, 6001, 6100);
    t->flushJournal();
    expectSteps(6100);
    EXPECT_EQ(QDir(dir.path()).entryList({ u"*.cvsave-*"_s }, QDir::Files).size(), 0);
}

// The child process applies steps and flushes until it is killed with
// SIGKILL at a random moment; each time, the file must load and hold every
// step the child reported durable.
TEST_F(JournalTest, KilledAtRandomMomentsNothingDurableIsLost)
{
    QRandomGenerator random(20261216);
    int durable = 0;
    for (int round = 0; round < 30; ++round) {
        QProcess child;
        child.setProgram(QStringLiteral(CRASH_CHILD_PATH));
        child.setArguments({ path });
        child.start();
        ASSERT_TRUE(child.waitForStarted(30000));
        // Wait for the first report, then let it work a little longer.
        QByteArray out;
        while (!out.contains('\n') && child.state() == QProcess::Running) {
            child.waitForReadyRead(30000);
            out += child.readAllStandardOutput();
        }
        QThread::usleep(random.bounded(1000, 40000));
        child.kill();
        child.waitForFinished(30000);
        out += child.readAllStandardOutput();
        ASSERT_TRUE(child.exitStatus() == QProcess::CrashExit)
            << "round " << round << ": " << child.readAllStandardError().toStdString();

        const QList<QByteArray> lines = out.left(out.lastIndexOf('\n')).split('\n');
        const int reported = lines.last().toInt();
        ASSERT_GE(reported, durable);
        durable = reported;

        auto t = std::make_shared<Table>();
        ASSERT_NO_THROW(t->loadFromFile(path)) << "round " << round;
        Cursor c(t);
        c.setIndexFieldNames(u"ID"_s);
        c.last();
        const int k = c.isEmpty() ? 0 : c.fieldByName(u"ID"_s).asInteger();
        ASSERT_GE(k, durable) << "round " << round;
        expectSteps(k);
        if (HasFailure())
            return;
    }
    // A normal save afterwards leaves only the table file.
    // (A kill in the middle of a write may have left the copy of a torn end.)
    auto t = open();
    t->saveToFile(path);
    QStringList files = QDir(dir.path()).entryList(QDir::Files);
    files.removeIf([](const QString& name) { return name.startsWith(u"T.cds.journal.cut-"_s); });
    EXPECT_EQ(files, QStringList { u"T.cds"_s });
}

} // namespace
