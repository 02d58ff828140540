// Cursor: what it shows: the filter, the range and the master-detail link.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::setFilter(FilterFunction filter)
{
    d->checkBrowseMode();
    d->filter = std::move(filter);
    d->refreshView(false);
    d->flush();
}

bool Cursor::isFiltered() const
{
    return bool(d->filter);
}

void Cursor::setRange(const QVariantList& start, const QVariantList& end)
{
    d->checkBrowseMode();
    if (d->indexCols.empty())
        throw DataSetError(u"No index is set: cannot set a range"_s);
    // Values past the number of index fields are dropped. With a two-field index and three start
    // values, the first two are kept.
    d->rangeStart = start.mid(0, qsizetype(d->indexCols.size()));
    d->rangeEnd = end.mid(0, qsizetype(d->indexCols.size()));
    d->rangeActive = true;
    d->refreshView(true);
    d->flush();
}

void Cursor::cancelRange()
{
    d->checkBrowseMode();
    if (!d->rangeActive)
        return;
    d->rangeActive = false;
    d->refreshView(false);
    d->flush();
}

void Cursor::setMasterSource(Cursor* master, const QString& masterFields, const QString& detailFields)
{
    d->checkBrowseMode();
    if (!master) {
        clearMasterSource();
        return;
    }
    // Walks up the master chain. If A is a detail of B and B is a detail of C, then making C a
    // detail of A is refused, because the chain from A reaches C.
    for (Cursor* c = master; c; c = c->m_master) {
        if (c == this)
            throw DataSetError(u"A cursor cannot be its own master"_s);
    }
    // Each side's names are resolved against that side's own fields, so the master and detail
    // names may differ.
    const std::vector<int> detailCols = d->resolveNames(detailFields);
    const std::vector<int> masterCols = master->d->resolveNames(masterFields);
    // The counts must match, and an empty detail list is refused.
    if (detailCols.empty() || detailCols.size() != masterCols.size())
        throw DataSetError(u"The master fields '%1' do not match the detail fields '%2'"_s.arg(masterFields, detailFields));
    // Leaves the previous master's details list.
    if (m_master) {
        auto& ds = m_master->d->details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
    m_master = master;
    master->d->details.push_back(this);
    d->linkCols = detailCols;
    d->masterCols = masterCols;
    d->masterFieldNames = masterFields;
    d->detailFieldNames = detailFields;
    d->linkActive = true;
    // A range set before the link is dropped.
    d->rangeActive = false;
    d->rebuildParts();
    d->updateLinkKeyQuiet();
    d->refreshView(true);
    d->flush();
}

void Cursor::clearMasterSource()
{
    d->checkBrowseMode();
    // The master's details list is cleaned even when no link is active.
    if (m_master) {
        auto& ds = m_master->d->details;
        ds.erase(std::remove(ds.begin(), ds.end(), this), ds.end());
    }
    m_master = nullptr;
    // Without an active link, nothing needs rebuilding or telling.
    if (!d->linkActive)
        return;
    d->linkActive = false;
    d->linkCols.clear();
    d->masterCols.clear();
    d->linkKey.clear();
    d->rebuildParts();
    d->refreshView(false);
    d->flush();
}

} // namespace corvane::dataset
