#include "client/send/TextMsgList.h"

#include "client/compose/MsgRules.h"
#include "client/send/SendRecovery.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/dataset/Cursor.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <future>
#include <utility>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

// "999": the local status of a message whose send failed.
const QString kLocalSendFailed = u"999"_s;

bool hasOnlyDigitsAndBlanks(const QString& number)
{
    for (QChar c : number) {
        if (c != u' ' && (c < u'0' || c > u'9'))
            return false;
    }
    return true;
}

QString errorText()
{
    try {
        throw;
    } catch (const corvane::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TTextMsgList", "An unexpected error occurred.");
    }
}

// Nothing but blanks (or nothing at all): no number is left to send to.
bool onlyBlanks(const QString& number)
{
    return std::all_of(number.begin(), number.end(), [](QChar c) { return c == u' '; });
}

} // namespace

TTextMsgList::TTextMsgList(
    Cursor* store, const QString& signature, int maxLength, const QString& sender, bool delivAck)
    : TTextMsgList(store ? StoreGetter([store] { return store; }) : StoreGetter(), signature, maxLength, sender,
          delivAck)
{
}

TTextMsgList::TTextMsgList(
    StoreGetter store, const QString& signature, int maxLength, const QString& sender, bool delivAck)
    : m_store(std::move(store))
    , m_batch(std::make_unique<TMsgBatch>())
    , m_signature(signature)
    , m_maxLength(maxLength)
{
    m_batch->From = sender;
    m_batch->DelivAck = delivAck;
    m_batch->Callback.clear();
}

TTextMsgList::~TTextMsgList() = default;

Cursor* TTextMsgList::store() const
{
    return m_store ? m_store() : nullptr;
}

const TTextMsgList::LogFields& TTextMsgList::logFields(Cursor& log)
{
    if (m_fields.table != log.table().get()) {
        // fieldByName raises the dataset's error for a log without the field.
        m_fields.id = log.fieldByName(u"SentMessageID"_s).index();
        m_fields.sender = log.fieldByName(u"Sender"_s).index();
        m_fields.rNumber = log.fieldByName(u"RNumber"_s).index();
        m_fields.dtSent = log.fieldByName(u"DTSent"_s).index();
        m_fields.msg = log.fieldByName(u"Msg"_s).index();
        m_fields.msgStatus = log.fieldByName(u"MsgStatus"_s).index();
        m_fields.table = log.table().get();
    }
    return m_fields;
}

QString TTextMsgList::FullMessage(const QString& text) const
{
    return PrepareMsgText(text, m_signature);
}

int TTextMsgList::Verdict(const QString& number, qsizetype n) const
{
    // The tests in this order; a later failing test replaces an earlier result.
    int result = amAccepted;
    if (n > MsgRules::MaxTotalLen)
        result = SkipAllOverTotal ? amSkipped : amOverTotal;
    if (n > m_maxLength) {
        // "Send all over-sized messages" never lifts the maximum total size:
        // what goes out is what the log can hold whole.
        if (SendAllOverSized)
            result = n > MsgRules::MaxTotalLen ? (SkipAllOverTotal ? amSkipped : amOverTotal) : amAccepted;
        else
            result = SkipAllOverSized ? amSkipped : amOverSized;
    }
    // A number of blanks only is no number: nothing is left of it to send to.
    if (onlyBlanks(number))
        result = SkipAllNoNumber ? amSkipped : amNoNumber;
    if (!hasOnlyDigitsAndBlanks(number))
        result = SkipAllNonNumeric ? amSkipped : amNonNumeric;
    return result;
}

int TTextMsgList::AddMsg(const QString& countryCode, const QString& number, const QString& text)
{
    const QString message = FullMessage(text);
    const auto n = message.size();
    const int result = Verdict(number, n);
    if (result != amAccepted)
        return result;

    Cursor* log = store();
    if (!log)
        throw ENoSentMsgStore(QCoreApplication::translate("TTextMsgList", "No message store assigned"));

    const LogFields& fields = logFields(*log);
    // Longer than any phone number: never logged, charged or sent (the
    // service would refuse the whole batch for it).
    const QString telNo = SendingNumber(countryCode, number);
    int id = 0; // a held record gets its ID when the held records are written
    if (m_logHolds > 0) {
        std::vector<QVariant> record(size_t(log->table()->fieldCount()));
        record[size_t(fields.sender)] = m_batch->From;
        record[size_t(fields.rNumber)] = telNo;
        record[size_t(fields.msg)] = message;
        m_heldRecords.push_back(std::move(record));
        m_heldMsgs.push_back(m_batch->MsgArray().Count());
    } else {
        log->append();
        try {
            log->field(fields.sender).setAsString(m_batch->From);
            log->field(fields.rNumber).setAsString(telNo);
            log->field(fields.msg).setAsString(message);
            id = log->field(fields.id).asInteger();
            log->post();
        } catch (...) {
            log->cancel();
            throw;
        }
    }

    TMsg& msg = m_batch->MsgArray().Add();
    msg.ID = id;
    msg.TelNo = telNo;
    msg.TextMsg = message;
    m_total += MsgCharge(int(n));
    return amAccepted;
}

