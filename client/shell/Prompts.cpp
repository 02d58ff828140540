/*
 * Shows the shell's message boxes with fixed icons and titles, each with a single OK button,
 * through the platform's message box.
 */
#include "client/shell/Prompts.h"

#include "platform/ui/MessageBox.h"

#include <QCoreApplication>

namespace corvane::shell {

namespace {

void show(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    // OK is both the only button and the default, so Enter closes every box.
    corvane::ui::MessageBox::show(icon, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QString appTitle()
{
    // Translated in the main window's context, as the other titles here are.
    return QCoreApplication::translate("TfrmMain", "Corvane SMS");
}

} // namespace

void showErrorBox(QWidget* parent, const QString& text)
{
    show(QMessageBox::Critical, parent, appTitle(), text);
}

void showWarningBox(QWidget* parent, const QString& text)
{
    show(QMessageBox::Warning, parent, QCoreApplication::translate("TfrmMain", "Warning"), text);
}

void showInformationBox(QWidget* parent, const QString& text)
{
    show(QMessageBox::Information, parent, QCoreApplication::translate("TfrmMain", "Information"), text);
}

void showServerMessageBox(QWidget* parent, bool isError, const QString& text)
{
    // isError picks both the icon and the title: true gives the critical icon with "Server Error",
    // false the information icon with "Server Message".
    show(isError ? QMessageBox::Critical : QMessageBox::Information, parent,
         isError ? QCoreApplication::translate("TfrmMain", "Server Error")
                 : QCoreApplication::translate("TfrmMain", "Server Message"),
         text);
}

} // namespace corvane::shell
