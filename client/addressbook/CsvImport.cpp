#include "client/addressbook/CsvImport.h"

#include "platform/dataset/Windows1252.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <cstring>

using namespace Qt::StringLiterals;
namespace cp1252 = corvane::dataset::cp1252;

namespace {

constexpr qint64 kChunk = 1024 * 1024;

// Eight bytes at a time: the test of each word finds whether one of its bytes
// is a line break; the byte itself is then looked for one at a time.
constexpr quint64 kOnes = 0x0101010101010101ULL;
constexpr quint64 kHighBits = 0x8080808080808080ULL;

quint64 wordAt(const char* p)
{
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

bool hasByte(quint64 word, char c)
{
    const quint64 x = word ^ (kOnes * static_cast<unsigned char>(c));
    return ((x - kOnes) & ~x & kHighBits) != 0;
}

// Position of the first carriage return or line feed, -1 when there is none.
qsizetype findLineBreak(const char* p, qsizetype n)
{
    qsizetype i = 0;
    while (i + 8 <= n) {
        const quint64 word = wordAt(p + i);
        if (hasByte(word, '\n') || hasByte(word, '\r'))
            break;
        i += 8;
    }
    for (; i < n; ++i) {
        if (p[i] == '\n' || p[i] == '\r')
            return i;
    }
    return -1;
}

QString readError(const QFile& file)
{
    return QCoreApplication::translate("TfrmContacts", "Cannot read the file %1: %2")
        .arg(file.fileName(), file.errorString());
}

} // namespace

TTextLineReader::TTextLineReader(const QString& fileName)
    : m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        throw EImportError(QCoreApplication::translate("TfrmContacts", "Cannot open the file %1: %2")
                               .arg(fileName, m_file.errorString()));
    }
    checkEncoding();
}

void TTextLineReader::checkEncoding()
{
    fill();
    const bool littleEndian = m_buffer.startsWith("\xFF\xFE");
    if (littleEndian || m_buffer.startsWith("\xFE\xFF")) {
        // Read whole and turned into UTF-8 here: the line rules then hold as for any file.
        while (fill()) { }
        QStringDecoder utf16(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::Stateless);
        const QString text = utf16(QByteArrayView(m_buffer).sliced(2));
        if (utf16.hasError()) {
            throw EImportError(QCoreApplication::translate("TfrmContacts",
                "The file %1 begins as UTF-16 text but holds data that is not text.")
                                   .arg(m_file.fileName()));
        }
        m_buffer = "\xEF\xBB\xBF" + text.toUtf8();
        m_pos = 0;
        m_atEnd = true;
        return;
    }
    if (m_buffer.contains('\0')) {
        throw EImportError(QCoreApplication::translate("TfrmContacts",
            "The file %1 is not a text file that can be imported (it holds zero bytes). Save it as "
            "\"CSV UTF-8\" or as Unicode text and import it again.")
                               .arg(m_file.fileName()));
    }
}

TTextLineReader::TTextLineReader(InMemory, const QByteArray& data)
    : m_buffer(data)
    , m_atEnd(true) // everything is in the buffer already
{
}

bool TTextLineReader::fill()
{
    if (m_atEnd)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype old = m_buffer.size();
    m_buffer.resize(old + kChunk);
    const qint64 got = m_file.read(m_buffer.data() + old, kChunk);
    if (got < 0) {
        m_buffer.resize(old);
        throw EImportError(readError(m_file));
    }
    m_buffer.resize(old + got);
    if (got == 0)
        m_atEnd = true;
    return got > 0;
}

bool TTextLineReader::nextLine(const char*& begin, qsizetype& length)
{
    for (;;) {
        if (m_skipLineFeed) {
            if (m_pos >= m_buffer.size() && !fill()) {
                m_skipLineFeed = false;
                return false;
            }
            if (m_buffer.at(m_pos) == '\n')
                ++m_pos;
            m_skipLineFeed = false;
        }
        const char* start = m_buffer.constData() + m_pos;
        const qsizetype left = m_buffer.size() - m_pos;
        const qsizetype end = findLineBreak(start, left);
        if (end >= 0) {
            begin = start;
            length = end;
            m_skipLineFeed = start[end] == '\r';
            m_pos += end + 1;
            ++m_lineNumber;
            return true;
        }
        if (!fill()) {
            if (m_pos >= m_buffer.size())
                return false;
            begin = m_buffer.constData() + m_pos;
            length = m_buffer.size() - m_pos;
            m_pos = m_buffer.size();
            ++m_lineNumber;
            return true;
        }
    }
}

