#pragma once
// Settling sends whose outcome the client does not know.
//
// A send can end without an answer: the service does not answer in time, the
// connection breaks after the request went out, the user stops waiting, or
// the client is killed while it waits. The service may have stored (and
// charged) the batch or not. Such a batch must never be reported as failed
// (a user who believes that sends again, and pays twice), and never be sent
// again without need.
//
// Before a batch goes out, a note of it (its message IDs and its delivery
// time) is written to the dispatch journal, a small file beside the log
// ("SentMessage.dispatch"), and flushed to disk; the note is removed once the
// log holds the outcome. What is left in the journal at start-up is a batch
// whose outcome never reached the log.
//
// Settling (Resolve) works two ways:
//  * A batch of this run whose answer was lost is sent again as it was: same
//    client identity, same message IDs. The service's resend protection
//    answers a batch it stored already with that batch's answer and neither
//    stores nor charges it again; a batch it never got is sent now, which is
//    what the user asked for when pressing Send.
//  * A batch of an earlier run cannot be sent again safely: the client
//    identity is new with each run, so the resend protection would not know
//    it, and a batch the service never got would go out late, unasked. Those
//    are settled without sending anything: the service reports a first status
//    ("Message queued ...") for every message it stores, and those reports
//    are collected (CheckForStatusUpdates) and written into the log, as the
//    sent-messages view does. A message with a status from the service was
//    stored: it gets its delivery time from the journal. One without was not:
//    it is marked "999" (not sent).
// Records logged but never handed to the service (a crash before the call, a
// credit refusal of an older version) are marked "999" the same way.
#include "platform/dataset/Cursor.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ISessionService;
class TMsgBatch;

namespace corvane::send {

// Local status codes of the log (MsgStatus).
inline constexpr auto StatusNotConfirmed = "998"; // outcome unknown, being settled
inline constexpr auto StatusNotSent = "999"; // "Local send failed": not sent

// True for an error after which the service may have taken the batch (no
// answer in time, a broken connection, the user stopped waiting); false when
// the request surely never reached it or the service refused it.
bool OutcomeUnknown();

class TSendRecovery
{
public:
    using StoreGetter = std::function<corvane::dataset::Cursor*()>;

    // `journalFile`: the dispatch journal (empty: no journal, e.g. in tests of
    // the batch builder alone). `makeDurable` flushes the log to disk.
    TSendRecovery(QString journalFile, StoreGetter store, std::function<void()> makeDurable);
    ~TSendRecovery();
    TSendRecovery(const TSendRecovery&) = delete;
    TSendRecovery& operator=(const TSendRecovery&) = delete;

    // The batch is about to be handed to the service: its note goes to disk.
    // Touches only the note's file, so it may run on another thread while the
    // log is written (nothing else of this object may run meanwhile).
    void BatchGoingOut(const TMsgBatch& batch);
    // The log holds the batch's outcome (sent, or surely not sent).
    void BatchSettled(const TMsgBatch& batch);
    // The outcome is unknown: the records become "998" and a copy of the batch
    // is kept to be sent again by Resolve.
    void BatchUnconfirmed(const TMsgBatch& batch);

    // Messages of this run waiting for their outcome.
    int UnconfirmedCount() const;

    struct Outcome
    {
        int sent = 0; // stored by the service
        int notSent = 0; // surely not stored
        int unknown = 0; // still not known (the service did not answer)
        std::optional<int> credit; // the credit the service answered, if it did
        QString serverMsg; // the service's text with it
        QString error; // why some are still unknown
    };

    // Settles this run's unconfirmed batches by sending them again; with
    // `earlierRuns` also the journal's batches of earlier runs and the log's
    // records that never went out (see above). Raises only when the log cannot
    // be written.
    Outcome Resolve(ISessionService& session, bool earlierRuns);

private:
    struct Note
    {
        QList<int> ids;
        QDateTime delivTimeUtc;
        std::shared_ptr<TMsgBatch> batch; // this run's unconfirmed batch, to send again
    };
    struct LogFields;

    QList<Note> readJournal() const;
    void writeJournal(const QList<Note>& notes) const;
    void removeNote(const QList<int>& ids);
    corvane::dataset::Cursor* store() const;
    void setStatus(const QList<int>& ids, const QString& status);
    void stampSent(const QList<int>& ids, const QDateTime& delivTimeUtc);
    void resendThisRun(ISessionService& session, Outcome& outcome);
    void settleEarlierRuns(ISessionService& session, Outcome& outcome);

    QString m_journalFile;
    StoreGetter m_store;
    std::function<void()> m_makeDurable;
    QList<Note> m_unconfirmed;
};

} // namespace corvane::send
