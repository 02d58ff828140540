// Feeds arbitrary bytes to the message decoder and reads the values as the
// client and the reference service would: every input must end in a decoded
// message or a MessageFormatError, never a crash or an over-read.
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/ExceptionRegistry.h"
#include "platform/rpc/RpcErrors.h"

#include <cstddef>
#include <cstdint>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MessageOptions options;
    options.maxBodySize = 1 << 20;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        IncomingMessage msg = IncomingMessage::decode(bytes, options);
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
