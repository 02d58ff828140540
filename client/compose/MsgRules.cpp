/*
 * Holds the rules a message text follows: trimming blanks and control characters, ending it with a
 * full stop and the signature, counting its final length, packets and credits, and treating text
 * between pairs of the reserved character as form-field placeholders. The placeholder scan feeds
 * both the extraction and the template check, and the check throws instead of returning false. The
 * functions keep no state, apart from the list of form-field names, which is built once.
 */
#include "client/compose/MsgRules.h"

#include "platform/system/SettingsAccess.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {

// Blanks and control characters, the characters trimmed off a message.
bool isTrimmed(QChar c)
{
    // Only space and the C0 control characters are trimmed; other Unicode blanks, such as the
    // non-breaking space, stay.
    return c.unicode() <= 0x20;
}

} // namespace

const QStringList& DefaultFormFieldNames()
{
    // The seven placeholder names a template may use, matched case-sensitively by CheckTemplate.
    static const QStringList names { u"Title"_s, u"Forename"_s, u"Surname"_s, u"Cell"_s, u"Custom1"_s,
        u"Custom2"_s, u"Custom3"_s };
    return names;
}

QString PrepareMsgText(const QString& text)
{
    return PrepareMsgText(text, {});
}

QString PrepareMsgText(const QString& text, QStringView signature)
{
    // "  Hi  " with signature "Bob" gives "Hi. Bob", and "Hi." gives "Hi. Bob" as well; an empty
    // text gives ". Bob".
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    const QStringView trimmed = QStringView(text).mid(begin, end - begin);
    if (trimmed.endsWith(u'.'))
        return trimmed + u" "_s + signature;
    return trimmed + u". "_s + signature;
}

int MsgCharCount(const QString& text, int signatureSize)
{
    // Only the length of the finished text matters here; count it without
    // building the string, since this runs on every keystroke.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    const qsizetype trimmedLen = end - begin;
    const bool endsWithStop = trimmedLen > 0 && text.at(end - 1) == u'.';
    // Mirrors PrepareMsgText without building the string: " " adds 1, ". " adds 2. "  Hello  "
    // with a signature size of 10 gives 5 + 2 + 10 = 17.
    return static_cast<int>(trimmedLen + (endsWithStop ? 1 : 2)) + signatureSize;
}

int MsgPacketCount(int charCount)
{
    // Integer division: counts from 0 up to MaxMsgLen − 1 give 1, and MaxMsgLen itself gives 2.
    return charCount / MsgRules::MaxMsgLen + 1;
}

int MsgCharge(int fullTextLength)
{
    if (fullTextLength <= MsgRules::MaxMsgLen)
        return 1;
    // Ceiling division: a length of one more than a whole number of parts needs one extra part.
    return (fullTextLength + MsgRules::ConcatenatedPartLen - 1) / MsgRules::ConcatenatedPartLen;
}

bool IsTemplate(const QString& text)
{
    return text.contains(MsgRules::ReservedChar);
}

FormFieldMarks NextFormField(const QString& text, qsizetype from)
{
    FormFieldMarks marks;
    marks.open = text.indexOf(MsgRules::ReservedChar, from);
    if (marks.open >= 0)
        marks.close = text.indexOf(MsgRules::ReservedChar, marks.open + 1);
    return marks;
}

QStringList ExtractFormFields(const QString& text)
{
    QStringList names;
    // Marks pair up in order: for "#A# x #B#" the names are "A" and "B". An unpaired last mark
    // ends the loop, and two adjacent marks give an empty name.
    for (FormFieldMarks m = NextFormField(text, 0); m.close >= 0; m = NextFormField(text, m.close + 1))
        names.append(text.mid(m.open + 1, m.close - m.open - 1));
    return names;
}

bool CheckTemplate(const QString& text, const QStringList& formFieldNames)
{
    // The odd count is checked first, so unknown names are only reported for text whose marks pair
    // up. The function returns true or throws; it never returns false.
    if (text.count(MsgRules::ReservedChar) % 2 != 0) {
        throw EIllegalUseOfReservedWord(QCoreApplication::translate("TMsgEditor",
            "The character '#' is reserved for use by CVSMS \r\nin templates. Please edit your message and "
            "remove \r\nany extraneous '#' characters"));
    }
    const QStringList names = ExtractFormFields(text);
    for (const QString& name : names) {
        if (!formFieldNames.contains(name, Qt::CaseSensitive)) {
            throw corvane::Exception(
                QCoreApplication::translate("TMsgEditor", "The form field '%1' does not exist.").arg(name));
        }
    }
    return true;
}

std::array<QString, 3> GetCustomFieldCaptions(const corvane::sys::ISettingsAccess& settings)
{
    std::array<QString, 3> captions;
    const QString fallback[3] = { QCoreApplication::translate("TMsgEditor", "Custom 1"),
        QCoreApplication::translate("TMsgEditor", "Custom 2"),
        QCoreApplication::translate("TMsgEditor", "Custom 3") };
    for (int i = 0; i < 3; ++i) {
        // Reads Options/Custom1 to Custom3; a missing or empty caption falls back to the
        // translated "Custom n".
        captions[i] = settings.ReadSetting(u"Options"_s, u"Custom"_s + QString::number(i + 1));
        if (captions[i].isEmpty())
            captions[i] = fallback[i];
    }
    return captions;
}

QString PhraseKey(int n)
{
    // Slot 3 maps to the key "Phrase3", read from the Options section by the editor.
    return u"Phrase"_s + QString::number(n);
}

QString MsgKey(int n)
{
    return u"Msg"_s + QString::number(n);
}
