// libFuzzer target for the data packet loader. Whatever loads must also be
// readable through a cursor, be written back, and load again with the same
// records; anything else must end in a DataSetError, never in a crash.
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace corvane::dataset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    auto table = std::make_shared<Table>();
    try {
        table->loadFromData(bytes, QStringLiteral("fuzz input"));
    } catch (const DataSetError&) {
        return 0;
    }
    Cursor cursor(table);
    for (int row = 0; row < cursor.recordCount(); ++row) {
        for (int f = 0; f < cursor.fieldCount(); ++f)
            (void)cursor.valueAt(row, f);
    }
    for (int f = 0; f < cursor.fieldCount() && cursor.recordCount() > 1; ++f) {
        try {
            cursor.setIndexFieldNames(cursor.field(f).fieldName(), f % 2 == 1);
        } catch (const DataSetError&) {
            continue; // not an orderable field
        }
        cursor.first();
        try {
            // A name holding ';' or only blanks names no index field: then there is no index.
            cursor.findNearest({cursor.field(f).value()});
        } catch (const DataSetError&) {
        }
    }
    QByteArray saved;
    try {
        saved = table->saveToData();
    } catch (const DataSetError&) {
        return 0; // e.g. a field name that cannot be stored
    }
    Table again;
    try {
        again.loadFromData(saved, QStringLiteral("fuzz output"));
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "written packet does not load: %s\n", e.what());
        std::abort();
    }
    if (again.recordCount() != table->recordCount() || again.fieldCount() != table->fieldCount())
        std::abort();
    return 0;
}
