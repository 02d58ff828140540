// Encoding and compressing a SendMsgs request of 10,000 messages of 160
// characters, then inflating and decoding it, against zlib alone compressing and
// inflating the same body bytes. Prints ours, the reference and their ratio.
#include "platform/rpc/BinMessage.h"

#include <QDateTime>
#include <QString>

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace corvane::rpc;

namespace {

constexpr int kMessages = 10000;
constexpr int kTextLength = 160;
// Odd, so the median is one round: the eighth of fifteen.
constexpr int kRounds = 15;

struct Msg
{
    qint32 id;
    QString telNo;
    QString text;
};

std::vector<Msg> makeMessages()
{
    // Text made of words drawn by a fixed generator: compressible like real
    // messages, not like a repeated string.
    static const char* const words[] = {"meeting", "tomorrow", "at", "the", "office", "please", "call", "me",
                                        "back", "your", "order", "is", "ready", "for", "collection", "thanks",
                                        "reminder", "appointment", "on", "Monday", "10:30", "confirm", "by",
                                        "reply", "STOP", "to", "opt", "out", "Corvane", "delivery", "today"};
    // A fixed seed and a linear congruential step give the same messages on every run; next()
    // returns bits 16 to 31 of the state, so its values lie from 0 to 65535.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::vector<Msg> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        QString text;
        while (text.size() < kTextLength) {
            // Words are added until the text has at least 160 characters, then it is cut to
            // exactly 160.
            text += QLatin1StringView(words[next() % std::size(words)]);
            text += u' ';
        }
        text.truncate(kTextLength);
        // As next() stays under 65536, the numbers run from 27821000000 to 27821065535; example: a
        // draw of 4242 gives 27821004242.
        out.push_back({i + 1, u"2782%1"_s.arg(1000000 + int(next() % 9000000)), text});
    }
    return out;
}

QByteArray encodeBatch(const BinMessage& message, const std::vector<Msg>& msgs, const QDateTime& delivTime)
{
    OutgoingMessage req = message.createRequest(u"CVSMSLibrary"_s, u"SessionService"_s, u"SendMsgs"_s);
    BinWriter& w = req.writer();
    // Sized ahead to avoid regrowth: 200 bytes a message plus 256, so 2,000,256 bytes for 10,000.
    w.reserve(qsizetype(msgs.size()) * (kTextLength + 40) + 256);
    // TMsgBatch: Callback, DelivAck, DelivTime, From, MsgArray.
    w.writeStructBegin(u"TMsgBatch");
    w.writeString(u"");
    w.writeBoolean(false);
    w.writeDateTime(delivTime);
    w.writeString(u"Corvane");
    w.writeArrayBegin(qint32(msgs.size()));
    for (const Msg& m : msgs) {
        // TMsg: ID, TelNo, TextMsg.
        w.writeStructBegin(u"TMsg");
        w.writeInteger(m.id);
        w.writeString(m.telNo);
        w.writeString(m.text);
    }
    // The request's bytes as they go on the wire; main prints their size beside the decoded
    // body's.
    return req.finish();
}

// Reads the fields in the order encodeBatch wrote them and keeps only the messages.
std::vector<Msg> decodeBatch(const QByteArray& bytes)
{
    IncomingMessage msg = IncomingMessage::decode(bytes);
    BinReader& r = msg.reader();
    std::vector<Msg> out;
    if (!r.readStructBegin())
        return out;
    (void)r.readString();
    (void)r.readBoolean();
    (void)r.readDateTime();
    (void)r.readString();
    // No count gives an empty result, and an element whose struct does not open is skipped, so a
    // failed decode shows as a short result, which main checks.
    const std::optional<qint32> count = r.readArrayBegin(1);
    out.reserve(std::size_t(count.value_or(0)));
    for (qint32 i = 0; i < count.value_or(0); ++i) {
        if (!r.readStructBegin())
            continue;
        Msg m;
        m.id = r.readInteger();
        m.telNo = r.readString();
        m.text = r.readString();
        out.push_back(std::move(m));
    }
    return out;
}

template <class F>
double medianMs(F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        // steady_clock is monotonic, so a change of the system clock cannot distort a round.
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    const std::vector<Msg> msgs = makeMessages();
    const BinMessage message;
    const QDateTime delivTime(QDate(2026, 8, 30), QTime(22, 27, 30), Qt::UTC);

    // One round trip is checked before timing, so the figures are of a codec that works on this
    // batch.
    const QByteArray wire = encodeBatch(message, msgs, delivTime);
    const QByteArray body = IncomingMessage::decode(wire).body();
    if (decodeBatch(wire).size() != msgs.size()) {
        std::fprintf(stderr, "the batch did not decode\n");
        return 1;
    }

    // Each round adds its result to a volatile, so the work cannot be dropped as unused.
    volatile std::size_t sink = 0;
    const double encodeMs = medianMs([&] { sink = sink + std::size_t(encodeBatch(message, msgs, delivTime).size()); });
    const double decodeMs = medianMs([&] { sink = sink + decodeBatch(wire).size(); });

    // Reference: zlib alone on the same body bytes, at the same level.
    QByteArray compressed;
    // compressBound gives the largest possible output; compress2 sets size to the real length, and
    // the buffer is cut to it. The inflate rounds read this buffer, so this timing must run first.
    const double zCompressMs = medianMs([&] {
        uLongf size = compressBound(uLong(body.size()));
        compressed.resize(qsizetype(size));
        compress2(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
                  uLong(body.size()), Z_DEFAULT_COMPRESSION);
        compressed.resize(qsizetype(size));
    });
    const double zInflateMs = medianMs([&] {
        // The exact body size is enough, since the data inflated is that body.
        QByteArray out(body.size(), Qt::Uninitialized);
        uLongf size = uLong(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(compressed.constData()),
                   uLong(compressed.size()));
        sink = sink + size;
    });

    // Each total sums two medians, which may come from different rounds.
    const double ours = encodeMs + decodeMs;
    const double reference = zCompressMs + zInflateMs;
    std::printf("TMsgBatch of %d messages of %d characters: body %lld bytes, on the wire %lld bytes\n", kMessages,
                kTextLength, static_cast<long long>(body.size()), static_cast<long long>(wire.size()));
    std::printf("  ours       encode+compress %8.2f ms   inflate+decode %8.2f ms   total %8.2f ms\n", encodeMs,
                decodeMs, ours);
    std::printf("  zlib alone compress        %8.2f ms   inflate        %8.2f ms   total %8.2f ms\n", zCompressMs,
                zInflateMs, reference);
    std::printf("  ratio ours/reference: %.3f (target at most 1.3)\n", ours / reference);
    return 0;
}
