#pragma once
// The per-user folder for the programs' locks and local sockets:
// "$XDG_RUNTIME_DIR/corvane-sms" when the login provides a runtime folder of
// the user, else "<temp>/corvane-sms-<uid>". Either is created with mode 0700;
// a folder of that name that is a link or belongs to another user is refused,
// since whoever controls it could stand in for our own programs.
#include <QString>

namespace corvane::sys {

// The folder, created when needed. Raises corvane::Exception when it cannot be
// created or is not the user's own.
QString userRuntimeFolder();

// A file name for `name` that holds only portable characters and differs for
// every different name (percent-encoding).
QString runtimeFileName(const QString& name, const QString& suffix);

} // namespace corvane::sys
