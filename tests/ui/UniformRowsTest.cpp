// Tables over large models: the record indicator is measured on its first and
// last row numbers only, and must still show every number whole as rows come.
#include "platform/ui/WindowLook.h"

#include <QApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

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
}
