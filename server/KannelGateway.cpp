/*
 * Hands due messages to Kannel's smsbox over HTTP and turns Kannel's delivery reports into message
 * statuses. start() marks hand-offs an earlier run left unanswered as uncertain, then launches
 * worker threads. Each worker takes a claimed hand-off from the shared queue m_claimed or, when
 * that is empty, claims a fresh batch from the store under m_claimMutex; it then calls sendsms
 * with libcurl and records the outcome with finishHandOff. m_mutex guards m_claimed, m_stopping
 * and m_wakeCount, and m_wake rouses idle workers on stop(), wake() or a newly claimed batch.
 * handleCallback checks a report's HMAC token against the message id, maps its type bits to a
 * status and writes that status with a compare-and-set loop.
 */
#include "server/KannelGateway.h"

#include "server/Clock.h"
#include "server/Gateway.h"

#include <QDebug>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <sodium.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace corvane::server {

namespace kannel {

namespace {
// nextStatus treats this status as final, alongside Received, ErrorDelivering and RoutingError.
constexpr qint32 kExpired = 10; // "Message expired"
}

// The checks run in a fixed order and the first match wins. Type 34 (Expired and
// NotDeliveredToPhone) gives kExpired. Type 9 (DeliveredToPhone and DeliveredToSmsc) gives
// Received. Type 12 (QueuedOnSmsc and DeliveredToSmsc) gives Delivered. Type 0, or an unknown bit
// such as 64 alone, gives 0.
qint32 statusForReport(int type, QStringView reply)
{
    // The most telling bit decides: a final fate before a step on the way.
    if (type & report::Expired)
        return kExpired;
    // An undelivered report whose receipt text contains stat:EXPIRED, in any letter case, counts
    // as expired rather than as a delivery error.
    if (type & report::NotDeliveredToPhone)
        return reply.contains(u"stat:EXPIRED", Qt::CaseInsensitive) ? kExpired : status::ErrorDelivering;
    if (type & report::NotDeliveredToSmsc)
        return status::RoutingError;
    if (type & report::DeliveredToPhone)
        return status::Received;
    if (type & (report::DeliveredToSmsc | report::QueuedOnSmsc))
        return status::Delivered;
    return 0;
}

// A report wins over any non-final current status, even a less advanced one. For example, current
// Delivered with a reported RoutingError moves the message to RoutingError.
std::optional<qint32> nextStatus(qint32 current, qint32 reported)
{
    if (reported == 0 || reported == current)
        return std::nullopt;
    switch (current) {
    case status::Received:
    case status::ErrorDelivering:
    case status::RoutingError:
    case kExpired:
        return std::nullopt;
    default:
        return reported;
    }
}

// Tests one UTF-16 unit at a time by a linear search of the alphabet. A character outside the
// basic plane is two surrogate units, neither of which is in the alphabet, so such text needs
// UCS-2. An empty text fits.
bool fitsGsm7(QStringView text)
{
    // Built once, on the first call. It holds the default table followed by the extension-table
    // characters.
    static const QString alphabet = u"@£$¥èéùìòÇ\nØø\rÅåΔ_ΦΓΛΩΠΨΣΘΞÆæßÉ !\"#¤%&'()*+,-./0123456789:;<=>?"
                                    u"¡ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÑÜ§¿abcdefghijklmnopqrstuvwxyzäöñüà"
                                    u"\f^{}\\[~]|€"_s;
    for (QChar c : text) {
        if (!alphabet.contains(c))
            return false;
    }
    return true;
}

} // namespace kannel

