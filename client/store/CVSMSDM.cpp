#include "client/store/CVSMSDM.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "client/store/DataFiles.h"
#include "platform/dataset/Field.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/HttpChannel.h"
#include "platform/system/ProgramVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <optional>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::FieldDef;
using corvane::dataset::FieldType;
using corvane::dataset::Table;

namespace {
Q_LOGGING_CATEGORY(lcStore, "corvane.store")

// A background read gives way to the user-interface thread where both want
// the processor, so that the windows of the start come up as quickly as with
// small files. Best effort: the read goes on at normal priority if refused.
void lowerThreadPriority()
{
#ifdef Q_OS_LINUX
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
}
// Posted to the module by a background read when it ends.
class DataSetReadEvent : public QEvent
{
public:
    DataSetReadEvent(QEvent::Type type, bool ok)
        : QEvent(type)
        , ok(ok)
    {
    }
    const bool ok;
};

// The orders the windows open on, made by the worker that reads the file
// while nothing else uses the table: the index stays with the table for the
// cursors that ask for the same order later. A field the file lacks has no
// order made (the window's own request then reports it).
void prepareOrders(const std::shared_ptr<Table>& table, std::initializer_list<std::pair<QString, bool>> orders)
{
    Cursor cursor(table);
    for (const auto& [fieldNames, caseInsensitive] : orders) {
        try {
            cursor.setIndexFieldNames(fieldNames, caseInsensitive);
        } catch (const corvane::dataset::DataSetError&) {
        }
    }
}

// The hash by which records are found by their identity (a status update, a
// send, a membership), made by the worker as well: made at the first look-up
// on the user-interface thread, a million-record log's would hold it up for a
// tenth of a second.
void prepareKeyLookups(const std::shared_ptr<Table>& table, const QString& keyField)
{
    Cursor cursor(table);
    try {
        cursor.setIndexFieldNames(keyField);
        (void)cursor.findKey({ 0 }); // the first look-up by the key makes its hash
    } catch (const corvane::dataset::DataSetError&) {
    }
}
} // namespace

QEvent::Type TDM::SentMessagesReadEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QEvent::Type TDM::ContactsReadEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool TDM::event(QEvent* e)
{
    const bool contacts = e->type() == ContactsReadEventType();
    if (contacts || e->type() == SentMessagesReadEventType()) {
        // A read that failed is reported now (LoadFailed) and raised again at
        // the first use, as documented.
        finishBackgroundRead(contacts ? Contact : SentMessage, false);
        return true;
    }
    return QObject::event(e);
}

ENoDataFile ENoDataFile::forFile(const QString& fileName)
{
    return ENoDataFile(
        QCoreApplication::translate("TDM", "Could not find the data file %1. Cannot open form.")
            .arg(fileName));
}

TDM::TDM(const QString& programDir, QObject* parent)
    : QObject(parent)
    , m_channel(std::make_unique<corvane::rpc::HttpChannel>())
    , m_message(std::make_unique<corvane::rpc::BinMessage>())
    , m_remoteServiceLogin(std::make_unique<TRORemoteService>(
          QString::fromLatin1(CVSMSLibrary::LoginServiceName), m_message.get(), m_channel.get()))
{
    setObjectName(u"DM"_s);

    // Step 1: the program folder, with a trailing separator.
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    m_programDir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    if (!m_programDir.endsWith(u'/'))
        m_programDir += u'/';

    // Step 2 happens here too: every dataset gets its file name. The tables
    // start closed; the country table starts as an empty table with its two
    // fields before its file is loaded.
    static const char* const names[DataSetCount]
        = { "Group.cds", "Contact.cds", "ContactGroup.cds", "SentMessage.cds", "CountryCode.cds" };
    static const char* const objectNames[DataSetCount]
        = { "cdsGroup", "cdsContact", "cdsContactGroup", "cdsSentMessage", "cdsCountryCode" };
    for (int id = 0; id < DataSetCount; ++id) {
        DataSet& ds = m_datasets[id];
        ds.fileName = m_programDir + QLatin1String(names[id]);
        ds.table = id == CountryCode ? std::make_shared<Table>(CountryCodeDataFile().fields)
                                     : std::make_shared<Table>();
        attachCursors(DataSetId(id));
        ds.cursor->setObjectName(QLatin1String(objectNames[id]));
    }

    m_countryCodeSource = new TCountryCodeSource(cdsCountryCode(), this);
    m_countryCodeSource->setObjectName(u"DSCountryCode"_s);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, &TDM::saveFromEventLoop);
}

