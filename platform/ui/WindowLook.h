#pragma once
// Small rules every window of the programs follows: dialogs have no maximise
// button, password boxes show '*' for every character, and a message box is
// wide enough to show its whole title.
#include <QString>

class QLineEdit;
class QTableView;
class QWidget;

namespace corvane::ui {

// Gives a dialog a title bar with its close button (and its help button, if
// it had one) but no maximise or minimise button.
void setDialogFrame(QWidget* dialog);

// The box shows '*' for every character typed, in every skin.
void setPasswordEcho(QLineEdit* edit);
// The character a password box shows.
inline constexpr char16_t PasswordCharacter = u'*';

// Gives every control that a label names (the label's buddy) and that has no
// accessible name yet its label's text as accessible name: some kinds of
// control (drop-down lists) otherwise go by their value.
void nameControlsAfterLabels(QWidget* window);

// Lists, tables and keyboard-reachable link labels of the window show a frame
// while they have the focus: styles mark the focus of such a control only on
// its current item (nothing when it is empty) or not at all.
void showFocusFrames(QWidget* window);

// Every column of the table is at least as wide as its heading's caption,
// whenever the table gets its columns (a new model, a reset).
void fitColumnsToHeadings(QTableView* table);

// The table's rows are all one line high and keep that height, and its
// record indicator (the row numbers down its left side) is as wide as the
// number of its last row. Neither measures the rows one by one, so a table of
// a million records lays out as fast as a short one. Its cells show one line
// of text each; a text's layout is kept and drawn again, in this table and
// any other, whenever the same text is painted in the same font.
void setUniformRows(QTableView* table);

// The narrowest width at which a window's title bar shows its whole title
// beside the window buttons.
int widthForTitle(const QWidget* window, const QString& title);

} // namespace corvane::ui
