#pragma once
// What a dispatch would send, worked out without sending, charging or logging
// anything: one row per message the batch building offers (the same
// personalised texts, the same signature, the same number rule and the same
// refusals as Send Now), with its length, its packets as the editor counts
// them, the encoding and parts an operator delivers it in, the credits the
// service charges for it, and what the user would be asked about.
#include "client/compose/GsmEncoding.h"
#include "client/send/RecipientMsgs.h"
#include "client/store/PhoneNumber.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TPreviewRow
{
    QString name;
    QString number; // international when the builder would take it, else as given
    QString fullText;
    int characters = 0;
    int packets = 0; // as the editor's counter counts them
    GsmEncoding::TMsgEncoding encoding = GsmEncoding::TMsgEncoding::Gsm7;
    int parts = 1; // as an operator delivers them
    int credits = 0; // as the service charges
    int verdict = 0; // TTextMsgList::TAddMsgResult for a fresh batch
    QString refusal; // why Send Now leaves the message out (its number); empty when it does not
    QString warning; // empty when there is nothing to ask or point out
};

struct TSendPreview
{
    QString sender;
    QList<TPreviewRow> rows;
    int messages = 0; // rows the builder takes without asking
    int credits = 0; // their charge
    int undecided = 0; // rows the repair dialog would ask about (not counted)
    int refused = 0; // rows Send Now leaves out (not counted)
    int availableCredit = 0;
    int CreditLeft() const { return availableCredit - credits; }
    bool EnoughCredit() const { return credits <= availableCredit; }
};

// Why the builder refuses a message (its verdict, for a full text of that
// length); empty for an accepted one.
QString VerdictReason(int verdict, qsizetype fullLength);

// Works out the preview of the messages for the signature and sender, with a
// fresh batch (no batch-wide choices yet); `numbers` are the rules of the
// country table the batch is built with.
TSendPreview BuildSendPreview(const QList<TRecipientMsg>& msgs, const TPhoneNumberRules& numbers,
    const QString& signature, const QString& sender, int availableCredit);
