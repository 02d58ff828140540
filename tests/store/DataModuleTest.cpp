// The data module: creation steps and their failures, identities, the contact
// upgrade, the country file, and saving after each change.
#include "client/service/RORemoteService.h"
#include "client/store/CVSMSDM.h"
#include "client/store/DataFiles.h"
#include "platform/rpc/HttpChannel.h"
#include "tests/store/StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;
using namespace corvane::test::store;
using corvane::dataset::Cursor;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldType;

namespace {

class DataModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CreateMissingDataFiles(m_dir.path());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A data module over the folder with its creation run.
    std::unique_ptr<TDM> start()
    {
        auto dm = std::make_unique<TDM>(m_dir.path());
        dm->DataModuleCreate();
        return dm;
    }

    QTemporaryDir m_dir;
};

TEST_F(DataModuleTest, StartsWithEveryDatasetOpenAndWritesTheCountryFile)
{
    auto dm = start();
    EXPECT_EQ(dm->ProgramDir(), QDir(m_dir.path()).absolutePath() + u'/');
    for (Cursor* ds : { dm->cdsGroup(), dm->cdsContact(), dm->cdsContactGroup(), dm->cdsSentMessage(),
             dm->cdsCountryCode() })
        EXPECT_TRUE(ds->isActive()) << qPrintable(ds->objectName());
    EXPECT_EQ(dm->NextSentMessageID(), 1);
    EXPECT_EQ(dm->cdsSentMessage()->indexFieldNames(), u"SentMessageID"_s);

    // The country file holds the built-in table, in its order.
    auto countries = loadTable(path(u"CountryCode.cds"_s));
    const QStringList names = columnValues(countries, u"Country"_s);
    ASSERT_EQ(names.size(), 160);
    EXPECT_EQ(names.front(), u"Albania"_s);
    EXPECT_EQ(names[149], u"UK"_s);
    EXPECT_EQ(names.back(), u"Zimbabwe"_s);
    EXPECT_EQ(countries->fieldDefs().at(0).size, 32);
    EXPECT_EQ(countries->fieldDefs().at(1).size, 6);

    // The next start uses it as it is.
    const QByteArray written = fileBytes(path(u"CountryCode.cds"_s));
    dm.reset();
    dm = start();
    EXPECT_EQ(fileBytes(path(u"CountryCode.cds"_s)), written);
}

TEST_F(DataModuleTest, UsesAnExistingCountryFileUnchangedEvenWhenEmpty)
{
    writeTable(path(u"CountryCode.cds"_s), CountryCodeDataFile().fields, {});
    const QByteArray before = fileBytes(path(u"CountryCode.cds"_s));
    auto dm = start();
    EXPECT_TRUE(dm->cdsCountryCode()->isActive());
    EXPECT_EQ(dm->cdsCountryCode()->recordCount(), 0);
    EXPECT_EQ(dm->DSCountryCode()->rowCount(), 0);
    dm.reset();
    EXPECT_EQ(fileBytes(path(u"CountryCode.cds"_s)), before);
}

// A missing required file stops the creation there: the datasets before it
// are loaded, the ones after it (and the country file) are not.
TEST_F(DataModuleTest, MissingDataFileSkipsTheRestOfTheCreation)
{
    const QStringList files
        = { u"Group.cds"_s, u"Contact.cds"_s, u"ContactGroup.cds"_s, u"SentMessage.cds"_s };
    for (int missing = 0; missing < files.size(); ++missing) {
        SCOPED_TRACE(files[missing].toStdString());
        QTemporaryDir dir;
        CreateMissingDataFiles(dir.path());
        ASSERT_TRUE(QFile::remove(dir.filePath(files[missing])));

        TDM dm(dir.path());
        std::optional<QString> message;
        try {
            dm.DataModuleCreate();
        } catch (const ENoDataFile& e) {
            message = e.message();
        }
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(*message, u"Could not find the data file %1. Cannot open form."_s.arg(files[missing]));

        const QList<Cursor*> required
            = { dm.cdsGroup(), dm.cdsContact(), dm.cdsContactGroup(), dm.cdsSentMessage() };
        for (int i = 0; i < required.size(); ++i)
            EXPECT_EQ(required[i]->isActive(), i < missing) << qPrintable(files[i]);
        EXPECT_FALSE(dm.cdsCountryCode()->recordCount() > 0);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"CountryCode.cds"_s)));
    }
}

