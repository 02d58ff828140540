#pragma once
// Every message box of the programs goes through here, so that tests can
// answer it in advance (DialogScript) and nothing ever blocks a headless run.
// Texts are shown as plain text: a message from the server or from a file is
// never read as markup. "\r\n" line breaks show as line breaks.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace corvane::ui {

class MessageBox
{
public:
    using Button = QMessageBox::StandardButton;
    using Buttons = QMessageBox::StandardButtons;

    static Button information(QWidget* parent, const QString& title, const QString& text,
        Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button warning(QWidget* parent, const QString& title, const QString& text,
        Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button critical(QWidget* parent, const QString& title, const QString& text,
        Buttons buttons = QMessageBox::Ok, Button defaultButton = QMessageBox::NoButton);
    static Button question(QWidget* parent, const QString& title, const QString& text,
        Buttons buttons = QMessageBox::Yes | QMessageBox::No, Button defaultButton = QMessageBox::NoButton);
    static Button show(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
        Buttons buttons, Button defaultButton = QMessageBox::NoButton);

    // The answer of a user who closes the box without choosing (Escape or
    // the close box): Cancel, Close, Abort, No or NoToAll when offered,
    // else the only button, else NoButton.
    static Button escapeAnswer(Buttons buttons);
};

} // namespace corvane::ui
