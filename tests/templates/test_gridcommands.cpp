#include "TemplateFixture.h"

#include "templates/UntGridCommands.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntReportTemplate.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolBar>

using namespace tpl;

namespace {

// The rules without a window.

TEST(GridRules, InsertedRowsJoinTheRegionTheyAreInsertedInto)
{
    const TRegionRows r{1, 5, 8};
    const struct {
        int r1, n;
        TRowsJoin join;
        TRegionRows after;
    } cases[] = {
        {1, 2, TRowsJoin::Head, {1, 7, 10}},   // before the first head row: still the head
        {3, 1, TRowsJoin::Head, {1, 6, 9}},
        {5, 2, TRowsJoin::Head, {1, 7, 10}},   // at StartRow: head rows above the data
        {6, 3, TRowsJoin::Data, {1, 5, 11}},
        {8, 1, TRowsJoin::Data, {1, 5, 9}},    // at TailRow: the last data rows
        {9, 4, TRowsJoin::Tail, {1, 5, 8}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RegionOfInsert(r, c.r1), c.join) << c.r1;
        EXPECT_EQ(RegionsAfterInsert(r, c.r1, c.n), c.after) << c.r1;
    }
    // A cover has no data region and no tail: every row is head, its -1s stay.
    EXPECT_EQ(RegionsAfterInsert({1, -1, -1}, 3, 2), (TRegionRows{1, -1, -1}));
    EXPECT_EQ(RegionsAfterDelete({1, -1, -1}, 3, 4), (TRegionRows{1, -1, -1}));

    EXPECT_EQ(RegionsAfterDelete(r, 2, 3), (TRegionRows{1, 3, 6}));
    EXPECT_EQ(RegionsAfterDelete(r, 6, 7), (TRegionRows{1, 5, 6}));
    EXPECT_EQ(RegionsAfterDelete(r, 9, 12), (TRegionRows{1, 5, 8}));
}

TEST(GridRules, StylesAlignmentsBorderStylesAndZoom)
{
    EXPECT_EQ(FontStyleOf(true, false, true), 10);
    EXPECT_EQ(FontStyleOf(true, true, true), 14);
    EXPECT_EQ(FontStyleOf(false, false, false), 0);
    EXPECT_EQ(WithVerticalAlign(4, 8), 12);      // 居上 on a centred cell
    EXPECT_EQ(WithVerticalAlign(4 + 32, 16), 20);
    EXPECT_EQ(WithHorizontalAlign(4 + 32, 2), 34);
    EXPECT_EQ(WithHorizontalAlign(0, 1), 1);
    EXPECT_EQ(BorderStyleOfBox(4, QStringLiteral("点线")), 6);
    EXPECT_EQ(BorderStyleOfBox(6, QStringLiteral("点点划线")), 8);
    EXPECT_EQ(BorderStyleOfBox(3, QStringLiteral("细线")), 2);
    const struct {
        const char *text;
        double zoom;
    } zooms[] = {{"75%", 0.75}, {"200%", 2.0}, {"1%", 0.01}, {"100%", 1.0}, {"50", 0.5},
                 {"5", 0},      {"1000%", 0},  {"abc", 0},   {"x%", 0},     {"0%", 0}};
    for (const auto &z : zooms)
        EXPECT_DOUBLE_EQ(ZoomOfText(QLatin1String(z.text)), z.zoom) << z.text;
}

TEST(GridRules, OnlyInReportFormulaTermsFollowTheirRows)
{
    const auto down2 = [](int row) { return row >= 5 ? row + 2 : row; };
    EXPECT_EQ(MoveFormulaRows(QStringLiteral("(a/甲:4)+(a/甲:5)-(b/乙:9)"), down2),
              QStringLiteral("(a/甲:4)+(a/甲:7)-(b/乙:11)"));
    // Across reports the rows are the source's: nothing moves.
    const QString across = QStringLiteral("(a/甲:5:other)+sum(b/乙:-1:other)");
    EXPECT_EQ(MoveFormulaRows(across, down2), across);
}

// The commands in the designer.

// Enter in an editable box, as the user presses it (the box has the focus for its line).
void pressEnter(QComboBox *box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &release);
}

