/*
 * Checks that the table model returns a whole row for whichever column is asked, and how its
 * counts and headers follow from the rows and labels given.
 */
#include "panels/TableModel.h"

#include <gtest/gtest.h>

using tessary::TableModel;

TEST(TableModel, ShowsWholeRowsAndNumbersThem)
{
    const QVariantList rows{QVariantList{1, 2, 3}, QVariantList{4, 5, 6}};
    TableModel model(rows, {"a", "b", "c"});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.data(model.index(1, 0)), (QVariantList{4, 5, 6}));
    EXPECT_EQ(model.data(model.index(1, 2)), (QVariantList{4, 5, 6}));
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal), "c");
    EXPECT_EQ(model.headerData(0, Qt::Vertical), "1");
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    EXPECT_FALSE(model.headerData(7, Qt::Horizontal).isValid());
    EXPECT_EQ(model.parent(), nullptr);
}

TEST(TableModel, ColumnsOfTextRowsAndOfNoRows)
{
    // Width follows the rows, not the labels: text rows make one column without a label, and no
    // rows make none despite "a".
    EXPECT_EQ(TableModel({"x", "y"}, {}).columnCount(), 1);
    EXPECT_EQ(TableModel({"x", "y"}, {}).rowCount(), 2);
    EXPECT_EQ(TableModel({}, {"a"}).columnCount(), 0);
}
