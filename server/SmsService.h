#pragma once
// The SMS service's operations, independent of the wire: what LoginService and
// SessionService do for a calling client identity. The dispatcher decodes the
// requests, calls these and encodes the answers.
#include "platform/Exception.h"
#include "server/Gateway.h"
#include "server/KannelSettings.h"
#include "server/PasswordHasher.h"
#include "server/Store.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <compare>
#include <functional>
#include <optional>

namespace corvane::server {

class Clock;

struct VersionNumber
{
    qint32 major = 0;
    qint32 minor = 0;
    qint32 release = 0;
    qint32 build = 0;

    auto operator<=>(const VersionNumber&) const = default;
    QString toString() const;
    // "a.b.c.d" (missing parts are 0); nullopt when it is not such a text.
    static std::optional<VersionNumber> parse(const QString& text);
};

// Error numbers that travel as ErrorID with ESendMsgFailure. They reuse the
// gateway's error codes, so a client can show them with the texts it knows.
namespace error_id {
constexpr qint32 InvalidParameters = 101;
constexpr qint32 InvalidDestination = 105;
constexpr qint32 InvalidSource = 106;
constexpr qint32 EmptyMessage = 107;
constexpr qint32 MaxPartsExceeded = 113;
constexpr qint32 NoCreditLeft = 301;
} // namespace error_id

// An error the service answers with an exception message.
class ServiceFault : public corvane::Exception
{
public:
    static constexpr auto NoSessionClass = "ENoClickatellSessionID";
    static constexpr auto SendFailureClass = "ESendMsgFailure";
    static constexpr auto GeneralClass = "EROException";

    static ServiceFault noSession();
    static ServiceFault sendFailure(qint32 errorId, const QString& message);
    static ServiceFault general(const QString& message);

    const QString& className() const { return m_className; }
    std::optional<qint32> errorId() const { return m_errorId; }

private:
    ServiceFault(QString className, QString message, std::optional<qint32> errorId)
        : corvane::Exception(std::move(message))
        , m_className(std::move(className))
        , m_errorId(errorId)
    { }
    QString m_className;
    std::optional<qint32> m_errorId;
};

struct ServiceSettings
{
    qint32 startingCredit = 20; // credit of an account made by RegisterNewUser
    bool signUpsAreDemo = true; // accounts made by RegisterNewUser are demo accounts
    qint32 maxCredit = 1000000000; // no account holds more (the wire's Integer is 32-bit)
    QString loginMessage; // serverMsg of a successful Login (shown by the client)
    QString signUpMessage; // serverMsg of a successful RegisterNewUser
    qint64 sessionIdleTimeoutMs = 24LL * 3600 * 1000; // 0: sessions never expire
    QString releaseExeName = QStringLiteral("CVSMS.exe");
    VersionNumber releaseVersion; // the newest client; 0.0.0.0: no release
    // Told of every version a client reports to NewVersionAvailable (may be
    // called on any connection's thread); none by default.
    std::function<void(const QString& exeName, const VersionNumber& version)> versionReported;
    qint32 maxBatchMessages = 20000;
    qint32 maxMessageParts = 35; // longest text accepted, in charged parts
    qint32 maxStatusUpdates = 10000; // status changes in one answer; the rest come next time
    // Status changes handed out to a client identity that never called again
    // (a client restarted under a new identity) go out again after this long.
    qint64 statusRedeliveryMs = 5LL * 60 * 1000;
    qint64 maxScheduleAheadMs = 366LL * 24 * 3600 * 1000;
    GatewayTimings gateway;
    GatewayKind gatewayKind = GatewayKind::Simulator;
    KannelSettings kannel; // used when gatewayKind is Kannel
};

struct SignUp
{
    QString forename;
    QString surname;
    QString userName;
    QString password;
    QString email;
    QString cellPhone;
};

struct BatchMessage
{
    qint32 id = 0;
    QString telNo;
    QString text;
};

struct MessageBatch
{
    QString from;
    QString callback;
    bool delivAck = false;
    // Delivery time in UTC milliseconds since 1970; nullopt when the value on the
    // wire was not a usable date-time.
    std::optional<qint64> delivTimeMs;
    bool hasMessageArray = true; // false when the array was nil
    // Set, and messages left empty, when the request declared more messages than
    // the service takes in one batch.
    std::optional<qint32> oversizedCount;
    QList<BatchMessage> messages;
};

class SmsService
{
public:
    SmsService(Store& store, const Clock& clock, const PasswordHasher& hasher, ServiceSettings settings);

    // Checks a sign-up; returns an error text, empty when it is acceptable.
    static QString checkSignUp(const SignUp& signUp);
    // The status code as the wire carries it: three digits ("002").
    static QString statusText(qint32 status);

    // LoginService
    struct LoginAnswer
    {
        bool result = false;
        qint32 credit = 0;
        bool demo = false;
        QString serverMsg;
    };
    LoginAnswer login(const QUuid& clientId, const QString& userId, const QString& password);

    struct TextsAnswer
    {
        QString serverMsg;
        QString errMsg;
    };
    TextsAnswer logout(const QUuid& clientId, const QString& sessionId);

    struct RegisterAnswer
    {
        bool result = false;
        QString serverMsg;
        QString errMsg;
    };
    RegisterAnswer registerNewUser(const SignUp& signUp);

    // SessionService: each raises ServiceFault::noSession() without a session.
    // Takes the changes and counts them as delivered at once (the identity's
    // next call acknowledges them).
    QList<StatusChange> checkForStatusUpdates(const QUuid& clientId);
    // The same in two steps, for a transport that learns later whether its
    // answer arrived: the changes stay stored, marked with this call, until
    // settleStatusUpdates() tells. Unsettled (the service died meanwhile), the
    // identity's next call gets them again.
    struct StatusTake
    {
        qint64 accountId = 0;
        StatusHandOut handOut;
        const QList<StatusChange>& changes() const { return handOut.changes; }
    };
    StatusTake takeStatusUpdates(const QUuid& clientId);
    void settleStatusUpdates(const StatusTake& take, bool delivered);

    struct SendAnswer
    {
        qint32 credit = 0;
        QString serverMsg;
    };
    // batch is nullopt when the request carried a nil batch. A batch whose
    // message IDs repeat those of a batch accepted before from the same client
    // identity (a resend after a lost answer) gets that batch's answer and is
    // neither stored nor charged again.
    SendAnswer sendMsgs(const QUuid& clientId, const std::optional<MessageBatch>& batch);
    qint32 currentCredit(const QUuid& clientId);
    // version is nullopt when the request carried a nil version.
    bool newVersionAvailable(
        const QUuid& clientId, const QString& exeName, const std::optional<VersionNumber>& version);

    const ServiceSettings& settings() const { return m_settings; }

    // Called after a batch is stored, when an outside gateway delivers the messages.
    void setOnAccepted(std::function<void()> onAccepted) { m_onAccepted = std::move(onAccepted); }

private:
    qint64 requireSession(const QUuid& clientId);

    Store& m_store;
    const Clock& m_clock;
    const PasswordHasher& m_hasher;
    ServiceSettings m_settings;
    GatewaySimulator m_gateway;
    std::function<void()> m_onAccepted;
};

} // namespace corvane::server
