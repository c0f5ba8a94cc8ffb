/*
 * Checks how a template becomes a data table: which column types and names are accepted, what rows
 * a new template starts with, and what ApplyReport creates in the database. The first tests call
 * the naming and typing functions directly, without a fixture. The others build a template with
 * the fixture, apply or draw it, and then read SQLite's own catalogue or the grid to see the
 * result. A list and a cover are both applied, because a cover gets just the system columns and no
 * cache file.
 */
#include "TemplateFixture.h"

#include "templates/UntApplyReport.h"
#include "templates/UntLoadReport.h"
#include "templates/UntTemplateTables.h"

#include <QDir>

using namespace tpl;

namespace {

// One field definition and the column type it must give. An empty type means the definition is
// refused.
struct TypeCase {
    int fieldType, sizeNum, dateStyle;
    const char *type;  // the declared type, "" for none
};

}  // namespace

TEST(TemplateTables, EveryFieldTypeAndDateStyleHasItsColumnType)
{
    // Text sizes are accepted from 1 to 255, with 0, 256 and -5 as the refused neighbours. For
    // dates the style sets the width, such as 10 for style 13 and 7 for style 24, and a style
    // without a width gives no type.
    const TypeCase cases[] = {
        {1, 0, 0, "integer"},   {2, 30, 0, "varchar(30)"}, {2, 255, 0, "varchar(255)"}, {3, 0, 0, "real"},
        {4, 0, 0, "double"},    {5, 0, 0, "integer"},      {6, 0, 0, "bit"},            {7, 0, 12, "varchar(14)"},
        {7, 0, 13, "varchar(10)"}, {7, 0, 22, "varchar(10)"}, {7, 0, 27, "varchar(10)"}, {7, 0, 24, "varchar(7)"},
        {7, 0, 28, "varchar(7)"},
        // no type: the definition could not form a valid statement
        {7, 0, 0, ""}, {7, 0, 23, ""}, {2, 0, 0, ""}, {2, 256, 0, ""}, {2, -5, 0, ""}, {8, 0, 0, ""}, {0, 0, 0, ""},
    };
    for (const auto &c : cases) {
        const QString t = DataColumnType(c.fieldType, c.sizeNum, c.dateStyle);
        // Just the part before the first space is compared, so anything that follows the type in
        // the column definition is left out of this test.
        EXPECT_EQ(t.section(QLatin1Char(' '), 0, 0), QLatin1String(c.type)) << c.fieldType << "/" << c.sizeNum << "/"
                                                                              << c.dateStyle;
    }
    EXPECT_EQ(SystemColumnType(1), QStringLiteral("integer"));
    EXPECT_TRUE(SystemColumnType(2).startsWith(QStringLiteral("varchar")));
    EXPECT_TRUE(SystemColumnType(5).contains(QStringLiteral("AUTOINCREMENT")));
    EXPECT_TRUE(SystemColumnType(3).isEmpty());
}

TEST(TemplateTables, NamesFromTemplatesAreCheckedBeforeTheyReachAStatement)
{
    // A table name is letters followed by exactly four digits: abc209 has three and abc20090 has
    // five, so both fail. The last bad name has the right form but is too long.
    for (const char *ok : {"abc2009", "nnnfujianoneone2008", "Staff2010"})
        EXPECT_TRUE(IsValidTableName(QLatin1String(ok))) << ok;
    for (const char *bad : {"abc", "2009", "abc209", "abc20090", "ab c2009", "abc\"2009", "a_b2009", "abc2009;drop",
                            "Unit", "", "abcdefghijklmnopqrstuvwxyzabcde2009"})
        EXPECT_FALSE(IsValidTableName(QLatin1String(bad))) << bad;
    // Field names are letters only, at most 20 of them: the name ending in t has 20 and passes,
    // the one ending in u has 21 and fails.
    for (const char *ok : {"xm", "ABC", "abcdefghijklmnopqrst"})
        EXPECT_TRUE(IsValidFieldName(QLatin1String(ok))) << ok;
    for (const char *bad : {"", "x1", "a b", "a\"b", "abcdefghijklmnopqrstu", "x-y"})
        EXPECT_FALSE(IsValidFieldName(QLatin1String(bad))) << bad;
    // System names are matched without regard to case, as SQLite does with column names, so a
    // template field that differs only in case counts as a clash.
    EXPECT_TRUE(IsSystemColumnName(QStringLiteral("unitcode")));
    EXPECT_TRUE(IsSystemColumnName(QStringLiteral("RECIEVEFLAG")));
    EXPECT_FALSE(IsSystemColumnName(QStringLiteral("xm")));
}