TDM::~TDM()
{
    m_saveTimer.stop();
    try {
        DataModuleDestroy();
    } catch (const std::exception& e) {
        // Already reported through SaveFailed; nothing more can be done at the end.
        qCWarning(lcStore) << e.what();
    }
    // The cursors go with the module's children; nothing may report to it any more.
    for (DataSet& ds : m_datasets) {
        if (ds.watcher)
            disconnect(ds.watcher, nullptr, this, nullptr);
    }
}

// The module's cursor and change watcher on the dataset's current table.
void TDM::attachCursors(DataSetId id)
{
    DataSet& ds = m_datasets[id];
    ds.cursor = new Cursor(ds.table, this);
    if (id != CountryCode) {
        ds.watcher = new Cursor(ds.table, this);
        connect(ds.watcher, &Cursor::dataChanged, this, [this, id] { tableChanged(id); });
    }
    if (id == SentMessage)
        ds.cursor->setNewRecordHook([this](Cursor& dataSet) { cdsSentMessageNewRecord(dataSet); });
}

void TDM::loadRequired(DataSetId id, const QString& bareName)
{
    DataSet& ds = m_datasets[id];
    if (!QFileInfo::exists(ds.fileName))
        throw ENoDataFile::forFile(bareName);
    ds.table->loadFromFile(ds.fileName);
    if (id == ContactGroup)
        checkDefinedFields(id);
    ds.table->setJournaled(true);
    ds.loaded = true;
    ds.changed = false;
}

// The membership dataset defines its three integer fields itself: a file
// without one of them, or with another type in its place, is refused like a
// damaged file, and the dataset stays closed.
void TDM::checkDefinedFields(DataSetId id)
{
    DataSet& ds = m_datasets[id];
    const std::optional<TDataFileLayout> layout = DataFileLayout(QFileInfo(ds.fileName).fileName());
    if (!layout)
        return;
    for (const FieldDef& def : layout->fields) {
        const int index = ds.table->fieldIndex(def.name);
        QString reason;
        if (index < 0) {
            reason = u"the field '%1' is missing"_s.arg(def.name);
        } else {
            const FieldDef found = ds.table->fieldDefs().at(index);
            if (found.type != def.type)
                reason = u"the field '%1' is not an integer field"_s.arg(def.name);
        }
        if (!reason.isEmpty()) {
            ds.table->close();
            throw corvane::dataset::LoadError(u"Cannot load \"%1\": %2"_s.arg(QDir::toNativeSeparators(ds.fileName), reason));
        }
    }
}

void TDM::DataModuleCreate()
{
    // A read still running from an earlier creation is settled first.
    finishBackgroundReads();
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });

    // Steps 3 to 6: the four files the client requires.
    loadRequired(Group, u"Group.cds"_s);
    // Step 4: the contact file must exist; its records are read in the
    // background from now on, while the windows of the start are made (see
    // cdsContact()); the upgrade of an old file follows the read.
    if (!QFileInfo::exists(m_datasets[Contact].fileName))
        throw ENoDataFile::forFile(u"Contact.cds"_s);
    m_reads[Contact].wanted = true;
    startBackgroundRead(Contact);
    loadRequired(ContactGroup, u"ContactGroup.cds"_s);
    // Step 6: the sent-message file must exist, but nothing before the login
    // needs its records, so it is read in the background once the event loop
    // runs (see cdsSentMessage()).
    if (!QFileInfo::exists(m_datasets[SentMessage].fileName))
        throw ENoDataFile::forFile(u"SentMessage.cds"_s);
    m_reads[SentMessage].wanted = true;
    QTimer::singleShot(0, this, [this] { startBackgroundRead(SentMessage); });

    // Step 7: the country file, written from the built-in table when missing.
    DataSet& countries = m_datasets[CountryCode];
    if (!QFileInfo::exists(countries.fileName))
        CreateCountryCodeFile();
    countries.table->loadFromFile(countries.fileName);
    countries.loaded = true;

    // Step 8 (change logging off) has nothing to do: the tables keep no change
    // log, and their files hold only the current records. Step 9 (open all
    // five) is done by loading: every cursor is open once its table is.
}

