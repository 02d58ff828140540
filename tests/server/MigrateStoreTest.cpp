// The admin command that copies an SQLite database of the service into an
// empty PostgreSQL one: every row of every table arrives as it was, the copy
// carries on where the SQLite store left off, and a database that already
// holds accounts is refused and left as it was.
#include "server/Admin.h"
#include "server/Clock.h"
#include "server/PasswordHasher.h"
#include "server/PostgresStore.h"
#include "server/SmsService.h"
#include "server/SqliteStore.h"
#include "tests/server/PgCluster.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace corvane::server;
using corvane::server::test::PgCluster;

namespace {

// Each table's rows as "a|b|c" lines, with the column values the two kinds
// store alike written alike (booleans as 0/1, bytes as lower-case hex).
struct TableQuery
{
    const char* sqlite;
    const char* postgresql;
};

// Each pair prints the same data as the same text: demo::int turns the boolean into 0/1, encode
// gives lower-case hex like lower(hex()), COLLATE "C" orders the hex by bytes, and the CASE keeps
// a NULL take_client NULL as encode does.
const TableQuery kTables[] = {
    { "SELECT id, user_name, forename, surname, email, cell_phone, password_hash, credit, demo, created_ms "
      "FROM accounts ORDER BY id",
        "SELECT id, user_name, forename, surname, email, cell_phone, password_hash, credit, demo::int, created_ms "
        "FROM accounts ORDER BY id" },
    { "SELECT lower(hex(client_id)), account_id, created_ms, last_seen_ms FROM sessions ORDER BY 1",
        "SELECT encode(client_id, 'hex'), account_id, created_ms, last_seen_ms FROM sessions "
        "ORDER BY encode(client_id, 'hex') COLLATE \"C\"" },
    { "SELECT id, account_id, sender, submitted_ms, deliver_at_ms FROM batches ORDER BY id",
        "SELECT id, account_id, sender, submitted_ms, deliver_at_ms FROM batches ORDER BY id" },
    { "SELECT id, batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms FROM messages "
      "ORDER BY id",
        "SELECT id, batch_id, account_id, client_msg_id, tel_no, body, charge, status, next_at_ms FROM messages "
        "ORDER BY id" },
    { "SELECT id, account_id, client_msg_id, status, CASE WHEN take_client IS NULL THEN NULL "
      "ELSE lower(hex(take_client)) END, take_id, take_state, taken_at_ms FROM status_events ORDER BY id",
        "SELECT id, account_id, client_msg_id, status, encode(take_client, 'hex'), take_id, take_state, "
        "taken_at_ms FROM status_events ORDER BY id" },
    { "SELECT message_id, state, attempts, started_ms, note FROM hand_offs ORDER BY message_id",
        "SELECT message_id, state, attempts, started_ms, note FROM hand_offs ORDER BY message_id" },
    { "SELECT lower(hex(batch_key)), account_id, credit_after, accepted_ms FROM accepted_batches ORDER BY 1",
        "SELECT encode(batch_key, 'hex'), account_id, credit_after, accepted_ms FROM accepted_batches "
        "ORDER BY encode(batch_key, 'hex') COLLATE \"C\"" },
};

// Opens the file read-only; a failed prepare becomes an "error: " row so the comparison shows the
// message. NULL prints as "NULL" and every other value as its text.
QStringList sqliteRows(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    QStringList rows;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        rows.append(u"error: "_s + QString::fromUtf8(sqlite3_errmsg(db)));
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        QStringList fields;
        for (int i = 0; i < sqlite3_column_count(statement); ++i)
            fields.append(sqlite3_column_type(statement, i) == SQLITE_NULL
                    ? u"NULL"_s
                    : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                          sqlite3_column_bytes(statement, i)));
        rows.append(fields.join(u'|'));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

QStringList postgresRows(const QString& conninfo, const char* sql)
{
    // UTF-8 as the client encoding lets the text be decoded as UTF-8 below, matching the SQLite
    // side.
    PGconn* db = PQconnectdb(conninfo.toUtf8().constData());
    PQsetClientEncoding(db, "UTF8");
    PGresult* r = PQexec(db, sql);
    QStringList rows;
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        rows.append(u"error: "_s + QString::fromUtf8(PQresultErrorMessage(r)));
    for (int row = 0; row < PQntuples(r); ++row) {
        QStringList fields;
        for (int i = 0; i < PQnfields(r); ++i)
            fields.append(PQgetisnull(r, row, i)
                    ? u"NULL"_s
                    : QString::fromUtf8(PQgetvalue(r, row, i), PQgetlength(r, row, i)));
        rows.append(fields.join(u'|'));
    }
    PQclear(r);
    PQfinish(db);
    return rows;
}

// Accounts differ only in user name, e-mail, credit and demo; the diaeresis and the apostrophe
// check that such text survives the copy.
NewAccount account(const QString& user, qint32 credit, bool demo)
{
    NewAccount a;
    a.userName = user;
    a.forename = u"Zoë"_s;
    a.surname = u"O'Brien"_s;
    a.email = user + u"@example.org"_s;
    a.cellPhone = u"447700900001"_s;
    a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA";
    a.credit = credit;
    a.demo = demo;
    a.createdMs = 1000;
    return a;
}

class MigrateStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh database, so the target starts with no accounts.
        if (!PgCluster::shared())
            GTEST_SKIP() << "PostgreSQL cannot run here: " << qPrintable(PgCluster::why());
        conninfo = PgCluster::shared()->createDatabase();
        target = std::make_unique<PostgresStore>(conninfo, 2);
    }

    // Runs "migrate-store source" against the target store; output gets
    // what it printed.
    int migrate(const QString& source, QString* output)
    {
        const PasswordHasher hasher(PasswordHasher::minimumLimits());
        const ServiceSettings settings;
        const ManualClock clock(0);
        QString in;
        QString out;
        QTextStream inStream(&in);
        QTextStream outStream(&out);
        QTextStream errStream(&out);
        const int rc = runAdminCommand(AdminContext { *target, hasher, settings, clock, inStream, outStream, errStream },
            { u"migrate-store"_s, source });
        *output = out;
        return rc;
    }

    QTemporaryDir dir;
    QString conninfo;
    std::unique_ptr<PostgresStore> target;
};

