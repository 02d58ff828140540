/*
 * Implements the store on PostgreSQL through libpq. It keeps a small pool of connections, each of
 * which prepares its statements on first use, and brings the schema up to date with numbered
 * migrations that also install PL/pgSQL functions. Status calls, batch starts and transitions each
 * run as one function call in one round trip; a batch loads its messages and first status events
 * by binary COPY inside one transaction. Concurrency rests on conditional updates (a row changes
 * only if it still holds what was read), FOR UPDATE SKIP LOCKED for claims, and advisory locks for
 * schema upgrades and restores. importSqlite copies a SQLite store of schema 2 into an empty
 * database.
 */
#include "server/PostgresStore.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtEndian>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

// cvsms_session rewrites last_seen_ms only when at least this long has passed since the stored
// value.
constexpr qint64 kSessionTouchIntervalMs = 60 * 1000;
// Seven days (604800000 ms). Resend keys older than this are deleted when a later keyed batch is
// accepted.
constexpr qint64 kAcceptedBatchKeepMs = 7LL * 24 * 3600 * 1000;
// Taken by every instance that brings the schema up to date, so that only one
// does at a time.
constexpr qint64 kSchemaLockKey = 0x6376736d73; // "cvsms"
// Taken, with the account's id, by restoreStatusChanges, which numbers rows
// below every stored one of the account.
constexpr qint32 kRestoreLockKey = 0x6376736d;

// A message is claimed for hand-off only in this status or in kQueuedForLaterStatus, and a claim
// moves either one to this status.
constexpr qint32 kQueuedStatus = 2;
constexpr qint32 kQueuedForLaterStatus = 11;

struct Migration
{
    // The schema version the step reaches.
    int version;
    std::initializer_list<const char*> sql; // run in this order
};

// The hand-out of status changes (schema 3; schema 4 names the account with
// the ids, which are unique per account from then on). An event with a NULL id:
// nothing was taken, the identity's previous answer is not settled yet (p_wait).
constexpr const char kHandOutFunction[] = R"sql(
CREATE OR REPLACE FUNCTION cvsms_hand_out(p_account BIGINT, p_client BYTEA, p_now BIGINT,
    p_redeliver_before BIGINT, p_max INTEGER, p_wait BOOLEAN, p_take_id BIGINT)
RETURNS TABLE(event_id BIGINT, client_msg_id INTEGER, status INTEGER) LANGUAGE plpgsql AS $$
#variable_conflict use_column
BEGIN
    -- A plain read first: most calls find nothing and need no write.
    IF NOT EXISTS(SELECT 1 FROM status_events e WHERE e.account_id = p_account) THEN
        RETURN;
    END IF;
    IF p_wait AND EXISTS(SELECT 1 FROM status_events e WHERE e.account_id = p_account
            AND e.take_client = p_client AND e.take_state = 1) THEN
        RETURN QUERY SELECT NULL::BIGINT, NULL::INTEGER, NULL::INTEGER;
        RETURN;
    END IF;
    -- This identity calls again: the answer it was known to get is acknowledged.
    DELETE FROM status_events e WHERE e.account_id = p_account AND e.take_client = p_client AND e.take_state = 2;
    -- What it took without the answer known to arrive, and what any identity
    -- took too long ago, is handed out again.
    UPDATE status_events e SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL
        WHERE e.account_id = p_account AND e.take_id IS NOT NULL
        AND (e.take_client = p_client OR e.taken_at_ms <= p_redeliver_before);
    RETURN QUERY UPDATE status_events e SET take_client = p_client, take_id = p_take_id, take_state = 1,
            taken_at_ms = p_now
        WHERE e.account_id = p_account AND e.id IN (SELECT s.id FROM status_events s
            WHERE s.account_id = p_account AND s.take_id IS NULL ORDER BY s.id LIMIT p_max FOR UPDATE SKIP LOCKED)
        RETURNING e.id, e.client_msg_id, e.status;
END $$;
)sql";

