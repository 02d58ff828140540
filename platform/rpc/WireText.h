#pragma once
// Text on the wire: 8-bit strings in the installation's wire code page.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace corvane::rpc {

// Code page of the 8-bit strings a peer exchanges. UTF-8 carries any script the
// user types; Windows-1252 is for a legacy server that expects Western ANSI text.
enum class WireCodePage {
    Utf8,
    Windows1252,
};

// Parses a setting value: "UTF-8"/"utf8" or "Windows-1252"/"cp1252"/"1252"
// (letter case ignored); nullopt for anything else.
std::optional<WireCodePage> wireCodePageFromName(QStringView name);
QString wireCodePageName(WireCodePage codePage);

// Encodes text in the code page. Characters that Windows-1252 cannot hold become '?'.
QByteArray encodeWireText(QStringView text, WireCodePage codePage);
// Appends the encoded text to out (no length prefix).
void appendWireText(QByteArray& out, QStringView text, WireCodePage codePage);
// Decodes bytes of the code page. Invalid UTF-8 sequences become U+FFFD.
QString decodeWireText(QByteArrayView bytes, WireCodePage codePage);
// Decodes text whose code page is not known (the message text of an exception):
// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
QString decodeWireTextLenient(QByteArrayView bytes);

} // namespace corvane::rpc
