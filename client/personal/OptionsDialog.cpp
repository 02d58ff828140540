/*
 * Builds and runs the options dialog. The constructor lays out the controls, sets their texts and
 * loads every value from the settings under the "Options" section, and only then connects the
 * signals, so the initial selections store and apply nothing. The phrase box and the message box
 * each share one numbered radio row: choosing a number loads that slot's text, and leaving a box
 * writes it back under the number then selected. The skin lists preview through the host at once,
 * and m_updatingSkinLists mutes their handlers whenever the dialog changes them itself. OK writes
 * the rest and rebuilds the host's menus, and the static entry points create, run and destroy the
 * dialog.
 */
#include "client/personal/OptionsDialog.h"

#include "client/widgets/ErrorBox.h"
#include "client/compose/MsgRules.h"
#include "client/personal/LimitedEdits.h"
#include "client/personal/OptionsHost.h"
#include "client/personal/SkinEngine.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/WindowLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Settings section that holds every value this dialog reads and writes.
const QString kOptions = u"Options"_s;

// A caption with its accelerator marks removed, for a window title.
QString withoutAccelerator(QString caption)
{
    // Doubled marks stand for a literal ampersand, so they are parked on a placeholder before the
    // single marks go: "&Options" gives "Options", and "A && B" gives "A & B".
    caption.replace(u"&&"_s, u"\x01"_s);
    caption.remove(u'&');
    caption.replace(u'\x01', u'&');
    return caption;
}

// One exclusive radio button per slot, each with an id equal to its number from 0 to SlotCount -
// 1, so checkedId() is the selected number; the button group is handed back through buttons. The
// group's layout is a QVBoxLayout holding the row, which buildControls relies on when it casts it
// to add the text box below.
QGroupBox* numberGroup(const char* objectName, QButtonGroup*& buttons, QWidget* parent)
{
    auto* group = new QGroupBox(parent);
    group->setObjectName(QLatin1StringView(objectName));
    buttons = new QButtonGroup(group);
    buttons->setExclusive(true);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (int n = 0; n < SlotCount; ++n) {
        auto* radio = new QRadioButton(QString::number(n), group);
        radio->setObjectName(QLatin1StringView(objectName) + QString::number(n));
        buttons->addButton(radio, n);
        row->addWidget(radio);
    }
    row->addStretch(1);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(row);
    return group;
}

} // namespace

TfrmOptions::TfrmOptions(corvane::sys::ISettingsAccess& settings, IOptionsHost& host, QWidget* owner)
    : QDialog(owner)
    , m_settings(settings)
    , m_host(host)
{
    setObjectName(u"frmOptions"_s);
    setProperty("helpContext", HelpContext);
    corvane::ui::setDialogFrame(this);
    // Order matters: the controls must exist before the captions fill the skin list, and
    // LoadOptions runs before any connect below, so neither its setCurrentIndex calls nor the
    // initial button checks reach a handler.
    buildControls();
    setCaptions();
    LoadOptions();

    // idToggled fires for the button turned off as well as the one turned on; only the checked one
    // loads, so one switch reads the settings once.
    connect(phraseButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rdgrpPhraseClick();
    });
    connect(messageButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rdgrpMessageClick();
    });
    // The flag is up while the dialog itself fills or selects in the lists, so only the user's own
    // choice applies a skin.
    connect(cmbxSkins, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updatingSkinLists)
            cmbxSkinsChange();
    });
    connect(cmbxAdditional, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updatingSkinLists)
            cmbxAdditionalChange();
    });
    // The header states that an exception from btnOKClick is shown in the error box; by then the
    // scope guard in btnOKClick has already accepted the dialog.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The filter on the two boxes stores their text on focus-out; the one on the check box refits
    // its width when its style or font changes.
    edtPhrase->installEventFilter(this);
    moMsg->installEventFilter(this);
    cxbxAuto->installEventFilter(this);
    // Measured once the caption is set; eventFilter measures again after a style or font change.
    fitAutoLoginBox();
    corvane::ui::nameControlsAfterLabels(this);
}

// The child widgets are deleted by the QWidget destructor after this body has run; removing the
// filters first keeps their focus-out events from reaching eventFilter then.
TfrmOptions::~TfrmOptions()
{
    // No more stores once the dialog goes.
    edtPhrase->removeEventFilter(this);
    moMsg->removeEventFilter(this);
    cxbxAuto->removeEventFilter(this);
}

