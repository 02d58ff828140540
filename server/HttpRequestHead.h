#pragma once
// The head of an HTTP/1.x request (request line and header lines, without the
// blank line that ends it), as far as the service needs it.
#include <QByteArray>

namespace corvane::server {

struct RequestHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    qint64 contentLength = -1; // -1: none given
    bool keepAlive = true;
    bool expectContinue = false;
    bool chunked = false; // a Transfer-Encoding was given
};

struct HeadError
{
    int status = 0; // 0: the head is well-formed; else the HTTP status to answer
    QByteArray text;
};

HeadError parseRequestHead(const QByteArray& head, RequestHead& request);

// True when a line of the first size bytes of a request ends with a bare LF
// rather than CR LF: such a request is refused at once instead of waiting for
// a CR LF CR LF that never comes.
bool hasBareLineFeed(const QByteArray& head, qsizetype size);

} // namespace corvane::server
