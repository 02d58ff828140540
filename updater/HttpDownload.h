#pragma once
// One HTTP GET with libcurl, run on a thread of its own while the caller's
// thread keeps processing its events: get() returns when the transfer has
// ended, and meanwhile the windows, menus and buttons stay usable (a cancel
// from one of them ends the transfer). The transfer reports its begin (with
// the size the server announces), its progress and its end through signals
// delivered on the caller's thread.
//
// The request carries the header Accept "text/html, */*" and the user agent
// "Mozilla/3.0 (compatible; Indy Library)"; there is no read time-out, and
// redirects are not followed. Proxies come from the system's settings, the
// http_proxy, https_proxy, all_proxy and no_proxy variables.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace corvane::updater {

struct TransferResult
{
    enum Outcome
    {
        Completed,
        Cancelled, // cancel() ended it
        Failed
    };
    Outcome outcome = Failed;
    QString error; // the reason of a failure, for the user
    int httpStatus = 0; // the server's status code, 0 when there was no answer
    qint64 bytes = 0; // body bytes received
};

class HttpDownload : public QObject
{
    Q_OBJECT

public:
    // Receives the body piece by piece on the transfer's thread; false stops
    // the transfer as failed.
    using Sink = std::function<bool(const char* data, qsizetype size)>;

    explicit HttpDownload(QObject* parent = nullptr);
    ~HttpDownload() override; // cancels a running transfer and waits for it

    // GETs `url`; a body larger than maxBytes (when not negative) fails.
    // Returns when the transfer has ended, processing events meanwhile.
    TransferResult get(const QByteArray& url, const Sink& sink, qint64 maxBytes = -1);
    // Ends a running transfer; get() then returns Cancelled. Safe from any thread.
    void cancel();
    // Whether a transfer runs now.
    bool isConnected() const { return m_running.load(); }

    static QByteArray userAgent();

Q_SIGNALS:
    // The body begins; total is the size the server announces, -1 when none.
    void workBegin(qint64 total);
    // Body bytes received so far (at most about forty reports a second).
    void work(qint64 bytes);
    // The transfer has ended, whatever its outcome.
    void workEnd();
    void transferFinished(); // internal: the thread is done

private:
    std::atomic_bool m_cancel { false };
    std::atomic_bool m_running { false };
};

} // namespace corvane::updater
