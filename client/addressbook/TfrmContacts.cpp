/*
 * The contacts editor: a modal window with a record page whose edits are bound to a contact
 * cursor, a table page with a sorted grid and a search box, and an import page reached through the
 * Import button. Edits write into the cursor through fieldEdited and countryChosen, and the
 * cursor's stateChanged, scrolled and dataChanged signals bring values back through loadRecord,
 * RefreshGroupChecks and DSContactStateChange. Group memberships live in a separate table, edited
 * through m_memberships (indexed by contact and group) and shown through m_cdsContactGroup, a
 * detail cursor that follows the current contact. The constructor must run buildControls,
 * FormCreate and connectControls in that order, because the signals connected last belong to
 * cursors and a grid model that FormCreate creates. Imports detach the controls, append records
 * inside one bulk update of the data module, then reattach them.
 */
#include "client/addressbook/TfrmContacts.h"

#include "client/addressbook/CsvImport.h"
#include "client/addressbook/ThunderbirdBook.h"
#include "client/widgets/ErrorBox.h"
#include "client/widgets/WindowPlacement.h"
#include "client/store/CVSMSDM.h"
#include "client/store/CountryCodeSource.h"
#include "client/store/PhoneNumber.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowLook.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::DataSetModel;
using corvane::dataset::DataSetState;

namespace {

// Field names shared by the contact, group and membership cursors; a name the table lacks makes
// fieldByName raise.
const QString kContactID = u"ContactID"_s;
const QString kContactGroupID = u"ContactGroupID"_s;
const QString kGroupID = u"GroupID"_s;
const QString kCountry = u"Country"_s;

// The search fields, in the order of the search choice.
const std::array<QString, 6> kSearchFields
    = { u"Forename"_s, u"Surname"_s, u"Cell"_s, u"Custom1"_s, u"Custom2"_s, u"Custom3"_s };
// The contact fields of a file line, in column order.
const std::array<QString, 8> kImportFields = { u"Title"_s, u"Forename"_s, u"Surname"_s, u"Country"_s, u"Cell"_s,
    u"Custom1"_s, u"Custom2"_s, u"Custom3"_s };

// Only the ASCII digits 0 to 9 count; an empty text gives true, so callers check for emptiness
// first, as the CSV import does before calling it.
bool isDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The country column of an imported line: a dialling code, written with or
// without its "+" or "00".
QString importedCountryCode(const QString& text)
{
    // WithoutNumberFormatting runs first, then one international prefix is dropped: a text that
    // reads "+44" or "0044" at that point gives "44", and "44" stays as it is.
    QString code = WithoutNumberFormatting(text);
    if (code.startsWith(u'+'))
        code.remove(0, 1);
    else if (code.startsWith(u"00"_s))
        code.remove(0, 2);
    return code;
}

// The warning at the end of an import that left some entries out.
void showRefusedImports(QWidget* parent, const QStringList& refused)
{
    // Keeps the box short: with 20 refused lines, the first 15 are listed and then "... and 5
    // more."
    constexpr int shownAtMost = 15;
    QString text = QCoreApplication::translate("TfrmContacts",
        "These entries were not imported, because their number cannot be stored as it is written:")
        + u"\n\n"_s + refused.mid(0, shownAtMost).join(u'\n');
    if (refused.size() > shownAtMost)
        text += u'\n' + QCoreApplication::translate("TfrmContacts", "... and %1 more.").arg(refused.size() - shownAtMost);
    corvane::ui::MessageBox::warning(parent, QCoreApplication::translate("TfrmMain", "Warning"), text,
        QMessageBox::Ok, QMessageBox::Ok);
}

// Pairs of description and pattern separated by "|", turned into a file-dialog filter by
// FileDialog::filterFromWindows.
const char* kFileFilter = "CSV files (*.csv)|*.CSV;|Text files (*.txt)|*.TXT;|Any files (*.*)|*.*;";

// A doubled "&&" stands for a literal ampersand, so it is parked as \x01 while the single
// accelerator marks are removed, then put back as one "&": "&Contacts" gives "Contacts", and "A &&
// B" gives "A & B".
QString withoutAccelerator(QString caption)
{
    caption.replace(u"&&"_s, u"\x01"_s);
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    return caption;
}

// Highest value of an integer field in the table + 1 (1 when empty).
int nextIdentity(const std::shared_ptr<corvane::dataset::Table>& table, const QString& field)
{
    // A cursor sorted on the field reaches its highest value at its last record: stored IDs 3, 7
    // and 5 give 8. The sort is on this cursor only, so the caller's cursors keep their order.
    Cursor cursor(table);
    cursor.setIndexFieldNames(field);
    if (cursor.isEmpty())
        return 1;
    cursor.last();
    return cursor.fieldByName(field).asInteger() + 1;
}

// Text-only buttons that take focus only by Tab, so a click leaves the focus in the edit being
// typed in; tlbtnSaveClick therefore checks the number itself instead of waiting for the edit to
// lose focus.
QToolButton* toolButton(QToolBar* bar, const QString& name)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(button);
    return button;
}

