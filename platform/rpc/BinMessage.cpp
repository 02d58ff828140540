/*
 * Builds and parses the binary message wire format: a fixed header followed by a body that may be
 * zlib compressed as a whole. OutgoingMessage writes its two names into its writer when it is
 * constructed; callers append values, and finish() prepends the header and compresses the body
 * when asked to and when it is over the threshold. IncomingMessage::decode checks the signature,
 * length and type, inflates or copies the body under maxBodySize, and reads the two names, so that
 * reader() starts at the values. BinMessage holds a client identity and options, starts requests,
 * and in readReply turns exception replies into thrown C++ exceptions through the registry.
 */
#include "platform/rpc/BinMessage.h"

#include "platform/rpc/ExceptionRegistry.h"
#include "platform/rpc/RpcErrors.h"

#include <QLoggingCategory>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

// Category used only by readReply to log a reply whose name differs from the expected one.
Q_LOGGING_CATEGORY(lcRpc, "corvane.rpc")

namespace corvane::rpc {

namespace {

constexpr char kFlagCompressed = 0x01;
// Signature of encrypted messages, matched only so that decode can refuse them with a specific
// error.
constexpr char kEncryptedSignature[] = "roroc";

// Header layout: the signature in bytes 0 to 4, the flag byte at 5, the type at 6, five zero bytes
// at 7 to 11, then the client GUID from byte 12. decode reads the flag, type and GUID back from
// these same offsets.
QByteArray header(MessageType type, bool compressed, const QUuid& clientId)
{
    QByteArray out;
    out.reserve(kHeaderSize);
    out.append(kSignature, kSignatureSize);
    out.append(compressed ? kFlagCompressed : '\0');
    out.append(static_cast<char>(type));
    out.append(5, '\0');   // reserved byte and the user-data word
    out.append(guidToWire(clientId));
    return out;
}

void appendCompressed(QByteArray& out, QByteArrayView body)
{
    // Capped at half the range of uLong so that compressBound's result, which is a little larger
    // than its input, still fits in uLong.
    if (quint64(body.size()) > quint64(std::numeric_limits<uLong>::max() / 2))
        throw MessageFormatError(u"The message body is too large to compress (%1 bytes)."_s.arg(body.size()));
    const qsizetype start = out.size();
    // The buffer is grown to the worst-case bound first. compress2 then writes the real compressed
    // length back into bound, and the final resize trims to it.
    uLongf bound = compressBound(static_cast<uLong>(body.size()));
    out.resize(start + static_cast<qsizetype>(bound));
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data() + start), &bound,
                             reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                             Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK)
        throw MessageFormatError(u"Compressing the message body failed (zlib error %1)."_s.arg(rc));
    out.resize(start + static_cast<qsizetype>(bound));
}

// Inflates a zlib stream, refusing to produce more than maxSize bytes.
QByteArray inflateBody(QByteArrayView compressed, qsizetype maxSize)
{
    // avail_in is a uInt, so the whole input must fit in that one assignment; nothing later
    // refills it.
    if (compressed.size() > qsizetype(UINT_MAX))
        throw MessageFormatError(u"The compressed message body is too large (%1 bytes)."_s.arg(compressed.size()));
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        throw MessageFormatError(u"The message body cannot be inflated: zlib did not start."_s);
    // Calls inflateEnd on every way out of the function, including each throw.
    struct Guard
    {
        z_stream* s;
        ~Guard() { inflateEnd(s); }
    } guard{&zs};

    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());

    // Start with a guess and grow; allow one byte past the cap to detect overflow.
    const qsizetype limit = maxSize < std::numeric_limits<qsizetype>::max() ? maxSize + 1 : maxSize;
    QByteArray out;
    // The first guess is four times the compressed size, at least 16 KiB, never above limit.
    // Example: 1000 compressed bytes with the default cap give max(4000, 16384) = 16384 bytes.
    qsizetype capacity = std::min<qsizetype>(limit, std::max<qsizetype>(compressed.size() * 4, 16 * 1024));
    out.resize(capacity);
    qsizetype produced = 0;
    for (;;) {
        // Each call offers at most UINT_MAX bytes because avail_out is also a uInt.
        const qsizetype room = std::min<qsizetype>(capacity - produced, qsizetype(UINT_MAX));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - static_cast<qsizetype>(zs.avail_out);
        // Checked after every inflate call, so an oversized body is refused as soon as it passes
        // the cap rather than after it is fully inflated.
        if (produced > maxSize) {
            throw MessageFormatError(
                u"The compressed message body inflates to more than the limit of %1 bytes."_s.arg(maxSize));
        }
        if (rc == Z_STREAM_END) {
            // Data left after the end of the zlib stream is rejected, not ignored.
            if (zs.avail_in != 0) {
                throw MessageFormatError(
                    u"The compressed message body is followed by %1 stray bytes."_s.arg(zs.avail_in));
            }
            out.resize(produced);
            return out;
        }
        // Z_BUF_ERROR with a full output buffer only means zlib needs more room. Capacity then
        // doubles up to limit, for example 16384 to 32768, and inflate runs again.
        if (rc == Z_OK || (rc == Z_BUF_ERROR && zs.avail_out == 0)) {
            if (zs.avail_out == 0) {
                if (capacity >= limit) {
                    throw MessageFormatError(
                        u"The compressed message body inflates to more than the limit of %1 bytes."_s.arg(maxSize));
                }
                capacity = std::min<qsizetype>(limit, capacity * 2);
                out.resize(capacity);
            }
            continue;
        }
        // Z_BUF_ERROR with output room still free means the input ran out before the stream ended.
        if (rc == Z_BUF_ERROR)
            throw MessageFormatError(u"The compressed message body is truncated."_s);
        throw MessageFormatError(u"The compressed message body is corrupt (%1)."_s.arg(
            zs.msg ? QString::fromLatin1(zs.msg) : u"zlib error %1"_s.arg(rc)));
    }
}

} // namespace

