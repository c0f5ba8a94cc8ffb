/*
 * Runs the designer window against stored test templates, and checks the tag helpers on their own
 * without window or database. SelectTemplate loads a template into the grid Cell1 in view state
 * (FState 0), TbtnEditClick moves to edit state (1), and saving or a confirmed switch leads back
 * to 0. The tags in the cell notes tie the parts together: dialogs change them, the tools are
 * derived from them, and saving turns them into rows. Answers to message boxes and modal dialogs
 * are queued, so they must be given before the click that opens the box.
 */
#include "TemplateFixture.h"

#include "templates/UntCellTags.h"
#include "templates/UntDataSel.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntReportTemplate.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTreeWidget>

using namespace tpl;

namespace {

class DesignerTest : public TemplateTest
{
public:
    std::unique_ptr<TfrmReportTemplate> form;

    void SetUp() override
    {
        TemplateTest::SetUp();
        // These hooks are global. Returning false stands for a dialog that was cancelled, and
        // having a hook set also matters for the tools, as the first test shows for TbtnNew.
        SetReportPropertyDialog([](int, int, int) { return false; });
        SetImportSettingDialog([](int, int, const QString &, const QString &) { return false; });
        SetPrintSetDialog([](int, int) { return false; });
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the base fixture are still in place. The
        // hooks are then emptied so that no later test inherits them.
        form.reset();
        SetReportPropertyDialog({});
        SetImportSettingDialog({});
        SetPrintSetDialog({});
        TemplateTest::TearDown();
    }
    TfrmReportTemplate &open()
    {
        form = std::make_unique<TfrmReportTemplate>();
        // Called by hand, because constructing the window does not show it; the tests expect the
        // tree and the tool states only after this call.
        form->FormShow();
        return *form;
    }
    QStringList enabledTools() const
    {
        // Names are collected in the order of this list, so the expected lists have to follow the
        // same order.
        QStringList on;
        for (QAction *a : {form->tBtnClose, form->TbtnNew, form->TbtnEdit, form->TbtnDel, form->TbtnSave,
                           form->TbtnCancel, form->TbtnParam, form->TbtnImp, form->TbtnApply, form->TbtnCancelApply,
                           form->BtnPrintSet, form->BtnPreview, form->tBtnSetImport})
            if (a->isEnabled())
                on << a->objectName();
        return on;
    }
};

}  // namespace

