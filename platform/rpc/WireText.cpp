/*
 * Converts between QString and wire bytes in UTF-8 or Windows-1252. UTF-8 goes through Qt's
 * codecs, and Windows-1252 through per-character lookups in corvane::cp1252. encodeWireText is
 * built on appendWireText, and the lenient decoder tries UTF-8 before falling back.
 */
#include "platform/rpc/WireText.h"

#include "platform/Windows1252Table.h"

#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

char cp1252Byte(char32_t c)
{
    const int b = corvane::cp1252::byteOf(c);
    // A character the table cannot map is written as '?', so the output always has one byte per
    // code point.
    return b < 0 ? '?' : static_cast<char>(b);
}

void appendCp1252(QByteArray& out, QStringView text)
{
    out.reserve(out.size() + text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A surrogate pair is a code point above U+FFFF, which Windows-1252 cannot hold, so it
        // becomes one '?' rather than two. A lone surrogate goes to the table lookup as a single
        // unit.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;   // one code point outside the code page: one '?'
            out.append('?');
            continue;
        }
        out.append(cp1252Byte(c.unicode()));
    }
}

QString decodeCp1252(QByteArrayView bytes)
{
    // Every byte gives exactly one QChar, so the string is sized once and filled in place by the
    // byte's unsigned value.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *dst++ = QChar(corvane::cp1252::charOf(u));
    }
    return out;
}

} // namespace

std::optional<WireCodePage> wireCodePageFromName(QStringView name)
{
    // Trimmed and lower-cased first, so " UTF8 " and "CP1252" both match.
    const QString n = name.trimmed().toString().toLower();
    if (n == "utf-8"_L1 || n == "utf8"_L1 || n == "65001"_L1)
        return WireCodePage::Utf8;
    if (n == "windows-1252"_L1 || n == "cp1252"_L1 || n == "1252"_L1)
        return WireCodePage::Windows1252;
    return std::nullopt;
}

QString wireCodePageName(WireCodePage codePage)
{
    // Both names returned are ones wireCodePageFromName accepts, so a saved name parses back to
    // the same code page.
    return codePage == WireCodePage::Utf8 ? u"UTF-8"_s : u"Windows-1252"_s;
}

void appendWireText(QByteArray& out, QStringView text, WireCodePage codePage)
{
    if (codePage == WireCodePage::Utf8)
        out.append(text.toUtf8());
    else
        appendCp1252(out, text);
}

QByteArray encodeWireText(QStringView text, WireCodePage codePage)
{
    QByteArray out;
    appendWireText(out, text, codePage);
    return out;
}

QString decodeWireText(QByteArrayView bytes, WireCodePage codePage)
{
    if (codePage == WireCodePage::Utf8)
        return QString::fromUtf8(bytes);
    return decodeCp1252(bytes);
}

QString decodeWireTextLenient(QByteArrayView bytes)
{
    // A stateless decoder means the error flag reflects this buffer alone. A single invalid
    // sequence sends the whole input through Windows-1252.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return decodeCp1252(bytes);
}

} // namespace corvane::rpc
