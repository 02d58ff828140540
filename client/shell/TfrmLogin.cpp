/*
 * Builds the login dialog's controls in code and runs the login through ILoginHost. btnOKClick
 * calls the host under a wait cursor. It stores the automatic-login settings only after a
 * successful login with the box ticked. The dialog then closes with mrOk, or with mrCancel when
 * the host reports the program ending; after a refused login it stays open and shows an error.
 * reject is overridden, so Cancel, Escape and closing the window all end with the same mrCancel
 * result.
 */
#include "client/shell/TfrmLogin.h"

#include "client/shell/DialogLook.h"
#include "client/shell/ErrorGuard.h"
#include "client/shell/HelpTopics.h"
#include "client/shell/LoginHost.h"
#include "client/shell/Prompts.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvane::shell {

TfrmLogin::TfrmLogin(ILoginHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    setObjectName(u"frmLogin"_s);
    setHelpContext(this, HelpContext);

    pnlLogin = makeBanner(this, u"pnlLogin"_s);
    lblUsername = new QLabel(this);
    lblUsername->setObjectName(u"lblUsername"_s);
    edtUsername = new QLineEdit(this);
    edtUsername->setObjectName(u"edtUsername"_s);
    lblPassword = new QLabel(this);
    lblPassword->setObjectName(u"lblPassword"_s);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(u"edtPassword"_s);
    // The platform helper sets the password box to hide what is typed.
    corvane::ui::setPasswordEcho(edtPassword);
    // Each label is tied to its box so that the label's mnemonic and naming point at that box.
    lblUsername->setBuddy(edtUsername);
    lblPassword->setBuddy(edtPassword);
    cxAuto = new QCheckBox(this);
    cxAuto->setObjectName(u"cxAuto"_s);
    cxAuto->setChecked(false);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(u"btnOK"_s);
    // As the default button, OK is clicked by Enter in either box.
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(u"btnCancel"_s);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);
    fields->addWidget(lblUsername, 0, 0);
    fields->addWidget(edtUsername, 0, 1);
    fields->addWidget(lblPassword, 1, 0);
    fields->addWidget(edtPassword, 1, 1);
    fields->addWidget(cxAuto, 2, 1);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 14, 16, 14);
    body->setSpacing(14);
    body->addLayout(fields);
    body->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlLogin);
    layout->addLayout(body);

    // OK runs the login itself; the button box must not accept on its own.
    connect(btnOK, &QPushButton::clicked, this, &TfrmLogin::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLogin::reject);

    setCaptions();
    // The user name box is at least 28 character widths wide, so the fixed size taken below leaves
    // room for typing.
    edtUsername->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);
    corvane::ui::setDialogFrame(this);
    corvane::ui::nameControlsAfterLabels(this);
    // The size is fixed from sizeHint only after the captions, the frame and the control names are
    // set. Done earlier, it would miss the caption text.
    setFixedSize(sizeHint());
    centreOnScreen(this);
    // The first typing goes into the first box.
    edtUsername->setFocus();
}

void TfrmLogin::setCaptions()
{
    setWindowTitle(tr("Login"));
    pnlLogin->setText(tr("Login to Corvane SMS"));
    lblUsername->setText(tr("Username"));
    lblPassword->setText(tr("Password"));
    cxAuto->setText(tr("Auto Login next time"));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));
}

void TfrmLogin::btnOKClick()
{
    // ok stays false unless LoginToService returns true. An exception from the login leaves this
    // method and is not caught here.
    bool ok = false;
    QString saveError;
    {
        // The wait cursor lives only in this block, so it is gone before any error box is shown.
        const WaitCursor hourglass;
        ok = m_host.LoginToService(edtUsername->text(), edtPassword->text());
        // Nothing is saved when the program is ending during the login, even after a successful
        // login.
        if (ok && !m_host.Terminated() && cxAuto->isChecked()) {
            // The password is protected and stored first, and the switch goes
            // on last: a save that fails part way never leaves the automatic
            // login on with an old password.
            try {
                corvane::sys::ISettingsAccess& settings = m_host.Settings();
                m_host.StorePassword(edtPassword->text());
                settings.WriteSetting(u"Options"_s, u"Username"_s, edtUsername->text());
                settings.WriteSetting(u"Options"_s, u"AutoLogin"_s, u"T"_s);
            } catch (...) {
                // The failure is kept as text and shown after the dialog has closed, so the login
                // is not undone by it.
                saveError = currentExceptionMessage();
            }
        }
    }
    // An ending program takes precedence over a successful login: the dialog closes as cancelled
    // either way.
    if (m_host.Terminated()) {
        done(mrCancel);
        return;
    }
    if (ok) {
        // The login stands whatever the save did: the dialog closes, and a
        // failed save is shown.
        done(mrOk);
        // The dialog is already done, so the box is parented to the dialog's parent.
        if (!saveError.isEmpty())
            showErrorBox(parentWidget(), saveError);
        return;
    }
    // The dialog stays open with the typed name and password for another try.
    showErrorBox(this, tr("Login failed"));
}

void TfrmLogin::reject()
{
    // Every way out that is not a login ends with mrCancel instead of QDialog's own Rejected
    // value.
    done(mrCancel);
}

} // namespace corvane::shell