class GridCommandsTest : public TemplateTest
{
public:
    std::unique_ptr<TfrmReportTemplate> form;

    void SetUp() override
    {
        TemplateTest::SetUp();
        SetReportPropertyDialog([](int, int, int) { return false; });
    }
    void TearDown() override
    {
        form.reset();
        SetReportPropertyDialog({});
        TemplateTest::TearDown();
    }
    // The designer with the template in the edit state.
    TfrmReportTemplate &edit(int id)
    {
        form = std::make_unique<TfrmReportTemplate>();
        form->FormShow();
        EXPECT_TRUE(form->SelectTemplate(id));
        form->TbtnEditClick();
        EXPECT_EQ(form->FState, 1);
        return *form;
    }
    TGridCommands &cmd() { return *form->GridCmds; }
    TCell5 &cell() { return *form->Cell1; }
    void select(int c1, int r1, int c2, int r2)
    {
        cell().MoveToCell(c1, r1, 0);
        cell().SelectRange(c1, r1, c2, r2, 0);
    }
    // The rows of column 0 that carry a region label.
    QList<int> labelRows()
    {
        QList<int> rows;
        for (int r = 1; r < cell().GetRowCount(0); ++r)
            if (!cell().GetCellString(0, r, 0).isEmpty())
                rows << r;
        return rows;
    }
    QList<int> regions() const { return {form->FHeadRow, form->FStartRow, form->FTailRow}; }
};

}  // namespace

TEST_F(GridCommandsTest, TheCommandsAreOfferedOnlyInTheEditState)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    const QList<QAction *> commands = {cmd().TB_Cut, cmd().TB_Paste, cmd().TB_FormatRowInsertRow, cmd().TB_FormatColDelCol,
                                       cmd().TB_FontStyleBold, cmd().TB_FontAligntop, cmd().TB_DrawGridLine,
                                       cmd().TB_ClearGridLine, cmd().TB_GridBack};
    for (QAction *a : commands)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QToolBar *bar : {form->ToolBar2, form->ToolBar3, form->ToolBar4})
        EXPECT_TRUE(bar->isEnabled());
    for (QAction *hidden : {cmd().TB_Undo, cmd().TB_Redo, cmd().TB_FindNext, cmd().TB_FormatSheetSize,
                            cmd().TB_FormulaCalculateAll})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();

    // The merge buttons follow the current cell: a head cell offers them, a data cell does not.
    cell().MoveToCell(2, 2, 0);
    form->Cell1SelChanged(2, 2);
    EXPECT_TRUE(cmd().TB_FormatMerge->isEnabled());
    EXPECT_TRUE(cmd().TB_MergeRow->isEnabled());
    cell().MoveToCell(3, 5, 0);
    form->Cell1SelChanged(3, 5);
    EXPECT_FALSE(cmd().TB_FormatMerge->isEnabled());
    EXPECT_FALSE(cmd().TB_FormatUnMerge->isEnabled());

    // Resizing rows and columns only in the edit state; formulas are never typed.
    bool allow = false;
    emit cell().AllowSizeRow(3, allow);
    EXPECT_TRUE(allow);
    EXPECT_EQ(cell().CommitUserEdit(2, 2, 0, QStringLiteral("=A1")), CellWorkbook::EditResult::Vetoed);

    // Leaving the edit state takes the bars and every command away, and a handler called anyway
    // changes nothing.
    form->SetState(0);
    for (QToolBar *bar : {form->ToolBar2, form->ToolBar3, form->ToolBar4})
        EXPECT_FALSE(bar->isEnabled());
    for (QAction *a : commands)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    emit cell().AllowSizeCol(2, allow);
    EXPECT_FALSE(allow);
    const int rows = cell().GetRowCount(0);
    select(1, 2, 1, 2);
    cmd().TB_FormatRowInsertRowClick();
    EXPECT_EQ(cell().GetRowCount(0), rows);
}

