#pragma once
// Text boxes with a typing limit that applies to what the user types or
// pastes only: text put in by the program is never cut, and an over-long text
// can still be shortened by the user.
#include <QPlainTextEdit>
#include <QValidator>

class QLineEdit;

// For a one-line box: refuses an edit that would leave the text longer than
// the limit and longer than it was.
class TTypingLimitValidator : public QValidator
{
    Q_OBJECT

public:
    TTypingLimitValidator(QLineEdit* edit, int limit);
    State validate(QString& input, int& pos) const override;

private:
    QLineEdit* m_edit;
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
