#include "client/addressbook/CsvImport.h"

#include "platform/dataset/Windows1252.h"

#include <QCoreApplication>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kChunk = 64 * 1024;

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

bool TTextLineReader::readRawLine(QByteArray& line)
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
        const char* begin = m_buffer.constData() + m_pos;
        const qsizetype left = m_buffer.size() - m_pos;
        qsizetype end = -1;
        for (qsizetype i = 0; i < left; ++i) {
            if (begin[i] == '\n' || begin[i] == '\r') {
                end = i;
                break;
            }
        }
        if (end >= 0) {
            line = QByteArray(begin, end);
            m_skipLineFeed = begin[end] == '\r';
            m_pos += end + 1;
            ++m_lineNumber;
            return true;
        }
        if (!fill()) {
            if (m_pos >= m_buffer.size())
                return false;
            line = m_buffer.mid(m_pos);
            m_pos = m_buffer.size();
            ++m_lineNumber;
            return true;
        }
    }
}

bool TTextLineReader::readLine(QString& line)
{
    QByteArray bytes;
    if (!readRawLine(bytes))
        return false;
    if (m_lineNumber == 1 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    line = DecodeTextLine(bytes);
    return true;
}

QString DecodeTextLine(const QByteArray& bytes)
{
    bool ascii = true;
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return corvane::dataset::cp1252::decode(bytes);
}

int CountFileLines(const QString& fileName)
{
    TTextLineReader reader(fileName);
    QByteArray line;
    while (reader.readRawLine(line)) { }
    return reader.lineNumber();
}

void ParseCsvLine(const QString& line, QStringList& fields)
{
    enum class State
    {
        Start,
        Plain,
        Quoted,
        AfterQuote
    };
    constexpr QChar quote = u'"';
    constexpr QChar comma = u',';

    State state = State::Start;
    QString field;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        switch (state) {
        case State::Start:
            if (c == quote) {
                field.clear();
                state = State::Quoted;
            } else if (c == comma) {
                fields.append(QString());
            } else {
                field = QString(c);
                state = State::Plain;
            }
            break;
        case State::Plain:
            if (c == comma) {
                fields.append(field);
                field.clear();
                state = State::Start;
            } else {
                field.append(c);
            }
            break;
        case State::Quoted:
            if (c == quote) {
                if (i + 1 == n) {
                    fields.append(field);
                    return;
                }
                state = line.at(i + 1) == comma ? State::Plain : State::AfterQuote;
            } else {
                field.append(c);
            }
            break;
        case State::AfterQuote:
            if (c == quote) {
                field.append(quote);
                state = State::Quoted;
            }
            break;
        }
    }
    if (state == State::Plain)
        fields.append(field);
    else if (state == State::Start && n > 0 && line.at(n - 1) == comma)
        fields.append(QString());
}