void TfrmOptions::buildControls()
{
    lblSignature = new QLabel(this);
    lblSignature->setObjectName(u"lblSignature"_s);
    moSignature = new QPlainTextEdit(this);
    moSignature->setObjectName(u"moSignature"_s);
    moSignature->setTabChangesFocus(true);
    // Three text lines plus 12 pixels, fixed, so the signature box does not grow with the dialog.
    moSignature->setFixedHeight(moSignature->fontMetrics().lineSpacing() * 3 + 12);
    lblSignature->setBuddy(moSignature);

    cxbxAuto = new QCheckBox(this);
    cxbxAuto->setObjectName(u"cxbxAuto"_s);
    cxbxAuto->setLayoutDirection(Qt::RightToLeft); // the text stands left of the box

    lblSkin = new QLabel(this);
    lblSkin->setObjectName(u"lblSkin"_s);
    cmbxSkins = new QComboBox(this);
    cmbxSkins->setObjectName(u"cmbxSkins"_s);
    lblSkin->setBuddy(cmbxSkins);

    for (int i = 0; i < 3; ++i) {
        lblCustom[i] = new QLabel(this);
        lblCustom[i]->setObjectName(u"lblCustom"_s + QString::number(i + 1));
        edtCustom[i] = new QLineEdit(this);
        edtCustom[i]->setObjectName(u"edtCustom"_s + QString::number(i + 1));
        // At least 16 average characters wide.
        edtCustom[i]->setMinimumWidth(edtCustom[i]->fontMetrics().averageCharWidth() * 16);
        lblCustom[i]->setBuddy(edtCustom[i]);
    }

    lblAdditional = new QLabel(this);
    lblAdditional->setObjectName(u"lblAdditional"_s);
    cmbxAdditional = new QComboBox(this);
    cmbxAdditional->setObjectName(u"cmbxAdditional"_s);
    cmbxAdditional->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list is sized to 14 characters plus the icon, not to its longest skin name.
    cmbxAdditional->setMinimumContentsLength(14);
    lblAdditional->setBuddy(cmbxAdditional);

    rdgrpPhrase = numberGroup("rdgrpPhrase", phraseButtons, this);
    // Limited to MaxPhraseLen, and a child of the phrase group, so it sits under the numbers.
    edtPhrase = new TLimitedLineEdit(MaxPhraseLen, rdgrpPhrase);
    edtPhrase->setObjectName(u"edtPhrase"_s);
    // The cast holds because numberGroup gave the group a QVBoxLayout.
    static_cast<QVBoxLayout*>(rdgrpPhrase->layout())->addWidget(edtPhrase);

    rdgrpMessage = numberGroup("rdgrpMessage", messageButtons, this);
    moMsg = new TLimitedPlainTextEdit(MaxStoredMsgLen, rdgrpMessage);
    moMsg->setObjectName(u"moMsg"_s);
    moMsg->setTabChangesFocus(true);
    moMsg->setMinimumHeight(moMsg->fontMetrics().lineSpacing() * 5 + 12);
    // Stretch 1 gives the message box the height its group gains, and the group takes the dialog's
    // extra height.
    static_cast<QVBoxLayout*>(rdgrpMessage->layout())->addWidget(moMsg, 1);

    btnOK = new QPushButton(this);
    btnOK->setObjectName(u"btnOK"_s);
    // Enter presses OK unless the focused control uses Enter itself; Cancel never becomes the
    // default when it takes the focus.
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnCancel->setAutoDefault(false);

    // Layout: the signature across the top, then the login and skin choices
    // beside the custom field names, the two numbered collections, and the
    // buttons.
    auto* left = new QFormLayout;
    // The lists keep their own width however wide the dialog is made.
    left->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    // The check box's text stands in the label column, lined up with "Skin".
    left->setWidget(0, QFormLayout::LabelRole, cxbxAuto);
    // Fixed, so that the width set by fitAutoLoginBox decides where its text starts.
    cxbxAuto->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    left->addRow(lblSkin, cmbxSkins);
    left->addRow(lblAdditional, cmbxAdditional);
    auto* right = new QFormLayout;
    right->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < 3; ++i)
        right->addRow(lblCustom[i], edtCustom[i]);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addSpacing(12);
    columns->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSignature);
    layout->addWidget(moSignature);
    layout->addLayout(columns);
    layout->addWidget(rdgrpPhrase);
    layout->addWidget(rdgrpMessage, 1);
    layout->addLayout(buttons);

    // Tab order: signature, auto login, skin, custom names, additional skins,
    // phrase number and box, message number and box, OK, Cancel.
    QWidget* order[]
        = { moSignature, cxbxAuto, cmbxSkins, edtCustom[0], edtCustom[1], edtCustom[2], cmbxAdditional };
    // Chains each neighbouring pair, order[0] to order[1] up to order[5] to order[6].
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
    QWidget* previous = cmbxAdditional;
    // Each number button joins the chain, and its text box follows the last of them.
    for (QAbstractButton* b : phraseButtons->buttons()) {
        setTabOrder(previous, b);
        previous = b;
    }
    setTabOrder(previous, edtPhrase);
    previous = edtPhrase;
    for (QAbstractButton* b : messageButtons->buttons()) {
        setTabOrder(previous, b);
        previous = b;
    }
    setTabOrder(previous, moMsg);
    setTabOrder(moMsg, btnOK);
    setTabOrder(btnOK, btnCancel);

    // Number 0 is checked before any signal is connected, so it loads nothing; LoadOptions reads
    // slot 0 into the boxes.
    phraseButtons->button(0)->setChecked(true);
    messageButtons->button(0)->setChecked(true);
    moSignature->setFocus();
}

