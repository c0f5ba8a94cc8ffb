/*
 * Draws a stored analysis as a bar chart, pages through it and writes its figures to an Excel
 * workbook. The combo or the wizard supplies an Id in ChartAnalyseId, draw() has BuildAnalyseChart
 * fill m_data for it, and renderChart() turns the part of m_data starting at m_first into a new
 * QChart. Paging and export work from m_data and do not query again, so a chart stays usable after
 * its analysis has been removed. List refills run with the combo's signals blocked, so they leave
 * ChartAnalyseId alone.
 */
#include "query/UntAnalyseM.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "query/UntAnalyseStore.h"
#include "query/UntExcelChart.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>

namespace {

// The holder is a function-local static, built on first use, so a runner can be installed during
// start-up without depending on the order of static initialisation.
AnalyseGuideRunner &guideRunner()
{
    static AnalyseGuideRunner r;
    return r;
}

} // namespace

void SetAnalyseGuideRunner(AnalyseGuideRunner runner) { guideRunner() = std::move(runner); }
// Returns a copy that is empty until a runner is installed. Test it before calling: an empty
// std::function throws when invoked.
AnalyseGuideRunner GetAnalyseGuideRunner() { return guideRunner(); }

TFrmAnalyseM::TFrmAnalyseM(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("FrmAnalyseM"));
    setWindowTitle(AnalyseMText::Caption);

    // Each action goes in directly before tBtnClose, so the buttons appear in the order of these
    // calls and the close button stays last.
    const auto add = [this](const char *name, const QString &text) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        ToolBar1->insertAction(tBtnClose, a);
        return a;
    };
    tbtnRefresh = add("tbtnRefresh", QStringLiteral("刷新"));
    tBtnAnalyse = add("tBtnAnalyse", QStringLiteral("分析向导"));
    tBtnExport = add("tBtnExport", QStringLiteral("导出Excel"));
    ToolBar1->insertSeparator(tBtnClose);
    connect(tbtnRefresh, &QAction::triggered, this, &TFrmAnalyseM::tbtnRefreshClick);
    connect(tBtnAnalyse, &QAction::triggered, this, &TFrmAnalyseM::tBtnAnalyseClick);
    connect(tBtnExport, &QAction::triggered, this, &TFrmAnalyseM::tBtnExportClick);

    auto *top = new QHBoxLayout;
    lblAnalyse = new QLabel(QStringLiteral("汇总分析集："), this);
    lblAnalyse->setObjectName(QStringLiteral("lblAnalyse"));
    top->addWidget(lblAnalyse);
    cbAnalyse = new QComboBox(this);
    cbAnalyse->setObjectName(QStringLiteral("cbAnalyse"));
    cbAnalyse->setMinimumWidth(260);
    top->addWidget(cbAnalyse);
    top->addStretch(1);
    ClientLayout()->addLayout(top);
    connect(cbAnalyse, &QComboBox::currentIndexChanged, this, &TFrmAnalyseM::cbAnalyseChange);

    ChartAnalyse = newChart();
    ChartAnalyseView = new QChartView(ChartAnalyse, this);
    ChartAnalyseView->setObjectName(QStringLiteral("ChartAnalyseView"));
    ChartAnalyseView->setRenderHint(QPainter::Antialiasing);
    ChartAnalyseView->setRubberBand(QChartView::NoRubberBand);
    ClientLayout()->addWidget(ChartAnalyseView, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    sbLeft = new QToolButton(this);
    sbLeft->setObjectName(QStringLiteral("sbLeft"));
    sbLeft->setArrowType(Qt::LeftArrow);
    sbLeft->setToolTip(QStringLiteral("左移"));
    sbRight = new QToolButton(this);
    sbRight->setObjectName(QStringLiteral("sbRight"));
    sbRight->setArrowType(Qt::RightArrow);
    sbRight->setToolTip(QStringLiteral("右移"));
    bottom->addWidget(sbLeft);
    bottom->addWidget(sbRight);
    bottom->addStretch(1);
    ClientLayout()->addLayout(bottom);
    connect(sbLeft, &QToolButton::clicked, this, &TFrmAnalyseM::sbLeftClick);
    connect(sbRight, &QToolButton::clicked, this, &TFrmAnalyseM::sbRightClick);

    setChartButtons(false);
}

