#pragma once
// A per-user request channel between two programs of the same user: a local
// socket in the user's private runtime folder (mode 0700), created so that
// only the user may connect, and every peer's credentials checked besides.
// One request per connection: the client writes one line (at most
// maxRequestBytes, ended by a newline), the server's handler answers one line,
// and the connection ends.
//
//   LocalRequestServer server(u"send-<key>"_s);
//   server.setHandler([](const QByteArray& request) { return reply; });
//   server.listen();
//   ...
//   LocalRequestServer::request(u"send-<key>"_s, bytes, timeoutMs, &reply, &error);
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace corvane::sys {

// Whether the program at the other end of a connected local socket runs as
// the same user as this one.
bool localPeerIsSameUser(const QLocalSocket* socket);

class LocalRequestServer : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMaxRequestBytes = 4 * 1024 * 1024;

    // `name`: the channel's name, unique per purpose (a file name of the
    // runtime folder is made from it).
    explicit LocalRequestServer(QString name, QObject* parent = nullptr);
    ~LocalRequestServer() override;

    // The handler gets the request line without its newline and returns the
    // answer line (a newline is added).
    using Handler = std::function<QByteArray(const QByteArray& request)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setMaxRequestBytes(qint64 bytes) { m_maxRequest = bytes; }

    // Starts to listen; false when another program already listens on this
    // name or the socket cannot be made.
    bool listen();
    bool isListening() const;

    static QString socketPath(const QString& name);

    enum class Outcome
    {
        Answered,
        NoServer, // nobody listens on the name
        Failed, // the connection broke or timed out
    };
    // Sends one request and waits up to timeoutMs for the answer line.
    static Outcome request(
        const QString& name, const QByteArray& request, int timeoutMs, QByteArray* answer, QString* error = nullptr);

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QString m_name;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
    qint64 m_maxRequest = DefaultMaxRequestBytes;
};

} // namespace corvane::sys
