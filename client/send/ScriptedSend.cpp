/*
 * Runs a send that a script asks for with the same checks the client makes, and answers requests
 * that reach a running client over a named channel. Send checks the text, recipients and time
 * first. It then turns typed numbers, groups and contact names into recipient messages and judges
 * every message, and the credit, with BuildSendPreview. Only after all of that does it build and
 * send the batch through TTextMsgList. Any exception in Send becomes an exit code through
 * ScriptedExitForCurrentException. HandleScriptedRequest decodes a JSON request whose op is "send"
 * or "status", and builds the lock and channel names from a hash of the canonical program folder.
 */
#include "client/send/ScriptedSend.h"

#include "client/compose/MsgRules.h"
#include "client/send/LogDurability.h"
#include "client/send/SendPreview.h"
#include "client/send/TextMsgList.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/status/StatusTexts.h"
#include "client/store/CVSMSDM.h"
#include "client/store/PhoneNumber.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/Exception.h"
#include "platform/dataset/Cursor.h"
#include "platform/rpc/RpcErrors.h"
#include "platform/system/SettingsAccess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <memory>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

// Uses the "TScriptedSender" context, so these texts are translated with the class's own strings.
QString tr(const char* text)
{
    return QCoreApplication::translate("TScriptedSender", text);
}

// A missing or non-array value gives an empty list, and each non-string item becomes an empty
// string.
QStringList toStringList(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list.append(item.toString());
    return list;
}

// A refusal by one of the rules: exit code 1 with its reason.
struct Refusal
{
    int exitCode;
    QString message;
};

// Accepts only ASCII digits; empty text is not digits, so an empty sender never takes the
// dialling-code path.
bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// The keys written here are the wire names that FromJson reads back; the two must stay in step.
QJsonObject TScriptedSendRequest::ToJson() const
{
    return QJsonObject { { u"to"_s, QJsonArray::fromStringList(to) },
        { u"groups"_s, QJsonArray::fromStringList(groups) }, { u"contacts"_s, QJsonArray::fromStringList(contacts) },
        { u"text"_s, text }, { u"at"_s, at }, { u"from"_s, from }, { u"user"_s, user } };
}

// Missing keys give empty lists and strings, so a request without "at" is sent now and one without
// "from" takes the fallback sender.
TScriptedSendRequest TScriptedSendRequest::FromJson(const QJsonObject& json)
{
    TScriptedSendRequest r;
    r.to = toStringList(json.value(u"to"_s));
    r.groups = toStringList(json.value(u"groups"_s));
    r.contacts = toStringList(json.value(u"contacts"_s));
    r.text = json.value(u"text"_s).toString();
    r.at = json.value(u"at"_s).toString();
    r.from = json.value(u"from"_s).toString();
    r.user = json.value(u"user"_s).toString();
    return r;
}

QJsonObject TScriptedSendResult::ToJson() const
{
    QJsonArray idList;
    for (int id : ids)
        idList.append(id);
    QJsonObject json { { u"exitCode"_s, exitCode }, { u"message"_s, message }, { u"messages"_s, messages },
        { u"credits"_s, credits }, { u"ids"_s, idList } };
    // "credit" is written only when it is known (zero or more); FromJson reads a missing key back
    // as -1.
    if (credit >= 0)
        json.insert(u"credit"_s, credit);
    return json;
}

TScriptedSendResult TScriptedSendResult::FromJson(const QJsonObject& json)
{
    TScriptedSendResult r;
    // A missing exit code reads as seRefused, so a malformed answer is never taken for a sent
    // batch.
    r.exitCode = json.value(u"exitCode"_s).toInt(seRefused);
    r.message = json.value(u"message"_s).toString();
    r.messages = json.value(u"messages"_s).toInt();
    r.credits = json.value(u"credits"_s).toInt();
    r.credit = json.value(u"credit"_s).toInt(-1);
    for (const QJsonValue& id : json.value(u"ids"_s).toArray())
        r.ids.append(id.toInt());
    return r;
}