TEST_F(GridCommandsTest, InsertingRowsKeepsTheRegionsInStep)
{
    const Form fixed = makeForm();  // head 1, data 4 to 7, tail 8 and 9
    const int list = makeStaffList();  // head 1, data 5, tail 6 and 7
    const int cover = addTemplate(QStringLiteral("cover"), 2);  // every row is head
    addHead(cover, {true, 1, 1, 4, 1, QString(), true, 2, QString(), 2, 16, 4});
    const struct {
        int id;
        int r1, r2;
        QList<int> regions;
        QString refusal;
    } cases[] = {
        {cover, 3, 4, {1, -1, -1}, {}},
        {fixed.id, 2, 3, {1, 6, 10}, {}},   // two rows above StartRow move both down by two
        {fixed.id, 4, 4, {1, 5, 9}, {}},    // at StartRow: a head row
        {fixed.id, 6, 7, {1, 4, 10}, {}},   // in the data region
        {fixed.id, 8, 8, {1, 4, 9}, {}},    // at TailRow: a last data row
        {fixed.id, 9, 9, {1, 4, 8}, {}},    // in the tail
        {list, 5, 5, {1, 6, 7}, {}},        // a list's StartRow: head rows
        {list, 6, 7, {1, 5, 6}, QStringLiteral("行浮动表不能自由增加数据区记录！")},
    };
    for (const auto &c : cases) {
        edit(c.id);
        boxes.clear();
        const int rows = cell().GetRowCount(0);
        select(2, c.r1, 3, c.r2);
        cmd().TB_FormatRowInsertRowClick();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(boxes.texts(), QStringList{c.refusal});
            EXPECT_EQ(cell().GetRowCount(0), rows);
            EXPECT_EQ(cell().GetModified(), 0);
        } else {
            EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
            EXPECT_EQ(cell().GetRowCount(0), rows + c.r2 - c.r1 + 1) << c.r1;
            EXPECT_EQ(cell().GetModified(), 1);
        }
        EXPECT_EQ(regions(), c.regions) << c.id << " " << c.r1;
        // The labels of column 0 follow the regions.
        QList<int> labelled = c.regions;
        labelled.removeAll(-1);
        EXPECT_EQ(labelRows(), labelled) << c.id << " " << c.r1;
        form.reset();
    }
}

TEST_F(GridCommandsTest, RowsInsertedIntoAFixedFormsDataAreEditableExceptInTheFixedColumn)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    select(1, 6, 1, 6);
    cmd().TB_FormatRowInsertRowClick();
    const int canEdit = cell().ColorToIndex(DesignColour::CanEdit);
    EXPECT_NE(cell().GetCellBackColor(1, 6, 0), canEdit);  // the fixed column
    for (int c = 2; c <= 4; ++c)
        EXPECT_EQ(cell().GetCellBackColor(c, 6, 0), canEdit) << c;
    // Rows above StartRow are head rows and get no colour.
    select(1, 2, 1, 2);
    cmd().TB_FormatRowInsertRowClick();
    EXPECT_EQ(cell().GetCellBackColor(3, 2, 0), -1);
}

TEST_F(GridCommandsTest, DeletingRowsRefusesTheRegionsFirstRowsAndMovesTheRegions)
{
    const Form fixed = makeForm();  // head 1, data 4 to 7, tail 8 and 9
    const struct {
        int r1, r2;
        QList<int> regions;
        QString refusal;
    } cases[] = {
        {3, 5, {1, 4, 8}, QStringLiteral("不能在数据起始行执行当前操作!")},  // spans StartRow
        {1, 2, {1, 4, 8}, QStringLiteral("不能在表头起始行执行当前操作!")},
        {7, 9, {1, 4, 8}, QStringLiteral("不能在表尾起始行执行当前操作!")},
        {2, 3, {1, 2, 6}, {}},
        {5, 6, {1, 4, 6}, {}},
        {9, 9, {1, 4, 8}, {}},
    };
    for (const auto &c : cases) {
        edit(fixed.id);
        boxes.clear();
        const int rows = cell().GetRowCount(0);
        select(1, c.r1, 4, c.r2);
        cmd().TB_FormatRowDelRowClick();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(boxes.texts().isEmpty());
            EXPECT_EQ(cell().GetRowCount(0), rows - (c.r2 - c.r1 + 1));
        } else {
            EXPECT_EQ(boxes.texts(), QStringList{c.refusal});
            EXPECT_EQ(cell().GetRowCount(0), rows);
        }
        EXPECT_EQ(regions(), c.regions) << c.r1;
        EXPECT_EQ(labelRows(), c.regions) << c.r1;
        form.reset();
    }
}