TEST_F(DesignerTest, AfterShowingTheRootIsSelectedAndOnlyNewAndCloseAreOffered)
{
    makeStaffList();
    makeForm();
    TfrmReportTemplate &f = open();
    ASSERT_NE(f.TVReport->currentItem(), nullptr);
    EXPECT_EQ(f.TVReport->currentItem()->text(0), QStringLiteral("报表样式"));
    EXPECT_EQ(f.TVReport->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(f.Notebook1->currentWidget(), f.PageDefault);
    EXPECT_EQ(enabledTools(), QStringList({"tBtnClose", "TbtnNew"}));
    EXPECT_FALSE(f.IsWorking());

    // Without the property dialog there is nothing to create templates with.
    SetReportPropertyDialog({});
    // The tools are worked out when the selection changes, so the handler runs again to take the
    // emptied hook into account.
    f.TVReportChange();
    EXPECT_EQ(enabledTools(), QStringList({"tBtnClose"}));
}

TEST_F(DesignerTest, TheToolsFollowTheSelectedTemplatesState)
{
    const int list = makeStaffList();
    const Form fixed = makeForm();
    const int fresh = makeStaffList(QStringLiteral("fresh"));
    // Two templates are marked as applied before the window opens; fresh stays free.
    exec(QStringLiteral("update ReportM set IsApply=1 where Id in (?,?)"), {list, fixed.id});
    TfrmReportTemplate &f = open();

    // An applied template loses deleting, importing, applying and print settings and gains
    // cancelling the application; tBtnSetImport comes with the applied list only. TbtnEdit stays
    // enabled in all three rows, so the refusal for an applied template comes at the click.
    const struct {
        int id;
        QStringList tools;
    } cases[] = {
        {list, {"tBtnClose", "TbtnEdit", "TbtnParam", "TbtnCancelApply", "BtnPreview", "tBtnSetImport"}},
        {fixed.id, {"tBtnClose", "TbtnEdit", "TbtnParam", "TbtnCancelApply", "BtnPreview"}},
        {fresh, {"tBtnClose", "TbtnEdit", "TbtnDel", "TbtnParam", "TbtnImp", "TbtnApply", "BtnPrintSet", "BtnPreview"}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(f.SelectTemplate(c.id));
        EXPECT_EQ(f.Notebook1->currentWidget(), f.PageCellEdit);
        EXPECT_EQ(enabledTools(), c.tools) << c.id;
        EXPECT_EQ(f.PalColor->isHidden(), c.id != fixed.id);
        EXPECT_TRUE(f.Cell1->WorkbookReadonly());
    }

    // An applied template cannot be edited; a free one can, and the edit state asks before leaving.
    ASSERT_TRUE(f.SelectTemplate(list));
    f.TbtnEditClick();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("当前表样已经应用,不能进行编辑"));
    EXPECT_EQ(f.FState, 0);
    ASSERT_TRUE(f.SelectTemplate(fresh));
    f.TbtnEditClick();
    EXPECT_EQ(f.FState, 1);
    EXPECT_TRUE(f.IsWorking());
    EXPECT_FALSE(f.Cell1->WorkbookReadonly());
    // Compared with the view state of the same template, save and cancel have joined, while import
    // and apply are gone.
    EXPECT_EQ(enabledTools(), QStringList({"tBtnClose", "TbtnEdit", "TbtnDel", "TbtnSave", "TbtnCancel", "TbtnParam",
                                           "BtnPrintSet", "BtnPreview"}));
    // The arguments are column, row and sheet, then the text. The edit gives the question below a
    // real change to ask about.
    f.Cell1->SetCellString(2, 3, 0, QStringLiteral("改"));
    ASSERT_EQ(f.Cell1->GetModified(), 1);
    // No keeps the edit state and makes SelectTemplate return false. Yes gives up the change and
    // goes on to the other template.
    boxes.answerNo();
    ASSERT_FALSE(f.SelectTemplate(list));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("当前报表设置已经发生变动,是否切换到其他报表?"));
    EXPECT_EQ(f.FState, 1);
    boxes.answerYes();
    ASSERT_TRUE(f.SelectTemplate(list));
    EXPECT_EQ(f.FState, 0);
    EXPECT_TRUE(f.Cell1->WorkbookReadonly());
}

TEST_F(DesignerTest, SavingFromTheWindowRedrawsTheTemplateInTheViewState)
{
    const int id = makeStaffList();
    TfrmReportTemplate &f = open();
    ASSERT_TRUE(f.SelectTemplate(id));
    f.TbtnEditClick();
    // Row 7 lies below the tail's first row 6, so the text belongs to the tail and is stored in
    // ReportHeadTail under the same column and row.
    f.Cell1->SetCellString(1, 7, 0, QStringLiteral("说明：按人填列。"));
    f.TbtnSaveClick();
    EXPECT_EQ(f.FState, 0);
    EXPECT_EQ(value(QStringLiteral("select ShowStr from ReportHeadTail where ReportId=? and Col=1 and Row=7"), {id}),
              QStringLiteral("说明：按人填列。"));
    // After the redraw the grid counts as unmodified, and the five columns are back in FieldList.
    EXPECT_EQ(f.Cell1->GetModified(), 0);
    EXPECT_EQ(f.FieldList.count(), 5);
}

