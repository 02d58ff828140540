#pragma once
// The data module: the client's single store of shared, non-visual objects.
// It owns the five datasets of the program folder (groups, contacts,
// memberships, sent messages, country codes), the country list source that
// every country box shows, the connection objects of the remote services and
// the session-service proxy of the run, the program folder, the counter that
// numbers new sent-message records, and the reading of the program's version.
//
// Windows never load a dataset file themselves: they make a cursor of their
// own on one of the module's tables, e.g.
//     Cursor contacts(DM->cdsContact()->table());
// so that what one window posts is at once seen by every other.
//
// Saving: every change that reaches a table (a posted or deleted record, by
// any cursor) marks that dataset as changed, and the changes are made durable
// as soon as control returns to the event loop: they are appended to a change
// journal beside the dataset's file (e.g. "SentMessage.cds.journal") and
// flushed to disk, at a cost that does not grow with the table. A crash or a
// kill therefore loses nothing that was posted before it, and the next load
// replays the journal. A bulk operation that should be written once at its end
// holds a TDM::BulkUpdate while it runs. Code that must know a change is on
// disk before it goes on (e.g. before handing a message to the service) calls
// SaveChanges(). At the end all four datasets are written once more, in the
// order Contact, Group, ContactGroup, SentMessage, with their journals folded
// in and removed. Every write of a file is atomic: the old file stays intact
// until the new one is complete.
//
// The contact and sent-message files are the large ones, and nothing before
// the login needs them, so DataModuleCreate only checks that they exist and
// reads them on worker threads: the contacts at once, the sent messages once
// the event loop runs. The worker also prepares the orders the windows open
// on (contacts by ContactID and by Surname, the log by SentMessageID), so
// that the first opening of a window does not sort. The first use of such a
// dataset (cdsContact(), cdsSentMessage(), NextSentMessageID(), the final
// save) waits for its read to finish; when the read ends first, the module
// takes the table over as soon as the event loop is free (an event of type
// ContactsReadEventType() or SentMessagesReadEventType() tells it).
#include "client/store/CountryCodeSource.h"
#include "platform/Exception.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/Table.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <array>
#include <future>
#include <memory>

class ISessionService;
class TRORemoteService;
namespace corvane::rpc {
class BinMessage;
class HttpChannel;
} // namespace corvane::rpc

// A required data file is missing: "Could not find the data file %s. Cannot open form."
class ENoDataFile : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
    // The exception for a bare file name such as "Contact.cds".
    static ENoDataFile forFile(const QString& fileName);
};

class TDM : public QObject
{
    Q_OBJECT
public:
    // `programDir`: the folder that holds the program file and its data files;
    // empty means the folder of the running program. Nothing is loaded yet:
    // call DataModuleCreate().
    explicit TDM(const QString& programDir = QString(), QObject* parent = nullptr);
    // Runs DataModuleDestroy(); a write that fails there is reported through
    // SaveFailed and otherwise ignored, since a destructor cannot raise.
    ~TDM() override;

    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // The creation steps: loads Group.cds, Contact.cds (upgrading a contact file
    // without a Country field), ContactGroup.cds and SentMessage.cds, creates
    // CountryCode.cds from the built-in table when it is missing and loads it.
    // A missing required file raises ENoDataFile, an unreadable one the
    // dataset layer's LoadError; the datasets before it stay loaded and the
    // later ones are left unopened. The module stays usable either way.
    // Contact.cds and SentMessage.cds are only checked for existence here and
    // then read in the background: an unreadable one (or a damaged journal of
    // it) is reported through LoadFailed as soon as that read ends, and raises
    // its LoadError at the first use of its dataset (once; the dataset then
    // stays closed and its file is left as it is); the later steps run regardless.
    void DataModuleCreate();
    // Writes cdsContact, cdsGroup, cdsContactGroup and cdsSentMessage to their
    // files, in this order. A dataset that was never loaded is not written, so
    // its file (or its absence) is left as it is. Every dataset is tried; each
    // failure is reported through SaveFailed and the first one is then raised
    // (corvane::dataset::SaveError).
    void DataModuleDestroy();

