/*
 * Drives the grid widget and its two helper functions through their public calls and reads the
 * results back as cell texts, signals and widget geometry. The fixture prepares a five by five
 * grid whose cells are labelled with their own position, so a deletion can be followed by looking
 * at which label ended up where. Deletion acts on the current cell, which therefore has to be set
 * before the call. Tests that open an editor or measure positions first show the grid and wait
 * until its window is exposed.
 */
#include "platform/grid/Datatbl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace varnolt::grid;

namespace {

// The condition grid of the query guide: column, row, relation, value, connective.
class GridFixture : public ::testing::Test
{
protected:
    // The columns are set up before the rows and texts are filled in. A text such as r2c0 names
    // the original row and column and stays with its row when others are removed.
    void SetUp() override
    {
        grid.resize(600, 300);
        grid.SetColumnCount(5);
        const QStringList captions{"条件列", "对应行", "关系", "值", "连接条件"};
        for (int c = 0; c < 5; ++c)
            grid.SetColumnCaption(c, captions[c]);
        grid.SetColumnCellType(2, CellType::DropDownList);
        // The choices are given as one string separated by tabs, here two of them.
        grid.SetColumnListText(2, QStringLiteral("等于\t不等于"));
        grid.SetRowCount(5);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                grid.SetCellText(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    }
    TDatatbl grid;
};

TEST_F(GridFixture, EmptyingFiveRowsLeavesOneEmptyRow)
{
    // With 1 as second argument the whole grid is emptied down to a single blank row, and no
    // current cell has to be set. With 0, as in the tests below, only the current row goes.
    DataTableDeleteRow(&grid, 1);
    ASSERT_EQ(grid.RowCount(), 1);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid.CellText(0, c), QString()) << c;
}

TEST_F(GridFixture, DeletingTheLastRowClearsTheConnectiveOfTheNewLast)
{
    grid.SetCurCell(4, 0);
    DataTableDeleteRow(&grid, 0);
    ASSERT_EQ(grid.RowCount(), 4);
    // The connective in column 4 joins a condition to the next one. Old row 3 is now last and has
    // nothing to join, so that cell is cleared while the rest of the row stays.
    EXPECT_EQ(grid.CellText(3, 4), QString());
    EXPECT_EQ(grid.CellText(3, 3), QStringLiteral("r3c3"));
}

TEST_F(GridFixture, DeletingAMiddleRowKeepsTheOthers)
{
    grid.SetCurCell(1, 2);
    DataTableDeleteRow(&grid, 0);
    ASSERT_EQ(grid.RowCount(), 4);
    // Old row 2 has moved up to 1, and old row 4 to 3. The last row was not the one deleted, so
    // its connective r4c4 is kept.
    EXPECT_EQ(grid.CellText(1, 0), QStringLiteral("r2c0"));
    EXPECT_EQ(grid.CellText(3, 4), QStringLiteral("r4c4"));
}

TEST_F(GridFixture, DeletingTheOnlyRowEmptiesIt)
{
    grid.SetRowCount(1);
    grid.SetCurCell(0, 0);
    DataTableDeleteRow(&grid, 0);
    // The only row is blanked instead of removed, so the grid keeps one row to type into.
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.CellText(0, 0), QString());
    EXPECT_EQ(grid.CellText(0, 4), QString());
}

TEST_F(GridFixture, ProgramSettersRaiseNoChangeButUserEditsDo)
{
    QSignalSpy changed(&grid, &TDatatbl::OnChange);
    grid.SetCellText(0, 3, QStringLiteral("x"));
    grid.SetRowCount(7);
    EXPECT_EQ(changed.count(), 0);

    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.EditCell(1, 3);
    // The open editor is a descendant of the grid and is found by its type. Its text reaches the
    // cell through EndEdit(), and the pointer is not used after that.
    auto *editor = grid.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("typed"));
    grid.EndEdit();
    EXPECT_EQ(grid.CellText(1, 3), QStringLiteral("typed"));
    ASSERT_EQ(changed.count(), 1);
    // The signal carries the row first, then the column.
    EXPECT_EQ(changed[0][0].toInt(), 1);
    EXPECT_EQ(changed[0][1].toInt(), 3);
}

TEST_F(GridFixture, DropDownCellEditsWithTheColumnsChoices)
{
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // The fixture left r0c2 in this cell, which is not among the choices, so a real choice is set
    // before the editor opens.
    grid.SetCellText(0, 2, QStringLiteral("不等于"));
    grid.EditCell(0, 2);
    auto *combo = grid.findChild<QComboBox *>();
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(grid.ColumnList(2), (QStringList{"等于", "不等于"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("不等于"));
    combo->setCurrentIndex(0);
    grid.EndEdit();
    EXPECT_EQ(grid.CellText(0, 2), QStringLiteral("等于"));
}

TEST(Datatbl, CheckBoxCellsReadAsBooleans)
{
    TDatatbl grid;
    grid.SetColumnCount(2);
    grid.SetRowCount(2);
    grid.SetColumnCellType(1, CellType::CheckBox);
    // A check box cell that was never set reads as false, not as an invalid value.
    EXPECT_EQ(grid.CellValue(0, 1), QVariant(false));
    EXPECT_EQ(grid.CellText(0, 1), QStringLiteral("False"));
    grid.SetCellValue(0, 1, true);
    EXPECT_TRUE(grid.CellChecked(0, 1));
    EXPECT_EQ(grid.CellText(0, 1), QStringLiteral("True"));
    // Text is converted on the way in: -1 counts as checked, and an empty text clears the box
    // again.
    grid.SetCellText(1, 1, QStringLiteral("-1"));
    EXPECT_TRUE(grid.CellChecked(1, 1));
    grid.SetCellText(1, 1, QString());
    EXPECT_FALSE(grid.CellChecked(1, 1));
    // Rows added later take the column's type.
    grid.SetRowCount(3);
    EXPECT_TRUE(grid.item(2, 1)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(grid.item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    // Numbers are written as plain decimals.
    grid.SetCellValue(0, 0, 2.5);
    EXPECT_EQ(grid.CellText(0, 0), QStringLiteral("2.5"));
}

TEST(Datatbl, ComboLandsOnTheCellSkippingHiddenColumns)
{
    TDatatbl grid;
    grid.resize(500, 300);
    grid.SetColumnCount(4);
    grid.SetRowCount(6);
    // Gives widths of 60, 70, 80 and 90. With column 1 hidden, column 3 starts after 60 + 80 = 140
    // pixels, not 210.
    for (int c = 0; c < 4; ++c)
        grid.SetColumnWidth(c, 60 + 10 * c);
    grid.SetColumnVisible(1, false);
    grid.SetRowHeight(1, 30);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    QComboBox combo;
    PlaceComboOnCell(&grid, &combo, 2, 3);
    EXPECT_EQ(combo.parentWidget(), &grid);
    EXPECT_TRUE(combo.isVisible());
    const QRect cell = grid.visualRect(grid.model()->index(2, 3));
    // visualRect() is relative to the viewport, but the combo is a child of the grid itself, so
    // the viewport's offset is added. Vertically the combo sits 3 pixels above the cell's top.
    EXPECT_EQ(combo.x(), grid.viewport()->x() + cell.x());
    EXPECT_EQ(combo.y(), grid.viewport()->y() + cell.y() - 3);
    EXPECT_EQ(combo.width(), 90);
    EXPECT_EQ(combo.height(), grid.RowHeight(2));
    // The combo is a stack object that the call made a child of the grid. Detaching it ends that
    // ownership, as a parent widget deletes its remaining children.
    combo.setParent(nullptr);
}

} // namespace