// Each step brings the schema from the version before it to its own. Versions
// 1 and 2 hold what those of the SQLite store hold.
// Messages and status changes are written only together with their batch and
// account, in one transaction, and never deleted with them: they carry no
// foreign key, whose check per row would double the cost of a large batch.
const Migration kMigrations[] = {
    { 1, { R"sql(
CREATE TABLE accounts(
    id BIGSERIAL PRIMARY KEY,
    user_name TEXT NOT NULL,
    forename TEXT NOT NULL,
    surname TEXT NOT NULL,
    email TEXT NOT NULL,
    cell_phone TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    credit INTEGER NOT NULL CHECK(credit >= 0),
    demo BOOLEAN NOT NULL,
    created_ms BIGINT NOT NULL);
CREATE UNIQUE INDEX accounts_user_name ON accounts(lower(user_name));
CREATE TABLE sessions(
    client_id BYTEA PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    created_ms BIGINT NOT NULL,
    last_seen_ms BIGINT NOT NULL);
CREATE TABLE batches(
    id BIGSERIAL PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    sender TEXT NOT NULL,
    submitted_ms BIGINT NOT NULL,
    deliver_at_ms BIGINT NOT NULL);
CREATE TABLE messages(
    id BIGSERIAL PRIMARY KEY,
    batch_id BIGINT NOT NULL,
    account_id BIGINT NOT NULL,
    client_msg_id INTEGER NOT NULL,
    tel_no TEXT NOT NULL,
    body TEXT NOT NULL,
    charge INTEGER NOT NULL,
    status INTEGER NOT NULL,
    next_at_ms BIGINT);
CREATE INDEX messages_due ON messages(account_id, next_at_ms) WHERE next_at_ms IS NOT NULL;
CREATE INDEX messages_hand_off_due ON messages(next_at_ms) WHERE next_at_ms IS NOT NULL;
CREATE TABLE status_events(
    id BIGSERIAL PRIMARY KEY,
    account_id BIGINT NOT NULL,
    client_msg_id INTEGER NOT NULL,
    status INTEGER NOT NULL);
CREATE INDEX status_events_account ON status_events(account_id, id);
CREATE TABLE hand_offs(
    message_id BIGINT PRIMARY KEY REFERENCES messages(id) ON DELETE CASCADE,
    state TEXT NOT NULL,
    attempts INTEGER NOT NULL,
    started_ms BIGINT NOT NULL,
    note TEXT NOT NULL DEFAULT '');
CREATE INDEX hand_offs_open ON hand_offs(state) WHERE state IN ('sending', 'uncertain');
CREATE TABLE accepted_batches(
    batch_key BYTEA PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    credit_after INTEGER NOT NULL,
    accepted_ms BIGINT NOT NULL);
CREATE INDEX accepted_batches_age ON accepted_batches(accepted_ms);
)sql" } },
    { 2, { R"sql(
ALTER TABLE status_events ADD COLUMN take_client BYTEA;
ALTER TABLE status_events ADD COLUMN take_id BIGINT;
ALTER TABLE status_events ADD COLUMN take_state SMALLINT;
ALTER TABLE status_events ADD COLUMN taken_at_ms BIGINT;
CREATE INDEX status_events_take ON status_events(take_id) WHERE take_id IS NOT NULL;
)sql" } },
    // The steps of a status call and of a batch as functions on the server,
    // each run in one round trip (and one implicit transaction) of its own.
    { 3, { R"sql(
CREATE FUNCTION cvsms_session(p_client BYTEA, p_now BIGINT, p_idle_ms BIGINT, p_touch_ms BIGINT)
RETURNS BIGINT LANGUAGE plpgsql AS $$
DECLARE
    v_account BIGINT;
    v_seen BIGINT;
BEGIN
    SELECT account_id, last_seen_ms INTO v_account, v_seen FROM sessions WHERE client_id = p_client;
    IF NOT FOUND THEN
        RETURN NULL;
    END IF;
    IF p_idle_ms > 0 AND p_now - v_seen > p_idle_ms THEN
        -- Only the session as it was read ends: a login meanwhile made a new one.
        DELETE FROM sessions WHERE client_id = p_client AND last_seen_ms = v_seen;
        RETURN NULL;
    END IF;
    -- Refreshing the time of use costs a write; once in a while is precise enough.
    IF p_now - v_seen >= p_touch_ms THEN
        UPDATE sessions SET last_seen_ms = greatest(last_seen_ms, p_now) WHERE client_id = p_client;
    END IF;
    RETURN v_account;
END $$;

)sql", kHandOutFunction, R"sql(
-- Moves each message p_ids[i] from (p_from_status[i], p_from_next[i]) to
-- (p_status[i], p_next[i]); a message moved on meanwhile is left alone. The
-- statuses p_step_status of the messages p_step_ids are reported in that order,
-- for the messages moved.
CREATE FUNCTION cvsms_advance(p_account BIGINT, p_ids BIGINT[], p_from_status INTEGER[], p_from_next BIGINT[],
    p_status INTEGER[], p_next BIGINT[], p_step_ids BIGINT[], p_step_status INTEGER[])
RETURNS VOID LANGUAGE plpgsql AS $$
BEGIN
    -- Locked in the order of their ids, so that two calls moving the same
    -- messages wait for each other instead of deadlocking.
    PERFORM 1 FROM messages m WHERE m.id = ANY(p_ids) ORDER BY m.id FOR UPDATE;
    WITH t AS (SELECT * FROM unnest(p_ids, p_from_status, p_from_next, p_status, p_next)
            AS t(id, from_status, from_next, status, next_at)),
        moved AS (UPDATE messages m SET status = t.status, next_at_ms = t.next_at FROM t
            WHERE m.id = t.id AND m.account_id = p_account AND m.status = t.from_status
            AND m.next_at_ms = t.from_next
            RETURNING m.id, m.client_msg_id)
    INSERT INTO status_events(account_id, client_msg_id, status)
    SELECT p_account, moved.client_msg_id, s.status
    FROM moved JOIN unnest(p_step_ids, p_step_status) WITH ORDINALITY AS s(id, status, n) ON s.id = moved.id
    ORDER BY s.n;
END $$;

-- A status call: the session, then the due messages (kind 1, when p_with_due;
-- nothing else is done when there are some), else the hand-out (kind 2). The
-- first row (kind 0) names the account; no row: no session.
CREATE FUNCTION cvsms_status_call(p_client BYTEA, p_now BIGINT, p_idle_ms BIGINT, p_touch_ms BIGINT,
    p_with_due BOOLEAN, p_redeliver_before BIGINT, p_max INTEGER, p_wait BOOLEAN, p_take_id BIGINT)
RETURNS TABLE(kind INTEGER, id BIGINT, client_msg_id INTEGER, status INTEGER, next_at_ms BIGINT,
    deliver_at_ms BIGINT, tel_no TEXT) LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
    v_account BIGINT := cvsms_session(p_client, p_now, p_idle_ms, p_touch_ms);
BEGIN
    IF v_account IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY SELECT 0, v_account, NULL::INTEGER, NULL::INTEGER, NULL::BIGINT, NULL::BIGINT, NULL::TEXT;
    IF p_with_due THEN
        RETURN QUERY SELECT 1, m.id, m.client_msg_id, m.status, m.next_at_ms, b.deliver_at_ms, m.tel_no
            FROM messages m JOIN batches b ON b.id = m.batch_id
            WHERE m.account_id = v_account AND m.next_at_ms IS NOT NULL AND m.next_at_ms <= p_now ORDER BY m.id;
        IF FOUND THEN
            RETURN;
        END IF;
    END IF;
    RETURN QUERY SELECT 2, h.event_id, h.client_msg_id, h.status, NULL::BIGINT, NULL::BIGINT, NULL::TEXT
        FROM cvsms_hand_out(v_account, p_client, p_now, p_redeliver_before, p_max, p_wait, p_take_id) h;
END $$;

-- The start of a batch, inside the caller's transaction, which then adds the
-- messages and their first statuses: the resend key (when p_key is not NULL),
-- the charge and the batch. Outcome 1: accepted, batch_id names the batch;
-- 2: the key was accepted before, nothing to add; 0: the credit is short, the
-- caller rolls back (the key goes too). credit: the credit after it; no row:
-- the account does not exist.
CREATE FUNCTION cvsms_begin_batch(p_key BYTEA, p_account BIGINT, p_total BIGINT, p_sender TEXT, p_now BIGINT,
    p_deliver_at BIGINT, p_keys_kept_after BIGINT)
RETURNS TABLE(outcome INTEGER, credit INTEGER, batch_id BIGINT) LANGUAGE plpgsql AS $$
#variable_conflict use_column
DECLARE
    v_credit INTEGER;
    v_batch BIGINT;
BEGIN
    IF p_key IS NOT NULL THEN
        -- The key first: a second batch with the same key waits here until the
        -- first commits, and then finds it.
        INSERT INTO accepted_batches(batch_key, account_id, credit_after, accepted_ms)
            VALUES(p_key, p_account, 0, p_now) ON CONFLICT(batch_key) DO NOTHING;
        IF NOT FOUND THEN
            SELECT a.credit_after INTO v_credit FROM accepted_batches a WHERE a.batch_key = p_key;
            IF FOUND THEN
                RETURN QUERY SELECT 2, v_credit, NULL::BIGINT;
                RETURN;
            END IF;
        END IF;
    END IF;
    UPDATE accounts a SET credit = a.credit - p_total WHERE a.id = p_account AND a.credit >= p_total
        RETURNING a.credit INTO v_credit;
    IF NOT FOUND THEN
        RETURN QUERY SELECT 0, a.credit, NULL::BIGINT FROM accounts a WHERE a.id = p_account;
        RETURN;
    END IF;
    INSERT INTO batches(account_id, sender, submitted_ms, deliver_at_ms) VALUES(p_account, p_sender, p_now, p_deliver_at)
        RETURNING id INTO v_batch;
    IF p_key IS NOT NULL THEN
        UPDATE accepted_batches a SET credit_after = v_credit WHERE a.batch_key = p_key;
        -- A resend comes within minutes; older keys are let go. Keys another
        -- batch is letting go right now are skipped, not waited for: its
        -- transaction lasts as long as its messages take to go in.
        DELETE FROM accepted_batches a WHERE a.batch_key IN (SELECT o.batch_key FROM accepted_batches o
            WHERE o.accepted_ms < p_keys_kept_after FOR UPDATE SKIP LOCKED);
    END IF;
    RETURN QUERY SELECT 1, v_credit, v_batch;
END $$;

CREATE FUNCTION cvsms_advance_and_hand_out(p_account BIGINT, p_ids BIGINT[], p_from_status INTEGER[],
    p_from_next BIGINT[], p_status INTEGER[], p_next BIGINT[], p_step_ids BIGINT[], p_step_status INTEGER[],
    p_client BYTEA, p_now BIGINT, p_redeliver_before BIGINT, p_max INTEGER, p_wait BOOLEAN, p_take_id BIGINT)
RETURNS TABLE(event_id BIGINT, client_msg_id INTEGER, status INTEGER) LANGUAGE plpgsql AS $$
BEGIN
    PERFORM cvsms_advance(p_account, p_ids, p_from_status, p_from_next, p_status, p_next, p_step_ids,
        p_step_status);
    RETURN QUERY SELECT * FROM cvsms_hand_out(p_account, p_client, p_now, p_redeliver_before, p_max, p_wait,
        p_take_id);
END $$;
)sql" } },
    // One key for the status changes, the order every read goes by: an
    // account's changes by id. A key on the id alone cost a second index entry
    // for each change a batch writes. Ids are unique within an account from
    // now on: changes put back after a lost answer are numbered below that
    // account's others, so every statement names the account with the ids.
    { 4, { R"sql(
ALTER TABLE status_events DROP CONSTRAINT status_events_pkey;
DROP INDEX status_events_account;
ALTER TABLE status_events ADD PRIMARY KEY (account_id, id);
)sql", kHandOutFunction } },
};
// Must equal the highest version in kMigrations. upgradeSchema refuses a database above it.
constexpr int kSchemaVersion = 4;
// The schema of the SQLite store that importSqlite() reads.
constexpr int kSqliteSchemaVersion = 2;

// Parameters of one statement, in libpq's form.
class Params
{
public:
    // Integers go as decimal text (format 0), which the server converts to the parameter's type.
    Params& add(qint64 value) { return addText(QByteArray::number(value)); }
    Params& add(const QString& value) { return addText(value.toUtf8()); }
    Params& addText(const QByteArray& utf8)
    {
        m_values.push_back(utf8);
        m_null.push_back(false);
        m_formats.push_back(0);
        return *this;
    }
    // Format 1 passes the bytes unchanged, as BYTEA columns such as client ids and batch keys
    // need.
    Params& addBytes(const QByteArray& bytes)
    {
        m_values.push_back(bytes);
        m_null.push_back(false);
        m_formats.push_back(1);
        return *this;
    }
    // The null pointer that values() yields here is what libpq reads as SQL NULL. The empty
    // QByteArray only keeps the three vectors aligned.
    Params& addNull()
    {
        m_values.emplace_back();
        m_null.push_back(true);
        m_formats.push_back(0);
        return *this;
    }
    // Any negative time, such as -1, means there is no next step.
    Params& addNextAt(qint64 nextAtMs) { return nextAtMs < 0 ? addNull() : add(nextAtMs); }
    // An array of integers; a negative next step time stands for NULL.
    template <typename T>
    Params& addArray(const QList<T>& values, bool negativeIsNull = false)
    {
        // Builds PostgreSQL's array literal. For example, 3, -1, 7 with negativeIsNull gives
        // {3,NULL,7}, and an empty list gives {}.
        QByteArray text("{");
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += ',';
            text += negativeIsNull && values[i] < 0 ? QByteArray("NULL") : QByteArray::number(values[i]);
        }
        return addText(text + '}');
    }

    int count() const { return int(m_values.size()); }
    // The pointers point into m_values, so they stay valid only while this Params lives and
    // nothing more is added to it.
    std::vector<const char*> values() const
    {
        std::vector<const char*> v;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            v.push_back(m_null[i] ? nullptr : m_values[i].constData());
        return v;
    }
    // libpq reads lengths only for binary parameters; text ones are NUL-terminated.
    std::vector<int> lengths() const
    {
        std::vector<int> v;
        for (const QByteArray& value : m_values)
            v.push_back(int(value.size()));
        return v;
    }
    const int* formats() const { return m_formats.data(); }

private:
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<int> m_formats;
};

// The rows of one statement; text format.
class Rows
{
public:
    // Owns the PGresult and frees it with PQclear. A move leaves the source null, which PQclear
    // accepts.
    explicit Rows(PGresult* result)
        : m_result(result)
    { }
    ~Rows() { PQclear(m_result); }
    Rows(Rows&& other) noexcept
        : m_result(std::exchange(other.m_result, nullptr))
    { }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& operator=(Rows&&) = delete;

    // Row count of the result; for a statement without RETURNING it is 0.
    int size() const { return PQntuples(m_result); }
    const PGresult* result() const { return m_result; }
    bool isEmpty() const { return size() == 0; }
    // Rows changed by an INSERT, UPDATE or DELETE.
    int changed() const { return QByteArray(PQcmdTuples(m_result)).toInt(); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }
    // Values are parsed as decimal text. A NULL comes back from libpq as an empty string and so
    // reads as 0.
    qint64 integer(int row, int column) const { return QByteArray(PQgetvalue(m_result, row, column)).toLongLong(); }
    // 't' is PostgreSQL's text form of true.
    bool boolean(int row, int column) const { return PQgetvalue(m_result, row, column)[0] == 't'; }
    QString text(int row, int column) const
    {
        // Decoded as UTF-8, the client encoding every connection sets.
        return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
    }

private:
    PGresult* m_result;
};

// Rows in COPY's binary format: no escaping and no number formatting on
// either side. Integers go in network byte order, each field after its length.
class BinaryCopyRows
{
public:
    // The reserve is the rows' estimate plus 21 bytes: 19 of header (the 11-byte signature and two
    // 4-byte fields) and the 2-byte trailer.
    explicit BinaryCopyRows(qsizetype reserve)
    {
        m_data.reserve(reserve + 21);
        // The fixed signature the binary COPY format starts with. The length 11 includes its final
        // NUL byte.
        m_data.append("PGCOPY\n\377\r\n\0", 11);
        appendBigEndian(qint32(0)); // flags
        appendBigEndian(qint32(0)); // header extension length
    }

    // Each row opens with its field count as a 16-bit integer, which must match the column list of
    // the COPY.
    void startRow(qint16 fieldCount) { appendBigEndian(fieldCount); }
    void addInt32(qint32 value)
    {
        appendBigEndian(qint32(sizeof value));
        appendBigEndian(value);
    }
    void addInt64(qint64 value)
    {
        appendBigEndian(qint32(sizeof value));
        appendBigEndian(value);
    }
    // A length of -1 marks NULL, with no data after it.
    void addNull() { appendBigEndian(qint32(-1)); }
    // The length is in bytes of the UTF-8 form, not in characters.
    void addText(const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        appendBigEndian(qint32(utf8.size()));
        m_data += utf8;
    }

    // The rows with the trailer that ends them.
    QByteArray finish()
    {
        // A field count of -1 ends the data.
        appendBigEndian(qint16(-1));
        // Moves the buffer out, so the object is spent after this.
        return std::move(m_data);
    }

private:
    template <typename T>
    void appendBigEndian(T value)
    {
        // Converted whatever the host's byte order, since the format fixes network order.
        const T big = qToBigEndian(value);
        m_data.append(reinterpret_cast<const char*>(&big), sizeof big);
    }

    QByteArray m_data;
};

QByteArray uuidBytes(const QUuid& id)
{
    // The 16 raw bytes in RFC 4122 order, sent as BYTEA; sessions and take identities are stored
    // in this form.
    return id.toRfc4122();
}

// A random positive 63-bit id. The shift clears the sign bit and the loop rejects 0, which
// settleStatusChanges and handOutOf read as no take.
qint64 newTakeId()
{
    qint64 id = 0;
    while (id == 0)
        id = qint64(QRandomGenerator::system()->generate64() >> 1);
    return id;
}

// The column order must match the indexes readAccount reads. The trailing space lets a WHERE or
// ORDER BY clause follow.
const char* const kAccountColumns
    = "SELECT id, user_name, forename, surname, email, cell_phone, credit, demo, created_ms FROM accounts ";

AccountRecord readAccount(const Rows& r, int row)
{
    AccountRecord a;
    a.id = r.integer(row, 0);
    a.userName = r.text(row, 1);
    a.forename = r.text(row, 2);
    a.surname = r.text(row, 3);
    a.email = r.text(row, 4);
    a.cellPhone = r.text(row, 5);
    a.credit = qint32(r.integer(row, 6));
    a.demo = r.boolean(row, 7);
    a.createdMs = r.integer(row, 8);
    return a;
}

// The parameters of cvsms_advance: the account, then the transitions that
// change something as arrays. *any tells whether there is one.
Params transitionParams(qint64 accountId, const QList<Transition>& transitions, bool* any = nullptr)
{
    // Each transition kept adds one entry to each of the parallel arrays, with the last step (or
    // the unchanged status) as its new status. Each of its steps adds a pair to stepIds and
    // stepStatus, in order. For example, row 5 from status 2 with steps 3 and 4 gives status 4 and
    // the step pairs (5,3) and (5,4).
    QList<qint64> ids, fromNext, next, stepIds;
    QList<qint32> fromStatus, status, stepStatus;
    for (const Transition& t : transitions) {
        // Transitions that change neither the status nor the next time are dropped.
        if (t.statuses.isEmpty() && t.nextAtMs == t.fromNextAtMs)
            continue;
        ids.append(t.rowId);
        fromStatus.append(t.fromStatus);
        fromNext.append(t.fromNextAtMs);
        status.append(t.statuses.isEmpty() ? t.fromStatus : t.statuses.constLast());
        next.append(t.nextAtMs);
        for (const qint32 step : t.statuses) {
            stepIds.append(t.rowId);
            stepStatus.append(step);
        }
    }
    if (any)
        *any = !ids.isEmpty();
    Params p;
    // Only the new next times turn negative values into NULL.
    p.add(accountId)
        .addArray(ids)
        .addArray(fromStatus)
        .addArray(fromNext)
        .addArray(status)
        .addArray(next, true)
        .addArray(stepIds)
        .addArray(stepStatus);
    return p;
}

// Adds the parameters that end every hand-out (the time before which a
// hand-out goes to any identity, the most to take, whether to wait for an
// unsettled answer and the new take's id); returns that id.
qint64 addHandOutTail(Params& p, const StatusCall& call, Unanswered unanswered)
{
    // p_redeliver_before is now minus redeliverAfterMs: a take older than that goes back to any
    // identity.
    const qint64 takeId = newTakeId();
    p.add(call.nowMs - call.redeliverAfterMs)
        .add(call.maxCount)
        .addText(unanswered == Unanswered::Wait ? "true" : "false")
        .add(takeId);
    return takeId;
}

// The rows from firstRow on as status changes in the order they were stored:
// their event id, message id and status from column `column` on.
QList<StatusChange> changesInIdOrder(const Rows& r, int firstRow = 0, int column = 0)
{
    // Rows returned by UPDATE or DELETE … RETURNING come in no guaranteed order, so they are
    // sorted here by event id.
    QList<std::pair<qint64, StatusChange>> taken;
    for (int i = firstRow; i < r.size(); ++i)
        taken.append({ r.integer(i, column),
            StatusChange { qint32(r.integer(i, column + 1)), qint32(r.integer(i, column + 2)) } });
    std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<StatusChange> changes;
    for (const auto& [id, change] : taken)
        changes.append(change);
    return changes;
}

// The changes a hand-out took, from row firstRow and column `column` on. An
// event without an id says that the identity's previous answer is not settled
// yet.
StatusHandOut handOutOf(const Rows& r, int firstRow, int column, qint64 takeId)
{
    // No rows means an empty hand-out. A NULL id in the first row is cvsms_hand_out's marker for
    // an unsettled earlier answer: it gives takeId 0 with the last member set.
    if (firstRow >= r.size())
        return {};
    if (r.isNull(firstRow, column))
        return StatusHandOut { 0, {}, true };
    return StatusHandOut { takeId, changesInIdOrder(r, firstRow, column), false };
}

} // namespace

// One server connection with its prepared statements.
class PostgresStore::Connection
{
public:
    // Whether the connect failed or ran out of memory, the connection is finished before the
    // throw.
    explicit Connection(const QByteArray& conninfo)
        : m_conn(PQconnectdb(conninfo.constData()))
    {
        if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
            const QString text = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() : u"out of memory"_s;
            PQfinish(m_conn);
            m_conn = nullptr;
            throw StoreError(u"Cannot connect to the PostgreSQL database: %1"_s.arg(text));
        }
        // Text then arrives as the UTF-8 that Rows::text decodes.
        PQsetClientEncoding(m_conn, "UTF8");
        // Notices ("already exists, skipping") are no concern of the operator's.
        PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
        // Runs through check(), so a failure here throws from the constructor.
        run("SET TIME ZONE 'UTC'");
    }
    ~Connection() { PQfinish(m_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // False once the server is gone: the connection is not reused.
    bool healthy() const { return PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE; }

    // Runs a statement without parameters (several may be given at once).
    void run(const char* sql) { check(PQexec(m_conn, sql), sql); }

    // Runs a prepared statement (prepared on first use on this connection).
    Rows exec(const char* sql, const Params& params = Params())
    {
        // Statements are keyed by their SQL text. The first use prepares one under a name (s0, s1,
        // …) unique to this connection, since prepared statements belong to a server session.
        const std::string key(sql);
        auto it = m_prepared.find(key);
        if (it == m_prepared.end()) {
            const std::string name = "s" + std::to_string(m_prepared.size());
            // The parameter types are left to the server to infer from the SQL.
            check(PQprepare(m_conn, name.c_str(), sql, params.count(), nullptr), sql);
            it = m_prepared.emplace(key, name).first;
        }
        const std::vector<const char*> values = params.values();
        const std::vector<int> lengths = params.lengths();
        // Result format 0: every value comes back as text for Rows to parse.
        return check(PQexecPrepared(m_conn, it->second.c_str(), params.count(), values.data(), lengths.data(),
                         params.formats(), 0),
            sql);
    }

    PGconn* handle() const { return m_conn; }

    // COPY ... FROM STDIN with the rows in the format the statement names.
    void copyIn(const char* sql, const QByteArray& rows)
    {
        // PGRES_COPY_IN means the server waits for data. Any other status is either an error,
        // which check() throws, or a statement that was not a COPY.
        PGresult* start = PQexec(m_conn, sql);
        if (PQresultStatus(start) != PGRES_COPY_IN) {
            check(start, sql);
            throw StoreError(u"Database error: COPY did not start."_s);
        }
        PQclear(start);
        // Sent in 256 KiB pieces, since PQputCopyData takes an int length.
        constexpr qsizetype kChunk = 256 * 1024;
        bool sent = true;
        for (qsizetype at = 0; sent && at < rows.size(); at += kChunk)
            sent = PQputCopyData(m_conn, rows.constData() + at, int(std::min(kChunk, rows.size() - at))) == 1;
        // A failed send ends the COPY with an error message, which makes the server abort it.
        const bool ended = PQputCopyEnd(m_conn, sent ? nullptr : "not all rows could be sent") == 1;
        PGresult* result = PQgetResult(m_conn);
        // Drains every remaining result so the connection is idle for its next statement.
        while (PGresult* extra = PQgetResult(m_conn))
            PQclear(extra);
        check(result, sql);
        if (!sent || !ended)
            throw StoreError(u"Database error: %1"_s.arg(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()));
    }

private:
    // Success statuses return the rows. Anything else frees the result and throws, with the
    // SQLSTATE when there is one, such as "Database error (23505): …".
    Rows check(PGresult* result, const char* sql)
    {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return Rows(result);
        const QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
        const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
        PQclear(result);
        Q_UNUSED(sql);
        throw StoreError(u"Database error%1: %2"_s.arg(state.isEmpty() ? QString() : u" ("_s + QString::fromLatin1(state) + u")"_s, text));
    }

    PGconn* m_conn = nullptr;
    // Maps SQL text to the prepared statement's name; it lives and dies with this connection.
    std::map<std::string, std::string> m_prepared;
};

// Borrows a connection for the length of one store operation.
class PostgresStore::Lease
{
public:
    // Takes an idle pooled connection or opens a new one. The destructor hands it back, and
    // release() drops it if unhealthy.
    explicit Lease(PostgresStore& store)
        : m_store(store)
        , m_connection(store.acquire())
    { }
    ~Lease() { m_store.release(std::move(m_connection)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *m_connection; }
    Connection* operator->() { return m_connection.get(); }

private:
    PostgresStore& m_store;
    std::unique_ptr<Connection> m_connection;
};

namespace {

// BEGIN ... COMMIT, rolled back when left by an exception.
class Transaction
{
public:
    explicit Transaction(PostgresStore::Connection& c)
        : m_c(c)
    {
        m_c.run("BEGIN");
    }
    // Rolls back with a raw PQexec whose errors are ignored, because a destructor must not throw.
    // A connection left broken then fails healthy() and is not pooled.
    ~Transaction()
    {
        if (!m_done)
            PQclear(PQexec(m_c.handle(), "ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        // Set before COMMIT runs, so a COMMIT that throws is not followed by a ROLLBACK.
        m_done = true;
        m_c.run("COMMIT");
    }

private:
    PostgresStore::Connection& m_c;
    bool m_done = false;
};

// Copies the account and client message id from the message row; for an unknown id nothing is
// inserted.
void insertStatusEvent(PostgresStore::Connection& c, qint64 rowId, qint32 status)
{
    c.exec("INSERT INTO status_events(account_id, client_msg_id, status) "
           "SELECT account_id, client_msg_id, $2 FROM messages WHERE id = $1",
        Params().add(rowId).add(status));
}

// Brings the schema from the version the database holds up to target, each
// step once (under a lock that instances starting together share).
void upgradeSchema(PostgresStore::Connection& c, int target)
{
    // One transaction: the version table, every step and the new version commit together or not at
    // all.
    Transaction t(c);
    // A transaction-scoped advisory lock. A second instance starting at the same time waits here,
    // then reads the version the first one wrote and skips the steps already done.
    c.exec("SELECT pg_advisory_xact_lock($1)", Params().add(kSchemaLockKey));
    // Inside the lock; IF NOT EXISTS makes it a no-op on every later start.
    c.run("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    const Rows r = c.exec("SELECT coalesce(max(version), 0) FROM schema_version");
    // 0 on a fresh database, so every step up to target runs.
    int version = int(r.integer(0, 0));
    if (version > kSchemaVersion)
        throw StoreError(u"The database was written by a newer version of the service (schema %1; this "
                         "service knows up to %2). Run the newer service, or restore a backup."_s.arg(version)
                .arg(kSchemaVersion));
    for (const Migration& step : kMigrations) {
        // For example, a database at 2 with target 4 runs steps 3 and 4 only.
        if (step.version <= version || step.version > target)
            continue;
        for (const char* sql : step.sql)
            c.run(sql);
        version = step.version;
    }
    // The table keeps a single row: the version just reached.
    c.run("DELETE FROM schema_version");
    c.exec("INSERT INTO schema_version(version) VALUES($1)", Params().add(version));
    t.commit();
}

} // namespace

// A poolSize below 1 counts as 1. The first connection upgrades the schema and then becomes the
// pool's first idle one.
PostgresStore::PostgresStore(const QString& conninfo, int poolSize)
    : m_conninfo(conninfo.toUtf8())
    , m_poolSize(std::max(1, poolSize))
{
    std::unique_ptr<Connection> connection = acquire();
    upgradeSchema(*connection, kSchemaVersion);
    release(std::move(connection));
}

// Uses its own connection, outside the pool, and may stop below kSchemaVersion; version 2, for
// example, builds only steps 1 and 2.
void PostgresStore::createSchema(const QString& conninfo, int version)
{
    Connection c(conninfo.toUtf8());
    upgradeSchema(c, std::min(version, kSchemaVersion));
}

PostgresStore::~PostgresStore() = default;

int PostgresStore::schemaVersion()
{
    return kSchemaVersion;
}

// Idle connections are reused last in, first out. The mutex is released before a new connection is
// opened, so a slow connect does not hold up other threads.
std::unique_ptr<PostgresStore::Connection> PostgresStore::acquire()
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(m_idle.back());
            m_idle.pop_back();
            return connection;
        }
    }
    return std::make_unique<Connection>(m_conninfo);
}

void PostgresStore::release(std::unique_ptr<Connection> connection)
{
    // A connection the server dropped, or one left inside a transaction by a
    // failure, is not reused.
    if (!connection || !connection->healthy())
        return;
    QMutexLocker lock(&m_mutex);
    // Past m_poolSize idle connections, the extra one is closed when its unique_ptr goes out of
    // scope.
    if (m_idle.size() < std::size_t(m_poolSize))
        m_idle.push_back(std::move(connection));
}

// ON CONFLICT DO NOTHING under the unique index on lower(user_name). A name differing only in
// letter case is refused, and false is returned.
bool PostgresStore::createAccount(const NewAccount& a)
{
    Lease c(*this);
    return c->exec("INSERT INTO accounts(user_name, forename, surname, email, cell_phone, password_hash, credit, "
                   "demo, created_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9) ON CONFLICT DO NOTHING",
                Params()
                    .add(a.userName)
                    .add(a.forename)
                    .add(a.surname)
                    .add(a.email)
                    .add(a.cellPhone)
                    .addText(a.passwordHash)
                    .add(a.credit)
                    .addText(a.demo ? "true" : "false")
                    .add(a.createdMs))
               .changed()
        == 1;
}

std::optional<AccountRecord> PostgresStore::account(const QString& userName)
{
    Lease c(*this);
    // Function-local static, so the SQL text, which is also the prepared-statement key, is built
    // once.
    static const std::string sql = std::string(kAccountColumns) + "WHERE lower(user_name) = lower($1)";
    const Rows r = c->exec(sql.c_str(), Params().add(userName));
    if (r.isEmpty())
        return std::nullopt;
    return readAccount(r, 0);
}

std::optional<AccountRecord> PostgresStore::account(qint64 accountId)
{
    Lease c(*this);
    static const std::string sql = std::string(kAccountColumns) + "WHERE id = $1";
    const Rows r = c->exec(sql.c_str(), Params().add(accountId));
    if (r.isEmpty())
        return std::nullopt;
    return readAccount(r, 0);
}

std::optional<Credentials> PostgresStore::credentials(const QString& userName)
{
    Lease c(*this);
    const Rows r = c->exec("SELECT id, password_hash FROM accounts WHERE lower(user_name) = lower($1)",
        Params().add(userName));
    if (r.isEmpty())
        return std::nullopt;
    // The stored hash string is ASCII, so Latin-1 gives back its bytes.
    return Credentials { r.integer(0, 0), r.text(0, 1).toLatin1() };
}

void PostgresStore::setPasswordHash(qint64 accountId, const QByteArray& passwordHash)
{
    Lease c(*this);
    c->exec("UPDATE accounts SET password_hash = $2 WHERE id = $1", Params().add(accountId).addText(passwordHash));
}

// With credit 10 and amount -15, no row changes. The account is then read again to tell an unknown
// user (nullopt) from a result out of range, which is thrown naming -5.
std::optional<qint32> PostgresStore::addCredit(const QString& userName, qint32 amount, qint32 maxCredit)
{
    Lease c(*this);
    // One conditional statement: concurrent changes add up, none is lost.
    const Rows r = c->exec("UPDATE accounts SET credit = credit + $2 WHERE lower(user_name) = lower($1) "
                           "AND credit + $2 BETWEEN 0 AND $3 RETURNING credit",
        Params().add(userName).add(amount).add(maxCredit));
    if (!r.isEmpty())
        return qint32(r.integer(0, 0));
    const std::optional<AccountRecord> existing = account(userName);
    if (!existing)
        return std::nullopt;
    throw StoreError(u"The credit of \"%1\" would become %2; it must stay between 0 and %3."_s.arg(userName)
            .arg(qint64(existing->credit) + amount)
            .arg(maxCredit));
}

QList<AccountRecord> PostgresStore::accounts()
{
    Lease c(*this);
    static const std::string sql = std::string(kAccountColumns) + "ORDER BY lower(user_name)";
    const Rows r = c->exec(sql.c_str());
    QList<AccountRecord> result;
    for (int i = 0; i < r.size(); ++i)
        result.append(readAccount(r, i));
    return result;
}

// Upsert: a client id seen before is rebound to this account and its times start over.
void PostgresStore::bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs)
{
    Lease c(*this);
    c->exec("INSERT INTO sessions(client_id, account_id, created_ms, last_seen_ms) VALUES($1, $2, $3, $3) "
            "ON CONFLICT(client_id) DO UPDATE SET account_id = excluded.account_id, "
            "created_ms = excluded.created_ms, last_seen_ms = excluded.last_seen_ms",
        Params().addBytes(uuidBytes(clientId)).add(accountId).add(nowMs));
}

// cvsms_session returns NULL when there is no session, or when the session has idled past a
// positive idleTimeoutMs, in which case it deletes it.
std::optional<qint64> PostgresStore::sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs)
{
    Lease c(*this);
    const Rows r = c->exec("SELECT cvsms_session($1, $2, $3, $4)",
        Params().addBytes(uuidBytes(clientId)).add(nowMs).add(idleTimeoutMs).add(kSessionTouchIntervalMs));
    if (r.isNull(0, 0))
        return std::nullopt;
    return r.integer(0, 0);
}

bool PostgresStore::endSession(const QUuid& clientId)
{
    Lease c(*this);
    return c->exec("DELETE FROM sessions WHERE client_id = $1", Params().addBytes(uuidBytes(clientId))).changed() == 1;
}

SubmitOutcome PostgresStore::submitMessages(
    qint64 accountId, const QString& from, qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
{
    // An empty key becomes NULL, which skips every resend-key step.
    return submitMessagesOnce(QByteArray(), accountId, from, deliverAtMs, nowMs, messages);
}

std::optional<qint32> PostgresStore::acceptedBatch(const QByteArray& batchKey)
{
    Lease c(*this);
    const Rows r = c->exec(
        "SELECT credit_after FROM accepted_batches WHERE batch_key = $1", Params().addBytes(batchKey));
    if (r.isEmpty())
        return std::nullopt;
    return qint32(r.integer(0, 0));
}

// The total charge is summed in 64 bits; cvsms_begin_batch deducts it only when the credit covers
// it.
SubmitOutcome PostgresStore::submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
    qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
{
    qint64 total = 0;
    for (const NewMessage& m : messages)
        total += m.charge;

    Lease c(*this);
    Transaction transaction(*c);
    // The last parameter is the cut-off: accepted keys older than it are deleted.
    Params start;
    (batchKey.isEmpty() ? start.addNull() : start.addBytes(batchKey))
        .add(accountId)
        .add(total)
        .add(from)
        .add(nowMs)
        .add(deliverAtMs)
        .add(nowMs - kAcceptedBatchKeepMs);
    const Rows begun = c->exec("SELECT * FROM cvsms_begin_batch($1, $2, $3, $4, $5, $6, $7)", start);
    // No row means the account is gone.
    if (begun.isEmpty())
        throw StoreError(u"The account of this session no longer exists."_s);
    const qint32 credit = qint32(begun.integer(0, 1));
    // Outcome 0 means the credit is short: returning without commit lets the Transaction roll
    // back. Outcome 2 means an earlier batch had this key: its stored credit is returned and
    // nothing is added.
    switch (begun.integer(0, 0)) {
    case 0:
        return SubmitOutcome { false, credit }; // rolled back: the key goes too
    case 2:
        // The last member marks the batch as a repeat.
        return SubmitOutcome { true, credit, true };
    default:
        break;
    }
    // The messages and their first statuses by COPY: two statements for any
    // size of batch, and the events are exactly this batch's rows.
    const qint64 batchId = begun.integer(0, 2);
    // The reserves are byte estimates per row; the buffers grow when the texts are longer.
    BinaryCopyRows rows(messages.size() * 230);
    BinaryCopyRows events(messages.size() * 40);
    for (const NewMessage& m : messages) {
        // Eight fields, in the order the COPY's column list names them.
        rows.startRow(8);
        rows.addInt64(batchId);
        rows.addInt64(accountId);
        rows.addInt32(m.clientMsgId);
        rows.addText(m.telNo);
        rows.addText(m.text);
        rows.addInt32(m.charge);
        rows.addInt32(m.status);
        if (m.nextAtMs < 0)
            rows.addNull();
        else
            rows.addInt64(m.nextAtMs);
        events.startRow(3);
        events.addInt64(accountId);
        events.addInt32(m.clientMsgId);
        events.addInt32(m.status);
    }
    // Runs in the same transaction as cvsms_begin_batch, so a failing COPY also rolls back the
    // charge, the batch and the key.
    c->copyIn("COPY messages(batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms) "
              "FROM STDIN (FORMAT binary)",
        rows.finish());
    // One first status change per message, carrying the same status the message row holds.
    c->copyIn("COPY status_events(account_id, client_msg_id, status) FROM STDIN (FORMAT binary)", events.finish());
    transaction.commit();
    return SubmitOutcome { true, credit };
}

std::optional<qint32> PostgresStore::credit(qint64 accountId)
{
    Lease c(*this);
    const Rows r = c->exec("SELECT credit FROM accounts WHERE id = $1", Params().add(accountId));
    if (r.isEmpty())
        return std::nullopt;
    return qint32(r.integer(0, 0));
}

QList<DueMessage> PostgresStore::dueMessages(qint64 accountId, qint64 nowMs)
{
    Lease c(*this);
    const Rows r = c->exec("SELECT m.id, m.tel_no, m.status, m.next_at_ms, b.deliver_at_ms FROM messages m "
                           "JOIN batches b ON b.id = m.batch_id "
                           "WHERE m.account_id = $1 AND m.next_at_ms IS NOT NULL AND m.next_at_ms <= $2 ORDER BY m.id",
        Params().add(accountId).add(nowMs));
    QList<DueMessage> result;
    for (int i = 0; i < r.size(); ++i)
        result.append(DueMessage { r.integer(i, 0), r.text(i, 1), qint32(r.integer(i, 2)), r.integer(i, 3),
            r.integer(i, 4) });
    return result;
}

void PostgresStore::applyTransitions(qint64 accountId, const QList<Transition>& transitions)
{
    bool any = false;
    const Params p = transitionParams(accountId, transitions, &any);
    // Skips the pool and the round trip when no transition changes anything.
    if (!any)
        return;
    Lease c(*this);
    c->exec("SELECT cvsms_advance($1, $2, $3, $4, $5, $6, $7, $8)", p);
}

QList<StatusChange> PostgresStore::takeStatusChanges(qint64 accountId, qint32 maxCount)
{
    Lease c(*this);
    // Deletes and returns up to maxCount untaken changes in one statement. SKIP LOCKED gives two
    // concurrent takers disjoint rows instead of making one wait.
    const Rows r = c->exec("DELETE FROM status_events WHERE account_id = $1 AND id IN (SELECT id FROM status_events "
                           "WHERE account_id = $1 AND take_id IS NULL ORDER BY id LIMIT $2 FOR UPDATE SKIP LOCKED) "
                           "RETURNING id, client_msg_id, status",
        Params().add(accountId).add(maxCount));
    return changesInIdOrder(r);
}

StatusHandOut PostgresStore::handOutStatusChanges(qint64 accountId, const QUuid& clientId, qint64 nowMs,
    qint64 redeliverAfterMs, qint32 maxCount, Unanswered unanswered)
{
    // Only nowMs, redeliverAfterMs and maxCount of this call are read, by addHandOutTail.
    const StatusCall call { clientId, nowMs, 0, false, redeliverAfterMs, maxCount };
    Params p;
    p.add(accountId).addBytes(uuidBytes(clientId)).add(nowMs);
    const qint64 takeId = addHandOutTail(p, call, unanswered);
    Lease c(*this);
    return handOutOf(c->exec("SELECT * FROM cvsms_hand_out($1, $2, $3, $4, $5, $6, $7)", p), 0, 0, takeId);
}

StatusCallStart PostgresStore::startStatusCall(const StatusCall& call, Unanswered unanswered)
{
    Params p;
    p.addBytes(uuidBytes(call.clientId))
        .add(call.nowMs)
        .add(call.idleTimeoutMs)
        .add(kSessionTouchIntervalMs)
        .addText(call.withDue ? "true" : "false");
    const qint64 takeId = addHandOutTail(p, call, unanswered);
    Lease c(*this);
    // The first row has kind 0 and the account id in column 1; kind 1 rows (due messages) or kind
    // 2 rows (the hand-out) follow. No rows at all means no session, and the start keeps its
    // defaults.
    const Rows r = c->exec("SELECT * FROM cvsms_status_call($1, $2, $3, $4, $5, $6, $7, $8, $9)", p);
    StatusCallStart start;
    if (r.isEmpty())
        return start;
    start.accountId = r.integer(0, 1);
    // Due rows end at the first row of another kind.
    for (int i = 1; i < r.size() && r.integer(i, 0) == 1; ++i)
        start.due.append(DueMessage { r.integer(i, 1), r.text(i, 6), qint32(r.integer(i, 3)), r.integer(i, 4),
            r.integer(i, 5) });
    // cvsms_status_call adds no hand-out when due messages exist, so the hand-out is read only
    // when there are none.
    if (start.due.isEmpty())
        start.handOut = handOutOf(r, 1, 1, takeId);
    return start;
}

StatusHandOut PostgresStore::advanceAndHandOut(
    qint64 accountId, const QList<Transition>& transitions, const StatusCall& call, Unanswered unanswered)
{
    // Parameters 1 to 8 are the account and the transition arrays. Client, now and the hand-out
    // tail follow, 14 in all. Unlike applyTransitions, the call is made even when no transition
    // changes anything, because the hand-out is wanted regardless.
    Params p = transitionParams(accountId, transitions);
    p.addBytes(uuidBytes(call.clientId)).add(call.nowMs);
    const qint64 takeId = addHandOutTail(p, call, unanswered);
    Lease c(*this);
    return handOutOf(c->exec("SELECT * FROM cvsms_advance_and_hand_out($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
                             "$11, $12, $13, $14)",
                         p),
        0, 0, takeId);
}

void PostgresStore::releaseOtherClientsStatusChanges(qint64 accountId, const QUuid& clientId)
{
    Lease c(*this);
    // Frees every take of the account held by another identity, so the next hand-out can give
    // those changes to anyone.
    c->exec("UPDATE status_events SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL "
            "WHERE account_id = $1 AND take_id IS NOT NULL AND take_client <> $2",
        Params().add(accountId).addBytes(uuidBytes(clientId)));
}

void PostgresStore::settleStatusChanges(qint64 accountId, const StatusHandOut& handOut, bool delivered)
{
    // takeId 0 (no take, or the wait marker) has nothing to settle.
    if (handOut.takeId == 0)
        return;
    Lease c(*this);
    // Delivered sets take state 2, which the identity's next hand-out deletes as acknowledged.
    // Otherwise the take is cleared and the changes go out again.
    if (delivered)
        c->exec("UPDATE status_events SET take_state = 2 WHERE account_id = $1 AND take_id = $2 AND take_state = 1",
            Params().add(accountId).add(handOut.takeId));
    else
        c->exec("UPDATE status_events SET take_client = NULL, take_id = NULL, take_state = NULL, taken_at_ms = NULL "
                "WHERE account_id = $1 AND take_id = $2",
            Params().add(accountId).add(handOut.takeId));
}

void PostgresStore::restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes)
{
    if (changes.isEmpty())
        return;
    Lease c(*this);
    Transaction transaction(*c);
    // Below every change of the account still stored, in their order; one
    // restorer of the account at a time, so that two never pick the same
    // numbers. (The lock's second key is the account's id folded to 32 bits:
    // two accounts that share it only wait for each other.)
    c->exec("SELECT pg_advisory_xact_lock($1, ($2::bigint % 2147483647)::integer)",
        Params().add(kRestoreLockKey).add(accountId));
    // The changes get ids just below the account's smallest stored id, so they are handed out
    // first and keep their order. With min id 100 and three changes, the ids are 97, 98 and 99.
    // With nothing stored, coalesce gives 1, so the ids can be zero or negative.
    const qint64 first = c->exec("SELECT coalesce(min(id), 1) FROM status_events WHERE account_id = $1",
                             Params().add(accountId))
                             .integer(0, 0)
        - changes.size();
    // The explicit ids leave the sequence untouched; the primary key (account_id, id) makes them
    // unique per account.
    for (qsizetype i = 0; i < changes.size(); ++i)
        c->exec("INSERT INTO status_events(id, account_id, client_msg_id, status) VALUES($1, $2, $3, $4)",
            Params().add(first + i).add(accountId).add(changes[i].clientMsgId).add(changes[i].status));
    transaction.commit();
}

QList<HandOff> PostgresStore::claimHandOffs(qint64 nowMs, qint32 maxCount)
{
    Lease c(*this);
    // One transaction locks the due rows, moves each one to queued without a next time and records
    // it as 'sending'. The commit happens before any worker calls the gateway.
    Transaction transaction(*c);
    // Rows another instance is claiming right now are skipped, not waited for.
    const Rows r = c->exec("SELECT m.id, m.client_msg_id, b.sender, m.tel_no, m.body, m.status, "
                           "coalesce(h.attempts, 0) FROM messages m JOIN batches b ON b.id = m.batch_id "
                           "LEFT JOIN hand_offs h ON h.message_id = m.id "
                           "WHERE m.next_at_ms IS NOT NULL AND m.next_at_ms <= $1 AND m.status IN (2, 11) "
                           "AND (h.state IS NULL OR h.state = 'retry') ORDER BY m.next_at_ms, m.id LIMIT $2 "
                           "FOR UPDATE OF m SKIP LOCKED",
        Params().add(nowMs).add(maxCount));
    QList<HandOff> handOffs;
    for (int i = 0; i < r.size(); ++i) {
        HandOff handOff;
        handOff.rowId = r.integer(i, 0);
        handOff.clientMsgId = qint32(r.integer(i, 1));
        handOff.from = r.text(i, 2);
        handOff.telNo = r.text(i, 3);
        handOff.text = r.text(i, 4);
        // One more than the attempts stored, so the first claim is attempt 1.
        handOff.attempt = qint32(r.integer(i, 6)) + 1;
        // Guarded by what was read: a row moved on meanwhile is left alone.
        const Rows moved = c->exec("UPDATE messages SET status = $2, next_at_ms = NULL "
                                   "WHERE id = $1 AND status = $3 AND next_at_ms IS NOT NULL",
            Params().add(handOff.rowId).add(kQueuedStatus).add(r.integer(i, 5)));
        // A row whose update changes nothing is not handed off and gets no hand-off record.
        if (moved.changed() != 1)
            continue;
        // A message queued for later becomes queued, and its client receives that step as a status
        // change.
        if (r.integer(i, 5) == kQueuedForLaterStatus)
            insertStatusEvent(*c, handOff.rowId, kQueuedStatus);
        // Upsert: a retried hand-off reuses its row, which becomes 'sending' again with the new
        // attempt count.
        c->exec("INSERT INTO hand_offs(message_id, state, attempts, started_ms) VALUES($1, 'sending', $2, $3) "
                "ON CONFLICT(message_id) DO UPDATE SET state = 'sending', attempts = excluded.attempts, "
                "started_ms = excluded.started_ms",
            Params().add(handOff.rowId).add(handOff.attempt).add(nowMs));
        handOffs.append(handOff);
    }
    transaction.commit(); // synchronous_commit: on disk before the gateway is called
    return handOffs;
}

void PostgresStore::finishHandOff(
    qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus, const QString& note)
{
    Lease c(*this);
    Transaction transaction(*c);
    const Rows finished = c->exec(
        // A report that came in before the answer already proved that the gateway took it.
        "UPDATE hand_offs SET state = CASE WHEN $2 = 'uncertain' AND "
        "(SELECT status FROM messages WHERE id = $1) <> 2 THEN 'accepted' ELSE $2 END, note = $3 "
        "WHERE message_id = $1 AND state = 'sending'",
        Params().add(rowId).addText(handOffStateName(outcome)).add(note));
    // Only a hand-off still 'sending' is finished. One marked uncertain by a restart, or already
    // finished, is left alone, and so is its message.
    if (finished.changed() == 1) {
        // Retry: the message, if still queued, becomes due again at retryAtMs.
        if (outcome == HandOffOutcome::Retry) {
            c->exec("UPDATE messages SET next_at_ms = $2 WHERE id = $1 AND status = 2",
                Params().add(rowId).add(retryAtMs));
        } else if (outcome == HandOffOutcome::Refused) {
            // Refused: a still-queued message takes failedStatus, and its client receives that
            // status as a change.
            if (c->exec("UPDATE messages SET status = $2 WHERE id = $1 AND status = 2",
                     Params().add(rowId).add(failedStatus))
                    .changed()
                == 1)
                insertStatusEvent(*c, rowId, failedStatus);
        }
    }
    transaction.commit();
}

std::optional<qint64> PostgresStore::nextHandOffAtMs()
{
    Lease c(*this);
    // Uses the same filter as claimHandOffs, so workers sleep only until a message they could
    // claim. min over no rows yields one NULL row.
    const Rows r = c->exec("SELECT min(m.next_at_ms) FROM messages m LEFT JOIN hand_offs h ON h.message_id = m.id "
                           "WHERE m.next_at_ms IS NOT NULL AND m.status IN (2, 11) "
                           "AND (h.state IS NULL OR h.state = 'retry')");
    if (r.isEmpty() || r.isNull(0, 0))
        return std::nullopt;
    return r.integer(0, 0);
}

qint32 PostgresStore::markInterruptedHandOffs(const QString& note)
{
    Lease c(*this);
    // Returns the count, which start() reports to the operator.
    return c->exec("UPDATE hand_offs SET state = 'uncertain', note = $1 WHERE state = 'sending'", Params().add(note))
        .changed();
}

QList<UncertainHandOff> PostgresStore::uncertainHandOffs()
{
    Lease c(*this);
    // Each uncertain hand-off with its account's user name, in message order.
    const Rows r = c->exec(
        "SELECT m.id, a.user_name, m.client_msg_id, m.tel_no, m.status, h.started_ms, h.attempts, h.note "
        "FROM hand_offs h JOIN messages m ON m.id = h.message_id JOIN accounts a ON a.id = m.account_id "
        "WHERE h.state = 'uncertain' ORDER BY m.id");
    QList<UncertainHandOff> result;
    for (int i = 0; i < r.size(); ++i)
        result.append(UncertainHandOff { r.integer(i, 0), r.text(i, 1), qint32(r.integer(i, 2)), r.text(i, 3),
            qint32(r.integer(i, 4)), r.integer(i, 5), qint32(r.integer(i, 6)), r.text(i, 7) });
    return result;
}

std::optional<qint32> PostgresStore::messageStatus(qint64 rowId)
{
    Lease c(*this);
    const Rows r = c->exec("SELECT status FROM messages WHERE id = $1", Params().add(rowId));
    if (r.isEmpty())
        return std::nullopt;
    return qint32(r.integer(0, 0));
}

// Compare-and-set on the status: returns false when the status no longer equals fromStatus, and
// handleCallback then reads it again. On success it also clears the next time, queues a status
// change, and turns an uncertain hand-off into accepted, since a report proves Kannel had the
// message.
bool PostgresStore::recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus)
{
    Lease c(*this);
    Transaction transaction(*c);
    if (c->exec("UPDATE messages SET status = $3, next_at_ms = NULL WHERE id = $1 AND status = $2",
             Params().add(rowId).add(fromStatus).add(toStatus))
            .changed()
        != 1)
        return false;
    insertStatusEvent(*c, rowId, toStatus);
    c->exec("UPDATE hand_offs SET state = 'accepted' WHERE message_id = $1 AND state = 'uncertain'", Params().add(rowId));
    transaction.commit();
    return true;
}

namespace {

// Reads one table of an SQLite database row by row.
class SqliteRows
{
public:
    SqliteRows(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw StoreError(u"Cannot read the SQLite database: %1"_s.arg(QString::fromUtf8(sqlite3_errmsg(db))));
    }
    ~SqliteRows() { sqlite3_finalize(m_statement); }
    SqliteRows(const SqliteRows&) = delete;
    SqliteRows& operator=(const SqliteRows&) = delete;
    // False both at the end of the rows and on any error.
    bool next() { return sqlite3_step(m_statement) == SQLITE_ROW; }
    int columns() const { return sqlite3_column_count(m_statement); }
    // Adds column i to params as SQLite holds it.
    void add(Params& params, int i) const
    {
        // NULL stays NULL and BLOB goes as binary bytes. Integers, reals and text go as SQLite's
        // text form, which PostgreSQL parses into the column's type.
        switch (sqlite3_column_type(m_statement, i)) {
        case SQLITE_NULL:
            params.addNull();
            break;
        case SQLITE_BLOB:
            params.addBytes(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, i)),
                sqlite3_column_bytes(m_statement, i)));
            break;
        default:
            params.addText(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, i)),
                sqlite3_column_bytes(m_statement, i)));
        }
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

