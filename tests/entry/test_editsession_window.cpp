// The edit commands on the data-entry window: typing into a list and a fixed form, the check
// report of a bad row, saving, and the stored data after reopening.
#include "EntryFixture.h"

#include "entry/UntBuildReport.h"
#include "entry/UntCheckReport.h"
#include "entry/UntEditSession.h"
#include "entry/UntUpdateRow.h"
#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QFileInfo>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>

namespace {

using varnolt::test::EntryFixture;

// Shared ground for the window tests: one unit and two reports, whose ids SetUp keeps, in a
// database that outlives a single window. Each open() builds a new window, so a test can drop one
// and read what was stored through the next. Paths handed to the shell collect in opened.
class EntryWindow : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // set-up would go on over a half-made database.
        if (HasFatalFailure())
            return;
        // The handler captures this and so has to be taken out again before the fixture dies,
        // which TearDown does. Returning true tells the caller that the file was opened.
        varnolt::os::setShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        // The type 02 matters: under it the duty 处长 is refused when a list row is saved, while 正部
        // passes.
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("02"));
        fixed = makeFixed();
        list = makeList();
    }
    void TearDown() override
    {
        varnolt::os::setShellOpenHandler({});
        EntryFixture::TearDown();
    }
    std::unique_ptr<TfrmBuildReport> open()
    {
        auto form = std::make_unique<TfrmBuildReport>();
        form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("02"),
                            QStringLiteral("True")});
        form->show();
        return form;
    }
    // The list is the second node under the root. Making it current also switches FCur, which the
    // tests read afterwards for the sheet and row bounds.
    void showList(TfrmBuildReport &f) { f.tvReport->setCurrentItem(f.tvReport->topLevelItem(0)->child(1)); }
    // What the user's typing does: the edit-finish checks, then the entry taken.
    bool type(TfrmBuildReport &f, int col, int row, const QString &text)
    {
        // The sheet comes from FCur, so the report to type into must be the one shown. A refused
        // text gives false and leaves its message in dialogs.
        return f.CllReport->CommitUserEdit(col, row, f.FCur.Sheet, text) == CellWorkbook::EditResult::Taken;
    }

    int unitId = 0, fixed = 0, list = 0;
    QStringList opened;
};

TEST_F(EntryWindow, AUserTypesAListSeesTheCheckReportMendsItSavesAndReopens)
{
    auto form = open();
    showList(*form);
    ASSERT_EQ(form->FCur.ReportId, list);
    // The answer is set before the trigger because the append runs its dialog inside that call. It
    // sees the default of 100 rows and lowers it to 2.
    dialogs.answerModal([](QDialog *d) {
        auto *dialog = static_cast<TFrmUpdateRow *>(d);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("追加行"));
        EXPECT_EQ(dialog->Rows(), 100);
        dialog->spetRows->setValue(2);
        return int(QDialog::Accepted);
    });
    // Focus starts on the tree, so the later focusWidget check proves that the append itself moved
    // it to the cells.
    form->tvReport->setFocus();
    form->tbAppend->trigger();
    // The edit mode is 2 in an insert session, 1 while a fixed form is edited and 0 when nothing
    // is open.
    ASSERT_EQ(form->FEditMode, 2);
    const int row = form->FCur.EditFirstRow;
    // The cursor is on the first new row, and typing goes there.
    EXPECT_EQ(form->CllReport->GetCurrentRow(form->FCur.Sheet), row);
    EXPECT_EQ(form->CllReport->GetCurrentColumn(form->FCur.Sheet), 1);
    EXPECT_EQ(form->focusWidget(), form->CllReportView);
    // Both bounds are inclusive: two new rows are row and row + 1.
    EXPECT_EQ(form->FCur.EditLastRow, row + 1);
    EXPECT_TRUE(form->tbSave->isEnabled());

    EXPECT_TRUE(type(*form, 1, row, QStringLiteral("张三")));
    EXPECT_TRUE(type(*form, 2, row, QStringLiteral("处长")));
    // Three decimals in a column that takes two. The refusal does not end the session, so the cell
    // can be typed again at once.
    EXPECT_FALSE(type(*form, 3, row, QStringLiteral("1.234")));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("数据小数位不能超过2位！"));
    EXPECT_TRUE(type(*form, 3, row, QStringLiteral("12.5")));

    // A unit of type 02 must use the standard duties: the save stops at the check report.
    form->tbSave->trigger();
    // A save stopped by the check keeps the session open with the typed cells in place, so further
    // down only the duty is typed anew.
    EXPECT_EQ(form->FEditMode, 2);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("第一单位[001001]ListA表错误数据.txt"));
    // The refused save must not have written part of the session.
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM ListA")).toInt(), 0);

    EXPECT_TRUE(type(*form, 2, row, QStringLiteral("正部")));
    form->tbSave->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(form->FEditMode, 0);
    // A save that succeeds also removes the report file left by the failed one.
    EXPECT_FALSE(QFile::exists(opened[0]));
    // The empty second row was not saved.
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM ListA")).toInt(), 1);
    EXPECT_DOUBLE_EQ(value(1, QStringLiteral("SELECT Amt FROM ListA WHERE Name = '张三'")).toDouble(), 12.5);

    // The first window is destroyed before the second opens, so the name read below can only come
    // from the database.
    form.reset();
    auto again = open();
    showList(*again);
    EXPECT_EQ(again->CllReport->GetCellString(1, again->FCur.FirstDataRow, again->FCur.Sheet), QStringLiteral("张三"));
}

