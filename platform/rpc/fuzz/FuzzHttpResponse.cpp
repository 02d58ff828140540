// Feeds arbitrary bytes to the HTTP response reader, in pieces whose sizes the
// bytes themselves pick: every input must end complete, incomplete or refused,
// never in a crash, an over-read or a body beyond the limit.
#include "platform/rpc/HttpResponseParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using corvane::rpc::HttpResponseParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    constexpr qint64 kLimit = 4096;
    HttpResponseParser parser(kLimit);
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype total = qsizetype(size - 1);
    const qsizetype step = 1 + data[0] % 64;
    HttpResponseParser::Result r = HttpResponseParser::Result::NeedMore;
    for (qsizetype at = 0; at < total; at += step)
        r = parser.feed(bytes + at, std::min(step, total - at));
    if (data[0] & 0x80)
        r = parser.finish();
    if (r == HttpResponseParser::Result::Complete && parser.body().size() > kLimit)
        std::abort();
    if (r == HttpResponseParser::Result::Complete && (parser.status() < 100 || parser.status() > 599))
        std::abort();
    return 0;
}
