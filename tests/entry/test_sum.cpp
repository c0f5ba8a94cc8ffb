// The sum view of the data-entry window: reports drawn for several chosen units and filled with the
// sums of their rows and of the rows of the units below them.
#include "support/Screenshots.h"
#include "EntryFixture.h"

#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "base/UntSelUnit.h"
#include "entry/UntBuildReport.h"
#include "entry/UntSumReport.h"
#include "platform/cell/TCell5.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

using varnolt::test::EntryFixture;

// One unit of the tree below. The names are UTF-8 text and go through QString::fromUtf8, while the
// codes are plain digits and can be read as Latin-1.
struct UnitDef {
    const char *code;
    const char *name;
    bool leaf;
};

// The unit tree (three digits per level):
//   001 某部机关 ─ 001001 第一处, 001002 第二处 (no rows)
//   002 某局     ─ 002003 第三处 ─ 002003001 第三处一科;  002004 第四处
//   003 某委 (leaf)
const UnitDef Units[] = {
    {"001", "某部机关", false},  {"001001", "第一处", true}, {"001002", "第二处", true},
    {"002", "某局", false},      {"002003", "第三处", false}, {"002003001", "第三处一科", true},
    {"002004", "第四处", true},  {"003", "某委", true},
};

// Tests build on this in a fixed order: SetUp makes the units, makeSumFixed the report and its
// table, fillFixed the rows, and open the form that sums them. Rows refer to units through ids, so
// the units have to exist first.
class SumView : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The code rule is kept in a global and in the Options table. Both are set to the same
        // value, before the first unit is added.
        UnitCodeRule = QStringLiteral("333");
        exec(0, QStringLiteral("INSERT OR REPLACE INTO Options (Sys_Code, Sys_Value) VALUES ('01', '333')"));
        for (const UnitDef &u : Units)
            ids[QLatin1String(u.code)] = addUnit(QLatin1String(u.code), QString::fromUtf8(u.name), QStringLiteral("01"), true, u.leaf);
    }

    // Fixed form SumFix: rows 4..6 (工资, 补贴, 合计); columns Item (fixed), Xh (row numbers),
    // Amt (ten thousand yuan), Num (persons); tail from row 7. The allowance's head count is a
    // fixed text "——".
    int makeSumFixed()
    {
        // The returned id belongs to a report that is ready for use: applyTable comes last, when
        // the columns are defined, and the INSERTs of fixedRow need the table it makes.
        const int r = addReport(QStringLiteral("SumFix"), 0, 2, 4, 7, 9, 5);
        const int item = addCol(r, {QStringLiteral("Item"), 2, 1, true, 0});
        const int xh = addCol(r, {QStringLiteral("Xh"), 2, 2, false, 0});
        const int amt = addCol(r, {QStringLiteral("Amt"), 4, 3});
        const int num = addCol(r, {QStringLiteral("Num"), 1, 4});
        const int r4 = addFixedRow(r, item, QStringLiteral("工资"), 4);
        const int r5 = addFixedRow(r, item, QStringLiteral("补贴"), 5);
        const int r6 = addFixedRow(r, item, QStringLiteral("合计"), 6);
        for (int row : {r4, r5, r6})
            addForm(r, xh, row, 1, 0);
        addForm(r, amt, r4, 1, 0);
        addForm(r, amt, r5, 1, 0);
        // The total cell adds the wage row and the allowance row. The method "+" of the first term
        // joins it to the second, and the last term has none.
        const int total = addForm(r, amt, r6, 4, 1);
        addTerm(total, r, 1, 0, amt, r4, QStringLiteral("+"));
        addTerm(total, r, 2, 0, amt, r5, QString());
        addForm(r, num, r4, 1, 0);
        addForm(r, num, r5, 0, 0, QString(), QStringLiteral("——"));
        addForm(r, num, r6, 1, 0);
        headTail(r, true, 1, 1, QString(), QString(), true);
        exec(1, QStringLiteral("UPDATE ReportHeadTail SET ShowStr = '住房补贴汇总表' WHERE ReportId = ? AND IsTitle = 1"), {r});
        // Column 1 holds plain labels; column 2 names a unit field instead of a text, which the
        // view fills from the chosen units.
        headTail(r, true, 1, 2, QStringLiteral("单位："));
        headTail(r, true, 2, 2, QString(), QStringLiteral("Name"));
        headTail(r, false, 1, 7, QStringLiteral("联系人："));
        headTail(r, false, 2, 7, QString(), QStringLiteral("LinkPerson"));
        applyTable(r);
        return r;
    }
    // Writes straight into the table, bypassing the form. Pass a code from Units: ids[] would add
    // an unknown code with id 0 and store the row under no real unit.
    void fixedRow(const char *code, int rowNum, const QString &item, const QString &xh, const QVariant &amt, int num)
    {
        exec(1, QStringLiteral("INSERT INTO SumFix (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Xh, Amt, Num) "
                               "VALUES (?, ?, 0, 0, ?, ?, ?, ?, ?)"),
             {ids[QLatin1String(code)], QLatin1String(code), rowNum, item, xh, amt, num});
    }
    // Every unit with rows: 工资 Amt a, Num n; 补贴 Amt b; 合计 the sum.
    void fixedUnit(const char *code, double a, double b, int n)
    {
        fixedRow(code, 4, QStringLiteral("工资"), QStringLiteral("1"), a, n);
        // The stored head count is 0 here, but the cell must go on showing its fixed text.
        fixedRow(code, 5, QStringLiteral("补贴"), QStringLiteral("2"), b, 0);
        // The total is stored as data. The view sums these stored totals too, which is why they
        // must agree with the two rows above.
        fixedRow(code, 6, QStringLiteral("合计"), QStringLiteral("3"), a + b, n);
    }
    // The units that must stay out of the usual choice carry 100 and 1000. One summed by mistake
    // is then easy to see in the digits of the result.
    void fillFixed()
    {
        fixedUnit("001001", 1.005, 0.1, 3);
        fixedUnit("002003001", 1.0, 0.2, 4);
        fixedUnit("002004", 100, 100, 100);
        fixedUnit("003", 1000, 1000, 1000);
    }

    // The mode and the units are set before show(), so the form knows what to sum by the time it
    // appears. Codes are given in the order in which the heads are expected to list them. The
    // caller owns the form.
    std::unique_ptr<TfrmBuildReport> open(const QStringList &codes)
    {
        QStringList unitIds;
        for (const QString &c : codes)
            unitIds << QString::number(ids.value(c));
        auto form = std::make_unique<TfrmBuildReport>();
        form->FSumMode = 1;
        form->SetSumUnits(unitIds.join(QLatin1Char(',')), codes.join(QLatin1Char(',')));
        form->show();
        return form;
    }
    QString text(const TfrmBuildReport &f, int col, int row) const
    {
        return f.CllReport->GetCellString(col, row, f.FCur.Sheet);
    }
    // Returns 0 for a cell without a value as well; use shown to tell an empty cell from a zero.
    double number(const TfrmBuildReport &f, int col, int row) const
    {
        return f.CllReport->GetCellNumber(col, row, f.FCur.Sheet);
    }
    // The text as the user sees it, with its decimals: 0.3 reads "0.30" and an empty cell reads
    // "".
    QString shown(const TfrmBuildReport &f, int col, int row) const
    {
        return f.CllReport->GetCellDisplayText(col, row, f.FCur.Sheet);
    }

    QHash<QString, int> ids;
};

