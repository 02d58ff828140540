/*
 * Shows one message that the batch rules refused and lets the user choose what becomes of it; the
 * dialog's result is the chosen option's position plus one. The constructor builds the widgets
 * with the number and memo disabled, picks the help text for the kind of problem, and adds two
 * sending options only for an over-sized message. Choosing "Edit this Message" (position 0)
 * enables the editors; any other choice puts back the number and text as they came. OK and the
 * close box both end in done, which checks the edited number and text only for result 1. The event
 * filter keeps the counters current, limits what can be typed, and lets the arrow keys move the
 * choice.
 */
#include "client/send/TfrmFixBadMsg.h"

#include "client/compose/MsgRules.h"
#include "client/send/SendDialogs.h"
#include "client/store/PhoneNumber.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowLook.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Cap on typing in the memo. eventFilter checks it only for keystrokes with printable text and no
// selection, so a selection can still be typed over.
constexpr int kMaxTypedLength = 640;

} // namespace

TfrmFixBadMsg::TfrmFixBadMsg(QWidget* owner, int maxMsgLen, const QFont& msgFont, quint8 kind,
    const QString& number, const QString& msgText, const QString& countryCode, TCountryCodeSource* countries,
    int signatureSize, const QString& helpUrl)
    : QDialog(owner)
    , m_maxMsgLen(maxMsgLen)
    , m_kind(kind)
    , m_number(number)
    , m_msgText(msgText)
    , m_signatureSize(signatureSize)
    , m_helpUrl(helpUrl)
    , m_countries(countries)
{
    // Checked before any widget is built: a kind past the last known type raises EBadMsgType and
    // no dialog is made.
    if (kind > bmtOverTotal)
        throw EBadMsgType(tr("A bad message type format was presented when opening the Fix Bad Message "
                             "form.\r\n\r\nPlease report this error to Corvane."));
    setObjectName(u"frmFixBadMsg"_s);
    corvane::send::setDialogFrame(this);
    corvane::send::setHelpContext(this, HelpContext);
    setWindowTitle(tr("Fix Bad Message"));

    // To: country and number.
    auto* grpTo = new QGroupBox(tr("To"), this);
    grpTo->setObjectName(u"grpbxTo"_s);
    // The country box is filled from the same table that resolvedNumber and FormCloseQuery parse
    // against.
    cxlucbCountry = corvane::send::makeCountryBox(grpTo, countries);
    cxlucbCountry->setObjectName(u"cxlucbCountry"_s);
    cxlucbCountry->setAccessibleName(tr("Country"));
    corvane::send::setCountryBoxCode(cxlucbCountry, countryCode);
    edtTo = new QLineEdit(number, grpTo);
    edtTo->setObjectName(u"edtTo"_s);
    edtTo->setAccessibleName(tr("To"));
    // Keystrokes in the number field are filtered in eventFilter.
    edtTo->installEventFilter(this);
    auto* toLayout = new QHBoxLayout(grpTo);
    toLayout->addWidget(cxlucbCountry, 1);
    toLayout->addWidget(edtTo, 1);

    // Message: the memo and its counters.
    auto* grpMsg = new QGroupBox(tr("Message"), this);
    grpMsg->setObjectName(u"grpbxMessage"_s);
    moMsg = new QPlainTextEdit(grpMsg);
    moMsg->setObjectName(u"moMsg"_s);
    moMsg->setAccessibleName(tr("Message"));
    moMsg->setFont(msgFont);
    moMsg->setPlainText(msgText);
    moMsg->setTabChangesFocus(true);
    // eventFilter sees the memo's key releases to refresh the counters, and its key presses to
    // block '#' and typing past kMaxTypedLength.
    moMsg->installEventFilter(this);
    auto* lblPackets = new QLabel(tr("Message Packets :"), grpMsg);
    lblMsgPacketsValue = new QLabel(grpMsg);
    lblMsgPacketsValue->setObjectName(u"lblMsgPacketsValue"_s);
    auto* lblChars = new QLabel(tr("Characters :"), grpMsg);
    lblCharCount = new QLabel(grpMsg);
    lblCharCount->setObjectName(u"lblCharCount"_s);
    auto* counters = new QHBoxLayout;
    counters->addStretch(1);
    counters->addWidget(lblPackets);
    counters->addWidget(lblMsgPacketsValue);
    counters->addSpacing(12);
    counters->addWidget(lblChars);
    counters->addWidget(lblCharCount);
    auto* msgLayout = new QVBoxLayout(grpMsg);
    msgLayout->addWidget(moMsg, 1);
    msgLayout->addLayout(counters);

    // Help: the text of the problem and the link to the online help.
    auto* grpHelp = new QGroupBox(tr("Help"), this);
    grpHelp->setObjectName(u"grpbxHelp"_s);
    lblHelp = new QLabel(grpHelp);
    lblHelp->setObjectName(u"lblHelp"_s);
    lblHelp->setWordWrap(true);
    lblHelp->setTextFormat(Qt::PlainText);
    // A dark red that reads on the plain style's grey; each skin has a red of
    // its own for the help text that reads on its panels.
    QPalette red = lblHelp->palette();
    red.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x00));
    lblHelp->setPalette(red);
    lblMore = new QLabel(grpHelp);
    lblMore->setObjectName(u"lblMore"_s);
    // The caption is escaped because the link makes the label rich text. The href is never read:
    // any activation opens the help page.
    lblMore->setText(u"<a href=\"help\">"_s + tr("More help").toHtmlEscaped() + u"</a>"_s);
    lblMore->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblMore->setAccessibleName(tr("More help"));
    connect(lblMore, &QLabel::linkActivated, this, [this] { lblMoreClick(); });
    auto* helpLayout = new QVBoxLayout(grpHelp);
    helpLayout->addWidget(lblHelp, 1);
    helpLayout->addWidget(lblMore, 0, Qt::AlignRight);

    // The options; their position decides the result.
    rdgrpMsgOptions = new QGroupBox(tr("Message Options"), this);
    rdgrpMsgOptions->setObjectName(u"rdgrpMsgOptions"_s);
    m_options = new QButtonGroup(this);
    auto* optionLayout = new QVBoxLayout(rdgrpMsgOptions);
    // Positions 0 to 2 exist for every kind; an over-sized message adds "Send this message anyway"
    // at 3 and "Send all over-sized messages" at 4.
    QStringList captions { tr("Edit this Message"), tr("Delete this message"), tr("Delete all such messages") };
    if (kind == bmtOverSized)
        captions << tr("Send this message anyway") << tr("Send all over-sized messages");
    for (int i = 0; i < captions.size(); ++i) {
        auto* option = new QRadioButton(captions[i], rdgrpMsgOptions);
        option->setObjectName(u"rdbtnOption"_s + QString::number(i));
        // The button's id is its position, so checkedId gives the position directly. For example,
        // "Send this message anyway" has id 3 and closes the dialog with result 4.
        m_options->addButton(option, i);
        optionLayout->addWidget(option);
        m_optionButtons.append(option);
        option->installEventFilter(this);
    }
    // However the choice is made: a click, the keyboard, a screen reader.
    connect(m_options, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rdgrpMsgOptionsClick();
    });

    btnOK = new QPushButton(tr("OK"), this);
    btnOK->setObjectName(u"btnOK"_s);
    // Enter in any field presses OK, which refuses to close while no option is chosen.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &TfrmFixBadMsg::btnOKClick);

    const QString optionsCaption = tr("Message Options");
    switch (kind) {
    case bmtOverSized:
        lblHelp->setText(tr("This message exceeds the size for sending as a single message. You can still send it "
                            "but it will be split into multiple messages, each of which will be subject to a "
                            "charge.\r\n\r\nYou may either edit the message directly or choose one of the "
                            "available options in the list below."));
        break;
    case bmtNoNumber:
        lblHelp->setText(tr("There is no number to send the message to.\r\n\r\nSelect from one of the available "
                            "options in the '%1' below.")
                             .arg(optionsCaption));
        break;
    case bmtNonNumeric:
        lblHelp->setText(tr("The number to call contains non-numeric characters.\r\n\r\nSelect from one of the "
                            "available options in the '%1' below.")
                             .arg(optionsCaption));
        break;
    // Every kind not named above, which after the check at the top means the over-total kind, gets
    // the maximum-total text.
    default:
        lblHelp->setText(tr("This message exceeds the maximum total size for sending (640 characters).\r\n\r\nYou "
                            "may either edit the message directly or choose one of the available options in the "
                            "list below."));
        break;
    }

    auto* right = new QVBoxLayout;
    right->addWidget(rdgrpMsgOptions);
    right->addStretch(1);
    right->addWidget(btnOK, 0, Qt::AlignRight);
    auto* left = new QVBoxLayout;
    left->addWidget(grpTo);
    left->addWidget(grpMsg, 1);
    left->addWidget(grpHelp);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);

    // The editors stay disabled until "Edit this Message" is chosen, so no edit can be made under
    // another option.
    edtTo->setEnabled(false);
    moMsg->setEnabled(false);
    updateCounters();
    // The minimum is the size the layout asks for, so the dialog cannot be shrunk until the help
    // text or options are cut off.
    setMinimumSize(sizeHint());
    corvane::send::centreOver(this, owner ? owner->window() : nullptr);
    corvane::ui::showFocusFrames(this);
    // The choice comes first: the editors open only for "Edit this Message".
    m_optionButtons.first()->setFocus();
}

