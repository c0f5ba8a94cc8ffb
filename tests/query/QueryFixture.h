/*
 * Prepares a small set of units and report data in the 2026 budget database for testing the query
 * model and the SQL made from it. A test calls chooseReport() first, which loads the column
 * descriptions, then chooseColumn() for each result column, and finally rowsOf() on the generated
 * statement. The query's state lives in globals, which is why they are cleared both before and
 * after each test.
 */
#pragma once
// The year 2026 with a small unit tree and two applied reports holding real rows:
//
//   001 一局 (level 1)           002 二局 (level 1)
//     001001 甲所 01 in BJ        002001 丙所 01 outside
//     001002 乙所 02 outside
//
// Fixed-row report FixQ (rows 4 工资, 5 补贴, 6 合计; columns 1 Item fixed, 2 Amt, 3 Num) and list
// report ListQ (columns 1 PName text, 2 IdNo text checked once, 3 Pay decimal, 4 Married yes/no).
#include "entry/EntryFixture.h"
#include "query/UntQueryModel.h"
#include "query/UntQuerySql.h"

#include <ostream>

// Global because QString is; googletest then prints strings in quotes when a comparison fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace varnolt::test {

// Adds the data to what EntryFixture provides. Tests compare query results with the literal
// figures entered in SetUp(), so changing one of them changes expected results elsewhere.
class QueryFixture : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // Two levels of three digits each, matching codes such as 001 and 001001.
        UnitCodeRule = QStringLiteral("33");
        ClearQueryModel();
        SortPairs.clear();
        // The final false marks 一局 as a unit with others below it; it and 二局 get no data rows.
        u1 = addUnit(QStringLiteral("001"), QStringLiteral("一局"), QStringLiteral("01"), true, false);
        u11 = addUnit(QStringLiteral("001001"), QStringLiteral("甲所"), QStringLiteral("01"), true);
        u12 = addUnit(QStringLiteral("001002"), QStringLiteral("乙所"), QStringLiteral("02"), false);
        u2 = addUnit(QStringLiteral("002"), QStringLiteral("二局"), QStringLiteral("01"), false, false);
        u21 = addUnit(QStringLiteral("002001"), QStringLiteral("丙所"), QStringLiteral("01"), false);
        // Fills in the type name from the code for all units at once, so that a query can filter
        // or group by either.
        exec(0, QStringLiteral("UPDATE Unit SET UnitTypeName = CASE UnitTypeCode WHEN '01' THEN '行政单位' ELSE '事业单位' END"));

        fixId = addReport(QStringLiteral("FixQ"), 0, 0, 4, 7, 9, 4);
        const int item = addCol(fixId, {QStringLiteral("Item"), 2, 1, true, 0, false, false, QStringLiteral("项目")});
        const int amt = addCol(fixId, {QStringLiteral("Amt"), 4, 2, false, 1, false, false, QStringLiteral("金额")});
        const int num = addCol(fixId, {QStringLiteral("Num"), 1, 3, false, 1, false, false, QStringLiteral("人数")});
        for (const auto &[text, row] : {std::pair{QStringLiteral("工资"), 4}, {QStringLiteral("补贴"), 5}, {QStringLiteral("合计"), 6}}) {
            const int rowId = addFixedRow(fixId, item, text, row);
            // Only units in Beijing report the allowance.
            if (row == 5)
                addForm(fixId, amt, rowId, 2, 0, QStringLiteral("(IsAtBJ=True)"), QStringLiteral("不适用"));
            else
                addForm(fixId, amt, rowId, 1, 0);
            // The head count carries no condition in any of the three rows, unlike the allowance
            // amount.
            addForm(fixId, num, rowId, 1, 0);
        }
        headTail(fixId, true, 1, 1, QStringLiteral("固定表"), QString(), true);
        headTail(fixId, true, 1, 2, QStringLiteral("单位："));
        headTail(fixId, true, 2, 2, QString(), QStringLiteral("Name"));
        applyTable(fixId);
        // Amt of rows 4 and 5, Num of row 4, per unit.
        const struct { int unit; QString code; double wage, allowance; int heads; } fixed[] = {
            {u11, QStringLiteral("001001"), 100.5, 10, 3},
            {u12, QStringLiteral("001002"), 200.25, 20, 4},
            {u21, QStringLiteral("002001"), 400, 40, 5},
        };
        // The total row is stored, not worked out by a query: 甲所 gets 100.5 + 10 = 110.5 with 3
        // heads. 乙所 and 丙所 have an allowance stored in row 5 although they lie outside Beijing and
        // do not meet the cell's condition.
        for (const auto &f : fixed) {
            fixRow(f.unit, f.code, 4, f.wage, f.heads);
            fixRow(f.unit, f.code, 5, f.allowance, 0);
            fixRow(f.unit, f.code, 6, f.wage + f.allowance, f.heads);
        }

        listId = addReport(QStringLiteral("ListQ"), 1, 0, 4, 5, 7, 5, 1, 1);
        addCol(listId, {QStringLiteral("PName"), 2, 1, false, 1, false, false, QStringLiteral("姓名")});
        const int idNo = addCol(listId, {QStringLiteral("IdNo"), 2, 2, false, 1, false, false, QStringLiteral("身份证号")});
        // Set by a separate update, which is why the Id of this column is kept.
        exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {idNo});
        addCol(listId, {QStringLiteral("Pay"), 4, 3, false, 1, false, true, QStringLiteral("工资")});
        addCol(listId, {QStringLiteral("Married"), 6, 4, false, 1, false, false, QStringLiteral("已婚")});
        headTail(listId, true, 1, 1, QStringLiteral("名单"), QString(), true);
        headTail(listId, true, 2, 2, QString(), QStringLiteral("Name"));
        applyTable(listId);
        // 张 begins three names spread over two units, and every pay is different, so filters and
        // sort orders give one clear result. Pay adds up to 240 for 甲所, 60 for 乙所 and 90 for 丙所.
        // The last name contains quotes and SQL words: pasted unescaped into a statement it would
        // change the condition, whereas as a bound value it matches its own row.
        const struct { int unit; QString code, name, id; double pay; bool married; } people[] = {
            {u11, QStringLiteral("001001"), QStringLiteral("张一"), QStringLiteral("110101"), 50, true},
            {u11, QStringLiteral("001001"), QStringLiteral("李二"), QStringLiteral("110102"), 70, false},
            {u11, QStringLiteral("001001"), QStringLiteral("张三"), QStringLiteral("110103"), 90, true},
            {u11, QStringLiteral("001001"), QStringLiteral("王四"), QStringLiteral("110104"), 30, false},
            {u12, QStringLiteral("001002"), QStringLiteral("张五"), QStringLiteral("120105"), 60, true},
            {u21, QStringLiteral("002001"), QStringLiteral("赵六"), QStringLiteral("130106"), 80, false},
            {u21, QStringLiteral("002001"), QStringLiteral("x' OR '1'='1"), QStringLiteral("130107"), 10, false},
        };
        // Numbers the rows 1 to 7 across all units without starting again, so 张五 of 乙所 has row 5.
        int n = 0;
        for (const auto &p : people)
            exec(1, QStringLiteral("INSERT INTO ListQ (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, PName, IdNo, Pay, Married) "
                                   "VALUES (?, ?, 0, 0, ?, ?, ?, ?, ?)"),
                 {p.unit, p.code, ++n, p.name, p.id, p.pay, p.married ? 1 : 0});
    }
    void TearDown() override
    {
        // Clears the globals before the base class takes down the databases.
        ClearQueryModel();
        SortPairs.clear();
        UnitCodeRule.clear();
        EntryFixture::TearDown();
    }

    // Writes one unit's row into the budget database. The row should be 4, 5 or 6, as any number
    // other than 4 or 5 gets the text 合计.
    void fixRow(int unit, const QString &code, int row, double amt, int num)
    {
        const QString item = row == 4 ? QStringLiteral("工资") : row == 5 ? QStringLiteral("补贴") : QStringLiteral("合计");
        exec(1, QStringLiteral("INSERT INTO FixQ (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Amt, Num) "
                               "VALUES (?, ?, 0, 0, ?, ?, ?, ?)"),
             {unit, code, row, item, amt, num});
    }

    // The query header as choosing the report in the guide sets it.
    void chooseReport(int reportId)
    {
        // Any id other than listId is treated as the fixed-row report. Columns chosen earlier are
        // not cleared here.
        QueryReportId = QString::number(reportId);
        QueryRepType = reportId == listId ? QStringLiteral("1") : QStringLiteral("0");
        QueryTableName = reportId == listId ? QStringLiteral("ListQ") : QStringLiteral("FixQ");
        // The same number as the connection into which SetUp() wrote the reports; rowsOf() uses it
        // to pick the database.
        QueryBudgetType = 1;
        ASSERT_TRUE(ReadReportColumnDescs(QueryReportId, ReportColumnDescs));
    }
    // A chosen result column as the guide's ticks give it (row: the fixed row's text).
    void chooseColumn(const QString &colNum, const QString &row, const QString &title)
    {
        // Searches the descriptions loaded by chooseReport(), so that call has to come first.
        // Number 2 of FixQ is stored as "2 金额".
        for (const TColDesc &d : ReportColumnDescs)
            if (d.ColNum == colNum) {
                QueryColumns.append({d.ColNum + QLatin1Char(' ') + d.Caption, row, title});
                // Both lists grow together, so an entry and its description share the same index.
                QueryColumnDescs.append(d);
                return;
            }
        // Reached when the report has no such column. The test is marked as failed but goes on,
        // with both lists unchanged.
        ADD_FAILURE() << "no column " << colNum.toStdString();
    }

    // All rows of a statement on the query's connection, as text per row ("|"-joined fields).
    QStringList rowsOf(const TSqlText &s)
    {
        varnolt::db::ResultSet r;
        // On failure the database's message and the full statement are printed. The check is
        // non-fatal, since the method has to return a list.
        EXPECT_TRUE(AppSvr->Conn(QueryBudgetType).query(s.sql, r, s.params))
            << AppSvr->Conn(QueryBudgetType).lastError().toStdString() << "\n" << s.sql.toStdString();
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList f;
            for (int c = 0; c < r.columnCount(); ++c)
                f << varnolt::db::textOf(r.value(i, c));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }

    // Unit ids named after the tree: u1 is 001, u11 is 001001 and u21 is 002001.
    int u1 = 0, u11 = 0, u12 = 0, u2 = 0, u21 = 0;
    int fixId = 0, listId = 0;
};

} // namespace varnolt::test
