/*
 * Finds the mail program's address book under a home folder and reads its contacts.
 * FindThunderbirdAddressBook tries each usual profile root in turn and asks DefaultProfileFolder
 * for the default profile named in its profiles.ini. ReadThunderbirdAddressBook copies the book
 * into a temporary folder, opens the copy with SQLite and collects the wanted property rows card
 * by card, keeping the order in which cards first appear. Each contact is then built from the
 * card's vCard when it has one, overlaid with the plain name and mobile properties.
 */
#include "client/addressbook/ThunderbirdBook.h"

#include "client/addressbook/CsvImport.h"
#include "platform/system/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString bookError(const QString& path, const QString& detail)
{
    return QCoreApplication::translate("TfrmContacts", "Cannot read the address book %1: %2")
        .arg(QDir::toNativeSeparators(path), detail);
}

// An empty path, or a path that is not an existing folder, gives an empty result.
QString profilePath(const QString& base, const QString& path, bool relative)
{
    if (path.isEmpty())
        return {};
    const QString full = relative ? QDir(base).filePath(path) : path;
    return QFileInfo(full).isDir() ? QDir::cleanPath(full) : QString();
}

// Closes the connection and finalizes the statement on every way out of the reader, throws
// included.
struct Database
{
    sqlite3* db = nullptr;
    ~Database()
    {
        if (db)
            sqlite3_close(db);
    }
};

struct Statement
{
    sqlite3_stmt* stmt = nullptr;
    ~Statement()
    {
        if (stmt)
            sqlite3_finalize(stmt);
    }
};

QString columnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    // A NULL column gives a null string; the byte count allows text with embedded zero bytes.
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)) : QString();
}

bool hasTable(sqlite3* db, const char* name)
{
    Statement query;
    // A query that fails to prepare counts as no table.
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &query.stmt, nullptr)
        != SQLITE_OK)
        return false;
    // SQLITE_STATIC is enough because the name is a literal that outlives the step.
    sqlite3_bind_text(query.stmt, 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(query.stmt) == SQLITE_ROW;
}

} // namespace

QString DefaultProfileFolder(const QString& profilesIni)
{
    if (!QFileInfo::exists(profilesIni))
        return {};
    const corvane::sys::IniFile ini(profilesIni);
    const QString base = QFileInfo(profilesIni).absolutePath();
    const QStringList sections = ini.sections();
    // Newer versions name the default of each installation.
    for (const QString& section : sections) {
        if (section.startsWith(u"Install"_s, Qt::CaseInsensitive)) {
            const QString folder = profilePath(base, ini.readString(section, u"Default"_s), true);
            if (!folder.isEmpty())
                return folder;
        }
    }
    QStringList profiles;
    for (const QString& section : sections) {
        if (!section.startsWith(u"Profile"_s, Qt::CaseInsensitive))
            continue;
        const QString folder = profilePath(base, ini.readString(section, u"Path"_s),
                                           ini.readString(section, u"IsRelative"_s, u"1"_s) != u"0"_s);
        if (folder.isEmpty())
            continue;
        // A profile marked Default=1 wins at once; otherwise only a single existing profile is
        // taken, and two or more with no default give an empty result.
        if (ini.readString(section, u"Default"_s) == u"1"_s)
            return folder;
        profiles.append(folder);
    }
    return profiles.size() == 1 ? profiles.first() : QString();
}

QString FindThunderbirdAddressBook(const QString& homeDir)
{
    if (homeDir.isEmpty())
        return {};
    const QDir home(homeDir);
    const QStringList roots = {
        u".thunderbird"_s,
        u"snap/thunderbird/common/.thunderbird"_s,
        u".var/app/org.mozilla.Thunderbird/.thunderbird"_s,
        u".mozilla-thunderbird"_s,
    };
    // The roots are tried in order, and the first profile that holds a book wins.
    for (const QString& root : roots) {
        const QString folder = DefaultProfileFolder(home.filePath(root + u"/profiles.ini"_s));
        if (folder.isEmpty())
            continue;
        const QString book = QDir(folder).filePath(u"abook.sqlite"_s);
        if (QFileInfo::exists(book))
            return book;
    }
    return {};
}

