#pragma once
// The template designer "报表定制": the year's templates of the login's kind in a tree, the selected
// one drawn in design mode, its view and edit states, the template commands and the cell commands.
// A plain form hosted by the main window as function 1 (not a TFrmParentshow heir): it resets the
// main window itself when it closes.
#include "core/UntMainHost.h"
#include "templates/UntLoadReport.h"

#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCell5;
class TGridCommands;

namespace DesignerText {
inline const QString Caption = QStringLiteral("报表定制");
inline const QString RootCaption = QStringLiteral("报表样式");
inline const QString Reading = QStringLiteral("正在读取表样......");
inline const QString LeaveChanged = QStringLiteral("当前报表设置已经发生变动,是否切换到其他报表?");
inline const QString CancelChanged = QStringLiteral("当前报表设置已经发生变动,是否撤销?");
inline const QString CloseChanged =
    QStringLiteral("当前报表设置已经发生变动,关闭窗体将会导致变动丢失,是否关闭窗体?");
inline const QString Confirm = QStringLiteral("确认");
inline const QString EditPacked = QStringLiteral("当前表样已经打包,不能进行编辑");
inline const QString EditApplied = QStringLiteral("当前表样已经应用,不能进行编辑");
inline const QString DelPacked = QStringLiteral("当前报表样式已经打包，无法删除！");
inline const QString DelApplied = QStringLiteral("当前报表样式已经应用，无法删除！");
inline const QString DelQuoted = QStringLiteral("当前报表样式已经被其他报表样式引用，无法删除！");
inline const QString DelAsk = QStringLiteral("你确定删除当前报表吗?");
inline const QString HeadRowGuard = QStringLiteral("不能在表头起始行执行当前操作!");
inline const QString StartRowGuard = QStringLiteral("不能在数据起始行执行当前操作!");
inline const QString TailRowGuard = QStringLiteral("不能在表尾起始行执行当前操作!");
inline const QString FormOutside = QStringLiteral("请选择数据区中的表格，进行表格属性设置！");
inline const QString FormNoColumn =
    QStringLiteral("请确定所选择的数据区中的表格列已经进行列属性设置，再进行表格属性设置！");
}  // namespace DesignerText

// The dialogs other parts of the program provide; while one is not installed its command stays
// disabled. Template properties: (reportId 0 for a new template, pageNum, budgetKind) -> confirmed.
using ReportPropertyDialog = std::function<bool(int reportId, int pageNum, int budgetKind)>;
// Import settings: (kind, moneyUnit, reportId as text, tableName) -> confirmed.
using ImportSettingDialog = std::function<bool(int kind, int moneyUnit, const QString &reportId, const QString &tableName)>;
void SetReportPropertyDialog(ReportPropertyDialog dialog);
void SetImportSettingDialog(ImportSettingDialog dialog);
// Page setup: (reportId, kind 1 budget or 2 final accounts) -> closed with OK.
using PrintSetDialog = std::function<bool(int reportId, int budgetKind)>;
void SetPrintSetDialog(PrintSetDialog dialog);

class TfrmReportTemplate : public QWidget, public IFunctionFormState
{
    Q_OBJECT
public:
    explicit TfrmReportTemplate(QWidget *owner = nullptr);
    ~TfrmReportTemplate() override;

    bool IsWorking() const override { return FState == 1; }

    // Components.
    QTreeWidget *TVReport = nullptr;
    QStackedWidget *Notebook1 = nullptr;
    QWidget *PageDefault = nullptr, *PageCellEdit = nullptr;
    TCell5 *Cell1 = nullptr;
    TCell5 *tmpCell = nullptr;
    QLabel *PnlCell = nullptr;
    QPlainTextEdit *MNote = nullptr;
    QWidget *PalColor = nullptr;
    QToolBar *ToolBar1 = nullptr, *ToolBar2 = nullptr, *ToolBar3 = nullptr, *ToolBar4 = nullptr;
    QAction *tBtnClose, *TbtnNew, *TbtnEdit, *TbtnDel, *TbtnSave, *TbtnCancel, *TbtnParam, *TbtnImp, *TbtnApply,
        *TbtnCancelApply, *BtnPrintSet, *BtnPreview, *tBtnSetImport;
    QAction *TB_SetFormula, *TB_SetForm, *Tbtn_selfield, *Tbtn_Canculate, *Tbtn_total;
    QMenu *PMenu_SetCell = nullptr;
    QAction *N_SetFormula, *N_SetForm, *N_selfield, *N_Canculate, *N_Total, *N_ShowTotal;
    // The format bars' grid commands with their buttons.
    TGridCommands *GridCmds = nullptr;

    // State.
    TFieldList FieldList;
    int FState = 0;           // 0 view, 1 edit
    int FBudgetKind = 0;
    int FReportId = 0;
    int FRepType = 0;
    int FHeadRow = 1, FStartRow = -1, FTailRow = -1;

    // The selected template node (nullptr for the root or nothing).
    QTreeWidgetItem *SelectedTemplate() const;
    QString NodeValue(const QTreeWidgetItem *node, const QString &field) const;
    void SetNodeValue(QTreeWidgetItem *node, const QString &field, const QString &value);
    // Selects the template node of an id (false when there is none).
    bool SelectTemplate(int reportId);
    // The node of a template takes its ReportM row again; the grid and the state stay as they are.
    void RefreshTemplateNode(QTreeWidgetItem *node, int reportId);
    // An operation on rows r1..r2 may go on: none of them is a region's first row.
    bool CheckRegionRows(int r1, int r2);
    void SetState(int state);

public slots:
    void FormShow();
    // False when the user kept the window open.
    bool FormClose();
    void tBtnCloseClick();
    void TVReportChange();
    void TbtnNewClick();
    void TbtnEditClick();
    void TbtnDelClick();
    void TbtnSaveClick();
    void TbtnCancelClick();
    void TbtnApplyClick();
    void TbtnCancelApplyClick();
    void TbtnParamClick();
    void TbtnImpClick();
    void tBtnSetImportClick();
    void BtnPreviewClick();
    void BtnPrintSetClick();
    void Cell1SelChanged(int col, int row);
    void TB_SetFormulaClick();
    void TB_SetFormClick();
    void Tbtn_selfieldClick();
    void Tbtn_CanculateClick();
    void Tbtn_totalClick();
    void N_TotalClick();
    void N_ShowTotalClick();
    void ColorCell(int col, int row);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildUi();
    void rebuildTree();
    void drawSelected();
    void updateTemplateTools();
    void onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void openColumnPage(int page);
    void updateFieldEntry(const QString &tag);
    void remarkFormulaFields();

    bool m_shown = false;
    bool m_reverting = false;
    QTreeWidgetItem *m_drawn = nullptr;
};
