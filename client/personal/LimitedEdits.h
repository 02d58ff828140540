#pragma once
// Text boxes with a typing limit that applies to what the user types or
// pastes only: text put in by the program is never cut, and an over-long text
// can still be shortened by the user.
#include <QLineEdit>
#include <QPlainTextEdit>
// A one-line box: its typing limit follows the text, never below the limit
// and never below the text it holds, so that loaded text stays whole and
// typing or pasting cannot make the text longer than that.
class TLimitedLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    TLimitedLineEdit(int limit, QWidget* parent = nullptr);
    int Limit() const { return m_limit; }
    // Puts text in the box without cutting it.
    void LoadText(const QString& text);

private:
    int m_limit;
};

// A multi-line box with the same rule.
class TLimitedPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    TLimitedPlainTextEdit(int limit, QWidget* parent = nullptr);
    int Limit() const { return m_limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Characters that can still be added in place of the selection.
    qsizetype room() const;

    int m_limit;
};
