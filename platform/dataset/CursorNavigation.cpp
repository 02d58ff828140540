// Cursor: moving through the records, positions and bookmarks.
#include "platform/dataset/detail/CursorPrivate.h"

using namespace Qt::StringLiterals;

namespace corvane::dataset {

void Cursor::first()
{
    d->checkBrowseMode();
    // -1 marks no current record on an empty view.
    d->setPosition(d->viewSize() ? 0 : -1);
    d->bof = true;
    d->eof = d->viewSize() == 0;
    d->flush();
}

void Cursor::last()
{
    d->checkBrowseMode();
    // On an empty view this is -1, as first() uses.
    d->setPosition(qint64(d->viewSize()) - 1);
    d->eof = true;
    d->bof = d->viewSize() == 0;
    d->flush();
}

void Cursor::next()
{
    d->checkBrowseMode();
    // With 5 records at pos 4, the cursor stays where it is and only eof is set.
    if (d->pos >= 0 && d->pos + 1 < qint64(d->viewSize())) {
        d->setPosition(d->pos + 1);
        d->bof = d->eof = false;
    } else {
        d->eof = true;
    }
    d->flush();
}

void Cursor::prior()
{
    d->checkBrowseMode();
    if (d->pos > 0) {
        d->setPosition(d->pos - 1);
        d->bof = d->eof = false;
    } else {
        d->bof = true;
    }
    d->flush();
}

int Cursor::moveBy(int distance)
{
    d->checkBrowseMode();
    const qint64 n = qint64(d->viewSize());
    if (n == 0)
        return 0;
    // Clamped to the view. With 10 records, pos 8 and moveBy(5), the cursor goes to 9 and returns
    // 1, and eof is set because 1 != 5.
    const qint64 target = std::clamp<qint64>(d->pos + distance, 0, n - 1);
    const int moved = int(target - d->pos);
    d->setPosition(target);
    d->bof = distance < 0 && moved != distance;
    d->eof = distance > 0 && moved != distance;
    if (distance == 0)
        d->bof = d->eof = false;
    d->flush();
    return moved;
}

bool Cursor::eof() const
{
    // An inactive table or an empty view counts as being at both ends.
    return !d->st->active || d->eof || d->viewSize() == 0;
}

bool Cursor::bof() const
{
    return !d->st->active || d->bof || d->viewSize() == 0;
}

int Cursor::recordCount() const
{
    return d->st->active ? int(d->viewSize()) : 0;
}

bool Cursor::isEmpty() const
{
    return recordCount() == 0;
}

int Cursor::recNo() const
{
    return d->st->active && d->pos >= 0 ? int(d->pos + 1) : 0;
}

void Cursor::setRecNo(int recNo)
{
    d->checkBrowseMode();
    const qint64 n = qint64(d->viewSize());
    // Out-of-range numbers clamp: recNo 0 or less goes to the first record, and anything past the
    // end goes to the last.
    if (n == 0)
        return;
    d->setPosition(std::clamp<qint64>(recNo - 1, 0, n - 1));
    d->bof = d->eof = false;
    d->flush();
}

Bookmark Cursor::bookmark() const
{
    return Bookmark{d->curSlot};
}

bool Cursor::gotoBookmark(Bookmark bookmark)
{
    d->checkBrowseMode();
    // A slot past slotCount, or one no longer live, is refused before the view is searched.
    if (!bookmark.isValid() || bookmark.slot >= d->st->slotCount || !d->st->isLive(bookmark.slot))
        return false;
    const qint64 p = d->positionInView(bookmark.slot);
    // The record is live but hidden here by the filter, range or link.
    if (p < 0)
        return false;
    d->setPosition(p);
    d->bof = d->eof = false;
    d->flush();
    return true;
}

} // namespace corvane::dataset
