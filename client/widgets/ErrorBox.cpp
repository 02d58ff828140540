/*
 * Hands error text, with its parent widget, to the platform's error report.
 */
#include "client/widgets/ErrorBox.h"

void ShowErrorBox(QWidget* parent, const QString& text)
{
    corvane::ui::reportError(parent, text);
}
