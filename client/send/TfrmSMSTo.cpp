/*
 * Lets the user pick SMS recipients from check lists of groups and contacts read from the data
 * module, and keeps the chosen contact IDs in m_selected. fill builds both lists once: groups by
 * name, a map from each contact to its groups, then contacts by surname. Each item stores its
 * position in m_groups or m_contacts under kIndexRole. Checking a contact adds or removes that
 * contact alone; checking a group rebuilds the whole selection from the members of the checked
 * groups. m_updating mutes the itemChanged handlers while the code sets check states itself, and
 * an event filter gives the search box and both lists their own Enter, Space and Tab keys.
 */
#include "client/send/TfrmSMSTo.h"

#include "client/send/SendDialogs.h"
#include "client/store/CVSMSDM.h"
#include "client/widgets/WindowPlacement.h"
#include "platform/dataset/Cursor.h"
#include "platform/ui/WindowLook.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

// The item role holding the item's position in m_groups or m_contacts, so handlers find the IDs
// without matching on captions. It sits past Qt::UserRole so it cannot clash with Qt's own roles.
constexpr int kIndexRole = Qt::UserRole + 1;

// Letters a to z in capitals, everything else as it is.
QString asciiUpper(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        // Only ASCII letters change: lower and upper case are 32 apart, so 'a' (97) becomes 'A'
        // (65).
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return result;
}

} // namespace

TfrmSMSTo::TfrmSMSTo(TDM& dm, QWidget* owner)
    : QDialog(owner)
{
    setObjectName(u"frmSMSTo"_s);
    corvane::send::setDialogFrame(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    corvane::send::setHelpContext(this, HelpContext);
    setWindowTitle(tr("SMS Recipients"));

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(u"splitter"_s);
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);

    auto* upper = new QWidget(splitter);
    auto* lblGroups = new QLabel(tr("&Groups"), upper);
    cxlstbxGroups = new QListWidget(upper);
    cxlstbxGroups->setObjectName(u"cxlstbxGroups"_s);
    lblGroups->setBuddy(cxlstbxGroups);
    cxlstbxGroups->setAccessibleName(tr("Groups"));
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->addWidget(lblGroups);
    upperLayout->addWidget(cxlstbxGroups, 1);

    auto* lower = new QWidget(splitter);
    auto* lblSearch = new QLabel(tr("Search for a contact"), lower);
    edtSearch = new QLineEdit(lower);
    edtSearch->setObjectName(u"edtSearch"_s);
    lblSearch->setBuddy(edtSearch);
    edtSearch->setAccessibleName(tr("Search for a contact"));
    btnSearch = new QToolButton(lower);
    btnSearch->setObjectName(u"btnSearch"_s);
    btnSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnSearch->setAccessibleName(tr("Search"));
    btnSearch->setToolTip(tr("Search"));
    cxlstbxContacts = new QListWidget(lower);
    cxlstbxContacts->setObjectName(u"cxlstbxContacts"_s);
    cxlstbxContacts->setAccessibleName(tr("Contacts"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(edtSearch, 1);
    searchRow->addWidget(btnSearch);
    btnOK = new QPushButton(tr("OK"), lower);
    btnOK->setObjectName(u"btnOK"_s);
    btnCancel = new QPushButton(tr("Cancel"), lower);
    btnCancel->setObjectName(u"btnCancel"_s);
    // Enter presses OK, except in the search box, where it searches.
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(lblSearch);
    lowerLayout->addLayout(searchRow);
    lowerLayout->addWidget(cxlstbxContacts, 1);
    lowerLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSearch, &QToolButton::clicked, this, &TfrmSMSTo::Search);
    // The filter sees key presses in the search box and both lists; eventFilter decides which of
    // them it takes over.
    edtSearch->installEventFilter(this);
    cxlstbxGroups->installEventFilter(this);
    cxlstbxContacts->installEventFilter(this);
    // This chain is the order that focusNextPrevChild follows when the filter moves focus on Tab
    // out of a list.
    setTabOrder(cxlstbxGroups, edtSearch);
    setTabOrder(edtSearch, btnSearch);
    setTabOrder(btnSearch, cxlstbxContacts);
    setTabOrder(cxlstbxContacts, btnOK);
    setTabOrder(btnOK, btnCancel);
    // Whatever is typed shows in capitals.
    connect(edtSearch, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString upperText = text.toUpper();
        if (upperText != text) {
            // setText moves the caret to the end, so its old position is put back. setText does
            // not emit textEdited, so this handler does not call itself.
            const int caret = edtSearch->cursorPosition();
            edtSearch->setText(upperText);
            edtSearch->setCursorPosition(caret);
        }
    });

    // The lists are filled before the itemChanged handlers are connected, so the unchecked items
    // created here start no selection work.
    fill(dm);
    connect(cxlstbxContacts, &QListWidget::itemChanged, this, &TfrmSMSTo::cxlstbxContactsClickCheck);
    // The group handler takes no item because it rereads the check state of every group.
    connect(cxlstbxGroups, &QListWidget::itemChanged, this, [this] { cxlstbxGroupsClickCheck(); });

    setMinimumSize(minimumSizeHint());
    // The dialog opens at 360 by 480 at least, or at the layout's minimum if that is larger.
    resize(std::max(360, minimumWidth()), std::max(480, minimumHeight()));
    corvane::ui::showFocusFrames(this);
    cxlstbxGroups->setFocus();
}

