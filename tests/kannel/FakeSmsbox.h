#pragma once
// A stand-in for smsbox's sendsms service on a loopback port: records each
// request's query and answers with the status the test chooses (or closes the
// connection without an answer). Runs on a thread of its own.
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <atomic>
#include <thread>

namespace corvane::test {

class FakeSmsbox
{
public:
    static constexpr int NoAnswer = -1;

    explicit FakeSmsbox(quint16 port = 0)
    {
        std::atomic<int> bound = -1;
        m_thread = std::thread([this, port, &bound] {
            QTcpServer server;
            bound = server.listen(QHostAddress::LocalHost, port) ? server.serverPort() : 0;
            while (!m_stop) {
                // One wake-up may accept several connections at once, and the
                // wait only returns for newer ones: serve every one taken.
                if (!server.hasPendingConnections() && !server.waitForNewConnection(20))
                    continue;
                while (server.hasPendingConnections()) {
                    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                    serve(*socket);
                }
            }
        });
        while (bound < 0)
            std::this_thread::yield();
        m_port = quint16(bound.load());
    }
    ~FakeSmsbox()
    {
        m_stop = true;
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/cgi-bin/sendsms").arg(m_port)); }
    // The status of the following answers; a queue of statuses to give first may be set.
    void answerWith(int status) { m_status = status; }
    void answerFirst(QList<int> statuses)
    {
        QMutexLocker lock(&m_mutex);
        m_first = std::move(statuses);
    }
    QList<QUrlQuery> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    qsizetype count() const { return requests().size(); }

private:
    void serve(QTcpSocket& socket)
    {
        QByteArray data;
        while (!data.contains("\r\n\r\n")) {
            if (!socket.waitForReadyRead(2000))
                return;
            data += socket.readAll();
        }
        const QByteArray line = data.left(data.indexOf("\r\n"));
        const QList<QByteArray> parts = line.split(' ');
        const QByteArray target = parts.value(1);
        int status = m_status;
        {
            QMutexLocker lock(&m_mutex);
            m_requests.append(QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1))));
            if (!m_first.isEmpty())
                status = m_first.takeFirst();
        }
        if (status == NoAnswer) {
            socket.abort();
            return;
        }
        const QByteArray body
            = status == 202 ? "0: Accepted for delivery" : "Temporal failure, try again later.";
        socket.write("HTTP/1.1 " + QByteArray::number(status)
            + " X\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(500);
    }

    mutable QMutex m_mutex;
    QList<QUrlQuery> m_requests;
    QList<int> m_first;
    std::atomic<int> m_status = 202;
    std::atomic<bool> m_stop = false;
    quint16 m_port = 0;
    std::thread m_thread;
};

// One HTTP GET on loopback; returns the status (0 when there is no answer).
inline int httpGet(const QUrl& url)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port()));
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray data;
    while (socket.waitForReadyRead(5000))
        data += socket.readAll();
    data += socket.readAll();
    const QList<QByteArray> parts = data.left(data.indexOf("\r\n")).split(' ');
    return parts.value(1).toInt();
}

// A loopback port that was free a moment ago.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace corvane::test
