#pragma once
// Turns one request message into one reply: decodes the binary message, finds
// the service and operation, reads the parameters, calls the SMS service and
// encodes its answer, or an exception message when the call fails.
#include "platform/rpc/BinMessage.h"

#include <QByteArray>
#include <QByteArrayView>

namespace corvane::server {

class SmsService;

struct DispatchResult
{
    int httpStatus = 200;
    QByteArray contentType;
    QByteArray body;
};

struct DispatcherOptions
{
    rpc::MessageOptions message;
    // Exception replies go out with HTTP 500, as the platform's servers do by
    // default; false sends them with 200.
    bool exceptionsAs500 = true;
};

class Dispatcher
{
public:
    Dispatcher(SmsService& service, DispatcherOptions options);

    // Never throws for bad input: a body that is not a binary message request gets
    // HTTP 400 with a short text; every failure after that an exception message.
    DispatchResult dispatch(QByteArrayView requestBody) const;

    const DispatcherOptions& options() const { return m_options; }

private:
    SmsService& m_service;
    DispatcherOptions m_options;
};

} // namespace corvane::server
