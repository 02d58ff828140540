#include "platform/rpc/WireText.h"

#include <QStringDecoder>

#include <array>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined
// map to the C1 control of the same value, as Windows itself does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char cp1252Byte(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
        if (kCp1252High[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

void appendCp1252(QByteArray& out, QStringView text)
{
    out.reserve(out.size() + text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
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
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *dst++ = (u >= 0x80 && u < 0xA0) ? QChar(kCp1252High[u - 0x80]) : QChar(char16_t(u));
    }
    return out;
}

} // namespace

std::optional<WireCodePage> wireCodePageFromName(QStringView name)
{
    const QString n = name.trimmed().toString().toLower();
    if (n == "utf-8"_L1 || n == "utf8"_L1 || n == "65001"_L1)
        return WireCodePage::Utf8;
    if (n == "windows-1252"_L1 || n == "cp1252"_L1 || n == "1252"_L1)
        return WireCodePage::Windows1252;
    return std::nullopt;
}

QString wireCodePageName(WireCodePage codePage)
{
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
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    return decodeCp1252(bytes);
}

} // namespace corvane::rpc