QList<TImportedContact> ReadThunderbirdAddressBook(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EImportError(bookError(path, QCoreApplication::translate("TfrmContacts", "the file does not exist")));
    // Read a copy: the mail program may hold the book open (and its write-ahead log).
    QTemporaryDir copyDir;
    if (!copyDir.isValid())
        throw EImportError(bookError(path, copyDir.errorString()));
    const QString copy = copyDir.filePath(u"abook.sqlite"_s);
    if (!QFile::copy(path, copy))
        throw EImportError(bookError(path, QCoreApplication::translate("TfrmContacts", "the file cannot be copied")));
    // The log holds changes not yet in the main file; a failed copy of it is ignored, and the book
    // is read without them.
    if (QFileInfo::exists(path + u"-wal"_s))
        QFile::copy(path + u"-wal"_s, copy + u"-wal"_s);

    Database db;
    // Only the copy is opened, so the original is never written.
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw EImportError(bookError(path, QString::fromUtf8(sqlite3_errmsg(db.db))));
    if (!hasTable(db.db, "properties"))
        throw EImportError(bookError(path, QCoreApplication::translate("TfrmContacts", "it is not an address book")));

    // Cards in the book's order; their properties. A book without a card
    // table lists its cards by their first property.
    const char* sql = hasTable(db.db, "cards")
        ? "SELECT p.card, p.name, p.value FROM cards c JOIN properties p ON p.card = c.uid "
          "WHERE p.name IN ('FirstName', 'LastName', 'DisplayName', 'CellularNumber', '_vCard') ORDER BY c.rowid"
        : "SELECT card, name, value FROM properties "
          "WHERE name IN ('FirstName', 'LastName', 'DisplayName', 'CellularNumber', '_vCard') ORDER BY rowid";
    Statement query;
    if (sqlite3_prepare_v2(db.db, sql, -1, &query.stmt, nullptr) != SQLITE_OK)
        throw EImportError(bookError(path, QString::fromUtf8(sqlite3_errmsg(db.db))));

    struct Card
    {
        QHash<QString, QString> properties;
    };
    QStringList order;
    QHash<QString, Card> cards;
    int rc;
    while ((rc = sqlite3_step(query.stmt)) == SQLITE_ROW) {
        const QString card = columnText(query.stmt, 0);
        // order keeps the cards in their first appearance, while the hash gathers their
        // properties; a name repeated for one card keeps its last value.
        if (!cards.contains(card))
            order.append(card);
        cards[card].properties.insert(columnText(query.stmt, 1), columnText(query.stmt, 2));
    }
    // Anything but a clean end of rows is an error.
    if (rc != SQLITE_DONE)
        throw EImportError(bookError(path, QString::fromUtf8(sqlite3_errmsg(db.db))));

    QList<TImportedContact> contacts;
    contacts.reserve(order.size());
    for (const QString& uid : std::as_const(order)) {
        const QHash<QString, QString>& p = cards[uid].properties;
        TImportedContact contact;
        if (p.contains(u"_vCard"_s)) {
            const QList<TImportedContact> fromCard = ReadVCards(p.value(u"_vCard"_s).toUtf8());
            if (!fromCard.isEmpty())
                contact = fromCard.first();
        }
        // A FirstName or LastName property replaces the vCard's value whenever it is present, even
        // when it is empty.
        if (p.contains(u"FirstName"_s))
            contact.forename = p.value(u"FirstName"_s);
        if (p.contains(u"LastName"_s))
            contact.surname = p.value(u"LastName"_s);
        // A card with a display name only is named by it.
        if (contact.forename.isEmpty() && contact.surname.isEmpty() && !p.value(u"DisplayName"_s).trimmed().isEmpty())
            SplitDisplayName(p.value(u"DisplayName"_s), contact.forename, contact.surname);
        // The mobile property is used only when the vCard gave no number.
        if (contact.cell.isEmpty())
            contact.cell = CleanPhoneNumber(p.value(u"CellularNumber"_s));
        contacts.append(contact);
    }
    return contacts;
}