TEST_F(GridCommandsTest, UndoAndRedoOfARowInsertionTakeTheRegionsAlong)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    const int rows = cell().GetRowCount(0);
    const QString caption = cell().GetCellString(3, 3, 0);
    select(2, 2, 2, 3);
    cmd().TB_FormatRowInsertRowClick();
    ASSERT_EQ(regions(), (QList<int>{1, 6, 10}));
    ASSERT_EQ(cell().GetCellString(3, 5, 0), caption);

    cmd().TB_UndoClick();
    EXPECT_EQ(cell().GetRowCount(0), rows);
    EXPECT_EQ(cell().GetCellString(3, 3, 0), caption);
    EXPECT_EQ(regions(), (QList<int>{1, 4, 8}));
    EXPECT_EQ(labelRows(), (QList<int>{1, 4, 8}));
    EXPECT_TRUE(cmd().TB_Redo->isEnabled() || cell().CanRedo());

    cmd().TB_RedoClick();
    EXPECT_EQ(cell().GetRowCount(0), rows + 2);
    EXPECT_EQ(regions(), (QList<int>{1, 6, 10}));

    // The keyboard's undo goes to the control directly; the regions follow all the same.
    select(2, 7, 2, 7);
    cmd().TB_FormatRowInsertRowClick();
    ASSERT_EQ(regions(), (QList<int>{1, 6, 11}));
    cell().Undo();
    EXPECT_EQ(regions(), (QList<int>{1, 6, 10}));
    cell().Undo();
    EXPECT_EQ(regions(), (QList<int>{1, 4, 8}));
}

TEST_F(GridCommandsTest, InsertedRowsAndColumnsReachTheTablesOnSave)
{
    const int list = makeStaffList();  // head 1, data 5, tail 6 and 7; columns 1 to 5
    edit(list);
    select(3, 2, 3, 3);
    cmd().TB_FormatRowInsertRowClick();     // two head rows: data 7, tail 8
    select(3, 1, 3, 1);
    cmd().TB_FormatColInsertColClick();     // a new column 3 before 身份证号码
    // The new column's data cell has no definition and the white of an undefined column.
    EXPECT_EQ(cell().GetCellNote(3, 7, 0), QString());
    EXPECT_EQ(cell().GetCellBackColor(3, 7, 0), cell().ColorToIndex(DesignColour::NoSet));
    select(2, 9, 2, 9);
    cmd().TB_FormatRowAppendRowClick();     // one more tail row
    form->TbtnSaveClick();
    ASSERT_EQ(form->FState, 0) << boxes.lastText().toStdString();
    EXPECT_EQ(value(QStringLiteral("select StartRow||','||TailRow||','||RowNum||','||ColNum from ReportM where Id=?"),
                    {list}),
              QStringLiteral("7,8,11,7"));
    EXPECT_EQ(column(QStringLiteral("select FName||':'||ColNum from ReportCol where ReportId=? order by ColNum"), {list}),
              QStringList({"xh:1", "xm:2", "sfzh:4", "zw:5", "je:6"}));
    EXPECT_EQ(value(QStringLiteral("select Row from ReportHeadTail where ReportId=? and ShowStr=?"),
                    {list, QStringLiteral("身份证号码")}),
              QStringLiteral("6"));
    // Drawn again from the tables, the regions are where the designer left them.
    EXPECT_EQ(regions(), (QList<int>{1, 7, 8}));
    EXPECT_EQ(labelRows(), (QList<int>{1, 7, 8}));
}

