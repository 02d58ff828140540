#pragma once
// The one place the sending code asks for the sent-message log to be on disk
// now: before the service is asked to send (and charge for) a batch, and
// before the user is told the outcome.
class TDM;

namespace corvane::send {

// Writes the data module's posted changes to their files at once. Raises the
// data module's save error when that fails.
void MakeLogDurable(TDM& dm);

} // namespace corvane::send