// Neither chosen unit has rows of its own, so each figure comes from below: 001001 under 001 and
// 002003001 under 002003. The heads, by contrast, name the chosen units themselves.
TEST_F(SumView, AFixedFormSumsTheChosenUnitsAndEveryUnitBelowThem)
{
    const int fixed = makeSumFixed();
    fillFixed();
    auto form = open({QStringLiteral("001"), QStringLiteral("002003")});
    ASSERT_EQ(form->FCur.ReportId, fixed);
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(form->CllReportView->isVisible());

    // 001001 and 002003001 are summed, 001002 has no rows, 002004 and 003 are not below a chosen unit.
    const struct {
        int row;
        const char *item;
        const char *xh;
        double amt;
        const char *amtShown;
        const char *numShown;
    } expected[] = {
        {4, "工资", "1", 2.01, "2.01", "7"},   // 1.005 + 1.0, rounded half up as the recalculation rounds
        {5, "补贴", "2", 0.3, "0.30", "——"},   // 0.1 + 0.2 without binary drift; a fixed text stays
        {6, "合计", "3", 2.31, "2.31", "7"},   // 1.105 + 1.2
    };
    // The number and the shown text are compared separately, as the sum must be right in value and
    // in its two decimals. The inner loop finds input type 5 in all four columns, so no cell can
    // be typed into.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(text(*form, 1, e.row), QString::fromUtf8(e.item));
        EXPECT_EQ(text(*form, 2, e.row), QLatin1String(e.xh));
        EXPECT_DOUBLE_EQ(number(*form, 3, e.row), e.amt);
        EXPECT_EQ(shown(*form, 3, e.row), QLatin1String(e.amtShown));
        EXPECT_EQ(shown(*form, 4, e.row), QString::fromUtf8(e.numShown));
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(form->CllReport->GetCellInputType(col, e.row, 0), 5) << col;
    }
    // The fixed text stays centred; filling the sums must not reset the cell's alignment.
    EXPECT_EQ(form->CllReport->GetCellAlign(4, 5, 0), 36);

    // Head and tail: the title's text, a variable cell with every chosen unit's code and name.
    EXPECT_EQ(text(*form, 1, 1), QStringLiteral("住房补贴汇总表"));
    EXPECT_EQ(text(*form, 2, 2), QStringLiteral("001 某部机关,002003 第三处"));
    // Both chosen units give the same contact, and it is listed twice: there is one entry per unit
    // and equal entries are not merged.
    EXPECT_EQ(text(*form, 2, 7), QStringLiteral("张三,张三"));
    EXPECT_EQ(form->FSum.SumTitle, QStringLiteral("张三,张三"));
    // Column 0 names the areas, each in its first row: head at 1, data at 4, tail at 7.
    EXPECT_EQ(text(*form, 0, 1), QStringLiteral("表头区"));
    EXPECT_EQ(text(*form, 0, 4), QStringLiteral("数据区"));
    EXPECT_EQ(text(*form, 0, 7), QStringLiteral("表尾区"));
    EXPECT_EQ(form->FCur.FirstDataRow, 4);
    EXPECT_EQ(form->FCur.LastDataRow, 6);

    // The sum view only shows.
    for (QAction *a : {form->tbEdit, form->tbInsert, form->tbAppend, form->tbDelete, form->tbSave, form->tbCancel,
                       form->tbCheck, form->tbClear, form->tbPaste, form->tbInImport})
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    for (QAction *a : {form->tbRefresh, form->tbPrint, form->tbExpExcel, form->tbAutoCol, form->tbCopy})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    // A dialog here would mean that a message was shown although the sums came out right.
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// The chosen codes, separated by commas, and what grid row 4 must then show. The head count is
// text, because a choice without rows shows nothing rather than 0.
struct ChoiceCase {
    const char *codes;
    double wages;       // the sum of 工资
    const char *heads;  // its head count as shown
};

