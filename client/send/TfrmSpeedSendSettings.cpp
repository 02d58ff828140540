/*
 * Edits SlotCount speed-send slots. Each slot is a name, a number and a country, shown in a group
 * with Clear and Search buttons. LoadSlots fills the boxes from the SpeedSend section of the
 * settings. Search opens TfrmSelectContact and copies the chosen contact into the slot. The
 * overridden accept normalises each number against its country and keeps the dialog open on a
 * number it refuses. The host setters and the settings are updated only in FormDestroy, and only
 * when the result is Accepted, so FormDestroy has to be called after exec returns.
 */
#include "client/send/TfrmSpeedSendSettings.h"

#include "client/send/SendController.h"
#include "client/send/SendDialogs.h"
#include "client/send/TfrmSelectContact.h"
#include "client/store/CVSMSDM.h"
#include "client/store/PhoneNumber.h"
#include "platform/system/SettingsAccess.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSpeedSend = u"SpeedSend"_s;

// key("Name", 2) gives "Name2"; slots are numbered from 1 in the settings.
QString key(const char* name, int slot)
{
    return QLatin1String(name) + QString::number(slot);
}

QToolButton* makeSlotButton(QWidget* parent, const QString& name, const QString& caption, QStyle::StandardPixmap image)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(parent->style()->standardIcon(image));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

TfrmSpeedSendSettings::TfrmSpeedSendSettings(corvane::sys::ISettingsAccess& settings, const TSendHost& host,
    TDM& dm, const std::array<QString, 3>& customCaptions, QWidget* owner)
    : QDialog(owner)
    , m_settings(settings)
    , m_host(host)
    , m_dm(dm)
    , m_customCaptions(customCaptions)
{
    setObjectName(u"frmSpeedSendSettings"_s);
    corvane::send::setDialogFrame(this);
    corvane::send::setHelpContext(this, HelpContext);
    setWindowTitle(tr("Speed Send Settings"));

    auto* layout = new QVBoxLayout(this);
    // Slot i + 1 is stored at index i of every widget array; the slot numbers passed to ClearSlot,
    // PickContact and FocusSlot start at 1.
    for (int i = 0; i < SlotCount; ++i) {
        const QString n = QString::number(i + 1);
        auto* group = new QGroupBox(tr("Speed Send") + u' ' + n, this);
        group->setObjectName(u"grpbxSpeed"_s + n);
        grpbxSpeed[i] = group;
        auto* lblName = new QLabel(tr("Name"), group);
        lblName->setObjectName(u"lblName"_s + n);
        edtName[i] = new QLineEdit(group);
        edtName[i]->setObjectName(u"edtName"_s + n);
        lblName->setBuddy(edtName[i]);
        auto* lblNumber = new QLabel(tr("Number"), group);
        lblNumber->setObjectName(u"lblNumber"_s + n);
        edtNumber[i] = new QLineEdit(group);
        edtNumber[i]->setObjectName(u"edtNumber"_s + n);
        lblNumber->setBuddy(edtNumber[i]);
        // Room for a sender-length name and a full national number.
        edtName[i]->setMinimumWidth(edtName[i]->fontMetrics().horizontalAdvance(u"Mum and Dad"_s) + 12);
        edtNumber[i]->setMinimumWidth(edtNumber[i]->fontMetrics().horizontalAdvance(u"0770090012345"_s) + 12);
        auto* lblCountry = new QLabel(tr("Country"), group);
        cmbxCountry[i] = corvane::send::makeCountryBox(group, dm.DSCountryCode());
        cmbxCountry[i]->setObjectName(u"cmbxCountry"_s + n);
        lblCountry->setBuddy(cmbxCountry[i]);
        spdbtnClear[i] = makeSlotButton(group, u"spdbtnClear"_s + n, tr("Clear"), QStyle::SP_DialogResetButton);
        spdbtnSearch[i]
            = makeSlotButton(group, u"spdbtnSearch"_s + n, tr("Search"), QStyle::SP_FileDialogContentsView);
        // Each box's accessible name is "Speed Send n " with its label appended below, for example
        // "Speed Send 2 Number".
        for (QWidget* box : { static_cast<QWidget*>(edtName[i]), static_cast<QWidget*>(edtNumber[i]),
                 static_cast<QWidget*>(cmbxCountry[i]) })
            box->setAccessibleName(tr("Speed Send") + u' ' + n + u' ');
        edtName[i]->setAccessibleName(edtName[i]->accessibleName() + tr("Name"));
        edtNumber[i]->setAccessibleName(edtNumber[i]->accessibleName() + tr("Number"));
        cmbxCountry[i]->setAccessibleName(cmbxCountry[i]->accessibleName() + tr("Country"));

        auto* grid = new QGridLayout(group);
        grid->addWidget(lblName, 0, 0);
        grid->addWidget(edtName[i], 0, 1);
        grid->addWidget(lblNumber, 0, 2);
        grid->addWidget(edtNumber[i], 0, 3);
        grid->addWidget(lblCountry, 1, 0);
        grid->addWidget(cmbxCountry[i], 1, 1, 1, 3);
        // Clear and Search each span both rows of the group, to the right of the fields.
        grid->addWidget(spdbtnClear[i], 0, 4, 2, 1);
        grid->addWidget(spdbtnSearch[i], 0, 5, 2, 1);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        layout->addWidget(group);
        // Tab order within the group: name, number, country, clear, search.
        if (i > 0)
            setTabOrder(spdbtnSearch[i - 1], edtName[i]);
        setTabOrder(edtName[i], edtNumber[i]);
        setTabOrder(edtNumber[i], cmbxCountry[i]);
        setTabOrder(cmbxCountry[i], spdbtnClear[i]);
        setTabOrder(spdbtnClear[i], spdbtnSearch[i]);

        // The 1-based slot is captured by value, so each button keeps its own slot.
        const int slot = i + 1;
        connect(spdbtnClear[i], &QToolButton::clicked, this, [this, slot] { ClearSlot(slot); });
        connect(spdbtnSearch[i], &QToolButton::clicked, this, [this, slot] { PickContact(slot); });
    }

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(u"btnOK"_s);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName(u"btnCancel"_s);
    // Neither button is bound to Enter or Escape.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The connection uses a pointer to the virtual accept, so it calls this class's override,
    // which can refuse.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    LoadSlots();
    setMinimumSize(minimumSizeHint());
    corvane::send::centreOver(this, owner ? owner->window() : nullptr);
    edtName[0]->setFocus();
}

