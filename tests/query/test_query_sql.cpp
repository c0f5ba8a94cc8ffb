// Statement assembly, run over the fixture's rows: the results are checked, not the SQL text.
#include "QueryFixture.h"

#include "core/UntSession.h"
#include "core/UntTree.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace varnolt::test {
namespace {

// Builds conditions, report results and unit trees from the fixture's reports and compares the
// rows, codes or nodes that come back. Condition tests fill the shared QueryConditions and go
// through matchingCodes or the tree builders. Result tests choose columns in the shared query
// model, pass the other settings in a TGuideDefinition and run GuideResultSql, or save the query
// and run StoredResultSql. The model is global, so a second result build within a test starts with
// ClearQueryModel and chooses its report and columns again. The expected sums and orders rest on
// the fixture's few rows, so changing those rows moves the numbers here.
class QuerySql : public QueryFixture
{
protected:
    // The parameters follow the field order of TQueryCondition, because the braces fill it by
    // position. conn joins this condition to the one after it. The default type serves the text
    // columns and IsAtBJ; numeric comparisons on Pay pass "4" and Married passes "6".
    TQueryCondition cond(const QString &field, const QString &op, const QString &value, const QString &conn = {},
                         const QString &type = QStringLiteral("2"), const QString &row = QStringLiteral("-1"))
    {
        return {field, op, value, conn, type, row};
    }
    // Names of the units whose rows meet QueryConditions (list report).
    QStringList matchingCodes(int reportId)
    {
        TMatchingUnits m;
        // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(GetMatchingUnitCodes(QString::number(reportId), reportId == listId ? "1" : "0",
                                         reportId == listId ? "ListQ" : "FixQ", m));
        return m.Codes;
    }
    // The guide's run of a fixed-row definition grouped by `group`, cells Amt@工资 and Amt@补贴.
    QStringList fixedRun(const QString &group, const QList<TConditionGridRow> &conditions = {}, int top = 0,
                         const QString &sort = {}, bool desc = false)
    {
        // Lets one test call this repeatedly: chooseColumn adds to the shared model, where the two
        // cells of an earlier call would otherwise remain.
        ClearQueryModel();
        chooseReport(fixId);
        chooseColumn(QStringLiteral("2"), QStringLiteral("1 工资"), QStringLiteral("工资额"));
        chooseColumn(QStringLiteral("2"), QStringLiteral("2 补贴"), QStringLiteral("补贴额"));
        TGuideDefinition def;
        def.ChooseColumns = true;
        def.GroupText = group;
        def.GuideStartRow = 4;
        def.Conditions = conditions;
        def.TopTicked = top > 0;
        def.TopValue = top;
        def.SortText = sort;
        def.Descending = desc;
        TSqlText s;
        // Starts at -1 so that the expected 0 has to be written by the build. A fixed-row result
        // hands no per-group limit back to the caller, even with top set.
        int groupTop = -1;
        QString groupField;
        EXPECT_TRUE(GuideResultSql(def, s, groupTop, groupField));
        EXPECT_EQ(groupTop, 0);
        QStringList rows = rowsOf(s);
        // Without a sort title no row order is relied on, so the rows are put in text order for
        // comparison. With one, the order itself is under test. Pass a sort title together with
        // top, or it stays open which rows survive the limit.
        if (sort.isEmpty())
            rows.sort();
        return rows;
    }
};

