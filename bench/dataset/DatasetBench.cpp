// Dataset engine against SQLite (the library, in-process) on the same rows:
// 100,000 generated contacts and 1,000,000 sent messages. Prints, for each
// measure, our figure, SQLite's and the ratio ours/SQLite (target: at most 1.0),
// then the peak resident memory of the loaded tables against their file size
// (target: at most 2.0).
//
//   dataset_bench [--ansi] [work folder]   (default: a temporary folder, removed afterwards)
//
// The generated data hold a few names and messages in other scripts (Greek,
// Cyrillic, Chinese, Arabic, emoji), so those columns are stored as wide text;
// --ansi leaves them out, so every text column stays 8-bit.
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;

namespace {

constexpr int kContacts = 100000;
constexpr int kMessages = 1000000;
constexpr int kSearches = 100000;
constexpr int kRuns = 3;
bool ansiOnly = false;

// ---------------------------------------------------------------- data

const char* const kForenames[] = {
    "John", "Mary", "Sipho", "Thandi", "Pieter", "Annelie", "Mohammed", "Fatima", "David", "Sarah", "Lerato",
    "Johan", "Zoë", "José", "Chloé", "Kagiso", "Naledi", "Michael", "Jennifer", "Themba", "Ayanda", "Riaan",
    "Liezl", "Peter", "Susan", "Ahmed", "Aisha", "Wei", "Priya", "Rajesh", "Olga", "Dmitri", "Anna", "Lars",
    "Ingrid", "François", "Hélène", "Jürgen", "Søren", "Björn", "Emma", "Liam", "Noah", "Olivia", "Lwazi",
    "Nomvula", "Bongani", "Zanele", "Tshepo", "Palesa", "Karabo", "Neo", "Jacques", "Elsabé", "Marius",
};
const char* const kSurnames[] = {
    "Smith", "Naidoo", "van der Merwe", "Botha", "Nkosi", "Dlamini", "Pretorius", "Mokoena", "Khumalo", "Ndlovu",
    "Venter", "du Plessis", "Jacobs", "Williams", "Johnson", "Brown", "Jones", "Müller", "García", "Fernández",
    "O'Brien", "MacDonald", "Øster", "Ångström", "Nel", "Steyn", "Coetzee", "Kruger", "Govender", "Pillay",
    "Mthembu", "Zulu", "Mahlangu", "Sithole", "Mabaso", "Adams", "Baker", "Carter", "Dube", "Erasmus",
    "Fourie", "Gumede", "Hendricks", "Ismail", "Joubert", "Kekana", "Louw", "Marais", "Ngcobo", "Olivier",
    "Petersen", "Quinn", "Roux", "Swart", "Taljaard", "Uys", "Vermeulen", "Wessels", "Xaba", "Yende", "Zwane",
};
// A few names outside Windows-1252: such a column is stored as wide text.
const char* const kOtherScripts[] = {"Παπαδόπουλος", "Иванова", "王", "أحمد"};
const char* const kTitles[] = {"Mr", "Mrs", "Ms", "Dr", "Prof", ""};
const char* const kCountries[] = {"27", "27", "27", "27", "44", "1", "49", "61", "264", "267"};
const char* const kWords[] = {
    "hi", "meeting", "tomorrow", "at", "the", "office", "please", "call", "me", "back", "your", "order", "is",
    "ready", "for", "collection", "reminder", "appointment", "on", "Monday", "thanks", "see", "you", "soon",
    "payment", "received", "balance", "account", "delivery", "today", "between", "and", "pm", "confirm",
    "reply", "YES", "to", "Friday", "invoice", "number", "due", "happy", "birthday", "from", "all", "of", "us",
};

QString pick(std::mt19937& rng, const char* const* list, size_t n)
{
    return QString::fromUtf8(list[rng() % n]);
}

template<size_t N>
QString pick(std::mt19937& rng, const char* const (&list)[N])
{
    return pick(rng, list, N);
}

QString digits(std::mt19937& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + int(rng() % 10));
    return s;
}

