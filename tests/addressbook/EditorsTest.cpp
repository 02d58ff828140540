// The contacts and groups editors driven through their controls, over a data
// module on a temporary program folder, with the files on disk checked after.
#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/TfrmGroups.h"
#include "client/store/CountryCodeSource.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/ui/DialogScript.h"
#include "platform/ui/FileDialog.h"
#include "tests/addressbook/AddressBookTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvane::dataset::DataSetState;
using corvane::test::addressbook::answerInputBox;
using corvane::test::addressbook::ProgramFolder;
using corvane::test::addressbook::rowsOf;

namespace {

// File names of the contact, group and membership tables inside the program folder.
const QString kContacts = u"Contact.cds"_s;
const QString kGroups = u"Group.cds"_s;
const QString kMembers = u"ContactGroup.cds"_s;

// Builds a row for ProgramFolder::writeRows. Country is always "27", and the cell number is empty
// unless one is given.
QVariantMap contact(int id, const QString& forename, const QString& surname, const QString& cell = {})
{
    return { { u"ContactID"_s, id }, { u"Forename"_s, forename }, { u"Surname"_s, surname }, { u"Cell"_s, cell },
        { u"Country"_s, u"27"_s } };
}

QVariantMap group(int id, const QString& name)
{
    return { { u"GroupID"_s, id }, { u"GroupName"_s, name } };
}

// ContactGroupID is the membership's own identity. The contacts editor counts new membership
// identities from its stored maximum.
QVariantMap member(int id, int contactId, int groupId)
{
    return { { u"ContactGroupID"_s, id }, { u"ContactID"_s, contactId }, { u"GroupID"_s, groupId } };
}

// Returns the first item whose text matches exactly, or null. Callers dereference the result, so
// the named group must exist.
QListWidgetItem* groupItem(QListWidget* list, const QString& name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Names of checked items in list order, so they compare directly with a QStringList.
QStringList checkedGroups(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(list->item(i)->text());
    }
    return names;
}

// Reads from the editor dataset's current record, which moves with navigation, searches and
// deletes.
QString current(TfrmContacts& w, const QString& field)
{
    return w.cdsContact()->fieldByName(field).asString();
}

// script is built before folder and destroyed after it, so it exists for the whole life of the
// folder's data module and of any window a test opens.
class ContactsEditorTest : public ::testing::Test
{
protected:
    corvane::ui::DialogScript script;
    ProgramFolder folder;
};

// With no stored contacts, both identity counters start at 1. Add switches to the record page in
// Insert state, and the toolbar allows only Save and Cancel.
TEST_F(ContactsEditorTest, AddTypedContactWithGroupsIsOnDiskWithNewIdentities)
{
    folder.writeRows(kGroups, { group(1, u"Friends"_s), group(2, u"Work"_s) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    EXPECT_EQ(w.windowTitle(), u"Contacts"_s);
    EXPECT_EQ(w.NextContactID(), 1);
    EXPECT_EQ(w.NextContactGroupID(), 1);
    EXPECT_FALSE(w.tlbtnSave->isEnabled());
    EXPECT_FALSE(w.tlbtnCancel->isEnabled());
    EXPECT_EQ(w.lblCustom[0]->text(), u"Birthday"_s);
    EXPECT_EQ(w.cmbxSearch->currentText(), u"Surname"_s);
    ASSERT_EQ(w.cxlstbxGroup->count(), 2);
    EXPECT_EQ(w.cxlstbxGroup2->count(), 2);

    w.tlbtnAdd->click();
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::RecordPage);
    EXPECT_EQ(w.focusWidget(), w.edtTitle);
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Insert);
    EXPECT_TRUE(w.tlbtnSave->isEnabled());
    EXPECT_TRUE(w.tlbtnCancel->isEnabled());
    EXPECT_FALSE(w.tlbtnAdd->isEnabled());
    EXPECT_FALSE(w.tlbtnDelete->isEnabled());
    EXPECT_FALSE(w.tlbtnFind->isEnabled());
    EXPECT_FALSE(w.tlbtnImport->isEnabled());
    // A new contact's country starts at the host's locale code, which ProgramFolder::host gives as
    // "44".
    EXPECT_EQ(w.cxdblucbCountry->currentData(TCountryCodeSource::KeyRole).toString(), u"44"_s);

    QTest::keyClicks(w.edtTitle, u"Dr"_s);
    QTest::keyClicks(w.edtForename, u"Ann"_s);
    QTest::keyClicks(w.edtSurname, u"Lee"_s);
    // A "+" in front only: the number carries its own country code.
    QTest::keyClicks(w.edtNumber, u"+44 7700-900a+123"_s);
    // Worked example: typing "+44 7700-900a+123" drops the letter, the dash and the second "+",
    // leaving "+44 7700900123".
    EXPECT_EQ(w.edtNumber->text(), u"+44 7700900123"_s);
    QTest::keyClicks(w.edtCustom[2], u"Acme"_s);
    groupItem(w.cxlstbxGroup, u"Work"_s)->setCheckState(Qt::Checked);
    w.tlbtnSave->click();
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Browse);
    EXPECT_TRUE(w.tlbtnAdd->isEnabled());
    EXPECT_FALSE(w.tlbtnSave->isEnabled());

