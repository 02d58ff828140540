// The send preview: the same batch building as Send Now (personalised texts,
// signature, numbers, refusals) without sending, charging or logging, its
// figures checked against what the reference service charges when the same
// batch is then sent.
#include "client/send/SendController.h"
#include "client/send/SendPreview.h"
#include "client/send/TextMsgList.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmPreview.h"
#include "client/send/TfrmSMSTo.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/shell/TfrmLogin.h"
#include "client/shell/TfrmMain.h"
#include "client/store/CVSMSDM.h"
#include "platform/dataset/Cursor.h"
#include "platform/ui/DialogScript.h"
#include "tests/compose/QtPrinters.h"
#include "tests/send/SendTestSupport.h"
#include "tests/shell/ShellTestSupport.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::shell::TfrmLogin;
using corvane::test::ModalDriver;
using corvane::test::ServiceMessage;
using corvane::test::ShellFixture;
using GsmEncoding::TMsgEncoding;

namespace {

const CVSMSLibraryRegistration registration;
const QString kUser = u"anna"_s;
const QString kPassword = u"correct horse"_s;

class PreviewTest : public ::testing::Test
{
protected:
    // Starts the service with `credit` on the new account, writes the skin and the signature
    // "Depot" before the window is built, then logs in through the queued dialog handler. It uses
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only return from void functions.
    TfrmMain& loggedIn(int credit)
    {
        corvane::server::ServiceSettings settings;
        settings.startingCredit = credit;
        fx.startService(settings);
        fx.createAccount(kUser, kPassword);
        fx.writeSetting(u"Options"_s, u"Skin"_s, u"0"_s);
        fx.writeSetting(u"Options"_s, u"Signature"_s, u"Depot"_s);
        // The handler is queued before FormCreate so that it is already waiting when the login
        // dialog opens; without it the test would stop at that dialog.
        modal.then<TfrmLogin>([](TfrmLogin& d) {
            d.edtUsername->setText(kUser);
            d.edtPassword->setText(kPassword);
            d.btnOK->click();
        });
        TfrmMain& w = fx.window();
        w.FormCreate();
        EXPECT_TRUE(w.isVisible());
        // Forgets the messages shown during start-up, so later counts of script.messages() see
        // only what the test itself caused (RefusesWhatSendNowRefuses expects exactly 1, then 2).
        script.clearShown();
        // Fixes the dialling code, so a national number such as 07700 900001 becomes 447700900001.
        w.SetCountryCode(u"44"_s);
        return w;
    }

    // Ids come from m_lastContact: the first call gets 1, the next 2, and so on. Passing an empty
    // `country` gives a contact with no country code.
    int addContact(
        const QString& forename, const QString& surname, const QString& cell, const QString& country = u"44"_s)
    {
        corvane::dataset::Cursor contacts(fx.dataModule().cdsContact()->table());
        contacts.append();
        contacts.fieldByName(u"ContactID"_s).setAsInteger(++m_lastContact);
        contacts.fieldByName(u"Forename"_s).setAsString(forename);
        contacts.fieldByName(u"Surname"_s).setAsString(surname);
        contacts.fieldByName(u"Cell"_s).setAsString(cell);
        contacts.fieldByName(u"Country"_s).setAsString(country);
        contacts.post();
        return m_lastContact;
    }

    // The recipients dialog is opened by btnToClick, so its handler has to be queued first. It
    // ticks every listed contact before pressing OK.
    void pickAll(TfrmMain& w)
    {
        modal.then<TfrmSMSTo>([](TfrmSMSTo& d) {
            for (int row = 0; row < d.cxlstbxContacts->count(); ++row)
                d.cxlstbxContacts->item(row)->setCheckState(Qt::Checked);
            d.btnOK->click();
        });
        w.btnToClick();
    }

    // Reads what the service stored in its own database on disk, so it shows what was really sent,
    // not what the client thinks it sent.
    QList<ServiceMessage> received() { return corvane::test::serviceMessages(fx.serviceDatabasePath()); }

