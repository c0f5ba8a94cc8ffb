// Stored queries: what saving writes, what a run and the guide read back, replacing and deleting.
#include "QueryFixture.h"

#include <QComboBox>

namespace varnolt::test {
namespace {

// Saves queries defined as the guide would define them and checks both the raw table rows and what
// the loading functions return. listDefinition supplies a rich list query; relRows and conRows use
// tableRows to turn the stored column and condition rows into text lines. Reading is tested on two
// paths: the run fills the shared model with fields and operators, while the guide gets back the
// captions a user sees. SaveStoredQuery combines the definition with the columns chosen in the
// shared model, so report and columns have to be chosen before a save.
class QueryStore : public QueryFixture
{
protected:
    // A list query grouped by 是否在京 with the columns 姓名 and 工资, sorted by 工资 descending, and
    // three conditions; the values are typed with quotes and a percent sign.
    TGuideDefinition listDefinition()
    {
        // Besides returning a definition, this method changes the shared query model. A later
        // ClearQueryModel drops the chosen columns, and the definition alone no longer describes
        // the query.
        chooseReport(listId);
        chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
        chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("月工资"));
        TGuideDefinition def;
        // The surrounding blanks are deliberate: the name has to be stored without them, unlike
        // the condition value below, whose leading blank must survive.
        def.Name = QStringLiteral("  在京工资  ");
        def.RemarkLines = {QStringLiteral("第一行"), QStringLiteral("第二行")};
        def.ChooseColumns = true;
        def.TopTicked = true;
        def.TopValue = 2;
        def.GroupText = CondAtBJ;
        def.Descending = true;
        def.SortText = QStringLiteral("月工资");
        def.GuideStartRow = 4;
        // The empty fourth row ends the list, so the unit type condition behind it must not be
        // stored.
        def.Conditions = {
            {CondAtBJ, QString(), QStringLiteral("等于"), QStringLiteral("京内"), QStringLiteral("并且")},
            {QStringLiteral("1 姓名"), QString(), QStringLiteral("类似于"), QStringLiteral(" 张'%"), QStringLiteral("或者")},
            {QStringLiteral("4 已婚"), QString(), QStringLiteral("等于"), QStringLiteral("是"), QString()},
            {},
            {CondUnitType, QString(), QStringLiteral("等于"), QStringLiteral("行政单位"), QString()},
        };
        return def;
    }

    // Returns one line per row with the cells joined by "|". searchId is bound to the statement's
    // placeholder, so sql needs exactly one question mark.
    QStringList tableRows(const QString &sql, int searchId)
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(0).query(sql, r, {searchId})) << sql.toStdString();
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList f;
            for (int c = 0; c < r.columnCount(); ++c)
                f << varnolt::db::textOf(r.value(i, c));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }
    QStringList relRows(int id)
    {
        // The ordering is needed because callers compare the lines by position. The ninth cell
        // follows the definition's direction: 2 for descending, 1 otherwise, also on columns that
        // are not sorted by.
        return tableRows(QStringLiteral("select SeqNum, ColField, ColName, RowNum, ShowStr, IfGroup, GroupLevel, IfSort, SortType "
                                        "from SelCon_rel where SearchId=? order by SeqNum"),
                         id);
    }
    QStringList conRows(int id)
    {
        // The cells after the row number are the operator, the value and the connective as stored,
        // not the captions from the grid.
        return tableRows(QStringLiteral("select SeqNum, ColField, ColName, RowNum, Relation, ConditionValue, ConnectRelation "
                                        "from SelCon_Con where SearchId=? order by SeqNum"),
                         id);
    }
};

TEST_F(QueryStore, SavingWritesHeaderGroupColumnsAndConditionsAsTyped)
{
    const TGuideDefinition def = listDefinition();
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("保存成功！")});
    // Name and remark are changed on the way in: the outer blanks of the name go, and the two
    // remark lines are joined with nothing between them.
    EXPECT_EQ(tableRows(QStringLiteral("select CurYear, SearchName, Remark, ReportId, TableName, RepType, BudgetType, "
                                       "IfSpecifyResultCol, TopNum from SelCondition where Id=?"),
                        id),
              QStringList{QStringLiteral("2026|在京工资|第一行第二行|%1|ListQ|1|1|1|2").arg(listId)});
    // The group takes the first row although it was never chosen as a column, and pushes the
    // chosen ones to 2 and 3. IfSort is 1 for the group and for 月工资, the sort title. ColName keeps
    // the report's own caption, 3 工资, beside the title typed by the user.
    EXPECT_EQ(relRows(id), (QStringList{
                               QStringLiteral("1|IsAtBJ|是否在京|-1|是否在京|1|0|1|2"),
                               QStringLiteral("2|PName|1 姓名|-1|姓名|0|0|0|2"),
                               QStringLiteral("3|Pay|3 工资|-1|月工资|0|0|1|2"),
                           }));
    // Conditions stop at the first empty grid row; the value of a text column is kept untrimmed.
    EXPECT_EQ(conRows(id), (QStringList{
                               QStringLiteral("1|IsAtBJ|是否在京|-1|=|True|AND"),
                               QStringLiteral("2|PName|1 姓名|-1|LIKE| 张'%|OR"),
                               QStringLiteral("3|Married|4 已婚|-1|=|True|"),
                           }));
}

