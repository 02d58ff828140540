#pragma once
// Helpers of the shell tests: a driver for the modal dialogs that the main
// window runs with exec(), and a program folder with a reference service on
// loopback.
#include "client/shell/InstallSettings.h"
#include "server/ServiceHost.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class TDM;
class TfrmMain;

namespace corvane::test {

// Acts on the modal dialogs as they come up, in the order the steps were
// given: each step runs once on the next modal dialog of its type. A dialog
// that no step is left for, or a step whose dialog never comes, is closed as
// cancelled after a generous wait and reported as a test failure, so a test
// never hangs.
class ModalDriver : public QObject
{
public:
    ModalDriver();
    ~ModalDriver() override;

    template<class Dialog>
    void then(std::function<void(Dialog&)> step)
    {
        m_steps.append([step](QDialog* dialog) {
            auto* typed = qobject_cast<Dialog*>(dialog);
            if (!typed)
                return false;
            step(*typed);
            return true;
        });
    }
    qsizetype pendingSteps() const { return m_steps.size(); }
    // Dialogs seen, by object name, in order.
    const QStringList& seen() const { return m_seen; }

private:
    void poll();

    QTimer m_timer;
    QList<std::function<bool(QDialog*)>> m_steps;
    QPointer<QDialog> m_last;
    QStringList m_seen;
    int m_idleTicks = 0;
};

// A program folder with the four empty data files, and a reference service on
// a free loopback port with quick password hashing.
class ShellFixture
{
public:
    ShellFixture();
    ~ShellFixture();

    QString programDir() const { return m_dir.path(); }
    QString filePath(const QString& name) const;

    void startService(const corvane::server::ServiceSettings& settings = {});
    // The same over a store of the test's own (nullptr: the usual database).
    void startService(const corvane::server::ServiceSettings& settings,
                      std::unique_ptr<corvane::server::Store> store);
    // The service's database file.
    QString serviceDatabasePath() const;
    QString serviceUrl() const;
    corvane::server::ServiceHost& service() { return *m_service; }
    // Makes an account through the service's own operations.
    void createAccount(const QString& userName, const QString& password);

    // The data module on the program folder, its channel on the service (or
    // on a closed port when none runs).
    TDM& dataModule();
    corvane::shell::InstallSettings install() const;
    // The credit purchase page of the installation (none when empty, the default).
    QString buyCreditUrl;
    // The main window over the data module (made once).
    TfrmMain& window();
    void destroyWindow();
    // Ends the client as a normal end does (window, then the data module with
    // its final save); the next window() or dataModule() starts a new run.
    void restartClient();

    void writeSetting(const QString& section, const QString& key, const QString& value);
    QString readSetting(const QString& section, const QString& key) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_serviceDir;
    std::unique_ptr<corvane::server::ServiceHost> m_service;
    std::unique_ptr<TDM> m_dm;
    std::unique_ptr<TfrmMain> m_window;
};

} // namespace corvane::test
