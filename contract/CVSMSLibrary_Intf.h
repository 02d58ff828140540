#pragma once
// The contract of the service library "CVSMSLibrary", shared by the client and
// the reference service: the records and arrays that cross the wire, the server
// exceptions, the two service interfaces with their identities, their proxies,
// and the registration of all of them with the remote-call layer.
//
// Records write and read their fields in the platform's order: ascending by
// name, letter case ignored (not in declared order). Parameters travel in
// declared order; a reply carries Result first, then the out-parameters.
#include "contract/ROArray.h"
#include "platform/rpc/BinMessage.h"
#include "platform/rpc/Channel.h"
#include "platform/rpc/ComplexType.h"
#include "platform/rpc/RpcErrors.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>

namespace CVSMSLibrary {
// The library name given to every request of this contract.
inline constexpr auto LibraryName = "CVSMSLibrary";
inline constexpr auto LoginServiceName = "LoginService";
inline constexpr auto SessionServiceName = "SessionService";
} // namespace CVSMSLibrary

// ---- Records ---------------------------------------------------------------------------

// One outgoing message. Wire order: ID, TelNo, TextMsg.
class TMsg : public corvane::rpc::ComplexType
{
public:
    qint32 ID = 0; // the SentMessageID of the message's log record
    QString TelNo; // international number, digits only
    QString TextMsg; // the text, signature included

    QString className() const override;
    void writeFields(corvane::rpc::BinWriter& writer) const override;
    void readFields(corvane::rpc::BinReader& reader) override;
    std::unique_ptr<corvane::rpc::ComplexType> clone() const override;
    // Copies the fields of a TMsg; any other class raises EROConvertError.
    void Assign(const corvane::rpc::ComplexType& source);
};

// One delivery-status change. Wire order: ID, Status.
class TStatusUpdate : public corvane::rpc::ComplexType
{
public:
    qint32 ID = 0; // the ID of a TMsg sent earlier
    QString Status; // the status code as text

    QString className() const override;
    void writeFields(corvane::rpc::BinWriter& writer) const override;
    void readFields(corvane::rpc::BinReader& reader) override;
    std::unique_ptr<corvane::rpc::ComplexType> clone() const override;
    void Assign(const corvane::rpc::ComplexType& source);
};

// A program version. Wire order: Build, MajorVersion, MinorVersion, Release.
class TVersionNumber : public corvane::rpc::ComplexType
{
public:
    qint32 MajorVersion = 0;
    qint32 MinorVersion = 0;
    qint32 Release = 0;
    qint32 Build = 0;

    QString className() const override;
    void writeFields(corvane::rpc::BinWriter& writer) const override;
    void readFields(corvane::rpc::BinReader& reader) override;
    std::unique_ptr<corvane::rpc::ComplexType> clone() const override;
    void Assign(const corvane::rpc::ComplexType& source);
};

class TMsgArray final : public TROArray<TMsg>
{
public:
    QString className() const override;
};

class TStatusUpdateArray final : public TROArray<TStatusUpdate>
{
public:
    QString className() const override;
};

// What SendMsgs sends. Wire order: Callback, DelivAck, DelivTime, From, MsgArray.
class TMsgBatch : public corvane::rpc::ComplexType
{
public:
    TMsgBatch();
    ~TMsgBatch() override;

    QString From; // sender name or international number
    QString Callback; // sent empty by the client
    bool DelivAck = false;
    // Delivery time, UTC. Starts at the platform's zero date (1899-12-30 00:00).
    QDateTime DelivTime;

    // The messages: created empty on first access, owned and freed by the batch.
    TMsgArray& MsgArray();
    const TMsgArray& MsgArray() const;
    // The array when it exists (nullptr when never accessed or read as nil).
    const TMsgArray* MsgArrayIfAny() const { return m_msgArray.get(); }

    QString className() const override;
    void writeFields(corvane::rpc::BinWriter& writer) const override;
    void readFields(corvane::rpc::BinReader& reader) override;
    std::unique_ptr<corvane::rpc::ComplexType> clone() const override;
    // Copies the fields and the messages item by item.
    void Assign(const corvane::rpc::ComplexType& source);

private:
    mutable std::unique_ptr<TMsgArray> m_msgArray;
};

// ---- Server exceptions -----------------------------------------------------------------

// The server has no gateway session for the call (no login under this client identity).
class ENoClickatellSessionID : public corvane::rpc::RemoteException
{
public:
    explicit ENoClickatellSessionID(const QString& message);
};

// Sending failed on the server, with an error number.
class ESendMsgFailure : public corvane::rpc::RemoteException
{
public:
    ESendMsgFailure(const QString& message, qint32 errorId);
    qint32 ErrorID() const noexcept { return m_errorId; }

private:
    qint32 m_errorId;
};

// ---- Service interfaces ----------------------------------------------------------------