    // The program folder, with a trailing separator.
    const QString& ProgramDir() const { return m_programDir; }

    // The module's datasets. Each is a cursor on its shared table; windows make
    // their own cursors on cdsX()->table().
    corvane::dataset::Cursor* cdsGroup() const { return m_datasets[Group].cursor; }
    // Waits for the background read of Contact.cds; the first call after a
    // failed read raises its LoadError (naming the file).
    corvane::dataset::Cursor* cdsContact() const;
    // True while Contact.cds is still being read; ContactsLoaded() follows
    // once the module has the contacts.
    bool ContactsLoading() const { return m_reads[Contact].wanted; }
    corvane::dataset::Cursor* cdsContactGroup() const { return m_datasets[ContactGroup].cursor; }
    // Ordered by SentMessageID; a new record gets the next identity at once.
    // Waits for the background read of SentMessage.cds; the first call after a
    // failed read raises its LoadError (naming the file).
    corvane::dataset::Cursor* cdsSentMessage() const;
    corvane::dataset::Cursor* cdsCountryCode() const { return m_datasets[CountryCode].cursor; }

    // The list source of every country box: columns Country and Code, keyed by Code.
    TCountryCodeSource* DSCountryCode() const { return m_countryCodeSource; }

    // Identity for the next sent-message record. Waits like cdsSentMessage().
    int NextSentMessageID() const;
    // After every open of cdsSentMessage: order it by SentMessageID and take the
    // highest identity + 1 (1 for an empty table) as NextSentMessageID.
    void cdsSentMessageAfterOpen(corvane::dataset::Cursor& dataSet);
    // On every new record of cdsSentMessage: SentMessageID := NextSentMessageID,
    // then count up (also for a record that is later cancelled).
    void cdsSentMessageNewRecord(corvane::dataset::Cursor& dataSet);

    // Rewrites a contact file that has no Country field with that field (String
    // 6, empty) added at the end, keeping every contact, then loads it again.
    void UpgradeContactFile();
    // Writes "CountryCode.cds" in the program folder with the built-in table.
    void CreateCountryCodeFile();

    // The version stamped into the program file. When the file carries none,
    // the four outputs keep the values the caller gave them.
    void GetBuildInfo(int& major, int& minor, int& release, int& build) const;
    // The program file GetBuildInfo reads: the running program unless set.
    QString ProgramFile() const;
    void SetProgramFile(const QString& programFile) { m_programFile = programFile; }

    // --- Remote services
    // The HTTP channel to the service endpoint (a setting of the installation).
    corvane::rpc::HttpChannel& ROChannel() const { return *m_channel; }
    void SetServiceEndpoint(const QUrl& url);
    // The binary message object shared by every remote call.
    corvane::rpc::BinMessage& ROMessage() const { return *m_message; }
    // The login-service component ("LoginService" over ROMessage and ROChannel).
    TRORemoteService& RORemoteServiceLogin() const { return *m_remoteServiceLogin; }
    // The session-service proxy, created on first use and then kept for the run.
    std::shared_ptr<ISessionService> GetSessionService();

    // --- Saving
    // Makes every change posted so far durable now (flushed to disk), without
    // waiting for the event loop; cheap when nothing is pending. Raises
    // corvane::dataset::SaveError after trying all datasets when one fails; a
    // dataset that failed stays marked as changed.
    void SaveChanges();
    // True while some loaded dataset holds changes not yet written.
    bool HasUnsavedChanges() const;

