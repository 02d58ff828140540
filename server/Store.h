#pragma once
// What the SMS service keeps: accounts, sessions, messages and the status changes
// not yet reported. The service talks to this interface only, so that a server
// database can replace the embedded SQLite store (SqliteStore) later.
//
// Every operation is atomic and may be called from several threads at once.
#include "platform/Exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvane::server {

// The store could not be opened, read or written.
class StoreError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

struct AccountRecord
{
    qint64 id = 0;
    QString userName;
    QString forename;
    QString surname;
    QString email;
    QString cellPhone;
    qint32 credit = 0;
    bool demo = false;
    qint64 createdMs = 0;
};

struct NewAccount
{
    QString userName;
    QString forename;
    QString surname;
    QString email;
    QString cellPhone;
    QByteArray passwordHash; // libsodium's encoded hash string, never the password
    qint32 credit = 0;
    bool demo = false;
    qint64 createdMs = 0;
};

struct Credentials
{
    qint64 accountId = 0;
    QByteArray passwordHash;
};

// One message of an accepted batch, with the gateway state it starts in.
struct NewMessage
{
    qint32 clientMsgId = 0;
    QString telNo;
    QString text;
    qint32 charge = 0;
    qint32 status = 0; // first status (reported once, like every later one)
    qint64 nextAtMs = -1; // when the gateway moves it on; -1 once the status is final
};

struct SubmitOutcome
{
    bool accepted = false; // false: the credit does not cover the batch, nothing stored
    qint32 credit = 0; // the credit after the batch (or the unchanged credit)
    bool repeated = false; // the batch key was accepted before: nothing stored or charged now
};

// A message whose next gateway step is due.
struct DueMessage
{
    qint64 rowId = 0;
    QString telNo;
    qint32 status = 0;
    qint64 nextAtMs = 0;
    qint64 deliverAtMs = 0;
};

// The steps a due message went through: each status in statuses is reported once,
// in order; the message ends in the last of them.
struct Transition
{
    qint64 rowId = 0;
    qint32 fromStatus = 0; // the state the steps start from (guards against a
    qint64 fromNextAtMs = 0; // second worker applying the same steps)
    QList<qint32> statuses;
    qint64 nextAtMs = -1;
};

struct StatusChange
{
    qint32 clientMsgId = 0;
    qint32 status = 0;
};

class Store
{
public:
    virtual ~Store() = default;

    // Accounts. User names are unique regardless of letter case.
    // Returns false (and stores nothing) when the user name exists.
    virtual bool createAccount(const NewAccount& account) = 0;
    virtual std::optional<AccountRecord> account(const QString& userName) = 0;
    virtual std::optional<AccountRecord> account(qint64 accountId) = 0;
    virtual std::optional<Credentials> credentials(const QString& userName) = 0;
    virtual void setPasswordHash(qint64 accountId, const QByteArray& passwordHash) = 0;
    // Adds (or with a negative amount removes) credit. Returns the new credit;
    // nullopt when the account does not exist. Throws StoreError when the result
    // would leave 0..maxCredit.
    virtual std::optional<qint32> addCredit(const QString& userName, qint32 amount, qint32 maxCredit) = 0;
    virtual QList<AccountRecord> accounts() = 0;

    // Sessions: a client identity bound to an account.
    virtual void bindSession(const QUuid& clientId, qint64 accountId, qint64 nowMs) = 0;
    // The account of the identity's session, when one exists and was used within
    // idleTimeoutMs (0: sessions never expire); a use refreshes it.
    virtual std::optional<qint64> sessionAccount(const QUuid& clientId, qint64 nowMs, qint64 idleTimeoutMs)
        = 0;
    virtual bool endSession(const QUuid& clientId) = 0;

    // Messages. Takes the summed charge from the credit and stores the batch, or
    // stores nothing when the credit is short.
    virtual SubmitOutcome submitMessages(qint64 accountId, const QString& from, qint64 deliverAtMs,
        qint64 nowMs, const QList<NewMessage>& messages)
        = 0;
    // The same, once per batchKey: a batch whose key was accepted before is
    // answered with the credit that acceptance left and changes nothing. The
    // key is kept with the batch, in the same transaction.
    virtual SubmitOutcome submitMessagesOnce(const QByteArray& batchKey, qint64 accountId, const QString& from,
        qint64 deliverAtMs, qint64 nowMs, const QList<NewMessage>& messages)
        = 0;
    virtual std::optional<qint32> credit(qint64 accountId) = 0;
    // Messages of the account whose next gateway step is due at nowMs.
    virtual QList<DueMessage> dueMessages(qint64 accountId, qint64 nowMs) = 0;
    // Records the steps; a transition whose message has moved on meanwhile is skipped.
    virtual void applyTransitions(qint64 accountId, const QList<Transition>& transitions) = 0;
    // The status changes not yet reported for the account, oldest first, at most
    // maxCount of them; each is handed out once.
    virtual QList<StatusChange> takeStatusChanges(qint64 accountId, qint32 maxCount) = 0;
    // Puts back changes taken by takeStatusChanges whose answer never reached the
    // client: they are handed out again, before every change still waiting.
    virtual void restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes) = 0;

    // A batch already accepted under this key (the client identity and its
    // message IDs): the credit its acceptance left, so that a resent batch gets
    // the same answer without being stored or charged again.
    virtual std::optional<qint32> acceptedBatch(const QByteArray& batchKey) = 0;
};

} // namespace corvane::server