namespace {

// Cap on the response body collected per call. call() uses at most the first 200 bytes of it in
// notes.
constexpr qsizetype kMaxAnswerBytes = 4096;
// Length of a raw HMAC tag. A token is its hex form, twice as many characters.
constexpr std::size_t kTokenBytes = crypto_auth_BYTES;

// libcurl write callback. It copies the chunk into the QByteArray given as CURLOPT_WRITEDATA while
// that is below the cap, but always reports the whole chunk as handled, because returning less
// makes libcurl abort the transfer with a write error.
std::size_t collectAnswer(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* answer = static_cast<QByteArray*>(target);
    const std::size_t bytes = size * count;
    if (answer->size() < kMaxAnswerBytes)
        answer->append(data, qsizetype(std::min<std::size_t>(bytes, std::size_t(kMaxAnswerBytes))));
    return bytes;
}

// The trailing newline ends the reply's line. The last member is left empty.
DispatchResult textAnswer(int status, const QByteArray& text)
{
    return DispatchResult { status, "text/plain; charset=utf-8", text + '\n', {} };
}

// Only the value is percent-encoded; every name passed here is a fixed ASCII word.
QByteArray queryPair(const char* name, const QString& value)
{
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

KannelGateway::KannelGateway(Store& store, const Clock& clock, KannelSettings settings)
    : m_store(store)
    , m_clock(clock)
    , m_settings(std::move(settings))
{
    // Function-local static, so curl_global_init runs once per process, on the first gateway
    // constructed and before any worker calls curl_easy_init.
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(curlReady);
    // A key of the fixed length HMAC-SHA-512-256 wants, from a secret of any length.
    m_key.resize(crypto_auth_KEYBYTES);
    // An unkeyed BLAKE2b digest sized to the key. The same secret always yields the same key, so
    // tokens handed to Kannel before a restart still verify after it.
    crypto_generichash(reinterpret_cast<unsigned char*>(m_key.data()), std::size_t(m_key.size()),
        reinterpret_cast<const unsigned char*>(m_settings.secret.constData()),
        std::size_t(m_settings.secret.size()), nullptr, 0);
}

KannelGateway::~KannelGateway()
{
    // Joins the workers before the members they use are destroyed.
    stop();
}

void KannelGateway::start()
{
    // A second start while workers run does nothing.
    if (!m_workers.empty())
        return;
    // Runs before any worker exists, so only rows left 'sending' by an earlier run become
    // uncertain, never this run's own claims.
    if (const qint32 interrupted
        = m_store.markInterruptedHandOffs(u"The service stopped before Kannel answered the hand-off."_s);
        interrupted > 0)
        qWarning().noquote() << interrupted
                             << "message(s) may or may not have reached Kannel; see the admin command "
                                "list-uncertain";
    {
        std::lock_guard lock(m_mutex);
        // Clears the flag a previous stop() set, so the gateway can be started again.
        m_stopping = false;
    }
    // At least one worker, even when parallelHandOffs is 0 or negative.
    const int workers = std::max(1, m_settings.parallelHandOffs);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { workerLoop(); });
}

void KannelGateway::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex before notifying, so a worker between its predicate check and its
        // wait cannot miss the wake-up.
        m_stopping = true;
    }
    m_wake.notify_all();
    // Each worker finishes and records its current call before it sees m_stopping, so join waits
    // for calls under way.
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
    // Claimed and never called: due again, for the next start.
    for (const HandOff& handOff : std::exchange(m_claimed, {})) {
        try {
            // With a retry time of now, the message is due at once on the next start. The
            // PostgreSQL store's finishHandOff acts only on rows still 'sending'.
            m_store.finishHandOff(handOff.rowId, HandOffOutcome::Retry, m_clock.nowMs(), status::RoutingError,
                u"Not sent: the service stopped first."_s);
        } catch (const StoreError& e) {
            qWarning().noquote() << "hand-off of message" << handOff.rowId << "to Kannel:" << e.message();
        }
    }
}

// Incrementing m_wakeCount, not only notifying, lets a worker that was busy searching notice the
// wake. Its wait predicate compares the count with the one it read before the search.
void KannelGateway::wake()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_wakeCount;
    }
    m_wake.notify_all();
}

