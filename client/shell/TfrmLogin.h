#pragma once
// The login dialog: user name, password and "Auto Login next time". OK logs in
// through the main window; a refused login keeps the dialog open for another
// try. Modal results: 1 logged in, 2 cancelled or closed.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::shell {

class ILoginHost;

class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 7;

    explicit TfrmLogin(ILoginHost& host, QWidget* parent = nullptr);

    void btnOKClick();
    void reject() override;

    QLabel* pnlLogin = nullptr;
    QLabel* lblUsername = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLabel* lblPassword = nullptr;
    QLineEdit* edtPassword = nullptr;
    QCheckBox* cxAuto = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void setCaptions();

    ILoginHost& m_host;
};

} // namespace corvane::shell