int TTextMsgList::Send(const QDateTime& delivTimeUtc)
{
    m_batch->DelivTime = delivTimeUtc;
    m_logSaveFailure.clear();
    int credit = 0;
    QString serverMsg;
    try {
        writeHeldRecords();
        if (!SessionProxy)
            throw corvane::Exception(QCoreApplication::translate("TTextMsgList", "No connection to the service."));
        // Every record the service may charge for is on disk before it is
        // asked to, and so is the note that the batch is going out. The note
        // is its own file: it is written beside the log's write, and the
        // two waits for the disk overlap instead of adding up.
        std::future<void> note;
        if (Recovery)
            note = std::async(std::launch::async, [this] { Recovery->BatchGoingOut(*m_batch); });
        try {
            if (MakeDurable)
                MakeDurable();
        } catch (...) {
            // The batch fails; the note, if written, is settled with it below.
            if (note.valid())
                note.wait();
            throw;
        }
        if (note.valid())
            note.get();
        credit = SessionProxy->SendMsgs(m_batch.get(), serverMsg);
    } catch (...) {
        if (Recovery && corvane::send::OutcomeUnknown()) {
            // The service may have taken the batch: it is not failed, only
            // not confirmed, and is settled when the service answers again.
            const QString reason = errorText();
            try {
                Recovery->BatchUnconfirmed(*m_batch);
            } catch (...) {
                // The note on disk settles it at the next start all the same.
            }
            Clear();
            throw ESendNotConfirmed(reason);
        }
        try {
            markFailed();
            if (MakeDurable)
                MakeDurable();
            if (Recovery)
                Recovery->BatchSettled(*m_batch);
        } catch (...) {
            // The send error is the one the user needs to see.
        }
        Clear();
        throw;
    }

    // The service took the batch and charged for it: from here on nothing is
    // reported as a failed send. A log that cannot be written is told apart.
    try {
        stampBatch(u"DTSent"_s, delivTimeUtc);
        // The outcome is on disk before anyone is told of it.
        if (MakeDurable)
            MakeDurable();
    } catch (...) {
        m_logSaveFailure = errorText();
    }
    try {
        // The batch is settled: sent and charged, whatever the log could keep.
        if (Recovery)
            Recovery->BatchSettled(*m_batch);
    } catch (...) {
        // A note left behind only makes the next start check the batch again.
    }
    if (!serverMsg.isEmpty())
        m_serverMsg = serverMsg;
    Clear();
    return credit;
}

void TTextMsgList::Discard()
{
    try {
        writeHeldRecords();
        markFailed();
        if (MakeDurable)
            MakeDurable();
    } catch (...) {
        Clear();
        throw;
    }
    Clear();
}

QString TTextMsgList::TakeLogSaveFailure()
{
    return std::exchange(m_logSaveFailure, QString());
}

void TTextMsgList::stampBatch(const QString& field, const QVariant& value)
{
    Cursor* log = store();
    if (!log)
        return;
    const TMsgArray& messages = m_batch->MsgArray();
    QList<QVariant> ids;
    ids.reserve(messages.Count());
    for (int i = 0; i < messages.Count(); ++i) {
        if (const TMsg* msg = messages[i])
            ids.append(msg->ID);
    }
    // One notice to the cursor's followers at the end, not one per record; the
    // table records the one field of each record, a small entry for the journal.
    log->disableControls();
    const auto enable = qScopeGuard([log] { log->enableControls(); });
    log->table()->setFieldByKeys(u"SentMessageID"_s, ids, field, value);
}

void TTextMsgList::markFailed()
{
    stampBatch(u"MsgStatus"_s, kLocalSendFailed);
}

void TTextMsgList::HoldLog()
{
    ++m_logHolds;
}

void TTextMsgList::ReleaseLog()
{
    if (m_logHolds > 0 && --m_logHolds == 0)
        writeHeldRecords();
}

void TTextMsgList::writeHeldRecords()
{
    if (m_heldRecords.empty())
        return;
    std::vector<std::vector<QVariant>> records = std::exchange(m_heldRecords, {});
    const std::vector<int> msgs = std::exchange(m_heldMsgs, {});
    Cursor* log = store();
    if (!log)
        throw ENoSentMsgStore(QCoreApplication::translate("TTextMsgList", "No message store assigned"));
    const LogFields& fields = logFields(*log);
    log->appendRecords(records);
    TMsgArray& batch = m_batch->MsgArray();
    for (size_t i = 0; i < records.size(); ++i) {
        if (TMsg* msg = batch[msgs[i]])
            msg->ID = records[i][size_t(fields.id)].toInt();
    }
}

void TTextMsgList::Clear()
{
    // A batch that is not sent keeps its records in the log.
    try {
        writeHeldRecords();
    } catch (...) {
        // Emptying goes on: the messages without a record are dropped unsent.
    }
    m_batch->MsgArray().Clear();
    m_batch->From.clear();
    m_batch->Callback.clear();
    m_batch->DelivAck = false;
    m_batch->DelivTime = QDateTime::currentDateTime();
    m_total = 0;
    SendAllOverSized = false;
    SkipAllOverSized = false;
    SkipAllNoNumber = false;
    SkipAllNonNumeric = false;
    SkipAllOverTotal = false;
}

QString TTextMsgList::TakeServerMsg()
{
    QString message = m_serverMsg;
    m_serverMsg.clear();
    return message;
}

void TTextMsgList::SetFrom(const QString& sender)
{
    m_batch->From = sender;
}
