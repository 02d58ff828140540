#pragma once
// The sign-up dialog of the first run. "Register" stores the entries (not the
// password) in section Registration, checks that none is blank, signs up with
// the service and then logs in. Modal results: 1 signed up, 2 cancelled or
// closed, 3 the user wants to log in with an existing account.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::shell {

class ILoginHost;

class TfrmRegister : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 6;

    explicit TfrmRegister(ILoginHost& host, QWidget* parent = nullptr);

    void btnRegisterClick();
    void btnLoginClick();
    void reject() override;

    QLabel* lblAlready = nullptr;
    QPushButton* btnLogin = nullptr;
    QLabel* lblOtherwise = nullptr;
    QGroupBox* grpYour = nullptr;
    QLabel* lblForename = nullptr;
    QLineEdit* edtForename = nullptr;
    QLabel* lblSurname = nullptr;
    QLineEdit* edtSurname = nullptr;
    QGroupBox* grpSecurity = nullptr;
    QLabel* lblUsername = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* edtPassword = nullptr;
    QGroupBox* grpCommunication = nullptr;
    QLabel* lblEmail = nullptr;
    QLineEdit* edtEmail = nullptr;
    QLabel* lblCell = nullptr;
    QLineEdit* edtCell = nullptr;
    QPushButton* btnRegister = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void setCaptions();
    void loadEntries();

    ILoginHost& m_host;
};

} // namespace corvane::shell