    const QStringList fields
        = { u"ContactID"_s, u"Title"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s, u"Custom3"_s };
    // On save, the leading "+44" moves into Country and Cell keeps the digits only. Custom3 is
    // edtCustom[2], which the host captions "Company".
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), fields),
        (QList<QStringList> { { u"1"_s, u"Dr"_s, u"Ann"_s, u"Lee"_s, u"44"_s, u"7700900123"_s, u"Acme"_s } }));
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s, u"ContactID"_s, u"GroupID"_s }),
        (QList<QStringList> { { u"1"_s, u"1"_s, u"2"_s } }));

    // Unchecking removes the membership at once; Cancel of a later edit does not bring it back.
    QTest::keyClicks(w.edtForename, u"e"_s);
    // Checkbox changes write membership rows straight away, outside the contact's edit. Cancel
    // therefore reverts only the forename. The new Friends row gets identity 2, because identity 1
    // is not reused.
    groupItem(w.cxlstbxGroup, u"Work"_s)->setCheckState(Qt::Unchecked);
    groupItem(w.cxlstbxGroup, u"Friends"_s)->setCheckState(Qt::Checked);
    w.tlbtnCancel->click();
    EXPECT_EQ(w.edtForename->text(), u"Ann"_s);
    EXPECT_EQ(checkedGroups(w.cxlstbxGroup), QStringList { u"Friends"_s });
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s, u"ContactID"_s, u"GroupID"_s }),
        (QList<QStringList> { { u"2"_s, u"1"_s, u"1"_s } }));
}

TEST_F(ContactsEditorTest, ANumberWithItsOwnCountryCodeGivesTheContactThatCountry)
{
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.tlbtnAdd->click();
    QTest::keyClicks(w.edtSurname, u"Weber"_s);
    // Pasted as a phone shows it: the "+" stays, the dashes go.
    QApplication::clipboard()->setText(u"+49 151 2345-6789"_s);
    w.edtNumber->setFocus();
    // Ctrl+V pastes "+49 151 2345-6789". The "+" and the spaces survive, and the dash is removed.
    QTest::keyClick(w.edtNumber, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.edtNumber->text(), u"+49 151 23456789"_s);
    w.tlbtnSave->click();
    EXPECT_TRUE(script.messages().isEmpty()) << qPrintable(script.messages().value(0).text);
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Browse);
    // Saving splits the number: the country code 49 goes to Country and "151 23456789" is stored
    // without spaces as 15123456789. No message box appears.
    EXPECT_EQ(w.edtNumber->text(), u"15123456789"_s);
    EXPECT_EQ(w.cxdblucbCountry->currentData(TCountryCodeSource::KeyRole).toString(), u"49"_s);
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Surname"_s, u"Country"_s, u"Cell"_s }),
        (QList<QStringList> { { u"Weber"_s, u"49"_s, u"15123456789"_s } }));

    // A code that the country list does not have: refused, the contact stays to be corrected.
    w.tlbtnAdd->click();
    // "+999" matches no entry in the country list. The save raises one critical message quoting
    // the number, and the record stays in Insert with Save enabled.
    QTest::keyClicks(w.edtSurname, u"Nobody"_s);
    QTest::keyClicks(w.edtNumber, u"+999 1234"_s);
    w.tlbtnSave->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.messages()[0].text.contains(u"\"+999 1234\""_s)) << qPrintable(script.messages()[0].text);
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Insert);
    EXPECT_TRUE(w.tlbtnSave->isEnabled());
    w.edtNumber->clear();
    // A leading "00" is read like "+": "00 33 6 12 34 56 78" gives Country 33 and Cell 612345678.
    // The message count staying at 1 shows that no new error was raised.
    QTest::keyClicks(w.edtNumber, u"00 33 6 12 34 56 78"_s);
    w.tlbtnSave->click();
    EXPECT_EQ(script.messages().size(), 1);
    EXPECT_EQ(current(w, u"Country"_s), u"33"_s);
    EXPECT_EQ(current(w, u"Cell"_s), u"612345678"_s);
}

