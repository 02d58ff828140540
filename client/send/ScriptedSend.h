#pragma once
// Sending without the windows, for scripts and scheduled jobs: the command
// line program cvsms-send, and the client itself when such a program hands it
// a batch over its local channel. The send follows the client's own rules:
// the same recipient messages (templates filled from the address book), the
// same signature, number rule and length limits, the credit check, and the
// sent-message log made durable before the service is asked and again after.
// Where the client would ask the user (the repair dialog), a scripted send is
// refused with the reason, before anything is logged or sent.
#include "client/send/RecipientMsgs.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDM;
class TLocalToUTCAndBack;
namespace corvane::sys {
class ISettingsAccess;
}

// The exit codes of cvsms-send, and the outcome of a scripted send.
enum TScriptedExit
{
    seSent = 0,
    seRefused = 1, // refused by a rule (the message says which)
    seUsage = 2,
    seUnreachable = 3, // the service (or the client) could not be reached
    seNoCredit = 4, // not enough credit; nothing was sent
};

struct TScriptedSendRequest
{
    QStringList to; // numbers: national (the locale's dialling code is used) or +international
    QStringList groups; // group names of the address book
    QStringList contacts; // contact names ("Forename Surname", or one of them when unique)
    QString text;
    QString at; // "YYYY-MM-DD HH:MM" local time; empty: now
    QString from; // sender name or number; empty: the stored sender, else the default
    QString user; // the login the request is meant for (checked by a running client)

    QJsonObject ToJson() const;
    static TScriptedSendRequest FromJson(const QJsonObject& json);
};

struct TScriptedSendResult
{
    int exitCode = seRefused;
    QString message;
    int messages = 0;
    int credits = 0;
    int credit = -1; // the account's credit after the send, -1 when unknown
    QList<int> ids; // SentMessageID of every message sent

    QJsonObject ToJson() const;
    static TScriptedSendResult FromJson(const QJsonObject& json);
};

// One record of the sent-message log, as `cvsms-send status` lists it.
struct TLogEntry
{
    int id = 0;
    QString sender;
    QString name;
    QString number;
    QDateTime sentUtc;
    QString text;
    QString status;
    QString statusText;
    QString errorCode;
};

class TScriptedSender
{
public:
    struct Host
    {
        TDM* dm = nullptr;
        corvane::sys::ISettingsAccess* settings = nullptr;
        const TLocalToUTCAndBack* timeConverter = nullptr;
        QString localeCountryCode;
        QString defaultSender;
        std::function<int()> availableCredit;
        std::function<void(int)> setCredit;
        // The current time (tests set it).
        std::function<QDateTime()> now;
    };

    explicit TScriptedSender(Host host);

    // Builds, checks and sends one batch. Never raises: every failure is an
    // exit code with its message.
    TScriptedSendResult Send(const TScriptedSendRequest& request);

    // Asks the service for status updates and writes them into the log.
    // Raises the service's errors.
    int RefreshStatuses();
    // Every record of the log, in the order of its identities.
    QList<TLogEntry> LogEntries() const;

    // "YYYY-MM-DD HH:MM" as a local time; nothing for another text.
    static std::optional<QDateTime> ParseLocalTime(const QString& text);

private:
    // The recipients' messages; raises corvane::Exception for an unknown
    // group or contact, or a template sent to typed numbers.
    QList<TRecipientMsg> recipientMsgs(const TScriptedSendRequest& request);
    QString sender(const QString& from) const;

    Host m_host;
};

// The exit code for the error being handled (call inside a catch block), and its message.
int ScriptedExitForCurrentException(QString* message);

// The log entries as a JSON list, one object a message.
QByteArray LogEntriesJson(const QList<TLogEntry>& entries);

// ---- The client's local channel for scripted sends

// The names of the per-user lock a program holds while it uses the data files
// of a program folder, and of the channel on which a running client takes
// scripted requests for that folder. Both follow the folder's canonical path.
QString DataFolderLockName(const QString& programDir);
// Held by cvsms-send for as long as it runs on a folder (taken before the
// data-folder lock, given up after it), so that a client that finds the data
// files in use knows to wait rather than give up.
QString ScriptedSendLockName(const QString& programDir);
QString ScriptedChannelName(const QString& programDir);

// A request of the channel: {"op": "send", "request": {...}} or
// {"op": "status"}; the answer: {"busy": true} while the client cannot take
// it (a dialog is open or a batch is being built: try again), else the
// result's JSON ("result") and, for "status", the log ("log").
struct TScriptedChannelHost
{
    TScriptedSender* sender = nullptr;
    std::function<bool()> busy;
    std::function<QString()> loginUser; // the user the client is logged in as
};
QByteArray HandleScriptedRequest(const TScriptedChannelHost& host, const QByteArray& request);
