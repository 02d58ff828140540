#pragma once
// How one program finds the other's main window and asks it to close: each
// main window listens on a local socket named after its window class and
// title, in the user's private runtime folder, so only programs of the same
// user reach it.
//   windowExists(class, title)  whether such a window is open now
//   postClose(class, title)     asks it to close, like the system close
//                               command; returns at once, and the window
//                               closes (or refuses) in its own time
// The listening window emits closeRequested() for each request and decides
// itself what closing means.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace corvane::sys {

class WindowCloseChannel : public QObject
{
    Q_OBJECT

public:
    WindowCloseChannel(QString windowClass, QString title, QObject* parent = nullptr);
    ~WindowCloseChannel() override;

    // Starts to listen. False when another open window already has this class
    // and title, or when the socket cannot be made.
    bool listen();
    bool isListening() const;

    static bool windowExists(const QString& windowClass, const QString& title);
    // True when the window was found and the request handed to it.
    static bool postClose(const QString& windowClass, const QString& title);

    // The socket of a window of that class and title.
    static QString socketPath(const QString& windowClass, const QString& title);

Q_SIGNALS:
    void closeRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QString m_windowClass;
    QString m_title;
    QLocalServer* m_server = nullptr;
};

} // namespace corvane::sys
