// Recalculation of the cells that other reports take from a report written for a unit.
#include "EntryFixture.h"

#include "entry/UntFormulaEngine.h"
#include "entry/UntRecalc.h"

namespace {

using varnolt::test::EntryFixture;
using varnolt::test::TemplateCol;

// A list in yuan (ListA: Name, Amount) and a fixed form in ten thousand yuan (FixA: Item, Val) with
// five rows 5..9 whose cells chain:
//   row 5  sum of ListA.Amount over every row           (across, EditType 4)
//   row 6  row 5                                        (in-report, EditType 4)
//   row 7  row 6 + row 5                                (in-report, EditType 5, holds for type 01)
//   row 8  sum of ListA.Amount, a check formula         (across, EditType 3), walked last
//   row 9  typed (EditType 1)
class Recalc : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        unit = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"));
        list = addReport(QStringLiteral("ListA"), 1, 0, 5, 6, 8, 3, 1, 1);
        addCol(list, {QStringLiteral("Name"), 2, 1});
        amount = addCol(list, {QStringLiteral("Amount"), 4, 2});
        applyTable(list);

        fixed = addReport(QStringLiteral("FixA"), 0, 2, 5, 10, 12, 3);
        const int item = addCol(fixed, {QStringLiteral("Item"), 2, 1, true, 0});
        val = addCol(fixed, {QStringLiteral("Val"), 4, 2});
        for (int r = 5; r <= 9; ++r)
            rows << addFixedRow(fixed, item, QStringLiteral("项目%1").arg(r), r);
        const int f5 = addForm(fixed, val, rows[0], 4, 2);
        addTerm(f5, fixed, 1, list, amount, -1, QString(), QStringLiteral("sum"));
        const int f6 = addForm(fixed, val, rows[1], 4, 1);
        addTerm(f6, fixed, 1, 0, val, rows[0], QString());
        const int f7 = addForm(fixed, val, rows[2], 5, 1, QStringLiteral("(UnitTypeCode=01)"));
        addTerm(f7, fixed, 1, 0, val, rows[1], QStringLiteral("+"));
        addTerm(f7, fixed, 2, 0, val, rows[0], QString());
        const int f8 = addForm(fixed, val, rows[3], 3, 2);
        addTerm(f8, fixed, 1, list, amount, -1, QString(), QStringLiteral("sum"));
        applyTable(fixed);

        for (int r = 5; r <= 9; ++r)
            exec(1, QStringLiteral("INSERT INTO FixA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Val) "
                                   "VALUES (?, '001001', 0, 0, ?, '', 7)"),
                 {unit, r});
        // 12345 + 10 yuan = 1.2355 ten thousand yuan: half up on the decimal digits gives 1.24
        // (the binary double 1.2355 lies below it).
        for (double a : {12345.0, 10.0})
            exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Name, Amount) "
                                   "VALUES (?, '001001', 0, 0, 0, 'x', ?)"),
                 {unit, a});
    }

    double fixedValue(int rowNum)
    {
        return value(1, QStringLiteral("SELECT Val FROM FixA WHERE UnitId = ? AND RowNum = ?"), {unit, rowNum}).toDouble();
    }
    bool recalc(QString *error = nullptr)
    {
        TAdoQuery q(1);
        return RecalcQuotingReports(unit, list, 0, 1, q, QStringLiteral("ListA"), error);
    }

    int unit = 0, list = 0, fixed = 0, amount = 0, val = 0;
    QList<int> rows;
};

TEST_F(Recalc, AYuanListSumReachesATenThousandYuanFormAndItsInReportChain)
{
    QString error;
    ASSERT_TRUE(recalc(&error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(fixedValue(5), 1.24);
    // Propagated although the last formula walked for the table is a check formula.
    EXPECT_DOUBLE_EQ(fixedValue(6), 1.24);
    EXPECT_DOUBLE_EQ(fixedValue(7), 2.48);
    EXPECT_DOUBLE_EQ(fixedValue(8), 7) << "a check formula is never written";
    EXPECT_DOUBLE_EQ(fixedValue(9), 7);
    // The check computes what the recalculation wrote.
    varnolt::db::ResultSet form;
    ASSERT_TRUE(year().query(QStringLiteral("SELECT Id FROM ReportForm WHERE ReportId = ? AND RowId = ?"), form,
                             {fixed, rows[0]}));
    EXPECT_DOUBLE_EQ(CalcFormulaValue(form.value(0, 0).toInt(), fixed, unit, 1, 2), fixedValue(5));
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(Recalc, AConditionThatFailsKeepsTheStoredValue)
{
    exec(0, QStringLiteral("UPDATE Unit SET UnitTypeCode = '02' WHERE Id = ?"), {unit});
    ASSERT_TRUE(recalc());
    EXPECT_DOUBLE_EQ(fixedValue(6), 1.24);
    EXPECT_DOUBLE_EQ(fixedValue(7), 7);
}

TEST_F(Recalc, AQuotingTemplateThatIsNotAppliedIsSkipped)
{
    const int other = addReport(QStringLiteral("FixB"), 0, 0, 5, 6, 8, 3);
    const int item = addCol(other, {QStringLiteral("Item"), 2, 1, true, 0});
    const int v = addCol(other, {QStringLiteral("Val"), 4, 2});
    const int row = addFixedRow(other, item, QStringLiteral("合计"), 5);
    // Without its table the write would fail: the term must be skipped.
    addTerm(addForm(other, v, row, 4, 2), other, 1, list, amount, -1, QString(), QStringLiteral("sum"));
    QString error;
    ASSERT_TRUE(recalc(&error)) << error.toStdString();
    EXPECT_DOUBLE_EQ(fixedValue(5), 1.24);
    EXPECT_FALSE(year().tableExists(QStringLiteral("FixB")));
}

TEST_F(Recalc, AReportThatNothingQuotesWritesNothing)
{
    TAdoQuery q(1);
    ASSERT_TRUE(RecalcQuotingReports(unit, fixed, 2, 1, q, QStringLiteral("FixA")));
    for (int r = 5; r <= 9; ++r)
        EXPECT_DOUBLE_EQ(fixedValue(r), 7);
}

TEST_F(Recalc, InReportFormulasInACycleEndWithAnError)
{
    // row 9 := row 6 + row 9: reached from row 6, it feeds itself.
    const int f9 = addForm(fixed, val, rows[4], 4, 1);
    addTerm(f9, fixed, 1, 0, val, rows[1], QStringLiteral("+"));
    addTerm(f9, fixed, 2, 0, val, rows[4], QString());
    QString error;
    EXPECT_FALSE(recalc(&error));
    EXPECT_EQ(error, QStringLiteral("计算公式存在循环引用！"));
}

TEST_F(Recalc, WritesStayInsideTheCallersTransaction)
{
    ASSERT_TRUE(AppSvr->BeginTransaction(1));
    ASSERT_TRUE(recalc());
    EXPECT_DOUBLE_EQ(fixedValue(5), 1.24);
    AppSvr->EndTransaction(false, 1);
    EXPECT_DOUBLE_EQ(fixedValue(5), 7);
    EXPECT_DOUBLE_EQ(fixedValue(7), 7);
}

} // namespace
