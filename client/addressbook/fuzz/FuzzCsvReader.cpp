// Feeds arbitrary bytes to the comma-separated reader (from memory: the line
// rules are the same for a file and for bytes in memory) and checks
// what must hold for any input: the line count matches the lines read, every
// line splits without fault, a line never gives more fields than it has
// characters plus one, and the fields together are never longer than the line.
#include "client/addressbook/CsvImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const int count = CountTextLines(bytes);
    TTextLineReader reader(TTextLineReader::InMemory {}, bytes);
    QString line;
    QStringList fields;
    int lines = 0;
    while (reader.readLine(line)) {
        ++lines;
        fields.clear();
        ParseCsvLine(line, fields);
        check(fields.size() <= line.size() + 1);
        qsizetype total = 0;
        for (const QString& field : std::as_const(fields))
            total += field.size();
        check(total <= line.size());
        check(!line.isEmpty() || fields.isEmpty());
        check(!line.contains(u'\n') && !line.contains(u'\r'));
    }
    check(lines == count);
    check(size == 0 || lines > 0);
    return 0;
}
