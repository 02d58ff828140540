#include "client/compose/GsmEncoding.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace GsmEncoding {

namespace {

// The default alphabet of GSM 03.38, by code: the character each of the 128
// septets stands for. 0x1B is the escape to the extension table, not a
// character of its own.
constexpr std::array<char16_t, 128> kDefaultAlphabet = {
    u'@', u'\u00A3', u'$', u'\u00A5', u'\u00E8', u'\u00E9', u'\u00F9', u'\u00EC', // 0x00
    u'\u00F2', u'\u00C7', u'\n', u'\u00D8', u'\u00F8', u'\r', u'\u00C5', u'\u00E5', // 0x08
    u'\u0394', u'_', u'\u03A6', u'\u0393', u'\u039B', u'\u03A9', u'\u03A0', u'\u03A8', // 0x10
    u'\u03A3', u'\u0398', u'\u039E', 0xFFFF, u'\u00C6', u'\u00E6', u'\u00DF', u'\u00C9', // 0x18
    u' ', u'!', u'"', u'#', u'\u00A4', u'%', u'&', u'\'', // 0x20
    u'(', u')', u'*', u'+', u',', u'-', u'.', u'/', // 0x28
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', // 0x30
    u'8', u'9', u':', u';', u'<', u'=', u'>', u'?', // 0x38
    u'\u00A1', u'A', u'B', u'C', u'D', u'E', u'F', u'G', // 0x40
    u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O', // 0x48
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', // 0x50
    u'X', u'Y', u'Z', u'\u00C4', u'\u00D6', u'\u00D1', u'\u00DC', u'\u00A7', // 0x58
    u'\u00BF', u'a', u'b', u'c', u'd', u'e', u'f', u'g', // 0x60
    u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o', // 0x68
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', // 0x70
    u'x', u'y', u'z', u'\u00E4', u'\u00F6', u'\u00F1', u'\u00FC', u'\u00E0', // 0x78
};

// The extension table: characters sent as the escape followed by one septet.
constexpr std::array<char16_t, 10> kExtension
    = { u'\f', u'^', u'{', u'}', u'\\', u'[', u'~', u']', u'|', u'\u20AC' };

// Septets per character of the first 0x400 code points (every character of
// both tables lies there, the euro sign aside), built once.
struct SeptetTable
{
    std::array<quint8, 0x400> septets {};
    SeptetTable()
    {
        for (char16_t c : kDefaultAlphabet) {
            if (c < septets.size())
                septets[c] = 1;
        }
        for (char16_t c : kExtension) {
            if (c < septets.size())
                septets[c] = 2;
        }
    }
};

const SeptetTable& septetTable()
{
    static const SeptetTable table;
    return table;
}

struct LookAlikeEntry
{
    char32_t from;
    const char16_t* to;
};

constexpr LookAlikeEntry kLookAlikes[] = {
    { U'\u2018', u"'" }, // left single quotation mark
    { U'\u2019', u"'" }, // right single quotation mark, the typographic apostrophe
    { U'\u201A', u"'" }, // single low-9 quotation mark
    { U'\u201B', u"'" }, // single high-reversed-9 quotation mark
    { U'\u2032', u"'" }, // prime
    { U'\u02BC', u"'" }, // modifier letter apostrophe
    { U'\u201C', u"\"" }, // left double quotation mark
    { U'\u201D', u"\"" }, // right double quotation mark
    { U'\u201E', u"\"" }, // double low-9 quotation mark
    { U'\u201F', u"\"" }, // double high-reversed-9 quotation mark
    { U'\u2033', u"\"" }, // double prime
    { U'\u2010', u"-" }, // hyphen
    { U'\u2011', u"-" }, // non-breaking hyphen
    { U'\u2012', u"-" }, // figure dash
    { U'\u2013', u"-" }, // en dash
    { U'\u2014', u"-" }, // em dash
    { U'\u2015', u"-" }, // horizontal bar
    { U'\u2212', u"-" }, // minus sign
    { U'\u2026', u"..." }, // horizontal ellipsis
    { U'\u00A0', u" " }, // no-break space
    { U'\u2007', u" " }, // figure space
    { U'\u202F', u" " }, // narrow no-break space
};

// Calls f(codePoint, position, length) for every character of the text.
template <typename F>
void forEachChar(QStringView text, F&& f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), i, qsizetype(2));
            i += 2;
        } else {
            f(char32_t(c.unicode()), i, qsizetype(1));
            ++i;
        }
    }
}

// Parts of `partLen` units for a text whose characters take the given widths;
// no character is split between two parts.
template <typename Width>
int splitParts(QStringView text, int partLen, Width&& width)
{
    int parts = 1;
    int used = 0;
    forEachChar(text, [&](char32_t c, qsizetype, qsizetype length) {
        const int w = width(c, length);
        if (used + w > partLen) {
            ++parts;
            used = 0;
        }
        used += w;
    });
    return parts;
}

} // namespace

int Septets(char32_t c)
{
    if (c == U'\u20AC')
        return 2;
    const SeptetTable& table = septetTable();
    return c < table.septets.size() ? table.septets[c] : 0;
}

TMsgEncoding EncodingOf(QStringView text)
{
    const SeptetTable& table = septetTable();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\u20AC')
            continue;
        if (u >= table.septets.size() || table.septets[u] == 0)
            return TMsgEncoding::Ucs2;
    }
    return TMsgEncoding::Gsm7;
}

QString EncodingName(TMsgEncoding encoding)
{
    return encoding == TMsgEncoding::Gsm7 ? QCoreApplication::translate("GsmEncoding", "GSM 7-bit")
                                          : QCoreApplication::translate("GsmEncoding", "UCS-2");
}

TPartCount CountParts(QStringView text)
{
    TPartCount count;
    count.encoding = EncodingOf(text);
    if (count.encoding == TMsgEncoding::Gsm7) {
        int septets = 0;
        forEachChar(text, [&](char32_t c, qsizetype, qsizetype) { septets += Septets(c); });
        count.units = septets;
        if (septets > Gsm7SinglePart)
            count.parts = splitParts(text, Gsm7PartLen, [](char32_t c, qsizetype) { return Septets(c); });
    } else {
        count.units = int(text.size());
        if (count.units > Ucs2SinglePart)
            count.parts = splitParts(text, Ucs2PartLen, [](char32_t, qsizetype length) { return int(length); });
    }
    return count;
}

QList<TForcingChar> ForcingChars(QStringView text)
{
    QList<TForcingChar> result;
    forEachChar(text, [&](char32_t c, qsizetype position, qsizetype length) {
        if (Septets(c) == 0)
            result.append(TForcingChar { position, length, c, LookAlike(c) });
    });
    return result;
}

QString LookAlike(char32_t c)
{
    const auto* entry = std::find_if(
        std::begin(kLookAlikes), std::end(kLookAlikes), [c](const LookAlikeEntry& e) { return e.from == c; });
    return entry == std::end(kLookAlikes) ? QString() : QString::fromUtf16(entry->to);
}

QString ReplaceLookAlikes(QStringView text)
{
    QString result;
    result.reserve(text.size());
    forEachChar(text, [&](char32_t c, qsizetype position, qsizetype length) {
        const QString replacement = Septets(c) == 0 ? LookAlike(c) : QString();
        if (replacement.isEmpty())
            result.append(text.mid(position, length));
        else
            result.append(replacement);
    });
    return result;
}

} // namespace GsmEncoding