// A label with a buddy moves the focus to that control when its accelerator key is pressed.
QLabel* label(QWidget* parent, const QString& name, QWidget* buddy)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QLineEdit* edit(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// Signals are connected only after FormCreate has loaded the first contact, so that first load
// reaches no handler and writes nothing back.
TfrmContacts::TfrmContacts(TDM& dm, TAddressBookHost host, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
    , m_host(std::move(host))
{
    // The object names are what findChild looks up, such as the toolbar name that setCaptions uses
    // for the minimum width.
    setObjectName(u"frmContacts"_s);
    setProperty("helpContext", HelpContext);
    // A title bar with a close button and no maximise button on every platform.
    corvane::ui::setDialogFrame(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    buildControls();
    corvane::ui::showFocusFrames(this);
    FormCreate();
    connectControls();
}

// FormClose first discards an unsaved contact and the memberships given to it, while the cursors
// still exist.
TfrmContacts::~TfrmContacts()
{
    FormClose();
    // The grid and the detail cursors go before the contact cursor they follow.
    if (DBGrid1)
        DBGrid1->setModel(nullptr);
    // The grid model was created with new in FormCreate and is owned here, so it is deleted by
    // hand once the grid no longer refers to it.
    delete m_gridModel;
    m_gridModel = nullptr;
    if (m_cdsContactGroup)
        m_cdsContactGroup->clearMasterSource();
}

// Runs modally on the stack; exec returns when the window closes, and the destructor then tidies
// the cursors.
void TfrmContacts::ShowContacts(TDM& dm, TAddressBookHost host, QWidget* owner)
{
    TfrmContacts window(dm, std::move(host), owner);
    window.exec();
}

// Creates and lays out the controls only; their texts come from setCaptions and their data from
// FormCreate.
void TfrmContacts::buildControls()
{
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(u"tlbrContacts"_s);
    tlbtnAdd = toolButton(toolBar, u"tlbtnAdd"_s);
    tlbtnDelete = toolButton(toolBar, u"tlbtnDelete"_s);
    toolBar->addSeparator();
    tlbtnFind = toolButton(toolBar, u"tlbtnFind"_s);
    tlbtnImport = toolButton(toolBar, u"tlbtnImport"_s);
    toolBar->addSeparator();
    tlbtnSave = toolButton(toolBar, u"tlbtnSave"_s);
    tlbtnCancel = toolButton(toolBar, u"tlbtnCancel"_s);
    tlbtnDelete->setEnabled(false);
    tlbtnSave->setEnabled(false);
    tlbtnCancel->setEnabled(false);

    // The pages are added below in the order record, table, import, which must match the Page
    // values, because ShowPage and CurrentPage convert directly between a Page and a stack index.
    pgctrlContacts = new QStackedWidget(this);
    pgctrlContacts->setObjectName(u"pgctrlContacts"_s);

    // Record page.
    auto* record = new QWidget;
    record->setObjectName(u"tbshtRecord"_s);
    edtTitle = edit(record, u"edtTitle"_s);
    edtForename = edit(record, u"edtForename"_s);
    edtSurname = edit(record, u"edtSurname"_s);
    cxdblucbCountry = new QComboBox(record);
    cxdblucbCountry->setObjectName(u"cxdblucbCountry"_s);
    cxdblucbCountry->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cxdblucbCountry->setMinimumContentsLength(16);
    edtNumber = edit(record, u"edtNumber"_s);
    // The event filter limits the keys of the number edit and keeps the keyboard panel updated.
    edtNumber->installEventFilter(this);
    lblTitle = label(record, u"lblTitle"_s, edtTitle);
    lblForename = label(record, u"lblForename"_s, edtForename);
    lblSurname = label(record, u"lblSurname"_s, edtSurname);
    lblCountry = label(record, u"lblCountry"_s, cxdblucbCountry);
    lblNumber = label(record, u"lblNumber"_s, edtNumber);
    // Three custom fields, named edtCustom1 to edtCustom3, each with a label whose buddy is its
    // edit.
    for (int i = 0; i < 3; ++i) {
        edtCustom[size_t(i)] = edit(record, u"edtCustom%1"_s.arg(i + 1));
        lblCustom[size_t(i)] = label(record, u"lblCustom%1"_s.arg(i + 1), edtCustom[size_t(i)]);
    }
    cxlstbxGroup = new QListWidget(record);
    cxlstbxGroup->setObjectName(u"cxlstbxGroup"_s);
    lblGroup = label(record, u"lblGroup"_s, cxlstbxGroup);

    auto* fields = new QGridLayout;
    // Row r of the grid layout holds label r in column 0 and its control in column 1, so the order
    // here is the order on screen.
    const QList<QPair<QLabel*, QWidget*>> rows = { { lblTitle, edtTitle }, { lblForename, edtForename },
        { lblSurname, edtSurname }, { lblCountry, cxdblucbCountry }, { lblNumber, edtNumber },
        { lblCustom[0], edtCustom[0] }, { lblCustom[1], edtCustom[1] }, { lblCustom[2], edtCustom[2] } };
    for (int r = 0; r < rows.size(); ++r) {
        fields->addWidget(rows[r].first, r, 0);
        fields->addWidget(rows[r].second, r, 1);
    }
    fields->setColumnStretch(1, 1);
    // A stretching empty row after the last one keeps the fields at the top when the window grows.
    fields->setRowStretch(int(rows.size()), 1);
    auto* groups = new QVBoxLayout;
    groups->addWidget(lblGroup);
    groups->addWidget(cxlstbxGroup, 1);

    auto* navigator = new QHBoxLayout;
    // Flat buttons with the standard media icons of the current style; they get no text, only
    // tooltips and accessible names set in setCaptions.
    const auto navButton = [record, navigator](const QString& name, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(record);
        b->setObjectName(name);
        b->setIcon(record->style()->standardIcon(icon));
        b->setAutoRaise(true);
        navigator->addWidget(b);
        return b;
    };
    btnFirst = navButton(u"btnFirst"_s, QStyle::SP_MediaSkipBackward);
    btnPrior = navButton(u"btnPrior"_s, QStyle::SP_MediaSeekBackward);
    btnNext = navButton(u"btnNext"_s, QStyle::SP_MediaSeekForward);
    btnLast = navButton(u"btnLast"_s, QStyle::SP_MediaSkipForward);
    navigator->addStretch(1);

    auto* recordTop = new QHBoxLayout;
    recordTop->addLayout(fields, 3);
    recordTop->addLayout(groups, 2);
    auto* recordLayout = new QVBoxLayout(record);
    recordLayout->addLayout(recordTop, 1);
    recordLayout->addLayout(navigator);

    // Table page.
    auto* table = new QWidget;
    table->setObjectName(u"tbshtTable"_s);
    edtSearch = edit(table, u"edtSearch"_s);
    // The search box is watched so that each key release runs edtSearchKeyUp.
    edtSearch->installEventFilter(this);
    cmbxSearch = new QComboBox(table);
    cmbxSearch->setObjectName(u"cmbxSearch"_s);
    lblSearch = label(table, u"lblSearch"_s, edtSearch);
    lblSearchWhat = label(table, u"lblSearchWhat"_s, cmbxSearch);
    DBGrid1 = new QTableView(table);
    DBGrid1->setObjectName(u"DBGrid1"_s);
    // The grid is read-only: records change on the record page or through import and delete.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setWordWrap(false);
    // Every heading shows its whole caption.
    corvane::ui::fitColumnsToHeadings(DBGrid1);
    corvane::ui::setUniformRows(DBGrid1);
    // The grid is watched for Ctrl+Delete, which deletes the selected rows, and Return or Enter,
    // which open the record page.
    DBGrid1->installEventFilter(this);
    auto* search = new QHBoxLayout;
    search->addWidget(lblSearch);
    search->addWidget(edtSearch, 1);
    search->addWidget(lblSearchWhat);
    search->addWidget(cmbxSearch);
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->addLayout(search);
    tableLayout->addWidget(DBGrid1, 1);

    // Import page (no tab: reached through the Import button).
    auto* import = new QWidget;
    import->setObjectName(u"tbshtImport"_s);
    lblSelect = new QLabel(import);
    lblSelect->setObjectName(u"lblSelect"_s);
    lblSelect->setWordWrap(true);
    cxlstbxGroup2 = new QListWidget(import);
    cxlstbxGroup2->setObjectName(u"cxlstbxGroup2"_s);
    lblSelect->setBuddy(cxlstbxGroup2);
    const auto button = [import](const QString& name) {
        auto* b = new QPushButton(import);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    btnSelectAll = button(u"btnSelectAll"_s);
    btnDeselectAll = button(u"btnDeselectAll"_s);
    btnImportCSV = button(u"btnImportCSV"_s);
    btnImportOutlook = button(u"btnImportOutlook"_s);
    auto* importButtons = new QVBoxLayout;
    importButtons->addWidget(btnSelectAll);
    importButtons->addWidget(btnDeselectAll);
    importButtons->addSpacing(12);
    importButtons->addWidget(btnImportCSV);
    importButtons->addWidget(btnImportOutlook);
    importButtons->addStretch(1);
    auto* importRow = new QHBoxLayout;
    importRow->addWidget(cxlstbxGroup2, 1);
    importRow->addLayout(importButtons);
    auto* importLayout = new QVBoxLayout(import);
    importLayout->addWidget(lblSelect);
    importLayout->addLayout(importRow, 1);

    // Index 0 is the record page, 1 the table page and 2 the import page.
    pgctrlContacts->addWidget(record);
    pgctrlContacts->addWidget(table);
    pgctrlContacts->addWidget(import);

    // Two tabs for the first two pages only; the import page has no tab, and while it shows, the
    // tab bar keeps its last value.
    tbPages = new QTabBar(this);
    tbPages->setObjectName(u"tbPages"_s);
    tbPages->setShape(QTabBar::RoundedSouth);
    tbPages->addTab(QString());
    tbPages->addTab(QString());
    tbPages->setDrawBase(false);

    stsbrContacts = new QStatusBar(this);
    stsbrContacts->setObjectName(u"stsbrContacts"_s);
    stsbrContacts->setSizeGripEnabled(false);
    lblKeyboard = new QLabel(stsbrContacts);
    lblKeyboard->setObjectName(u"lblKeyboard"_s);
    // Hidden until an import runs; ImportCsvFile shows it and hides it again through a scope
    // guard.
    prgbrImport = new QProgressBar(stsbrContacts);
    prgbrImport->setObjectName(u"prgbrImport"_s);
    prgbrImport->setVisible(false);
    stsbrContacts->addWidget(lblKeyboard);
    stsbrContacts->addWidget(prgbrImport, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 0);
    body->setSpacing(0);
    body->addWidget(pgctrlContacts, 1);
    body->addWidget(tbPages);
    layout->addLayout(body, 1);
    layout->addWidget(stsbrContacts);

    // Parallel lists: edit i is bound to field i, both in FormCreate (maximum lengths), loadRecord
    // (values) and connectControls (typing). The country box is handled apart, because it stores a
    // code while it shows a country.
    m_boundEdits = { edtTitle, edtForename, edtSurname, edtNumber, edtCustom[0], edtCustom[1], edtCustom[2] };
    m_boundFields = { u"Title"_s, u"Forename"_s, u"Surname"_s, u"Cell"_s, u"Custom1"_s, u"Custom2"_s, u"Custom3"_s };
    // Tab order follows the rows on screen and ends in the group list.
    setTabOrder(edtTitle, edtForename);
    setTabOrder(edtForename, edtSurname);
    setTabOrder(edtSurname, cxdblucbCountry);
    setTabOrder(cxdblucbCountry, edtNumber);
    setTabOrder(edtNumber, edtCustom[0]);
    setTabOrder(edtCustom[0], edtCustom[1]);
    setTabOrder(edtCustom[1], edtCustom[2]);
    setTabOrder(edtCustom[2], cxlstbxGroup);
}

// Runs during FormCreate, before connectControls, so refilling the search choice below reaches no
// handler.
void TfrmContacts::setCaptions()
{
    setWindowTitle(withoutAccelerator(tr("&Contacts")));
    tlbtnAdd->setText(tr("Add"));
    tlbtnDelete->setText(tr("Delete"));
    tlbtnFind->setText(tr("Find"));
    tlbtnImport->setText(tr("Import"));
    tlbtnSave->setText(tr("Save"));
    tlbtnCancel->setText(tr("Cancel"));
    tbPages->setTabText(RecordPage, tr("Record"));
    tbPages->setTabText(TablePage, tr("Table"));
    lblTitle->setText(tr("&Title"));
    lblForename->setText(tr("&Forename"));
    lblSurname->setText(tr("&Surname"));
    lblCountry->setText(tr("Country Code"));
    lblNumber->setText(tr("Cell &Phone Number"));
    lblGroup->setText(tr("&Group"));
    lblSearch->setText(tr("Search &for:"));
    lblSearchWhat->setText(tr("Search &what:"));
    lblSelect->setText(tr("Select which group(s) you would like the imported records to belong to, then push "
                          "[Import CSV] or [Import Outlook] as appropriate, to continue. \r\n\r\nIf you do not "
                          "want to import into any group, de-select all of the group check boxes prior to "
                          "pushing either of the Import buttons."));
    btnSelectAll->setText(tr("Select All"));
    btnDeselectAll->setText(tr("De-select All"));
    btnImportCSV->setText(tr("Import CSV"));
    btnImportOutlook->setText(tr("Import Outlook"));
    btnFirst->setToolTip(tr("First record"));
    btnPrior->setToolTip(tr("Prior record"));
    btnNext->setToolTip(tr("Next record"));
    btnLast->setToolTip(tr("Last record"));
    btnFirst->setAccessibleName(tr("First record"));
    btnPrior->setAccessibleName(tr("Prior record"));
    btnNext->setAccessibleName(tr("Next record"));
    btnLast->setAccessibleName(tr("Last record"));
    DBGrid1->setAccessibleName(tr("Contacts"));
    cxlstbxGroup->setAccessibleName(tr("Group"));
    cxlstbxGroup2->setAccessibleName(tr("Groups of the imported contacts"));
    prgbrImport->setAccessibleName(tr("Import progress"));
    lblKeyboard->setAccessibleName(tr("Keyboard state"));

    // The host may supply its own captions for the three custom fields; without that function,
    // numbered defaults are used. The same captions head the grid columns.
    const std::array<QString, 3> custom = m_host.GetCustomFieldCaptions
        ? m_host.GetCustomFieldCaptions()
        : std::array<QString, 3> { tr("Custom 1"), tr("Custom 2"), tr("Custom 3") };
    for (int i = 0; i < 3; ++i)
        lblCustom[size_t(i)]->setText(custom[size_t(i)]);
    cmbxSearch->clear();
    // The entries follow kSearchFields, so index i selects kSearchFields[i]; index 1 is Surname,
    // the order the contacts open in.
    cmbxSearch->addItems({ tr("Forename"), tr("Surname"), tr("Cell Phone Number"), custom[0], custom[1], custom[2] });
    cmbxSearch->setCurrentIndex(1);
    // Every toolbar button stays readable at the smallest size.
    if (auto* toolBar = findChild<QToolBar*>(u"tlbrContacts"_s))
        setMinimumWidth(std::max(minimumSizeHint().width(), toolBar->sizeHint().width() + 12));
}

void TfrmContacts::FormCreate()
{
    // 1. Captions and the search fields (Surname chosen).
    setCaptions();

    // 2. The groups, in name order, in both check lists.
    m_cdsGroup = std::make_unique<Cursor>(m_dm.cdsGroup()->table());
    // Groups are read in GroupName order, so both check lists show them sorted by name.
    m_cdsGroup->setIndexFieldNames(u"GroupName"_s, true);
    for (m_cdsGroup->first(); !m_cdsGroup->eof(); m_cdsGroup->next()) {
        auto record = std::make_unique<TGroupRecord>();
        record->GroupID = m_cdsGroup->fieldByName(kGroupID).asInteger();
        const QString name = m_cdsGroup->fieldByName(u"GroupName"_s).asString();
        // One TGroupRecord per group is shared by its item in each list, through a raw pointer in
        // Qt::UserRole. m_groupRecords owns the records, and FormClose clears both lists before
        // the records, so no item is left pointing at a freed record.
        for (QListWidget* list : { cxlstbxGroup, cxlstbxGroup2 }) {
            auto* item = new QListWidgetItem(name, list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(record.get())));
        }
        m_groupRecords.push_back(std::move(record));
    }

    // 3. Memberships: the next identity, then the link to the contact.
    const auto membershipTable = m_dm.cdsContactGroup()->table();
    // The next membership ID is read once; the hook below gives each appended membership that
    // number and counts it up, so IDs 1 to 12 stored give 13, then 14.
    m_nextContactGroupId = nextIdentity(membershipTable, kContactGroupID);
    m_memberships = std::make_unique<Cursor>(membershipTable);
    // Indexed by contact then group, which lets findKey({contact, group}) find one membership and
    // setRange({contact}, {contact}) select all of one contact's memberships.
    m_memberships->setIndexFieldNames(kContactID + u";"_s + kGroupID);
    m_memberships->setNewRecordHook([this](Cursor& dataSet) {
        dataSet.fieldByName(kContactGroupID).setAsInteger(m_nextContactGroupId++);
    });

    // 4. Contacts, in Surname order, at the first one.
    const auto contactTable = m_dm.cdsContact()->table();
    // A second cursor on the contact table, sorted by ContactID, used by dropCancelledMemberships
    // to ask whether a contact was saved; imports drop it and rebuild it afterwards.
    m_contactLookup = std::make_unique<Cursor>(contactTable);
    m_contactLookup->setIndexFieldNames(kContactID);
    // While m_opening is set, contactScrolled skips RefreshGroupChecks, since the membership
    // detail cursor does not exist yet.
    m_opening = true;
    m_cdsContact = std::make_unique<Cursor>(contactTable);
    // With stored contact IDs up to 41 this gives 42, and the range below then selects memberships
    // whose ContactID is 42 or more.
    m_nextContactId = nextIdentity(contactTable, kContactID);
    // Memberships of contacts above the highest stored one (a new contact that never got
    // saved, say when the program was stopped) would attach to the next new contact: they go.
    m_memberships->setRange({ m_nextContactId }, { std::numeric_limits<int>::max() });
    if (!m_memberships->isEmpty()) {
        // Deletes inside one bulk update of the data module; the first record is deleted until
        // none is left, because deleting moves the cursor.
        TDM::BulkUpdate bulk(m_dm);
        while (!m_memberships->isEmpty()) {
            m_memberships->first();
            m_memberships->deleteRecord();
        }
    }
    m_memberships->cancelRange();
    m_cdsContact->setIndexFieldNames(searchField(), true);
    // Every appended contact gets its ID and default country through cdsContactNewRecord.
    m_cdsContact->setNewRecordHook([this](Cursor& dataSet) { cdsContactNewRecord(dataSet); });
    m_cdsContact->first();
    m_opening = false;

    // Follows m_cdsContact on ContactID, so its records are always the current contact's
    // memberships; RefreshGroupChecks and deleteCurrentContact read it.
    m_cdsContactGroup = std::make_unique<Cursor>(membershipTable);
    m_cdsContactGroup->setIndexFieldNames(kContactID);
    m_cdsContactGroup->setMasterSource(m_cdsContact.get(), kContactID, kContactID);

    // 5. The record page, the country list, the grid.
    ShowPage(RecordPage);
    m_importGroups.clear();
    m_importIntoGroups = false;
    // Without a country table the box has no list, loadRecord keeps it at no selection, and
    // countryChosen returns without writing.
    if (TCountryCodeSource* countries = m_dm.DSCountryCode()) {
        cxdblucbCountry->setModel(countries);
        cxdblucbCountry->setModelColumn(TCountryCodeSource::CountryColumn);
    }
    const std::array<QString, 3> custom = m_host.GetCustomFieldCaptions
        ? m_host.GetCustomFieldCaptions()
        : std::array<QString, 3> { tr("Custom 1"), tr("Custom 2"), tr("Custom 3") };
    // The grid shows the eight contact columns in import order; Country is shown as the stored
    // code.
    m_gridModel = new DataSetModel(m_cdsContact.get(),
        { { u"Title"_s, tr("Title") }, { u"Forename"_s, tr("Forename") }, { u"Surname"_s, tr("Surname") },
            { kCountry, tr("Country") }, { u"Cell"_s, tr("Cell Phone Number") }, { u"Custom1"_s, custom[0] },
            { u"Custom2"_s, custom[1] }, { u"Custom3"_s, custom[2] } });
    DBGrid1->setModel(m_gridModel);

    // Each edit is limited to its field's defined size; a field the table lacks leaves the edit
    // without a limit.
    for (int i = 0; i < m_boundEdits.size(); ++i) {
        const int index = contactTable->fieldIndex(m_boundFields[i]);
        if (index >= 0)
            m_boundEdits[i]->setMaxLength(contactTable->fieldDefs()[index].size);
    }
    // Room for a number as phones write it ("+44 (0)7700 900 123"); it is
    // stored without its formatting when it is longer than the field.
    edtNumber->setMaxLength(std::max(edtNumber->maxLength(), 32));
    // The first contact, its groups and the button states are shown by hand here, as the cursor
    // signals are not yet connected.
    loadRecord();
    RefreshGroupChecks();
    DSContactStateChange();
    updateKeyboardPanel();
}

void TfrmContacts::connectControls()
{
    // Wraps a member handler so it runs through RunGuarded with this window; the handlers below
    // can throw, for example ENumberError from Save and EImportError from the imports.
    const auto guarded = [this](auto handler) { return [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); }; };
    connect(tlbtnAdd, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnAddClick));
    connect(tlbtnDelete, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnDeleteClick));
    connect(tlbtnFind, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnFindClick));
    connect(tlbtnImport, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnImportClick));
    connect(tlbtnSave, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnSaveClick));
    connect(tlbtnCancel, &QToolButton::clicked, this, guarded(&TfrmContacts::tlbtnCancelClick));
    connect(btnSelectAll, &QPushButton::clicked, this, guarded(&TfrmContacts::btnSelectAllClick));
    connect(btnDeselectAll, &QPushButton::clicked, this, guarded(&TfrmContacts::btnDeselectAllClick));
    connect(btnImportCSV, &QPushButton::clicked, this, guarded(&TfrmContacts::btnImportCSVClick));
    connect(btnImportOutlook, &QPushButton::clicked, this, guarded(&TfrmContacts::btnImportOutlookClick));
    connect(btnFirst, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { m_cdsContact->first(); }); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { m_cdsContact->prior(); }); });
    connect(btnNext, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { m_cdsContact->next(); }); });
    connect(btnLast, &QToolButton::clicked, this, [this] { RunGuarded(this, [this] { m_cdsContact->last(); }); });
    connect(cmbxSearch, &QComboBox::currentIndexChanged, this, guarded(&TfrmContacts::cmbxSearchChange));
    // A click on a tab always shows its page through ShowPage, also when the import page is
    // showing.
    connect(tbPages, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            ShowPage(Page(index));
    });
    // A tab change made otherwise, by keyboard for instance, switches pages only while the import
    // page is not shown; ShowPage blocks the tab bar's signals, so its own changes do not arrive
    // here.
    connect(tbPages, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && pgctrlContacts->currentIndex() != ImportPage)
            pgctrlContacts->setCurrentIndex(index);
    });
    // RefreshGroupChecks sets m_refreshingChecks, so only checks made by the user add or remove
    // memberships.
    connect(cxlstbxGroup, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_refreshingChecks)
            RunGuarded(this, [&] { cxlstbxGroupClickCheck(item); });
    });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { RunGuarded(this, [this] { DBGrid1DblClick(); }); });
    // A row chosen in the grid moves the contact cursor; the comparison with currentRow keeps the
    // cursor from being moved to the row it already holds.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (current.isValid() && m_gridModel && current.row() != m_gridModel->currentRow())
                RunGuarded(this, [&] { m_gridModel->setCurrentRow(current.row()); });
        });
    // The other direction: a cursor move marks and scrolls to its row in the grid.
    connect(m_gridModel, &DataSetModel::currentRowChanged, this, &TfrmContacts::syncGridSelection);

    for (int i = 0; i < m_boundEdits.size(); ++i) {
        const QString field = m_boundFields[i];
        QLineEdit* e = m_boundEdits[i];
        // Every change of the text, typed or given otherwise (a screen reader, an
        // input method), goes to the contact; the editor's own loads do not.
        connect(e, &QLineEdit::textChanged, this, [this, field, e](const QString& text) {
            if (!m_loading)
                RunGuarded(this, [&] {
                    QString value = text;
                    if (e == edtNumber) {
                        // Pasted text follows the key filter too (a "+" only in front).
                        value.clear();
                        bool front = true;
                        for (const QChar c : text) {
                            if ((c.isDigit() && c.unicode() < 128) || (c == u'+' && front) || c.unicode() <= 32)
                                value.append(c);
                            if (c.unicode() > 32)
                                front = false;
                        }
                        // setText raises textChanged again with the filtered text, which passes
                        // the filter unchanged, so the field is set from both calls with the same
                        // value; the cursor position is kept within the shorter text.
                        if (value != text) {
                            const int position = e->cursorPosition();
                            e->setText(value);
                            e->setCursorPosition(std::min<int>(position, int(value.size())));
                        }
                    }
                    fieldEdited(field, value);
                });
        });
    }
    // Leaving the number edit puts the number into the contact's form; Save calls the same method
    // with refuse set, so a number that cannot be stored stops the save.
    connect(edtNumber, &QLineEdit::editingFinished, this, [this] { RunGuarded(this, [this] { edtNumberExit(); }); });
    // Also a country chosen without the list (by a screen reader, or a key on the closed box).
    connect(cxdblucbCountry, &QComboBox::currentIndexChanged, this, [this](int row) {
        if (!m_loading && row >= 0)
            RunGuarded(this, [&] { countryChosen(row); });
    });
    // After a post or cancel the cursor is back in Browse, and the edits are reloaded from what
    // was stored.
    connect(m_cdsContact.get(), &Cursor::stateChanged, this, [this] {
        DSContactStateChange();
        if (m_cdsContact->state() == DataSetState::Browse)
            loadRecord();
    });
    connect(m_cdsContact.get(), &Cursor::scrolled, this, &TfrmContacts::contactScrolled);
    connect(m_cdsContact.get(), &Cursor::dataChanged, this, &TfrmContacts::loadRecord);
}

