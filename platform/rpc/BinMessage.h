#pragma once
// The binary message: a 28-byte header (signature "RO107", option flags, message
// type, reserved bytes, the client identity GUID) and a body that is zlib
// compressed as a whole when flag bit 0 is set.
//
// Body of a request or normal reply (type 0): interface name, message name, then
// the values. Body of an exception (type 1): class name, message text, then the
// exception's fields in sorted order.
//
// Client side, one call:
//     OutgoingMessage request = message.createRequest(u"CVSMSLibrary"_s, u"LoginService"_s, u"Login"_s);
//     request.writer().writeString(userId);
//     ...
//     const QByteArray replyBytes = channel.dispatch(request.finish());
//     IncomingMessage reply = message.readReply(replyBytes, request);   // raises server exceptions
//     const bool result = reply.reader().readBoolean();
//
// Server side:
//     IncomingMessage request = IncomingMessage::decode(bytes, options);
//     OutgoingMessage reply = OutgoingMessage::reply(request, options);
//     reply.writer().writeBoolean(true);
//     send(reply.finish());
#include "platform/rpc/BinStream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <memory>

namespace corvane::rpc {

class ExceptionRegistry;
class IncomingMessage;

inline constexpr qsizetype kHeaderSize = 28;
// The five bytes every binary message starts with.
inline constexpr char kSignature[] = "RO107";
inline constexpr qsizetype kSignatureSize = 5;

enum class MessageType : quint8 {
    Message = 0x00,      // request and normal reply
    Exception = 0x01,
    Event = 0x02,
    PollRequest = 0x80,
    PollResponse = 0x81,
};

// Options a message object applies when writing and reading.
struct MessageOptions
{
    WireCodePage codePage = WireCodePage::Utf8;
    // The platform compresses bodies (everything after the header) larger than
    // minSizeForCompression bytes.
    bool useCompression = true;
    qsizetype minSizeForCompression = 4096;
    // Largest body a reader accepts after inflating; a bigger one is refused
    // before it is fully inflated.
    qsizetype maxBodySize = 64 * 1024 * 1024;
    // What the values of one incoming message may take once decoded (see
    // BinReader::setDecodeBudget); negative: no cap. The names in the header
    // count too.
    qsizetype decodeBudget = -1;
};

// True when bytes starts with the binary-message signature.
bool hasMessageSignature(QByteArrayView bytes);

// A message being written: header fields, names, then values through writer().
class OutgoingMessage
{
public:
    // A request (type 0) of interfaceName.messageName.
    static OutgoingMessage request(const QUuid& clientId, const QString& interfaceName, const QString& messageName,
                                   const MessageOptions& options = {});
    // The normal reply to a request: same client identity and interface name,
    // message name = request's message name + "Response".
    static OutgoingMessage reply(const IncomingMessage& request, const MessageOptions& options = {});
    // An exception message (type 1). Write the exception's fields, if any, through
    // writer() in sorted order.
    static OutgoingMessage exception(const QUuid& clientId, const QString& className, const QString& message,
                                     const MessageOptions& options = {});

    MessageType type() const noexcept { return m_type; }
    const QUuid& clientId() const noexcept { return m_clientId; }
    // Interface name and message name (for exceptions: class name and message text).
    const QString& interfaceName() const noexcept { return m_first; }
    const QString& messageName() const noexcept { return m_second; }

    BinWriter& writer() noexcept { return m_writer; }

    // Header and body; the body is compressed when options ask for it and it is
    // larger than the threshold.
    QByteArray finish() const;

private:
    OutgoingMessage(MessageType type, const QUuid& clientId, QString first, QString second,
                    const MessageOptions& options);

    MessageType m_type;
    QUuid m_clientId;
    QString m_first;
    QString m_second;
    MessageOptions m_options;
    BinWriter m_writer;
};

// A message that was read: the header, the names, and a reader over the values.
class IncomingMessage
{
public:
    // Checks the header, inflates a compressed body (capped by
    // options.maxBodySize), and reads the names of a type 0 or type 1 message.
    // Throws MessageFormatError for anything malformed.
    static IncomingMessage decode(QByteArrayView bytes, const MessageOptions& options = {});

    IncomingMessage(IncomingMessage&& other) noexcept;
    IncomingMessage& operator=(IncomingMessage&& other) noexcept;
    IncomingMessage(const IncomingMessage&) = delete;
    IncomingMessage& operator=(const IncomingMessage&) = delete;
    ~IncomingMessage();

    MessageType type() const noexcept { return m_type; }
    bool isException() const noexcept { return m_type == MessageType::Exception; }
    bool wasCompressed() const noexcept { return m_compressed; }
    const QUuid& clientId() const noexcept { return m_clientId; }
    // Type 0: interface and message name.
    const QString& interfaceName() const noexcept { return m_first; }
    const QString& messageName() const noexcept { return m_second; }
    // Type 1: class name and message text.
    const QString& exceptionClass() const noexcept { return m_first; }
    const QString& exceptionMessage() const noexcept { return m_second; }

    // The values after the names.
    BinReader& reader() noexcept { return m_reader; }
    // The whole body, inflated.
    const QByteArray& body() const noexcept { return m_body; }

    // For an exception message: raises the registered exception of its class
    // (reading its fields), or UnregisteredServerException.
    [[noreturn]] void raiseException(const ExceptionRegistry& registry);

private:
    IncomingMessage() = default;

    MessageType m_type = MessageType::Message;
    bool m_compressed = false;
    QUuid m_clientId;
    QString m_first;
    QString m_second;
    QByteArray m_body;
    BinReader m_reader{QByteArrayView()};
};

// The message object of a client: one client identity, drawn at random when the
// object is made, for every call made through it; the options; the exception
// registry that turns exception replies into C++ exceptions.
class BinMessage
{
public:
    BinMessage();
    explicit BinMessage(const QUuid& clientId);

    const QUuid& clientId() const noexcept { return m_clientId; }
    void setClientId(const QUuid& clientId) { m_clientId = clientId; }

    MessageOptions& options() noexcept { return m_options; }
    const MessageOptions& options() const noexcept { return m_options; }

    // The registry consulted for exception replies; the global one by default.
    void setExceptionRegistry(const ExceptionRegistry* registry) { m_registry = registry; }
    const ExceptionRegistry& exceptionRegistry() const;

    // Starts a request of the service library's interface and operation. The
    // library name does not travel; it names the contract the interface belongs to.
    OutgoingMessage createRequest(const QString& libraryName, const QString& interfaceName,
                                  const QString& operationName) const;

    // Decodes a reply to request. An exception message is raised as the registered
    // exception (or UnregisteredServerException). A normal reply is named
    // operation + "Response" (letter case ignored); one under another name is
    // read all the same and the mismatch logged (category "corvane.rpc").
    IncomingMessage readReply(QByteArrayView bytes, const OutgoingMessage& request) const;
    IncomingMessage readReply(QByteArrayView bytes, const QString& operationName) const;

private:
    QUuid m_clientId;
    MessageOptions m_options;
    const ExceptionRegistry* m_registry = nullptr;
};

} // namespace corvane::rpc