bool hasMessageSignature(QByteArrayView bytes)
{
    return bytes.size() >= kSignatureSize && std::memcmp(bytes.data(), kSignature, kSignatureSize) == 0;
}

// ---- OutgoingMessage -----------------------------------------------------------------

OutgoingMessage::OutgoingMessage(MessageType type, const QUuid& clientId, QString first, QString second,
                                 const MessageOptions& options)
    : m_type(type)
    , m_clientId(clientId)
    , m_first(std::move(first))
    , m_second(std::move(second))
    , m_options(options)
    , m_writer(options.codePage)
{
    // The names open the body; the values follow them through writer().
    m_writer.writeAnsiBytes(m_first.toLatin1());
    // The exception text goes through writeString in the writer's code page, while every other
    // name is written as Latin-1 bytes. decode mirrors this by reading exception text leniently.
    if (type == MessageType::Exception)
        m_writer.writeString(m_second);
    else
        m_writer.writeAnsiBytes(m_second.toLatin1());
}

OutgoingMessage OutgoingMessage::request(const QUuid& clientId, const QString& interfaceName,
                                         const QString& messageName, const MessageOptions& options)
{
    return OutgoingMessage(MessageType::Message, clientId, interfaceName, messageName, options);
}

// The reply carries the request's client identity and interface name, and its message name plus
// "Response". readReply checks for that suffix.
OutgoingMessage OutgoingMessage::reply(const IncomingMessage& request, const MessageOptions& options)
{
    return OutgoingMessage(MessageType::Message, request.clientId(), request.interfaceName(),
                           request.messageName() + "Response"_L1, options);
}

OutgoingMessage OutgoingMessage::exception(const QUuid& clientId, const QString& className, const QString& message,
                                           const MessageOptions& options)
{
    return OutgoingMessage(MessageType::Exception, clientId, className, message, options);
}

QByteArray OutgoingMessage::finish() const
{
    const QByteArray& body = m_writer.data();
    // The comparison is strict: with the default threshold, a body of exactly 4096 bytes is sent
    // uncompressed.
    const bool compress = m_options.useCompression && body.size() > m_options.minSizeForCompression;
    QByteArray out = header(m_type, compress, m_clientId);
    if (compress) {
        appendCompressed(out, body);
    } else {
        out.reserve(kHeaderSize + body.size());
        out.append(body);
    }
    return out;
}

// ---- IncomingMessage -----------------------------------------------------------------

