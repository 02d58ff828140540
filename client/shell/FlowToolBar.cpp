/*
 * Lays tool buttons out in rows that wrap to the available width. FlowLayout keeps its items in
 * order and places them left to right, starting a new row when the next item would pass the right
 * edge. doLayout does both the placing and the measuring, so heightForWidth, rowsFor and
 * setGeometry always agree. FlowToolBar owns such a layout and switches its buttons between
 * captions beside and under the image. It reports its row count for its current width and emits
 * resized after each resize, so its owner can choose the caption style.
 */
#include "client/shell/FlowToolBar.h"

#include <QToolButton>

#include <algorithm>

namespace corvane::shell {

namespace {
constexpr int kSpacing = 1;
} // namespace

FlowLayout::FlowLayout(QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(2, 2, 2, 2);
}

FlowLayout::~FlowLayout()
{
    // The layout deletes its items; the button widgets behind them stay with their parent widget.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // Claims no extra space in either direction; its height comes from heightForWidth instead.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // Measures only: with apply false nothing moves, so any width can be tried.
    return doLayout(QRect(0, 0, width, 0), false, nullptr);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // As wide as the widest single item, since each item can end up on a row of its own.
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of every item.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        // Spacing goes only between items: hints 30 and 40 wide give 30, then 30 + 40 + 1 = 71.
        width += hint.width() + (width > 0 ? kSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return { width + m.left() + m.right(), height + m.top() + m.bottom() };
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true, nullptr);
}

int FlowLayout::rowsFor(int width) const
{
    int rows = 0;
    doLayout(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int FlowLayout::doLayout(const QRect& rect, bool apply, int* rows) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // An empty layout has zero rows, any other at least one.
    int rowCount = m_items.isEmpty() ? 0 : 1;
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        // Wraps only when the row already holds an item, so an item wider than the area gets a row
        // to itself. Example: an area from 0 to 99, x at 70 and an item 40 wide give 110 > 100, so
        // it wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + kSpacing;
            lineHeight = 0;
            ++rowCount;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + kSpacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    if (rows)
        *rows = rowCount;
    // The height used from the rect's top: y already includes the top margin, so adding the last
    // row's height and the bottom margin completes it; an empty layout gives 2 + 2 = 4.
    return y + lineHeight - rect.y() + m.bottom();
}

FlowToolBar::FlowToolBar(QWidget* parent)
    : QWidget(parent)
    , m_layout(new FlowLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    // Makes parents ask heightForWidth, so the bar grows taller when its buttons wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowToolBar::addButton(QToolButton* button)
{
    button->setToolButtonStyle(m_captionsUnder ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    m_buttons.append(button);
    m_layout->addWidget(button);
}

int FlowToolBar::rowCount() const
{
    return m_layout->rowsFor(width());
}

bool FlowToolBar::fitsOnOneRowWithCaptionsUnder(int width) const
{
    const QMargins m = m_layout->contentsMargins();
    int needed = m.left() + m.right();
    bool first = true;
    for (QToolButton* button : m_buttons) {
        // Hidden buttons take no room and no spacing.
        if (button->isHidden())
            continue;
        // Measure each button as it would be with its caption under the image.
        int w = 0;
        if (m_captionsUnder) {
            w = button->sizeHint().width();
        } else {
            // The style is changed only for the measurement and set back at once, so the visible
            // look stays as it is.
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            w = button->sizeHint().width();
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        // A set minimum width counts when it is larger than the caption-under hint.
        needed += std::max(w, button->minimumWidth()) + (first ? 0 : kSpacing);
        first = false;
    }
    return needed <= width;
}

void FlowToolBar::setCaptionsUnder(bool under)
{
    // Returns early when the style is unchanged; otherwise the layout is invalidated and
    // updateGeometry tells the parent that the size hint changed.
    if (under == m_captionsUnder)
        return;
    m_captionsUnder = under;
    for (QToolButton* button : m_buttons)
        button->setToolButtonStyle(under ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    m_layout->invalidate();
    updateGeometry();
}

void FlowToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Emitted after the base handler, when the new width is already in place for rowCount and
    // fitsOnOneRowWithCaptionsUnder.
    Q_EMIT resized();
}

} // namespace corvane::shell