// A file that cannot be read stops the creation the same way, and is never
// overwritten by the end-of-run save (nor are the later files touched). The
// contact file is read in the background: its load error, naming the file,
// comes at the first use of the contacts, and the creation goes on.
TEST_F(DataModuleTest, UnreadableFileIsReportedAndLeftAlone)
{
    const QByteArray garbage("not a data packet at all");
    const QByteArray memberships = fileBytes(path(u"ContactGroup.cds"_s));
    {
        writeFile(path(u"Group.cds"_s), garbage);
        TDM dm(m_dir.path());
        EXPECT_THROW(dm.DataModuleCreate(), corvane::dataset::LoadError);
        EXPECT_FALSE(dm.cdsGroup()->isActive());
        EXPECT_FALSE(dm.cdsContactGroup()->isActive());
    }
    EXPECT_EQ(fileBytes(path(u"Group.cds"_s)), garbage);
    EXPECT_EQ(fileBytes(path(u"ContactGroup.cds"_s)), memberships);

    CreateMissingDataFiles(m_dir.path());
    ASSERT_TRUE(QFile::remove(path(u"Group.cds"_s)));
    CreateMissingDataFiles(m_dir.path());
    writeFile(path(u"Contact.cds"_s), garbage);
    for (const bool eventLoopRan : { false, true }) {
        SCOPED_TRACE(eventLoopRan);
        {
            TDM dm(m_dir.path());
            dm.DataModuleCreate();
            if (eventLoopRan)
                processEvents();
            EXPECT_TRUE(dm.cdsGroup()->isActive());
            EXPECT_TRUE(dm.cdsContactGroup()->isActive());
            std::optional<QString> message;
            try {
                dm.cdsContact();
            } catch (const corvane::dataset::LoadError& e) {
                message = e.message();
            }
            ASSERT_TRUE(message.has_value());
            EXPECT_TRUE(message->contains(u"Contact.cds"_s)) << qPrintable(*message);
            // Raised once; the dataset then stays closed.
            EXPECT_FALSE(dm.cdsContact()->isActive());
        }
        EXPECT_EQ(fileBytes(path(u"Contact.cds"_s)), garbage);
    }
}

// The contacts are read in the background while the start goes on: a cursor
// made on them before the read has ended (a window opened at once) sees every
// contact, in the order it asks for, and what it posts is written as usual.
TEST_F(DataModuleTest, ContactsReadInTheBackgroundAreThereAtFirstUse)
{
    QList<QList<QVariant>> rows;
    for (int id = 1; id <= 2000; ++id)
        rows.append({ id, QVariant(), u"F%1"_s.arg(id), u"S%1"_s.arg(2001 - id, 4, 10, QChar(u'0')) });
    writeTable(path(u"Contact.cds"_s), DataFileLayout(u"Contact.cds"_s)->fields, rows);
    for (const bool eventLoopRan : { false, true }) {
        SCOPED_TRACE(eventLoopRan);
        auto dm = start();
        QSignalSpy loaded(dm.get(), &TDM::ContactsLoaded);
        if (eventLoopRan) {
            ASSERT_TRUE(loaded.wait(10000) || !dm->ContactsLoading());
        }
        Cursor contacts(dm->cdsContact()->table());
        EXPECT_FALSE(dm->ContactsLoading());
        EXPECT_EQ(loaded.count(), 1);
        ASSERT_TRUE(contacts.isActive());
        EXPECT_EQ(contacts.recordCount(), 2000);
        contacts.setIndexFieldNames(u"Surname"_s, true);
        contacts.first();
        EXPECT_EQ(contacts.fieldByName(u"ContactID"_s).asInteger(), 2000);
        contacts.last();
        EXPECT_EQ(contacts.fieldByName(u"ContactID"_s).asInteger(), 1);
        contacts.setIndexFieldNames(u"ContactID"_s);
        contacts.first();
        EXPECT_EQ(contacts.fieldByName(u"ContactID"_s).asInteger(), 1);

        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(2001);
        contacts.post();
        processEvents();
        EXPECT_FALSE(dm->HasUnsavedChanges());
        EXPECT_EQ(loadTable(path(u"Contact.cds"_s))->recordCount(), 2001);
        contacts.deleteRecord();
        dm->SaveChanges();
    }
}