TEST(TemplateTables, UnitFieldsAttachmentCaptionsAndCacheNames)
{
    QStringList captions, fields;
    // Captions and fields are collected in one pass, so the two joined strings fix the order of
    // the table as well as which caption belongs to which field.
    for (const auto &f : UnitFieldCaptions) {
        captions << QString::fromUtf16(f.caption);
        fields << QLatin1String(f.field);
    }
    EXPECT_EQ(captions.join(','), QStringLiteral("部委编码,部委名称,单位类型编码,单位类型名称,单位编码,单位名称,单位地址,"
                                                 "联系人,单位负责人,单位经办负责人,单位人事负责人,是否在京"));
    EXPECT_EQ(fields.join(','), QStringLiteral("Dept_Code,dept_name,UnitTypeCode,UnitTypeName,UnitCode,Name,Address,"
                                               "LinkPerson,Principal,HndlePrincipal,PersonnelPrincipal,IsAtBJ"));
    EXPECT_EQ(UnitFieldCaptionOf(QStringLiteral("NAME")), QStringLiteral("单位名称"));
    EXPECT_EQ(UnitFieldOfCaption(QStringLiteral("是否在京")), QStringLiteral("IsAtBJ"));
    EXPECT_EQ(AttachmentCaptions().join(','), QStringLiteral("nnnfujianoneone,wwwfujianonetwo,nnnfujiantwoone,"
                                                             "wwwfujiantwotwo,nnnfujianthreeone,wwwfujianthreetwo"));

    // Must exist before ReportCacheFile is called, since the path is built on the program folder.
    // The file name is year, connection and template id: 2008, 2 and 17 give 2008_2_17.rep.
    test::ProgramFolder home(false);
    EXPECT_EQ(ReportCacheFile(2008, 2, 17), home.path() + QStringLiteral("2008/Cell/2008_2_17.rep"));
}

TEST_F(TemplateTest, ANewTemplateHasItsRegionsAndDefaultSizes)
{
    // Sets the regions by hand: data starts at row 6 and the tail at row 7, with 10 rows and 16
    // columns counted from 0.
    exec(QStringLiteral("insert into ReportM (YearId, Caption, ShowStr, RepType, BudgetType, StartRow, TailRow, RowNum, "
                        "ColNum, TotalShowCol, TableName) values (1,'abc','新表',1,2,6,7,10,16,0,'abc2008')"));
    // Read straight after the insert, because InsertNewTemplateRows adds rows of its own and would
    // change the last id.
    const int id = int(db().lastInsertId());
    InsertNewTemplateRows(db(), id);
    EXPECT_EQ(column(QStringLiteral("select FName || ' ' || FieldType || ' ' || Remark from ReportHiddenField "
                                    "where ReportId=? order by rowid"),
                     {id}),
              QStringList({"UnitId 1 对应单位id", "UnitCode 2 对应单位编码", "OutFlag 1 上报标识", "RecieveFlag 1 接收标识",
                           "Id 5 主键ID", "RowNum 1 行号"}));

    TCell5 cell;
    TFieldList fields;
    int head = 0, start = 0, tail = 0;
    ASSERT_TRUE(LoadReportToCell(cell, id, true, head, start, tail, &fields, conn(), 0));
    EXPECT_EQ(std::tuple(head, start, tail), std::tuple(1, 6, 7));
    EXPECT_EQ(cell.GetRowCount(0), 10);     // head 1-5, data 6, tail 7-9
    EXPECT_EQ(cell.GetColumnCount(0), 16);  // columns 1-15
    QStringList labels;
    // In design mode column 0 carries the region labels, each on the first row of its region: rows
    // 1, 6 and 7.
    for (int r = 0; r < 10; ++r)
        labels << cell.GetCellString(0, r, 0);
    EXPECT_EQ(labels.join(','), QStringLiteral(",表头区,,,,,数据区,表尾区,,"));
    EXPECT_EQ(cell.GetCellFontStyle(0, 6, 0), CellCode::Bold);
    EXPECT_EQ(cell.GetColumnWidth(0, 0), 50);
    EXPECT_EQ(cell.GetRowHeight(9, 0), 18);
    EXPECT_EQ(cell.GetColumnWidth(15, 0), 72);
    // A new template has system fields but no columns of its own, so the field list stays empty.
    EXPECT_TRUE(fields.isEmpty());
}

