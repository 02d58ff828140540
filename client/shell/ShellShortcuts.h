#pragma once
// The main window's keyboard shortcuts, acted on when a key is released in any
// control of the window. The modifier state must match exactly: Alt alone, Ctrl
// alone, or Ctrl and Alt together, never with Shift or Meta. F5 is the one key
// that works with any modifiers. Digits are the main-keyboard digit keys only.
#include <Qt>

namespace corvane::shell {

enum class ShortcutAction {
    None,
    InsertPhrase, // Alt+0 .. Alt+9: insert phrase <slot> at the caret
    ReplaceMessage, // Ctrl+0 .. Ctrl+9: replace the text with stored message <slot>
    SpeedSend, // Ctrl+Alt+1 .. Ctrl+Alt+5: click speed-send button <slot>
    PickRecipients, // Alt+R: the recipient picker
    SendNow, // F5 with or without modifiers
    Preview, // Ctrl+P: the send preview
};

struct Shortcut
{
    ShortcutAction action = ShortcutAction::None;
    int slot = -1;

    bool operator==(const Shortcut&) const = default;
};

// The action bound to a key with the given modifier state (keypad digits carry
// Qt::KeypadModifier and match nothing).
Shortcut shortcutFor(int key, Qt::KeyboardModifiers modifiers);

} // namespace corvane::shell