// The membership dataset defines its three integer fields: a file that lacks
// one or holds another type in its place is refused naming the file, stays
// closed and is left as it is; the datasets loaded before it stay open.
TEST_F(DataModuleTest, MalformedMembershipFileIsRefused)
{
    const QList<QList<FieldDef>> malformed = {
        { FieldDef(u"ContactGroupID"_s, FieldType::Integer), FieldDef(u"ContactID"_s, FieldType::Integer) },
        { FieldDef(u"ContactGroupID"_s, FieldType::Integer), FieldDef(u"ContactID"_s, FieldType::Integer),
            FieldDef(u"GroupID"_s, FieldType::String, 10) },
        { FieldDef(u"Name"_s, FieldType::String, 10) },
    };
    for (const QList<FieldDef>& fields : malformed) {
        writeTable(path(u"ContactGroup.cds"_s), fields, { { 1 } });
        const QByteArray before = fileBytes(path(u"ContactGroup.cds"_s));
        {
            TDM dm(m_dir.path());
            try {
                dm.DataModuleCreate();
                ADD_FAILURE() << "a malformed membership file loaded";
            } catch (const corvane::dataset::LoadError& e) {
                EXPECT_TRUE(e.message().contains(u"ContactGroup.cds"_s)) << e.message().toStdString();
            }
            EXPECT_TRUE(dm.cdsContact()->isActive());
            EXPECT_FALSE(dm.cdsContactGroup()->isActive());
        }
        EXPECT_EQ(fileBytes(path(u"ContactGroup.cds"_s)), before);
    }
}

TEST_F(DataModuleTest, SentMessageIdentitiesFollowTheHighestStoredOne)
{
    writeTable(
        path(u"SentMessage.cds"_s), DataFileLayout(u"SentMessage.cds"_s)->fields, { { 5 }, { 41 }, { 7 } });
    auto dm = start();
    EXPECT_EQ(dm->NextSentMessageID(), 42);

    Cursor* log = dm->cdsSentMessage();
    log->append();
    EXPECT_EQ(log->fieldByName(u"SentMessageID"_s).asInteger(), 42);
    log->fieldByName(u"Msg"_s).setAsString(u"Hello"_s);
    log->post();
    // A cancelled new record still uses up its identity.
    log->append();
    log->cancel();
    EXPECT_EQ(dm->NextSentMessageID(), 44);
    log->append();
    EXPECT_EQ(log->fieldByName(u"SentMessageID"_s).asInteger(), 44);
    log->post();

    log->last();
    EXPECT_EQ(log->fieldByName(u"SentMessageID"_s).asInteger(), 44);
}

// The sent-message file is read in the background; its first use waits for
// the read, whether it was started by the event loop or by that use.
TEST_F(DataModuleTest, SentMessagesReadInTheBackgroundAreThereAtFirstUse)
{
    for (const bool eventLoopRan : { false, true }) {
        SCOPED_TRACE(eventLoopRan);
        writeTable(path(u"SentMessage.cds"_s), DataFileLayout(u"SentMessage.cds"_s)->fields,
                   { { 3, u"Ann"_s }, { 9, u"Bob"_s }, { 1, u"Cy"_s } });
        auto dm = start();
        if (eventLoopRan)
            processEvents();
        EXPECT_EQ(dm->NextSentMessageID(), 10);
        Cursor* log = dm->cdsSentMessage();
        ASSERT_TRUE(log->isActive());
        EXPECT_EQ(log->objectName(), u"cdsSentMessage"_s);
        EXPECT_EQ(log->indexFieldNames(), u"SentMessageID"_s);
        EXPECT_EQ(log->recordCount(), 3);
        log->first();
        EXPECT_EQ(log->fieldByName(u"Sender"_s).asString(), u"Cy"_s);
        log->append();
        EXPECT_EQ(log->fieldByName(u"SentMessageID"_s).asInteger(), 10);
        log->post();
        processEvents();
        EXPECT_FALSE(dm->HasUnsavedChanges());
        // The new record reached the file.
        EXPECT_EQ(columnValues(loadTable(path(u"SentMessage.cds"_s)), u"SentMessageID"_s),
                  QStringList({ u"3"_s, u"9"_s, u"1"_s, u"10"_s }));
    }
}

