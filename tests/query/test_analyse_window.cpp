// The summary-analysis window: drawing, paging, the wizard's results and the Excel export, read
// back by openpyxl.
#include "AnalyseFixture.h"
#include "query/UntAnalyseM.h"
#include "query/UntExcelChart.h"
#include "support/Screenshots.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QToolButton>

namespace varnolt::test {
namespace {

// Drives the window by calling its click handlers and then looks at the chart, the buttons, the
// tables and the exported workbook. A test stores its analyses first, calls open, picks one with
// choose and refreshes, because choosing alone is not what draws. ChartData keeps the full set of
// points while the chart shows one page of it. The wizard is replaced by a callback held outside
// the window, so TearDown has to remove it. The last test works on the workbook class alone,
// without a window.
class AnalyseWindow : public AnalyseFixture
{
protected:
    void SetUp() override
    {
        AnalyseFixture::SetUp();
        // Five more units in Beijing, so a unit-level chart has more than one page.
        varnolt::db::Connection c;
        ASSERT_TRUE(c.open(GetAppPath() + QStringLiteral("2009Y_Dazodad.mdb")));
        for (int i = 3; i <= 7; ++i) {
            // The codes run from 001003 to 001007 and the amounts from 300 to 700, so ranking by
            // amount puts 新所7 first.
            FixUnit u{QStringLiteral("00100") + QString::number(i), QStringLiteral("新所") + QString::number(i),
                      QStringLiteral("01"), true, double(i * 100), 1};
            // The unit has to be registered first, because its id goes into the data rows written
            // next.
            u.id = unit(u.code, u.name, u.type, true, true);
            fillData(c, QStringLiteral("Zcb2009"), 2009, 1, {u});
        }
    }
    void TearDown() override
    {
        // The callback is global and may capture locals of the test by reference, so it must not
        // outlive the test. The window is destroyed before the base fixture clears up what it
        // works on.
        SetAnalyseGuideRunner({});
        form.reset();
        AnalyseFixture::TearDown();
    }

    // Builds and shows the window, then lets pending events run so that it is ready for the
    // handlers.
    void open()
    {
        form = std::make_unique<TFrmAnalyseM>();
        form->resize(900, 600);
        form->show();
        settle(50);
    }
    void choose(const QString &name)
    {
        const int i = FindAnalyseItem(form->cbAnalyse, name);
        // A failed assertion leaves just this helper, not the calling test.
        ASSERT_GE(i, 0) << name.toStdString();
        form->cbAnalyse->setCurrentIndex(i);
    }
    // Returns null for an empty chart or another kind of series, so callers assert the result
    // before using it.
    QBarSeries *bars()
    {
        const auto s = form->ChartAnalyse->series();
        return s.isEmpty() ? nullptr : qobject_cast<QBarSeries *>(s.first());
    }
    // Reads the labels of the page on show, not of the whole analysis. A chart without a category
    // axis gives an empty list.
    QStringList shownCategories()
    {
        const auto axes = form->ChartAnalyse->axes(Qt::Horizontal);
        auto *axis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(axes.first());
        if (!axis)
            return {};
        return axis->categories();
    }
    bool buttons() const
    {
        return form->tBtnExport->isEnabled() && form->sbLeft->isEnabled() && form->sbRight->isEnabled();
    }
    // Not the negation of buttons(): with one button enabled and another disabled both return
    // false, so a mixed state fails either check.
    bool noButtons() const
    {
        return !form->tBtnExport->isEnabled() && !form->sbLeft->isEnabled() && !form->sbRight->isEnabled();
    }
    TAnalyseDefinition perYearAndKindLike()
    {
        TAnalyseDefinition d = definition(QStringLiteral("对比"), QStringLiteral("年度"), QStringLiteral("预算/决算"));
        for (int y : {2008, 2009})
            for (int k : {1, 2})
                d.Rows << valueRow(y, k);
        return d;
    }
    // The unit-level chart at 基层 over the units in Beijing, ranked descending.
    TAnalyseDefinition basicUnits(const QString &name, int top)
    {
        TAnalyseDefinition d = definition(name, QStringLiteral("预算单位-基层"), QStringLiteral("是否在京"));
        // Two lines, of which the export is expected to use the first as the chart title.
        d.Remark = name + QStringLiteral("\n第二行");
        d.TopShown = true;
        // With top 0 the limit is off but the ranking by 京内 still applies, so all seven units in
        // Beijing appear in order.
        d.TopTicked = top > 0;
        d.TopCount = top;
        d.Descending = true;
        d.OrderValue = QStringLiteral("京内");
        d.Rows << valueRow(2009, 1);
        return d;
    }

