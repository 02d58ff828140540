#pragma once
// The proxy registry: interface identity -> the proxy class that speaks that
// interface over a message object and a channel.
#include "contract/CVSMSLibrary_Intf.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

// An interface that no proxy class is registered for, or a component without a
// message object or channel.
class ERONoProxy : public corvane::rpc::RpcError
{
public:
    using corvane::rpc::RpcError::RpcError;
};

// Interface identity -> proxy factory.
class TROProxyRegistry
{
public:
    using Factory = std::function<std::shared_ptr<IROService>(
        corvane::rpc::BinMessage& message, corvane::rpc::Channel& channel, const QString& serviceName)>;

    static TROProxyRegistry& global();

    void registerProxy(const QUuid& iid, Factory factory);
    void unregisterProxy(const QUuid& iid);
    bool isRegistered(const QUuid& iid) const;
    // nullptr when nothing is registered for iid.
    std::shared_ptr<IROService> create(const QUuid& iid, corvane::rpc::BinMessage& message,
        corvane::rpc::Channel& channel, const QString& serviceName) const;

private:
    mutable std::mutex m_mutex;
    QHash<QUuid, Factory> m_factories;
};
