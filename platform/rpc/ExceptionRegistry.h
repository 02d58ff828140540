#pragma once
// The exception registry: which C++ exception an exception message of a given
// class name becomes. Classes are registered at program start and removed at
// its end; a class that is not registered arrives as UnregisteredServerException.
#include "platform/rpc/BinStream.h"
#include "platform/rpc/RpcErrors.h"

#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <mutex>

namespace corvane::rpc {

class ExceptionRegistry
{
public:
    // Makes the exception from the server's message text and a reader positioned
    // at the exception's fields (sorted by name), e.g.
    //     [](const QString& msg, BinReader& fields) {
    //         return std::make_exception_ptr(ESendMsgFailure(msg, fields.readInteger()));
    //     }
    using Factory = std::function<std::exception_ptr(const QString& message, BinReader& fields)>;

    // The registry of the program.
    static ExceptionRegistry& global();

    // Class names are matched ignoring letter case.
    void registerException(const QString& className, Factory factory);
    void unregisterException(const QString& className);
    bool isRegistered(const QString& className) const;

    // The exception for a message of className: the registered one, or
    // UnregisteredServerException ("An exception was raised on the server: %s").
    std::exception_ptr make(const QString& className, const QString& message, BinReader& fields) const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Factory> m_factories;
};

} // namespace corvane::rpc
