#pragma once
// Which gateway delivers the accepted messages, and how the service reaches
// Kannel when that is the gateway.
#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corvane::server {

enum class GatewayKind
{
    Simulator, // the built-in simulator moves every message through its statuses
    Kannel, // messages go to Kannel's smsbox; its delivery reports set the statuses
};

struct KannelSettings
{
    // smsbox's sendsms address, e.g. http://127.0.0.1:13013/cgi-bin/sendsms.
    QUrl sendsmsUrl = QUrl(QStringLiteral("http://127.0.0.1:13013/cgi-bin/sendsms"));
    QString user; // a sendsms-user of the Kannel configuration
    QString password;
    // The address at which Kannel reaches this service's delivery reports; its
    // path is the callback path the service serves with GET.
    QUrl callbackUrl = QUrl(QStringLiteral("http://127.0.0.1:8099/kannel/dlr"));
    // True when the settings leave the address out: the service then puts in
    // its own listening address and port once it listens, so that a changed
    // (or picked) port cannot send the reports elsewhere.
    bool callbackFollowsListener = false;
    // Key of the tokens in the delivery-report addresses (at least 16 bytes).
    QByteArray secret;
    // Hand-offs under way at once.
    int parallelHandOffs = 8;
    // Messages claimed by one durable write (one sync to disk) before their
    // calls. Should the service die, at most this many wait for an operator
    // though they were never sent.
    int handOffBatch = 32;
    // Wait before a hand-off that never reached smsbox is tried again; it
    // doubles with every attempt up to retryMaxMs.
    qint64 retryFirstMs = 1000;
    qint64 retryMaxMs = 60000;
    // Time a sendsms call may take to connect, and to be answered.
    int connectTimeoutMs = 5000;
    int answerTimeoutMs = 30000;
};

} // namespace corvane::server
