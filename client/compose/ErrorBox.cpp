/*
 * Shows the text in a critical message box titled with the application's display name.
 */
#include "client/compose/ErrorBox.h"

#include "platform/ui/MessageBox.h"

#include <QGuiApplication>

void ShowErrorBox(QWidget* parent, const QString& text)
{
    corvane::ui::MessageBox::critical(parent, QGuiApplication::applicationDisplayName(), text);
}
