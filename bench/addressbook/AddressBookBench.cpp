// The address book and the sent-messages view on real-sized data:
//  1. importing a 100,000-line comma-separated file into the contacts, written
//     to disk at the end, against SQLite inserting the same rows (the file read
//     and split the same way) in one transaction through a prepared statement;
//  2. opening the contacts editor and the sent-messages view over 100,000
//     contacts and 1,000,000 sent messages, against the same windows over
//     empty tables, the two sides in turns. The headline is the first opening
//     after the files are read (what a user meets; each run reads both folders
//     afresh), the repeated openings beside it, both also in processor time
//     of the user-interface thread (which the machine's load leaves out);
//     and the stalls of the user-interface thread while each window
//     stays open for 300 ms after it showed (the grid's rows handed out in
//     steps): the 99th percentile of the gaps of a 4 ms timer, held to 16 ms,
//     with the same over empty tables beside it (what the load alone gives);
//  3. applying 10,000 status updates to the 1,000,000-message log, written to
//     disk, against SQLite updating the same rows by primary key in one
//     transaction; and the longest stall of the user-interface thread while
//     it runs (a 5 ms timer that measures the gaps between its ticks).
// The SQLite side is tuned as a skilled user would: one transaction, prepared
// statements reused with reset, page cache of 64 MB, rollback journal with
// synchronous=FULL so that the commit is as durable as our write.
//
//   addressbook_bench [--json] [--runs N] [--only import|open|updates]
#include "client/addressbook/CsvImport.h"
#include "client/addressbook/TfrmContacts.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/status/TfrmSentMessages.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"
#include "platform/ui/DialogScript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <time.h>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::Table;

namespace {

constexpr int kCsvLines = 100000;
constexpr int kContacts = 100000;
constexpr int kMessages = 1000000;
constexpr int kUpdates = 10000;

struct Row
{
    QString measure;
    double ours;
    double reference;
    QString unit;
    QString note;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

TAddressBookHost host()
{
    TAddressBookHost h;
    h.GetCustomFieldCaptions = [] { return std::array<QString, 3> { u"Custom 1"_s, u"Custom 2"_s, u"Custom 3"_s }; };
    h.GetLocaleCountryCode = [] { return u"44"_s; };
    return h;
}

void writeCsv(const QString& path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray text;
    for (int i = 0; i < kCsvLines; ++i) {
        text += "Mr,Forename" + QByteArray::number(i) + ",Surname" + QByteArray::number((i * 7919) % kCsvLines)
            + ",44,07700" + QByteArray::number(100000 + i) + ",one,two,three,\r\n";
    }
    out.write(text);
}

void check(int rc, sqlite3* db, int want = SQLITE_OK)
{
    if (rc != want)
        qFatal("sqlite: %s", sqlite3_errmsg(db));
}

sqlite3* openSqlite(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db);
    check(sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA cache_size=-65536;", nullptr,
              nullptr, nullptr),
        db);
    return db;
}

// ---- 1. CSV import -------------------------------------------------------------------

// Total; the file is written when the import's bulk update ends (second: a check that nothing was left).
std::pair<double, double> importOurs(const QString& csv)
{
    QTemporaryDir dir;
    CreateMissingDataFiles(dir.path());
    TDM dm(dir.path());
    dm.DataModuleCreate();
    TfrmContacts window(dm, host());
    double writeMs = 0;
    const double total = timeMs([&] {
        window.ImportCsvFile(csv);
        writeMs = timeMs([&] { dm.SaveChanges(); });
    });
    return { total, writeMs };
}

