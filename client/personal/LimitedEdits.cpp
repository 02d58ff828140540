/*
 * Implements the two limited text boxes. The line edit keeps QLineEdit's maxLength at the larger
 * of the limit and the current text length, refreshed on each text change. The plain-text edit
 * instead computes room(), the limit less the text outside the selection, and checks it whenever a
 * key, a paste or an input method would add text.
 */
#include "client/personal/LimitedEdits.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

TLimitedLineEdit::TLimitedLineEdit(int limit, QWidget* parent)
    : QLineEdit(parent)
    , m_limit(limit)
{
    setMaxLength(limit);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Example: with a limit of 30, a loaded 40-character text gives maxLength 40; deleting
        // down to 35 makes it 35, and below 30 it stays at 30.
        setMaxLength(static_cast<int>(std::max<qsizetype>(m_limit, text.size())));
    });
}

void TLimitedLineEdit::LoadText(const QString& text)
{
    // maxLength is raised before setText, because setText cuts text to maxLength.
    setMaxLength(static_cast<int>(std::max<qsizetype>(m_limit, text.size())));
    setText(text);
}

TLimitedPlainTextEdit::TLimitedPlainTextEdit(int limit, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_limit(limit)
{ }

qsizetype TLimitedPlainTextEdit::room() const
{
    const QTextCursor cursor = textCursor();
    const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
    // characterCount includes the final paragraph separator, hence the minus 1.
    const qsizetype length = document()->characterCount() - 1; // without the final paragraph mark
    return m_limit - (length - selected);
}

void TLimitedPlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString text = event->text();
    const bool inserts = newLine || (!text.isEmpty() && text.at(0).isPrint());
    // Only printable text and Enter are checked; deletions, navigation and shortcuts always pass
    // through.
    if (inserts && room() < (newLine ? 1 : text.size())) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TLimitedPlainTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    const qsizetype available = room();
    if (available <= 0)
        return;
    // Pasted text is cut to the room left; when no room is left, nothing is pasted.
    insertPlainText(source->text().left(available));
}

void TLimitedPlainTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    const qsizetype available = room();
    if (event->commitString().size() > available) {
        // The committed text is shortened to the room left, never below zero, and the replacement
        // range is kept.
        event->setCommitString(event->commitString().left(std::max<qsizetype>(available, 0)),
            event->replacementStart(), event->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(event);
}
