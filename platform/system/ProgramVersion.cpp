#include "platform/system/ProgramVersion.h"

#include <QByteArrayMatcher>
#include <QFile>

namespace corvane::sys {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qint64 kScanLimit = qint64(512) * 1024 * 1024;
constexpr qsizetype kMaxTail = 24; // "65535.65535.65535.65535" and its NUL

// The stamp's opening text, kept here with every byte flipped so that the
// program that holds this reader does not hold the opening text itself
// unless it is stamped. The mask is read at run time, so the compiler cannot
// fold the flipped bytes back into the plain text.
volatile unsigned char g_flipMask = 0xFF;
constexpr char kFlippedMagic[] = {
    char(~0x7f),
    char(~'C'),
    char(~'o'),
    char(~'r'),
    char(~'v'),
    char(~'a'),
    char(~'n'),
    char(~'e'),
    char(~'P'),
    char(~'r'),
    char(~'o'),
    char(~'g'),
    char(~'r'),
    char(~'a'),
    char(~'m'),
    char(~'V'),
    char(~'e'),
    char(~'r'),
    char(~'s'),
    char(~'i'),
    char(~'o'),
    char(~'n'),
    char(~':'),
};

QByteArray magic()
{
    QByteArray bytes(sizeof kFlippedMagic, Qt::Uninitialized);
    const unsigned char mask = g_flipMask;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(static_cast<unsigned char>(kFlippedMagic[i]) ^ mask);
    return bytes;
}

// "a.b.c.d" followed by a NUL, each field 1 to 5 digits and at most 65535.
std::optional<FileVersion> parseTail(const char* text, qsizetype size)
{
    int fields[4] = {};
    qsizetype i = 0;
    for (int f = 0; f < 4; ++f) {
        const qsizetype start = i;
        int value = 0;
        while (i < size && text[i] >= '0' && text[i] <= '9' && i - start < 5)
            value = value * 10 + (text[i++] - '0');
        if (i == start || value > 65535 || i >= size)
            return std::nullopt;
        fields[f] = value;
        if (text[i++] != (f < 3 ? '.' : '\0'))
            return std::nullopt;
    }
    return FileVersion { fields[0], fields[1], fields[2], fields[3] };
}

} // namespace

std::optional<FileVersion> readProgramVersion(const QString& programFile)
{
    QFile file(programFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray opening = magic();
    const QByteArrayMatcher matcher(opening);

    QByteArray buffer;
    qint64 scanned = 0;
    while (scanned < kScanLimit) {
        const QByteArray chunk = file.read(kChunk);
        const bool atEnd = chunk.isEmpty();
        scanned += chunk.size();
        buffer += chunk;

        qsizetype from = 0;
        qsizetype keepFrom = -1;
        for (qsizetype pos; (pos = matcher.indexIn(buffer, from)) >= 0;) {
            const qsizetype tail = pos + opening.size();
            if (!atEnd && buffer.size() - tail < kMaxTail) {
                keepFrom = pos; // the rest of this stamp comes with the next piece
                break;
            }
            if (const auto version
                = parseTail(buffer.constData() + tail, std::min(kMaxTail, buffer.size() - tail)))
                return version;
            from = pos + 1;
        }
        if (atEnd)
            return std::nullopt;
        if (keepFrom < 0)
            keepFrom = std::max(from, buffer.size() - (opening.size() - 1)); // a stamp may straddle pieces
        buffer.remove(0, keepFrom);
    }
    return std::nullopt;
}

QString versionText(const FileVersion& version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.release)
        .arg(version.build);
}

QByteArray programVersionStamp(const FileVersion& version)
{
    return magic() + versionText(version).toLatin1() + '\0';
}

} // namespace corvane::sys