// Must be called inside a catch handler, because the bare throw rethrows the exception being
// handled; with none active, std::terminate is called. The handlers are tried in order, so a
// TransportError gives seUnreachable while every other exception, known or not, gives seRefused
// with the best text available.
int ScriptedExitForCurrentException(QString* message)
{
    try {
        throw;
    } catch (const corvane::rpc::TransportError& e) {
        *message = e.message();
        return seUnreachable;
    } catch (const corvane::Exception& e) {
        *message = e.message();
        return seRefused;
    } catch (const std::exception& e) {
        *message = QString::fromUtf8(e.what());
        return seRefused;
    } catch (...) {
        *message = QCoreApplication::translate("TScriptedSender", "An unexpected error occurred.");
        return seRefused;
    }
}

TScriptedSender::TScriptedSender(Host host)
    : m_host(std::move(host))
{
    // A host may supply its own clock; without one, the system's local time is used.
    if (!m_host.now)
        m_host.now = [] { return QDateTime::currentDateTime(); };
}

std::optional<QDateTime> TScriptedSender::ParseLocalTime(const QString& text)
{
    static const QRegularExpression shape(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"_s);
    // The pattern fixes the exact shape: four-digit year, two-digit fields and a single space,
    // with blanks allowed around the whole.
    if (!shape.match(text.trimmed()).hasMatch())
        return std::nullopt;
    const QDateTime local = QDateTime::fromString(text.trimmed(), u"yyyy-MM-dd HH:mm"_s);
    // A string of the right shape can still name no real time, such as month 13 or hour 25;
    // isValid rejects it.
    if (!local.isValid())
        return std::nullopt;
    return local;
}

QString TScriptedSender::sender(const QString& from) const
{
    // As the main window's sender boxes: a number with a leading 0 takes the
    // locale's dialling code; nothing given means the stored sender name,
    // else the installation's default.
    QString sender = from.trimmed();
    // Example: with localeCountryCode "27", the sender "0123" becomes "27123". A sender containing
    // letters is kept as typed.
    if (isDigits(sender) && sender.startsWith(u'0'))
        sender = m_host.localeCountryCode + sender.mid(1);
    if (sender.isEmpty() && m_host.settings)
        sender = m_host.settings->ReadSetting(u"Options"_s, u"FromName"_s).trimmed();
    if (sender.isEmpty())
        sender = m_host.defaultSender;
    return sender;
}

// Typed numbers come first, in request order, followed by the contacts from groups and names. Each
// contact appears once, at its first-seen position. The first problem throws, and Send maps the
// exception to seRefused. Contact texts are personalised only when the text is a template.
QList<TRecipientMsg> TScriptedSender::recipientMsgs(const TScriptedSendRequest& request)
{
    TDM& dm = *m_host.dm;
    QList<TRecipientMsg> msgs;
    // Typed numbers: an international one ("+" or "00") with its own code,
    // any other with the locale's; one that cannot be sent refuses the batch.
    const TPhoneNumberRules rules = TPhoneNumberRules::OfTable(dm.DSCountryCode());
    for (const QString& typed : request.to) {
        // Each "to" entry may itself hold a list of numbers separated by commas, semicolons or
        // line breaks.
        for (const QString& number : SplitNumbers(typed)) {
            const TPhoneNumber parsed = rules.Parse(number, m_host.localeCountryCode);
            if (!parsed.isValid())
                throw ENumberError(parsed.ErrorText());
            // The parsed country and cell number replace the typed form, so "+" and "00" prefixes
            // are already resolved.
            msgs.append(TRecipientMsg { QString(), parsed.Country, parsed.Cell, request.text, {} });
        }
    }

    QList<int> contactIds;
    const auto addContact = [&contactIds](int id) {
        if (!contactIds.contains(id))
            contactIds.append(id);
    };
    if (!request.groups.isEmpty()) {
        // The group tables are required only when groups are named.
        if (!dm.cdsGroup() || !dm.cdsContactGroup())
            throw corvane::Exception(tr("The groups of the address book could not be read."));
        Cursor groups(dm.cdsGroup()->table());
        Cursor members(dm.cdsContactGroup()->table());
        const int groupId = groups.fieldIndex(u"GroupID"_s);
        const int groupName = groups.fieldIndex(u"GroupName"_s);
        const int memberGroup = members.fieldIndex(u"GroupID"_s);
        const int memberContact = members.fieldIndex(u"ContactID"_s);
        for (const QString& name : request.groups) {
            int id = -1;
            // Names are compared trimmed and without regard to case; when two groups share a name,
            // the first one found wins.
            for (groups.first(); !groups.eof(); groups.next()) {
                if (groups.field(groupName).asString().trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
                    id = groups.field(groupId).asInteger();
                    break;
                }
            }
            if (id < 0)
                throw corvane::Exception(tr("There is no group named \"%1\".").arg(name));
            // Scans the whole membership table for each named group.
            for (members.first(); !members.eof(); members.next()) {
                if (members.field(memberGroup).asInteger() == id)
                    addContact(members.field(memberContact).asInteger());
            }
        }
    }
    // Checked before either use: named contacts need this table to be found, and group members
    // need it to build their messages.
    if (!dm.cdsContact() && (!request.contacts.isEmpty() || !contactIds.isEmpty()))
        throw corvane::Exception(tr("The contacts of the address book could not be read."));
    if (!request.contacts.isEmpty()) {
        Cursor contacts(dm.cdsContact()->table());
        const int id = contacts.fieldIndex(u"ContactID"_s);
        const int forename = contacts.fieldIndex(u"Forename"_s);
        const int surname = contacts.fieldIndex(u"Surname"_s);
        for (const QString& wanted : request.contacts) {
            // simplified collapses inner runs of blanks, so "Ann   Lee" matches the contact "Ann
            // Lee".
            const QString key = wanted.simplified();
            // The whole name first; one part of it only when that is unique.
            QList<int> whole, part;
            for (contacts.first(); !contacts.eof(); contacts.next()) {
                const QString f = contacts.field(forename).asString().simplified();
                const QString s = contacts.field(surname).asString().simplified();
                // The whole name is trimmed, so a contact with no forename and the surname "Lee"
                // matches "Lee" as a whole name.
                if (QString(f + u' ' + s).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                    whole.append(contacts.field(id).asInteger());
                else if (f.compare(key, Qt::CaseInsensitive) == 0 || s.compare(key, Qt::CaseInsensitive) == 0)
                    part.append(contacts.field(id).asInteger());
            }
            // Whole-name matches outrank part matches. With contacts "Ann Lee" and "Ann Moss",
            // "Ann" finds two part matches and is refused, while "Ann Lee" finds one whole match
            // and is accepted.
            const QList<int>& found = whole.isEmpty() ? part : whole;
            if (found.isEmpty())
                throw corvane::Exception(tr("There is no contact named \"%1\".").arg(wanted));
            if (found.size() > 1)
                throw corvane::Exception(
                    tr("\"%1\" names %2 contacts; give the whole name.").arg(wanted).arg(found.size()));
            addContact(found.first());
        }
    }
    if (!contactIds.isEmpty()) {
        Cursor contacts(dm.cdsContact()->table());
        // ContactRecipientMsgs looks contacts up by key, so the cursor must be indexed on
        // ContactID.
        contacts.setIndexFieldNames(u"ContactID"_s);
        msgs += ContactRecipientMsgs(contacts, contactIds, request.text, IsTemplate(request.text));
    }
    return msgs;
}

TScriptedSendResult TScriptedSender::Send(const TScriptedSendRequest& request)
{
    TScriptedSendResult result;
    // Returns a copy of the result with the code and message set; fields filled earlier, such as
    // the credit figures, are kept.
    const auto refuse = [&result](int exitCode, const QString& message) {
        result.exitCode = exitCode;
        result.message = message;
        return result;
    };
    try {
        if (request.text.trimmed().isEmpty())
            return refuse(seRefused, tr("There is no message text to send"));
        if (request.to.isEmpty() && request.groups.isEmpty() && request.contacts.isEmpty())
            return refuse(seUsage, tr("There are no recipients"));
        // A template is filled from the address book only.
        if (IsTemplate(request.text)) {
            // The text is shared with the main window's context; simplified turns its line breaks
            // into single spaces.
            if (!request.to.isEmpty())
                return refuse(seRefused,
                    QCoreApplication::translate(
                        "TfrmMain", "Templates can only be sent to numbers from \r\n\r\nyour address book.")
                        .simplified());
            // Raises when the template is malformed; the catch below turns that into an exit code.
            CheckTemplate(request.text);
        }
        QDateTime local = m_host.now();
        if (!request.at.trimmed().isEmpty()) {
            const std::optional<QDateTime> at = ParseLocalTime(request.at);
            if (!at)
                return refuse(seUsage, tr("The time \"%1\" is not of the form YYYY-MM-DD HH:MM.").arg(request.at));
            // Allows one minute of grace. With now at 10:30:45, a time of 10:30 is 45 s back and
            // is accepted, while 10:29 is 105 s back and is refused.
            if (*at < m_host.now().addSecs(-60))
                return refuse(seRefused, tr("Transmission time is set in the past. Please re-enter."));
            local = *at;
        }
        const QList<TRecipientMsg> msgs = recipientMsgs(request);
        // Can be empty even though recipients were named, for example when the named groups have
        // no members.
        if (msgs.isEmpty())
            return refuse(seRefused, tr("There are no recipients"));

        const QString from = sender(request.from);
        const QString signature
            = m_host.settings ? m_host.settings->ReadSetting(u"Options"_s, u"Signature"_s) : QString();
        // Without a credit source, the credit is taken as 0 and the preview is judged against it.
        const int credit = m_host.availableCredit ? m_host.availableCredit() : 0;
        // Every message is judged before any is logged: where the client would
        // ask, a script gets the reason and nothing happens.
        const TPhoneNumberRules numbers = TPhoneNumberRules::OfTable(m_host.dm->DSCountryCode());
        const TSendPreview preview = BuildSendPreview(msgs, numbers, signature, from, credit);
        for (qsizetype i = 0; i < preview.rows.size(); ++i) {
            const TPreviewRow& row = preview.rows[i];
            // The first failing row refuses the whole batch. It is labelled "name (number)", the
            // number alone, or "message N" counted from 1.
            if (!row.refusal.isEmpty() || row.verdict != TTextMsgList::amAccepted) {
                const QString who = row.name.isEmpty() ? row.number : row.name + u" ("_s + row.number + u')';
                return refuse(seRefused, tr("%1: %2").arg(who.isEmpty() ? tr("message %1").arg(i + 1) : who,
                                             row.refusal.isEmpty() ? VerdictReason(row.verdict, row.characters)
                                                                   : row.refusal));
            }
        }
        if (!preview.EnoughCredit()) {
            // Returns both what the batch needs and what is available, so a script can report the
            // shortfall.
            result.credits = preview.credits;
            result.credit = credit;
            return refuse(seNoCredit,
                QCoreApplication::translate("TSendController", "Not enough credit to send %1 messages.")
                    .arg(preview.credits));
        }

        TDM& dm = *m_host.dm;
        TTextMsgList builder(dm.cdsSentMessage(), signature, MsgRules::MaxMsgLen, from, false);
        // The hook saves the log through MakeLogDurable before the service is asked to send.
        builder.MakeDurable = [&dm] { corvane::send::MakeLogDurable(dm); };
        builder.SessionProxy = dm.GetSessionService();
        builder.SetFrom(from);
        for (const TRecipientMsg& msg : msgs) {
            QString code = msg.countryCode;
            QString number = msg.number;
            // ResolveForSending may rewrite both values in place; working on copies leaves msgs
            // unchanged.
            numbers.ResolveForSending(code, number);
            const int verdict = builder.AddMsg(code, number, msg.text);
            if (verdict != TTextMsgList::amAccepted) {
                // Cannot happen after the checks above; never send half a batch.
                builder.Clear();
                return refuse(seRefused, tr("A message was refused while the batch was built."));
            }
        }
        // The IDs and counts are read before Send, so they are still in the result if Send throws.
        const TMsgArray& sent = builder.Batch().MsgArray();
        for (int i = 0; i < sent.Count(); ++i)
            result.ids.append(sent[i]->ID);
        result.messages = sent.Count();
        result.credits = builder.Total();
        // Without a converter, Qt's own local-to-UTC conversion is used.
        const QDateTime utc = m_host.timeConverter ? m_host.timeConverter->LocalToUTC(local) : local.toUTC();
        const int creditAfter = builder.Send(utc);
        if (m_host.setCredit)
            m_host.setCredit(creditAfter);
        result.credit = creditAfter;
        result.exitCode = seSent;
        QString serverMsg = builder.TakeServerMsg();
        // Any text from the server is placed in front of the success text.
        result.message = serverMsg
            + QCoreApplication::translate("TSendController", "Message(s) successfully dispatched.");
        return result;
    } catch (...) {
        QString message;
        result.exitCode = ScriptedExitForCurrentException(&message);
        result.message = message;
        // Only messages is reset: the ids and credits filled before the failure stay in the result
        // whatever the exit code.
        if (result.exitCode != seUnreachable) {
            // The service refused the batch: nothing was sent.
            result.messages = 0;
        }
        return result;
    }
}

// Asks the session service for status updates, writes each one to the log row with the same
// SentMessageID, and returns how many were applied. A null update list returns 0 without saving.
int TScriptedSender::RefreshStatuses()
{
    TDM& dm = *m_host.dm;
    const std::unique_ptr<TStatusUpdateArray> updates = dm.GetSessionService()->CheckForStatusUpdates();
    if (!updates)
        return 0;
    Cursor log(dm.cdsSentMessage()->table());
    log.setIndexFieldNames(u"SentMessageID"_s);
    const int status = log.fieldIndex(u"MsgStatus"_s);
    int applied = 0;
    {
        // The inner scope ends the BulkUpdate before SaveChanges runs.
        TDM::BulkUpdate bulk(dm);
        for (int i = 0; i < updates->Count(); ++i) {
            const TStatusUpdate* update = updates->Items(i);
            // Null items and IDs missing from the log are skipped and not counted.
            if (!update || !log.findKey({ update->ID }))
                continue;
            log.edit();
            log.field(status).setAsString(update->Status);
            log.post();
            ++applied;
        }
    }
    // Saves even when no update was applied.
    dm.SaveChanges();
    return applied;
}

QList<TLogEntry> TScriptedSender::LogEntries() const
{
    QList<TLogEntry> entries;
    Cursor log(m_host.dm->cdsSentMessage()->table());
    // The index makes the entries come out in SentMessageID order.
    log.setIndexFieldNames(u"SentMessageID"_s);
    const int id = log.fieldIndex(u"SentMessageID"_s);
    const int sender = log.fieldIndex(u"Sender"_s);
    const int name = log.fieldIndex(u"RName"_s);
    const int number = log.fieldIndex(u"RNumber"_s);
    const int sent = log.fieldIndex(u"DTSent"_s);
    const int msg = log.fieldIndex(u"Msg"_s);
    const int status = log.fieldIndex(u"MsgStatus"_s);
    const int error = log.fieldIndex(u"ErrorCode"_s);
    entries.reserve(log.recordCount());
    for (log.first(); !log.eof(); log.next()) {
        TLogEntry e;
        e.id = log.field(id).asInteger();
        e.sender = log.field(sender).asString();
        e.name = log.field(name).asString();
        e.number = log.field(number).asString();
        // A null send time leaves sentUtc invalid, which LogEntriesJson writes as JSON null.
        if (!log.field(sent).isNull())
            e.sentUtc = log.field(sent).asDateTime();
        e.text = log.field(msg).asString();
        e.status = log.field(status).asString();
        e.statusText = e.status.isEmpty() ? QString() : MsgStatusText(e.status);
        e.errorCode = log.field(error).asString();
        entries.append(std::move(e));
    }
    return entries;
}

// "name" is left out when it is empty, while "sent" is always present, as null when unknown.
QByteArray LogEntriesJson(const QList<TLogEntry>& entries)
{
    QJsonArray list;
    for (const TLogEntry& e : entries) {
        QJsonObject o { { u"id"_s, e.id }, { u"sender"_s, e.sender }, { u"number"_s, e.number },
            { u"text"_s, e.text }, { u"status"_s, e.status }, { u"statusText"_s, e.statusText },
            { u"errorCode"_s, e.errorCode } };
        if (!e.name.isEmpty())
            o.insert(u"name"_s, e.name);
        o.insert(u"sent"_s,
            e.sentUtc.isValid() ? QJsonValue(e.sentUtc.toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null));
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

namespace {
QString canonicalFolder(const QString& programDir)
{
    const QFileInfo info(programDir);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath resolves links but is empty for a path that does not exist, so the
    // absolute path is used instead. cleanPath then removes "." and ".." parts and trailing
    // separators, so every spelling of the same folder hashes alike.
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QString folderHash(const QString& programDir)
{
    // Keeps the first 32 hex digits (128 bits) of the SHA-256 hash, which gives short names that
    // are equal for equal folders.
    return QString::fromLatin1(
        QCryptographicHash::hash(canonicalFolder(programDir).toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}
} // namespace

// The three names share the folder hash and differ only by prefix, so each program folder has its
// own lock and channel.
QString DataFolderLockName(const QString& programDir)
{
    return u"data-folder-"_s + folderHash(programDir);
}

QString ScriptedSendLockName(const QString& programDir)
{
    return u"scripted-send-running-"_s + folderHash(programDir);
}

QString ScriptedChannelName(const QString& programDir)
{
    return u"scripted-send-"_s + folderHash(programDir);
}

// Always answers with compact JSON. A request that does not parse gives an empty object, whose
// empty op is refused with seUsage.
QByteArray HandleScriptedRequest(const TScriptedChannelHost& host, const QByteArray& request)
{
    const QJsonObject json = QJsonDocument::fromJson(request).object();
    const QString op = json.value(u"op"_s).toString();
    const auto answer = [](const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); };
    const auto failure = [&answer](int exitCode, const QString& message) {
        TScriptedSendResult r;
        r.exitCode = exitCode;
        r.message = message;
        return answer(QJsonObject { { u"result"_s, r.ToJson() } });
    };
    if (op != u"send"_s && op != u"status"_s)
        return failure(
            seUsage, QCoreApplication::translate("TScriptedSender", "The client does not know this request."));
    // Checked only after the op is known; a busy host answers with just "busy": true and no
    // result.
    if (host.busy && host.busy())
        return answer(QJsonObject { { u"busy"_s, true } });
    const TScriptedSendRequest sendRequest = TScriptedSendRequest::FromJson(json.value(u"request"_s).toObject());
    // A request for another user is not sent with this client's login.
    const QString user = host.loginUser ? host.loginUser() : QString();
    // An empty user in the request is always accepted; a named user must match the login, ignoring
    // letter case.
    if (!sendRequest.user.isEmpty() && sendRequest.user.compare(user, Qt::CaseInsensitive) != 0)
        return failure(seRefused,
            QCoreApplication::translate("TScriptedSender",
                "The running client is logged in as another user; close it or leave out --user."));
    if (op == u"send"_s)
        return answer(QJsonObject { { u"result"_s, host.sender->Send(sendRequest).ToJson() } });
    try {
        host.sender->RefreshStatuses();
        // The entries are rendered as JSON text and parsed back so they can be embedded as an
        // array.
        const QJsonDocument log = QJsonDocument::fromJson(LogEntriesJson(host.sender->LogEntries()));
        TScriptedSendResult r;
        r.exitCode = seSent;
        return answer(QJsonObject { { u"result"_s, r.ToJson() }, { u"log"_s, log.array() } });
    } catch (...) {
        QString message;
        const int exitCode = ScriptedExitForCurrentException(&message);
        return failure(exitCode, message);
    }
}
