/*
 * Runs one libcurl GET per get() call on a worker thread while the caller's thread runs a local
 * event loop. The libcurl callbacks share a Transfer record that lives on the worker's stack. The
 * header callback decides when a 2xx body begins. The body callback checks the cancel flag, the
 * size limit and the sink, and returns 0 to abort. The progress callback aborts on cancel. After
 * curl_easy_perform, run() turns the flags into one TransferResult, and the first matching case
 * wins.
 */
#include "updater/HttpDownload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <curl/curl.h>
#include <mutex>
#include <thread>

using namespace Qt::StringLiterals;

namespace corvane::updater {

namespace {

// Least gap between two unforced progress reports, so a fast transfer does not flood the caller's
// thread with queued signals.
constexpr qint64 kReportIntervalMs = 25;

QString translated(const char* text)
{
    return QCoreApplication::translate("corvane::updater::HttpDownload", text);
}

// libcurl's global setup runs once per process, however many HttpDownload objects are made, and
// before any easy handle exists.
void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { ::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer
{
    HttpDownload* owner = nullptr;
    CURL* curl = nullptr;
    const std::atomic_bool* cancel = nullptr;
    const HttpDownload::Sink* sink = nullptr;
    qint64 maxBytes = -1;

    QByteArray statusLine;
    bool begun = false;
    bool refusedStatus = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    qint64 received = 0;
    qint64 reported = -1;
    QElapsedTimer sinceReport;

    // Nothing is sent when the count has not moved. An unforced report inside the interval is
    // dropped. The forced call at the end of run() makes sure the last count always goes out.
    void report(bool force)
    {
        if (received == reported)
            return;
        if (!force && sinceReport.isValid() && sinceReport.elapsed() < kReportIntervalMs)
            return;
        reported = received;
        sinceReport.start();
        Q_EMIT owner->work(received);
    }
};

// Called once for each header line, including the lines of every interim 1xx block. The blank line
// closes a block, and only then is the final status code known. Returning the full length keeps
// the transfer going.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const QByteArray line(data, qsizetype(length));
    if (line.startsWith("HTTP/")) {
        t.statusLine = line.trimmed();
    } else if (line == "\r\n" || line == "\n") {
        long code = 0;
        ::curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 100 && code < 200)
            return length; // an interim answer; the real one follows
        if (code >= 200 && code < 300) {
            curl_off_t total = -1;
            ::curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
            t.begun = true;
            Q_EMIT t.owner->workBegin(total < 0 ? -1 : qint64(total));
        } else {
            // A final status outside 2xx is refused, and so is a redirect, because redirects are
            // not followed. onBody then drops that body.
            t.refusedStatus = true;
        }
    }
    return length;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    // Returning 0 makes libcurl stop with a write error. run() then reports the reason held in the
    // flags rather than that error.
    if (t.cancel->load() || t.refusedStatus || !t.begun)
        return 0;
    // Example: with maxBytes 4096, received 4000 and a 200-byte piece, 4200 > 4096, so tooLarge is
    // set and no part of the piece reaches the sink.
    if (t.maxBytes >= 0 && t.received + qint64(length) > t.maxBytes) {
        t.tooLarge = true;
        return 0;
    }
    if (length > 0 && !(*t.sink)(data, qsizetype(length))) {
        t.sinkFailed = true;
        return 0;
    }
    t.received += qint64(length);
    t.report(false);
    return length;
}

// A nonzero return aborts the transfer. Because there is no read time-out, this is what lets a
// cancel end a transfer that has stalled with no body data arriving.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto& t = *static_cast<Transfer*>(user);
    return t.cancel->load() ? 1 : 0;
}

TransferResult run(HttpDownload* owner, const QByteArray& url, const HttpDownload::Sink& sink,
    qint64 maxBytes, const std::atomic_bool& cancel)
{
    TransferResult result;
    CURL* curl = ::curl_easy_init();
    if (!curl) {
        result.error = translated("The HTTP client cannot start.");
        return result;
    }
    Transfer t;
    t.owner = owner;
    t.curl = curl;
    t.cancel = &cancel;
    t.sink = &sink;
    t.maxBytes = maxBytes;

    // libcurl writes its message here during perform, so the buffer must stay alive until the
    // result is built below.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = ::curl_slist_append(nullptr, "Accept: text/html, */*");
    const QByteArray agent = HttpDownload::userAgent();
    ::curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    ::curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    ::curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    ::curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    ::curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    ::curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    ::curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    ::curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    ::curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    ::curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    ::curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    ::curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    ::curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    ::curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    ::curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = ::curl_easy_perform(curl);
    long status = 0;
    ::curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    t.report(true);
    ::curl_slist_free_all(headers);
    ::curl_easy_cleanup(curl);

    result.httpStatus = int(status);
    result.bytes = t.received;
    // The cases are checked in order. A cancel wins over everything, because the aborted callbacks
    // also leave libcurl with an error code.
    if (cancel.load()) {
        result.outcome = TransferResult::Cancelled;
    } else if (t.refusedStatus || (code == CURLE_OK && (status < 200 || status >= 300))) {
        result.error = t.statusLine.isEmpty() ? translated("The server answered with status %1.").arg(status)
                                              : QString::fromLatin1(t.statusLine);
    } else if (t.tooLarge) {
        result.error = translated("The file is larger than %1 bytes.").arg(maxBytes);
    } else if (t.sinkFailed) {
        result.error = translated("The downloaded file cannot be written.");
    } else if (code != CURLE_OK) {
        result.error = QString::fromUtf8(errorText[0] ? errorText : ::curl_easy_strerror(code)).trimmed();
    } else {
        result.outcome = TransferResult::Completed;
    }
    return result;
}

} // namespace

HttpDownload::HttpDownload(QObject* parent)
    : QObject(parent)
{
    initialiseCurl();
}

HttpDownload::~HttpDownload()
{
    cancel();
}

QByteArray HttpDownload::userAgent()
{
    return "Mozilla/3.0 (compatible; Indy Library)";
}

void HttpDownload::cancel()
{
    if (m_running.load())
        m_cancel.store(true);
}

// exchange() makes a second call fail at once, for example one started from the event loop that
// runs inside the first call. The quit connection is queued, so it runs on this thread, and a
// finish that comes before exec() starts still ends the loop. `result` is written by the worker
// and read only after join(). The cancel flag is cleared both before and after the transfer.
TransferResult HttpDownload::get(const QByteArray& url, const Sink& sink, qint64 maxBytes)
{
    if (m_running.exchange(true)) {
        TransferResult busy;
        busy.error = translated("A download is already running.");
        return busy;
    }
    m_cancel.store(false);
    TransferResult result;
    QEventLoop loop;
    connect(this, &HttpDownload::transferFinished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    std::thread worker([&] {
        result = run(this, url, sink, maxBytes, m_cancel);
        Q_EMIT transferFinished();
    });
    loop.exec();
    worker.join();
    m_running.store(false);
    m_cancel.store(false);
    Q_EMIT workEnd();
    return result;
}

} // namespace corvane::updater