TEST_F(DesignerTest, DeletingAQuotedTemplateIsRefusedAndAFreeOneGoesWithAllItsRows)
{
    const int list = makeStaffList();
    const Form quoting = makeForm();
    // Makes the form quote the list with a sum term; -1 takes the place of the row, as in the sum
    // formulas of the cell editor.
    addCellTerm(quoting.id, quoting.totalForm, 9, list, 0, -1, QString(), QStringLiteral("sum"));
    TfrmReportTemplate &f = open();
    ASSERT_TRUE(f.SelectTemplate(list));
    f.TbtnDelClick();
    // Comparing the whole list also shows that no confirmation was asked before the refusal.
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("当前报表样式已经被其他报表样式引用，无法删除！")}));

    boxes.clear();
    ASSERT_TRUE(f.SelectTemplate(quoting.id));
    // Nothing quotes this template, so only the confirmation stands between the click and the
    // deletion.
    boxes.answerYes();
    f.TbtnDelClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("你确定删除当前报表吗?")}));
    // These tables point to the template by ReportId, while ReportM is checked below by its own
    // Id. A row left behind would belong to no template.
    for (const char *t : {"ReportCol", "ReportForm", "ReportFiexedRow", "ReportHeadTail", "ReportHiddenField",
                          "ReportRowCol"})
        EXPECT_EQ(value(QStringLiteral("select count(*) from %1 where ReportId=?").arg(QLatin1String(t)), {quoting.id}),
                  "0")
            << t;
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportM where Id=?"), {quoting.id}), "0");
    EXPECT_EQ(f.TVReport->topLevelItem(0)->childCount(), 1);
}

TEST_F(DesignerTest, TheRegionGuardsRefuseTheRegionsFirstRowsInOrder)
{
    const int id = makeStaffList();  // head 1, data 5, tail 6
    TfrmReportTemplate &f = open();
    ASSERT_TRUE(f.SelectTemplate(id));
    // The arguments are the first and last row of a range. Rows 2 to 4 lie between the head start
    // 1 and the data start 5, and row 7 lies below the tail start 6.
    EXPECT_TRUE(f.CheckRegionRows(2, 4));
    EXPECT_TRUE(f.CheckRegionRows(7, 7));
    // Rows 1 to 6 touch all three first rows, yet only the head message appears: the checks go
    // head, data, tail and stop at the first hit. Rows 5 to 6 therefore report the data row, and
    // row 6 alone the tail.
    EXPECT_FALSE(f.CheckRegionRows(1, 6));
    EXPECT_FALSE(f.CheckRegionRows(5, 6));
    EXPECT_FALSE(f.CheckRegionRows(6, 6));
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("不能在表头起始行执行当前操作!"),
                                          QStringLiteral("不能在数据起始行执行当前操作!"),
                                          QStringLiteral("不能在表尾起始行执行当前操作!")}));
}

TEST_F(DesignerTest, CellSettingsOfSeveralCellsStartFromTheLastSelectedCell)
{
    const Form fixed = makeForm();
    TfrmReportTemplate &f = open();
    ASSERT_TRUE(f.SelectTemplate(fixed.id));
    f.TbtnEditClick();
    // 决算数 of row 6 is conditional (2); rows 4 and 5 are editable (1).
    f.Cell1->SelectRange(4, 4, 4, 6, 0);
    // Queued before TB_SetFormClick, which waits in the modal dialog until this function supplies
    // the result.
    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmDataSel *>(d);
        // The ASSERT macros return without a value and do not compile in a function returning int,
        // so the check and the early exit are separate.
        EXPECT_NE(dlg, nullptr);
        if (!dlg)
            return int(QDialog::Rejected);
        EXPECT_EQ(dlg->Page, 4);
        EXPECT_EQ(dlg->CmbEditType4->currentIndex(), 2);
        EXPECT_EQ(dlg->EditCondition4->text(), QStringLiteral("(IsAtBJ=True)"));
        EXPECT_EQ(dlg->CmbEditType4->count(), 6);
        // Entry 0 is not editable and empties the condition that came from row 6. The text set
        // next ends up in CellShowStr.
        dlg->CmbEditType4->setCurrentIndex(0);
        dlg->EditStr4->setText(QStringLiteral("—"));
        EXPECT_TRUE(dlg->CheckPage());
        return int(QDialog::Accepted);
    });
    f.TB_SetFormClick();
    ASSERT_TRUE(boxes.allAnswersUsed());
    // The accepted settings reach all three cells, although rows 4 and 5 started out differently
    // from row 6, and the background colour follows them.
    for (int r = 4; r <= 6; ++r) {
        const QString tag = f.Cell1->GetCellNote(4, r, 0);
        EXPECT_EQ(NoteItem(tag, ColTag::CellEditType), "0") << r;
        EXPECT_EQ(NoteItem(tag, ColTag::CellShowStr), QStringLiteral("—"));
        EXPECT_EQ(NoteItem(tag, ColTag::EditCondition), QString());
        EXPECT_EQ(f.Cell1->IndexToColor(f.Cell1->GetCellBackColor(4, r, 0)), DesignColour::NoEdit);
    }
    // A selection reaching into the head stops with the message.
    boxes.clear();
    // Row 3 is head and row 4 is data; a single head row is enough to refuse the whole selection.
    f.Cell1->SelectRange(3, 3, 3, 4, 0);
    f.TB_SetFormClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("请选择数据区中的表格，进行表格属性设置！")}));
}