class SumChoice : public SumView, public testing::WithParamInterface<ChoiceCase> {};

// Unit 002 gets rows of its own in addition to those below it. Choosing it must give 10000 + 1 +
// 100 = 10101 and 10000 + 4 + 100 = 10104 persons.
TEST_P(SumChoice, TheChosenCodesSelectTheirRowsOnce)
{
    makeSumFixed();
    fillFixed();
    // A unit that has rows of its own besides those of the units below it.
    fixedUnit("002", 10000, 0, 10000);
    auto form = open(QString::fromLatin1(GetParam().codes).split(QLatin1Char(','), Qt::SkipEmptyParts));
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_DOUBLE_EQ(number(*form, 3, 4), GetParam().wages);
    EXPECT_EQ(shown(*form, 4, 4), QLatin1String(GetParam().heads));
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// In the last case 1.005 + 1 + 1000 = 1002.005, which is shown as 1002.01: the sum is rounded,
// half up. Choosing 002 together with 002003 gives the same as 002 alone, since the rows below
// 002003 are already in.
INSTANTIATE_TEST_SUITE_P(Codes, SumChoice, testing::Values(
    ChoiceCase{"001002", 0, ""},                 // a unit without rows: nothing summed, nothing shown
    ChoiceCase{"001", 1.01, "3"},                // 1.005 rounded
    ChoiceCase{"002003", 1, "4"},
    ChoiceCase{"002", 10101, "10104"},           // its own rows and all below it
    ChoiceCase{"002,002003", 10101, "10104"},    // a unit with its superior: no row counted twice
    ChoiceCase{"001,002003,003", 1002.01, "1007"}));

// The one unit with rows is not below the chosen one. No rows is a valid result: the sheet counts
// as loaded, stays read-only and no message appears.
TEST_F(SumView, UnitsWithoutRowsLeaveTheDataAreaEmptyAndReadOnly)
{
    makeSumFixed();
    fixedUnit("003", 5, 5, 5);
    auto form = open({QStringLiteral("001")});
    ASSERT_TRUE(form->FSheets.value(0).Loaded);
    for (int row = 4; row <= 6; ++row) {
        EXPECT_EQ(shown(*form, 3, row), QString()) << row;
        for (int col = 1; col <= 4; ++col)
            EXPECT_EQ(form->CllReport->GetCellInputType(col, row, 0), 5);
    }
    EXPECT_EQ(text(*form, 1, 5), QStringLiteral("补贴")) << "the fixed rows are drawn";
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// With RowNum 5 missing in every unit, filling rows by counting would put the totals into row 5.
// They must be placed by their RowNum.
TEST_F(SumView, AFixedRowThatNoSummedUnitHasStaysEmptyAndTheRowsBelowKeepTheirPlace)
{
    makeSumFixed();
    fillFixed();
    exec(1, QStringLiteral("DELETE FROM SumFix WHERE RowNum = 5"));
    auto form = open({QStringLiteral("001"), QStringLiteral("002003")});
    EXPECT_EQ(shown(*form, 3, 5), QString());
    EXPECT_EQ(text(*form, 1, 5), QStringLiteral("补贴"));
    // Still 1.105 + 1.2 = 2.31 from the stored totals. A total recalculated from the rows that are
    // left would be 2.01.
    EXPECT_DOUBLE_EQ(number(*form, 3, 6), 2.31);
    EXPECT_EQ(text(*form, 1, 6), QStringLiteral("合计"));
}

// One form goes through three refreshes: changed data, a missing table and a missing report. The
// first must drop the old sums, and the other two must mark the sheet as not loaded, with a
// message of their own.
TEST_F(SumView, RefreshSumsAgainAndAFailingStatementLeavesTheSheetNotLoaded)
{
    makeSumFixed();
    fillFixed();
    auto form = open({QStringLiteral("001")});
    EXPECT_DOUBLE_EQ(number(*form, 3, 4), 1.01);
    exec(1, QStringLiteral("UPDATE SumFix SET Amt = 7.5 WHERE UnitCode = '001001' AND RowNum = 4"));
    form->tbRefreshClick();
    EXPECT_DOUBLE_EQ(number(*form, 3, 4), 7.5);
    EXPECT_EQ(text(*form, 0, 4), QStringLiteral("数据区"));
    EXPECT_TRUE(form->FSheets[0].Loaded);

    // Makes the summing statement fail while the report definition is still there, which leads to
    // another message than a missing report.
    exec(1, QStringLiteral("DROP TABLE SumFix"));
    form->tbRefreshClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("汇总失败！")});
    EXPECT_FALSE(form->FSheets[0].Loaded);
    EXPECT_FALSE(form->CllReportView->isVisible());
    // After a failure the window has to be usable again, so that the user can refresh or close it.
    EXPECT_TRUE(form->isEnabled());

    // The next expectation compares the whole list of messages, so the one from the dropped table
    // has to go first.
    dialogs.clear();
    exec(1, QStringLiteral("DELETE FROM ReportM"));
    form->tbRefreshClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("没有相关报表信息！")});
    EXPECT_FALSE(form->FSheets[0].Loaded);
}