// Runs its work only on the first show: the columns are sized once the window is visible, since
// sizeGridColumns widens the window only then.
void TfrmContacts::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    sizeGridColumns();
    // Centred on the main window.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        corvane::widgets::centreOnWindow(this, owner);
    if (CurrentPage() == RecordPage)
        edtTitle->setFocus(Qt::OtherFocusReason);
}

// Every way of closing ends here, so an unsaved contact is cancelled first and then the
// memberships given to it are removed.
void TfrmContacts::done(int result)
{
    // A contact being added or changed is discarded, without asking.
    if (m_cdsContact && (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert))
        m_cdsContact->cancel();
    dropCancelledMemberships();
    QDialog::done(result);
}

// Called from the destructor; the group lists are emptied before m_groupRecords, whose records
// their items point to.
void TfrmContacts::FormClose()
{
    if (m_cdsContact && (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert))
        m_cdsContact->cancel();
    dropCancelledMemberships();
    cxlstbxGroup->clear();
    cxlstbxGroup2->clear();
    m_groupRecords.clear();
    m_importGroups.clear();
}

// The index is clamped, so an empty choice (index -1) gives Forename and never reads outside
// kSearchFields; index 1 gives Surname.
QString TfrmContacts::searchField() const
{
    const int index = cmbxSearch->currentIndex();
    return kSearchFields[size_t(std::clamp(index, 0, int(kSearchFields.size()) - 1))];
}

