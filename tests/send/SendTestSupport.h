#pragma once
// Helpers of the sending tests: what the reference service stored, what the
// sent-message log holds on disk, and a store that lets a test look at the
// client's files at the moment the service is asked to take a batch.
#include "server/SqliteStore.h"
#include "server/Store.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace corvane::test {

struct ServiceMessage
{
    QString sender;
    qint64 deliverAtMs = 0;
    int clientMsgId = 0;
    QString telNo;
    QString body;
    int charge = 0;
};

// Every message the service stored, in the order it stored them.
QList<ServiceMessage> serviceMessages(const QString& databasePath);

struct LogRecord
{
    int id = 0;
    QString sender;
    QString rNumber;
    QDateTime dtSent; // invalid when empty
    QString msg;
    QString msgStatus;
};

// The records of SentMessage.cds as the file on disk holds them now.
QList<LogRecord> logOnDisk(const QString& programDir);

// The service's usual database, with a look-out called (on the service's
// thread) just before a batch is stored.
class WatchedStore : public corvane::server::Store
{
public:
    WatchedStore(const QString& path, std::function<void()> beforeSubmit);

    bool createAccount(const corvane::server::NewAccount& account) override;
    std::optional<corvane::server::AccountRecord> account(const QString& userName) override;
    std::optional<corvane::server::AccountRecord> account(qint64 accountId) override;
    std::optional<corvane::server::Credentials> credentials(const QString& userName) override;
    void setPasswordHash(qint64 accountId, const QByteArray& passwordHash) override;
    std::optional<qint32> addCredit(const QString& userName, qint32 amount, qint32 maxCredit) override;
    QList<corvane::server::AccountRecord> accounts() override;
    void bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs) override;
    std::optional<qint64> sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs) override;
    bool endSession(const QUuid& clientId) override;
    corvane::server::SubmitOutcome submitMessages(qint64 accountId, const QString& from, qint64 deliverAtMs,
        qint64 nowMs, const QList<corvane::server::NewMessage>& messages) override;
    std::optional<qint32> credit(qint64 accountId) override;
    QList<corvane::server::DueMessage> dueMessages(qint64 accountId, qint64 nowMs) override;
    void applyTransitions(qint64 accountId, const QList<corvane::server::Transition>& transitions) override;
    QList<corvane::server::StatusChange> takeStatusChanges(qint64 accountId, qint32 maxCount) override;
    QList<corvane::server::HandOff> claimHandOffs(qint64 nowMs, qint32 maxCount) override;
    void finishHandOff(qint64 rowId, corvane::server::HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus,
        const QString& note) override;
    std::optional<qint64> nextHandOffAtMs() override;
    qint32 markInterruptedHandOffs(const QString& note) override;
    QList<corvane::server::UncertainHandOff> uncertainHandOffs() override;
    std::optional<qint32> messageStatus(qint64 rowId) override;
    bool recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus) override;
    void restoreStatusChanges(qint64 accountId, const QList<corvane::server::StatusChange>& changes) override;
    std::optional<qint32> acceptedBatch(const QByteArray& batchKey) override;
    corvane::server::SubmitOutcome submitMessagesOnce(const QByteArray& batchKey, qint64 accountId,
        const QString& from, qint64 deliverAtMs, qint64 nowMs,
        const QList<corvane::server::NewMessage>& messages) override;

private:
    corvane::server::SqliteStore m_store;
    std::function<void()> m_beforeSubmit;
};

} // namespace corvane::test
