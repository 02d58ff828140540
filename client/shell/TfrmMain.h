#pragma once
// The client's main window: the composer and the hub of the program. It owns
// the settings file, the message editor, the time converter and the batch
// builder for its whole life, decides at start-up whether the program runs at
// all (a pending update goes to the updater), whether the user signs up or logs
// in, and offers the shared operations every other window uses.
//
// The window is built hidden by the constructor; the program entry then calls
// FormCreate(), which runs the start-up steps and shows the window once a
// sign-up or login succeeds. When the program is to end before its event loop
// runs (update hand-over, cancelled login, failed connection), Terminated() is
// true afterwards.
#include "client/shell/InstallSettings.h"
#include "client/shell/LoginHost.h"
#include "platform/system/SettingsAccess.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDM;
class TEncodingInspector;
class TMsgEditor;
class TLocalToUTCAndBack;
class TSkinManager;
class TOptionsHost;
class TSendController;
class TTextMsgList;

namespace corvane::dataset {
class Cursor;
}
namespace corvane::sys {
class TSettingsFile;
class WindowCloseChannel;
}
namespace corvane::shell {
class FlowToolBar;
class HelpKeyFilter;
}

class TfrmMain : public QWidget, public corvane::sys::ISettingsAccess, public corvane::shell::ILoginHost
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 19;
    static constexpr int MinimumWidth = 470;
    // Speed-send buttons: designed size of one button.
    static constexpr int SpeedButtonWidth = 101;
    static constexpr int SpeedButtonHeight = 36;

    TfrmMain(TDM& dm, corvane::shell::InstallSettings install, QWidget* parent = nullptr);
    // FormDestroy: tells a running updater to close.
    ~TfrmMain() override;

    // ---- Start-up ---------------------------------------------------------------------
    void FormCreate();
    void SetUpWindow();
    bool IsUpdaterRunning() const;
    bool FirstRun() const { return m_firstRun; }
    bool Terminated() const override { return m_terminated; }
    // Ends the program: closes any modal dialog and asks the event loop to end.
    void Terminate();

    // ---- Settings accessors -----------------------------------------------------------
    QString ReadSetting(const QString& section, const QString& key) const override;
    void WriteSetting(const QString& section, const QString& key, const QString& value) override;
    int ReadIntSetting(const QString& section, const QString& key) const override;
    void WriteIntSetting(const QString& section, const QString& key, int value) override;

    // ---- Sign-up and login ------------------------------------------------------------
    void ShowSignUp();
    void ShowLoginDialog();
    void TryAutoLogin();
    bool LoginToService(const QString& userName, const QString& password) override;
    corvane::shell::SignUpAnswer RegisterNewUser(const corvane::shell::SignUpEntries& entries) override;
    corvane::sys::ISettingsAccess& Settings() override { return *this; }
    void StorePassword(const QString& password) override;
    // The stored password in plain text (a protected value unprotected).
    QString StoredPassword();
    void SetCredit(int credit);
    int AvailableCredit() const { return m_availableCredit; }
    // The user name of the last successful login.
    const QString& LoginUser() const { return m_loginUser; }
    void CheckForNewVersion();
    void ShowServerMsg(bool isError, const QString& text);

    // ---- Editor operations (the message editor does the work) ---------------------------
    TMsgEditor& MsgEditor() { return *m_editor; }
    void SetSignatureSize(int size);
    int SignatureSize() const;
    void BuildPhrasesMenu();
    void BuildMsgsMenu();
    std::array<QString, 3> GetCustomFieldCaptions() const;
    int MaxMsgLen() const { return m_maxMsgLen; }
    const QStringList& FormFieldNames() const { return m_formFieldNames; }
    const QList<int>& ChosenContacts() const { return m_chosenContacts; }

    // ---- Recipients and speed send -----------------------------------------------------
    QString GetLocaleCountryCode() const;
    void LoadSpeedSend();
    void SetSpeedSendName(int slot, const QString& name);
    void SetSpeedSendCountry(int slot, const QString& code);
    void SetSpeedSendNumber(int slot, const QString& number);
    void EnableSpeedSend(bool enable);
    QString SpeedSendCountry(int slot) const;
    QString SpeedSendNumber(int slot) const;
    // The value (a dialling code) of the country box.
    QString CountryCode() const;
    void SetCountryCode(const QString& code);
    // The sender of a batch (the name, or the number in international form;
    // the default sender when empty).
    QString GetSender() const;

    // ---- Dispatch (the send controller does the work) ---------------------------------
    void SendMsgAt(const QDateTime& local);
    // The recipients, sender, speed-send and dispatch controller, and its batch
    // builder; nullptr before the window is set up and after it closed.
    TSendController* SendController() const { return m_send.get(); }
    // A close was asked for during a dispatch and waits for its end.
    bool ClosePending() const { return m_closePending; }
    TTextMsgList* TextMsgList() const;

    // ---- Skins ---------------------------------------------------------------------------
    void ApplySkinFile(const QString& fileName);
    void ApplyBuiltInSkin(int number);
    QString CurrentSkinFile() const;
    int CurrentBuiltInSkin() const;

    // ---- Commands ------------------------------------------------------------------------
    void tlbtnContactsClick();
    void tlbtnGroupsClick();
    void tlbtnOptionsClick();
    void tlbtnAboutClick();
    void tlbtnSettingsClick();
    void SentMsgsClick();
    void CreatePhraseClick();
    void CreateMsgClick();
    void spdbtnHelpClick();
    void btbtnBuyClick();
    void btnSendClick();
    void btnPreviewClick();
    void btnScheduleClick();
    void btnToClick();
    void spdbtnClearClick();
    void tlbtnClick(int slot);
    // The key handler: acts on a released key with its modifier state; true when
    // the key was one of the shortcuts.
    bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

    // ---- Layout --------------------------------------------------------------------------
    void FormResize();
    void tlbrSpeedResize();

    // The application-wide error box: shows the window when hidden, then the error.
    void ApplicationEvents1Exception(const QString& message);

    const corvane::shell::InstallSettings& Install() const { return m_install; }
    TDM& DM() { return m_dm; }
    QString ProgramDir() const;
    // The folder of the program file and the updater, and the folder of the
    // read-only defaults (help topics); both are ProgramDir() in a portable
    // folder.
    QString ExecutableDir() const;
    QString SharedDir() const;

    // ---- Controls ------------------------------------------------------------------------
    corvane::shell::FlowToolBar* ToolBar1 = nullptr;
    QToolButton* tlbtnContacts = nullptr;
    QToolButton* tlbtnGroups = nullptr;
    QToolButton* tlbtnFormFields = nullptr;
    QToolButton* tlbtnPhrases = nullptr;
    QToolButton* tlbtnMsgs = nullptr;
    QToolButton* tlbtnOptions = nullptr;
    QToolButton* tlbtnAbout = nullptr;

    QGroupBox* grpbxMsg = nullptr;
    QPlainTextEdit* moMsg = nullptr;
    QToolButton* spdbtnFont = nullptr;
    QToolButton* spdbtnHelp = nullptr;
    QLabel* lblMsgPackets = nullptr;
    QLabel* lblMsgPacketsValue = nullptr;
    QLabel* lblCharacters = nullptr;
    QLabel* lblCharCount = nullptr;
    QToolButton* spdbtnEncoding = nullptr;
    QLabel* lblTo = nullptr;
    QComboBox* cxlucbCountry = nullptr;
    QLineEdit* edtTo = nullptr;
    QToolButton* spdbtnClear = nullptr;
    QToolButton* spdbtnTo = nullptr;
    QLabel* lblFrom = nullptr;
    QRadioButton* rdbtnFromName = nullptr;
    QLineEdit* edtFromName = nullptr;
    QRadioButton* rdbtnFromNumber = nullptr;
    QLineEdit* edtFromNumber = nullptr;

    QGroupBox* grpbxMsgs = nullptr;
    QLabel* lblAvailable = nullptr;
    QPushButton* btbtnBuy = nullptr;

    QFrame* tlbrSpeed = nullptr;
    std::array<QToolButton*, 5> tlbtnSpeed {}; // tlbtn1 .. tlbtn5, tags 1 to 5
    QToolButton* tlbtnSettings = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnSchedule = nullptr;
    QPushButton* btnSend = nullptr;
    // The status line shown while the window waits for the service.
    QFrame* pnlSendStatus = nullptr;
    QLabel* lblSendStatus = nullptr;
    QPushButton* btnStopWaiting = nullptr;