// A cover has no data rows to sum, only head cells. The cell with the fixed date is emptied, and
// the field cell gets one entry per chosen unit, even though both belong to the same department.
TEST_F(SumView, ACoverShowsTheChosenUnitsAndEmptiesItsDateCell)
{
    const int cover = addReport(QStringLiteral("Cover"), 2, 0, 0, 0, 9, 6);
    headTail(cover, true, 4, 6, QStringLiteral("2026年12月"));
    headTail(cover, true, 2, 3, QString(), QStringLiteral("Dept_Name"));
    // Sets the mark directly rather than through applyTable: this report has no columns and thus
    // no data table to make.
    exec(1, QStringLiteral("UPDATE ReportM SET IsApply = 1 WHERE Id = ?"), {cover});
    auto form = open({QStringLiteral("001"), QStringLiteral("002003")});
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(text(*form, 4, 6), QString());
    EXPECT_EQ(text(*form, 2, 3), QStringLiteral("001 某部,001 某部"));
    EXPECT_EQ(text(*form, 0, 1), QStringLiteral("表头区"));
    EXPECT_EQ(form->CllReport->RdonlyCellColor(), QColor(Qt::white));
    EXPECT_FALSE(form->tbAutoCol->isEnabled());
}

// ---- Final accounts: the attachment lists read their variants --------------------------------------

