/*
 * Maps a released key and its modifier state to a shortcut action and slot. It holds no state.
 */
#include "client/shell/ShellShortcuts.h"

namespace corvane::shell {

Shortcut shortcutFor(int key, Qt::KeyboardModifiers modifiers)
{
    // F5 is tested before any modifier is looked at, so it sends with every modifier combination.
    if (key == Qt::Key_F5)
        return { ShortcutAction::SendNow, -1 };

    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Only the four real modifiers count, and the tests below require exact equality. For example,
    // Alt+Shift+1 matches nothing.
    const Qt::KeyboardModifiers held = modifiers
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool isDigit = key >= Qt::Key_0 && key <= Qt::Key_9 && !keypad;
    // Key_0..Key_9 are consecutive codes, so Key_7 - Key_0 gives 7. Any other key gets -1.
    const int digit = isDigit ? key - Qt::Key_0 : -1;

    if (held == Qt::AltModifier) {
        if (isDigit)
            return { ShortcutAction::InsertPhrase, digit };
        if (key == Qt::Key_R)
            return { ShortcutAction::PickRecipients, -1 };
    } else if (held == Qt::ControlModifier) {
        if (isDigit)
            return { ShortcutAction::ReplaceMessage, digit };
        if (key == Qt::Key_P)
            return { ShortcutAction::Preview, -1 };
    } else if (held == (Qt::ControlModifier | Qt::AltModifier)) {
        // Non-digits carry -1, so this range also rejects them. Ctrl+Alt+0 and Ctrl+Alt+6..9 give
        // nothing.
        if (digit >= 1 && digit <= 5)
            return { ShortcutAction::SpeedSend, digit };
    }
    return {};
}

} // namespace corvane::shell