TEST_F(QueryStore, RoundTripThroughTheListTheRunAndTheGuide)
{
    const TGuideDefinition def = listDefinition();
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));

    QList<TcbSelCon> items;
    QComboBox combo;
    ASSERT_TRUE(LoadStoredQueryList(&combo, items, true));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("在京工资"));
    const TcbSelCon &it = items.at(0);
    EXPECT_EQ(it.Id, QString::number(id));
    EXPECT_EQ(it.ReportCaption, QStringLiteral("ListQ ListQ表"));
    EXPECT_EQ(it.Remark, QStringLiteral("第一行第二行"));
    EXPECT_EQ(it.RepType, QStringLiteral("1"));
    EXPECT_EQ(it.BudgetType, 1);
    EXPECT_EQ(it.IfSpecifyResultCol, 1);
    EXPECT_EQ(it.TopNum, 2);
    EXPECT_EQ(it.StartRow, 4);
    EXPECT_EQ(it.Decimals, 2);

    // What a run reads: the group row becomes entry 0 with a descriptor of its own.
    ClearQueryModel();
    // ReadStoredColumns receives nothing but the query id, so the report it belongs to is put into
    // the cleared model first.
    QueryReportId = it.ReportId;
    ASSERT_TRUE(ReadStoredColumns(id));
    ASSERT_EQ(QueryColumnDescs.size(), 3);
    EXPECT_EQ(QueryColumnDescs.at(0), (TColDesc{"0", "IsAtBJ", "2", "是否在京", "0", "False"}));
    EXPECT_EQ(QueryColumnDescs.at(2).FName, QStringLiteral("Pay"));
    EXPECT_EQ(QueryColumns.at(2).ColText, QStringLiteral("3 工资"));
    EXPECT_EQ(QueryColumns.at(2).Title, QStringLiteral("月工资"));
    ASSERT_TRUE(ReadStoredConditions(id));
    ASSERT_EQ(QueryConditions.size(), 3);
    // Row -1 was stored for all three conditions, but the one on IsAtBJ, the group's column, comes
    // back with row 0. The last two values are type and row.
    EXPECT_EQ(QueryConditions.at(0), (TQueryCondition{"IsAtBJ", "=", "True", "AND", "2", "0"}));
    EXPECT_EQ(QueryConditions.at(1), (TQueryCondition{"PName", "LIKE", " 张'%", "OR", "2", "-1"}));
    EXPECT_EQ(QueryConditions.at(2), (TQueryCondition{"Married", "=", "True", "", "6", "-1"}));

    // What the guide shows again.
    chooseReport(listId);
    QList<TConditionGridRow> rows;
    // The start row passed here has to be the one used when saving, since stored sheet rows are
    // turned back into row captions with it.
    ASSERT_TRUE(LoadStoredConditions(id, 4, true, rows));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).Column, CondAtBJ);
    // The stored True is shown by the column it belongs to: 京内 here, 是 for 已婚 in the third row.
    EXPECT_EQ(rows.at(0).Value, QStringLiteral("京内"));
    EXPECT_EQ(rows.at(0).Relation, QStringLiteral("等于"));
    EXPECT_EQ(rows.at(0).Connective, QStringLiteral("并且"));
    EXPECT_EQ(rows.at(1).Value, QStringLiteral(" 张'%"));
    EXPECT_EQ(rows.at(1).Relation, QStringLiteral("类似于"));
    EXPECT_EQ(rows.at(2).Value, QStringLiteral("是"));
    TStoredGroupSort gs;
    ASSERT_TRUE(LoadStoredGroupSort(id, gs));
    EXPECT_EQ(gs.TopNum, 2);
    EXPECT_EQ(gs.GroupText, CondAtBJ);
    EXPECT_TRUE(gs.Descending);
    // Follows the stored IfSort flag, which is 1 for 月工资 and 0 for 姓名.
    EXPECT_TRUE(gs.SortTitles.contains(QStringLiteral("月工资")));
    EXPECT_FALSE(gs.SortTitles.contains(QStringLiteral("姓名")));
    QList<TStoredColumn> cols;
    ASSERT_TRUE(LoadStoredColumns(id, 4, {}, cols));
    ASSERT_EQ(cols.size(), 2);  // the group row names no column of the report
    EXPECT_EQ(cols.at(1).FName, QStringLiteral("Pay"));
    // A list column has no sheet row; it was stored as -1 and is handed to the guide as 0.
    EXPECT_EQ(cols.at(1).Column.Row, QStringLiteral("0"));
    EXPECT_EQ(cols.at(1).Column.Title, QStringLiteral("月工资"));
}

