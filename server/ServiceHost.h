#pragma once
// The whole reference service in one object: store, password hasher, SMS
// service, dispatcher and HTTP server, made from a ServerConfig. The program
// runs one; tests run one in-process on a free loopback port.
#include "server/Clock.h"
#include "server/Dispatcher.h"
#include "server/HttpServer.h"
#include "server/KannelGateway.h"
#include "server/PasswordHasher.h"
#include "server/ServerConfig.h"
#include "server/SmsService.h"
#include "server/Store.h"

#include <QUrl>

#include <memory>

namespace corvane::server {

class ServiceHost
{
public:
    // Opens the store the settings name (unless one is given)
    // and builds the service; clock nullptr uses the system clock. Throws
    // StoreError or PasswordHashError when that fails.
    explicit ServiceHost(
        const ServerConfig& config, std::unique_ptr<Store> store = nullptr, const Clock* clock = nullptr);
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    bool start(QString* error = nullptr);
    void stop();

    quint16 httpPort() const { return m_http->httpPort(); }
    quint16 httpsPort() const { return m_http->httpsPort(); }
    // "http://<address>:<port><endpoint>" (or https) of the running listeners.
    QUrl httpUrl() const;
    // Processor time spent serving requests so far, in seconds.
    double cpuSeconds() const { return m_http->cpuSeconds(); }
    QUrl httpsUrl() const;

    Store& store() { return *m_store; }
    SmsService& service() { return *m_service; }
    const Dispatcher& dispatcher() const { return *m_dispatcher; }
    const PasswordHasher& hasher() const { return *m_hasher; }
    const ServerConfig& config() const { return m_config; }
    // The Kannel gateway; nullptr when the simulator delivers.
    KannelGateway* kannelGateway() { return m_kannel.get(); }

private:
    QUrl url(const QString& scheme, quint16 port) const;

    ServerConfig m_config;
    SystemClock m_systemClock;
    std::unique_ptr<Store> m_store;
    std::unique_ptr<PasswordHasher> m_hasher;
    std::unique_ptr<SmsService> m_service;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<KannelGateway> m_kannel;
    std::unique_ptr<HttpServer> m_http;
};

} // namespace corvane::server
