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

// Status changes handed out to one call, kept until the call's answer is known
// to have arrived: takeId names them for settleStatusChanges().
struct StatusHandOut
{
    qint64 takeId = 0; // 0: nothing was handed out
    QList<StatusChange> changes;
    // Nothing was handed out: an earlier call of the same identity took
    // changes whose answer is not settled yet (see Unanswered::Wait).
    bool answerPending = false;
};

// What a call does with changes an earlier call of the same identity took
// and whose answer is not settled yet.
enum class Unanswered
{
    Wait, // take nothing and say so: the answer is probably settling right now
    HandOutAgain, // the answer never got out (the service died): hand them out again
};

// One status call of a client identity, as startStatusCall() and
// advanceAndHandOut() take it.
struct StatusCall
{
    QUuid clientId;
    qint64 nowMs = 0;
    qint64 idleTimeoutMs = 0; // of the session, as sessionAccount() takes it
    bool withDue = false; // the gateway simulator moves the account's messages on
    qint64 redeliverAfterMs = 0;
    qint32 maxCount = 0;
};

// What startStatusCall() did.
struct StatusCallStart
{
    std::optional<qint64> accountId; // nullopt: no session, nothing else done
    QList<DueMessage> due; // not empty: nothing was handed out yet
    StatusHandOut handOut;
};

// A message claimed for its hand-off to an external gateway.
struct HandOff
{
    qint64 rowId = 0; // the service's own identity of the message
    qint32 clientMsgId = 0;
    QString from;
    QString telNo;
    QString text;
    qint32 attempt = 1; // 1 for the first try
};

enum class HandOffOutcome
{
    Accepted, // the gateway took the message; its reports move the status on
    Retry, // the call provably never reached the gateway: due again at retryAtMs
    Refused, // the gateway refused the message for good: it ends in failedStatus
    Uncertain, // nobody knows whether the gateway took it: left for an operator
};

// The state a hand-off's outcome is stored as, in either kind of store.
inline const char* handOffStateName(HandOffOutcome outcome)
{
    switch (outcome) {
    case HandOffOutcome::Accepted:
        return "accepted";
    case HandOffOutcome::Retry:
        return "retry";
    case HandOffOutcome::Refused:
        return "refused";
    case HandOffOutcome::Uncertain:
        break;
    }
    return "uncertain";
}

// A message whose hand-off may or may not have reached the gateway.
struct UncertainHandOff
{
    qint64 rowId = 0;
    QString userName;
    qint32 clientMsgId = 0;
    QString telNo;
    qint32 status = 0;
    qint64 startedMs = 0;
    qint32 attempts = 0;
    QString note;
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

    // Hand-offs to an external gateway. A message is due for its hand-off while
    // its status is 2 or 11 and its next step time has come.
    //
    // Claims the oldest due message: records durably that its hand-off starts,
    // takes it off the due list and moves 11 on to 2 (reported once). nullopt
    // when none is due.
    std::optional<HandOff> claimHandOff(qint64 nowMs)
    {
        QList<HandOff> claimed = claimHandOffs(nowMs, 1);
        if (claimed.isEmpty())
            return std::nullopt;
        return claimed.takeFirst();
    }
    // Claims up to maxCount of the oldest due messages the same way, recorded
    // in one write, so that one sync to disk covers them all.
    virtual QList<HandOff> claimHandOffs(qint64 nowMs, qint32 maxCount) = 0;
    // Records how a claimed hand-off ended.
    virtual void finishHandOff(
        qint64 rowId, HandOffOutcome outcome, qint64 retryAtMs, qint32 failedStatus, const QString& note)
        = 0;
    // When the next hand-off is due; nullopt when none waits.
    virtual std::optional<qint64> nextHandOffAtMs() = 0;
    // Marks every hand-off that was started and never finished (the service
    // stopped in between) as uncertain; returns how many.
    virtual qint32 markInterruptedHandOffs(const QString& note) = 0;
    virtual QList<UncertainHandOff> uncertainHandOffs() = 0;
    // The status of a message; nullopt when there is no such message.
    virtual std::optional<qint32> messageStatus(qint64 rowId) = 0;
    // Moves a message from fromStatus to toStatus and reports the change once;
    // false (nothing changed) when the message is no longer in fromStatus. A
    // report proves that the gateway took the message, so an uncertain hand-off
    // of it counts as accepted from then on.
    virtual bool recordGatewayStatus(qint64 rowId, qint32 fromStatus, qint32 toStatus) = 0;

