/*
 * Keeps the SMS server's accounts, sessions, batches, message statuses, gateway hand-offs and the
 * queue of status changes owed to clients in one SQLite file in WAL mode. Each store operation
 * borrows a pooled Connection through a Lease, runs its cached prepared statements through Query,
 * and wraps writes in a WriteTransaction, which first passes the store's write gate. Once the
 * constructor has created or migrated the schema, checkpoints run only on a background thread,
 * which walWritten wakes for a restart when the log grows; the gate then holds new writes back.
 * Status changes enter status_events from submitting, transitions and hand-offs, and leave through
 * takeStatusChanges or the handOutStatusChanges/settleStatusChanges pair.
 */
#include "server/SqliteStore.h"

#include <QDebug>
#include <QHash>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <QFile>

#include <sqlite3.h>
#include <algorithm>
#include <deque>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// The user_version this code writes; a larger one on disk makes the constructor refuse the file,
// and smaller ones are brought up by kMigrations.
constexpr int kSchemaVersion = 2;
// How long a connection waits for another connection's lock before a statement fails with
// SQLITE_BUSY: 10 seconds.
constexpr int kBusyTimeoutMs = 10000;
// sessionAccount rewrites last_seen_ms only once it is at least this old, so the idle timeout is
// measured with up to a minute's lag.
constexpr qint64 kSessionTouchIntervalMs = 60 * 1000;
// release() closes connections beyond this count instead of pooling them, so a burst of concurrent
// calls does not keep its extra handles open.
constexpr std::size_t kMaxIdleConnections = 32;
// accepted_batches rows older than a week are deleted by the next submit that carries a batch key.
constexpr qint64 kAcceptedBatchKeepMs = 7LL * 24 * 3600 * 1000;

// The version-1 schema. status_events is the outgoing queue, and its id order is the order clients
// receive changes in. messages.next_at_ms is NULL once nothing is scheduled for a message, and the
// partial indexes cover only the rows still due or open. accepted_batches maps a batch key to the
// credit left after that batch.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
    id INTEGER PRIMARY KEY,
    user_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    forename TEXT NOT NULL,
    surname TEXT NOT NULL,
    email TEXT NOT NULL,
    cell_phone TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    credit INTEGER NOT NULL CHECK(credit >= 0),
    demo INTEGER NOT NULL,
    created_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
    client_id BLOB PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created_ms INTEGER NOT NULL,
    last_seen_ms INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS batches(
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    sender TEXT NOT NULL,
    submitted_ms INTEGER NOT NULL,
    deliver_at_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS messages(
    id INTEGER PRIMARY KEY,
    batch_id INTEGER NOT NULL REFERENCES batches(id) ON DELETE CASCADE,
    account_id INTEGER NOT NULL,
    client_msg_id INTEGER NOT NULL,
    tel_no TEXT NOT NULL,
    body TEXT NOT NULL,
    charge INTEGER NOT NULL,
    status INTEGER NOT NULL,
    next_at_ms INTEGER);
CREATE INDEX IF NOT EXISTS messages_due ON messages(account_id, next_at_ms) WHERE next_at_ms IS NOT NULL;
CREATE TABLE IF NOT EXISTS status_events(
    id INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    client_msg_id INTEGER NOT NULL,
    status INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS status_events_account ON status_events(account_id, id);
CREATE TABLE IF NOT EXISTS hand_offs(
    message_id INTEGER PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
    state TEXT NOT NULL,
    attempts INTEGER NOT NULL,
    started_ms INTEGER NOT NULL,
    note TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS hand_offs_open ON hand_offs(state) WHERE state IN ('sending', 'uncertain');
CREATE INDEX IF NOT EXISTS messages_hand_off_due ON messages(next_at_ms) WHERE next_at_ms IS NOT NULL;
CREATE TABLE IF NOT EXISTS accepted_batches(
    batch_key BLOB PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    credit_after INTEGER NOT NULL,
    accepted_ms INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS accepted_batches_age ON accepted_batches(accepted_ms);
)sql";

// Each step brings the schema from the version before it to its own; a new
// database runs them all after kSchema.
struct Migration
{
    // The user_version a database has once this step's sql has run.
    int version;
    const char* sql;
};
// Kept in rising version order: the constructor runs every step above the file's version, in
// order, inside the transaction that writes the new version.
const Migration kMigrations[] = {
    // Status changes handed out stay stored until the client's next call
    // acknowledges them: take_client and take_id name the call that took them,
    // take_state is 1 while its answer is on its way and 2 once it arrived.
    { 2, R"sql(
ALTER TABLE status_events ADD COLUMN take_client BLOB;
ALTER TABLE status_events ADD COLUMN take_id INTEGER;
ALTER TABLE status_events ADD COLUMN take_state INTEGER;
ALTER TABLE status_events ADD COLUMN taken_at_ms INTEGER;
CREATE INDEX IF NOT EXISTS status_events_take ON status_events(take_id) WHERE take_id IS NOT NULL;
)sql" },
};

// sqlite3_open_v2 can leave the handle null when it cannot allocate one; that case gets a fixed
// text instead of a call on a null handle.
QString sqliteMessage(sqlite3* db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

// Session and hand-out keys are the 16 RFC 4122 bytes of the identity, stored as BLOBs.
QByteArray uuidBytes(const QUuid& id)
{
    return id.toRfc4122();
}

// Creates the file readable by its owner only, or takes the other users'
// rights away from one that exists. SQLite gives its log files the mode of the
// database file.
void ownerOnly(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info{};
    // Any stat failure other than "no such file" leaves the path as it is.
    if (::stat(file.constData(), &info) != 0) {
        if (errno != ENOENT)
            return;
        // O_EXCL creates the file only if none appeared since the stat; SQLite then takes the
        // empty 0600 file as a new database.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // Only regular files are changed. Masking with 0700 keeps the owner's bits and drops the group
    // and other bits, along with setuid, setgid and sticky: 0644 becomes 0600.
    if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0)
        ::chmod(file.constData(), info.st_mode & 0700);
}

} // namespace

// One database connection with its prepared statements.
class SqliteStore::Connection
{
public:
    // The connection owns db and closes it when destroyed; the gate belongs to the store and
    // outlives every connection.
    Connection(sqlite3* db, SqliteStore::WriteGate* gate)
        : m_db(db)
        , m_gate(gate)
    { }
    // Statements are finalized before the close, because sqlite3_close returns SQLITE_BUSY and
    // leaves the handle open while statements remain.
    ~Connection()
    {
        for (sqlite3_stmt* statement : std::as_const(m_statements))
            sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return m_db; }
    SqliteStore::WriteGate* gate() const { return m_gate; }

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(m_db));
            sqlite3_free(error);
            throw StoreError(u"Database error: %1"_s.arg(text));
        }
    }

    // The cache is keyed by the pointer, not the text: callers pass string literals or
    // multiRowInsert()'s static text, so the same SQL at another address would be prepared a
    // second time.
    sqlite3_stmt* statement(const char* sql)
    {
        auto it = m_statements.constFind(sql);
        if (it != m_statements.constEnd())
            return it.value();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw StoreError(u"Database error: %1"_s.arg(sqliteMessage(m_db)));
        m_statements.insert(sql, statement);
        return statement;
    }

private:
    sqlite3* m_db;
    SqliteStore::WriteGate* m_gate;
    // One prepared statement per SQL address, kept until the connection is destroyed.
    QHash<const char*, sqlite3_stmt*> m_statements;
};