TEST_F(QuerySql, ConditionsGroupStrictlyFromTheLeft)
{
    chooseReport(listId);
    struct Case {
        const char *name;
        QList<TQueryCondition> conditions;
        QStringList codes;
    };
    // Codes are compared in order and without repeats: IsAtBJ = True meets four rows of 001001 but
    // gives that code once. A connective on the last condition has no effect, and a missing one
    // between two conditions acts as AND: IsAtBJ = False gives 001002 and 002001, of which LIKE
    // 002 leaves 002001. No conditions and unmet conditions both give an empty list and a true
    // return, so Codes alone cannot tell them apart.
    const QList<Case> cases = {
        {"none", {}, {}},
        {"one", {cond("PName", "LIKE", "张")}, {"001001", "001002"}},
        // (张% AND Pay>55) OR unit 002001 — read without precedence from the left.
        {"three", {cond("PName", "LIKE", "张", "AND"), cond("Pay", ">", "55", "OR", "4"), cond("UnitCode", "=", "002001")},
         {"001001", "001002", "002001"}},
        // 张% AND (Pay>55 OR unit 002001) would differ: the left grouping gives (张% AND Pay<55) OR 乙所.
        {"left", {cond("PName", "LIKE", "张", "AND"), cond("Pay", "<", "55", "OR", "4"), cond("UnitCode", "LIKE", "001002")},
         {"001001", "001002"}},
        {"yes/no", {cond("Married", "=", "True", "AND", "6"), cond("UnitTypeCode", "=", "02")}, {"001002"}},
        {"location", {cond("IsAtBJ", "=", "False")}, {"001002", "002001"}},
        {"unit code prefix", {cond("UnitCode", "LIKE", "00100")}, {"001001", "001002"}},
        {"dangling connective", {cond("IsAtBJ", "=", "True", "OR")}, {"001001"}},
        {"missing connective", {cond("IsAtBJ", "=", "False"), cond("UnitCode", "LIKE", "002")}, {"002001"}},
        {"no unit meets them", {cond("Pay", ">", "1000", "", "4")}, {}},
    };
    for (const Case &c : cases) {
        QueryConditions = c.conditions;
        EXPECT_EQ(matchingCodes(listId), c.codes) << c.name;
    }
}

TEST_F(QuerySql, HostileValuesAreBoundAndHostileNamesStopTheBuild)
{
    chooseReport(listId);
    // A value written like SQL is only a value: it matches the one row that holds that very text.
    QueryConditions = {cond("PName", "=", "x' OR '1'='1")};
    EXPECT_EQ(matchingCodes(listId), QStringList{"002001"});
    // Spliced into the statement, this text would close the quote and match any row. As a value it
    // is a pattern that no name fits.
    QueryConditions = {cond("PName", "LIKE", "' or 1=1 --")};
    EXPECT_TRUE(matchingCodes(listId).isEmpty());

    struct Case {
        const char *name;
        TQueryCondition condition;
    };
    // Column names, operators and connectives are part of the statement's syntax and cannot be
    // bound like values, so the builder has to refuse an unknown one by returning false.
    const QList<Case> bad = {
        {"field", cond("Pay\" from Unit --", "=", "1")},
        {"unknown field", cond("Salary", "=", "1")},
        {"operator", cond("Pay", "= 1 or 1=1 or Pay =", "1", "", "4")},
        {"connective", cond("Pay", "=", "1", "or 1=1 or", "4")},
    };
    for (const Case &c : bad) {
        // The valid second condition gives the first one's connective something to join. Alone,
        // the connective would be a trailing one, which has no effect, and the last case would
        // prove nothing.
        QueryConditions = {c.condition, cond("UnitCode", "=", "001001")};
        TSqlText fragment;
        EXPECT_FALSE(BuildConditionSql(QString::number(listId), "1", fragment)) << c.name;
    }
    // A stored table name that is no template name never reaches a statement.
    QueryConditions = {cond("UnitCode", "=", "001001")};
    TMatchingUnits m;
    EXPECT_FALSE(GetMatchingUnitCodes(QString::number(listId), "1", "ListQ a,Unit b;--", m));
    QString source;
    EXPECT_FALSE(QueryDataSource(QStringLiteral("ListQ\"; drop table Unit"), false, source));
    // The five units 001, 001001, 001002, 002 and 002001 are still there, so the drop text in the
    // table name was not run.
    EXPECT_EQ(value(0, "select count(*) from Unit").toInt(), 5);
}

