/*
 * Carries out the service's operations for a client identity (a QUuid): sign-up, login, logout,
 * sending batches, credit, status updates and version checks. Session-bound calls first map the
 * identity to an account through the store, which holds the accounts, sessions, messages and
 * status changes. Failures reach the caller as thrown ServiceFault values of the classes
 * no-session, send-failure and general, while login and sign-up report wrong credentials or bad
 * entries in their answer fields. Sending checks the whole batch before anything is stored, then
 * submits it under a hash of identity, account and message IDs.
 */
#include "server/SmsService.h"

#include "server/ChargeRule.h"
#include "server/Clock.h"

#include <QCryptographicHash>
#include <QStringList>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace {

constexpr qsizetype kMaxUserNameLength = 64;
constexpr qsizetype kMaxSignUpFieldLength = 255;
constexpr qsizetype kMaxPasswordLength = 1024;
// sendMsgs gives a sender made only of digits up to 16 characters and any other sender up to 11.
constexpr qsizetype kMaxAlphanumericSender = 11;
constexpr qsizetype kMaxNumericSender = 16;
constexpr qsizetype kMaxTelNoLength = 20;
// Input quoted back in an error text is cut to this length.
constexpr qsizetype kQuoteLength = 24;
// How long a status call waits for the settlement of the identity's previous answer.
constexpr int kAnswerWaits = 250;
// Together these bound the wait to 250 rounds of 20 ms, about five seconds, before a pending
// answer's changes are handed out again.
constexpr int kAnswerWaitMs = 20;

bool isDigits(const QString& text)
{
    // An empty text is not digits, so an empty phone number or sender never takes the numeric
    // path.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

bool hasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        // Only the Cc category counts: tabs and line feeds are caught, but format characters such
        // as a zero-width joiner are not.
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

QString quoted(const QString& text)
{
    QString cut = text.left(kQuoteLength);
    // A 30-character input becomes its first 24 characters plus "...", and control characters turn
    // into '?' so the error text stays on one line.
    if (cut.size() < text.size())
        cut += u"..."_s;
    for (QChar& c : cut) {
        if (c.category() == QChar::Other_Control)
            c = u'?';
    }
    return u"\""_s + cut + u"\""_s;
}

// What tells a batch apart from every other: the client identity that sent it,
// the account, and its messages' IDs in order.
QByteArray batchKey(const QUuid& clientId, qint64 accountId, const QList<BatchMessage>& messages)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(clientId.toRfc4122());
    const auto add = [&hash](qint64 value) {
        // A comma ends each decimal number, so values cannot run together: IDs 1 and 23 hash
        // differently from 12 and 3.
        const QByteArray bytes = QByteArray::number(value) + ',';
        hash.addData(bytes);
    };
    add(accountId);
    add(messages.size());
    for (const BatchMessage& m : messages)
        add(m.id);
    return hash.result();
}

} // namespace

QString VersionNumber::toString() const
{
    return u"%1.%2.%3.%4"_s.arg(major).arg(minor).arg(release).arg(build);
}

std::optional<VersionNumber> VersionNumber::parse(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'.');
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    qint32 numbers[4] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok);
        // toInt clears ok on overflow or non-digits; negative parts such as "-1" are refused
        // separately.
        if (!ok || value < 0)
            return std::nullopt;
        numbers[i] = value;
    }
    return VersionNumber { numbers[0], numbers[1], numbers[2], numbers[3] };
}

ServiceFault ServiceFault::noSession()
{
    return ServiceFault(QString::fromLatin1(NoSessionClass),
        u"There is no session for this client: please log in again."_s, std::nullopt);
}

ServiceFault ServiceFault::sendFailure(qint32 errorId, const QString& message)
{
    return ServiceFault(QString::fromLatin1(SendFailureClass), message, errorId);
}

ServiceFault ServiceFault::general(const QString& message)
{
    return ServiceFault(QString::fromLatin1(GeneralClass), message, std::nullopt);
}

SmsService::SmsService(
    Store& store, const Clock& clock, const PasswordHasher& hasher, ServiceSettings settings)
    : m_store(store)
    , m_clock(clock)
    , m_hasher(hasher)
    , m_settings(std::move(settings))
    , m_gateway(m_settings.gateway)
{ }

