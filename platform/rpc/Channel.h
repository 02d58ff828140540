#pragma once
// The transport under the remote calls: sends one request message and returns
// the reply message. Tests put a fake in its place.
#include <QByteArray>

namespace corvane::rpc {

class Channel
{
public:
    virtual ~Channel() = default;

    // Sends request and returns the reply's bytes: a normal reply, or an exception
    // message (which the channel returns too, whatever the HTTP status it came
    // with). Blocks until the reply is in or the call fails; failures raise
    // TransportError.
    virtual QByteArray dispatch(const QByteArray& request) = 0;

protected:
    Channel() = default;
    Channel(const Channel&) = default;
    Channel& operator=(const Channel&) = default;
};

} // namespace corvane::rpc
