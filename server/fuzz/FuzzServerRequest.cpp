// libFuzzer target for the service's request handling. The first byte picks
// what the rest is: 'H' an HTTP request head, anything else a request body for
// the dispatcher (decode, operation, parameters, the service and its store).
// Every body must get HTTP 400, or a reply or exception message that decodes.
#include "contract/CVSMSLibrary_Intf.h"
#include "platform/rpc/BinMessage.h"
#include "server/Clock.h"
#include "server/Dispatcher.h"
#include "server/HttpRequestHead.h"
#include "server/PasswordHasher.h"
#include "server/SmsService.h"
#include "server/SqliteStore.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using namespace corvane::server;

namespace {

// The client identity the seed corpus uses; it has a session.
const QUuid kFuzzClient = QUuid::fromString(u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

struct World
{
    World()
    {
        RegisterCVSMSLibrary();
        store = std::make_unique<SqliteStore>(dir.path() + u"/fuzz.db"_s);
        hasher = std::make_unique<PasswordHasher>(PasswordHasher::minimumLimits());
        ServiceSettings settings;
        settings.maxBatchMessages = 50;
        settings.gateway = GatewayTimings { 0, 0 };
        service = std::make_unique<SmsService>(*store, clock, *hasher, settings);
        DispatcherOptions options;
        options.message.maxBodySize = 1 << 20;
        dispatcher = std::make_unique<Dispatcher>(*service, options);
        NewAccount account;
        account.userName = u"fuzz"_s;
        account.passwordHash = hasher->hash(u"pw"_s);
        account.credit = 1000000000;
        store->createAccount(account);
        store->bindSession(kFuzzClient, store->credentials(u"fuzz"_s)->accountId, 0);
    }

    QTemporaryDir dir { QDir::tempPath() + u"/cvsms-fuzz-XXXXXX"_s };
    ManualClock clock { 1700000000000 };
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<PasswordHasher> hasher;
    std::unique_ptr<SmsService> service;
    std::unique_ptr<Dispatcher> dispatcher;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if (data[0] == 'H') {
        RequestHead head;
        const HeadError error = parseRequestHead(rest, head);
        if (error.status == 0 && head.contentLength < -1)
            std::abort();
        return 0;
    }
    const DispatchResult result = world.dispatcher->dispatch(rest);
    if (result.httpStatus == 400)
        return 0;
    if (result.httpStatus != 200 && result.httpStatus != 500)
        std::abort();
    // The answer must itself be a well-formed message.
    (void)corvane::rpc::IncomingMessage::decode(result.body);
    world.clock.advanceMs(500);
    return 0;
}
