/*
 * Keeps a stack of test scripts through a global pointer and answers dialogs from per-kind queues.
 * Each new script becomes current and remembers the one before it. The seam's wrappers call
 * current() and pass what would have been shown to message, fileDialog or fontDialog, which take
 * the oldest queued answer, record the dialog with that answer and return it.
 */
#include "platform/ui/DialogScript.h"

#include "platform/ui/MessageBox.h"

namespace corvane::ui {

namespace {
DialogScript* g_current = nullptr;
}

DialogScript::DialogScript()
    : m_previous(g_current)
{
    g_current = this;
}

DialogScript::~DialogScript()
{
    // Scripts end in the reverse order of their start; an out-of-order end
    // still leaves no dangling script in force.
    if (g_current == this)
        g_current = m_previous;
}

DialogScript* DialogScript::current()
{
    return g_current;
}

void DialogScript::answerMessage(QMessageBox::StandardButton answer)
{
    m_messageAnswers.append(answer);
}

void DialogScript::onMessage(std::function<QMessageBox::StandardButton(const ShownMessage&)> answer)
{
    m_messageCallback = std::move(answer);
}

void DialogScript::answerFile(const QString& path)
{
    m_fileAnswers.append(QStringList { path });
}

void DialogScript::answerFiles(const QStringList& paths)
{
    m_fileAnswers.append(paths);
}

void DialogScript::cancelFileDialog()
{
    // An empty list stands for a cancelled file dialog; the single-file wrappers turn it into an
    // empty name.
    m_fileAnswers.append(QStringList {});
}

void DialogScript::answerFont(const FontChoice& choice)
{
    m_fontAnswers.append(choice);
}

void DialogScript::cancelFontDialog()
{
    m_fontAnswers.append(std::nullopt);
}

qsizetype DialogScript::unusedAnswers() const
{
    // The onMessage callback is not counted, so a test that only set a callback sees zero.
    return m_messageAnswers.size() + m_fileAnswers.size() + m_fontAnswers.size();
}

void DialogScript::clearShown()
{
    m_messages.clear();
    m_fileDialogs.clear();
    m_fontDialogs.clear();
}

QMessageBox::StandardButton DialogScript::message(ShownMessage shown)
{
    // The queue wins over the callback, and the callback wins over escapeAnswer, so a callback set
    // early still waits until the queued answers run out.
    if (!m_messageAnswers.isEmpty())
        shown.answer = m_messageAnswers.takeFirst();
    else if (m_messageCallback)
        shown.answer = m_messageCallback(shown);
    else
        shown.answer = MessageBox::escapeAnswer(shown.buttons);
    m_messages.append(shown);
    return shown.answer;
}

QStringList DialogScript::fileDialog(ShownFileDialog shown)
{
    // With no queued answer, shown.answer is returned as it came in, which the file wrappers pass
    // as empty.
    if (!m_fileAnswers.isEmpty())
        shown.answer = m_fileAnswers.takeFirst();
    m_fileDialogs.append(shown);
    return shown.answer;
}

std::optional<FontChoice> DialogScript::fontDialog(ShownFontDialog shown)
{
    if (!m_fontAnswers.isEmpty())
        shown.answer = m_fontAnswers.takeFirst();
    m_fontDialogs.append(shown);
    return shown.answer;
}

} // namespace corvane::ui