    // Holds back saving while a bulk operation runs; the changes are written
    // once when the outermost one ends. Nested use is fine.
    void BeginUpdate();
    void EndUpdate();
    class BulkUpdate
    {
    public:
        explicit BulkUpdate(TDM& dm)
            : m_dm(dm)
        {
            m_dm.BeginUpdate();
        }
        ~BulkUpdate() { m_dm.EndUpdate(); }
        BulkUpdate(const BulkUpdate&) = delete;
        BulkUpdate& operator=(const BulkUpdate&) = delete;

    private:
        TDM& m_dm;
    };

    // The type of the event the background read of SentMessage.cds posts to
    // the module when it has ended (start-up measurements watch for it).
    static QEvent::Type SentMessagesReadEventType();
    // The same for the background read of Contact.cds.
    static QEvent::Type ContactsReadEventType();

Q_SIGNALS:
    // The contacts read in the background are in cdsContact() (not sent when
    // the read failed).
    void ContactsLoaded();
    // A dataset was written to its file (full path).
    void Saved(const QString& fileName);
    // Writing a dataset failed on its own (after a change or at the end):
    // the message names the file. The change stays pending and is written with
    // the next one.
    void SaveFailed(const QString& message);
    // A dataset read in the background (the contacts or the sent-message log)
    // could not be loaded: the message names the file. Emitted when the read ends.
    void LoadFailed(const QString& message);

protected:
    bool event(QEvent* e) override;

private:
    enum DataSetId
    {
        Group,
        Contact,
        ContactGroup,
        SentMessage,
        CountryCode,
        DataSetCount
    };

    struct DataSet
    {
        std::shared_ptr<corvane::dataset::Table> table;
        corvane::dataset::Cursor* cursor = nullptr;
        // A plain cursor of the module's own that reports every change of the table.
        corvane::dataset::Cursor* watcher = nullptr;
        QString fileName; // full path
        bool loaded = false; // loaded from its file in this run: only then is it written back
        bool changed = false; // holds changes not yet written
    };

    // Marks as changed the datasets whose watchers saw a change while a bulk
    // operation held their notices back.
    void takeHeldBackChanges();
    void loadRequired(DataSetId id, const QString& bareName);
    void checkDefinedFields(DataSetId id);
    void attachCursors(DataSetId id);
    // Starts reading the dataset's file on a worker thread, once.
    void startBackgroundRead(DataSetId id);
    // Takes over the table read in the background, if a read is pending, and
    // runs what follows its opening (cdsSentMessageAfterOpen, the contact-file
    // upgrade). A failed read is raised when `raiseError`, else reported
    // through LoadFailed and kept for the first use; either way the dataset
    // stays closed and unwritten.
    void finishBackgroundRead(DataSetId id, bool raiseError);
    void finishBackgroundReads();
    // Settles the read and raises its error, if any and not yet raised.
    void raiseReadError(DataSetId id);
    void tableChanged(DataSetId id);
    void scheduleSave();
    void saveFromEventLoop();
    void saveDataSet(DataSetId id);

    QString m_programDir;
    QString m_programFile;
    std::array<DataSet, DataSetCount> m_datasets;
    TCountryCodeSource* m_countryCodeSource = nullptr;
    int m_nextSentMessageId = 1;
    int m_sentMessageIdField = -1; // position of SentMessageID in the log, taken on opening
    bool m_loading = false;
    int m_bulkDepth = 0;
    QTimer m_saveTimer;

    std::unique_ptr<corvane::rpc::HttpChannel> m_channel;
    std::unique_ptr<corvane::rpc::BinMessage> m_message;
    std::unique_ptr<TRORemoteService> m_remoteServiceLogin;
    std::shared_ptr<ISessionService> m_sessionService;

    // The reads of Contact.cds and SentMessage.cds on worker threads.
    struct BackgroundRead
    {
        bool wanted = false; // to be read and handed over (set by DataModuleCreate)
        std::future<std::shared_ptr<corvane::dataset::Table>> table; // valid while not yet taken over
        // The error of a failed read reported through LoadFailed, to be raised at the first use.
        QString error;
    };
    std::array<BackgroundRead, DataSetCount> m_reads;
};
