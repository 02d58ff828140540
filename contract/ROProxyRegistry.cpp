/*
 * Maps interface identities to proxy factories in one process-wide registry whose every access
 * holds the mutex. Registering an identity again replaces its earlier factory, and removing an
 * unknown identity does nothing.
 */
#include "contract/ROProxyRegistry.h"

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
    // The factory is copied out under the lock and called after it is released, so a factory may
    // itself use the registry; an unknown identity gives nullptr.
    Factory factory;
    {
        const std::lock_guard lock(m_mutex);
        factory = m_factories.value(iid);
    }
    return factory ? factory(message, channel, serviceName) : nullptr;
}