    std::unique_ptr<TFrmAnalyseM> form;
};

TEST_F(AnalyseWindow, RefreshDrawsTheChosenAnalysisAndPagesFourUnitsAtATime)
{
    saveNew(perYearAndKindLike());
    saveNew(basicUnits(QStringLiteral("全部单位"), 0));
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("汇总分析"));
    ASSERT_EQ(form->cbAnalyse->count(), 2);
    // Nothing is preselected, which is why the refresh below asks for a choice.
    EXPECT_EQ(form->cbAnalyse->currentIndex(), -1);
    EXPECT_TRUE(noButtons());

    form->tbtnRefreshClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("未选择汇总分析集，请选择！")});

    choose(QStringLiteral("对比"));
    form->tbtnRefreshClick();
    // The window must accept input again once the drawing is done.
    EXPECT_TRUE(form->isEnabled());
    ASSERT_TRUE(bars());
    ASSERT_EQ(bars()->count(), 2);
    EXPECT_EQ(bars()->barSets().at(0)->label(), QStringLiteral("预算"));
    EXPECT_EQ(bars()->barSets().at(1)->at(1), 4415);
    EXPECT_EQ(form->ChartAnalyse->title(), QStringLiteral("对比说明"));
    EXPECT_TRUE(form->ChartAnalyse->legend()->isVisible());
    EXPECT_EQ(shownCategories(), (QStringList{QStringLiteral("2008"), QStringLiteral("2009")}));
    EXPECT_TRUE(buttons());

    choose(QStringLiteral("全部单位"));
    form->tbtnRefreshClick();
    const QStringList byAmount{QStringLiteral("新所7"), QStringLiteral("新所6"), QStringLiteral("新所5"),
                               QStringLiteral("新所4"), QStringLiteral("新所3"), QStringLiteral("丁所"),
                               QStringLiteral("甲所")};
    // Seven labels in the data against four on the chart: paging moves a window over the points
    // and leaves the data alone.
    EXPECT_EQ(form->ChartData().SeriesList.at(0).Labels, byAmount);
    EXPECT_EQ(shownCategories(), byAmount.mid(0, 4));
    // A redraw starts from an empty chart: one category and one value axis.
    EXPECT_EQ(form->ChartAnalyse->axes(Qt::Horizontal).size(), 1);
    EXPECT_EQ(form->ChartAnalyse->axes(Qt::Vertical).size(), 1);
    form->sbRightClick();
    EXPECT_EQ(shownCategories(), byAmount.mid(4, 3));
    form->sbRightClick();
    // The second page is the last, with three units. Another step to the right stays there instead
    // of showing an empty page.
    EXPECT_EQ(shownCategories(), byAmount.mid(4, 3));
    form->sbLeftClick();
    EXPECT_EQ(shownCategories(), byAmount.mid(0, 4));

    // Runs only when a screenshot directory is configured, and comes last because it changes the
    // window's size.
    if (const QString dir = screenshotDir(); !dir.isEmpty()) {
        form->showMaximized();
        settle(400);
        EXPECT_TRUE(saveScreen(*form, dir, QStringLiteral("analyse_window")));
    }
}

