#pragma once
// The summary-analysis window "汇总分析": lists the stored analyses of the login year, runs the
// analysis wizard, draws the chosen analysis as a bar chart, pages through wide charts and exports
// the chart's figures with a column chart to an Excel workbook.
#include "core/UntParentshow.h"
#include "query/UntAnalyseChart.h"

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QToolButton;

class QChart;
class QChartView;

namespace AnalyseMText {
inline const QString Caption = QStringLiteral("汇总分析");
inline const QString NoneChosen = QStringLiteral("未选择汇总分析集，请选择！");
inline const QString Drawing = QStringLiteral("正在生成汇总分析图表......");
inline const QString Exporting = QStringLiteral("正在导出图表......");
inline const QString FileExists = QStringLiteral("该文件已经存在,是否覆盖？");
inline const QString ExportDone = QStringLiteral("图表导出结束！");
inline const QString QuestionCaption = QStringLiteral("提示");
inline const QString ExcelFilter = QStringLiteral("Excel文件(*.xlsx)|*.xlsx");
}  // namespace AnalyseMText

// The analysis wizard, once one is installed: given the list index to preselect (-1 for none), it
// runs modally and answers true on OK with the analysis name, its Id and whether that analysis was
// saved only to be drawn once.
struct TAnalyseGuideResult {
    QString Name;
    QString Id;
    bool IsTempAnalyse = false;
};
using AnalyseGuideRunner = std::function<bool(int preselect, TAnalyseGuideResult &result)>;
void SetAnalyseGuideRunner(AnalyseGuideRunner runner);
AnalyseGuideRunner GetAnalyseGuideRunner();

class TFrmAnalyseM : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TFrmAnalyseM(QWidget *owner = nullptr);
    ~TFrmAnalyseM() override;

    QAction *tbtnRefresh = nullptr, *tBtnAnalyse = nullptr, *tBtnExport = nullptr;
    QLabel *lblAnalyse = nullptr;
    QComboBox *cbAnalyse = nullptr;
    QChartView *ChartAnalyseView = nullptr;
    QChart *ChartAnalyse = nullptr;
    QToolButton *sbLeft = nullptr, *sbRight = nullptr;

    QString ChartAnalyseId;
    // What the builder drew, kept for paging and the export.
    const TAnalyseChart &ChartData() const { return m_data; }
    // The categories shown: first index and count.
    int FirstShownPoint() const { return m_first; }
    int ShownPointCount() const;

public slots:
    void FormShow();
    void cbAnalyseChange(int index);
    void tbtnRefreshClick();
    void tBtnAnalyseClick();
    void sbLeftClick();
    void sbRightClick();
    void tBtnExportClick();
    void UpdateChartButtons();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QChart *newChart();
    void replaceChart(QChart *chart);
    void clearChart();
    void draw();
    void renderChart();
    void setChartButtons(bool on);

    TAnalyseChart m_data;
    int m_first = 0;
};