void TfrmOptions::setCaptions()
{
    // The translated caption carries an accelerator mark that a window title must not show.
    setWindowTitle(withoutAccelerator(tr("&Options")));
    lblSignature->setText(tr("Signature"));
    cxbxAuto->setText(tr("Auto Login"));
    lblSkin->setText(tr("Skin"));
    lblCustom[0]->setText(tr("Custom 1"));
    lblCustom[1]->setText(tr("Custom 2"));
    lblCustom[2]->setText(tr("Custom 3"));
    lblAdditional->setText(tr("Additional Skins"));
    rdgrpPhrase->setTitle(tr("Phrase Number"));
    rdgrpMessage->setTitle(tr("Message Number"));
    // The numbers of the two rows are told apart by their row's title.
    for (QButtonGroup* buttons : { phraseButtons, messageButtons }) {
        // Example: the title "Phrase Number" and the button "3" give the accessible name "Phrase
        // Number 3".
        const QString row = buttons == phraseButtons ? rdgrpPhrase->title() : rdgrpMessage->title();
        for (QAbstractButton* button : buttons->buttons())
            button->setAccessibleName(row + u' ' + button->text());
    }
    edtPhrase->setAccessibleName(tr("Phrase"));
    moMsg->setAccessibleName(tr("Message"));
    btnOK->setText(tr("OK"));
    btnCancel->setText(tr("Cancel"));

    // Item n holds TSkinStore::Name(n): item 0 is "< None >" and items 1 to Count are the built-in
    // skins, so an index is the number ApplyBuiltInSkin takes (0 turns skinning off, 2 loads store
    // sheet 1).
    m_updatingSkinLists = true;
    cmbxSkins->clear();
    for (int n = 0; n <= TSkinStore::Count; ++n)
        cmbxSkins->addItem(TSkinStore::Name(n));
    m_updatingSkinLists = false;
}

void TfrmOptions::LoadOptions()
{
    moSignature->setPlainText(m_settings.ReadSetting(kOptions, u"Signature"_s));
    // Stored as "T" or "F"; any other value, an empty one included, leaves the box unchecked.
    cxbxAuto->setChecked(m_settings.ReadSetting(kOptions, u"AutoLogin"_s) == u"T"_s);
    for (int i = 0; i < 3; ++i)
        edtCustom[i]->setText(m_settings.ReadSetting(kOptions, u"Custom"_s + QString::number(i + 1)));
    // The boxes show the slot of the number checked now, which is 0 here.
    edtPhrase->LoadText(m_settings.ReadSetting(kOptions, PhraseKey()));
    moMsg->setPlainText(m_settings.ReadSetting(kOptions, MsgKey()));

    // Preselecting the skins applies nothing.
    m_updatingSkinLists = true;
    // Item 0 takes the manager's none text.
    cmbxSkins->setItemText(0, TSkinManager::NoSkinFile());
    const int builtIn = m_host.CurrentBuiltInSkin();
    // A number outside the list selects nothing (index -1).
    cmbxSkins->setCurrentIndex(builtIn >= 0 && builtIn < cmbxSkins->count() ? builtIn : -1);
    m_updatingSkinLists = false;
    FillAdditionalSkins();
}

void TfrmOptions::FillAdditionalSkins()
{
    m_updatingSkinLists = true;
    cmbxAdditional->clear();
    cmbxAdditional->addItem(TSkinManager::NoSkinFile());
    // FindSkinFiles gives bare file names sorted without regard to case, or nothing when the
    // folder is missing.
    cmbxAdditional->addItems(FindSkinFiles(m_host.SkinsFolder()));
    // A name no longer in the folder selects nothing.
    cmbxAdditional->setCurrentIndex(cmbxAdditional->findText(m_host.CurrentSkinFile(), Qt::MatchExactly));
    // Kept so that a skin file that fails to apply can be unselected again; it is -1 when nothing
    // matched.
    m_lastAdditional = cmbxAdditional->currentIndex();
    m_updatingSkinLists = false;
}

