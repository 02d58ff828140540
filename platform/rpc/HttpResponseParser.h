#pragma once
// Reads one HTTP/1.x response from the bytes of a connection, fed in pieces as
// they arrive: the status line, the headers, and a body framed by
// Content-Length, by chunked transfer coding, or by the end of the connection.
// Interim (1xx) responses are skipped. Knows nothing of sockets, so that every
// way a reply can be split or malformed can be checked without a network.
#include <QByteArray>
#include <QString>

namespace corvane::rpc {

class HttpResponseParser
{
public:
    enum class Result {
        NeedMore,   // a complete response has not arrived yet
        Complete,   // status(), body() and keepAlive() are final
        Error,      // not valid HTTP: see errorText()
        Oversized,  // the body is larger than the limit
    };

    explicit HttpResponseParser(qint64 maxBodySize);

    // Takes the next bytes of the connection. Bytes after a complete response are
    // left unread (a server must not send any before the next request).
    Result feed(const char* data, qsizetype size);
    Result feed(const QByteArray& data) { return feed(data.constData(), data.size()); }
    // The connection has ended: completes a body that runs to the end of the
    // connection; for any other unfinished response returns Error.
    Result finish();

    Result result() const noexcept { return m_result; }
    // Nothing of a response has arrived yet.
    bool nothingReceived() const noexcept { return !m_receivedAny; }
    // The status line has been read (status() and reason() are known).
    bool headReceived() const noexcept { return m_state != State::Head; }

    int status() const noexcept { return m_status; }
    const QByteArray& reason() const noexcept { return m_reason; }
    const QByteArray& body() const noexcept { return m_body; }
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    // The connection may carry the next request once this response is complete.
    bool keepAlive() const noexcept { return m_keepAlive; }
    // The server's "Keep-Alive: timeout=N" in milliseconds, or -1.
    qint64 keepAliveTimeoutMs() const noexcept { return m_keepAliveTimeoutMs; }
    const QString& errorText() const noexcept { return m_error; }

    // A response head is refused when larger than this.
    static constexpr qsizetype kMaxHeadSize = 64 * 1024;

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, UntilClose, Done };

    Result parseHead(qsizetype headEnd);
    Result fail(QString text);
    Result appendBody(const char* data, qsizetype size);
    // Takes one CRLF- (or LF-) terminated line from m_pending starting at m_offset.
    bool takeLine(QByteArray& line);

    qint64 m_maxBodySize;
    State m_state = State::Head;
    Result m_result = Result::NeedMore;
    bool m_receivedAny = false;
    QByteArray m_pending;   // unparsed bytes
    qsizetype m_offset = 0; // parse position in m_pending
    int m_status = 0;
    QByteArray m_reason;
    QByteArray m_body;
    qint64 m_remaining = 0; // of the body or of the current chunk
    bool m_keepAlive = false;
    qint64 m_keepAliveTimeoutMs = -1;
    QString m_error;
};

} // namespace corvane::rpc
