// The proxies over a fake channel: the bytes each operation sends (compared with
// the worked examples of the wire format, byte for byte), the answers read from
// fixed reply bytes, and the server exceptions.
#include "contract/CVSMSLibrary_Intf.h"
#include "client/service/RORemoteService.h"
#include "platform/rpc/RpcErrors.h"

#include <deque>
#include "tests/common/WireExamples.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace corvane::test;

namespace {

// Stands in for the transport. It records each request and answers with the queued replies in
// order. With nothing queued it throws a refused TransportError, after the request has already
// been recorded.
class FakeChannel : public corvane::rpc::Channel
{
public:
    QByteArray dispatch(const QByteArray& request) override
    {
        requests.push_back(request);
        if (replies.empty())
            throw corvane::rpc::TransportError(
                corvane::rpc::TransportError::Kind::Refused, u"nothing queued"_s);
        QByteArray reply = replies.front();
        replies.pop_front();
        return reply;
    }
    std::vector<QByteArray> requests;
    std::deque<QByteArray> replies;
};

// A reply message built from a header and hand-written body bytes.
QByteArray replyOf(
    const QUuid& clientId, const char* interfaceName, const char* messageName, const QByteArray& values)
{
    // The length goes in as the four native bytes of a qint32, followed by the string itself.
    auto lengthPrefixed = [](const QByteArray& s) -> QByteArray {
        const qint32 n = qint32(s.size());
        QByteArray out(reinterpret_cast<const char*>(&n), 4);
        return out + s;
    };
    corvane::rpc::BinWriter w;
    w.writeGuid(clientId);
    // The layout is a fixed 12-byte prefix, the client GUID, the interface name, the message name
    // and then the raw values.
    return QByteArray("RO107\0\0\0\0\0\0\0", 12) + w.data() + lengthPrefixed(interfaceName)
        + lengthPrefixed(messageName) + values;
}

class ProxyTest : public ::testing::Test
{
protected:
    // Registers the proxies once for the whole suite. Each test gets a message built with
    // kClientId, so its requests can match the stored examples byte for byte.
    static void SetUpTestSuite() { RegisterCVSMSLibrary(); }
    static void TearDownTestSuite() { UnregisterCVSMSLibrary(); }

    corvane::rpc::BinMessage message { kClientId };
    FakeChannel channel;
};

} // namespace

TEST_F(ProxyTest, loginSendsTheWorkedExampleAndReadsItsReply)
{
    ASSERT_EQ(kLoginRequest.size(), 73);
    channel.replies.push_back(kLoginReply);
    TRORemoteService service(u"LoginService"_s, &message, &channel);
    // The out values start as wrong ones (-1, true, "stale"), so the checks show the reply
    // overwrote every one of them.
    qint32 credit = -1;
    bool demo = true;
    QString serverMsg = u"stale"_s;
    EXPECT_TRUE(service.asLoginService()->Login(u"alice"_s, u"s3cret!"_s, credit, demo, serverMsg));
    ASSERT_EQ(channel.requests.size(), 1u);
    // Hex strings are compared, so a mismatch prints readable bytes.
    EXPECT_EQ(channel.requests[0].toHex(' '), kLoginRequest.toHex(' '));
    EXPECT_EQ(credit, 250);
    EXPECT_FALSE(demo);
    EXPECT_EQ(serverMsg, u"Welcome"_s);
}

TEST_F(ProxyTest, aCompressedReplyIsReadLikeThePlainOne)
{
    channel.replies.push_back(kLoginReplyCompressed);
    qint32 credit = 0;
    bool demo = true;
    QString serverMsg;
    // Here the proxy is built directly over the message and channel, without TRORemoteService.
    EXPECT_TRUE(
        TLoginService_Proxy(message, channel).Login(u"alice"_s, u"s3cret!"_s, credit, demo, serverMsg));
    EXPECT_EQ(credit, 250);
    EXPECT_EQ(serverMsg, u"Welcome"_s);
}