TEST_F(QuerySql, FixedRowResultsSumEachChosenCellPerGroup)
{
    // Two cells of the same column at different rows give two sums.
    EXPECT_EQ(fixedRun(CondUnitType), (QStringList{"01|行政单位|500.5|50", "02|事业单位|200.25|20"}));
    // 乙所 and 丙所 share the False group: 200.25 + 400 = 600.25 and 20 + 40 = 60.
    EXPECT_EQ(fixedRun(CondAtBJ), (QStringList{"False|京外|600.25|60", "True|京内|100.5|10"}));
    // 一级 under the rule "33" keys by the first three digits.
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-一级")), (QStringList{"001|一局|300.75|30", "002|二局|400|40"}));
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-基层")),
              (QStringList{"001001|甲所|100.5|10", "001002|乙所|200.25|20", "002001|丙所|400|40"}));
    // Only a unit above the group's level meets them: still no rows.
    fixRow(u1, QStringLiteral("001"), 4, 1000, 9);
    // These two cells belong to the parent unit 001 itself, with amounts 1000 and 1. They are
    // added after the expectations above, whose sums come from the leaf units alone: 100.5 +
    // 200.25 = 300.75.
    fixRow(u1, QStringLiteral("001"), 5, 1, 0);
    const QList<TConditionGridRow> unitOnly{{CondUnitCode, {}, "等于", "001", {}}};
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-一级"), unitOnly), QStringList{"001|一局|1000|1"});
    // The second level keys by six digits under the rule "33". The code 001 has three, so the one
    // unit that meets the condition falls into no group.
    EXPECT_TRUE(fixedRun(QStringLiteral("预算单位-二级"), unitOnly).isEmpty());
}

TEST_F(QuerySql, FixedRowResultsFollowConditionsSortAndTop)
{
    // 人数 of row 工资 at least 4: 乙所 and 丙所.
    const QList<TConditionGridRow> heads{{"3 人数", "1 工资", "不小于", "4", {}}};
    // The condition picks units, not cells. It tests the 工资 row, yet the 补贴 sum shrinks as well:
    // without 甲所, 一局 falls from 300.75 to 200.25 and from 30 to 20.
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-一级"), heads), (QStringList{"001|一局|200.25|20", "002|二局|400|40"}));
    EXPECT_EQ(fixedRun(CondUnitType, heads), (QStringList{"01|行政单位|400|40", "02|事业单位|200.25|20"}));
    // Conditions that no unit meets give no rows, not all rows.
    const QList<TConditionGridRow> none{{"3 人数", "1 工资", "大于", "99", {}}};
    EXPECT_TRUE(fixedRun(CondUnitType, none).isEmpty());
    EXPECT_TRUE(fixedRun(QStringLiteral("预算单位-一级"), none).isEmpty());

    // The limit is already applied in the rows returned: 40 and 20 stay, and 甲所 with 10 is cut.
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-基层"), {}, 2, "补贴额", true),
              (QStringList{"002001|丙所|400|40", "001002|乙所|200.25|20"}));
    EXPECT_EQ(fixedRun(QStringLiteral("预算单位-基层"), {}, 0, "工资额", false),
              (QStringList{"001001|甲所|100.5|10", "001002|乙所|200.25|20", "002001|丙所|400|40"}));
}

TEST_F(QuerySql, AStoredFixedRowQueryRunsAsTheGuideDefinedIt)
{
    chooseReport(fixId);
    chooseColumn(QStringLiteral("2"), QStringLiteral("1 工资"), QStringLiteral("工资额"));
    chooseColumn(QStringLiteral("3"), QStringLiteral("1 工资"), QStringLiteral("人数"));
    TGuideDefinition def;
    def.Name = QStringLiteral("工资按级");
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("预算单位-一级");
    def.GuideStartRow = 4;
    def.SortText = QStringLiteral("工资额");
    def.Descending = true;
    def.Conditions = {{CondAtBJ, {}, "等于", "京外", {}}};
    int id = 0;
    // The empty list names no known query, so a new one is written and id receives its key. The
    // chosen columns come from the shared model, not from def.
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    // With the model emptied, the run below has to take its columns, conditions and sort from what
    // was stored.
    ClearQueryModel();
    TSqlText s;
    int groupTop = -1;
    QString groupField;
    ASSERT_TRUE(StoredResultSql(id, s, groupTop, groupField));
    EXPECT_EQ(groupField, QStringLiteral("UnitCode"));
    EXPECT_EQ(QueryTableName, QStringLiteral("FixQ"));
    // 京外 leaves 乙所 and 丙所, so group 001 is 乙所 alone with 200.25 and 4 heads. 002 comes first
    // because 400 is larger.
    EXPECT_EQ(rowsOf(s), (QStringList{"002|二局|400|5", "001|一局|200.25|4"}));
}

