/*
 * Tracks batches whose outcome the service has not confirmed. BatchGoingOut writes a note with a
 * batch's message identities and delivery time to a JSON journal file, and BatchSettled removes
 * it. BatchUnconfirmed keeps an in-memory copy of the batch and marks its log records not
 * confirmed. Resolve sends those copies again, then uses the service's status reports to settle
 * notes left by earlier runs and log records never noted. Each batch of log changes is followed by
 * the makeDurable callback when one was given.
 */
#include "client/send/SendRecovery.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "platform/Exception.h"
#include "platform/rpc/RpcErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

#include <unistd.h>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace corvane::send {

namespace {

// Reports from the service per settling, at most: enough for any backlog,
// and an end even for a service that keeps answering.
constexpr int kMaxStatusCalls = 1000;

// Must be called inside a catch handler: the bare throw rethrows the exception being handled to
// turn it into text, and outside a handler it would call std::terminate.
QString errorText()
{
    try {
        throw;
    } catch (const corvane::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TTextMsgList", "An unexpected error occurred.");
    }
}

// The longest run of identities a note holds as one [first, last] pair; a
// damaged note can then not make a batch of billions.
constexpr qint64 kMaxRun = 1000000;

// Null entries are skipped; the order is the batch's own, which removeNote's whole-list comparison
// depends on.
QList<int> idsOf(const TMsgBatch& batch)
{
    QList<int> ids;
    const TMsgArray& messages = batch.MsgArray();
    ids.reserve(messages.Count());
    for (int i = 0; i < messages.Count(); ++i) {
        if (const TMsg* msg = messages[i])
            ids.append(msg->ID);
    }
    return ids;
}

// A status the service gave (not one of the client's own).
bool isServiceStatus(const QString& status)
{
    return !status.isEmpty() && status != QLatin1String(StatusNotConfirmed)
        && status != QLatin1String(StatusNotSent);
}

class JournalError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

} // namespace

// Also only for use inside a catch handler. True means the request may have reached the service,
// so the batch may be stored there. False means the code treats it as not stored, because it never
// arrived or the service refused it. Any other exception also counts as not stored.
bool OutcomeUnknown()
{
    using Kind = corvane::rpc::TransportError::Kind;
    try {
        throw;
    } catch (const corvane::rpc::TransportError& e) {
        switch (e.kind()) {
        case Kind::HostNotFound:
        case Kind::Refused:
        case Kind::Tls:
        case Kind::Busy:
            return false; // the request never reached the service
        default:
            return true;
        }
    } catch (const corvane::rpc::RemoteException&) {
        return false; // the service answered: it refused the batch
    } catch (const corvane::rpc::RpcError&) {
        return true; // a reply that could not be read: the service did act
    } catch (...) {
        return false;
    }
}

TSendRecovery::TSendRecovery(QString journalFile, StoreGetter store, std::function<void()> makeDurable)
    : m_journalFile(std::move(journalFile))
    , m_store(std::move(store))
    , m_makeDurable(std::move(makeDurable))
{
}

TSendRecovery::~TSendRecovery() = default;

Cursor* TSendRecovery::store() const
{
    // Null without a getter or when the getter gives none; each log writer then does nothing.
    return m_store ? m_store() : nullptr;
}

QList<TSendRecovery::Note> TSendRecovery::readJournal() const
{
    QList<Note> notes;
    // No journal file set, a missing file or one that cannot be opened all read as no notes. Text
    // that is not JSON yields no batches either, since the null document's object is empty.
    if (m_journalFile.isEmpty())
        return notes;
    QFile file(m_journalFile);
    if (!file.open(QIODevice::ReadOnly))
        return notes;
    const QJsonArray batches = QJsonDocument::fromJson(file.readAll()).object().value(u"batches"_s).toArray();
    for (const QJsonValue& value : batches) {
        const QJsonObject object = value.toObject();
        Note note;
        note.delivTimeUtc = QDateTime::fromString(object.value(u"delivTime"_s).toString(), Qt::ISODateWithMs);
        // Runs of consecutive identities as [first, last]; notes written
        // before runs were used list every identity.
        for (const QJsonValue& run : object.value(u"runs"_s).toArray()) {
            const QJsonArray bounds = run.toArray();
            const int first = bounds.at(0).toInt();
            // A run with a single bound ends at its first identity. The kMaxRun cap matches the
            // one writeJournal puts on each run, so a written run is expanded whole.
            const int last = bounds.at(1).toInt(first);
            for (qint64 id = first; id <= last && id - first < kMaxRun; ++id)
                note.ids.append(int(id));
        }
        for (const QJsonValue& id : object.value(u"ids"_s).toArray())
            note.ids.append(id.toInt());
        if (!note.ids.isEmpty())
            notes.append(note);
    }
    return notes;
}

