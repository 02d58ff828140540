// Cursor: calculated fields and the new-record hook.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

// The name is checked through fieldIndex, which covers the data fields and the calculated fields
// already added and ignores case, so "Total" and "total" clash.
void Cursor::addCalculatedField(const FieldDef& def)
{
    if (def.name.isEmpty() || fieldIndex(def.name) >= 0)
        throw DataSetError(u"Cannot add the calculated field '%1': the name is empty or taken"_s.arg(def.name));
    FieldDef c = def;
    c.kind = FieldKind::Calculated;
    d->calcDefs.push_back(c);
    // Emptied so that no calculated value computed under the old field list is used again.
    d->calcCache.clear();
}

void Cursor::setCalcFieldsHook(CalcFieldsHook hook)
{
    d->calcHook = std::move(hook);
    // Emptied for the same reason when the hook changes.
    d->calcCache.clear();
}

void Cursor::setNewRecordHook(NewRecordHook hook)
{
    d->newRecordHook = std::move(hook);
}

} // namespace corvane::dataset
