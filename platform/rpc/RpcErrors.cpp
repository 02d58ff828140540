/*
 * Builds the message shown for an unregistered server exception from the server's text, while
 * keeping the class name and the server's text unchanged.
 */
#include "platform/rpc/RpcErrors.h"

using namespace Qt::StringLiterals;

namespace corvane::rpc {

UnregisteredServerException::UnregisteredServerException(QString className, QString serverMessage)
    : RemoteException(std::move(className), serverMessage,
                      u"An exception was raised on the server: %1"_s.arg(serverMessage))
{
}

} // namespace corvane::rpc