bool TTextLineReader::readRawLine(QByteArray& line)
{
    const char* begin = nullptr;
    qsizetype length = 0;
    if (!nextLine(begin, length))
        return false;
    line = QByteArray(begin, length);
    return true;
}

bool TTextLineReader::readLine(QString& line)
{
    const char* begin = nullptr;
    qsizetype length = 0;
    if (!nextLine(begin, length))
        return false;
    if (m_lineNumber == 1 && length >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
        length -= 3;
    }
    // Plain ASCII, the usual case, is decoded straight from the read buffer.
    if (!cp1252::isAscii(std::string_view(begin, size_t(length)))) {
        line = DecodeTextLine(QByteArray(begin, length));
        return true;
    }
    line = QString::fromLatin1(begin, length);
    return true;
}

QString DecodeTextLine(const QByteArray& bytes)
{
    if (cp1252::isAscii(std::string_view(bytes.constData(), size_t(bytes.size()))))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return cp1252::decode(bytes);
}

int TTextLineReader::skipToEnd()
{
    // Only the line breaks are looked for, a block at a time: no line is
    // copied out. Each carriage return ends a line, and so does each line
    // feed that does not follow a carriage return.
    bool inLine = false; // bytes of a line without its break seen
    bool afterReturn = m_skipLineFeed; // the last byte seen was a carriage return
    for (;;) {
        const char* begin = m_buffer.constData() + m_pos;
        const char* end = m_buffer.constData() + m_buffer.size();
        if (begin < end) {
            for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p))));
                 ++p) {
                if (!(p == begin ? afterReturn : p[-1] == '\r'))
                    ++m_lineNumber;
            }
            for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p))));
                 ++p)
                ++m_lineNumber;
            afterReturn = end[-1] == '\r';
            inLine = end[-1] != '\n' && end[-1] != '\r';
        }
        m_pos = m_buffer.size();
        if (!fill())
            break;
    }
    if (inLine)
        ++m_lineNumber;
    m_skipLineFeed = false;
    return m_lineNumber;
}

int CountFileLines(const QString& fileName)
{
    TTextLineReader reader(fileName);
    return reader.skipToEnd();
}

int CountTextLines(const QByteArray& data)
{
    TTextLineReader reader(TTextLineReader::InMemory {}, data);
    return reader.skipToEnd();
}

void ParseCsvLine(const QString& line, QStringList& fields)
{
    ParseCsvLine(line, fields, u',');
}

QChar CsvSeparatorOf(const QString& firstLine)
{
    if (IsCsvSeparatorLine(firstLine))
        return firstLine.at(4);
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : firstLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u',')
            ++commas;
        else if (c == u';')
            ++semicolons;
        else if (c == u'\t')
            ++tabs;
    }
    if (semicolons > commas && semicolons >= tabs)
        return u';';
    if (tabs > commas && tabs > semicolons)
        return u'\t';
    return u',';
}

bool IsCsvSeparatorLine(const QString& line)
{
    return line.size() == 5 && line.startsWith(u"sep="_s, Qt::CaseInsensitive)
        && (line.at(4) == u',' || line.at(4) == u';' || line.at(4) == u'\t' || line.at(4) == u'|');
}

void ParseCsvLine(const QString& line, QStringList& fields, QChar separator)
{
    // Scans from separator to separator and copies each field (or each quoted
    // run) in one piece. A quoted field ends at a quote followed by a comma or
    // the end of the line; two quotes stand for one; text between a closing
    // quote and the next quote is dropped; an unclosed quoted field is dropped.
    constexpr QChar quote = u'"';
    const QChar comma = separator;
    const qsizetype n = line.size();
    if (n == 0)
        return;
    const QChar* p = line.constData();
    QString field;
    qsizetype i = 0;
    for (;;) {
        // At the start of a field.
        if (i == n) {
            // The line ends with a comma outside quotes.
            fields.append(QString());
            return;
        }
        if (p[i] == comma) {
            fields.append(QString());
            ++i;
            continue;
        }
        if (p[i] != quote) {
            const qsizetype end = line.indexOf(comma, i);
            if (end < 0) {
                fields.append(line.sliced(i));
                return;
            }
            fields.append(line.sliced(i, end - i));
            i = end + 1;
            continue;
        }
        field.clear();
        ++i;
        for (;;) {
            const qsizetype close = line.indexOf(quote, i);
            if (close < 0)
                return;
            field.append(p + i, close - i);
            if (close + 1 == n) {
                fields.append(field);
                return;
            }
            if (p[close + 1] == comma) {
                fields.append(field);
                i = close + 2;
                break;
            }
            const qsizetype next = line.indexOf(quote, close + 1);
            if (next < 0)
                return;
            field.append(quote);
            i = next + 1;
        }
    }
}
