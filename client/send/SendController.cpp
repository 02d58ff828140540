#include "client/send/SendController.h"

#include "client/compose/MsgEditor.h"
#include "client/compose/MsgRules.h"
#include "client/send/LogDurability.h"
#include "client/send/SendDialogs.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmPreview.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "client/status/LocalToUTCAndBack.h"
#include "contract/CVSMSLibrary_Intf.h"
#include "client/store/CVSMSDM.h"
#include "client/store/PhoneNumber.h"
#include "platform/Exception.h"
#include "platform/dataset/Cursor.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/Shell.h"

#include "platform/rpc/HttpChannel.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>

using namespace Qt::StringLiterals;
using corvane::dataset::Cursor;

namespace {

QString templateOnlyForContacts()
{
    return QCoreApplication::translate(
        "TfrmMain", "Templates can only be sent to numbers from \r\n\r\nyour address book.");
}

QString errorText()
{
    try {
        throw;
    } catch (const corvane::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("TfrmMain", "An unexpected error occurred.");
    }
}

// Keys that move the focus or end a dialog, never text.
bool isNavigationKey(const QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

bool isClipboardShortcut(const QKeyEvent* key)
{
    return key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy)
        || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

// While the busy cursor is up.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { restore(); }
    void restore()
    {
        if (m_up) {
            m_up = false;
            QApplication::restoreOverrideCursor();
        }
    }

private:
    bool m_up = true;
};

} // namespace

// While a batch is built: the signature is read once, at its first message,
// and the log records of the accepted messages are written together (before
// the batch is sent, discarded or emptied).
class TSendController::BatchScope
{
public:
    explicit BatchScope(TSendController& owner)
        : m_owner(owner)
    {
        if (m_owner.m_batchDepth++ == 0)
            m_owner.m_textMsgList->HoldLog();
    }
    ~BatchScope()
    {
        if (--m_owner.m_batchDepth == 0) {
            m_owner.m_signatureOfBatch.reset();
            m_owner.m_numberRulesOfBatch.reset();
            try {
                // The dispatch has written them already; this only ends the hold.
                m_owner.m_textMsgList->ReleaseLog();
            } catch (...) {
                // No message of records still held has gone out.
            }
        }
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    TSendController& m_owner;
};

// While a dispatch or one of the sending dialogs runs: the window does not
// close under it. A close asked for meanwhile follows at its end.
class TSendController::BusyScope
{
public:
    explicit BusyScope(TSendController& owner)
        : m_owner(owner)
    {
        ++m_owner.m_busyDepth;
    }
    ~BusyScope()
    {
        if (--m_owner.m_busyDepth == 0 && m_owner.m_closeRequested)
            Q_EMIT m_owner.dispatchEnded();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    TSendController& m_owner;
};

// While the window waits for the service: the busy cursor, the status line
// with its "Stop waiting" button, and Escape to stop waiting. Every other
// input is held back from the program's windows, as it is during any remote
// call.
class TSendController::WaitScope : public QObject
{
public:
    WaitScope(TSendController& owner, const QString& status)
        : m_owner(owner)
        , m_channel(owner.m_dm.ROChannel())
        , m_inputBefore(m_channel.userInputDuringCalls())
    {
        m_owner.m_waiting = true;
        m_channel.setUserInputDuringCalls(true);
        QApplication::setOverrideCursor(Qt::BusyCursor);
        if (m_owner.m_host.lblSendStatus)
            m_owner.m_host.lblSendStatus->setText(status);
        if (m_owner.m_host.sendStatus)
            m_owner.m_host.sendStatus->show();
        qApp->installEventFilter(this);
    }
    ~WaitScope() override
    {
        qApp->removeEventFilter(this);
        if (m_owner.m_host.sendStatus)
            m_owner.m_host.sendStatus->hide();
        QApplication::restoreOverrideCursor();
        m_channel.setUserInputDuringCalls(m_inputBefore);
        m_owner.m_waiting = false;
    }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Input reaches a window first, then its widget: judged at the widget.
        if (!watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                m_owner.StopWaiting();
                return true;
            }
            return !isStopButton(watched);
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return !isStopButton(watched);
        default:
            return false;
        }
    }

private:
    bool isStopButton(const QObject* watched) const
    {
        const QWidget* stop = m_owner.m_host.btnStopWaiting;
        return stop && watched == stop;
    }

