#pragma once
// The embedded store: one SQLite database file in WAL mode. Each thread that
// works on the store borrows a connection of its own from a small pool; every
// statement is prepared once per connection and bound, never built from input.
// The write-ahead log is copied back into the database by a thread of the
// store's own, once a second, so that no request waits for it.
#include "server/Store.h"

#include <QMutex>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::server {

class SqliteStore final : public Store
{
public:
    // Opens (and creates or upgrades) the database. ":memory:" is refused: the
    // connections of the pool must share one database.
    explicit SqliteStore(const QString& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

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
    std::optional<qint32> credit(qint64 accountId) override;
    QList<DueMessage> dueMessages(qint64 accountId, qint64 nowMs) override;
    void applyTransitions(qint64 accountId, const QList<Transition>& transitions) override;
    QList<StatusChange> takeStatusChanges(qint64 accountId, qint32 maxCount) override;

    std::optional<HandOff> claimHandOff(qint64 nowMs) override;
    QList<HandOff> claimHandOffs(qint64 nowMs, qint32 maxCount) override;
    void finishHandOff(qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus,
        const QString& note) override;
    std::optional<qint64> nextHandOffAtMs() override;
    qint32 markInterruptedHandOffs(const QString& note) override;
    QList<UncertainHandOff> uncertainHandOffs() override;
    std::optional<qint32> messageStatus(qint64 rowId) override;
    bool recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus) override;

    const QString& path() const { return m_path; }

    class Connection;

private:
    class Lease;
    std::unique_ptr<Connection> open() const;
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection);

    void checkpointLoop();

    QString m_path;
    QMutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;

    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_stopping = false;
    std::thread m_checkpointer;
};

} // namespace corvane::server