struct TableCopy
{
    const char* select; // from SQLite
    const char* insert; // into PostgreSQL, same columns in the same order
    // Tables with a BIGSERIAL id name their sequence so its next value follows the copied ids.
    const char* sequence; // the id sequence to move past the copied rows, or nullptr
};

// Parents come before children: accounts before sessions, batches and resend keys, and messages
// before hand-offs. demo is turned from SQLite's integer into 'true' or 'false'.
const TableCopy kTables[] = {
    { "SELECT id, user_name, forename, surname, email, cell_phone, password_hash, credit, "
      "CASE WHEN demo <> 0 THEN 'true' ELSE 'false' END, created_ms FROM accounts ORDER BY id",
        "INSERT INTO accounts(id, user_name, forename, surname, email, cell_phone, password_hash, credit, demo, "
        "created_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
        "accounts" },
    { "SELECT client_id, account_id, created_ms, last_seen_ms FROM sessions",
        "INSERT INTO sessions(client_id, account_id, created_ms, last_seen_ms) VALUES($1, $2, $3, $4)", nullptr },
    { "SELECT id, account_id, sender, submitted_ms, deliver_at_ms FROM batches ORDER BY id",
        "INSERT INTO batches(id, account_id, sender, submitted_ms, deliver_at_ms) VALUES($1, $2, $3, $4, $5)",
        "batches" },
    { "SELECT id, batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms FROM messages "
      "ORDER BY id",
        "INSERT INTO messages(id, batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms) "
        "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9)",
        "messages" },
    { "SELECT id, account_id, client_msg_id, status, take_client, take_id, take_state, taken_at_ms "
      "FROM status_events ORDER BY id",
        "INSERT INTO status_events(id, account_id, client_msg_id, status, take_client, take_id, take_state, "
        "taken_at_ms) VALUES($1, $2, $3, $4, $5, $6, $7, $8)",
        "status_events" },
    { "SELECT message_id, state, attempts, started_ms, note FROM hand_offs",
        "INSERT INTO hand_offs(message_id, state, attempts, started_ms, note) VALUES($1, $2, $3, $4, $5)", nullptr },
    { "SELECT batch_key, account_id, credit_after, accepted_ms FROM accepted_batches",
        "INSERT INTO accepted_batches(batch_key, account_id, credit_after, accepted_ms) VALUES($1, $2, $3, $4)",
        nullptr },
};

} // namespace