void TSendRecovery::writeJournal(const QList<Note>& notes) const
{
    if (m_journalFile.isEmpty())
        return;
    // An empty list removes the file instead of writing an empty one; a file that cannot be
    // removed throws JournalError.
    if (notes.isEmpty()) {
        if (QFileInfo::exists(m_journalFile) && !QFile::remove(m_journalFile))
            throw JournalError(QCoreApplication::translate("TTextMsgList", "Could not write the file %1.")
                                   .arg(QFileInfo(m_journalFile).fileName()));
        return;
    }
    QJsonArray batches;
    for (const Note& note : notes) {
        // A batch's identities are counted up one by one: a few runs say them all.
        QJsonArray runs;
        // Consecutive identities collapse into one pair: 7, 8, 9, 12 is written as [7,9] and
        // [12,12].
        for (qsizetype i = 0; i < note.ids.size();) {
            qsizetype j = i + 1;
            while (j < note.ids.size() && qint64(note.ids[j]) == qint64(note.ids[j - 1]) + 1 && j - i < kMaxRun)
                ++j;
            runs.append(QJsonArray { note.ids[i], note.ids[j - 1] });
            i = j;
        }
        batches.append(QJsonObject {
            { u"delivTime"_s, note.delivTimeUtc.toUTC().toString(Qt::ISODateWithMs) },
            { u"runs"_s, runs },
        });
    }
    // Written whole beside the old file, flushed, then put in its place.
    QSaveFile file(m_journalFile);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(QJsonDocument(QJsonObject { { u"batches"_s, batches } }).toJson(QJsonDocument::Compact)) >= 0;
    // fsync pushes the temporary file's data to disk before commit puts it over the old journal,
    // so the journal on disk is either the old file or the new one.
    ok = ok && file.flush() && ::fsync(file.handle()) == 0;
    ok = ok && file.commit();
    if (!ok)
        throw JournalError(QCoreApplication::translate("TTextMsgList", "Could not write the file %1: %2")
                               .arg(QFileInfo(m_journalFile).fileName(), file.errorString()));
}

void TSendRecovery::removeNote(const QList<int>& ids)
{
    if (m_journalFile.isEmpty() || ids.isEmpty())
        return;
    QList<Note> notes = readJournal();
    // Only a note with exactly the same identities in the same order is removed; when none
    // matches, the file is not rewritten.
    const auto removed = notes.removeIf([&ids](const Note& note) { return note.ids == ids; });
    if (removed > 0)
        writeJournal(notes);
}

void TSendRecovery::BatchGoingOut(const TMsgBatch& batch)
{
    if (m_journalFile.isEmpty())
        return;
    QList<Note> notes = readJournal();
    // The whole journal is read, extended and rewritten. The note keeps no batch copy, so notes
    // left by earlier runs can only be settled from the service's reports.
    notes.append(Note { idsOf(batch), batch.DelivTime, nullptr });
    writeJournal(notes);
}

void TSendRecovery::BatchSettled(const TMsgBatch& batch)
{
    removeNote(idsOf(batch));
}

