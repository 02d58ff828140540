#pragma once
// The change journal of a table file: an append-only file beside the ".cds"
// (same name + ".journal") that records every inserted, changed and deleted
// record, so that a change is durable at a cost that does not grow with the
// table. Loading a table replays its journal; saving the table to its own file
// folds the journal in and removes it. A journal that grows past a limit is
// folded into the file on a worker thread, from the file and the journal on
// disk, so the user-interface thread never writes the whole table.
//
// Journal file: a 64-byte header naming the version of the table file it
// applies to (the random identity written into the file when it was saved, so
// that a copy, a restored backup or a touched file keeps its journal; the
// layout of its columns), then frames. A frame is what one flush wrote: magic,
// payload length, checksum of the payload, checksum of these three words, the
// payload, then a closing word. The payload is a sequence of entries:
//   1 insert  <record>            2 update <u32 position> <record>
//   3 delete  <u32 position>      4 delete every record
//   5 update some fields <u32 position> <u32 count> count * (<u32 column> <value>)
// Positions count records in record order. A record holds, per column, a null
// flag and the stored bytes (fixed values) or a u32 length (0xFFFFFFFF = NULL)
// and the UTF-8 or binary bytes.
//
// The file is written ahead with zeros, which read like a torn end.
//
// Crash safety. Every flush ends with fdatasync, so only the last frame can be
// torn. A torn frame runs past the end of the file, or part of it (its closing
// word, a whole disk sector) is still the zeros written ahead: it is dropped,
// and cut off the file when journaling resumes, a copy of it kept beside the
// journal (".journal.cut-<time>"). Any other bad frame was written whole and
// changed since, last or not: that is damage, and loading fails with an error
// naming the journal. A table file without an identity (written by another
// program) is saved whole before its first journal is started. When the table
// file is replaced (fold, save), the journal for the new file is first
// written completely as ".journal.new"; after the rename of the table file the
// new journal matches it and the old one does not, so a load after a crash at
// any step picks the journal that belongs to the file it finds.
#include "platform/dataset/detail/Storage.h"

#include <QByteArray>
#include <QString>

#include <future>
#include <optional>
#include <vector>

namespace corvane::dataset::detail {

// Identity of one version of a file: a rename keeps it, a rewrite changes it.
struct FileStamp
{
    quint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of a regular file; nullopt when there is none (or it is no regular file).
std::optional<FileStamp> stampOf(const QString& path);

QString journalPathFor(const QString& tablePath);
QString nextJournalPathFor(const QString& tablePath);

// The journal found beside a table file by replayJournal.
struct JournalOnDisk
{
    QString path; // the journal file that belongs to the table file (empty: none)
    bool isNext = false; // it is the ".journal.new" of a replacement that completed
    qint64 validLength = 0; // bytes up to the end of the last good frame
    bool replayedChanges = false; // it held changes: the records differ from the table file
};

// Replays the journal that belongs to `tablePath` (whose packet is in `st`, just
// read) into `st`, frames up to byte `upTo` of the journal (-1: all). `tableStamp`
// is the stamp of the table file that was read. Raises LoadError naming the
// journal when it is damaged or belongs to another version of the file.
JournalOnDisk replayJournal(
    const QString& tablePath, const FileStamp& tableStamp, Storage& st, qint64 upTo = -1);

// The same for journal bytes in memory (header and frames), for a table read
// into `st` whose saved identity is st.saveId; `name` stands for the journal
// in messages. Returns the end of the last good frame.
qint64 replayJournalData(const QByteArray& bytes, Storage& st, const QString& name);
// The header of a journal for `st`, and a frame as a flush writes it (tests, fuzzing).
QByteArray journalHeaderFor(const Storage& st);
QByteArray journalFrame(QByteArrayView payload);

// Writes `st` to a new temporary file beside `tablePath` and makes it durable.
// Returns its path and stamp; raises SaveError naming `tablePath`.
struct TempFile
{
    QString path;
    FileStamp stamp;
    QByteArray saveId; // the identity written into it
};
// A non-empty `saveId` is written instead of a new one (the same records as the
// file that has it).
TempFile writeTemporaryCopy(const Storage& st, const QString& tablePath, const QByteArray& saveId = QByteArray());
// Removes temporary files that an interrupted save of `tablePath` left beside it.
void removeStaleTemporaryFiles(const QString& tablePath);
// Makes renames in the folder of `path` durable (best effort).
void syncFolderOf(const QString& path);

// The journal of one table, owned by the table. Storage reports each change
// through the log* calls while the journal is enabled.
class Journal
{
public:
    ~Journal();

