/*
 * Runs the modal window that keeps the list of groups: it builds the toolbar and grid, then opens
 * its own cursors onto the data module's group and membership tables, with the membership cursor
 * linked to the current group. A DataSetModel shows the group cursor's names in the grid, and two
 * signal paths keep the grid's current row and the cursor's current record in step. Button clicks
 * and grid keys run through RunGuarded. Adding, deleting and importing need the group cursor in
 * browse state, and the state-change handler switches the buttons between browsing and editing.
 */
#include "client/addressbook/TfrmGroups.h"

#include "client/addressbook/CsvImport.h"
#include "client/widgets/ErrorBox.h"
#include "client/widgets/WindowPlacement.h"
#include "client/store/CVSMSDM.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowLook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QAbstractItemDelegate>
#include <QInputDialog>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::DataSetModel;
using corvane::dataset::DataSetState;

namespace {

const QString kGroupID = u"GroupID"_s;
const QString kGroupName = u"GroupName"_s;
// A filter string in Windows form, turned into the dialog's own form by filterFromWindows at the
// import.
const char* kFileFilter = "CSV files (*.csv)|*.CSV;|Text files (*.txt)|*.TXT;|Any files (*.*)|*.*;";

QToolButton* toolButton(QToolBar* bar, const QString& name)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(button);
    return button;
}

// True while the cursor holds an unposted edit or insert.
bool editing(const Cursor& cursor)
{
    return cursor.state() == DataSetState::Edit || cursor.state() == DataSetState::Insert;
}

// The in-place editor of a name: every change goes to the group at once, so the
// group is being edited (Save and Cancel on) from the first key typed.
class GroupNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(100);
            // createEditor is const, but the connection needs a non-const receiver to emit
            // commitData from.
            auto* self = const_cast<GroupNameDelegate*>(this);
            QObject::connect(line, &QLineEdit::textEdited, self, [self, line] { Q_EMIT self->commitData(line); });
        }
        return editor;
    }
};

} // namespace

// The controls must exist before FormCreate, which binds the model to the grid and wires the
// buttons.
TfrmGroups::TfrmGroups(TDM& dm, QWidget* owner)
    : QDialog(owner)
    , m_dm(dm)
{
    setObjectName(u"frmGroups"_s);
    setProperty("helpContext", HelpContext);
    // A title bar with a close button and no maximise button on every platform.
    corvane::ui::setDialogFrame(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);
    buildControls();
    corvane::ui::showFocusFrames(this);
    FormCreate();
}

TfrmGroups::~TfrmGroups()
{
    // The grid is detached before the model it shows is deleted, and the membership cursor is
    // unlinked from the group cursor before the cursors are destroyed.
    dbgrdGroup->setModel(nullptr);
    delete m_gridModel;
    m_gridModel = nullptr;
    if (m_cdsContactGroup)
        m_cdsContactGroup->clearMasterSource();
}

// The window lives on the stack, so it is freed when exec returns.
void TfrmGroups::ShowGroups(TDM& dm, QWidget* owner)
{
    TfrmGroups window(dm, owner);
    window.exec();
}

void TfrmGroups::buildControls()
{
    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(u"tlbrGroups"_s);
    tlbtnAdd = toolButton(toolBar, u"tlbtnAdd"_s);
    tlbtnDelete = toolButton(toolBar, u"tlbtnDelete"_s);
    toolBar->addSeparator();
    tlbtnImport = toolButton(toolBar, u"tlbtnImport"_s);
    toolBar->addSeparator();
    tlbtnSave = toolButton(toolBar, u"tlbtnSave"_s);
    tlbtnCancel = toolButton(toolBar, u"tlbtnCancel"_s);
    tlbtnDelete->setEnabled(false);
    tlbtnSave->setEnabled(false);
    tlbtnCancel->setEnabled(false);

    dbgrdGroup = new QTableView(this);
    dbgrdGroup->setObjectName(u"dbgrdGroup"_s);
    dbgrdGroup->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgrdGroup->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing or F2 edits a name in place; a double-click does nothing.
    dbgrdGroup->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    dbgrdGroup->horizontalHeader()->setStretchLastSection(true);
    dbgrdGroup->verticalHeader()->setDefaultSectionSize(dbgrdGroup->fontMetrics().height() + 8);
    dbgrdGroup->setItemDelegate(new GroupNameDelegate(dbgrdGroup));
    dbgrdGroup->installEventFilter(this);

    lblImporting = new QLabel(this);
    lblImporting->setObjectName(u"lblImporting"_s);
    prgbrImport = new QProgressBar(this);
    prgbrImport->setObjectName(u"prgbrImport"_s);
    lblImporting->setVisible(false);
    prgbrImport->setVisible(false);

    auto* progress = new QHBoxLayout;
    progress->addWidget(lblImporting);
    progress->addWidget(prgbrImport, 1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 6, 6, 6);
    body->addWidget(dbgrdGroup, 1);
    body->addLayout(progress);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addLayout(body, 1);
    resize(360, 380);
}

