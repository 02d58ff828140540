/*
 * Implements the wire types and client proxies of the SMS library over the binary RPC layer. Each
 * complex type writes and reads its fields in one fixed order, makes its clones through Assign,
 * and refuses in Assign a source of another class. Each proxy opens a request named by library,
 * interface and operation, writes the parameters in order, sends it through the channel, and reads
 * the reply fields in the order they come. RegisterCVSMSLibrary adds class, exception and proxy
 * factories to global registries, keyed by class name, exception name and interface ID, and
 * UnregisterCVSMSLibrary removes the same entries.
 */
#include "contract/CVSMSLibrary_Intf.h"

#include "contract/ROProxyRegistry.h"
#include "platform/rpc/ExceptionRegistry.h"

using namespace Qt::StringLiterals;
using corvane::rpc::BinReader;
using corvane::rpc::BinWriter;
using corvane::rpc::ComplexType;

namespace {

QString library()
{
    return QString::fromLatin1(CVSMSLibrary::LibraryName);
}

template<class T> const T& sameClass(const ComplexType& source, const ComplexType& target)
{
    // The cast checks the C++ type, and the className comparison also rejects a source whose
    // reported class differs from the target's.
    const auto* same = dynamic_cast<const T*>(&source);
    if (!same || source.className() != target.className())
        throw EROConvertError(u"Cannot assign a %1 to a %2."_s.arg(source.className(), target.className()));
    return *same;
}

QDateTime zeroDate()
{
    // The fixed date that a new batch takes as its delivery time.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

} // namespace

// ---- TMsg ------------------------------------------------------------------------------

QString TMsg::className() const
{
    return u"TMsg"_s;
}

void TMsg::writeFields(BinWriter& writer) const
{
    // This order is the wire order, and readFields must read the fields in the same order.
    writer.writeInteger(ID);
    writer.writeString(TelNo);
    writer.writeString(TextMsg);
}

void TMsg::readFields(BinReader& reader)
{
    ID = reader.readInteger();
    TelNo = reader.readString();
    TextMsg = reader.readString();
}

std::unique_ptr<ComplexType> TMsg::clone() const
{
    auto copy = std::make_unique<TMsg>();
    // Copies through Assign, so copying is written in one place only.
    copy->Assign(*this);
    return copy;
}

void TMsg::Assign(const ComplexType& source)
{
    const TMsg& s = sameClass<TMsg>(source, *this);
    ID = s.ID;
    TelNo = s.TelNo;
    TextMsg = s.TextMsg;
}

// ---- TStatusUpdate ---------------------------------------------------------------------

QString TStatusUpdate::className() const
{
    return u"TStatusUpdate"_s;
}

void TStatusUpdate::writeFields(BinWriter& writer) const
{
    // The same order, ID then Status, is read back in readFields.
    writer.writeInteger(ID);
    writer.writeString(Status);
}

void TStatusUpdate::readFields(BinReader& reader)
{
    ID = reader.readInteger();
    Status = reader.readString();
}

std::unique_ptr<ComplexType> TStatusUpdate::clone() const
{
    auto copy = std::make_unique<TStatusUpdate>();
    copy->Assign(*this);
    return copy;
}

void TStatusUpdate::Assign(const ComplexType& source)
{
    const TStatusUpdate& s = sameClass<TStatusUpdate>(source, *this);
    ID = s.ID;
    Status = s.Status;
}

// ---- TVersionNumber --------------------------------------------------------------------

QString TVersionNumber::className() const
{
    return u"TVersionNumber"_s;
}

void TVersionNumber::writeFields(BinWriter& writer) const
{
    // The wire order is Build, MajorVersion, MinorVersion, Release, which differs from the field
    // order used by Assign; only this order and readFields' must agree.
    writer.writeInteger(Build);
    writer.writeInteger(MajorVersion);
    writer.writeInteger(MinorVersion);
    writer.writeInteger(Release);
}

void TVersionNumber::readFields(BinReader& reader)
{
    Build = reader.readInteger();
    MajorVersion = reader.readInteger();
    MinorVersion = reader.readInteger();
    Release = reader.readInteger();
}

std::unique_ptr<ComplexType> TVersionNumber::clone() const
{
    auto copy = std::make_unique<TVersionNumber>();
    copy->Assign(*this);
    return copy;
}

void TVersionNumber::Assign(const ComplexType& source)
{
    const TVersionNumber& s = sameClass<TVersionNumber>(source, *this);
    MajorVersion = s.MajorVersion;
    MinorVersion = s.MinorVersion;
    Release = s.Release;
    Build = s.Build;
}

// ---- Arrays ----------------------------------------------------------------------------

QString TMsgArray::className() const
{
    return u"TMsgArray"_s;
}

QString TStatusUpdateArray::className() const
{
    return u"TStatusUpdateArray"_s;
}

// ---- TMsgBatch -------------------------------------------------------------------------

TMsgBatch::TMsgBatch()
    : DelivTime(zeroDate())
{ }

TMsgBatch::~TMsgBatch() = default;

TMsgArray& TMsgBatch::MsgArray()
{
    // The array is made on first use.
    if (!m_msgArray)
        m_msgArray = std::make_unique<TMsgArray>();
    return *m_msgArray;
}

const TMsgArray& TMsgBatch::MsgArray() const
{
    // The const overload creates the array too, which the language allows only because m_msgArray
    // is mutable.
    if (!m_msgArray)
        m_msgArray = std::make_unique<TMsgArray>();
    return *m_msgArray;
}

QString TMsgBatch::className() const
{
    return u"TMsgBatch"_s;
}

void TMsgBatch::writeFields(BinWriter& writer) const
{
    writer.writeString(Callback);
    writer.writeBoolean(DelivAck);
    writer.writeDateTime(DelivTime);
    writer.writeString(From);
    // MsgArray() always yields an array, so a batch is always written with one, possibly empty.
    corvane::rpc::writeArray(writer, &MsgArray());
}

void TMsgBatch::readFields(BinReader& reader)
{
    Callback = reader.readString();
    DelivAck = reader.readBoolean();
    DelivTime = reader.readDateTime();
    From = reader.readString();
    auto messages = std::make_unique<TMsgArray>();
    // When readArray reports no array, the batch keeps none, and a later MsgArray() call then
    // makes an empty one.
    if (corvane::rpc::readArray(reader, *messages))
        m_msgArray = std::move(messages);
    else
        m_msgArray.reset();
}

std::unique_ptr<ComplexType> TMsgBatch::clone() const
{
    auto copy = std::make_unique<TMsgBatch>();
    copy->Assign(*this);
    return copy;
}

void TMsgBatch::Assign(const ComplexType& source)
{
    const TMsgBatch& s = sameClass<TMsgBatch>(source, *this);
    // Assigning a batch to itself changes nothing and skips the array copy.
    if (&s == this)
        return;
    From = s.From;
    Callback = s.Callback;
    DelivAck = s.DelivAck;
    DelivTime = s.DelivTime;
    if (s.m_msgArray)
        MsgArray().Assign(*s.m_msgArray);
    else
        m_msgArray.reset();
}

// ---- Exceptions ------------------------------------------------------------------------

ENoClickatellSessionID::ENoClickatellSessionID(const QString& message)
    : RemoteException(u"ENoClickatellSessionID"_s, message)
{ }

ESendMsgFailure::ESendMsgFailure(const QString& message, qint32 errorId)
    : RemoteException(u"ESendMsgFailure"_s, message)
    , m_errorId(errorId)
{ }

// ---- Interface identities --------------------------------------------------------------

const QUuid ILoginService::IID = QUuid::fromString(u"{5AB9FD3D-BAD9-4054-8376-3F5290A6150D}");
const QUuid ISessionService::IID = QUuid::fromString(u"{25BB8775-9ED5-4660-885B-A4F774A5487F}");

// ---- Proxies ---------------------------------------------------------------------------

TROProxy::TROProxy(corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel, QString interfaceName)
    : m_message(message)
    , m_channel(channel)
    , m_interfaceName(std::move(interfaceName))
{ }

corvane::rpc::OutgoingMessage TROProxy::beginCall(const QString& operation) const
{
    return m_message.createRequest(library(), m_interfaceName, operation);
}

corvane::rpc::IncomingMessage TROProxy::exchange(const corvane::rpc::OutgoingMessage& request) const
{
    // finish yields the request bytes, and readReply is given the request as well as the reply
    // bytes.
    const QByteArray replyBytes = m_channel.dispatch(request.finish());
    return m_message.readReply(replyBytes, request);
}

TLoginService_Proxy::TLoginService_Proxy(
    corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel, const QString& interfaceName)
    : TROProxy(message, channel, interfaceName)
{ }

bool TLoginService_Proxy::Login(
    const QString& UserID, const QString& Password, qint32& Credit, bool& Demo, QString& serverMsg)
{
    // The out parameter is emptied before the call, so it is empty if the exchange throws.
    serverMsg.clear();
    corvane::rpc::OutgoingMessage request = beginCall(u"Login"_s);
    request.writer().writeString(UserID);
    request.writer().writeString(Password);
    corvane::rpc::IncomingMessage reply = exchange(request);
    BinReader& r = reply.reader();
    // Fields are read in the server's order; Credit and Demo are set only after every field is
    // read, so a failed read leaves them unchanged.
    const bool result = r.readBoolean();
    const qint32 credit = r.readInteger();
    const bool demo = r.readBoolean();
    serverMsg = r.readString();
    Credit = credit;
    Demo = demo;
    return result;
}

void TLoginService_Proxy::Logout(const QString& SessionID, QString& serverMsg, QString& errMsg)
{
    serverMsg.clear();
    errMsg.clear();
    corvane::rpc::OutgoingMessage request = beginCall(u"Logout"_s);
    request.writer().writeString(SessionID);
    corvane::rpc::IncomingMessage reply = exchange(request);
    BinReader& r = reply.reader();
    // Both messages are read before either out parameter is set.
    QString server = r.readString();
    QString error = r.readString();
    serverMsg = std::move(server);
    errMsg = std::move(error);
}

bool TLoginService_Proxy::RegisterNewUser(const QString& Forename, const QString& Surname,
    const QString& Username, const QString& Password, const QString& Email, const QString& CellPhoneNumber,
    QString& serverMsg, QString& errMsg)
{
    serverMsg.clear();
    errMsg.clear();
    corvane::rpc::OutgoingMessage request = beginCall(u"RegisterNewUser"_s);
    BinWriter& w = request.writer();
    w.writeString(Forename);
    w.writeString(Surname);
    w.writeString(Username);
    w.writeString(Password);
    w.writeString(Email);
    w.writeString(CellPhoneNumber);
    corvane::rpc::IncomingMessage reply = exchange(request);
    BinReader& r = reply.reader();
    const bool result = r.readBoolean();
    QString server = r.readString();
    QString error = r.readString();
    serverMsg = std::move(server);
    errMsg = std::move(error);
    return result;
}

TSessionService_Proxy::TSessionService_Proxy(
    corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel, const QString& interfaceName)
    : TROProxy(message, channel, interfaceName)
{ }

std::unique_ptr<TStatusUpdateArray> TSessionService_Proxy::CheckForStatusUpdates()
{
    corvane::rpc::OutgoingMessage request = beginCall(u"CheckForStatusUpdates"_s);
    corvane::rpc::IncomingMessage reply = exchange(request);
    auto result = std::make_unique<TStatusUpdateArray>();
    // The result of readArray is ignored, so the caller gets an empty array and never a null
    // pointer.
    corvane::rpc::readArray(reply.reader(), *result);
    return result;
}

qint32 TSessionService_Proxy::SendMsgs(const TMsgBatch* MsgBatch, QString& serverMsg)
{
    serverMsg.clear();
    corvane::rpc::OutgoingMessage request = beginCall(u"SendMsgs"_s);
    corvane::rpc::writeComplex(request.writer(), MsgBatch);
    corvane::rpc::IncomingMessage reply = exchange(request);
    BinReader& r = reply.reader();
    // The reply holds the result first, then the server's message.
    const qint32 result = r.readInteger();
    serverMsg = r.readString();
    return result;
}

qint32 TSessionService_Proxy::CurrentCredit()
{
    corvane::rpc::OutgoingMessage request = beginCall(u"CurrentCredit"_s);
    corvane::rpc::IncomingMessage reply = exchange(request);
    return reply.reader().readInteger();
}

bool TSessionService_Proxy::NewVersionAvailable(const QString& EXEName, const TVersionNumber* UserVersion)
{
    corvane::rpc::OutgoingMessage request = beginCall(u"NewVersionAvailable"_s);
    request.writer().writeString(EXEName);
    corvane::rpc::writeComplex(request.writer(), UserVersion);
    corvane::rpc::IncomingMessage reply = exchange(request);
    return reply.reader().readBoolean();
}

std::shared_ptr<ISessionService> CoSessionService::Create(
    corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel)
{
    // No interface name is passed, so the constructor's default one applies.
    return std::make_shared<TSessionService_Proxy>(message, channel);
}

// ---- Registration ----------------------------------------------------------------------

namespace {

template<class T> void registerClass()
{
    // Each class is registered under the name its className reports, which needs a
    // default-constructible T.
    const QString name = T().className();
    corvane::rpc::ClassRegistry::global().registerClass(name, [] { return std::make_unique<T>(); });
}

template<class T> void unregisterClass()
{
    corvane::rpc::ClassRegistry::global().unregisterClass(T().className());
}

} // namespace

void RegisterCVSMSLibrary()
{
    registerClass<TStatusUpdate>();
    registerClass<TMsg>();
    registerClass<TMsgBatch>();
    registerClass<TVersionNumber>();

    auto& exceptions = corvane::rpc::ExceptionRegistry::global();
    // Any extra fields of this exception are ignored.
    exceptions.registerException(u"ENoClickatellSessionID"_s, [](const QString& message, BinReader&) {
        return std::make_exception_ptr(ENoClickatellSessionID(message));
    });
    exceptions.registerException(u"ESendMsgFailure"_s, [](const QString& message, BinReader& fields) {
        // A server that leaves the field out still gives the failure, with ErrorID 0.
        const qint32 errorId = fields.remaining() >= 4 ? fields.readInteger() : 0;
        return std::make_exception_ptr(ESendMsgFailure(message, errorId));
    });

    auto& proxies = TROProxyRegistry::global();
    proxies.registerProxy(ILoginService::IID,
        [](corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel,
            const QString& serviceName) -> std::shared_ptr<IROService> {
            return std::make_shared<TLoginService_Proxy>(message, channel,
                serviceName.isEmpty() ? QString::fromLatin1(CVSMSLibrary::LoginServiceName) : serviceName);
        });
    proxies.registerProxy(ISessionService::IID,
        [](corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel,
            const QString& serviceName) -> std::shared_ptr<IROService> {
            return std::make_shared<TSessionService_Proxy>(message, channel,
                serviceName.isEmpty() ? QString::fromLatin1(CVSMSLibrary::SessionServiceName) : serviceName);
        });
}

void UnregisterCVSMSLibrary()
{
    unregisterClass<TStatusUpdate>();
    unregisterClass<TMsg>();
    unregisterClass<TMsgBatch>();
    unregisterClass<TVersionNumber>();
    // Removes the same names that RegisterCVSMSLibrary added.
    corvane::rpc::ExceptionRegistry::global().unregisterException(u"ENoClickatellSessionID"_s);
    corvane::rpc::ExceptionRegistry::global().unregisterException(u"ESendMsgFailure"_s);
    TROProxyRegistry::global().unregisterProxy(ILoginService::IID);
    TROProxyRegistry::global().unregisterProxy(ISessionService::IID);
}