void TSendRecovery::BatchUnconfirmed(const TMsgBatch& batch)
{
    // The copy lets resendThisRun send the batch again exactly as it was. The journal note from
    // BatchGoingOut stays until the batch is settled.
    auto copy = std::make_shared<TMsgBatch>();
    copy->Assign(batch);
    const QList<int> ids = idsOf(batch);
    m_unconfirmed.append(Note { ids, batch.DelivTime, copy });
    setStatus(ids, QString::fromLatin1(StatusNotConfirmed));
    if (m_makeDurable)
        m_makeDurable();
}

int TSendRecovery::UnconfirmedCount() const
{
    int count = 0;
    for (const Note& note : m_unconfirmed)
        count += int(note.ids.size());
    return count;
}

void TSendRecovery::setStatus(const QList<int>& ids, const QString& status)
{
    Cursor* log = store();
    if (!log)
        return;
    const int msgStatus = log->fieldByName(u"MsgStatus"_s).index();
    for (int id : ids) {
        if (log->findKey({ id })) {
            log->field(msgStatus).setAsString(status);
            log->post();
        }
    }
}

void TSendRecovery::stampSent(const QList<int>& ids, const QDateTime& delivTimeUtc)
{
    Cursor* log = store();
    if (!log)
        return;
    const int dtSent = log->fieldByName(u"DTSent"_s).index();
    for (int id : ids) {
        if (log->findKey({ id })) {
            log->field(dtSent).setAsDateTime(delivTimeUtc);
            log->post();
        }
    }
}

TSendRecovery::Outcome TSendRecovery::Resolve(ISessionService& session, bool earlierRuns)
{
    Outcome outcome;
    resendThisRun(session, outcome);
    // Earlier runs are settled only when resending this run's batches left no error. A refused
    // batch also sets the error, so a refusal puts off earlier runs too.
    if (earlierRuns && outcome.error.isEmpty())
        settleEarlierRuns(session, outcome);
    return outcome;
}

void TSendRecovery::resendThisRun(ISessionService& session, Outcome& outcome)
{
    // The oldest batch is always tried first and removed only once its outcome is known, so an
    // early return leaves it, and every batch after it, for the next call.
    while (!m_unconfirmed.isEmpty()) {
        const Note note = m_unconfirmed.first();
        QString serverMsg;
        int credit = 0;
        try {
            credit = session.SendMsgs(note.batch.get(), serverMsg);
        } catch (...) {
            // Without a session the service answers nothing about the batch;
            // a later start settles it from the service's reports.
            bool noSession = false;
            try {
                throw;
            } catch (const ENoClickatellSessionID&) {
                noSession = true;
            } catch (...) {
            }
            // A missing session, or a failure after which the service may have stored the batch,
            // stops the loop: every batch still held, this one included, is counted unknown.
            if (noSession || OutcomeUnknown()) {
                outcome.unknown = UnconfirmedCount();
                outcome.error = errorText();
                return;
            }
            // The service refused the batch: it never stored it.
            setStatus(note.ids, QString::fromLatin1(StatusNotSent));
            if (m_makeDurable)
                m_makeDurable();
            m_unconfirmed.removeFirst();
            removeNote(note.ids);
            outcome.notSent += int(note.ids.size());
            if (outcome.error.isEmpty())
                outcome.error = errorText();
            continue;
        }
        // Stored now, or answered as stored before: sent, and its first status
        // comes from the service.
        stampSent(note.ids, note.delivTimeUtc);
        setStatus(note.ids, QString());
        if (m_makeDurable)
            m_makeDurable();
        m_unconfirmed.removeFirst();
        removeNote(note.ids);
        outcome.sent += int(note.ids.size());
        // Credit and server message are those of the last batch sent; earlier values are
        // overwritten.
        outcome.credit = credit;
        if (!serverMsg.isEmpty())
            outcome.serverMsg = serverMsg;
    }
}