    // Puts back changes taken by takeStatusChanges whose answer never reached the
    // client: they are handed out again, before every change still waiting.
    virtual void restoreStatusChanges(qint64 accountId, const QList<StatusChange>& changes) = 0;

    // Acknowledged hand-out of status changes to one call of a client identity.
    // The changes stay stored, marked with the call, until one of these:
    // * the same identity calls again after settleStatusChanges(delivered=true):
    //   that call acknowledges them and they are deleted;
    // * the answer was settled as lost: they are handed out again;
    // * the same identity calls again while the answer is unsettled: with
    //   Unanswered::Wait nothing is taken (answerPending; the caller waits a
    //   moment for the settlement, which keeps the changes in order), with
    //   HandOutAgain (the service died before answering) they are handed out
    //   again to that call;
    // * redeliverAfterMs passes without a call of that identity (a client
    //   restarted under a new identity): any call of the account gets them again.
    // Oldest first, at most maxCount. A client applies a status it already has
    // without harm, so a change may come twice but never not at all.
    virtual StatusHandOut handOutStatusChanges(qint64 accountId, const QUuid& clientId, qint64 nowMs,
        qint64 redeliverAfterMs, qint32 maxCount, Unanswered unanswered)
    {
        Q_UNUSED(clientId);
        Q_UNUSED(unanswered);
        Q_UNUSED(nowMs);
        Q_UNUSED(redeliverAfterMs);
        return StatusHandOut { 0, takeStatusChanges(accountId, maxCount), false };
    }
    // A client of the account logged in under clientId. A client that starts
    // again comes with a new identity, and what its earlier run took may never
    // have reached its log: every change other identities of the account took
    // is handed out again, to whichever call comes first. (A client that is
    // still running gets such changes once more, which does no harm.)
    virtual void releaseOtherClientsStatusChanges(qint64 accountId, const QUuid& clientId)
    {
        Q_UNUSED(accountId);
        Q_UNUSED(clientId);
    }
    // Tells how the answer of a hand-out went: delivered, the identity's next
    // call acknowledges the changes; not delivered, they are handed out again at
    // once. A hand-out handed out again meanwhile is left as it is.
    virtual void settleStatusChanges(qint64 accountId, const StatusHandOut& handOut, bool delivered)
    {
        if (!delivered)
            restoreStatusChanges(accountId, handOut.changes);
    }

    // The start of a status call: the identity's session (as sessionAccount),
    // then, with call.withDue, the account's due messages (as dueMessages);
    // when none is due, the hand-out (as handOutStatusChanges). A store on a
    // server database does it in one round trip.
    virtual StatusCallStart startStatusCall(const StatusCall& call, Unanswered unanswered)
    {
        StatusCallStart start;
        start.accountId = sessionAccount(call.clientId, call.nowMs, call.idleTimeoutMs);
        if (!start.accountId)
            return start;
        if (call.withDue)
            start.due = dueMessages(*start.accountId, call.nowMs);
        if (start.due.isEmpty())
            start.handOut = handOutStatusChanges(
                *start.accountId, call.clientId, call.nowMs, call.redeliverAfterMs, call.maxCount, unanswered);
        return start;
    }
    // applyTransitions, then handOutStatusChanges (in one round trip where the
    // store can).
    virtual StatusHandOut advanceAndHandOut(
        qint64 accountId, const QList<Transition>& transitions, const StatusCall& call, Unanswered unanswered)
    {
        applyTransitions(accountId, transitions);
        return handOutStatusChanges(
            accountId, call.clientId, call.nowMs, call.redeliverAfterMs, call.maxCount, unanswered);
    }

    // A batch already accepted under this key (the client identity and its
    // message IDs): the credit its acceptance left, so that a resent batch gets
    // the same answer without being stored or charged again.
    virtual std::optional<qint32> acceptedBatch(const QByteArray& batchKey) = 0;
};

} // namespace corvane::server