TfrmContacts::Page TfrmContacts::CurrentPage() const
{
    return Page(pgctrlContacts->currentIndex());
}

void TfrmContacts::ShowPage(Page page)
{
    // The Page value is the stack index; the tab is set only for pages that have one, with the tab
    // bar's signals blocked so currentChanged does not act on it.
    pgctrlContacts->setCurrentIndex(page);
    if (page != ImportPage) {
        const QSignalBlocker block(tbPages);
        tbPages->setCurrentIndex(page);
    }
}

// ---- Records -------------------------------------------------------------------------

void TfrmContacts::cdsContactNewRecord(Cursor& dataSet)
{
    // The field indexes and the host's locale country are looked up once, at the first new record
    // while m_contactIdField is negative, and reused for every later contact, which matters during
    // a large import.
    if (m_contactIdField < 0) {
        m_contactIdField = dataSet.fieldIndex(kContactID);
        m_countryField = dataSet.fieldIndex(kCountry);
        m_localeCountry = m_host.GetLocaleCountryCode ? m_host.GetLocaleCountryCode() : QString();
    }
    // A table without a ContactID field makes fieldByName raise, so no contact is appended without
    // an ID.
    if (m_contactIdField < 0)
        dataSet.fieldByName(kContactID); // raises the error that names the field
    // IDs count up from the highest stored one: with m_nextContactId at 42, the new contact gets
    // 42 and the next 43. An ID taken by a cancelled contact is not given again.
    dataSet.field(m_contactIdField).setAsInteger(m_nextContactId++);
    if (m_countryField >= 0)
        dataSet.field(m_countryField).setAsString(m_localeCountry);
}