TEST_F(QueryStore, FixedRowCellsAndConditionsStoreTheirSheetRows)
{
    chooseReport(fixId);
    chooseColumn(QStringLiteral("2"), QStringLiteral("2 补贴"), QStringLiteral("金额-补贴"));
    TGuideDefinition def;
    def.Name = QStringLiteral("按级");
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("预算单位-一级");
    def.GuideStartRow = 4;
    // The first condition names a cell, so it needs column and row. The unit code applies to the
    // whole unit and has no row.
    def.Conditions = {{QStringLiteral("3 人数"), QStringLiteral("1 工资"), QStringLiteral("不小于"), QStringLiteral("4"), {}},
                      {CondUnitCode, QString(), QStringLiteral("类似于"), QStringLiteral("001"), {}}};
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    // The sheet row is the start row plus the row number less one: 2 补贴 gives 4 + 2 - 1 = 5. The
    // group has no sheet row and gets -1; its GroupLevel of 1 stands for 一级.
    EXPECT_EQ(relRows(id), (QStringList{QStringLiteral("1|UnitCode|预算单位-一级|-1|预算单位-一级|1|1|1|1"),
                                        QStringLiteral("2|Amt|2 金额|5|金额-补贴|0|0|0|1")}));
    // 1 工资 is sheet row 4 + 1 - 1 = 4, and the condition without a row is stored with -1.
    EXPECT_EQ(conRows(id), (QStringList{QStringLiteral("1|Num|3 人数|4|>=|4|"),
                                        QStringLiteral("2|UnitCode|单位编码|-1|LIKE|001|")}));
    QList<TConditionGridRow> rows;
    ASSERT_TRUE(LoadStoredConditions(id, 4, true, rows));
    ASSERT_EQ(rows.size(), 2);
    // The way back: sheet row 4 with start row 4 is the first row again, and -1 becomes an empty
    // caption.
    EXPECT_EQ(rows.at(0).Row, QStringLiteral("1 工资"));
    EXPECT_EQ(rows.at(1).Row, QString());
}

TEST_F(QueryStore, SavingAKnownNameInOtherCaseRewritesThatQuery)
{
    int id = 0;
    // The argument is evaluated before the save begins, so report and columns are in the model by
    // then.
    ASSERT_TRUE(SaveStoredQuery(listDefinition(), {}, id));
    QList<TcbSelCon> items;
    // This list is how the next save learns of the existing name and id. It has to be read again
    // after a new query is stored.
    ASSERT_TRUE(ReadStoredQueryList(items, false));

    // Without 筛选 nothing of the columns is kept, and the top-N value set before is dropped.
    ClearQueryModel();
    chooseReport(fixId);
    TGuideDefinition def;
    // Matches the stored name because the first save dropped the blanks around it.
    def.Name = QStringLiteral("在京工资");
    def.ChooseColumns = false;
    def.TopTicked = true;
    def.TopValue = 9;
    def.GuideStartRow = 4;
    int again = 0;
    ASSERT_TRUE(SaveStoredQuery(def, items, again));
    EXPECT_EQ(again, id);
    EXPECT_EQ(value(0, QStringLiteral("select count(*) from SelCondition")).toInt(), 1);
    // Report, table and type now come from the fixed-row report. TopNum is 0 although 9 was
    // ticked, because ChooseColumns is false.
    EXPECT_EQ(tableRows(QStringLiteral("select SearchName, ReportId, TableName, RepType, IfSpecifyResultCol, TopNum "
                                       "from SelCondition where Id=?"),
                        id),
              QStringList{QStringLiteral("在京工资|%1|FixQ|0|0|0").arg(fixId)});
    // The first save left three rows in each table, so empty results prove that rewriting removes
    // the old rows as well.
    EXPECT_TRUE(relRows(id).isEmpty());
    EXPECT_TRUE(conRows(id).isEmpty());

    // A name in another letter case names the same query.
    ASSERT_TRUE(ReadStoredQueryList(items, false));
    def.Name = QStringLiteral("Abc");
    int other = 0;
    ASSERT_TRUE(SaveStoredQuery(def, items, other));
    ASSERT_TRUE(ReadStoredQueryList(items, false));
    def.Name = QStringLiteral("aBC");
    int same = 0;
    ASSERT_TRUE(SaveStoredQuery(def, items, same));
    EXPECT_EQ(same, other);
    // Two queries remain, 在京工资 and the one saved as Abc and again as aBC. A comparison by exact
    // case would have made three.
    EXPECT_EQ(value(0, QStringLiteral("select count(*) from SelCondition")).toInt(), 2);
}

