// Stored analyses: what a save writes, what the wizard reads back, edits, deletes and refusals.
#include "AnalyseFixture.h"
#include "templates/UntApplyReport.h"

#include <QComboBox>

namespace varnolt::test {
namespace {

// Saves analyses through SaveAnalyse, then compares the raw table rows and what the wizard's
// loaders return with the definition that went in. header, relRows and conRows turn TotalAnalyse,
// TotalAnalyse_rel and TotalAnalyse_Con into '|'-joined lines, so a whole save is compared at
// once. The outcome of a save is read from its return value, GuideMode, SavedAnalyseId and the
// recorded dialogs. CurYear is shared state: it decides the year in which names are compared and
// listed. The axis and relation helpers at the end are tested without this fixture.
class AnalyseStore : public AnalyseFixture
{
protected:
    // X 年度 2008-2009 with series 预算/决算: four value rows; the second has conditions on
    // 单位性质, a report column and 单位编码, typed with a quote.
    TAnalyseDefinition yearByKind()
    {
        // The save trims the blanks around the name and keeps the quote, so the table holds 年度对比'.
        TAnalyseDefinition d = definition(QStringLiteral("  年度对比'  "), QStringLiteral("年度"), QStringLiteral("预算/决算"));
        d.Remark = QStringLiteral("年度对比说明");
        d.SeriesStartYear = 2000;  // hidden editors: not stored for a series that is not 年度
        // The nesting fixes the row order and with it SeqNum: (2008,1) is 1, (2008,2) is 2,
        // (2009,1) is 3, (2009,2) is 4. Tests that touch Rows[1] or Rows[3] rely on this.
        for (int y : {2008, 2009})
            for (int k : {1, 2})
                d.Rows << valueRow(y, k);
        // Three ways of storing a condition: 单位性质 has no report row and its value becomes the code
        // 02, 3 人数 carries the report row 1 工资, stored as 4, and 单位编码 keeps its value as typed.
        d.Rows[1].Conditions = {
            {QStringLiteral("单位性质"), QString(), QStringLiteral("等于"), QStringLiteral("事业单位"), QStringLiteral("并且")},
            {QStringLiteral("3 人数"), QStringLiteral("1 工资"), QStringLiteral("大于"), QStringLiteral("3"), QStringLiteral("或者")},
            {QStringLiteral("单位编码"), QString(), QStringLiteral("类似于"), QStringLiteral("00' or '1'='1"), QString()},
        };
        return d;
    }
    // Gives one line of fifteen fields, or an empty list once the analysis is gone. The column
    // order matters to callers: one test picks ReferMin and ReferMax by position.
    QStringList header(const QString &id)
    {
        return rows(QStringLiteral("select CurYear, GatherName, Remark, GatherCol, GatherColName, GatherMin, GatherMax, "
                                   "GatherLevel, ReferCol, ReferColName, ReferMin, ReferMax, ReferLevel, TopNum, OrderValue "
                                   "from TotalAnalyse where Id=?"),
                    {id.toInt()});
    }
    // Sorting by Id instead of SeqNum lets the expected lists also check that the value rows are
    // written in sequence.
    QStringList relRows(const QString &id)
    {
        return rows(QStringLiteral("select SeqNum, GatherValue, ReferValue, YearId, ReportId, TableName, BudgetType, ColField, "
                                   "ColName, RowNum, SortType from TotalAnalyse_rel where AnalyseId=? order by Id"),
                    {id.toInt()});
    }
    // Joins a condition to its value row through ResultId and puts that row's SeqNum last, so a
    // line ending in 2 belongs to value row 2. A condition is listed only while its value row
    // exists. Sorting by the condition's number alone is enough while a single value row has
    // conditions.
    QStringList conRows(const QString &id)
    {
        return rows(QStringLiteral("select c.SeqNum, c.ColField, c.ColName, c.RowNum, c.Relation, c.ConditionValue, "
                                   "c.RelationNext, r.SeqNum from TotalAnalyse_Con c, TotalAnalyse_rel r "
                                   "where c.ResultId=r.Id and c.AnalyseId=? order by c.SeqNum"),
                    {id.toInt()});
    }
};

TEST_F(AnalyseStore, NewSaveWritesHeaderValueRowsAndConditionsAndReadsThemBack)
{
    TAnalyseGuideState st;
    // Mode 1 saves a new analysis, mode 2 edits the one whose id is passed. A successful new save
    // sets the mode back to 0.
    st.GuideMode = 1;
    const TAnalyseDefinition d = yearByKind();
    ASSERT_TRUE(SaveAnalyse(st, d, QString(), false));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据分析保存成功！")});
    EXPECT_EQ(st.GuideMode, 0);
    const QString id = st.SavedAnalyseId;
    ASSERT_FALSE(id.isEmpty());

    // Each axis stores its own kind of range, years for 年度 and the two kind names for the series.
    // Both levels are -1 because neither axis is a unit level, and TopNum is -1 because no ranking
    // was set.
    EXPECT_EQ(header(id), QStringList{QStringLiteral("2009|年度对比'|年度对比说明|CurYear|年度|2008|2009|-1|BudgetType|"
                                                     "预算/决算|预算|决算|-1|-1|")});
    // Year and report ids are taken from the fixture's maps, so the expected lines do not depend
    // on particular id values.
    const QString y8 = QString::number(yearIds[2008]), y9 = QString::number(yearIds[2009]);
    const auto rep = [&](int y, int k) { return QString::number(reportIds[key(y, k)]); };
    EXPECT_EQ(relRows(id), (QStringList{
                               "1|2008|预算|" + y8 + "|" + rep(2008, 1) + "|Zcb2008|1|Amt|2 金额|4|1",
                               "2|2008|决算|" + y8 + "|" + rep(2008, 2) + "|Zcb2008|2|Amt|2 金额|4|1",
                               "3|2009|预算|" + y9 + "|" + rep(2009, 1) + "|Zcb2009|1|Amt|2 金额|4|1",
                               "4|2009|决算|" + y9 + "|" + rep(2009, 2) + "|Zcb2009|2|Amt|2 金额|4|1",
                           }));
    // Captions are stored as operators: 等于 as =, 类似于 as LIKE, 并且 as AND. The value with quotes
    // arrives unchanged, which shows it was handled as data and not as part of the SQL.
    EXPECT_EQ(conRows(id), (QStringList{
                               QStringLiteral("1|UnitTypeCode|单位性质|0|=|02|AND|2"),
                               QStringLiteral("2|Num|3 人数|4|>|3|OR|2"),
                               QStringLiteral("3|UnitCode|单位编码|0|LIKE|00' or '1'='1||2"),
                           }));

    // The wizard reads the same definition back.
    TAnalyseHeader h;
    ASSERT_TRUE(ReadAnalyseHeader(id, h));
    EXPECT_EQ(h.xText(), QStringLiteral("年度"));
    EXPECT_EQ(h.seriesText(), QStringLiteral("预算/决算"));
    EXPECT_TRUE(ValueRowsStillFit(h, QStringLiteral("年度"), QStringLiteral("预算/决算"), 2008, 2009, 0, 0));
    // Widening the range to 2010 makes the stored rows unfit, because the saved header ends at
    // 2009.
    EXPECT_FALSE(ValueRowsStillFit(h, QStringLiteral("年度"), QStringLiteral("预算/决算"), 2008, 2010, 0, 0));
    QList<TStoredValueRow> back;
    TStoredTopN top;
    ASSERT_TRUE(LoadAnalyseValueRows(id, back, top));
    ASSERT_EQ(back.size(), 4);
    EXPECT_FALSE(top.Restored);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Position counts from 0, while the stored SeqNum counts from 1.
        EXPECT_EQ(back[i].Position, i);
        EXPECT_TRUE(back[i].Filled);
        EXPECT_EQ(back[i].KindText, d.Rows[i].Value.Text[1]);
        EXPECT_EQ(back[i].Value.Key[0], d.Rows[i].Value.Key[0]);
        EXPECT_EQ(back[i].Value.Key[2], d.Rows[i].Value.Key[2]);
        EXPECT_EQ(back[i].Value.Text[2], d.Rows[i].Value.Text[2]);
        EXPECT_EQ(back[i].Value.Text[3], d.Rows[i].Value.Text[3]);
        EXPECT_EQ(back[i].Value.Text[4], d.Rows[i].Value.Text[4]);
        EXPECT_EQ(back[i].Value.Key[3], QStringLiteral("2"));
        EXPECT_EQ(back[i].Value.Key[4], QStringLiteral("4"));
        EXPECT_EQ(back[i].ValueRowMinRow, 4);
    }
    QList<TAnalyseCondition> conds;
    // The value row is found by year id, kind, report id and row number, not by SeqNum. Equality
    // means the codes were turned back into captions, for example 02 into 事业单位.
    ASSERT_TRUE(LoadAnalyseConditions(id, y8, 2, rep(2008, 2), 4, conds));
    EXPECT_EQ(conds, d.Rows[1].Conditions);
    // conds still holds three entries from the call before, so this also checks that the loader
    // empties its output.
    ASSERT_TRUE(LoadAnalyseConditions(id, y9, 1, rep(2009, 1), 4, conds));
    EXPECT_TRUE(conds.isEmpty());
}

TEST_F(AnalyseStore, DuplicateNameIsRefusedInTheSameYearOnly)
{
    saveNew(yearByKind());
    TAnalyseGuideState st;
    st.GuideMode = 1;
    TAnalyseDefinition d = yearByKind();
    // Equal to the stored name after trimming, so the check compares trimmed names.
    d.Name = QStringLiteral("年度对比'");
    EXPECT_FALSE(SaveAnalyse(st, d, QString(), false));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据分析名称重复，请修改！")});
    // The refusal keeps mode 1, which lets the quiet call below reuse the same state.
    EXPECT_EQ(st.GuideMode, 1);
    EXPECT_EQ(rows(QStringLiteral("select count(*) from TotalAnalyse")), QStringList{QStringLiteral("1")});

    // 完成 answered No saves a copy under the same name quietly.
    EXPECT_TRUE(SaveAnalyse(st, d, QString(), true));
    EXPECT_EQ(dialogs.texts().size(), 1);

    dialogs.clear();
    // With 2008 current the name is free again and the list shows one analysis. Back in 2009 it
    // shows two, the original and the quiet copy.
    CurYear = 2008;
    TAnalyseGuideState other;
    other.GuideMode = 1;
    EXPECT_TRUE(SaveAnalyse(other, d, QString(), false));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据分析保存成功！")});
    QComboBox box;
    ASSERT_TRUE(FillAnalyseList(&box));
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(AnalyseIdAt(&box, 0), other.SavedAnalyseId);
    CurYear = 2009;
    ASSERT_TRUE(FillAnalyseList(&box));
    EXPECT_EQ(box.count(), 2);
}

TEST_F(AnalyseStore, EditKeepsTheNameAndReplacesTheValueRows)
{
    const QString id = saveNew(yearByKind());
    TAnalyseDefinition d = definition(QStringLiteral("改名无效"), QStringLiteral("预算单位-二级"), QStringLiteral("是否在京"));
    d.Remark = QStringLiteral("新说明");
    d.TopShown = true;
    d.TopTicked = true;
    d.TopCount = 5;
    d.Descending = false;
    d.OrderValue = QStringLiteral("京外");
    d.Rows << valueRow(2009, 1, QStringLiteral("3 人数"), QStringLiteral("2 补贴"));
    TAnalyseGuideState st;
    st.GuideMode = 2;
    // The quiet flag is set, yet the success message is expected: it silences new saves, not
    // edits.
    ASSERT_TRUE(SaveAnalyse(st, d, id, true));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据分析修改成功！")});
    EXPECT_EQ(st.SavedAnalyseId, id);
    // The suffix of 预算单位-二级 becomes level 2 and leaves the caption, and a unit axis has an empty
    // range. The name is still the first one.
    EXPECT_EQ(header(id), QStringList{QStringLiteral("2009|年度对比'|新说明|UnitCode|预算单位|||2|IsAtBJ|是否在京|京内|京外|-1|5|京外")});
    // One row replaces the four old ones. The two axis values are empty because neither axis is 年度
    // or 预算/决算, and row 2 补贴 is stored as 5.
    EXPECT_EQ(relRows(id), QStringList{"1|||" + QString::number(yearIds[2009]) + "|"
                                       + QString::number(reportIds[key(2009, 1)]) + "|Zcb2009|1|Num|3 人数|5|1"});
    EXPECT_TRUE(conRows(id).isEmpty());

    QList<TStoredValueRow> back;
    TStoredTopN top;
    ASSERT_TRUE(LoadAnalyseValueRows(id, back, top));
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].Value.Text[4], QStringLiteral("2 补贴"));
    EXPECT_TRUE(top.Restored);
    EXPECT_TRUE(top.Ticked);
    EXPECT_EQ(top.Count, 5);
    EXPECT_FALSE(top.Descending);
}

