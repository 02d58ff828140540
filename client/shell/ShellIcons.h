#pragma once
// Images of the main window's tool bars and buttons, drawn at run time so that
// the repository holds no binary pictures.
#include <QIcon>

namespace corvane::shell {

enum class ShellImage {
    Contacts,
    Groups,
    FormFields,
    Phrases,
    Messages,
    Options,
    About,
    Help,
    Clear,
    PickRecipients,
    Buy,
    Send,
    Schedule,
    SpeedReady, // image 6: the speed-send entry has a number
    SpeedNoNumber, // image 8: the entry has no number
    SpeedSettings,
};

QIcon shellIcon(ShellImage image);

} // namespace corvane::shell