// HMAC (crypto_auth) over "dlr:" followed by the decimal id, under m_key. The result is returned
// as lowercase hex, 64 characters for the 32-byte tag; handleCallback recomputes the same message
// to verify it.
QByteArray KannelGateway::token(qint64 rowId) const
{
    const QByteArray message = "dlr:" + QByteArray::number(rowId);
    QByteArray mac(qsizetype(kTokenBytes), Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char*>(mac.data()),
        reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()),
        reinterpret_cast<const unsigned char*>(m_key.constData()));
    return mac.toHex();
}

// Any query and fragment of the configured callback URL is dropped, then m and t are appended,
// with %d and %A left literal for Kannel to fill in. For example, row 42 gives
// …/kannel/dlr?m=42&t=<64 hex digits>&type=%d&reply=%A.
QString KannelGateway::reportUrl(qint64 rowId) const
{
    // %d and %A are Kannel's escapes for the report type and the SMSC's reply.
    return m_settings.callbackUrl.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded)
        + u"?m=%1&t=%2&type=%d&reply=%A"_s.arg(rowId).arg(QString::fromLatin1(token(rowId)));
}

QByteArray KannelGateway::sendsmsQuery(const HandOff& handOff) const
{
    QByteArrayList pairs {
        queryPair("username", m_settings.user),
        queryPair("password", m_settings.password),
        queryPair("from", handOff.from),
        queryPair("to", handOff.telNo),
        queryPair("text", handOff.text),
        queryPair("charset", u"UTF-8"_s),
    };
    // Without UCS-2 Kannel would turn every character outside the GSM alphabet into "?".
    if (!kannel::fitsGsm7(handOff.text))
        pairs.append("coding=2");
    // The mask 31 asks for every report bit up to NotDeliveredToSmsc; the Expired bit (32) is not
    // in it.
    pairs.append("dlr-mask=" + QByteArray::number(kannel::report::All));
    // The report address is percent-encoded as one value, so its own ? and & stay inside dlr-url.
    pairs.append(queryPair("dlr-url", reportUrl(handOff.rowId)));
    return pairs.join('&');
}

// The delay doubles from retryFirstMs and is capped at retryMaxMs. With the defaults 1000 and
// 60000, attempts 1 to 7 wait 1, 2, 4, 8, 16, 32 and then 60 seconds (64 is capped). The loop
// stops doubling once the cap is reached, so a large attempt number cannot overflow.
qint64 KannelGateway::retryDelayMs(qint32 attempt) const
{
    qint64 delay = std::max<qint64>(1, m_settings.retryFirstMs);
    for (qint32 i = 1; i < attempt && delay < m_settings.retryMaxMs; ++i)
        delay *= 2;
    // A retryMaxMs below 1 counts as 1.
    return std::min(delay, std::max<qint64>(m_settings.retryMaxMs, 1));
}

// Works in two levels. First comes a cheap take from the shared queue under m_mutex. Only when
// that queue is empty does the worker take m_claimMutex, so that one worker at a time claims from
// the store; it re-checks the queue once it holds the lock.
std::optional<HandOff> KannelGateway::nextHandOff()
{
    const auto take = [this]() -> std::optional<HandOff> {
        std::lock_guard lock(m_mutex);
        // Once stopping, queued claims are not handed out; stop() puts them back in the store.
        if (m_stopping || m_claimed.empty())
            return std::nullopt;
        HandOff handOff = std::move(m_claimed.front());
        m_claimed.pop_front();
        return handOff;
    };
    if (std::optional<HandOff> claimed = take())
        return claimed;
    std::lock_guard claimLock(m_claimMutex);
    if (std::optional<HandOff> claimed = take()) // another worker claimed meanwhile
        return claimed;
    QList<HandOff> batch;
    // A store failure is only logged, and the worker then sleeps as if nothing were due.
    try {
        batch = m_store.claimHandOffs(m_clock.nowMs(), qint32(std::max(1, m_settings.handOffBatch)));
    } catch (const StoreError& e) {
        qWarning().noquote() << "hand-off to Kannel: cannot claim messages:" << e.message();
    }
    if (batch.isEmpty())
        return std::nullopt;
    // The claiming worker keeps the first hand-off, queues the rest and wakes the other workers to
    // share them.
    HandOff first = batch.takeFirst();
    if (!batch.isEmpty()) {
        {
            std::lock_guard lock(m_mutex);
            m_claimed.insert(m_claimed.end(), batch.begin(), batch.end());
        }
        m_wake.notify_all();
    }
    return first;
}