// Only Browse, Edit and Insert change the buttons; any other state leaves them as they are.
void TfrmContacts::DSContactStateChange()
{
    if (!m_controlsAttached)
        return;
    const DataSetState state = m_cdsContact->state();
    bool browsing;
    if (state == DataSetState::Browse)
        browsing = true;
    else if (state == DataSetState::Edit || state == DataSetState::Insert)
        browsing = false;
    else
        return;
    // Browsing allows adding, deleting, finding and importing; a contact being edited allows only
    // Save and Cancel.
    tlbtnAdd->setEnabled(browsing);
    tlbtnDelete->setEnabled(browsing);
    tlbtnFind->setEnabled(browsing);
    tlbtnImport->setEnabled(browsing);
    tlbtnSave->setEnabled(!browsing);
    tlbtnCancel->setEnabled(!browsing);
    if (browsing) {
        // A return to Browse after a cancel removes the memberships of the cancelled new contact.
        dropCancelledMemberships();
        // A sort left pending by attachControls is applied once the unsaved contact is saved or
        // cancelled, through a queued call so the index is not changed inside the cursor's own
        // notification.
        if (m_sortPending) {
            // Not from inside the cursor's own notification.
            QMetaObject::invokeMethod(this, [this] {
                if (m_sortPending && m_cdsContact->state() == DataSetState::Browse) {
                    m_sortPending = false;
                    RunGuarded(this, [this] { m_cdsContact->setIndexFieldNames(searchField(), true); });
                }
            }, Qt::QueuedConnection);
        }
    }
}

// Each move of the contact cursor reloads the edits and, once opening is over, the group checks of
// the new contact.
void TfrmContacts::contactScrolled()
{
    if (!m_controlsAttached)
        return;
    loadRecord();
    if (!m_opening)
        RefreshGroupChecks();
}

void TfrmContacts::loadRecord()
{
    if (!m_controlsAttached || !m_cdsContact)
        return;
    // The scope guard clears m_loading also when a read throws, so later typing still reaches the
    // cursor.
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    // An empty table shows empty edits, except while a new contact is being added into it.
    const bool hasRecord = m_cdsContact->isActive()
        && (!m_cdsContact->isEmpty() || m_cdsContact->state() == DataSetState::Insert);
    for (int i = 0; i < m_boundEdits.size(); ++i) {
        const corvane::dataset::Field field = m_cdsContact->findField(m_boundFields[i]);
        const QString text = hasRecord && field.isValid() ? field.asString() : QString();
        // Only changed texts are set, so the caret of an edit being typed in is left where it is.
        if (m_boundEdits[i]->text() != text)
            m_boundEdits[i]->setText(text);
    }
    const corvane::dataset::Field country = m_cdsContact->findField(kCountry);
    const QString code = hasRecord && country.isValid() ? country.asString() : QString();
    auto* countries = qobject_cast<TCountryCodeSource*>(cxdblucbCountry->model());
    // The stored code is turned into the row of that country; an empty code, or no country table,
    // gives -1 and an empty box.
    const int row = countries && !code.isEmpty() ? countries->RowOfCode(code) : -1;
    if (cxdblucbCountry->currentIndex() != row) {
        const QSignalBlocker block(cxdblucbCountry);
        cxdblucbCountry->setCurrentIndex(row);
    }
}

void TfrmContacts::fieldEdited(const QString& fieldName, const QString& text)
{
    // Writes one edit's text into the current contact's field, as typed.
    corvane::dataset::Field field = m_cdsContact->fieldByName(fieldName);
    // A number longer than the field goes in without its formatting, not cut.
    if (fieldName == u"Cell"_s && field.size() > 0 && text.size() > field.size())
        field.setAsString(WithoutNumberFormatting(text));
    else
        field.setAsString(text);
}

void TfrmContacts::countryChosen(int row)
{
    // Stores the code of the chosen country, not its name; without a country table nothing is
    // written.
    auto* countries = qobject_cast<TCountryCodeSource*>(cxdblucbCountry->model());
    if (!countries)
        return;
    m_cdsContact->fieldByName(kCountry).setAsString(countries->CodeOfRow(row));
}

void TfrmContacts::RefreshGroupChecks()
{
    // Checks in the group list exactly the groups the current contact belongs to, read from the
    // rows of the membership detail cursor.
    if (!m_controlsAttached || !m_cdsContactGroup)
        return;
    // m_refreshingChecks, reset by the scope guard also on error, keeps the itemChanged handler
    // from treating these checks as the user's.
    m_refreshingChecks = true;
    const auto done = qScopeGuard([this] { m_refreshingChecks = false; });
    QSet<int> groups;
    for (int row = 0; row < m_cdsContactGroup->recordCount(); ++row)
        groups.insert(m_cdsContactGroup->valueAt(row, m_cdsContactGroup->fieldIndex(kGroupID)).toInt());
    for (int i = 0; i < cxlstbxGroup->count(); ++i) {
        QListWidgetItem* item = cxlstbxGroup->item(i);
        const auto* record = static_cast<const TGroupRecord*>(item->data(Qt::UserRole).value<void*>());
        // An item without a group record, or a group the contact is not in, is unchecked.
        const Qt::CheckState wanted = record && groups.contains(record->GroupID) ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != wanted)
            item->setCheckState(wanted);
    }
}

// Adds and posts one membership row; its ContactGroupID comes from the new-record hook set in
// FormCreate.
void TfrmContacts::appendMembership(int contactId, int groupId)
{
    m_memberships->append();
    m_memberships->fieldByName(kContactID).setAsInteger(contactId);
    m_memberships->fieldByName(kGroupID).setAsInteger(groupId);
    m_memberships->post();
}

// Adds a membership when a group is checked and removes it when unchecked; a list item without a
// group record, or no contact to attach it to, is unchecked again with signals blocked.
void TfrmContacts::cxlstbxGroupClickCheck(QListWidgetItem* item)
{
    const auto* record = static_cast<const TGroupRecord*>(item->data(Qt::UserRole).value<void*>());
    const DataSetState state = m_cdsContact->state();
    const bool hasContact = state == DataSetState::Insert || !m_cdsContact->isEmpty();
    if (!record || !hasContact) {
        const QSignalBlocker block(cxlstbxGroup);
        item->setCheckState(Qt::Unchecked);
        return;
    }
    // A contact still being added already has its ID from cdsContactNewRecord, so its memberships
    // can be stored before the contact is posted.
    const int contactId = m_cdsContact->fieldByName(kContactID).asInteger();
    if (item->checkState() == Qt::Checked) {
        appendMembership(contactId, record->GroupID);
        // Only the latest such contact is remembered, so that a cancel can take its memberships
        // away again.
        if (state == DataSetState::Insert)
            m_unsavedMemberContact = contactId;
    } else if (m_memberships->findKey({ contactId, record->GroupID })) {
        m_memberships->deleteRecord();
    }
}

void TfrmContacts::dropCancelledMemberships()
{
    // Memberships given to a new contact that was then cancelled go with it.
    if (m_unsavedMemberContact == 0 || !m_memberships || !m_contactLookup)
        return;
    // Nothing is removed while the contact is still being added; the check waits until it is saved
    // or cancelled.
    if (m_cdsContact && m_cdsContact->state() == DataSetState::Insert)
        return;
    const int contactId = m_unsavedMemberContact;
    m_unsavedMemberContact = 0;
    // A contact found by ID in the lookup cursor was posted, and its memberships stay.
    if (m_contactLookup->findKey({ contactId }))
        return; // it was saved
    // All memberships of the cancelled contact are selected by range and deleted from the first,
    // because each delete moves the cursor.
    m_memberships->setRange({ contactId }, { contactId });
    while (!m_memberships->isEmpty()) {
        m_memberships->first();
        m_memberships->deleteRecord();
    }
    m_memberships->cancelRange();
}

// Cancels an edit in progress, then deletes the contact's memberships through the detail cursor
// before the contact itself, so none are left pointing at a contact that is gone.
void TfrmContacts::deleteCurrentContact()
{
    if (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert)
        m_cdsContact->cancel();
    while (!m_cdsContact->isEmpty() && !m_cdsContactGroup->isEmpty()) {
        m_cdsContactGroup->first();
        m_cdsContactGroup->deleteRecord();
    }
    m_cdsContact->deleteRecord();
}

// ---- Toolbar -------------------------------------------------------------------------

void TfrmContacts::tlbtnAddClick()
{
    // Adding always happens on the record page; the append runs the new-record hook, which gives
    // the contact its ID and the locale country.
    ShowPage(RecordPage);
    m_cdsContact->append();
    loadRecord();
    RefreshGroupChecks();
    edtTitle->setFocus(Qt::OtherFocusReason);
}

void TfrmContacts::tlbtnDeleteClick()
{
    // Deletes at once, without the question the grid's Ctrl+Delete asks.
    deleteCurrentContact();
}

void TfrmContacts::tlbtnFindClick()
{
    ShowPage(TablePage);
    edtSearch->setFocus(Qt::OtherFocusReason);
}

void TfrmContacts::tlbtnImportClick()
{
    ShowPage(ImportPage);
    cxlstbxGroup2->setFocus(Qt::OtherFocusReason);
}

