#include "platform/dataset/detail/Journal.h"

#include "platform/dataset/detail/Packet.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

using namespace Qt::StringLiterals;

namespace corvane::dataset::detail {

namespace {

Q_LOGGING_CATEGORY(lcJournal, "corvane.dataset.journal")

// Version 2 names the table file by the identity saved in it; version 1 (still
// read, never written) named it by size, modification time and inode.
constexpr char kHeaderMagic[8] = { 'C', 'V', 'S', 'J', 'R', 'N', 'L', '2' };
constexpr char kOldHeaderMagic[8] = { 'C', 'V', 'S', 'J', 'R', 'N', 'L', '1' };
constexpr qint64 kHeaderSize = 64;
constexpr quint32 kFrameMagic = 0x3146524Au; // "JRF1"
constexpr qint64 kFrameHeaderSize = 16;
// Version 2 frames end with this word after the payload: a frame whose end
// never reached the disk reads as zeros there.
constexpr quint32 kFrameTrailer = 0x3145524Au; // "JRE1"
constexpr qint64 kSector = 512;
constexpr quint32 kNullLength = 0xFFFFFFFFu;
constexpr char kTempInfix[] = ".cvsave-";
// The journal is written ahead with zeros in steps of this size: a flush then
// overwrites blocks the file already has, and fdatasync has only the data to
// write, not the file's new size (zeros after the last frame read as a torn end).
constexpr qint64 kZeroAhead = qint64(256) << 10;
constexpr int kTempRandomChars = 6;

enum Op : quint8
{
    OpInsert = 1,
    OpUpdate = 2,
    OpDelete = 3,
    OpClear = 4,
    OpUpdateFields = 5, // <u32 position> <u32 count> count * (<u32 column> <value>)
};

quint32 checksum(const char* data, qint64 size)
{
    return quint32(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data), uInt(size)));
}