TFrmAnalyseM::~TFrmAnalyseM() = default;

void TFrmAnalyseM::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them keeps the user's selection from being reset by FormShow.
    if (!event->spontaneous())
        FormShow();
}

void TFrmAnalyseM::FormShow()
{
    {
        // A QComboBox selects its first item when filled from empty. The blocker hides that and
        // the reset to -1 from cbAnalyseChange, so nothing counts as chosen until the user picks
        // it.
        const QSignalBlocker block(cbAnalyse);
        FillAnalyseList(cbAnalyse);
        cbAnalyse->setCurrentIndex(-1);
    }
    // Tested at each show rather than in the constructor, so a runner installed after the window
    // was created still enables the button.
    tBtnAnalyse->setEnabled(bool(GetAnalyseGuideRunner()));
    // The index is -1 at this point, so this turns paging and export off whatever m_data still
    // holds.
    UpdateChartButtons();
    LoadUnitTypeNames();
}

void TFrmAnalyseM::cbAnalyseChange(int index)
{
    // Choosing an entry only remembers its Id; drawing waits for the refresh button. An index of
    // -1 keeps the previous Id.
    if (index >= 0)
        ChartAnalyseId = AnalyseIdAt(cbAnalyse, index);
}

void TFrmAnalyseM::setChartButtons(bool on)
{
    tBtnExport->setEnabled(on);
    sbLeft->setEnabled(on);
    sbRight->setEnabled(on);
}

void TFrmAnalyseM::UpdateChartButtons()
{
    // Needs both a selection and at least one point. A temporary analysis has no selection once
    // drawn, which is why tBtnAnalyseClick sets the buttons directly in that case.
    setChartButtons(cbAnalyse->currentIndex() >= 0 && m_data.pointCount() > 0);
}

int TFrmAnalyseM::ShownPointCount() const
{
    const int n = m_data.pointCount();
    // A page size of zero or less means all points fit on one page. With 10 points, 4 per page and
    // m_first at 8, the result is min(4, 10 - 8) = 2.
    const int perPage = m_data.MaxPointsPerPage > 0 ? m_data.MaxPointsPerPage : n;
    return qMax(0, qMin(perPage, n - m_first));
}

