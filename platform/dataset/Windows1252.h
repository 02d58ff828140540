#pragma once
// Windows-1252, the 8-bit code page of the text in older data files. All 256
// byte values map to a character and back (the five bytes that 1252 leaves
// unassigned map to the C1 controls U+0081, U+008D, U+008F, U+0090, U+009D, as
// Windows itself does), so decoding and encoding again gives the same bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::dataset::cp1252 {

// The character of one byte.
char16_t toUnicode(unsigned char byte);
// The byte of a character, or -1 when 1252 has no byte for it.
int fromUnicode(char32_t ch);

QString decode(QByteArrayView bytes);
// The bytes of `text`, or nothing when a character has no byte in 1252.
std::optional<QByteArray> encode(QStringView text);

// True when no byte has its high bit set: such text is the same in 1252 and
// in UTF-8.
bool isAscii(std::string_view bytes);

// UTF-8 forms used by the tables, which hold text as UTF-8.
// Appends the UTF-8 of 1252 bytes to `out`.
void appendUtf8(std::string& out, std::string_view bytes);
// Writes the UTF-8 of 1252 bytes to `out` (room for 3 x size) and returns its length.
size_t toUtf8(const char* bytes, size_t size, char* out);
// True when every character of the UTF-8 text has a byte in 1252.
bool canEncodeUtf8(std::string_view utf8);
// Appends the 1252 bytes of UTF-8 text (characters without a byte become '?';
// callers check canEncodeUtf8 first).
void appendFromUtf8(QByteArray& out, std::string_view utf8);
// The same, written to `out` (room for utf8.size() bytes); returns their number.
size_t fromUtf8(std::string_view utf8, char* out);

} // namespace corvane::dataset::cp1252