void TSendRecovery::settleEarlierRuns(ISessionService& session, Outcome& outcome)
{
    Cursor* log = store();
    if (!log)
        return;
    // This run's own batches are not settled here.
    QSet<int> ownIds;
    for (const Note& note : m_unconfirmed)
        for (int id : note.ids)
            ownIds.insert(id);
    QList<Note> earlier;
    QList<Note> kept;
    // A note whose first identity belongs to a batch still held is this run's and is kept; all
    // other notes came from earlier runs.
    for (const Note& note : readJournal()) {
        if (!note.ids.isEmpty() && ownIds.contains(note.ids.first()))
            kept.append(note);
        else
            earlier.append(note);
    }
    QSet<int> noted;
    for (const Note& note : earlier)
        for (int id : note.ids)
            noted.insert(id);

    // Records without a delivery time and without a status of the service.
    const int idField = log->fieldByName(u"SentMessageID"_s).index();
    const int dtSentField = log->fieldByName(u"DTSent"_s).index();
    const int statusField = log->fieldByName(u"MsgStatus"_s).index();
    QList<int> unnoted;
    {
        Cursor scan(log->table());
        for (scan.first(); !scan.eof(); scan.next()) {
            const int id = scan.field(idField).asInteger();
            const QString status = scan.field(statusField).asString();
            if (scan.field(dtSentField).isNull() && (status.isEmpty() || status == QLatin1String(StatusNotConfirmed))
                && !ownIds.contains(id) && !noted.contains(id))
                unnoted.append(id);
        }
    }
    // With nothing to settle, the service is not asked and the journal is left as it is.
    if (earlier.isEmpty() && unnoted.isEmpty())
        return;

    // What the service stored shows in its reports; collect them all.
    try {
        // Asks until a call returns no updates, at most kMaxStatusCalls times. Each update found
        // in the log is written to its record, keeping only the first three characters of the
        // status.
        for (int call = 0; call < kMaxStatusCalls; ++call) {
            const std::unique_ptr<TStatusUpdateArray> updates = session.CheckForStatusUpdates();
            if (!updates || updates->Count() == 0)
                break;
            for (int i = 0; i < updates->Count(); ++i) {
                const TStatusUpdate* update = (*updates)[i];
                if (update && log->findKey({ update->ID })) {
                    log->field(statusField).setAsString(update->Status.left(3));
                    log->post();
                }
            }
            if (m_makeDurable)
                m_makeDurable();
        }
    } catch (...) {
        // A failed report counts every earlier and unnoted message as unknown and leaves the
        // journal untouched, so a later call can try again; updates already written stay in the
        // log.
        outcome.unknown += int(unnoted.size());
        for (const Note& note : earlier)
            outcome.unknown += int(note.ids.size());
        outcome.error = errorText();
        return;
    }

    // findKey also moves the log cursor to the record, so the field writes after each call go to
    // that message. A record no longer in the log is skipped and counted nowhere.
    const auto statusOf = [&](int id) -> std::optional<QString> {
        if (!log->findKey({ id }))
            return std::nullopt;
        return log->field(statusField).asString();
    };
    for (const Note& note : earlier) {
        for (int id : note.ids) {
            const std::optional<QString> status = statusOf(id);
            if (!status)
                continue;
            if (isServiceStatus(*status)) {
                // Only a missing DTSent is filled in, with the note's delivery time; one already
                // set is kept.
                if (log->field(dtSentField).isNull()) {
                    log->field(dtSentField).setAsDateTime(note.delivTimeUtc);
                    log->post();
                }
                ++outcome.sent;
            } else {
                // With every report read and no service status, the message is treated as not
                // stored.
                log->field(statusField).setAsString(QString::fromLatin1(StatusNotSent));
                log->post();
                ++outcome.notSent;
            }
        }
    }
    for (int id : unnoted) {
        const std::optional<QString> status = statusOf(id);
        if (!status)
            continue;
        if (isServiceStatus(*status)) {
            ++outcome.sent; // its delivery time was never noted
        } else {
            log->field(statusField).setAsString(QString::fromLatin1(StatusNotSent));
            log->post();
            ++outcome.notSent;
        }
    }
    if (m_makeDurable)
        m_makeDurable();
    // Only this run's notes are written back; every earlier note has now been settled and is
    // dropped.
    writeJournal(kept);
}

} // namespace corvane::send
