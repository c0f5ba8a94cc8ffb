// The tree loader over real tables: placement by level, node data, the kinds and their statements.
#include "core/UntPublic.h"
#include "core/UntTree.h"
#include "platform/db/Database.h"
#include "support/ProgramFolder.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using varnolt::db::Connection;
using varnolt::db::DbError;

namespace {

// Runs BuildTree against a freshly opened System_Dazodad.mdb and compares the widget it fills with
// expected captions and node values. A test inserts its rows through db, while BuildTree reads the
// same file through the connection string in conn, so the rows must be in place before the build.
// The outline helper flattens the result into indented lines, so that one list comparison checks
// order, nesting and captions together. Some tests build into the same widget twice, and the
// second outline must then show the new build alone.
class Tree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.open(folder.file("System_Dazodad.mdb")));
        conn = varnolt::db::connectionString(folder.file("System_Dazodad.mdb"), "admin");
    }

    // The level goes into IDClass and is a QVariant so that a test can store Null with QVariant().
    // A failed insert leaves only this helper, because ASSERT_TRUE returns from the function it
    // stands in; the calling test runs on but is marked failed.
    void addUnit(const QString &code, const QVariant &level, const QString &name, int year = 2008, bool isDept = false,
                 bool atBJ = true)
    {
        // The values follow the column list, so name comes before level here although the helper
        // takes them the other way round.
        ASSERT_TRUE(db.exec("insert into Unit (CurYear, UnitTypeCode, UnitCode, Name, IDClass, IsDept, IsAtBJ, ProCode) "
                            "values (?, '01', ?, ?, ?, ?, ?, '110000')",
                            {year, code, name, level, isDept, atBJ}))
            << db.lastError().toStdString();
    }

    // Captions below a node, depth first, each indented by its depth.
    static QStringList outline(QTreeWidgetItem *node, int depth = 0)
    {
        // Two spaces per level: a node at depth 2 is expected with four leading spaces, as in "
        // 101001 甲一".
        QStringList out{QString(depth * 2, QLatin1Char(' ')) + node->text(0)};
        for (int i = 0; i < node->childCount(); ++i)
            out += outline(node->child(i), depth + 1);
        return out;
    }

    void buildUnits(int startLevel = 1)
    {
        // The placeholder in the condition is filled from the last argument, so units of years
        // other than 2008 stay out.
        BuildTree(&tree, {}, tkUnits, startLevel, true, QStringLiteral("预算单位"), QStringLiteral("CurYear=?"), conn,
                  false, false, {2008});
    }

    // Declared before db, so that the connection is destroyed before the folder object whose file
    // it has open.
    varnolt::test::ProgramFolder folder;
    Connection db;
    QString conn;
    QTreeWidget tree;
};

TEST_F(Tree, UnitsHangUnderTheLastUnitMetOneLevelUp)
{
    addUnit("100001", 2, "无上级");  // before any first-level unit: under the root
    addUnit("101", 1, "部委甲", 2008, true);
    addUnit("101001", 2, "甲一");
    addUnit("101001001", 3, "甲一一");
    addUnit("102", 1, "部委乙", 2008, true);
    addUnit("102001", 2, "乙一");
    addUnit("103005001", 3, "孤儿");  // its parent 103005 is missing
    addUnit("104", 1, "其他年度", 2009);

    buildUnits();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // Placement follows level and row order, not the code: 103005001 has level 3 and the last
    // level-2 unit met is 102001, so it lands there. 104 belongs to 2009 and fails the year
    // condition.
    EXPECT_EQ(outline(tree.topLevelItem(0)),
              (QStringList{"预算单位", "  100001 无上级", "  101 部委甲", "    101001 甲一", "      101001001 甲一一",
                           "  102 部委乙", "    102001 乙一", "      103005001 孤儿"}));
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
}