double importSqlite(const QString& csv)
{
    QTemporaryDir dir;
    sqlite3* db = openSqlite(dir.filePath(u"contacts.db"_s));
    check(sqlite3_exec(db,
              "CREATE TABLE Contact (ContactID INTEGER PRIMARY KEY, Title TEXT, Forename TEXT, Surname TEXT, "
              "Country TEXT, Cell TEXT, Custom1 TEXT, Custom2 TEXT, Custom3 TEXT)",
              nullptr, nullptr, nullptr),
        db);
    const double ms = timeMs([&] {
        // The same reader and comma-separated parser as ours.
        TTextLineReader in(csv);
        sqlite3_stmt* insert = nullptr;
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        check(sqlite3_prepare_v2(db, "INSERT INTO Contact VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr), db);
        int id = 0;
        QString line;
        QStringList fields;
        while (in.readLine(line)) {
            fields.clear();
            ParseCsvLine(line, fields);
            sqlite3_bind_int(insert, 1, ++id);
            for (int f = 0; f < 8; ++f) {
                const QByteArray value = f + 1 < fields.size() ? fields[f].toUtf8() : QByteArray();
                sqlite3_bind_text(insert, f + 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
            }
            check(sqlite3_step(insert), db, SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    });
    sqlite3_close(db);
    return ms;
}

// ---- Data folders --------------------------------------------------------------------

void writeBigFolder(const QString& folder)
{
    CreateMissingDataFiles(folder);
    std::mt19937 rng(4711);
    {
        const auto layout = DataFileLayout(u"Contact.cds"_s);
        auto table = std::make_shared<Table>(layout->fields);
        Cursor c(table);
        for (int i = 1; i <= kContacts; ++i) {
            c.append();
            c.field(0).setAsInteger(i);
            c.fieldByName(u"Forename"_s).setAsString(u"Forename"_s + QString::number(rng() % 5000));
            c.fieldByName(u"Surname"_s).setAsString(u"Surname"_s + QString::number(rng() % 20000));
            c.fieldByName(u"Country"_s).setAsString(u"44"_s);
            c.fieldByName(u"Cell"_s).setAsString(u"07700"_s + QString::number(100000 + i));
            c.post();
        }
        table->saveToFile(QDir(folder).filePath(u"Contact.cds"_s));
    }
    {
        const auto layout = DataFileLayout(u"SentMessage.cds"_s);
        auto table = std::make_shared<Table>(layout->fields);
        Cursor c(table);
        const QDateTime sent(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 1; i <= kMessages; ++i) {
            c.append();
            c.field(0).setAsInteger(i);
            c.fieldByName(u"Sender"_s).setAsString(u"Corvane"_s);
            c.fieldByName(u"RNumber"_s).setAsString(u"4477009"_s + QString::number(10000 + i % 90000));
            c.fieldByName(u"DTSent"_s).setAsDateTime(sent.addSecs(i));
            c.fieldByName(u"Msg"_s).setAsString(u"Your order "_s + QString::number(i) + u" is ready for collection."_s);
            c.fieldByName(u"MsgStatus"_s).setAsString(u"004"_s);
            c.post();
        }
        table->saveToFile(QDir(folder).filePath(u"SentMessage.cds"_s));
    }
}

// Late ticks of a 4 ms timer while the event loop runs for `ms`: the stalls.
void watchStalls(int ms, std::vector<double>& gaps)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(4);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(std::max(0.0, double(now - last) / 1e6 - 4));
        last = now;
    });
    ticker.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Processor time of the calling thread, in ms: unlike the elapsed time, it
// leaves out the time other programs had the processor.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Opening
{
    double ms = 0;
    double cpuMs = 0; // the user-interface thread's processor time
};

// Opening and closing both windows; with `watchMs`, each window then stays
// open that long (not counted) while its stalls are noted.
Opening openWindows(TDM& dm, int watchMs = 0, std::vector<double>* gaps = nullptr)
{
    Opening total;
    QElapsedTimer timer;
    double cpu = 0;
    const auto start = [&] {
        timer.start();
        cpu = threadCpuMs();
    };
    const auto stop = [&] {
        total.ms += double(timer.nsecsElapsed()) / 1e6;
        total.cpuMs += threadCpuMs() - cpu;
    };
    {
        start();
        TfrmContacts contacts(dm, host());
        contacts.show();
        QCoreApplication::processEvents();
        stop();
        if (watchMs > 0)
            watchStalls(watchMs, *gaps);
        start();
    }
    stop();
    {
        start();
        TfrmSentMessages view(dm);
        view.show();
        QCoreApplication::processEvents();
        stop();
        if (watchMs > 0)
            watchStalls(watchMs, *gaps);
        start();
    }
    stop();
    return total;
}

// A data module over `folder` with its tables read (the contacts and the log
// in the background, as at start-up) and every notice of their reading handled.
std::unique_ptr<TDM> loadedModule(const QString& folder)
{
    auto dm = std::make_unique<TDM>(folder);
    dm->DataModuleCreate();
    (void)dm->cdsContact();
    (void)dm->cdsSentMessage();
    QCoreApplication::processEvents();
    return dm;
}

double percentile99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(double(values.size()) * 0.99))];
}

// ---- 3. Status updates ---------------------------------------------------------------

std::vector<int> updateIds()
{
    std::mt19937 rng(99);
    std::vector<int> ids;
    ids.reserve(kUpdates);
    for (int i = 0; i < kUpdates; ++i)
        ids.push_back(1 + int(rng() % kMessages));
    return ids;
}

