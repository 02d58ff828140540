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
// EImportError naming the file when it cannot be opened or read. A file that
// begins with a UTF-16 byte-order mark (as spreadsheet programs save "Unicode
// text") is read as UTF-16; one that holds zero bytes without such a mark is
// refused with EImportError, since it is no text the import can read.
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
    // else Windows-1252 (UTF-16 files are turned into UTF-8 when opened).
    // False at the end of the file.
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
    // Looks at the start of the file: UTF-16 is decoded into the read buffer
    // (as UTF-8) at once; binary data is refused.
    void checkEncoding();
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
// The same for a file whose fields are separated by `separator` (a comma, a
// semicolon or a tab, as spreadsheet programs write them).
void ParseCsvLine(const QString& line, QStringList& fields, QChar separator);

// The separator of a file, from its first line: the one a line "sep=;" names,
// else whichever of comma, semicolon and tab occurs most outside quotes (the
// comma when none does, or on a tie).
QChar CsvSeparatorOf(const QString& firstLine);
// True for a first line "sep=X" that only names the separator.
bool IsCsvSeparatorLine(const QString& line);

// One line's bytes as text: UTF-8 when valid, else Windows-1252.
QString DecodeTextLine(const QByteArray& bytes);