    TSendController& m_owner;
    corvane::rpc::HttpChannel& m_channel;
    bool m_inputBefore;
};

TSendController::TSendController(TDM& dm, TMsgEditor& editor, corvane::sys::ISettingsAccess& settings,
    const TLocalToUTCAndBack& timeConverter, QList<int>& chosenContacts, TSendHost host, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_editor(editor)
    , m_settings(settings)
    , m_timeConverter(timeConverter)
    , m_chosenContacts(chosenContacts)
    , m_host(std::move(host))
{
    // The builder: delivery acknowledgement off, the sender and signature of
    // the moment, the single-message limit. The sent-message dataset is read
    // in the background; it is only waited for when the first message is logged.
    m_textMsgList = std::make_unique<TTextMsgList>(
        TTextMsgList::StoreGetter([this] { return m_dm.cdsSentMessage(); }), m_editor.GetSignature(),
        MsgRules::MaxMsgLen, GetSender(), false);
    m_textMsgList->MakeDurable = [this] { corvane::send::MakeLogDurable(m_dm); };
    m_recovery = std::make_unique<corvane::send::TSendRecovery>(m_dm.ProgramDir() + u"SentMessage.dispatch"_s,
        [this] { return m_dm.cdsSentMessage(); }, [this] { corvane::send::MakeLogDurable(m_dm); });
    m_textMsgList->Recovery = m_recovery.get();
    // Unconfirmed sends, and earlier ones the service did not answer about,
    // are tried again every minute while there are any.
    m_retryTimer = new QTimer(this);
    m_retryTimer->setInterval(60000);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (IsBusy() || QApplication::activeModalWidget())
            return;
        if (m_recovery->UnconfirmedCount() > 0)
            ResolveUnconfirmed();
        if (!m_earlierSettled)
            SettleEarlierSends();
        if (m_recovery->UnconfirmedCount() == 0 && m_earlierSettled)
            m_retryTimer->stop();
    });
    if (m_host.btnStopWaiting)
        connect(m_host.btnStopWaiting, &QPushButton::clicked, this, &TSendController::StopWaiting);
    if (m_host.sendStatus)
        m_host.sendStatus->hide();

    if (m_host.edtTo) {
        m_host.edtTo->installEventFilter(this);
        connect(m_host.edtTo, &QLineEdit::textChanged, this, &TSendController::edtToChange);
    }
    if (m_host.edtFromNumber)
        m_host.edtFromNumber->installEventFilter(this);
}

TSendController::~TSendController()
{
    if (m_host.edtTo)
        m_host.edtTo->removeEventFilter(this);
    if (m_host.edtFromNumber)
        m_host.edtFromNumber->removeEventFilter(this);
}

Cursor& TSendController::contacts()
{
    if (!m_cdsContact) {
        m_cdsContact = std::make_unique<Cursor>(m_dm.cdsContact()->table());
        m_cdsContact->setIndexFieldNames(u"ContactID"_s);
    }
    return *m_cdsContact;
}

QString TSendController::countryCode() const
{
    return corvane::send::countryBoxCode(m_host.cxlucbCountry);
}

// ---- Recipients and sender -----------------------------------------------------------------

QString TSendController::GetSender() const
{
    QString sender;
    if (m_host.rdbtnFromName && m_host.rdbtnFromName->isChecked()) {
        sender = m_host.edtFromName ? m_host.edtFromName->text() : QString();
    } else {
        sender = m_host.edtFromNumber ? m_host.edtFromNumber->text().trimmed() : QString();
        if (sender.startsWith(u'0'))
            sender = (m_host.localeCountryCode ? m_host.localeCountryCode() : QString()) + sender.mid(1);
    }
    if (sender.isEmpty())
        sender = m_host.defaultSender;
    return sender;
}

