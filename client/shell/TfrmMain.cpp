/*
 * The client's main window. It builds and lays out its controls in code, wires their commands, and
 * hands sending to a TSendController created during window set-up. The constructor only builds
 * widgets, the key filter and the updater's close channel. FormCreate must run next: it either
 * applies a pending update and ends, or opens the settings file and starts sign-up, automatic
 * login or the login dialog. All settings go through m_settings, which FormClose resets, so the
 * settings accessors throw before FormCreate and after the window has closed. A close requested
 * during a dispatch waits for it through m_closePending, and Terminate ends the program by
 * rejecting open dialogs and emitting terminateRequested.
 */
#include "client/shell/TfrmMain.h"

#include "client/addressbook/TfrmContacts.h"
#include "client/addressbook/TfrmGroups.h"
#include "client/compose/EncodingInspector.h"
#include "client/compose/MsgEditor.h"
#include "client/personal/AboutDialog.h"
#include "client/personal/OptionsDialog.h"
#include "client/personal/OptionsHost.h"
#include "client/personal/SkinEngine.h"
#include "client/send/SendController.h"
#include "client/send/SendDialogs.h"
#include "client/widgets/CountryLookupCombo.h"
#include "client/shell/DialogLook.h"
#include "client/shell/ErrorGuard.h"
#include "client/shell/FlowToolBar.h"
#include "client/shell/Hints.h"
#include "client/shell/HelpTopics.h"
#include "client/shell/MainWindowAccess.h"
#include "client/shell/Prompts.h"
#include "client/shell/ShellIcons.h"
#include "client/shell/ShellPlatform.h"
#include "client/shell/ShellShortcuts.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/status/TfrmSentMessages.h"
#include "client/store/CVSMSDM.h"
#include "platform/Exception.h"
#include "platform/dataset/Cursor.h"
#include "platform/system/SettingsFile.h"
#include "platform/system/WindowCloseChannel.h"
#include "platform/ui/Shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using corvane::shell::FlowToolBar;
using corvane::shell::ShellImage;
using corvane::shell::shellIcon;

namespace {

const QString kOptions = u"Options"_s;
const QString kSpeedSend = u"SpeedSend"_s;
const QString kSettingsFileName = u"CVSMS.ini"_s;

// A tool button with a 20-by-20 drawn icon. It uses auto-raise, so it stays flat until the pointer
// is over it.
QToolButton* makeToolButton(QWidget* parent, const QString& name, ShellImage image)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(shellIcon(image));
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    return button;
}

