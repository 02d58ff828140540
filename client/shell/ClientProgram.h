#pragma once
// The program entry of the client, shared by main() and the start-up bench:
// the application title, translations, the service contract's registration,
// the data module, the installation settings, the main window and its
// start-up, then the event loop.
#include <QString>

#include <functional>
#include <memory>

class TDM;
class TfrmMain;

namespace corvane::sys {
class DataFolder;
}

namespace corvane::shell {

class ShellApplication;

struct ClientStartOptions
{
    // The program folder; empty means the folder of the running program.
    QString programDir;
    // The data folder ("--data-dir"); empty: the command line's, else the
    // rule of corvane::sys::DataFolder.
    QString dataDir;
    // Called once the main window exists, before its start-up runs.
    std::function<void(TfrmMain&)> onMainWindowCreated;
};

// Names the application and installs the translations of the user's language.
void initialiseApplication(ShellApplication& app);

// Shows the client in `language` ("en", "de"; empty: the user's locale) from
// now on, and passes the choice on to the programs it starts.
void useLanguage(const QString& language);

// Makes the data folder of an installed client on its first start: the
// folder itself (mode 0700), the empty tables, and the country table
// installed with the program. A portable folder is left as it is. Raises
// corvane::Exception (or a dataset error) when it cannot be made.
void prepareDataFolder(const corvane::sys::DataFolder& folder);

struct InstallSettings;

// Points the data module's service channel at the installation's endpoint,
// with its certificates, proxy and wire code page.
void configureServiceConnection(TDM& dm, const InstallSettings& install);

// The local channel on which a running, logged-in client takes the scripted
// sends of its program folder (cvsms-send) and sends them with its login.
class ScriptedSendChannel
{
public:
    ScriptedSendChannel(TDM& dm, TfrmMain& frmMain, const InstallSettings& install);
    ~ScriptedSendChannel();
    ScriptedSendChannel(const ScriptedSendChannel&) = delete;
    ScriptedSendChannel& operator=(const ScriptedSendChannel&) = delete;
    bool isListening() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Runs the client to its end; returns the exit code.
int runClient(ShellApplication& app, const ClientStartOptions& options = {});

} // namespace corvane::shell