// Stored ContactIDs 1, 7 and 2 give 8 as the next one, whatever their row order, and membership 4
// gives 5. The cancelled 8 is not reused in the same window, so the saved contact gets 9.
TEST_F(ContactsEditorTest, IdentitiesFollowTheHighestStoredAndCancelledOnesAreUsedUp)
{
    folder.writeRows(kContacts, { contact(1, u"A"_s, u"A"_s), contact(7, u"B"_s, u"B"_s), contact(2, u"C"_s, u"C"_s) });
    folder.writeRows(kMembers, { member(4, 7, 1) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    EXPECT_EQ(w.NextContactID(), 8);
    EXPECT_EQ(w.NextContactGroupID(), 5);
    w.tlbtnAdd->click();
    EXPECT_EQ(current(w, u"ContactID"_s), u"8"_s);
    w.tlbtnCancel->click();
    w.tlbtnAdd->click();
    QTest::keyClicks(w.edtSurname, u"Zed"_s);
    w.tlbtnSave->click();
    EXPECT_EQ(current(w, u"ContactID"_s), u"9"_s);
}

TEST_F(ContactsEditorTest, MembershipsOfACancelledNewContactGoWithIt)
{
    folder.writeRows(kGroups, { group(1, u"Friends"_s) });
    folder.writeRows(kContacts, { contact(1, u"Ann"_s, u"Lee"_s) });
    {
        TfrmContacts w(folder.dm(), ProgramFolder::host());
        w.tlbtnAdd->click();
        groupItem(w.cxlstbxGroup, u"Friends"_s)->setCheckState(Qt::Checked);
        // A membership checked for an unsaved contact is already a row in the membership table.
        // Cancel removes it again.
        EXPECT_EQ(w.cdsContactGroup()->table()->recordCount(), 1);
        w.tlbtnCancel->click();
        EXPECT_EQ(w.cdsContactGroup()->table()->recordCount(), 0);

        // The same when the window closes on an unsaved new contact.
        w.tlbtnAdd->click();
        groupItem(w.cxlstbxGroup, u"Friends"_s)->setCheckState(Qt::Checked);
        // reject closes the window on an unsaved new contact. The block then destroys the window
        // before the disk is checked.
        w.reject();
    }
    EXPECT_EQ(folder.onDisk(kMembers)->recordCount(), 0);
    EXPECT_EQ(folder.onDisk(kContacts)->recordCount(), 1);

    // A later contact that gets the same identity starts in no group.
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    // A new window counts from the stored maximum ContactID (1), so the discarded identity 2 is
    // handed out again, and no leftover membership follows it.
    w.tlbtnAdd->click();
    EXPECT_EQ(current(w, u"ContactID"_s), u"2"_s);
    EXPECT_TRUE(checkedGroups(w.cxlstbxGroup).isEmpty());
}

// Membership 2 points at ContactID 3, which no contact has. The next identity still comes from the
// contacts (max 2, so 3). That orphan is neither shown as checked nor kept on disk.
TEST_F(ContactsEditorTest, MembershipsLeftByAnUnsavedContactDoNotPassToTheNextOne)
{
    // Contact 3 was never saved (the program stopped while it was new), its membership was.
    folder.writeRows(kGroups, { group(1, u"Friends"_s) });
    folder.writeRows(kContacts, { contact(1, u"Ann"_s, u"Lee"_s), contact(2, u"Bo"_s, u"Ng"_s) });
    folder.writeRows(kMembers, { member(1, 1, 1), member(2, 3, 1) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.tlbtnAdd->click();
    EXPECT_EQ(current(w, u"ContactID"_s), u"3"_s);
    EXPECT_TRUE(checkedGroups(w.cxlstbxGroup).isEmpty());
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s }), (QList<QStringList> { { u"1"_s } }));
}

// Surname order puts Adams first. The toolbar Delete asks nothing, removes Adams with memberships
// 1 and 2, and moves to Brown.
TEST_F(ContactsEditorTest, DeleteTakesTheMembershipsAndEmptyDeleteIsAnError)
{
    folder.writeRows(kGroups, { group(1, u"Friends"_s), group(2, u"Work"_s) });
    folder.writeRows(kContacts, { contact(1, u"Ann"_s, u"Adams"_s), contact(2, u"Bob"_s, u"Brown"_s) });
    folder.writeRows(kMembers, { member(1, 1, 1), member(2, 1, 2), member(3, 2, 1) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    EXPECT_EQ(current(w, u"Surname"_s), u"Adams"_s);
    EXPECT_EQ(checkedGroups(w.cxlstbxGroup), (QStringList { u"Friends"_s, u"Work"_s }));
    w.tlbtnDelete->click();
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_EQ(current(w, u"Surname"_s), u"Brown"_s);
    EXPECT_EQ(checkedGroups(w.cxlstbxGroup), QStringList { u"Friends"_s });
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s }), (QList<QStringList> { { u"3"_s } }));
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s }), (QList<QStringList> { { u"2"_s } }));

    // The first click deletes Brown. The second click on the empty dataset gives exactly one
    // critical message.
    w.tlbtnDelete->click();
    w.tlbtnDelete->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"Cannot perform this operation on an empty dataset"_s);
    EXPECT_EQ(script.messages()[0].icon, QMessageBox::Critical);
}

