#pragma once
// The options dialog: signature, automatic login, the names of the three
// custom contact fields, the skin (previewed at once on the running client),
// and the ten phrases and ten stored messages. Every value lives in the
// settings; the phrase and message boxes store their text as soon as they
// lose the focus, the rest is stored by OK.
#include <QDialog>
#include <QString>

class IOptionsHost;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TLimitedLineEdit;

namespace corvane::sys {
class ISettingsAccess;
}

class TfrmOptions : public QDialog
{
    Q_OBJECT

public:
    // Help context of the dialog.
    static constexpr int HelpContext = 8;

    TfrmOptions(corvane::sys::ISettingsAccess& settings, IOptionsHost& host, QWidget* owner = nullptr);
    ~TfrmOptions() override;

    // The three ways the main window opens the dialog; each shows it modally
    // and frees it. The "Create" ones rebuild their menu afterwards, whatever
    // the result.
    static int ShowOptions(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host);
    static int CreatePhrase(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host);
    static int CreateMsg(QWidget* owner, corvane::sys::ISettingsAccess& settings, IOptionsHost& host);

    // Makes the phrase (message) box the active control and selects the lowest
    // free number, or 9 when all ten are in use.
    void PrepareCreatePhrase();
    void PrepareCreateMsg();

    void LoadOptions();
    // Stores what OK confirms. A refused write raises "Unable to write to %s";
    // the keys written before it stay written.
    void SaveOptions();
    void FillAdditionalSkins();

    int PhraseNumber() const;
    int MsgNumber() const;
    // Selecting a number loads its text into the box.
    void SetPhraseNumber(int n);
    void SetMsgNumber(int n);
    QString PhraseKey() const;
    QString MsgKey() const;

    // OK: stores the box being edited, saves, rebuilds the menus and closes.
    // When a write fails the dialog still closes, the menus are not rebuilt
    // and the error goes on to the caller (the OK button shows it in the
    // error box).
    void btnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fitAutoLoginBox();

private:
    void buildControls();
    void setCaptions();
    void rdgrpPhraseClick();
    void rdgrpMessageClick();
    void edtPhraseExit();
    void moMsgExit();
    void cmbxSkinsChange();
    void cmbxAdditionalChange();

    corvane::sys::ISettingsAccess& m_settings;
    IOptionsHost& m_host;
    bool m_updatingSkinLists = false;
    int m_lastAdditional = 0;

    QLabel* lblSignature = nullptr;
    QPlainTextEdit* moSignature = nullptr;
    QCheckBox* cxbxAuto = nullptr;
    QLabel* lblSkin = nullptr;
    QComboBox* cmbxSkins = nullptr;
    QLabel* lblCustom[3] = {};
    QLineEdit* edtCustom[3] = {};
    QLabel* lblAdditional = nullptr;
    QComboBox* cmbxAdditional = nullptr;
    QGroupBox* rdgrpPhrase = nullptr;
    QButtonGroup* phraseButtons = nullptr;
    TLimitedLineEdit* edtPhrase = nullptr;
    QGroupBox* rdgrpMessage = nullptr;
    QButtonGroup* messageButtons = nullptr;
    QPlainTextEdit* moMsg = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