// A damaged sent-message file does not stop the creation; its load error,
// naming the file, comes at the first use, and the file is never overwritten.
TEST_F(DataModuleTest, DamagedSentMessageFileFailsAtFirstUseAndIsLeftAlone)
{
    const QByteArray garbage("not a data packet at all");
    writeFile(path(u"SentMessage.cds"_s), garbage);
    for (const bool used : { true, false }) {
        SCOPED_TRACE(used);
        {
            auto dm = start();
            processEvents();
            EXPECT_TRUE(dm->cdsCountryCode()->isActive());
            if (used) {
                std::optional<QString> message;
                try {
                    dm->cdsSentMessage();
                } catch (const corvane::dataset::LoadError& e) {
                    message = e.message();
                }
                ASSERT_TRUE(message.has_value());
                EXPECT_TRUE(message->contains(u"SentMessage.cds"_s)) << qPrintable(*message);
                // Raised once; the dataset then stays closed.
                EXPECT_FALSE(dm->cdsSentMessage()->isActive());
                EXPECT_EQ(dm->NextSentMessageID(), 1);
            }
        }
        EXPECT_EQ(fileBytes(path(u"SentMessage.cds"_s)), garbage);
    }
}

// The sent-message log is read in the background: a damaged journal of it is
// reported as soon as that read ends, naming the journal, not only at the
// first use of the log.
TEST_F(DataModuleTest, ADamagedSentMessageJournalIsReportedWhenTheReadEnds)
{
    writeFile(path(u"SentMessage.cds.journal"_s), QByteArray(200, 'x'));
    auto dm = start();
    QSignalSpy failed(dm.get(), &TDM::LoadFailed);
    for (int i = 0; i < 600 && failed.isEmpty(); ++i)
        failed.wait(100);
    ASSERT_EQ(failed.count(), 1);
    const QString message = failed.at(0).at(0).toString();
    EXPECT_TRUE(message.contains(u"SentMessage.cds.journal"_s)) << qPrintable(message);
    // The first use still raises it, and nothing is written over the files.
    EXPECT_THROW(dm->cdsSentMessage(), corvane::dataset::LoadError);
    dm.reset();
    EXPECT_EQ(fileBytes(path(u"SentMessage.cds.journal"_s)), QByteArray(200, 'x'));
}

TEST_F(DataModuleTest, ContactFileWithoutCountryIsUpgradedOnce)
{
    QList<FieldDef> oldFields;
    const TDataFileLayout contactLayout = *DataFileLayout(u"Contact.cds"_s);
    for (const FieldDef& def : contactLayout.fields) {
        if (def.name != u"Country")
            oldFields.append(def);
    }
    writeTable(path(u"Contact.cds"_s), oldFields,
        { { 1, u"Mr"_s, u"Ann"_s, u"Lee"_s, u"0821234567"_s, u"a"_s, QVariant(), u"c"_s },
            { 2, QVariant(), u"Bob"_s, u"Kay"_s, u"0831112222"_s },
            { 7, u"Dr"_s, u"Cy"_s, u"Ng"_s, u"0712223333"_s, QVariant(), u"b"_s } });
    {
        auto dm = start();
        Cursor* contacts = dm->cdsContact();
        ASSERT_GE(contacts->fieldIndex(u"Country"_s), 0);
        EXPECT_EQ(contacts->recordCount(), 3);
    }
    auto upgraded = loadTable(path(u"Contact.cds"_s));
    ASSERT_EQ(upgraded->fieldCount(), 9);
    EXPECT_EQ(upgraded->fieldDefs().back().name, u"Country"_s);
    EXPECT_EQ(upgraded->fieldDefs().back().size, 6);
    EXPECT_EQ(columnValues(upgraded, u"ContactID"_s), (QStringList { u"1"_s, u"2"_s, u"7"_s }));
    EXPECT_EQ(columnValues(upgraded, u"Forename"_s), (QStringList { u"Ann"_s, u"Bob"_s, u"Cy"_s }));
    EXPECT_EQ(columnValues(upgraded, u"Custom2"_s), (QStringList { QString(), QString(), u"b"_s }));
    EXPECT_EQ(columnValues(upgraded, u"Custom3"_s), (QStringList { u"c"_s, QString(), QString() }));
    EXPECT_EQ(columnValues(upgraded, u"Country"_s), (QStringList { QString(), QString(), QString() }));

    // The next start finds the field and leaves the file alone.
    const QByteArray once = fileBytes(path(u"Contact.cds"_s));
    {
        auto dm = start();
    }
    EXPECT_EQ(fileBytes(path(u"Contact.cds"_s)), once);
}

