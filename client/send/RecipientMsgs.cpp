#include "client/send/RecipientMsgs.h"

#include "client/store/PhoneNumber.h"

#include "client/compose/MsgRules.h"
#include "platform/dataset/Cursor.h"

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

QList<TRecipientMsg> ContactRecipientMsgs(
    Cursor& contact, const QList<int>& contactIds, const QString& text, bool personalise)
{
    // Each placeholder with the contact field it takes, looked up once.
    struct Placeholder
    {
        QString name;
        QString mark;
        int field;
    };
    QList<Placeholder> placeholders;
    if (personalise) {
        for (const QString& name : ExtractFormFields(text))
            placeholders.append({ name, u'#' + name + u'#', contact.fieldByName(name).index() });
    }
    const int country = contact.fieldByName(u"Country"_s).index();
    const int cell = contact.fieldByName(u"Cell"_s).index();
    const int forename = contact.fieldByName(u"Forename"_s).index();
    const int surname = contact.fieldByName(u"Surname"_s).index();
    // The list can change under us only through a pick; copy it anyway.
    const QList<int> chosen = contactIds;
    QList<TRecipientMsg> msgs;
    msgs.reserve(chosen.size());
    for (int id : chosen) {
        if (!contact.findKey({ id }))
            continue; // deleted since the pick
        TRecipientMsg msg;
        msg.text = text;
        for (const Placeholder& p : placeholders) {
            const QString value = contact.field(p.field).asString();
            if (value.isEmpty() && !msg.emptyFields.contains(p.name))
                msg.emptyFields.append(p.name);
            msg.text.replace(p.mark, value, Qt::CaseInsensitive);
        }
        msg.name = QString(contact.field(forename).asString() + u' ' + contact.field(surname).asString()).trimmed();
        msg.countryCode = contact.field(country).asString();
        msg.number = contact.field(cell).asString();
        msgs.append(std::move(msg));
    }
    return msgs;
}

QStringList SplitNumbers(const QString& numbers)
{
    return SplitNumberList(numbers);
}

QList<TRecipientMsg> NumberRecipientMsgs(const QString& numbers, const QString& countryCode, const QString& text)
{
    QList<TRecipientMsg> msgs;
    for (const QString& number : SplitNumbers(numbers))
        msgs.append(TRecipientMsg { QString(), countryCode, number, text, {} });
    return msgs;
}