// The same button without a caption, for the small buttons inside the message box.
QToolButton* makeFlatButton(QWidget* parent, const QString& name, ShellImage image)
{
    QToolButton* button = makeToolButton(parent, name, image);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

TfrmMain::TfrmMain(TDM& dm, corvane::shell::InstallSettings install, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_install(std::move(install))
{
    setObjectName(u"frmMain"_s);
    // Closing this window counts towards ending the application once no other visible window
    // remains.
    setAttribute(Qt::WA_QuitOnClose, true);
    corvane::shell::setHelpContext(this, HelpContext);
    createControls();
    layoutControls();
    setTabOrders();
    connectCommands();
    // The width starts at 640 and the height at what the layout asks for.
    resize(640, sizeHint().height());
    // Key preview: the shortcuts work in every control of the window.
    qApp->installEventFilter(this);
    // The updater finds the client's window by its class and title and asks
    // it to close before it replaces the program file.
    m_closeChannel = std::make_unique<corvane::sys::WindowCloseChannel>(
        QLatin1String(corvane::shell::MainWindowClass), QLatin1String(corvane::shell::ClientWindowTitle));
    // Before a login the window is still hidden, and closing a hidden window
    // would not end the program: the client then ends as a cancelled login does.
    connect(m_closeChannel.get(), &corvane::sys::WindowCloseChannel::closeRequested, this, [this] {
        if (isVisible())
            closeWhenIdle();
        else
            Terminate();
    });
    // Listening starts only after the handler is connected, so no close request arrives unhandled.
    m_closeChannel->listen();
    // The data files are read in the background: one that cannot be read is
    // reported as soon as its read ends, in the program's error box, not at
    // its first use.
    connect(&m_dm, &TDM::LoadFailed, this, [this](const QString& message) {
        // While the window is hidden before a login, the box gets no parent rather than being tied
        // to an invisible window.
        corvane::shell::showErrorBox(isVisible() ? this : nullptr, message);
    });
}

TfrmMain::~TfrmMain()
{
    // The filter is removed first, so no key or tooltip event reaches a window that is being
    // destroyed.
    qApp->removeEventFilter(this);
    // FormDestroy: an updater that is still running ends with the client.
    try {
        corvane::sys::WindowCloseChannel::postClose(QLatin1String(corvane::shell::MainWindowClass),
                                                    QLatin1String(corvane::shell::UpdaterWindowTitle));
    } catch (...) {
        // Nothing is reported: the client is ending anyway.
    }
}

// ---- Controls ---------------------------------------------------------------------------

void TfrmMain::createControls()
{
    ToolBar1 = new FlowToolBar(this);
    ToolBar1->setObjectName(u"ToolBar1"_s);
    tlbtnContacts = makeToolButton(ToolBar1, u"tlbtnContacts"_s, ShellImage::Contacts);
    tlbtnGroups = makeToolButton(ToolBar1, u"tlbtnGroups"_s, ShellImage::Groups);
    tlbtnFormFields = makeToolButton(ToolBar1, u"tlbtnFormFields"_s, ShellImage::FormFields);
    tlbtnPhrases = makeToolButton(ToolBar1, u"tlbtnPhrases"_s, ShellImage::Phrases);
    tlbtnMsgs = makeToolButton(ToolBar1, u"tlbtnMsgs"_s, ShellImage::Messages);
    tlbtnOptions = makeToolButton(ToolBar1, u"tlbtnOptions"_s, ShellImage::Options);
    tlbtnAbout = makeToolButton(ToolBar1, u"tlbtnAbout"_s, ShellImage::About);
    // The seven main tool bar buttons share a minimum size of 55 by 36 and are added in display
    // order.
    for (QToolButton* button :
         { tlbtnContacts, tlbtnGroups, tlbtnFormFields, tlbtnPhrases, tlbtnMsgs, tlbtnOptions, tlbtnAbout }) {
        button->setMinimumSize(55, 36);
        ToolBar1->addButton(button);
    }

    grpbxMsg = new QGroupBox(this);
    grpbxMsg->setObjectName(u"grpbxMsg"_s);
    // The editor's widgets are created inside the message box. The window keeps pointers to them,
    // and the same struct is handed to TMsgEditor below.
    const TMsgEditorWidgets editor = CreateMsgEditorWidgets(grpbxMsg);
    moMsg = editor.moMsg;
    lblCharCount = editor.lblCharCount;
    lblMsgPacketsValue = editor.lblMsgPacketsValue;
    // qobject_cast gives null if the font button is not a QToolButton. The layout and tab order
    // code check for that.
    spdbtnFont = qobject_cast<QToolButton*>(editor.spdbtnFont);
    // The three menus are built and owned by the editor code. The tool bar buttons only drop them
    // down.
    tlbtnFormFields->setMenu(editor.pmnuForm);
    tlbtnPhrases->setMenu(editor.pmnuPhrases);
    tlbtnMsgs->setMenu(editor.pmnuMsgs);
    // A click on the button itself drops its menu down, as the arrow does.
    for (QToolButton* button : { tlbtnFormFields, tlbtnPhrases, tlbtnMsgs })
        button->setPopupMode(QToolButton::InstantPopup);

    spdbtnHelp = makeFlatButton(grpbxMsg, u"spdbtnHelp"_s, ShellImage::Help);
    lblMsgPackets = new QLabel(grpbxMsg);
    lblMsgPackets->setObjectName(u"lblMsgPackets"_s);
    lblCharacters = new QLabel(grpbxMsg);
    lblCharacters->setObjectName(u"lblCharacters"_s);
    spdbtnEncoding = CreateEncodingButton(grpbxMsg);

    lblTo = new QLabel(grpbxMsg);
    lblTo->setObjectName(u"lblTo"_s);
    cxlucbCountry = new corvane::shell::CountryLookupCombo(grpbxMsg);
    cxlucbCountry->setObjectName(u"cxlucbCountry"_s);
    edtTo = new QLineEdit(grpbxMsg);
    edtTo->setObjectName(u"edtTo"_s);
    spdbtnClear = makeFlatButton(grpbxMsg, u"spdbtnClear"_s, ShellImage::Clear);
    spdbtnTo = makeFlatButton(grpbxMsg, u"spdbtnTo"_s, ShellImage::PickRecipients);
    lblTo->setBuddy(edtTo);

    lblFrom = new QLabel(grpbxMsg);
    lblFrom->setObjectName(u"lblFrom"_s);
    rdbtnFromName = new QRadioButton(grpbxMsg);
    rdbtnFromName->setObjectName(u"rdbtnFromName"_s);
    rdbtnFromName->setChecked(true);
    edtFromName = new QLineEdit(grpbxMsg);
    edtFromName->setObjectName(u"edtFromName"_s);
    // The sender name is capped at MaxSenderNameLength characters and the sender number at 16.
    edtFromName->setMaxLength(corvane::shell::MaxSenderNameLength);
    rdbtnFromNumber = new QRadioButton(grpbxMsg);
    rdbtnFromNumber->setObjectName(u"rdbtnFromNumber"_s);
    edtFromNumber = new QLineEdit(grpbxMsg);
    edtFromNumber->setObjectName(u"edtFromNumber"_s);
    edtFromNumber->setMaxLength(16);
    lblFrom->setBuddy(edtFromName);

    grpbxMsgs = new QGroupBox(this);
    grpbxMsgs->setObjectName(u"grpbxMsgs"_s);
    lblAvailable = new QLabel(grpbxMsgs);
    lblAvailable->setObjectName(u"lblAvailable"_s);
    btbtnBuy = new QPushButton(grpbxMsgs);
    btbtnBuy->setObjectName(u"btbtnBuy"_s);
    btbtnBuy->setIcon(shellIcon(ShellImage::Buy));
    btbtnBuy->setAutoDefault(false);

    tlbrSpeed = new QFrame(this);
    tlbrSpeed->setObjectName(u"tlbrSpeed"_s);
    tlbrSpeed->setFrameShape(QFrame::Box);
    tlbrSpeed->setFrameShadow(QFrame::Sunken);
    // The speed-send buttons carry their slot 1..5 in the "tag" property, which connectCommands
    // reads back. The icon set by makeToolButton is removed at once, so a button shows no image
    // until LoadSpeedSend gives it a number state.
    for (int slot = 1; slot <= 5; ++slot) {
        QToolButton* button = makeToolButton(tlbrSpeed, u"tlbtn"_s + QString::number(slot), ShellImage::SpeedReady);
        button->setProperty("tag", slot);
        button->setIcon(QIcon());
        // The array is zero-based, so slot 1 is element 0.
        tlbtnSpeed[std::size_t(slot - 1)] = button;
    }
    tlbtnSettings = makeToolButton(tlbrSpeed, u"tlbtnSettings"_s, ShellImage::SpeedSettings);
    for (QToolButton* button : tlbtnSpeed)
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tlbtnSettings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    btnPreview = new QPushButton(this);
    btnPreview->setObjectName(u"btnPreview"_s);
    btnPreview->setAutoDefault(false);
    btnSchedule = new QPushButton(this);
    btnSchedule->setObjectName(u"btnSchedule"_s);
    btnSchedule->setIcon(shellIcon(ShellImage::Schedule));
    btnSchedule->setAutoDefault(false);
    btnSend = new QPushButton(this);
    btnSend->setObjectName(u"btnSend"_s);
    btnSend->setIcon(shellIcon(ShellImage::Send));
    btnSend->setAutoDefault(false);

    pnlSendStatus = new QFrame(this);
    pnlSendStatus->setObjectName(u"pnlSendStatus"_s);
    lblSendStatus = new QLabel(pnlSendStatus);
    lblSendStatus->setObjectName(u"lblSendStatus"_s);
    lblSendStatus->setWordWrap(true);
    btnStopWaiting = new QPushButton(pnlSendStatus);
    btnStopWaiting->setObjectName(u"btnStopWaiting"_s);
    btnStopWaiting->setAutoDefault(false);
    // The button cannot take focus, so showing the status panel does not pull the caret out of the
    // message.
    btnStopWaiting->setFocusPolicy(Qt::NoFocus);
    // The panel starts hidden and is handed to the send controller as sendStatus.
    pnlSendStatus->hide();

    m_editor = std::make_unique<TMsgEditor>(*this, editor);
    // The signature is read only while the settings file is open. Before FormCreate or after
    // FormClose, the inspector gets an empty signature instead of the exception requireOpen would
    // throw.
    m_encoding = std::make_unique<TEncodingInspector>(
        moMsg, spdbtnEncoding, [this] { return m_settings ? ReadSetting(kOptions, u"Signature"_s) : QString(); });
    // Changes to the signature size reach the encoding inspector, so its count includes the
    // signature.
    connect(m_editor.get(), &TMsgEditor::SignatureSizeChanged, m_encoding.get(),
        &TEncodingInspector::SignatureChanged);
    // Skins are looked up in the data folder.
    m_skins = std::make_unique<TSkinManager>(ProgramDir());
    // The options host holds the editor and the skin manager, so it must be created after both.
    m_optionsHost = std::make_unique<TOptionsHost>(*m_editor, *m_skins);
}

void TfrmMain::layoutControls()
{
    const TMsgEditorWidgets& editor = m_editor->Widgets();

    // The editor's button row: emoticons, then the font and help buttons.
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->setSpacing(1);
    for (QAbstractButton* button : editor.emoticonButtons) {
        // Missing emoticon buttons are skipped, in the layout here and in the tab order.
        if (button)
            buttonsRow->addWidget(button);
    }
    buttonsRow->addStretch(1);
    if (spdbtnFont)
        buttonsRow->addWidget(spdbtnFont);
    buttonsRow->addWidget(spdbtnHelp);

    // The two counters, right-aligned under the editor.
    auto* countersRow = new QHBoxLayout;
    countersRow->setSpacing(4);
    countersRow->addWidget(spdbtnEncoding);
    countersRow->addStretch(1);
    countersRow->addWidget(lblMsgPackets);
    countersRow->addWidget(lblMsgPacketsValue);
    countersRow->addSpacing(16);
    countersRow->addWidget(lblCharacters);
    countersRow->addWidget(lblCharCount);
    // The counters are at least four digits wide, so a count growing from 99 to 100 does not shift
    // the row.
    const int digits = fontMetrics().horizontalAdvance(u"0000"_s);
    lblMsgPacketsValue->setMinimumWidth(digits);
    lblCharCount->setMinimumWidth(digits);
    lblMsgPacketsValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCharCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Recipient and sender rows share one label column.
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(4);
    rows->setVerticalSpacing(6);
    rows->addWidget(lblTo, 0, 0);
    auto* toRow = new QHBoxLayout;
    toRow->setSpacing(4);
    toRow->addWidget(cxlucbCountry, 2);
    toRow->addWidget(edtTo, 3);
    // The recipient box is at least as wide as an 11-digit number in the current font.
    edtTo->setMinimumWidth(fontMetrics().horizontalAdvance(u"07700900123"_s));
    toRow->addWidget(spdbtnClear);
    toRow->addWidget(spdbtnTo);
    rows->addLayout(toRow, 0, 1);
    rows->addWidget(lblFrom, 1, 0);
    auto* fromRow = new QHBoxLayout;
    fromRow->setSpacing(4);
    fromRow->addWidget(rdbtnFromName);
    // Spare width is shared between the name and the number boxes in the ratio 11 to 16.
    fromRow->addWidget(edtFromName, 11);
    fromRow->addSpacing(8);
    fromRow->addWidget(rdbtnFromNumber);
    fromRow->addWidget(edtFromNumber, 16);
    rows->addLayout(fromRow, 1, 1);
    rows->setColumnStretch(1, 1);

    auto* msgLayout = new QVBoxLayout(grpbxMsg);
    msgLayout->setSpacing(4);
    msgLayout->addLayout(buttonsRow);
    msgLayout->addWidget(moMsg, 1);
    msgLayout->addLayout(countersRow);
    msgLayout->addSpacing(4);
    msgLayout->addLayout(rows);

    auto* creditLayout = new QHBoxLayout(grpbxMsgs);
    creditLayout->addWidget(lblAvailable, 1);
    creditLayout->addWidget(btbtnBuy);

    auto* speedLayout = new QVBoxLayout(tlbrSpeed);
    speedLayout->setContentsMargins(2, 2, 2, 2);
    speedLayout->setSpacing(1);
    for (QToolButton* button : tlbtnSpeed)
        speedLayout->addWidget(button);
    speedLayout->addWidget(tlbtnSettings);

    auto* left = new QVBoxLayout;
    left->addWidget(grpbxMsg, 1);
    left->addWidget(grpbxMsgs);

    auto* right = new QVBoxLayout;
    // The right column starts about where the message box's contents start (the style's top margin
    // plus half a text line), so the speed-send bar lines up with them.
    right->addSpacing(grpbxMsg->style()->pixelMetric(QStyle::PM_LayoutTopMargin) + fontMetrics().height() / 2);
    right->addWidget(tlbrSpeed);
    right->addStretch(1);
    right->addWidget(btnPreview);
    right->addWidget(btnSchedule);
    right->addWidget(btnSend);

    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right);

    auto* statusRow = new QHBoxLayout(pnlSendStatus);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->addWidget(lblSendStatus, 1);
    statusRow->addWidget(btnStopWaiting);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addWidget(ToolBar1);
    layout->addLayout(columns, 1);
    layout->addWidget(pnlSendStatus);
    // The window is at least 470 pixels wide, and never narrower than its
    // controls need (the speed-send bar grows with its captions).
    const QMargins margins = layout->contentsMargins();
    // A fixed spacer sets the layout's minimum width. With MinimumWidth at 470 and margins of 6 on
    // each side, the spacer is 458 wide. The window then stays at least 470 wide, or wider when
    // the controls need more.
    layout->addSpacerItem(
        new QSpacerItem(MinimumWidth - margins.left() - margins.right(), 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // The designed bar width is the starting point. tlbrSpeedResize compares new widths against it
    // and resizes the window by the difference.
    m_speedBarWidth = SpeedButtonWidth;
    for (QToolButton* button : tlbtnSpeed)
        button->setFixedSize(SpeedButtonWidth, SpeedButtonHeight);
    tlbtnSettings->setFixedSize(SpeedButtonWidth, SpeedButtonHeight);
    // The three buttons below the bar start 4 pixels wider than the speed buttons. tlbrSpeedResize
    // later widens them by the bar's frame plus its 2-pixel layout margins on each side.
    btnPreview->setFixedWidth(SpeedButtonWidth + 4);
    btnSchedule->setFixedWidth(SpeedButtonWidth + 4);
    btnSend->setFixedWidth(SpeedButtonWidth + 4);
}

void TfrmMain::connectCommands()
{
    connect(tlbtnContacts, &QToolButton::clicked, this, &TfrmMain::tlbtnContactsClick);
    connect(tlbtnGroups, &QToolButton::clicked, this, &TfrmMain::tlbtnGroupsClick);
    connect(tlbtnOptions, &QToolButton::clicked, this, &TfrmMain::tlbtnOptionsClick);
    connect(tlbtnAbout, &QToolButton::clicked, this, &TfrmMain::tlbtnAboutClick);
    connect(tlbtnSettings, &QToolButton::clicked, this, &TfrmMain::tlbtnSettingsClick);
    connect(spdbtnHelp, &QToolButton::clicked, this, &TfrmMain::spdbtnHelpClick);
    connect(spdbtnClear, &QToolButton::clicked, this, &TfrmMain::spdbtnClearClick);
    connect(spdbtnTo, &QToolButton::clicked, this, &TfrmMain::btnToClick);
    connect(btbtnBuy, &QPushButton::clicked, this, &TfrmMain::btbtnBuyClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmMain::btnSendClick);
    connect(btnSchedule, &QPushButton::clicked, this, &TfrmMain::btnScheduleClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmMain::btnPreviewClick);
    for (QToolButton* button : tlbtnSpeed) {
        // The slot is captured by value from the tag, so each button's lambda passes its own
        // number from 1 to 5.
        const int slot = button->property("tag").toInt();
        connect(button, &QToolButton::clicked, this, [this, slot] { tlbtnClick(slot); });
    }
    connect(m_editor.get(), &TMsgEditor::CreatePhraseRequested, this, &TfrmMain::CreatePhraseClick);
    connect(m_editor.get(), &TMsgEditor::CreateMsgRequested, this, &TfrmMain::CreateMsgClick);
    connect(m_editor.get(), &TMsgEditor::SentMsgsRequested, this, &TfrmMain::SentMsgsClick);
    // The tool bar reports its own resizes, so captions are rearranged even when the window's size
    // is unchanged.
    connect(ToolBar1, &FlowToolBar::resized, this, &TfrmMain::FormResize);
}

// ---- Start-up ---------------------------------------------------------------------------

QString TfrmMain::ProgramDir() const
{
    return m_dm.ProgramDir();
}

QString TfrmMain::ExecutableDir() const
{
    // An installation without its own program folder uses the data folder. SharedDir below does
    // the same.
    return m_install.programDir.isEmpty() ? ProgramDir() : m_install.programDir;
}

QString TfrmMain::SharedDir() const
{
    return m_install.sharedDir.isEmpty() ? ProgramDir() : m_install.sharedDir;
}

bool TfrmMain::IsUpdaterRunning() const
{
    return corvane::shell::isUpdaterRunning();
}

void TfrmMain::FormCreate()
{
    const QDir programDir(ProgramDir());

    // A downloaded new program file waits: the updater applies it and the
    // client ends without opening its settings or logging in.
    if (m_install.selfUpdate
        && QFileInfo::exists(QDir(ExecutableDir()).filePath(corvane::shell::newClientProgramFileName()))
        && !IsUpdaterRunning()) {
        startUpdater(u"-ApplyUpdate"_s);
        // The window ends before the help filter, the settings file and the login are set up.
        Terminate();
        return;
    }

    // Help keys work in every window of the application from here on.
    m_helpKeys = std::make_unique<corvane::shell::HelpKeyFilter>(SharedDir());
    qApp->installEventFilter(m_helpKeys.get());
    m_timeConverter = std::make_unique<TLocalToUTCAndBack>();
    // The first-run test comes before the settings file is opened, since
    // opening and writing it creates it.
    const QString settingsPath = programDir.filePath(kSettingsFileName);
    m_firstRun = !QFileInfo::exists(settingsPath);
    // From here on, the settings accessors work. Any call before this line throws.
    m_settings = std::make_unique<corvane::sys::TSettingsFile>(settingsPath);

    try {
        SetUpWindow();
        // The second cursor onto the contacts, for looking contacts up by
        // ContactID while a batch is built. The contacts are read in the
        // background: the cursor is made once they are in, so that the login
        // dialog does not wait for them. A contact file that could not be
        // loaded leaves it unmade; the contacts' use then fails with the
        // dataset's error.
        const auto openContacts = [this] {
            // If the contact file failed to load, the cursor is inactive and no index is set on
            // it.
            m_cdsContact = std::make_unique<corvane::dataset::Cursor>(m_dm.cdsContact()->table());
            if (m_cdsContact->isActive())
                m_cdsContact->setIndexFieldNames(u"ContactID"_s);
        };
        // If the contacts are still loading, the cursor is made when ContactsLoaded arrives. The
        // single-shot connection makes it only once even if the signal repeats. Otherwise it is
        // made now.
        if (m_dm.ContactsLoading())
            connect(&m_dm, &TDM::ContactsLoaded, this, openContacts, Qt::SingleShotConnection);
        else
            openContacts();

        // First run leads to sign-up. A stored AutoLogin of "T", as the login dialog writes it,
        // leads to the automatic login. Anything else shows the login dialog.
        if (m_firstRun)
            ShowSignUp();
        else if (ReadSetting(kOptions, u"AutoLogin"_s) == u"T"_s)
            TryAutoLogin();
        else
            ShowLoginDialog();
    } catch (...) {
        // A window whose start-up failed has not logged in: the error is shown
        // and the program ends, rather than showing a window without a session.
        corvane::shell::showErrorBox(nullptr, corvane::shell::currentExceptionMessage());
        // Terminate is used instead of close because the window may still be hidden at this point.
        Terminate();
    }
}

void TfrmMain::SetUpWindow()
{
    setWindowTitle(tr("Corvane SMS"));
    m_maxMsgLen = 160;
    // The seven field names must reach the editor before BuildFormFieldsMenu builds the menu from
    // them.
    m_formFieldNames = { u"Title"_s, u"Forename"_s, u"Surname"_s, u"Cell"_s,
                         u"Custom1"_s, u"Custom2"_s, u"Custom3"_s };
    m_editor->SetFormFieldNames(m_formFieldNames);

    // Skin: the first run uses built-in skin 4 and stores it (which creates
    // the settings file); later starts use the stored choice.
    const QString skinError = m_skins->ApplyStartupSkin(*this, m_firstRun);
    if (!skinError.isEmpty())
        corvane::shell::showErrorBox(nullptr, skinError);

    setCaptions();
    m_editor->BuildFormFieldsMenu();
    m_editor->BuildPhrasesMenu();
    m_editor->BuildMsgsMenu();

    m_editor->LoadFontSettings();

    edtFromName->setText(ReadSetting(kOptions, u"FromName"_s));
    edtFromNumber->setText(ReadSetting(kOptions, u"FromNumber"_s));

    // Speed send is loaded before the send controller is created, so the controller starts with
    // the buttons already filled.
    LoadSpeedSend();

    m_chosenContacts.clear();

    createSendController();

    // cxlucbCountry was created as a CountryLookupCombo in createControls, so this static cast
    // holds.
    auto* country = static_cast<corvane::shell::CountryLookupCombo*>(cxlucbCountry);
    country->setSource(m_dm.DSCountryCode());
    // The country box starts at the locale's dialling code on every start.
    country->setCode(GetLocaleCountryCode());
    // The counters are refreshed once the texts and the font are in place.
    m_editor->UpdateCharCount();
    corvane::shell::polishMainWindowControls(*this);
}

void TfrmMain::setCaptions()
{
    // The ampersands mark each caption's mnemonic letter.
    tlbtnContacts->setText(tr("&Contacts"));
    tlbtnGroups->setText(tr("&Groups"));
    tlbtnFormFields->setText(tr("&Fields"));
    tlbtnPhrases->setText(tr("&Phrases"));
    tlbtnMsgs->setText(tr("&Messages"));
    tlbtnOptions->setText(tr("&Options"));
    tlbtnAbout->setText(tr("&About"));

    lblTo->setText(tr(" To "));
    spdbtnClear->setToolTip(tr("Clear list of recipients"));
    spdbtnTo->setToolTip(tr("Choose from contact list"));
    grpbxMsg->setTitle(tr("Message"));
    lblMsgPackets->setText(tr("Message Packets :"));
    lblCharacters->setText(tr("Characters :"));
    spdbtnHelp->setToolTip(tr("Click here to browse our online FAQ and help list"));

    lblFrom->setText(tr(" From "));
    edtFromName->setPlaceholderText(tr("Name"));
    edtFromNumber->setPlaceholderText(tr("Number"));
    rdbtnFromName->setToolTip(tr("Send with the sender name"));
    rdbtnFromNumber->setToolTip(tr("Send with the sender number"));

    grpbxMsgs->setTitle(tr("Messages"));
    btbtnBuy->setText(tr("&Buy More"));
    btnSend->setText(tr("Send Now (F5)"));
    btnSchedule->setText(tr("Schedule Send"));
    btnPreview->setText(tr("Preview"));
    btnPreview->setToolTip(tr("See each message and its cost before sending (Ctrl+P)"));
    tlbtnSettings->setText(tr("&Settings"));
    btnStopWaiting->setText(tr("Stop waiting"));
    btnStopWaiting->setToolTip(tr("Stop waiting for the service's answer (Esc)"));
    btnStopWaiting->setAccessibleName(tr("Stop waiting"));
    lblSendStatus->setAccessibleName(tr("Send status"));
    // The credit shown is the value of m_availableCredit at the moment the captions are set.
    lblAvailable->setText(tr("Available : ") + QString::number(m_availableCredit));
}

// ---- Settings accessors -------------------------------------------------------------------

namespace {
// Throws a translated corvane::Exception when the settings file is not open, that is before
// FormCreate opens it or after FormClose resets it.
corvane::sys::TSettingsFile& requireOpen(const std::unique_ptr<corvane::sys::TSettingsFile>& settings)
{
    if (!settings)
        throw corvane::Exception(QCoreApplication::translate("TfrmMain", "The settings file is not open."));
    return *settings;
}
} // namespace

QString TfrmMain::ReadSetting(const QString& section, const QString& key) const
{
    return requireOpen(m_settings).ReadSetting(section, key);
}

void TfrmMain::WriteSetting(const QString& section, const QString& key, const QString& value)
{
    requireOpen(m_settings).WriteSetting(section, key, value);
}

int TfrmMain::ReadIntSetting(const QString& section, const QString& key) const
{
    return requireOpen(m_settings).ReadIntSetting(section, key);
}

void TfrmMain::WriteIntSetting(const QString& section, const QString& key, int value)
{
    requireOpen(m_settings).WriteIntSetting(section, key, value);
}

// ---- Editor operations ------------------------------------------------------------------

void TfrmMain::SetSignatureSize(int size)
{
    m_editor->SetSignatureSize(size);
}

int TfrmMain::SignatureSize() const
{
    return m_editor->SignatureSize();
}

void TfrmMain::BuildPhrasesMenu()
{
    m_editor->BuildPhrasesMenu();
}

void TfrmMain::BuildMsgsMenu()
{
    m_editor->BuildMsgsMenu();
}

// The three captions of the custom form fields, as the editor keeps them.
std::array<QString, 3> TfrmMain::GetCustomFieldCaptions() const
{
    return m_editor->GetCustomFieldCaptions();
}

// ---- Skins --------------------------------------------------------------------------------

void TfrmMain::ApplySkinFile(const QString& fileName)
{
    m_skins->ApplySkinFile(fileName);
}

void TfrmMain::ApplyBuiltInSkin(int number)
{
    m_skins->ApplyBuiltInSkin(number);
}

QString TfrmMain::CurrentSkinFile() const
{
    return m_skins->CurrentSkinFile();
}

int TfrmMain::CurrentBuiltInSkin() const
{
    return m_skins->CurrentBuiltInSkin();
}

// ---- Recipients and speed send ----------------------------------------------------------

QString TfrmMain::GetLocaleCountryCode() const
{
    return corvane::shell::localeCountryCode();
}

QString TfrmMain::CountryCode() const
{
    return static_cast<const corvane::shell::CountryLookupCombo*>(cxlucbCountry)->code();
}

void TfrmMain::SetCountryCode(const QString& code)
{
    static_cast<corvane::shell::CountryLookupCombo*>(cxlucbCountry)->setCode(code);
}

void TfrmMain::LoadSpeedSend()
{
    // All names come first, then countries, then numbers. An empty name removes a button's icon,
    // and the number pass then sets the ready or no-number icon. In the other order, empty names
    // would wipe those icons.
    for (int slot = 1; slot <= 5; ++slot)
        SetSpeedSendName(slot, ReadSetting(kSpeedSend, u"Name"_s + QString::number(slot)));
    for (int slot = 1; slot <= 5; ++slot)
        SetSpeedSendCountry(slot, ReadSetting(kSpeedSend, u"Country"_s + QString::number(slot)));
    for (int slot = 1; slot <= 5; ++slot)
        SetSpeedSendNumber(slot, ReadSetting(kSpeedSend, u"Number"_s + QString::number(slot)));
}

void TfrmMain::SetSpeedSendName(int slot, const QString& name)
{
    // Slots outside 1..5 are ignored without an error. The other speed-send setters and getters do
    // the same.
    if (slot < 1 || slot > 5)
        return;
    QToolButton* button = tlbtnSpeed[std::size_t(slot - 1)];
    if (name.isEmpty()) {
        // An empty name shows the prompt to add an entry, removes the icon and marks the image
        // index as -1.
        button->setText(tr("<< Click to Add >>"));
        button->setIcon(QIcon());
        button->setProperty("imageIndex", -1);
    } else {
        button->setText(name);
    }
    corvane::shell::nameSpeedSendButton(button, slot);
    // Every caption change can change the bar's width, so the bar is measured again.
    tlbrSpeedResize();
}

void TfrmMain::SetSpeedSendCountry(int slot, const QString& code)
{
    // Only the stored country changes. Nothing on the button shows it.
    if (slot >= 1 && slot <= 5)
        m_speedSend[std::size_t(slot - 1)].country = code;
}

void TfrmMain::SetSpeedSendNumber(int slot, const QString& number)
{
    if (slot < 1 || slot > 5)
        return;
    m_speedSend[std::size_t(slot - 1)].number = number;
    QToolButton* button = tlbtnSpeed[std::size_t(slot - 1)];
    const bool ready = !number.isEmpty();
    // The image index values 6 and 8 are the numbers the header gives for SpeedReady and
    // SpeedNoNumber.
    button->setIcon(shellIcon(ready ? ShellImage::SpeedReady : ShellImage::SpeedNoNumber));
    button->setProperty("imageIndex", ready ? 6 : 8);
    tlbrSpeedResize();
}

QString TfrmMain::SpeedSendCountry(int slot) const
{
    return slot >= 1 && slot <= 5 ? m_speedSend[std::size_t(slot - 1)].country : QString();
}

QString TfrmMain::SpeedSendNumber(int slot) const
{
    return slot >= 1 && slot <= 5 ? m_speedSend[std::size_t(slot - 1)].number : QString();
}

void TfrmMain::EnableSpeedSend(bool enable)
{
    // The Settings button is enabled and disabled together with the five speed buttons. The
    // Ctrl+Alt shortcuts still click through while they are disabled.
    for (QToolButton* button : tlbtnSpeed)
        button->setEnabled(enable);
    tlbtnSettings->setEnabled(enable);
}

// ---- Layout -------------------------------------------------------------------------------

void TfrmMain::FormResize()
{
    // Captions beside the images while the tool bar needs more than one row
    // for them under the images; back under the images once one row is enough.
    ToolBar1->setCaptionsUnder(ToolBar1->fitsOnOneRowWithCaptionsUnder(ToolBar1->contentsRect().width()));
}

void TfrmMain::tlbrSpeedResize()
{
    // The bar is as wide as its widest caption, and never narrower than designed.
    int barWidth = SpeedButtonWidth;
    // Width limits from the previous pass are lifted before each button is measured.
    for (QToolButton* button : tlbtnSpeed) {
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
        // The bar takes the widest caption. For example, if one caption needs 130 pixels and
        // SpeedButtonWidth is smaller, every button becomes 130 wide.
        barWidth = std::max(barWidth, button->sizeHint().width());
    }
    tlbtnSettings->setMinimumWidth(0);
    tlbtnSettings->setMaximumWidth(QWIDGETSIZE_MAX);
    barWidth = std::max(barWidth, tlbtnSettings->sizeHint().width());
    for (QToolButton* button : tlbtnSpeed)
        button->setFixedWidth(barWidth);
    tlbtnSettings->setFixedWidth(barWidth);

    // An unchanged width leaves the window's size alone.
    if (barWidth == m_speedBarWidth)
        return;
    // The window grows or shrinks with the bar, so the left column keeps its width.
    const int change = barWidth - m_speedBarWidth;
    m_speedBarWidth = barWidth;
    // The buttons below match the bar's full outer width: its frame on both sides plus the 2-pixel
    // layout margins on each side.
    const int frame = tlbrSpeed->frameWidth() * 2 + 4;
    btnPreview->setFixedWidth(barWidth + frame);
    btnSchedule->setFixedWidth(barWidth + frame);
    btnSend->setFixedWidth(barWidth + frame);
    // The window changes by the same amount as the bar. For example, a bar growing by 30 pixels in
    // a 640-wide window gives 670. The window never goes below its minimum size hint.
    resize(std::max(minimumSizeHint().width(), width() + change), height());
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Caption placement is checked again after every resize of the window.
    FormResize();
}

// ---- Commands -----------------------------------------------------------------------------

void TfrmMain::tlbtnContactsClick()
{
    // A missing data file is thrown as ENoDataFile before the window opens. The exception is then
    // shown in the application's error box.
    if (!QFileInfo::exists(QDir(ProgramDir()).filePath(u"Contact.cds"_s)))
        throw ENoDataFile::forFile(u"Contact.cds"_s);
    TAddressBookHost host;
    host.GetCustomFieldCaptions = [this] { return GetCustomFieldCaptions(); };
    host.GetLocaleCountryCode = [this] { return GetLocaleCountryCode(); };
    // The main window itself serves as the address book's settings access.
    host.Settings = this;
    TfrmContacts::ShowContacts(m_dm, std::move(host), this);
}

void TfrmMain::tlbtnGroupsClick()
{
    if (!QFileInfo::exists(QDir(ProgramDir()).filePath(u"Group.cds"_s)))
        throw ENoDataFile::forFile(u"Group.cds"_s);
    TfrmGroups::ShowGroups(m_dm, this);
}

void TfrmMain::tlbtnOptionsClick()
{
    TfrmOptions::ShowOptions(this, *this, *m_optionsHost);
}

void TfrmMain::tlbtnAboutClick()
{
    TAboutInfo info;
    info.webSite = m_install.webSite;
    info.helpUrl = m_install.helpUrl;
    info.supportEmail = m_install.supportEmail;
    info.telephone = m_install.telephone;
    TfrmAbout::ShowAbout(this, std::move(info));
}

void TfrmMain::tlbtnSettingsClick()
{
    // m_send is null until SetUpWindow creates it and again after FormClose resets it. Clicks in
    // those times do nothing, and the same holds for the other forwarded commands.
    if (m_send)
        m_send->tlbtnSettingsClick();
}

void TfrmMain::SentMsgsClick()
{
    TfrmSentMessages::ShowSentMessages(m_dm, this);
}

void TfrmMain::CreatePhraseClick()
{
    TfrmOptions::CreatePhrase(this, *this, *m_optionsHost);
}

void TfrmMain::CreateMsgClick()
{
    TfrmOptions::CreateMsg(this, *this, *m_optionsHost);
}

void TfrmMain::spdbtnHelpClick()
{
    // The installation's help page; without one, the help topics installed
    // with the program. A page that cannot be opened is reported, and the
    // installed topics come instead.
    const QString page = m_install.helpUrl.trimmed().isEmpty()
        ? QUrl::fromLocalFile(corvane::shell::helpTopicPath(SharedDir(), HelpContext)).toString()
        : m_install.helpUrl;
    corvane::send::openInstallationPage(this, corvane::send::InstallationPage::Help, page);
}

void TfrmMain::btbtnBuyClick()
{
    if (m_send)
        m_send->btbtnBuyClick();
}

void TfrmMain::btnSendClick()
{
    if (m_send)
        m_send->btnSendClick();
}

void TfrmMain::btnScheduleClick()
{
    if (m_send)
        m_send->btnScheduleClick();
}

void TfrmMain::btnPreviewClick()
{
    if (m_send)
        m_send->btnPreviewClick();
}

void TfrmMain::btnToClick()
{
    if (m_send)
        m_send->btnToClick();
}

void TfrmMain::spdbtnClearClick()
{
    edtTo->clear();
    // Both the typed numbers and the contacts picked from the list are cleared, so a later send
    // uses neither.
    m_chosenContacts.clear();
}

void TfrmMain::tlbtnClick(int slot)
{
    // The signal goes out before the controller acts, and also when there is no controller.
    Q_EMIT speedSendClicked(slot);
    if (m_send)
        m_send->tlbtnClick(slot);
}

void TfrmMain::SendMsgAt(const QDateTime& local)
{
    if (m_send)
        m_send->SendMsgAt(local);
}

QString TfrmMain::GetSender() const
{
    return m_send ? m_send->GetSender() : QString();
}

TTextMsgList* TfrmMain::TextMsgList() const
{
    // Gives the controller's message list, or null when there is no controller.
    return m_send ? &m_send->TextMsgList() : nullptr;
}

void TfrmMain::createSendController()
{
    // Every country box of the sending windows looks like the main window's.
    corvane::send::setCountryBoxFactory([](QWidget* parent, TCountryCodeSource* source) -> QComboBox* {
        auto* box = new corvane::shell::CountryLookupCombo(parent);
        box->setSource(source);
        return box;
    });
    // Pages that cannot be opened fall back to the help topics installed with the program.
    corvane::send::setHelpTopicLocator(
        [dir = SharedDir()](int context) { return corvane::shell::helpTopicPath(dir, context); });
    // FormCreate normally creates the converter first. It is made here too when it is missing,
    // because the controller holds a reference to it.
    if (!m_timeConverter)
        m_timeConverter = std::make_unique<TLocalToUTCAndBack>();
    TSendHost host;
    host.window = this;
    host.moMsg = moMsg;
    host.cxlucbCountry = cxlucbCountry;
    host.edtTo = edtTo;
    host.rdbtnFromName = rdbtnFromName;
    host.edtFromName = edtFromName;
    host.edtFromNumber = edtFromNumber;
    host.tlbtnSpeed = tlbtnSpeed;
    host.tlbtnSettings = tlbtnSettings;
    host.sendStatus = pnlSendStatus;
    host.lblSendStatus = lblSendStatus;
    host.btnStopWaiting = btnStopWaiting;
    // These lambdas capture this. The controller belongs to the window and is reset in FormClose,
    // before the window goes.
    host.availableCredit = [this] { return m_availableCredit; };
    host.setCredit = [this](int credit) { SetCredit(credit); };
    host.showServerMsg = [this](bool isError, const QString& text) { ShowServerMsg(isError, text); };
    host.localeCountryCode = [this] { return GetLocaleCountryCode(); };
    host.speedSendNumber = [this](int slot) { return SpeedSendNumber(slot); };
    host.speedSendCountry = [this](int slot) { return SpeedSendCountry(slot); };
    host.setSpeedSendName = [this](int slot, const QString& v) { SetSpeedSendName(slot, v); };
    host.setSpeedSendCountry = [this](int slot, const QString& v) { SetSpeedSendCountry(slot, v); };
    host.setSpeedSendNumber = [this](int slot, const QString& v) { SetSpeedSendNumber(slot, v); };
    host.enableSpeedSend = [this](bool enable) { EnableSpeedSend(enable); };
    host.defaultSender = m_install.defaultSender;
    host.buyCreditUrl = m_install.buyCreditUrl;
    host.helpUrl = m_install.helpUrl;
    m_send = std::make_unique<TSendController>(
        m_dm, *m_editor, *this, *m_timeConverter, m_chosenContacts, std::move(host));
    // The session service is set on the message list only after the controller exists.
    m_send->TextMsgList().SessionProxy = m_dm.GetSessionService();
    // A close asked for during a dispatch follows once it has ended.
    connect(m_send.get(), &TSendController::dispatchEnded, this, [this] {
        if (m_closePending)
            close();
    }, Qt::QueuedConnection);
}

void TfrmMain::setTabOrders()
{
    // From the message straight to its recipients and sender; the emoticons
    // and the font and help buttons come after them.
    const TMsgEditorWidgets& editor = m_editor->Widgets();
    QList<QWidget*> chain { moMsg, cxlucbCountry, edtTo, spdbtnClear, spdbtnTo, rdbtnFromName, edtFromName,
        rdbtnFromNumber, edtFromNumber };
    for (QAbstractButton* button : editor.emoticonButtons) {
        if (button)
            chain.append(button);
    }
    if (spdbtnFont)
        chain.append(spdbtnFont);
    chain.append(spdbtnHelp);
    // Each widget is linked to the next one, so Tab follows the list in order.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

void TfrmMain::closeWhenIdle()
{
    // Same rule as closeEvent: during a dispatch, the close is marked pending and the controller
    // is asked to stop. dispatchEnded then closes the window.
    if (m_send && m_send->IsBusy()) {
        m_closePending = true;
        m_send->RequestClose();
        return;
    }
    close();
}

bool TfrmMain::FormKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    using corvane::shell::ShortcutAction;
    const corvane::shell::Shortcut shortcut = corvane::shell::shortcutFor(key, modifiers);
    switch (shortcut.action) {
    case ShortcutAction::None:
        return false;
    case ShortcutAction::InsertPhrase:
        m_editor->InsertPhrase(shortcut.slot);
        return true;
    case ShortcutAction::ReplaceMessage:
        m_editor->InsertStoredMsg(shortcut.slot);
        return true;
    case ShortcutAction::SpeedSend:
        // Also while the buttons are disabled.
        tlbtnClick(shortcut.slot);
        return true;
    case ShortcutAction::PickRecipients:
        btnToClick();
        return true;
    case ShortcutAction::SendNow:
        btnSendClick();
        return true;
    case ShortcutAction::Preview:
        btnPreviewClick();
        return true;
    }
    // Reached only for a value the switch does not list.
    return false;
}

bool TfrmMain::isOwnWidget(const QObject* object) const
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    // Dialogs are top-level windows of their own, so keys typed in a dialog opened from here
    // trigger no main-window shortcut.
    return widget && widget->window() == this;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Key preview: the shortcuts act on release, in any control of the
        // window; their presses are kept from the controls (so Alt+1 does not
        // type a 1 into a box).
        if (!isOwnWidget(watched) || !isVisible())
            break;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const corvane::shell::Shortcut shortcut = corvane::shell::shortcutFor(keyEvent->key(), keyEvent->modifiers());
        if (shortcut.action == corvane::shell::ShortcutAction::None) {
            // Keys typed with Alt held (and no Ctrl) are commands, never text:
            // Alt+Shift+1 must not type into a box either.
            const Qt::KeyboardModifiers mods = keyEvent->modifiers();
            // Only Alt without Ctrl is swallowed. Ctrl+Alt keys still type, since AltGr arrives
            // with that modifier state on Windows keyboards.
            if (event->type() == QEvent::KeyPress && mods.testFlag(Qt::AltModifier)
                && !mods.testFlag(Qt::ControlModifier) && !keyEvent->text().isEmpty()
                && keyEvent->text().at(0).isPrint())
                return true;
            break;
        }
        // Only a real release acts. Auto-repeat releases are skipped, so holding a shortcut does
        // not repeat its action.
        if (event->type() == QEvent::KeyRelease && !keyEvent->isAutoRepeat())
            FormKeyUp(keyEvent->key(), keyEvent->modifiers());
        // Both the press and the release of a shortcut are kept from the control.
        return true;
    }
    case QEvent::ToolTip:
        // Hints stay up to ten seconds and wrap at 300 pixels.
        if (corvane::shell::showWrappedHint(watched, static_cast<QHelpEvent*>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Errors, server messages -------------------------------------------------------------

void TfrmMain::ApplicationEvents1Exception(const QString& message)
{
    // A hidden window is shown first so that the error box has a visible owner, unless the program
    // is already ending.
    if (!isVisible() && !m_terminated)
        showCentred();
    corvane::shell::showErrorBox(this, message);
}

void TfrmMain::ShowServerMsg(bool isError, const QString& text)
{
    // As for load errors, a hidden window gives the box no parent.
    corvane::shell::showServerMessageBox(isVisible() ? this : nullptr, isError, text);
}

// ---- Ending -------------------------------------------------------------------------------

void TfrmMain::Terminate()
{
    // Repeated calls do nothing, so terminateRequested is emitted only once.
    if (m_terminated)
        return;
    m_terminated = true;
    // Open dialogs end as cancelled, as they do when the program ends under them.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<QDialog*>(window);
        // Each visible dialog is rejected. A login dialog under it then ends with its mrCancel
        // result.
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
    Q_EMIT terminateRequested();
}

void TfrmMain::showMainWindow()
{
    // After Terminate the window stays hidden, for example when a login completes after a close
    // request.
    if (m_terminated)
        return;
    showCentred();
    raise();
    activateWindow();
    moMsg->setFocus();
}

void TfrmMain::showCentred()
{
    // The window opens in the middle of the screen.
    if (!m_placed) {
        // The window is centred only when first shown. Later shows keep the place the user moved
        // it to.
        m_placed = true;
        corvane::shell::centreOnScreen(this);
    }
    show();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Never under a running dispatch: it ends first (without sending what a
    // dialog still waited for), then the window closes.
    if (m_send && m_send->IsBusy()) {
        m_closePending = true;
        m_send->RequestClose();
        // Ignoring the event keeps the window open. The dispatchEnded handler closes it once
        // m_closePending is set.
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TfrmMain::FormClose()
{
    // FormClose runs at most once. It also does nothing when the settings file was never opened,
    // as when FormCreate ended to apply an update.
    if (m_closed || !m_settings)
        return;
    m_closed = true;
    try {
        WriteSetting(kOptions, u"FromName"_s, edtFromName->text());
        WriteSetting(kOptions, u"FromNumber"_s, edtFromNumber->text());
    } catch (...) {
        // A settings file that cannot be written must not keep the window
        // from closing: the error is shown and the window closes anyway.
        corvane::shell::showErrorBox(this, corvane::shell::currentExceptionMessage());
    }
    // The controller holds references to the time converter and to m_chosenContacts, so it is
    // destroyed before them.
    m_send.reset();
    m_timeConverter.reset();
    m_chosenContacts.clear();
    // The settings file is released last. The accessors throw from here on.
    m_settings.reset();
}

void TfrmMain::startUpdater(const QString& argument)
{
    // The updater is started from the program folder with a single argument, and that folder is
    // its working directory.
    corvane::shell::shellOpenProgram(QDir(ExecutableDir()).filePath(corvane::shell::updaterProgramFileName()),
                                     { argument });
}