void KannelGateway::workerLoop()
{
    // One easy handle per worker, reused for every call. A null handle turns every hand-off into a
    // Retry answer.
    CURL* curl = curl_easy_init();
    quint64 seen = 0;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                break;
            // The wake count is read before looking for work, so a wake() during the search ends
            // the next wait at once.
            seen = m_wakeCount;
        }
        const std::optional<HandOff> handOff = nextHandOff();
        if (handOff) {
            const Answer answer = curl ? call(curl, *handOff)
                                       : Answer { HandOffOutcome::Retry, u"libcurl is not available."_s };
            // The delay grows with the attempt number the store gave the claim. The PostgreSQL
            // store uses retryAt only for a Retry outcome.
            const qint64 retryAt = m_clock.nowMs() + retryDelayMs(handOff->attempt);
            if (answer.outcome == HandOffOutcome::Uncertain || answer.outcome == HandOffOutcome::Refused)
                qWarning().noquote() << "hand-off of message" << handOff->rowId
                                     << "to Kannel:" << answer.note;
            try {
                m_store.finishHandOff(
                    handOff->rowId, answer.outcome, retryAt, status::RoutingError, answer.note);
            } catch (const StoreError& e) {
                // The claim stays 'sending': the next start leaves it for an operator.
                qWarning().noquote() << "hand-off of message" << handOff->rowId
                                     << "to Kannel: cannot record the answer:" << e.message();
            }
            continue;
        }
        // Nothing due: sleep until the next message is due, a batch arrives or a
        // second has passed (the clock may be a test's).
        qint64 waitMs = 1000;
        try {
            if (const std::optional<qint64> next = m_store.nextHandOffAtMs())
                waitMs = std::clamp<qint64>(*next - m_clock.nowMs(), 0, 1000);
        } catch (const StoreError&) { }
        // 0 means a message is due that this claim did not get; a 10 ms pause keeps the loop from
        // spinning.
        if (waitMs == 0)
            waitMs = 10;
        std::unique_lock lock(m_mutex);
        // Wakes early on stop, on a wake() since the count was read, or when another worker has
        // queued claims.
        m_wake.wait_for(lock, std::chrono::milliseconds(waitMs),
            [&] { return m_stopping || m_wakeCount != seen || !m_claimed.empty(); });
    }
    if (curl)
        curl_easy_cleanup(curl);
}

