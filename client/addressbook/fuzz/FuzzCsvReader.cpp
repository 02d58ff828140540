// Feeds arbitrary bytes to the comma-separated reader as a file and checks
// what must hold for any input: the line count matches the lines read, every
// line splits without fault, a line never gives more fields than it has
// characters plus one, and the fields together are never longer than the line.
#include "client/addressbook/CsvImport.h"

#include <QFile>
#include <QTemporaryDir>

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

const QString& filePath()
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(u"import.csv"_s);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile file(filePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const int count = CountFileLines(filePath());
    TTextLineReader reader(filePath());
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
