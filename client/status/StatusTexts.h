#pragma once
// The delivery-status and error codes of sent messages in words. Codes are
// stored as text of up to three digits and read as whole numbers ("3" and
// "003" are the same code).
#include <QString>

#include <optional>

// The whole number of a stored code; nothing when the text is not one.
std::optional<int> StatusCodeNumber(const QString& code);

// The text of a status code: "Delivered" for 3 ... "Not confirmed" for 998,
// "Local send failed" for 999; empty for a number without a text; "Unknown status (x)" for a stored
// text x that is not a whole number.
QString MsgStatusText(const QString& code);
// The text of an error code: "Authentication failed" for 1 ... "Max allowed
// credit" for 302; empty for a number without a text; "Unknown error (x)"
// for a stored text x that is not a whole number.
QString ErrorCodeText(const QString& code);

// True for the statuses that may still change: 2, 3 and 11, and 998 ("Not
// confirmed": the client does not know yet whether the service took the
// message; its first status from the service, or the client's own check,
// replaces it).
bool IsInterimStatus(int code);
