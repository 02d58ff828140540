/*
 * Builds the first-run sign-up dialog in code and drives registration through the ILoginHost it is
 * given, which supplies settings, sign-up and login. The constructor creates the widgets, sets
 * their captions, sizes the label column from that text, refills the boxes from section
 * Registration and then fixes the dialog's size. Register saves the entries, refuses blank ones,
 * signs up and logs in through the host, and closes with a result that depends on whether the host
 * has terminated. Login and Cancel only close the dialog, each with its own modal result.
 */
#include "client/shell/TfrmRegister.h"

#include "client/shell/DialogLook.h"
#include "client/shell/HelpTopics.h"
#include "client/shell/LoginHost.h"
#include "client/shell/Prompts.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/WindowLook.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvane::shell {

namespace {

// The same section is written on Register and read on opening, so whatever was typed at the last
// attempt reappears next time.
const QString kRegistration = u"Registration"_s;

QLineEdit* makeEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// With the buddy set, a mnemonic in the label's text moves the focus to its box.
QLabel* makeLabel(QWidget* parent, const QString& name, QLineEdit* buddy)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setBuddy(buddy);
    return label;
}

// A group box of two labelled boxes, the labels in one column.
QGroupBox* makeGroup(QWidget* parent, const QString& name, QLabel* l1, QLineEdit* e1, QLabel* l2, QLineEdit* e2)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(name);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(e1, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(e2, 1, 1);
    // Only the box column stretches, so labels keep their width and boxes take any extra room.
    grid->setColumnStretch(1, 1);
    l1->setParent(group);
    e1->setParent(group);
    l2->setParent(group);
    e2->setParent(group);
    return group;
}

} // namespace

// The host is held by reference for the dialog's whole life, so it must outlive the dialog.
TfrmRegister::TfrmRegister(ILoginHost& host, QWidget* parent)
    : QDialog(parent)
    , m_host(host)
{
    setObjectName(u"frmRegister"_s);
    setHelpContext(this, HelpContext);

    lblAlready = new QLabel(this);
    lblAlready->setObjectName(u"lblAlready"_s);
    btnLogin = new QPushButton(this);
    btnLogin->setObjectName(u"btnLogin"_s);
    // With auto-default off, Enter presses Register, the default, even when focus is on this
    // button.
    btnLogin->setAutoDefault(false);
    lblOtherwise = new QLabel(this);
    lblOtherwise->setObjectName(u"lblOtherwise"_s);
    lblOtherwise->setWordWrap(true);

    edtForename = makeEdit(this, u"edtForename"_s);
    edtSurname = makeEdit(this, u"edtSurname"_s);
    edtUsername = makeEdit(this, u"edtUsername"_s);
    edtPassword = makeEdit(this, u"edtPassword"_s);
    corvane::ui::setPasswordEcho(edtPassword);
    edtEmail = makeEdit(this, u"edtEmail"_s);
    edtCell = makeEdit(this, u"edtCell"_s);
    lblForename = makeLabel(this, u"lblForename"_s, edtForename);
    lblSurname = makeLabel(this, u"lblSurname"_s, edtSurname);
    lblUsername = makeLabel(this, u"lblUsername"_s, edtUsername);
    lblPassword = makeLabel(this, u"lblPassword"_s, edtPassword);
    lblEmail = makeLabel(this, u"lblEmail"_s, edtEmail);
    lblCell = makeLabel(this, u"lblCell"_s, edtCell);

    grpYour = makeGroup(this, u"grpYour"_s, lblForename, edtForename, lblSurname, edtSurname);
    grpSecurity = makeGroup(this, u"grpSecurity"_s, lblUsername, edtUsername, lblPassword, edtPassword);
    grpCommunication = makeGroup(this, u"grpCommunication"_s, lblEmail, edtEmail, lblCell, edtCell);

    btnRegister = new QPushButton(this);
    btnRegister->setObjectName(u"btnRegister"_s);
    btnRegister->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);

    auto* already = new QHBoxLayout;
    already->addWidget(lblAlready, 1);
    already->addWidget(btnLogin);

    // The roles only decide where the platform places the buttons; clicks are wired to the slots
    // below, not to the box's accepted or rejected signals.
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(btnRegister, QDialogButtonBox::AcceptRole);
    buttons->addButton(btnCancel, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addLayout(already);
    layout->addWidget(lblOtherwise);
    layout->addWidget(grpYour);
    layout->addWidget(grpSecurity);
    layout->addWidget(grpCommunication);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    connect(btnRegister, &QPushButton::clicked, this, &TfrmRegister::btnRegisterClick);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmRegister::btnLoginClick);
    // Cancel goes through the reject override, as do Escape and closing the window, so all three
    // end with mrCancel.
    connect(btnCancel, &QPushButton::clicked, this, &TfrmRegister::reject);

    // Captions must be set before measuring, because a label's sizeHint depends on its text;
    // measured earlier, every label would be sized for empty text.
    setCaptions();
    // The three groups share one label column width so the boxes line up.
    int labelWidth = 0;
    for (const QLabel* label : { lblForename, lblSurname, lblUsername, lblPassword, lblEmail, lblCell })
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    for (QLabel* label : { lblForename, lblSurname, lblUsername, lblPassword, lblEmail, lblCell })
        label->setMinimumWidth(labelWidth);
    // Only this box gets a minimum, 30 widths of 'x' in the current font; the groups all share the
    // vertical layout's width, so the other boxes widen with it.
    edtForename->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 30);
    loadEntries();
    corvane::ui::setDialogFrame(this);
    corvane::ui::nameControlsAfterLabels(this);
    // Fixed only now, after captions, widths and loaded entries, so the frozen size fits them; the
    // dialog cannot be resized afterwards.
    setFixedSize(sizeHint());
    centreOnScreen(this);
    // The first typing goes into the first box.
    edtForename->setFocus();
}