std::shared_ptr<Table> makeContacts()
{
    auto table = std::make_shared<Table>(QList<FieldDef>{
        {u"ContactID"_s, FieldType::Integer},  {u"Title"_s, FieldType::String, 10},
        {u"Forename"_s, FieldType::String, 25}, {u"Surname"_s, FieldType::String, 35},
        {u"Country"_s, FieldType::String, 6},   {u"Cell"_s, FieldType::String, 16},
        {u"Custom1"_s, FieldType::String, 50},  {u"Custom2"_s, FieldType::String, 50},
        {u"Custom3"_s, FieldType::String, 50}});
    table->setLocaleId(2057);
    std::mt19937 rng(20240601);
    Cursor c(table);
    const int title = c.fieldIndex(u"Title"_s);
    const int fore = c.fieldIndex(u"Forename"_s);
    const int sur = c.fieldIndex(u"Surname"_s);
    for (int i = 1; i <= kContacts; ++i) {
        c.append();
        c.field(0).setAsInteger(i);
        const QString t = pick(rng, kTitles);
        if (!t.isEmpty())
            c.field(title).setAsString(t);
        c.field(fore).setAsString(pick(rng, kForenames));
        c.field(sur).setAsString(rng() % 500 == 0 && !ansiOnly ? pick(rng, kOtherScripts) : pick(rng, kSurnames));
        c.fieldByName(u"Country"_s).setAsString(pick(rng, kCountries));
        c.fieldByName(u"Cell"_s).setAsString(u"0"_s + digits(rng, 9));
        if (rng() % 4 == 0)
            c.fieldByName(u"Custom1"_s).setAsString(rng() % 2 ? u"Work"_s : u"Family"_s);
        if (rng() % 10 == 0)
            c.fieldByName(u"Custom2"_s).setAsString(u"Member since "_s + QString::number(1990 + rng() % 30));
        c.post();
    }
    return table;
}

