/*
 * A combo box whose drop-down is a row-selecting table over a TCountryCodeSource model, while the
 * closed box shows only the country column. code and setCode translate between the current row and
 * a country code through the source, so setSource must be called before they do anything. Until
 * then, or with no row chosen, code gives an empty string and setCode clears the choice. showPopup
 * widens the table to fit every column before it opens.
 */
#include "client/shell/CountryLookupCombo.h"

#include "client/store/CountryCodeSource.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace corvane::shell {

CountryLookupCombo::CountryLookupCombo(QWidget* parent)
    : QComboBox(parent)
{
    auto* view = new QTableView(this);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setView(view);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    setMaxVisibleItems(16);
}

void CountryLookupCombo::setSource(TCountryCodeSource* source)
{
    m_source = source;
    setModel(source);
    setModelColumn(TCountryCodeSource::CountryColumn);
    // Starts with no country chosen rather than the model's first row, so code stays empty until
    // the user or setCode picks one.
    setCurrentIndex(-1);
}

QString CountryLookupCombo::code() const
{
    if (!m_source || currentIndex() < 0)
        return {};
    return m_source->CodeOfRow(currentIndex());
}

void CountryLookupCombo::setCode(const QString& code)
{
    setCurrentIndex(m_source && !code.isEmpty() ? m_source->RowOfCode(code) : -1);
}

void CountryLookupCombo::showPopup()
{
    // The list sizes itself to its content: both columns fully visible.
    auto* table = static_cast<QTableView*>(view());
    table->resizeColumnsToContents();
    int width = table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth();
    for (int column = 0; column < (m_source ? m_source->columnCount() : 0); ++column)
        width += table->columnWidth(column);
    // Adds 16 pixels of slack and never makes the list narrower than the closed box.
    table->setMinimumWidth(std::max(width + 16, this->width()));
    QComboBox::showPopup();
}

} // namespace corvane::shell