namespace {

// A prepared statement in use: binds by position, steps, and resets itself.
class Query
{
public:
    // Fetching or preparing the statement can throw before the Query exists, so the destructor
    // only ever resets a statement it really got.
    Query(SqliteStore::Connection& connection, const char* sql)
        : m_db(connection.db())
        , m_statement(connection.statement(sql))
    { }
    // Resetting and clearing the bindings returns the shared cached statement to a fresh state for
    // the next Query on the same SQL, and ends a read so it holds no snapshot.
    ~Query()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Indexes are 1-based as in SQLite, and a numbered parameter ?N takes index N.
    Query& bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }
    // The text's bytes are kept with the query until it is reset, so that
    // SQLite reads them in place instead of copying each one.
    Query& bind(int index, const QString& value)
    {
        // std::deque keeps the earlier elements in place on push_back, so the pointers already
        // handed to SQLite for other parameters stay valid.
        m_texts.push_back(value.toUtf8());
        const QByteArray& utf8 = m_texts.back();
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
        return *this;
    }
    Query& bindBlob(int index, const QByteArray& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the blob, so a temporary such as uuidBytes(...) may
        // die as soon as the call returns.
        check(sqlite3_bind_blob(m_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bindNull(int index)
    {
        check(sqlite3_bind_null(m_statement, index));
        return *this;
    }
    // A negative time stands for "nothing scheduled" and is stored as NULL.
    Query& bindNextAt(int index, qint64 nextAtMs)
    {
        return nextAtMs < 0 ? bindNull(index) : bind(index, nextAtMs);
    }

    // True while a row is there.
    bool next()
    {
        // Any other result, such as SQLITE_BUSY after the busy timeout or a constraint failure,
        // throws a StoreError.
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw StoreError(u"Database error: %1"_s.arg(sqliteMessage(m_db)));
    }
    // Runs a statement that returns no rows; returns the number of changed rows.
    int run()
    {
        // sqlite3_changes counts the rows changed by the connection's most recent INSERT, UPDATE
        // or DELETE, which is this statement for the callers that use the count.
        while (next()) { }
        return sqlite3_changes(m_db);
    }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    QString text(int column) const
    {
        // sqlite3_column_text is called before sqlite3_column_bytes so that the byte count is the
        // one of the UTF-8 text; a NULL column gives an empty string.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
    }
    QByteArray bytes(int column) const
    {
        // Reads a TEXT column, such as password_hash, as raw UTF-8 bytes.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw StoreError(u"Database error: %1"_s.arg(sqliteMessage(m_db)));
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    std::deque<QByteArray> m_texts; // bound text, alive until the reset
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception.
class WriteTransaction
{
public:
    // The gate pass is taken before BEGIN (m_pass follows m_connection), so a writer waits at a
    // closed gate without holding SQLite's write lock. IMMEDIATE takes the write lock at once, so
    // a read followed by a write inside the transaction cannot fail later on a busy lock upgrade.
    explicit WriteTransaction(SqliteStore::Connection& connection)
        : m_connection(connection)
        , m_pass(connection.gate())
    {
        Query(m_connection, "BEGIN IMMEDIATE").run();
    }
    // The rollback's result is ignored because a destructor cannot throw; a connection still left
    // in a transaction is then dropped by release().
    ~WriteTransaction()
    {
        if (!m_done)
            sqlite3_exec(m_connection.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit()
    {
        // m_done is set only once COMMIT succeeded, so a failed COMMIT still ends in the
        // destructor's rollback.
        Query(m_connection, "COMMIT").run();
        m_done = true;
    }

private:
    SqliteStore::Connection& m_connection;
    SqliteStore::WriteGate::Pass m_pass;
    bool m_done = false;
};

// The column order must match the SELECT lists of the account queries. Credit is narrowed to 32
// bits, which addCredit keeps within maxCredit.
AccountRecord readAccount(const Query& q)
{
    AccountRecord a;
    a.id = q.integer(0);
    a.userName = q.text(1);
    a.forename = q.text(2);
    a.surname = q.text(3);
    a.email = q.text(4);
    a.cellPhone = q.text(5);
    a.credit = qint32(q.integer(6));
    a.demo = q.integer(7) != 0;
    a.createdMs = q.integer(8);
    return a;
}

// Parameters per message row; row r of a multi-row insert starts at offset r * 8, and 64 rows use
// 512 parameters, below SQLite's usual limit of 999.
constexpr int kMessageColumns = 8;
constexpr qsizetype kRowsPerInsert = 64;
const char* const kSingleRowInsert
    = "INSERT INTO messages(batch_id, account_id, client_msg_id, tel_no, body, charge, "
      "status, next_at_ms) VALUES(?, ?, ?, ?, ?, ?, ?, ?)";

// The insert of kRowsPerInsert messages in one statement (a fixed text, so that
// the connections cache its prepared form).
const char* multiRowInsert()
{
    // Built once, on first use, by thread-safe static initialization; the text lives for the whole
    // program, so its pointer is stable and serves as the statement cache key.
    static const std::string sql = [] {
        std::string text
            = "INSERT INTO messages(batch_id, account_id, client_msg_id, tel_no, body, charge, status, "
              "next_at_ms) VALUES";
        for (qsizetype row = 0; row < kRowsPerInsert; ++row)
            text += row == 0 ? "(?, ?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?, ?)";
        return text;
    }();
    return sql.c_str();
}

// offset is the number of parameters before this row: row 2 of the multi-row insert binds 17 to
// 24.
void bindMessage(Query& q, int offset, qint64 batchId, qint64 accountId, const NewMessage& m)
{
    q.bind(offset + 1, batchId)
        .bind(offset + 2, accountId)
        .bind(offset + 3, m.clientMsgId)
        .bind(offset + 4, m.telNo)
        .bind(offset + 5, m.text)
        .bind(offset + 6, m.charge)
        .bind(offset + 7, m.status)
        .bindNextAt(offset + 8, m.nextAtMs);
}

// RETURNING gives rows in no promised order: the changes go out oldest first.
QList<StatusChange> inIdOrder(QList<std::pair<qint64, StatusChange>> taken)
{
    // Sorts by the status_events id, which is the order in which the changes were recorded.
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<StatusChange> changes;
    changes.reserve(taken.size());
    for (const auto& [id, change] : taken)
        changes.append(change);
    return changes;
}

// Names one hand-out of status changes; random, so that instances sharing a
// database need not agree on a counter.
qint64 newTakeId()
{
    // The shift keeps the value non-negative in a qint64, and zero is drawn again because takeId 0
    // means "nothing handed out" to settleStatusChanges.
    qint64 id = 0;
    while (id == 0)
        id = qint64(QRandomGenerator::system()->generate64() >> 1);
    return id;
}

} // namespace

// Borrows a connection for the length of one store operation.
class SqliteStore::Lease
{
public:
    // acquire() may open a new connection and throw; then no Lease exists and nothing is released.
    explicit Lease(SqliteStore& store)
        : m_store(store)
        , m_connection(store.acquire())
    { }
    // release() drops the connection instead of pooling it when it is still inside a transaction.
    ~Lease() { m_store.release(std::move(m_connection)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *m_connection; }

private:
    SqliteStore& m_store;
    std::unique_ptr<Connection> m_connection;
};

// The WAL limit is raised to at least 64 KiB; it becomes every connection's journal_size_limit and
// sets walWritten's restart threshold.
SqliteStore::SqliteStore(const QString& path, qint64 walLimitBytes)
    : m_path(path)
    , m_walLimitBytes(std::max<qint64>(walLimitBytes, 64 * 1024))
{
    // Empty paths, names beginning with ':' such as ":memory:", and URIs are refused, because
    // ownerOnly and the -wal and -shm files need a real file path.
    if (path.isEmpty() || path.startsWith(u':') || path.startsWith(u"file:"_s))
        throw StoreError(u"The database must be a file: \"%1\"."_s.arg(path));
    // Runs before SQLite opens the path, so a new database file is owner-only from its creation.
    ownerOnly(path);
    std::unique_ptr<Connection> connection = open();
    Connection& c = *connection;
    // WAL mode is stored in the file, so every later connection opens it in WAL; the -wal and -shm
    // files exist from here on and get owner-only rights too.
    c.exec("PRAGMA journal_mode=WAL");
    for (const char* suffix : {"-wal", "-shm"})
        ownerOnly(path + QLatin1StringView(suffix));
    // user_version is 0 in a file this code never set up, which the schema step below treats as
    // new.
    int version = 0;
    {
        Query q(c, "PRAGMA user_version");
        if (q.next())
            version = int(q.integer(0));
    }
    if (version > kSchemaVersion)
        throw StoreError(
            u"The database \"%1\" was written by a newer version of the service (schema %2)."_s.arg(path).arg(
                version));
    // Schema creation, every migration and the new user_version commit together, so a failure
    // leaves the file at its old version.
    c.exec("BEGIN IMMEDIATE");
    try {
        // A new database gets the version-1 schema and then every migration from version 2 up.
        if (version == 0) {
            c.exec(kSchema);
            version = 1;
        }
        for (const Migration& step : kMigrations) {
            if (step.version <= version)
                continue;
            c.exec(step.sql);
            version = step.version;
        }
        const QByteArray setVersion = "PRAGMA user_version=" + QByteArray::number(version);
        c.exec(setVersion.constData());
        c.exec("COMMIT");
    } catch (...) {
        // The rollback undoes a partial migration before the error goes on; the connection is then
        // destroyed with the unwinding.
        sqlite3_exec(c.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // A log left behind by a service that was killed is copied back and emptied.
    c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The constructor's connection becomes the first pooled one.
    release(std::move(connection));
    // Started last, so the thread never sees a half-built store; it opens a connection of its own.
    m_checkpointer = std::thread([this] { checkpointLoop(); });
}

// m_stopping is set under the mutex so the waiting thread cannot miss it between its check and its
// wait; the thread does its TRUNCATE checkpoint and ends before any member is destroyed.
SqliteStore::~SqliteStore()
{
    {
        std::lock_guard lock(m_checkpointMutex);
        m_stopping = true;
    }
    m_checkpointWake.notify_all();
    m_checkpointer.join();
}

void SqliteStore::checkpointLoop()
{
    // The thread's own connection, never pooled, so checkpoints never wait for a lease.
    std::unique_ptr<Connection> connection;
    try {
        connection = open();
    } catch (const StoreError& e) {
        qWarning().noquote() << "the database checkpoints cannot run:" << e.message();
        return;
    }
    std::unique_lock lock(m_checkpointMutex);
    for (;;) {
        // Wakes every second for a passive checkpoint, or earlier when stopping or when a restart
        // is due.
        m_checkpointWake.wait_for(
            lock, std::chrono::seconds(1), [this] { return m_stopping || m_restartDue; });
        const bool last = m_stopping;
        const bool restart = m_restartDue;
        // The flag is cleared while still locked, so a restart requested while this checkpoint
        // runs is kept for the next round.
        m_restartDue = false;
        // Unlocked so that walWritten and the destructor can set their flags while the checkpoint
        // runs.
        lock.unlock();
        // PASSIVE takes what no reader needs and never blocks the requests. A log
        // over its limit is restarted: that waits for the readers of old pages
        // and holds writers back until the log is copied, after which the next
        // write begins the log anew (and the file is cut to the limit). The last
        // one, at close, empties the log.
        if (restart && !last) {
            // Write transactions wait at the gate meanwhile: without it the
            // checkpoint could wait for a pause in the writes forever.
            m_writeGate.close();
            sqlite3_wal_checkpoint_v2(connection->db(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            m_writeGate.open();
        } else {
            sqlite3_wal_checkpoint_v2(connection->db(), nullptr,
                last ? SQLITE_CHECKPOINT_TRUNCATE : SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        // Locked again before the loop's wait, which needs the mutex held.
        lock.lock();
        if (last)
            return;
    }
}

// SQLite calls this on the committing thread after each commit on any of the store's connections,
// with the log's size in pages. With a 64 MiB limit a restart is asked for once the log reaches
// 8192 pages, which is 32 MiB.
int SqliteStore::walWritten(void* store, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<SqliteStore*>(store);
    // Pages are at most 64 KiB; the default 4 KiB is what the limit assumes.
    if (qint64(pages) * 4096 >= self->m_walLimitBytes / 2) {
        {
            std::lock_guard lock(self->m_checkpointMutex);
            self->m_restartDue = true;
        }
        self->m_checkpointWake.notify_all();
    }
    // The hook's result is passed on by SQLite, and SQLITE_OK lets the commit report success.
    return SQLITE_OK;
}

// NOMUTEX leaves out SQLite's per-connection mutex: a connection is used by one thread at a time,
// either under a Lease or on the checkpoint thread.
std::unique_ptr<SqliteStore::Connection> SqliteStore::open() const
{
    sqlite3* db = nullptr;
    const QByteArray file = m_path.toUtf8();
    const int rc = sqlite3_open_v2(
        file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = sqliteMessage(db);
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must be closed.
        sqlite3_close(db);
        throw StoreError(u"Cannot open the database \"%1\": %2"_s.arg(m_path, text));
    }
    // open() is const, yet each connection needs the gate to pass it and the hook needs the store,
    // hence the const_casts.
    auto connection = std::make_unique<Connection>(db, const_cast<WriteGate*>(&m_writeGate));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // foreign_keys holds per connection; without it the ON DELETE CASCADE clauses would do
    // nothing.
    connection->exec("PRAGMA foreign_keys=ON");
    connection->exec("PRAGMA synchronous=NORMAL");
    connection->exec("PRAGMA wal_autocheckpoint=0"); // the checkpoint thread does it
    const QByteArray sizeLimit = "PRAGMA journal_size_limit=" + QByteArray::number(m_walLimitBytes);
    connection->exec(sizeLimit.constData());
    // The hook is set per connection, so commits on every pooled connection report the log size.
    sqlite3_wal_hook(db, &SqliteStore::walWritten, const_cast<SqliteStore*>(this));
    // A negative cache_size is in KiB: 16 MiB of page cache per connection.
    connection->exec("PRAGMA cache_size=-16384");
    connection->exec("PRAGMA temp_store=MEMORY");
    return connection;
}

// Takes the most recently released connection; opening a new one happens outside the mutex, so a
// slow open holds up no other thread.
std::unique_ptr<SqliteStore::Connection> SqliteStore::acquire()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
    }
    return open();
}

void SqliteStore::release(std::unique_ptr<Connection> connection)
{
    // Nothing to keep when the pointer is empty.
    if (!connection)
        return;
    // A connection left inside a transaction by a failure is not reused.
    if (!sqlite3_get_autocommit(connection->db()))
        return;
    QMutexLocker lock(&m_mutex);
    // Beyond kMaxIdleConnections the connection is not pooled and closes as the pointer goes out
    // of scope.
    if (m_idle.size() < kMaxIdleConnections)
        m_idle.push_back(std::move(connection));
}

// ON CONFLICT DO NOTHING changes no row when the user name is taken, compared case-insensitively
// through the column's COLLATE NOCASE, so the result is false; true means a new account.
bool SqliteStore::createAccount(const NewAccount& account)
{
    Lease c(*this);
    Query q(*c,
        "INSERT INTO accounts(user_name, forename, surname, email, cell_phone, password_hash, credit, demo, "
        "created_ms) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(user_name) DO NOTHING");
    q.bind(1, account.userName)
        .bind(2, account.forename)
        .bind(3, account.surname)
        .bind(4, account.email)
        .bind(5, account.cellPhone)
        .bind(6, QString::fromLatin1(account.passwordHash))
        .bind(7, account.credit)
        .bind(8, account.demo ? 1 : 0)
        .bind(9, account.createdMs);
    return q.run() == 1;
}

// The comparison uses the column's NOCASE collation, so the lookup ignores ASCII case.
std::optional<AccountRecord> SqliteStore::account(const QString& userName)
{
    Lease c(*this);
    Query q(*c,
        "SELECT id, user_name, forename, surname, email, cell_phone, credit, demo, created_ms FROM accounts "
        "WHERE user_name = ?1");
    q.bind(1, userName);
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

std::optional<AccountRecord> SqliteStore::account(qint64 accountId)
{
    Lease c(*this);
    Query q(*c,
        "SELECT id, user_name, forename, surname, email, cell_phone, credit, demo, created_ms FROM accounts "
        "WHERE id = ?1");
    q.bind(1, accountId);
    if (!q.next())
        return std::nullopt;
    return readAccount(q);
}

// The hash comes back as the bytes of its stored text, with the account's id.
std::optional<Credentials> SqliteStore::credentials(const QString& userName)
{
    Lease c(*this);
    Query q(*c, "SELECT id, password_hash FROM accounts WHERE user_name = ?1");
    q.bind(1, userName);
    if (!q.next())
        return std::nullopt;
    return Credentials { q.integer(0), q.bytes(1) };
}

void SqliteStore::setPasswordHash(qint64 accountId, const QByteArray& passwordHash)
{
    Lease c(*this);
    Query q(*c, "UPDATE accounts SET password_hash = ?2 WHERE id = ?1");
    q.bind(1, accountId).bind(2, QString::fromLatin1(passwordHash)).run();
}

// The read and the write run in one IMMEDIATE transaction, so concurrent credit changes or submits
// cannot lose an update. amount may be negative: credit 15 with amount -20 gives -5, which throws,
// and the transaction rolls back. An unknown user name also returns through the rollback.
std::optional<qint32> SqliteStore::addCredit(const QString& userName, qint32 amount, qint32 maxCredit)
{
    Lease c(*this);
    WriteTransaction transaction(*c);
    qint64 id = 0;
    qint64 credit = 0;
    {
        Query q(*c, "SELECT id, credit FROM accounts WHERE user_name = ?1");
        q.bind(1, userName);
        if (!q.next())
            return std::nullopt;
        id = q.integer(0);
        credit = q.integer(1);
    }
    // Summed in 64 bits, so two 32-bit values cannot overflow before the range check.
    const qint64 result = credit + amount;
    if (result < 0 || result > maxCredit)
        throw StoreError(
            u"The credit of \"%1\" would become %2; it must stay between 0 and %3."_s.arg(userName)
                .arg(result)
                .arg(maxCredit));
    Query(*c, "UPDATE accounts SET credit = ?2 WHERE id = ?1").bind(1, id).bind(2, result).run();
    transaction.commit();
    return qint32(result);
}

QList<AccountRecord> SqliteStore::accounts()
{
    Lease c(*this);
    Query q(*c,
        "SELECT id, user_name, forename, surname, email, cell_phone, credit, demo, created_ms FROM accounts "
        "ORDER BY user_name");
    QList<AccountRecord> result;
    while (q.next())
        result.append(readAccount(q));
    return result;
}

// Logging in again from a bound identity replaces its account and resets both times, which
// restarts its idle clock.
void SqliteStore::bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs)
{
    Lease c(*this);
    Query q(*c,
        "INSERT INTO sessions(client_id, account_id, created_ms, last_seen_ms) VALUES(?1, ?2, ?3, ?3) "
        "ON CONFLICT(client_id) DO UPDATE SET account_id = excluded.account_id, "
        "created_ms = excluded.created_ms, last_seen_ms = excluded.last_seen_ms");
    q.bindBlob(1, uuidBytes(clientId)).bind(2, accountId).bind(3, nowMs).run();
}

// Runs without a transaction. An idleTimeoutMs of 0 or less turns expiry off. With a 24-hour
// timeout, a session last seen at 10:00 and asked for at 10:00:01 the next day is deleted and
// reported absent.
std::optional<qint64> SqliteStore::sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs)
{
    Lease c(*this);
    const QByteArray key = uuidBytes(clientId);
    qint64 accountId = 0;
    qint64 lastSeen = 0;
    {
        Query q(*c, "SELECT account_id, last_seen_ms FROM sessions WHERE client_id = ?1");
        q.bindBlob(1, key);
        if (!q.next())
            return std::nullopt;
        accountId = q.integer(0);
        lastSeen = q.integer(1);
    }
    if (idleTimeoutMs > 0 && nowMs - lastSeen > idleTimeoutMs) {
        // The delete matches only the last_seen_ms just read, so a session another call refreshed
        // meanwhile survives.
        Query(*c, "DELETE FROM sessions WHERE client_id = ?1 AND last_seen_ms = ?2")
            .bindBlob(1, key)
            .bind(2, lastSeen)
            .run();
        return std::nullopt;
    }
    // Refreshing the time of use costs a write; once a minute is precise enough.
    if (nowMs - lastSeen >= kSessionTouchIntervalMs)
        Query(*c, "UPDATE sessions SET last_seen_ms = ?2 WHERE client_id = ?1")
            .bindBlob(1, key)
            .bind(2, nowMs)
            .run();
    return accountId;
}

// True when a session for this identity existed and was removed.
bool SqliteStore::endSession(const QUuid& clientId)
{
    Lease c(*this);
    return Query(*c, "DELETE FROM sessions WHERE client_id = ?1").bindBlob(1, uuidBytes(clientId)).run() == 1;
}

// An empty key skips both the repeat check and the recording in accepted_batches.
SubmitOutcome SqliteStore::submitMessages(qint64 accountId, const QString& from, qint64 deliverAtMs,
    qint64 nowMs, const QList<NewMessage>& messages)
{
    return submitMessagesOnce(QByteArray(), accountId, from, deliverAtMs, nowMs, messages);
}

// The credit left after the batch recorded under this key, if it is still kept.
std::optional<qint32> SqliteStore::acceptedBatch(const QByteArray& batchKey)
{
    Lease c(*this);
    Query q(*c, "SELECT credit_after FROM accepted_batches WHERE batch_key = ?1");
    q.bindBlob(1, batchKey);
    if (!q.next())
        return std::nullopt;
    return qint32(q.integer(0));
}

// Charges and stores a whole batch in one transaction, or nothing. Charges 1, 2 and 1 against a
// credit of 10 leave 6; against a credit of 3 the outcome is a refusal with credit 3, and every
// change rolls back as the transaction goes out of scope.
SubmitOutcome SqliteStore::submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
    qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
{
    // Summed in 64 bits before the write lock is taken.
    qint64 total = 0;
    for (const NewMessage& m : messages)
        total += m.charge;

    Lease c(*this);
    WriteTransaction transaction(*c);
    // The key is checked inside the write transaction, so of two concurrent resends the second
    // waits for the first to commit and then finds its row, and is not charged. The early return
    // carries the stored credit with the third field set to true.
    if (!batchKey.isEmpty()) {
        Query q(*c, "SELECT credit_after FROM accepted_batches WHERE batch_key = ?1");
        q.bindBlob(1, batchKey);
        if (q.next())
            return SubmitOutcome { true, qint32(q.integer(0)), true };
    }
    qint64 credit = 0;
    {
        Query q(*c, "SELECT credit FROM accounts WHERE id = ?1");
        q.bind(1, accountId);
        if (!q.next())
            throw StoreError(u"The account of this session no longer exists."_s);
        credit = q.integer(0);
    }
    // A refusal: nothing was written, so the rollback changes nothing.
    if (total > credit)
        return SubmitOutcome { false, qint32(credit) };
    const qint64 remaining = credit - total;
    Query(*c, "UPDATE accounts SET credit = ?2 WHERE id = ?1").bind(1, accountId).bind(2, remaining).run();
    Query(*c, "INSERT INTO batches(account_id, sender, submitted_ms, deliver_at_ms) VALUES(?1, ?2, ?3, ?4)")
        .bind(1, accountId)
        .bind(2, from)
        .bind(3, nowMs)
        .bind(4, deliverAtMs)
        .run();
    // last_insert_rowid is per connection, so inserts on other connections cannot disturb it.
    const qint64 batchId = sqlite3_last_insert_rowid((*c).db());
    // Without AUTOINCREMENT, new rows get ids above the current largest, and the write lock keeps
    // other inserts out, so the rows with ids above this value are exactly the ones inserted
    // below.
    qint64 lastBefore = 0;
    {
        Query q(*c, "SELECT coalesce(max(id), 0) FROM messages");
        if (q.next())
            lastBefore = q.integer(0);
    }
    // Many rows per statement: a large batch costs far fewer statement steps.
    qsizetype i = 0;
    // 150 messages take two 64-row statements for messages 0 to 127, then 22 single-row inserts.
    for (; i + kRowsPerInsert <= messages.size(); i += kRowsPerInsert) {
        Query q(*c, multiRowInsert());
        for (qsizetype row = 0; row < kRowsPerInsert; ++row)
            bindMessage(q, int(row) * kMessageColumns, batchId, accountId, messages[i + row]);
        q.run();
    }
    for (; i < messages.size(); ++i) {
        Query q(*c, kSingleRowInsert);
        bindMessage(q, 0, batchId, accountId, messages[i]);
        q.run();
    }
    // Each message's first status is reported like every later one.
    Query(*c,
        "INSERT INTO status_events(account_id, client_msg_id, status) "
        "SELECT account_id, client_msg_id, status FROM messages WHERE id > ?1 ORDER BY id")
        .bind(1, lastBefore)
        .run();
    if (!batchKey.isEmpty()) {
        // A resend comes within minutes; the keys of a week ago are let go.
        Query(*c, "DELETE FROM accepted_batches WHERE accepted_ms < ?1")
            .bind(1, nowMs - kAcceptedBatchKeepMs)
            .run();
        // The key was absent at the check above and the write lock kept it so, so this insert
        // meets no conflict.
        Query(*c,
            "INSERT INTO accepted_batches(batch_key, account_id, credit_after, accepted_ms) "
            "VALUES(?1, ?2, ?3, ?4)")
            .bindBlob(1, batchKey)
            .bind(2, accountId)
            .bind(3, remaining)
            .bind(4, nowMs)
            .run();
    }
    transaction.commit();
    return SubmitOutcome { true, qint32(remaining) };
}

// The account's credit, or nullopt when no account has this id.
std::optional<qint32> SqliteStore::credit(qint64 accountId)
{
    Lease c(*this);
    Query q(*c, "SELECT credit FROM accounts WHERE id = ?1");
    q.bind(1, accountId);
    if (!q.next())
        return std::nullopt;
    return qint32(q.integer(0));
}

// The account's messages whose next step time has come, oldest id first, with the delivery time of
// their batch.
QList<DueMessage> SqliteStore::dueMessages(qint64 accountId, qint64 nowMs)
{
    Lease c(*this);
    Query q(*c,
        "SELECT m.id, m.tel_no, m.status, m.next_at_ms, b.deliver_at_ms FROM messages m "
        "JOIN batches b ON b.id = m.batch_id "
        "WHERE m.account_id = ?1 AND m.next_at_ms IS NOT NULL AND m.next_at_ms <= ?2 ORDER BY m.id");
    q.bind(1, accountId).bind(2, nowMs);
    QList<DueMessage> result;
    while (q.next())
        result.append(
            DueMessage { q.integer(0), q.text(1), qint32(q.integer(2)), q.integer(3), q.integer(4) });
    return result;
}

// Each transition is a compare-and-set: the update applies only while status and next_at_ms still
// hold the values the caller read, so two workers applying the same step move a message once and
// record its statuses once.
void SqliteStore::applyTransitions(qint64 accountId, const QList<Transition>& transitions)
{
    if (transitions.isEmpty())
        return;
    Lease c(*this);
    WriteTransaction transaction(*c);
    for (const Transition& t : transitions) {
        // A transition that changes neither the status nor the time needs no write.
        if (t.statuses.isEmpty() && t.nextAtMs == t.fromNextAtMs)
            continue;
        // The row ends at the last status in the list; with an empty list only its time changes.
        const qint32 status = t.statuses.isEmpty() ? t.fromStatus : t.statuses.constLast();
        const int changed = Query(*c,
            "UPDATE messages SET status = ?4, next_at_ms = ?5 "
            "WHERE id = ?1 AND account_id = ?2 AND status = ?3 AND next_at_ms = ?6")
                                .bind(1, t.rowId)
                                .bind(2, accountId)
                                .bind(3, t.fromStatus)
                                .bind(4, status)
                                .bindNextAt(5, t.nextAtMs)
                                .bind(6, t.fromNextAtMs)
                                .run();
        if (changed != 1)
            continue; // another worker moved this message on already
        // One event per status in the list, in order, so the client sees every step and not only
        // the last.
        for (qint32 step : t.statuses) {
            Query(*c,
                "INSERT INTO status_events(account_id, client_msg_id, status) "
                "SELECT account_id, client_msg_id, ?2 FROM messages WHERE id = ?1")
                .bind(1, t.rowId)
                .bind(2, step)
                .run();
        }
    }
    transaction.commit();
}

// The one-step take: rows are deleted as they are read. Only rows no hand-out holds (take_id NULL)
// are taken, oldest first, up to maxCount: with 25000 waiting and a limit of 10000, the 10000
// lowest ids go now and the rest on later calls.
QList<StatusChange> SqliteStore::takeStatusChanges(qint64 accountId, qint32 maxCount)
{
    Lease c(*this);
    // A plain read first: most calls find nothing and need no write lock.
    {
        // This check also counts rows held by hand-outs, so it saves the write lock only when the
        // account has no rows at all.
        Query q(*c, "SELECT 1 FROM status_events WHERE account_id = ?1 LIMIT 1");
        q.bind(1, accountId);
        if (!q.next())
            return {};
    }
    WriteTransaction transaction(*c);
    QList<std::pair<qint64, StatusChange>> taken;
    {
        Query q(*c,
            "DELETE FROM status_events WHERE id IN (SELECT id FROM status_events "
            "WHERE account_id = ?1 AND take_id IS NULL ORDER BY id LIMIT ?2) "
            "RETURNING id, client_msg_id, status");
        q.bind(1, accountId).bind(2, maxCount);
        while (q.next())
            taken.append({ q.integer(0), StatusChange { qint32(q.integer(1)), qint32(q.integer(2)) } });
    }
    transaction.commit();
    return inIdOrder(std::move(taken));
}

// The two-step take. Inside one write transaction it deletes the rows this identity is known to
// have received, frees what this identity left unsettled and what anyone took at or before nowMs -
// redeliverAfterMs, then marks the next batch with a new take id. With a redelivery delay of 5
// minutes and a call at 12:10, rows taken at or before 12:05 are handed out again.
StatusHandOut SqliteStore::handOutStatusChanges(qint64 accountId, const QUuid& clientId, qint64 nowMs,
    qint64 redeliverAfterMs, qint32 maxCount, Unanswered unanswered)
{
    Lease c(*this);
    // A plain read first: most calls find nothing and need no write lock.
    {
        Query q(*c, "SELECT 1 FROM status_events WHERE account_id = ?1 LIMIT 1");
        q.bind(1, accountId);
        if (!q.next())
            return {};
    }
    const QByteArray client = uuidBytes(clientId);
    // Under Unanswered::Wait, while this identity has a take whose answer is still on its way
    // (state 1), nothing new is handed out, and the result only has its third field set.
    if (unanswered == Unanswered::Wait) {
        Query q(*c, "SELECT 1 FROM status_events WHERE account_id = ?1 AND take_client = ?2 AND take_state = 1 LIMIT 1");
        q.bind(1, accountId).bindBlob(2, client);
        if (q.next())
            return StatusHandOut { 0, {}, true };
    }
    // The acknowledgment, the release and the new take commit together, so no other call sees the
    // rows half moved.
    WriteTransaction transaction(*c);
    // This identity calls again: the answer it was known to get is acknowledged.
    Query(*c, "DELETE FROM status_events WHERE account_id = ?1 AND take_client = ?2 AND take_state = 2")
        .bind(1, accountId)
        .bindBlob(2, client)
        .run();
    // What it took without the answer known to arrive, and what any identity
    // took too long ago, is handed out again.
    Query(*c,
        "UPDATE status_events SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL "
        "WHERE account_id = ?1 AND take_id IS NOT NULL AND (take_client = ?2 OR taken_at_ms <= ?3)")
        .bind(1, accountId)
        .bindBlob(2, client)
        .bind(3, nowMs - redeliverAfterMs)
        .run();
    // Every row of this hand-out gets the same take id, by which settleStatusChanges finds them.
    const qint64 takeId = newTakeId();
    QList<std::pair<qint64, StatusChange>> taken;
    {
        // Rows just freed by the release above are taken again in this same statement, oldest
        // first, up to maxCount.
        Query q(*c,
            "UPDATE status_events SET take_client = ?3, take_id = ?4, take_state = 1, taken_at_ms = ?5 "
            "WHERE id IN (SELECT id FROM status_events WHERE account_id = ?1 AND take_id IS NULL "
            "ORDER BY id LIMIT ?2) RETURNING id, client_msg_id, status");
        q.bind(1, accountId).bind(2, maxCount).bindBlob(3, client).bind(4, takeId).bind(5, nowMs);
        while (q.next())
            taken.append({ q.integer(0), StatusChange { qint32(q.integer(1)), qint32(q.integer(2)) } });
    }
    transaction.commit();
    // With nothing taken, the new take id is dropped and a takeId of 0 returned, so settling does
    // nothing.
    if (taken.isEmpty())
        return {};
    return StatusHandOut { takeId, inIdOrder(std::move(taken)) };
}

// Frees every take held by other identities of the account, whatever its age or state, state 2
// included, so those rows are handed out again.
void SqliteStore::releaseOtherClientsStatusChanges(qint64 accountId, const QUuid& clientId)
{
    Lease c(*this);
    Query(*c,
        "UPDATE status_events SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL "
        "WHERE account_id = ?1 AND take_id IS NOT NULL AND take_client <> ?2")
        .bind(1, accountId)
        .bindBlob(2, uuidBytes(clientId))
        .run();
}

// Delivered moves the take from state 1 to 2; the rows then stay until this identity's next
// hand-out deletes them. Not delivered frees the rows at once for any next call. A takeId of 0
// means nothing was handed out.
void SqliteStore::settleStatusChanges(qint64 accountId, const StatusHandOut& handOut, bool delivered)
{
    if (handOut.takeId == 0)
        return;
    Lease c(*this);
    if (delivered)
        Query(*c, "UPDATE status_events SET take_state = 2 WHERE account_id = ?1 AND take_id = ?2 AND take_state = 1")
            .bind(1, accountId)
            .bind(2, handOut.takeId)
            .run();
    else
        Query(*c,
            "UPDATE status_events SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL "
            "WHERE account_id = ?1 AND take_id = ?2")
            .bind(1, accountId)
            .bind(2, handOut.takeId)
            .run();
}

// Hand-offs to an external gateway. hand_offs.state is 'sending' from the claim
// until the gateway answers, then 'accepted', 'retry', 'refused' or 'uncertain'.

namespace {

// These numbers also appear as literals in the hand-off SQL ("status IN (2, 11)", "status = 2",
// "<> 2"), which must change with them.
constexpr qint32 kQueuedStatus = 2;
constexpr qint32 kQueuedForLaterStatus = 11;

// The claim is the record that a message may be on its way: it is synced to
// disk before the gateway is called, so that not even a power loss can make a
// sent message look unsent.
class FullSync
{
public:
    // Switched before the transaction begins, since synchronous cannot change inside one; in
    // claimHandOffs the transaction is declared after this object and so ends first, and NORMAL
    // returns only after the commit.
    explicit FullSync(SqliteStore::Connection& connection)
        : m_connection(connection)
    {
        m_connection.exec("PRAGMA synchronous=FULL");
    }
    ~FullSync() { sqlite3_exec(m_connection.db(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); }
    FullSync(const FullSync&) = delete;
    FullSync& operator=(const FullSync&) = delete;

private:
    SqliteStore::Connection& m_connection;
};

// Copies the account and client message id from the message row; nothing is inserted when no
// message has this row id.
void insertStatusEvent(SqliteStore::Connection& c, qint64 rowId, qint32 status)
{
    Query(c,
        "INSERT INTO status_events(account_id, client_msg_id, status) "
        "SELECT account_id, client_msg_id, ?2 FROM messages WHERE id = ?1")
        .bind(1, rowId)
        .bind(2, status)
        .run();
}

} // namespace

// Picks due messages in status 2 or 11 with no open hand-off (none yet, or 'retry'), earliest time
// first, up to maxCount, and marks each 'sending' with status 2 and no next time, in one
// transaction synced to disk. The caller then offers them to the gateway and reports each result
// to finishHandOff.
QList<HandOff> SqliteStore::claimHandOffs(qint64 nowMs, qint32 maxCount)
{
    Lease c(*this);
    FullSync sync(*c);
    WriteTransaction transaction(*c);
    QList<HandOff> handOffs;
    QList<qint32> statuses;
    {
        Query q(*c,
            "SELECT m.id, m.client_msg_id, b.sender, m.tel_no, m.body, m.status, coalesce(h.attempts, 0) "
            "FROM messages m JOIN batches b ON b.id = m.batch_id "
            "LEFT JOIN hand_offs h ON h.message_id = m.id "
            "WHERE m.next_at_ms IS NOT NULL AND m.next_at_ms <= ?1 AND m.status IN (2, 11) "
            "AND (h.state IS NULL OR h.state = 'retry') ORDER BY m.next_at_ms, m.id LIMIT ?2");
        q.bind(1, nowMs).bind(2, maxCount);
        while (q.next()) {
            HandOff handOff;
            handOff.rowId = q.integer(0);
            handOff.clientMsgId = qint32(q.integer(1));
            handOff.from = q.text(2);
            handOff.telNo = q.text(3);
            handOff.text = q.text(4);
            // Attempts count from 1: a message never handed off gets 1, one retried after two
            // tries gets 3.
            handOff.attempt = qint32(q.integer(6)) + 1;
            handOffs.append(handOff);
            statuses.append(qint32(q.integer(5)));
        }
    }
    if (handOffs.isEmpty())
        return handOffs;
    for (qsizetype i = 0; i < handOffs.size(); ++i) {
        const HandOff& handOff = handOffs[i];
        Query(*c, "UPDATE messages SET status = ?2, next_at_ms = NULL WHERE id = ?1")
            .bind(1, handOff.rowId)
            .bind(2, kQueuedStatus)
            .run();
        // Only a move from 11 to 2 is a new status for the client; a message already at 2 stays
        // there without an event.
        if (statuses[i] == kQueuedForLaterStatus)
            insertStatusEvent(*c, handOff.rowId, kQueuedStatus);
        // The upsert reuses the row of an earlier attempt that ended in 'retry'.
        Query(*c,
            "INSERT INTO hand_offs(message_id, state, attempts, started_ms) VALUES(?1, 'sending', ?2, ?3) "
            "ON CONFLICT(message_id) DO UPDATE SET state = 'sending', attempts = excluded.attempts, "
            "started_ms = excluded.started_ms")
            .bind(1, handOff.rowId)
            .bind(2, handOff.attempt)
            .bind(3, nowMs)
            .run();
    }
    transaction.commit();
    return handOffs;
}

// Only a hand-off still 'sending' is finished; one that markInterruptedHandOffs turned 'uncertain'
// or recordGatewayStatus settled stays as it is, and then no message row changes either.
void SqliteStore::finishHandOff(
    qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus, const QString& note)
{
    Lease c(*this);
    WriteTransaction transaction(*c);
    const int changed = Query(*c,
        // A report that came in before the answer already proved that the gateway took it.
        "UPDATE hand_offs SET state = CASE WHEN ?2 = 'uncertain' AND "
        "(SELECT status FROM messages WHERE id = ?1) <> 2 THEN 'accepted' ELSE ?2 END, note = ?3 "
        "WHERE message_id = ?1 AND state = 'sending'")
                            .bind(1, rowId)
                            .bind(2, QString::fromLatin1(handOffStateName(outcome)))
                            .bind(3, note)
                            .run();
    if (changed == 1) {
        // A retry schedules the message again, and its 'retry' state lets claimHandOffs pick it
        // up; the update applies only while the status is still 2, since a gateway report may have
        // moved it meanwhile.
        if (outcome == HandOffOutcome::Retry) {
            Query(*c, "UPDATE messages SET next_at_ms = ?2 WHERE id = ?1 AND status = 2")
                .bind(1, rowId)
                .bind(2, retryAtMs)
                .run();
        } else if (outcome == HandOffOutcome::Refused) {
            // A refusal gives the message failedStatus and the client an event, unless its status
            // already moved on from 2.
            if (Query(*c, "UPDATE messages SET status = ?2 WHERE id = ?1 AND status = 2")
                    .bind(1, rowId)
                    .bind(2, failedStatus)
                    .run()
                == 1)
                insertStatusEvent(*c, rowId, failedStatus);
        }
    }
    transaction.commit();
}

// Puts changes back into the queue with explicit ids below every stored one. With a lowest stored
// id of 40, three changes get 37, 38 and 39; with an empty table coalesce gives 1, so they get -2,
// -1 and 0.
void SqliteStore::restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes)
{
    if (changes.isEmpty())
        return;
    Lease c(*this);
    WriteTransaction transaction(*c);
    // Below every change still stored, in their order: the client gets them
    // back first, before any later status of the same messages.
    qint64 first = 0;
    {
        // The minimum is over every account, so the restored rows come before all stored changes
        // and keep their order.
        Query q(*c, "SELECT coalesce(min(id), 1) FROM status_events");
        if (q.next())
            first = q.integer(0);
    }
    first -= changes.size();
    for (qsizetype i = 0; i < changes.size(); ++i) {
        Query(*c, "INSERT INTO status_events(id, account_id, client_msg_id, status) VALUES(?1, ?2, ?3, ?4)")
            .bind(1, first + i)
            .bind(2, accountId)
            .bind(3, changes[i].clientMsgId)
            .bind(4, changes[i].status)
            .run();
    }
    transaction.commit();
}

// The same filter as claimHandOffs' selection, so this is when a claim would next find something.
// min() over no rows still gives one row, holding NULL, which becomes nullopt.
std::optional<qint64> SqliteStore::nextHandOffAtMs()
{
    Lease c(*this);
    Query q(*c,
        "SELECT min(m.next_at_ms) FROM messages m LEFT JOIN hand_offs h ON h.message_id = m.id "
        "WHERE m.next_at_ms IS NOT NULL AND m.status IN (2, 11) AND (h.state IS NULL OR h.state = 'retry')");
    if (!q.next() || q.isNull(0))
        return std::nullopt;
    return q.integer(0);
}

// Turns every hand-off left 'sending' into 'uncertain' and returns how many; such messages are
// then left out by claimHandOffs and nextHandOffAtMs and listed by uncertainHandOffs.
qint32 SqliteStore::markInterruptedHandOffs(const QString& note)
{
    Lease c(*this);
    return Query(*c, "UPDATE hand_offs SET state = 'uncertain', note = ?1 WHERE state = 'sending'")
        .bind(1, note)
        .run();
}

// Every uncertain hand-off with its message, account name, start time, attempts and note, in
// message id order.
QList<UncertainHandOff> SqliteStore::uncertainHandOffs()
{
    Lease c(*this);
    Query q(*c,
        "SELECT m.id, a.user_name, m.client_msg_id, m.tel_no, m.status, h.started_ms, h.attempts, h.note "
        "FROM hand_offs h JOIN messages m ON m.id = h.message_id JOIN accounts a ON a.id = m.account_id "
        "WHERE h.state = 'uncertain' ORDER BY m.id");
    QList<UncertainHandOff> result;
    while (q.next())
        result.append(UncertainHandOff { q.integer(0), q.text(1), qint32(q.integer(2)), q.text(3),
            qint32(q.integer(4)), q.integer(5), qint32(q.integer(6)), q.text(7) });
    return result;
}

// The message's current status, or nullopt when no message has this row id.
std::optional<qint32> SqliteStore::messageStatus(qint64 rowId)
{
    Lease c(*this);
    Query q(*c, "SELECT status FROM messages WHERE id = ?1");
    q.bind(1, rowId);
    if (!q.next())
        return std::nullopt;
    return qint32(q.integer(0));
}

// A compare-and-set from fromStatus; false when the status has moved on. On success the message is
// no longer scheduled, the client gets an event, and an uncertain hand-off is settled as accepted,
// since the report shows that the gateway had the message.
bool SqliteStore::recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus)
{
    Lease c(*this);
    WriteTransaction transaction(*c);
    if (Query(*c, "UPDATE messages SET status = ?3, next_at_ms = NULL WHERE id = ?1 AND status = ?2")
            .bind(1, rowId)
            .bind(2, fromStatus)
            .bind(3, toStatus)
            .run()
        != 1)
        return false;
    insertStatusEvent(*c, rowId, toStatus);
    Query(*c, "UPDATE hand_offs SET state = 'accepted' WHERE message_id = ?1 AND state = 'uncertain'")
        .bind(1, rowId)
        .run();
    transaction.commit();
    return true;
}

} // namespace corvane::server
