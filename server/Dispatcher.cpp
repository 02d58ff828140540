/*
 * Maps each decoded request to one handler function through a table keyed by service and operation
 * name, and turns the outcome into a DispatchResult. dispatch decodes the body, looks up the
 * handler and passes it a Call that reads parameters from the request and writes results into the
 * reply. Each handler calls one SmsService method between its reads and its writes. Failures once
 * the request is decoded become exception replies of a matching class, with an error id appended
 * for service faults. A handler can also leave a settle callback, which travels with the result to
 * the transport.
 */
#include "server/Dispatcher.h"

#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/RpcErrors.h"
#include "server/SmsService.h"
#include "server/Store.h"

#include <QDebug>

#include <functional>

using namespace Qt::StringLiterals;
using corvane::rpc::BinReader;
using corvane::rpc::BinWriter;
using corvane::rpc::IncomingMessage;
using corvane::rpc::OutgoingMessage;

namespace corvane::server {

namespace {

const QByteArray kBinaryType = "application/octet-stream";
const QByteArray kTextType = "text/plain; charset=utf-8";

// A request whose service or operation is not part of the contract.
class UnknownOperation : public corvane::Exception
{
public:
    using corvane::Exception::Exception;
};

// Holds references for one call. settle refers to a std::function owned by dispatch, so a handler
// that assigns it makes the result carry that callback.
struct Call
{
    const QUuid& clientId;
    BinReader& in;
    BinWriter& out;
    std::function<void(bool delivered)>& settle;
};

// The write order is part of the reply layout; changing it changes what a client decodes.
void loginOp(SmsService& s, Call c)
{
    const QString userId = c.in.readString();
    const QString password = c.in.readString();
    const SmsService::LoginAnswer a = s.login(c.clientId, userId, password);
    c.out.writeBoolean(a.result);
    c.out.writeInteger(a.credit);
    c.out.writeBoolean(a.demo);
    c.out.writeString(a.serverMsg);
}

void logoutOp(SmsService& s, Call c)
{
    const QString sessionId = c.in.readString();
    const SmsService::TextsAnswer a = s.logout(c.clientId, sessionId);
    c.out.writeString(a.serverMsg);
    c.out.writeString(a.errMsg);
}

void registerNewUserOp(SmsService& s, Call c)
{
    SignUp signUp;
    signUp.forename = c.in.readString();
    signUp.surname = c.in.readString();
    signUp.userName = c.in.readString();
    signUp.password = c.in.readString();
    signUp.email = c.in.readString();
    signUp.cellPhone = c.in.readString();
    const SmsService::RegisterAnswer a = s.registerNewUser(signUp);
    c.out.writeBoolean(a.result);
    c.out.writeString(a.serverMsg);
    c.out.writeString(a.errMsg);
}

void checkForStatusUpdatesOp(SmsService& s, Call c)
{
    // The take holds the changes handed out by this call. It is settled here when writing fails,
    // otherwise through the settle callback.
    SmsService::StatusTake take = s.takeStatusUpdates(c.clientId);
    const QList<StatusChange>& changes = take.changes();
    try {
        // Written element by element: the array object is not needed on this side.
        c.out.writeArrayBegin(qint32(changes.size()));
        TStatusUpdate update;
        for (const StatusChange& change : changes) {
            update.ID = change.clientMsgId;
            update.Status = SmsService::statusText(change.status);
            rpc::writeComplex(c.out, &update);
        }
    } catch (...) {
        // Marks the changes undelivered before rethrowing, so they are handed out again instead of
        // waiting for an acknowledgement.
        s.settleStatusUpdates(take, false);
        throw;
    }
    // The changes stay stored until the transport knows whether the answer
    // arrived: delivered, the identity's next call acknowledges them; lost,
    // they are handed out again.
    if (!changes.isEmpty())
        c.settle = [&s, take = std::move(take)](bool delivered) { s.settleStatusUpdates(take, delivered); };
}

// Reads the TMsgBatch field by field (the platform's sorted order: Callback,
// DelivAck, DelivTime, From, MsgArray) rather than through TMsgBatch, so that a
// message count over the service's limit is refused before any element is made:
// a small compressed body could otherwise declare millions of elements.
void sendMsgsOp(SmsService& s, Call c)
{
    std::optional<MessageBatch> batch;
    // A nil batch leaves batch without a value, and sendMsgs receives it that way.
    if (c.in.readStructBegin()) {
        batch.emplace();
        batch->callback = c.in.readString();
        batch->delivAck = c.in.readBoolean();
        const QDateTime delivTime = c.in.readDateTime();
        // An invalid DateTime means no delivery time, so delivTimeMs keeps its default.
        if (delivTime.isValid())
            batch->delivTimeMs = delivTime.toMSecsSinceEpoch();
        batch->from = c.in.readString();
        const std::optional<qint32> count = c.in.readArrayBegin(1);
        // A nil array is told apart from an empty one through hasMessageArray.
        batch->hasMessageArray = count.has_value();
        // With a limit of 1000, a declared count of 1001 is recorded in oversizedCount and no
        // element is read, which leaves the decision to sendMsgs.
        if (count && *count > s.settings().maxBatchMessages) {
            batch->oversizedCount = *count;
        } else if (count) {
            // Reserving happens only after the limit check, so the allocation is bounded by
            // maxBatchMessages.
            batch->messages.reserve(*count);
            for (qint32 i = 0; i < *count; ++i) {
                const std::unique_ptr<TMsg> m = rpc::readComplex<TMsg>(c.in);
                // A nil element is refused with its 1-based position, so the third element gives
                // "Message 3".
                if (!m)
                    throw ServiceFault::sendFailure(
                        error_id::InvalidParameters, u"Message %1 of the batch is empty (nil)."_s.arg(i + 1));
                batch->messages.append(BatchMessage { m->ID, m->TelNo, m->TextMsg });
            }
        }
    }
    const SmsService::SendAnswer a = s.sendMsgs(c.clientId, batch);
    c.out.writeInteger(a.credit);
    c.out.writeString(a.serverMsg);
}

void currentCreditOp(SmsService& s, Call c)
{
    c.out.writeInteger(s.currentCredit(c.clientId));
}

void newVersionAvailableOp(SmsService& s, Call c)
{
    const QString exeName = c.in.readString();
    const std::unique_ptr<TVersionNumber> wire = rpc::readComplex<TVersionNumber>(c.in);
    std::optional<VersionNumber> version;
    // A nil version is passed on as no value.
    if (wire)
        version = VersionNumber { wire->MajorVersion, wire->MinorVersion, wire->Release, wire->Build };
    c.out.writeBoolean(s.newVersionAvailable(c.clientId, exeName, version));
}

using Operation = void (*)(SmsService&, Call);

struct OperationEntry
{
    const char* service;
    const char* operation;
    Operation run;
};

// Service names repeat across rows, which findOperation uses to tell an unknown service from an
// unknown operation.
const OperationEntry kOperations[] = {
    { CVSMSLibrary::LoginServiceName, "Login", loginOp },
    { CVSMSLibrary::LoginServiceName, "Logout", logoutOp },
    { CVSMSLibrary::LoginServiceName, "RegisterNewUser", registerNewUserOp },
    { CVSMSLibrary::SessionServiceName, "CheckForStatusUpdates", checkForStatusUpdatesOp },
    { CVSMSLibrary::SessionServiceName, "SendMsgs", sendMsgsOp },
    { CVSMSLibrary::SessionServiceName, "CurrentCredit", currentCreditOp },
    { CVSMSLibrary::SessionServiceName, "NewVersionAvailable", newVersionAvailableOp },
};

// Compares both names case-insensitively across the whole table. Any row of the service sets
// serviceKnown, so a known service with an unknown operation gets the "no operation" message. In
// these messages the client's names are cut to 64 characters, except a service that already
// matched a table name.
Operation findOperation(const QString& service, const QString& operation)
{
    bool serviceKnown = false;
    for (const OperationEntry& entry : kOperations) {
        if (service.compare(QLatin1StringView(entry.service), Qt::CaseInsensitive) != 0)
            continue;
        serviceKnown = true;
        if (operation.compare(QLatin1StringView(entry.operation), Qt::CaseInsensitive) == 0)
            return entry.run;
    }
    if (!serviceKnown)
        throw UnknownOperation(u"The service \"%1\" does not exist."_s.arg(service.left(64)));
    throw UnknownOperation(u"The service \"%1\" has no operation \"%2\"."_s.arg(service, operation.left(64)));
}

DispatchResult badRequest(const QString& text)
{
    // A 400 reply is plain text and carries no settle callback.
    return DispatchResult { 400, kTextType, (u"Bad request: "_s + text + u"\n"_s).toUtf8(), {} };
}

} // namespace

Dispatcher::Dispatcher(SmsService& service, DispatcherOptions options)
    : m_service(service)
    , m_options(std::move(options))
{
    // A small compressed request must not make the service inflate and decode
    // far more than it will ever accept: the body and its values share one budget.
    rpc::MessageOptions& m = m_options.message;
    // If the budget is left negative and maxBodySize is 64 MiB, the budget becomes 16 MiB and
    // maxBodySize is lowered to 16 MiB. A smaller maxBodySize stays as it is.
    if (m.decodeBudget < 0)
        m.decodeBudget = DispatcherOptions::kDefaultDecodeBudget;
    m.maxBodySize = std::min(m.maxBodySize, m.decodeBudget);
}

DispatchResult Dispatcher::dispatch(QByteArrayView requestBody) const
{
    std::optional<IncomingMessage> request;
    try {
        // A format error or an allocation failure while decoding becomes a 400 plain-text reply,
        // not an exception message.
        request.emplace(IncomingMessage::decode(requestBody, m_options.message));
    } catch (const rpc::MessageFormatError& e) {
        return badRequest(e.message());
    } catch (const std::bad_alloc&) {
        return badRequest(u"the message is too large"_s);
    }
    if (request->type() != rpc::MessageType::Message)
        return badRequest(u"the message is not a request"_s);

    const QUuid clientId = request->clientId();
    // Builds an exception message addressed to the request's client, sent with status 500 or 200
    // as exceptionsAs500 selects.
    const auto exceptionReply = [&](const QString& className, const QString& text,
                                    std::optional<qint32> errorId) {
        OutgoingMessage reply = OutgoingMessage::exception(clientId, className, text, m_options.message);
        // Only a ServiceFault supplies an error id, which follows the exception text in the
        // message.
        if (errorId)
            reply.writer().writeInteger(*errorId);
        return DispatchResult { m_options.exceptionsAs500 ? 500 : 200, kBinaryType, reply.finish(), {} };
    };

    try {
        const Operation run = findOperation(request->interfaceName(), request->messageName());
        OutgoingMessage reply = OutgoingMessage::reply(*request, m_options.message);
        std::function<void(bool)> settle;
        // If the handler or finishing the reply throws after settle was set, the changes are
        // settled as undelivered before an outer handler builds the exception reply.
        try {
            run(m_service, Call { clientId, request->reader(), reply.writer(), settle });
            // settle moves into the result only when the call succeeds.
            return DispatchResult { 200, kBinaryType, reply.finish(), std::move(settle) };
        } catch (...) {
            if (settle)
                settle(false);
            throw;
        }
    } catch (const ServiceFault& e) {
        return exceptionReply(e.className(), e.message(), e.errorId());
    } catch (const UnknownOperation& e) {
        return exceptionReply(QString::fromLatin1(ServiceFault::GeneralClass), e.message(), std::nullopt);
    } catch (const rpc::MessageFormatError& e) {
        return exceptionReply(QString::fromLatin1(ServiceFault::GeneralClass),
            u"The request's parameters are malformed: "_s + e.message(), std::nullopt);
    } catch (const StoreError& e) {
        qWarning().noquote() << "store failure:" << e.message();
        return exceptionReply(QString::fromLatin1(ServiceFault::GeneralClass),
            u"The service could not complete the call; please try again later."_s, std::nullopt);
    } catch (const std::exception& e) {
        qWarning().noquote() << "internal failure:" << e.what();
        return exceptionReply(QString::fromLatin1(ServiceFault::GeneralClass),
            u"The service could not complete the call; please try again later."_s, std::nullopt);
    }
}

} // namespace corvane::server