TEST_F(Tree, RowsWithoutALevelHangUnderTheRootWithoutBreakingTheOthers)
{
    addUnit("101", 1, "部委甲", 2008, true);
    addUnit("101001", QVariant(), "没有级次");
    addUnit("101002", 0, "零级");
    addUnit("101003", 2, "甲三");
    addUnit("101003001", 3, "甲三一");

    buildUnits();
    // 101001 and 101002 must not count as the last unit of some level, otherwise 101003 would no
    // longer find 101 as its parent.
    EXPECT_EQ(outline(tree.topLevelItem(0)),
              (QStringList{"预算单位", "  101 部委甲", "    101003 甲三", "      101003001 甲三一", "  101001 没有级次",
                           "  101002 零级"}));
}

TEST_F(Tree, NodeDataHoldsTheFieldValuesAsText)
{
    addUnit("101", 1, "部委甲", 2008, true, false);
    buildUnits();
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_NE(NodeData(root), nullptr);
    // The root has no row behind it and carries the field names in place of values.
    EXPECT_EQ(NodeData(root)->Values, TreeKindDef(tkUnits).Fields);
    ASSERT_EQ(root->childCount(), 1);
    const QStringList v = NodeData(root->child(0))->Values;
    // Stops the test here on a wrong size, since the checks below index up to v[12].
    ASSERT_EQ(v.size(), 13);
    EXPECT_FALSE(v[0].isEmpty());
    EXPECT_EQ(v[1], QStringLiteral("2008"));
    EXPECT_EQ(v[2], QStringLiteral("01"));
    EXPECT_EQ(v[3], QStringLiteral("101"));
    EXPECT_EQ(v[4], QStringLiteral("部委甲"));
    EXPECT_EQ(v[8], QString());  // Benelux is Null
    // Booleans are expected as the words True and False, while the level in v[10] is plain digits.
    EXPECT_EQ(v[9], QStringLiteral("True"));
    EXPECT_EQ(v[10], QStringLiteral("1"));
    EXPECT_EQ(v[11], QStringLiteral("False"));
    EXPECT_EQ(v[12], QStringLiteral("110000"));
}

TEST_F(Tree, AnEmptyYearShowsTheRootAlone)
{
    addUnit("101", 1, "别的年度", 2009);
    buildUnits();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("预算单位"));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 0);
}

