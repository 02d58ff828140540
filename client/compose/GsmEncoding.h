#pragma once
// The encoding an operator sends a text in, and the parts it delivers it in.
// A text whose every character is in the GSM 03.38 default alphabet or its
// extension table goes as GSM 7-bit (an extension character takes two
// septets: the escape and the character); any other character makes the
// whole message UCS-2. A 7-bit text of up to 160 septets is one part, a longer
// one is cut into parts of 153 septets; a UCS-2 text of up to 70 UTF-16 units
// is one part, a longer one parts of 67 units. Neither an escape pair nor a
// surrogate pair is ever split between two parts.
//
// These are the operator's figures; the credits the service charges follow
// the service's own rule (MsgCharge) and the editor's packet counter its own.
#include <QList>
#include <QString>
#include <QStringView>

namespace GsmEncoding {

enum class TMsgEncoding
{
    Gsm7,
    Ucs2,
};

inline constexpr int Gsm7SinglePart = 160;
inline constexpr int Gsm7PartLen = 153;
inline constexpr int Ucs2SinglePart = 70;
inline constexpr int Ucs2PartLen = 67;

// Septets a character takes in GSM 7-bit: 1 in the default alphabet, 2 in the
// extension table, 0 when GSM 7-bit cannot carry it.
int Septets(char32_t c);

TMsgEncoding EncodingOf(QStringView text);
// The encoding's name as the user sees it: "GSM 7-bit" or "UCS-2".
QString EncodingName(TMsgEncoding encoding);

struct TPartCount
{
    TMsgEncoding encoding = TMsgEncoding::Gsm7;
    int units = 0; // septets (7-bit) or UTF-16 units (UCS-2)
    int parts = 1;
};
TPartCount CountParts(QStringView text);

// One character that GSM 7-bit cannot carry, where it stands in the text.
struct TForcingChar
{
    qsizetype position = 0; // in UTF-16 units
    qsizetype length = 1; // 2 for a character outside the basic plane
    char32_t character = 0;
    QString lookAlike; // its GSM 7-bit look-alike, empty when it has none
};
// Every character of the text that makes it UCS-2, in order.
QList<TForcingChar> ForcingChars(QStringView text);

// The GSM 7-bit look-alike of a typographic character (curly quotes and
// apostrophes, dashes, the ellipsis, non-breaking spaces), empty for others.
QString LookAlike(char32_t c);
// The text with every character that has a look-alike replaced by it.
QString ReplaceLookAlikes(QStringView text);

} // namespace GsmEncoding
