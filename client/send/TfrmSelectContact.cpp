/*
 * Builds a picker for a single contact over its own Cursor on the contact table, shown through a
 * DataSetModel in a read-only table where one row is selected. The cursor's position is the shared
 * state. Clicks in the table, the four navigator buttons, the search box and the sort choice each
 * move the cursor, and selectCurrentRow moves the table back onto the cursor's row. Each key
 * released in edtSearch looks up the nearest record by the field chosen in cmbxSearch. On OK,
 * btnOKClick copies the name, Cell and Country of the cursor's record into the fields the caller
 * reads.
 */
#include "client/send/TfrmSelectContact.h"

#include "client/send/SendDialogs.h"
#include "client/store/CVSMSDM.h"
#include "client/widgets/WindowPlacement.h"
#include "platform/dataset/Cursor.h"
#include "platform/dataset/DataSetModel.h"
#include "platform/ui/WindowLook.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;
using corvane::dataset::DataSetModel;

namespace {

// The search fields, in the order of the choice.
const std::array<QString, 6>& searchFields()
{
    // Index i is the field searched when entry i of cmbxSearch is chosen, so this order must match
    // the six items added there; Custom1 to Custom3 go with the three custom captions.
    static const std::array<QString, 6> fields { u"Forename"_s, u"Surname"_s, u"Cell"_s, u"Custom1"_s,
        u"Custom2"_s, u"Custom3"_s };
    return fields;
}

} // namespace

TfrmSelectContact::TfrmSelectContact(TDM& dm, const std::array<QString, 3>& customCaptions, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(u"frmSelectContact"_s);
    corvane::send::setDialogFrame(this);
    corvane::send::setHelpContext(this, HelpContext);
    setWindowTitle(tr("Select Contact"));

    auto* criteria = new QGroupBox(tr("Search Criteria"), this);
    auto* lblSearch = new QLabel(tr("Search for:"), criteria);
    edtSearch = new QLineEdit(criteria);
    edtSearch->setObjectName(u"edtSearch"_s);
    lblSearch->setBuddy(edtSearch);
    edtSearch->setAccessibleName(tr("Search for:"));
    edtSearch->installEventFilter(this);
    auto* lblWhat = new QLabel(tr("Search what:"), criteria);
    cmbxSearch = new QComboBox(criteria);
    cmbxSearch->setObjectName(u"cmbxSearch"_s);
    lblWhat->setBuddy(cmbxSearch);
    cmbxSearch->setAccessibleName(tr("Search what:"));
    cmbxSearch->addItems({ tr("Forename"), tr("Surname"), tr("Cell Phone Number"), customCaptions[0],
        customCaptions[1], customCaptions[2] });
    // Starts on entry 1, Surname, to match the Surname index set on the cursor below; the
    // currentIndexChanged connection is made later, so cmbxSearchChange does not run for this
    // call.
    cmbxSearch->setCurrentIndex(1);
    auto* criteriaLayout = new QGridLayout(criteria);
    criteriaLayout->addWidget(lblSearch, 0, 0);
    criteriaLayout->addWidget(edtSearch, 0, 1);
    criteriaLayout->addWidget(lblWhat, 1, 0);
    criteriaLayout->addWidget(cmbxSearch, 1, 1);

    // The dialog owns this cursor and re-sorts and moves only it.
    m_contacts = std::make_unique<Cursor>(dm.cdsContact()->table());
    m_contacts->setIndexFieldNames(u"Surname"_s, true);
    m_contacts->first();
    // Seven columns are shown, Title among them, although Title is not one of the search fields.
    m_model = new DataSetModel(m_contacts.get(),
        { { u"Title"_s, tr("Title") }, { u"Forename"_s, tr("Forename") }, { u"Surname"_s, tr("Surname") },
            { u"Cell"_s, tr("Cell Phone Number") }, { u"Custom1"_s, customCaptions[0] },
            { u"Custom2"_s, customCaptions[1] }, { u"Custom3"_s, customCaptions[2] } },
        this);
    grdContacts = new QTableView(this);
    grdContacts->setObjectName(u"grdContacts"_s);
    grdContacts->setAccessibleName(tr("Contacts"));
    grdContacts->setModel(m_model);
    grdContacts->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    grdContacts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdContacts->verticalHeader()->hide();
    // Every heading shows its whole caption.
    corvane::ui::fitColumnsToHeadings(grdContacts);
    // The selection stays visible when the table has no focus.
    QPalette palette = grdContacts->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(
        QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::HighlightedText));
    grdContacts->setPalette(palette);
    // Clicks and arrow keys in the table move the cursor; the row comparison skips the call when
    // the model already sits on that row, so a move the model started does not come back to it.
    connect(grdContacts->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) {
            if (current.isValid() && current.row() != m_model->currentRow())
                m_model->setCurrentRow(current.row());
        });
    // When the model reports a new current row, the table's selection follows it.
    connect(m_model, &DataSetModel::currentRowChanged, this, [this] { selectCurrentRow(); });

    // The record navigator.
    auto* navigatorRow = new QHBoxLayout;
    const std::array<QStyle::StandardPixmap, 4> icons { QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
        QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward };
    const std::array<QString, 4> names { tr("First"), tr("Prior"), tr("Next"), tr("Last") };
    const std::array<QString, 4> objectNames { u"btnFirst"_s, u"btnPrior"_s, u"btnNext"_s, u"btnLast"_s };
    for (std::size_t i = 0; i < navigator.size(); ++i) {
        navigator[i] = new QToolButton(this);
        navigator[i]->setObjectName(objectNames[i]);
        navigator[i]->setIcon(style()->standardIcon(icons[i]));
        navigator[i]->setToolTip(names[i]);
        navigator[i]->setAccessibleName(names[i]);
        navigatorRow->addWidget(navigator[i]);
    }
    navigatorRow->addStretch(1);
    // The navigator buttons move only the cursor; the table follows through the model's
    // currentRowChanged handler above.
    connect(navigator[0], &QToolButton::clicked, this, [this] { m_contacts->first(); });
    connect(navigator[1], &QToolButton::clicked, this, [this] { m_contacts->prior(); });
    connect(navigator[2], &QToolButton::clicked, this, [this] { m_contacts->next(); });
    connect(navigator[3], &QToolButton::clicked, this, [this] { m_contacts->last(); });

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(u"btnOK"_s);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(u"btnCancel"_s);
    navigatorRow->addWidget(btnOK);
    navigatorRow->addWidget(btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectContact::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmbxSearch, &QComboBox::currentIndexChanged, this, &TfrmSelectContact::cmbxSearchChange);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grdContacts, 1);
    layout->addLayout(navigatorRow);

    setMinimumSize(minimumSizeHint());
    // The dialog opens at least 640 by 400, and wider if the headings need more;
    // widthForAllColumns also widens any column that is narrower than its heading.
    resize(std::max(640, widthForAllColumns()), std::max(400, minimumHeight()));
    selectCurrentRow();
    corvane::ui::showFocusFrames(this);
    edtSearch->setFocus();
}