TEST_F(Tree, StartLevelAndWholeStatements)
{
    addUnit("101", 1, "部委甲", 2008, true);
    addUnit("101001", 2, "甲一");
    addUnit("101001001", 3, "甲一一");
    // With start level 2 the level-2 unit moves directly under the root and 101 is not shown.
    buildUnits(2);
    EXPECT_EQ(outline(tree.topLevelItem(0)), (QStringList{"预算单位", "  101001 甲一", "    101001001 甲一一"}));

    // The condition text may also be a whole select, here passed with both flags true. The pattern
    // matches 101001 and 101001001 but not 101. The select sorts by code itself, because a parent
    // has to be met before its children.
    BuildTree(&tree, {}, tkUnits, 1, false, QStringLiteral("预算单位"),
              QStringLiteral("select * from Unit where UnitCode like ? order by UnitCode"), conn, true, true,
              {QStringLiteral("101001%")});
    EXPECT_EQ(outline(tree.topLevelItem(0)), (QStringList{"预算单位", "  甲一", "    甲一一"}));
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(Tree, YearsAndReports)
{
    // Inserted in descending order, so the ascending outline cannot come from the order of
    // insertion.
    ASSERT_TRUE(db.exec("insert into Years (CurYear, path) values (2009, '2009\\'), (2008, '2008\\')"));
    BuildTree(&tree, {}, tkYears, 1, false, QStringLiteral("年度"), QString(), conn, false);
    EXPECT_EQ(outline(tree.topLevelItem(0)), (QStringList{"年度", "  2008年", "  2009年"}));

    // Templates live in a year database.
    ASSERT_TRUE(QFile::copy(folder.file("Tem_Dazodad.mdb"), folder.file("2008Y_Dazodad.mdb")));
    Connection y;
    ASSERT_TRUE(y.open(folder.file("2008Y_Dazodad.mdb")));
    ASSERT_TRUE(y.exec("insert into ReportM (YearId, Caption, ShowStr, RepNum, RepType, BudgetType, IsApply, IsPack) "
                       "values (1, 'abc', '表二', '02', 0, 1, 1, 0), (1, 'def', '表一', '01', 1, 1, 0, 0)"));
    // This global supplies v[2] of a report node, so it is set before the build and put back to 0
    // afterwards.
    CurYear = 2008;
    BuildTree(&tree, {}, tkReports, 1, true, QStringLiteral("报表样式"), QStringLiteral("YearId=?"),
              varnolt::db::connectionString(folder.file("2008Y_Dazodad.mdb"), "admin"), false, false, {1});
    CurYear = 0;
    EXPECT_EQ(outline(tree.topLevelItem(0)), (QStringList{"报表样式", "  01 表一", "  02 表二"}));
    // The second child is report 02, the row with Caption abc; the node shows its ShowStr, while
    // Caption is kept in v[6].
    const QStringList v = NodeData(tree.topLevelItem(0)->child(1))->Values;
    EXPECT_EQ(v[2], QStringLiteral("2008"));  // CurYear
    EXPECT_EQ(v[6], QStringLiteral("abc"));
    EXPECT_EQ(v[7], QStringLiteral("True"));  // IsApply
    EXPECT_EQ(v[8], QStringLiteral("False")); // IsPack
}

TEST_F(Tree, EnterprisesAndDepartments)
{
    ASSERT_TRUE(db.exec("create table Enterprise (En_Code text, Name text, Level integer)"));
    ASSERT_TRUE(db.exec("insert into Enterprise values ('01', '总公司', 0), ('0101', '分公司', 1)"));
    BuildTree(&tree, {}, tkEnterprises, 1, true, QStringLiteral("外部表单位"), QString(), conn, false);
    EXPECT_EQ(outline(tree.topLevelItem(0)), (QStringList{"外部表单位", "  01 总公司", "    0101 分公司"}));
    // The table counts levels from 0 but the node holds them from 1: 分公司 is stored with 1 and
    // appears as 2.
    EXPECT_EQ(NodeData(tree.topLevelItem(0)->child(0)->child(0))->Values, (QStringList{"0101", "分公司", "2"}));

    // Leaves just the departments with ID 1 and 2, which keeps the expected outline short.
    ASSERT_TRUE(db.exec("delete from Dept where ID > 2"));
    ASSERT_TRUE(db.exec("insert into Years (CurYear, path) values (2008, '2008\\')"));
    ASSERT_TRUE(db.exec("insert into Unit (CurYear, Dept_id, UnitCode, Name, IDClass, IsDept) "
                        "values (2008, 1, '101', '办公厅本级', 1, 1), (2008, 1, '101001', '下属', 2, 0)"));
    BuildTree(&tree, {}, tkDepartments, 1, true, QStringLiteral("部委"), QString(), conn, false);
    // The first department shows the name of its IsDept unit inserted above; the second has no
    // inserted unit and still appears.
    EXPECT_EQ(outline(tree.topLevelItem(0)),
              (QStringList{"部委", "  101 办公厅本级", "    101001 下属", "  102 外交部"}));
}

TEST_F(Tree, ClearTreeDataFreesTheDataAndTheChildren)
{
    addUnit("101", 1, "部委甲", 2008, true);
    addUnit("101001", 2, "甲一");
    buildUnits();
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ClearTreeData(&tree);
    // The root item itself stays in the widget, so the pointer taken before clearing is still
    // valid here.
    EXPECT_EQ(root->childCount(), 0);
    EXPECT_EQ(NodeData(root), nullptr);
    ClearTreeData(&tree);  // again: harmless

    QTreeWidget empty;
    ClearTreeData(&empty);
}

TEST_F(Tree, AFailingStatementIsRaised)
{
    EXPECT_THROW(BuildTree(&tree, {}, tkUnits, 1, true, QStringLiteral("预算单位"), QStringLiteral("NoSuchColumn=1"),
                           conn, false),
                 DbError);
    // Here the condition is fine and the database file is absent, so the failure has to come from
    // opening the connection.
    EXPECT_THROW(BuildTree(&tree, {}, tkUnits, 1, true, QStringLiteral("预算单位"), QString(),
                           varnolt::db::connectionString(folder.file("none.mdb"), "admin"), false),
                 DbError);
}

} // namespace
