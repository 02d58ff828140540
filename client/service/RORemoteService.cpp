#include "client/service/RORemoteService.h"

using namespace Qt::StringLiterals;

TROProxyRegistry& TROProxyRegistry::global()
{
    static TROProxyRegistry registry;
    return registry;
}

void TROProxyRegistry::registerProxy(const QUuid& iid, Factory factory)
{
    const std::lock_guard lock(m_mutex);
    m_factories.insert(iid, std::move(factory));
}

void TROProxyRegistry::unregisterProxy(const QUuid& iid)
{
    const std::lock_guard lock(m_mutex);
    m_factories.remove(iid);
}

bool TROProxyRegistry::isRegistered(const QUuid& iid) const
{
    const std::lock_guard lock(m_mutex);
    return m_factories.contains(iid);
}

std::shared_ptr<IROService> TROProxyRegistry::create(const QUuid& iid, corvane::rpc::BinMessage& message,
    corvane::rpc::Channel& channel, const QString& serviceName) const
{
    Factory factory;
    {
        const std::lock_guard lock(m_mutex);
        factory = m_factories.value(iid);
    }
    return factory ? factory(message, channel, serviceName) : nullptr;
}

TRORemoteService::TRORemoteService(
    QString serviceName, corvane::rpc::BinMessage* message, corvane::rpc::Channel* channel)
    : m_serviceName(std::move(serviceName))
    , m_message(message)
    , m_channel(channel)
{ }

std::shared_ptr<IROService> TRORemoteService::QueryInterface(const QUuid& iid) const
{
    if (!m_message || !m_channel)
        throw ERONoProxy(u"The remote service \"%1\" has no message or channel."_s.arg(m_serviceName));
    std::shared_ptr<IROService> proxy
        = TROProxyRegistry::global().create(iid, *m_message, *m_channel, m_serviceName);
    if (!proxy)
        throw ERONoProxy(
            u"No proxy class is registered for the interface %1."_s.arg(iid.toString(QUuid::WithBraces)));
    return proxy;
}