// --- Contacts and sent messages, read in the background ---------------------------------

// The worker parses into a table of its own that no cursor of the module
// watches yet, so it shares nothing with the user-interface thread (the
// dataset layer keeps no global state while reading); the table is handed
// over when first needed.
void TDM::startBackgroundRead(DataSetId id)
{
    BackgroundRead& read = m_reads[id];
    if (!read.wanted || read.table.valid())
        return;
    const QString fileName = m_datasets[id].fileName;
    const QEvent::Type done = id == Contact ? ContactsReadEventType() : SentMessagesReadEventType();
    read.table = std::async(std::launch::async, [this, id, fileName, done] {
        lowerThreadPriority();
        auto table = std::make_shared<Table>();
        try {
            table->loadFromFile(fileName);
        } catch (...) {
            QCoreApplication::postEvent(this, new DataSetReadEvent(done, false));
            throw;
        }
        const QString key = id == Contact ? u"ContactID"_s : u"SentMessageID"_s;
        if (id == Contact)
            prepareOrders(table, { { key, false }, { u"Surname"_s, true } });
        else
            prepareOrders(table, { { key, false } });
        prepareKeyLookups(table, key);
        // The module waits for this read before it goes, so it is still there.
        QCoreApplication::postEvent(this, new DataSetReadEvent(done, true));
        return table;
    });
}

void TDM::finishBackgroundRead(DataSetId id, bool raiseError)
{
    BackgroundRead& read = m_reads[id];
    if (!read.wanted)
        return;
    startBackgroundRead(id);
    read.wanted = false;
    std::shared_ptr<Table> table;
    try {
        table = read.table.get(); // leaves the future empty: the error is raised once
    } catch (const corvane::dataset::LoadError& e) {
        // The dataset stays closed and is never written back, so the damaged
        // file is left as it is.
        if (raiseError)
            throw;
        qCWarning(lcStore) << e.what();
        read.error = e.message();
        Q_EMIT LoadFailed(read.error);
        return;
    } catch (const std::exception& e) {
        if (raiseError)
            throw;
        qCWarning(lcStore) << e.what();
        read.error = QString::fromUtf8(e.what());
        Q_EMIT LoadFailed(read.error);
        return;
    }

    {
        m_loading = true;
        const auto done = qScopeGuard([this] { m_loading = false; });
        DataSet& ds = m_datasets[id];
        // The cursors on the closed table made at construction give way to ones on
        // the loaded table; they stay owned by the module until it goes, so a
        // pointer taken before the load still points at a (closed) cursor.
        const QString name = ds.cursor->objectName();
        ds.cursor->setObjectName(QString());
        disconnect(ds.watcher, nullptr, this, nullptr);
        ds.table = std::move(table);
        ds.table->setJournaled(true);
        attachCursors(id);
        ds.cursor->setObjectName(name);
        ds.loaded = true;
        ds.changed = false;
        if (id == SentMessage)
            cdsSentMessageAfterOpen(*ds.cursor);
        try {
            if (id == Contact && ds.cursor->fieldIndex(u"Country"_s) < 0)
                UpgradeContactFile();
        } catch (const std::exception& e) {
            // The contacts stay loaded as they were read; the file is rewritten at the next start.
            if (raiseError)
                throw;
            qCWarning(lcStore) << e.what();
            return;
        }
    }
    if (id == Contact)
        Q_EMIT ContactsLoaded();
}