    bool enabled = false;
    qint64 foldSize = 0; // growth that starts a fold; 0: foldThreshold()

    // Changes of the storage (called by Storage after the change).
    void logInsert(const Storage& st, quint32 slot);
    // `set`: the fields that were set (nullptr: all); only those are recorded.
    void logUpdate(const Storage& st, quint32 slot, const std::vector<bool>* set = nullptr);
    // Column `col` of every record of `slots` was set to the same value: the
    // entries of logUpdate for that one field, with the value encoded once.
    void logFieldWrite(const Storage& st, int col, const std::vector<quint32>& slots);
    // Before the record leaves the record order.
    void logDelete(const Storage& st, quint32 slot);
    void logClear();

    bool hasPending() const { return m_overflow || !m_pending.isEmpty(); }
    qint64 size() const { return m_fd >= 0 ? m_length : 0; }

    // The table was loaded from `tablePath` (stamp `stamp`, saved identity
    // `saveId`) and `found` replayed. Drops pending changes and any fold.
    void loaded(const QString& tablePath, const std::optional<FileStamp>& stamp, const QByteArray& saveId,
        const JournalOnDisk& found);
    // The records equal the table file loaded (no journal changes replayed) as
    // long as the storage's modification count is `modifications`.
    void setCleanAt(quint64 modifications) { m_cleanAt = modifications; }
    // The table was made or loaded from memory: it has no file until it is saved.
    void detach();

    // Writes pending changes and waits until they are on disk. Returns false
    // when the journal cannot be used and the whole table must be saved
    // instead (no table file yet, or it changed under us). Raises SaveError
    // naming the journal when writing fails; the changes then stay pending.
    bool flush(const Storage& st);

    // Saves `st` over `tablePath` atomically, folding in (and removing) the
    // journal that belongs to the file. Pending changes are then on disk.
    void saveTable(const Storage& st, const QString& tablePath);

    // Waits for a background fold and completes it.
    void waitForFold();

    // Journal size past which it is folded into the table file.
    static qint64 foldThreshold(qint64 tableFileSize);
    qint64 growthBeforeFold() const;

private:
    struct FoldResult
    {
        TempFile temp;
        QString error;
    };

    void closeFile();
    void cancelFold();
    void openForAppend(const Storage& st);
    void maybeStartFold();
    // Completes a finished fold; with `wait`, waits for it first.
    void completeFold(bool wait);
    void startEntry(quint8 op);
    // False once the pending changes have outgrown the table file: they are
    // then no longer recorded, and the next flush saves the whole table.
    bool recording();
    qint64 pendingLimit() const;
    // The saved identity of the table file at `tablePath` now.
    QByteArray saveIdOnDisk(const QString& tablePath, const std::optional<FileStamp>& now) const;

    QString m_tablePath;
    std::optional<FileStamp> m_tableStamp; // the table file the memory started from
    QByteArray m_tableId; // its saved identity (empty: none)
    // The storage's modification count while its records equal that file:
    // saving them again keeps the file's identity (and bytes).
    std::optional<quint64> m_cleanAt;
    JournalOnDisk m_found; // journal replayed at load (not yet opened)
    QByteArray m_pending;
    bool m_overflow = false; // pending changes too many to journal: save the table
    int m_fd = -1;
    qint64 m_length = 0; // end of the last frame
    qint64 m_written = 0; // end of the file (frames, then zeros written ahead)
    quint64 m_schema = 0;
    quint32 m_columns = 0;
    std::future<FoldResult> m_fold;
    qint64 m_foldUpTo = 0;
    qint64 m_nextFoldAt = 0;
};

} // namespace corvane::dataset::detail