TEST(DesignerTags, DefaultTagsItemByItem)
{
    // Item 3 of a head tag is True for the head and False for the tail, and item 7 takes the text.
    EXPECT_EQ(DefaultHeadTag(true, QStringLiteral("标题")), QStringLiteral("H||True|False|1||标题"));
    EXPECT_EQ(DefaultHeadTag(false, QString()), QStringLiteral("H||False|False|1||"));
    // A list column has 17 items. The tag of a fixed table starts with DF and appends seven more
    // for the cell settings, which makes the 24 counted below. The column argument 3 lands in item
    // 13.
    EXPECT_EQ(DefaultColumnTag(1, 3), QStringLiteral("D|||1|0||False|False|1|False|False|False|3||||0"));
    const QString fixed = DefaultColumnTag(0, 3);
    EXPECT_EQ(fixed, QStringLiteral("DF|||1|0||False|False|1|False|False|False|3||||0||1|||False|0| "));
    // The blank 24th item keeps the last item in place.
    EXPECT_EQ(NoteItemCount(fixed), 24);
    EXPECT_EQ(NoteItem(fixed, 24), QStringLiteral(" "));
    EXPECT_EQ(NoteItem(fixed, 19), QStringLiteral("1"));
    // Regions pick the default; a cover is all head.
    EXPECT_EQ(DefaultTagOfCell(1, 2, 2, 5, 6, QStringLiteral("x")), QStringLiteral("H||True|False|1||x"));
    EXPECT_EQ(DefaultTagOfCell(1, 2, 5, 5, 6, QString()), DefaultColumnTag(1, 2));
    EXPECT_EQ(DefaultTagOfCell(1, 2, 7, 5, 6, QString()), QStringLiteral("H||False|False|1||"));
    EXPECT_EQ(DefaultTagOfCell(2, 2, 9, -1, -1, QString()), QStringLiteral("H||True|False|1||"));
}

TEST(DesignerTags, TheFormatBarPressesOnlySingleStyles)
{
    // Styles are 2 bold, 4 italic and 8 underline, and a mix such as 2 + 4 = 6 presses none of
    // them. Alignment does combine one horizontal with one vertical value: 36 is centre 4 plus
    // middle 32, 18 is right 2 plus bottom 16, 12 is centre 4 plus top 8. A text value of 2 means
    // wrapping.
    const struct {
        int style, align, text;
        bool bold, italic, underline, left, centre, right, top, middle, bottom, wrap;
    } cases[] = {
        {2, 1, 0, true, false, false, true, false, false, false, false, false, false},
        {2 + 4, 36, 2, false, false, false, false, true, false, false, true, false, true},
        {8, 18, 0, false, false, true, false, false, true, false, false, true, false},
        {4, 12, 0, false, true, false, false, true, false, true, false, false, false},
        {0, 0, 0, false, false, false, false, false, false, false, false, false, false},
    };
    for (const auto &c : cases) {
        const TFormatButtons b = FormatButtonsOf(c.style, c.align, c.text);
        EXPECT_EQ(b.bold, c.bold) << c.style << "/" << c.align;
        EXPECT_EQ(b.italic, c.italic);
        EXPECT_EQ(b.underline, c.underline);
        EXPECT_EQ(b.left, c.left);
        EXPECT_EQ(b.centre, c.centre);
        EXPECT_EQ(b.right, c.right);
        EXPECT_EQ(b.top, c.top);
        EXPECT_EQ(b.middle, c.middle);
        EXPECT_EQ(b.bottom, c.bottom);
        EXPECT_EQ(b.wrap, c.wrap);
    }
}