void TDM::finishBackgroundReads()
{
    finishBackgroundRead(Contact, false);
    finishBackgroundRead(SentMessage, false);
}

Cursor* TDM::cdsContact() const
{
    // The module itself is never const; only the hand-over of the read changes it.
    const_cast<TDM*>(this)->raiseReadError(Contact);
    return m_datasets[Contact].cursor;
}

void TDM::raiseReadError(DataSetId id)
{
    finishBackgroundRead(id, true);
    // A failed read already reported when it ended is raised at the first use too.
    if (!m_reads[id].error.isEmpty()) {
        const QString message = std::exchange(m_reads[id].error, QString());
        throw corvane::dataset::LoadError(message);
    }
}

Cursor* TDM::cdsSentMessage() const
{
    // The module itself is never const; only the hand-over of the read changes it.
    const_cast<TDM*>(this)->raiseReadError(SentMessage);
    return m_datasets[SentMessage].cursor;
}

int TDM::NextSentMessageID() const
{
    const_cast<TDM*>(this)->raiseReadError(SentMessage);
    return m_nextSentMessageId;
}

void TDM::UpgradeContactFile()
{
    DataSet& contacts = m_datasets[Contact];
    QList<FieldDef> fields;
    for (const FieldDef& def : contacts.table->fieldDefs()) {
        if (def.kind == corvane::dataset::FieldKind::Data)
            fields.append(def);
    }
    fields.append(FieldDef(u"Country"_s, FieldType::String, 6));

    // Every contact is copied with all the values it has; Country stays empty.
    auto upgraded = std::make_shared<Table>(fields);
    {
        Cursor source(contacts.table);
        Cursor target(upgraded);
        const int sourceFields = source.fieldCount();
        for (source.first(); !source.eof(); source.next()) {
            target.append();
            for (int i = 0; i < sourceFields; ++i) {
                const corvane::dataset::Field from = source.field(i);
                if (!from.isNull())
                    target.fieldByName(from.fieldName()).setValue(from.value());
            }
            target.post();
        }
    }
    // The new file replaces the old one only once it is complete.
    upgraded->saveToFile(contacts.fileName);
    contacts.table->loadFromFile(contacts.fileName);
    contacts.table->setJournaled(true);
    contacts.changed = false;
}

void TDM::CreateCountryCodeFile()
{
    auto table = std::make_shared<Table>(CountryCodeDataFile().fields);
    {
        Cursor dataSet(table);
        FillCountryCodes(dataSet);
    }
    table->saveToFile(m_datasets[CountryCode].fileName);
}

void TDM::cdsSentMessageAfterOpen(Cursor& dataSet)
{
    dataSet.setIndexFieldNames(u"SentMessageID"_s);
    dataSet.last();
    m_sentMessageIdField = dataSet.fieldByName(u"SentMessageID"_s).index();
    m_nextSentMessageId = dataSet.isEmpty() ? 1 : dataSet.field(m_sentMessageIdField).asInteger() + 1;
}

void TDM::cdsSentMessageNewRecord(Cursor& dataSet)
{
    // The position is taken when the log is opened: a batch adds thousands of records.
    if (m_sentMessageIdField >= 0 && m_sentMessageIdField < dataSet.fieldCount())
        dataSet.field(m_sentMessageIdField).setAsInteger(m_nextSentMessageId);
    else
        dataSet.fieldByName(u"SentMessageID"_s).setAsInteger(m_nextSentMessageId);
    ++m_nextSentMessageId;
}

void TDM::DataModuleDestroy()
{
    m_saveTimer.stop();
    // A contact or sent-message file that could not be read was never loaded
    // and is not written; its error was (or is now only) logged.
    finishBackgroundReads();
    for (BackgroundRead& read : m_reads)
        read.error.clear();
    std::optional<corvane::dataset::SaveError> firstError;
    for (DataSetId id : { Contact, Group, ContactGroup, SentMessage }) {
        if (!m_datasets[id].loaded)
            continue;
        try {
            DataSet& ds = m_datasets[id];
            ds.table->saveToFile(ds.fileName);
            ds.changed = false;
            Q_EMIT Saved(ds.fileName);
        } catch (const corvane::dataset::SaveError& e) {
            Q_EMIT SaveFailed(e.message());
            if (!firstError)
                firstError = e;
        }
    }
    if (firstError)
        throw *firstError;
}

