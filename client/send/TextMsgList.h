#pragma once
// The batch builder and the writer of the sent-message log. The dispatch
// offers it one message at a time (country code, number, text); it checks the
// message against the size and number rules and either refuses it with a
// result code or accepts it: the message is logged at once as a record of the
// sent-message dataset and added to the outgoing batch, and its charge is
// counted. Send hands the whole batch to the session service in one call,
// stamps the log records with the delivery time and empties the batch.
//
// Durability: the log must hold every message the service may charge for.
// Before SendMsgs is called the durable hook runs (the owner points it at the
// data module's save), so the accepted records are on disk first; the outcome
// (DTSent, or the local failure status "999") is made durable the same way
// before Send returns or raises, so the user never sees an outcome that a
// crash could still lose.
#include "client/store/PhoneNumber.h" // NormaliseNumber, the rule of the numbers sent
#include "platform/Exception.h"

#include <QDateTime>
#include <QString>

#include "platform/dataset/Cursor.h"

#include <functional>
#include <memory>
#include <vector>

class ISessionService;
class TMsgBatch;
namespace corvane::dataset {
class Cursor;
}
namespace corvane::send {
class TSendRecovery;
}

// A builder without a message store was asked to log a message.
class ENoSentMsgStore : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// The service may or may not have taken the batch (no answer in time, a
// broken connection, the user stopped waiting). The records are marked "not
// confirmed" and the recovery settles them; the message says why.
class ESendNotConfirmed : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

class TTextMsgList
{
public:
    // Results of AddMsg.
    enum TAddMsgResult
    {
        amAccepted = 0,
        amOverSized = 1,
        amNoNumber = 2,
        amSkipped = 3,
        amNonNumeric = 4,
        amOverTotal = 5,
    };

    // The store is the sent-message dataset (not owned), or a function that
    // gives it at first use (so a store that is read in the background is only
    // waited for when the first message is logged).
    using StoreGetter = std::function<corvane::dataset::Cursor*()>;
    TTextMsgList(corvane::dataset::Cursor* store, const QString& signature, int maxLength, const QString& sender,
        bool delivAck);
    TTextMsgList(StoreGetter store, const QString& signature, int maxLength, const QString& sender, bool delivAck);
    ~TTextMsgList();
    TTextMsgList(const TTextMsgList&) = delete;
    TTextMsgList& operator=(const TTextMsgList&) = delete;

    int AddMsg(const QString& countryCode, const QString& number, const QString& text);
    // Sends the batch for the delivery time (UTC); returns the account's
    // credit after the send. On failure the batch's records are marked "999",
    // the batch is emptied and the error goes on unchanged. When the outcome
    // is unknown and a Recovery is set, the records are marked "998" instead,
    // the recovery keeps the batch, and ESendNotConfirmed is raised. When the
    // service took the batch but the log could not be written, Send still
    // returns the credit: TakeLogSaveFailure() then says why.
    int Send(const QDateTime& delivTimeUtc);
    // The reason the log could not be saved after the last successful send
    // (empty when it was saved); taking it empties it.
    QString TakeLogSaveFailure();
    // Drops the batch unsent: its records are marked "999" (not sent) and
    // made durable, then the batch is emptied.
    void Discard();
    void Clear();
    // While the log is held, the records of accepted messages are kept back
    // and written together, as one change of the log, when the hold ends, and
    // in any case before the batch is sent, discarded or cleared; the
    // messages' IDs (the records' identities) are given then. The dispatch
    // holds the log while it offers the messages of a batch. Without a hold,
    // each record is written as its message is accepted. Holds nest.
    void HoldLog();
    // Ends a hold; the last one writes the records kept back. Raises the
    // log's error, the records kept back are then not written.
    void ReleaseLog();
    QString TakeServerMsg();
    void SetFrom(const QString& sender);

    int Total() const { return m_total; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int maxLength) { m_maxLength = maxLength; }
    const QString& Signature() const { return m_signature; }
    void SetSignature(const QString& signature) { m_signature = signature; }
    const QString& ServerMsg() const { return m_serverMsg; }

    bool SendAllOverSized = false;
    bool SkipAllOverSized = false;
    bool SkipAllNoNumber = false;
    bool SkipAllNonNumeric = false;
    bool SkipAllOverTotal = false;

    std::shared_ptr<ISessionService> SessionProxy;
    // Makes the log's posted records durable (see above); nothing when unset.
    std::function<void()> MakeDurable;
    // Notes batches going out and keeps those whose outcome is unknown (not
    // owned; none: an unknown outcome counts as a failure).
    corvane::send::TSendRecovery* Recovery = nullptr;

    // The batch as it stands (for the owner's checks and for tests).
    const TMsgBatch& Batch() const { return *m_batch; }
    // The full message that AddMsg logs and sends for a text.
    QString FullMessage(const QString& text) const;
    // What AddMsg answers for a full message of that length to that number,
    // by the limits and batch-wide choices in force, without logging or
    // adding anything (amAccepted when it would be taken).
    int Verdict(const QString& number, qsizetype fullLength) const;

private:
    // The log's field positions, looked up once per store.
    struct LogFields
    {
        const void* table = nullptr;
        int id = -1;
        int sender = -1;
        int rNumber = -1;
        int dtSent = -1;
        int msg = -1;
        int msgStatus = -1;
    };
    corvane::dataset::Cursor* store() const;
    const LogFields& logFields(corvane::dataset::Cursor& log);
    // Writes `value` into `field` of the log record of every message of the batch.
    void stampBatch(const QString& field, const QVariant& value);
    void markFailed();
    // Writes the records kept back by a hold, and gives their messages their IDs.
    void writeHeldRecords();

    LogFields m_fields;
    int m_logHolds = 0;
    // Records kept back by a hold, and the positions of their messages in the batch.
    std::vector<std::vector<QVariant>> m_heldRecords;
    std::vector<int> m_heldMsgs;

    StoreGetter m_store;
    std::unique_ptr<TMsgBatch> m_batch;
    QString m_signature;
    int m_maxLength = 160;
    int m_total = 0;
    QString m_serverMsg;
    QString m_logSaveFailure;
};