// Sorted by surname ignoring case, the order is Adams, bell, brown, Clark, so "BR" lands on brown
// at grid row 2. The search field's index also sets the grid order.
TEST_F(ContactsEditorTest, SearchSortsByTheChosenFieldIgnoringCase)
{
    folder.writeRows(kContacts,
        { contact(1, u"zoe"_s, u"brown"_s, u"0780"_s), contact(2, u"Al"_s, u"Adams"_s, u"0700"_s),
            contact(3, u"bea"_s, u"Clark"_s, u"0771"_s), contact(4, u"Cy"_s, u"bell"_s, u"0769"_s) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    // Surname order, letter case ignored.
    EXPECT_EQ(current(w, u"Surname"_s), u"Adams"_s);
    w.tlbtnFind->click();
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::TablePage);
    EXPECT_EQ(w.focusWidget(), w.edtSearch);
    QTest::keyClicks(w.edtSearch, u"BR"_s);
    EXPECT_EQ(current(w, u"Surname"_s), u"brown"_s);
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 2);

    w.cmbxSearch->setCurrentIndex(2); // Cell Phone Number
    w.edtSearch->clear();
    QTest::keyClicks(w.edtSearch, u"0770"_s);
    // In Cell order (0700, 0769, 0771, 0780), "0770" lands on 0771, the first value at or after
    // the typed text.
    EXPECT_EQ(current(w, u"Cell"_s), u"0771"_s);
    w.cmbxSearch->setCurrentIndex(0); // Forename
    w.edtSearch->clear();
    QTest::keyClicks(w.edtSearch, u"B"_s);
    // In Forename order (Al, bea, Cy, zoe), "B" finds bea. Clearing the search with Backspace goes
    // back to the first record, Al.
    EXPECT_EQ(current(w, u"Forename"_s), u"bea"_s);
    QTest::keyClick(w.edtSearch, Qt::Key_Backspace);
    EXPECT_EQ(current(w, u"Forename"_s), u"Al"_s);

    // Double-click a row: the record page at that contact.
    const QModelIndex row = w.DBGrid1->model()->index(3, 1);
    // Row 3 in Forename order is zoe. Double-clicking it opens the record page at that contact.
    w.DBGrid1->setCurrentIndex(row);
    Q_EMIT w.DBGrid1->doubleClicked(row);
    EXPECT_EQ(w.CurrentPage(), TfrmContacts::RecordPage);
    EXPECT_EQ(w.edtForename->text(), u"zoe"_s);
}

