/*
 * Reads back what the sending tests need to check: the messages a reference service stored in its
 * SQLite database, and the records of the SentMessage.cds log in a program folder. WatchedStore
 * owns a SqliteStore and passes every Store call to it unchanged. Only the two submit methods
 * differ: they first run a caller-supplied hook, then store the batch.
 */
#include "tests/send/SendTestSupport.h"

#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QDir>

#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace corvane::test {

QList<ServiceMessage> serviceMessages(const QString& databasePath)
{
    QList<ServiceMessage> result;
    sqlite3* db = nullptr;
    // The database is opened read-only, so this helper cannot change what the service stored. On a
    // failed open, the handle SQLite may still have allocated is closed, and the list comes back
    // empty.
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return result;
    }
    // Waits up to 5000 ms for a lock held by the service's own connection instead of failing at
    // once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    // The join gives each message the sender and delivery time of its batch. Ordering by m.id
    // returns the rows in ascending message-id order rather than in whatever order SQLite happens
    // to scan them.
    const char* sql = "SELECT b.sender, b.deliver_at_ms, m.client_msg_id, m.tel_no, m.body, m.charge "
                      "FROM messages m JOIN batches b ON b.id = m.batch_id ORDER BY m.id";
    // If the statement cannot be prepared, stmt stays null and the loop is skipped, so the list is
    // empty. Finalizing a null statement is a no-op.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        // The loop ends at the first result that is not a row, an error included, so the rows read
        // up to that point are still returned.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ServiceMessage m;
            m.sender = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            m.deliverAtMs = sqlite3_column_int64(stmt, 1);
            m.clientMsgId = sqlite3_column_int(stmt, 2);
            m.telNo = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
            m.body = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4)));
            m.charge = sqlite3_column_int(stmt, 5);
            result.append(m);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

QList<LogRecord> logOnDisk(const QString& programDir)
{
    auto table = std::make_shared<corvane::dataset::Table>();
    // The log is looked up by a fixed file name inside programDir.
    table->loadFromFile(QDir(programDir).filePath(u"SentMessage.cds"_s));
    corvane::dataset::Cursor log(table);
    QList<LogRecord> records;
    // Walks from the first record until eof, so a log with no records yields an empty list.
    for (log.first(); !log.eof(); log.next()) {
        LogRecord r;
        r.id = log.fieldByName(u"SentMessageID"_s).asInteger();
        r.sender = log.fieldByName(u"Sender"_s).asString();
        r.rNumber = log.fieldByName(u"RNumber"_s).asString();
        // Only a non-null DTSent is converted; otherwise dtSent stays a default QDateTime, which
        // is invalid, as the header states.
        if (!log.fieldByName(u"DTSent"_s).isNull())
            r.dtSent = log.fieldByName(u"DTSent"_s).asDateTime();
        r.msg = log.fieldByName(u"Msg"_s).asString();
        r.msgStatus = log.fieldByName(u"MsgStatus"_s).asString();
        records.append(r);
    }
    return records;
}

// The wrapped SqliteStore opens the database at path. beforeSubmit may be empty, in which case the
// wrapper acts like a plain SqliteStore.
WatchedStore::WatchedStore(const QString& path, std::function<void()> beforeSubmit)
    : m_store(path)
    , m_beforeSubmit(std::move(beforeSubmit))
{
}

// This and the other methods without a hook return the inner store's answer as it stands.
bool WatchedStore::createAccount(const NewAccount& account) { return m_store.createAccount(account); }
std::optional<AccountRecord> WatchedStore::account(const QString& userName) { return m_store.account(userName); }
std::optional<AccountRecord> WatchedStore::account(qint64 accountId) { return m_store.account(accountId); }
std::optional<Credentials> WatchedStore::credentials(const QString& userName)
{
    return m_store.credentials(userName);
}
void WatchedStore::setPasswordHash(qint64 accountId, const QByteArray& passwordHash)
{
    m_store.setPasswordHash(accountId, passwordHash);
}
std::optional<qint32> WatchedStore::addCredit(const QString& userName, qint32 amount, qint32 maxCredit)
{
    return m_store.addCredit(userName, amount, maxCredit);
}
QList<AccountRecord> WatchedStore::accounts() { return m_store.accounts(); }
void WatchedStore::bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs)
{
    m_store.bindSession(clientId, accountId, nowMs);
}
std::optional<qint64> WatchedStore::sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs)
{
    return m_store.sessionAccount(clientId, nowMs, idleTimeoutMs);
}
bool WatchedStore::endSession(const QUuid& clientId) { return m_store.endSession(clientId); }
SubmitOutcome WatchedStore::submitMessages(
    qint64 accountId, const QString& from, qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
{
    // The hook runs before the batch reaches the database, on the thread that calls submit. A test
    // can therefore inspect the client's files while the batch is still unstored. An empty
    // std::function is skipped, since calling it would throw.
    if (m_beforeSubmit)
        m_beforeSubmit();
    return m_store.submitMessages(accountId, from, deliverAtMs, nowMs, messages);
}
SubmitOutcome WatchedStore::submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
    qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
{
    // The keyed variant fires the same hook, so both submit paths give the test the same view
    // before the batch is stored.
    if (m_beforeSubmit)
        m_beforeSubmit();
    return m_store.submitMessagesOnce(batchKey, accountId, from, deliverAtMs, nowMs, messages);
}
std::optional<qint32> WatchedStore::credit(qint64 accountId) { return m_store.credit(accountId); }
QList<DueMessage> WatchedStore::dueMessages(qint64 accountId, qint64 nowMs)
{
    return m_store.dueMessages(accountId, nowMs);
}
void WatchedStore::applyTransitions(qint64 accountId, const QList<Transition>& transitions)
{
    m_store.applyTransitions(accountId, transitions);
}
QList<StatusChange> WatchedStore::takeStatusChanges(qint64 accountId, qint32 maxCount)
{
    return m_store.takeStatusChanges(accountId, maxCount);
}

QList<HandOff> WatchedStore::claimHandOffs(qint64 nowMs, qint32 maxCount)
{
    return m_store.claimHandOffs(nowMs, maxCount);
}

void WatchedStore::finishHandOff(
    qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus, const QString& note)
{
    m_store.finishHandOff(rowId, outcome, retryAtMs, failedStatus, note);
}

std::optional<qint64> WatchedStore::nextHandOffAtMs()
{
    return m_store.nextHandOffAtMs();
}

qint32 WatchedStore::markInterruptedHandOffs(const QString& note)
{
    return m_store.markInterruptedHandOffs(note);
}

QList<UncertainHandOff> WatchedStore::uncertainHandOffs()
{
    return m_store.uncertainHandOffs();
}

std::optional<qint32> WatchedStore::messageStatus(qint64 rowId)
{
    return m_store.messageStatus(rowId);
}

bool WatchedStore::recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus)
{
    return m_store.recordGatewayStatus(rowId, fromStatus, toStatus);
}

void WatchedStore::restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes)
{
    m_store.restoreStatusChanges(accountId, changes);
}

std::optional<qint32> WatchedStore::acceptedBatch(const QByteArray& batchKey)
{
    return m_store.acceptedBatch(batchKey);
}

} // namespace corvane::test
