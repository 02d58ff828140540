/*
 * A combo box whose drop-down is a table over the country source, and whose value is the dialling
 * code of the chosen row or, with no row chosen, a code kept in m_unlistedCode. setSource resets
 * the box to no choice, setCode chooses a row or keeps the code as unlisted, and the
 * currentIndexChanged handler drops the unlisted code once a row is chosen. paintEvent draws
 * shownText fitted to the edit field in place of the model's text. showPopup widens the table to
 * its columns, and fitPopup shrinks a popup that is taller than its rows need.
 */
#include "client/widgets/CountryLookupCombo.h"

#include "client/store/CountryCodeSource.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStylePainter>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

namespace corvane::shell {

CountryLookupCombo::CountryLookupCombo(QWidget* parent)
    : QComboBox(parent)
{
    // The combo box is the parent and setView hands the view over, so the view lives as long as
    // the box.
    auto* view = new QTableView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows of one text line, and headings aligned as their columns are.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    // Row height is the font height plus 4; showPopup sets it again, because the font may have
    // changed by then.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setView(view);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setMaxVisibleItems(VisibleRows);
    // A country chosen from the list replaces a code the table does not list.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_unlistedCode.clear();
        setAccessibleDescription(shownText());
    });
}

void CountryLookupCombo::setSource(TCountryCodeSource* source)
{
    m_source = source;
    m_unlistedCode.clear();
    // Clearing m_unlistedCode first and then choosing index -1 makes code() empty for a new
    // source.
    setModel(source);
    setModelColumn(TCountryCodeSource::CountryColumn);
    setCurrentIndex(-1);
}

QString CountryLookupCombo::code() const
{
    // Without a source or a chosen row, the value is the unlisted code, possibly empty.
    if (!m_source || currentIndex() < 0)
        return m_unlistedCode;
    return m_source->CodeOfRow(currentIndex());
}

void CountryLookupCombo::setCode(const QString& code)
{
    const int row = m_source && !code.isEmpty() ? m_source->RowOfCode(code) : -1;
    // The row is set before the unlisted code is stored, so the change handler cannot clear the
    // code set afterwards.
    setCurrentIndex(row);
    m_unlistedCode = row < 0 ? code : QString();
    // Set here as well, because choosing -1 while already at -1 emits no signal.
    setAccessibleDescription(shownText());
    // Repaints because the closed box shows shownText, which changes with the unlisted code even
    // when the index does not.
    update();
}

QString CountryLookupCombo::shownText() const
{
    const QString value = code();
    if (value.isEmpty())
        return {};
    if (currentIndex() < 0)
        return QCoreApplication::translate("CountryLookupCombo", "+%1 (not in the country list)").arg(value);
    // Example: a chosen row "Germany" with code "49" shows "Germany (+49)".
    return currentText() + QStringLiteral(" (+") + value + u')';
}

QString CountryLookupCombo::shownText(const QFontMetrics& metrics, int width) const
{
    const QString full = shownText();
    // An unlisted code, or text that fits, is returned whole. Otherwise only the name is elided,
    // the code suffix stays, and the room for the name never drops below 0.
    if (currentIndex() < 0 || metrics.horizontalAdvance(full) <= width)
        return full;
    const QString code = QStringLiteral(" (+") + this->code() + u')';
    return metrics.elidedText(currentText(), Qt::ElideRight, std::max(0, width - metrics.horizontalAdvance(code)))
        + code;
}

void CountryLookupCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Four pixels of the edit field are kept free as a margin.
    option.currentText = shownText(fontMetrics(), field.width() - 4);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void CountryLookupCombo::showPopup()
{
    // The list sizes itself to its content: both columns fully visible.
    auto* table = static_cast<QTableView*>(view());
    table->resizeColumnsToContents();
    // The needed width is the scroll bar plus both frame edges plus every column at its content
    // width.
    int width = table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth();
    for (int column = 0; column < (m_source ? m_source->columnCount() : 0); ++column)
        width += table->columnWidth(column);
    // Sixteen pixels are added as spare, and the list is never narrower than the box.
    table->setMinimumWidth(std::max(width + 16, this->width()));
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    QComboBox::showPopup();
    // Runs after the base call, which gives the popup its first geometry.
    fitPopup();
}

void CountryLookupCombo::fitPopup()
{
    // Some styles open a combo box's list as a menu the height of the screen:
    // the list shows about VisibleRows rows, below the box (above it when the
    // screen has no room below), with the chosen country in view.
    auto* table = static_cast<QTableView*>(view());
    QWidget* popup = table->window();
    // Nothing is done when the view is not in a popup window of its own.
    if (!popup || popup == window())
        return;
    const int rows = std::min(count(), VisibleRows);
    // chrome is whatever the popup has besides the rows, such as frames and margins.
    const int chrome = popup->height() - table->viewport()->height();
    const int height = rows * table->verticalHeader()->defaultSectionSize() + chrome;
    // Only a popup taller than needed is changed; a shorter one keeps its size.
    if (popup->height() <= height)
        return;
    QPoint below = mapToGlobal(QPoint(0, this->height()));
    const QScreen* screen = this->screen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Moves the list above the box only when it does not fit below and does fit above.
        if (below.y() + height > area.bottom() && mapToGlobal(QPoint(0, 0)).y() - height >= area.top())
            below.setY(mapToGlobal(QPoint(0, 0)).y() - height);
    }
    // Keeps the popup's x position and width as the base call set them.
    popup->setGeometry(QRect(QPoint(popup->x(), below.y()), QSize(popup->width(), height)));
    if (currentIndex() >= 0)
        table->scrollTo(model()->index(currentIndex(), modelColumn()), QAbstractItemView::PositionAtCenter);
}

} // namespace corvane::shell