void TfrmGroups::setCaptions()
{
    QString title = tr("&Groups");
    // The translated title may carry an accelerator marker, which a window title does not show.
    title.remove(u'&');
    setWindowTitle(title);
    tlbtnAdd->setText(tr("Add"));
    tlbtnDelete->setText(tr("Delete"));
    tlbtnImport->setText(tr("Import"));
    tlbtnSave->setText(tr("Save"));
    tlbtnCancel->setText(tr("Cancel"));
    dbgrdGroup->setAccessibleName(tr("Groups"));
    prgbrImport->setAccessibleName(tr("Import progress"));
    // Every toolbar button and the column title stay readable at the smallest size.
    if (auto* toolBar = findChild<QToolBar*>(u"tlbrGroups"_s)) {
        // The column title needs twice its text width plus 48; for example, a 70-pixel title gives
        // 188, and the larger of that and the toolbar width, plus 12, is the minimum width.
        const int header = dbgrdGroup->fontMetrics().horizontalAdvance(tr("Group Name")) * 2 + 48;
        setMinimumWidth(std::max(toolBar->sizeHint().width(), header) + 12);
    }
    // Room for the toolbar and six grid rows; for example, a 30-pixel toolbar and 24-pixel rows
    // give 30 + 144 + 40 = 214.
    setMinimumHeight(toolBarHeightHint() + dbgrdGroup->verticalHeader()->defaultSectionSize() * 6 + 40);
}

int TfrmGroups::toolBarHeightHint() const
{
    const auto* toolBar = findChild<QToolBar*>(u"tlbrGroups"_s);
    return toolBar ? toolBar->sizeHint().height() : 0;
}

void TfrmGroups::FormCreate()
{
    const auto table = m_dm.cdsGroup()->table();
    m_cdsGroup = std::make_unique<Cursor>(table);
    {
        // A second cursor sorted by GroupID whose last row holds the highest ID; IDs 1, 4 and 7
        // give 8 as the next one, and an empty table gives 1.
        Cursor byId(table);
        byId.setIndexFieldNames(kGroupID);
        byId.last();
        m_nextGroupId = byId.isEmpty() ? 1 : byId.fieldByName(kGroupID).asInteger() + 1;
    }
    // Each new record takes m_nextGroupId and advances it, so a number handed out by this window
    // is not handed out again, even when the insert is cancelled.
    m_cdsGroup->setNewRecordHook([this](Cursor& dataSet) { dataSet.fieldByName(kGroupID).setAsInteger(m_nextGroupId++); });
    m_cdsGroup->setIndexFieldNames(kGroupName, true);
    m_cdsGroup->first();
    m_cdsContactGroup = std::make_unique<Cursor>(m_dm.cdsContactGroup()->table());
    m_cdsContactGroup->setIndexFieldNames(kGroupID);
    // From here on, the membership cursor shows only the rows whose GroupID equals the current
    // group's.
    m_cdsContactGroup->setMasterSource(m_cdsGroup.get(), kGroupID, kGroupID);

    m_gridModel = new DataSetModel(m_cdsGroup.get(), { { kGroupName, tr("Group Name") } });
    m_gridModel->setEditable(true);
    dbgrdGroup->setModel(m_gridModel);
    setCaptions();

    connect(m_cdsGroup.get(), &Cursor::stateChanged, this, &TfrmGroups::DSGroupStateChange);
    // The model reports the cursor's current row to the grid, and the grid's current row goes back
    // to the model; the row check stops the two from feeding each other.
    connect(m_gridModel, &DataSetModel::currentRowChanged, this, &TfrmGroups::syncGridSelection);
    connect(dbgrdGroup->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (current.isValid() && current.row() != m_gridModel->currentRow())
                RunGuarded(this, [&] { m_gridModel->setCurrentRow(current.row()); });
        });
    // Wraps a member-function pointer in a slot that runs it under RunGuarded.
    const auto guarded = [this](auto handler) { return [this, handler] { RunGuarded(this, [&] { (this->*handler)(); }); }; };
    connect(tlbtnAdd, &QToolButton::clicked, this, guarded(&TfrmGroups::tlbtnAddClick));
    connect(tlbtnDelete, &QToolButton::clicked, this, guarded(&TfrmGroups::tlbtnDeleteClick));
    connect(tlbtnImport, &QToolButton::clicked, this, guarded(&TfrmGroups::tlbtnImportClick));
    connect(tlbtnSave, &QToolButton::clicked, this, guarded(&TfrmGroups::tlbtnSaveClick));
    connect(tlbtnCancel, &QToolButton::clicked, this, guarded(&TfrmGroups::tlbtnCancelClick));
    // The signals have not fired yet, so the buttons and the selection get their first state here.
    DSGroupStateChange();
    syncGridSelection(m_gridModel->currentRow());
}

