#include "platform/rpc/HttpChannel.h"

#include "platform/rpc/BinMessage.h"
#include "platform/rpc/RpcErrors.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace corvane::rpc {

namespace {

QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 4);
}

QString sslErrorText(const QList<QSslError>& errors)
{
    QStringList texts;
    for (const QSslError& e : errors)
        texts.append(e.errorString());
    texts.removeDuplicates();
    return texts.join(u"; "_s);
}

bool isHttpLevelError(QNetworkReply::NetworkError error)
{
    // The server answered with an error status (the 2xx..4xx ranges of the enum).
    const int code = int(error);
    return (code >= 201 && code < 300) || (code >= 401 && code < 600);
}

} // namespace

HttpChannel::HttpChannel() = default;

HttpChannel::HttpChannel(HttpChannelSettings settings)
    : m_settings(std::move(settings))
{
}

HttpChannel::~HttpChannel() = default;

void HttpChannel::setSettings(const HttpChannelSettings& settings)
{
    m_settings = settings;
    m_sslConfiguration.reset();
}

void HttpChannel::setTargetUrl(const QUrl& url)
{
    m_settings.targetUrl = url;
}

QSslConfiguration HttpChannel::sslConfiguration()
{
    if (m_sslConfiguration)
        return *m_sslConfiguration;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.caCertificatesFile.isEmpty()) {
        const QList<QSslCertificate> certs =
            QSslCertificate::fromPath(m_settings.caCertificatesFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (certs.isEmpty()) {
            throw TransportError(TransportError::Kind::Tls,
                                 u"The CA certificate file \"%1\" could not be read or holds no PEM certificate."_s.arg(
                                     m_settings.caCertificatesFile));
        }
        conf.addCaCertificates(certs);
    }
    m_sslConfiguration = conf;
    return conf;
}

QByteArray HttpChannel::dispatch(const QByteArray& request)
{
    using Kind = TransportError::Kind;
    const QUrl& url = m_settings.targetUrl;
    const QString endpoint = url.toString(QUrl::RemoveUserInfo);

    if (m_busy)
        throw TransportError(Kind::Busy, u"A remote call is already running; calls cannot overlap."_s);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http"_L1 && scheme != "https"_L1)) {
        throw TransportError(Kind::Protocol,
                             u"The service endpoint \"%1\" is not a valid http or https address."_s.arg(endpoint));
    }
    if (!QCoreApplication::instance())
        throw TransportError(Kind::Protocol, u"A remote call needs a running application object."_s);

    m_busy = true;
    const auto clearBusy = qScopeGuard([this] { m_busy = false; });

    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    req.setHeader(QNetworkRequest::UserAgentHeader, m_settings.userAgent);
    req.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/octet-stream"));
    req.setRawHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (scheme == "https"_L1)
        req.setSslConfiguration(sslConfiguration());

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool connected = false;
    bool timedOut = false;
    bool oversized = false;
    QList<QSslError> sslErrors;

    std::unique_ptr<QNetworkReply> reply(m_manager->post(req, request));
    QNetworkReply* r = reply.get();

    // Any sign of a working connection ends the connect phase; from then on the
    // receive time-out counts from the last data that moved.
    const auto activity = [&] {
        connected = true;
        timer.start(std::max(1, m_settings.receiveTimeoutMs));
    };
    QObject::connect(r, &QNetworkReply::encrypted, &loop, activity);
    QObject::connect(r, &QNetworkReply::requestSent, &loop, activity);
    QObject::connect(r, &QNetworkReply::metaDataChanged, &loop, activity);
    QObject::connect(r, &QNetworkReply::uploadProgress, &loop, [&](qint64 sent, qint64) {
        if (sent > 0)
            activity();
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        activity();
        if (received > m_settings.maxReplySize || total > m_settings.maxReplySize) {
            oversized = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) { sslErrors = errors; });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        r->abort();
    });
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    timer.start(std::max(1, m_settings.connectTimeoutMs));
    if (!r->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QNetworkReply::NetworkError error = r->error();
    const QString errorString = r->errorString();
    const QByteArray body = oversized || timedOut ? QByteArray() : r->readAll();
    r->disconnect(&loop);
    reply.reset();

    if (timedOut) {
        if (!connected) {
            throw TransportError(Kind::Timeout, u"Could not connect to the service at %1 within %2 seconds."_s.arg(
                                                    endpoint, seconds(m_settings.connectTimeoutMs)));
        }
        throw TransportError(Kind::Timeout, u"The service at %1 did not answer within %2 seconds."_s.arg(
                                                endpoint, seconds(m_settings.receiveTimeoutMs)));
    }
    if (oversized) {
        throw TransportError(Kind::Protocol, u"The reply from %1 is larger than the limit of %2 bytes."_s.arg(endpoint)
                                                 .arg(m_settings.maxReplySize),
                             status);
    }

    if (status != 0 && (error == QNetworkReply::NoError || isHttpLevelError(error))) {
        if (status >= 200 && status < 300) {
            if (body.isEmpty())
                throw TransportError(Kind::Protocol, u"The service at %1 sent an empty reply."_s.arg(endpoint), status);
            return body;
        }
        // An exception message may come under an error status (500 by default).
        if (hasMessageSignature(body))
            return body;
        throw TransportError(Kind::Http,
                             u"The service at %1 answered HTTP %2 %3 without a message."_s.arg(endpoint)
                                 .arg(status)
                                 .arg(reason)
                                 .trimmed()
                                 .replace(u"  "_s, u" "_s),
                             status);
    }

    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        throw TransportError(Kind::Refused,
                             u"The connection to %1 was refused; no service is listening there."_s.arg(endpoint));
    case QNetworkReply::HostNotFoundError:
        throw TransportError(Kind::HostNotFound,
                             u"The host \"%1\" of the service endpoint was not found."_s.arg(url.host()));
    case QNetworkReply::TimeoutError:
        throw TransportError(Kind::Timeout, u"The connection to %1 timed out."_s.arg(endpoint));
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        throw TransportError(Kind::Tls, u"The secure connection to %1 failed: %2."_s.arg(
                                            endpoint, sslErrors.isEmpty() ? errorString : sslErrorText(sslErrors)));
    case QNetworkReply::RemoteHostClosedError:
        throw TransportError(Kind::NoConnection,
                             u"The service at %1 closed the connection before it sent a reply."_s.arg(endpoint));
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        throw TransportError(Kind::Protocol,
                             u"The service at %1 sent a reply that is not valid HTTP: %2"_s.arg(endpoint, errorString));
    default:
        if (!sslErrors.isEmpty()) {
            throw TransportError(Kind::Tls,
                                 u"The secure connection to %1 failed: %2."_s.arg(endpoint, sslErrorText(sslErrors)));
        }
        throw TransportError(Kind::NoConnection, u"No connection to the service at %1: %2"_s.arg(endpoint, errorString));
    }
}

} // namespace corvane::rpc