TEST_F(GridCommandsTest, MergingRefusesStartRowAndMergesByRowOrColumn)
{
    const Form fixed = makeForm();  // head row 3 holds four single captions
    edit(fixed.id);
    int c1, r1, c2, r2;

    select(1, 3, 2, 4);
    cmd().TB_FormatMergeClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("不能在数据起始行执行当前操作!")});
    cell().GetMergedRange(1, 3, 0, c1, r1, c2, r2);
    EXPECT_EQ(QList<int>({c1, r1, c2, r2}), QList<int>({1, 3, 1, 3}));

    // Row 2 holds two merged pairs: unmerging the selection frees every cell of both.
    select(2, 2, 3, 2);
    cmd().TB_FormatUnMergeClick();
    for (int c = 1; c <= 4; ++c) {
        cell().GetMergedRange(c, 2, 0, c1, r1, c2, r2);
        EXPECT_EQ(QList<int>({c1, c2}), QList<int>({c, c})) << c;
    }

    // 行组合: each selected row merged across the selected columns.
    select(1, 2, 3, 3);
    cmd().TB_MergeColClick();
    for (int r : {2, 3}) {
        cell().GetMergedRange(2, r, 0, c1, r1, c2, r2);
        EXPECT_EQ(QList<int>({c1, r1, c2, r2}), QList<int>({1, r, 3, r})) << r;
    }
    // 列组合: each selected column merged down the selected rows.
    select(1, 2, 4, 3);
    cmd().TB_FormatUnMergeClick();
    cmd().TB_MergeRowClick();
    for (int c = 1; c <= 4; ++c) {
        cell().GetMergedRange(c, 3, 0, c1, r1, c2, r2);
        EXPECT_EQ(QList<int>({c1, r1, c2, r2}), QList<int>({c, 2, c, 3})) << c;
    }
    select(1, 8, 4, 9);
    cmd().TB_FormatMergeClick();
    cell().GetMergedRange(4, 9, 0, c1, r1, c2, r2);
    EXPECT_EQ(QList<int>({c1, r1, c2, r2}), QList<int>({1, 8, 4, 9}));
    EXPECT_EQ(boxes.texts().size(), 1);
}

TEST_F(GridCommandsTest, FontStylesAlignmentAndWrappingActOnEverySelectedCell)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    select(2, 8, 3, 9);
    cmd().TB_FontStyleBold->setChecked(true);
    cmd().TB_FontStyleUnderline->setChecked(true);
    cmd().TB_FontStyleClick();
    cmd().TB_TextStyle->setChecked(true);
    cmd().TB_TextStyleClick();
    for (int r : {8, 9})
        for (int c : {2, 3}) {
            EXPECT_EQ(cell().GetCellFontStyle(c, r, 0), 10) << c << r;
            EXPECT_EQ(cell().GetCellTextStyle(c, r, 0), 2);
        }
    EXPECT_EQ(cell().GetCellFontStyle(4, 9, 0), 0);
    // A combined style presses none of the three buttons when the cell is shown again.
    form->Cell1SelChanged(2, 8);
    EXPECT_FALSE(cmd().TB_FontStyleBold->isChecked());

    // The captions of row 3 are centred both ways (36).
    select(1, 3, 2, 3);
    cmd().TB_FontAlignVerticalClick(CellCode::VTop);
    EXPECT_EQ(cell().GetCellAlign(1, 3, 0), 12);
    cmd().TB_FontAlignHorizontalClick(CellCode::HRight);
    EXPECT_EQ(cell().GetCellAlign(2, 3, 0), 10);
    EXPECT_EQ(cell().GetCellAlign(3, 3, 0), 36);

    cmd().Combo_FontSize->setEditText(QStringLiteral("14"));
    cmd().Combo_FontSizeChange();
    EXPECT_EQ(cell().GetCellFontSize(2, 3, 0), 14);
    cmd().Combo_FontSize->setEditText(QString());
    cmd().Combo_FontSizeChange();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("字体大小不能为空!")});
    cmd().Combo_FontSize->setEditText(QStringLiteral("大"));
    cmd().Combo_FontSizeChange();
    EXPECT_EQ(cell().GetCellFontSize(2, 3, 0), 14);
    EXPECT_EQ(cmd().Combo_FontSize->currentText(), QStringLiteral("14"));

    // Typed and ended with Enter: a size outside the list, and an empty box once.
    boxes.clear();
    cmd().Combo_FontSize->setEditText(QStringLiteral("13"));
    pressEnter(cmd().Combo_FontSize);
    EXPECT_EQ(cell().GetCellFontSize(1, 3, 0), 13);
    cmd().Combo_FontSize->setEditText(QStringLiteral("16"));
    pressEnter(cmd().Combo_FontSize);
    EXPECT_EQ(cell().GetCellFontSize(1, 3, 0), 16);
    cmd().Combo_FontSize->setEditText(QString());
    pressEnter(cmd().Combo_FontSize);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("字体大小不能为空!")});

    const QString face = cell().FontIndexToName(3);
    ASSERT_FALSE(face.isEmpty());
    cmd().Combo_FontName->setCurrentIndex(cmd().Combo_FontName->findText(face));
    cmd().Combo_FontNameChange();
    EXPECT_EQ(cell().GetCellFontIndex(1, 3, 0), 3);
    EXPECT_EQ(cell().GetCellFontIndex(2, 3, 0), 3);
}

