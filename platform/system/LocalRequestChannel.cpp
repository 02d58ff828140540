/*
 * Serves one-line requests over a local socket whose path comes from a channel name, and also
 * sends such requests as a client. listen() refuses when a live server already answers at the
 * path, removes a stale socket file and starts a user-only server. acceptConnections() drops peers
 * of another user, arms a timeout per socket and passes the socket to readRequest(), which answers
 * once, marked by the socket's "answered" property. The static request() connects, writes one line
 * and blocks under one deadline for the reply line.
 */
#include "platform/system/LocalRequestChannel.h"

#include "platform/Exception.h"
#include "platform/system/RuntimeFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {
// A peer that does not finish its request in this time is dropped.
constexpr int kRequestTimeoutMs = 10000;
// Both listen()'s probe and request() wait at most this long to connect; a slower server counts as
// absent.
constexpr int kConnectTimeoutMs = 2000;
} // namespace

bool localPeerIsSameUser(const QLocalSocket* socket)
{
#ifdef SO_PEERCRED
    struct ucred cred
    {
    };
    socklen_t size = sizeof cred;
    // A failing credential query counts as another user, so the peer is refused.
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return false;
    return cred.uid == ::geteuid();
#else
    // Without SO_PEERCRED no check happens here and every peer passes.
    Q_UNUSED(socket);
    return true;
#endif
}

LocalRequestServer::LocalRequestServer(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{ }

LocalRequestServer::~LocalRequestServer()
{
    if (m_server)
        m_server->close();
}

QString LocalRequestServer::socketPath(const QString& name)
{
    // A hash keeps the file name short whatever the name holds.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // The hex hash is cut to 32 characters, so every path is "request-", 32 hex digits and
    // ".sock"; equal names give equal paths, which is how server and client meet.
    return userRuntimeFolder() + u"/request-"_s + QString::fromLatin1(hash) + u".sock"_s;
}

bool LocalRequestServer::listen()
{
    if (isListening())
        return true;
    QString path;
    try {
        path = socketPath(m_name);
    } catch (const Exception&) {
        return false;
    }
    {
        // Someone answers already: theirs, not ours.
        QLocalSocket probe;
        probe.connectToServer(path);
        // A connection here means another process serves this name, so this one must not take the
        // path over.
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.abort();
            return false;
        }
    }
    QLocalServer::removeServer(path); // left by a program that died
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &LocalRequestServer::acceptConnections);
    return true;
}

bool LocalRequestServer::isListening() const
{
    return m_server && m_server->isListening();
}

void LocalRequestServer::acceptConnections()
{
    // One newConnection signal may stand for several connections, so all of them are drained.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!localPeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A peer that says nothing is not kept waiting for; once its request
        // is in, the answer is never cut short (it may report a send).
        auto* patience = new QTimer(socket);
        // Parented to the socket so it dies with it; the name lets readRequest() find and stop it.
        patience->setObjectName(u"patience"_s);
        patience->setSingleShot(true);
        connect(patience, &QTimer::timeout, socket, [socket] { socket->abort(); });
        patience->start(kRequestTimeoutMs);
        // Data may already be buffered before readyRead was connected, so reading starts at once.
        readRequest(socket);
    }
}

void LocalRequestServer::readRequest(QLocalSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    if (!socket->canReadLine()) {
        // Past m_maxRequest bytes with no newline the line is already too long, so buffering stops
        // there.
        if (socket->bytesAvailable() > m_maxRequest)
            socket->abort();
        return;
    }
    // A line longer than allowed is refused whole, never cut and answered.
    const qsizetype lineEnd = socket->peek(m_maxRequest + 1).indexOf('\n');
    // Peeking m_maxRequest + 1 bytes finds a newline only within the limit: with a limit of 4,
    // "abcd\n" has its newline at index 4 and is taken, while "abcde\n" is refused.
    if (lineEnd < 0) {
        socket->abort();
        return;
    }
    // Marked and the timer stopped before the handler runs, so a readyRead or a timeout during its
    // event loop cannot start a second answer.
    socket->setProperty("answered", true);
    if (auto* patience = socket->findChild<QTimer*>(u"patience"_s))
        patience->stop();
    QByteArray request = socket->read(lineEnd + 1);
    if (request.endsWith('\n'))
        request.chop(1);
    // The handler may run an event loop of its own (a remote call), in which
    // the peer can go away.
    const QPointer<QLocalSocket> alive(socket);
    QByteArray answer = m_handler ? m_handler(request) : QByteArray();
    // A newline in the answer would end the client's reply line early.
    answer.replace('\n', ' ');
    if (!alive || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(answer + '\n');
    socket->flush();
    socket->disconnectFromServer();
}

LocalRequestServer::Outcome LocalRequestServer::request(
    const QString& name, const QByteArray& request, int timeoutMs, QByteArray* answer, QString* error)
{
    QString path;
    try {
        path = socketPath(name);
    } catch (const Exception& e) {
        if (error)
            *error = e.message();
        // A path that cannot be derived counts as no server, with the reason put in error.
        return Outcome::NoServer;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return Outcome::NoServer;
    QByteArray line = request;
    line.replace('\n', ' ');
    socket.write(line + '\n');
    // One deadline bounds both writing the request and waiting for the answer.
    const QDeadlineTimer deadline(timeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) {
            if (error)
                *error = socket.errorString();
            return Outcome::Failed;
        }
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            // Still connected means the server was only slow; otherwise the socket's own error
            // tells why the connection broke.
            if (error)
                *error = socket.state() == QLocalSocket::ConnectedState
                    ? QCoreApplication::translate("corvane::sys::LocalRequestServer", "No answer in time.")
                    : socket.errorString();
            return Outcome::Failed;
        }
    }
    QByteArray reply = socket.readLine();
    if (reply.endsWith('\n'))
        reply.chop(1);
    if (answer)
        *answer = reply;
    socket.disconnectFromServer();
    return Outcome::Answered;
}

} // namespace corvane::sys