TEST_F(EntryWindow, AUserTypesIntoAFixedFormAndSaves)
{
    auto form = open();
    // No node is chosen here: a new window starts on the fixed form.
    ASSERT_EQ(form->FCur.ReportId, fixed);
    form->tbEdit->trigger();
    ASSERT_EQ(form->FEditMode, 1);
    // Kept in a local because it serves three times: as the row typed into, as RowNum in the
    // queries and as the row read in the second window.
    const int r = form->FCur.FirstDataRow;
    // Column 3 is Num, which refuses negative values; column 2 is Amt.
    EXPECT_FALSE(type(*form, 3, r, QStringLiteral("-5")));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("数据不能为负数！"));
    EXPECT_TRUE(type(*form, 2, r, QStringLiteral("100")));
    EXPECT_TRUE(type(*form, 3, r, QStringLiteral("7")));
    form->tbSave->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    // FixA is keyed by unit and by sheet row, so the row number used for typing also finds the
    // stored record.
    EXPECT_DOUBLE_EQ(value(1, QStringLiteral("SELECT Amt FROM FixA WHERE UnitId = ? AND RowNum = ?"), {unitId, r}).toDouble(), 100);
    EXPECT_EQ(value(1, QStringLiteral("SELECT Num FROM FixA WHERE UnitId = ? AND RowNum = ?"), {unitId, r}).toInt(), 7);

    form.reset();
    auto again = open();
    EXPECT_DOUBLE_EQ(again->CllReport->GetCellNumber(2, r, again->FCur.Sheet), 100);
}

TEST_F(EntryWindow, CancellingAnInsertSessionTakesItsRowsAway)
{
    auto form = open();
    showList(*form);
    // Read before the append, since LastDataRow moves with the new rows.
    const int last = form->FCur.LastDataRow;
    dialogs.answerModal([](QDialog *d) {
        static_cast<TFrmUpdateRow *>(d)->spetRows->setValue(3);
        return int(QDialog::Accepted);
    });
    form->tbAppend->trigger();
    // With RowCount above zero, three new rows move the end by three. At zero the first new row
    // takes a place already counted as data, so the end moves by two only.
    EXPECT_EQ(form->FCur.LastDataRow, last + (form->FCur.RowCount > 0 ? 3 : 2));
    // The yes is put in place first, because the cancel asks its question within the trigger call.
    dialogs.answerYes();
    form->tbCancel->trigger();
    // The window and the sheet each keep an edit mode, and both have to return to 0.
    EXPECT_EQ(form->FEditMode, 0);
    EXPECT_EQ(form->FCur.EditMode, 0);
    EXPECT_FALSE(form->tbSave->isEnabled());
}

