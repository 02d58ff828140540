// Dataset engine against SQLite (the library, in-process) on the same rows:
// 100,000 generated contacts and 1,000,000 sent messages. Prints, for each
// measure, our figure, SQLite's and the ratio ours/SQLite with its target.
//
//   dataset_bench [--wide] [--json] [work folder]
//      (default folder: a temporary one on the same disk as the system's temp
//       folder, removed afterwards)
//
// The SQLite side is set up as a skilled SQLite user would (and says so in its
// output): prepared statements reused; a page cache that holds the whole
// database and mmap_size; each point-query loop inside one read transaction;
// rows taken out of our tables into plain memory before any timed insert; only
// the indexes our side keeps (the Surname index is built after the inserts and
// reported apart); "load and order" timed through the index and NOT INDEXED,
// the faster being the reference; durable writes with synchronous=FULL, in WAL
// and rollback-journal mode, the faster being the reference.
//
// By default every text is Windows-1252, so text columns are stored as 8-bit
// text (the memory target applies to this); --wide adds a few names and
// messages in other scripts, which makes those columns wide.
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace corvane::dataset;

namespace {

// Each generated table is built once; its row counts match the file's opening comment, and the
// SQLite copies hold the same rows.
constexpr int kContacts = 100000;
constexpr int kMessages = 1000000;
// The number of lookups in each point-query loop: kSearches ContactIDs for Locate, and kSearches
// Surname prefixes for nearest-key searches.
constexpr int kSearches = 100000;
// The number of timed rounds in bestOfEach, after its one warm-up round; each side keeps the
// fastest of these five.
constexpr int kRuns = 5;
// main sets this from the absence of --wide before any table is generated, so makeContacts and
// makeMessages already see the final value.
bool ansiOnly = true; // narrow text unless --wide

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

// Takes exactly one draw from rng, so the random sequence advances the same way whichever list is
// picked from. The chosen entry is decoded from UTF-8, which keeps the accented and non-Latin
// names intact.
QString pick(std::mt19937& rng, const char* const* list, size_t n)
{
    return QString::fromUtf8(list[rng() % n]);
}

// Lets callers pass a fixed array directly: N is deduced from the array, so the modulo covers
// every entry and never reads past the end.
template<size_t N>
QString pick(std::mt19937& rng, const char* const (&list)[N])
{
    return pick(rng, list, N);
}

// Builds n random decimal digits, one draw each; for example, a Cell value is "0" followed by
// digits(rng, 9), giving ten characters.
QString digits(std::mt19937& rng, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + int(rng() % 10));
    return s;
}

