#pragma once
// Small pieces shared by the shell's windows: the banner at the top of the
// login and sign-up dialogs, centring, and the hourglass cursor.
#include "client/widgets/WindowPlacement.h"

#include <QString>

class QLabel;
class QWidget;

namespace corvane::shell {

// A full-width banner label with a bold, larger caption.
QLabel* makeBanner(QWidget* parent, const QString& objectName);

using corvane::widgets::centreOnScreen;
using corvane::widgets::centreOnWindow;
using corvane::widgets::WaitCursor;

} // namespace corvane::shell