// The table is deleted first, so it is no longer showing the model. If left to QObject ownership,
// both would be deleted in the QDialog base destructor, after the m_contacts member had already
// destroyed the cursor.
TfrmSelectContact::~TfrmSelectContact()
{
    // The model goes before its cursor.
    delete grdContacts;
    delete m_model;
}

// Widens each section to at least its size hint, then adds the header's total length, both frame
// edges, a vertical scroll bar and the layout's side margins; for example, sections of 600, a
// frame of 1, a scroll bar of 16 and margins of 9 and 9 give 600 + 2 + 16 + 18 = 636.
int TfrmSelectContact::widthForAllColumns()
{
    // In the fonts of the skin in force: the headings are measured polished.
    ensurePolished();
    QHeaderView* headings = grdContacts->horizontalHeader();
    for (int column = 0; column < headings->count(); ++column)
        headings->resizeSection(column, std::max(headings->sectionSize(column), headings->sectionSizeHint(column)));
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    return headings->length() + 2 * grdContacts->frameWidth()
        + grdContacts->verticalScrollBar()->sizeHint().width() + margins.left() + margins.right();
}

// Placement happens once, after the first base show; later shows leave the window where it is.
void TfrmSelectContact::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the window that opened it, at the size it opens with.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    corvane::widgets::centreOnWindow(this, owner);
}

// Does nothing when the cursor's row is negative or the table already shows that row; the second
// case also stops the table's handler from setting the cursor again.
void TfrmSelectContact::selectCurrentRow()
{
    const int row = m_model->currentRow();
    if (row >= 0 && grdContacts->currentIndex().row() != row)
        grdContacts->setCurrentIndex(m_model->index(row, 0));
}

// Out-of-range entries, such as -1 when the box has no current item, are ignored; re-sorting can
// move the cursor to another position, so the table is aligned to it again.
void TfrmSelectContact::cmbxSearchChange()
{
    const int entry = cmbxSearch->currentIndex();
    if (entry < 0 || entry >= int(searchFields().size()))
        return;
    // Text compares without regard to letter case, in the order and in the search.
    m_contacts->setIndexFieldNames(searchFields()[std::size_t(entry)], true);
    selectCurrentRow();
}

// Runs on every key release in edtSearch through eventFilter, so each typed letter asks the cursor
// for the nearest match of the whole text in the current index; an empty table is skipped.
void TfrmSelectContact::edtSearchKeyUp()
{
    if (m_contacts->isEmpty())
        return;
    m_contacts->findNearest({ edtSearch->text() });
    selectCurrentRow();
}

// With an empty table the name becomes a single space and the number and country are empty;
// Country is looked up with findField and checked with isValid, so a table without that field
// gives an empty country.
void TfrmSelectContact::btnOKClick()
{
    const bool any = !m_contacts->isEmpty();
    m_contactName = (any ? m_contacts->fieldByName(u"Forename"_s).asString() : QString()) + u" "_s
        + (any ? m_contacts->fieldByName(u"Surname"_s).asString() : QString());
    m_contactNumber = any ? m_contacts->fieldByName(u"Cell"_s).asString() : QString();
    const corvane::dataset::Field country = any ? m_contacts->findField(u"Country"_s) : corvane::dataset::Field();
    m_contactCountry = country.isValid() ? country.asString() : QString();
    accept();
}

bool TfrmSelectContact::eventFilter(QObject* watched, QEvent* event)
{
    // The key release is used because the line edit has already taken the key's text by then; the
    // event is then passed to the base handler, and the box still handles it.
    if (watched == edtSearch && event->type() == QEvent::KeyRelease)
        edtSearchKeyUp();
    return QDialog::eventFilter(watched, event);
}