// A list of two stored rows with its total, and a third report never opened.
class StoredList : public EntryWindow
{
protected:
    void SetUp() override
    {
        EntryWindow::SetUp();
        if (HasFatalFailure())
            return;
        // The id stays local since no test selects this report; it is there for the export to
        // visit.
        const int other = addReport(QStringLiteral("ListZ"), 1, 0, 4, 5, 7, 2);
        addCol(other, {QStringLiteral("Note"), 2, 1});
        applyTable(other);
        // The duty 正部 is one the check accepts for this unit, so these rows do not stand in the
        // way of a later save. The amounts are 10 each.
        for (const char *name : {"张三", "李四"})
            exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, Name, Duty, Amt) "
                                   "VALUES (?, '001001', 0, 0, ?, '正部', 10)"),
                 {unitId, QString::fromUtf8(name)});
    }
    // Counts the whole table without a unit filter, which is enough as the tests here store rows
    // for one unit only.
    int rows() { return value(1, QStringLiteral("SELECT COUNT(*) FROM ListA")).toInt(); }
};

TEST_F(StoredList, AnExportAfterADeletionKeepsTheListsStateSoTheTotalRowIsNoDataRow)
{
    auto form = open();
    showList(*form);
    ASSERT_EQ(form->FCur.RowCount, 2);
    const int first = form->FCur.FirstDataRow;
    // The deletion works on the selected cells, here columns 1 to 3 of the first data row.
    form->CllReport->SelectRange(1, first, 3, first, form->FCur.Sheet);
    dialogs.answerYes();
    form->tbDelete->trigger();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("删除成功！"));
    // The count is now 1, so a state reloaded wrongly by the export would show up below as another
    // number.
    ASSERT_EQ(form->FCur.RowCount, 1);

    // The export opens the report never shown, then comes back to the list.
    dialogs.answerFile(folder.file(QStringLiteral("all.xlsx")));
    form->tbExpExcel->trigger();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("Excel导出成功！"));
    EXPECT_EQ(form->FCur.ReportId, list);
    EXPECT_EQ(form->FCur.RowCount, 1);
    // With one row left, the first and the last data row are the same.
    EXPECT_EQ(form->FCur.LastDataRow, first);

    // The total row below the one data row is no data row.
    form->CllReport->SelectRange(1, first + 1, 3, first + 1, form->FCur.Sheet);
    // Were the list still held to have two rows, first + 1 would count as data and the deletion
    // would go ahead.
    form->tbDelete->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("不能删除非数据区！"));
    EXPECT_EQ(rows(), 1);
}

TEST_F(StoredList, DeletingARowWithoutItsIdDeletesNothingAndSaysSo)
{
    auto form = open();
    showList(*form);
    // A reference to the window's own sheet state, so the checks at the end see whatever the call
    // did to it.
    TEntrySheet &s = form->FCur;
    const int total = s.LastDataRow + 1;
    // Taken before the call, to show afterwards that no row of the sheet has moved up.
    const QString shown = form->CllReport->GetCellDisplayText(3, total, s.Sheet);
    // The range covers the last data row, which has an id, and the total row, which has none. The
    // deletion is all or nothing: the valid row must survive too.
    DeleteDataRows(*form->CllReport, s, s.LastDataRow, total, unitId);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("\r删除失败！请稍候再试。"));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(s.RowCount, 2);
    EXPECT_EQ(form->CllReport->GetCellDisplayText(3, total, s.Sheet), shown);
}