QString SmsService::checkSignUp(const SignUp& s)
{
    const QString* const fields[]
        = { &s.forename, &s.surname, &s.userName, &s.password, &s.email, &s.cellPhone };
    for (const QString* field : fields) {
        // Entries holding only blanks count as missing.
        if (field->trimmed().isEmpty())
            return u"Please provide all requested information."_s;
    }
    if (s.userName.size() > kMaxUserNameLength)
        return u"The user name is longer than %1 characters."_s.arg(kMaxUserNameLength);
    // Blanks around the name are refused rather than trimmed, so the stored name is exactly what
    // login must be given.
    if (s.userName != s.userName.trimmed() || hasControlCharacter(s.userName))
        return u"The user name must not begin or end with blanks or hold control characters."_s;
    if (s.password.size() > kMaxPasswordLength)
        return u"The password is longer than %1 characters."_s.arg(kMaxPasswordLength);
    for (const QString* field : { &s.forename, &s.surname, &s.email, &s.cellPhone }) {
        if (field->size() > kMaxSignUpFieldLength)
            return u"An entry is longer than %1 characters."_s.arg(kMaxSignUpFieldLength);
        if (hasControlCharacter(*field))
            return u"An entry holds control characters."_s;
    }
    return {};
}

QString SmsService::statusText(qint32 status)
{
    // Pads to at least three digits: 7 becomes "007", 123 stays "123", 1234 keeps all four.
    return u"%1"_s.arg(status, 3, 10, QChar(u'0'));
}

qint64 SmsService::requireSession(const QUuid& clientId)
{
    if (clientId.isNull())
        throw ServiceFault::noSession();
    const std::optional<qint64> account
        = m_store.sessionAccount(clientId, m_clock.nowMs(), m_settings.sessionIdleTimeoutMs);
    if (!account)
        throw ServiceFault::noSession();
    return *account;
}

SmsService::LoginAnswer SmsService::login(
    const QUuid& clientId, const QString& userId, const QString& password)
{
    if (clientId.isNull())
        throw ServiceFault::general(u"The request carries no client identity."_s);
    LoginAnswer answer;
    const std::optional<Credentials> credentials
        = userId.isEmpty() || userId.size() > kMaxUserNameLength ? std::nullopt : m_store.credentials(userId);
    if (!credentials) {
        m_hasher.verifyNothing(password);
        // A failed login ends any session this identity held, so it is not left logged in to an
        // earlier account.
        m_store.endSession(clientId);
        answer.serverMsg = u"Unknown username or password."_s;
        return answer;
    }
    // Overlong passwords are refused before verification, matching the sign-up limit.
    if (password.size() > kMaxPasswordLength || !m_hasher.verify(credentials->passwordHash, password)) {
        m_store.endSession(clientId);
        answer.serverMsg = u"Unknown username or password."_s;
        return answer;
    }
    // The password just verified is the only plaintext at hand, so an outdated hash is replaced
    // here.
    if (m_hasher.needsRehash(credentials->passwordHash))
        m_store.setPasswordHash(credentials->accountId, m_hasher.hash(password));
    m_store.bindSession(clientId, credentials->accountId, m_clock.nowMs());
    m_store.releaseOtherClientsStatusChanges(credentials->accountId, clientId);
    const std::optional<AccountRecord> account = m_store.account(credentials->accountId);
    // An account removed between the credentials lookup and here is a general fault, not a refused
    // login.
    if (!account)
        throw ServiceFault::general(u"The account no longer exists."_s);
    answer.result = true;
    answer.credit = account->credit;
    answer.demo = account->demo;
    answer.serverMsg = m_settings.loginMessage;
    return answer;
}

SmsService::TextsAnswer SmsService::logout(const QUuid& clientId, const QString& sessionId)
{
    // Only the caller's own session ends: the identity of the message decides,
    // whatever SessionID names.
    Q_UNUSED(sessionId);
    TextsAnswer answer;
    // A null identity goes to the error answer without reaching the store.
    if (!clientId.isNull() && m_store.endSession(clientId))
        answer.serverMsg = u"Logged out."_s;
    else
        answer.errMsg = u"There is no session for this client."_s;
    return answer;
}