TfrmSMSTo::~TfrmSMSTo() = default;

void TfrmSMSTo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring waits for the first show, when the size is settled. m_placed keeps later shows
    // where the user left the window.
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the main window, at the size it opens with.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    corvane::widgets::centreOnWindow(this, owner);
}

bool TfrmSMSTo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is ignored so the keypad's Enter acts like the main Return key.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == edtSearch) {
        // In the search box a plain Enter runs Search and is consumed, so the default OK button is
        // not pressed; every other key is handled as usual.
        if (enter && modifiers == Qt::NoModifier) {
            Search();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    auto* list = qobject_cast<QListWidget*>(watched);
    if (list != cxlstbxGroups && list != cxlstbxContacts)
        return QDialog::eventFilter(watched, event);
    // Space toggles the current item's check box. With no current item the first one becomes
    // current and is toggled, and in an empty list Space is just swallowed. The change raises
    // itemChanged, which runs the click handlers.
    if (key->key() == Qt::Key_Space && modifiers == Qt::NoModifier) {
        QListWidgetItem* item = list->currentItem();
        if (!item && list->count() > 0) {
            item = list->item(0);
            list->setCurrentItem(item);
        }
        if (item)
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return true;
    }
    // Tab and Shift+Tab move focus along the dialog's tab chain instead of being kept by the list.
    // Shift+Tab can also arrive as Key_Backtab, which is handled just below.
    if (key->key() == Qt::Key_Tab && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        focusNextPrevChild(modifiers == Qt::NoModifier);
        return true;
    }
    if (key->key() == Qt::Key_Backtab) {
        focusNextPrevChild(false);
        return true;
    }
    // A plain Enter in either list presses OK.
    if (enter && modifiers == Qt::NoModifier) {
        btnOK->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TfrmSMSTo::ContactCaption(const QString& surname, const QString& forename)
{
    // For example "Smith" and "Anna" give "Smith, Anna", so Search matches typed text against the
    // surname first.
    return surname + u", "_s + forename;
}

void TfrmSMSTo::fill(TDM& dm)
{
    m_updating = true;
    {
        // Groups come in GroupName order. m_groups grows in step with the list, so size() - 1 is
        // the new item's position.
        Cursor groups(dm.cdsGroup()->table());
        groups.setIndexFieldNames(u"GroupName"_s);
        for (groups.first(); !groups.eof(); groups.next()) {
            m_groups.append(TGroupInfo { groups.fieldByName(u"GroupID"_s).asInteger() });
            auto* item = new QListWidgetItem(groups.fieldByName(u"GroupName"_s).asString(), cxlstbxGroups);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(kIndexRole, int(m_groups.size() - 1));
        }
    }

    // The memberships of every contact, in membership order, read in one pass.
    QHash<int, TGroupIDs> memberships;
    {
        Cursor links(dm.cdsContactGroup()->table());
        const int contactField = links.fieldIndex(u"ContactID"_s);
        const int groupField = links.fieldIndex(u"GroupID"_s);
        for (links.first(); !links.eof(); links.next())
            memberships[links.field(contactField).asInteger()].append(links.field(groupField).asInteger());
    }

    Cursor contacts(dm.cdsContact()->table());
    contacts.setIndexFieldNames(u"Surname"_s);
    // Field positions are looked up once instead of by name on each record.
    const int idField = contacts.fieldIndex(u"ContactID"_s);
    const int surnameField = contacts.fieldIndex(u"Surname"_s);
    const int forenameField = contacts.fieldIndex(u"Forename"_s);
    // Repainting is off while the contacts are added and is turned back on when they are all in.
    cxlstbxContacts->setUpdatesEnabled(false);
    for (contacts.first(); !contacts.eof(); contacts.next()) {
        const int id = contacts.field(idField).asInteger();
        m_contacts.append(TContactInfo { id, memberships.value(id) });
        auto* item = new QListWidgetItem(
            ContactCaption(contacts.field(surnameField).asString(), contacts.field(forenameField).asString()),
            cxlstbxContacts);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(kIndexRole, int(m_contacts.size() - 1));
    }
    cxlstbxContacts->setUpdatesEnabled(true);
    m_updating = false;
}

void TfrmSMSTo::select(int contactId, bool chosen)
{
    if (chosen) {
        // m_selected keeps the order in which contacts were chosen and holds each ID at most once,
        // so a removal deletes the only copy.
        if (!m_selected.contains(contactId))
            m_selected.append(contactId);
    } else {
        m_selected.removeOne(contactId);
    }
}

void TfrmSMSTo::cxlstbxContactsClickCheck(QListWidgetItem* item)
{
    if (m_updating || !item)
        return;
    // The item's stored position leads to its contact record and ID.
    const TContactInfo& info = m_contacts.at(item->data(kIndexRole).toInt());
    select(info.ContactID, item->checkState() == Qt::Checked);
}

void TfrmSMSTo::cxlstbxGroupsClickCheck()
{
    if (m_updating)
        return;
    QList<int> checkedGroups;
    for (int row = 0; row < cxlstbxGroups->count(); ++row) {
        QListWidgetItem* item = cxlstbxGroups->item(row);
        if (item->checkState() == Qt::Checked)
            checkedGroups.append(m_groups.at(item->data(kIndexRole).toInt()).GroupID);
    }
    // The selection becomes exactly the members of the checked groups, in
    // list order; contacts checked one by one are dropped.
    m_updating = true;
    for (int row = 0; row < cxlstbxContacts->count(); ++row) {
        QListWidgetItem* item = cxlstbxContacts->item(row);
        const TContactInfo& info = m_contacts.at(item->data(kIndexRole).toInt());
        bool member = false;
        // When no group is checked, no contact is a member, so every contact ends up unchecked.
        if (!checkedGroups.isEmpty()) {
            for (int groupId : info.GroupIDs) {
                if (checkedGroups.contains(groupId)) {
                    member = true;
                    break;
                }
            }
        }
        // Removing and then re-adding a member moves it to the end, so after the pass m_selected
        // follows list order. If [7, 3] was selected, the list shows 3 before 7, and both are
        // members, the result is [3, 7].
        select(info.ContactID, false);
        if (member)
            select(info.ContactID, true);
        const Qt::CheckState state = member ? Qt::Checked : Qt::Unchecked;
        // A check state is set only when it differs, which avoids raising itemChanged for nothing.
        if (item->checkState() != state)
            item->setCheckState(state);
    }
    m_updating = false;
}

void TfrmSMSTo::Search()
{
    // The typed text in capitals is compared with the same number of leading characters of each
    // caption in ASCII capitals: "SMI" finds "Smith, Anna". An empty search matches the first
    // contact, and a caption shorter than the search never matches.
    const QString text = edtSearch->text().toUpper();
    for (int row = 0; row < cxlstbxContacts->count(); ++row) {
        QListWidgetItem* item = cxlstbxContacts->item(row);
        if (asciiUpper(QStringView(item->text()).left(text.size())) == text) {
            // The first match becomes the only selected and current item and is scrolled into
            // view. Focus goes to the list so Space can check it at once. Without a match nothing
            // changes.
            cxlstbxContacts->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            cxlstbxContacts->scrollToItem(item);
            cxlstbxContacts->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
