/*
 * Builds the whole service from its own copy of the settings and runs it. The constructor makes
 * the store, hasher, SMS service, dispatcher, optional Kannel gateway and HTTP server in that
 * order, each taking references to those made before it. The Kannel callback route and the health
 * check are written into m_config.http before the HTTP server is made from it. start() opens the
 * listeners first, so the gateway can use the bound port in its callback URL; stop() shuts the
 * gateway down before the listeners.
 */
#include "server/ServiceHost.h"

#include "contract/CVSMSLibrary_Intf.h"

#include <QDebug>
#include "server/StoreFactory.h"

using namespace Qt::StringLiterals;

namespace corvane::server {

ServiceHost::ServiceHost(const ServerConfig& config, std::unique_ptr<Store> store, const Clock* clock)
    : m_config(config)
{
    // The dispatcher reads the contract's records through the class registry.
    RegisterCVSMSLibrary();
    // A store passed in is used as it is; otherwise the settings choose and open one, which may
    // throw StoreError.
    m_store = store ? std::move(store) : openStore(m_config);
    m_hasher = std::make_unique<PasswordHasher>(m_config.passwordLimits);
    m_service
        = std::make_unique<SmsService>(*m_store, clock ? *clock : m_systemClock, *m_hasher, m_config.service);
    m_dispatcher = std::make_unique<Dispatcher>(*m_service, m_config.dispatch);
    if (m_config.service.gatewayKind == GatewayKind::Kannel) {
        m_kannel = std::make_unique<KannelGateway>(
            *m_store, clock ? *clock : m_systemClock, m_config.service.kannel);
        KannelGateway* gateway = m_kannel.get();
        // The lambdas hold raw pointers; m_http is declared after m_store and m_kannel, so it is
        // destroyed before the objects they point to.
        m_config.http.callbackPath = m_config.service.kannel.callbackUrl.path();
        m_config.http.callbackHandler
            = [gateway](const QByteArray& target) { return gateway->handleCallback(target); };
        m_service->setOnAccepted([gateway] { gateway->wake(); });
    }
    Store* storePointer = m_store.get();
    m_config.http.healthCheck = [storePointer] {
        try {
            // Only whether the query throws matters; the credit it returns is ignored.
            storePointer->credit(0); // one read: the database answers
            return true;
        } catch (const StoreError&) {
            return false;
        }
    };
    m_http = std::make_unique<HttpServer>(*m_dispatcher, m_config.http);
}

ServiceHost::~ServiceHost()
{
    stop();
}

bool ServiceHost::start(QString* error)
{
    if (!m_http->start(error))
        return false;
    if (m_kannel) {
        const KannelSettings& kannel = m_config.service.kannel;
        // When httpPort() is 0, the gateway's own address is the HTTPS URL.
        const QUrl own = httpPort() ? httpUrl() : httpsUrl();
        if (kannel.callbackFollowsListener) {
            QUrl callback = own;
            callback.setPath(kannel.callbackUrl.path());
            m_kannel->setCallbackUrl(callback);
        } else if (kannel.callbackUrl.host() == own.host() && kannel.callbackUrl.port(80) != own.port()) {
            qWarning().noquote() << "gateway/callback_url" << kannel.callbackUrl.toString()
                                 << "names another port than the service listens on (" << own.port()
                                 << "): Kannel's delivery reports will not reach this service.";
        }
        m_kannel->start();
    }
    return true;
}

void ServiceHost::stop()
{
    if (m_kannel)
        m_kannel->stop();
    m_http->stop();
}

QUrl ServiceHost::url(const QString& scheme, quint16 port) const
{
    QUrl u;
    u.setScheme(scheme);
    QHostAddress host = m_config.http.address;
    if (host == QHostAddress(QHostAddress::Any) || host == QHostAddress(QHostAddress::AnyIPv4))
        host = QHostAddress(QHostAddress::LocalHost);
    else if (host == QHostAddress(QHostAddress::AnyIPv6))
        host = QHostAddress(QHostAddress::LocalHostIPv6);
    u.setHost(host.toString());
    u.setPort(port);
    u.setPath(m_config.http.endpointPath);
    return u;
}

QUrl ServiceHost::httpUrl() const
{
    return url(u"http"_s, httpPort());
}

QUrl ServiceHost::httpsUrl() const
{
    return url(u"https"_s, httpsPort());
}

} // namespace corvane::server
