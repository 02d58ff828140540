/*
 * Parses an HTTP request head into a RequestHead covering method, target, version, length,
 * chunking, keep-alive and expect-continue. When it refuses a head, it returns the HTTP status and
 * text to refuse it with; a default HeadError means success. hasBareLineFeed separately reports
 * whether any line ending within a given prefix lacks its carriage return.
 */
#include "server/HttpRequestHead.h"

#include <QList>

#include <algorithm>

namespace corvane::server {

namespace {

// Matches comma-separated list items case-insensitively, so "Keep-Alive, Upgrade" contains
// "keep-alive".
bool hasToken(const QByteArray& value, const QByteArray& token)
{
    for (const QByteArray& part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HeadError bad(const char* text)
{
    return HeadError { 400, text };
}

} // namespace

HeadError parseRequestHead(const QByteArray& head, RequestHead& request)
{
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.value(0).trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    // Needs exactly three parts split by single spaces; "GET  / HTTP/1.1" splits into four parts
    // and is refused.
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return bad("The request line is malformed.");
    request.method = parts[0];
    request.target = parts[1];
    request.version = parts[2];
    // The version sets the keep-alive default, which a Connection header may change afterwards.
    if (request.version == "HTTP/1.1")
        request.keepAlive = true;
    else if (request.version == "HTTP/1.0")
        request.keepAlive = false;
    else
        return HeadError { 505, "Only HTTP/1.0 and HTTP/1.1 are served." };

    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        // Empty lines are skipped wherever they appear.
        if (line.isEmpty())
            continue;
        if (line.startsWith(' ') || line.startsWith('\t'))
            return bad("Folded header lines are not accepted.");
        const qsizetype colon = line.indexOf(':');
        // A missing colon (-1) or a colon at position 0, which leaves an empty name, is refused.
        if (colon <= 0)
            return bad("A header line is malformed.");
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // At most 18 digits keeps the value within qint64, whose maximum has 19 digits.
            const bool digits = !value.isEmpty() && value.size() <= 18
                && std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits)
                return bad("The Content-Length is not a number.");
            const qint64 length = value.toLongLong();
            // Repeated equal lengths are accepted; a different one is refused.
            if (request.contentLength >= 0 && request.contentLength != length)
                return bad("The request has conflicting Content-Length headers.");
            request.contentLength = length;
        } else if (name == "transfer-encoding") {
            // "identity" is no coding at all (older clients send it); any
            // other coding is refused by the caller.
            if (value.compare("identity", Qt::CaseInsensitive) != 0)
                request.chunked = true;
        } else if (name == "connection") {
            // close is tested first, so it wins when both tokens are present.
            if (hasToken(value, "close"))
                request.keepAlive = false;
            else if (hasToken(value, "keep-alive"))
                request.keepAlive = true;
        } else if (name == "expect") {
            if (value.compare("100-continue", Qt::CaseInsensitive) != 0)
                return HeadError { 417, "Only the expectation 100-continue is understood." };
            request.expectContinue = true;
        }
    }
    return {};
}

bool hasBareLineFeed(const QByteArray& head, qsizetype size)
{
    const qsizetype end = std::min(size, head.size());
    // Only line feeds before end are checked. One at position 0, or one not preceded by CR, counts
    // as bare.
    for (qsizetype i = head.indexOf('\n'); i >= 0 && i < end; i = head.indexOf('\n', i + 1)) {
        if (i == 0 || head[i - 1] != '\r')
            return true;
    }
    return false;
}

} // namespace corvane::server
