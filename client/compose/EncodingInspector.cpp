/*
 * Keeps a button's text, tooltip and m_encoding in step with the editor's text plus the signature;
 * both textChanged and SignatureChanged lead to Update. On a UCS-2 message, a click marks the
 * forcing characters as extra selections and shows TfrmEncoding modally. A Replace answer swaps
 * look-alikes inside one edit block. m_replacing keeps the replacement's own textChanged from
 * clearing marks, which HighlightForcingChars then redraws. The members are QPointers, so a
 * destroyed editor or button reads as null.
 */
#include "client/compose/EncodingInspector.h"

#include "client/compose/MsgRules.h"
#include "client/compose/TfrmEncoding.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using GsmEncoding::TMsgEncoding;

QToolButton* CreateEncodingButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(u"spdbtnEncoding"_s);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    // Wide enough for either name, so the counters never move.
    const int width = std::max(button->fontMetrics().horizontalAdvance(GsmEncoding::EncodingName(TMsgEncoding::Gsm7)),
        button->fontMetrics().horizontalAdvance(GsmEncoding::EncodingName(TMsgEncoding::Ucs2)));
    // The longer name plus the width of two wide letters as slack.
    button->setMinimumWidth(width + button->fontMetrics().horizontalAdvance(u"MM"_s));
    return button;
}

TEncodingInspector::TEncodingInspector(
    QPlainTextEdit* moMsg, QToolButton* spdbtnEncoding, std::function<QString()> signature, QObject* parent)
    : QObject(parent)
    , m_moMsg(moMsg)
    , m_button(spdbtnEncoding)
    , m_signatureSource(std::move(signature))
{
    if (m_moMsg)
        connect(m_moMsg, &QPlainTextEdit::textChanged, this, [this] {
            // Marks belong to the text they were made for.
            if (!m_replacing)
                ClearHighlights();
            // Every edit recomputes the encoding and the button.
            Update();
        });
    if (m_button) {
        m_button->setAccessibleName(tr("Encoding"));
        connect(m_button, &QToolButton::clicked, this, &TEncodingInspector::spdbtnEncodingClick);
    }
    // Reads the signature and runs Update, so the button is right from construction.
    SignatureChanged();
}

TEncodingInspector::~TEncodingInspector() = default;

void TEncodingInspector::SignatureChanged()
{
    // Without a source function the signature is empty.
    m_signature = m_signatureSource ? m_signatureSource() : QString();
    Update();
}

void TEncodingInspector::Update()
{
    const QString text = m_moMsg ? m_moMsg->toPlainText() : QString();
    // The text as it is sent: finished, with the signature.
    m_encoding = GsmEncoding::EncodingOf(QString(PrepareMsgText(text) + m_signature));
    // m_encoding is set before this check, so Encoding() stays right without a button.
    if (!m_button)
        return;
    const QString name = GsmEncoding::EncodingName(m_encoding);
    m_button->setText(name);
    m_button->setAccessibleDescription(name);
    if (m_encoding == TMsgEncoding::Gsm7) {
        m_button->setToolTip(tr("The message goes as GSM 7-bit text: 160 characters a part, 153 in a longer "
                                "message"));
    } else {
        m_button->setToolTip(tr("Some characters make the message UCS-2: 70 characters a part, 67 in a longer "
                                "message. Click to see them."));
    }
}

int TEncodingInspector::HighlightForcingChars()
{
    if (!m_moMsg)
        return 0;
    // Each position and length is a UTF-16 offset into the plain text, used as a document
    // position; a surrogate pair spans two.
    const QList<GsmEncoding::TForcingChar> chars = GsmEncoding::ForcingChars(m_moMsg->toPlainText());
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(QColor(255, 214, 0));
    format.setForeground(Qt::black);
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(Qt::red);
    for (const GsmEncoding::TForcingChar& c : chars) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_moMsg->document());
        mark.cursor.setPosition(int(c.position));
        mark.cursor.setPosition(int(c.position + c.length), QTextCursor::KeepAnchor);
        mark.format = format;
        marks.append(mark);
    }
    // Replaces any earlier marks; an empty list clears them.
    m_moMsg->setExtraSelections(marks);
    return int(chars.size());
}

void TEncodingInspector::ClearHighlights()
{
    // The check avoids setting an empty list again when there are no marks.
    if (m_moMsg && !m_moMsg->extraSelections().isEmpty())
        m_moMsg->setExtraSelections({});
}

int TEncodingInspector::ReplaceLookAlikes()
{
    if (!m_moMsg)
        return 0;
    const QList<GsmEncoding::TForcingChar> chars = GsmEncoding::ForcingChars(m_moMsg->toPlainText());
    int replaced = 0;
    QTextCursor cursor(m_moMsg->document());
    // Held across the whole edit block, so textChanged fired by these insertions does not clear
    // the marks.
    m_replacing = true;
    // One edit block: the editor's undo takes the whole replacement back at once.
    cursor.beginEditBlock();
    // From the end, so the positions of the earlier characters stay valid.
    for (auto it = chars.crbegin(); it != chars.crend(); ++it) {
        // A character without a look-alike stays and is not counted.
        if (it->lookAlike.isEmpty())
            continue;
        cursor.setPosition(int(it->position));
        cursor.setPosition(int(it->position + it->length), QTextCursor::KeepAnchor);
        cursor.insertText(it->lookAlike);
        ++replaced;
    }
    cursor.endEditBlock();
    m_replacing = false;
    // Marks what is still forcing after the replacement, namely the characters with no look-alike,
    // and refreshes the button.
    HighlightForcingChars();
    Update();
    return replaced;
}

void TEncodingInspector::spdbtnEncodingClick()
{
    // A GSM 7-bit message makes the click do nothing.
    if (m_encoding != TMsgEncoding::Ucs2)
        return;
    HighlightForcingChars();
    const QString text = m_moMsg ? m_moMsg->toPlainText() : QString();
    // The text's and the signature's forcing characters are listed separately. ReplaceLookAlikes
    // edits only the editor, so the signature's characters stay.
    TfrmEncoding list(GsmEncoding::ForcingChars(text), GsmEncoding::ForcingChars(m_signature),
        m_button ? m_button->window() : nullptr);
    // Any other answer leaves the marks in place.
    if (list.exec() == TfrmEncoding::Replace)
        ReplaceLookAlikes();
}
