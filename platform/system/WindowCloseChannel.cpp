#include "platform/system/WindowCloseChannel.h"

#include "platform/Exception.h"
#include "platform/system/LocalRequestChannel.h"
#include "platform/system/RuntimeFolder.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>


using namespace Qt::StringLiterals;

namespace corvane::sys {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kRequestTimeoutMs = 5000;
constexpr qint64 kMaxRequest = 64;
const QByteArray kCloseCommand = "close";

bool connectTo(QLocalSocket& socket, const QString& windowClass, const QString& title)
{
    QString path;
    try {
        path = WindowCloseChannel::socketPath(windowClass, title);
    } catch (const Exception&) {
        return false; // no runtime folder, so no window either
    }
    socket.connectToServer(path);
    return socket.waitForConnected(kConnectTimeoutMs);
}

} // namespace

WindowCloseChannel::WindowCloseChannel(QString windowClass, QString title, QObject* parent)
    : QObject(parent)
    , m_windowClass(std::move(windowClass))
    , m_title(std::move(title))
{ }

WindowCloseChannel::~WindowCloseChannel()
{
    if (m_server)
        m_server->close(); // removes the socket: the window no longer exists
}

QString WindowCloseChannel::socketPath(const QString& windowClass, const QString& title)
{
    // A hash keeps the name short and free of odd characters whatever the title.
    const QByteArray identity = windowClass.toUtf8() + '\n' + title.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(32);
    return userRuntimeFolder() + u"/window-"_s + QString::fromLatin1(hash) + u".sock"_s;
}

bool WindowCloseChannel::listen()
{
    if (isListening())
        return true;
    if (windowExists(m_windowClass, m_title))
        return false;
    QString path;
    try {
        path = socketPath(m_windowClass, m_title);
    } catch (const Exception&) {
        return false;
    }
    QLocalServer::removeServer(path); // left by a program that died
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &WindowCloseChannel::acceptConnections);
    return true;
}

bool WindowCloseChannel::isListening() const
{
    return m_server && m_server->isListening();
}

bool WindowCloseChannel::windowExists(const QString& windowClass, const QString& title)
{
    QLocalSocket socket;
    if (!connectTo(socket, windowClass, title))
        return false;
    socket.abort();
    return true;
}

bool WindowCloseChannel::postClose(const QString& windowClass, const QString& title)
{
    QLocalSocket socket;
    if (!connectTo(socket, windowClass, title))
        return false;
    socket.write(kCloseCommand + '\n');
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

void WindowCloseChannel::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only programs of the same user may talk to a window. The folder already
        // keeps others out; the peer's credentials make sure of it.
        if (!localPeerIsSameUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // A peer that says nothing is not kept waiting for.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void WindowCloseChannel::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray command = socket->readLine(kMaxRequest).trimmed();
    socket->disconnectFromServer();
    if (command == kCloseCommand) {
        // Posted, not sent: the window acts on it from its event loop, after
        // this socket is done with, as a posted system command would be.
        QTimer::singleShot(0, this, [this] { Q_EMIT closeRequested(); });
    }
}

} // namespace corvane::sys
