#pragma once
// Recipients, sender, speed send and dispatch of the main window. The main
// window hands its controls and a few of its operations to one controller,
// which owns the batch builder and does the work behind Send Now, Schedule
// Send, the speed-send buttons, the recipient picker and Buy More.
#include "client/send/SendRecovery.h"

#include "client/send/SendPreview.h"
#include "client/send/TextMsgList.h"
#include "client/store/PhoneNumber.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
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
    // The status line shown while the window waits for the service, and its
    // button that stops waiting (both hidden otherwise).
    QWidget* sendStatus = nullptr;
    QLabel* lblSendStatus = nullptr;
    QPushButton* btnStopWaiting = nullptr;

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

    // ---- Outcomes the service has not confirmed, and sends cut short earlier
    // Settles this run's unconfirmed sends (sending each batch again as it
    // was) and tells the user what came of them. Nothing while a dispatch
    // runs. True when nothing is left unconfirmed.
    bool ResolveUnconfirmed();
    // Settles the sends an earlier run left unfinished (once per run; see
    // TSendRecovery) and tells the user once what was found. When the window
    // is busy it tries again a little later.
    void SettleEarlierSends();
    corvane::send::TSendRecovery& Recovery() { return *m_recovery; }

    // True while a dispatch (or one of its dialogs) runs: the window must not
    // close under it.
    bool IsBusy() const { return m_busyDepth > 0; }
    // A request to close the window arrived while busy: the dispatch ends
    // without sending once the open dialog is answered, and dispatchEnded
    // follows.
    void RequestClose() { m_closeRequested = true; }
    // True while the window waits for the service's answer.
    bool IsWaiting() const { return m_waiting; }
    // Stops waiting for the service (the "Stop waiting" button and Escape).
    void StopWaiting();

    // ---- Batch building shared by Send Now and Preview
    // The checks Send Now makes before it builds a batch (message text,
    // recipients, template rules; each refusal is shown as Send Now shows it)
    // and then the messages it offers the builder, in order; nothing when a
    // check refused.
    std::optional<QList<TRecipientMsg>> RecipientMsgs(bool withNames = true);
    // The template personalised for each chosen contact that still exists.
    QList<TRecipientMsg> TemplateMsgs(bool withNames = true);
    // The editor's text for each chosen contact that still exists.
    QList<TRecipientMsg> ContactMsgs(bool withNames = true);
    // The text for each number of a comma-separated list.
    static QList<TRecipientMsg> NumberMsgs(const QString& numbers, const QString& countryCode, const QString& text);

    // ---- Preview
    // What Send Now would send and charge, without sending, charging or
    // logging; nothing when a check refused.
    std::optional<TSendPreview> BuildPreview();
    // Shows the preview; its "Send Now" sends as btnSendClick does.
    void btnPreviewClick();
    // True while a batch is being built or sent.
    bool Busy() const { return m_batchDepth > 0; }

Q_SIGNALS:
    // The outermost dispatch (or sending dialog) has ended.
    void dispatchEnded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString countryCode() const;
    // The signature for the messages of a batch: read from the settings file
    // once per dispatch (nothing can change it while a batch is built).
    QString batchSignature();
    // The number rules of the country table, for the messages of one batch.
    const TPhoneNumberRules& batchNumberRules();
    class BatchScope;
    class BusyScope;
    class WaitScope;
    std::shared_ptr<ISessionService> session();
    void tellSettled(const corvane::send::TSendRecovery::Outcome& outcome, bool earlierRuns);
    bool abandoned() const { return m_closeRequested; }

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
    std::optional<TPhoneNumberRules> m_numberRulesOfBatch;
    int m_batchDepth = 0;
    std::unique_ptr<corvane::send::TSendRecovery> m_recovery;
    QTimer* m_retryTimer = nullptr;
    int m_busyDepth = 0;
    bool m_closeRequested = false;
    bool m_waiting = false;
    bool m_earlierSettled = false;
    int m_offered = 0; // messages offered to the batch of this dispatch
    std::optional<QDateTime> m_scheduledFor; // local time of a scheduled send
};
