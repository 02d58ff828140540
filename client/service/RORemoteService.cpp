/*
 * Makes proxies on demand: the constructor only stores the service name and the unowned message
 * and channel, and QueryInterface hands them to the global proxy registry.
 */
#include "client/service/RORemoteService.h"

using namespace Qt::StringLiterals;

TRORemoteService::TRORemoteService(
    QString serviceName, corvane::rpc::BinMessage* message, corvane::rpc::Channel* channel)
    : m_serviceName(std::move(serviceName))
    , m_message(message)
    , m_channel(channel)
{ }

std::shared_ptr<IROService> TRORemoteService::QueryInterface(const QUuid& iid) const
{
    // Checked on every call, because the setters can leave either pointer null.
    if (!m_message || !m_channel)
        throw ERONoProxy(u"The remote service \"%1\" has no message or channel."_s.arg(m_serviceName));
    std::shared_ptr<IROService> proxy
        = TROProxyRegistry::global().create(iid, *m_message, *m_channel, m_serviceName);
    if (!proxy)
        throw ERONoProxy(
            u"No proxy class is registered for the interface %1."_s.arg(iid.toString(QUuid::WithBraces)));
    return proxy;
}