TEST_F(MigrateStore, copiesEveryRowAndCarriesOnWhereTheSqliteStoreLeftOff)
{
    const QString source = dir.path() + u"/service.db"_s;
    const QUuid client = QUuid::createUuid();
    const QByteArray key = "client-and-ids";
    qint64 ann = 0;
    {
        // The scope closes the SQLite store before the migration reads the file.
        SqliteStore store(source);
        ASSERT_TRUE(store.createAccount(account(u"ann"_s, 100, true)));
        ASSERT_TRUE(store.createAccount(account(u"bob"_s, 5, false)));
        ann = store.credentials(u"ann"_s)->accountId;
        store.bindSession(client, ann, 2000);
        const QString text = u"Tab\there, \"quotes\", back\\slash, line\r\nend, ünïcode 🙂"_s;
        const QList<NewMessage> batch {
            { 1, u"447700900123"_s, text, 1, 2, 100 }, // handed off below
            { 2, u"447700900124"_s, text, 2, 11, 500000 }, // for later
            { 3, u"447700900199"_s, u"short"_s, 1, 6, -1 }, // final
        };
        ASSERT_TRUE(store.submitMessagesOnce(key, ann, u"Ann"_s, 500000, 3000, batch).accepted);
        ASSERT_TRUE(store.claimHandOff(4000).has_value()); // a hand-off row, status 2 again
        // Taken by a call whose answer is not settled: the take travels too.
        EXPECT_EQ(store.handOutStatusChanges(ann, client, 5000, 60000, 2, Unanswered::Wait).changes.size(), 2);
    }

    QString output;
    ASSERT_EQ(migrate(source, &output), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(u"Copied"_s)) << qPrintable(output);
    // Every table must be non-empty and match the source row for row.
    for (const TableQuery& table : kTables) {
        const QStringList copied = postgresRows(conninfo, table.postgresql);
        EXPECT_FALSE(copied.isEmpty()) << table.postgresql;
        EXPECT_EQ(copied.join(u'\n').toStdString(), sqliteRows(source, table.sqlite).join(u'\n').toStdString());
    }

    // The copy serves on: the session, the resend key, the unsettled take,
    // and new rows numbered past the copied ones.
    EXPECT_EQ(target->sessionAccount(client, 6000, 0), ann);
    const SubmitOutcome resent = target->submitMessagesOnce(key, ann, u"Ann"_s, 500000, 6000, {});
    EXPECT_TRUE(resent.repeated);
    // 96 is the first account's 100 credits less the cost of the original batch; the repeat with
    // the same key and an empty list reports that figure.
    EXPECT_EQ(resent.credit, 96);
    // The copied take is still unsettled: Wait reports it pending, and HandOutAgain hands out 3
    // changes.
    EXPECT_TRUE(target->handOutStatusChanges(ann, client, 6000, 60000, 100, Unanswered::Wait).answerPending);
    EXPECT_EQ(target->handOutStatusChanges(ann, client, 6000, 60000, 100, Unanswered::HandOutAgain).changes.size(), 3);
    ASSERT_TRUE(target->createAccount(account(u"carol"_s, 10, false)));
    // New ids continue past the copied ones.
    EXPECT_GT(target->credentials(u"carol"_s)->accountId, ann);
    EXPECT_TRUE(target->submitMessages(ann, u"Ann"_s, 0, 7000, { { 9, u"447700900125"_s, u"new"_s, 1, 2, 9000 } })
                    .accepted);
    const QList<DueMessage> due = target->dueMessages(ann, 9000); // the handed-off one is no longer due
    ASSERT_EQ(due.size(), 1);
    EXPECT_EQ(due[0].telNo, u"447700900125"_s);
}

TEST_F(MigrateStore, aTargetThatHoldsAccountsIsRefusedAndLeftAsItWas)
{
    const QString source = dir.path() + u"/service.db"_s;
    {
        SqliteStore store(source);
        ASSERT_TRUE(store.createAccount(account(u"ann"_s, 100, false)));
    }
    ASSERT_TRUE(target->createAccount(account(u"zed"_s, 7, false)));
    QString output;
    // A target holding any account is refused with 1, and the rows below show it unchanged.
    EXPECT_EQ(migrate(source, &output), 1);
    EXPECT_TRUE(output.contains(u"already holds accounts"_s)) << qPrintable(output);
    EXPECT_EQ(postgresRows(conninfo, "SELECT user_name, credit FROM accounts"), QStringList { u"zed|7"_s });

    // A missing source file is refused with 1 as well.
    EXPECT_EQ(migrate(dir.path() + u"/missing.db"_s, &output), 1);
    EXPECT_TRUE(output.contains(u"There is no SQLite database"_s)) << qPrintable(output);
}

} // namespace