TEST_F(QuerySql, ListResultsKeepEveryRowOrderedByTheGroup)
{
    chooseReport(listId);
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
    TGuideDefinition def;
    def.ChooseColumns = true;
    def.GroupText = CondAtBJ;
    def.TopTicked = true;
    def.TopValue = 3;
    def.SortText = QStringLiteral("工资");
    def.Descending = true;
    // Leaves out the row whose name is written like SQL. It belongs to 002001 and would otherwise
    // be a third 京外 row.
    def.Conditions = {{QStringLiteral("1 姓名"), {}, "不等于", "x' OR '1'='1", {}}};
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    ASSERT_TRUE(GuideResultSql(def, s, groupTop, groupField));
    EXPECT_EQ(groupTop, 3);  // applied per group while rendering
    // Pay sorts inside a group only: 赵六 with 80 follows 王四 with 30. 京内 shows four rows despite the
    // limit of 3, because the statement itself does not cut them.
    EXPECT_EQ(rowsOf(s), (QStringList{"True|京内|张三|90", "True|京内|李二|70", "True|京内|张一|50", "True|京内|王四|30",
                                      "False|京外|赵六|80", "False|京外|张五|60"}));

    // Saved and run again: the same rows.
    def.Name = QStringLiteral("名单");
    int id = 0;
    // def holds no columns; saving reads them from the model, so they are chosen afresh before the
    // save.
    ClearQueryModel();
    chooseReport(listId);
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
    ASSERT_TRUE(SaveStoredQuery(def, {}, id));
    ClearQueryModel();
    ASSERT_TRUE(StoredResultSql(id, s, groupTop, groupField));
    EXPECT_EQ(groupTop, 3);
    EXPECT_EQ(rowsOf(s), (QStringList{"True|京内|张三|90", "True|京内|李二|70", "True|京内|张一|50", "True|京内|王四|30",
                                      "False|京外|赵六|80", "False|京外|张五|60"}));
}

TEST_F(QuerySql, ListGroupedByUnitsOrByTheIdCardColumn)
{
    chooseReport(listId);
    chooseColumn(QStringLiteral("3"), QString(), QStringLiteral("工资"));
    TGuideDefinition def;
    def.ChooseColumns = true;
    def.GroupText = QStringLiteral("预算单位-基层");
    // In a list the condition filters single rows, not whole units: 001001 keeps its rows of 50
    // and 90 and loses those of 70 and 30.
    def.Conditions = {{QStringLiteral("4 已婚"), {}, "等于", "是", {}}};
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    ASSERT_TRUE(GuideResultSql(def, s, groupTop, groupField));
    QStringList rows = rowsOf(s);
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"001001|甲所|50", "001001|甲所|90", "001002|乙所|60"}));

    ClearQueryModel();
    chooseReport(listId);
    chooseColumn(QStringLiteral("2"), QString(), QStringLiteral("身份证号"));
    chooseColumn(QStringLiteral("1"), QString(), QStringLiteral("姓名"));
    TGuideDefinition id;
    id.ChooseColumns = true;
    // The shared text in GroupText and IdCardTitle makes the ID-card column the group. The two
    // lines below give that column's number in the report and its field name.
    id.GroupText = id.IdCardTitle = QStringLiteral("身份证号");
    id.IdCardColNum = QStringLiteral("2");
    id.IdCardFName = QStringLiteral("IdNo");
    id.Descending = true;
    id.Conditions = {{CondUnitCode, {}, "类似于", "002", {}}};
    ASSERT_TRUE(GuideResultSql(id, s, groupTop, groupField));
    EXPECT_EQ(groupField, QStringLiteral("IdNo"));
    EXPECT_EQ(groupTop, 0);
    // The ID-card column leaves the chosen columns: it is the group.
    EXPECT_EQ(rowsOf(s), (QStringList{"130107|130107|x' OR '1'='1", "130106|130106|赵六"}));
}