TEST_F(TemplateTest, AListGetsItsDataTableWithTypesAndIndexes)
{
    const int id = makeStaffList(QStringLiteral("abc"));
    TCell5 hidden;
    QString reason;
    ASSERT_TRUE(ApplyReport(id, hidden, ReportCacheFile(Year, conn(), id), conn(), &reason)) << reason.toStdString();

    // Columns are listed in table order: the six system columns come first, then the template's
    // fields in grid order.
    QStringList cols;
    for (const auto &c : db().columns(QStringLiteral("abc2008")))
        cols << c.name + QLatin1Char(' ') + c.type.toLower();
    EXPECT_EQ(cols, QStringList({"UnitId integer", "UnitCode varchar", "OutFlag integer", "RecieveFlag integer",
                                 "Id integer", "RowNum integer", "xh integer", "xm varchar(20)", "sfzh varchar(30)",
                                 "zw varchar(20)", "je double"}));
    EXPECT_EQ(column(QStringLiteral("select name from sqlite_master where type='index' and tbl_name='abc2008' "
                                    "order by name")),
              QStringList({"abc2008_IdIndex", "abc2008_Index1", "abc2008_Index2", "abc2008_unitcodeIndex",
                           "abc2008_unitidIndex"}));
    // Index1 and Index2 follow the column order: the identity-card column, then the enumeration.
    EXPECT_EQ(value(QStringLiteral("select sql from sqlite_master where name='abc2008_Index1'")),
              QStringLiteral("CREATE INDEX \"abc2008_Index1\" ON \"abc2008\" (\"sfzh\")"));
    EXPECT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}), QStringLiteral("True"));

    // Keys are handed out by the table; text compares without regard to case as in Jet.
    exec(QStringLiteral("insert into abc2008 (UnitId, UnitCode, xm) values (1, 'a01', '张三')"));
    exec(QStringLiteral("insert into abc2008 (UnitId, UnitCode, xm) values (1, 'a01', '李四')"));
    // Both rows were stored as a01 and are found as A01. They got the ids 1 and 2 although neither
    // insert gave one.
    EXPECT_EQ(column(QStringLiteral("select Id from abc2008 where UnitCode='A01' order by Id")), QStringList({"1", "2"}));
}

TEST_F(TemplateTest, TwoAppliedTemplatesDoNotClashOnIndexNames)
{
    const int a = makeStaffList(QStringLiteral("staffone"));
    const int b = makeStaffList(QStringLiteral("stafftwo"));
    TCell5 hidden;
    QString reason;
    ASSERT_TRUE(ApplyReport(a, hidden, ReportCacheFile(Year, conn(), a), conn(), &reason)) << reason.toStdString();
    ASSERT_TRUE(ApplyReport(b, hidden, ReportCacheFile(Year, conn(), b), conn(), &reason)) << reason.toStdString();
    // SQLite index names are unique in the whole database and not per table, so each index carries
    // its table's name. Five indexes for each of the two tables make 10.
    EXPECT_EQ(value(QStringLiteral("select count(*) from sqlite_master where type='index' and name like 'staff%'")),
              QStringLiteral("10"));
    EXPECT_TRUE(db().tableExists(QStringLiteral("staffone2008")));
    EXPECT_TRUE(db().tableExists(QStringLiteral("stafftwo2008")));
}

TEST_F(TemplateTest, ACoverGetsTheSystemColumnsOnlyAndNoCache)
{
    const int id = addTemplate(QStringLiteral("cover"), 2, 12, 6);
    addHead(id, {true, 1, 2, 5, 2, QString(), true, 2, QString(), 2, 22, 4});
    addHead(id, {true, 2, 6, 4, 6, QStringLiteral("H"), false, 2, QStringLiteral("Name"), 0, 12, 1});
    TCell5 hidden;
    // The path is kept so that its absence can be checked both after applying and after drawing.
    const QString cache = ReportCacheFile(Year, conn(), id);
    QString reason;
    ASSERT_TRUE(ApplyReport(id, hidden, cache, conn(), &reason)) << reason.toStdString();
    EXPECT_EQ(db().columnNames(QStringLiteral("cover2008")),
              QStringList({"UnitId", "UnitCode", "OutFlag", "RecieveFlag", "Id", "RowNum"}));
    EXPECT_FALSE(QFile::exists(cache));

    // Drawn for data entry: heads, sizes and page setup, no column notes, still not cached.
    exec(QStringLiteral("update ReportM set PaperOrient=1, SheetSize=8, BorderTop=15, BorderLeft=20, BorderBottom=15, "
                        "BorderRight=10 where Id=?"),
         {id});
    TCell5 cell;
    int head, start, tail;
    // Not in design mode and with no field list, as for data entry. The null pointer shows that
    // the list is optional here.
    ASSERT_TRUE(LoadReportToCell(cell, id, false, head, start, tail, nullptr, conn(), 0));
    EXPECT_EQ(std::tuple(start, tail), std::tuple(-1, -1));
    EXPECT_EQ(cell.GetCellString(1, 2, 0), QStringLiteral("住房改革支出表"));
    // A bound head cell keeps the field name in its note, which is where data entry can find what
    // to fill in.
    EXPECT_EQ(cell.GetCellNote(2, 6, 0), QStringLiteral("Name"));
    for (int c = 0; c < cell.GetColumnCount(0); ++c)
        EXPECT_TRUE(cell.GetCellNote(c, 0, 0).isEmpty()) << c;
    EXPECT_EQ(cell.GetOrientation(0), 1);
    EXPECT_EQ(cell.GetPaperSize(0), 8);
    // Margins come back as left, top, right, bottom at ten times the stored value: BorderLeft 20
    // gives 200 at index 0 and BorderRight 10 gives 100 at index 2.
    EXPECT_EQ(std::tuple(cell.GetMargin(0, 0), cell.GetMargin(1, 0), cell.GetMargin(2, 0), cell.GetMargin(3, 0)),
              std::tuple(200, 150, 100, 150));
    EXPECT_EQ(cell.GetRowHeight(1, 0), 36);
    EXPECT_FALSE(QFile::exists(cache));
}