// The returned chart has no owner yet; the caller must hand it to the view, as the constructor and
// replaceChart do.
QChart *TFrmAnalyseM::newChart()
{
    auto *chart = new QChart;
    chart->setObjectName(QStringLiteral("ChartAnalyse"));
    chart->setBackgroundBrush(Qt::white);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setPlotAreaBackgroundBrush(Qt::white);
    chart->legend()->hide();
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

void TFrmAnalyseM::replaceChart(QChart *chart)
{
    // Every drawing and page gets a chart of its own: series, axes and labels of the previous one
    // go with it, so nothing of an earlier drawing can stay on screen.
    QChart *old = ChartAnalyse;
    ChartAnalyse = chart;
    // setChart passes ownership of the new chart to the view and gives the old one back to the
    // caller. The old chart is therefore deleted here, and only after the view has stopped using
    // it.
    ChartAnalyseView->setChart(chart);
    delete old;
    ChartAnalyseView->repaint();
}

void TFrmAnalyseM::clearChart()
{
    // Data, page start and picture are reset together, so the paging buttons cannot bring back
    // figures of a chart that has been cleared.
    m_data.clear();
    m_first = 0;
    replaceChart(newChart());
}

void TFrmAnalyseM::renderChart()
{
    QChart *chart = newChart();
    chart->setTitle(m_data.Title);
    // Without series the chart is left with its title alone, and no axes are built.
    if (!m_data.SeriesList.isEmpty()) {
        const int count = ShownPointCount();
        auto *bars = new QBarSeries;
        bars->setLabelsVisible(true);
        bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        bars->setLabelsFormat(QStringLiteral("@value"));
        double top = 0;
        for (const TAnalyseChart::Series &s : m_data.SeriesList) {
            auto *set = new QBarSet(s.Title);
            set->setLabelColor(Qt::black);
            for (int i = m_first; i < m_first + count; ++i) {
                set->append(s.Values.value(i));
                top = qMax(top, s.Values.value(i));
            }
            bars->append(set);
        }
        // The series and each axis must belong to the chart before attachAxis is called, otherwise
        // the attachment fails.
        chart->addSeries(bars);
        auto *categories = new QBarCategoryAxis;
        // The first series' labels name the categories for all series, so the series must list
        // their points in the same order. The slice matches the one used for the bars.
        categories->append(m_data.SeriesList.first().Labels.mid(m_first, count));
        chart->addAxis(categories, Qt::AlignBottom);
        bars->attachAxis(categories);
        auto *values = new QValueAxis;
        // The extra 15 percent leaves room for the labels above the bars: a highest bar of 200
        // gives an axis up to 230. Only the shown points count, so the scale can change from page
        // to page. With nothing above zero the range is 0 to 1 instead of empty.
        values->setRange(0, top > 0 ? top * 1.15 : 1);
        values->setLabelFormat(QStringLiteral("%.2f"));
        chart->addAxis(values, Qt::AlignLeft);
        bars->attachAxis(values);
        chart->legend()->setVisible(m_data.LegendVisible);
        chart->legend()->setAlignment(Qt::AlignRight);
    }
    replaceChart(chart);
}

void TFrmAnalyseM::draw()
{
    // Clearing first means the builder starts from empty data and the previous chart is gone while
    // it works.
    clearChart();
    BuildAnalyseChart(ChartAnalyseId, m_data);
    m_first = 0;
    renderChart();
}

void TFrmAnalyseM::tbtnRefreshClick()
{
    const QString text = cbAnalyse->currentText().trimmed();
    // SaveAnalyse trims names before storing them, so the trimmed text can be compared exactly
    // with the list.
    if (cbAnalyse->currentIndex() < 0 || FindAnalyseItem(cbAnalyse, text) < 0) {
        ShowInfo(AnalyseMText::NoneChosen);
        return;
    }
    // The window takes no input while drawing. The inner block closes the progress display before
    // input is allowed again.
    setEnabled(false);
    {
        ShowProgressScope progress(AnalyseMText::Drawing);
        draw();
        UpdateChartButtons();
    }
    setEnabled(true);
}

void TFrmAnalyseM::tBtnAnalyseClick()
{
    const AnalyseGuideRunner runner = GetAnalyseGuideRunner();
    if (!runner)
        return;
    TAnalyseGuideResult result;
    const bool ok = runner(cbAnalyse->currentIndex(), result);
    {
        // The list is refilled on either outcome, because the wizard can save or delete analyses
        // and still be cancelled.
        const QSignalBlocker block(cbAnalyse);
        FillAnalyseList(cbAnalyse);
        cbAnalyse->setCurrentIndex(-1);
    }
    if (!ok) {
        clearChart();
        UpdateChartButtons();
        return;
    }
    const int index = FindAnalyseItem(cbAnalyse, result.Name);
    if (index < 0)
        return;
    {
        const QSignalBlocker block(cbAnalyse);
        cbAnalyse->setCurrentIndex(index);
    }
    ShowProgressScope progress(AnalyseMText::Drawing);
    // The Id comes from the wizard, not from the entry found by name: a quiet save skips the
    // duplicate-name check, so that entry may be another analysis with the same name.
    ChartAnalyseId = result.Id;
    draw();
    if (result.IsTempAnalyse) {
        try {
            varnolt::db::Transaction tx(AppSvr->ADOConn);
            // RemoveAnalyseRows is used inside a transaction of its own because DeleteAnalyse
            // would also announce the deletion to the user.
            RemoveAnalyseRows(result.Id);
            tx.commit();
        } catch (const std::exception &) {
            // The chart stays drawn; the copy stays listed, and the user is told so.
            ShowError(AnalyseText::DeleteFailed);
        }
        {
            const QSignalBlocker block(cbAnalyse);
            FillAnalyseList(cbAnalyse);
            cbAnalyse->setCurrentIndex(-1);
        }
        setChartButtons(true);
    } else {
        UpdateChartButtons();
    }
}

void TFrmAnalyseM::sbLeftClick()
{
    // Both buttons move by 4 points, whatever the page size is.
    m_first = qMax(0, m_first - 4);
    renderChart();
}

void TFrmAnalyseM::sbRightClick()
{
    const int n = m_data.pointCount();
    // The start moves only while a point remains there. With 10 points it goes 0, 4, 8 and then
    // stays, since 12 is past the end.
    if (m_first + 4 < n)
        m_first += 4;
    renderChart();
}

void TFrmAnalyseM::tBtnExportClick()
{
    ShowProgressScope progress(AnalyseMText::Exporting);
    TExcelChartBook excel;
    try {
        excel.AddWorkbook();
        const int seriesCount = int(m_data.SeriesList.size());
        const int n = m_data.pointCount();
        // Series titles fill row 1 from column B, labels fill column A from row 2, and the figures
        // lie between them. Two series and three points occupy A1:C4.
        for (int s = 0; s < seriesCount; ++s)
            excel.SetCell(1, s + 2, m_data.SeriesList.at(s).Title);
        for (int i = 0; i < n; ++i) {
            excel.SetCell(i + 2, 1, m_data.SeriesList.first().Labels.value(i));
            for (int s = 0; s < seriesCount; ++s)
                excel.SetCell(i + 2, s + 2, double(m_data.SeriesList.at(s).Values.value(i)));
        }
        excel.AddChartObject(100, 100, 600, 300);
        excel.SetChartType(TExcelChartBook::xlColumnClustered);
        // 65 is the letter A, so two series and three points give B2:C4. The end column is one
        // letter, which limits this to 25 series.
        excel.SetSourceData(QStringLiteral("B2:") + QChar(char16_t(65 + seriesCount)) + QString::number(n + 1),
                            TExcelChartBook::xlColumns);
        // These references use row and column numbers and rely on the sheet being called Sheet1.
        // For three points the labels are R2C1:R4C1, and series j takes its name from row 1,
        // column j + 1.
        excel.SetSeriesXValues(1, QStringLiteral("=Sheet1!R2C1:R") + QString::number(n + 1) + QStringLiteral("C1"));
        for (int j = 1; j <= seriesCount; ++j)
            excel.SetSeriesName(j, QStringLiteral("=Sheet1!R1C") + QString::number(j + 1));
        // Only the first line is kept, cut at either kind of line break, because it also serves as
        // the suggested file name.
        const QString title = m_data.Title.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0);
        excel.SetHasTitle(true);
        excel.SetChartTitle(title);

        QString file = varnolt::ui::dialogs().saveFileName(tBtnExport->text(), title + QStringLiteral(".xlsx"),
                                                           AnalyseMText::ExcelFilter);
        excel.SetDisplayAlerts(false);
        if (file.isEmpty()) {
            excel.Quit();
            return;
        }
        // The suffix is added before the existence test, so the overwrite question is about the
        // file that will really be written.
        if (QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".xlsx");
        if (QFileInfo::exists(file)) {
            // The progress window is hidden so that it does not cover the question.
            progress.form()->hide();
            if (!AskYesNo(AnalyseMText::FileExists, AnalyseMText::QuestionCaption)) {
                excel.Quit();
                return;
            }
            progress.form()->show();
        }
        excel.SaveAs(file);
        excel.Quit();
        progress.form()->hide();
        ShowInfo(AnalyseMText::ExportDone);
    } catch (const TExcelError &e) {
        progress.form()->hide();
        ShowError(e.message());
    }
}
