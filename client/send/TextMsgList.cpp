#include "client/send/TextMsgList.h"

#include "client/compose/MsgRules.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/dataset/Cursor.h"

#include <QCoreApplication>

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

QString withoutBlanks(const QString& number)
{
    QString result = number;
    result.remove(u' ');
    return result;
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
    return PrepareMsgText(text) + m_signature;
}

int TTextMsgList::AddMsg(const QString& countryCode, const QString& number, const QString& text)
{
    const QString message = FullMessage(text);
    const auto n = message.size();

    // The tests in this order; a later failing test replaces an earlier result.
    int result = amAccepted;
    if (n > MsgRules::MaxTotalLen)
        result = SkipAllOverTotal ? amSkipped : amOverTotal;
    if (n > m_maxLength) {
        if (SendAllOverSized)
            result = amAccepted;
        else
            result = SkipAllOverSized ? amSkipped : amOverSized;
    }
    // A number of blanks only is no number: nothing is left of it to send to.
    if (withoutBlanks(number).isEmpty())
        result = SkipAllNoNumber ? amSkipped : amNoNumber;
    if (!hasOnlyDigitsAndBlanks(number))
        result = SkipAllNonNumeric ? amSkipped : amNonNumeric;
    if (result != amAccepted)
        return result;

    Cursor* log = store();
    if (!log)
        throw ENoSentMsgStore(QCoreApplication::translate("TTextMsgList", "No message store assigned"));

    const LogFields& fields = logFields(*log);
    const QString telNo = NormaliseNumber(countryCode, number);
    // Longer than any phone number: never logged, charged or sent (the
    // service would refuse the whole batch for it).
    CheckNumberLength(telNo, number);
    log->append();
    int id = 0;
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
    bool accepted = false;
    try {
        if (!SessionProxy)
            throw corvane::Exception(QCoreApplication::translate("TTextMsgList", "No connection to the service."));
        // Every record the service may charge for is on disk before it is asked to.
        if (MakeDurable)
            MakeDurable();
        QString serverMsg;
        const int credit = SessionProxy->SendMsgs(m_batch.get(), serverMsg);
        accepted = true;

        Cursor* log = store();
        const TMsgArray& messages = m_batch->MsgArray();
        if (log) {
            const int dtSent = logFields(*log).dtSent;
            for (int i = 0; i < messages.Count(); ++i) {
                const TMsg* msg = messages[i];
                if (msg && log->findKey({ msg->ID })) {
                    log->field(dtSent).setAsDateTime(delivTimeUtc);
                    log->post();
                }
            }
        }
        if (!serverMsg.isEmpty())
            m_serverMsg = serverMsg;
        // The outcome is on disk before anyone is told of it.
        if (MakeDurable)
            MakeDurable();
        Clear();
        return credit;
    } catch (...) {
        // A batch the service took is not marked as failed: its messages are
        // charged and on their way, only writing their delivery time failed.
        if (!accepted) {
            try {
                markFailed();
                if (MakeDurable)
                    MakeDurable();
            } catch (...) {
                // The send error is the one the user needs to see.
            }
        }
        Clear();
        throw;
    }
}

void TTextMsgList::markFailed()
{
    Cursor* log = store();
    if (!log)
        return;
    const int msgStatus = logFields(*log).msgStatus;
    const TMsgArray& messages = m_batch->MsgArray();
    for (int i = 0; i < messages.Count(); ++i) {
        const TMsg* msg = messages[i];
        if (msg && log->findKey({ msg->ID })) {
            log->field(msgStatus).setAsString(kLocalSendFailed);
            log->post();
        }
    }
}

void TTextMsgList::Clear()
{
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