// A face is kept as an index into the control's table: every face the box offers must name the same
// face in any fresh control (data entry, printing, the next session), and nothing else can be typed.
TEST_F(GridCommandsTest, EveryOfferedFaceComesBackInAFreshControl)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    QComboBox *box = cmd().Combo_FontName;
    EXPECT_FALSE(box->isEditable());
    ASSERT_GT(box->count(), 0);
    for (int i = 0; i < box->count(); ++i) {
        const QString face = box->itemText(i);
        select(1, 3, 1, 3);
        box->setCurrentIndex(i);
        cmd().Combo_FontNameChange();
        const QString file = home.file(QStringLiteral("face.rep"));
        ASSERT_EQ(cell().SaveSheetFile(file, 0), 1);
        TCell5 fresh;
        EXPECT_EQ(fresh.FontIndexToName(cell().GetCellFontIndex(1, 3, 0)), face);
        ASSERT_EQ(fresh.LoadSheetFile(file, 0), 1);
        EXPECT_EQ(fresh.FontIndexToName(fresh.GetCellFontIndex(1, 3, 0)), face);
    }
}

TEST_F(GridCommandsTest, BordersAreDrawnInTheChosenStyleAndCleared)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    cmd().ComboBox3->setCurrentIndex(cmd().ComboBox3->findText(QStringLiteral("点线")));
    // Tail rows 8 and 9 carry no borders of their own.
    auto sides = [&](int c, int r) {
        return QList<int>({cell().GetCellBorder(c, r, 0, 0), cell().GetCellBorder(c, r, 0, 1),
                           cell().GetCellBorder(c, r, 0, 2), cell().GetCellBorder(c, r, 0, 3)});
    };
    select(2, 8, 3, 9);
    cmd().PMenu_DrawGridLineClick(0);  // 画网格线
    for (int r : {8, 9})
        for (int c : {2, 3})
            EXPECT_EQ(sides(c, r), QList<int>({6, 6, 6, 6})) << c << r;
    cmd().TB_ClearGridLineClick(0);    // 抹网格线
    EXPECT_EQ(sides(2, 8), QList<int>({0, 0, 0, 0}));

    cmd().ComboBox3->setCurrentIndex(cmd().ComboBox3->findText(QStringLiteral("粗线")));
    cmd().PMenu_DrawGridLineClick(1);  // 画框线: the outline only
    EXPECT_EQ(sides(2, 8), QList<int>({4, 4, 0, 0}));
    EXPECT_EQ(sides(3, 9), QList<int>({0, 0, 4, 4}));
    cmd().TB_ClearGridLineClick(1);
    EXPECT_EQ(sides(3, 9), QList<int>({0, 0, 0, 0}));

    cmd().ComboBox3->setCurrentIndex(0);
    const struct {
        int kind;
        QList<int> sides;
    } single[] = {{2, {0, 2, 0, 0}}, {3, {0, 0, 0, 2}}, {4, {2, 0, 0, 0}}, {5, {0, 0, 2, 0}}};
    for (const auto &s : single) {
        select(4, 9, 4, 9);
        cmd().TB_ClearGridLineClick(0);
        cmd().PMenu_DrawGridLineClick(s.kind);
        EXPECT_EQ(sides(4, 9), s.sides) << s.kind;
    }
    // The clear kinds: 2 left, 3 right, 4 top, 5 bottom.
    cmd().PMenu_DrawGridLineClick(0);
    cmd().TB_ClearGridLineClick(4);
    EXPECT_EQ(sides(4, 9), QList<int>({2, 0, 2, 2}));
    cmd().TB_ClearGridLineClick(3);
    EXPECT_EQ(sides(4, 9), QList<int>({2, 0, 0, 2}));

    // The slanted lines lie over the range.
    select(2, 8, 3, 9);
    cmd().PMenu_DrawGridLineClick(6);
    EXPECT_EQ(cell().model()->cellFormat(0, 2, 8).slash.style, 2);
    cmd().TB_ClearGridLineClick(6);
    EXPECT_EQ(cell().model()->cellFormat(0, 2, 8).slash.style, 0);

    // Every cell of the grid command is one undo step.
    select(2, 8, 2, 8);
    cmd().PMenu_DrawGridLineClick(0);
    ASSERT_EQ(sides(2, 8), QList<int>({2, 2, 2, 2}));
    cmd().TB_UndoClick();
    EXPECT_EQ(sides(2, 8), QList<int>({0, 0, 0, 0}));
}

