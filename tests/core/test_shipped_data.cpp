// The data files a fresh installation starts with: the system database, the template for every
// year database, the province list and the ini defaults, as the build lays them out.
#include "support/ProgramFolder.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <ostream>
#include <vector>

using varnolt::test::ProgramFolder;

// Readable texts in failure messages.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Just enough SQLite to look into a shipped file without the program's own layer.
class Db
{
public:
    explicit Db(const QString &file)
    {
        EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK)
            << file.toStdString();
    }
    ~Db() { sqlite3_close(m_db); }

    // Every row of the statement, each column as text ("<null>" for Null).
    std::vector<QStringList> rows(const QString &sql) const
    {
        std::vector<QStringList> out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                row << (t ? QString::fromUtf8(t) : QStringLiteral("<null>"));
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    QString value(const QString &sql) const
    {
        const auto r = rows(sql);
        return r.empty() || r[0].isEmpty() ? QString() : r[0][0];
    }
    bool exec(const QString &sql) const
    {
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QStringList column(const QString &sql, int i = 0) const
    {
        QStringList out;
        for (const auto &r : rows(sql))
            out << r.value(i);
        return out;
    }
    QStringList tables() const
    {
        return column(QStringLiteral(
            "select name from sqlite_master where type='table' and name not like 'sqlite_%' order by name"));
    }
    QStringList columns(const QString &table) const
    {
        return column(QStringLiteral("select name from pragma_table_info('%1') order by cid").arg(table));
    }
    QString declaredType(const QString &table, const QString &col) const
    {
        return value(QStringLiteral("select type from pragma_table_info('%1') where name='%2'").arg(table, col));
    }

private:
    sqlite3 *m_db = nullptr;
};

using Schema = std::map<QString, QString>; // table -> its columns in order, joined by ","

// Statements throughout the program name these columns, packs carry them in this order and the
// year databases reach the shared ones through links: names, spelling and order are the contract.
const Schema kSystemTables = {
    {"Users", "id,name,pass,User_identity"},
    {"Years", "id,CurYear,path"},
    {"OperationDatabase", "CurYear,DataType,DataPath"},
    {"Options", "Sys_Code,Sys_Name,Sys_Value,IsUse,Remark"},
    {"Dept", "ID,dept_code,dept_name"},
    {"UnitType", "UT_Code,UT_Name"},
    {"Unit", "Id,CurYear,Dept_id,Dept_Code,Dept_Name,UnitTypeCode,UnitTypeName,UnitCode,ParenCode,IsDept,IsLeaf,"
             "IDClass,Name,Benelux,Address,LinkPerson,LinkPhone,Principal,HndlePrincipal,PersonnelPrincipal,"
             "IsAtBJ,Remark,ProCode"},
    {"Duty", "D_Code,D_Name,issys"},
    {"StandardDuty", "SD_Code,SD_Name"},
    {"ImportSet", "AimYear,AimDataType,AimRepTab,AimColName,SourceYear,SourceDataType,SourceRepTab,SourceColName"},
    {"SelCondition", "Id,CurYear,SearchName,Remark,ReportId,TableName,RepType,BudgetType,IfSpecifyResultCol,TopNum"},
    {"SelCon_rel", "SearchId,SeqNum,ColField,ColName,RowNum,ShowStr,IfGroup,GroupLevel,IfSort,SortType"},
    {"SelCon_Con", "SearchId,SeqNum,ColField,ColName,RowNum,Relation,ConditionValue,ConnectRelation"},
    {"TotalAnalyse", "Id,CurYear,GatherName,Remark,GatherCol,GatherColName,GatherMin,GatherMax,GatherLevel,"
                     "ReferCol,ReferColName,ReferMin,ReferMax,ReferLevel,TopNum,OrderValue"},
    {"TotalAnalyse_rel", "Id,AnalyseId,SeqNum,GatherValue,ReferValue,YearId,ReportId,TableName,BudgetType,"
                         "ColField,ColName,RowNum,SortType"},
    {"TotalAnalyse_Con", "ResultId,AnalyseId,SeqNum,ColField,ColName,RowNum,Relation,ConditionValue,RelationNext"},
};

const Schema kTemplateTables = {
    {"ReportM", "Id,YearId,Caption,ShowStr,RepNum,RepType,TotalType,MoneyUnit,BudgetType,AdaptScope,UnitType,"
                "PageNum,StartRow,TailRow,RowNum,ColNum,TotalShowCol,TableName,IsPack,IsApply,SheetSize,"
                "PaperOrient,BorderTop,BorderLeft,BorderBottom,BorderRight,Remark"},
    {"ReportHiddenField", "ReportId,FName,FieldType,Remark"},
    {"ReportRowCol", "ReportId,RowOrCol,Seq,HeiOrWid"},
    {"ReportHeadTail", "Id,ReportId,HeadOrTail,Col,Row,StartCol,StartRow,EndCol,EndRow,IsTitle,ShowType,"
                       "AssociateField,ShowStr,Font,FontStyle,FontSize,Align,LineType,LineSize,CellTextStyle"},
    {"ReportCol", "Id,ReportId,FName,FieldType,SizeNum,DateStyle,Caption,IsCheckOnce,IsFiexedCol,EditType,"
                  "IsCanculate,IsQuate,IsTotal,Font,FontStyle,FontSize,Align,ColNum"},
    {"ReportQuate", "ColId,ReportId,TableName,FName"},
    {"ReportFiexedRow", "RowId,ColId,ReportId,ShowStr,RowNum"},
    {"ReportForm", "Id,ReportId,ColId,RowId,EditType,EditCondition,ShowStr,IsCanculate,CanculateType"},
    {"FormCanculate", "FormId,CurReportId,SeqNum,QuateReportId,QuateColId,QuateRowId,SingleMethod,Method"},
    {"ColCanculate", "ColId,ReportId,SeqNum,ChoiceCol,Method"},
};

// The yes/no columns: the data layer knows them by their declared type, to read them as
// "True"/"False" wherever a value is taken as text and to type them in the text tables of packs.
const QStringList kYesNoColumns = {
    "Options.IsUse", "Unit.IsDept", "Unit.IsLeaf", "Unit.IsAtBJ", "Duty.issys",
    "ReportM.IsPack", "ReportM.IsApply", "ReportHeadTail.HeadOrTail", "ReportHeadTail.IsTitle",
    "ReportCol.IsCheckOnce", "ReportCol.IsFiexedCol", "ReportCol.IsCanculate", "ReportCol.IsQuate",
    "ReportCol.IsTotal", "ReportForm.IsCanculate",
};

void expectSchema(const Db &db, const Schema &expected)
{
    QStringList names;
    for (const auto &[table, cols] : expected)
        names << table;
    names.sort(Qt::CaseInsensitive);
    QStringList actual = db.tables();
    actual.sort(Qt::CaseInsensitive);
    EXPECT_EQ(actual, names);
    for (const auto &[table, cols] : expected) {
        EXPECT_EQ(db.columns(table).join(','), cols) << table.toStdString();
        for (const QString &col : db.columns(table)) {
            const QString name = table + '.' + col;
            EXPECT_EQ(db.declaredType(table, col) == "BOOLEAN", kYesNoColumns.contains(name)) << name.toStdString();
        }
    }
}

// A shipped text file: GBK, every line ended by CR LF, no byte-order mark.
QStringList gbkLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing " << file.toStdString();
        return {};
    }
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << file.toStdString();
    EXPECT_TRUE(bytes.endsWith("\r\n")) << file.toStdString();
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "bare LF in " << file.toStdString();
    QStringDecoder dec("GBK");
    const QString text = dec.decode(bytes);
    EXPECT_FALSE(dec.hasError()) << file.toStdString();
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast(); // after the last line's end
    return lines;
}

} // namespace

