// The chart builder over the two-year fixture: categories, series and every bar's value.
#include "AnalyseFixture.h"
#include "query/UntAnalyseChart.h"

#include <QFile>

namespace varnolt::test {
namespace {

// Draws saved definitions and compares the whole chart as one line of text. The expected numbers
// rest on the four units' base figures 1, 2, 4 and 8: each subset of units has its own sum, so a
// bar's value tells which units went into it. 2009 adds 1000 per unit and the final accounts add
// 100.
class AnalyseChart : public AnalyseFixture
{
protected:
    // "series: label=value label=value; …", the values as the program writes numbers.
    static QString dump(const TAnalyseChart &c)
    {
        QStringList out;
        for (const TAnalyseChart::Series &s : c.SeriesList) {
            QStringList points;
            // Runs over the values, and value(i) gives an empty string where a label is missing,
            // so a chart with too few labels shows up as a differing text and not as an access out
            // of range.
            for (int i = 0; i < s.Values.size(); ++i)
                points << s.Labels.value(i) + QLatin1Char('=') + varnolt::db::textOf(s.Values.at(i));
            out << s.Title + QStringLiteral(": ") + points.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral("; "));
    }
    // Saves the definition first, because the builder works from the stored analysis and its id.
    // It expects success, so a drawing that is meant to fail has to call BuildAnalyseChart
    // directly.
    QString draw(const TAnalyseDefinition &d, TAnalyseChart *out = nullptr)
    {
        const QString id = saveNew(d);
        TAnalyseChart chart;
        EXPECT_TRUE(BuildAnalyseChart(id, chart)) << dialogs.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(chart.Title, d.Remark);
        EXPECT_TRUE(chart.LegendVisible);
        if (out)
            *out = chart;
        return dump(chart);
    }
    // Adds four value rows in the order 2008 budget, 2008 final accounts, 2009 budget, 2009 final
    // accounts. Other tests count on this order when they change Rows[0] or the row stored with
    // SeqNum 3.
    TAnalyseDefinition perYearAndKind(const QString &x, const QString &series)
    {
        TAnalyseDefinition d = definition(QStringLiteral("图"), x, series);
        for (int y : {2008, 2009})
            for (int k : {1, 2})
                d.Rows << valueRow(y, k);
        return d;
    }
    // A ranking of units from the one value row of the 2009 budget. A top of 0 leaves the limit
    // unticked, so the units are not cut off; order names the series whose values decide the
    // ranking.
    TAnalyseDefinition unitLevel(const QString &x, const QString &series, int top, bool descending,
                                 const QString &order)
    {
        TAnalyseDefinition d = definition(QStringLiteral("单位"), x, series);
        d.TopShown = true;
        d.TopTicked = top > 0;
        d.TopCount = top;
        d.Descending = descending;
        d.OrderValue = order;
        d.Rows << valueRow(2009, 1);
        return d;
    }
};

TEST_F(AnalyseChart, PointsOfTheYearAndKindCharts)
{
    // Row 4 over all four units: 15 + 4 × (year offset + kind offset).
    EXPECT_EQ(draw(perYearAndKind(QStringLiteral("年度"), QStringLiteral("预算/决算"))),
              QStringLiteral("预算: 2008=15 2009=4015; 决算: 2008=415 2009=4415"));
    // The same four sums with the axes exchanged: the points are regrouped and no value changes.
    EXPECT_EQ(draw(perYearAndKind(QStringLiteral("预算/决算"), QStringLiteral("年度"))),
              QStringLiteral("2008: 预算=15 决算=415; 2009: 预算=4015 决算=4415"));

    TAnalyseDefinition types = definition(QStringLiteral("性质"), QStringLiteral("单位性质"), QStringLiteral("年度"));
    types.Rows << valueRow(2008, 1) << valueRow(2009, 1);
    // 行政单位 is 1 + 8 = 9 and 事业单位 is 2 + 4 = 6. For 2009 each pair of units adds 2 × 1000, giving
    // 2009 and 2006.
    EXPECT_EQ(draw(types), QStringLiteral("2008: 行政单位=9 事业单位=6; 2009: 行政单位=2009 事业单位=2006"));

    TAnalyseDefinition place = definition(QStringLiteral("在京"), QStringLiteral("是否在京"), QStringLiteral("预算/决算"));
    place.Rows << valueRow(2009, 1) << valueRow(2009, 2);
    // The 2009 final accounts add 2 × 1100 to each pair: 9 + 2200 = 2209 and 6 + 2200 = 2206.
    EXPECT_EQ(draw(place), QStringLiteral("预算: 京内=2009 京外=2006; 决算: 京内=2209 京外=2206"));

    TAnalyseDefinition both = definition(QStringLiteral("交叉"), QStringLiteral("单位性质"), QStringLiteral("是否在京"));
    both.Rows << valueRow(2008, 2, QStringLiteral("3 人数"));
    // A combination without units still gets its bar with the value 0, so both series keep the
    // same categories.
    EXPECT_EQ(draw(both), QStringLiteral("京内: 行政单位=9 事业单位=0; 京外: 行政单位=0 事业单位=9"));
}

TEST_F(AnalyseChart, ConditionsChooseTheUnitsOfARow)
{
    // On the 2008 budget this holds for the units with the base figures 4 and 8, which is the 12
    // of the first case.
    const TAnalyseCondition headsOver4{QStringLiteral("3 人数"), QStringLiteral("1 工资"), QStringLiteral("大于"),
                                       QStringLiteral("4"), QString()};
    struct Case {
        const char *name;
        QList<TAnalyseCondition> conditions;
        QString expected2008Budget;
    };
    // The results can be read as sums of units: 13 is 12 plus the 1 of unit 001001, 6 is 2 + 4,
    // and 8 is unit 002002 alone. Conditions that match no unit give a bar of 0 and do not remove
    // it. In the quoted value the quotes are part of the text compared, and no unit has such a
    // code.
    const Case cases[] = {
        {"report column", {headsOver4}, QStringLiteral("12")},
        {"or unit code", {{headsOver4.Column, headsOver4.Row, headsOver4.Relation, headsOver4.Value, QStringLiteral("或者")},
                          {QStringLiteral("单位编码"), QString(), QStringLiteral("类似于"), QStringLiteral("001001"), QString()}},
         QStringLiteral("13")},
        {"location and type", {{QStringLiteral("是否在京"), QString(), QStringLiteral("等于"), QStringLiteral("京外"), QStringLiteral("并且")},
                               {QStringLiteral("单位性质"), QString(), QStringLiteral("等于"), QStringLiteral("事业单位"), QString()}},
         QStringLiteral("6")},
        // Two fixed rows joined by AND never hold for one data row.
        {"two rows", {{headsOver4.Column, headsOver4.Row, headsOver4.Relation, headsOver4.Value, QStringLiteral("并且")},
                      {QStringLiteral("2 金额"), QStringLiteral("2 补贴"), QStringLiteral("大于"), QStringLiteral("0"), QString()}},
         QStringLiteral("0")},
        {"quoted value", {{QStringLiteral("单位编码"), QString(), QStringLiteral("等于"), QStringLiteral("x' or '1'='1"), QString()}},
         QStringLiteral("0")},
        // Rows without a connective between them are joined by AND, as the query's are.
        {"no connective", {headsOver4, {QStringLiteral("单位编码"), QString(), QStringLiteral("类似于"), QStringLiteral("002002"), QString()}},
         QStringLiteral("8")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAnalyseDefinition d = perYearAndKind(QStringLiteral("年度"), QStringLiteral("预算/决算"));
        d.Name = QString::fromLatin1(c.name);
        // The conditions go on the 2008 budget row alone. The other three bars have to keep their
        // full sums, which shows that a condition does not reach beyond its own value row.
        d.Rows[0].Conditions = c.conditions;
        EXPECT_EQ(draw(d), "预算: 2008=" + c.expected2008Budget + " 2009=4015; 决算: 2008=415 2009=4415");
    }

    // A stored condition on 单位性质 limits the categories of that axis to its one name.
    TAnalyseDefinition types = definition(QStringLiteral("事业"), QStringLiteral("单位性质"), QStringLiteral("年度"));
    types.Rows << valueRow(2008, 1) << valueRow(2009, 1);
    types.Rows[0].Conditions = {{QStringLiteral("单位性质"), QString(), QStringLiteral("等于"), QStringLiteral("事业单位"), QString()}};
    // The condition stands on the 2008 row, yet 行政单位 is missing from the 2009 series as well,
    // because both series share one category axis.
    EXPECT_EQ(draw(types), QStringLiteral("2008: 事业单位=6; 2009: 事业单位=2006"));
}

TEST_F(AnalyseChart, UnitLevelChartsRankPrefixesAndShowTheirTotals)
{
    TAnalyseChart chart;
    // Ranked by 京内, 二局 with 1008 comes before 一局 with 1001, and the limit of 1 keeps 二局. Its 京外
    // bar follows the same choice, although 京外 took no part in the ranking.
    EXPECT_EQ(draw(unitLevel(QStringLiteral("预算单位-一级"), QStringLiteral("是否在京"), 1, true, QStringLiteral("京内")), &chart),
              QStringLiteral("京内: 二局=1008; 京外: 二局=1004"));
    EXPECT_EQ(chart.MaxPointsPerPage, 4);
    // Without a limit and in ascending order both first-level units appear, 1001 before 1008.
    // Their 京外 bars, 1002 and 1004, stand in the order set by 京内.
    EXPECT_EQ(draw(unitLevel(QStringLiteral("预算单位-一级"), QStringLiteral("是否在京"), 0, false, QStringLiteral("京内"))),
              QStringLiteral("京内: 一局=1001 二局=1008; 京外: 一局=1002 二局=1004"));
    // The two units of the type 行政单位 do not appear at all, since the ranking is made over 事业单位.
    // The two ranked units show 0 in the other series.
    EXPECT_EQ(draw(unitLevel(QStringLiteral("预算单位-基层"), QStringLiteral("单位性质"), 0, true, QStringLiteral("事业单位"))),
              QStringLiteral("行政单位: 丙所=0 乙所=0; 事业单位: 丙所=1004 乙所=1002"));

    // Conditions choose the ranked units; the bars still show the whole prefix.
    TAnalyseDefinition d = unitLevel(QStringLiteral("预算单位-一级"), QStringLiteral("是否在京"), 0, true, QStringLiteral("京外"));
    d.Rows[0].Conditions = {{QStringLiteral("单位编码"), QString(), QStringLiteral("类似于"), QStringLiteral("001"), QString()}};
    EXPECT_EQ(draw(d), QStringLiteral("京内: 一局=1001; 京外: 一局=1002"));
    d.Rows[0].Conditions = {{QStringLiteral("单位编码"), QString(), QStringLiteral("等于"), QStringLiteral("999"), QString()}};
    // A ranking without units is no error: draw still expects success, and both series remain with
    // their titles but without points.
    EXPECT_EQ(draw(d, &chart), QStringLiteral("京内: ; 京外: "));
    EXPECT_EQ(chart.pointCount(), 0);
}

TEST_F(AnalyseChart, AttachmentOneIsReadFromBothVariantsOfItsYear)
{
    BudgetKind = 0;
    TAnalyseDefinition d = definition(QStringLiteral("附件"), QStringLiteral("是否在京"), QStringLiteral("单位性质"));
    TAnalyseValueRow row = valueRow(2009, 2);
    // Points the value row at the attachment in place of the report that valueRow chose. Key[2]
    // holds the report's id as text.
    row.Value.Key[2] = QString::number(attachReportId);
    d.Rows << row;
    const QString id = saveNew(d);
    EXPECT_EQ(rows(QStringLiteral("select TableName from TotalAnalyse_rel where AnalyseId=?"), {id.toInt()}),
              QStringList{QStringLiteral("fujianone2009")});
    TAnalyseChart chart;
    ASSERT_TRUE(BuildAnalyseChart(id, chart));
    // Each pair of units adds 2 × 1100 to its base sum, 9 or 6. The two units in Beijing are also
    // the two of type 行政单位, so the crossed combinations are 0.
    EXPECT_EQ(dump(chart), QStringLiteral("行政单位: 京内=2209 京外=0; 事业单位: 京内=0 京外=2206"));
}

TEST_F(AnalyseChart, StoredNamesThatAreNotNamesStopTheDrawing)
{
    const QString id = saveNew(perYearAndKind(QStringLiteral("年度"), QStringLiteral("预算/决算")));
    const struct {
        const char *name;
        QString sql;
    } tampered[] = {
        {"table", QStringLiteral("update TotalAnalyse_rel set TableName='Zcb2009 a where 1=1 --' where AnalyseId=? and SeqNum=3")},
        {"field", QStringLiteral("update TotalAnalyse_rel set ColField='Amt)+(select 1' where AnalyseId=? and SeqNum=3")},
    };
    for (const auto &t : tampered) {
        SCOPED_TRACE(t.name);
        // Restores both columns before each case. Otherwise the table name changed by the first
        // case would still be there in the second and stop the drawing for the wrong reason.
        exec(0, QStringLiteral("update TotalAnalyse_rel set TableName='Zcb2009', ColField='Amt' where AnalyseId=? and SeqNum=3"),
             {id.toInt()});
        exec(0, t.sql, {id.toInt()});
        dialogs.clear();
        TAnalyseChart chart;
        EXPECT_FALSE(BuildAnalyseChart(id, chart));
        // One message for the whole drawing: it ends at the first bad row and does not go on to
        // report the 2009 final accounts.
        ASSERT_EQ(dialogs.texts().size(), 1);
        EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("sql执行失败！\r")));
        // The points of 2008 were drawn before the drawing stopped.
        EXPECT_EQ(dump(chart), QStringLiteral("预算: 2008=15; 决算: 2008=415"));
    }
}

TEST_F(AnalyseChart, AYearDatabaseThatCannotBeOpenedEndsTheDrawingThere)
{
    const QString id = saveNew(perYearAndKind(QStringLiteral("年度"), QStringLiteral("预算/决算")));
    // The connection is closed before its file is removed, as an open file cannot be deleted on
    // every platform. The next drawing then has to open the database again and finds no file.
    AppSvr->Conn(2).close();
    ASSERT_TRUE(QFile::remove(GetAppPath() + QStringLiteral("2009J_Dazodad.mdb")));
    TAnalyseChart chart;
    EXPECT_FALSE(BuildAnalyseChart(id, chart));
    ASSERT_EQ(dialogs.texts().size(), 1);
    EXPECT_TRUE(dialogs.texts().first().startsWith(QStringLiteral("sql执行失败！\r")));
    // The failed point is not the 2009 budget's file read again.
    EXPECT_EQ(dump(chart), QStringLiteral("预算: 2008=15 2009=4015; 决算: 2008=415"));
}

} // namespace
} // namespace varnolt::test
