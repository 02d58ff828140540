/*
 * Writes a fresh SQLite file at the given path in the layout an address-book importer reads. It
 * removes any old file, creates the parent folders, and builds the four tables and two indexes.
 * Each AbookCard becomes one cards row plus one properties row per pair. Cards get a new random
 * UUID on every run and localId 1, 2, 3… in list order. The lists and list_cards tables are left
 * empty.
 */
#pragma once
// Builds a mail program's address book (abook.sqlite) for the import tests:
// the card, property, list and list-membership tables of the program's
// schema, one card per entry with its properties in order.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace corvane::test::addressbook {

struct AbookCard
{
    // Name/value pairs are inserted in list order. A repeated name gives several rows for the same
    // card.
    QList<QPair<QString, QString>> properties;
};

inline void writeAbook(const QString& path, const QList<AbookCard>& cards)
{
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    // ASSERT_* inside a void function only returns from writeAbook. The calling test keeps running
    // unless it checks HasFatalFailure itself.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const char* schema = "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE cards (uid TEXT PRIMARY KEY, localId INTEGER);"
                         "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
                         "CREATE TABLE lists (uid TEXT PRIMARY KEY, localId INTEGER, name TEXT, nickName TEXT, "
                         "description TEXT);"
                         "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));"
                         "CREATE INDEX properties_card ON properties(card);"
                         "CREATE INDEX properties_name ON properties(name);";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_stmt* card = nullptr;
    sqlite3_stmt* property = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO cards (uid, localId) VALUES (?, ?)", -1, &card, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO properties (card, name, value) VALUES (?, ?, ?)", -1, &property, nullptr);
    int localId = 0;
    for (const AbookCard& c : cards) {
        // UIDs are random, so tests cannot depend on their values from one run to the next.
        const QByteArray uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text at bind time, so the bound QByteArray need
        // not outlive the statement.
        sqlite3_bind_text(card, 1, uid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(card, 2, ++localId);
        ASSERT_EQ(sqlite3_step(card), SQLITE_DONE);
        // Reset lets the same prepared statement be reused for the next card. Both parameters are
        // rebound every time.
        sqlite3_reset(card);
        for (const auto& [name, value] : c.properties) {
            const QByteArray n = name.toUtf8();
            const QByteArray v = value.toUtf8();
            sqlite3_bind_text(property, 1, uid.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(property, 2, n.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(property, 3, v.constData(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(property), SQLITE_DONE);
            sqlite3_reset(property);
        }
    }
    sqlite3_finalize(card);
    sqlite3_finalize(property);
    sqlite3_close(db);
}

} // namespace corvane::test::addressbook
