// Tables over large models: the record indicator is measured on its first and
// last row numbers only, and must still show every number whole as rows come;
// the cells are drawn from kept text layouts and must look as any item view's.
#include "platform/ui/WindowLook.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Where two pictures differ: the smallest rectangle around their different
// pixels, empty when they are the same.
std::string differences(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes";
    QRect found;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                found |= QRect(x, y, 1, 1);
        }
    }
    if (found.isNull())
        return {};
    return QStringLiteral("%1,%2 %3x%4").arg(found.x()).arg(found.y()).arg(found.width()).arg(found.height()).toStdString();
}

} // namespace

TEST(UniformRows, RecordIndicatorShowsTheLastRowNumberWholeAsRowsCome)
{
    QStandardItemModel model(9, 2);
    QTableView table;
    corvane::ui::setUniformRows(&table);
    table.setModel(&model);
    table.resize(400, 300);
    table.show();
    for (const int rows : { 9, 10, 999, 1000, 123456 }) {
        if (model.rowCount() < rows)
            model.insertRows(model.rowCount(), rows - model.rowCount());
        QApplication::processEvents();
        QHeaderView* indicator = table.verticalHeader();
        const int number = indicator->fontMetrics().horizontalAdvance(QString::number(rows));
        EXPECT_GT(indicator->width(), number) << rows << " rows";
        // One height for every row, whatever its content.
        EXPECT_EQ(indicator->sectionSize(rows - 1), indicator->sectionSize(0));
        EXPECT_EQ(indicator->sectionResizeMode(0), QHeaderView::Fixed);
    }
    // A larger font widens it with no row added.
    QFont bigger = table.font();
    bigger.setPointSize(bigger.pointSize() * 3);
    table.setFont(bigger);
    QApplication::processEvents();
    QHeaderView* indicator = table.verticalHeader();
    EXPECT_GT(indicator->width(), QFontMetrics(bigger).horizontalAdvance(u"123456"_s));
}

// The one-line cells look exactly as the style's own item delegate draws
// them (alignment, selection colours, font, a style sheet), a text too long
// for its cell as the plain delegate draws its elided form; and the same
// again when painted a second time, from the kept layouts.
TEST(UniformRows, CellsLookAsThePlainDelegateDrawsThem)
{
    const QStringList texts = { u"Forename4711"_s, u"07700 900123"_s,
        u"Your order 12 is ready for collection, thank you"_s, u"Ünïcödé ß"_s, u"x"_s };
    const QList<int> widths = { 110, 140, 60, 150 };
    const auto picture = [&](bool ours, const QFont& font, const QString& sheet) {
        QTableView table;
        corvane::ui::setUniformRows(&table);
        table.setWordWrap(false);
        table.setFont(font);
        table.setStyleSheet(sheet);
        const QFontMetrics metrics(font);
        const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
        QStandardItemModel model(5, int(widths.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                QString text = texts[(row + column) % texts.size()];
                if (!ours) // as the cell (less its grid line and margins) elides it
                    text = metrics.elidedText(text, Qt::ElideRight, widths[column] - 1 - 2 * margin);
                auto* item = new QStandardItem(text);
                // Each alignment on a text that fits and on one that does not.
                item->setTextAlignment(QList<Qt::Alignment> { Qt::AlignLeft | Qt::AlignVCenter,
                    Qt::AlignRight | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignTop,
                    Qt::AlignRight | Qt::AlignBottom }[(row * 2 + column) % 5]);
                model.setItem(row, column, item);
            }
        }
        model.item(4, 0)->setText(QString());
        if (!ours)
            table.setItemDelegate(new QStyledItemDelegate(&table));
        table.setModel(&model);
        for (int column = 0; column < widths.size(); ++column)
            table.setColumnWidth(column, widths[column]);
        table.resize(520, 200);
        table.selectRow(1);
        table.show();
        QApplication::processEvents();
        const QImage first = table.viewport()->grab().toImage();
        EXPECT_EQ(differences(table.viewport()->grab().toImage(), first), "");
        return first;
    };
    QFont bigger = QApplication::font();
    bigger.setPointSize(bigger.pointSize() + 5);
    for (const QFont& font : { QApplication::font(), bigger }) {
        for (const QString& sheet : { QString(), u"QTableView { color: #204060; selection-color: #ffee00; }"_s }) {
            EXPECT_EQ(differences(picture(true, font, sheet), picture(false, font, sheet)), "")
                << "font " << font.pointSize() << ", sheet \"" << qPrintable(sheet) << '"';
        }
    }
}