std::shared_ptr<Table> makeMessages()
{
    auto table = std::make_shared<Table>(QList<FieldDef>{
        {u"SentMessageID"_s, FieldType::Integer}, {u"Sender"_s, FieldType::String, 16},
        {u"RName"_s, FieldType::String, 60},      {u"RNumber"_s, FieldType::String, 16},
        {u"DTSent"_s, FieldType::DateTime},       {u"Msg"_s, FieldType::String, 640},
        {u"MsgStatus"_s, FieldType::String, 3},   {u"ErrorCode"_s, FieldType::String, 3}});
    table->setLocaleId(2057);
    std::mt19937 rng(19880503);
    Cursor c(table);
    const QString senders[] = {u"Corvane"_s, u"0821234567"_s, u"MyShop"_s, u"Dr Botha"_s};
    const QString statuses[] = {u"004"_s, u"004"_s, u"004"_s, u"003"_s, u"001"_s, u"005"_s, u"999"_s};
    QDateTime when(QDate(2006, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 1; i <= kMessages; ++i) {
        c.append();
        c.field(0).setAsInteger(i);
        c.field(1).setAsString(senders[rng() % 4]);
        c.field(3).setAsString(pick(rng, kCountries) + digits(rng, 9));
        when = when.addSecs(qint64(rng() % 600));
        c.field(4).setAsDateTime(when);
        QString msg;
        const int words = 4 + int(rng() % 30);
        for (int w = 0; w < words; ++w)
            msg += (w ? u" "_s : QString()) + pick(rng, kWords);
        if (rng() % 500 == 0 && !ansiOnly)
            msg += u" \U0001F600"_s; // an emoji now and then
        msg += u". Sent by Corvane"_s;
        c.field(5).setAsString(msg);
        if (rng() % 10)
            c.field(6).setAsString(statuses[rng() % 7]);
        c.post();
    }
    return table;
}

// ---------------------------------------------------------------- SQLite

void check(int rc, sqlite3* db, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

sqlite3* openDb(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    return db;
}

// Inserts every record of `table` into a new SQLite table of the same fields, in one transaction.
void insertAll(sqlite3* db, const std::shared_ptr<Table>& table, const char* name, const char* key,
               const char* index)
{
    Cursor c(table);
    QString create = u"CREATE TABLE %1 ("_s.arg(QLatin1String(name));
    QString insert = u"INSERT INTO %1 VALUES ("_s.arg(QLatin1String(name));
    for (int f = 0; f < c.fieldCount(); ++f) {
        const FieldDef def = c.field(f).def();
        create += (f ? u", "_s : QString()) + def.name
                  + (def.name == QLatin1String(key) ? u" INTEGER PRIMARY KEY"_s
                     : def.type == FieldType::DateTime ? u" REAL"_s
                                                       : u" TEXT"_s);
        insert += f ? u", ?"_s : u"?"_s;
    }
    exec(db, (create + u")"_s).toUtf8().constData());
    if (index)
        exec(db, index);
    exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, (insert + u")"_s).toUtf8().constData(), -1, &st, nullptr), db, "prepare");
    std::vector<QByteArray> texts(size_t(c.fieldCount()));
    for (c.first(); !c.eof(); c.next()) {
        for (int f = 0; f < c.fieldCount(); ++f) {
            const Field field = c.field(f);
            if (field.isNull()) {
                sqlite3_bind_null(st, f + 1);
            } else if (field.dataType() == FieldType::Integer) {
                sqlite3_bind_int(st, f + 1, field.asInteger());
            } else if (field.dataType() == FieldType::DateTime) {
                sqlite3_bind_double(st, f + 1, double(field.asDateTime().toMSecsSinceEpoch()));
            } else {
                texts[size_t(f)] = field.asString().toUtf8();
                sqlite3_bind_text(st, f + 1, texts[size_t(f)].constData(), int(texts[size_t(f)].size()),
                                  SQLITE_STATIC);
            }
        }
        check(sqlite3_step(st), db, "insert");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
}

// Steps through a query reading every column, as a caller that takes the rows would.
size_t selectAll(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    size_t bytes = 0;
    const int cols = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                bytes += size_t(sqlite3_column_bytes(st, i)) + (sqlite3_column_text(st, i) ? 1 : 0);
            else
                bytes += size_t(sqlite3_column_int64(st, i) & 1);
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

// ---------------------------------------------------------------- timing

double bestOf(const std::function<void()>& work)
{
    work(); // warm-up: the page cache is warm for both sides
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - start;
        best = std::min(best, ms.count());
    }
    return best;
}

bool allMet = true;

void report(const char* measure, double ours, double theirs, const char* unit)
{
    const double ratio = ours / theirs;
    allMet = allMet && ratio <= 1.0;
    std::printf("%-52s %12.1f %12.1f %8.2f %s\n", measure, ours, theirs, ratio, unit);
    std::fflush(stdout);
}

long statusKb(const char* key)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Run in a fresh process: loads both files and prints the growth of the peak
// resident memory in kB.
int memoryProbe(const QString& contacts, const QString& messages)
{
    const long before = statusKb("VmRSS:");
    auto c = std::make_shared<Table>();
    c->loadFromFile(contacts);
    auto m = std::make_shared<Table>();
    m->loadFromFile(messages);
    Cursor byId(m);
    byId.setIndexFieldNames(u"SentMessageID"_s);
    Cursor bySurname(c);
    bySurname.setIndexFieldNames(u"Surname"_s);
    const long peak = statusKb("VmHWM:");
    std::printf("%ld %ld\n", peak - before, statusKb("VmRSS:") - before);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--memory-probe"_s)
        return memoryProbe(args[2], args[3]);

    QStringList rest = args.mid(1);
    ansiOnly = rest.removeAll(u"--ansi"_s) > 0;
    QTemporaryDir temp;
    const QString dir = !rest.isEmpty() ? rest[0] : temp.path();
    QDir().mkpath(dir);
    const QString contactFile = dir + u"/Contact.cds"_s;
    const QString messageFile = dir + u"/SentMessage.cds"_s;
    const QString contactDb = dir + u"/contacts.sqlite"_s;
    const QString messageDb = dir + u"/messages.sqlite"_s;

    std::printf("Generating %d contacts and %d sent messages%s...\n", kContacts, kMessages,
                ansiOnly ? " (Windows-1252 text only)" : " (with some text in other scripts)");
    std::fflush(stdout);
    {
        auto contacts = makeContacts();
        contacts->saveToFile(contactFile);
        QFile::remove(contactDb);
        sqlite3* db = openDb(contactDb);
        insertAll(db, contacts, "Contact", "ContactID", "CREATE INDEX ContactSurname ON Contact(Surname)");
        sqlite3_close(db);
    }
    {
        auto messages = makeMessages();
        messages->saveToFile(messageFile);
        QFile::remove(messageDb);
        sqlite3* db = openDb(messageDb);
        insertAll(db, messages, "SentMessage", "SentMessageID", nullptr);
        sqlite3_close(db);
    }
    const qint64 contactBytes = QFileInfo(contactFile).size();
    const qint64 messageBytes = QFileInfo(messageFile).size();
    std::printf("Contact.cds %.1f MB, SentMessage.cds %.1f MB; SQLite files %.1f MB and %.1f MB\n\n",
                contactBytes / 1048576.0, messageBytes / 1048576.0, QFileInfo(contactDb).size() / 1048576.0,
                QFileInfo(messageDb).size() / 1048576.0);
    std::printf("%-52s %12s %12s %8s\n", "measure (best of 3 after a warm-up)", "ours", "SQLite", "ratio");

    // Load and order by Surname vs SELECT * ... ORDER BY Surname.
    std::shared_ptr<Table> contacts;
    const double loadOurs = bestOf([&] {
        contacts = std::make_shared<Table>();
        contacts->loadFromFile(contactFile);
        Cursor c(contacts);
        c.setIndexFieldNames(u"Surname"_s);
    });
    sqlite3* cdb = openDb(contactDb);
    const double loadSqlite = bestOf([&] { selectAll(cdb, "SELECT * FROM Contact ORDER BY Surname"); });
    report("load Contact.cds + order by Surname", loadOurs, loadSqlite, "ms");

    // Save vs inserting every row in one transaction.
    const QString saveFile = dir + u"/Contact-saved.cds"_s;
    const double saveOurs = bestOf([&] { contacts->saveToFile(saveFile); });
    const QString insertDb = dir + u"/insert.sqlite"_s;
    const double saveSqlite = bestOf([&] {
        QFile::remove(insertDb);
        sqlite3* db = openDb(insertDb);
        insertAll(db, contacts, "Contact", "ContactID", "CREATE INDEX ContactSurname ON Contact(Surname)");
        sqlite3_close(db);
    });
    report("save 100,000 contacts vs insert in one transaction", saveOurs, saveSqlite, "ms");

    // Point queries: locate by ContactID on a cursor ordered by Surname, nearest key on Surname.
    std::mt19937 rng(7);
    std::vector<int> ids(kSearches);
    for (int& id : ids)
        id = 1 + int(rng() % kContacts);
    std::vector<QString> prefixes(kSearches);
    std::vector<QByteArray> prefixesUtf8(kSearches);
    for (int i = 0; i < kSearches; ++i) {
        const QString s = QString::fromUtf8(kSurnames[rng() % std::size(kSurnames)]);
        prefixes[size_t(i)] = s.left(1 + int(rng() % 4));
        prefixesUtf8[size_t(i)] = prefixes[size_t(i)].toUtf8();
    }
    Cursor cur(contacts);
    cur.setIndexFieldNames(u"Surname"_s);
    size_t sink = 0;
    const double locateOurs = bestOf([&] {
        for (const int id : ids) {
            if (cur.locate(u"ContactID"_s, {id}))
                sink += size_t(cur.fieldByName(u"Surname"_s).asString().size());
        }
    });
    sqlite3_stmt* byId = nullptr;
    check(sqlite3_prepare_v2(cdb, "SELECT * FROM Contact WHERE ContactID = ?", -1, &byId, nullptr), cdb, "prepare");
    const double locateSqlite = bestOf([&] {
        for (const int id : ids) {
            sqlite3_bind_int(byId, 1, id);
            if (sqlite3_step(byId) == SQLITE_ROW)
                sink += size_t(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(byId, 3)),
                                                 sqlite3_column_bytes(byId, 3))
                                   .size());
            sqlite3_reset(byId);
        }
    });
    report("100,000 Locates by ContactID vs point queries", locateOurs, locateSqlite, "ms");

    const double nearestOurs = bestOf([&] {
        for (const QString& p : prefixes) {
            cur.findNearest({p});
            sink += size_t(cur.fieldByName(u"Surname"_s).asString().size());
        }
    });
    sqlite3_stmt* nearest = nullptr;
    check(sqlite3_prepare_v2(cdb, "SELECT * FROM Contact WHERE Surname >= ? ORDER BY Surname LIMIT 1", -1,
                             &nearest, nullptr),
          cdb, "prepare");
    const double nearestSqlite = bestOf([&] {
        for (const QByteArray& p : prefixesUtf8) {
            sqlite3_bind_text(nearest, 1, p.constData(), int(p.size()), SQLITE_STATIC);
            if (sqlite3_step(nearest) == SQLITE_ROW)
                sink += size_t(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(nearest, 3)),
                                                 sqlite3_column_bytes(nearest, 3))
                                   .size());
            sqlite3_reset(nearest);
        }
    });
    report("100,000 nearest-key searches on Surname vs queries", nearestOurs, nearestSqlite, "ms");
    sqlite3_finalize(byId);
    sqlite3_finalize(nearest);
    sqlite3_close(cdb);
    contacts.reset();

    // The 1,000,000-record log, ordered by its identity as the data module keeps it.
    const double messagesOurs = bestOf([&] {
        auto m = std::make_shared<Table>();
        m->loadFromFile(messageFile);
        Cursor c(m);
        c.setIndexFieldNames(u"SentMessageID"_s);
    });
    sqlite3* mdb = openDb(messageDb);
    const double messagesSqlite = bestOf([&] { sink += selectAll(mdb, "SELECT * FROM SentMessage ORDER BY SentMessageID"); });
    sqlite3_close(mdb);
    report("load SentMessage.cds (1,000,000 records)", messagesOurs, messagesSqlite, "ms");

    // Memory, measured in a fresh process so nothing of the above is counted.
    QProcess probe;
    probe.start(app.applicationFilePath(), {u"--memory-probe"_s, contactFile, messageFile});
    probe.waitForFinished(-1);
    const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
    const double peakMb = figures.value(0).toDouble() / 1024.0;
    const double fileMb = double(contactBytes + messageBytes) / 1048576.0;
    const double memRatio = peakMb / fileMb;
    std::printf("%-52s %12.1f %12.1f %8.2f MB (ours / file size, target <= 2.0)\n",
                "peak resident memory of both loaded tables", peakMb, fileMb, memRatio);
    std::printf("\n%s (checksum %zu)\n",
                allMet && memRatio <= 2.0 ? "Every target is met." : "A target is NOT met.", sink % 10);
    return 0;
}