void TSendController::edtToChange()
{
    // Speed send and typed numbers exclude each other.
    if (m_host.enableSpeedSend)
        m_host.enableSpeedSend(m_host.edtTo->text().trimmed().isEmpty());
}

void TSendController::spdbtnClearClick()
{
    m_host.edtTo->clear();
    m_chosenContacts.clear();
}

void TSendController::btnToClick()
{
    if (m_waiting)
        return;
    const BusyScope busyScope(*this);
    if (!m_host.edtTo->text().trimmed().isEmpty()
        && !corvane::send::confirmWarning(m_host.window,
            tr("This action will overwrite numbers you currently have in the 'To' list.")))
        return;

    BusyCursor busy;
    TfrmSMSTo picker(m_dm, m_host.window);
    busy.restore();
    if (picker.exec() != QDialog::Accepted)
        return;
    const QList<int> chosen = picker.SelectedContactIDs();
    if (chosen.isEmpty()) {
        m_host.edtTo->clear();
        m_chosenContacts.clear();
    } else {
        m_chosenContacts = chosen;
        m_host.edtTo->setText(tr("[%1 Recipients added from Contact list]").arg(chosen.size()));
        // The count is at the start: the box shows that end of the text.
        m_host.edtTo->setCursorPosition(0);
    }
}

void TSendController::tlbtnClick(int slot)
{
    if (slot < 1 || slot > 5 || m_waiting)
        return;
    const BusyScope busyScope(*this);
    QToolButton* button = m_host.tlbtnSpeed[std::size_t(slot - 1)];
    const int image = button->property("imageIndex").toInt();
    if (button->text() == tr("<< Click to Add >>") || image == 8) {
        // An empty slot opens the settings at that slot instead of sending.
        ShowSpeedSendSettings(slot, image == 6);
        return;
    }
    if (!HasMessageText())
        return;
    if (m_editor.IsTemplate()) {
        corvane::send::showWarning(m_host.window, templateOnlyForContacts());
        return;
    }
    SendToNumbers(m_host.speedSendNumber(slot), m_host.speedSendCountry(slot),
        m_timeConverter.LocalToUTC(QDateTime::currentDateTime()));
}

void TSendController::tlbtnSettingsClick()
{
    ShowSpeedSendSettings();
}

void TSendController::ShowSpeedSendSettings(int focusSlot, bool focusName)
{
    if (m_waiting)
        return;
    const BusyScope busyScope(*this);
    TfrmSpeedSendSettings settings(m_settings, m_host, m_dm, m_editor.GetCustomFieldCaptions(), m_host.window);
    if (focusSlot >= 1 && focusSlot <= 5)
        settings.FocusSlot(focusSlot, focusName);
    settings.exec();
    settings.FormDestroy();
}