TEST(DesignerTags, TheCellToolsFollowTheRegionAndTheColumnTag)
{
    TCellState s;
    s.repType = 1;
    s.startRow = 5;
    s.tailRow = 6;
    s.col = 2;
    // A head cell offers the basic properties and merging only.
    s.row = 2;
    TCellTools t = CellToolsOf(s);
    EXPECT_TRUE(t.setFormula && t.merge);
    EXPECT_FALSE(t.setForm || t.selField || t.canculate || t.total || t.showTotal);
    // A text list column that is not editable may take an enumeration; a number one a formula.
    s.row = 5;
    // Item 4 is the type, 2 for text, and item 9 the edit setting, 0 for not editable.
    s.columnTag = s.cellTag = QStringLiteral("D|1|xm|2|20|姓名|False|False|0|False|False|False|2||||0");
    t = CellToolsOf(s);
    EXPECT_TRUE(t.selField);
    EXPECT_FALSE(t.canculate || t.merge);
    EXPECT_TRUE(t.total == false);
    // With 5 the cell cannot be typed into; the fixed column further down gets 0.
    EXPECT_EQ(t.inputType, 5);
    // Item 12 is True, so the column is totalled. A totalType of 1 presses the total button, and a
    // totalShowCol of 2, the cell's own column, ticks the show-total choice.
    s.columnTag = s.cellTag = QStringLiteral("D|1|je|4|0|金额|False|False|0|False|False|True|2||||0");
    s.totalType = 1;
    s.totalShowCol = 2;
    t = CellToolsOf(s);
    EXPECT_TRUE(t.canculate && t.total && t.totalPressed && t.showTotal && t.showTotalChecked);
    EXPECT_FALSE(t.selField);
    // Editable columns take neither.
    SetNoteItem(s.cellTag, ColTag::EditType, QStringLiteral("1"));
    t = CellToolsOf(s);
    EXPECT_FALSE(t.canculate || t.selField);
    // In a fixed table only the fixed column's cells can be typed into, and cell settings are
    // offered below the definition row for defined non-fixed columns.
    s = TCellState();
    s.repType = 0;
    s.startRow = 4;
    s.tailRow = 8;
    s.col = 1;
    s.row = 6;
    // True in item 8 marks the fixed column. Row 6 is below the definition row 4, so the column
    // settings are off, and the cell settings are off because the column is the fixed one.
    s.columnTag = QStringLiteral("DF|1|xm|2|40|项目|False|True|0|False|False|False|1||||0");
    t = CellToolsOf(s);
    EXPECT_EQ(t.inputType, 0);
    EXPECT_FALSE(t.setFormula || t.setForm);
    s.col = 3;
    s.columnTag = QStringLiteral("DF|3|ysj|4|0|预算数|False|False|1|False|False|False|3||||0");
    t = CellToolsOf(s);
    EXPECT_EQ(t.inputType, 5);
    EXPECT_TRUE(t.setForm);
    // Row 4 is the definition row, so the column settings are offered again.
    s.row = 4;
    EXPECT_TRUE(CellToolsOf(s).setFormula);
}

