// Cursor: holding back and resuming its notifications.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::disableControls()
{
    if (m_disableCount++ == 0) {
        d->stateAtDisable = state();
        d->modificationsAtDisable = d->st->modifications;
    }
}

void Cursor::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // Only what happened while the notices were held back is told: a cursor
    // whose table and view stayed as they were stays quiet. The table's count
    // of changes catches a change that reached no notice of this cursor.
    if (state() != d->stateAtDisable)
        d->pendState = true;
    if (d->st->modifications != d->modificationsAtDisable)
        d->pendData = true;
    if (d->pendData)
        d->pendScroll = true;
    d->flush();
}

} // namespace corvane::dataset
