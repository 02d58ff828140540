/*
 * Converts text between Windows-1252 bytes and Qt strings or UTF-8. The mapping of each character
 * comes from the shared table in corvane::cp1252 (charOf and byteOf). decode and encode work on
 * QString. The UTF-8 helpers serve tables that hold their text as UTF-8. appendUtf8 and
 * appendFromUtf8 first size the buffer for the worst case, then cut it to the length that toUtf8
 * or fromUtf8 returns. Callers run canEncodeUtf8 before fromUtf8, because fromUtf8 quietly turns a
 * character it cannot map into '?'.
 */
#include "platform/dataset/Windows1252.h"

#include <cstring>

#include "platform/Windows1252Table.h"
#include "platform/dataset/detail/Utf8.h"

#include <array>

namespace corvane::dataset::cp1252 {

namespace {

using detail::nextUtf8;

} // namespace

char16_t toUnicode(unsigned char byte)
{
    return corvane::cp1252::charOf(byte);
}

int fromUnicode(char32_t ch)
{
    return corvane::cp1252::byteOf(ch);
}

QString decode(QByteArrayView bytes)
{
    // Each byte maps to exactly one char16_t, so the string has as many QChars as there are bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return out;
}

std::optional<QByteArray> encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const int b = fromUnicode(ch.unicode());
        // One character with no byte in 1252 makes the whole call give nothing, never a partial
        // result.
        if (b < 0)
            return std::nullopt;
        out.append(char(b));
    }
    return out;
}

size_t toUtf8(const char* bytes, size_t size, char* out)
{
    char* o = out;
    for (size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            *o++ = char(b);
            continue;
        }
        const char16_t ch = toUnicode(b);
        // The character is always a char16_t, so it takes two or three UTF-8 bytes; for example,
        // U+00E9 becomes 0xC3 0xA9.
        if (ch < 0x800) {
            *o++ = char(0xC0 | (ch >> 6));
            *o++ = char(0x80 | (ch & 0x3F));
        } else {
            *o++ = char(0xE0 | (ch >> 12));
            *o++ = char(0x80 | ((ch >> 6) & 0x3F));
            *o++ = char(0x80 | (ch & 0x3F));
        }
    }
    return size_t(o - out);
}

void appendUtf8(std::string& out, std::string_view bytes)
{
    const size_t old = out.size();
    // Each byte gives at most three UTF-8 bytes, so three times the size is always enough; the
    // second resize cuts off the unused part.
    out.resize(old + bytes.size() * 3);
    out.resize(old + toUtf8(bytes.data(), bytes.size(), out.data() + old));
}

bool canEncodeUtf8(std::string_view utf8)
{
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto e = p + utf8.size();
    while (p != e) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        if (fromUnicode(nextUtf8(p, e)) < 0)
            return false;
    }
    return true;
}

void appendFromUtf8(QByteArray& out, std::string_view utf8)
{
    const qsizetype start = out.size();
    // Each UTF-8 sequence turns into exactly one byte, so the UTF-8 length is an upper bound on
    // the output.
    out.resize(start + qsizetype(utf8.size()));
    out.truncate(start + qsizetype(fromUtf8(utf8, out.data() + start)));
}

size_t fromUtf8(std::string_view utf8, char* out)
{
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto e = p + utf8.size();
    // ASCII runs are copied in one go.
    auto run = p;
    while (run != e && *run < 0x80)
        ++run;
    std::memcpy(out, p, size_t(run - p));
    char* o = out + (run - p);
    p = run;
    while (p != e) {
        if (*p < 0x80) {
            *o++ = char(*p++);
            continue;
        }
        const int b = fromUnicode(nextUtf8(p, e));
        *o++ = b < 0 ? '?' : char(b);
    }
    return size_t(o - out);
}

bool isAscii(std::string_view bytes)
{
    // Eight bytes at a time.
    constexpr quint64 highBits = 0x8080808080808080ull;
    const char* p = bytes.data();
    size_t left = bytes.size();
    quint64 seen = 0;
    for (; left >= 8; p += 8, left -= 8) {
        quint64 word;
        // memcpy reads eight bytes that may not be aligned; OR-ing the words keeps any high bit
        // that was set in any byte.
        std::memcpy(&word, p, 8);
        seen |= word;
    }
    for (; left > 0; ++p, --left)
        seen |= quint64(static_cast<unsigned char>(*p));
    return (seen & highBits) == 0;
}

} // namespace corvane::dataset::cp1252
