/*
 * Sets up a known set of units, reports and amounts for testing analyses, with helpers to compose,
 * save and read them back. SetUp() inserts the units first, then fills each year's databases using
 * their ids, and the ids it collects feed valueRow(). That method and definition() build the
 * input, saveNew() stores it, and rows() shows what reached the system database. readBack() turns
 * an exported workbook into text that a test can compare.
 */
#pragma once
// Two business years, 2008 and 2009, each with a budget and a final-accounts database holding the
// fixed-row report Zcb (rows 4 工资, 5 补贴, 6 合计; columns 1 Item fixed, 2 Amt, 3 Num) and its
// data; 2009 is the login year. Units of 2009 (rule "333"):
//
//   001 一局 行政 京内             002 二局 事业 京外
//     001001 甲所 行政 京内 base 1   002001 丙所 事业 京外 base 4
//     001002 乙所 事业 京外 base 2   002002 丁所 行政 京内 base 8
//
// Amt of row 4 is base + (year − 2008) × 1000 + (final accounts ? 100 : 0); Amt of row 5 is
// base × 10000, so a sum that forgets the row shows at once; Num of row 4 is 3, 4, 5, 6.
// The final accounts of 2009 also hold the attachment-1 variants nnnfujianoneone2009 (甲所, 丁所)
// and wwwfujianonetwo2009 (乙所, 丙所) with the same columns, and a report whose table is
// fujianone2009.
#include "entry/EntryFixture.h"
#include "query/UntAnalyseStore.h"

#include <QMap>
#include <QProcess>
#include <ostream>

// googletest looks for PrintTo in the namespace of the argument's type, so for QString this must
// stay global. Without it a failed check would print a string as a list of characters.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace varnolt::test {

// All of this is built anew for each test, so a test may alter units or reports freely.
class AnalyseFixture : public EntryFixture
{
protected:
    // A leaf unit with its figures. The bases 1, 2, 4 and 8 are powers of two, so a sum tells
    // which units went into it: 5 can only be 甲所 and 丙所. The id stays 0 until the unit has been
    // inserted.
    struct FixUnit {
        QString code, name, type;
        bool atBJ;
        double base;
        int heads;
        int id = 0;
    };

    void SetUp() override
    {
        EntryFixture::SetUp();
        ASSERT_TRUE(CreateYear(2008));
        ASSERT_TRUE(CreateYear(2009));
        // 2009 is opened last and stays the current year for the tests.
        ASSERT_TRUE(OpenYear(2009));
        UnitCodeRule = QStringLiteral("333");
        ASSERT_TRUE(LoadUnitTypeNames());
        dialogs.clear();
        units = {
            {QStringLiteral("001001"), QStringLiteral("甲所"), QStringLiteral("01"), true, 1, 3},
            {QStringLiteral("001002"), QStringLiteral("乙所"), QStringLiteral("02"), false, 2, 4},
            {QStringLiteral("002001"), QStringLiteral("丙所"), QStringLiteral("02"), false, 4, 5},
            {QStringLiteral("002002"), QStringLiteral("丁所"), QStringLiteral("01"), true, 8, 6},
        };
        // The two parent units are not in the units list and get no data rows, so whatever a query
        // shows for them must come from their leaves.
        unit(QStringLiteral("001"), QStringLiteral("一局"), QStringLiteral("01"), true, false);
        unit(QStringLiteral("002"), QStringLiteral("二局"), QStringLiteral("02"), false, false);
        // Taken by reference so that the new id stays in the list; fillData() writes it as UnitId,
        // which is why the units come before the data.
        for (FixUnit &u : units)
            u.id = unit(u.code, u.name, u.type, u.atBJ, true);
        // Kind 1 is the budget and kind 2 the final accounts, giving four databases.
        for (int y : {2008, 2009})
            for (int kind : {1, 2}) {
                // Must be set before makeReport(), which reads the year's id from this map. It is
                // looked up once per kind, with the same result.
                yearIds[y] = value(0, QStringLiteral("select id from Years where CurYear=?"), {y}).toInt();
                varnolt::db::Connection c;
                // Year and kind make up the file name: 2009 with kind 2 opens 2009J_Dazodad.mdb.
                ASSERT_TRUE(c.open(GetAppPath() + QString::number(y) + (kind == 1 ? "Y" : "J") + "_Dazodad.mdb"));
                reportIds[key(y, kind)] = makeReport(c, y, QStringLiteral("Zcb") + QString::number(y));
                fillData(c, QStringLiteral("Zcb") + QString::number(y), y, kind, units);
                if (y == 2009 && kind == 2) {
                    // The last argument leaves out the data table, so fujianone2009 exists as a
                    // report definition while the rows lie in the two variant tables made next.
                    attachReportId = makeReport(c, y, QStringLiteral("fujianone2009"), false);
                    makeDataTable(c, QStringLiteral("nnnfujianoneone2009"));
                    makeDataTable(c, QStringLiteral("wwwfujianonetwo2009"));
                    // Splits the units by atBJ, so each one appears in exactly one variant.
                    QList<FixUnit> in, out;
                    for (const FixUnit &u : units)
                        (u.atBJ ? in : out).append(u);
                    fillData(c, QStringLiteral("nnnfujianoneone2009"), y, kind, in);
                    fillData(c, QStringLiteral("wwwfujianonetwo2009"), y, kind, out);
                }
            }
    }
    void TearDown() override
    {
        // These globals outlive the fixture and would otherwise carry over into the next test.
        UnitTypeNames.clear();
        UnitCodeRule.clear();
        EntryFixture::TearDown();
    }