class SumAttachment : public SumView
{
protected:
    // Switches to final accounts after the units exist, then defines the summary list through
    // connection 2. The tests add the variants themselves, because which of them exist and are
    // applied is what they examine.
    void SetUp() override
    {
        SumView::SetUp();
        if (HasFatalFailure())
            return;
        BudgetKind = 1;
        // The summary list: sequence, unit name, two amounts (totalled); data row 4, tail 5.
        summary = addFinal(QStringLiteral("fujiantwo"), 1, 1, true);
        const QStringList cols{QStringLiteral("aa"), QStringLiteral("bb"), QStringLiteral("jj"), QStringLiteral("kk")};
        // Runs parallel to cols by position. The two columns of type 4 are also the ones marked
        // IsTotal in the INSERT, so keep both lists the same length and in the same order.
        const int types[] = {1, 2, 4, 4};
        for (int i = 0; i < cols.size(); ++i)
            exec(2, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, "
                                   "IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, FontSize, Align, ColNum) "
                                   "VALUES (?, ?, ?, 20, 0, ?, 0, 0, 1, 0, 0, ?, 0, 0, 9, 33, ?)"),
                 {summary, cols[i], types[i], cols[i], types[i] == 4 ? 1 : 0, i + 1});
        headTail2(summary, 3, 3, QString(), QStringLiteral("Name"));
        // The summary's own table stays without rows in these tests; the figures come from the
        // tables of the variants.
        exec(2, QStringLiteral("CREATE TABLE fujiantwo2026 (Id INTEGER PRIMARY KEY, UnitId INTEGER, UnitCode VARCHAR(50), "
                               "aa INTEGER, bb VARCHAR(50), jj DOUBLE, kk DOUBLE)"));
    }
    // The table name is the caption followed by 2026, which the helpers below rely on when they
    // create and fill tables. The id is read straight after the INSERT, as a further insert on
    // this connection would replace it.
    int addFinal(const QString &caption, int repType, int adaptScope, bool applied)
    {
        exec(2, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, BudgetType, "
                               "AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, TotalShowCol, TableName, IsPack, "
                               "IsApply, SheetSize, PaperOrient) VALUES (?, ?, ?, ?, ?, 1, 0, 2, ?, '0', 1, 4, 5, 7, 5, 2, ?, 0, ?, 9, 0)"),
             {CurYearId, caption, caption, caption, repType, adaptScope, caption + QStringLiteral("2026"), applied ? 1 : 0});
        return AppSvr->Conn(2).lastInsertId();
    }
    // Without a field the cell shows its own text (ShowType 1), with one it shows the unit's field
    // (2). Start and end are the same cell, so nothing is merged.
    void headTail2(int reportId, int col, int row, const QString &text, const QString &field, bool title = false)
    {
        exec(2, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                               "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, LineSize, "
                               "CellTextStyle) VALUES (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)"),
             {reportId, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field, text});
    }
    // A variant of the attachment: its template row and its data table with every summed column.
    void variant(const QString &caption, bool applied)
    {
        addFinal(caption, 1, 0, applied);
        exec(2, QStringLiteral("CREATE TABLE %1 (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode VARCHAR(50), "
                               "OutFlag INTEGER, RecieveFlag INTEGER, RowNum INTEGER, sd_code VARCHAR(10), aa INTEGER, "
                               "bb VARCHAR(50), jj DOUBLE, kk DOUBLE, ll DOUBLE, mm DOUBLE, nn DOUBLE, oo DOUBLE, pp DOUBLE)")
                        .arg(caption + QStringLiteral("2026")));
    }
    // The table name is put in with arg because SQL cannot bind it as a parameter; the values are
    // bound. The column aa is left null, since the view numbers its rows itself.
    void row(const QString &caption, const char *code, double jj, double kk)
    {
        exec(2, QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, bb, jj, kk) "
                               "VALUES (?, ?, 0, 0, 1, '某人', ?, ?)").arg(caption + QStringLiteral("2026")),
             {ids[QLatin1String(code)], QLatin1String(code), jj, kk});
    }
    int summary = 0;
};