TEST(ShippedData, SystemDatabaseHoldsEverySystemTableButTheProvinces)
{
    ProgramFolder home;
    Db db(home.file("System_Dazodad.mdb"));
    // Province is built from Province.txt at the first login, so it is not among them.
    expectSchema(db, kSystemTables);

    const QStringList indexes = db.column(QStringLiteral("select name from sqlite_master where type='index'"));
    for (const char *name : {"Unit_YearIndex", "Unit_UnitCodeIndex", "Duty_DutyIndex"})
        EXPECT_TRUE(indexes.contains(QLatin1String(name))) << name;

    // The start-up schema step widens these columns unless they already carry these declared types.
    EXPECT_EQ(db.declaredType("Unit", "UnitCode"), "VARCHAR(200)");
    EXPECT_EQ(db.declaredType("Unit", "ParenCode"), "VARCHAR(200)");
    EXPECT_EQ(db.declaredType("Unit", "Benelux"), "VARCHAR(255)");
    EXPECT_EQ(db.declaredType("Unit", "ProCode"), "VARCHAR(10)");
}

TEST(ShippedData, SystemDatabaseShipsTheRowsTheProgramDependsOn)
{
    ProgramFolder home;
    Db db(home.file("System_Dazodad.mdb"));

    const struct {
        const char *sql;
        std::vector<QStringList> rows;
    } cases[] = {
        // Both roles, each with the empty password (stored as the empty text, never Null).
        {"select id, name, pass from Users order by id", {{"1", "ADMIN", ""}, {"2", "USER", ""}}},
        {"select Sys_Code, Sys_Value, IsUse from Options", {{"01", "3333333", "0"}}},
        {"select UT_Code, UT_Name from UnitType order by rowid", {{"01", "行政单位"}, {"02", "事业单位"}}},
        {"select count(*) from Years", {{"0"}}},
        {"select count(*) from OperationDatabase", {{"0"}}},
        {"select count(*) from Unit", {{"0"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db.rows(QLatin1String(c.sql)), c.rows) << c.sql;

    EXPECT_EQ(db.column(QStringLiteral("select SD_Code || ' ' || SD_Name from StandardDuty order by SD_Code")),
              QStringList({"1 正部", "2 副部", "3 正司", "4 副司", "5 正处", "6 副处", "7 科级", "8 科以下",
                           "9 高级", "10 副高", "11 中级和初级及以下"}));

    // A department code is a whole first-level unit code under the shipped rule.
    QStringList codes = db.column(QStringLiteral("select dept_code from Dept order by dept_code"));
    ASSERT_FALSE(codes.isEmpty());
    const int firstLevel = db.value(QStringLiteral("select Sys_Value from Options where Sys_Code='01'")).left(1).toInt();
    for (const QString &code : codes)
        EXPECT_EQ(code.size(), firstLevel) << code.toStdString();
    EXPECT_EQ(codes.removeDuplicates(), 0);
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from Dept where trim(ifnull(dept_name,''))=''")), "0");
}

TEST(ShippedData, SystemDatabaseComparesTextAndHandsOutIdsAsTheProgramExpects)
{
    ProgramFolder home;
    Db db(home.file("System_Dazodad.mdb"));
    // Jet ignores case: a login typed in lower case finds its row.
    EXPECT_EQ(db.value(QStringLiteral("select id from Users where name='admin'")), "1");
    // A yes/no column left out of an insert reads false, as in Jet.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into Duty (D_Name) values ('处长')")));
    EXPECT_EQ(db.value(QStringLiteral("select issys from Duty where D_Name='处长'")), "0");
    // Year ids are stored in templates: a deleted year's id is never handed out again.
    ASSERT_TRUE(db.exec(QStringLiteral("insert into Years (CurYear, path) values (2027, '2027\\')")));
    ASSERT_TRUE(db.exec(QStringLiteral("delete from Years")));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into Years (CurYear, path) values (2028, '2028\\')")));
    EXPECT_EQ(db.value(QStringLiteral("select id from Years")), "2");
}

TEST(ShippedData, TemplateDatabaseHoldsExactlyTheTenEmptyTemplateTables)
{
    ProgramFolder home;
    Db db(home.file("Tem_Dazodad.mdb"));
    expectSchema(db, kTemplateTables);
    for (const auto &[table, cols] : kTemplateTables)
        EXPECT_EQ(db.value(QStringLiteral("select count(*) from %1").arg(table)), "0") << table.toStdString();

    // What a new template relies on: flags start false, page settings stay unset, ids are not reused
    // (they name the cached layout files).
    ASSERT_TRUE(db.exec(QStringLiteral("insert into ReportM (YearId, Caption) values (1, 'abc')")));
    EXPECT_EQ(db.rows(QStringLiteral("select IsPack, IsApply, SheetSize from ReportM")),
              std::vector<QStringList>({{"0", "0", "<null>"}}));
    EXPECT_EQ(db.value(QStringLiteral("select count(*) from ReportM where Caption='ABC'")), "1");
    ASSERT_TRUE(db.exec(QStringLiteral("delete from ReportM")));
    ASSERT_TRUE(db.exec(QStringLiteral("insert into ReportM (YearId, Caption) values (1, 'abc')")));
    EXPECT_EQ(db.value(QStringLiteral("select Id from ReportM")), "2");
    // The 2006 migration adds the row-number column by position.
    EXPECT_TRUE(db.exec(QStringLiteral("Insert into ReportHiddenField values(1,'RowNum',1,'行号')")));
}

TEST(ShippedData, ProvinceListIsGbkWithEveryProvinceLevelDivision)
{
    ProgramFolder home;
    const QStringList lines = gbkLines(home.file("Province.txt"));
    ASSERT_EQ(lines.size(), 34);
    EXPECT_EQ(lines.first(), "110000,北京市");
    QStringList codes;
    for (const QString &line : lines) {
        const QStringList parts = line.split(',');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        EXPECT_EQ(parts[0].size(), 6) << line.toStdString();
        EXPECT_TRUE(parts[0].endsWith("0000")) << line.toStdString();
        EXPECT_FALSE(parts[1].trimmed().isEmpty()) << line.toStdString();
        EXPECT_EQ(parts[1], parts[1].trimmed()) << line.toStdString();
        codes << parts[0];
    }
    EXPECT_EQ(codes.removeDuplicates(), 0);
    for (const char *expected : {"310000,上海市", "650000,新疆维吾尔自治区", "710000,台湾省", "810000,香港特别行政区",
                                 "820000,澳门特别行政区"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
}

TEST(ShippedData, IniDefaultsPreselectTheReportingOfficeAndHoldNoPassword)
{
    ProgramFolder home;
    const QStringList lines = gbkLines(home.file("Varnolt.ini"));
    for (const char *expected : {"[LastLoadMess]", "LastUsers=USER", "LastBudget=0", "LastMenu=0", "[DataBaseMess]",
                                 "DbUser=admin"})
        EXPECT_TRUE(lines.contains(QLatin1String(expected))) << expected;
    for (const QString &line : lines)
        EXPECT_FALSE(line.startsWith("DbPass", Qt::CaseInsensitive)) << line.toStdString();
}