IncomingMessage IncomingMessage::decode(QByteArrayView bytes, const MessageOptions& options)
{
    if (bytes.size() >= kSignatureSize && std::memcmp(bytes.data(), kEncryptedSignature, kSignatureSize) == 0)
        throw MessageFormatError(u"The message is an encrypted binary message, which is not supported."_s);
    if (!hasMessageSignature(bytes))
        throw MessageFormatError(u"The data is not a binary message (it does not start with \"RO107\")."_s);
    if (bytes.size() < kHeaderSize) {
        throw MessageFormatError(
            u"The message is truncated: its header needs %1 bytes, only %2 arrived."_s.arg(kHeaderSize).arg(bytes.size()));
    }

    IncomingMessage msg;
    // Only bit 0 of the flag byte is read; any other flag bits are ignored.
    msg.m_compressed = (bytes[5] & kFlagCompressed) != 0;
    const auto type = static_cast<quint8>(bytes[6]);
    // Only request or reply and exception types are accepted; event and poll types are refused
    // here.
    if (type != quint8(MessageType::Message) && type != quint8(MessageType::Exception)) {
        throw MessageFormatError(
            u"The message has the type 0x%1, which is not supported."_s.arg(type, 2, 16, QLatin1Char('0')));
    }
    msg.m_type = static_cast<MessageType>(type);
    msg.m_clientId = guidFromWire(bytes.sliced(12, 16));

    const QByteArrayView rawBody = bytes.sliced(kHeaderSize);
    if (msg.m_compressed) {
        msg.m_body = inflateBody(rawBody, options.maxBodySize);
    } else {
        if (rawBody.size() > options.maxBodySize) {
            throw MessageFormatError(
                u"The message body of %1 bytes exceeds the limit of %2 bytes."_s.arg(rawBody.size()).arg(options.maxBodySize));
        }
        msg.m_body = rawBody.toByteArray();
    }

    // The budget is set before the names are read, so the names count against it too.
    msg.m_reader = BinReader(msg.m_body, options.codePage);
    msg.m_reader.setDecodeBudget(options.decodeBudget);
    msg.m_first = QString::fromLatin1(msg.m_reader.readAnsiBytes());
    // Exception text is decoded leniently because its encoding is not fixed among peers. The other
    // names are read as Latin-1, matching how OutgoingMessage writes them.
    if (msg.m_type == MessageType::Exception) {
        // The code page of the text is not fixed among peers: UTF-8 when it is
        // valid UTF-8, else Windows-1252.
        msg.m_second = decodeWireTextLenient(msg.m_reader.readAnsiBytes());
    } else {
        msg.m_second = QString::fromLatin1(msg.m_reader.readAnsiBytes());
    }
    return msg;
}

// Delegates to move assignment, which re-seats the reader on this object's body.
IncomingMessage::IncomingMessage(IncomingMessage&& other) noexcept
{
    *this = std::move(other);
}

IncomingMessage& IncomingMessage::operator=(IncomingMessage&& other) noexcept
{
    if (this == &other)
        return *this;
    // The reader's offset, code page and budget are captured before the body moves, because the
    // reader views the other object's body bytes.
    const qsizetype position = other.m_reader.position();
    const WireCodePage codePage = other.m_reader.codePage();
    const qsizetype budget = other.m_reader.decodeBudget();
    m_type = other.m_type;
    m_compressed = other.m_compressed;
    m_clientId = other.m_clientId;
    m_first = std::move(other.m_first);
    m_second = std::move(other.m_second);
    m_body = std::move(other.m_body);
    // The source's reader is left viewing nothing, so it cannot point into the moved-out body.
    other.m_reader = BinReader(QByteArrayView());
    // The reader views the body: seat it on this object's copy.
    m_reader = BinReader(m_body, codePage);
    // Reading and discarding position bytes moves the new reader to the same offset the old one
    // had reached.
    m_reader.readRaw(position);
    m_reader.setDecodeBudget(budget);
    return *this;
}

IncomingMessage::~IncomingMessage() = default;

void IncomingMessage::raiseException(const ExceptionRegistry& registry)
{
    if (!isException())
        throw MessageFormatError(u"The message \"%1\" is not an exception."_s.arg(m_second));
    // make builds the exception from the class name, the text and the field values still left in
    // the reader; rethrow_exception throws it, so this never returns.
    std::rethrow_exception(registry.make(m_first, m_second, m_reader));
}

// ---- BinMessage ----------------------------------------------------------------------

BinMessage::BinMessage()
    : m_clientId(QUuid::createUuid())
{
}

BinMessage::BinMessage(const QUuid& clientId)
    : m_clientId(clientId)
{
}

const ExceptionRegistry& BinMessage::exceptionRegistry() const
{
    // With no registry set, the global registry is used.
    return m_registry ? *m_registry : ExceptionRegistry::global();
}

OutgoingMessage BinMessage::createRequest(const QString& libraryName, const QString& interfaceName,
                                          const QString& operationName) const
{
    // The library name is not written into the message; only the interface and operation names
    // travel.
    Q_UNUSED(libraryName);
    return OutgoingMessage::request(m_clientId, interfaceName, operationName, m_options);
}

IncomingMessage BinMessage::readReply(QByteArrayView bytes, const OutgoingMessage& request) const
{
    return readReply(bytes, request.messageName());
}

IncomingMessage BinMessage::readReply(QByteArrayView bytes, const QString& operationName) const
{
    IncomingMessage reply = IncomingMessage::decode(bytes, m_options);
    // raiseException does not return, so an exception reply never reaches the name check below.
    if (reply.isException())
        reply.raiseException(exceptionRegistry());
    const QString expected = operationName + "Response"_L1;
    // Readers of this format skip the reply's name; a different one is only noted.
    if (reply.messageName().compare(expected, Qt::CaseInsensitive) != 0) {
        qCWarning(lcRpc).noquote() << u"The reply is the message \"%1\", not the expected \"%2\"; it is read as the reply."_s
                                          .arg(reply.messageName().left(64), expected);
    }
    return reply;
}

} // namespace corvane::rpc
