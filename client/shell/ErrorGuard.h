#pragma once
// Turning an exception that escaped a handler into the text of the
// application-wide error box.
#include <QString>

namespace corvane::shell {

// The message of the exception being handled; call only inside a catch block.
// A corvane::Exception gives its message, another std::exception its what()
// text, anything else a general text.
QString currentExceptionMessage();

} // namespace corvane::shell