TEST_F(GridCommandsTest, ClipboardZoomGridLinesAndRecalculation)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    select(3, 3, 4, 3);
    const QString plan = cell().GetCellString(3, 3, 0), done = cell().GetCellString(4, 3, 0);
    cmd().TB_CopyClick();
    select(2, 9, 2, 9);
    cmd().TB_PasteClick();
    EXPECT_EQ(cell().GetCellString(2, 9, 0), plan);
    EXPECT_EQ(cell().GetCellString(3, 9, 0), done);
    select(2, 9, 3, 9);
    cmd().TB_CutClick();
    EXPECT_EQ(cell().GetCellString(2, 9, 0), QString());
    select(1, 9, 1, 9);
    cmd().TB_PasteClick();
    EXPECT_EQ(cell().GetCellString(1, 9, 0), plan);
    // Nothing is pasted past the grid's edge.
    const int cols = cell().GetColumnCount(0);
    select(4, 9, 4, 9);
    cmd().TB_PasteClick();
    EXPECT_EQ(cell().GetColumnCount(0), cols);

    cmd().Combo_ScreenScale->setEditText(QStringLiteral("50%"));
    cmd().Combo_ScreenScaleChange();
    EXPECT_DOUBLE_EQ(cell().model()->sheet(0)->zoom, 0.5);
    cmd().Combo_ScreenScale->setEditText(QStringLiteral("1000%"));
    cmd().Combo_ScreenScaleChange();
    EXPECT_DOUBLE_EQ(cell().model()->sheet(0)->zoom, 0.5);
    cmd().Combo_ScreenScale->setEditText(QString());
    cmd().Combo_ScreenScaleChange();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("显示比例不能为空!")});

    cmd().TB_GridBack->setChecked(false);
    cmd().TB_GridBackClick();
    EXPECT_FALSE(cell().model()->sheet(0)->showGridLines);
    cmd().TB_GridBack->setChecked(true);
    cmd().TB_GridBackClick();
    EXPECT_TRUE(cell().model()->sheet(0)->showGridLines);

    boxes.clear();
    cmd().TB_FormulaCalculateAllClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("计算完毕!")});
}

TEST_F(GridCommandsTest, ColumnsAreAppendedAndDeleted)
{
    const Form fixed = makeForm();
    edit(fixed.id);
    const int cols = cell().GetColumnCount(0);
    select(2, 5, 3, 5);
    cmd().TB_FormatColAppendColClick();
    ASSERT_EQ(cell().GetColumnCount(0), cols + 2);
    const int white = cell().ColorToIndex(DesignColour::NoSet);
    for (int r = 4; r < 8; ++r)
        EXPECT_EQ(cell().GetCellBackColor(cols + 1, r, 0), white) << r;
    EXPECT_EQ(cell().GetCellBackColor(cols + 1, 3, 0), -1);
    select(2, 5, 2, 5);
    const QString third = cell().GetCellNote(3, 4, 0);
    cmd().TB_FormatColDelColClick();
    EXPECT_EQ(cell().GetColumnCount(0), cols + 1);
    EXPECT_EQ(cell().GetCellNote(2, 4, 0), third);
    // Column 0 keeps its labels.
    EXPECT_EQ(labelRows(), (QList<int>{1, 4, 8}));
}

