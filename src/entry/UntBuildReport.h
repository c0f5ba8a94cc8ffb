#pragma once
// The data-entry window: the chosen unit, the tree of the year's applied reports of the current
// kind, and one report-control sheet per report, drawn and filled on first selection. The same
// form shows the sums of several units (the sum view).
#include "core/UntMainHost.h"
#include "core/UntParentshow.h"
#include "entry/UntEntryLoad.h"
#include "entry/UntEntrySheet.h"
#include "entry/UntSumReport.h"

#include <QVector>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TAdoQuery;
class TCell5;

// The kept state of one sheet.
struct TRptData {
    bool Loaded = false;
    TEntrySheet State;
    int Orientation = 0;
    int PaperSize = 9;
    int Margins[4] = {0, 0, 0, 0};   // left, top, right, bottom
};

namespace BuildReportText {
inline const QString EntryCaption = QStringLiteral("数据录入");
inline const QString SumCaption = QStringLiteral("数据汇总");
inline const QString BudgetRoot = QStringLiteral("本年度预算表");
inline const QString FinalRoot = QStringLiteral("本年度决算表");
inline const QString LeaveReport = QStringLiteral("数据可能未保存！是否退出该报表？");
inline const QString CloseQuestion = QStringLiteral("数据可能未保存！确定要关闭该窗口吗？");
inline const QString QuestionCaption = QStringLiteral("提示");
inline const QString UnitWhileEditing = QStringLiteral("当前报表处于编辑状态,请保存后,再切换其他单位!");
inline const QString Initialising = QStringLiteral("正在初始化报表......");
inline const QString Refreshing = QStringLiteral("正在刷新数据......");
inline const QString Exporting = QStringLiteral("正在导出数据......");
inline const QString FileExists = QStringLiteral("该文件已经存在是否覆盖？");
inline const QString ExportDone = QStringLiteral("Excel导出成功！");
inline const QString ExcelFilter = QStringLiteral("Excel文件(*.xlsx)|*.xlsx");
}  // namespace BuildReportText

class TfrmBuildReport : public TFrmParentshow, public IFunctionFormState, public IDataEntryForm
{
    Q_OBJECT
public:
    explicit TfrmBuildReport(QWidget *owner = nullptr);
    ~TfrmBuildReport() override;

    // IFunctionFormState: an edit session is open.
    bool IsWorking() const override { return FEditMode != 0; }
    // IDataEntryForm
    void SetToolState() override;
    void SetSumUnits(const QString &unitIds, const QString &unitCodes) override;

    // The unit for data entry when no main window hands one over (tests, the unit picker).
    void SetEntryUnit(const TEntryUnit &unit);

    // Components.
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *edtUnit = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QTreeWidget *tvReport = nullptr;
    QTabWidget *pcReport = nullptr;
    QWidget *tbsReport = nullptr;
    QLabel *Image1 = nullptr;
    TCell5 *CllReport = nullptr;
    QWidget *CllReportView = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *NCopy = nullptr, *NPaste = nullptr;
    QAction *tbEdit = nullptr, *tbInsert = nullptr, *tbAppend = nullptr, *tbDelete = nullptr, *ToolButton6 = nullptr,
            *tbCopy = nullptr, *tbPaste = nullptr, *ToolButton9 = nullptr, *tbSave = nullptr, *tbCancel = nullptr,
            *tbCheck = nullptr, *tbRefresh = nullptr, *ToolButton11 = nullptr, *tbClear = nullptr,
            *tbInImport = nullptr, *tbInImportConfig = nullptr, *tbOutImport = nullptr, *tbExpExcel = nullptr,
            *ToolButton13 = nullptr, *tbFind = nullptr, *tbAutoCol = nullptr, *tbPriview = nullptr, *tbPrint = nullptr;

    // State (read by the edit, save, check and import steps built on this window).
    int FSumMode = 0;
    QString FUnitId, FUnitCode, FUnitName, FUnitTypeCode, FUnitIsAtBJ;
    int FEditMode = 0;
    TEntrySheet FCur;                  // the current sheet's fields (FReportId, FStartRow, … FColumns)
    QVector<TRptData> FSheets;
    std::unique_ptr<TAdoQuery> FUnitRow;

    TEntryUnit CurrentUnit() const;
    TUnitFields UnitFields() const;
    // The report node of sheet k (k-th child of the root), or nullptr.
    QTreeWidgetItem *ReportNode(int sheet) const;
    int SheetOfNode(const QTreeWidgetItem *node) const;

    void LoadReportTree();
    void BindConnections();
    void SaveSheetState(int sheet);
    void RestoreSheetState(int sheet);
    void SavePrintSetup(int sheet);
    void RestorePrintSetup(int sheet);
    // Draws and fills the current sheet (the entry load, or with a statement the sum view's rows).
    bool LoadReport(const QString &statement = QString(), const QVariantList &params = {});
    // Refresh of the current sheet.
    bool ReloadRows();
    // After a save or a deletion wrote recalculated values: the loaded fixed sheets show them.
    void RefreshCrossReportCells();
    // The sum view's page setup taken from the template.
    void ApplyPageSetup();
    // The sum view: draws the current report and fills it with the sums over the chosen units and
    // the units below them (UntSumReport.cpp). False after its message; the sheet stays not loaded.
    bool LoadSumReport();
    bool PrepareSumSheet();
    void LabelSumRegions();
    TSumSheet FSum;
    // Where the edit steps end an open session without saving; the base is only the bookkeeping.
    virtual void CancelEdit();

public slots:
    void FormShow();
    void tvReportChange();
    void edtUnitDblClick();
    void tbPriviewClick();
    void tbPrintClick();
    void tbExpExcelClick();
    void tbAutoColClick();
    void tbFindClick();
    void tbRefreshClick();
    void tBtnCloseClick() override;

protected:
    void showEvent(QShowEvent *event) override;
    // False when the user keeps the current report (an open session and No).
    bool tvReportChanging();

private:
    void buildUi();
    void selectNode(QTreeWidgetItem *node);
    void setBusy(bool busy);
    QTreeWidgetItem *m_current = nullptr;
    bool m_inToolState = false;
    bool m_changing = false;
};