// --- Saving ------------------------------------------------------------------------------

void TDM::tableChanged(DataSetId id)
{
    DataSet& ds = m_datasets[id];
    if (m_loading || !ds.loaded || !ds.table->isActive())
        return;
    ds.changed = true;
    scheduleSave();
}

void TDM::scheduleSave()
{
    if (m_bulkDepth == 0 && !m_saveTimer.isActive())
        m_saveTimer.start();
}

void TDM::saveDataSet(DataSetId id)
{
    DataSet& ds = m_datasets[id];
    // Only the changes are appended to the dataset's journal; the file itself
    // is rewritten at the end (and in the background when the journal grows).
    ds.table->flushJournal();
    ds.changed = false;
    Q_EMIT Saved(ds.fileName);
}

void TDM::SaveChanges()
{
    // Inside a bulk operation the changes so far are made durable too.
    takeHeldBackChanges();
    m_saveTimer.stop();
    std::optional<corvane::dataset::SaveError> firstError;
    for (DataSetId id : { Contact, Group, ContactGroup, SentMessage }) {
        const DataSet& ds = m_datasets[id];
        if (!ds.changed || !ds.loaded || !ds.table->isActive())
            continue;
        try {
            saveDataSet(id);
        } catch (const corvane::dataset::SaveError& e) {
            if (!firstError)
                firstError = e;
        }
    }
    if (firstError)
        throw *firstError;
}

void TDM::saveFromEventLoop()
{
    if (m_bulkDepth > 0)
        return;
    try {
        SaveChanges();
    } catch (const corvane::dataset::SaveError& e) {
        qCWarning(lcStore) << e.what();
        Q_EMIT SaveFailed(e.message());
    }
}

bool TDM::HasUnsavedChanges() const
{
    for (const DataSet& ds : m_datasets) {
        if (ds.changed)
            return true;
    }
    return false;
}

void TDM::BeginUpdate()
{
    // The change watchers hold their notices back: a bulk operation marks its
    // datasets as changed once, at its end, instead of once per record.
    if (m_bulkDepth++ == 0) {
        for (DataSet& ds : m_datasets) {
            if (ds.watcher)
                ds.watcher->disableControls();
        }
    }
}

void TDM::takeHeldBackChanges()
{
    // A watcher resumed tells whether its table changed while it was held back.
    for (DataSet& ds : m_datasets) {
        if (ds.watcher && ds.watcher->controlsDisabled()) {
            ds.watcher->enableControls();
            if (m_bulkDepth > 0)
                ds.watcher->disableControls();
        }
    }
}

void TDM::EndUpdate()
{
    if (m_bulkDepth == 0)
        return;
    if (--m_bulkDepth > 0)
        return;
    takeHeldBackChanges();
    if (HasUnsavedChanges())
        saveFromEventLoop();
}

// --- Program version ---------------------------------------------------------------------

QString TDM::ProgramFile() const
{
    return m_programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_programFile;
}

void TDM::GetBuildInfo(int& major, int& minor, int& release, int& build) const
{
    const std::optional<corvane::sys::FileVersion> version = corvane::sys::readProgramVersion(ProgramFile());
    if (!version)
        return;
    major = version->major;
    minor = version->minor;
    release = version->release;
    build = version->build;
}

// --- Remote services ---------------------------------------------------------------------

void TDM::SetServiceEndpoint(const QUrl& url)
{
    m_channel->setTargetUrl(url);
}

std::shared_ptr<ISessionService> TDM::GetSessionService()
{
    if (!m_sessionService)
        m_sessionService = CoSessionService::Create(*m_message, *m_channel);
    return m_sessionService;
}
