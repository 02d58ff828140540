#pragma once
// What makes the main window usable from the keyboard and through a screen
// reader, kept apart from its layout: an accessible name of its own for every
// control that takes the focus (its caption, its label's text, or for an
// image-only button its hint), the counters tied to their labels, the window
// exposed as a window, text boxes wide enough for their text at the smallest
// window size, and drop-down buttons that do not stay highlighted after their
// menu closes.
#include <QString>

class QToolButton;
class QWidget;
class TfrmMain;

namespace corvane::shell {

// Sets up the main window's controls; call once its captions are set, and
// again after they change.
void polishMainWindowControls(TfrmMain& window);

// The accessible name of speed-send button slot (1 to 5) with its caption.
void nameSpeedSendButton(QToolButton* button, int slot);

// A drop-down button whose menu was open loses its highlight when the menu
// closes with the pointer elsewhere.
void clearHighlightAfterMenu(QToolButton* button);

// The window and its controls are exposed to assistive technology as a
// window (not as a plain pane). Installs the interface factory once.
void exposeAsWindow(QWidget* window);

// Keeps a text box at least wide enough for sample text in its current
// style and font (skins change both).
void keepWideEnoughFor(QWidget* textBox, const QString& sample);

} // namespace corvane::shell
