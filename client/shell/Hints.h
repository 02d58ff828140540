#pragma once
// The application's hints: each stays up to ten seconds and wraps at 300 pixels.
#include <QString>

class QFont;
class QHelpEvent;
class QObject;

namespace corvane::shell {

inline constexpr int HintWrapWidth = 300;
inline constexpr int HintDisplayMs = 10000;

// The hint text broken into lines of at most `width` pixels in `font`
// (a word longer than the width keeps a line of its own).
QString wrapHintText(const QString& text, const QFont& font, int width = HintWrapWidth);

// Shows the hint of the widget the tool-tip event is for; false when it has none.
bool showWrappedHint(QObject* watched, QHelpEvent* event);

} // namespace corvane::shell