// Builds the full GET address, runs it synchronously on the worker's handle and maps the result to
// an outcome. The options are set on every call because the handle is reused.
KannelGateway::Answer KannelGateway::call(void* handle, const HandOff& handOff)
{
    CURL* curl = static_cast<CURL*>(handle);
    QUrl url = m_settings.sendsmsUrl;
    const QByteArray address = url.toEncoded(QUrl::RemoveQuery) + '?' + sendsmsQuery(handOff);
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, as a program with several threads needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only HTTP and HTTPS addresses are accepted.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.connectTimeoutMs));
    // The total limit covers connect plus answer: 35000 ms with the defaults.
    curl_easy_setopt(
        curl, CURLOPT_TIMEOUT_MS, long(m_settings.connectTimeoutMs + m_settings.answerTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    // The response code stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    long requestBytes = 0;
    // Bytes of the request sent. 0 means the failure came before anything left, so smsbox cannot
    // have taken the message.
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    // The note carries at most the first 200 bytes of the trimmed body.
    const QString text = QString::fromUtf8(body.trimmed().left(200));

    if (rc != CURLE_OK) {
        const QString reason = QString::fromUtf8(curl_easy_strerror(rc));
        // Refused or unresolved connections, and failures before a byte of the
        // request left, never reached smsbox.
        if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || requestBytes == 0)
            return { HandOffOutcome::Retry, u"smsbox was not reached: %1"_s.arg(reason) };
        return { HandOffOutcome::Uncertain,
            u"The sendsms call failed after the request was sent (%1); smsbox may have taken it."_s.arg(
                reason) };
    }
    // Any 2xx means smsbox took the message, and the body becomes the note.
    if (code >= 200 && code < 300)
        return { HandOffOutcome::Accepted, text };
    // 503 is checked before the other codes: smsbox did not take the message, so the hand-off is
    // tried again.
    if (code == 503)
        return { HandOffOutcome::Retry, u"smsbox answered 503: %1"_s.arg(text) };
    if (code >= 400 && code < 500)
        return { HandOffOutcome::Refused, u"smsbox refused the message (%1): %2"_s.arg(code).arg(text) };
    // Every other code, such as 500 or a redirect, leaves it unknown whether smsbox queued the
    // message.
    return { HandOffOutcome::Uncertain, u"smsbox answered %1: %2"_s.arg(code).arg(text) };
}

// The token is verified before the store is touched, so a forged or mistyped address changes
// nothing; crypto_auth_verify compares in constant time.
DispatchResult KannelGateway::handleCallback(const QByteArray& target)
{
    const QUrl url = QUrl::fromEncoded(target);
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    bool idOk = false;
    const qint64 rowId = query.queryItemValue(u"m"_s).toLongLong(&idOk);
    const QByteArray given = query.queryItemValue(u"t"_s).toLatin1();
    bool typeOk = false;
    const int type = query.queryItemValue(u"type"_s).toInt(&typeOk);
    // m must be a positive integer and type a non-negative one; t is checked next.
    if (!idOk || rowId <= 0 || !typeOk || type < 0)
        return textAnswer(400, "A delivery report needs m, t and type.");

    const QByteArray mac = QByteArray::fromHex(given);
    const QByteArray message = "dlr:" + QByteArray::number(rowId);
    // The token must be exactly 64 characters that decode to 32 bytes. Odd-length or non-hex input
    // is refused before verification.
    if (given.size() != qsizetype(2 * kTokenBytes) || mac.size() != qsizetype(kTokenBytes)
        || crypto_auth_verify(reinterpret_cast<const unsigned char*>(mac.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), std::size_t(message.size()),
               reinterpret_cast<const unsigned char*>(m_key.constData()))
            != 0)
        return textAnswer(403, "The token of this delivery report is not valid.");

    QString reply = query.queryItemValue(u"reply"_s, QUrl::FullyDecoded);
    // QUrlQuery leaves '+' as it is, so it becomes a space here before the receipt text is
    // matched.
    reply.replace(u'+', u' ');
    const qint32 reported = kannel::statusForReport(type, reply);
    try {
        // Compare and set: a report that raced another one is judged again.
        for (int round = 0; round < 8; ++round) {
            const std::optional<qint32> current = m_store.messageStatus(rowId);
            if (!current)
                return textAnswer(404, "There is no such message.");
            const std::optional<qint32> next = kannel::nextStatus(*current, reported);
            if (!next)
                return textAnswer(200, "Nothing to change.");
            // False means the status changed between the read and the write. The next round
            // re-reads it and judges the report against the new status; after 8 lost rounds the
            // report falls through to 503.
            if (m_store.recordGatewayStatus(rowId, *current, *next))
                return textAnswer(200, "Recorded.");
        }
    } catch (const StoreError& e) {
        qWarning().noquote() << "delivery report of message" << rowId << ":" << e.message();
    }
    // Kannel asks again later (http-request-retry).
    return textAnswer(503, "The report could not be recorded; try again later.");
}

} // namespace corvane::server
