/*
 * Turns the status and error codes recorded for sent messages, held as text, into translated
 * descriptions, and tells which numeric statuses are interim. Both text lookups parse through
 * StatusCodeNumber first. Text that is not a plain digit string yields an "Unknown" message that
 * quotes the code as given, while a number absent from a table yields an empty string. All texts
 * use the TfrmSentMessages translation context, so their translations are looked up there.
 */
#include "client/status/StatusTexts.h"

#include <QCoreApplication>

// Accepts one to nine ASCII digits after trimming, so toInt cannot overflow (999999999 is below
// the int maximum); signs, inner spaces and other characters are refused. Examples: " 011 " gives
// 11, "-3" gives nullopt, "1234567890" gives nullopt.
std::optional<int> StatusCodeNumber(const QString& code)
{
    const QString text = code.trimmed();
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return text.toInt();
}

// Example: "abc" gives "Unknown status (abc)", "3" gives "Delivered", and "13" gives an empty
// string.
QString MsgStatusText(const QString& code)
{
    const std::optional<int> number = StatusCodeNumber(code);
    // The untrimmed code is quoted, exactly as it was stored.
    if (!number)
        return QCoreApplication::translate("TfrmSentMessages", "Unknown status (%1)").arg(code);
    switch (*number) {
    case 1: return QCoreApplication::translate("TfrmSentMessages", "Message unknown");
    case 2: return QCoreApplication::translate("TfrmSentMessages", "Message queued");
    case 3: return QCoreApplication::translate("TfrmSentMessages", "Delivered");
    case 4: return QCoreApplication::translate("TfrmSentMessages", "Received by recipient");
    case 5: return QCoreApplication::translate("TfrmSentMessages", "Error with message");
    case 6: return QCoreApplication::translate("TfrmSentMessages", "User cancelled message delivery");
    case 7: return QCoreApplication::translate("TfrmSentMessages", "Error delivering message");
    case 8: return QCoreApplication::translate("TfrmSentMessages", "OK");
    case 9: return QCoreApplication::translate("TfrmSentMessages", "Routing error");
    case 10: return QCoreApplication::translate("TfrmSentMessages", "Message expired");
    case 11: return QCoreApplication::translate("TfrmSentMessages", "Message queued for later delivery");
    case 12: return QCoreApplication::translate("TfrmSentMessages", "Out of credit");
    case 998: return QCoreApplication::translate("TfrmSentMessages", "Not confirmed");
    case 999: return QCoreApplication::translate("TfrmSentMessages", "Local send failed");
    default: return {};
    }
}

// Same shape as MsgStatusText with a separate table grouped as 1–5, 101–116, 201–202 and 301–302;
// "0" or "200" gives an empty string, "x1" gives "Unknown error (x1)".
QString ErrorCodeText(const QString& code)
{
    const std::optional<int> number = StatusCodeNumber(code);
    if (!number)
        return QCoreApplication::translate("TfrmSentMessages", "Unknown error (%1)").arg(code);
    switch (*number) {
    case 1: return QCoreApplication::translate("TfrmSentMessages", "Authentication failed");
    case 2: return QCoreApplication::translate("TfrmSentMessages", "Unknown username or password");
    case 3: return QCoreApplication::translate("TfrmSentMessages", "Session ID expired");
    case 4: return QCoreApplication::translate("TfrmSentMessages", "Account frozen");
    case 5: return QCoreApplication::translate("TfrmSentMessages", "Missing session ID");
    case 101: return QCoreApplication::translate("TfrmSentMessages", "Invalid or missing parameters");
    case 102: return QCoreApplication::translate("TfrmSentMessages", "Invalid UDH (User Data Header)");
    case 103: return QCoreApplication::translate("TfrmSentMessages", "Unknown apimsgid (API Message ID)");
    case 104: return QCoreApplication::translate("TfrmSentMessages", "Unknown climsgid (Client Message ID)");
    case 105: return QCoreApplication::translate("TfrmSentMessages", "Invalid destination address");
    case 106: return QCoreApplication::translate("TfrmSentMessages", "Invalid source address");
    case 107: return QCoreApplication::translate("TfrmSentMessages", "Empty message");
    case 108: return QCoreApplication::translate("TfrmSentMessages", "Invalid or missing api_id");
    case 109: return QCoreApplication::translate("TfrmSentMessages", "Missing message ID");
    case 110: return QCoreApplication::translate("TfrmSentMessages", "Error with email message");
    case 111: return QCoreApplication::translate("TfrmSentMessages", "Invalid protocol");
    case 112: return QCoreApplication::translate("TfrmSentMessages", "Invalid msg_type");
    case 113: return QCoreApplication::translate("TfrmSentMessages", "Max message parts exceeded");
    case 114: return QCoreApplication::translate("TfrmSentMessages", "Cannot route message");
    case 115: return QCoreApplication::translate("TfrmSentMessages", "Message expired");
    case 116: return QCoreApplication::translate("TfrmSentMessages", "Invalid unicode data");
    case 201: return QCoreApplication::translate("TfrmSentMessages", "Invalid batch ID");
    case 202: return QCoreApplication::translate("TfrmSentMessages", "No batch template");
    case 301: return QCoreApplication::translate("TfrmSentMessages", "No credit left");
    case 302: return QCoreApplication::translate("TfrmSentMessages", "Max allowed credit");
    default: return {};
    }
}

// Takes the parsed number, not text. True only for 2, 3, 11 and 998, the codes MsgStatusText shows
// as queued, delivered, queued for later delivery and not confirmed; every other code, including 4
// (received by recipient), gives false.
bool IsInterimStatus(int code)
{
    return code == 2 || code == 3 || code == 11 || code == 998;
}
