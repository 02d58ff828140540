// The response reader on its own: every framing a server may use, fed whole and
// split at every byte, and the malformed responses it must refuse.
#include "platform/rpc/HttpResponseParser.h"

#include <gtest/gtest.h>

using namespace corvane::rpc;
using Result = HttpResponseParser::Result;

namespace {

// One response the parser must accept, with the status, decoded body and keep-alive result it has
// to report. keepAlive is false for an explicit close, for HTTP/1.0 without keep-alive, and for a
// body that only the closed connection can end.
struct Good
{
    const char* name;
    QByteArray response;
    int status;
    QByteArray body;
    bool keepAlive;
    bool needsClose;   // the body runs to the end of the connection
};

// Worked cases: the chunked entry joins 3 bytes "abc" and 0xA = 10 bytes "0123456789" into
// "abc0123456789" and ignores the extension and the trailer. The 204 entry must give an empty body
// despite Content-Length 5. The interim entry must drop both 1xx heads and report 201.
const Good kGood[] = {
    {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", true, false},
    {"no reason phrase, bare line feeds", "HTTP/1.1 500\nContent-Length: 2\n\nok", 500, "ok", true, false},
    {"close requested", "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 1\r\n\r\nx", 200, "x", false, false},
    {"HTTP/1.0 without keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x", false, false},
    {"HTTP/1.0 with keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx", 200, "x",
     true, false},
    {"chunked with extension and trailer",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;a=b\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", 200,
     "abc0123456789", true, false},
    {"chunked wins over a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
     200, "z", true, false},
    {"interim responses skipped",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nhi", 201,
     "hi", true, false},
    {"no content", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 204, "", true, false},
    {"folded header line", "HTTP/1.1 200 OK\r\nX-Long: a\r\n  b\r\nContent-Length: 1\r\n\r\nq", 200, "q", true, false},
    {"to the end of the connection", "HTTP/1.1 200 OK\r\n\r\nall of it", 200, "all of it", false, true},
};

// What one run left in the parser, read out after its last call so that every split point is
// compared against the same fields.
struct Outcome
{
    Result result;
    int status = 0;
    QByteArray body;
    bool keepAlive = false;
};

// Cuts the response at split, so 0 leaves the first piece empty and size() leaves the second
// empty. The second piece is fed only while the parser still asks for bytes. limit is the largest
// body accepted, 1 << 20 = 1048576 bytes unless given.
Outcome run(const QByteArray& response, qsizetype split, bool close, qint64 limit = 1 << 20)
{
    HttpResponseParser parser(limit);
    Result r = parser.feed(response.left(split));
    if (r == Result::NeedMore)
        r = parser.feed(response.mid(split));
    // finish() plays the peer closing the connection. It is called only when close is set and the
    // parser still wants more, so a response that completed early never gets an extra call.
    if (r == Result::NeedMore && close)
        r = parser.finish();
    return {r, parser.status(), parser.body(), parser.keepAlive()};
}

} // namespace

// A response of n bytes gives n + 1 runs. A rule that fails when a line ending, a chunk size or a
// header lands across two feed() calls shows up at that cut, and the trace names the entry and the
// split.
TEST(HttpResponseParser, everyFraming_wholeAndSplitAtEveryByte)
{
    for (const Good& g : kGood) {
        for (qsizetype split = 0; split <= g.response.size(); ++split) {
            SCOPED_TRACE(testing::Message() << g.name << ", split at " << split);
            const Outcome o = run(g.response, split, g.needsClose);
            // ASSERT_EQ leaves the whole test at the first split that does not complete, so the
            // field checks below never compare a failed parse.
            ASSERT_EQ(o.result, Result::Complete);
            EXPECT_EQ(o.status, g.status);
            EXPECT_EQ(o.body, g.body);
            EXPECT_EQ(o.keepAlive, g.keepAlive);
        }
        // Without the end of the connection a body that runs to it is not complete.
        if (g.needsClose) {
            EXPECT_EQ(run(g.response, 0, false).result, Result::NeedMore) << g.name;
        }
    }
}

// Each bad response goes in one piece to a fresh parser. The oversized rows set the limit to 10 so
// that each crosses it by a little: a declared length of 11, two chunks of 6 (12 bytes, known once
// the second size is read), or 11 open-ended bytes.
TEST(HttpResponseParser, malformedTruncatedAndOversizedResponses)
{
    struct Bad
    {
        const char* name;
        QByteArray response;
        Result expected;
        qint64 limit = 1 << 20;
    };
    // The "head too large" row has no blank line at all and runs past kMaxHeadSize, so it must
    // fail while the head is still open rather than wait for it to end.
    const Bad bad[] = {
        {"not HTTP", "<html>hello</html>", Result::Error},
        {"bad status code", "HTTP/1.1 2x0 OK\r\n\r\n", Result::Error},
        {"status below 100", "HTTP/1.1 050 Odd\r\n\r\n", Result::Error},
        {"unknown version", "HTTP/2 200 OK\r\n\r\n", Result::Error},
        {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", Result::Error},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Result::Error},
        {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", Result::Error},
        {"unsupported coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", Result::Error},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Result::Error},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n", Result::Error},
        {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", Result::Error},
        {"head too large", "HTTP/1.1 200 OK\r\nX: " + QByteArray(HttpResponseParser::kMaxHeadSize, 'a'), Result::Error},
        {"declared length over the limit", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n", Result::Oversized, 10},
        {"chunks over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n6\r\n", Result::Oversized, 10},
        {"open-ended body over the limit", "HTTP/1.1 200 OK\r\n\r\n" + QByteArray(11, 'x'), Result::Oversized, 10},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        HttpResponseParser parser(b.limit);
        EXPECT_EQ(parser.feed(b.response), b.expected);
        // Only Error results must carry a text; an Oversized result is not checked for one.
        if (b.expected == Result::Error) {
            EXPECT_FALSE(parser.errorText().isEmpty());
        }
        // Once failed, later bytes change nothing.
        EXPECT_EQ(parser.feed(QByteArray("HTTP/1.1 200 OK\r\n\r\n")), b.expected);
    }

    // A connection that ends before the response is whole.
    const QByteArray whole = kGood[5].response;
    // cut runs from 0 to size() - 1, so every proper prefix of the chunked response with a
    // trailer, down to the one missing only its last line feed, must turn into an Error when the
    // connection ends.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        HttpResponseParser parser(1 << 20);
        parser.feed(whole.left(cut));
        EXPECT_EQ(parser.finish(), Result::Error);
        // Only the empty prefix counts as nothing received, which separates a connection that
        // closed before any byte from one that closed partway through the response.
        EXPECT_EQ(parser.nothingReceived(), cut == 0);
    }
}