bool TSendController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_host.edtTo) {
        // Digits, the separators (comma, semicolon), the "+" of an
        // international number and Backspace only; every other typed
        // character, the clipboard shortcuts included, is dropped without a sound.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || isNavigationKey(key))
            return false;
        if (isClipboardShortcut(key))
            return true;
        const QString text = key->text();
        if (text.isEmpty())
            return false; // moving the caret, Tab, ...
        const QChar c = text.at(0);
        if (c == u'+') {
            // In front of a number only: at the start or after a separator.
            const int at = m_host.edtTo->cursorPosition();
            const QString before = m_host.edtTo->text().left(at).trimmed();
            return !(text.size() == 1 && (before.isEmpty() || before.endsWith(u',') || before.endsWith(u';')));
        }
        return !((c >= u'0' && c <= u'9') || c == u',' || c == u';') || text.size() != 1;
    }
    if (watched == m_host.edtFromNumber) {
        // Digits and control characters; anything else is dropped with a beep.
        const QString text = key->text();
        if (text.isEmpty())
            return false;
        const QChar c = text.at(0);
        if ((c >= u'0' && c <= u'9') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
        QApplication::beep();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- Dispatch ------------------------------------------------------------------------------

void TSendController::btnSendClick()
{
    SendMsgAt(QDateTime::currentDateTime());
}

void TSendController::btnScheduleClick()
{
    if (m_waiting)
        return;
    const BusyScope busyScope(*this);
    QDateTime sendTime;
    {
        TfrmScheduleSend schedule(m_host.window, m_timeConverter);
        if (schedule.exec() != QDialog::Accepted || abandoned())
            return;
        sendTime = schedule.SendTime();
    }
    m_scheduledFor = sendTime;
    const auto forget = qScopeGuard([this] { m_scheduledFor.reset(); });
    SendMsgAt(sendTime);
}

void TSendController::btbtnBuyClick()
{
    if (m_host.availableCredit() < 50)
        corvane::send::openInstallationPage(
            m_host.window, corvane::send::InstallationPage::BuyCredit, m_host.buyCreditUrl);
    else
        corvane::send::showInformation(
            m_host.window, tr("Maximum allowable text message credits would be exceeded."));
}

QString TSendController::batchSignature()
{
    if (m_batchDepth > 0 && m_signatureOfBatch)
        return *m_signatureOfBatch;
    const QString signature = m_settings.ReadSetting(u"Options"_s, u"Signature"_s);
    if (m_batchDepth > 0)
        m_signatureOfBatch = signature;
    return signature;
}

const TPhoneNumberRules& TSendController::batchNumberRules()
{
    // Made once a batch: the country table does not change while it is built.
    if (!m_numberRulesOfBatch || m_batchDepth == 0)
        m_numberRulesOfBatch = TPhoneNumberRules::OfTable(m_dm.DSCountryCode());
    return *m_numberRulesOfBatch;
}

void TSendController::SendMsgAt(const QDateTime& local)
{
    if (m_waiting)
        return;
    // A send the service has not confirmed is settled first where it can be.
    if (m_recovery->UnconfirmedCount() > 0 && m_busyDepth == 0)
        ResolveUnconfirmed();
    const BusyScope busyScope(*this);
    const BatchScope batch(*this);
    const QDateTime deliveryTime = m_timeConverter.LocalToUTC(local);
    const std::optional<QList<TRecipientMsg>> msgs = RecipientMsgs();
    if (!msgs)
        return;
    for (const TRecipientMsg& msg : *msgs)
        AddMsgToBatch(msg.countryCode, msg.number, msg.text);
    DispatchBatch(deliveryTime);
}

std::optional<QList<TRecipientMsg>> TSendController::RecipientMsgs()
{
    if (!HasMessageText() || !HasRecipients())
        return std::nullopt;
    if (m_editor.IsTemplate()) {
        if (m_chosenContacts.isEmpty()) {
            corvane::send::showError(m_host.window, templateOnlyForContacts());
            return std::nullopt;
        }
        m_editor.CheckTemplate();
        return TemplateMsgs();
    }
    if (!m_chosenContacts.isEmpty())
        return ContactMsgs();
    return NumberMsgs(m_host.edtTo->text(), countryCode(), m_editor.Text());
}

std::optional<TSendPreview> TSendController::BuildPreview()
{
    const std::optional<QList<TRecipientMsg>> msgs = RecipientMsgs();
    if (!msgs)
        return std::nullopt;
    return BuildSendPreview(*msgs, TPhoneNumberRules::OfTable(m_dm.DSCountryCode()),
        m_settings.ReadSetting(u"Options"_s, u"Signature"_s), GetSender(),
        m_host.availableCredit ? m_host.availableCredit() : 0);
}

void TSendController::btnPreviewClick()
{
    const std::optional<TSendPreview> preview = BuildPreview();
    if (!preview)
        return;
    TfrmPreview window(*preview, m_host.window);
    if (window.exec() == QDialog::Accepted)
        btnSendClick();
}

bool TSendController::HasMessageText()
{
    if (!m_editor.Text().trimmed().isEmpty())
        return true;
    corvane::send::showWarning(m_host.window, tr("There is no message text to send"));
    m_host.moMsg->setFocus();
    return false;
}

bool TSendController::HasRecipients()
{
    if (!m_chosenContacts.isEmpty() || !m_host.edtTo->text().isEmpty())
        return true;
    corvane::send::showWarning(m_host.window, tr("There are no recipients"));
    m_host.edtTo->setFocus();
    return false;
}

void TSendController::ProcessTemplateMsg()
{
    for (const TRecipientMsg& msg : TemplateMsgs())
        AddMsgToBatch(msg.countryCode, msg.number, msg.text);
}

void TSendController::ProcessNonTemplateMsg()
{
    for (const TRecipientMsg& msg : ContactMsgs())
        AddMsgToBatch(msg.countryCode, msg.number, msg.text);
}

void TSendController::SendToNumbers(
    const QString& numbers, const QString& countryCode, const QDateTime& deliveryTimeUtc)
{
    const BusyScope busyScope(*this);
    const BatchScope batch(*this);
    for (const TRecipientMsg& msg : NumberMsgs(numbers, countryCode, m_editor.Text()))
        AddMsgToBatch(msg.countryCode, msg.number, msg.text);
    DispatchBatch(deliveryTimeUtc);
}

QList<TRecipientMsg> TSendController::TemplateMsgs()
{
    return ContactRecipientMsgs(contacts(), m_chosenContacts, m_editor.Text(), true);
}

QList<TRecipientMsg> TSendController::ContactMsgs()
{
    return ContactRecipientMsgs(contacts(), m_chosenContacts, m_editor.Text(), false);
}

QList<TRecipientMsg> TSendController::NumberMsgs(
    const QString& numbers, const QString& countryCode, const QString& text)
{
    return NumberRecipientMsgs(numbers, countryCode, text);
}

void TSendController::AddMsgToBatch(const QString& countryCode, const QString& number, const QString& text)
{
    TTextMsgList& batch = *m_textMsgList;
    // A close was asked for during the dispatch: nothing more is offered.
    if (abandoned())
        return;
    ++m_offered;
    try {
        batch.SetFrom(GetSender());
        // The signature of the moment; the editor's counters follow it when it changed.
        const QString signature = batchSignature();
        if (signature.size() != m_editor.SignatureSize())
            m_editor.SetSignatureSize(int(signature.size()));
        batch.SetSignature(signature);
        QString code = countryCode;
        QString to = number;
        QString msg = text;
        // A number with its own country code goes with that code, whatever
        // the country box says; none goes without a code.
        batchNumberRules().ResolveForSending(code, to);
        switch (batch.AddMsg(code, to, msg)) {
        case TTextMsgList::amAccepted:
        case TTextMsgList::amSkipped:
            return;
        case TTextMsgList::amOverSized: {
            // "Send this message anyway" raises the limit for this message only.
            const auto restoreLimit = qScopeGuard([&batch] { batch.SetMaxLength(MsgRules::MaxMsgLen); });
            if (RepairBadMsg(TfrmFixBadMsg::bmtOverSized, code, to, msg) && !abandoned())
                AddMsgToBatch(code, to, msg);
            return;
        }
        case TTextMsgList::amNoNumber:
            if (RepairBadMsg(TfrmFixBadMsg::bmtNoNumber, code, to, msg) && !abandoned())
                AddMsgToBatch(code, to, msg);
            return;
        case TTextMsgList::amNonNumeric:
            if (RepairBadMsg(TfrmFixBadMsg::bmtNonNumeric, code, to, msg) && !abandoned())
                AddMsgToBatch(code, to, msg);
            return;
        case TTextMsgList::amOverTotal:
            if (RepairBadMsg(TfrmFixBadMsg::bmtOverTotal, code, to, msg) && !abandoned())
                AddMsgToBatch(code, to, msg);
            return;
        default:
            return;
        }
    } catch (const corvane::dataset::DataSetError& e) {
        // The log on this computer cannot be read or written: not the service's error.
        corvane::send::showError(m_host.window, e.message());
    } catch (...) {
        // This message is left out; the batch goes on with the next one.
        m_host.showServerMsg(true, errorText());
    }
}

bool TSendController::RepairBadMsg(quint8 kind, QString& countryCode, QString& number, QString& text)
{
    TTextMsgList& batch = *m_textMsgList;
    TfrmFixBadMsg dialog(m_host.window, MsgRules::MaxMsgLen, m_host.moMsg->font(), kind, number, text, countryCode,
        m_dm.DSCountryCode(), m_editor.SignatureSize(), m_host.helpUrl);
    const int result = dialog.exec();
    switch (result) {
    case 1:
        countryCode = dialog.CountryCode();
        number = dialog.Number();
        text = dialog.MsgText();
        return true;
    case 2:
        return false;
    case 3:
        switch (kind) {
        case TfrmFixBadMsg::bmtOverSized:
            batch.SkipAllOverSized = true;
            break;
        case TfrmFixBadMsg::bmtNoNumber:
            batch.SkipAllNoNumber = true;
            break;
        case TfrmFixBadMsg::bmtNonNumeric:
            batch.SkipAllNonNumeric = true;
            break;
        case TfrmFixBadMsg::bmtOverTotal:
            batch.SkipAllOverTotal = true;
            break;
        default:
            break;
        }
        return false;
    case 4:
        if (kind == TfrmFixBadMsg::bmtOverSized)
            batch.SetMaxLength(int(PrepareMsgText(text).size() + batch.Signature().size()));
        return true;
    case 5:
        if (kind == TfrmFixBadMsg::bmtOverSized)
            batch.SendAllOverSized = true;
        return true;
    default:
        return true;
    }
}

std::shared_ptr<ISessionService> TSendController::session()
{
    if (!m_textMsgList->SessionProxy)
        m_textMsgList->SessionProxy = m_dm.GetSessionService();
    return m_textMsgList->SessionProxy;
}

void TSendController::DispatchBatch(const QDateTime& deliveryTimeUtc)
{
    TTextMsgList& batch = *m_textMsgList;
    const int offered = std::exchange(m_offered, 0);
    batch.SetFrom(GetSender());
    if (abandoned()) {
        // The window is closing: what was built is not sent.
        batch.Discard();
        return;
    }
    if (batch.Total() > m_host.availableCredit()) {
        // Credit bought since the login is only known to the service: ask it
        // once before refusing.
        try {
            const WaitScope wait(*this, tr("Asking the service for the current credit..."));
            m_host.setCredit(session()->CurrentCredit());
        } catch (...) {
            // The credit shown stands; the refusal below says what is short.
        }
    }
    if (batch.Total() > m_host.availableCredit()) {
        corvane::send::showError(m_host.window, tr("Not enough credit to send %1 messages.").arg(batch.Total()));
        // Nothing of the batch goes out: its records say so.
        batch.Discard();
        return;
    }
    if (batch.Total() == 0) {
        // Every message was dropped: nothing to send. The batch-wide choices
        // end with this dispatch all the same.
        batch.Clear();
        if (offered > 0)
            corvane::send::showInformation(m_host.window, tr("Nothing was sent: every message was left out."));
        return;
    }
    const int count = batch.Batch().MsgArray().Count();
    int credit = 0;
    try {
        const WaitScope wait(*this,
            tr("Sending %n message(s); waiting for the service's answer. Press Esc to stop waiting.", "", count));
        credit = batch.Send(deliveryTimeUtc);
    } catch (const ESendNotConfirmed& e) {
        m_retryTimer->start();
        corvane::send::showWarning(m_host.window,
            tr("The service did not confirm the send: %1\r\n\r\nThe %n message(s) may have been sent and charged. "
               "They are shown as \"Not confirmed\" and are checked with the service as soon as it answers "
               "again. Do not send them again.",
                "", count)
                .arg(e.message()));
        return;
    }
    m_host.setCredit(credit);
    const QString serverMsg = batch.TakeServerMsg();
    const QString logFailure = batch.TakeLogSaveFailure();
    m_chosenContacts.clear();
    m_editor.Clear();
    m_editor.UpdateCharCount();
    m_host.edtTo->clear();
    // The next typed number is national to the user's own country again.
    corvane::send::setCountryBoxCode(m_host.cxlucbCountry, m_host.localeCountryCode ? m_host.localeCountryCode() : QString());
    // The next message is written where the last one was.
    m_host.moMsg->setFocus();
    QString text = serverMsg + tr("Message(s) successfully dispatched.");
    if (m_scheduledFor)
        text += u' ' + tr("They will be delivered on %1.").arg(TfrmScheduleSend::FormatSendTime(*m_scheduledFor, QLocale()));
    if (logFailure.isEmpty()) {
        m_host.showServerMsg(false, text);
    } else {
        corvane::send::showWarning(m_host.window,
            text + u"\r\n\r\n"_s
                + tr("The messages were sent and charged, but the local log of sent messages could not be saved: %1")
                      .arg(logFailure));
    }
}

void TSendController::StopWaiting()
{
    if (m_waiting)
        m_dm.ROChannel().cancel();
}

bool TSendController::ResolveUnconfirmed()
{
    if (m_recovery->UnconfirmedCount() == 0)
        return true;
    if (IsBusy())
        return false;
    corvane::send::TSendRecovery::Outcome outcome;
    {
        const BusyScope busyScope(*this);
        const WaitScope wait(*this, tr("Asking the service about the send it has not confirmed..."));
        try {
            outcome = m_recovery->Resolve(*session(), false);
        } catch (...) {
            // The log could not be written: the send stays unconfirmed.
            outcome.error = errorText();
        }
    }
    tellSettled(outcome, false);
    if (m_recovery->UnconfirmedCount() > 0)
        m_retryTimer->start();
    return m_recovery->UnconfirmedCount() == 0;
}

void TSendController::SettleEarlierSends()
{
    if (m_earlierSettled)
        return;
    if (IsBusy() || QApplication::activeModalWidget()) {
        QTimer::singleShot(1000, this, &TSendController::SettleEarlierSends);
        return;
    }
    corvane::send::TSendRecovery::Outcome outcome;
    {
        const BusyScope busyScope(*this);
        const WaitScope wait(*this, tr("Checking unfinished sends with the service..."));
        try {
            outcome = m_recovery->Resolve(*session(), true);
        } catch (...) {
            // A log that cannot be read or written: nothing can be settled in
            // this run; sending reports the log's error itself.
            m_earlierSettled = true;
            return;
        }
    }
    if (outcome.error.isEmpty())
        m_earlierSettled = true;
    else
        m_retryTimer->start();
    tellSettled(outcome, true);
}

void TSendController::tellSettled(const corvane::send::TSendRecovery::Outcome& outcome, bool earlierRuns)
{
    if (outcome.credit)
        m_host.setCredit(*outcome.credit);
    if (outcome.sent == 0 && outcome.notSent == 0)
        return;
    QStringList parts;
    if (earlierRuns)
        parts.append(tr("Sends that were cut short have been checked with the service."));
    else
        parts.append(tr("The service has answered about the send it had not confirmed."));
    if (outcome.sent > 0)
        parts.append(tr("%n message(s) had been sent.", "", outcome.sent));
    if (outcome.notSent > 0)
        parts.append(tr("%n message(s) were not sent.", "", outcome.notSent));
    QString text = parts.join(u' ');
    if (!outcome.serverMsg.isEmpty())
        text = outcome.serverMsg + text;
    corvane::send::showInformation(m_host.window, text);
}