// What a window posts is in the file as soon as control returns to the event
// loop, without waiting for a normal end of the program.
TEST_F(DataModuleTest, PostedChangesAreOnDiskWithoutANormalExit)
{
    auto dm = start();
    Cursor contacts(dm->cdsContact()->table());
    contacts.append();
    contacts.fieldByName(u"ContactID"_s).setAsInteger(1);
    contacts.fieldByName(u"Surname"_s).setAsString(u"Mokoena"_s);
    contacts.post();
    Cursor groups(dm->cdsGroup()->table());
    groups.append();
    groups.fieldByName(u"GroupID"_s).setAsInteger(3);
    groups.fieldByName(u"GroupName"_s).setAsString(u"Team"_s);
    groups.post();
    processEvents();

    EXPECT_FALSE(dm->HasUnsavedChanges());
    EXPECT_EQ(columnValues(loadTable(path(u"Contact.cds"_s)), u"Surname"_s), QStringList { u"Mokoena"_s });
    EXPECT_EQ(columnValues(loadTable(path(u"Group.cds"_s)), u"GroupName"_s), QStringList { u"Team"_s });

    // A deletion reaches the file the same way.
    contacts.first();
    contacts.deleteRecord();
    processEvents();
    EXPECT_EQ(loadTable(path(u"Contact.cds"_s))->recordCount(), 0);

    // An edit that is not posted yet is not written.
    groups.first();
    groups.fieldByName(u"GroupName"_s).setAsString(u"Half-typed"_s);
    processEvents();
    EXPECT_EQ(columnValues(loadTable(path(u"Group.cds"_s)), u"GroupName"_s), QStringList { u"Team"_s });
    groups.cancel();
}

// Opening a window's cursor, ordering, filtering, moving and cancelled edits
// change nothing, so they write nothing.
TEST_F(DataModuleTest, ReadingWritesNothing)
{
    writeTable(path(u"Contact.cds"_s), DataFileLayout(u"Contact.cds"_s)->fields,
        { { 2, QVariant(), QVariant(), u"B"_s }, { 1, QVariant(), QVariant(), u"A"_s } });
    auto dm = start();
    QSignalSpy saved(dm.get(), &TDM::Saved);
    {
        Cursor contacts(dm->cdsContact()->table());
        contacts.setIndexFieldNames(u"Surname"_s);
        contacts.last();
        contacts.setFilter(
            [](const corvane::dataset::RecordView& r) { return r.asInteger(u"ContactID"_s) > 1; });
        contacts.first();
        contacts.edit();
        contacts.fieldByName(u"Cell"_s).setAsString(u"0"_s);
        contacts.cancel();
        processEvents();
    }
    processEvents();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(dm->HasUnsavedChanges());
}

TEST_F(DataModuleTest, ABulkOperationIsWrittenOnceAtItsEnd)
{
    auto dm = start();
    QSignalSpy saved(dm.get(), &TDM::Saved);
    const QString sentMessages = dm->ProgramDir() + u"SentMessage.cds"_s;

    // A loop that never returns to the event loop: one write afterwards.
    Cursor* log = dm->cdsSentMessage();
    for (int i = 0; i < 1000; ++i) {
        log->append();
        log->fieldByName(u"Msg"_s).setAsString(u"Message %1"_s.arg(i));
        log->post();
    }
    EXPECT_EQ(saved.count(), 0);
    processEvents();
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), sentMessages);
    EXPECT_EQ(loadTable(sentMessages)->recordCount(), 1000);

    // A bulk operation that lets the event loop run in between (a progress
    // window): still one write, when it ends.
    saved.clear();
    {
        TDM::BulkUpdate bulk(*dm);
        Cursor contacts(dm->cdsContact()->table());
        for (int i = 1; i <= 1000; ++i) {
            contacts.append();
            contacts.fieldByName(u"ContactID"_s).setAsInteger(i);
            contacts.post();
            if (i % 100 == 0)
                processEvents();
        }
        EXPECT_EQ(saved.count(), 0);
    }
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(loadTable(dm->ProgramDir() + u"Contact.cds"_s)->recordCount(), 1000);
    processEvents();
    EXPECT_EQ(saved.count(), 1);
}