// The contacts are read in the background from the start of the data module:
// a window opened at once, while the read still runs, shows every contact in
// Surname order. The grid gets its rows in steps; a search that lands far
// down has its row at once, and scrolling to the end brings the rest.
TEST_F(ContactsEditorTest, OpenedWhileTheContactsAreStillReadShowsEveryContact)
{
    // Three first chunks plus 17 rows are more than the grid's first fetch. Surnames are
    // zero-padded to six digits and numbered backwards: id 1 gets S{count} and the last id gets
    // S000001. Surname order is therefore the reverse of id order.
    const int count = corvane::dataset::DataSetModel::FirstChunk * 3 + 17;
    QList<QVariantMap> rows;
    for (int id = 1; id <= count; ++id)
        rows.append(contact(id, u"F%1"_s.arg(id), u"S%1"_s.arg(count + 1 - id, 6, 10, QChar(u'0'))));
    folder.writeRows(kContacts, rows);
    TDM& dm = folder.dm();
    TfrmContacts w(dm, ProgramFolder::host());
    w.show();
    // The expectations require the background read to be finished by the time the window is shown,
    // so the full count is there at once.
    EXPECT_FALSE(dm.ContactsLoading());
    QAbstractItemModel* model = w.DBGrid1->model();
    EXPECT_EQ(w.cdsContact()->recordCount(), count);
    EXPECT_EQ(current(w, u"Surname"_s), u"S000001"_s);
    EXPECT_EQ(model->index(0, 2).data().toString(), u"S000001"_s);

    // A search for the last name: its row is there and current.
    w.tlbtnFind->click();
    // S{count} belongs to contact 1, the last row in Surname order (count - 1). The grid must
    // reach that row even though it has not fetched it yet.
    QTest::keyClicks(w.edtSearch, u"S%1"_s.arg(count, 6, 10, QChar(u'0')));
    EXPECT_EQ(current(w, u"ContactID"_s), u"1"_s);
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), count - 1);
    EXPECT_EQ(model->index(count - 1, 1).data().toString(), u"F1"_s);
    // Up to ten scroll-and-process rounds let the model fetch its remaining chunks.
    for (int step = 0; step < 10 && model->rowCount() < count; ++step) {
        w.DBGrid1->scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(model->rowCount(), count);
    // Row r holds surname S(r + 1), so the middle row is count/2 + 1.
    EXPECT_EQ(model->index(count / 2, 2).data().toString(), u"S%1"_s.arg(count / 2 + 1, 6, 10, QChar(u'0')));
}

TEST_F(ContactsEditorTest, CtrlDeleteAsksAndDeletesEveryMarkedRow)
{
    folder.writeRows(kContacts, { contact(1, u"A"_s, u"A"_s), contact(2, u"B"_s, u"B"_s), contact(3, u"C"_s, u"C"_s) });
    folder.writeRows(kMembers, { member(1, 1, 1), member(2, 3, 1), member(3, 2, 1) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    w.tlbtnFind->click();
    // Rows 0 and 2 (A and C) are selected. With Cancel answered, all three contacts stay.
    w.DBGrid1->selectionModel()->select(w.DBGrid1->model()->index(0, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.DBGrid1->selectionModel()->select(w.DBGrid1->model()->index(2, 0),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    script.answerMessage(QMessageBox::Cancel);
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, u"Delete all selected records?"_s);
    EXPECT_EQ(w.cdsContact()->recordCount(), 3);

    script.answerMessage(QMessageBox::Ok);
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    // OK deletes A and C with their memberships 1 and 2. Membership 3, of contact B, remains.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s }), (QList<QStringList> { { u"2"_s } }));
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s }), (QList<QStringList> { { u"3"_s } }));

    script.answerMessage(QMessageBox::Ok);
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    // With only one row left, the prompt is the singular "Delete record?".
    EXPECT_EQ(script.messages().last().text, u"Delete record?"_s);
    EXPECT_EQ(folder.onDisk(kContacts)->recordCount(), 0);
}

TEST_F(ContactsEditorTest, EscapeDoesNotCloseTheEditorNorDropTheContactBeingTyped)
{
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    w.tlbtnAdd->click();
    QTest::keyClicks(w.edtSurname, u"Lee"_s);
    // Escape is sent both to a field and to the Cancel button. Neither closes the window or leaves
    // Insert, and the typed surname survives to be saved.
    for (QWidget* where : { static_cast<QWidget*>(w.edtSurname), static_cast<QWidget*>(w.tlbtnCancel) }) {
        QTest::keyClick(where, Qt::Key_Escape);
        EXPECT_TRUE(w.isVisible()) << qPrintable(where->objectName());
        EXPECT_EQ(w.cdsContact()->state(), DataSetState::Insert);
        EXPECT_EQ(w.edtSurname->text(), u"Lee"_s);
    }
    w.tlbtnSave->click();
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Surname"_s }), (QList<QStringList> { { u"Lee"_s } }));
}

TEST_F(ContactsEditorTest, CtrlDeleteWhileAddingDropsOnlyTheUnsavedContact)
{
    folder.writeRows(kGroups, { group(1, u"Friends"_s) });
    folder.writeRows(kContacts, { contact(1, u"Ann"_s, u"Adams"_s), contact(2, u"Bob"_s, u"Brown"_s) });
    folder.writeRows(kMembers, { member(1, 1, 1) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    w.tlbtnAdd->click();
    QTest::keyClicks(w.edtSurname, u"Cole"_s);
    groupItem(w.cxlstbxGroup, u"Friends"_s)->setCheckState(Qt::Checked);
    w.ShowPage(TfrmContacts::TablePage);
    w.DBGrid1->setFocus();
    script.answerMessage(QMessageBox::Cancel);
    // Answering Cancel keeps the insert. Answering OK then cancels only the unsaved contact, whose
    // Friends membership goes too, while both stored contacts and membership 1 stay.
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Insert);
    script.answerMessage(QMessageBox::Ok);
    QTest::keyClick(w.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[1].text, u"Delete record?"_s);
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Browse);
    // Both stored contacts and their membership stay; the new one's went with it.
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"ContactID"_s }),
        (QList<QStringList> { { u"1"_s }, { u"2"_s } }));
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s }), (QList<QStringList> { { u"1"_s } }));
}