// Two rows of 001001 become one line: 1.25 + 0.755 = 2.005, shown as 2.01, and 2 + 3 = 5. The
// variant that is not applied and unit 002004 carry large amounts, which would stand out if they
// were read.
TEST_F(SumAttachment, OnlyTheAppliedVariantIsRead)
{
    variant(QStringLiteral("nnnfujiantwoone"), false);
    variant(QStringLiteral("wwwfujiantwotwo"), true);
    row(QStringLiteral("nnnfujiantwoone"), "001001", 999, 999);   // not applied: not read
    row(QStringLiteral("wwwfujiantwotwo"), "001001", 1.25, 2);
    row(QStringLiteral("wwwfujiantwotwo"), "001001", 0.755, 3);
    row(QStringLiteral("wwwfujiantwotwo"), "002003001", 10, 20);
    row(QStringLiteral("wwwfujiantwotwo"), "002004", 500, 500);
    auto form = open({QStringLiteral("001"), QStringLiteral("002003")});
    ASSERT_EQ(form->FCur.ReportId, summary);
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    // One row per unit with rows, in code order, numbered; then the total row.
    EXPECT_EQ(shown(*form, 1, 4), QStringLiteral("1"));
    EXPECT_EQ(text(*form, 2, 4), QStringLiteral("第一处"));
    EXPECT_DOUBLE_EQ(number(*form, 3, 4), 2.01);
    EXPECT_DOUBLE_EQ(number(*form, 4, 4), 5);
    EXPECT_EQ(shown(*form, 1, 5), QStringLiteral("2"));
    EXPECT_EQ(text(*form, 2, 5), QStringLiteral("第三处一科"));
    EXPECT_DOUBLE_EQ(number(*form, 3, 5), 10);
    // 2.01 + 10 = 12.01 in row 6, directly below the two unit rows. RowCount stays 2, as the total
    // row is not counted.
    EXPECT_DOUBLE_EQ(number(*form, 3, 6), 12.01) << "the total row";
    EXPECT_EQ(form->FCur.RowCount, 2);
    EXPECT_EQ(text(*form, 3, 3), QStringLiteral("001 某部机关,002003 第三处"));
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

// The two rows of 001001 hold equal figures on purpose. Joining the variants in a way that drops
// equal rows would give 1 instead of 2. With the 4 of 001002 the total is 6.
TEST_F(SumAttachment, BothVariantsAreJoinedAndAUnitWithRowsInBothAddsThemAll)
{
    variant(QStringLiteral("nnnfujiantwoone"), true);
    variant(QStringLiteral("wwwfujiantwotwo"), true);
    row(QStringLiteral("nnnfujiantwoone"), "001001", 1, 1);
    row(QStringLiteral("wwwfujiantwotwo"), "001001", 1, 1);    // the same figures in the other variant
    row(QStringLiteral("wwwfujiantwotwo"), "001002", 4, 0);
    auto form = open({QStringLiteral("001")});
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_DOUBLE_EQ(number(*form, 3, 4), 2);
    EXPECT_DOUBLE_EQ(number(*form, 3, 5), 4);
    EXPECT_DOUBLE_EQ(number(*form, 3, 6), 6);
}

// The variant's table exists but is not applied, so there is nothing to read from. This differs
// from having no rows: a message appears and the sheet is neither loaded nor visible.
TEST_F(SumAttachment, NoAppliedVariantShowsTheMessageAndNoSheet)
{
    variant(QStringLiteral("nnnfujiantwoone"), false);
    auto form = open({QStringLiteral("001")});
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("对应汇总的明细表没有应用,请确认")});
    EXPECT_FALSE(form->FSheets.value(0).Loaded);
    EXPECT_FALSE(form->CllReportView->isVisible());
}

