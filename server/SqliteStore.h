#pragma once
// The embedded store: one SQLite database file in WAL mode. Each thread that
// works on the store borrows a connection of its own from a small pool; every
// statement is prepared once per connection and bound, never built from input.
// The write-ahead log is copied back into the database by a thread of the
// store's own, once a second, so that no request waits for it. When the log
// grows past its limit under writes that never pause, that thread restarts it
// (briefly holding writers back), and the file is cut back to the limit: the
// log stays bounded whatever the load. A log left by a killed service is
// emptied at start. The database and its log files are readable by their
// owner only: they hold password hashes and every message text.
#include "server/Store.h"

#include <QMutex>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace corvane::server {

class SqliteStore final : public Store
{
public:
    // Opens (and creates or upgrades) the database. ":memory:" is refused: the
    // connections of the pool must share one database.
    // walLimitBytes bounds the write-ahead log.
    explicit SqliteStore(const QString& path, qint64 walLimitBytes = kDefaultWalLimitBytes);
    static constexpr qint64 kDefaultWalLimitBytes = 64LL * 1024 * 1024;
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
    void restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes) override;
    StatusHandOut handOutStatusChanges(qint64 accountId, const QUuid& clientId, qint64 nowMs,
        qint64 redeliverAfterMs, qint32 maxCount, Unanswered unanswered) override;
    void releaseOtherClientsStatusChanges(qint64 accountId, const QUuid& clientId) override;
    void settleStatusChanges(qint64 accountId, const StatusHandOut& handOut, bool delivered) override;
    std::optional<qint32> acceptedBatch(const QByteArray& batchKey) override;
    SubmitOutcome submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
        qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages) override;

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

    // Lets write transactions through, or holds new ones back (and waits for
    // those under way) while the log is restarted.
    class WriteGate
    {
    public:
        class Pass
        {
        public:
            explicit Pass(WriteGate* gate)
                : m_gate(gate)
            {
                if (m_gate)
                    m_gate->enter();
            }
            ~Pass()
            {
                if (m_gate)
                    m_gate->leave();
            }
            Pass(const Pass&) = delete;
            Pass& operator=(const Pass&) = delete;

        private:
            WriteGate* m_gate;
        };

        void enter()
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_closed; });
            ++m_inside;
        }
        void leave()
        {
            std::lock_guard lock(m_mutex);
            if (--m_inside == 0)
                m_changed.notify_all();
        }
        // Returns once no write transaction is under way.
        void close()
        {
            std::unique_lock lock(m_mutex);
            m_closed = true;
            m_changed.wait(lock, [this] { return m_inside == 0; });
        }
        void open()
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
            m_changed.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        int m_inside = 0;
        bool m_closed = false;
    };

private:
    class Lease;
    std::unique_ptr<Connection> open() const;
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection);

    void checkpointLoop();
    static int walWritten(void* store, sqlite3* db, const char* name, int pages);

    QString m_path;
    QMutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;

    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWake;
    bool m_stopping = false;
    bool m_restartDue = false;
    WriteGate m_writeGate;
    qint64 m_walLimitBytes;
    std::thread m_checkpointer;
};

} // namespace corvane::server