TfrmSpeedSendSettings::~TfrmSpeedSendSettings() = default;

// Escape with no modifier is swallowed, so it never rejects the dialog; with a modifier the key
// goes on to the base handler.
void TfrmSpeedSendSettings::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The second pass sets the locale's code on every slot whose number is empty, replacing any
// country stored for it; a missing localeCountryCode callback gives an empty code.
void TfrmSpeedSendSettings::LoadSlots()
{
    for (int i = 0; i < SlotCount; ++i) {
        edtName[i]->setText(m_settings.ReadSetting(kSpeedSend, key("Name", i + 1)));
        corvane::send::setCountryBoxCode(cmbxCountry[i], m_settings.ReadSetting(kSpeedSend, key("Country", i + 1)));
        edtNumber[i]->setText(m_settings.ReadSetting(kSpeedSend, key("Number", i + 1)));
    }
    // A slot without a number takes the locale's code; one with a number keeps its own.
    const QString locale = m_host.localeCountryCode ? m_host.localeCountryCode() : QString();
    for (int i = 0; i < SlotCount; ++i) {
        if (edtNumber[i]->text().isEmpty())
            corvane::send::setCountryBoxCode(cmbxCountry[i], locale);
    }
}

// Names, then countries, then numbers are written, each as one pass over all slots, under keys
// such as "Number3".
void TfrmSpeedSendSettings::SaveSlots()
{
    for (int i = 0; i < SlotCount; ++i)
        m_settings.WriteSetting(kSpeedSend, key("Name", i + 1), edtName[i]->text());
    for (int i = 0; i < SlotCount; ++i)
        m_settings.WriteSetting(kSpeedSend, key("Country", i + 1), corvane::send::countryBoxCode(cmbxCountry[i]));
    for (int i = 0; i < SlotCount; ++i)
        m_settings.WriteSetting(kSpeedSend, key("Number", i + 1), edtNumber[i]->text());
}