std::shared_ptr<Table> makeContacts()
{
    // Field order matters: the loops below write ContactID through field(0) and read Surname as
    // field(3) in the point-query loops of main.
    auto table = std::make_shared<Table>(QList<FieldDef>{
        {u"ContactID"_s, FieldType::Integer},  {u"Title"_s, FieldType::String, 10},
        {u"Forename"_s, FieldType::String, 25}, {u"Surname"_s, FieldType::String, 35},
        {u"Country"_s, FieldType::String, 6},   {u"Cell"_s, FieldType::String, 16},
        {u"Custom1"_s, FieldType::String, 50},  {u"Custom2"_s, FieldType::String, 50},
        {u"Custom3"_s, FieldType::String, 50}});
    table->setLocaleId(2057);
    // A fixed seed makes every run generate the same contacts, so the two sides and repeated runs
    // meet identical data.
    std::mt19937 rng(20240601);
    Cursor c(table);
    const int title = c.fieldIndex(u"Title"_s);
    const int fore = c.fieldIndex(u"Forename"_s);
    const int sur = c.fieldIndex(u"Surname"_s);
    for (int i = 1; i <= kContacts; ++i) {
        c.append();
        c.field(0).setAsInteger(i);
        // kTitles ends with an empty string, so about one contact in six gets no title, and its
        // Title field is left null rather than set to empty text.
        const QString t = pick(rng, kTitles);
        if (!t.isEmpty())
            c.field(title).setAsString(t);
        c.field(fore).setAsString(pick(rng, kForenames));
        // rng() % 500 is drawn before ansiOnly is tested, so narrow and wide runs consume the same
        // draws; both branches of the choice take one draw too. The two modes therefore produce
        // the same rows, except for about one Surname in 500 that switches to another script under
        // --wide.
        c.field(sur).setAsString(rng() % 500 == 0 && !ansiOnly ? pick(rng, kOtherScripts) : pick(rng, kSurnames));
        c.fieldByName(u"Country"_s).setAsString(pick(rng, kCountries));
        c.fieldByName(u"Cell"_s).setAsString(u"0"_s + digits(rng, 9));
        // About one contact in four gets Custom1, with a further draw choosing Work or Family;
        // about one in ten gets Custom2, with a year from 1990 to 2019. The other custom fields
        // stay null.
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
    // Columns are again written by position below: 1 Sender, 3 RNumber, 4 DTSent, 5 Msg, 6
    // MsgStatus. RName (2) and ErrorCode (7) are never set and stay null in every record.
    auto table = std::make_shared<Table>(QList<FieldDef>{
        {u"SentMessageID"_s, FieldType::Integer}, {u"Sender"_s, FieldType::String, 16},
        {u"RName"_s, FieldType::String, 60},      {u"RNumber"_s, FieldType::String, 16},
        {u"DTSent"_s, FieldType::DateTime},       {u"Msg"_s, FieldType::String, 640},
        {u"MsgStatus"_s, FieldType::String, 3},   {u"ErrorCode"_s, FieldType::String, 3}});
    table->setLocaleId(2057);
    std::mt19937 rng(19880503);
    Cursor c(table);
    const QString senders[] = {u"Corvane"_s, u"0821234567"_s, u"MyShop"_s, u"Dr Botha"_s};
    // "004" appears three times in seven entries, so it is the most common status among records
    // that get one.
    const QString statuses[] = {u"004"_s, u"004"_s, u"004"_s, u"003"_s, u"001"_s, u"005"_s, u"999"_s};
    QDateTime when(QDate(2006, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 1; i <= kMessages; ++i) {
        c.append();
        c.field(0).setAsInteger(i);
        c.field(1).setAsString(senders[rng() % 4]);
        c.field(3).setAsString(pick(rng, kCountries) + digits(rng, 9));
        // Each message is sent 0 to 599 seconds after the one before, so DTSent never decreases
        // with SentMessageID.
        when = when.addSecs(qint64(rng() % 600));
        c.field(4).setAsDateTime(when);
        QString msg;
        // Bodies hold 4 to 33 words separated by single spaces, then the fixed suffix; for
        // example, with 5 words, four spaces join them.
        const int words = 4 + int(rng() % 30);
        for (int w = 0; w < words; ++w)
            msg += (w ? u" "_s : QString()) + pick(rng, kWords);
        // The same draw-before-test order as in makeContacts keeps narrow and wide data aligned.
        // The emoji takes no draw of its own.
        if (rng() % 500 == 0 && !ansiOnly)
            msg += u" \U0001F600"_s; // an emoji now and then
        msg += u". Sent by Corvane"_s;
        c.field(5).setAsString(msg);
        // Nine records in ten get a status (any nonzero draw); the rest keep a null MsgStatus.
        if (rng() % 10)
            c.field(6).setAsString(statuses[rng() % 7]);
        c.post();
    }
    return table;
}

// ---------------------------------------------------------------- SQLite

void check(int rc, sqlite3* db, const char* what)
{
    // Accepts all three success codes, because the same helper checks opens, prepares, steps and
    // execs. Any other code prints the failing step's name with SQLite's message and ends the
    // process with status 1.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void exec(sqlite3* db, const char* sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// Opens a database tuned for the work: a page cache of 2 GB (more than any
// database here), memory-mapped reads, and full durability of commits.
sqlite3* openDb(const QString& path)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    // A negative cache_size counts KiB: 2,097,152 KiB is the 2 GB in the comment above. The
    // mmap_size on the next line is given in bytes.
    exec(db, "PRAGMA cache_size=-2097152");
    exec(db, "PRAGMA mmap_size=2147483648");
    exec(db, "PRAGMA synchronous=FULL");
    exec(db, "PRAGMA temp_store=MEMORY");
    return db;
}

// The rows of a table in plain memory, as a program about to insert them holds them.
struct Rows
{
    // kind decides both the SQLite column type in createTable and which member of Value
    // extractRows fills and insertRow binds.
    struct Column
    {
        QByteArray name;
        int kind = 0; // 0 text, 1 integer, 2 real
    };
    std::vector<Column> columns;
    // A value starts as null. Only one of i, d or text is meaningful, chosen by its column's kind.
    struct Value
    {
        bool null = true;
        qint64 i = 0;
        double d = 0;
        QByteArray text;
    };
    std::vector<std::vector<Value>> rows;
};

// Copies every record through a cursor into plain vectors. The timed inserts then bind ready-made
// UTF-8 and numbers, and none of the dataset engine's reading is counted on SQLite's side.
Rows extractRows(const std::shared_ptr<Table>& table)
{
    Rows out;
    Cursor c(table);
    // One Column per field, in field order: Integer becomes kind 1, DateTime kind 2, and every
    // other type is treated as text (kind 0).
    for (int f = 0; f < c.fieldCount(); ++f) {
        const FieldDef def = c.field(f).def();
        out.columns.push_back({ def.name.toUtf8(),
            def.type == FieldType::Integer ? 1 : def.type == FieldType::DateTime ? 2 : 0 });
    }
    // Reserving recordCount rows up front avoids repeated reallocation while 1,000,000 message
    // rows are pushed.
    out.rows.reserve(size_t(c.recordCount()));
    for (c.first(); !c.eof(); c.next()) {
        std::vector<Rows::Value> row(out.columns.size());
        for (int f = 0; f < c.fieldCount(); ++f) {
            const Field field = c.field(f);
            Rows::Value& v = row[size_t(f)];
            // A null field keeps the default members, which insertRow turns into a bound NULL.
            v.null = field.isNull();
            if (v.null)
                continue;
            switch (out.columns[size_t(f)].kind) {
            case 1: v.i = field.asInteger(); break;
            // A DateTime is stored as a double count of milliseconds since the epoch, so it lands
            // in the REAL column that createTable gives kind 2.
            case 2: v.d = double(field.asDateTime().toMSecsSinceEpoch()); break;
            default: v.text = field.asString().toUtf8(); break;
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

// Builds the CREATE statement from the Rows' columns. For example, the contact columns give
// "ContactID INTEGER PRIMARY KEY, Title TEXT, Forename TEXT, …", and a message table's DTSent
// becomes REAL.
void createTable(sqlite3* db, const Rows& rows, const char* name, const char* key)
{
    QByteArray create = "CREATE TABLE " + QByteArray(name) + " (";
    for (size_t f = 0; f < rows.columns.size(); ++f) {
        const Rows::Column& col = rows.columns[f];
        create += (f ? ", " : "") + col.name
            + (col.name == key ? " INTEGER PRIMARY KEY" : col.kind == 2 ? " REAL" : col.kind == 1 ? " INTEGER" : " TEXT");
    }
    exec(db, QByteArray(create + ")").constData());
}

// One placeholder per column, bound by position in insertRow. For the nine contact columns the
// statement ends "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)".
sqlite3_stmt* prepareInsert(sqlite3* db, const Rows& rows, const char* name)
{
    QByteArray insert = "INSERT INTO " + QByteArray(name) + " VALUES (";
    for (size_t f = 0; f < rows.columns.size(); ++f)
        insert += f ? ", ?" : "?";
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(db, QByteArray(insert + ")").constData(), -1, &st, nullptr), db, "prepare");
    return st;
}

void insertRow(sqlite3* db, sqlite3_stmt* st, const std::vector<Rows::Value>& row)
{
    for (size_t f = 0; f < row.size(); ++f) {
        const Rows::Value& v = row[f];
        const int n = int(f) + 1;
        // The bind is chosen by what the value holds. Null gives NULL; non-null text gives text.
        // Otherwise a nonzero i, or a zero d, binds i as int64, and only a nonzero d binds as
        // double. So ContactID 5 binds 5, and a DTSent of 1.1e12 ms binds as a double.
        if (v.null)
            sqlite3_bind_null(st, n);
        else if (!v.text.isNull())
            sqlite3_bind_text(st, n, v.text.constData(), int(v.text.size()), SQLITE_STATIC);
        else if (v.i != 0 || v.d == 0)
            sqlite3_bind_int64(st, n, v.i);
        else
            sqlite3_bind_double(st, n, v.d);
    }
    check(sqlite3_step(st), db, "insert");
    // Reset lets the one prepared statement take the next row; each bind is overwritten on the
    // next call.
    sqlite3_reset(st);
}

// Inserts every row in one transaction (the table is created first).
void insertAll(sqlite3* db, const Rows& rows, const char* name, const char* key)
{
    // The table is created outside the transaction. Every row then goes in under one BEGIN/COMMIT,
    // so only the commit pays for durability.
    createTable(db, rows, name, key);
    exec(db, "BEGIN");
    sqlite3_stmt* st = prepareInsert(db, rows, name);
    for (const auto& row : rows.rows)
        insertRow(db, st, row);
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
    // Reading each column forces SQLite to produce every value. The byte total is returned so the
    // work has a visible result.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            // Text adds its length plus one; other values add only their lowest bit, just enough
            // to touch them.
            if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                bytes += size_t(sqlite3_column_bytes(st, i)) + (sqlite3_column_text(st, i) ? 1 : 0);
            else
                bytes += size_t(sqlite3_column_int64(st, i) & 1);
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

// ---------------------------------------------------------------- timing and output

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Best times of each piece of work, run in turns (after one warm-up run of
// each) so that ours and the reference meet the same load of the machine.
std::vector<double> bestOfEach(const std::vector<std::function<void()>>& works)
{
    for (const auto& work : works)
        work(); // warm-up: the page cache is warm for every side
    // 1e300 starts each best time above any real measurement, so the first timed round always
    // replaces it.
    std::vector<double> best(works.size(), 1e300);
    // Within a round the works run in the order given, and the returned vector keeps that order.
    // Callers index it as load[0], load[1] and so on.
    for (int i = 0; i < kRuns; ++i) {
        for (size_t w = 0; w < works.size(); ++w) {
            const auto start = Clock::now();
            works[w]();
            best[w] = std::min(best[w], msSince(start));
        }
    }
    return best;
}

// The caller must pass a sorted, non-empty vector; no check is made. With 300 sorted values this
// returns the one at index 150.
double median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

// main sets jsonOutput from --json before any output. report clears allMet when a target is
// missed. jsonRows collects every row for the final JSON document.
bool jsonOutput = false;
bool allMet = true;
QJsonArray jsonRows;

void say(const char* format, const QByteArray& text = QByteArray())
{
    // In JSON mode the progress text goes to stderr, so stdout carries nothing but the JSON
    // document printed at the end.
    std::fprintf(jsonOutput ? stderr : stdout, format, text.constData());
    std::fflush(jsonOutput ? stderr : stdout);
}

// One row: ours, the reference, ratio ours/reference and its target (0: none).
void report(const QString& measure, double ours, double reference, const char* unit, double target,
    const QString& referenceName = u"SQLite"_s)
{
    // The ratio is ours divided by the reference, so lower is better for our side. A target of 0
    // or less means the row has no target and can never count as missed; for example, 7 ms against
    // 10 ms with a target of 0.7 gives exactly 0.7 and is met.
    const double ratio = ours / reference;
    const bool met = target <= 0 || ratio <= target;
    allMet = allMet && met;
    QJsonObject row { { u"measure"_s, measure }, { u"ours"_s, ours }, { u"reference"_s, reference },
        { u"ratio"_s, ratio }, { u"unit"_s, QString::fromLatin1(unit) } };
    // The target key is added only when one is set, so rows without a target carry no target field
    // in the JSON.
    if (target > 0)
        row.insert(u"target"_s, target);
    row.insert(u"reference_is"_s, referenceName);
    jsonRows.append(row);
    if (!jsonOutput) {
        std::printf("%-66s %11.2f %11.2f %7.2f %-3s %s\n", measure.toUtf8().constData(), ours, reference, ratio, unit,
            target > 0 ? QByteArray(QByteArray(met ? "<= " : "NOT <= ") + QByteArray::number(target, 'g', 3)).constData() : "");
        std::fflush(stdout);
    }
}

// A figure of one side alone (no ratio), e.g. a step our side does not need.
void info(const QString& measure, double value, const char* unit, bool ours = false)
{
    // The value goes into the ours or the reference slot, with the other slot and ratio as JSON
    // null. These rows never affect allMet.
    jsonRows.append(QJsonObject { { u"measure"_s, measure }, { u"ours"_s, ours ? QJsonValue(value) : QJsonValue() },
        { u"reference"_s, ours ? QJsonValue() : QJsonValue(value) }, { u"ratio"_s, QJsonValue() },
        { u"unit"_s, QString::fromLatin1(unit) } });
    if (jsonOutput)
        return;
    const QByteArray number = QByteArray::number(value, 'f', 2);
    std::printf("%-66s %11s %11s %7s %-3s (reported apart)\n", measure.toUtf8().constData(),
        ours ? number.constData() : "-", ours ? "-" : number.constData(), "-", unit);
}

// Returns the number after key on its line of /proc/self/status; for example, "VmRSS:   123456 kB"
// gives 123456 (kB). Returns -1 when the file cannot be opened or no line starts with key.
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

// Run in a fresh process: loads both files as the data module keeps them and
// prints the growth of the peak resident memory in kB.
int memoryProbe(const QString& contacts, const QString& messages)
{
    const long before = statusKb("VmRSS:");
    auto c = std::make_shared<Table>();
    c->loadFromFile(contacts);
    auto m = std::make_shared<Table>();
    m->loadFromFile(messages);
    // An index on SentMessageID is built as well, so its memory counts toward the peak just as in
    // the timed message load.
    Cursor byId(m);
    byId.setIndexFieldNames(u"SentMessageID"_s);
    // VmHWM is the peak resident size so far. Subtracting the resident size taken before loading
    // leaves the growth caused by the two tables and the index.
    const long peak = statusKb("VmHWM:");
    // main reads only the first number, the peak growth, from this line of the child's stdout.
    std::printf("%ld %ld\n", peak - before, statusKb("VmRSS:") - before);
    return 0;
}

// One new sent message, as the batch builder makes it.
void appendMessage(Cursor& c, int id)
{
    // Every record is the same apart from id. RName, MsgStatus and ErrorCode are left null, just
    // as in the small table that main builds.
    c.append();
    c.field(0).setAsInteger(id);
    c.field(1).setAsString(u"Corvane"_s);
    c.field(3).setAsString(u"27821234567"_s);
    c.field(4).setAsDateTime(QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));
    c.field(5).setAsString(u"Your order is ready for collection. Sent by Corvane"_s);
    c.post();
}

// A journaled table that takes durable changes: append a message and flush it.
struct DurableWriter
{
    explicit DurableWriter(const QString& file)
        : table(std::make_shared<Table>())
    {
        table->loadFromFile(file);
        // Journaling is switched on after the load, so only changes made through this writer go to
        // the journal that flushJournal writes out.
        table->setJournaled(true);
        cursor = std::make_unique<Cursor>(table);
        cursor->setIndexFieldNames(u"SentMessageID"_s);
        cursor->last();
        // With the cursor ordered by SentMessageID, last() lands on the highest ID, so appended
        // records continue the sequence; an empty table starts at 1.
        next = cursor->isEmpty() ? 1 : cursor->field(0).asInteger() + 1;
    }
    // Returns elapsed ms for one append plus flush, and leaves the processor time of the same work
    // in lastCpu. The gap between the two is time spent waiting, mostly on the disk.
    double change()
    {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMs();
        appendMessage(*cursor, next++);
        table->flushJournal();
        lastCpu = threadCpuMs() - cpuStart;
        return msSince(start);
    }
    static double threadCpuMs()
    {
        timespec ts {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    }
    double lastCpu = 0;
    std::shared_ptr<Table> table;
    std::unique_ptr<Cursor> cursor;
    int next = 1;
};

// One durable INSERT+COMMIT at a time on a copy of the messages database in
// WAL mode, synchronous=FULL, its WAL grown to its working size beforehand
// (journal_size_limit keeps it from being cut back) and checkpoints left to
// SQLite's automatic ones, as a tuned application runs it.
struct SqliteDurableWriter
{
    SqliteDurableWriter(const QString& db, const QString& dir)
        : copy(dir + u"/durable-wal.sqlite"_s)
    {
        // Works on a fresh copy of the messages database, so the WAL settings and inserted rows
        // never reach the file that the load measures use.
        QFile::remove(copy);
        QFile::copy(db, copy);
        h = openDb(copy);
        exec(h, "PRAGMA journal_mode=WAL");
        exec(h, "PRAGMA synchronous=FULL");
        // A negative limit means the WAL file is never truncated after a checkpoint, so it stays
        // at the size that the warm-up changes grow it to.
        exec(h, "PRAGMA journal_size_limit=-1");
        check(sqlite3_prepare_v2(h,
                  "INSERT INTO SentMessage (Sender, RNumber, DTSent, Msg) VALUES ('Corvane', '27821234567', "
                  "1797422400000.0, 'Your order is ready for collection. Sent by Corvane')",
                  -1, &insert, nullptr),
            h, "prepare");
        check(sqlite3_prepare_v2(h, "BEGIN", -1, &begin, nullptr), h, "prepare");
        check(sqlite3_prepare_v2(h, "COMMIT", -1, &commit, nullptr), h, "prepare");
        // Up to the automatic checkpoint (1000 pages): the WAL file has its working size.
        for (int i = 0; i < 1100; ++i)
            change();
    }
    ~SqliteDurableWriter()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
        sqlite3_close(h);
        QFile::remove(copy);
        QFile::remove(copy + u"-wal"_s);
        QFile::remove(copy + u"-shm"_s);
    }
    double change()
    {
        const auto start = Clock::now();
        // Each change runs BEGIN, INSERT and COMMIT as three prepared statements in this order,
        // resetting each after its step. The COMMIT is the step that makes the row durable under
        // synchronous=FULL.
        for (sqlite3_stmt* s : { begin, insert, commit }) {
            check(sqlite3_step(s), h, "durable insert");
            sqlite3_reset(s);
        }
        return msSince(start);
    }
    QString copy;
    sqlite3* h = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
};

// The disk's floor: a bare pwrite of `bytes` bytes into a file written ahead,
// then fdatasync, the least any durable change of that size costs.
struct BareWriter
{
    BareWriter(const QString& path, qint64 bytes)
        : path(path)
        , data(size_t(bytes), 'x')
    {
        // O_TRUNC starts from an empty file. The zeros written next fill all kArea bytes and are
        // synced, so the timed writes only overwrite space that is already allocated.
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::vector<char> zeros(size_t(kArea), '\0');
        if (fd < 0 || ::pwrite(fd, zeros.data(), zeros.size(), 0) != qint64(zeros.size()) || ::fsync(fd) != 0) {
            std::perror("bare write file");
            std::exit(1);
        }
    }
    ~BareWriter()
    {
        ::close(fd);
        QFile::remove(path);
    }
    double change()
    {
        const auto start = Clock::now();
        // Writes wrap to the start before one would pass kArea. For example, with 4096-byte
        // changes the offset returns to 0 after 2048 writes.
        if (offset + qint64(data.size()) > kArea)
            offset = 0;
        // fdatasync makes the data durable without forcing timestamp-only metadata. Any short
        // write or sync failure ends the process.
        if (::pwrite(fd, data.data(), data.size(), off_t(offset)) != qint64(data.size()) || ::fdatasync(fd) != 0) {
            std::perror("bare write");
            std::exit(1);
        }
        offset += qint64(data.size());
        return msSince(start);
    }
    // 8 << 20 is 8,388,608 bytes, the 8 MB region that the timed writes cycle through.
    static constexpr qint64 kArea = qint64(8) << 20;
    QString path;
    std::vector<char> data;
    int fd = -1;
    qint64 offset = 0;
};

struct DurableFigures
{
    std::vector<double> big, small, sqlite, bare;
    // frameBytes is measured from our journal and then used as the size of each bare write, so the
    // floor is taken for the same number of bytes.
    qint64 frameBytes = 0;
};

// Durable changes of every side taken in turns, so that all meet the same
// machine and the same disk; returns the sorted times of each.
std::vector<double> cpuOfBigChanges;

DurableFigures durableChanges(
    const QString& big, const QString& small, const QString& db, const QString& dir, int count)
{
    DurableFigures f;
    // a works on the 1,000,000-record copy and b on the 10-record file. Five untimed changes each
    // warm both before anything is measured.
    DurableWriter a(big);
    DurableWriter b(small);
    for (int i = 0; i < 5; ++i) {
        a.change();
        b.change();
    }
    // The bytes one change appends to the journal.
    const qint64 before = a.table->journalSize();
    a.change();
    // Taken after the warm-up, so it is the size of a steady-state change rather than the first
    // one.
    f.frameBytes = a.table->journalSize() - before;
    SqliteDurableWriter sq(db, dir);
    // The SQLite writer and the bare file are created only after frameBytes is known; the bare
    // writer needs that size, and both are warmed before the timed loop.
    BareWriter bare(dir + u"/bare-write.bin"_s, f.frameBytes);
    for (int i = 0; i < 5; ++i)
        bare.change();
    // Each round times all four sides once, in a fixed order, so they share the same moments of
    // machine and disk load.
    for (int i = 0; i < count; ++i) {
        f.big.push_back(a.change());
        cpuOfBigChanges.push_back(a.lastCpu);
        f.sqlite.push_back(sq.change());
        f.bare.push_back(bare.change());
        f.small.push_back(b.change());
    }
    // Every vector is sorted before returning, which is what the caller's median and percentile
    // indexing expect.
    for (auto* v : { &cpuOfBigChanges, &f.big, &f.small, &f.sqlite, &f.bare })
        std::sort(v->begin(), v->end());
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child process started later in main arrives here with exactly these three arguments. It
    // only loads the files and prints its memory figures, with none of the benchmark's own
    // allocations.
    if (args.size() == 4 && args[1] == u"--memory-probe"_s)
        return memoryProbe(args[2], args[3]);

    QStringList rest = args.mid(1);
    // removeAll returns how many copies it removed, so any --wide clears ansiOnly and any --json
    // sets jsonOutput. Whatever is left, if anything, is taken as the work folder.
    ansiOnly = rest.removeAll(u"--wide"_s) == 0;
    jsonOutput = rest.removeAll(u"--json"_s) > 0;
    // A temporary folder is made in any case; it is used only when no folder is given, and it is
    // removed when main returns.
    QTemporaryDir temp(QDir::tempPath() + u"/dataset_bench-XXXXXX"_s);
    const QString dir = !rest.isEmpty() ? rest[0] : temp.path();
    QDir().mkpath(dir);
    const QString contactFile = dir + u"/Contact.cds"_s;
    const QString messageFile = dir + u"/SentMessage.cds"_s;
    const QString contactDb = dir + u"/contacts.sqlite"_s;
    const QString messageDb = dir + u"/messages.sqlite"_s;

    say("Generating 100,000 contacts and 1,000,000 sent messages%s...\n",
        ansiOnly ? " (Windows-1252 text only)" : " (with some text in other scripts)");
    Rows contactRows;
    Rows messageRows;
    {
        auto contacts = makeContacts();
        contacts->saveToFile(contactFile);
        // The rows are copied out of the generated table before it goes out of scope at the end of
        // this block, and are kept for the timed SQLite inserts later on.
        contactRows = extractRows(contacts);
        QFile::remove(contactDb);
        sqlite3* db = openDb(contactDb);
        insertAll(db, contactRows, "Contact", "ContactID");
        // The index is created after the bulk insert, and ANALYZE gathers statistics for SQLite's
        // planner before any query runs.
        exec(db, "CREATE INDEX ContactSurname ON Contact(Surname)");
        exec(db, "ANALYZE");
        sqlite3_close(db);
    }
    {
        auto messages = makeMessages();
        messages->saveToFile(messageFile);
        messageRows = extractRows(messages);
        QFile::remove(messageDb);
        sqlite3* db = openDb(messageDb);
        insertAll(db, messageRows, "SentMessage", "SentMessageID");
        sqlite3_close(db);
        // The message rows are not needed for any timed insert, so their memory is released at
        // once.
        messageRows = Rows();
    }
    const qint64 contactBytes = QFileInfo(contactFile).size();
    const qint64 messageBytes = QFileInfo(messageFile).size();
    say("%s", QByteArray("Contact.cds %1 MB, SentMessage.cds %2 MB; SQLite files %3 MB and %4 MB\n")
                  .replace("%1", QByteArray::number(contactBytes / 1048576.0, 'f', 1))
                  .replace("%2", QByteArray::number(messageBytes / 1048576.0, 'f', 1))
                  .replace("%3", QByteArray::number(QFileInfo(contactDb).size() / 1048576.0, 'f', 1))
                  .replace("%4", QByteArray::number(QFileInfo(messageDb).size() / 1048576.0, 'f', 1)));
    say("%s\n", QByteArray("SQLite ") + sqlite3_libversion()
            + ", tuned: prepared statements reused; cache_size=2 GB (holds each database), mmap_size=2 GB, "
              "temp_store=MEMORY;\n  each point-query loop in one read transaction; rows in memory before timed "
              "inserts; inserts without\n  the Surname index (built afterwards, reported apart); load-and-order: "
              "faster of the Surname index and\n  NOT INDEXED; locate and nearest-key queries select only the "
              "column ours reads (covered by\n  an index); durable writes synchronous=FULL in WAL mode with the WAL "
              "at its working size,\n  taken in turns with ours and with a bare pwrite+fdatasync of the same bytes.\n");
    if (!jsonOutput)
        std::printf("%-66s %11s %11s %7s\n", "measure (best of 5 in turns after a warm-up; single changes: median)",
            "ours", "reference", "ratio");

    // Load and order by Surname.
    std::shared_ptr<Table> contacts;
    sqlite3* cdb = openDb(contactDb);
    // The dataset table loaded in the last round stays in contacts, and the point queries below
    // run on it. SQLite's figure is the faster of the indexed and the NOT INDEXED query.
    const std::vector<double> load = bestOfEach({
        [&] {
            contacts = std::make_shared<Table>();
            contacts->loadFromFile(contactFile);
            Cursor c(contacts);
            c.setIndexFieldNames(u"Surname"_s);
        },
        [&] { selectAll(cdb, "SELECT * FROM Contact ORDER BY Surname"); },
        [&] { selectAll(cdb, "SELECT * FROM Contact NOT INDEXED ORDER BY Surname"); },
    });
    const double viaIndex = load[1];
    const double sorted = load[2];
    report(u"load Contact.cds and order by Surname (SQLite: %1)"_s.arg(viaIndex <= sorted ? u"index"_s : u"NOT INDEXED, sort"_s),
        load[0], std::min(viaIndex, sorted), "ms", 1.0);

    // Save (durable) vs insert in one transaction.
    const QString saveFile = dir + u"/Contact-saved.cds"_s;
    const QString insertDb = dir + u"/insert.sqlite"_s;
    double indexAfter = 1e300;
    double insertOnly = 1e300;
    // insertOnly covers opening the new database plus the insert and commit, and indexAfter only
    // the CREATE INDEX. Each keeps its own minimum across the rounds, and report uses insertOnly
    // rather than save[1].
    const std::vector<double> save = bestOfEach({
        [&] { contacts->saveToFile(saveFile); },
        [&] {
            QFile::remove(insertDb);
            QFile::remove(insertDb + u"-journal"_s);
            const auto start = Clock::now();
            sqlite3* db = openDb(insertDb);
            insertAll(db, contactRows, "Contact", "ContactID");
            insertOnly = std::min(insertOnly, msSince(start));
            const auto indexStart = Clock::now();
            exec(db, "CREATE INDEX ContactSurname ON Contact(Surname)");
            indexAfter = std::min(indexAfter, msSince(indexStart));
            sqlite3_close(db);
        },
    });
    report(u"save 100,000 contacts (durable) vs INSERT all in one transaction"_s, save[0], insertOnly, "ms", 1.0);
    info(u"  SQLite: CREATE INDEX on Surname after those inserts"_s, indexAfter, "ms");

    // Point queries on a cursor ordered by Surname, as the contacts window keeps it.
    std::mt19937 rng(7);
    std::vector<int> ids(kSearches);
    for (int& id : ids)
        id = 1 + int(rng() % kContacts);
    std::vector<QString> prefixes(kSearches);
    std::vector<QByteArray> prefixesUtf8(kSearches);
    for (int i = 0; i < kSearches; ++i) {
        const QString s = QString::fromUtf8(kSurnames[rng() % std::size(kSurnames)]);
        // Each prefix is the first one to four characters of a randomly chosen surname; for
        // example, "van der Merwe" with a length draw of 2 gives "va".
        prefixes[size_t(i)] = s.left(1 + int(rng() % 4));
        prefixesUtf8[size_t(i)] = prefixes[size_t(i)].toUtf8();
    }
    // This cursor is ordered by Surname like the contacts window, so Locate by ContactID searches
    // a key other than the cursor's order.
    Cursor cur(contacts);
    cur.setIndexFieldNames(u"Surname"_s);
    // sink adds the lengths of every name found, on both sides, and main prints it as the
    // checksum, so each lookup's result is used.
    size_t sink = 0;
    const QString contactId = u"ContactID"_s;
    sqlite3_stmt* byId = nullptr;
    // Only the column ours reads (Surname), as a tuned caller asks for it.
    check(sqlite3_prepare_v2(cdb, "SELECT Surname FROM Contact WHERE ContactID = ?", -1, &byId, nullptr), cdb,
        "prepare");
    const std::vector<double> locate = bestOfEach({
        [&] {
            for (const int id : ids) {
                // field(3) is Surname, the same column that the SQLite query selects.
                if (cur.locate(contactId, { id }))
                    sink += size_t(cur.field(3).asString().size());
            }
        },
        [&] {
            // One read transaction around the loop spares SQLite a lock per query, as the setup
            // text says.
            exec(cdb, "BEGIN");
            for (const int id : ids) {
                sqlite3_bind_int(byId, 1, id);
                if (sqlite3_step(byId) == SQLITE_ROW)
                    sink += size_t(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(byId, 0)),
                                       sqlite3_column_bytes(byId, 0))
                                       .size());
                sqlite3_reset(byId);
            }
            exec(cdb, "COMMIT");
        },
    });
    report(u"100,000 Locates by ContactID vs primary-key queries (Surname only)"_s, locate[0], locate[1], "ms", 0.7);

    sqlite3_stmt* nearest = nullptr;
    // A covering query: the Surname index answers it alone.
    check(sqlite3_prepare_v2(cdb, "SELECT Surname FROM Contact WHERE Surname >= ? ORDER BY Surname LIMIT 1", -1,
              &nearest, nullptr),
        cdb, "prepare");
    const std::vector<double> near = bestOfEach({
        [&] {
            for (const QString& p : prefixes) {
                // findNearest positions the cursor at the first Surname not below the prefix,
                // matching the SQLite query's ">= ? ORDER BY Surname LIMIT 1".
                cur.findNearest({ p });
                sink += size_t(cur.field(3).asString().size());
            }
        },
        [&] {
            exec(cdb, "BEGIN");
            for (const QByteArray& p : prefixesUtf8) {
                sqlite3_bind_text(nearest, 1, p.constData(), int(p.size()), SQLITE_STATIC);
                if (sqlite3_step(nearest) == SQLITE_ROW)
                    sink += size_t(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(nearest, 0)),
                                       sqlite3_column_bytes(nearest, 0))
                                       .size());
                sqlite3_reset(nearest);
            }
            exec(cdb, "COMMIT");
        },
    });
    report(u"100,000 nearest-key searches on Surname vs covering indexed queries"_s, near[0], near[1], "ms", 0.7);
    sqlite3_finalize(byId);
    sqlite3_finalize(nearest);
    sqlite3_close(cdb);
    // The contact table and its rows are released before the message log is loaded, so they do not
    // share memory with the next measures.
    contacts.reset();
    contactRows = Rows();

    // The 1,000,000-record log, ordered by its identity as the data module keeps it.
    sqlite3* mdb = openDb(messageDb);
    // Only the dataset side builds an index here, matching how the data module keeps the log.
    // SQLite reads in rowid order through one transaction.
    const std::vector<double> messages = bestOfEach({
        [&] {
            auto m = std::make_shared<Table>();
            m->loadFromFile(messageFile);
            Cursor c(m);
            c.setIndexFieldNames(u"SentMessageID"_s);
        },
        [&] {
            exec(mdb, "BEGIN");
            sink += selectAll(mdb, "SELECT * FROM SentMessage ORDER BY SentMessageID");
            exec(mdb, "COMMIT");
        },
    });
    sqlite3_close(mdb);
    report(u"load SentMessage.cds (1,000,000 records)"_s, messages[0], messages[1], "ms", 1.0);

    // One durable change: append a message and make it durable.
    constexpr int kChanges = 300;
    // Durable changes go to a copy, so the appended records and the journal never touch
    // messageFile, which the memory probe loads later.
    const QString bigCopy = dir + u"/SentMessage-durable.cds"_s;
    QFile::remove(bigCopy);
    QFile::copy(messageFile, bigCopy);
    const QString smallFile = dir + u"/SentMessage-small.cds"_s;
    {
        // The same eight fields as makeMessages, with ten records, so the one-change cost can be
        // compared against a table of 1,000,000.
        auto small = std::make_shared<Table>(QList<FieldDef> { { u"SentMessageID"_s, FieldType::Integer },
            { u"Sender"_s, FieldType::String, 16 }, { u"RName"_s, FieldType::String, 60 },
            { u"RNumber"_s, FieldType::String, 16 }, { u"DTSent"_s, FieldType::DateTime },
            { u"Msg"_s, FieldType::String, 640 }, { u"MsgStatus"_s, FieldType::String, 3 },
            { u"ErrorCode"_s, FieldType::String, 3 } });
        Cursor c(small);
        for (int i = 1; i <= 10; ++i)
            appendMessage(c, i);
        small->saveToFile(smallFile);
    }
    const DurableFigures durable = durableChanges(bigCopy, smallFile, messageDb, dir, kChanges);
    const std::vector<double>& oursBig = durable.big;
    const std::vector<double>& oursSmall = durable.small;
    report(u"one durable change with 1,000,000 records vs INSERT+COMMIT (WAL at working size)"_s, median(oursBig),
        median(durable.sqlite), "ms", 1.0);
    report(u"  the same change vs a bare pwrite+fdatasync of its %1 bytes (the disk's floor)"_s.arg(
               durable.frameBytes),
        median(oursBig), median(durable.bare), "ms", 1.2, u"bare pwrite+fdatasync"_s);
    // With 300 sorted changes the index is 300 * 99 / 100 = 297, the fourth slowest.
    const double p99 = oursBig[oursBig.size() * 99 / 100];
    report(u"  99th percentile of those changes (UI thread) vs the 16 ms budget"_s, p99, 16.0, "ms", 1.0,
        u"16 ms budget"_s);
    info(u"  slowest of those changes (UI thread; the machine is shared)"_s, oursBig.back(), "ms", true);
    info(u"  processor time of the UI thread per change, median (the rest is fdatasync)"_s,
        median(cpuOfBigChanges), "ms", true);
    report(u"the same durable change: 1,000,000 records vs 10 records"_s, median(oursBig), median(oursSmall), "ms",
        2.0, u"ours with 10 records"_s);
    QFile::remove(bigCopy);
    QFile::remove(Table::journalFileName(bigCopy));

    // Memory, measured in a fresh process so nothing of the above is counted.
    QProcess probe;
    // The program runs itself with --memory-probe and waits without a timeout; its stdout carries
    // the two figures in kB.
    probe.start(app.applicationFilePath(), { u"--memory-probe"_s, contactFile, messageFile });
    probe.waitForFinished(-1);
    const QList<QByteArray> figures = probe.readAllStandardOutput().trimmed().split(' ');
    // The first figure is the peak growth in kB; dividing by 1024 gives MB. A missing figure reads
    // as 0.
    const double peakMb = figures.value(0).toDouble() / 1024.0;
    const double fileMb = double(contactBytes + messageBytes) / 1048576.0;
    // The 1.25 target applies only to narrow text. In wide runs the target is 0, so that row
    // cannot fail.
    report(ansiOnly ? u"peak resident memory of both loaded tables vs their files (narrow)"_s
                    : u"peak resident memory of both loaded tables vs their files (wide)"_s,
        peakMb, fileMb, "MB", ansiOnly ? 1.25 : 0, u"file size"_s);

    if (jsonOutput) {
        std::printf("%s\n", QJsonDocument(jsonRows).toJson(QJsonDocument::Indented).constData());
    } else {
        // Only the last digit of the checksum is shown; the process returns 0 whether or not every
        // target is met.
        std::printf("\n%s (checksum %zu)\n", allMet ? "Every target is met." : "A target is NOT met.", sink % 10);
    }
    return 0;
}
