#pragma once
// Reading and writing MIDAS data packets: the binary form (read and written)
// and the XML form (read).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;

namespace corvane::dataset::detail {

class Storage;

// Reads a packet into `out`, which must be a fresh storage. Only the current
// view is kept: superseded, deleted and undone record versions are dropped and
// "not changed" values are taken from the earlier versions. Raises LoadError
// naming `sourceName` when the bytes are not a valid packet.
void readPacket(QIODevice& device, Storage& out, const QString& sourceName);
void readPacket(QByteArrayView data, Storage& out, const QString& sourceName);

// Writes the records as a merged binary packet (every record unchanged, no
// change log). Raises SaveError naming `targetName` when the device fails.
// A non-empty `saveId` is written as the dataset property kSaveIdProperty:
// the identity of this version of the file, which its change journal names.
void writePacket(const Storage& storage, QIODevice& device, const QString& targetName,
    const QByteArray& saveId = QByteArray());

// The optional dataset property that identifies one saved version of a table
// file (32 hexadecimal digits). Readers that do not know it load the file as
// before; ours takes it into Storage::saveId instead of the properties kept.
inline constexpr char kSaveIdProperty[] = "CVSMS_SAVEID";
inline constexpr int kSaveIdBytes = 16;

// The message of a load error: Cannot load "<name>": <reason>.
QString loadErrorMessage(const QString& sourceName, const QString& reason);

} // namespace corvane::dataset::detail
