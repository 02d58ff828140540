/*
 * Routes every message box through show(), which fills in a button set, lets an active
 * DialogScript answer the request, and otherwise runs a QMessageBox in plain-text mode. The four
 * named functions differ only in the icon they pass. When the user closes a real box without
 * clicking a button, escapeAnswer works out the result from the buttons offered.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/DialogScript.h"
#include "platform/ui/WindowLook.h"

#include <QGridLayout>
#include <QSpacerItem>

using namespace Qt::StringLiterals;

namespace corvane::ui {

MessageBox::Button MessageBox::information(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return show(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

MessageBox::Button MessageBox::warning(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return show(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

MessageBox::Button MessageBox::critical(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return show(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

MessageBox::Button MessageBox::question(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return show(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

MessageBox::Button MessageBox::show(QMessageBox::Icon icon, QWidget* parent, const QString& title,
    const QString& text, Buttons buttons, Button defaultButton)
{
    // An empty button set becomes Ok, so both the script and the real box have at least one
    // answer.
    if (buttons == QMessageBox::NoButton)
        buttons = QMessageBox::Ok;
    if (DialogScript* script = DialogScript::current())
        return script->message({ icon, title, text, buttons, defaultButton, parent, QMessageBox::NoButton });

    QString shownText = text;
    // "\r\n" is replaced before lone "\r", otherwise each Windows line end would give two breaks;
    // "a\r\nb\rc" shows as three lines.
    shownText.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QMessageBox box(icon, title, shownText, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A short text must not make the box so narrow that its title is cut.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // A zero-high, fixed-width spacer across every column in a new bottom row only raises the
        // box's minimum width.
        grid->addItem(new QSpacerItem(widthForTitle(&box, title), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
    // Escape or the close box give the escape button, or nothing without one.
    return box.clickedButton() ? box.standardButton(box.clickedButton()) : escapeAnswer(buttons);
}

MessageBox::Button MessageBox::escapeAnswer(Buttons buttons)
{
    // Checked in this order, so Yes|No|Cancel gives Cancel rather than No.
    for (const Button button : { QMessageBox::Cancel, QMessageBox::Close, QMessageBox::Abort, QMessageBox::No,
             QMessageBox::NoToAll }) {
        if (buttons.testFlag(button))
            return button;
    }
    // The only button, if there is just one.
    const auto bits = static_cast<quint32>(buttons.toInt());
    // bits & (bits - 1) clears the lowest set flag and is zero only when exactly one flag was set:
    // Ok alone gives Ok, Ok|Retry gives NoButton.
    if (bits != 0 && (bits & (bits - 1)) == 0)
        return static_cast<Button>(bits);
    return QMessageBox::NoButton;
}

} // namespace corvane::ui