// During a bulk operation the module learns of changes only at its end; a
// SaveChanges inside it must still make the changes so far durable, and a bulk
// operation that changed nothing must write nothing.
TEST_F(DataModuleTest, ABulkOperationLosesNoChangeAndInventsNone)
{
    auto dm = start();
    QSignalSpy saved(dm.get(), &TDM::Saved);
    const QString contactFile = path(u"Contact.cds"_s);
    {
        TDM::BulkUpdate bulk(*dm);
        Cursor contacts(dm->cdsContact()->table());
        contacts.first(); // moving and reading is no change
        (void)contacts.recordCount();
    }
    processEvents();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_FALSE(dm->HasUnsavedChanges());

    {
        TDM::BulkUpdate outer(*dm);
        TDM::BulkUpdate inner(*dm);
        Cursor contacts(dm->cdsContact()->table());
        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(1);
        contacts.post();
        dm->SaveChanges(); // e.g. before something goes out that needs it on disk
        ASSERT_EQ(saved.count(), 1);
        EXPECT_EQ(loadTable(contactFile)->recordCount(), 1);
        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(2);
        contacts.post();
    }
    EXPECT_EQ(saved.count(), 2);
    EXPECT_FALSE(dm->HasUnsavedChanges());
    EXPECT_EQ(loadTable(contactFile)->recordCount(), 2);
    processEvents();
    EXPECT_EQ(saved.count(), 2);
}

// A change reaches the dataset's journal, not a rewrite of its file: the file
// and its journal load with it, as after a crash; SaveChanges does the same at
// once, and the end folds every journal into its file.
TEST_F(DataModuleTest, ChangesAreDurableThroughTheJournalUntilTheEnd)
{
    auto dm = start();
    const QString sentMessages = path(u"SentMessage.cds"_s);
    const QByteArray fileBefore = fileBytes(sentMessages);
    Cursor* log = dm->cdsSentMessage();
    log->append();
    log->fieldByName(u"Msg"_s).setAsString(u"Before the send"_s);
    log->post();
    dm->SaveChanges();
    EXPECT_FALSE(dm->HasUnsavedChanges());
    EXPECT_EQ(fileBytes(sentMessages), fileBefore);
    EXPECT_TRUE(QFileInfo::exists(sentMessages + u".journal"_s));
    EXPECT_EQ(columnValues(loadTable(sentMessages), u"Msg"_s), QStringList { u"Before the send"_s });

    log->edit();
    log->fieldByName(u"MsgStatus"_s).setAsString(u"1"_s);
    log->post();
    processEvents();
    EXPECT_EQ(columnValues(loadTable(sentMessages), u"MsgStatus"_s), QStringList { u"1"_s });

    dm->DataModuleDestroy();
    EXPECT_EQ(QDir(m_dir.path()).entryList({ u"*.journal*"_s }, QDir::Files), QStringList());
    EXPECT_EQ(columnValues(loadTable(sentMessages), u"MsgStatus"_s), QStringList { u"1"_s });
}

TEST_F(DataModuleTest, TheEndWritesTheFourDatasetsInOrder)
{
    auto dm = start();
    QSignalSpy saved(dm.get(), &TDM::Saved);
    dm->DataModuleDestroy();
    QStringList order;
    for (const QList<QVariant>& call : saved)
        order.append(QFileInfo(call.at(0).toString()).fileName());
    EXPECT_EQ(order,
        (QStringList { u"Contact.cds"_s, u"Group.cds"_s, u"ContactGroup.cds"_s, u"SentMessage.cds"_s }));
}