qint64 PostgresStore::importSqlite(const QString& sqlitePath)
{
    if (!QFile::exists(sqlitePath))
        throw StoreError(u"There is no SQLite database \"%1\"."_s.arg(sqlitePath));
    sqlite3* db = nullptr;
    // Opened read-only, so the source file is never changed.
    if (sqlite3_open_v2(QFile::encodeName(sqlitePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed here too.
        sqlite3_close(db);
        throw StoreError(u"Cannot open the SQLite database \"%1\": %2"_s.arg(sqlitePath, text));
    }
    const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
    {
        SqliteRows version(db, "PRAGMA user_version");
        if (!version.next())
            throw StoreError(u"\"%1\" is not a database of this service."_s.arg(sqlitePath));
        Params p;
        version.add(p, 0);
        // The value is read through Params' text form and parsed as an integer.
        const int v = QByteArray(p.values()[0]).toInt();
        if (v != kSqliteSchemaVersion)
            throw StoreError(u"The SQLite database \"%1\" has schema %2; open it once with this service "
                             "(which brings it to schema %3) before copying it."_s.arg(sqlitePath)
                    .arg(v)
                    .arg(kSqliteSchemaVersion));
    }
    Lease c(*this);
    Transaction transaction(*c);
    // Nobody writes while the copy runs, and it goes only into an empty store.
    c->run("LOCK TABLE accounts, sessions, batches, messages, status_events, hand_offs, accepted_batches "
           "IN EXCLUSIVE MODE");
    // Checked while holding the exclusive lock, so no account can appear between this check and
    // the copy.
    if (!c->exec("SELECT 1 FROM accounts LIMIT 1").isEmpty())
        throw StoreError(u"The PostgreSQL database already holds accounts; copy only into an empty one."_s);
    qint64 rows = 0;
    // Row by row, each row one prepared INSERT; the count covers the rows of every table.
    for (const TableCopy& table : kTables) {
        SqliteRows source(db, table.select);
        while (source.next()) {
            Params p;
            for (int i = 0; i < source.columns(); ++i)
                source.add(p, i);
            c->exec(table.insert, p);
            ++rows;
        }
        if (table.sequence) {
            // setval moves the sequence to the largest copied id, or to 1 for an empty table, so
            // the next generated id follows the copied ones: a max id of 57 makes the next id 58.
            const QByteArray sql = QByteArray("SELECT setval(pg_get_serial_sequence('") + table.sequence
                + "', 'id'), greatest(coalesce((SELECT max(id) FROM " + table.sequence + "), 0), 1))";
            c->run(sql.constData());
        }
    }
    // One transaction: a failure anywhere leaves the PostgreSQL database as empty as it was.
    transaction.commit();
    return rows;
}

} // namespace corvane::server
