#include "client/send/SendController.h"

#include "client/compose/MsgEditor.h"
#include "client/compose/MsgRules.h"
#include "client/send/LogDurability.h"
#include "client/send/SendDialogs.h"
#include "client/send/TfrmFixBadMsg.h"
#include "client/send/TfrmSMSTo.h"
#include "client/send/TfrmScheduleSend.h"
#include "client/send/TfrmSpeedSendSettings.h"
#include "client/status/LocalToUTCAndBack.h"
#include "client/store/CVSMSDM.h"
#include "client/store/PhoneNumber.h"
#include "platform/Exception.h"
#include "platform/dataset/Cursor.h"
#include "platform/system/SettingsAccess.h"
#include "platform/ui/Shell.h"

#include <QApplication>
#include <QComboBox>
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

// While a batch is built: the signature is read once, at its first message.
class TSendController::BatchScope
{
public:
    explicit BatchScope(TSendController& owner)
        : m_owner(owner)
    {
        ++m_owner.m_batchDepth;
    }
    ~BatchScope()
    {
        if (--m_owner.m_batchDepth == 0)
            m_owner.m_signatureOfBatch.reset();
    }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    TSendController& m_owner;
};

QStringList SplitNumbers(const QString& numbers)
{
    return SplitNumberList(numbers);
}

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
    }
}

void TSendController::tlbtnClick(int slot)
{
    if (slot < 1 || slot > 5)
        return;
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
    TfrmScheduleSend schedule(m_host.window);
    if (schedule.exec() == QDialog::Accepted)
        SendMsgAt(schedule.SendTime());
}

void TSendController::btbtnBuyClick()
{
    if (m_host.availableCredit() < 50)
        corvane::ui::Shell::openUrl(QUrl(m_host.buyCreditUrl));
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

void TSendController::SendMsgAt(const QDateTime& local)
{
    const BatchScope batch(*this);
    const QDateTime deliveryTime = m_timeConverter.LocalToUTC(local);
    if (!HasMessageText() || !HasRecipients())
        return;
    if (m_editor.IsTemplate()) {
        if (m_chosenContacts.isEmpty()) {
            corvane::send::showError(m_host.window, templateOnlyForContacts());
            return;
        }
        m_editor.CheckTemplate();
        ProcessTemplateMsg();
        DispatchBatch(deliveryTime);
    } else if (!m_chosenContacts.isEmpty()) {
        ProcessNonTemplateMsg();
        DispatchBatch(deliveryTime);
    } else {
        SendToNumbers(m_host.edtTo->text(), countryCode(), deliveryTime);
    }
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
    const QStringList names = m_editor.ExtractFormFields();
    const QString text = m_editor.Text();
    Cursor& contact = contacts();
    // Each placeholder with the contact field it takes, looked up once.
    QList<std::pair<QString, int>> placeholders;
    for (const QString& name : names)
        placeholders.append({ u'#' + name + u'#', contact.fieldByName(name).index() });
    const int country = contact.fieldByName(u"Country"_s).index();
    const int cell = contact.fieldByName(u"Cell"_s).index();
    // The list can change under us only through a pick; copy it anyway.
    const QList<int> chosen = m_chosenContacts;
    for (int id : chosen) {
        if (!contact.findKey({ id }))
            continue; // deleted since the pick
        QString personal = text;
        for (const auto& [placeholder, field] : placeholders)
            personal.replace(placeholder, contact.field(field).asString(), Qt::CaseInsensitive);
        AddMsgToBatch(contact.field(country).asString(), contact.field(cell).asString(), personal);
    }
}

void TSendController::ProcessNonTemplateMsg()
{
    const QString text = m_editor.Text();
    Cursor& contact = contacts();
    const int country = contact.fieldByName(u"Country"_s).index();
    const int cell = contact.fieldByName(u"Cell"_s).index();
    const QList<int> chosen = m_chosenContacts;
    for (int id : chosen) {
        if (!contact.findKey({ id }))
            continue;
        AddMsgToBatch(contact.field(country).asString(), contact.field(cell).asString(), text);
    }
}

void TSendController::SendToNumbers(
    const QString& numbers, const QString& countryCode, const QDateTime& deliveryTimeUtc)
{
    const BatchScope batch(*this);
    const QString text = m_editor.Text();
    for (const QString& number : SplitNumbers(numbers))
        AddMsgToBatch(countryCode, number, text);
    DispatchBatch(deliveryTimeUtc);
}

void TSendController::AddMsgToBatch(const QString& countryCode, const QString& number, const QString& text)
{
    TTextMsgList& batch = *m_textMsgList;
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
        // A number with its own country code goes with that code, whatever the country box says.
        if (IsInternationalNumber(to))
            TPhoneNumberRules::OfTable(m_dm.DSCountryCode()).ResolveInternational(code, to);
        // Never sent without a country code.
        CheckCountryCode(code, to);
        switch (batch.AddMsg(code, to, msg)) {
        case TTextMsgList::amAccepted:
        case TTextMsgList::amSkipped:
            return;
        case TTextMsgList::amOverSized: {
            // "Send this message anyway" raises the limit for this message only.
            const auto restoreLimit = qScopeGuard([&batch] { batch.SetMaxLength(MsgRules::MaxMsgLen); });
            if (RepairBadMsg(TfrmFixBadMsg::bmtOverSized, code, to, msg))
                AddMsgToBatch(code, to, msg);
            return;
        }
        case TTextMsgList::amNoNumber:
            if (RepairBadMsg(TfrmFixBadMsg::bmtNoNumber, code, to, msg))
                AddMsgToBatch(code, to, msg);
            return;
        case TTextMsgList::amNonNumeric:
            if (RepairBadMsg(TfrmFixBadMsg::bmtNonNumeric, code, to, msg))
                AddMsgToBatch(code, to, msg);
            return;
        case TTextMsgList::amOverTotal:
            if (RepairBadMsg(TfrmFixBadMsg::bmtOverTotal, code, to, msg))
                AddMsgToBatch(code, to, msg);
            return;
        default:
            return;
        }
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

void TSendController::DispatchBatch(const QDateTime& deliveryTimeUtc)
{
    TTextMsgList& batch = *m_textMsgList;
    batch.SetFrom(GetSender());
    if (batch.Total() > m_host.availableCredit()) {
        m_host.showServerMsg(true, tr("Not enough credit to send %1 messages.").arg(batch.Total()));
        batch.Clear();
        return;
    }
    if (batch.Total() == 0) {
        // Every message was dropped: nothing to send, nothing to say. The
        // batch-wide choices end with this dispatch all the same.
        batch.Clear();
        return;
    }
    const int credit = batch.Send(deliveryTimeUtc);
    m_host.setCredit(credit);
    const QString serverMsg = batch.TakeServerMsg();
    m_chosenContacts.clear();
    m_editor.Clear();
    m_editor.UpdateCharCount();
    m_host.edtTo->clear();
    // The next typed number is national to the user's own country again.
    corvane::send::setCountryBoxCode(m_host.cxlucbCountry, m_host.localeCountryCode ? m_host.localeCountryCode() : QString());
    m_host.showServerMsg(false, serverMsg + tr("Message(s) successfully dispatched."));
}
