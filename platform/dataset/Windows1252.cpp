#include "platform/dataset/Windows1252.h"

#include "platform/dataset/detail/Utf8.h"

#include <array>

namespace corvane::dataset::cp1252 {

namespace {

// Characters of the bytes 0x80 to 0x9F; every other byte is its own code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

using detail::nextUtf8;

} // namespace

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHigh[byte - 0x80];
    return byte;
}

int fromUnicode(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == ch)
            return int(0x80 + i);
    }
    return -1;
}

QString decode(QByteArrayView bytes)
{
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
    auto p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto e = p + utf8.size();
    // ASCII runs are copied in one go.
    auto run = p;
    while (run != e && *run < 0x80)
        ++run;
    out.append(reinterpret_cast<const char*>(p), qsizetype(run - p));
    p = run;
    while (p != e) {
        if (*p < 0x80) {
            out.append(char(*p++));
            continue;
        }
        const int b = fromUnicode(nextUtf8(p, e));
        out.append(b < 0 ? '?' : char(b));
    }
}

} // namespace corvane::dataset::cp1252