TEST_F(AnalyseWindow, TheWizardsResultIsDrawnAndATemporaryCopyDeletedAfterwards)
{
    const QString stored = saveNew(perYearAndKindLike());
    open();
    // No wizard installed: the command is not offered.
    EXPECT_FALSE(form->tBtnAnalyse->isEnabled());

    // Neither a list index nor -1 for no selection, so a callback that was not called can be told
    // apart.
    int preselect = -2;
    SetAnalyseGuideRunner([&](int index, TAnalyseGuideResult &) {
        preselect = index;
        return false;
    });
    // The command is enabled when the window is shown, so the show handler is run again now that a
    // callback exists.
    form->FormShow();
    EXPECT_TRUE(form->tBtnAnalyse->isEnabled());
    choose(QStringLiteral("对比"));
    form->tbtnRefreshClick();
    ASSERT_TRUE(buttons());
    form->tBtnAnalyseClick();
    // The wizard receives the index of the analysis selected in the window. Returning false means
    // it was cancelled, and the window then drops its selection and its chart.
    EXPECT_EQ(preselect, 0);
    EXPECT_EQ(form->cbAnalyse->currentIndex(), -1);
    EXPECT_TRUE(form->ChartAnalyse->series().isEmpty());
    EXPECT_TRUE(form->ChartAnalyse->title().isEmpty());
    EXPECT_TRUE(noButtons());

    // 完成 answered No on the stored analysis: a quiet copy under the same name, drawn and deleted.
    SetAnalyseGuideRunner([&](int, TAnalyseGuideResult &r) {
        TAnalyseDefinition d = perYearAndKindLike();
        d.Remark = QStringLiteral("临时");
        TAnalyseGuideState st;
        st.GuideMode = 1;
        EXPECT_TRUE(SaveAnalyse(st, d, QString(), true));
        // The third field marks the copy as temporary. Two analyses now share the name, so the id
        // is what identifies the one to draw.
        r = {d.Name, st.SavedAnalyseId, true};
        return true;
    });
    form->tBtnAnalyseClick();
    // The stored analysis has another description, so this title proves that the copy was drawn.
    EXPECT_EQ(form->ChartAnalyse->title(), QStringLiteral("临时"));
    ASSERT_TRUE(bars());
    EXPECT_EQ(bars()->barSets().at(0)->at(0), 15);
    EXPECT_EQ(form->cbAnalyse->currentIndex(), -1);
    EXPECT_EQ(form->cbAnalyse->count(), 1);
    EXPECT_TRUE(buttons());
    // Just the original is left, with its four value rows. The copy was deleted without a question
    // or a message.
    EXPECT_EQ(rows(QStringLiteral("select Id from TotalAnalyse")), QStringList{stored});
    EXPECT_EQ(rows(QStringLiteral("select count(*) from TotalAnalyse_rel")), QStringList{QStringLiteral("4")});
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(AnalyseWindow, ExportWritesTheFiguresWithAColumnChartOnThem)
{
    saveNew(basicUnits(QStringLiteral("前五"), 5));
    open();
    choose(QStringLiteral("前五"));
    form->tbtnRefreshClick();
    // Five of the seven units remain, so the sheet below has a heading row and data in rows 2 to
    // 6.
    ASSERT_EQ(form->ChartData().pointCount(), 5);

    // No extension is given: the export adds .xlsx itself.
    const QString file = GetAppPath() + QStringLiteral("图表");
    dialogs.answerFile(file);
    form->tBtnExportClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("图表导出结束！")});
    ASSERT_TRUE(QFile::exists(file + ".xlsx"));
    EXPECT_EQ(readBack(file + ".xlsx"),
              QStringLiteral("|'京内'|'京外'\n"
                             "'新所7'|1700|0\n"
                             "'新所6'|1600|0\n"
                             "'新所5'|1500|0\n"
                             "'新所4'|1400|0\n"
                             "'新所3'|1300|0\n"
                             "BarChart col clustered\n"
                             "title 前五\n"
                             "series Sheet1!$B$1 Sheet1!$B$2:$B$6 Sheet1!$A$2:$A$6\n"
                             "series Sheet1!$C$1 Sheet1!$C$2:$C$6 Sheet1!$A$2:$A$6"));

    // No to the overwrite question leaves the file as it was; Yes replaces it.
    QFile f(file + ".xlsx");
    // Known content shows whether the export touched the file. It is closed each time before the
    // next export writes to the same path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("old");
    f.close();
    dialogs.clear();
    dialogs.answerFile(file + ".xlsx");
    dialogs.answerNo();
    form->tBtnExportClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("该文件已经存在,是否覆盖？")});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();
    dialogs.clear();
    dialogs.answerFile(file + ".xlsx");
    dialogs.answerYes();
    form->tBtnExportClick();
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("该文件已经存在,是否覆盖？"), QStringLiteral("图表导出结束！")}));
    EXPECT_TRUE(readBack(file + ".xlsx").startsWith(QStringLiteral("|'京内'|'京外'")));

    // Cancelling the file dialog writes nothing.
    dialogs.clear();
    dialogs.answerFile(QString());
    form->tBtnExportClick();
    EXPECT_TRUE(dialogs.texts().isEmpty());
    // A queued answer left over would mean that an expected dialog did not appear.
    EXPECT_TRUE(dialogs.allAnswersUsed());
}

