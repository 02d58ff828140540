#pragma once
// The message editor of the main window: the text box, its two counters, the
// emoticon and font buttons and the form-field, phrase and stored-message
// menus. The main window creates the widgets (CreateMsgEditorWidgets does it
// with the right names, hints and designed font), lays them out, and hands
// them to one TMsgEditor, which owns their behaviour.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>

class QAbstractButton;
class QAction;
class QFont;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QWidget;

namespace corvane::sys {
class ISettingsAccess;
}

struct TEmoticon
{
    const char* objectName; // spdbtnLaugh ...
    const char* hint; // untranslated hint, "Laugh" ...
    const char* text; // what the button inserts, ":-D" ...
};
// The eight emoticon buttons in their order on the window.
const std::array<TEmoticon, 8>& Emoticons();

struct TMsgEditorWidgets
{
    QPlainTextEdit* moMsg = nullptr;
    QLabel* lblCharCount = nullptr;
    QLabel* lblMsgPacketsValue = nullptr;
    std::array<QAbstractButton*, 8> emoticonButtons {}; // in the order of Emoticons()
    QAbstractButton* spdbtnFont = nullptr;
    QMenu* pmnuForm = nullptr;
    QMenu* pmnuPhrases = nullptr;
    QMenu* pmnuMsgs = nullptr;
};

// Creates the editor's widgets as children of parent, with their object names,
// hints, images, the designed font of moMsg and the counters' design values.
// The caller lays them out and gives the menus to its drop-down buttons.
TMsgEditorWidgets CreateMsgEditorWidgets(QWidget* parent);

// The designed font of the message box: a sans-serif 12 points, bold.
QFont DesignedMsgFont();
// The font the font dialog opens on for the editor's font: the installed
// family the editor really shows, its size and styles.
QFont DialogPresetFont(const QFont& font);
// True when both fonts show the same family, size and styles.
bool SameMsgFont(const QFont& a, const QFont& b);

class TMsgEditor : public QObject
{
    Q_OBJECT

public:
    // Any widget pointer may be null; the editor then leaves that part out.
    TMsgEditor(
        corvane::sys::ISettingsAccess& settings, const TMsgEditorWidgets& widgets, QObject* parent = nullptr);
    ~TMsgEditor() override;

    const TMsgEditorWidgets& Widgets() const { return m_w; }
    QString Text() const;

    // Counters: "-" for a template, else the finished length with the signature
    // and its packet count. Runs on every change of the text.
    void UpdateCharCount();
    void SetSignatureSize(int size);
    int SignatureSize() const { return m_signatureSize; }
    // Reads Options/Signature and sets the signature size from it.
    QString GetSignature();
    // Writes Options/Signature and sets the signature size from it.
    void SetSignature(const QString& signature);

    // The seven names a placeholder may carry (set by the main window).
    void SetFormFieldNames(const QStringList& names) { m_formFieldNames = names; }
    const QStringList& FormFieldNames() const { return m_formFieldNames; }
    bool IsTemplate() const;
    QStringList ExtractFormFields() const;
    // Checks the editor's text as a template; on an odd number of '#' the focus
    // moves to the editor before EIllegalUseOfReservedWord is raised.
    bool CheckTemplate();
    std::array<QString, 3> GetCustomFieldCaptions() const;

    // Menus, rebuilt from the settings.
    void BuildFormFieldsMenu();
    void BuildPhrasesMenu();
    void BuildMsgsMenu();

    // Alt+N: inserts the whole stored PhraseN at the caret (nothing when empty).
    void InsertPhrase(int n);
    // Ctrl+N: the editor's whole text becomes MsgN (empty when the slot is).
    void InsertStoredMsg(int n);
    // Inserts text at the caret, replacing any selection.
    void InsertAtCaret(const QString& text);
    // Empties the editor (after a successful dispatch).
    void Clear();

    // The font: at set-up from the settings (only when FontName is set), and
    // through the font dialog, which stores the confirmed font.
    void LoadFontSettings();
    void spdbtnFontClick();
    void SetMsgFont(const QFont& font, const QColor& color);
    QColor MsgFontColor() const { return m_fontColor; }

Q_SIGNALS:
    void CreatePhraseRequested();
    void CreateMsgRequested();
    void SentMsgsRequested();
    // The signature's size was set (the signature may have changed).
    void SignatureSizeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void mnuFormFieldsClick(QAction* action);
    void applyTextColor();

    corvane::sys::ISettingsAccess& m_settings;
    TMsgEditorWidgets m_w;
    QPointer<QPlainTextEdit> m_moMsg;
    QStringList m_formFieldNames;
    int m_signatureSize = 0;
    QColor m_fontColor;
};
