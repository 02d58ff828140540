#pragma once
// What one message costs in credits: 1 for a text of up to 160 characters, else
// its length divided by 155 and rounded up (the segments of a concatenated SMS).
// The client's credit check counts the same way, so both sides agree on the price.
#include <QtGlobal>

namespace corvane::server {

constexpr qint32 kSingleMessageLength = 160;
constexpr qint32 kSegmentLength = 155;

constexpr qint32 messageCharge(qint64 length)
{
    if (length <= kSingleMessageLength)
        return 1;
    return qint32((length + kSegmentLength - 1) / kSegmentLength);
}

static_assert(messageCharge(160) == 1);
static_assert(messageCharge(161) == 2);
static_assert(messageCharge(310) == 2);
static_assert(messageCharge(311) == 3);
static_assert(messageCharge(620) == 4);

} // namespace corvane::server
