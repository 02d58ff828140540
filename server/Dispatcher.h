#pragma once
// Turns one request message into one reply: decodes the binary message, finds
// the service and operation, reads the parameters, calls the SMS service and
// encodes its answer, or an exception message when the call fails.
#include "platform/rpc/BinMessage.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace corvane::server {

class SmsService;

struct DispatchResult
{
    int httpStatus = 200;
    QByteArray contentType;
    QByteArray body;
    // Called once by the transport when it knows whether the reply reached the
    // client (delivered) or not (its write failed, or the client went away
    // without it): status changes handed out with it are then kept for
    // acknowledgement or handed out again. A transport that never learns (the
    // service died) never calls it; the store then hands them out again.
    std::function<void(bool delivered)> settle;
};

struct DispatcherOptions
{
    rpc::MessageOptions message;
    // Exception replies go out with HTTP 500, as the platform's servers do by
    // default; false sends them with 200.
    bool exceptionsAs500 = true;
    // What one request may take once decoded: its inflated body and the strings
    // and arrays read from it count against this (message.decodeBudget, which
    // the dispatcher sets to this default when it is left negative).
    static constexpr qsizetype kDefaultDecodeBudget = 16 * 1024 * 1024;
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