TfrmFixBadMsg::~TfrmFixBadMsg() = default;

// An international number is split by the country table, starting from the box's code. The split
// is used only when the table knows the code, the number is not too long and a cell part remains.
// Otherwise the box's code and the field's text are returned as they stand, and FormCloseQuery
// refuses the unknown code or the too-long number.
std::pair<QString, QString> TfrmFixBadMsg::resolvedNumber() const
{
    QString code = corvane::send::countryBoxCode(cxlucbCountry);
    QString number = edtTo->text();
    if (IsInternationalNumber(number)) {
        const TPhoneNumber parsed = TPhoneNumberRules::OfTable(m_countries).Parse(number, code);
        // A code the table does not list is refused when the dialog closes.
        if (parsed.Problem != TPhoneNumber::pnUnknownCode && parsed.Problem != TPhoneNumber::pnTooLong
            && !parsed.Cell.isEmpty())
            return { parsed.Country, parsed.Cell };
    }
    return { code, number };
}

// Each call parses again from the current fields, so CountryCode and Number always agree with each
// other.
QString TfrmFixBadMsg::CountryCode() const
{
    return resolvedNumber().first;
}

QString TfrmFixBadMsg::Number() const
{
    return resolvedNumber().second;
}

QString TfrmFixBadMsg::MsgText() const
{
    return moMsg->toPlainText();
}