// Base of the interfaces a remote-service component can hand out.
class IROService
{
public:
    virtual ~IROService() = default;

protected:
    IROService() = default;
    IROService(const IROService&) = default;
    IROService& operator=(const IROService&) = default;
};

class ILoginService : public IROService
{
public:
    // {5AB9FD3D-BAD9-4054-8376-3F5290A6150D}
    static const QUuid IID;

    virtual bool Login(
        const QString& UserID, const QString& Password, qint32& Credit, bool& Demo, QString& serverMsg)
        = 0;
    virtual void Logout(const QString& SessionID, QString& serverMsg, QString& errMsg) = 0;
    virtual bool RegisterNewUser(const QString& Forename, const QString& Surname, const QString& Username,
        const QString& Password, const QString& Email, const QString& CellPhoneNumber, QString& serverMsg,
        QString& errMsg)
        = 0;
};

class ISessionService : public IROService
{
public:
    // {25BB8775-9ED5-4660-885B-A4F774A5487F}
    static const QUuid IID;

    // The caller owns the returned array (never nullptr: a nil reply is an empty array).
    virtual std::unique_ptr<TStatusUpdateArray> CheckForStatusUpdates() = 0;
    // Returns the account's credit after the send.
    virtual qint32 SendMsgs(const TMsgBatch* MsgBatch, QString& serverMsg) = 0;
    virtual qint32 CurrentCredit() = 0;
    virtual bool NewVersionAvailable(const QString& EXEName, const TVersionNumber* UserVersion) = 0;
};

// ---- Proxies ---------------------------------------------------------------------------

// Base of the proxies: one request/reply exchange per operation, over a message
// object and a channel that the caller keeps alive for the proxy's life.
class TROProxy
{
public:
    TROProxy(corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel, QString interfaceName);
    virtual ~TROProxy() = default;
    TROProxy(const TROProxy&) = delete;
    TROProxy& operator=(const TROProxy&) = delete;

    // The service name written as the interface name of every request.
    const QString& InterfaceName() const noexcept { return m_interfaceName; }
    corvane::rpc::BinMessage& Message() const noexcept { return m_message; }
    corvane::rpc::Channel& Channel() const noexcept { return m_channel; }

protected:
    corvane::rpc::OutgoingMessage beginCall(const QString& operation) const;
    corvane::rpc::IncomingMessage exchange(const corvane::rpc::OutgoingMessage& request) const;

private:
    corvane::rpc::BinMessage& m_message;
    corvane::rpc::Channel& m_channel;
    QString m_interfaceName;
};

class TLoginService_Proxy final : public TROProxy, public ILoginService
{
public:
    TLoginService_Proxy(corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel,
        const QString& interfaceName = QString::fromLatin1(CVSMSLibrary::LoginServiceName));

    bool Login(const QString& UserID, const QString& Password, qint32& Credit, bool& Demo,
        QString& serverMsg) override;
    void Logout(const QString& SessionID, QString& serverMsg, QString& errMsg) override;
    bool RegisterNewUser(const QString& Forename, const QString& Surname, const QString& Username,
        const QString& Password, const QString& Email, const QString& CellPhoneNumber, QString& serverMsg,
        QString& errMsg) override;
};

class TSessionService_Proxy final : public TROProxy, public ISessionService
{
public:
    TSessionService_Proxy(corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel,
        const QString& interfaceName = QString::fromLatin1(CVSMSLibrary::SessionServiceName));

    std::unique_ptr<TStatusUpdateArray> CheckForStatusUpdates() override;
    qint32 SendMsgs(const TMsgBatch* MsgBatch, QString& serverMsg) override;
    qint32 CurrentCredit() override;
    bool NewVersionAvailable(const QString& EXEName, const TVersionNumber* UserVersion) override;
};

// Makes a TSessionService_Proxy on the message object and channel.
class CoSessionService
{
public:
    static std::shared_ptr<ISessionService> Create(
        corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel);
};

// ---- Registration ----------------------------------------------------------------------

// Registers, in this order, the records and arrays with the class registry
// (arrays are not created by name on the wire, so only the records go there),
// the exceptions with the exception registry, and the proxies under their
// interface identities. Safe to call more than once.
void RegisterCVSMSLibrary();
// Removes everything RegisterCVSMSLibrary added.
void UnregisterCVSMSLibrary();

// Registers on construction and removes on destruction: one at program start.
class CVSMSLibraryRegistration
{
public:
    CVSMSLibraryRegistration() { RegisterCVSMSLibrary(); }
    ~CVSMSLibraryRegistration() { UnregisterCVSMSLibrary(); }
    CVSMSLibraryRegistration(const CVSMSLibraryRegistration&) = delete;
    CVSMSLibraryRegistration& operator=(const CVSMSLibraryRegistration&) = delete;
};