TEST_F(StoredList, RowsGoInsideAnOpenInsertSessionAndOnlyThere)
{
    auto form = open();
    showList(*form);
    // Sets the answer for the next row-count dialog. The count is captured by value because the
    // inner function runs after rowsAsked has returned.
    auto rowsAsked = [this](int count) {
        dialogs.answerModal([count](QDialog *d) {
            static_cast<TFrmUpdateRow *>(d)->spetRows->setValue(count);
            return int(QDialog::Accepted);
        });
    };
    rowsAsked(2);
    form->tbAppend->trigger();
    TEntrySheet &s = form->FCur;
    ASSERT_EQ(s.EditMode, 2);
    const int first = s.EditFirstRow;
    // The stored rows take StartRow and StartRow + 1, so the session begins at StartRow + 2.
    ASSERT_EQ(first, s.StartRow + 2);
    EXPECT_TRUE(form->tbInsert->isEnabled());
    // This name marks the row, so that its move can be followed through the insertion.
    EXPECT_TRUE(type(*form, 1, first, QStringLiteral("王五")));

    // Before the session's first row: the session grows by the inserted rows.
    form->CllReport->SelectRange(1, first, 3, first, s.Sheet);
    rowsAsked(2);
    form->tbInsert->trigger();
    EXPECT_EQ(s.EditMode, 2);
    // The two rows go in above the marked one, and the session still begins at the same row. Its
    // end moves from first + 1 to first + 3, and 王五 from first to first + 2.
    EXPECT_EQ(s.EditFirstRow, first);
    EXPECT_EQ(s.EditLastRow, first + 3);
    EXPECT_EQ(s.LastDataRow, first + 3);
    EXPECT_EQ(form->CllReport->GetCellString(1, first + 2, s.Sheet), QStringLiteral("王五"));
    EXPECT_TRUE(form->tbInsert->isEnabled());

    // On a stored row the session refuses.
    form->CllReport->SelectRange(1, s.StartRow, 3, s.StartRow, s.Sheet);
    form->tbInsert->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择编辑区插入！"));
    // The unchanged end shows that the refusal came before any row was added.
    EXPECT_EQ(s.EditLastRow, first + 3);

    // The duty goes to the marked row at its new place. The other three session rows stay empty
    // and are not stored, so two old rows and one new make three.
    EXPECT_TRUE(type(*form, 2, first + 2, QStringLiteral("正部")));
    form->tbSave->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    EXPECT_EQ(rows(), 3);
}

// A fixed form quoting the list's sum, for the refresh of quoting sheets after a save or a deletion.
class QuotingSheets : public EntryWindow
{
protected:
    void SetUp() override
    {
        EntryWindow::SetUp();
        if (HasFatalFailure())
            return;
        quoting = addReport(QStringLiteral("FixB"), 0, 0, 4, 5, 7, 3);
        const int item = addCol(quoting, {QStringLiteral("Item"), 2, 1, true, 0});
        const int tot = addCol(quoting, {QStringLiteral("Tot"), 4, 2});
        const int row = addFixedRow(quoting, item, QStringLiteral("名单合计"), 4);
        // makeList gives back only the report's id, so the id of its Amt column is looked up.
        const int listAmt = value(1, QStringLiteral("SELECT Id FROM ReportCol WHERE ReportId = ? AND FName = 'Amt'"), {list}).toInt();
        // The formula fills row 4, column 2 of the new form with a single term, the sum of Amt
        // over the list. The test reads it as cell (2, 4), column first.
        addTerm(addForm(quoting, tot, row, 4, 2), quoting, 1, list, listAmt, -1, QString(), QStringLiteral("sum"));
        applyTable(quoting);
    }
    // Finds a report by its shown text. A miss records a failure and returns the root, so a caller
    // is never handed null.
    QTreeWidgetItem *node(TfrmBuildReport &f, const QString &text)
    {
        QTreeWidgetItem *root = f.tvReport->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == text)
                return root->child(i);
        ADD_FAILURE() << text.toStdString();
        return root;
    }
    void appendRows(TfrmBuildReport &f, int count)
    {
        dialogs.answerModal([count](QDialog *d) {
            static_cast<TFrmUpdateRow *>(d)->spetRows->setValue(count);
            return int(QDialog::Accepted);
        });
        f.tbAppend->trigger();
    }
    int quoting = 0;
};