TEST_F(AnalyseWindow, ADescriptionBeginningWithAnEqualsSignIsTheTitleAsWritten)
{
    TAnalyseDefinition d = basicUnits(QStringLiteral("公式"), 5);
    // In a cell this text would read as a formula, so the title has to be written as plain text.
    d.Remark = QStringLiteral("=1+1 收入");
    saveNew(d);
    open();
    choose(QStringLiteral("公式"));
    form->tbtnRefreshClick();
    const QString file = GetAppPath() + QStringLiteral("公式.xlsx");
    dialogs.answerFile(file);
    form->tBtnExportClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("图表导出结束！")});
    EXPECT_TRUE(readBack(file).contains(QStringLiteral("\ntitle =1+1 收入\n"))) << readBack(file).toStdString();
}

TEST(AnalyseExcelLayer, RangesAndReferencesOfTheAutomationCalls)
{
    // Row and column numbers become absolute letter references, R2C1:R6C1 turning into $A$2:$A$6.
    // Sheet names other than Sheet1 raise an error.
    EXPECT_EQ(TExcelChartBook::R1C1ToA1(QStringLiteral("=Sheet1!R2C1:R6C1")), QStringLiteral("=Sheet1!$A$2:$A$6"));
    EXPECT_EQ(TExcelChartBook::R1C1ToA1(QStringLiteral("=Sheet1!R1C3")), QStringLiteral("=Sheet1!$C$1"));
    EXPECT_THROW(TExcelChartBook::R1C1ToA1(QStringLiteral("=Sheet2!R1C3")), TExcelError);
    TExcelChartBook book;
    book.AddWorkbook();
    book.AddChartObject(100, 100, 600, 300);
    book.SetSourceData(QStringLiteral("B2:C6"), TExcelChartBook::xlColumns);
    // By columns, B2:C6 gives one series for B and one for C, so naming series 3 below fails.
    EXPECT_EQ(book.SeriesCount(), 2);
    // Past 25 series the last column's letter is no letter: the call fails.
    EXPECT_THROW(book.SetSourceData(QStringLiteral("B2:[6"), TExcelChartBook::xlColumns), TExcelError);
    EXPECT_THROW(book.SetSeriesName(3, QStringLiteral("=Sheet1!R1C4")), TExcelError);
}

} // namespace
} // namespace varnolt::test