Q_SIGNALS:
    // The program is to end (the program entry connects this to the event loop).
    void terminateRequested();
    // A speed-send button was clicked (by mouse or Ctrl+Alt+digit), with its slot.
    void speedSendClicked(int slot);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layoutControls();
    void connectCommands();
    void setCaptions();
    void FormClose();
    void startUpdater(const QString& argument);
    bool isOwnWidget(const QObject* object) const;
    void showMainWindow();
    void showCentred();
    void createSendController();
    void setTabOrders();
    // Closes the window now, or once the running dispatch has ended.
    void closeWhenIdle();

    TDM& m_dm;
    corvane::shell::InstallSettings m_install;
    bool m_newVersionNoticeShown = false;
    std::unique_ptr<corvane::sys::TSettingsFile> m_settings;
    std::unique_ptr<TMsgEditor> m_editor;
    std::unique_ptr<TEncodingInspector> m_encoding;
    std::unique_ptr<TLocalToUTCAndBack> m_timeConverter;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsContact;
    std::unique_ptr<corvane::sys::WindowCloseChannel> m_closeChannel;
    std::unique_ptr<TSkinManager> m_skins;
    std::unique_ptr<TOptionsHost> m_optionsHost;
    std::unique_ptr<corvane::shell::HelpKeyFilter> m_helpKeys;
    std::unique_ptr<TSendController> m_send;

    bool m_firstRun = false;
    bool m_terminated = false;
    bool m_closed = false;
    bool m_closePending = false;
    bool m_placed = false;
    int m_availableCredit = 0;
    QString m_loginUser;
    int m_maxMsgLen = 160;
    QStringList m_formFieldNames;
    QList<int> m_chosenContacts;
    struct SpeedSendEntry
    {
        QString number;
        QString country;
    };
    std::array<SpeedSendEntry, 5> m_speedSend {};
    int m_speedBarWidth = 0;
};