double updatesSqlite(const std::vector<int>& ids)
{
    QTemporaryDir dir;
    sqlite3* db = openSqlite(dir.filePath(u"log.db"_s));
    check(sqlite3_exec(db,
              "CREATE TABLE SentMessage (SentMessageID INTEGER PRIMARY KEY, Sender TEXT, RName TEXT, RNumber TEXT, "
              "DTSent REAL, Msg TEXT, MsgStatus TEXT, ErrorCode TEXT)",
              nullptr, nullptr, nullptr),
        db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    check(sqlite3_prepare_v2(db, "INSERT INTO SentMessage VALUES (?, 'Corvane', NULL, ?, ?, ?, '004', NULL)", -1,
              &insert, nullptr),
        db);
    for (int i = 1; i <= kMessages; ++i) {
        const QByteArray number = "4477009" + QByteArray::number(10000 + i % 90000);
        const QByteArray msg = "Your order " + QByteArray::number(i) + " is ready for collection.";
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 45292.0 + i / 86400.0);
        sqlite3_bind_text(insert, 4, msg.constData(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db, SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

    // WAL mode, its checkpoint kept off the timed path (run after it).
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr, nullptr, nullptr), db);
    const double ms = timeMs([&] {
        sqlite3_stmt* update = nullptr;
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        check(sqlite3_prepare_v2(db, "UPDATE SentMessage SET MsgStatus = ? WHERE SentMessageID = ?", -1, &update, nullptr),
            db);
        for (const int id : ids) {
            sqlite3_bind_text(update, 1, "002", 3, SQLITE_STATIC);
            sqlite3_bind_int(update, 2, id);
            check(sqlite3_step(update), db, SQLITE_DONE);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    });
    sqlite3_close(db);
    return ms;
}

struct UpdateFigures
{
    double ms = 0;
    double applyMs = 0; // in memory, before the write
    double stallMs = 0;
};

UpdateFigures updatesOurs(TDM& dm, const std::vector<int>& ids, const QString& status)
{
    TfrmSentMessages view(dm);
    view.show();
    QCoreApplication::processEvents();
    TStatusUpdateArray updates;
    for (const int id : ids) {
        auto update = std::make_unique<TStatusUpdate>();
        update->ID = id;
        update->Status = status;
        updates.Add(std::move(update));
    }
    // The gaps between the ticks of a 5 ms timer: the user-interface thread's stalls.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    UpdateFigures figures;
    clock.start();
    ticker.start();
    QCoreApplication::processEvents();
    figures.ms = timeMs([&] {
        {
            // Held open here so the in-memory part can be told from the write, which comes as it ends.
            TDM::BulkUpdate write(dm);
            figures.applyMs = timeMs([&] { view.ApplyStatusUpdates(&updates); });
        }
        // Durable: the data module writes the change from the event loop.
        while (dm.HasUnsavedChanges())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    figures.stallMs = double(longest) / 1e6;
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool json = args.contains(u"--json"_s);
    int runs = 3;
    if (const qsizetype at = args.indexOf(u"--runs"_s); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args[at + 1].toInt());
    QString only;
    if (const qsizetype at = args.indexOf(u"--only"_s); at >= 0 && at + 1 < args.size())
        only = args[at + 1]; // import, open or updates
    RegisterCVSMSLibrary();
    corvane::ui::DialogScript noDialogs;
    QList<Row> rows;

    QTemporaryDir work;
    const QString csv = work.filePath(u"contacts.csv"_s);
    if (only.isEmpty() || only == u"import"_s) {
        writeCsv(csv);
        std::vector<double> ours;
        std::vector<double> reference;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(importOurs(csv).first);
            reference.push_back(importSqlite(csv));
        }
        rows.append({ u"import 100,000-line CSV into the contacts, durable"_s, median(ours), median(reference),
            u"ms"_s, u"reference: SQLite fed by our line reader and CSV parser, one transaction, prepared INSERT (rollback journal, synchronous=FULL, 64 MB cache)"_s });

    }

    if (only != u"import"_s) {
        QTemporaryDir empty;
        CreateMissingDataFiles(empty.path());
        QTemporaryDir big;
        std::fprintf(stderr, "Writing %d contacts and %d sent messages...\n", kContacts, kMessages);
        writeBigFolder(big.path());
        std::vector<Opening> firstOurs;
        std::vector<Opening> firstReference;
        std::vector<Opening> ours;
        std::vector<Opening> reference;
        std::vector<double> gaps;
        std::vector<double> emptyGaps;
        if (only != u"updates"_s) {
            {
                // The first window of the process pays for fonts and styles, as
                // the main window and the login dialog have before a user opens these.
                const auto warm = loadedModule(empty.path());
                (void)openWindows(*warm);
            }
            // Each run reads both folders afresh: its first opening is the one a
            // user meets after start-up. Then repeated openings; the sides take
            // turns, and which goes first alternates from run to run.
            constexpr int kRepeats = 4;
            for (int run = 0; run < runs; ++run) {
                const auto emptyDm = loadedModule(empty.path());
                const auto bigDm = loadedModule(big.path());
                for (int turn = 0; turn <= kRepeats; ++turn) {
                    const bool oursFirst = (run + turn) % 2 == 0;
                    Opening o;
                    Opening r;
                    if (!oursFirst)
                        r = openWindows(*emptyDm, 300, &emptyGaps);
                    o = openWindows(*bigDm, 300, &gaps);
                    if (oursFirst)
                        r = openWindows(*emptyDm, 300, &emptyGaps);
                    (turn == 0 ? firstOurs : ours).push_back(o);
                    (turn == 0 ? firstReference : reference).push_back(r);
                }
            }
        }
        if (!firstOurs.empty()) {
            const auto wall = [](const std::vector<Opening>& v) {
                std::vector<double> out;
                for (const Opening& o : v)
                    out.push_back(o.ms);
                return median(out);
            };
            const auto cpu = [](const std::vector<Opening>& v) {
                std::vector<double> out;
                for (const Opening& o : v)
                    out.push_back(o.cpuMs);
                return median(out);
            };
            // The first opening after the files are read is what a user meets.
            rows.append({ u"open contacts editor + sent-messages view, 100,000 contacts / 1,000,000 messages, first opening"_s,
                wall(firstOurs), wall(firstReference), u"ms"_s,
                u"reference: the first opening of the same windows over empty tables, each side's files read afresh every run (target at most 1.5)"_s });
            rows.append({ u"  the same, repeated openings"_s, wall(ours), wall(reference), u"ms"_s,
                u"reference: repeated openings over empty tables (target at most 1.2)"_s });
            rows.append({ u"  first opening, processor time of the user-interface thread"_s, cpu(firstOurs),
                cpu(firstReference), u"ms"_s,
                u"reference: as above; the elapsed time less what other programs took (the load)"_s });
            rows.append({ u"  repeated openings, processor time of the user-interface thread"_s, cpu(ours), cpu(reference),
                u"ms"_s, u"reference: as above"_s });
            rows.append({ u"  UI-thread stall while the windows are open, 99th percentile"_s, percentile99(gaps), 16.0,
                u"ms"_s, u"reference: one 16 ms frame; the gaps of a 4 ms timer during 300 ms after each showed"_s });
            rows.append({ u"  the same over empty tables (what the load alone gives)"_s, percentile99(emptyGaps), 16.0,
                u"ms"_s, u"reference: one 16 ms frame"_s });
        }

        const auto bigModule = loadedModule(big.path());
        TDM& bigDm = *bigModule;

        const std::vector<int> ids = updateIds();
        std::vector<double> oursUpdates;
        std::vector<double> stalls;
        std::vector<double> applied;
        std::vector<double> sqliteUpdates;
        for (int run = 0; only != u"open"_s && run < runs; ++run) {
            const UpdateFigures figures = updatesOurs(bigDm, ids, run % 2 ? u"003"_s : u"002"_s);
            oursUpdates.push_back(figures.ms);
            stalls.push_back(figures.stallMs);
            applied.push_back(figures.applyMs);
            sqliteUpdates.push_back(updatesSqlite(ids));
        }
        if (!oursUpdates.empty()) {
            rows.append({ u"apply 10,000 status updates to a 1,000,000-record log, durable"_s, median(oursUpdates),
                median(sqliteUpdates), u"ms"_s, u"reference: SQLite, one transaction, prepared UPDATE by primary key (WAL, checkpoint after the timed part, synchronous=FULL, 64 MB cache)"_s });
            rows.append({ u"  of which in memory (before the log file is written)"_s, median(applied),
                median(sqliteUpdates), u"ms"_s, u"reference: as above"_s });
            rows.append({ u"longest user-interface stall while applying them"_s, median(stalls), 100.0, u"ms"_s,
                u"reference: the 100 ms limit"_s });
        }
    }

    if (json) {
        std::printf("[\n");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            std::printf("  {\"measure\": \"%s\", \"ours\": %.2f, \"reference\": %.2f, \"ratio\": %.3f, \"unit\": \"%s\"}%s\n",
                qPrintable(r.measure), r.ours, r.reference, r.ours / r.reference, qPrintable(r.unit),
                i + 1 < rows.size() ? "," : "");
        }
        std::printf("]\n");
        return 0;
    }
    std::printf("%-88s %10s %10s %7s\n", "measure", "ours", "reference", "ratio");
    for (const Row& r : rows) {
        std::printf("%-88s %8.1f %s %8.1f %s %7.2f\n", qPrintable(r.measure), r.ours, qPrintable(r.unit),
            r.reference, qPrintable(r.unit), r.ours / r.reference);
        std::printf("    (%s)\n", qPrintable(r.note));
    }
    std::printf("Medians of %d runs (window openings: each run's first, and 4 repeated ones per run), the two sides in turns.\n",
        runs);
    return 0;
}