// The fixed form takes its rows from the two variants, first with both applied, then with one and
// at last with none. A refresh must look at IsApply again each time and not keep the earlier
// choice.
TEST_F(SumAttachment, TheFixedAttachmentReadsBothLocationsVariants)
{
    // Returns the new id at once, because the rows that follow refer to it: columns to the report,
    // fixed rows to the column and form cells to both.
    auto insert2 = [this](const QString &sql, const QVariantList &params) {
        exec(2, sql, params);
        return int(AppSvr->Conn(2).lastInsertId());
    };
    const int fixed = insert2(QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, "
                                             "BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, "
                                             "TotalShowCol, TableName, IsPack, IsApply) "
                                             "VALUES (?, 'fujianone', '附件一汇总', '0', 0, 0, 0, 2, 1, '0', 1, 4, 6, 8, 3, 0, "
                                             "'fujianone2026', 0, 1)"),
                              {CurYearId});
    const QString col = QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, Caption, IsFiexedCol, EditType, "
                                       "ColNum) VALUES (?, ?, ?, 20, ?, ?, 1, ?)");
    const int item = insert2(col, {fixed, QStringLiteral("Item"), 2, QStringLiteral("项目"), 1, 1});
    const int amt = insert2(col, {fixed, QStringLiteral("Amt"), 4, QStringLiteral("金额"), 0, 2});
    for (auto [text, rowNum] : {std::pair{"甲", 4}, std::pair{"乙", 5}}) {
        const int rowId = insert2(QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, ?, ?)"),
                                  {item, fixed, QString::fromUtf8(text), rowNum});
        insert2(QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, IsCanculate, CanculateType) "
                               "VALUES (?, ?, ?, 1, 0, 0)"),
                {fixed, amt, rowId});
    }
    // Both variant tables have the columns Item and Amt of the fixed form, so their rows can be
    // summed into its cells by RowNum.
    for (const char *caption : {"nnnfujianoneone", "wwwfujianonetwo"}) {
        addFinal(QLatin1String(caption), 0, 0, true);
        exec(2, QStringLiteral("CREATE TABLE %1 (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode VARCHAR(50), "
                               "OutFlag INTEGER, RecieveFlag INTEGER, RowNum INTEGER, Item VARCHAR(20), Amt DOUBLE)")
                        .arg(QLatin1String(caption) + QStringLiteral("2026")));
    }
    // Rows 4 and 5 are the two fixed rows, so the item text follows from the row number.
    auto put = [this](const char *caption, const char *code, int rowNum, double amount) {
        exec(2, QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Amt) VALUES (?, ?, 0, 0, ?, ?, ?)")
                    .arg(QLatin1String(caption) + QStringLiteral("2026")),
             {ids[QLatin1String(code)], QLatin1String(code), rowNum, rowNum == 4 ? QStringLiteral("甲") : QStringLiteral("乙"),
              amount});
    };
    // Row 4 gives 1.5 + 3 = 4.5 and row 5 gives 2 + 4 = 6. The 100 belongs to 002004, which is
    // below neither chosen unit.
    put("nnnfujianoneone", "001001", 4, 1.5);
    put("nnnfujianoneone", "001001", 5, 2);
    put("wwwfujianonetwo", "002003001", 4, 3);
    put("wwwfujianonetwo", "002003001", 5, 4);
    put("wwwfujianonetwo", "002004", 4, 100);

    auto form = open({QStringLiteral("001"), QStringLiteral("002003")});
    ASSERT_EQ(form->FCur.ReportId, fixed);
    ASSERT_TRUE(form->FSheets.value(0).Loaded) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(text(*form, 1, 4), QStringLiteral("甲"));
    EXPECT_DOUBLE_EQ(number(*form, 2, 4), 4.5);
    EXPECT_DOUBLE_EQ(number(*form, 2, 5), 6);

    // With this variant switched off its 3 drops out and row 4 falls back to 1.5.
    exec(2, QStringLiteral("UPDATE ReportM SET IsApply = 0 WHERE Caption = 'wwwfujianonetwo'"));
    form->tbRefreshClick();
    EXPECT_DOUBLE_EQ(number(*form, 2, 4), 1.5);
    exec(2, QStringLiteral("UPDATE ReportM SET IsApply = 0 WHERE Caption = 'nnnfujianoneone'"));
    form->tbRefreshClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("对应汇总的明细表没有应用,请确认")});
    EXPECT_FALSE(form->FSheets[0].Loaded);
}

// ---- The road through the main window, and a picture -------------------------------------------------

QTreeWidgetItem *findNode(QTreeWidgetItem *node, const QString &text)
{
    // Ends the search at an empty tree, where topLevelItem(0) gives null.
    if (!node)
        return nullptr;
    // The text need only contain the name. As a node is tested before its children, searching for
    // 第三处 finds that unit and not 第三处一科 below it.
    if (node->text(0).contains(text))
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *n = findNode(node->child(i), text))
            return n;
    return nullptr;
}

class SumRoad : public SumView
{
protected:
    // The picker factory and CurFunction are global and would reach into the next test. They are
    // reset before the base class takes its own setup down.
    void TearDown() override
    {
        SetUnitPickerFactory({});
        CurFunction = 0;
        SumView::TearDown();
    }
};

