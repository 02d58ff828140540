// Feeds arbitrary bytes to the message decoder and reads the values as the
// client and the reference service would: every input must end in a decoded
// message or a MessageFormatError, never a crash or an over-read.
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/ExceptionRegistry.h"
#include "platform/rpc/RpcErrors.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace corvane::rpc;

namespace {

// Walks the values with the shapes the contract uses, picked by the bytes themselves.
void readValues(BinReader& reader)
{
    int steps = 0;
    while (!reader.atEnd() && steps++ < 64) {
        const qsizetype pos = reader.position();
        switch (static_cast<unsigned char>(reader.readRaw(1)[0]) % 9) {
        case 0: (void)reader.readInteger(); break;
        case 1: (void)reader.readBoolean(); break;
        case 2: (void)reader.readDateTime(); break;
        case 3: (void)reader.readString(); break;
        case 4: (void)reader.readWideString(); break;
        case 5: (void)reader.readBinary(); break;
        case 6:
            if (reader.readStructBegin()) {
                (void)reader.readInteger();
                (void)reader.readString();
            }
            break;
        case 7:
            if (const auto count = reader.readArrayBegin(1)) {
                for (qint32 i = 0; i < *count; ++i) {
                    if (!reader.readStructBegin())
                        continue;
                    (void)reader.readInteger();
                    (void)reader.readString();
                }
            }
            break;
        default: (void)reader.readGuid(); break;
        }
        if (reader.position() <= pos)
            break;
    }
}

// A message that decoded plainly must decode to the same body once its body is
// deflated, and a plain request must be written back to the very same bytes.
void checkRoundTrips(QByteArrayView bytes, const IncomingMessage& msg, const MessageOptions& options)
{
    QByteArray compressed(bytes.first(kHeaderSize).toByteArray());
    compressed[5] = char(compressed[5] | 0x01);
    uLongf size = compressBound(uLong(msg.body().size()));
    QByteArray deflated(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(msg.body().data()),
                  uLong(msg.body().size()), 1)
        != Z_OK)
        __builtin_trap();
    deflated.resize(qsizetype(size));
    compressed += deflated;
    if (IncomingMessage::decode(compressed, options).body() != msg.body())
        __builtin_trap();

    static const char zeros[5] = {};
    if (msg.isException() || bytes[5] != 0 || std::memcmp(bytes.data() + 7, zeros, 5) != 0)
        return;
    MessageOptions plain = options;
    plain.useCompression = false;
    OutgoingMessage again = OutgoingMessage::request(msg.clientId(), msg.interfaceName(), msg.messageName(), plain);
    again.writer().writeRaw(QByteArrayView(msg.body()).sliced(again.writer().size()));
    if (again.finish() != bytes)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MessageOptions options;
    options.maxBodySize = 1 << 20;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        IncomingMessage msg = IncomingMessage::decode(bytes, options);
        if (!msg.wasCompressed())
            checkRoundTrips(bytes, msg, options);
        if (msg.isException()) {
            try {
                msg.raiseException(ExceptionRegistry::global());
            } catch (const RemoteException&) {
            }
        } else {
            readValues(msg.reader());
        }
    } catch (const MessageFormatError&) {
    }
    // The lenient text decoder and the other code page see the same bytes.
    (void)decodeWireTextLenient(bytes);
    (void)decodeWireText(bytes, WireCodePage::Windows1252);
    return 0;
}