TEST_F(ProxyTest, sendFailureArrivesWithItsMessageAndErrorId)
{
    channel.replies.push_back(kSendFailure);
    auto session = CoSessionService::Create(message, channel);
    TMsgBatch batch;
    QString serverMsg = u"stale"_s;
    try {
        session->SendMsgs(&batch, serverMsg);
        FAIL() << "no exception";
    } catch (const ESendMsgFailure& e) {
        // The failure keeps both the server's text and its numeric ErrorID.
        EXPECT_EQ(e.message(), u"Insufficient credit"_s);
        EXPECT_EQ(e.ErrorID(), 1001);
        EXPECT_EQ(e.className(), u"ESendMsgFailure"_s);
    }
    // Out strings are emptied before the call, and nothing is read after a failure.
    EXPECT_TRUE(serverMsg.isEmpty());
}

TEST_F(ProxyTest, otherServerExceptionsCarryThePlatformText)
{
    const auto exceptionOf = [](const QByteArray& className, const QByteArray& text) {
        corvane::rpc::OutgoingMessage m = corvane::rpc::OutgoingMessage::exception(
            kClientId, QString::fromLatin1(className), QString::fromLatin1(text));
        return m.finish();
    };
    // A registered class is raised as its own C++ type. An unregistered name becomes
    // UnregisteredServerException, with a prefixed message and the original class name kept.
    channel.replies.push_back(exceptionOf("ENoClickatellSessionID", "Log in first"));
    channel.replies.push_back(exceptionOf("EROSessionNotFound", "Session expired"));
    auto session = CoSessionService::Create(message, channel);
    try {
        session->CurrentCredit();
        FAIL() << "no exception";
    } catch (const ENoClickatellSessionID& e) {
        EXPECT_EQ(e.message(), u"Log in first"_s);
    }
    try {
        session->CurrentCredit();
        FAIL() << "no exception";
    } catch (const corvane::rpc::UnregisteredServerException& e) {
        EXPECT_EQ(e.message(), u"An exception was raised on the server: Session expired"_s);
        EXPECT_EQ(e.className(), u"EROSessionNotFound"_s);
    }
}

TEST_F(ProxyTest, sendMsgsWritesTheBatchFieldsInSortedOrder)
{
    channel.replies.push_back(
        replyOf(kClientId, "SessionService", "SendMsgsResponse", hex("11000000 02000000 4F4B")));
    TMsgBatch batch;
    batch.From = u"Alice"_s;
    batch.DelivTime = QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC);
    const char* numbers[] = { "441", "442", "443" };
    for (int i = 0; i < 3; ++i) {
        TMsg& m = batch.MsgArray().Add();
        m.ID = i + 1;
        m.TelNo = QString::fromLatin1(numbers[i]);
        m.TextMsg = u"Hi"_s;
    }
    QString serverMsg;
    // The return value 17 and the text "OK" both come from the reply values queued at 837.
    EXPECT_EQ(CoSessionService::Create(message, channel)->SendMsgs(&batch, serverMsg), 17);
    EXPECT_EQ(serverMsg, u"OK"_s);

    // Each TMsg: presence, class name, ID, TelNo, TextMsg.
    const QByteArray expected = hex(
        "0E00000053657373696F6E53657276696365 0800000053656E644D736773"
        "01 09000000544D73674261746368 00000000 00000000 0000000010F9E540 05000000416C696365 01 03000000"
        "01 04000000544D7367 01000000 03000000343431 020000004869"
        "01 04000000544D7367 02000000 03000000343432 020000004869"
        "01 04000000544D7367 03000000 03000000343433 020000004869");
    ASSERT_EQ(channel.requests.size(), 1u);
    // Offset 28 skips the 12-byte prefix and the 16-byte client id (12 + 16), as the check at 923
    // also shows.
    EXPECT_EQ(channel.requests[0].mid(28).toHex(' '), expected.toHex(' '));
}