TEST_F(AnalyseStore, RowsWithoutDatabaseAreSkippedButKeepTheirNumbers)
{
    TAnalyseDefinition d = definition(QStringLiteral("跳行"), QStringLiteral("单位性质"), QStringLiteral("年度"));
    d.SeriesStartYear = 2007;
    TAnalyseValueRow none = valueRow(2009, 1);
    // A year key of 0 marks a row without a database. It is dropped together with its condition,
    // so just the condition of the second row is stored.
    none.Value.Key[0] = QStringLiteral("0");
    none.Value.Text[0] = QStringLiteral("2007");
    none.Conditions = {{QStringLiteral("是否在京"), QString(), QStringLiteral("等于"), QStringLiteral("京内"), QString()}};
    TAnalyseValueRow r = valueRow(2009, 2);
    r.Conditions = {{QStringLiteral("是否在京"), QString(), QStringLiteral("随便"), QStringLiteral("京内"), QString()}};
    d.Rows << none << r;
    const QString id = saveNew(d);
    // Here the series is 年度, so the start year set above is stored, unlike in yearByKind.
    EXPECT_EQ(header(id).value(0).section(QLatin1Char('|'), 10, 11), QStringLiteral("2007|2009"));
    const QStringList rel = relRows(id);
    ASSERT_EQ(rel.size(), 1);
    EXPECT_TRUE(rel[0].startsWith(QStringLiteral("2||2009|"))) << rel[0].toStdString();
    // A relation that matches no caption is stored as LIKE.
    EXPECT_EQ(conRows(id), QStringList{QStringLiteral("1|IsAtBJ|是否在京|0|LIKE|True||2")});

    QList<TStoredValueRow> back;
    TStoredTopN top;
    ASSERT_TRUE(LoadAnalyseValueRows(id, back, top));
    ASSERT_EQ(back.size(), 1);
    // SeqNum 2 comes back as position 1, so the gap left by the skipped row survives a reload.
    EXPECT_EQ(back[0].Position, 1);
}

