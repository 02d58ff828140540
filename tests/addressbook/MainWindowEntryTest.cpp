// The main window's entries into the address book and the sent-messages view:
// the Contacts and Groups buttons and Messages > Sent Messages open their
// windows modally over the main window, on the data module's tables.
#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/TfrmGroups.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/status/TfrmSentMessages.h"
#include "client/store/CVSMSDM.h"
#include "platform/ui/DialogScript.h"
#include "tests/shell/ShellTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::test::ModalDriver;
using corvane::test::ShellFixture;

namespace {

// Constructed at namespace scope, so it already exists when the test body runs.
const CVSMSLibraryRegistration registration;

TEST(MainWindowEntries, ContactsGroupsAndSentMessagesOpenModally)
{
    corvane::ui::DialogScript script;
    ShellFixture fx;
    fx.startService();
    fx.createAccount(u"anna"_s, u"correct horse"_s);
    fx.writeSetting(u"Options"_s, u"Skin"_s, u"0"_s);
    fx.writeSetting(u"Options"_s, u"Custom1"_s, u"Birthday"_s);
    ModalDriver modal;
    modal.then<corvane::shell::TfrmLogin>([](corvane::shell::TfrmLogin& d) {
        d.edtUsername->setText(u"anna"_s);
        d.edtPassword->setText(u"correct horse"_s);
        d.btnOK->click();
    });
    TfrmMain& w = fx.window();
    w.FormCreate();
    ASSERT_TRUE(w.isVisible());
    // The next three handlers follow the order the clicks below open their windows. Each one ends
    // with reject() so that the modal call returns and the next click can run.
    modal.then<TfrmContacts>([&](TfrmContacts& d) {
        EXPECT_EQ(d.parentWidget(), &w);
        // The Custom1 setting written above, "Birthday", is expected as the fourth search choice
        // (index 3).
        EXPECT_EQ(d.cmbxSearch->itemText(3), u"Birthday"_s);
        d.tlbtnAdd->click();
        QTest::keyClicks(d.edtSurname, u"Lee"_s);
        d.tlbtnSave->click();
        d.reject();
    });
    modal.then<TfrmGroups>([&](TfrmGroups& d) {
        EXPECT_EQ(d.cdsGroup()->recordCount(), 0);
        d.reject();
    });
    modal.then<TfrmSentMessages>([&](TfrmSentMessages& d) {
        EXPECT_FALSE(d.StatusPending());
        d.reject();
    });
    w.tlbtnContacts->click();
    w.tlbtnGroups->click();
    w.SentMsgsClick();
    // mid(1) drops the first window seen, the login dialog, so that only the three address-book
    // windows are compared, in click order.
    EXPECT_EQ(modal.seen().mid(1), (QStringList { u"frmContacts"_s, u"frmGroups"_s, u"frmSentMessages"_s }));
    EXPECT_EQ(fx.dataModule().cdsContact()->recordCount(), 1);
    // No message box may have come up during the whole run.
    EXPECT_TRUE(script.messages().isEmpty());
}

} // namespace
