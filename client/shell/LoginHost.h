#pragma once
// What the sign-up and login dialogs need of the main window: its settings
// accessors, the login and sign-up calls and the stored password. The main
// window implements it; dialog tests use a small fake.
#include <QString>

namespace corvane::sys {
class ISettingsAccess;
}

namespace corvane::shell {

// The six sign-up entries, as typed.
struct SignUpEntries
{
    QString forename;
    QString surname;
    QString username;
    QString password;
    QString email;
    QString cell;
};

// What the service answers to a sign-up.
struct SignUpAnswer
{
    bool result = false;
    QString serverMsg;
    QString errMsg; // never shown
};

class ILoginHost
{
public:
    virtual ~ILoginHost() = default;

    virtual corvane::sys::ISettingsAccess& Settings() = 0;
    // Logs in; true when the service accepted. An error ends the program
    // (Terminated() is then true) and gives false.
    virtual bool LoginToService(const QString& userName, const QString& password) = 0;
    // Calls the service; errors travel to the caller.
    virtual SignUpAnswer RegisterNewUser(const SignUpEntries& entries) = 0;
    // Stores Options/Password in its protected form.
    virtual void StorePassword(const QString& password) = 0;
    // True once the program has been told to end.
    virtual bool Terminated() const = 0;
};

// Modal results of the client's dialogs.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrLogin = 3 };

} // namespace corvane::shell
