/*
 * Implements the incremental HTTP/1.x response reader. feed() appends each piece to m_pending and
 * runs a state machine over it from m_offset, and parseHead() picks the body framing once the
 * blank line after the headers is found. Body bytes pass through appendBody(), which keeps the
 * size limit, and errors pass through fail(), which records the text and drops the pending bytes.
 * Once m_result leaves NeedMore it sticks, so later feed() or finish() calls only return it.
 * finish() settles a body that runs to the end of the connection.
 */
#include "platform/rpc/HttpResponseParser.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The comma-separated tokens of a header value, trimmed and in lower case.
QList<QByteArray> tokens(const QByteArray& value)
{
    QList<QByteArray> out;
    for (const QByteArray& part : value.split(','))
        out.append(part.trimmed().toLower());
    return out;
}

// A run of decimal digits as a non-negative number; -1 if not one, or too large.
qint64 decimal(QByteArrayView text)
{
    // More than 18 digits is refused so that the value stays below 10^18 and value * 10 cannot
    // overflow qint64. For example, "0042" gives 42, while "" or "4a" gives -1.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpResponseParser::HttpResponseParser(qint64 maxBodySize)
    : m_maxBodySize(maxBodySize)
{
}

// Makes Error the sticky result; clearing m_pending and m_offset means no later byte is parsed.
HttpResponseParser::Result HttpResponseParser::fail(QString text)
{
    m_error = std::move(text);
    m_result = Result::Error;
    m_pending.clear();
    m_offset = 0;
    return m_result;
}

// Checks the running total before appending, so the body never grows past m_maxBodySize. On
// overflow the result becomes Oversized and the pending bytes are dropped. Only Oversized or
// NeedMore comes back, so callers test for NeedMore and then return m_result.
HttpResponseParser::Result HttpResponseParser::appendBody(const char* data, qsizetype size)
{
    if (qint64(m_body.size()) + size > m_maxBodySize) {
        m_result = Result::Oversized;
        m_pending.clear();
        m_offset = 0;
        return m_result;
    }
    m_body.append(data, size);
    return Result::NeedMore;
}

bool HttpResponseParser::takeLine(QByteArray& line)
{
    // Until a whole line is buffered this returns false and leaves m_offset where it was, so the
    // caller can wait for more bytes and try again.
    const qsizetype end = m_pending.indexOf('\n', m_offset);
    if (end < 0)
        return false;
    qsizetype stop = end;
    // The stop > m_offset test keeps an empty bare-LF line from looking at a byte before m_offset.
    // For example, "1a\r\n" yields "1a" and m_offset moves past the LF.
    if (stop > m_offset && m_pending[stop - 1] == '\r')
        --stop;
    line = m_pending.mid(m_offset, stop - m_offset);
    m_offset = end + 1;
    return true;
}

HttpResponseParser::Result HttpResponseParser::parseHead(qsizetype headEnd)
{
    // feed() passes the index just past the LF that ends the last header line, so the blank line
    // is not part of the head; each line later loses a trailing CR.
    const QByteArray head = m_pending.mid(m_offset, headEnd - m_offset);
    const QList<QByteArray> lines = head.split('\n');

    // "HTTP/1.1 200 OK"
    QByteArray statusLine = lines.front();
    if (statusLine.endsWith('\r'))
        statusLine.chop(1);
    // Accepts exactly "HTTP/1." plus a digit, a space and three digits, then either the end of the
    // line or a space before the reason. For "HTTP/1.1 200 OK", [7] is '1', [9..11] is "200", [12]
    // is ' ' and the reason is "OK".
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || !isDigit(statusLine[7])
        || statusLine[8] != ' ' || !isDigit(statusLine[9]) || !isDigit(statusLine[10]) || !isDigit(statusLine[11])
        || (statusLine.size() > 12 && statusLine[12] != ' ')) {
        return fail(u"the status line is malformed"_s);
    }
    // Any minor version other than 0 gets the HTTP/1.1 keep-alive default.
    const bool http11 = statusLine[7] != '0';
    m_status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
    m_reason = statusLine.mid(13).trimmed();
    // Three digits allow 000 to 999, so codes below 100 and above 599 are refused here.
    if (m_status < 100 || m_status > 599)
        return fail(u"the status code %1 is not one HTTP knows"_s.arg(m_status));

    qint64 contentLength = -1;
    bool chunked = false;
    bool connectionClose = false;
    bool connectionKeepAlive = false;
    // Reset for each head, because a 1xx head is parsed before the final one and must not leave
    // its timeout behind.
    m_keepAliveTimeoutMs = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (line.front() == ' ' || line.front() == '\t')
            continue; // a folded continuation of a header we do not need
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return fail(u"a header line is malformed"_s);
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 length = decimal(value);
            // A repeated Content-Length is allowed only with the same value: "10" then "10"
            // passes, "10" then "11" fails.
            if (length < 0 || (contentLength >= 0 && length != contentLength))
                return fail(u"the Content-Length header is invalid"_s);
            contentLength = length;
        } else if (name == "transfer-encoding") {
            const QList<QByteArray> codings = tokens(value);
            // "chunked" is accepted only as the last coding, and "identity" anywhere. "identity,
            // chunked" sets chunked, while "chunked, identity" fails at chunked because it is not
            // last.
            for (qsizetype k = 0; k < codings.size(); ++k) {
                const QByteArray& coding = codings[k];
                if (coding == "chunked" && k == codings.size() - 1)
                    chunked = true;
                else if (coding != "identity")
                    return fail(u"the transfer coding \"%1\" is not supported"_s.arg(QString::fromLatin1(coding)));
            }
        } else if (name == "connection") {
            for (const QByteArray& option : tokens(value)) {
                // Options add up across Connection headers, so a "close" in any of them counts.
                connectionClose = connectionClose || option == "close";
                connectionKeepAlive = connectionKeepAlive || option == "keep-alive";
            }
        } else if (name == "keep-alive") {
            for (const QByteArray& parameter : tokens(value)) {
                // Tokens are already lower case, so "Timeout=5" also matches and gives 5000 ms. A
                // value that is not a number is ignored, and a later valid one replaces an earlier
                // one.
                if (parameter.startsWith("timeout=")) {
                    const qint64 seconds = decimal(QByteArrayView(parameter).sliced(8));
                    if (seconds >= 0)
                        m_keepAliveTimeoutMs = seconds * 1000;
                }
            }
        }
    }

    // An interim head returns NeedMore with m_state still Head, so feed() skips past it and looks
    // for the next head. After a 101, the bytes that follow are not HTTP, so the reply fails
    // instead.
    if (m_status >= 100 && m_status < 200) {
        if (m_status == 101)
            return fail(u"the server switched protocols"_s);
        return Result::NeedMore; // interim response: the real one follows
    }
    // HTTP/1.1 keeps the connection unless "close" is given; HTTP/1.0 keeps it only with an
    // explicit "keep-alive" and no "close".
    m_keepAlive = http11 ? !connectionClose : connectionKeepAlive && !connectionClose;
    // 204 and 304 carry no body whatever their headers say. Chunked is tested before
    // Content-Length, so it wins when both are present.
    if (m_status == 204 || m_status == 304) {
        m_state = State::Done;
    } else if (chunked) {
        m_state = State::ChunkSize;
    } else if (contentLength >= 0) {
        if (contentLength > m_maxBodySize) {
            m_result = Result::Oversized;
            return m_result;
        }
        // Room for the declared length, up to a point: the header alone does not
        // get to claim a large block of memory.
        m_body.reserve(qsizetype(std::min<qint64>(contentLength, 4 * 1024 * 1024)));
        m_remaining = contentLength;
        m_state = contentLength == 0 ? State::Done : State::Body;
    } else {
        // With no length and no chunking, the body runs until the server closes, so the connection
        // cannot carry another request.
        m_state = State::UntilClose;
        m_keepAlive = false;
    }
    return Result::NeedMore;
}