SmsService::RegisterAnswer SmsService::registerNewUser(const SignUp& signUp)
{
    RegisterAnswer answer;
    answer.errMsg = checkSignUp(signUp);
    if (!answer.errMsg.isEmpty())
        return answer;
    // A cheap look first, so that a taken name costs no password hashing.
    if (m_store.credentials(signUp.userName)) {
        answer.errMsg = u"The user name is already taken."_s;
        return answer;
    }
    NewAccount account;
    account.userName = signUp.userName;
    account.forename = signUp.forename;
    account.surname = signUp.surname;
    account.email = signUp.email;
    account.cellPhone = signUp.cellPhone;
    account.passwordHash = m_hasher.hash(signUp.password);
    // With startingCredit 500 and maxCredit 100 the account starts with 100; a negative start
    // gives 0.
    account.credit = qBound(0, m_settings.startingCredit, m_settings.maxCredit);
    account.demo = m_settings.signUpsAreDemo;
    account.createdMs = m_clock.nowMs();
    // A refusal by createAccount is reported as a taken name, which also covers a name taken after
    // the check above.
    if (!m_store.createAccount(account)) {
        answer.errMsg = u"The user name is already taken."_s;
        return answer;
    }
    answer.result = true;
    answer.serverMsg = m_settings.signUpMessage;
    return answer;
}

QList<StatusChange> SmsService::checkForStatusUpdates(const QUuid& clientId)
{
    const StatusTake take = takeStatusUpdates(clientId);
    // Takes and settles in one call, marking the changes delivered before they are returned.
    settleStatusUpdates(take, true);
    return take.handOut.changes;
}

void SmsService::settleStatusUpdates(const StatusTake& take, bool delivered)
{
    m_store.settleStatusChanges(take.accountId, take.handOut, delivered);
}

SmsService::StatusTake SmsService::takeStatusUpdates(const QUuid& clientId)
{
    if (clientId.isNull())
        throw ServiceFault::noSession();
    // An outside gateway's reports move the statuses, not the simulator.
    const StatusCall call { clientId, m_clock.nowMs(), m_settings.sessionIdleTimeoutMs,
        m_settings.gatewayKind == GatewayKind::Simulator, m_settings.statusRedeliveryMs,
        m_settings.maxStatusUpdates };
    // Changes held for an identity whose previous answer is unsettled are not handed out yet;
    // answerPending reports that.
    StatusCallStart start = m_store.startStatusCall(call, Unanswered::Wait);
    if (!start.accountId)
        throw ServiceFault::noSession();
    const qint64 accountId = *start.accountId;
    StatusHandOut taken = std::move(start.handOut);
    // Messages due in the simulator are advanced first, and the hand-out is redone so it includes
    // their new statuses.
    if (!start.due.isEmpty()) {
        QList<Transition> transitions;
        transitions.reserve(start.due.size());
        for (const DueMessage& message : start.due)
            transitions.append(m_gateway.advance(message, call.nowMs));
        taken = m_store.advanceAndHandOut(accountId, transitions, call, Unanswered::Wait);
    }
    const auto handOut = [&](Unanswered unanswered) {
        return m_store.handOutStatusChanges(
            accountId, clientId, call.nowMs, call.redeliverAfterMs, call.maxCount, unanswered);
    };
    // The identity's previous answer is usually settled within a millisecond
    // of its write; a call that comes sooner waits for it, so that nothing is
    // handed out twice or out of order. An answer still unsettled after that
    // never got out (the service answering it died): its changes go again.
    for (int i = 0; taken.answerPending && i < kAnswerWaits; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAnswerWaitMs));
        taken = handOut(Unanswered::Wait);
    }
    // Once the waits run out, the changes of the unsettled answer are handed out again.
    if (taken.answerPending)
        taken = handOut(Unanswered::HandOutAgain);
    return StatusTake { accountId, std::move(taken) };
}

