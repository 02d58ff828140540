#pragma once
// The text-file side of the imports: counting the lines of a file, reading it
// line by line, and splitting one line of comma-separated values into fields.
// The contacts editor's and the groups editor's imports both use these.
#include "platform/Exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// A file of an import that cannot be opened or read.
class EImportError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// Reads a text file line by line. A line ends at a line feed, a carriage
// return, or both together; a last line without a line break counts. Raises
// EImportError naming the file when it cannot be opened or read.
class TTextLineReader
{
public:
    explicit TTextLineReader(const QString& fileName);
    // Reads text already in memory instead of a file.
    struct InMemory
    {
    };
    TTextLineReader(InMemory, const QByteArray& data);

    // The next line without its line break, decoded: UTF-8 when the bytes are
    // valid UTF-8 (a byte-order mark at the start of the file is dropped),
    // else Windows-1252. False at the end of the file.
    bool readLine(QString& line);
    // The same, undecoded.
    bool readRawLine(QByteArray& line);
    // Reads the rest of the file without returning its lines; the number of
    // lines then, as lineNumber().
    int skipToEnd();
    // Lines read so far.
    int lineNumber() const { return m_lineNumber; }
    void close() { m_file.close(); }

private:
    bool fill();
    // The next line's bytes, without the break, in the read buffer (valid
    // until the next read). False at the end of the file.
    bool nextLine(const char*& begin, qsizetype& length);

    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_atEnd = false;
    bool m_skipLineFeed = false; // the last line ended with a carriage return
    int m_lineNumber = 0;
};

// The number of lines of the file, by the line rules of TTextLineReader.
int CountFileLines(const QString& fileName);
// The same for text in memory.
int CountTextLines(const QByteArray& data);

// Appends the fields of one comma-separated line to `fields`, in order. A field
// may be quoted ("a, b"); two quotes inside quotes stand for one. Nothing is
// trimmed; an empty line gives no fields; a line that ends with a comma
// outside quotes ends with an empty field.
void ParseCsvLine(const QString& line, QStringList& fields);

// One line's bytes as text: UTF-8 when valid, else Windows-1252.
QString DecodeTextLine(const QByteArray& bytes);