void TfrmGroups::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show centres the window and focuses the grid.
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the main window.
    if (QWidget* owner = parentWidget(); owner && owner->isVisible())
        corvane::widgets::centreOnWindow(this, owner);
    dbgrdGroup->setFocus(Qt::OtherFocusReason);
}

void TfrmGroups::done(int result)
{
    // A group being added or edited is discarded, without asking.
    if (m_cdsGroup && editing(*m_cdsGroup))
        m_cdsGroup->cancel();
    QDialog::done(result);
}

void TfrmGroups::DSGroupStateChange()
{
    const DataSetState state = m_cdsGroup->state();
    bool browsing;
    if (state == DataSetState::Browse)
        browsing = true;
    else if (state == DataSetState::Edit || state == DataSetState::Insert)
        browsing = false;
    else
        return;
    tlbtnAdd->setEnabled(browsing);
    tlbtnDelete->setEnabled(browsing);
    tlbtnImport->setEnabled(browsing);
    tlbtnSave->setEnabled(!browsing);
    tlbtnCancel->setEnabled(!browsing);
}

void TfrmGroups::syncGridSelection(int row)
{
    // A negative row means there is no current record to select.
    if (row < 0)
        return;
    const QModelIndex index = m_gridModel->index(row, 0);
    QItemSelectionModel* selection = dbgrdGroup->selectionModel();
    if (selection->currentIndex().row() != row) {
        // Blocking the selection model stops this change from going back to the model through the
        // grid's currentRowChanged handler, and it also keeps the view from hearing about it, so
        // the viewport is repainted by hand.
        const QSignalBlocker block(selection);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        dbgrdGroup->viewport()->update();
    }
    dbgrdGroup->scrollTo(index);
}

void TfrmGroups::tlbtnAddClick()
{
    QInputDialog input(this);
    input.setObjectName(u"InputBox"_s);
    input.setWindowTitle(QCoreApplication::translate("TfrmMain", "Corvane SMS"));
    input.setLabelText(tr("New Group Name"));
    input.setInputMode(QInputDialog::TextInput);
    input.setTextValue(QString());
    input.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (input.exec() == QDialog::Accepted) {
        const QString name = input.textValue();
        // An empty name adds nothing; otherwise the new-record hook gives the group its ID before
        // the name is set and posted.
        if (!name.isEmpty()) {
            m_cdsGroup->append();
            m_cdsGroup->fieldByName(kGroupName).setAsString(name);
            m_cdsGroup->post();
        }
    }
    dbgrdGroup->setFocus(Qt::OtherFocusReason);
}

void TfrmGroups::deleteCurrentGroup()
{
    // A pending edit is dropped, so what gets deleted is the stored record.
    if (editing(*m_cdsGroup))
        m_cdsGroup->cancel();
    // Holds the data module's bulk update for the whole delete.
    TDM::BulkUpdate bulk(m_dm);
    // Through the master link the membership cursor shows only this group's rows, so deleting its
    // first row until it is empty removes every membership of the group; with no group left,
    // nothing is deleted.
    while (!m_cdsGroup->isEmpty() && !m_cdsContactGroup->isEmpty()) {
        m_cdsContactGroup->first();
        m_cdsContactGroup->deleteRecord();
    }
    m_cdsGroup->deleteRecord();
}

void TfrmGroups::tlbtnDeleteClick()
{
    deleteCurrentGroup();
}

