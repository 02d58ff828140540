#pragma once
// The change journal of a table file: an append-only file beside the ".cds"
// (same name + ".journal") that records every inserted, changed and deleted
// record, so that a change is durable at a cost that does not grow with the
// table. Loading a table replays its journal; saving the table to its own file
// folds the journal in and removes it. A journal that grows past a limit is
// folded into the file on a worker thread, from the file and the journal on
// disk, so the user-interface thread never writes the whole table.
//
// Journal file: a 64-byte header naming the table file it applies to (size,
// modification time and inode of that file, and the layout of its columns),
// then frames. A frame is what one flush wrote: magic, payload length,
// checksum of the payload, checksum of these three words, then the payload,
// a sequence of entries:
//   1 insert  <record>            2 update <u32 position> <record>
//   3 delete  <u32 position>      4 delete every record
// Positions count records in record order. A record holds, per column, a null
// flag and the stored bytes (fixed values) or a u32 length (0xFFFFFFFF = NULL)
// and the UTF-8 or binary bytes.
//
// The file is written ahead with zeros, which read like a torn end.
//
// Crash safety. Every flush ends with fdatasync, so only the last frame can be
// torn: a bad frame with no valid frame after it is dropped (and cut off the
// file when journaling resumes); a bad frame followed by a valid one is
// damage, and loading fails with an error naming the journal. When the table
// file is replaced (fold, save), the journal for the new file is first
// written completely as ".journal.new"; after the rename of the table file the
// new journal matches it and the old one does not, so a load after a crash at
// any step picks the journal that belongs to the file it finds.
#include "platform/dataset/detail/Storage.h"

#include <QByteArray>
#include <QString>

#include <future>
#include <optional>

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
};

// Replays the journal that belongs to `tablePath` (whose packet is in `st`, just
// read) into `st`, frames up to byte `upTo` of the journal (-1: all). `tableStamp`
// is the stamp of the table file that was read. Raises LoadError naming the
// journal when it is damaged or belongs to another version of the file.
JournalOnDisk replayJournal(
    const QString& tablePath, const FileStamp& tableStamp, Storage& st, qint64 upTo = -1);

// Writes `st` to a new temporary file beside `tablePath` and makes it durable.
// Returns its path and stamp; raises SaveError naming `tablePath`.
struct TempFile
{
    QString path;
    FileStamp stamp;
};
TempFile writeTemporaryCopy(const Storage& st, const QString& tablePath);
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
    void logUpdate(const Storage& st, quint32 slot);
    // Before the record leaves the record order.
    void logDelete(const Storage& st, quint32 slot);
    void logClear();

    bool hasPending() const { return !m_pending.isEmpty(); }
    qint64 size() const { return m_fd >= 0 ? m_length : 0; }

    // The table was loaded from `tablePath` (stamp `stamp`) and `found` replayed.
    // Drops pending changes and any fold.
    void loaded(const QString& tablePath, const std::optional<FileStamp>& stamp, const JournalOnDisk& found);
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

    QString m_tablePath;
    std::optional<FileStamp> m_tableStamp; // the table file the memory started from
    JournalOnDisk m_found; // journal replayed at load (not yet opened)
    QByteArray m_pending;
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
