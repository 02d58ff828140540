/*
 * Forwards unchanged to the platform UI layer's currentExceptionMessage.
 */
#include "client/shell/ErrorGuard.h"

#include "platform/ui/ErrorGuard.h"

namespace corvane::shell {

QString currentExceptionMessage()
{
    return corvane::ui::currentExceptionMessage();
}

} // namespace corvane::shell