void TfrmOptions::SaveOptions()
{
    const QString signature = moSignature->toPlainText();
    m_settings.WriteSetting(kOptions, u"Signature"_s, signature);
    // The host gets the signature's length in UTF-16 code units.
    m_host.SetSignatureSize(static_cast<int>(signature.size()));
    m_settings.WriteSetting(kOptions, u"AutoLogin"_s, cxbxAuto->isChecked() ? u"T"_s : u"F"_s);
    for (int i = 0; i < 3; ++i)
        m_settings.WriteSetting(kOptions, u"Custom"_s + QString::number(i + 1), edtCustom[i]->text());
    // -1 is written when no built-in skin is selected.
    m_settings.WriteIntSetting(kOptions, u"Skin"_s, cmbxSkins->currentIndex());
    const QString skinFile = cmbxAdditional->currentText();
    // The none entry is stored as an empty name, which ApplySkinFile takes as no file.
    m_settings.WriteSetting(
        kOptions, u"SkinFile"_s, skinFile == TSkinManager::NoSkinFile() ? QString() : skinFile);
}

void TfrmOptions::btnOKClick()
{
    // Closes whatever happens; a failed write still reaches the error box.
    auto close = qScopeGuard([this] { accept(); });
    // OK taken with the Enter key leaves the focus in the box being edited:
    // store it as leaving the box would.
    if (edtPhrase->hasFocus())
        edtPhraseExit();
    if (moMsg->hasFocus())
        moMsgExit();
    // Saved before the menus are rebuilt, so they read the new texts and names; a write that
    // throws skips the rebuilds, and the scope guard still accepts.
    SaveOptions();
    m_host.BuildPhrasesMenu();
    m_host.BuildMsgsMenu();
    // A renamed custom field shows in the form-field menu at once.
    m_host.BuildFormFieldsMenu();
}

int TfrmOptions::PhraseNumber() const
{
    // -1 when nothing is checked; the exclusive group keeps one button checked once buildControls
    // has checked number 0.
    return phraseButtons->checkedId();
}

int TfrmOptions::MsgNumber() const
{
    return messageButtons->checkedId();
}

void TfrmOptions::SetPhraseNumber(int n)
{
    QAbstractButton* button = phraseButtons->button(n);
    if (!button)
        return;
    // setChecked on a button already checked emits no toggle, so the slot's text is loaded
    // directly. A number with no button changes nothing.
    if (button->isChecked())
        rdgrpPhraseClick();
    else
        button->setChecked(true);
}

void TfrmOptions::SetMsgNumber(int n)
{
    QAbstractButton* button = messageButtons->button(n);
    if (!button)
        return;
    if (button->isChecked())
        rdgrpMessageClick();
    else
        button->setChecked(true);
}

QString TfrmOptions::PhraseKey() const
{
    // A missing selection falls back to slot 0; ::PhraseKey turns a slot number into its settings
    // key.
    return ::PhraseKey(std::max(PhraseNumber(), 0));
}

QString TfrmOptions::MsgKey() const
{
    return ::MsgKey(std::max(MsgNumber(), 0));
}

void TfrmOptions::rdgrpPhraseClick()
{
    // Replaces the box's text without storing it: a number chosen with the mouse takes the focus
    // from the box first, so eventFilter has already stored the text under the old number.
    edtPhrase->LoadText(m_settings.ReadSetting(kOptions, PhraseKey()));
}

void TfrmOptions::rdgrpMessageClick()
{
    moMsg->setPlainText(m_settings.ReadSetting(kOptions, MsgKey()));
}

void TfrmOptions::edtPhraseExit()
{
    // Empty text is written too, which frees the slot for PrepareCreatePhrase.
    m_settings.WriteSetting(kOptions, PhraseKey(), edtPhrase->text());
}

void TfrmOptions::moMsgExit()
{
    m_settings.WriteSetting(kOptions, MsgKey(), moMsg->toPlainText());
}

void TfrmOptions::PrepareCreatePhrase()
{
    edtPhrase->setFocus();
    // 9 is the fallback when every slot is in use; the loop then moves to the lowest slot whose
    // stored text is empty. Example: with slots 0 and 1 filled and slot 2 empty, slot 2 is
    // selected.
    SetPhraseNumber(9);
    for (int n = 0; n < SlotCount; ++n) {
        if (m_settings.ReadSetting(kOptions, ::PhraseKey(n)).isEmpty()) {
            SetPhraseNumber(n);
            break;
        }
    }
}