TEST_F(QuotingSheets, AShownQuotingFormFollowsASaveAndADeletionOfListRows)
{
    auto form = open();
    QTreeWidgetItem *fixB = node(*form, QStringLiteral("FixB表"));
    form->tvReport->setCurrentItem(fixB);
    // Kept while FixB is current, because FCur turns to the list next. With this number the
    // quoting cell can be read without showing its form again.
    const int sheet = form->FCur.Sheet;
    EXPECT_DOUBLE_EQ(form->CllReport->GetCellNumber(2, 4, sheet), 0);

    form->tvReport->setCurrentItem(node(*form, QStringLiteral("ListA表")));
    appendRows(*form, 1);
    const int row = form->FCur.EditFirstRow;
    EXPECT_TRUE(type(*form, 1, row, QStringLiteral("张三")));
    EXPECT_TRUE(type(*form, 2, row, QStringLiteral("正部")));
    EXPECT_TRUE(type(*form, 3, row, QStringLiteral("12.5")));
    form->tbSave->trigger();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    // The sum has reached FixB's sheet although the list is the one on show.
    EXPECT_DOUBLE_EQ(form->CllReport->GetCellNumber(2, 4, sheet), 12.5);

    form->CllReport->SelectRange(1, form->FCur.FirstDataRow, 3, form->FCur.FirstDataRow, form->FCur.Sheet);
    dialogs.answerYes();
    form->tbDelete->trigger();
    ASSERT_EQ(dialogs.lastText(), QStringLiteral("删除成功！"));
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM ListA")).toInt(), 0);
    // With its only row deleted, the sum falls back to zero and does not keep the old 12.5.
    EXPECT_DOUBLE_EQ(form->CllReport->GetCellNumber(2, 4, sheet), 0);
}

// The message that ends a save stands alone: the progress window has closed before it. Every box
// goes on to the scripted dialogs.
class ProgressWatch : public varnolt::ui::Dialogs
{
public:
    // Puts itself in front of the given dialogs for as long as it lives, and the destructor puts
    // them back. The inner object therefore has to outlive it.
    explicit ProgressWatch(varnolt::ui::Dialogs &inner) : m_inner(inner) { varnolt::ui::setDialogs(this); }
    ~ProgressWatch() override { varnolt::ui::setDialogs(&m_inner); }
    void message(varnolt::ui::BoxIcon icon, const QString &caption, const QString &text) override
    {
        // The progress window's pointer can be null, so it is tested before its visibility.
        if (frmShowProgress && frmShowProgress->isVisible())
            underProgress << text;
        m_inner.message(icon, caption, text);
    }
    // From here on the calls are passed through untouched, so answers scripted on the inner object
    // still work.
    bool question(const QString &caption, const QString &text) override { return m_inner.question(caption, text); }
    varnolt::ui::Answer overwriteQuestion(const QString &caption, const QString &text) override
    {
        return m_inner.overwriteQuestion(caption, text);
    }
    QString openFileName(const QString &c, const QString &d, const QString &f) override { return m_inner.openFileName(c, d, f); }
    QString saveFileName(const QString &c, const QString &d, const QString &f) override { return m_inner.saveFileName(c, d, f); }
    QString folderName(const QString &c, const QString &d) override { return m_inner.folderName(c, d); }
    int execModal(QDialog *dialog) override { return m_inner.execModal(dialog); }
    QStringList underProgress;

private:
    varnolt::ui::Dialogs &m_inner;
};

TEST_F(EntryWindow, TheSavesClosingMessageComesAfterTheProgressWindow)
{
    auto form = open();
    // Declared after the form, so it is destroyed first and the plain dialogs are back before the
    // window closes.
    ProgressWatch watch(dialogs);
    form->tbEdit->trigger();
    ASSERT_TRUE(type(*form, 2, form->FCur.FirstDataRow, QStringLiteral("100")));
    form->tbSave->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    // An empty list means that no message came up while progress was showing. The text itself
    // still reached dialogs, as the watch passes it on.
    EXPECT_EQ(watch.underProgress, QStringList());
}

} // namespace
