#pragma once
// The program entry of the client, shared by main() and the start-up bench:
// the application title, translations, the service contract's registration,
// the data module, the installation settings, the main window and its
// start-up, then the event loop.
#include <QString>

#include <functional>

class TfrmMain;

namespace corvane::shell {

class ShellApplication;

struct ClientStartOptions
{
    // The program folder; empty means the folder of the running program.
    QString programDir;
    // Called once the main window exists, before its start-up runs.
    std::function<void(TfrmMain&)> onMainWindowCreated;
};

// Names the application and installs the translations of the user's language.
void initialiseApplication(ShellApplication& app);

// Shows the client in `language` ("en", "de"; empty: the user's locale) from
// now on, and passes the choice on to the programs it starts.
void useLanguage(const QString& language);

// Runs the client to its end; returns the exit code.
int runClient(ShellApplication& app, const ClientStartOptions& options = {});

} // namespace corvane::shell