    corvane::ui::DialogScript script;
    ShellFixture fx;
    ModalDriver modal;

private:
    int m_lastContact = 0;
};

// Returns the first row whose display name matches exactly, or nullptr. Callers ASSERT_NE before
// dereferencing.
const TPreviewRow* rowFor(const TSendPreview& preview, const QString& name)
{
    for (const TPreviewRow& row : preview.rows) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

TEST_F(PreviewTest, FiguresMatchWhatTheServiceChargesForTheSameBatch)
{
    TfrmMain& w = loggedIn(50);
    addContact(u"John"_s, u"Smith"_s, u"07700 900001"_s);
    // An empty forename leaves #Forename# with nothing to fill it, which the preview reports as a
    // warning naming the field.
    addContact(QString(), u"Nameless"_s, u"07700900002"_s);
    addContact(u"Maximilian-Alexander"_s, u"Long"_s, u"07700900003"_s);
    addContact(u"Zo\u00EB"_s, u"Curly"_s, u"07700900004"_s);
    pickAll(w);
    // With the separator and the signature "Depot", a full text is 143
    // characters plus the forename's length: over 160 for the long forename.
    const QString tail = QString(120, u'x');
    // The typographic apostrophe is outside the GSM alphabet, so every text in this batch is
    // UCS-2.
    w.moMsg->setPlainText(u"Hi #Forename#, it\u2019s ready "_s + tail);

    const std::optional<TSendPreview> built = w.SendController()->BuildPreview();
    ASSERT_TRUE(built.has_value());
    const TSendPreview& preview = *built;
    // Nothing was sent, charged or logged.
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(corvane::test::logOnDisk(fx.programDir()).isEmpty());
    EXPECT_EQ(w.AvailableCredit(), 50);

    ASSERT_EQ(preview.rows.size(), 4);
    const TPreviewRow* john = rowFor(preview, u"John Smith"_s);
    ASSERT_NE(john, nullptr);
    EXPECT_EQ(john->number, u"447700900001"_s);
    EXPECT_EQ(john->fullText, u"Hi John, it\u2019s ready "_s + tail + u". Depot"_s);
    // Characters are counted in UTF-16 units, so the composed "Zoë" counts as three.
    EXPECT_EQ(john->characters, john->fullText.size());
    EXPECT_EQ(john->encoding, TMsgEncoding::Ucs2);
    EXPECT_EQ(john->parts, 3); // 147 UCS-2 units: parts of at most 67
    EXPECT_EQ(john->credits, 1);
    EXPECT_TRUE(john->warning.isEmpty());
    const TPreviewRow* nameless = rowFor(preview, u"Nameless"_s);
    ASSERT_NE(nameless, nullptr);
    EXPECT_TRUE(nameless->warning.contains(u"Forename"_s)) << qPrintable(nameless->warning);
    const TPreviewRow* longName = rowFor(preview, u"Maximilian-Alexander Long"_s);
    ASSERT_NE(longName, nullptr);
    EXPECT_GT(longName->characters, 160);
    EXPECT_EQ(longName->credits, 2);
    EXPECT_EQ(longName->verdict, TTextMsgList::amOverSized);
    EXPECT_FALSE(longName->warning.isEmpty());
    // Totals leave out the undecided over-long message. Three messages of one credit each give 3,
    // and 50 − 3 leaves 47.
    EXPECT_EQ(preview.messages, 3);
    EXPECT_EQ(preview.undecided, 1);
    EXPECT_EQ(preview.credits, 3);
    EXPECT_EQ(preview.CreditLeft(), 47);

    // Send the same batch, sending the over-long one anyway: every message's
    // charge is the preview's figure for it.
    modal.then<TfrmFixBadMsg>([](TfrmFixBadMsg& d) {
        d.SelectOption(4);
        d.btnOK->click();
    });
    w.btnSendClick();
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 4);
    int charged = 0;
    for (const ServiceMessage& m : got) {
        // Rows are matched on the last nine digits, which are enough to tell these four numbers
        // apart (they differ in their final digit) whatever form the service stores them in.
        const auto row = std::find_if(preview.rows.cbegin(), preview.rows.cend(),
            [&m](const TPreviewRow& r) { return r.number.endsWith(m.telNo.right(9)); });
        ASSERT_NE(row, preview.rows.cend()) << qPrintable(m.telNo);
        EXPECT_EQ(m.body, row->fullText);
        EXPECT_EQ(m.charge, row->credits) << qPrintable(m.telNo);
        charged += m.charge;
    }
    // The charge includes the over-long message the preview held back: 3 + 2 = 5, leaving 45.
    EXPECT_EQ(charged, preview.credits + longName->credits);
    EXPECT_EQ(w.AvailableCredit(), 50 - charged);
}

// The numbers Send Now leaves out (no country code, longer than any phone
// number, an unknown country code) are marked in the preview with the very
// reason Send Now gives, and are neither counted nor charged.
TEST_F(PreviewTest, NumbersSendNowRefusesAreRefusedInThePreviewWithItsReason)
{
    TfrmMain& w = loggedIn(20);
    addContact(u"John"_s, u"Smith"_s, u"07700900001"_s);
    // No country code for a national number starting with 0.
    addContact(u"No"_s, u"Where"_s, u"0612345678"_s, QString());
    addContact(u"Too"_s, u"Long"_s, u"077009000012345"_s); // 16 digits with the code
    // The +999 code belongs to no known country.
    addContact(u"Far"_s, u"Away"_s, u"+999 1234 5678"_s);
    pickAll(w);
    w.moMsg->setPlainText(u"Hello"_s);

    const std::optional<TSendPreview> built = w.SendController()->BuildPreview();
    ASSERT_TRUE(built.has_value());
    const TSendPreview& preview = *built;
    ASSERT_EQ(preview.rows.size(), 4);
    EXPECT_EQ(preview.messages, 1);
    EXPECT_EQ(preview.credits, 1);
    EXPECT_EQ(preview.refused, 3);
    EXPECT_EQ(preview.undecided, 0);
    // Messages and credits are both 1 here, so the "3" can only be the count of refused numbers.
    EXPECT_TRUE(TfrmPreview::TotalsText(preview).contains(u"3 message(s)"_s))
        << qPrintable(TfrmPreview::TotalsText(preview));
    QStringList refusals;
    for (const TPreviewRow& row : preview.rows) {
        SCOPED_TRACE(qPrintable(row.name));
        // Only John has no refusal. A warning appears exactly when there is a refusal, and it
        // quotes that refusal's text.
        EXPECT_EQ(row.refusal.isEmpty(), row.name == u"John Smith"_s);
        EXPECT_EQ(row.warning.isEmpty(), row.refusal.isEmpty()) << qPrintable(row.warning);
        EXPECT_TRUE(row.warning.contains(row.refusal)) << qPrintable(row.warning);
        if (!row.refusal.isEmpty())
            refusals.append(row.refusal);
    }

    // No repair handler is queued, and none is needed: only John's message goes out. The refusals
    // must then match, word for word, messages that Send Now showed.
    w.btnSendClick();
    EXPECT_EQ(received().size(), 1);
    QStringList shown;
    for (const corvane::ui::ShownMessage& m : script.messages())
        shown.append(m.text);
    for (const QString& refusal : refusals)
        EXPECT_TRUE(shown.contains(refusal)) << qPrintable(refusal) << " not said by Send Now";
}

TEST_F(PreviewTest, PreviewWindowShowsTheRowsAndItsSendButtonSends)
{
    TfrmMain& w = loggedIn(10);
    // The third entry contains a letter, so row 2 carries a warning.
    w.edtTo->setText(u"07700900123,07700900456,0770090x"_s);
    w.moMsg->setPlainText(u"Back at ten"_s);
    // A value of -1 would still be here if the dialog never opened, which makes the row check
    // fail.
    int rows = -1;
    QString totals;
    modal.then<TfrmPreview>([&](TfrmPreview& d) {
        // Checks the preview model's consistency while the handler runs, reporting problems as Qt
        // warnings rather than failing the test.
        QAbstractItemModelTester tester(d.grdPreview->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        rows = d.grdPreview->model()->rowCount();
        totals = d.lblTotals->text();
        EXPECT_EQ(d.grdPreview->model()->index(2, TPreviewModel::colWarning).data().toString().isEmpty(), false);
        EXPECT_FALSE(d.btnSend->accessibleName().isEmpty());
        // Back closes the preview without sending, so no message reaches the service and the text
        // stays in the box.
        d.btnBack->click();
    });
    w.btnPreview->click();
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(totals.contains(u"8"_s)) << qPrintable(totals); // 10 - 2 credits left
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(w.moMsg->toPlainText(), u"Back at ten"_s);

    // Ctrl+P opens it too; Send Now sends as the main window's button does.
    w.edtTo->setText(u"07700900123,07700900456"_s);
    modal.then<TfrmPreview>([](TfrmPreview& d) { d.btnSend->click(); });
    QTest::keyClick(w.moMsg, Qt::Key_P, Qt::ControlModifier);
    // A pending count of zero proves that Ctrl+P really opened the preview and the queued Send was
    // used.
    ASSERT_EQ(modal.pendingSteps(), 0);
    const QList<ServiceMessage> got = received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].telNo, u"447700900123"_s);
    EXPECT_EQ(got[0].body, u"Back at ten. Depot"_s);
    // After a send through the preview, the message box is cleared just as it is after the main
    // Send.
    EXPECT_TRUE(w.moMsg->toPlainText().isEmpty());
}

TEST_F(PreviewTest, RefusesWhatSendNowRefuses)
{
    TfrmMain& w = loggedIn(10);
    w.edtTo->setText(u"07700900123"_s);
    w.moMsg->setPlainText(QString());
    // An empty text gives no preview at all, just one message explaining why.
    EXPECT_FALSE(w.SendController()->BuildPreview().has_value());
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().value(0).text, u"There is no message text to send"_s);

    // A template goes to address-book contacts only.
    w.moMsg->setPlainText(u"Hi #Forename#"_s);
    // A #Forename# template cannot be filled for a typed number, so it is refused as well. The
    // second message follows.
    EXPECT_FALSE(w.SendController()->BuildPreview().has_value());
    EXPECT_EQ(script.messages().size(), 2);
    // Neither refusal reached the service.
    EXPECT_TRUE(received().isEmpty());
}

} // namespace