TEST_F(ContactsEditorTest, TextGivenThroughTheAccessibilityInterfaceIsSaved)
{
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    w.show();
    w.tlbtnAdd->click();
    // A screen reader or other assistive tool sets the text of the boxes.
    QAccessibleInterface* forename = QAccessible::queryAccessibleInterface(w.edtForename);
    // This path sets text through QAccessibleInterface instead of key events. The editor must
    // still take the values into the record.
    ASSERT_NE(forename, nullptr);
    forename->setText(QAccessible::Value, u"Ann"_s);
    QAccessibleInterface* number = QAccessible::queryAccessibleInterface(w.edtNumber);
    ASSERT_NE(number, nullptr);
    ASSERT_NE(number->editableTextInterface(), nullptr);
    number->editableTextInterface()->insertText(0, u"07700900123"_s);
    EXPECT_EQ(w.edtForename->text(), u"Ann"_s);
    // The country is set explicitly to 27. A number without "+" or "00" is stored as typed, with
    // no code split off.
    w.cxdblucbCountry->setCurrentIndex(
        w.cxdblucbCountry->findData(u"27"_s, TCountryCodeSource::KeyRole));
    w.tlbtnSave->click();
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Forename"_s, u"Cell"_s, u"Country"_s }),
        (QList<QStringList> { { u"Ann"_s, u"07700900123"_s, u"27"_s } }));

    // Changing a stored contact the same way.
    QAccessible::queryAccessibleInterface(w.edtSurname)->setText(QAccessible::Value, u"Lee"_s);
    // Setting text on a stored contact's field puts the dataset into Edit, so Save has something
    // to post.
    EXPECT_EQ(w.cdsContact()->state(), DataSetState::Edit);
    w.tlbtnSave->click();
    EXPECT_EQ(rowsOf(folder.onDisk(kContacts), { u"Surname"_s }), (QList<QStringList> { { u"Lee"_s } }));
}

TEST_F(ContactsEditorTest, WhatOneWindowPostsTheOtherSeesAtOnce)
{
    folder.writeRows(kContacts, { contact(1, u"Ann"_s, u"Lee"_s) });
    TfrmContacts w(folder.dm(), ProgramFolder::host());
    // A second cursor on the data module's shared contacts table. Its post shows up in the
    // editor's control without any refresh call.
    corvane::dataset::Cursor other(folder.dm().cdsContact()->table());
    other.edit();
    other.fieldByName(u"Forename"_s).setAsString(u"Anna"_s);
    other.post();
    EXPECT_EQ(w.edtForename->text(), u"Anna"_s);
}

// ---- Groups editor ---------------------------------------------------------------------

class GroupsEditorTest : public ::testing::Test
{
protected:
    // As in ContactsEditorTest, script is built before folder and destroyed after it.
    corvane::ui::DialogScript script;
    ProgramFolder folder;
};

TEST_F(GroupsEditorTest, AddAsksForANameAndKeepsNameOrder)
{
    folder.writeRows(kGroups, { group(1, u"Work"_s), group(5, u"Family"_s), group(2, u"club"_s) });
    TfrmGroups w(folder.dm());
    w.show();
    EXPECT_EQ(w.windowTitle(), u"Groups"_s);
    // The highest stored GroupID is 5, so the next is 6. The grid sorts names ignoring case: club,
    // Family, Work.
    EXPECT_EQ(w.NextGroupID(), 6);
    EXPECT_EQ(w.dbgrdGroup->model()->headerData(0, Qt::Horizontal).toString(), u"Group Name"_s);
    EXPECT_EQ(w.dbgrdGroup->model()->index(0, 0).data().toString(), u"club"_s);

    // Three Adds in turn: a second "Work" is accepted as a duplicate with ID 6, an empty name adds
    // nothing, and a cancelled box adds nothing. Focus returns to the grid.
    answerInputBox(u"Work"_s);
    w.tlbtnAdd->click();
    answerInputBox(QString());
    w.tlbtnAdd->click();
    answerInputBox(u"Ignored"_s, false);
    w.tlbtnAdd->click();
    EXPECT_EQ(w.focusWidget(), w.dbgrdGroup);
    EXPECT_EQ(rowsOf(folder.onDisk(kGroups), { u"GroupID"_s, u"GroupName"_s }),
        (QList<QStringList> { { u"1"_s, u"Work"_s }, { u"5"_s, u"Family"_s }, { u"2"_s, u"club"_s },
            { u"6"_s, u"Work"_s } }));
    QStringList shown;
    for (int r = 0; r < w.dbgrdGroup->model()->rowCount(); ++r)
        shown.append(w.dbgrdGroup->model()->index(r, 0).data().toString());
    // The file keeps insertion order while the grid shows name order, with both Work rows kept.
    EXPECT_EQ(shown, (QStringList { u"club"_s, u"Family"_s, u"Work"_s, u"Work"_s }));
}