void TfrmContacts::tlbtnSaveClick()
{
    // The number is checked with refuse set before posting, so a number that cannot be stored
    // throws and the contact stays open for correction.
    edtNumberExit(true);
    m_cdsContact->post();
}

void TfrmContacts::edtNumberExit(bool refuse)
{
    // Puts the number of a contact being edited into the form it is stored in; outside Edit and
    // Insert, or without a Cell or Country field, it does nothing.
    if (!m_cdsContact || (m_cdsContact->state() != DataSetState::Edit && m_cdsContact->state() != DataSetState::Insert))
        return;
    corvane::dataset::Field cell = m_cdsContact->findField(u"Cell"_s);
    corvane::dataset::Field country = m_cdsContact->findField(kCountry);
    if (!cell.isValid() || !country.isValid())
        return;
    // The edit holds the number as typed; the field may hold it shortened.
    const QString written = edtNumber->text();
    // The room is the field's size, or the written length when the field sets no size, so a number
    // never seems too long for a field without a limit.
    const int room = cell.size() > 0 ? cell.size() : int(written.size());
    if (!IsInternationalNumber(written)) {
        // A national number: with a room of 15, one written in 14 characters stays as typed; one
        // of 19 characters is replaced by what WithoutNumberFormatting leaves of it when that
        // fits, and is refused (on Save) or left as is (on leaving the edit) when it does not.
        if (written.size() <= room)
            return; // stored as entered
        const QString digits = WithoutNumberFormatting(written);
        if (digits.size() > room) {
            if (refuse) {
                edtNumber->setFocus(Qt::OtherFocusReason);
                throw ENumberError(tr("The number \"%1\" is longer than a phone number can be.").arg(written));
            }
            return;
        }
        cell.setAsString(digits);
        loadRecord();
        return;
    }
    // An international number is parsed with the rules of the country table, taking the contact's
    // current country into account; a valid result sets both Country and Cell from the number.
    const TPhoneNumber parsed = TPhoneNumberRules::OfTable(m_dm.DSCountryCode()).Parse(written, country.asString());
    if (!parsed.isValid()) {
        if (refuse) {
            edtNumber->setFocus(Qt::OtherFocusReason);
            throw ENumberError(parsed.ErrorText());
        }
        return;
    }
    country.setAsString(parsed.Country);
    cell.setAsString(parsed.Cell);
    loadRecord();
}

void TfrmContacts::tlbtnCancelClick()
{
    // Discards the edit or the new contact, then its memberships, and shows the stored record and
    // groups again.
    m_cdsContact->cancel();
    dropCancelledMemberships();
    loadRecord();
    RefreshGroupChecks();
}

// ---- Table page ----------------------------------------------------------------------

void TfrmContacts::cmbxSearchChange()
{
    if (!m_cdsContact)
        return;
    // Choosing another search field sorts the contacts by it, for example "Cell Phone Number"
    // sorts by Cell; a choice that names the current index does nothing.
    const QString field = searchField();
    if (m_cdsContact->indexFieldNames().compare(field, Qt::CaseInsensitive) == 0)
        return;
    // An edit in progress is posted before the order changes; a post the cursor refuses throws and
    // leaves the order as it was.
    if (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert)
        m_cdsContact->post();
    m_cdsContact->setIndexFieldNames(field, true);
}

void TfrmContacts::edtSearchKeyUp()
{
    // Runs on every key release in the search box: a pending edit is posted, an empty text goes to
    // the first contact, and any other text to the nearest match in the field the contacts are
    // sorted by.
    if (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert)
        m_cdsContact->post();
    const QString text = edtSearch->text();
    if (text.isEmpty())
        m_cdsContact->first();
    else
        m_cdsContact->findNearest({ text });
}

void TfrmContacts::DBGrid1DblClick()
{
    // A double click or Return in the grid opens the chosen contact on the record page.
    ShowPage(RecordPage);
    edtTitle->setFocus(Qt::OtherFocusReason);
}

void TfrmContacts::sizeGridColumns()
{
    // Only while the grid shows the contacts' model; imports detach it and call this again on
    // reattaching.
    if (!m_gridModel || DBGrid1->model() != m_gridModel)
        return;
    // In the fonts of the skin in force.
    ensurePolished();
    QHeaderView* headings = DBGrid1->horizontalHeader();
    const QFontMetrics metrics = DBGrid1->fontMetrics();
    // The margin is the style's focus-frame margin plus one on each side and one more pixel, added
    // to the width of a sample text.
    const int margins = 2 * (DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1) + 1;
    // Title and Country hold a few characters: as wide as their heading or a
    // long title; the names keep the usual width; every heading whole.
    const std::array<QString, 5> longest
        = { u"Prof."_s, QString(), QString(), u"99999"_s, u"0770090012345678"_s };
    for (int column = 0; column < headings->count(); ++column) {
        int width = headings->sectionSizeHint(column);
        if (column < int(longest.size()) && !longest[size_t(column)].isEmpty())
            width = std::max(width, metrics.horizontalAdvance(longest[size_t(column)]) + margins);
        else
            width = std::max(width, headings->defaultSectionSize());
        headings->resizeSection(column, width);
    }
    // Wide enough to show the columns up to the cell phone number.
    constexpr int kCellColumn = 4;
    // The window is widened only once it is visible and only when the grid has a Cell column;
    // showEvent calls this after the show.
    if (headings->count() <= kCellColumn || !isVisible())
        return;
    // The grid needs its row header, the columns up to the right edge of Cell, both frame sides
    // and a vertical scroll bar; around is what lies outside the page stack plus the table page's
    // side margins.
    const int columns = headings->sectionPosition(kCellColumn) + headings->sectionSize(kCellColumn);
    const int grid = DBGrid1->verticalHeader()->sizeHint().width() + columns + 2 * DBGrid1->frameWidth()
        + DBGrid1->verticalScrollBar()->sizeHint().width();
    const int around = width() - pgctrlContacts->width()
        + (pgctrlContacts->widget(TablePage)->layout()
                ? pgctrlContacts->widget(TablePage)->layout()->contentsMargins().left()
                    + pgctrlContacts->widget(TablePage)->layout()->contentsMargins().right()
                : 0);
    // The window only grows here; a wider window is left as it is.
    if (width() < grid + around)
        resize(grid + around, height());
}

void TfrmContacts::syncGridSelection(int row)
{
    // Row -1, a cursor with no current record, leaves the grid's selection alone.
    if (row < 0)
        return;
    QItemSelectionModel* selection = DBGrid1->selectionModel();
    const QModelIndex index = m_gridModel->index(row, 0);
    if (selection->currentIndex().row() != row) {
        // Selection signals are blocked, so the grid's row handler does not move the cursor back;
        // the viewport is repainted by hand because the blocked model sends no change.
        const QSignalBlocker block(selection);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        DBGrid1->viewport()->update();
    }
    // Scrolls on every move, also when the row was already current.
    DBGrid1->scrollTo(index);
}