int TfrmFixBadMsg::OptionCount() const
{
    return int(m_optionButtons.size());
}

// QButtonGroup answers -1 while no option is checked.
int TfrmFixBadMsg::SelectedOption() const
{
    return m_options->checkedId();
}

// Positions outside the options are ignored. Checking a button that is already checked emits no
// toggle, so the handler is called directly and the editors' state still follows the choice.
void TfrmFixBadMsg::SelectOption(int position)
{
    if (position < 0 || position >= m_optionButtons.size())
        return;
    if (m_optionButtons[position]->isChecked())
        rdgrpMsgOptionsClick();
    else
        m_optionButtons[position]->setChecked(true); // chosen: rdgrpMsgOptionsClick follows
}

void TfrmFixBadMsg::rdgrpMsgOptionsClick()
{
    // Focus goes to the memo when a number is already there, and otherwise to the empty number
    // field.
    if (SelectedOption() == 0) {
        edtTo->setEnabled(true);
        moMsg->setEnabled(true);
        if (!edtTo->text().isEmpty())
            moMsg->setFocus();
        else
            edtTo->setFocus();
        return;
    }
    // Any other choice puts the message back as it came, edits discarded.
    edtTo->setText(m_number);
    moMsg->setPlainText(m_msgText);
    edtTo->setEnabled(false);
    moMsg->setEnabled(false);
}

void TfrmFixBadMsg::btnOKClick()
{
    // -1 for no choice becomes 0, which is not a valid result. "Delete all such messages"
    // (position 2), for example, gives 3.
    const int result = SelectedOption() + 1;
    if (result == 0) {
        // Nothing chosen yet: the dialog stays open and says so.
        corvane::ui::MessageBox::show(QMessageBox::Information, this, windowTitle(),
            tr("Please choose one of the '%1' first.").arg(rdgrpMsgOptions->title()), QMessageBox::Ok,
            QMessageBox::Ok);
        m_optionButtons.first()->setFocus();
        return;
    }
    done(result);
}

// All checks run, even after one fails. Each failure shows its own box, and the focus ends on the
// field of the last failed check.
bool TfrmFixBadMsg::FormCloseQuery()
{
    bool canClose = true;
    // Blanks alone count as no number, matching the batch rule that a number of blanks has nothing
    // to send to.
    if (edtTo->text().trimmed().isEmpty()) {
        canClose = false;
        corvane::ui::MessageBox::show(QMessageBox::Critical, this, windowTitle(), tr("A phone number is required"),
            QMessageBox::Ok, QMessageBox::Ok);
        edtTo->setFocus();
    } else if (IsInternationalNumber(edtTo->text())) {
        // Its own country code must be one of the table: never sent under another.
        const TPhoneNumber parsed
            = TPhoneNumberRules::OfTable(m_countries).Parse(edtTo->text(), corvane::send::countryBoxCode(cxlucbCountry));
        if (parsed.Problem == TPhoneNumber::pnUnknownCode || parsed.Problem == TPhoneNumber::pnTooLong) {
            canClose = false;
            corvane::ui::MessageBox::show(QMessageBox::Critical, this, windowTitle(), parsed.ErrorText(),
                QMessageBox::Ok, QMessageBox::Ok);
            edtTo->setFocus();
        }
    }
    // The length as it will be sent, with its ending and the signature: a
    // text that passed here would otherwise come straight back refused.
    const int finished = MsgCharCount(moMsg->toPlainText(), m_signatureSize);
    // m_maxMsgLen is the limit the message came back refused by. Text that fits it with its ending
    // and signature is accepted.
    if (finished > m_maxMsgLen) {
        canClose = false;
        corvane::ui::MessageBox::show(QMessageBox::Warning, this, windowTitle(),
            tr("Message length exceeds maximum size. \r\nPlease reduce to %1 characters.").arg(m_maxMsgLen)
                + u"\r\n\r\n"_s
                + tr("As it will be sent, with its ending and the signature, the message has %1 characters; "
                     "the limit is %2.")
                      .arg(finished)
                      .arg(m_maxMsgLen),
            QMessageBox::Ok, QMessageBox::Ok);
        moMsg->setFocus();
    }
    return canClose;
}

