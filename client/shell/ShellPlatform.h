#pragma once
// The operating-system facilities the client shell uses, in one place: the
// updater's per-user lock, the shell "open" of programs and pages, and the
// names of the program files that pass between the client and the updater.
#include <QString>
#include <QStringList>

class QWidget;

namespace corvane::shell {

// File names in the program folder (the executable suffix of the platform added).
QString clientProgramFileName(); // "CVSMS"
QString newClientProgramFileName(); // "CVSMS_NEW"
QString updaterProgramFileName(); // "CVSMSUpdater"

// Window identities for the close command between the two programs.
inline constexpr const char* MainWindowClass = "TfrmMain";
inline constexpr const char* ClientWindowTitle = "Corvane SMS";
inline constexpr const char* UpdaterWindowTitle = "CVSMS Updater";

// True while an updater holds its per-user lock.
bool isUpdaterRunning();

// Starts a program with its arguments, or opens a page or file with the user's
// default application, through the platform's shell. Failures are not reported.
void shellOpenProgram(const QString& program, const QStringList& arguments);
void shellOpenUrl(QWidget* parent, const QString& url);

// The country dialling code of the user's locale (digits only, at most 5).
QString localeCountryCode();

} // namespace corvane::shell