HttpResponseParser::Result HttpResponseParser::feed(const char* data, qsizetype size)
{
    // Result is sticky: after Complete, Error or Oversized, and for an empty piece, the current
    // result is returned and nothing is read.
    if (m_result != Result::NeedMore || size <= 0)
        return m_result;
    if (!m_receivedAny) {
        m_receivedAny = true;
        // A server that is no HTTP server is told apart at once rather than at the
        // time-out (a reply is checked in full once its head is complete).
        const QByteArrayView start(data, std::min<qsizetype>(size, 5));
        if (!QByteArrayView("HTTP/").startsWith(start))
            return fail(u"it does not begin with an HTTP status line"_s);
    }
    m_pending.append(data, size);

    for (;;) {
        const qsizetype available = m_pending.size() - m_offset;
        switch (m_state) {
        case State::Head: {
            // The head ends at "\n\r\n" or "\n\n", whichever comes first. end points at the LF
            // that closes the last header line, and skip is the terminator's length, so m_offset
            // later lands just past the blank line.
            qsizetype end = m_pending.indexOf("\n\r\n", m_offset);
            qsizetype bare = m_pending.indexOf("\n\n", m_offset);
            qsizetype skip = 3;
            if (bare >= 0 && (end < 0 || bare < end)) {
                end = bare;
                skip = 2;
            }
            if (end < 0) {
                // No terminator yet: wait for more bytes unless more than kMaxHeadSize bytes are
                // already buffered.
                if (available > kMaxHeadSize)
                    return fail(u"its head is larger than %1 bytes"_s.arg(kMaxHeadSize));
                break;
            }
            if (end + 1 - m_offset > kMaxHeadSize)
                return fail(u"its head is larger than %1 bytes"_s.arg(kMaxHeadSize));
            const Result r = parseHead(end + 1);
            if (r != Result::NeedMore)
                return r;
            m_offset = end + skip;
            // After an interim 1xx the state is still Head, so the loop looks for the next head;
            // otherwise it goes on to the chosen body state.
            continue;
        }
        case State::Body:
        case State::ChunkData: {
            // Takes no more than the body or chunk still needs. Any bytes left over belong to the
            // chunk's line ending or come after the response.
            const qsizetype n = qsizetype(std::min<qint64>(m_remaining, available));
            if (n > 0 && appendBody(m_pending.constData() + m_offset, n) != Result::NeedMore)
                return m_result;
            m_offset += n;
            m_remaining -= n;
            if (m_remaining > 0)
                break;
            // A chunk's data is followed by its own line ending, which ChunkDataEnd consumes
            // before the next size line.
            m_state = m_state == State::Body ? State::Done : State::ChunkDataEnd;
            continue;
        }
        case State::UntilClose:
            // Everything buffered is body; completion comes only from finish() when the connection
            // ends.
            if (available > 0 && appendBody(m_pending.constData() + m_offset, available) != Result::NeedMore)
                return m_result;
            m_offset += available;
            break;
        case State::ChunkSize: {
            QByteArray line;
            if (!takeLine(line)) {
                // A size line that has no LF after 1024 buffered bytes is refused rather than
                // waited on.
                if (available > 1024)
                    return fail(u"a chunk size line is malformed"_s);
                break;
            }
            const qsizetype ext = line.indexOf(';');
            const QByteArray digits = (ext >= 0 ? line.left(ext) : line).trimmed();
            // At most 15 hex digits keeps the size below 16^15 = 2^60, so chunk * 16 + v cannot
            // overflow. For example, "1a;name=x" gives the digits "1a" and a size of 26.
            if (digits.isEmpty() || digits.size() > 15)
                return fail(u"a chunk size line is malformed"_s);
            qint64 chunk = 0;
            for (const char c : digits) {
                const int v = hexValue(c);
                if (v < 0)
                    return fail(u"a chunk size line is malformed"_s);
                chunk = chunk * 16 + v;
            }
            // The limit is checked against the declared size before any of the chunk's bytes
            // arrive.
            if (qint64(m_body.size()) + chunk > m_maxBodySize) {
                m_result = Result::Oversized;
                return m_result;
            }
            m_remaining = chunk;
            // A zero-size chunk ends the data, and trailer lines follow.
            m_state = chunk == 0 ? State::Trailers : State::ChunkData;
            continue;
        }
        case State::ChunkDataEnd: {
            QByteArray line;
            if (!takeLine(line)) {
                // Only "\r\n" or "\n" may follow the chunk data. More than 2 bytes without an LF
                // means the chunk ran longer than its size said.
                if (available > 2)
                    return fail(u"a chunk does not end where its size says"_s);
                break;
            }
            if (!line.isEmpty())
                return fail(u"a chunk does not end where its size says"_s);
            m_state = State::ChunkSize;
            continue;
        }
        case State::Trailers: {
            QByteArray line;
            if (!takeLine(line)) {
                if (available > kMaxHeadSize)
                    return fail(u"its trailers are larger than %1 bytes"_s.arg(kMaxHeadSize));
                break;
            }
            // Trailer lines are skipped until the empty line that ends the response.
            if (line.isEmpty())
                m_state = State::Done;
            continue;
        }
        case State::Done:
            m_result = Result::Complete;
            // Bytes buffered past the end of the response are dropped with m_pending.
            m_pending.clear();
            m_offset = 0;
            return m_result;
        }
        break; // need more bytes
    }
    // A fully consumed buffer is emptied. Once more than 64 KiB has been consumed, that prefix is
    // removed so that a long body does not keep every piece in memory. Below that, the bytes stay
    // in place to avoid copying on each piece.
    if (m_offset == m_pending.size()) {
        m_pending.clear();
        m_offset = 0;
    } else if (m_offset > 64 * 1024) {
        m_pending.remove(0, m_offset);
        m_offset = 0;
    }
    return m_result;
}

HttpResponseParser::Result HttpResponseParser::finish()
{
    if (m_result != Result::NeedMore)
        return m_result;
    // The connection has ended, so even a finished response cannot keep it alive. Any other
    // unfinished state fails, including Head when nothing arrived.
    if (m_state == State::UntilClose || m_state == State::Done) {
        m_result = Result::Complete;
        m_keepAlive = false;
        return m_result;
    }
    return fail(u"the connection ended in the middle of the reply"_s);
}

} // namespace corvane::rpc