    // Folds year and kind into one map key, 2009 and 2 giving 20092. This is unique as long as
    // kind is a single digit.
    static int key(int year, int kind) { return year * 10 + kind; }
    // The amount expected in row 4, for use in checks as well as in filling. 乙所 in the final
    // accounts of 2009 has 2 + 1000 + 100 = 1102; 丁所 in the budget of 2008 has just 8.
    static double amount(const FixUnit &u, int year, int kind)
    {
        return u.base + (year - 2008) * 1000 + (kind == 2 ? 100 : 0);
    }

    // Inserts a unit for 2009 and returns its Id. Parent and level follow from the code in steps
    // of three digits: 001001 gets parent 001 and level 2, while 001 gets an empty parent and
    // level 1. The data rows of 2008 use these same ids.
    int unit(const QString &code, const QString &name, const QString &type, bool atBJ, bool leaf)
    {
        return int(insert(0, QStringLiteral("INSERT INTO Unit (CurYear, UnitTypeCode, UnitTypeName, UnitCode, ParenCode, "
                                            "IsLeaf, IDClass, Name, IsAtBJ) VALUES (2009, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {type, type == QLatin1String("01") ? QStringLiteral("行政单位") : QStringLiteral("事业单位"), code,
                           code.left(qMax(0, int(code.size()) - 3)), leaf ? 1 : 0, int(code.size()) / 3, name,
                           atBJ ? 1 : 0}));
    }

