/*
 * Has the data module write its posted changes to disk.
 */
#include "client/send/LogDurability.h"

#include "client/store/CVSMSDM.h"

namespace corvane::send {

void MakeLogDurable(TDM& dm)
{
    dm.SaveChanges();
}

} // namespace corvane::send