TEST_F(GroupsEditorTest, InPlaceEditSavesAndCancels)
{
    folder.writeRows(kGroups, { group(1, u"Work"_s) });
    TfrmGroups w(folder.dm());
    w.show();
    EXPECT_FALSE(w.tlbtnSave->isEnabled());
    // Editing through the model puts the dataset in Edit: Save is enabled and Add disabled until
    // the edit is posted or cancelled.
    w.dbgrdGroup->model()->setData(w.dbgrdGroup->model()->index(0, 0), u"Office"_s);
    EXPECT_TRUE(w.tlbtnSave->isEnabled());
    EXPECT_FALSE(w.tlbtnAdd->isEnabled());
    w.tlbtnCancel->click();
    EXPECT_EQ(w.cdsGroup()->fieldByName(u"GroupName"_s).asString(), u"Work"_s);
    // Typing in the grid edits the name in place; Save posts it.
    w.dbgrdGroup->setFocus();
    w.dbgrdGroup->setCurrentIndex(w.dbgrdGroup->model()->index(0, 0));
    // F2 opens the grid's in-place line editor inside its viewport. Typing there edits the name,
    // and Save posts it.
    QTest::keyClick(w.dbgrdGroup, Qt::Key_F2);
    auto* editor = w.dbgrdGroup->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, u"Office"_s);
    EXPECT_TRUE(w.tlbtnSave->isEnabled());
    w.tlbtnSave->click();
    EXPECT_FALSE(w.tlbtnSave->isEnabled());
    EXPECT_EQ(rowsOf(folder.onDisk(kGroups), { u"GroupName"_s }), (QList<QStringList> { { u"Office"_s } }));
}