TEST_F(QuerySql, TheConditionTreeHoldsMatchingUnitsAndTheirAncestors)
{
    chooseReport(listId);
    // Each leaf unit has a match: 90 and 70 in 001001, 60 in 001002 and 80 in 002001.
    QueryConditions = {cond("Pay", ">", "55", "", "4")};
    QTreeWidget tree;
    TSqlText fragment;
    ASSERT_TRUE(BuildConditionUnitTree(QString::number(listId), "1", "0", &tree, "ListQ", fragment));
    EXPECT_FALSE(fragment.isEmpty());
    QStringList nodes;
    // The iterator visits a parent before its children, so the flat list fixes the order of the
    // nodes but not their depth.
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        nodes << (*it)->text(0);
    EXPECT_EQ(nodes, (QStringList{"预算单位", "001 一局", "001001 甲所", "001002 乙所", "002 二局", "002001 丙所"}));
    QueryConditions = {cond("Pay", ">", "85", "", "4")};
    // The widget still holds the first result, and the exact list below shows that a build
    // replaces old nodes. Only 001001 has a pay above 85, so 002 disappears along with its leaf.
    ASSERT_TRUE(BuildConditionUnitTree(QString::number(listId), "1", "0", &tree, "ListQ", fragment));
    nodes.clear();
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        nodes << (*it)->text(0);
    EXPECT_EQ(nodes, (QStringList{"预算单位", "001 一局", "001001 甲所"}));
    // The build makes the first unit under the root current, not the root.
    EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("001 一局"));

    // Without conditions, a unit type keeps its leaves and the units above them.
    QueryConditions.clear();
    TSqlText statement;
    ASSERT_TRUE(ConditionUnitTreeSql(QString::number(listId), "1", "02", "ListQ", statement, fragment));
    // fragment still held the text of the previous build, so this also checks that it is emptied
    // when there are no conditions.
    EXPECT_TRUE(fragment.isEmpty());
    QStringList codes;
    for (const QString &r : rowsOf(statement))
        codes << r.section('|', 7, 7);
    // The two rows are the one leaf of type 02, 001002, and 001 above it.
    EXPECT_EQ(codes.size(), 2);
}

TEST_F(QuerySql, TheSimpleQueryTreeFollowsCodeTypeAndProvinces)
{
    EnsureProvinceTable();
    exec(0, QStringLiteral("UPDATE Unit SET ProCode = '120000' WHERE UnitCode = '002001'"));
    // Reads QueryBudgetType and QueryUnitType at the time of the call, so they must be set first
    // and may change between calls. The values travel in s.params and have to be handed to
    // BuildTree with the SQL.
    const auto codes = [&](const QString &code, const QStringList &provinces) {
        TSqlText s;
        EXPECT_TRUE(BuildUnitTreeSql(code, provinces, s));
        QTreeWidget tree;
        BuildTree(&tree, {}, tkUnits, 1, true, QStringLiteral("预算单位"), s.sql, QueryConnString(), false, true, s.params);
        QStringList out;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            out << (*it)->text(0).section(' ', 0, 0);
        return out;
    };
    QueryBudgetType = 1;
    QueryUnitType = QStringLiteral("0");
    EXPECT_EQ(codes({}, {}), (QStringList{"预算单位", "001", "001001", "001002", "002", "002001"}));
    EXPECT_EQ(codes("001001", {}), (QStringList{"预算单位", "001", "001001"}));
    // The filter takes province names, not codes, so the name is looked up. An empty name would
    // make the next expectation meaningless, hence the ASSERT.
    const QString tianjin = value(0, "select ProName from Province where ProCode='120000'").toString();
    ASSERT_FALSE(tianjin.isEmpty());
    // The update moved 002001 alone; 002 appears because it is the parent of a match.
    EXPECT_EQ(codes({}, {tianjin}), (QStringList{"预算单位", "002", "002001"}));
    QueryUnitType = QStringLiteral("02");
    EXPECT_EQ(codes({}, {}), (QStringList{"预算单位", "001", "001002"}));
    // No unit under 002 has type 02. The root is still created, so an empty result is a tree of
    // one node.
    EXPECT_EQ(codes("002", {}), (QStringList{"预算单位"}));
}

} // namespace
} // namespace varnolt::test
