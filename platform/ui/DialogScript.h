#pragma once
// The test side of the dialog seam. While a DialogScript lives, message boxes,
// file dialogs and font dialogs are not shown: each is recorded and answered
// from the script, in the order the answers were given for its kind. A
// dialog with no answer left is answered as a user who closes it would:
// MessageBox::escapeAnswer, an empty file name, a cancelled font dialog.
// Scripts nest; the newest one answers.
//
//     corvane::ui::DialogScript script;
//     script.answerMessage(QMessageBox::Ok);
//     window.btnSend->click();
//     ASSERT_EQ(script.messages().size(), 1);
//     EXPECT_EQ(script.messages()[0].text, "Message(s) successfully dispatched.");
#include "platform/ui/FontDialog.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace corvane::ui {

struct ShownMessage
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QPointer<QWidget> parent;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

struct ShownFileDialog
{
    enum Kind
    {
        Open,
        OpenMany,
        Save,
        Directory
    };
    Kind kind = Open;
    QString caption;
    QString dir;
    QString filter;
    QPointer<QWidget> parent;
    QStringList answer; // empty when cancelled
};

struct ShownFontDialog
{
    QString title;
    FontChoice initial;
    QPointer<QWidget> parent;
    std::optional<FontChoice> answer;
};

class DialogScript
{
public:
    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Answers, used first in first out per kind of dialog.
    void answerMessage(QMessageBox::StandardButton answer);
    // A callback that answers message boxes whenever no queued answer is left;
    // it may look at the application's state while the box is "up".
    void onMessage(std::function<QMessageBox::StandardButton(const ShownMessage&)> answer);
    void answerFile(const QString& path); // open, save or folder dialog
    void answerFiles(const QStringList& paths); // dialog for several files
    void cancelFileDialog();
    void answerFont(const FontChoice& choice);
    void cancelFontDialog();

    const QList<ShownMessage>& messages() const { return m_messages; }
    const QList<ShownFileDialog>& fileDialogs() const { return m_fileDialogs; }
    const QList<ShownFontDialog>& fontDialogs() const { return m_fontDialogs; }
    // Answers given but not used yet.
    qsizetype unusedAnswers() const;
    // Forgets what was shown (the answers stay).
    void clearShown();

    // The script in force, or nullptr. For the seam's own use.
    static DialogScript* current();
    QMessageBox::StandardButton message(ShownMessage shown);
    QStringList fileDialog(ShownFileDialog shown);
    std::optional<FontChoice> fontDialog(ShownFontDialog shown);

private:
    DialogScript* m_previous;
    QList<QMessageBox::StandardButton> m_messageAnswers;
    std::function<QMessageBox::StandardButton(const ShownMessage&)> m_messageCallback;
    QList<QStringList> m_fileAnswers;
    QList<std::optional<FontChoice>> m_fontAnswers;
    QList<ShownMessage> m_messages;
    QList<ShownFileDialog> m_fileDialogs;
    QList<ShownFontDialog> m_fontDialogs;
};

} // namespace corvane::ui
