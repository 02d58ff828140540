#pragma once
// The contacts editor: the modal window in which the user keeps the address
// book. It adds, changes and deletes contacts, finds them in a sorted table,
// puts each contact into groups, and imports contacts from a comma-separated
// file or from the mail program's address book. It works on cursors of its
// own onto the data module's contact, group and membership tables, so every
// saved change is at once seen by the rest of the program (and written by the
// data module).
#include "client/addressbook/AddressBookHost.h"
#include "client/addressbook/VCardReader.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTabBar;
class QTableView;
class QToolButton;
class TDM;
namespace corvane::dataset {
class Cursor;
class DataSetModel;
} // namespace corvane::dataset

class TfrmContacts : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 9;
    enum Page
    {
        RecordPage,
        TablePage,
        ImportPage
    };

    TfrmContacts(TDM& dm, TAddressBookHost host, QWidget* owner = nullptr);
    ~TfrmContacts() override;

    // Opens the editor modally over `owner` and frees it afterwards.
    static void ShowContacts(TDM& dm, TAddressBookHost host, QWidget* owner);

    // ---- Commands ------------------------------------------------------------------
    void tlbtnAddClick();
    void tlbtnDeleteClick();
    void tlbtnFindClick();
    void tlbtnImportClick();
    void tlbtnSaveClick();
    void tlbtnCancelClick();
    void btnSelectAllClick();
    void btnDeselectAllClick();
    void btnImportCSVClick();
    void btnImportOutlookClick();
    void cmbxSearchChange();
    void edtSearchKeyUp();
    // Leaving the number of a contact being edited: a number written with its
    // own country code ("+49 151 2345 6789") becomes that Country and the
    // national number in Cell. With `refuse` (Save) a number that cannot be
    // stored that way raises ENumberError and the contact stays in editing.
    void edtNumberExit(bool refuse = false);
    void cxlstbxGroupClickCheck(QListWidgetItem* item);
    void DBGrid1DblClick();
    // Ctrl+Delete in the table: asks, then deletes the current or marked contacts.
    // While a new contact is being added it only drops that one: nothing stored goes.
    void DBGrid1DeleteSelected();

    // ---- The imports -----------------------------------------------------------------
    // Imports every line of a comma-separated file (no file dialog). Comma,
    // semicolon and tab separated files are read (the separator is found on
    // the first line, or named by a first line "sep=;"). A line whose number
    // cannot be stored as written is not imported; such lines are listed in a
    // warning at the end.
    void ImportCsvFile(const QString& fileName);
    // Imports the contacts with a mobile number, with the closing message
    // (which lists the contacts whose number could not be stored).
    void ImportContacts(const QList<TImportedContact>& contacts);
    // The folder the import file dialogs open in: the user's home.
    QString ImportFolder() const;

    // ---- State ---------------------------------------------------------------------
    int NextContactID() const { return m_nextContactId; }
    int NextContactGroupID() const { return m_nextContactGroupId; }
    const QList<int>& ImportGroups() const { return m_importGroups; }
    bool ImportIntoGroups() const { return m_importIntoGroups; }
    Page CurrentPage() const;
    void ShowPage(Page page);

    corvane::dataset::Cursor* cdsContact() const { return m_cdsContact.get(); }
    corvane::dataset::Cursor* cdsContactGroup() const { return m_cdsContactGroup.get(); }

    // ---- Controls ------------------------------------------------------------------
    QToolButton* tlbtnAdd = nullptr;
    QToolButton* tlbtnDelete = nullptr;
    QToolButton* tlbtnFind = nullptr;
    QToolButton* tlbtnImport = nullptr;
    QToolButton* tlbtnSave = nullptr;
    QToolButton* tlbtnCancel = nullptr;
    QTabBar* tbPages = nullptr;
    QStackedWidget* pgctrlContacts = nullptr;

    QLabel* lblTitle = nullptr;
    QLineEdit* edtTitle = nullptr;
    QLabel* lblForename = nullptr;
    QLineEdit* edtForename = nullptr;
    QLabel* lblSurname = nullptr;
    QLineEdit* edtSurname = nullptr;
    QLabel* lblCountry = nullptr;
    QComboBox* cxdblucbCountry = nullptr;
    QLabel* lblNumber = nullptr;
    QLineEdit* edtNumber = nullptr;
    std::array<QLabel*, 3> lblCustom {};
    std::array<QLineEdit*, 3> edtCustom {};
    QLabel* lblGroup = nullptr;
    QListWidget* cxlstbxGroup = nullptr;
    QToolButton* btnFirst = nullptr;
    QToolButton* btnPrior = nullptr;
    QToolButton* btnNext = nullptr;
    QToolButton* btnLast = nullptr;

    QLabel* lblSearch = nullptr;
    QLineEdit* edtSearch = nullptr;
    QLabel* lblSearchWhat = nullptr;
    QComboBox* cmbxSearch = nullptr;
    QTableView* DBGrid1 = nullptr;

    QLabel* lblSelect = nullptr;
    QListWidget* cxlstbxGroup2 = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnDeselectAll = nullptr;
    QPushButton* btnImportCSV = nullptr;
    QPushButton* btnImportOutlook = nullptr;

    QStatusBar* stsbrContacts = nullptr;
    QLabel* lblKeyboard = nullptr;
    QProgressBar* prgbrImport = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildControls();
    void setCaptions();
    void FormCreate();
    void FormClose();
    void connectControls();
    void cdsContactNewRecord(corvane::dataset::Cursor& dataSet);
    void DSContactStateChange();
    void contactScrolled();
    void RefreshGroupChecks();
    void loadRecord();
    void fieldEdited(const QString& fieldName, const QString& text);
    void countryChosen(int row);
    void appendMembership(int contactId, int groupId);
    void deleteCurrentContact();
    void dropCancelledMemberships();
    void rebuildImportGroups();
    void addImportMemberships(int contactId);
    void detachControls();
    void attachControls();
    void syncGridSelection(int row);
    // Narrow columns for the short fields, and a window wide enough for the
    // table to show its columns up to the cell phone number.
    void sizeGridColumns();
    void updateKeyboardPanel();
    QString searchField() const;

    TDM& m_dm;
    TAddressBookHost m_host;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsContact;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsGroup;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsContactGroup; // linked to the contact
    std::unique_ptr<corvane::dataset::Cursor> m_memberships; // every membership, by ContactID;GroupID
    std::unique_ptr<corvane::dataset::Cursor> m_contactLookup; // every contact, by ContactID
    corvane::dataset::DataSetModel* m_gridModel = nullptr;
    std::vector<std::unique_ptr<TGroupRecord>> m_groupRecords;
    QList<QLineEdit*> m_boundEdits;
    QStringList m_boundFields;

    int m_nextContactId = 1;
    int m_contactIdField = -1; // field positions, found at the first new contact
    int m_countryField = -1;
    QString m_localeCountry; // the locale's dialling code, asked once per window
    int m_nextContactGroupId = 1;
    bool m_opening = false;
    bool m_refreshingChecks = false;
    bool m_loading = false;
    bool m_controlsAttached = true;
    bool m_placed = false;
    bool m_sortPending = false; // the sort order waits for an unsaved contact
    // A new contact that was given memberships before it was saved.
    int m_unsavedMemberContact = 0;
    QList<int> m_importGroups;
    bool m_importIntoGroups = false;
};