TEST_F(ProxyTest, versionNumberTravelsBuildFirst)
{
    channel.replies.push_back(
        replyOf(kClientId, "SessionService", "NewVersionAvailableResponse", hex("01000000")));
    TVersionNumber version;
    version.MajorVersion = 2;
    version.MinorVersion = 1;
    version.Release = 0;
    version.Build = 57;
    EXPECT_TRUE(CoSessionService::Create(message, channel)->NewVersionAvailable(u"CVSMS.exe"_s, &version));
    const QByteArray expected = hex("0E00000053657373696F6E53657276696365"
                                    "130000004E657756657273696F6E417661696C61626C65"
                                    "09000000435653 4D532E657865"
                                    "01 0E00000054566572 73696F6E4E756D626572"
                                    "39000000 02000000 01000000 00000000");
    ASSERT_EQ(channel.requests.size(), 1u);
    EXPECT_EQ(channel.requests[0].mid(28).toHex(' '), expected.toHex(' '));
}

TEST_F(ProxyTest, statusUpdatesAreReadIntoAnArrayTheCallerOwns)
{
    // Three replies in a row: one array of two items, one empty array, and one nil array.
    channel.replies.push_back(replyOf(kClientId, "SessionService", "CheckForStatusUpdatesResponse",
        hex("01 02000000"
            "01 0D000000545374617475735570646174 65 07000000 03000000303033"
            "01 0D000000545374617475735570646174 65 08000000 03000000303039")));
    channel.replies.push_back(
        replyOf(kClientId, "SessionService", "CheckForStatusUpdatesResponse", hex("01 00000000")));
    channel.replies.push_back(
        replyOf(kClientId, "SessionService", "CheckForStatusUpdatesResponse", hex("00")));
    auto session = CoSessionService::Create(message, channel);
    const std::unique_ptr<TStatusUpdateArray> two = session->CheckForStatusUpdates();
    ASSERT_EQ(two->Count(), 2);
    EXPECT_EQ(two->Items(0)->ID, 7);
    EXPECT_EQ(two->Items(0)->Status, u"003"_s);
    EXPECT_EQ(two->Items(1)->ID, 8);
    EXPECT_EQ(two->Items(1)->Status, u"009"_s);
    EXPECT_EQ(session->CheckForStatusUpdates()->Count(), 0);
    // A nil array in the reply still gives the caller an empty array object, not null, so Count()
    // can be called on it.
    EXPECT_EQ(session->CheckForStatusUpdates()->Count(), 0); // a nil array
}

TEST_F(ProxyTest, everyCallOfAMessageObjectCarriesItsOneClientIdentity)
{
    corvane::rpc::BinMessage own;
    corvane::rpc::BinMessage other;
    EXPECT_NE(own.clientId(), other.clientId());
    EXPECT_FALSE(own.clientId().isNull());
    TRORemoteService login(u"LoginService"_s, &own, &channel);
    auto session = CoSessionService::Create(own, channel);
    // With no replies queued, every call fails, yet all four requests (2 rounds × 2 calls) are
    // recorded.
    for (int i = 0; i < 2; ++i) {
        qint32 credit = 0;
        bool demo = false;
        QString text;
        EXPECT_THROW(
            login.asLoginService()->Login(u"a"_s, u"b"_s, credit, demo, text), corvane::rpc::TransportError);
        EXPECT_THROW(session->CurrentCredit(), corvane::rpc::TransportError);
    }
    const QByteArray identity = corvane::rpc::guidToWire(own.clientId());
    ASSERT_EQ(channel.requests.size(), 4u);
    for (const QByteArray& request : channel.requests)
        EXPECT_EQ(request.mid(12, 16), identity);
}

TEST_F(ProxyTest, eachLoginRequestMakesAFreshProxy)
{
    TRORemoteService login(u"LoginService"_s, &message, &channel);
    const auto first = login.asLoginService();
    const auto second = login.asLoginService();
    // Each call to asLoginService builds a separate proxy object.
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<TLoginService_Proxy*>(first.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TLoginService_Proxy*>(first.get())->InterfaceName(), u"LoginService"_s);

    UnregisterCVSMSLibrary();
    EXPECT_THROW(login.asLoginService(), ERONoProxy);
    // The library is registered again so the next throw comes from the null message alone. This
    // also restores the state that TearDownTestSuite expects.
    RegisterCVSMSLibrary();
    EXPECT_THROW(TRORemoteService(u"LoginService"_s, nullptr, &channel).asLoginService(), ERONoProxy);
}