TEST_F(AnalyseStore, AFailedSaveWritesNothing)
{
    struct Case {
        const char *name;
        int mode;
        bool quiet;
        QString message;
    };
    const Case cases[] = {
        {"new", 1, false, QStringLiteral("\r数据分析保存失败！请稍后再试。")},
        {"quiet new", 1, true, QString()},
        {"edit", 2, true, QStringLiteral("\r据分析修改失败！请稍后再试。")},
    };
    const QString id = saveNew(yearByKind());
    // Taken before the failing saves, this is what each case must leave untouched.
    const QStringList before = relRows(id) + conRows(id) + header(id);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.clear();
        TAnalyseDefinition d = yearByKind();
        // A different name passes the duplicate check, so the save gets as far as the bad
        // condition.
        d.Name = QStringLiteral("另一个");
        // The last condition names a column the report does not have.
        d.Rows[3].Conditions = {{QStringLiteral("9 无此列"), QStringLiteral("1 工资"), QStringLiteral("等于"),
                                 QStringLiteral("1"), QString()}};
        TAnalyseGuideState st;
        st.GuideMode = c.mode;
        EXPECT_FALSE(SaveAnalyse(st, d, id, c.quiet));
        EXPECT_EQ(dialogs.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(st.GuideMode, c.mode);
        EXPECT_EQ(rows(QStringLiteral("select count(*) from TotalAnalyse")), QStringList{QStringLiteral("1")});
        // The bad condition hangs on the fourth value row, after three good ones. Unchanged lines
        // therefore mean that no part of a save stays behind and that a failed edit keeps its old
        // rows.
        EXPECT_EQ(relRows(id) + conRows(id) + header(id), before);
    }
}

