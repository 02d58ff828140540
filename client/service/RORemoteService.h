#pragma once
// The remote-service component: a component names a service and uses a
// message object and a channel; asked for an interface, it looks up the proxy
// class registered for that interface identity and makes a fresh proxy on its
// message and channel.
#include "contract/ROProxyRegistry.h"

#include <QString>
#include <QUuid>

#include <memory>

// The remote-service component (RORemoteServiceLogin in the data module). It
// does not own its message object or channel: their owner keeps them alive for
// as long as the component and the proxies it handed out are used.
class TRORemoteService
{
public:
    TRORemoteService() = default;
    TRORemoteService(QString serviceName, corvane::rpc::BinMessage* message, corvane::rpc::Channel* channel);

    const QString& ServiceName() const noexcept { return m_serviceName; }
    void setServiceName(const QString& name) { m_serviceName = name; }
    corvane::rpc::BinMessage* Message() const noexcept { return m_message; }
    void setMessage(corvane::rpc::BinMessage* message) { m_message = message; }
    corvane::rpc::Channel* Channel() const noexcept { return m_channel; }
    void setChannel(corvane::rpc::Channel* channel) { m_channel = channel; }

    // A fresh proxy for the interface identity; raises ERONoProxy when none is
    // registered or the message or channel is missing.
    std::shared_ptr<IROService> QueryInterface(const QUuid& iid) const;

    template<class I> std::shared_ptr<I> as() const
    {
        auto proxy = std::dynamic_pointer_cast<I>(QueryInterface(I::IID));
        if (!proxy)
            throw ERONoProxy(QStringLiteral("The proxy registered for %1 does not implement it.")
                                 .arg(I::IID.toString(QUuid::WithBraces)));
        return proxy;
    }

    // A fresh TLoginService_Proxy (through the registry), released when the caller drops it.
    std::shared_ptr<ILoginService> asLoginService() const { return as<ILoginService>(); }

private:
    QString m_serviceName;
    corvane::rpc::BinMessage* m_message = nullptr;
    corvane::rpc::Channel* m_channel = nullptr;
};
