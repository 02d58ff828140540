#pragma once
// The rules that give a message its length, its charge and its template
// syntax. They are plain functions over text so that the editor, the repair
// dialog and the batch builder all count the same way.
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <array>

namespace corvane::sys {
class ISettingsAccess;
}

// Raised when a message holds an odd number of the reserved character '#'.
class EIllegalUseOfReservedWord : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

namespace MsgRules {

// The single-message limit: a full text longer than this is over-sized.
inline constexpr int MaxMsgLen = 160;
// The longest full text that can be sent at all.
inline constexpr int MaxTotalLen = 620;
// Characters per credit for a message that runs over one packet.
inline constexpr int ConcatenatedPartLen = 155;
// The character that opens and closes a template placeholder.
inline constexpr QChar ReservedChar = u'#';

} // namespace MsgRules

// The names a placeholder may carry, in the order the contact fields are listed:
// "Title", "Forename", "Surname", "Cell", "Custom1", "Custom2", "Custom3".
const QStringList& DefaultFormFieldNames();

// The message text finished for sending: leading and trailing blanks and control
// characters removed, then ". " appended, or a single blank when the trimmed
// text already ends with a full stop. The signature follows directly.
QString PrepareMsgText(const QString& text);
// The same with the signature after it, built in one piece: the full text sent.
QString PrepareMsgText(const QString& text, QStringView signature);

// The character count the editor shows: PrepareMsgText(text) plus the signature.
int MsgCharCount(const QString& text, int signatureSize);
// The packet count the editor shows for a character count (a guide only: it is
// characters / 160 + 1, so exactly 160 characters already count as 2 packets).
int MsgPacketCount(int charCount);
// The credits one recipient's message costs, given the length of its full text:
// 1 up to 160 characters, else the length divided by 155 rounded up.
int MsgCharge(int fullTextLength);

// True when the text holds at least one '#'.
bool IsTemplate(const QString& text);
// The next pair of '#' at or after `from`: the positions of the opening and
// the closing one. open < 0 when no '#' follows; close < 0 when the last '#'
// has no partner.
struct FormFieldMarks
{
    qsizetype open = -1;
    qsizetype close = -1;
};
FormFieldMarks NextFormField(const QString& text, qsizetype from);
// The names written between pairs of '#', in order, duplicates kept; "##"
// gives an empty name. Meant for a text with an even number of '#'; a final
// unpaired '#' is ignored.
QStringList ExtractFormFields(const QString& text);
// Raises EIllegalUseOfReservedWord for an odd number of '#', and
// corvane::Exception("The form field '%s' does not exist.") for the first
// placeholder name that is not one of formFieldNames (case-sensitive).
// Returns true otherwise.
bool CheckTemplate(const QString& text, const QStringList& formFieldNames = DefaultFormFieldNames());

// The display names of the three custom contact fields: Custom1..Custom3 of
// section Options, each replaced by "Custom 1".."Custom 3" when empty.
std::array<QString, 3> GetCustomFieldCaptions(const corvane::sys::ISettingsAccess& settings);

// Settings keys of phrase and stored-message slot n (0 to 9).
QString PhraseKey(int n);
QString MsgKey(int n);
inline constexpr int SlotCount = 10;
// Characters of a phrase or stored message shown in a menu entry.
inline constexpr int MenuCaptionLen = 30;
inline constexpr int MaxPhraseLen = 30;
inline constexpr int MaxStoredMsgLen = 640;
