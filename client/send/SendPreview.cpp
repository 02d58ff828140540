/*
 * Works out a dry run of a batch. Each recipient message goes through a TTextMsgList with no
 * store, built with the dispatch's signature and sender, and through the country number rules.
 * Each row thus shows the same full text, counts, verdict and refusal that Send Now would meet.
 * The rows are then tallied into taken, undecided and refused, with the credits of the taken ones
 * only.
 */
#include "client/send/SendPreview.h"

#include "client/compose/MsgRules.h"
#include "client/send/TextMsgList.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

// Accepted, and any verdict not listed, give an empty text, which BuildSendPreview reads as
// nothing to ask about.
QString VerdictReason(int verdict, qsizetype length)
{
    switch (verdict) {
    case TTextMsgList::amOverSized:
        return QCoreApplication::translate("TSendPreview", "Over %1 characters (%2)")
            .arg(MsgRules::MaxMsgLen)
            .arg(length);
    case TTextMsgList::amOverTotal:
        return QCoreApplication::translate("TSendPreview", "Over the maximum of %1 characters (%2)")
            .arg(MsgRules::MaxTotalLen)
            .arg(length);
    case TTextMsgList::amNoNumber:
        return QCoreApplication::translate("TSendPreview", "No number");
    case TTextMsgList::amNonNumeric:
        return QCoreApplication::translate("TSendPreview", "The number holds characters other than digits");
    default:
        return QString();
    }
}

TSendPreview BuildSendPreview(const QList<TRecipientMsg>& msgs, const TPhoneNumberRules& numbers,
    const QString& signature, const QString& sender, int availableCredit)
{
    // A builder without a store: the same full text and the same verdicts as
    // the dispatch's own, and nothing can be logged through it.
    const TTextMsgList probe(
        static_cast<corvane::dataset::Cursor*>(nullptr), signature, MsgRules::MaxMsgLen, sender, false);
    TSendPreview preview;
    preview.sender = sender;
    preview.availableCredit = availableCredit;
    preview.rows.reserve(msgs.size());
    for (const TRecipientMsg& msg : msgs) {
        TPreviewRow row;
        row.name = msg.name;
        row.fullText = probe.FullMessage(msg.text);
        // The length is that of the full text, signature included, so packets, parts and credits
        // all cover what would go out.
        const qsizetype n = row.fullText.size();
        row.characters = int(n);
        row.packets = MsgPacketCount(row.characters);
        const GsmEncoding::TPartCount parts = GsmEncoding::CountParts(row.fullText);
        row.encoding = parts.encoding;
        row.parts = parts.parts;
        row.credits = MsgCharge(row.characters);
        // The number as Send Now offers it to the builder, and its refusals.
        QString code = msg.countryCode;
        row.number = msg.number;
        // An ENumberError here means Send Now drops the message; the row keeps the number as
        // given, and its verdict keeps the field's default.
        try {
            numbers.ResolveForSending(code, row.number);
            row.verdict = probe.Verdict(row.number, n);
            // Only an accepted number is shown in its sending form; any other stays as the user
            // gave it, so the row can be recognised.
            row.number
                = row.verdict == TTextMsgList::amAccepted ? SendingNumber(code, row.number) : msg.number;
        } catch (const ENumberError& e) {
            row.refusal = e.message();
            row.number = msg.number;
        }
        // A refused row's verdict means nothing, so no verdict reason is added for it.
        const QString undecided = row.refusal.isEmpty() ? VerdictReason(row.verdict, n) : QString();
        if (!msg.emptyFields.isEmpty() || !undecided.isEmpty() || !row.refusal.isEmpty()) {
            QStringList warnings;
            if (!row.refusal.isEmpty())
                warnings.append(QCoreApplication::translate("TSendPreview", "Not sent: %1").arg(row.refusal));
            if (!msg.emptyFields.isEmpty())
                warnings.append(QCoreApplication::translate("TSendPreview", "Empty field: %1")
                                    .arg(msg.emptyFields.join(u", "_s)));
            if (!undecided.isEmpty())
                warnings.append(QCoreApplication::translate("TSendPreview", "%1: the repair dialog will ask")
                                    .arg(undecided));
            row.warning = warnings.join(u"; "_s);
        }
        // Refusal is tested first because a refused row's verdict is only the field's default.
        // Undecided rows add no credits, since the repair dialog may still change or drop them.
        if (!row.refusal.isEmpty()) {
            ++preview.refused;
        } else if (row.verdict == TTextMsgList::amAccepted) {
            ++preview.messages;
            preview.credits += row.credits;
        } else {
            ++preview.undecided;
        }
        preview.rows.append(std::move(row));
    }
    return preview;
}