void TfrmRegister::setCaptions()
{
    setWindowTitle(tr("Register for Corvane SMS"));
    lblAlready->setText(tr("Already an Corvane SMS user? Click here ->"));
    btnLogin->setText(tr("Login"));
    lblOtherwise->setText(tr("Otherwise, please enter the information requested below"));
    grpYour->setTitle(tr("Your Name"));
    lblForename->setText(tr("Forename"));
    lblSurname->setText(tr("Surname"));
    grpSecurity->setTitle(tr("Security Details"));
    lblUsername->setText(tr("Username"));
    lblPassword->setText(tr("Password"));
    grpCommunication->setTitle(tr("Communication Details"));
    lblEmail->setText(tr("E-mail Address"));
    lblCell->setText(tr("Cell Phone Number"));
    btnRegister->setText(tr("Register"));
    btnCancel->setText(tr("Cancel"));
}

// No password is read, so the password box always starts empty.
void TfrmRegister::loadEntries()
{
    const corvane::sys::ISettingsAccess& settings = m_host.Settings();
    edtForename->setText(settings.ReadSetting(kRegistration, u"Forename"_s));
    edtSurname->setText(settings.ReadSetting(kRegistration, u"Surname"_s));
    edtUsername->setText(settings.ReadSetting(kRegistration, u"Username"_s));
    edtEmail->setText(settings.ReadSetting(kRegistration, u"Email"_s));
    edtCell->setText(settings.ReadSetting(kRegistration, u"Cell"_s));
}

// The entries are saved before the blank check, so even a refused attempt keeps the typing; the
// password is never written here.
void TfrmRegister::btnRegisterClick()
{
    corvane::sys::ISettingsAccess& settings = m_host.Settings();
    settings.WriteSetting(kRegistration, u"Forename"_s, edtForename->text());
    settings.WriteSetting(kRegistration, u"Surname"_s, edtSurname->text());
    settings.WriteSetting(kRegistration, u"Username"_s, edtUsername->text());
    settings.WriteSetting(kRegistration, u"Email"_s, edtEmail->text());
    settings.WriteSetting(kRegistration, u"Cell"_s, edtCell->text());

    const SignUpEntries entries { edtForename->text(), edtSurname->text(), edtUsername->text(),
                                  edtPassword->text(), edtEmail->text(), edtCell->text() };
    for (const QString* entry : { &entries.forename, &entries.surname, &entries.username, &entries.password,
                                  &entries.email, &entries.cell }) {
        // Trimmed, so a box holding only spaces counts as blank; the first blank one stops the
        // attempt with a single warning, nothing is sent and the dialog stays open.
        if (entry->trimmed().isEmpty()) {
            showWarningBox(this, tr("Please provide all requested information."));
            return;
        }
    }

    const SignUpAnswer answer = m_host.RegisterNewUser(entries);
    // On refusal the dialog stays open for another try; answer.errMsg is not shown.
    if (!answer.result) {
        showWarningBox(this, tr("Registration failed. Please re-try using a \r\ndifferent username."));
        return;
    }
    QString thanks = tr("Thank-you for registering your copy of \r\nCorvane SMS. ");
    if (!answer.serverMsg.isEmpty())
        thanks += u"\r\n"_s + tr("Server Message") + answer.serverMsg;
    showInformationBox(this, thanks);
    // The login's return value is not used: the result below follows Terminated() alone, so only a
    // terminated host turns a completed sign-up into mrCancel.
    m_host.LoginToService(entries.username, entries.password);
    done(m_host.Terminated() ? mrCancel : mrOk);
}

void TfrmRegister::btnLoginClick()
{
    done(mrLogin);
}

void TfrmRegister::reject()
{
    done(mrCancel);
}

} // namespace corvane::shell