TEST_F(GridCommandsTest, CellFormulasOfAFixedFormFollowTheirRowsWhenRowsComeAndGo)
{
    const Form fixed = makeForm();  // 决算数 of 合计 (row 7) = rows 4 + 5 + 6
    // 预算数 of 合计 as well, so that the template saves.
    const int planTotal = value(QStringLiteral("select Id from ReportForm where ColId=? and RowId=?"),
                                {fixed.planCol, fixed.rowIds[3]})
                              .toInt();
    for (int r = 0; r < 3; ++r)
        addCellTerm(fixed.id, planTotal, r + 1, 0, fixed.planCol, fixed.rowIds[r], r < 2 ? QStringLiteral("+") : QString());
    edit(fixed.id);
    select(2, 5, 2, 6);
    cmd().TB_FormatRowInsertRowClick();      // two new rows 5 and 6: the quoted rows are 4, 7, 8
    EXPECT_EQ(NoteItem(cell().GetCellNote(4, 9, 0), ColTag::CellFormula),
              QStringLiteral("(jsj/决算数:4)+(jsj/决算数:7)+(jsj/决算数:8)"));
    select(2, 2, 2, 2);
    cmd().TB_FormatRowDelRowClick();         // one head row less
    EXPECT_EQ(NoteItem(cell().GetCellNote(4, 8, 0), ColTag::CellFormula),
              QStringLiteral("(jsj/决算数:3)+(jsj/决算数:6)+(jsj/决算数:7)"));
    for (int r : {4, 5})
        cell().SetCellString(1, r, 0, QStringLiteral("新增%1").arg(r));
    form->TbtnSaveClick();
    ASSERT_EQ(form->FState, 0) << boxes.lastText().toStdString();
    EXPECT_EQ(column(QStringLiteral("select r.ShowStr from FormCanculate f join ReportForm m on m.Id=f.FormId "
                                    "join ReportFiexedRow r on r.RowId=f.QuateRowId join ReportFiexedRow t on t.RowId=m.RowId "
                                    "where f.CurReportId=? and t.ShowStr=? order by m.ColId, f.SeqNum"),
                     {fixed.id, QStringLiteral("合计")}),
              QStringList({QStringLiteral("一、住房公积金"), QStringLiteral("二、提租补贴"), QStringLiteral("三、购房补贴"),
                           QStringLiteral("一、住房公积金"), QStringLiteral("二、提租补贴"), QStringLiteral("三、购房补贴")}));

    // A quoted row deleted leaves a formula the save refuses, naming the cell, instead of one that
    // quietly sums another row.
    form->TbtnEditClick();
    select(2, 6, 2, 6);                      // 二、提租补贴
    cmd().TB_FormatRowDelRowClick();
    boxes.clear();
    form->TbtnSaveClick();
    EXPECT_EQ(form->FState, 1);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("第7行第3列公式设置有误!")});
}
TEST_F(GridCommandsTest, MovingTheCursorLeavesNothingForUndoToStepOver)
{
    const Form fixed = makeForm();
    const int list = makeStaffList();
    for (int id : {fixed.id, list}) {
        edit(id);
        auto walk = [&] {
            for (int r = 1; r < cell().GetRowCount(0); ++r)
                for (int c = 1; c < cell().GetColumnCount(0); ++c) {
                    cell().MoveToCell(c, r, 0);
                    form->Cell1SelChanged(c, r);
                    cell().MarkUndoStep();   // as the event loop closes a step between clicks
                }
        };
        walk();
        EXPECT_FALSE(cell().CanUndo()) << id;
        EXPECT_EQ(cell().GetModified(), 0);
        // A command, then the cursor about the new rows: one undo takes the command back.
        const int rows = cell().GetRowCount(0);
        select(2, 2, 2, 3);
        cmd().TB_FormatRowInsertRowClick();
        walk();
        cmd().TB_UndoClick();
        EXPECT_EQ(cell().GetRowCount(0), rows) << id;
        EXPECT_FALSE(cell().CanUndo()) << id;
        form.reset();
    }
}
