#include "client/send/RecipientMsgs.h"

#include "client/store/PhoneNumber.h"

#include "client/compose/MsgRules.h"
#include "platform/dataset/Cursor.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

// The template cut at its placeholders: literal text, then placeholder number
// `placeholder` (-1 after the last literal), in turn.
struct TemplatePiece
{
    QStringView literal;
    int placeholder = -1;
};

// The template in pieces when filling it in one pass gives what replacing each
// placeholder's marks one after the other gives (as long as no value holds the
// reserved character): every reserved character opens or closes a placeholder
// of the list, and the text between two placeholders holds a character that no
// placeholder name holds, so that no mark can form across them. Empty when
// that is not so.
QList<TemplatePiece> templatePieces(const QString& text, const QStringList& names)
{
    QString nameChars;
    for (const QString& name : names)
        nameChars += name.toCaseFolded();
    QList<TemplatePiece> pieces;
    qsizetype pos = 0;
    while (true) {
        const auto [open, close] = NextFormField(text, pos);
        if (open < 0)
            break;
        if (close < 0)
            return {};
        const QStringView name = QStringView(text).sliced(open + 1, close - open - 1);
        qsizetype found = -1;
        for (qsizetype i = 0; i < names.size() && found < 0; ++i) {
            if (name.compare(names[i], Qt::CaseInsensitive) == 0)
                found = i;
        }
        const QStringView gap = QStringView(text).sliced(pos, open - pos);
        const bool enclosedGap = !pieces.isEmpty();
        if (found < 0
            || (enclosedGap
                && std::all_of(gap.begin(), gap.end(),
                    [&nameChars](QChar c) { return nameChars.contains(QString(c).toCaseFolded()); })))
            return {};
        pieces.append({ gap, int(found) });
        pos = close + 1;
    }
    pieces.append({ QStringView(text).sliced(pos), -1 });
    return pieces;
}

} // namespace

QList<TRecipientMsg> ContactRecipientMsgs(
    Cursor& contact, const QList<int>& contactIds, const QString& text, bool personalise, bool withNames)
{
    // Each placeholder with the contact field it takes, looked up once.
    struct Placeholder
    {
        QString name;
        QString mark;
        int field;
    };
    QList<Placeholder> placeholders;
    QStringList names;
    if (personalise) {
        for (const QString& name : ExtractFormFields(text)) {
            placeholders.append({ name, u'#' + name + u'#', contact.fieldByName(name).index() });
            names.append(name);
        }
    }
    const QList<TemplatePiece> pieces = placeholders.isEmpty() ? QList<TemplatePiece>() : templatePieces(text, names);
    const int country = contact.fieldByName(u"Country"_s).index();
    const int cell = contact.fieldByName(u"Cell"_s).index();
    const int forename = contact.fieldByName(u"Forename"_s).index();
    const int surname = contact.fieldByName(u"Surname"_s).index();
    // The list can change under us only through a pick; copy it anyway.
    const QList<int> chosen = contactIds;
    QList<TRecipientMsg> msgs;
    msgs.reserve(chosen.size());
    QStringList values(placeholders.size());
    // One key list for every search, not one made per contact.
    QVariantList key { QVariant() };
    for (int id : chosen) {
        key[0] = id;
        if (!contact.findKey(key))
            continue; // deleted since the pick
        TRecipientMsg msg;
        bool reservedInValue = false;
        qsizetype length = text.size();
        for (qsizetype i = 0; i < placeholders.size(); ++i) {
            const Placeholder& p = placeholders[i];
            values[i] = contact.field(p.field).asString();
            if (values[i].isEmpty() && !msg.emptyFields.contains(p.name))
                msg.emptyFields.append(p.name);
            reservedInValue = reservedInValue || values[i].contains(MsgRules::ReservedChar);
            length += values[i].size();
        }
        if (!pieces.isEmpty() && !reservedInValue) {
            msg.text.reserve(length);
            for (const TemplatePiece& piece : pieces) {
                msg.text += piece.literal;
                if (piece.placeholder >= 0)
                    msg.text += values[piece.placeholder];
            }
        } else {
            msg.text = text;
            for (qsizetype i = 0; i < placeholders.size(); ++i)
                msg.text.replace(placeholders[i].mark, values[i], Qt::CaseInsensitive);
        }
        if (withNames)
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