TEST_F(DataModuleTest, AFailedWriteIsReportedAndRetriedWithTheNextChange)
{
    auto dm = start();
    QSignalSpy failed(dm.get(), &TDM::SaveFailed);
    // A folder in the file's place makes the write fail whoever runs the test.
    const QString groupFile = path(u"Group.cds"_s);
    ASSERT_TRUE(QFile::remove(groupFile));
    ASSERT_TRUE(QDir().mkdir(groupFile));

    Cursor groups(dm->cdsGroup()->table());
    groups.append();
    groups.fieldByName(u"GroupID"_s).setAsInteger(1);
    groups.post();
    processEvents();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains(u"Group.cds"_s));
    EXPECT_TRUE(dm->HasUnsavedChanges());
    EXPECT_THROW(dm->SaveChanges(), corvane::dataset::SaveError);

    ASSERT_TRUE(QDir().rmdir(groupFile));
    groups.append();
    groups.fieldByName(u"GroupID"_s).setAsInteger(2);
    groups.post();
    processEvents();
    EXPECT_FALSE(dm->HasUnsavedChanges());
    EXPECT_EQ(columnValues(loadTable(groupFile), u"GroupID"_s), (QStringList { u"1"_s, u"2"_s }));
}

TEST_F(DataModuleTest, CountryListSourceIsKeyedByCode)
{
    auto dm = start();
    TCountryCodeSource* source = dm->DSCountryCode();
    ASSERT_EQ(source->rowCount(), 160);
    ASSERT_EQ(source->columnCount(), 2);
    EXPECT_EQ(source->headerData(0, Qt::Horizontal).toString(), u"Country"_s);
    EXPECT_EQ(source->headerData(1, Qt::Horizontal).toString(), u"Code"_s);

    const int southAfrica = source->RowOfCode(u"27"_s);
    EXPECT_EQ(southAfrica, 132);
    EXPECT_EQ(source->CountryOfRow(southAfrica), u"South Africa"_s);
    EXPECT_EQ(source->CodeOfRow(0), u"355"_s);
    EXPECT_EQ(source->CountryOfCode(u"1268"_s), u"Antigua & Barbuda"_s);
    EXPECT_EQ(source->data(source->index(southAfrica, TCountryCodeSource::CountryColumn)).toString(),
        u"South Africa"_s);
    EXPECT_EQ(
        source
            ->data(source->index(southAfrica, TCountryCodeSource::CountryColumn), TCountryCodeSource::KeyRole)
            .toString(),
        u"27"_s);
    // A code the table does not have (a contact's stored code) has no row.
    EXPECT_EQ(source->RowOfCode(u"999"_s), -1);
    EXPECT_EQ(source->CountryOfCode(u"999"_s), QString());
    EXPECT_EQ(source->CodeOfRow(160), QString());
}

TEST_F(DataModuleTest, BuildInfoLeavesTheOutputsWhenTheFileHasNoVersion)
{
    TDM dm(m_dir.path());
    dm.SetProgramFile(path(u"Group.cds"_s));
    int major = -1, minor = -2, release = -3, build = -4;
    dm.GetBuildInfo(major, minor, release, build);
    EXPECT_EQ(major, -1);
    EXPECT_EQ(minor, -2);
    EXPECT_EQ(release, -3);
    EXPECT_EQ(build, -4);
}

#ifdef CORVANE_STORE_TEST_VERSION
// This test program carries a version stamp (see the build file).
TEST_F(DataModuleTest, BuildInfoReadsTheVersionOfTheRunningProgram)
{
    TDM dm(m_dir.path());
    int major = 0, minor = 0, release = 0, build = 0;
    dm.GetBuildInfo(major, minor, release, build);
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 4);
    EXPECT_EQ(release, 5);
    EXPECT_EQ(build, 678);
}
#endif

TEST_F(DataModuleTest, OneSessionServiceProxyForTheRun)
{
    TDM dm(m_dir.path());
    dm.SetServiceEndpoint(QUrl(u"http://127.0.0.1:9/bin"_s));
    const std::shared_ptr<ISessionService> first = dm.GetSessionService();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dm.GetSessionService(), first);
    EXPECT_EQ(dm.RORemoteServiceLogin().ServiceName(), u"LoginService"_s);
    EXPECT_EQ(dm.RORemoteServiceLogin().Channel(), static_cast<corvane::rpc::Channel*>(&dm.ROChannel()));
}

} // namespace