TEST_F(GroupsEditorTest, DeleteTakesTheMembershipsButNotTheContacts)
{
    folder.writeRows(kGroups, { group(1, u"A"_s), group(2, u"B"_s) });
    folder.writeRows(kContacts, { contact(1, u"x"_s, u"x"_s), contact(2, u"y"_s, u"y"_s), contact(3, u"z"_s, u"z"_s) });
    folder.writeRows(kMembers, { member(1, 1, 1), member(2, 2, 1), member(3, 3, 1), member(4, 1, 2) });
    TfrmGroups w(folder.dm());
    // The toolbar Delete asks nothing. It removes the first group in name order (A) and A's three
    // memberships, while contacts and B's membership 4 stay.
    w.tlbtnDelete->click();
    EXPECT_EQ(rowsOf(folder.onDisk(kGroups), { u"GroupName"_s }), (QList<QStringList> { { u"B"_s } }));
    EXPECT_EQ(rowsOf(folder.onDisk(kMembers), { u"ContactGroupID"_s }), (QList<QStringList> { { u"4"_s } }));
    EXPECT_EQ(folder.onDisk(kContacts)->recordCount(), 3);

    script.answerMessage(QMessageBox::Ok);
    // Ctrl+Delete asks before deleting. Once the table is empty, a toolbar Delete reports the
    // empty-dataset error.
    QTest::keyClick(w.dbgrdGroup, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(script.messages().last().text, u"Delete record?"_s);
    EXPECT_EQ(folder.onDisk(kGroups)->recordCount(), 0);
    w.tlbtnDelete->click();
    EXPECT_EQ(script.messages().last().text, u"Cannot perform this operation on an empty dataset"_s);
}

TEST_F(GroupsEditorTest, ImportAddsOneGroupPerLineWithProgress)
{
    folder.writeRows(kGroups, { group(4, u"Zulu"_s) });
    const QString file = folder.filePath(u"groups.txt"_s);
    // The file has CRLF lines and the last line has no line end. Only the first CSV field is used,
    // and a quoted field keeps its comma. The three new groups get IDs 5, 6 and 7 after the stored
    // 4.
    corvane::test::addressbook::writeFile(file, "Golf,ignored\r\n\"Alpha, Bravo\",x\r\nDelta");
    TfrmGroups w(folder.dm());
    QList<QPair<int, int>> progress;
    QStringList labels;
    // During the import, each (done, total) report comes with the label text and a visible
    // progress bar. Both are hidden again afterwards.
    QObject::connect(&w, &TfrmGroups::importProgress, &w, [&](int done, int total) {
        progress.append({ done, total });
        labels.append(w.lblImporting->text());
        EXPECT_TRUE(w.prgbrImport->isVisibleTo(&w));
    });
    script.answerFile(file);
    w.tlbtnImport->click();
    ASSERT_EQ(script.fileDialogs().size(), 1);
    // The filter is written in the "description|pattern" form and converted by
    // FileDialog::filterFromWindows.
    EXPECT_EQ(script.fileDialogs()[0].filter,
        corvane::ui::FileDialog::filterFromWindows(
            u"CSV files (*.csv)|*.CSV;|Text files (*.txt)|*.TXT;|Any files (*.*)|*.*;"_s));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(3, 3));
    EXPECT_EQ(labels.last(), u"Importing 3 of 3"_s);
    EXPECT_FALSE(w.lblImporting->isVisibleTo(&w));
    EXPECT_FALSE(w.prgbrImport->isVisibleTo(&w));
    EXPECT_EQ(rowsOf(folder.onDisk(kGroups), { u"GroupID"_s, u"GroupName"_s }),
        (QList<QStringList> { { u"4"_s, u"Zulu"_s }, { u"5"_s, u"Golf"_s }, { u"6"_s, u"Alpha, Bravo"_s },
            { u"7"_s, u"Delta"_s } }));
    QStringList shown;
    for (int r = 0; r < w.dbgrdGroup->model()->rowCount(); ++r)
        shown.append(w.dbgrdGroup->model()->index(r, 0).data().toString());
    EXPECT_EQ(shown, (QStringList { u"Alpha, Bravo"_s, u"Delta"_s, u"Golf"_s, u"Zulu"_s }));

    // A cancelled dialog changes nothing; a missing file is an error box and changes nothing.
    script.cancelFileDialog();
    w.tlbtnImport->click();
    script.answerFile(folder.filePath(u"missing.txt"_s));
    // A cancelled dialog raised no message. A missing file raises exactly one, naming the file,
    // and the group count stays at 4.
    w.tlbtnImport->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].text.contains(u"missing.txt"_s)) << qPrintable(script.messages()[0].text);
    EXPECT_EQ(w.cdsGroup()->recordCount(), 4);
    // After the import the grid is still indexed by GroupName.
    EXPECT_EQ(w.cdsGroup()->indexFieldNames(), u"GroupName"_s);
}

} // namespace

// ---- Every window ----------------------------------------------------------------------

namespace {

// Focusable controls without an accessible name (their own or their label's).
QStringList unnamedControls(QWidget* window)
{
    // Skips controls that cannot take focus, are hidden, have no object name or are Qt-internal
    // ("qt_" names). The object name is what gets reported.
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(window) || w->objectName().isEmpty()
            || w->objectName().startsWith(u"qt_"_s))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(w->objectName());
    }
    return unnamed;
}

TEST(AddressBookWindows, EveryControlHasANameAndNoMaximiseButton)
{
    corvane::ui::DialogScript script;
    ProgramFolder folder;
    folder.writeRows(kGroups, { group(1, u"Friends"_s) });
    TfrmContacts contacts(folder.dm(), ProgramFolder::host());
    contacts.show();
    // Each page is shown in turn, because controls on hidden pages fail isVisibleTo and would be
    // skipped.
    for (auto page : { TfrmContacts::RecordPage, TfrmContacts::TablePage, TfrmContacts::ImportPage }) {
        contacts.ShowPage(page);
        EXPECT_TRUE(unnamedControls(&contacts).isEmpty()) << qPrintable(unnamedControls(&contacts).join(u' '));
    }
    // Both windows are checked for no maximise button and for their helpContext property values.
    EXPECT_FALSE(contacts.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(contacts.property("helpContext").toInt(), 9);

    TfrmGroups groups(folder.dm());
    groups.show();
    EXPECT_TRUE(unnamedControls(&groups).isEmpty()) << qPrintable(unnamedControls(&groups).join(u' '));
    EXPECT_FALSE(groups.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(groups.property("helpContext").toInt(), 13);
    EXPECT_EQ(groups.focusWidget(), groups.dbgrdGroup);
}

} // namespace