void TfrmFixBadMsg::done(int result)
{
    // Only "Edit this Message" carries changed input. Every other choice has restored the message
    // as it came, so it closes without checks.
    if (result == 1 && !FormCloseQuery())
        return;
    QDialog::done(result);
}

// The close box, and anything else that calls reject, is answered as option 1, "Delete this
// message".
void TfrmFixBadMsg::reject()
{
    // The close box: the message is left out.
    done(2);
}

void TfrmFixBadMsg::keyPressEvent(QKeyEvent* event)
{
    // Escape does nothing: the dialog has no cancel button.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmFixBadMsg::moMsgKeyUp()
{
    updateCounters();
}

void TfrmFixBadMsg::lblMoreClick()
{
    corvane::send::openInstallationPage(this, corvane::send::InstallationPage::Help, m_helpUrl);
}

void TfrmFixBadMsg::updateCounters()
{
    const int chars = MsgCharCount(moMsg->toPlainText(), m_signatureSize);
    lblCharCount->setText(QString::number(chars));
    lblMsgPacketsValue->setText(QString::number(MsgPacketCount(chars)));
}

bool TfrmFixBadMsg::eventFilter(QObject* watched, QEvent* event)
{
    // Refreshing on key release means the counters show the text after the key has taken effect.
    if (event->type() == QEvent::KeyRelease && watched == moMsg)
        moMsgKeyUp();
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // qobject_cast gives null for any widget that is not a radio button, and indexOf of null is
    // -1, so the number field and memo fall through to the checks below.
    if (const auto position = m_optionButtons.indexOf(qobject_cast<QRadioButton*>(watched)); position >= 0) {
        // The arrow keys choose the next or the previous option, not only
        // move the focus there, also while none is chosen yet.
        const bool down = key->key() == Qt::Key_Down || key->key() == Qt::Key_Right;
        const bool up = key->key() == Qt::Key_Up || key->key() == Qt::Key_Left;
        if ((down || up) && key->modifiers() == Qt::NoModifier) {
            const auto count = m_optionButtons.size();
            // Steps wrap around the options. With three options, Up on position 0 gives (0 + 2) %
            // 3 = 2, and Down on position 2 gives (2 + 1) % 3 = 0.
            const auto next = (position + (down ? 1 : count - 1)) % count;
            m_optionButtons[next]->setFocus();
            SelectOption(int(next));
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    const QString text = key->text();
    if (watched == edtTo) {
        // Digits, the "+" of an international number and Backspace only.
        if (key->key() == Qt::Key_Backspace || text.isEmpty() || text.at(0).unicode() == u'\t'
            || text.at(0).unicode() == u'\r' || text.at(0).unicode() == 0x1B)
            return false;
        // The paste shortcut is blocked, so pasted text cannot bring letters or a second '+' past
        // the rule below.
        if (key->matches(QKeySequence::Paste))
            return true;
        // The "+" only in front of the number, once.
        const bool plus = text == u"+"_s && edtTo->cursorPosition() == 0 && !edtTo->text().contains(u'+');
        // Returning true swallows the key. So anything but a single digit, or a '+' at the start
        // of a number that has none, is dropped, such as "-" or a letter.
        return !(plus || (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9'));
    }
    if (watched == moMsg) {
        if (text == u"#"_s)
            return true; // the mark of a template placeholder
        // The length cap applies only to printable text typed with no selection. Replacing a
        // selection, and keys without printable text, still work at the cap.
        if (!text.isEmpty() && text.at(0).isPrint() && !moMsg->textCursor().hasSelection()
            && moMsg->toPlainText().size() >= kMaxTypedLength)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
