#pragma once
// Recipients, sender, speed send and dispatch of the main window. The main
// window hands its controls and a few of its operations to one controller,
// which owns the batch builder and does the work behind Send Now, Schedule
// Send, the speed-send buttons, the recipient picker and Buy More.
#include "client/send/TextMsgList.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class QWidget;
class TDM;
class TLocalToUTCAndBack;
class TMsgEditor;
namespace corvane::dataset {
class Cursor;
}
namespace corvane::sys {
class ISettingsAccess;
}

// What the controller needs of the main window.
struct TSendHost
{
    QWidget* window = nullptr;
    QPlainTextEdit* moMsg = nullptr;
    QComboBox* cxlucbCountry = nullptr;
    QLineEdit* edtTo = nullptr;
    QRadioButton* rdbtnFromName = nullptr;
    QLineEdit* edtFromName = nullptr;
    QLineEdit* edtFromNumber = nullptr;
    std::array<QToolButton*, 5> tlbtnSpeed {};
    QToolButton* tlbtnSettings = nullptr;

    std::function<int()> availableCredit;
    std::function<void(int)> setCredit;
    std::function<void(bool isError, const QString& text)> showServerMsg;
    std::function<QString()> localeCountryCode;
    std::function<QString(int slot)> speedSendNumber;
    std::function<QString(int slot)> speedSendCountry;
    std::function<void(int slot, const QString&)> setSpeedSendName;
    std::function<void(int slot, const QString&)> setSpeedSendCountry;
    std::function<void(int slot, const QString&)> setSpeedSendNumber;
    std::function<void(bool)> enableSpeedSend;

    QString defaultSender;
    QString buyCreditUrl;
    QString helpUrl;
};

class TSendController : public QObject
{
    Q_OBJECT

public:
    // `chosenContacts` is the main window's list of picked ContactID values.
    TSendController(TDM& dm, TMsgEditor& editor, corvane::sys::ISettingsAccess& settings,
        const TLocalToUTCAndBack& timeConverter, QList<int>& chosenContacts, TSendHost host,
        QObject* parent = nullptr);
    ~TSendController() override;

    TTextMsgList& TextMsgList() { return *m_textMsgList; }

    // ---- Recipients and sender
    QString GetSender() const;
    void edtToChange();
    void spdbtnClearClick();
    void btnToClick();
    void tlbtnClick(int slot);
    void tlbtnSettingsClick();
    // Opens the speed-send settings; `focusSlot` > 0 makes that slot's name box
    // (focusName) or number box the active control.
    void ShowSpeedSendSettings(int focusSlot = 0, bool focusName = false);

    // ---- Dispatch
    void btnSendClick();
    void btnScheduleClick();
    void btbtnBuyClick();
    void SendMsgAt(const QDateTime& local);
    bool HasMessageText();
    bool HasRecipients();
    void ProcessTemplateMsg();
    void ProcessNonTemplateMsg();
    void SendToNumbers(const QString& numbers, const QString& countryCode, const QDateTime& deliveryTimeUtc);
    void AddMsgToBatch(const QString& countryCode, const QString& number, const QString& text);
    // Shows the repair dialog for a refused message; true when the (possibly
    // changed) message is to be offered again.
    bool RepairBadMsg(quint8 kind, QString& countryCode, QString& number, QString& text);
    void DispatchBatch(const QDateTime& deliveryTimeUtc);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString countryCode() const;
    // The signature for the messages of a batch: read from the settings file
    // once per dispatch (nothing can change it while a batch is built).
    QString batchSignature();
    class BatchScope;

    corvane::dataset::Cursor& contacts();

    TDM& m_dm;
    TMsgEditor& m_editor;
    corvane::sys::ISettingsAccess& m_settings;
    const TLocalToUTCAndBack& m_timeConverter;
    QList<int>& m_chosenContacts;
    TSendHost m_host;
    std::unique_ptr<TTextMsgList> m_textMsgList;
    std::unique_ptr<corvane::dataset::Cursor> m_cdsContact;
    std::optional<QString> m_signatureOfBatch;
    int m_batchDepth = 0;
};

// Blanks removed, split at commas, semicolons and line breaks, empty items left out.
QStringList SplitNumbers(const QString& numbers);
