#pragma once
// One UTF-8 decoder for the tables' text, shared by the code page and the
// comparisons.

namespace corvane::dataset::detail {

// Decodes the UTF-8 sequence at p (end e) and advances p past it. A malformed
// sequence gives U+FFFD; its lead byte is consumed, a bad continuation byte is not.
inline char32_t nextUtf8(const unsigned char*& p, const unsigned char* e)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        if (p == e || (*p & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

} // namespace corvane::dataset::detail