// The record's place among the table's records, as the journal names it.
quint32 positionOf(const Storage& st, quint32 slot)
{
    const auto& s = st.records->slots;
    return quint32(std::lower_bound(s.begin(), s.end(), slot) - s.begin());
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString saveMessage(const QString& path, const QString& reason)
{
    return u"Cannot save \"%1\": %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

quint64 schemaOf(const Storage& st)
{
    quint64 h = 1469598103934665603ull;
    auto mix = [&h](quint64 v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(st.columns.size());
    for (const Column& c : st.columns) {
        mix(quint64(c.repr));
        mix(quint64(c.elemSize));
    }
    return h;
}

void putU32(QByteArray& out, quint32 v)
{
    const quint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

void putU64(char* p, quint64 v)
{
    qToLittleEndian(v, p);
}

quint32 getU32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

quint64 getU64(const char* p)
{
    return qFromLittleEndian<quint64>(p);
}

QByteArray makeHeader(const QByteArray& saveId, quint64 schema, quint32 columns)
{
    Q_ASSERT(saveId.size() == kSaveIdBytes);
    QByteArray h(kHeaderSize, '\0');
    char* p = h.data();
    std::memcpy(p, kHeaderMagic, 8);
    std::memcpy(p + 8, saveId.constData(), size_t(kSaveIdBytes));
    putU64(p + 32, schema);
    qToLittleEndian(columns, p + 40);
    qToLittleEndian(checksum(p, 60), p + 60);
    return h;
}

struct Header
{
    QByteArray saveId; // version 2: the identity saved in the table file
    FileStamp base; // version 1: the table file by where and when it was written
    quint64 schema = 0;
    quint32 columns = 0;
    qint64 trailer() const { return saveId.isEmpty() ? 0 : 4; }
    // Whether this journal belongs to the table file read with these.
    bool belongsTo(const QByteArray& tableId, const std::optional<FileStamp>& tableStamp) const
    {
        if (!saveId.isEmpty())
            return saveId == tableId;
        return tableStamp && base == *tableStamp;
    }
};

std::optional<Header> parseHeader(const QByteArray& bytes)
{
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const char* p = bytes.constData();
    const bool current = std::memcmp(p, kHeaderMagic, 8) == 0;
    if ((!current && std::memcmp(p, kOldHeaderMagic, 8) != 0) || getU32(p + 60) != checksum(p, 60))
        return std::nullopt;
    Header h;
    if (current) {
        h.saveId = QByteArray(p + 8, kSaveIdBytes);
    } else {
        h.base.size = getU64(p + 8);
        h.base.mtimeNs = qint64(getU64(p + 16));
        h.base.inode = getU64(p + 24);
    }
    h.schema = getU64(p + 32);
    h.columns = getU32(p + 40);
    return h;
}

QByteArray readWholeFile(const QString& path, bool* ok)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    *ok = true;
    return f.readAll();
}

// Writes all of `data` at `offset`; false with errno set on failure.
bool writeAll(int fd, const char* data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Writes `size` bytes of `data` and then `zeros` zero bytes at `offset`; false
// with errno set on failure.
bool writeWithZeros(int fd, const char* data, qint64 size, qint64 zeros, qint64 offset)
{
    static const std::vector<char> zeroBlock(size_t(kZeroAhead), '\0');
    if (zeros > kZeroAhead) {
        errno = EINVAL;
        return false;
    }
    iovec parts[2] = { { const_cast<char*>(data), size_t(size) },
        { const_cast<char*>(zeroBlock.data()), size_t(zeros) } };
    const ssize_t n = ::pwritev(fd, parts, zeros > 0 ? 2 : 1, off_t(offset));
    if (n < 0 && errno != EINTR)
        return false;
    const qint64 done = std::max<qint64>(n, 0);
    // A short write goes on piece by piece.
    if (done < size)
        return writeAll(fd, data + done, size - done, offset + done)
            && writeAll(fd, zeroBlock.data(), zeros, offset + size);
    const qint64 zerosDone = done - size;
    return writeAll(fd, zeroBlock.data(), zeros - zerosDone, offset + size + zerosDone);
}

// Writes a complete small file and makes it durable.
bool writeDurableFile(const QString& path, const QByteArray& data)
{
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, data.constData(), data.size(), 0) && ::fdatasync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeFile(const QString& path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// A frame at `offset` that is whole and intact: its end, else -1. `trailer`:
// bytes after the payload (4 in version 2 journals, 0 in version 1).
qint64 validFrameAt(const QByteArray& bytes, qint64 offset, qint64 trailer)
{
    const char* p = bytes.constData() + offset;
    if (offset + kFrameHeaderSize > bytes.size() || getU32(p) != kFrameMagic
        || getU32(p + 12) != checksum(p, 12))
        return -1;
    const qint64 len = getU32(p + 4);
    if (len == 0 || offset + kFrameHeaderSize + len + trailer > bytes.size())
        return -1;
    if (getU32(p + 8) != checksum(p + kFrameHeaderSize, len))
        return -1;
    if (trailer > 0 && getU32(p + kFrameHeaderSize + len) != kFrameTrailer)
        return -1;
    return offset + kFrameHeaderSize + len + trailer;
}

// True when some intact frame begins after `offset`.
bool validFrameAfter(const QByteArray& bytes, qint64 offset, qint64 trailer)
{
    char magic[4];
    qToLittleEndian(kFrameMagic, magic);
    const QByteArrayView needle(magic, 4);
    for (qint64 at = bytes.indexOf(needle, offset + 1); at >= 0; at = bytes.indexOf(needle, at + 1)) {
        if (validFrameAt(bytes, at, trailer) >= 0)
            return true;
    }
    return false;
}

bool allZero(const char* p, qint64 size)
{
    return std::all_of(p, p + size, [](char c) { return c == 0; });
}

// True when a part of [from, to) that lies in one disk sector is all zeros
// (`minimum` bytes at least): a part of a write that never reached the disk,
// which reads as zeros since the journal is written ahead with zeros.
bool hasUnwrittenSector(const QByteArray& bytes, qint64 from, qint64 to, qint64 minimum)
{
    for (qint64 at = from; at < to;) {
        const qint64 sectorEnd = std::min(to, (at / kSector + 1) * kSector);
        if (sectorEnd - at >= minimum && allZero(bytes.constData() + at, sectorEnd - at))
            return true;
        at = sectorEnd;
    }
    return false;
}

enum class JournalEnd
{
    Clean, // zeros written ahead, or nothing
    Torn, // a write cut short: nothing in it was ever reported durable
    Damaged, // a frame that was written whole and has changed since
};

// What lies at `offset`, where no intact frame begins and none follows.
JournalEnd classifyEnd(const QByteArray& bytes, qint64 offset, qint64 trailer)
{
    const qint64 size = bytes.size();
    const char* p = bytes.constData() + offset;
    if (allZero(p, size - offset))
        return JournalEnd::Clean;
    if (offset + kFrameHeaderSize > size)
        return JournalEnd::Torn; // even the frame header runs past the end of the file
    if (getU32(p) != kFrameMagic || getU32(p + 12) != checksum(p, 12)) {
        // A header cut short has a sector of it still zero; any other bad
        // header was written whole and changed later.
        return hasUnwrittenSector(bytes, offset, offset + kFrameHeaderSize, 1) ? JournalEnd::Torn
                                                                               : JournalEnd::Damaged;
    }
    const qint64 len = getU32(p + 4);
    const qint64 frameEnd = offset + kFrameHeaderSize + len + trailer;
    if (len == 0)
        return JournalEnd::Damaged;
    if (frameEnd > size)
        return JournalEnd::Torn;
    // The header is whole and the frame fits the file: only a part that is
    // still zeros (the trailer, a whole sector) shows a write cut short.
    if (trailer > 0 && allZero(p + kFrameHeaderSize + len, trailer))
        return JournalEnd::Torn;
    const qint64 minimum = trailer > 0 ? 16 : 1;
    if (hasUnwrittenSector(bytes, offset + kFrameHeaderSize, frameEnd, minimum))
        return JournalEnd::Torn;
    return JournalEnd::Damaged;
}

// Keeps a copy of the bytes of a journal from `from` to its end that are about
// to be cut off or removed, unless they are only zeros. Best effort.
void keepCutOff(const QString& journalPath, qint64 from)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= from || !file.seek(from))
        return;
    const QByteArray rest = file.readAll();
    if (allZero(rest.constData(), rest.size()))
        return;
    const QString copy = journalPath + u".cut-"_s
        + QDateTime::currentDateTimeUtc().toString(u"yyyyMMddTHHmmsszzz"_s);
    if (writeDurableFile(copy, rest))
        qCWarning(lcJournal) << "The unreadable end of" << journalPath << "was kept in" << copy;
    else
        qCWarning(lcJournal) << "Cannot keep the unreadable end of" << journalPath << "in" << copy;
}

class EntryReader
{
public:
    EntryReader(const char* p, qint64 size)
        : m_p(p)
        , m_end(p + size)
    { }
    bool atEnd() const { return m_p >= m_end; }
    bool take(qint64 n, const char** out)
    {
        if (m_end - m_p < n)
            return false;
        *out = m_p;
        m_p += n;
        return true;
    }
    bool u8(quint8* v)
    {
        const char* p;
        if (!take(1, &p))
            return false;
        *v = quint8(*p);
        return true;
    }
    bool u32(quint32* v)
    {
        const char* p;
        if (!take(4, &p))
            return false;
        *v = getU32(p);
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

void encodeValue(const Storage& st, const Column& c, quint32 slot, QByteArray& out)
{
    switch (c.repr) {
    case Repr::Fixed:
        if (c.isNull(slot)) {
            out.append('\0');
        } else {
            out.append('\1');
            out.append(c.fixedPtr(slot), c.elemSize);
        }
        break;
    case Repr::None:
        out.append(c.isNull(slot) ? '\0' : '\1');
        break;
    case Repr::Text:
    case Repr::Binary: {
        const quint32 ref = c.refs[slot];
        if (ref == Heap::kNull) {
            putU32(out, kNullLength);
        } else {
            const std::string_view v = st.heap.get(ref);
            putU32(out, quint32(v.size()));
            out.append(v.data(), qsizetype(v.size()));
        }
        break;
    }
    }
}

void encodeRecord(const Storage& st, quint32 slot, QByteArray& out)
{
    for (const Column& c : st.columns)
        encodeValue(st, c, slot, out);
}

bool decodeValue(Storage& st, Column& c, quint32 slot, EntryReader& in)
{
    switch (c.repr) {
    case Repr::Fixed: {
        quint8 flag = 0;
        if (!in.u8(&flag) || flag > 1)
            return false;
        if (flag == 0) {
            c.setNullBit(slot, true);
            std::memset(c.fixedPtr(slot), 0, size_t(c.elemSize));
            break;
        }
        const char* bytes;
        if (!in.take(c.elemSize, &bytes))
            return false;
        std::memcpy(c.fixedPtr(slot), bytes, size_t(c.elemSize));
        c.setNullBit(slot, false);
        if (c.def.type == FieldType::AutoInc && st.autoIncValue > 0)
            st.autoIncValue = std::max<qint64>(st.autoIncValue, qint64(qint32(getU32(bytes))) + 1);
        break;
    }
    case Repr::None: {
        quint8 flag = 0;
        if (!in.u8(&flag) || flag > 1)
            return false;
        c.setNullBit(slot, flag == 0);
        break;
    }
    case Repr::Text:
    case Repr::Binary: {
        quint32 len = 0;
        if (!in.u32(&len))
            return false;
        st.heap.release(c.refs[slot]);
        c.refs[slot] = Heap::kNull;
        if (len == kNullLength)
            break;
        const char* bytes;
        if (!in.take(len, &bytes))
            return false;
        c.refs[slot] = st.heap.add(std::string_view(bytes, len));
        break;
    }
    }
    return true;
}

bool decodeRecord(Storage& st, quint32 slot, EntryReader& in)
{
    for (Column& c : st.columns) {
        if (!decodeValue(st, c, slot, in))
            return false;
    }
    return true;
}

bool applyPayload(Storage& st, const char* p, qint64 size)
{
    EntryReader in(p, size);
    while (!in.atEnd()) {
        quint8 op = 0;
        if (!in.u8(&op))
            return false;
        auto& slots = st.records->slots;
        switch (op) {
        case OpInsert: {
            const quint32 slot = st.newSlot();
            if (!decodeRecord(st, slot, in))
                return false;
            slots.push_back(slot);
            break;
        }
        case OpUpdate: {
            quint32 pos = 0;
            if (!in.u32(&pos) || pos >= slots.size() || !decodeRecord(st, slots[pos], in))
                return false;
            break;
        }
        case OpUpdateFields: {
            quint32 pos = 0;
            quint32 count = 0;
            if (!in.u32(&pos) || pos >= slots.size() || !in.u32(&count) || count == 0)
                return false;
            for (quint32 i = 0; i < count; ++i) {
                quint32 col = 0;
                if (!in.u32(&col) || col >= st.columns.size() || !decodeValue(st, st.columns[col], slots[pos], in))
                    return false;
            }
            break;
        }
        case OpDelete: {
            quint32 pos = 0;
            if (!in.u32(&pos) || pos >= slots.size())
                return false;
            const quint32 slot = slots[pos];
            slots.erase(slots.begin() + qsizetype(pos));
            for (Column& c : st.columns) {
                if (c.repr == Repr::Text || c.repr == Repr::Binary) {
                    st.heap.release(c.refs[slot]);
                    c.refs[slot] = Heap::kNull;
                }
            }
            break;
        }
        case OpClear:
            st.deleteAllRecords();
            break;
        default:
            return false;
        }
    }
    return true;
}

QString makeTempName(const QString& tablePath)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = tablePath + QLatin1String(kTempInfix);
    for (int i = 0; i < kTempRandomChars; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))]);
    return name;
}

qint64 replayFrames(const QByteArray& bytes, const Header& header, Storage& st, qint64 upTo, const QString& name);

} // namespace

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat s;
    if (::stat(QFile::encodeName(path).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = quint64(s.st_size);
    stamp.mtimeNs = qint64(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    stamp.inode = quint64(s.st_ino);
    return stamp;
}

QString journalPathFor(const QString& tablePath)
{
    return tablePath + u".journal"_s;
}

QString nextJournalPathFor(const QString& tablePath)
{
    return tablePath + u".journal.new"_s;
}

void syncFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

JournalOnDisk replayJournal(const QString& tablePath, const FileStamp& tableStamp, Storage& st, qint64 upTo)
{
    JournalOnDisk found;
    QByteArray bytes;
    std::optional<Header> header;
    const QString next = nextJournalPathFor(tablePath);
    const QString current = journalPathFor(tablePath);
    bool ok = false;
    // A ".journal.new" that names this very file is the journal of a
    // replacement that completed; one that names another version is a
    // leftover of a replacement that did not, and ".journal" still holds.
    if (QFileInfo::exists(next)) {
        bytes = readWholeFile(next, &ok);
        header = ok ? parseHeader(bytes) : std::nullopt;
        if (header && header->belongsTo(st.saveId, tableStamp)) {
            found.path = next;
            found.isNext = true;
        }
    }
    if (found.path.isEmpty()) {
        if (!QFileInfo::exists(current))
            return found;
        bytes = readWholeFile(current, &ok);
        if (!ok)
            throw LoadError(loadErrorMessage(current, u"the change journal cannot be read"_s));
        header = parseHeader(bytes);
        if (!header)
            throw LoadError(loadErrorMessage(current, u"the change journal is damaged (bad header)"_s));
        if (!header->belongsTo(st.saveId, tableStamp))
            throw LoadError(loadErrorMessage(current,
                u"the change journal belongs to another version of \"%1\""_s.arg(
                    QDir::toNativeSeparators(tablePath))));
        found.path = current;
    }
    found.validLength = replayFrames(bytes, *header, st, upTo, found.path);
    found.replayedChanges = found.validLength > kHeaderSize;
    return found;
}

qint64 replayJournalData(const QByteArray& bytes, Storage& st, const QString& name)
{
    const std::optional<Header> header = parseHeader(bytes);
    if (!header)
        throw LoadError(loadErrorMessage(name, u"the change journal is damaged (bad header)"_s));
    if (!header->belongsTo(st.saveId, std::nullopt))
        throw LoadError(loadErrorMessage(name, u"the change journal belongs to another version of the table"_s));
    return replayFrames(bytes, *header, st, -1, name);
}

QByteArray journalHeaderFor(const Storage& st)
{
    return makeHeader(st.saveId, schemaOf(st), quint32(st.columns.size()));
}

QByteArray journalFrame(QByteArrayView payload)
{
    QByteArray frame(kFrameHeaderSize, '\0');
    frame.append(payload);
    char* h = frame.data();
    qToLittleEndian(kFrameMagic, h);
    qToLittleEndian(quint32(payload.size()), h + 4);
    qToLittleEndian(checksum(payload.data(), payload.size()), h + 8);
    qToLittleEndian(checksum(h, 12), h + 12);
    putU32(frame, kFrameTrailer);
    return frame;
}

namespace {

qint64 replayFrames(const QByteArray& bytes, const Header& header, Storage& st, qint64 upTo, const QString& name)
{
    if (header.schema != schemaOf(st) || header.columns != st.columns.size())
        throw LoadError(loadErrorMessage(name, u"the change journal does not match the fields of the table"_s));
    const qint64 trailer = header.trailer();
    const qint64 end = upTo < 0 ? bytes.size() : std::min<qint64>(upTo, bytes.size());
    qint64 offset = kHeaderSize;
    while (offset < end) {
        const qint64 frameEnd = validFrameAt(bytes, offset, trailer);
        if (frameEnd > end)
            break; // past the part asked for
        if (frameEnd < 0) {
            if (validFrameAfter(bytes, offset, trailer))
                throw LoadError(loadErrorMessage(name,
                    u"the change journal is damaged at byte %1, before later changes"_s.arg(offset)));
            if (upTo < 0 && classifyEnd(bytes, offset, trailer) == JournalEnd::Damaged)
                throw LoadError(loadErrorMessage(name,
                    u"the change journal is damaged at byte %1 (its last change fails its check)"_s.arg(offset)));
            // A torn last write: nothing in it was ever reported durable. It is
            // cut off (and a copy kept) when journaling goes on.
            break;
        }
        if (!applyPayload(st, bytes.constData() + offset + kFrameHeaderSize,
                frameEnd - offset - kFrameHeaderSize - trailer))
            throw LoadError(
                loadErrorMessage(name, u"the change journal is damaged at byte %1 (bad entry)"_s.arg(offset)));
        offset = frameEnd;
    }
    return offset;
}

} // namespace

TempFile writeTemporaryCopy(const Storage& st, const QString& tablePath, const QByteArray& saveId)
{
    TempFile temp;
    QFile file;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp.path = makeTempName(tablePath);
        file.setFileName(temp.path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (QFileInfo::exists(temp.path))
            continue;
        throw SaveError(saveMessage(tablePath, file.errorString()));
    }
    if (!file.isOpen())
        throw SaveError(saveMessage(tablePath, file.errorString()));
    auto fail = [&](const QString& reason) {
        file.close();
        removeFile(temp.path);
        throw SaveError(saveMessage(tablePath, reason));
    };
    temp.saveId = saveId;
    if (temp.saveId.size() != kSaveIdBytes) {
        temp.saveId.resize(kSaveIdBytes);
        QRandomGenerator::system()->fillRange(
            reinterpret_cast<quint32*>(temp.saveId.data()), kSaveIdBytes / sizeof(quint32));
    }
    try {
        writePacket(st, file, tablePath, temp.saveId);
    } catch (...) {
        file.close();
        removeFile(temp.path);
        throw;
    }
    if (!file.flush())
        fail(file.errorString());
    if (::fsync(file.handle()) != 0)
        fail(systemError());
    file.close();
    const std::optional<FileStamp> stamp = stampOf(temp.path);
    if (!stamp)
        fail(u"the temporary file vanished"_s);
    temp.stamp = *stamp;
    return temp;
}

void removeStaleTemporaryFiles(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QString prefix = info.fileName() + QLatin1String(kTempInfix);
    const QDir dir = info.absoluteDir();
    const QStringList names
        = dir.entryList({ prefix + u'*' }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + kTempRandomChars)
            continue;
        const QStringView tail = QStringView(name).mid(prefix.size());
        if (!std::all_of(
                tail.begin(), tail.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            continue;
        removeFile(dir.filePath(name));
    }
}

// ---------------------------------------------------------------- Journal

QByteArray Journal::saveIdOnDisk(const QString& tablePath, const std::optional<FileStamp>& now) const
{
    if (tablePath == m_tablePath && now && now == m_tableStamp)
        return m_tableId;
    // Someone else wrote the file: its identity is in it.
    QFile file(tablePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        Storage st;
        readPacket(file, st, tablePath);
        return st.saveId;
    } catch (const std::exception&) {
        return {};
    }
}

Journal::~Journal()
{
    cancelFold();
    closeFile();
}

qint64 Journal::foldThreshold(qint64 tableFileSize)
{
    return std::max<qint64>(qint64(1) << 20, tableFileSize / 4);
}

qint64 Journal::growthBeforeFold() const
{
    if (foldSize > 0)
        return foldSize;
    return foldThreshold(m_tableStamp ? qint64(m_tableStamp->size) : 0);
}

qint64 Journal::pendingLimit() const
{
    return std::max<qint64>(kZeroAhead, m_tableStamp ? qint64(m_tableStamp->size) : 0);
}

bool Journal::recording()
{
    if (m_overflow)
        return false;
    if (m_pending.size() > pendingLimit()) {
        // Changes that have outgrown the table file are cheaper to save with
        // it than to journal (and to fold in later): the next flush saves the
        // table, and nothing more is recorded until then.
        m_overflow = true;
        m_pending = QByteArray();
        return false;
    }
    return true;
}

void Journal::startEntry(quint8 op)
{
    if (m_pending.isEmpty())
        m_pending.append(kFrameHeaderSize, '\0'); // the frame header, filled in by flush
    m_pending.append(char(op));
}

void Journal::logInsert(const Storage& st, quint32 slot)
{
    if (!recording())
        return;
    startEntry(OpInsert);
    encodeRecord(st, slot, m_pending);
}

void Journal::logUpdate(const Storage& st, quint32 slot, const std::vector<bool>* set)
{
    if (!recording())
        return;
    const quint32 position = positionOf(st, slot);
    const size_t columns = st.columns.size();
    size_t count = columns;
    if (set)
        count = size_t(std::count(set->begin(), set->begin() + qsizetype(std::min(set->size(), columns)), true));
    if (count == 0)
        return;
    if (count == columns) {
        startEntry(OpUpdate);
        putU32(m_pending, position);
        encodeRecord(st, slot, m_pending);
        return;
    }
    // Only the fields that were set: a status or a time stamped on a long
    // message costs a few bytes, not the message.
    startEntry(OpUpdateFields);
    putU32(m_pending, position);
    putU32(m_pending, quint32(count));
    for (size_t i = 0; i < columns; ++i) {
        if (i >= set->size() || !(*set)[i])
            continue;
        putU32(m_pending, quint32(i));
        encodeValue(st, st.columns[i], slot, m_pending);
    }
}

void Journal::logFieldWrite(const Storage& st, int col, const std::vector<quint32>& slots)
{
    if (slots.empty() || !recording())
        return;
    // The field and its value are encoded once; only the record's position
    // differs from one entry to the next.
    QByteArray field;
    putU32(field, 1);
    putU32(field, quint32(col));
    encodeValue(st, st.columns[size_t(col)], slots.front(), field);
    m_pending.reserve(m_pending.size() + kFrameHeaderSize + (5 + field.size()) * qsizetype(slots.size()));
    for (const quint32 slot : slots) {
        startEntry(OpUpdateFields);
        putU32(m_pending, positionOf(st, slot));
        m_pending.append(field);
    }
    // Changes grown past the table's size are saved with the table instead.
    (void)recording();
}

void Journal::logDelete(const Storage& st, quint32 slot)
{
    if (!recording())
        return;
    startEntry(OpDelete);
    putU32(m_pending, positionOf(st, slot));
}

void Journal::logClear()
{
    if (!recording())
        return;
    startEntry(OpClear);
}

void Journal::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_length = 0;
    m_written = 0;
}

void Journal::cancelFold()
{
    if (!m_fold.valid())
        return;
    const FoldResult r = m_fold.get();
    if (!r.temp.path.isEmpty())
        removeFile(r.temp.path);
}

void Journal::loaded(const QString& tablePath, const std::optional<FileStamp>& stamp, const QByteArray& saveId,
    const JournalOnDisk& found)
{
    cancelFold();
    closeFile();
    m_pending.clear();
    m_tablePath = tablePath;
    m_tableStamp = stamp;
    m_tableId = saveId;
    m_found = found;
    m_overflow = false;
    m_cleanAt.reset();
}

void Journal::detach()
{
    loaded(QString(), std::nullopt, QByteArray(), JournalOnDisk());
}

void Journal::openForAppend(const Storage& st)
{
    const QString current = journalPathFor(m_tablePath);
    const QString next = nextJournalPathFor(m_tablePath);
    m_schema = schemaOf(st);
    m_columns = quint32(st.columns.size());
    qint64 length = kHeaderSize;
    if (!m_found.path.isEmpty()) {
        // Go on with the journal replayed at load.
        if (m_found.isNext) {
            if (!renameFile(next, current))
                throw SaveError(saveMessage(current, systemError()));
            syncFolderOf(current);
        }
        length = m_found.validLength;
    } else {
        // A new journal appears under its name only once its header is on disk.
        if (!writeDurableFile(next, makeHeader(m_tableId, m_schema, quint32(st.columns.size()))))
            throw SaveError(saveMessage(next, systemError()));
        if (!renameFile(next, current))
            throw SaveError(saveMessage(current, systemError()));
        syncFolderOf(current);
    }
    const int fd = ::open(QFile::encodeName(current).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw SaveError(saveMessage(current, systemError()));
    struct stat s;
    if (::fstat(fd, &s) == 0 && s.st_size > length) {
        // Cut off the torn end of an interrupted write before appending.
        keepCutOff(current, length);
        if (::ftruncate(fd, off_t(length)) != 0 || ::fdatasync(fd) != 0) {
            const QString reason = systemError();
            ::close(fd);
            throw SaveError(saveMessage(current, reason));
        }
    }
    m_found = JournalOnDisk();
    m_fd = fd;
    m_length = length;
    m_written = length;
    // A journal found at load that is already large is folded soon.
    m_nextFoldAt = kHeaderSize + growthBeforeFold();
}

bool Journal::flush(const Storage& st)
{
    completeFold(false);
    if (m_overflow)
        return false; // saved with the table
    if (m_pending.isEmpty())
        return true;
    if (!m_tableStamp || m_pending.size() > pendingLimit())
        return false;
    if (m_fd < 0) {
        // A file without a saved identity (written by another program, or
        // before files had one) gets one with a whole save first.
        if (m_tablePath.isEmpty() || !m_tableStamp || m_tableId.isEmpty()
            || stampOf(m_tablePath) != m_tableStamp)
            return false;
        openForAppend(st);
    }
    // The frame is built in place: its header was reserved in front of the
    // first entry, the closing word goes after the last.
    const qint64 payload = m_pending.size() - kFrameHeaderSize;
    char* h = m_pending.data();
    qToLittleEndian(kFrameMagic, h);
    qToLittleEndian(quint32(payload), h + 4);
    qToLittleEndian(checksum(h + kFrameHeaderSize, payload), h + 8);
    qToLittleEndian(checksum(h, 12), h + 12);
    putU32(m_pending, kFrameTrailer);
    const qint64 frameEnd = m_length + m_pending.size();
    // Zeros ahead only past the frame's end, in the same write.
    const qint64 written
        = frameEnd > m_written ? (frameEnd + kZeroAhead - 1) / kZeroAhead * kZeroAhead : m_written;
    const qint64 zeros = frameEnd > m_written ? written - frameEnd : 0;
    if (!writeWithZeros(m_fd, m_pending.constData(), m_pending.size(), zeros, m_length)
        || ::fdatasync(m_fd) != 0) {
        const QString reason = systemError();
        m_pending.chop(4); // the changes stay pending
        if (::ftruncate(m_fd, off_t(m_length)) != 0) {
            // The journal cannot be trusted any more: save the whole table next time.
            closeFile();
            m_tableStamp.reset();
        }
        m_written = m_length;
        throw SaveError(saveMessage(journalPathFor(m_tablePath), reason));
    }
    m_length = frameEnd;
    m_written = std::max(m_written, written);
    m_pending.clear();
    maybeStartFold();
    return true;
}

void Journal::maybeStartFold()
{
    if (m_fold.valid() || m_length < m_nextFoldAt)
        return;
    m_foldUpTo = m_length;
    const QString tablePath = m_tablePath;
    const qint64 upTo = m_length;
    m_fold = std::async(std::launch::async, [tablePath, upTo]() -> FoldResult {
        FoldResult r;
        try {
            // The snapshot is the table file and the journal up to `upTo`, both on
            // disk and not written while this runs: nothing is shared with the caller.
            const std::optional<FileStamp> stamp = stampOf(tablePath);
            if (!stamp)
                throw SaveError(saveMessage(tablePath, u"the file is gone"_s));
            QFile file(tablePath);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                throw LoadError(loadErrorMessage(tablePath, file.errorString()));
            Storage fresh;
            readPacket(file, fresh, tablePath);
            replayJournal(tablePath, *stamp, fresh, upTo);
            removeStaleTemporaryFiles(tablePath);
            r.temp = writeTemporaryCopy(fresh, tablePath);
        } catch (const std::exception& e) {
            r.error = QString::fromUtf8(e.what());
        }
        return r;
    });
}

void Journal::completeFold(bool wait)
{
    using namespace std::chrono_literals;
    if (!m_fold.valid())
        return;
    if (!wait && m_fold.wait_for(0s) != std::future_status::ready)
        return;
    const FoldResult r = m_fold.get();
    if (!r.error.isEmpty() || m_fd < 0) {
        if (!r.error.isEmpty())
            qCWarning(lcJournal) << "Folding the change journal failed:" << r.error;
        if (!r.temp.path.isEmpty())
            removeFile(r.temp.path);
        m_nextFoldAt = m_length + growthBeforeFold();
        return;
    }
    const QString current = journalPathFor(m_tablePath);
    const QString next = nextJournalPathFor(m_tablePath);
    // The journal of the new file: what was written after the snapshot.
    QByteArray tail(m_length - m_foldUpTo, '\0');
    qint64 got = 0;
    while (got < tail.size()) {
        const ssize_t n
            = ::pread(m_fd, tail.data() + got, size_t(tail.size() - got), off_t(m_foldUpTo + got));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            qCWarning(lcJournal) << "Cannot read the change journal" << current;
            removeFile(r.temp.path);
            m_nextFoldAt = m_length + growthBeforeFold();
            return;
        }
        got += n;
    }
    const QByteArray newJournal = makeHeader(r.temp.saveId, m_schema, m_columns) + tail;
    if (!writeDurableFile(next, newJournal)) {
        qCWarning(lcJournal) << "Cannot write" << next << systemError();
        removeFile(next);
        removeFile(r.temp.path);
        m_nextFoldAt = m_length + growthBeforeFold();
        return;
    }
    syncFolderOf(next);
    if (!renameFile(r.temp.path, m_tablePath)) {
        qCWarning(lcJournal) << "Cannot replace" << m_tablePath << systemError();
        removeFile(next);
        removeFile(r.temp.path);
        m_nextFoldAt = m_length + growthBeforeFold();
        return;
    }
    syncFolderOf(m_tablePath);
    closeFile();
    m_tableStamp = r.temp.stamp;
    m_tableId = r.temp.saveId;
    m_cleanAt.reset();
    if (!renameFile(next, current)) {
        // ".journal.new" is the one that counts now; the whole table is saved
        // with the next flush, which puts everything in order again.
        qCWarning(lcJournal) << "Cannot rename" << next << systemError();
        m_tableStamp.reset();
        return;
    }
    syncFolderOf(current);
    m_fd = ::open(QFile::encodeName(current).constData(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_tableStamp.reset();
        return;
    }
    m_length = newJournal.size();
    m_written = m_length;
    m_nextFoldAt = m_length + growthBeforeFold();
}

void Journal::waitForFold()
{
    completeFold(true);
}

void Journal::saveTable(const Storage& st, const QString& tablePath)
{
    cancelFold();
    if (tablePath != m_tablePath) {
        // The journal of the old file stays with it, complete.
        closeFile();
        m_found = JournalOnDisk();
    }
    removeStaleTemporaryFiles(tablePath);
    // Records unchanged since they were read from (or saved to) this file
    // are the same version: they keep its identity, so that the file comes
    // out byte for byte the same.
    const bool unchanged = tablePath == m_tablePath && m_cleanAt && *m_cleanAt == st.modifications
        && !m_overflow && m_pending.isEmpty();
    const TempFile temp = writeTemporaryCopy(st, tablePath, unchanged ? m_tableId : QByteArray());
    // A journal replayed at load and never written to loses its torn end
    // with this save: a copy of that end is kept.
    if (m_fd < 0 && !m_found.path.isEmpty())
        keepCutOff(m_found.path, m_found.validLength);
    const QString current = journalPathFor(tablePath);
    const QString next = nextJournalPathFor(tablePath);
    const bool hasJournal = m_fd >= 0 || QFileInfo::exists(current) || QFileInfo::exists(next);
    // What to go on with should this save fail: the journal as it is.
    const JournalOnDisk keep = m_fd >= 0 ? JournalOnDisk { current, false, m_length } : m_found;
    auto fail = [&](const QString& path, const QString& reason) {
        removeFile(temp.path);
        m_found = keep;
        throw SaveError(saveMessage(path, reason));
    };
    if (hasJournal) {
        // The journal that belongs to the present file is made ".journal", and
        // an empty journal for the new file is written as ".journal.new": after
        // the rename below it is the one that matches, whatever happens next.
        if (QFileInfo::exists(next)) {
            bool ok = false;
            const std::optional<Header> h = parseHeader(readWholeFile(next, &ok));
            const std::optional<FileStamp> now = stampOf(tablePath);
            if (h && now && h->belongsTo(saveIdOnDisk(tablePath, now), now)) {
                if (!renameFile(next, current))
                    fail(current, systemError());
            }
        }
        closeFile();
        if (!writeDurableFile(next, makeHeader(temp.saveId, schemaOf(st), quint32(st.columns.size()))))
            fail(next, systemError());
        syncFolderOf(next);
    }
    if (!renameFile(temp.path, tablePath)) {
        const QString reason = systemError();
        if (hasJournal)
            removeFile(next);
        fail(tablePath, reason);
    }
    syncFolderOf(tablePath);
    if (hasJournal) {
        removeFile(current);
        removeFile(next);
        syncFolderOf(tablePath);
    }
    m_tablePath = tablePath;
    m_tableStamp = temp.stamp;
    m_tableId = temp.saveId;
    m_found = JournalOnDisk();
    m_pending.clear();
    m_overflow = false;
    m_cleanAt = st.modifications;
}

} // namespace corvane::dataset::detail