TEST_F(QueryStore, AListGroupedByItsOnlyIdCardColumnStoresTheGroupRowAlone)
{
    chooseReport(listId);
    chooseColumn(QStringLiteral("2"), QString(), QStringLiteral("身份证号"));
    TGuideDefinition def;
    def.Name = QStringLiteral("身份证");
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("身份证号");
    def.IdCardTitle = QStringLiteral("身份证号");
    def.IdCardColNum = QStringLiteral("2");
    def.IdCardFName = QStringLiteral("IdNo");
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    // The ID-card column is the group and is not repeated as a chosen column, so nothing follows
    // row 1. Without Descending its direction is 1.
    EXPECT_EQ(relRows(id), QStringList{QStringLiteral("1|IdNo|身份证号|-1|身份证号|1|0|1|1")});
}

TEST_F(QueryStore, AFailedSaveLeavesNothingAndSaysSo)
{
    chooseReport(listId);
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    TGuideDefinition def;
    def.Name = QStringLiteral("坏");
    def.ChooseColumns = true;
    def.GroupText = CondAtBJ;
    // The condition names a column the report does not have: the last statement of the unit fails.
    def.Conditions = {{QStringLiteral("9 无此列"), QString(), QStringLiteral("等于"), QStringLiteral("1"), {}}};
    int id = 0;
    bool reloaded = false;
    // The callback reloads the list after a save, so it must not run when the save fails.
    EXPECT_FALSE(SaveStoredQuery(def, {}, id, [&] { reloaded = true; }));
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r保存失败！")});
    // Both counts are 0 because the save is one transaction: when the condition fails, the header
    // and the column rows go too.
    EXPECT_EQ(value(0, QStringLiteral("select count(*) from SelCondition")).toInt(), 0);
    EXPECT_EQ(value(0, QStringLiteral("select count(*) from SelCon_rel")).toInt(), 0);
}

TEST_F(QueryStore, DeletingRemovesTheHeaderAndAllRows)
{
    int id = 0;
    ASSERT_TRUE(SaveStoredQuery(listDefinition(), {}, id));
    // Drops the message of the save, so that the list below holds the message of the deletion
    // alone.
    dialogs.clear();
    ASSERT_TRUE(DeleteStoredQuery(id));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("删除成功！")});
    for (const char *t : {"SelCondition", "SelCon_rel", "SelCon_Con"})
        EXPECT_EQ(value(0, QStringLiteral("select count(*) from ") + QLatin1String(t)).toInt(), 0) << t;
}

TEST_F(QueryStore, TheListHoldsTheLoginYearOnlyAndBlanksAGoneReport)
{
    // Inserted directly to get rows with chosen faults: the first has a valid report but last
    // year's date, the second a report id that does not exist.
    exec(0, QStringLiteral("insert into SelCondition (CurYear, SearchName, ReportId, BudgetType) values "
                           "(2025, '去年', ?, 1), (2026, '已删', 9999, 1), (2026, '决算', 1, 2)"),
         {fixId});
    QList<TcbSelCon> items;
    ASSERT_TRUE(ReadStoredQueryList(items, false));
    // Only the year excludes a row. The query of the missing report stays listed with a single
    // blank as caption, and so does the one with budget type 2.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).SearchName, QStringLiteral("已删"));
    EXPECT_EQ(items.at(0).ReportCaption, QStringLiteral(" "));
    EXPECT_EQ(items.at(1).SearchName, QStringLiteral("决算"));
}

} // namespace
} // namespace varnolt::test