// Slot numbers outside 1 to SlotCount are ignored; the country is set to the empty code.
void TfrmSpeedSendSettings::ClearSlot(int slot)
{
    if (slot < 1 || slot > SlotCount)
        return;
    edtName[slot - 1]->clear();
    edtNumber[slot - 1]->clear();
    corvane::send::setCountryBoxCode(cmbxCountry[slot - 1], QString());
}

// The picker is modal and built on the stack; after Cancel the slot is left unchanged. A picked
// contact's country replaces the slot's only when it is not empty. normaliseSlot then runs without
// reporting, so a number it refuses stays as picked until OK reports it.
void TfrmSpeedSendSettings::PickContact(int slot)
{
    if (slot < 1 || slot > SlotCount)
        return;
    TfrmSelectContact picker(m_dm, m_customCaptions, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    edtName[slot - 1]->setText(picker.ContactName());
    edtNumber[slot - 1]->setText(picker.ContactNumber());
    // The number goes with the contact's own country, not the one the slot had.
    if (!picker.ContactCountry().isEmpty())
        corvane::send::setCountryBoxCode(cmbxCountry[slot - 1], picker.ContactCountry());
    normaliseSlot(slot - 1, false);
}

// Returns false only for an unknown country code or a number that is too long, and reports these
// only when report is true. A blank number, or another invalid one, passes unchanged. A valid
// number sets the country box to the parsed country when it was written in international form, and
// the box text is replaced when the parsed Cell differs from what was typed.
bool TfrmSpeedSendSettings::normaliseSlot(int index, bool report)
{
    const QString written = edtNumber[index]->text();
    if (written.trimmed().isEmpty())
        return true;
    const TPhoneNumber parsed = TPhoneNumberRules::OfTable(m_dm.DSCountryCode())
                                    .Parse(written, corvane::send::countryBoxCode(cmbxCountry[index]));
    if (parsed.Problem == TPhoneNumber::pnUnknownCode || parsed.Problem == TPhoneNumber::pnTooLong) {
        if (report) {
            corvane::send::showError(this, parsed.ErrorText());
            edtNumber[index]->setFocus();
            edtNumber[index]->selectAll();
        }
        return false;
    }
    if (!parsed.isValid())
        return true; // kept as typed; sending judges it
    if (parsed.International)
        corvane::send::setCountryBoxCode(cmbxCountry[index], parsed.Country);
    if (parsed.Cell != written)
        edtNumber[index]->setText(parsed.Cell);
    return true;
}

// Stops at the first slot that is refused, whose number box then has the focus and its text
// selected; slots before it keep any text or country that normaliseSlot already changed.
void TfrmSpeedSendSettings::accept()
{
    for (int i = 0; i < SlotCount; ++i) {
        if (!normaliseSlot(i, true))
            return;
    }
    QDialog::accept();
}

// Besides taking the focus, the chosen box's object name is stored in the dialog's "initialFocus"
// property.
void TfrmSpeedSendSettings::FocusSlot(int slot, bool name)
{
    if (slot < 1 || slot > SlotCount)
        return;
    QLineEdit* box = name ? edtName[slot - 1] : edtNumber[slot - 1];
    box->setFocus();
    setProperty("initialFocus", box->objectName());
}

// Each host setter is optional and is skipped when empty; names, then countries, then numbers are
// passed for all slots, and SaveSlots then writes the same values to the settings.
void TfrmSpeedSendSettings::FormDestroy()
{
    if (result() != QDialog::Accepted)
        return;
    for (int i = 0; i < SlotCount; ++i) {
        if (m_host.setSpeedSendName)
            m_host.setSpeedSendName(i + 1, edtName[i]->text());
    }
    for (int i = 0; i < SlotCount; ++i) {
        if (m_host.setSpeedSendCountry)
            m_host.setSpeedSendCountry(i + 1, corvane::send::countryBoxCode(cmbxCountry[i]));
    }
    for (int i = 0; i < SlotCount; ++i) {
        if (m_host.setSpeedSendNumber)
            m_host.setSpeedSendNumber(i + 1, edtNumber[i]->text());
    }
    SaveSlots();
}