void TfrmOptions::PrepareCreateMsg()
{
    moMsg->setFocus();
    // As in PrepareCreatePhrase: 9 unless the loop finds a lower empty slot.
    SetMsgNumber(9);
    for (int n = 0; n < SlotCount; ++n) {
        if (m_settings.ReadSetting(kOptions, ::MsgKey(n)).isEmpty()) {
            SetMsgNumber(n);
            break;
        }
    }
}

void TfrmOptions::cmbxSkinsChange()
{
    // Previewed at once on the running client.
    m_host.ApplyBuiltInSkin(cmbxSkins->currentIndex());
    m_updatingSkinLists = true;
    // ApplyBuiltInSkin drops any skin file, so the file list goes to its none entry without
    // running its own handler.
    cmbxAdditional->setCurrentIndex(0);
    m_lastAdditional = 0;
    m_updatingSkinLists = false;
}

void TfrmOptions::cmbxAdditionalChange()
{
    // Applied first: a skin file that cannot be used leaves both lists and the
    // skin as they were, and its error is shown.
    const QString name = cmbxAdditional->currentText();
    // RunGuarded runs the apply and reports whether it succeeded; on failure the list returns to
    // the entry selected before, muted so that nothing is applied again.
    if (!RunGuarded(this, [this, &name] { m_host.ApplySkinFile(name); })) {
        m_updatingSkinLists = true;
        cmbxAdditional->setCurrentIndex(m_lastAdditional);
        m_updatingSkinLists = false;
        return;
    }
    m_lastAdditional = cmbxAdditional->currentIndex();
    m_updatingSkinLists = true;
    // The manager sets the built-in number to 0 when a skin file applies, so the built-in list
    // shows none.
    cmbxSkins->setCurrentIndex(0);
    m_updatingSkinLists = false;
}

bool TfrmOptions::eventFilter(QObject* watched, QEvent* event)
{
    // Refitted through the queue, after this event is handled, so the new style or font is in
    // effect when the box is measured.
    if (watched == cxbxAuto
        && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange
            || event->type() == QEvent::Polish))
        QMetaObject::invokeMethod(this, [this] { fitAutoLoginBox(); }, Qt::QueuedConnection);
    if (event->type() == QEvent::FocusOut && (watched == edtPhrase || watched == moMsg)) {
        // Leaving the box stores its text under the number selected now. A
        // switch to another window or a popup menu is not leaving it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Guarded like OK, so a failed write ends in RunGuarded rather than leaving the event
            // handler.
            RunGuarded(this, [this, watched] {
                if (watched == edtPhrase)
                    edtPhraseExit();
                else
                    moMsgExit();
            });
        }
    }
    // No event is eaten here; the base handles every one as usual.
    return QDialog::eventFilter(watched, event);
}

void TfrmOptions::fitAutoLoginBox()
{
    // The box's text stands left of it and is drawn against its right end:
    // the box is made exactly as wide as text, spacing and mark, so that the
    // text starts where the labels below it start.
    QStyleOptionButton option;
    option.initFrom(cxbxAuto);
    option.text = cxbxAuto->text();
    QStyle* style = cxbxAuto->style();
    const int mark = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, cxbxAuto).width();
    const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, cxbxAuto);
    const int text = cxbxAuto->fontMetrics().horizontalAdvance(cxbxAuto->text());
    // Example: a 13-pixel mark, 4 pixels of spacing and 60 pixels of text make the box 77 pixels
    // wide.
    cxbxAuto->setFixedWidth(mark + spacing + text);
}

int TfrmOptions::ShowOptions(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host)
{
    TfrmOptions dialog(settings, host, owner);
    // QDialog::Accepted or Rejected, from exec.
    return dialog.exec();
}

int TfrmOptions::CreatePhrase(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host)
{
    int result = QDialog::Rejected;
    {
        // Destroyed at the end of this scope, before the menu is rebuilt below.
        TfrmOptions dialog(settings, host, owner);
        dialog.PrepareCreatePhrase();
        result = dialog.exec();
    }
    // Rebuilt after Cancel too, because phrases are stored on leaving the box, not by OK.
    host.BuildPhrasesMenu();
    return result;
}

int TfrmOptions::CreateMsg(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host)
{
    int result = QDialog::Rejected;
    {
        TfrmOptions dialog(settings, host, owner);
        dialog.PrepareCreateMsg();
        result = dialog.exec();
    }
    // As in CreatePhrase, for the messages menu.
    host.BuildMsgsMenu();
    return result;
}