void TfrmContacts::DBGrid1DeleteSelected()
{
    // Ctrl+Delete on the grid while a new contact is being added asks once and then cancels that
    // contact through tlbtnCancelClick, with its memberships.
    if (m_cdsContact->state() == DataSetState::Insert) {
        // The current record is the unsaved new contact, whatever row the grid
        // still marks: it is the only one this key may take.
        const auto answer = corvane::ui::MessageBox::question(this,
            QCoreApplication::translate("TfrmMain", "Corvane SMS"), tr("Delete record?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer == QMessageBox::Ok)
            tlbtnCancelClick();
        return;
    }
    if (m_cdsContact->isEmpty())
        return;
    QList<int> rows;
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        rows.append(index.row());
    // Two or more selected rows ask about all of them; one row, or none, asks about the current
    // contact only.
    const bool many = rows.size() > 1;
    const auto answer = corvane::ui::MessageBox::question(this, QCoreApplication::translate("TfrmMain", "Corvane SMS"),
        many ? tr("Delete all selected records?") : tr("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel,
        QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    if (!many) {
        deleteCurrentContact();
        return;
    }
    // Marks first: deleting moves the rows.
    QList<corvane::dataset::Bookmark> marks;
    // Rows are taken in ascending order and turned into bookmarks first: rows 5, 2 and 9 become
    // record numbers 3, 6 and 10, which setRecNo counts from 1.
    std::sort(rows.begin(), rows.end());
    for (const int row : std::as_const(rows)) {
        m_cdsContact->setRecNo(row + 1);
        marks.append(m_cdsContact->bookmark());
    }
    corvane::dataset::Cursor* contacts = m_cdsContact.get();
    // All deletions go into one bulk update; a bookmark that cannot be reached is skipped.
    TDM::BulkUpdate bulk(m_dm);
    for (const corvane::dataset::Bookmark& mark : std::as_const(marks)) {
        if (contacts->gotoBookmark(mark))
            deleteCurrentContact();
    }
}

bool TfrmContacts::eventFilter(QObject* watched, QEvent* event)
{
    // Every key pressed or released in a watched control updates the keyboard panel.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        updateKeyboardPanel();
    if (watched == edtNumber && event->type() == QEvent::KeyPress) {
        // Digits, control keys and the "+" of an international number only.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys with Ctrl or Alt pass, so shortcuts such as pasting still work; pasted text is
        // filtered in the textChanged handler instead.
        if (!text.isEmpty() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            for (const QChar c : text) {
                // The "+" only in front of the number, once.
                const bool plus = c == u'+' && edtNumber->cursorPosition() == 0 && !edtNumber->text().contains(u'+');
                const bool digit = (c >= u'0' && c <= u'9') || plus;
                // Returning true swallows the key: any character above code 32 that is neither an
                // ASCII digit nor an allowed "+"; spaces and control characters pass.
                if (!digit && c.unicode() > 32)
                    return true;
            }
        }
    }
    if (watched == edtSearch && event->type() == QEvent::KeyRelease) {
        // The search runs on key release, when the edit already holds the new text.
        RunGuarded(this, [this] { edtSearchKeyUp(); });
    }
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The event is consumed, so the grid does not also handle Ctrl+Delete or Return itself.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            RunGuarded(this, [this] { DBGrid1DeleteSelected(); });
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RunGuarded(this, [this] { DBGrid1DblClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmContacts::keyPressEvent(QKeyEvent* event)
{
    // Escape does not close the editor (a contact being typed would go with
    // it); the close box and the window's own commands do.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting the key stops QDialog from rejecting the window on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmContacts::updateKeyboardPanel()
{
    // Lock-key states are not readable through the toolkit; the panel shows the
    // typing mode of the edits, which always insert.
    lblKeyboard->setText(tr("INS"));
}

// ---- Import page ---------------------------------------------------------------------

void TfrmContacts::btnSelectAllClick()
{
    // Only the import list is checked; it has no itemChanged handler, and its checks are read when
    // an import starts, by rebuildImportGroups.
    for (int i = 0; i < cxlstbxGroup2->count(); ++i)
        cxlstbxGroup2->item(i)->setCheckState(Qt::Checked);
}

void TfrmContacts::btnDeselectAllClick()
{
    for (int i = 0; i < cxlstbxGroup2->count(); ++i)
        cxlstbxGroup2->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmContacts::rebuildImportGroups()
{
    // Collects the group IDs checked on the import page, in list order; with none checked,
    // imported contacts join no group.
    m_importGroups.clear();
    for (int i = 0; i < cxlstbxGroup2->count(); ++i) {
        QListWidgetItem* item = cxlstbxGroup2->item(i);
        if (item->checkState() != Qt::Checked)
            continue;
        if (const auto* record = static_cast<const TGroupRecord*>(item->data(Qt::UserRole).value<void*>()))
            m_importGroups.append(record->GroupID);
    }
    m_importIntoGroups = !m_importGroups.isEmpty();
}

void TfrmContacts::addImportMemberships(int contactId)
{
    // Adds one membership per group chosen for the import to a contact already posted.
    if (!m_importIntoGroups)
        return;
    for (const int groupId : std::as_const(m_importGroups))
        appendMembership(contactId, groupId);
}

void TfrmContacts::detachControls()
{
    // With m_controlsAttached false, loadRecord, RefreshGroupChecks, DSContactStateChange and
    // contactScrolled return at once for every appended record.
    m_controlsAttached = false;
    pgctrlContacts->setUpdatesEnabled(false);
    // The grid and the membership detail cursor are unlinked, and the contact cursor loses its
    // index, so records are appended in table order without resorting.
    DBGrid1->setModel(nullptr);
    m_cdsContactGroup->clearMasterSource();
    m_cdsContact->setIndexFieldNames(QString());
    // No index kept up to date per record while the import runs, and no
    // cursor that follows each record without use: the lookup comes back after.
    m_contactLookup.reset();
    m_cdsContact->disableControls();
}

// Undoes detachControls in reverse and shows the result of the import.
void TfrmContacts::attachControls()
{
    // Runs on the way out of an import, also after an error: it raises nothing.
    try {
        m_cdsContact->enableControls();
        m_contactLookup = std::make_unique<Cursor>(m_cdsContact->table());
        m_contactLookup->setIndexFieldNames(kContactID);
        // A contact left unsaved by a failed import keeps the record order until
        // it is saved or cancelled; the sort order comes back then.
        if (m_cdsContact->state() == DataSetState::Browse)
            m_cdsContact->setIndexFieldNames(searchField(), true);
        else
            m_sortPending = true;
        m_cdsContactGroup->setMasterSource(m_cdsContact.get(), kContactID, kContactID);
        // setModel gives the grid a new selection model, so the row handler connected in
        // connectControls belongs to the old one and is connected again below.
        DBGrid1->setModel(m_gridModel);
        sizeGridColumns();
        connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && m_gridModel && current.row() != m_gridModel->currentRow())
                    RunGuarded(this, [&] { m_gridModel->setCurrentRow(current.row()); });
            });
        m_controlsAttached = true;
        pgctrlContacts->setUpdatesEnabled(true);
        loadRecord();
        RefreshGroupChecks();
        DSContactStateChange();
    } catch (const std::exception& e) {
        // After an error the controls are still marked attached and repainting resumes, so the
        // window stays usable; the error is shown in an error box instead of leaving this method.
        m_controlsAttached = true;
        pgctrlContacts->setUpdatesEnabled(true);
        ShowErrorBox(this, QString::fromUtf8(e.what()));
    }
}

void TfrmContacts::btnImportCSVClick()
{
    // The groups are read before the file dialog; a cancelled dialog gives an empty name and
    // imports nothing, and the record page is shown in either case.
    rebuildImportGroups();
    const QString fileName = corvane::ui::FileDialog::getOpenFileName(this, tr("Import CSV"), ImportFolder(),
        corvane::ui::FileDialog::filterFromWindows(QString::fromLatin1(kFileFilter)));
    if (!fileName.isEmpty())
        ImportCsvFile(fileName);
    ShowPage(RecordPage);
}

void TfrmContacts::ImportCsvFile(const QString& fileName)
{
    // An edit in progress is posted before anything is detached; if the post is refused it throws
    // and the import does not start.
    if (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert)
        m_cdsContact->post();
    // 1. Controls detached, no order, no repainting; the data module writes once at the end.
    TDM::BulkUpdate bulk(m_dm);
    detachControls();
    const auto reattach = qScopeGuard([this] { attachControls(); });

    // 3. The line count is the progress bar's maximum.
    const int lines = CountFileLines(fileName);
    m_cdsContact->table()->reserveRecords(lines);
    // At least 1, so a file with no lines still gives the bar a valid range.
    prgbrImport->setRange(0, std::max(lines, 1));
    prgbrImport->setValue(0);
    prgbrImport->setVisible(true);
    prgbrImport->repaint();
    const auto hideProgress = qScopeGuard([this] { prgbrImport->setVisible(false); });

    // 4. One contact per line.
    TTextLineReader reader(fileName);
    QElapsedTimer shown;
    shown.start();
    QString line;
    QStringList fields;
    // For each import column, its field index in the contact table, or -1 when the table lacks it;
    // targets holds the matching field for direct writes.
    std::array<int, 8> columns {};
    std::array<corvane::dataset::Field, 8> targets {}; // invalid for a column the table lacks
    for (size_t i = 0; i < kImportFields.size(); ++i) {
        columns[i] = m_cdsContact->fieldIndex(kImportFields[i]);
        if (columns[i] >= 0)
            targets[i] = m_cdsContact->field(columns[i]);
    }
    // The positions of Country and Cell in kImportFields.
    constexpr size_t countryColumn = 3;
    constexpr size_t cellColumn = 4;
    const TPhoneNumberRules numbers = TPhoneNumberRules::OfTable(m_dm.DSCountryCode());
    QStringList refused; // "Line n: why", for the lines not imported
    std::optional<QChar> separator;
    // The separator is taken from the first line read; a "sep=" line only names it, but it still
    // counts in reader.lineNumber(), so later line numbers match the file.
    while (reader.readLine(line)) {
        if (!separator) {
            separator = CsvSeparatorOf(line);
            if (IsCsvSeparatorLine(line))
                continue; // "sep=;": names the separator, holds no contact
        }
        fields.clear();
        ParseCsvLine(line, fields, *separator);
        // The append runs the new-record hook, so the contact already has its ID and the locale
        // country before the line's fields are written.
        m_cdsContact->append();
        // Fields 1 to n-1 of a line; the last one is not used.
        std::optional<QString> cell;
        std::optional<QString> countryText;
        // A line "Mr,Ann,Lee,44,07700900123,a,b,c," has 9 fields: fields 0 to 7 fill the eight
        // columns and the ninth is dropped. A line of 8 fields leaves Custom3 empty, and one of 10
        // reaches index 8 and stops the import.
        for (qsizetype f = 0; f + 1 < fields.size(); ++f) {
            if (f >= qsizetype(columns.size())) {
                // The exception leaves the current contact unposted; attachControls then keeps the
                // record order until it is saved or cancelled, and the contacts already posted
                // remain.
                throw EImportError(tr("Line %1 of %2 has more than nine fields: a contact has no field for the "
                                      "ninth value. The contacts before it were imported.")
                                       .arg(reader.lineNumber())
                                       .arg(QDir::toNativeSeparators(fileName)));
            }
            if (columns[size_t(f)] < 0)
                continue;
            if (size_t(f) == cellColumn) {
                // The number is held back until the country is known, because parsing it may
                // change the country.
                cell = fields[f]; // stored once it is parsed, below
            } else if (size_t(f) == countryColumn) {
                // The country is stored at once in its plain form, such as "44" for "+44"; a
                // number written with its own country code replaces it below.
                countryText = importedCountryCode(fields[f]);
                targets[size_t(f)].setAsString(*countryText);
            } else
                targets[size_t(f)].setAsString(fields[f]);
        }
        // The number in the contact's form: digits only, and one written with
        // its own country code split into Country and Cell. One that does not
        // fit is reported, never cut.
        QString problem;
        // The country that applies: the line's own when it has that column, else the value already
        // in the field (the locale country from the hook), else none.
        const QString country = countryText ? *countryText
            : columns[countryColumn] >= 0      ? targets[countryColumn].asString()
                                               : QString();
        // A country longer than 6 characters or containing anything but digits refuses the line,
        // as "UK" would; the message quotes the column as written.
        if (!country.isEmpty() && (country.size() > 6 || !isDigits(country)))
            problem = tr("\"%1\" is not a country dialling code.").arg(fields.value(qsizetype(countryColumn)).trimmed());
        // A line without a number, or with only blanks, is imported with the Cell field left
        // empty.
        if (problem.isEmpty() && cell && !cell->trimmed().isEmpty()) {
            const TPhoneNumber parsed = numbers.Parse(*cell, country);
            if (parsed.isValid()) {
                // An international number gives the contact the country it names, if the table has
                // a Country field.
                if (parsed.International && columns[countryColumn] >= 0)
                    targets[countryColumn].setAsString(parsed.Country);
                targets[cellColumn].setAsString(parsed.Cell);
            } else if (parsed.Problem != TPhoneNumber::pnEmpty || parsed.International) {
                problem = parsed.ErrorText();
            }
        }
        if (problem.isEmpty()) {
            try {
                // A post the table refuses is caught, so one bad line is reported and the import
                // goes on with the next.
                m_cdsContact->post();
            } catch (const corvane::dataset::DataSetError& e) {
                // A contact the table refuses (a field it requires left empty,
                // say) is named with the others; the lines around it go in.
                problem = e.message();
            }
        }
        if (!problem.isEmpty()) {
            m_cdsContact->cancel();
            refused.append(tr("Line %1: %2").arg(reader.lineNumber()).arg(problem));
        } else if (m_importIntoGroups) {
            // m_contactIdField was set by the hook at the first append, so it is valid here.
            addImportMemberships(m_cdsContact->field(m_contactIdField).asInteger());
        }
        // The clock is read every 64 lines: often enough for a smooth bar.
        if ((reader.lineNumber() % 64 == 0 && shown.elapsed() >= 40) || reader.lineNumber() == lines) {
            prgbrImport->setValue(std::min(reader.lineNumber(), prgbrImport->maximum()));
            prgbrImport->repaint();
            shown.restart();
        }
    }
    // The bar is filled even when fewer lines were read than counted, before the list of refused
    // lines is shown.
    prgbrImport->setValue(prgbrImport->maximum());
    if (!refused.isEmpty())
        showRefusedImports(this, refused);
}

void TfrmContacts::btnImportOutlookClick()
{
    rebuildImportGroups();
    // The record page is shown on every way out, also after an error or a cancelled dialog.
    const auto toRecord = qScopeGuard([this] { ShowPage(RecordPage); });
    // The source: a setting; by default the mail program's book when there is one, else a vCard file.
    const QString source
        = m_host.Settings ? m_host.Settings->ReadSetting(u"Options"_s, u"AddressBookImport"_s).trimmed() : QString();
    const QString home = ImportFolder();
    QString book;
    // "vCard" always asks for a vCard file; "Thunderbird" requires a book and throws without one;
    // any other setting, empty included, uses a book when one is found and otherwise asks for a
    // vCard file.
    if (source.compare(u"vCard"_s, Qt::CaseInsensitive) != 0) {
        book = FindThunderbirdAddressBook(home);
        if (book.isEmpty() && source.compare(u"Thunderbird"_s, Qt::CaseInsensitive) == 0)
            throw EImportError(tr("No Thunderbird address book was found."));
    }
    QList<TImportedContact> contacts;
    if (!book.isEmpty()) {
        const corvane::widgets::WaitCursor busy;
        contacts = ReadThunderbirdAddressBook(book);
    } else {
        const QString fileName = corvane::ui::FileDialog::getOpenFileName(this, tr("Import Outlook"), ImportFolder(),
            corvane::ui::FileDialog::filterFromWindows(tr("vCard files (*.vcf)|*.VCF;|Any files (*.*)|*.*;")));
        if (fileName.isEmpty())
            return;
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EImportError(tr("Cannot open the file %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
        const corvane::widgets::WaitCursor busy;
        const QByteArray data = file.readAll();
        // readAll reports failure through the file's error state, so it is checked after the read.
        if (file.error() != QFileDevice::NoError)
            throw EImportError(tr("Cannot read the file %1: %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
        contacts = ReadVCards(data);
    }
    // Both sources give a list of contacts that goes through the same import.
    ImportContacts(contacts);
}

void TfrmContacts::ImportContacts(const QList<TImportedContact>& contacts)
{
    // An edit in progress is posted first; a post that is refused throws before anything is
    // imported.
    if (m_cdsContact->state() == DataSetState::Edit || m_cdsContact->state() == DataSetState::Insert)
        m_cdsContact->post();
    int count = 0;
    QStringList refused; // "name: why", for the contacts not imported
    {
        // The wait cursor and the bulk update end at the close of this block, before any message
        // box is shown.
        const corvane::widgets::WaitCursor busy;
        TDM::BulkUpdate bulk(m_dm);
        const TPhoneNumberRules numbers = TPhoneNumberRules::OfTable(m_dm.DSCountryCode());
        for (const TImportedContact& contact : contacts) {
            // A contact without a cell number is skipped: neither counted nor listed as refused.
            if (contact.cell.isEmpty())
                continue;
            m_cdsContact->append();
            // The number in the contact's form; one written with its own
            // country code gives the contact that country.
            const TPhoneNumber parsed
                = numbers.Parse(contact.cell, m_cdsContact->fieldByName(kCountry).asString());
            if (!parsed.isValid()) {
                m_cdsContact->cancel();
                // Refused contacts are named "Ann Lee: " followed by the reason, or by the reason
                // alone when they have no name.
                const QString name = QString(contact.forename + u' ' + contact.surname).trimmed();
                refused.append(name.isEmpty() ? parsed.ErrorText() : tr("%1: %2").arg(name, parsed.ErrorText()));
                continue;
            }
            m_cdsContact->fieldByName(u"Forename"_s).setAsString(contact.forename);
            m_cdsContact->fieldByName(u"Surname"_s).setAsString(contact.surname);
            m_cdsContact->fieldByName(kCountry).setAsString(parsed.Country);
            m_cdsContact->fieldByName(u"Cell"_s).setAsString(parsed.Cell);
            m_cdsContact->post();
            ++count;
            // Only a posted contact is counted and added to the chosen groups.
            addImportMemberships(m_cdsContact->fieldByName(kContactID).asInteger());
        }
    }
    // The count covers posted contacts only; refused ones are listed after the total.
    if (count == 0) {
        corvane::ui::MessageBox::warning(this, QCoreApplication::translate("TfrmMain", "Warning"),
            tr("No records imported"), QMessageBox::Ok, QMessageBox::Ok);
    } else {
        corvane::ui::MessageBox::information(this, QCoreApplication::translate("TfrmMain", "Information"),
            tr("%1 records imported").arg(count), QMessageBox::Ok, QMessageBox::Ok);
    }
    if (!refused.isEmpty())
        showRefusedImports(this, refused);
}

QString TfrmContacts::ImportFolder() const
{
    // The host's home folder when it gives one, else the user's home directory; both file dialogs
    // and the Thunderbird search start there.
    return m_host.HomeFolder.isEmpty() ? QDir::homePath() : m_host.HomeFolder;
}
