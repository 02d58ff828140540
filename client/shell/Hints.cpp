/*
 * Wraps plain-text hints to a pixel width and shows them for a fixed time. showWrappedHint takes a
 * tool-tip event, reads the widget's hint and shows the text that wrapHintText breaks into lines.
 */
#include "client/shell/Hints.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace corvane::shell {

QString wrapHintText(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    // Each newline-separated paragraph is wrapped on its own, so existing breaks are kept; runs of
    // spaces collapse because empty words are skipped.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // A line is only broken when it already holds text, so a word wider than the limit
            // gets a line of its own instead of leaving an empty one.
            if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
                lines.append(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

bool showWrappedHint(QObject* watched, QHelpEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QString hint = widget->toolTip();
    // Rich text is declined so that the caller leaves it to the default tool-tip handling, since
    // breaking it at spaces could split its markup.
    if (hint.isEmpty() || Qt::mightBeRichText(hint))
        return false;
    QToolTip::showText(event->globalPos(), wrapHintText(hint, QToolTip::font()), widget, QRect(), HintDisplayMs);
    return true;
}

} // namespace corvane::shell