// Follows the user's path from the menu command through the unit picker to the finished sums. The
// figures are those of the direct test of the fixed form; new here are the choice in the tree and
// the hand-over of codes and names to the form.
TEST_F(SumRoad, TheSumCommandPicksSeveralUnitsAndShowsTheirSums)
{
    const int fixed = makeSumFixed();
    fillFixed();
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴支出汇总表' WHERE Id = ?"), {fixed});
    // Column widths, headings, lines and merged cells give the picture a realistic sheet; they do
    // not change the sums.
    for (auto [col, width] : {std::pair{1, 120}, std::pair{2, 60}, std::pair{3, 160}, std::pair{4, 100}})
        exec(1, QStringLiteral("INSERT INTO ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) VALUES (?, 2, ?, ?)"),
             {fixed, col, width});
    headTail(fixed, true, 1, 3, QStringLiteral("项目"));
    headTail(fixed, true, 2, 3, QStringLiteral("序号"));
    headTail(fixed, true, 3, 3, QStringLiteral("金额（万元）"));
    headTail(fixed, true, 4, 3, QStringLiteral("人数"));
    exec(1, QStringLiteral("UPDATE ReportHeadTail SET LineType = '0|1|2|3', LineSize = 2 WHERE ReportId = ? AND Row = 3"), {fixed});
    // Stretches the cells for the unit names and the contacts over columns 2 to 4, as they hold a
    // list with one entry per chosen unit.
    exec(1, QStringLiteral("UPDATE ReportHeadTail SET EndCol = 4 WHERE ReportId = ? AND Col = 2 AND Row IN (2, 7)"), {fixed});
    exec(1, QStringLiteral("UPDATE ReportHeadTail SET EndCol = 4, Align = 36, FontStyle = 2 WHERE ReportId = ? AND Row = 1"), {fixed});

    CurUserName = QStringLiteral("ADMIN");
    RegisterKnownFunctionForms();
    auto main = std::make_unique<TFrmMain>();
    main->resize(1280, 780);
    main->show();
    // The handler is set before the command is called, because the command waits in the modal
    // dialog until the handler has given its result.
    dialogs.answerModal([&](QDialog *d) {
        auto *picker = dynamic_cast<TFrmSelUnit *>(d);
        EXPECT_NE(picker, nullptr);
        // A lambda that returns a value cannot use ASSERT. Returning Rejected closes the dialog,
        // so a wrong one lets the test fail instead of hang.
        if (!picker)
            return int(QDialog::Rejected);
        picker->FormShow();
        // The two nodes lie in different branches. Each is made current and then passed to the
        // mouse handler, as a click would do, so that the second adds to the choice and does not
        // replace it.
        for (const char *name : {"某部机关", "第三处"}) {
            QTreeWidgetItem *node = findNode(picker->tvUnit->topLevelItem(0), QString::fromUtf8(name));
            EXPECT_NE(node, nullptr) << name;
            if (!node)
                return int(QDialog::Rejected);
            picker->tvUnit->setCurrentItem(node);
            picker->tvUnitMouseDown(node);
        }
        picker->bbOkClick();
        return picker->result();
    });
    main->MeuSumReportClick();

    EXPECT_EQ(CurFunction, 0);
    auto *sum = main->findChild<TfrmBuildReport *>();
    // The form is looked for as a child of the main window. If it is missing, the collected dialog
    // texts tell why.
    ASSERT_NE(sum, nullptr) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sum->windowTitle(), QStringLiteral("数据汇总"));
    EXPECT_EQ(sum->FSumMode, 1);
    EXPECT_EQ(sum->FUnitCode, QStringLiteral("001,002003"));
    // The edit box lists the names alone, while the head cell of the sheet has code and name.
    EXPECT_EQ(sum->edtUnit->text(), QStringLiteral("某部机关,第三处"));
    EXPECT_DOUBLE_EQ(sum->CllReport->GetCellNumber(3, 4, 0), 2.01);
    EXPECT_EQ(sum->CllReport->GetCellString(2, 2, 0), QStringLiteral("001 某部机关,002003 第三处"));
    EXPECT_FALSE(sum->tbEdit->isVisible());

    const QString dir = varnolt::test::screenshotDir();
    // The picture is taken only when a directory is given; a short wait before it lets the window
    // finish drawing.
    if (!dir.isEmpty()) {
        varnolt::test::settle(600);
        EXPECT_TRUE(main->grab().save(dir + QStringLiteral("/sum_fixed.png")));
    }
    // Destroys the window, then runs the deletions that deleteLater has queued, so that no form
    // outlives the test and meets the fixture after its TearDown.
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
