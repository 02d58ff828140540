#pragma once
// Errors of the remote-call layer: malformed messages, transport failures and
// exceptions raised by the server.
#include "platform/Exception.h"

namespace corvane::rpc {

// Base of every error raised by the remote-call layer.
class RpcError : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// A message that is not a well-formed binary message: bad signature, truncated
// value, length or count beyond the data, a broken or oversized compressed body.
class MessageFormatError : public RpcError
{
public:
    using RpcError::RpcError;
};

// The channel could not deliver the request or receive a reply.
class TransportError : public RpcError
{
public:
    enum class Kind {
        HostNotFound,   // the host name does not resolve
        Refused,        // nothing listens at the address
        NoConnection,   // the network is unreachable or the connection broke
        Timeout,        // connect or receive time-out
        Tls,            // the secure connection failed (certificate, handshake)
        Http,           // an HTTP error status without a message body
        Protocol,       // an empty or oversized reply, a bad URL, a redirect
        Busy,           // a call is already running on this channel
    };

    TransportError(Kind kind, QString message, int httpStatus = 0)
        : RpcError(std::move(message))
        , m_kind(kind)
        , m_httpStatus(httpStatus)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    // The HTTP status of the reply, 0 when no reply arrived.
    int httpStatus() const noexcept { return m_httpStatus; }

private:
    Kind m_kind;
    int m_httpStatus;
};

// Base of the exceptions that a server sends back as an exception message.
// message() is the text shown to the user; serverMessage() the text the server sent.
class RemoteException : public RpcError
{
public:
    RemoteException(QString className, QString serverMessage)
        : RpcError(serverMessage)
        , m_className(std::move(className))
        , m_serverMessage(std::move(serverMessage))
    {
    }

    // Class name the server gave the exception ("ESendMsgFailure").
    const QString& className() const noexcept { return m_className; }
    const QString& serverMessage() const noexcept { return m_serverMessage; }

protected:
    RemoteException(QString className, QString serverMessage, QString shownMessage)
        : RpcError(std::move(shownMessage))
        , m_className(std::move(className))
        , m_serverMessage(std::move(serverMessage))
    {
    }

private:
    QString m_className;
    QString m_serverMessage;
};

// A server exception whose class is not registered with the exception registry.
// Its message is "An exception was raised on the server: %s".
class UnregisteredServerException : public RemoteException
{
public:
    UnregisteredServerException(QString className, QString serverMessage);
};

} // namespace corvane::rpc