    // The column names must match the FName values that makeReport() enters, since those tie a
    // report column to its field.
    void makeDataTable(varnolt::db::Connection &c, const QString &table)
    {
        ASSERT_TRUE(c.createTable(table, QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, "
                                                        "UnitCode VARCHAR(200), OutFlag INTEGER, RecieveFlag INTEGER, "
                                                        "RowNum INTEGER, Item VARCHAR(50), Amt DOUBLE, Num INTEGER")))
            << c.lastError().toStdString();
    }

    // Describes a report and returns its Id. The order is fixed by the ids: the columns need the
    // report's, and the fixed rows need that of the Item column. The checks inside are non-fatal
    // because a fatal one cannot be used in a method that returns a value.
    int makeReport(varnolt::db::Connection &c, int year, const QString &table, bool withData = true)
    {
        auto run = [&](const QString &sql, const QVariantList &p) {
            EXPECT_TRUE(c.exec(sql, p)) << c.lastError().toStdString();
            // Has to be read straight after the insert, on the same connection, before another
            // insert replaces it.
            return int(c.lastInsertId());
        };
        const int r = run(QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, MoneyUnit, "
                                         "BudgetType, StartRow, TailRow, RowNum, ColNum, TableName, IsApply) "
                                         "VALUES (?, 'Zcb', '支出表', '01', 0, 0, 1, 4, 7, 9, 4, ?, 1)"),
                          {yearIds.value(year), table});
        const auto col = [&](const char *f, int type, int num, bool fixed, const QString &caption) {
            return run(QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, Caption, IsFiexedCol, ColNum) "
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {r, QLatin1String(f), type, caption, fixed ? 1 : 0, num});
        };
        const int item = col("Item", 2, 1, true, QStringLiteral("项目"));
        col("Amt", 4, 2, false, QStringLiteral("金额"));
        col("Num", 1, 3, false, QStringLiteral("人数"));
        // Rows 4, 5 and 6 lie between StartRow 4 and TailRow 7.
        int n = 4;
        for (const QString &s : {QStringLiteral("工资"), QStringLiteral("补贴"), QStringLiteral("合计")})
            run(QStringLiteral("INSERT INTO ReportFiexedRow (ColId, ReportId, ShowStr, RowNum) VALUES (?, ?, ?, ?)"),
                {item, r, s, n++});
        if (withData)
            makeDataTable(c, table);
        return r;
    }

    // Writes rows 4 and 5 for each unit and no row for the total in 6. Row 5 is the same in every
    // year and kind, 40000 for 丙所. Row 4 stays far below it: all four units together reach 4415 in
    // the final accounts of 2009, so mixed-up rows stand out.
    void fillData(varnolt::db::Connection &c, const QString &table, int year, int kind, const QList<FixUnit> &list)
    {
        for (const FixUnit &u : list) {
            // A table name cannot be bound as a parameter, so it is quoted and put into the text;
            // the values are bound.
            const QString sql = QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Item, Amt, Num) "
                                               "VALUES (?, ?, 0, 0, ?, '', ?, ?)")
                                    .arg(varnolt::db::quoteIdent(table));
            ASSERT_TRUE(c.exec(sql, {u.id, u.code, 4, amount(u, year, kind), u.heads})) << c.lastError().toStdString();
            ASSERT_TRUE(c.exec(sql, {u.id, u.code, 5, u.base * 10000, 0}));
        }
    }

    // A value row pointing at Amt (or another column text) of fixed row 1 (工资) of Zcb.
    TAnalyseValueRow valueRow(int year, int kind, const QString &column = QStringLiteral("2 金额"),
                              const QString &row = QStringLiteral("1 工资"))
    {
        TAnalyseValueRow v;
        // Key holds the ids and Text the wording shown for the same choice, so both must name the
        // same year, kind and report. Column and row are given by text alone. SetUp() must have
        // filled the maps, as a missing entry would give id 0.
        v.Value.Key[0] = QString::number(yearIds.value(year));
        v.Value.Key[1] = QString::number(kind);
        v.Value.Key[2] = QString::number(reportIds.value(key(year, kind)));
        v.Value.Text[0] = QString::number(year);
        // Kinds count from 1, the list of names from 0.
        v.Value.Text[1] = BudgetKindNames.at(kind - 1);
        v.Value.Text[2] = QStringLiteral("01 支出表");
        v.Value.Text[3] = column;
        v.Value.Text[4] = row;
        // The sheet row where the report's data begins. The row text counts from 1, so "1 工资"
        // stands for sheet row 4.
        v.ValueRowMinRow = 4;
        v.ConditionMinRow = 4;
        return v;
    }

    // Gives both axes the full range 2008 to 2009. No value rows are put in here; valueRow()
    // builds those.
    TAnalyseDefinition definition(const QString &name, const QString &x, const QString &series)
    {
        TAnalyseDefinition d;
        d.Name = name;
        d.Remark = name + QStringLiteral("说明");
        d.XText = x;
        d.SeriesText = series;
        d.XStartYear = d.SeriesStartYear = 2008;
        d.XEndYear = d.SeriesEndYear = 2009;
        return d;
    }

    // Saves a new analysis quietly and gives its Id.
    QString saveNew(const TAnalyseDefinition &d)
    {
        TAnalyseGuideState st;
        st.GuideMode = 1;
        // When saving fails, the texts of the recorded boxes are printed, which normally name the
        // reason.
        EXPECT_TRUE(SaveAnalyse(st, d, QString(), true)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        return st.SavedAnalyseId;
    }

    // All rows of a statement on the system database, fields joined by "|".
    QStringList rows(const QString &sql, const QVariantList &params = {})
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(0).query(sql, r, params)) << sql.toStdString();
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i) {
            QStringList f;
            for (int c = 0; c < r.columnCount(); ++c)
                f << varnolt::db::textOf(r.value(i, c));
            out << f.join(QLatin1Char('|'));
        }
        return out;
    }

    // Leaf units only, in code order: units[0] is 甲所 and units[3] is 丁所.
    QList<FixUnit> units;
    QMap<int, int> yearIds;
    // Holds the Zcb reports only; the attachment report has its id in attachReportId.
    QMap<int, int> reportIds;  // key(year, kind)
    int attachReportId = 0;
};

// openpyxl reads what a spreadsheet program would: the cells and the chart's references.
inline QString readBack(const QString &file)
{
    // Prints one line per sheet row, then the chart's type, title and series references. Cells go
    // through repr, so text appears in quotes and numbers do not, and an empty cell gives an empty
    // field. A workbook without Sheet1 or without a chart makes the script fail, which the exit
    // code check reports.
    const char *script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb['Sheet1']
for row in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column, values_only=True):
    print('|'.join('' if v is None else repr(v) for v in row))
ch = ws._charts[0]
print(type(ch).__name__, ch.type, ch.grouping)
print('title', ''.join(r.t for p in ch.title.tx.rich.p for r in (p.r or [])))
for s in ch.series:
    cat = s.cat.strRef.f if s.cat.strRef is not None else s.cat.numRef.f
    print('series', s.tx.strRef.f, s.val.numRef.f, cat)
)PY";
    QProcess p;
    // With -c the script itself takes the place of argv[0], so the file arrives as sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace varnolt::test