TEST(DesignerTags, TheMemoDescribesTheTag)
{
    // Item 3 chooses between head and tail, and item 4 adds the note on the title. A link in item
    // 6 is written out in words, LinkPerson as 联系人.
    EXPECT_EQ(DescribeTag(QStringLiteral("H|1|True|True|2||x"), 1), QStringLiteral("表头,显示标题"));
    EXPECT_EQ(DescribeTag(QStringLiteral("H|1|False|False|2|LinkPerson|T"), 1), QStringLiteral("表尾,联系人"));
    // Item 9 is 0, item 10 True and item 12 True, which gives not editable, computed column and
    // totalled column in that order.
    EXPECT_EQ(DescribeTag(QStringLiteral("D|1|je|4|0|金额|False|False|0|True|False|True|2|||(a:b)|0"), 1),
              QStringLiteral("数据区\r\n列标识:je,列名称:金额,数据类型:双精度浮点数,不可编辑,计算列,汇总列"));
    // An empty name and caption leave no trace in the text. The last line describes the cell: 4 in
    // item 19 is a formula without a condition, True in item 22 a computed cell, and 1 in item 23
    // a formula within the current table.
    EXPECT_EQ(DescribeTag(QStringLiteral("DF|||1|0||False|False|1|False|False|False|3||||0||4|||True|1| "), 0),
              QStringLiteral("数据区\r\n数据类型:整型数字\r\n当前表格,计算公式（无计算条件）,计算表格,当前表格公式"));
}

TEST(DesignerTags, NamesAndTextsThatBreakARecordAreRefused)
{
    for (const char *bad : {"a|b", "a:b", "a/b", "(a", "a)"})
        EXPECT_TRUE(HasRecordBreakingChar(QString::fromUtf8(bad))) << bad;
    // The full-width colon and brackets are different characters that separate nothing, so
    // captions may contain them.
    EXPECT_FALSE(HasRecordBreakingChar(QStringLiteral("单位：元（万元）")));
}

TEST_F(DesignerTest, AColumnDefinedInTheDialogIsSavedAndTheTemplateApplied)
{
    const int id = makeStaffList();
    // Widens the grid before the window loads the template. Only five columns are defined, so
    // column 6 is free for a new one.
    exec(QStringLiteral("update ReportM set ColNum=7 where Id=?"), {id});
    TfrmReportTemplate &f = open();
    ASSERT_TRUE(f.SelectTemplate(id));
    ASSERT_EQ(f.Cell1->GetColumnCount(0), 7);
    f.TbtnEditClick();
    f.Cell1->MoveToCell(6, 5, 0);
    // The selection handler is called by hand after the move, so that the tools match the new
    // cell.
    f.Cell1SelChanged(6, 5);
    ASSERT_TRUE(f.TB_SetFormula->isEnabled());
    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmDataSel *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        EXPECT_EQ(dlg->Page, 1);
        dlg->EditField1->setText(QStringLiteral("bz"));
        dlg->EditCaption1->setText(QStringLiteral("备注"));
        dlg->CmbDataType1->setCurrentIndex(1);
        // The page's own check decides the result, so a refused definition would leave the cell
        // without the name bz.
        return dlg->CheckPage() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    f.TB_SetFormulaClick();
    ASSERT_TRUE(boxes.allAnswersUsed());
    EXPECT_EQ(NoteItem(f.Cell1->GetCellNote(6, 5, 0), ColTag::FName), QStringLiteral("bz"));
    // Columns are looked up by name-caption, the form in which the formula pages list them.
    EXPECT_NE(f.FieldList.find(QStringLiteral("bz-备注")), nullptr);
    EXPECT_TRUE(f.MNote->toPlainText().contains(QStringLiteral("列标识:bz,列名称:备注,数据类型:文本")));
    f.TbtnSaveClick();
    EXPECT_EQ(f.FState, 0);
    // Joins three columns into one string to compare them at once. Entry 1 of the type box is
    // stored as type 2, and 20 is the default size for text.
    EXPECT_EQ(value(QStringLiteral("select FieldType||','||SizeNum||','||Caption from ReportCol where ReportId=? and "
                                   "FName='bz'"),
                    {id}),
              QStringLiteral("2,20,备注"));
    ASSERT_TRUE(f.TbtnApply->isEnabled());
    // Applying adds the new column to the data table staff2008, sets IsApply and swaps the apply
    // tool for the cancel one.
    f.TbtnApplyClick();
    EXPECT_TRUE(db().columnExists(QStringLiteral("staff2008"), QStringLiteral("bz")));
    EXPECT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}), "True");
    EXPECT_TRUE(f.TbtnCancelApply->isEnabled());
    EXPECT_FALSE(f.TbtnApply->isEnabled());
}