SmsService::SendAnswer SmsService::sendMsgs(const QUuid& clientId, const std::optional<MessageBatch>& batch)
{
    const qint64 accountId = requireSession(clientId);
    const qint64 now = m_clock.nowMs();
    // A missing batch and a batch without a message array fail with the same fault.
    if (!batch || !batch->hasMessageArray)
        throw ServiceFault::sendFailure(
            error_id::InvalidParameters, u"The request carries no message batch."_s);
    // When oversizedCount is set, it replaces the list size in the limit check.
    const qint64 count = batch->oversizedCount.value_or(qint32(batch->messages.size()));
    if (count > m_settings.maxBatchMessages)
        throw ServiceFault::sendFailure(error_id::InvalidParameters,
            u"A batch holds at most %1 messages; this one holds %2."_s.arg(m_settings.maxBatchMessages)
                .arg(count));
    if (!batch->delivTimeMs)
        throw ServiceFault::sendFailure(
            error_id::InvalidParameters, u"The delivery time is not a valid date."_s);
    // Past times pass this check and are moved to now below; the days in the text are rounded
    // down, so 30.5 days shows as 30.
    if (*batch->delivTimeMs - now > m_settings.maxScheduleAheadMs)
        throw ServiceFault::sendFailure(error_id::InvalidParameters,
            u"The delivery time lies more than %1 days ahead."_s.arg(
                m_settings.maxScheduleAheadMs / (24 * 3600 * 1000)));
    const QString& from = batch->from;
    // Thirteen digits pass as a numeric sender, while thirteen characters that include a letter
    // exceed the 11-character limit.
    const bool numericSender = isDigits(from);
    if (from.trimmed().isEmpty() || hasControlCharacter(from)
        || from.size() > (numericSender ? kMaxNumericSender : kMaxAlphanumericSender))
        throw ServiceFault::sendFailure(error_id::InvalidSource,
            u"The sender %1 is neither a name of at most %2 characters nor a number of at most %3 digits."_s
                .arg(quoted(from))
                .arg(kMaxAlphanumericSender)
                .arg(kMaxNumericSender));

    // A delivery time in the past gives deliverAt = now.
    const qint64 deliverAt = qMax(*batch->delivTimeMs, now);
    GatewaySimulator::Start start = m_gateway.start(deliverAt, now);
    if (m_settings.gatewayKind != GatewayKind::Simulator) // handed off when its time comes
        start = { deliverAt > now ? status::QueuedForLater : status::Queued, deliverAt };
    QList<NewMessage> messages;
    messages.reserve(batch->messages.size());
    qint64 total = 0;
    for (qsizetype i = 0; i < batch->messages.size(); ++i) {
        const BatchMessage& m = batch->messages[i];
        // Named only when refused: a large batch is not worth a string per message.
        const auto where = [&] { return u"Message %1 (ID %2)"_s.arg(i + 1).arg(m.id); };
        if (!isDigits(m.telNo) || m.telNo.size() > kMaxTelNoLength)
            throw ServiceFault::sendFailure(error_id::InvalidDestination,
                u"%1: the number %2 is not an international number of 1 to %3 digits."_s
                    .arg(where(), quoted(m.telNo))
                    .arg(kMaxTelNoLength));
        if (m.text.isEmpty())
            throw ServiceFault::sendFailure(error_id::EmptyMessage, u"%1: the text is empty."_s.arg(where()));
        // The charge is the part count for the text length; it is checked against maxMessageParts
        // and summed into the batch cost reported on refusal.
        const qint32 charge = messageCharge(m.text.size());
        if (charge > m_settings.maxMessageParts)
            throw ServiceFault::sendFailure(error_id::MaxPartsExceeded,
                u"%1: the text of %2 characters needs more than %3 parts."_s.arg(where())
                    .arg(m.text.size())
                    .arg(m_settings.maxMessageParts));
        total += charge;
        messages.append(NewMessage { m.id, m.telNo, m.text, charge, start.status, start.nextAtMs });
    }
    const SubmitOutcome outcome
        = m_store.submitMessagesOnce(batchKey(clientId, accountId, batch->messages), accountId, from, deliverAt,
            now, messages);
    // Any refusal from the store is reported as missing credit, quoting the cost summed here and
    // the credit the store returned.
    if (!outcome.accepted)
        throw ServiceFault::sendFailure(error_id::NoCreditLeft,
            u"Insufficient credit: the batch costs %1 credits and %2 are available."_s.arg(total).arg(
                outcome.credit));
    // The callback runs only after the store accepted the batch.
    if (m_onAccepted)
        m_onAccepted();
    return SendAnswer { outcome.credit, QString() };
}

qint32 SmsService::currentCredit(const QUuid& clientId)
{
    const qint64 accountId = requireSession(clientId);
    const std::optional<qint32> credit = m_store.credit(accountId);
    // An account that vanished after the session lookup is reported as no session.
    if (!credit)
        throw ServiceFault::noSession();
    return *credit;
}

bool SmsService::newVersionAvailable(
    const QUuid& clientId, const QString& exeName, const std::optional<VersionNumber>& version)
{
    requireSession(clientId);
    if (!version)
        throw ServiceFault::general(u"The request carries no version number."_s);
    // The report comes before the name is compared, so versions of any program are reported.
    if (m_settings.versionReported)
        m_settings.versionReported(exeName, *version);
    // The name is compared case-insensitively; any other program is never offered a newer version.
    if (exeName.compare(m_settings.releaseExeName, Qt::CaseInsensitive) != 0)
        return false;
    return m_settings.releaseVersion > *version;
}

} // namespace corvane::server
