#pragma once
// Windows-1252, the 8-bit code page of older data files, settings files and
// servers: the one table of the program. It differs from Latin-1 only in the
// bytes 0x80 to 0x9F. The five of them that the code page leaves unassigned
// map to the C1 control of the same value, as Windows itself converts them, so
// every byte decodes to a character and encodes back to itself.
#include <array>

namespace corvane::cp1252 {

// Characters of the bytes 0x80 to 0x9F; every other byte is its own code point.
inline constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The character of one byte.
constexpr char16_t charOf(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : char16_t(byte);
}

// The byte of a character, or -1 when the code page has none for it.
constexpr int byteOf(char32_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return int(ch);
    for (unsigned i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == ch)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace corvane::cp1252
