/*
 * Maps windows to help topic numbers and opens the matching help file. A window stores its number
 * in a dynamic property. helpContextOf walks from a widget up through its parents to the first
 * positive number. helpTopicPath turns that number into a file under the program folder, falling
 * back to the index, and showHelpContext hands the file's URL to the shell. HelpKeyFilter chains
 * these calls for each F1 press it sees.
 */
#include "client/shell/HelpTopics.h"

#include "client/shell/ShellPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace corvane::shell {

void setHelpContext(QWidget* window, int context)
{
    window->setProperty(HelpContextProperty, context);
}

int helpContextOf(const QWidget* widget)
{
    // The walk stops at the first positive value, so a child's own context wins over its window's;
    // a missing or non-numeric property reads as 0 and is passed over.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const int context = w->property(HelpContextProperty).toInt();
        if (context > 0)
            return context;
    }
    return 0;
}

QString helpIndexPath(const QString& programDir)
{
    return QDir(programDir).filePath(u"Help/index.html"_s);
}

QString helpTopicPath(const QString& programDir, int context)
{
    const QString topic = QDir(programDir).filePath(u"Help/topic-%1.html"_s.arg(context));
    // Context 0, a negative number or a topic file that is not installed all give the index:
    // context 19 with no topic-19.html opens Help/index.html.
    return context > 0 && QFileInfo::exists(topic) ? topic : helpIndexPath(programDir);
}

void showHelpContext(const QString& programDir, int context)
{
    shellOpenUrl(nullptr, QUrl::fromLocalFile(helpTopicPath(programDir, context)).toString());
}

HelpKeyFilter::HelpKeyFilter(QString programDir, QObject* parent)
    : QObject(parent)
    , m_programDir(std::move(programDir))
{
}

bool HelpKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    // Auto-repeated presses are let through, so holding F1 down opens the help once.
    if (keyEvent->key() != Qt::Key_F1 || keyEvent->isAutoRepeat())
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // The nearest window up the chain of owners that names a context.
    int context = helpContextOf(widget);
    // A press in a widget whose chain names no context falls back to the active window's context,
    // and to the index when that has none either.
    if (context == 0 && QApplication::activeWindow())
        context = helpContextOf(QApplication::activeWindow());
    showHelpContext(m_programDir, context);
    // Returning true consumes the F1 press, so the watched widget does not handle it as well.
    return true;
}

} // namespace corvane::shell
