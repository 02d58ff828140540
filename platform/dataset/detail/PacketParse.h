#pragma once
// Shared by the readers of the binary and the XML form of data packets.
#include <QByteArrayView>
#include <QString>

namespace corvane::dataset::detail {

class Storage;

inline constexpr quint32 kMagic = 0xBDE01996u;
inline constexpr quint32 kOldMagic = 0x0000ABCDu;
inline constexpr quint32 kVarying = 0x00400000u;
inline constexpr quint32 kArray = 0x00800000u;
inline constexpr quint32 kPseudo = 0x01000000u;
inline constexpr quint32 kEmbedded = 0x04000000u;

// A failure inside the parser; turned into a LoadError naming the file.
struct ParseFailure
{
    QString reason;
};

[[noreturn]] inline void fail(const QString& reason)
{
    throw ParseFailure{reason};
}

// Reads the XML form of a packet into a fresh storage; raises ParseFailure
// (or DataSetError) when the bytes are not a valid packet.
void parseXml(QByteArrayView data, Storage& out);

} // namespace corvane::dataset::detail
