#pragma once
// The store on a PostgreSQL server, for several service instances sharing one
// database. Each operation borrows a connection of a pool (libpq), and every
// read-then-write is one conditional statement or runs under a row lock, so
// that writers on any number of instances never lose or double a change:
//
// * a charge is "UPDATE ... SET credit = credit - n WHERE credit >= n";
// * a batch's messages and their first statuses go in by COPY, in the batch's
//   transaction;
// * the resend key is inserted first, so that a second batch with the same key
//   waits for the first and then finds it;
// * status changes and hand-offs are claimed with FOR UPDATE SKIP LOCKED.
//
// The steps of a status call and the start of a batch are functions on the
// server (made by the migrations), so that each takes one round trip.
//
// The schema is versioned; migrations run at start-up under an advisory lock,
// so that instances starting at once apply each step once. A database newer
// than this service understands is refused.
//
// A lost connection fails the operation under way with StoreError (its
// transaction rolled back by the server) and is replaced on the next use, so
// the service recovers by itself once the database is back.
#include "server/Store.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

namespace corvane::server {

class PostgresStore final : public Store
{
public:
    // Connects with a libpq connection string and brings the schema up to
    // date; throws StoreError when that fails. poolSize bounds the idle
    // connections kept.
    explicit PostgresStore(const QString& conninfo, int poolSize = 8);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    bool createAccount(const NewAccount& account) override;
    std::optional<AccountRecord> account(const QString& userName) override;
    std::optional<AccountRecord> account(qint64 accountId) override;
    std::optional<Credentials> credentials(const QString& userName) override;
    void setPasswordHash(qint64 accountId, const QByteArray& passwordHash) override;
    std::optional<qint32> addCredit(const QString& userName, qint32 amount, qint32 maxCredit) override;
    QList<AccountRecord> accounts() override;

    void bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs) override;
    std::optional<qint64> sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs) override;
    bool endSession(const QUuid& clientId) override;

    SubmitOutcome submitMessages(qint64 accountId, const QString& from, qint64 deliverAtMs, qint64 nowMs,
        const QList<NewMessage>& messages) override;
    SubmitOutcome submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
        qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages) override;
    std::optional<qint32> credit(qint64 accountId) override;
    QList<DueMessage> dueMessages(qint64 accountId, qint64 nowMs) override;
    void applyTransitions(qint64 accountId, const QList<Transition>& transitions) override;
    QList<StatusChange> takeStatusChanges(qint64 accountId, qint32 maxCount) override;
    void restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes) override;
    StatusHandOut handOutStatusChanges(qint64 accountId, const QUuid& clientId, qint64 nowMs,
        qint64 redeliverAfterMs, qint32 maxCount, Unanswered unanswered) override;
    void releaseOtherClientsStatusChanges(qint64 accountId, const QUuid& clientId) override;
    void settleStatusChanges(qint64 accountId, const StatusHandOut& handOut, bool delivered) override;
    StatusCallStart startStatusCall(const StatusCall& call, Unanswered unanswered) override;
    StatusHandOut advanceAndHandOut(qint64 accountId, const QList<Transition>& transitions, const StatusCall& call,
        Unanswered unanswered) override;
    std::optional<qint32> acceptedBatch(const QByteArray& batchKey) override;

    QList<HandOff> claimHandOffs(qint64 nowMs, qint32 maxCount) override;
    void finishHandOff(qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus,
        const QString& note) override;
    std::optional<qint64> nextHandOffAtMs() override;
    qint32 markInterruptedHandOffs(const QString& note) override;
    QList<UncertainHandOff> uncertainHandOffs() override;
    std::optional<qint32> messageStatus(qint64 rowId) override;
    bool recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus) override;

    // Copies every row of an SQLite database of this service into this store,
    // which must hold no account yet; returns the number of rows copied.
    qint64 importSqlite(const QString& sqlitePath);

    // The schema version this service writes.
    static int schemaVersion();
    // Brings the schema of the database up to `version` and no further (the
    // store itself always goes to schemaVersion()): a database as an earlier
    // release of the service left it, for checking its upgrade.
    static void createSchema(const QString& conninfo, int version);

    class Connection;

private:
    class Lease;
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection);

    QByteArray m_conninfo;
    int m_poolSize;
    QMutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

} // namespace corvane::server
