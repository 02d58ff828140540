#pragma once
// The first step of building a batch, shared by Send Now, the send preview
// and scripted sends: the message each recipient is offered, with a template's
// placeholders filled from the recipient's contact fields.
#include <QList>
#include <QString>
#include <QStringList>

namespace corvane::dataset {
class Cursor;
}

// One message as the batch building offers it to the builder.
struct TRecipientMsg
{
    QString name; // the contact's name; empty for a typed number
    QString countryCode;
    QString number; // as stored or typed
    QString text; // personalised, without the signature
    QStringList emptyFields; // placeholders this contact's fields leave empty
};

// The text for each chosen contact that still exists, in the order chosen;
// contacts deleted since are left out. With `personalise`, every placeholder
// #Name# (any letter case) is replaced by the contact's field of that name.
// Without `withNames` the messages' names stay empty (a dispatch needs none).
// `contacts` must be indexed on ContactID.
QList<TRecipientMsg> ContactRecipientMsgs(corvane::dataset::Cursor& contacts, const QList<int>& contactIds,
    const QString& text, bool personalise, bool withNames = true);

// Blanks removed, split at commas, semicolons and line breaks, empty items left out.
QStringList SplitNumbers(const QString& numbers);
// The text for each number of a comma-separated list, with one country code.
QList<TRecipientMsg> NumberRecipientMsgs(const QString& numbers, const QString& countryCode, const QString& text);
