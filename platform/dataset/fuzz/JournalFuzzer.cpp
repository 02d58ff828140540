// libFuzzer target for the replay of a change journal. The input becomes the
// frames of a journal behind a valid header for a small table of every kind
// of column: each piece of input is framed with correct checksums or, when its
// first byte says so, with a wrong one, left unframed, or cut short. Whatever
// replays must leave records that read, write back and load again; anything
// else must end in a LoadError, never in a crash.
#include "platform/dataset/Table.h"
#include "platform/dataset/detail/Journal.h"
#include "platform/dataset/detail/Packet.h"
#include "platform/dataset/detail/Storage.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace corvane::dataset;
using namespace corvane::dataset::detail;

namespace {

// A table of each column kind, with a few records, as a packet in memory.
const QByteArray& tablePacket()
{
    static const QByteArray packet = [] {
        Table t({ FieldDef(QStringLiteral("ID"), FieldType::Integer),
            FieldDef(QStringLiteral("Name"), FieldType::String, 20),
            FieldDef(QStringLiteral("Note"), FieldType::Memo),
            FieldDef(QStringLiteral("Amount"), FieldType::Float),
            FieldDef(QStringLiteral("When"), FieldType::DateTime),
            FieldDef(QStringLiteral("Done"), FieldType::Boolean),
            FieldDef(QStringLiteral("Small"), FieldType::SmallInt) });
        return t.saveToData();
    }();
    return packet;
}

void readTable(Storage& st)
{
    readPacket(QByteArrayView(tablePacket()), st, QStringLiteral("fuzz table"));
    st.saveId = QByteArray(kSaveIdBytes, '\x5A');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Storage st;
    readTable(st);
    QByteArray journal = journalHeaderFor(st);
    // Pieces: a control byte, a two-byte length, then that many bytes.
    size_t at = 0;
    while (at + 3 <= size) {
        const quint8 control = data[at];
        const size_t len = std::min<size_t>(size - at - 3, size_t(data[at + 1]) | size_t(data[at + 2]) << 8);
        const QByteArrayView piece(reinterpret_cast<const char*>(data + at + 3), qsizetype(len));
        at += 3 + len;
        QByteArray frame = journalFrame(piece);
        switch (control & 7) {
        case 5: // a wrong payload checksum
            frame[8] = char(frame[8] ^ 1);
            break;
        case 6: // unframed bytes
            frame = piece.toByteArray();
            break;
        case 7: // cut short
            frame.truncate(frame.size() / 2);
            break;
        default:
            break;
        }
        journal.append(frame);
        if (control & 8)
            journal.append(qsizetype(control >> 4) * 64, '\0'); // zeros written ahead
    }
    try {
        replayJournalData(journal, st, QStringLiteral("fuzz journal"));
    } catch (const LoadError&) {
        return 0;
    }
    for (const quint32 slot : st.records->slots) {
        for (int col = 0; col < int(st.columns.size()); ++col)
            (void)st.value(col, slot);
    }
    QByteArray saved;
    QBuffer buffer(&saved);
    buffer.open(QIODevice::WriteOnly);
    try {
        writePacket(st, buffer, QStringLiteral("fuzz output"));
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "replayed records cannot be written: %s\n", e.what());
        std::abort();
    }
    Storage again;
    try {
        readPacket(QByteArrayView(saved), again, QStringLiteral("fuzz output"));
    } catch (const DataSetError& e) {
        std::fprintf(stderr, "written packet does not load: %s\n", e.what());
        std::abort();
    }
    if (again.recordCount() != st.recordCount())
        std::abort();
    return 0;
}
