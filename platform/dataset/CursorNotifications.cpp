// Cursor: holding back and resuming its notifications.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::disableControls()
{
    if (m_disableCount++ == 0)
        d->stateAtDisable = state();
}

void Cursor::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (state() != d->stateAtDisable)
        d->pendState = true;
    d->pendData = true;
    d->pendScroll = true;
    d->flush();
}

} // namespace corvane::dataset