TEST_F(AnalyseStore, DeleteRemovesConditionsValueRowsAndHeader)
{
    // Has the same rows and conditions as the analysis deleted below, so a delete that did not
    // filter by id would show.
    const QString keep = saveNew(yearByKind());
    TAnalyseDefinition other = yearByKind();
    other.Name = QStringLiteral("删我");
    const QString id = saveNew(other);
    dialogs.answerNo();
    EXPECT_FALSE(DeleteAnalyse(id));
    EXPECT_EQ(relRows(id).size(), 4);
    dialogs.clear();
    dialogs.answerYes();
    EXPECT_TRUE(DeleteAnalyse(id));
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("确实要删除所选择的数据分析吗？"), QStringLiteral("数据分析删除成功！")}));
    EXPECT_TRUE(header(id).isEmpty());
    EXPECT_TRUE(relRows(id).isEmpty());
    EXPECT_TRUE(conRows(id).isEmpty());
    EXPECT_EQ(relRows(keep).size(), 4);
    EXPECT_EQ(conRows(keep).size(), 3);
}

TEST_F(AnalyseStore, CancellingTemplatesRemovesEveryRowOfTheAnalysesOverThem)
{
    // Value rows in 2008 and 2009, conditions on a 2008 row: cancelling the 2009 budget templates
    // takes the whole analysis, its 2008 rows and their conditions too.
    const QString id = saveNew(yearByKind());
    TAnalyseDefinition other = definition(QStringLiteral("别年"), QStringLiteral("单位性质"), QStringLiteral("是否在京"));
    other.Rows << valueRow(2008, 1);
    // Uses the same budget kind but the 2008 report, so cancelling 2009 must leave it alone.
    const QString keep = saveNew(other);
    ASSERT_EQ(conRows(id).size(), 3);
    ASSERT_TRUE(CancelAppliedReports(1, 2009, yearIds.value(2009), nullptr));
    EXPECT_TRUE(header(id).isEmpty());
    EXPECT_TRUE(relRows(id).isEmpty());
    EXPECT_TRUE(conRows(id).isEmpty());
    EXPECT_EQ(relRows(keep).size(), 1);
}

