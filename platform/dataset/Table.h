#pragma once
// The shared storage of one dataset: its fields and records. Any number of
// cursors (platform/dataset/Cursor.h) work on one table at the same time; what
// one of them posts or deletes is at once seen by all of them.
//
// Tables are used through std::shared_ptr so that every cursor keeps its table
// alive:  auto contacts = std::make_shared<Table>();  contacts->loadFromFile(path);
//         Cursor cdsContact(contacts);
#include "platform/dataset/Field.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QIODevice;

namespace corvane::dataset {

class Cursor;
namespace detail {
class Storage;
class Journal;
}

class Table
{
public:
    // A closed table: no fields, and every cursor operation on it fails with
    // "Cannot perform this operation on a closed dataset" until it is created or loaded.
    Table();
    // A created (open, empty) table with these fields.
    explicit Table(const QList<FieldDef>& fields);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Makes the table open and empty with these fields (calculated fields are
    // not allowed here: they belong to cursors). Raises DataSetError for no
    // fields, an empty or repeated name, a name holding ';' (the separator of
    // field lists), or a width below 1 for text.
    void createDataSet(const QList<FieldDef>& fields);
    // Closes the table: drops fields and records. Cursors on it become closed too.
    void close();
    bool isActive() const;

    // Replaces fields and records with the current view of a data packet (binary
    // or XML form). Raises LoadError naming the file when it is missing,
    // unreadable, damaged or not a data packet; the table is then left as it was.
    void loadFromFile(const QString& path);
    // The same from bytes in memory; `sourceName` stands for the file in messages.
    void loadFromData(const QByteArray& data, const QString& sourceName);

    // Loading also replays the change journal kept beside the file (see
    // setJournaled); a journal that is damaged (a frame that was written whole
    // and fails its check, the last one too), or that belongs to another
    // version of the file, raises LoadError naming the journal. A journal
    // belongs to the version of the file by an identity saved in it, so a
    // copied, restored or touched file keeps its journal. A torn last entry,
    // left by a crash while it was written, is dropped; when journaling goes on
    // it is cut off and a copy of it kept (fileName() + ".journal.cut-<time>").
    //
    // Writes the records as a merged binary data packet (no change log).
    // Text columns: a String or Memo column whose values all fit in Windows-1252
    // is written as an 8-bit field, as older writers of these files expect; a
    // column holding any other character is written as a wide (UTF-16) field of
    // the same name and width, so text in any script loads back unchanged.
    // Atomic: a temporary file in the same folder is written, flushed to disk and
    // renamed over `path`. Raises SaveError naming the file; the old file is then intact.
    // A change journal of `path` is folded in and removed. Temporary files an
    // interrupted save left beside `path` are removed first.
    void saveToFile(const QString& path) const;
    // The packet bytes that saveToFile writes.
    QByteArray saveToData() const;
    // Writes the packet to an open device; raises SaveError naming `targetName` on a write error.
    void saveToDevice(QIODevice& device, const QString& targetName) const;

    // The file this table was last loaded from or saved to (empty for none).
    QString fileName() const;

    QList<FieldDef> fieldDefs() const;
    int fieldCount() const;
    // Position of a field by name (case-insensitive, as field names are in the
    // files), -1 when the table has no such field.
    int fieldIndex(const QString& name) const;
    // Number of records.
    int recordCount() const;
    // Deletes every record, keeping the fields.
    void emptyDataSet();
    // Makes room for `count` more records (an import that knows its size), so
    // that adding them does not copy the columns again and again.
    void reserveRecords(int count);

    // Sets `field` to `value` in every record whose `keyField` equals one of
    // `keys` (a key that no record holds is passed over), one change per
    // record that every cursor sees as a posted edit; the cursors send their
    // notifications once, after the last record. A journaled table
    // records only that field of each record, so that stamping a batch of
    // records (a delivery time, a status) and flushing once writes one small
    // frame. Returns the number of records changed. Raises DataSetError for an
    // unknown field, a closed table, or a key or value that does not fit its field.
    int setFieldByKeys(
        const QString& keyField, const QList<QVariant>& keys, const QString& field, const QVariant& value);

    // --- Durable changes
    // While journaled, every posted or deleted record is recorded in memory and
    // flushJournal() appends what was recorded to the change journal beside the
    // table's file (fileName() + ".journal") and waits until it is on disk: a
    // cost that does not grow with the table. The journal is folded into the
    // file by saveToFile(fileName()) and, on a worker thread, whenever it has
    // grown past a quarter of the file (at least 1 MB).
    void setJournaled(bool on);
    bool isJournaled() const;
    // Changes recorded but not yet flushed.
    bool hasUnflushedChanges() const;
    // Makes the recorded changes durable. Without a file to journal against
    // (never saved or loaded, or changed by someone else), it saves the whole
    // table to fileName() instead. Raises SaveError naming the file written;
    // the changes then stay recorded and are written with the next flush.
    void flushJournal();
    // Bytes of the journal file in use (0 for none).
    qint64 journalSize() const;
    // Folds once the journal has grown by `bytes` (0: the default above).
    void setJournalFoldSize(qint64 bytes);
    // Waits for a fold running on a worker thread and completes it.
    void waitForFold();
    // The journal file of a table file.
    static QString journalFileName(const QString& path);

    // Windows locale id recorded in the file (2057, 1033...); 0 when the file had none.
    int localeId() const;
    void setLocaleId(int lcid);

private:
    friend class Cursor;
    std::unique_ptr<detail::Storage> m_storage;
    std::unique_ptr<detail::Journal> m_journal;
};

} // namespace corvane::dataset