void TfrmGroups::dbgrdGroupCtrlDelete()
{
    if (m_cdsGroup->isEmpty())
        return;
    const auto answer = corvane::ui::MessageBox::question(this, QCoreApplication::translate("TfrmMain", "Corvane SMS"),
        tr("Delete record?"), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        deleteCurrentGroup();
}

void TfrmGroups::tlbtnSaveClick()
{
    // The editor's text is written into the record and the editor is closed before the post, so
    // the post saves what is on screen.
    commitGridEditor();
    m_cdsGroup->post();
}

void TfrmGroups::commitGridEditor()
{
    // The text being typed in the grid goes in first.
    if (QWidget* editor = dbgrdGroup->indexWidget(dbgrdGroup->currentIndex())) {
        Q_EMIT dbgrdGroup->itemDelegate()->commitData(editor);
        Q_EMIT dbgrdGroup->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TfrmGroups::tlbtnCancelClick()
{
    if (QWidget* editor = dbgrdGroup->indexWidget(dbgrdGroup->currentIndex()))
        Q_EMIT dbgrdGroup->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    m_cdsGroup->cancel();
}

void TfrmGroups::tlbtnImportClick()
{
    // 1. The grid detached, no order.
    dbgrdGroup->setModel(nullptr);
    dbgrdGroup->setUpdatesEnabled(false);
    m_cdsContactGroup->clearMasterSource();
    m_cdsGroup->setIndexFieldNames(QString());
    // The guard runs on every exit: a cancelled file dialog, a finished import or an exception out
    // of ImportFile.
    const auto reattach = qScopeGuard([this] {
        // 6. Re-attached and sorted by name again; raises nothing.
        try {
            // A failed post can leave the cursor inserting, and then the sort order is not set
            // again.
            if (!editing(*m_cdsGroup))
                m_cdsGroup->setIndexFieldNames(kGroupName, true);
            m_cdsContactGroup->setMasterSource(m_cdsGroup.get(), kGroupID, kGroupID);
        } catch (const std::exception& e) {
            ShowErrorBox(this, QString::fromUtf8(e.what()));
        }
        dbgrdGroup->setModel(m_gridModel);
        // setModel gives the grid a new selection model, so the row handler from FormCreate must
        // be connected again.
        connect(dbgrdGroup->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.row() != m_gridModel->currentRow())
                    RunGuarded(this, [&] { m_gridModel->setCurrentRow(current.row()); });
            });
        dbgrdGroup->setUpdatesEnabled(true);
        syncGridSelection(m_gridModel->currentRow());
    });
    // 2. The file, chosen from the user's home folder.
    const QString fileName = corvane::ui::FileDialog::getOpenFileName(this, tr("Import"), QDir::homePath(),
        corvane::ui::FileDialog::filterFromWindows(QString::fromLatin1(kFileFilter)));
    if (fileName.isEmpty())
        return;
    ImportFile(fileName);
}

void TfrmGroups::ImportFile(const QString& fileName)
{
    // A pending edit is posted first, so the appends below do not lose it.
    if (editing(*m_cdsGroup))
        m_cdsGroup->post();
    TDM::BulkUpdate bulk(m_dm);
    // 3. Line count, label and progress bar.
    const int lines = CountFileLines(fileName);
    // An empty file counts 0 lines; a range of 0 to 1 keeps the bar out of its busy mode, which a
    // 0 to 0 range would show.
    prgbrImport->setRange(0, std::max(lines, 1));
    prgbrImport->setValue(0);
    lblImporting->setText(tr("Importing %1 of %2").arg(0).arg(lines));
    lblImporting->setVisible(true);
    prgbrImport->setVisible(true);
    // The label and bar are hidden however the import ends.
    const auto hide = qScopeGuard([this] {
        lblImporting->setVisible(false);
        prgbrImport->setVisible(false);
    });
    // 4. One group per line, named by the line's first field.
    TTextLineReader reader(fileName);
    QElapsedTimer shown;
    shown.start();
    QString line;
    QStringList fields;
    const int nameField = m_cdsGroup->fieldIndex(kGroupName);
    // Each line becomes a new group, with an ID from the new-record hook and the line's first
    // field as its name; a line with no fields gives an empty name.
    while (reader.readLine(line)) {
        fields.clear();
        ParseCsvLine(line, fields);
        m_cdsGroup->append();
        m_cdsGroup->field(nameField).setAsString(fields.value(0));
        m_cdsGroup->post();
        const int done = reader.lineNumber();
        // The loop never returns to the event loop, so progress is painted by hand at most about
        // every 40 ms and always on the last counted line.
        if (shown.elapsed() >= 40 || done == lines) {
            // Clamped in case the reader reads more lines than were counted.
            prgbrImport->setValue(std::min(done, prgbrImport->maximum()));
            lblImporting->setText(tr("Importing %1 of %2").arg(done).arg(lines));
            lblImporting->repaint();
            prgbrImport->repaint();
            Q_EMIT importProgress(done, lines);
            shown.restart();
        }
    }
}

bool TfrmGroups::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dbgrdGroup && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Any modifier set that includes Ctrl counts.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            RunGuarded(this, [this] { dbgrdGroupCtrlDelete(); });
            // Returning true keeps the key from the grid, so it does not start an in-place edit.
            return true;
        }
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            // A new row from the grid's own keys: named at once.
            RunGuarded(this, [this] { tlbtnAddClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