TEST(AnalyseAxes, AxisTextsRangesAndRelations)
{
    const struct {
        QString text;
        int index, level;
    } axes[] = {
        {QStringLiteral("年度"), 0, -1},
        {QStringLiteral("预算/决算"), 1, -1},
        {QStringLiteral("是否在京"), 3, -1},
        {QStringLiteral("预算单位-基层"), 4, 0},
        {QStringLiteral("预算单位-二级"), 4, 2},
        {QStringLiteral("单位性质-二级"), 2, -1},
        {QStringLiteral("别的"), -1, -1},
    };
    for (const auto &a : axes) {
        // Level starts at 7, which no case expects, so a call that fails to set it is noticed. The
        // suffix counts for units only: 预算单位-二级 gives level 2, 单位性质-二级 gives -1.
        int index = -1, level = 7;
        GetAxisIndex(a.text, index, level);
        EXPECT_EQ(index, a.index) << a.text.toStdString();
        EXPECT_EQ(level, a.level) << a.text.toStdString();
    }
    // A global list whose first and last names form the range of the unit type axis. It is cleared
    // below so that later tests do not see these names.
    UnitTypeNames = {QStringLiteral("行政单位"), QStringLiteral("事业单位")};
    QString first, second;
    GetAxisRange(DimYear, 2008, 2010, first, second);
    EXPECT_EQ(first + "|" + second, QStringLiteral("2008|2010"));
    GetAxisRange(DimUnitType, 2008, 2010, first, second);
    EXPECT_EQ(first + "|" + second, QStringLiteral("行政单位|事业单位"));
    // Both strings still hold unit type names here, so the empty result shows they are
    // overwritten.
    GetAxisRange(DimUnit, 2008, 2010, first, second);
    EXPECT_EQ(first + "|" + second, QStringLiteral("|"));
    UnitTypeNames.clear();
    // The flag selects what is matched: false the caption, true the stored operator. Unknown text
    // gives 6, the index of LIKE, in line with 随便 being stored as LIKE.
    EXPECT_EQ(GetRelationIndex(QStringLiteral("不大于"), false), 5);
    EXPECT_EQ(GetRelationIndex(QStringLiteral("<>"), true), 1);
    EXPECT_EQ(GetRelationIndex(QStringLiteral("like"), true), 6);
    EXPECT_EQ(GetRelationIndex(QStringLiteral("?"), false), 6);
}

} // namespace
} // namespace varnolt::test
