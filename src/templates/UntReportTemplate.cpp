/*
 * Runs the template designer window: a tree of templates on the left and the grid of the chosen
 * one on the right. A tree selection goes through onCurrentItemChanged to TVReportChange, which
 * takes type and id from the node and has drawSelected load the grid from the tables. FState (0
 * viewing, 1 editing) decides which tools work. The design itself lives in the cell notes:
 * commands hand a note to a dialog, write it back and keep FieldList in step. TbtnSaveClick then
 * checks and stores the grid. Database access uses connection FBudgetKind + 1.
 */
#include "UntReportTemplate.h"

#include "UntApplyReport.h"
#include "UntCellTags.h"
#include "UntDataSel.h"
#include "UntLoadStyle.h"
#include "UntGridCommands.h"
#include "UntNoteCodec.h"
#include "UntSaveTemplate.h"
#include "UntTemplateTables.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "core/UntTree.h"
#include "platform/cell/TCell5.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The three dialogs are reached through callables that other code registers. As function-local
// statics they are created on first use, so a registration works even during static
// initialisation. Until one is set it converts to false, and the matching button stays disabled.
ReportPropertyDialog &propertyDialog()
{
    static ReportPropertyDialog d;
    return d;
}
PrintSetDialog &printSetDialog()
{
    static PrintSetDialog d;
    return d;
}
ImportSettingDialog &importDialog()
{
    static ImportSettingDialog d;
    return d;
}

// Node values are text, so flags are compared as words. An empty value or "1" reads as false.
bool isTrueText(const QString &s)
{
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QAction *addTool(QToolBar *bar, const char *name, const QString &text, const QString &hint = QString())
{
    QAction *a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint.isEmpty() ? text : hint);
    return a;
}

QAction *addItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

// A legend entry: a coloured square and its caption.
QWidget *legendShape(QWidget *parent, const char *name, const QColor &colour, const QString &caption)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(2, 0, 6, 0);
    auto *shape = new QLabel(w);
    shape->setFixedSize(14, 14);
    shape->setStyleSheet(QStringLiteral("background:%1;border:1px solid #666;").arg(colour.name()));
    l->addWidget(shape);
    l->addWidget(new QLabel(caption, w));
    return w;
}

}  // namespace

// The new callable replaces the previous one. Button states are not refreshed here; they follow at
// the next updateTemplateTools, which runs when the selection or the state changes.
void SetReportPropertyDialog(ReportPropertyDialog dialog)
{
    propertyDialog() = std::move(dialog);
}

void SetPrintSetDialog(PrintSetDialog dialog)
{
    printSetDialog() = std::move(dialog);
}

void SetImportSettingDialog(ImportSettingDialog dialog)
{
    importDialog() = std::move(dialog);
}

// tmpCell is a second grid that is never placed in the layout; TbtnApplyClick passes it on as a
// work grid, so applying does not have to use the one on screen.
TfrmReportTemplate::TfrmReportTemplate(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmReportTemplate"));
    setWindowTitle(DesignerText::Caption);
    tmpCell = new TCell5(this);
    tmpCell->setObjectName(QStringLiteral("tmpCell"));
    buildUi();
}

// Raising m_reverting makes onCurrentItemChanged return at once. Otherwise a current item that
// changes during the teardown could open a question or redraw a grid that is being destroyed.
TfrmReportTemplate::~TfrmReportTemplate()
{
    // Freeing the window is no change of selection to ask about.
    m_reverting = true;
    if (TVReport)
        ClearTreeData(TVReport);
}

// Builds the window once, in an order that matters: the format bars and the grid exist before
// TGridCommands receives the window, and the signals are connected last, when the widgets that the
// slots touch are there.
void TfrmReportTemplate::buildUi()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tBtnClose = addTool(ToolBar1, "tBtnClose", QStringLiteral("关闭"));
    ToolBar1->addSeparator();
    TbtnNew = addTool(ToolBar1, "TbtnNew", QStringLiteral("新增"));
    TbtnEdit = addTool(ToolBar1, "TbtnEdit", QStringLiteral("编辑"));
    TbtnDel = addTool(ToolBar1, "TbtnDel", QStringLiteral("删除"));
    TbtnSave = addTool(ToolBar1, "TbtnSave", QStringLiteral("保存"));
    TbtnCancel = addTool(ToolBar1, "TbtnCancel", QStringLiteral("取消"));
    ToolBar1->addSeparator();
    TbtnParam = addTool(ToolBar1, "TbtnParam", QStringLiteral("属性"));
    TbtnImp = addTool(ToolBar1, "TbtnImp", QStringLiteral("导入"), QStringLiteral("导入往年报表格式"));
    TbtnApply = addTool(ToolBar1, "TbtnApply", QStringLiteral("应用"), QStringLiteral("应用当前选择的表样"));
    TbtnCancelApply =
        addTool(ToolBar1, "TbtnCancelApply", QStringLiteral("取消应用"), QStringLiteral("取消当前所有应用的表样"));
    ToolBar1->addSeparator();
    BtnPrintSet = addTool(ToolBar1, "BtnPrintSet", QStringLiteral("页面"), QStringLiteral("页面设置"));
    BtnPreview = addTool(ToolBar1, "BtnPreview", QStringLiteral("预览"));
    tBtnSetImport = addTool(ToolBar1, "tBtnSetImport", QStringLiteral("导入设置"));
    main->addWidget(ToolBar1);

    // The format bars: fonts and styles, then the cell tools with rows and columns, then the grid
    // tools; the grid commands fill them once the grid exists.
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar3 = new QToolBar(this);
    ToolBar3->setObjectName(QStringLiteral("ToolBar3"));
    ToolBar3->setToolTip(QStringLiteral("报表行列工具栏"));
    TB_SetFormula = addTool(ToolBar3, "TB_SetFormula", QStringLiteral("设置"), QStringLiteral("设置"));
    TB_SetForm = addTool(ToolBar3, "TB_SetForm", QStringLiteral("表格属性"), QStringLiteral("表格属性"));
    Tbtn_selfield = addTool(ToolBar3, "Tbtn_selfield", QStringLiteral("枚举"), QStringLiteral("引用枚举字典"));
    Tbtn_Canculate = addTool(ToolBar3, "Tbtn_Canculate", QStringLiteral("计算"), QStringLiteral("计算"));
    Tbtn_total = addTool(ToolBar3, "Tbtn_total", QStringLiteral("合计"), QStringLiteral("合计"));
    // Qt flips a checkable action before it emits triggered, so Tbtn_totalClick reads the new
    // state from isChecked.
    Tbtn_total->setCheckable(true);

    ToolBar4 = new QToolBar(this);
    ToolBar4->setObjectName(QStringLiteral("ToolBar4"));
    ToolBar4->setToolTip(QStringLiteral("报表表格工具栏"));

    main->addWidget(ToolBar2);
    auto *bars = new QHBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(ToolBar3);
    bars->addWidget(ToolBar4);
    bars->addStretch(1);
    main->addLayout(bars);

    auto *split = new QSplitter(Qt::Horizontal, this);
    TVReport = new QTreeWidget(split);
    TVReport->setObjectName(QStringLiteral("TVReport"));
    TVReport->setHeaderHidden(true);
    TVReport->setMinimumWidth(200);
    // Two pages: the empty default one for the root and the cell editor for a template.
    // TVReportChange switches between them.
    Notebook1 = new QStackedWidget(split);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    PageDefault = new QWidget(Notebook1);
    PageDefault->setObjectName(QStringLiteral("Default"));
    Notebook1->addWidget(PageDefault);
    PageCellEdit = new QWidget(Notebook1);
    PageCellEdit->setObjectName(QStringLiteral("CellEdit"));
    Notebook1->addWidget(PageCellEdit);
    split->setStretchFactor(1, 1);
    main->addWidget(split, 1);

    auto *page = new QVBoxLayout(PageCellEdit);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(2);
    Cell1 = new TCell5(this);
    Cell1->setObjectName(QStringLiteral("Cell1"));
    page->addWidget(Cell1->widget(PageCellEdit), 1);
    // Takes the whole window by reference and works on Cell1 and the format bars, so it cannot be
    // created before them.
    GridCmds = new TGridCommands(*this);
    auto *info = new QHBoxLayout;
    PnlCell = new QLabel(PageCellEdit);
    PnlCell->setObjectName(QStringLiteral("PnlCell"));
    PnlCell->setMinimumWidth(60);
    PnlCell->setFrameShape(QFrame::Panel);
    PnlCell->setFrameShadow(QFrame::Sunken);
    PnlCell->setAlignment(Qt::AlignCenter);
    info->addWidget(PnlCell);
    MNote = new QPlainTextEdit(PageCellEdit);
    MNote->setObjectName(QStringLiteral("MNote"));
    MNote->setReadOnly(true);
    MNote->setFixedHeight(62);
    info->addWidget(MNote, 1);
    page->addLayout(info);
    // The legend explains the colours that ColorCell gives to cells of type 0 templates;
    // TVReportChange hides it for the other types.
    PalColor = new QWidget(PageCellEdit);
    PalColor->setObjectName(QStringLiteral("PalColor"));
    auto *legend = new QHBoxLayout(PalColor);
    legend->setContentsMargins(2, 0, 2, 0);
    legend->addWidget(legendShape(PalColor, "SpNoSet", DesignColour::NoSet, QStringLiteral("未设定列")));
    legend->addWidget(legendShape(PalColor, "SpNoEdit", DesignColour::NoEdit, QStringLiteral("不可编辑")));
    legend->addWidget(legendShape(PalColor, "SpCondition", DesignColour::Condition, QStringLiteral("条件编辑")));
    legend->addWidget(legendShape(PalColor, "SpFormula", DesignColour::Formula, QStringLiteral("已设置公式")));
    legend->addWidget(legendShape(PalColor, "SpCanEdit", DesignColour::CanEdit, QStringLiteral("可编辑")));
    legend->addWidget(legendShape(PalColor, "SpFixed", DesignColour::Fixed, QStringLiteral("固定列")));
    legend->addStretch(1);
    page->addWidget(PalColor);

    // Most menu entries share a slot with their toolbar button. The total entry has its own slot,
    // because two check marks must be kept equal.
    PMenu_SetCell = new QMenu(this);
    PMenu_SetCell->setObjectName(QStringLiteral("PMenu_SetCell"));
    N_SetFormula = addItem(PMenu_SetCell, "N_SetFormula", QStringLiteral("基本属性"));
    N_SetForm = addItem(PMenu_SetCell, "N_SetForm", QStringLiteral("表格属性"));
    N_selfield = addItem(PMenu_SetCell, "N_selfield", QStringLiteral("引用枚举字典"));
    N_Canculate = addItem(PMenu_SetCell, "N_Canculate", QStringLiteral("列计算属性"));
    N_Total = addItem(PMenu_SetCell, "N_Total", QStringLiteral("合计列"));
    N_Total->setCheckable(true);
    N_ShowTotal = addItem(PMenu_SetCell, "N_ShowTotal", QStringLiteral("显示合计字符"));
    N_ShowTotal->setCheckable(true);

    connect(tBtnClose, &QAction::triggered, this, &TfrmReportTemplate::tBtnCloseClick);
    connect(TbtnNew, &QAction::triggered, this, &TfrmReportTemplate::TbtnNewClick);
    connect(TbtnEdit, &QAction::triggered, this, &TfrmReportTemplate::TbtnEditClick);
    connect(TbtnDel, &QAction::triggered, this, &TfrmReportTemplate::TbtnDelClick);
    connect(TbtnSave, &QAction::triggered, this, &TfrmReportTemplate::TbtnSaveClick);
    connect(TbtnCancel, &QAction::triggered, this, &TfrmReportTemplate::TbtnCancelClick);
    connect(TbtnApply, &QAction::triggered, this, &TfrmReportTemplate::TbtnApplyClick);
    connect(TbtnCancelApply, &QAction::triggered, this, &TfrmReportTemplate::TbtnCancelApplyClick);
    connect(TbtnParam, &QAction::triggered, this, &TfrmReportTemplate::TbtnParamClick);
    connect(TbtnImp, &QAction::triggered, this, &TfrmReportTemplate::TbtnImpClick);
    connect(BtnPrintSet, &QAction::triggered, this, &TfrmReportTemplate::BtnPrintSetClick);
    connect(tBtnSetImport, &QAction::triggered, this, &TfrmReportTemplate::tBtnSetImportClick);
    connect(BtnPreview, &QAction::triggered, this, &TfrmReportTemplate::BtnPreviewClick);
    connect(TB_SetFormula, &QAction::triggered, this, &TfrmReportTemplate::TB_SetFormulaClick);
    connect(N_SetFormula, &QAction::triggered, this, &TfrmReportTemplate::TB_SetFormulaClick);
    connect(TB_SetForm, &QAction::triggered, this, &TfrmReportTemplate::TB_SetFormClick);
    connect(N_SetForm, &QAction::triggered, this, &TfrmReportTemplate::TB_SetFormClick);
    connect(Tbtn_selfield, &QAction::triggered, this, &TfrmReportTemplate::Tbtn_selfieldClick);
    connect(N_selfield, &QAction::triggered, this, &TfrmReportTemplate::Tbtn_selfieldClick);
    connect(Tbtn_Canculate, &QAction::triggered, this, &TfrmReportTemplate::Tbtn_CanculateClick);
    connect(N_Canculate, &QAction::triggered, this, &TfrmReportTemplate::Tbtn_CanculateClick);
    connect(Tbtn_total, &QAction::triggered, this, &TfrmReportTemplate::Tbtn_totalClick);
    connect(N_Total, &QAction::triggered, this, &TfrmReportTemplate::N_TotalClick);
    connect(N_ShowTotal, &QAction::triggered, this, &TfrmReportTemplate::N_ShowTotalClick);
    connect(Cell1, &TCell5::SelChanged, this, &TfrmReportTemplate::Cell1SelChanged);
    // The cell menu changes the design, so a right click opens it in the edit state alone.
    connect(Cell1, &TCell5::MouseRClick, this, [this](int, int) {
        if (FState == 1)
            PMenu_SetCell->popup(QCursor::pos());
    });
    connect(TVReport, &QTreeWidget::currentItemChanged, this, &TfrmReportTemplate::onCurrentItemChanged);

    // Nothing but the root is selectable until FormShow.
    for (QAction *a : ToolBar1->actions())
        a->setEnabled(false);
    tBtnClose->setEnabled(true);
}

// ---------------------------------------------------------------- tree

QString TfrmReportTemplate::NodeValue(const QTreeWidgetItem *node, const QString &field) const
{
    const TNodeData *d = NodeData(node);
    if (!d)
        return QString();
    const QStringList fields = TreeKindDef(tkReports).Fields;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return d->Values.value(i);
    return QString();
}

// Changes the node in memory and leaves the database alone. Callers use it to match what was
// stored elsewhere, or to hold a value until the save.
void TfrmReportTemplate::SetNodeValue(QTreeWidgetItem *node, const QString &field, const QString &value)
{
    TNodeData *d = NodeData(node);
    if (!d)
        return;
    const QStringList fields = TreeKindDef(tkReports).Fields;
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(field, Qt::CaseInsensitive) == 0) {
            // Pads a short list with empty strings up to the position: with two values and a field
            // at position 4, three are added before item 4 is set.
            while (d->Values.size() <= i)
                d->Values << QString();
            d->Values[i] = value;
        }
}

// The root has no parent and therefore does not count as a template. Commands rely on null here to
// do nothing when the root or no node is current.
QTreeWidgetItem *TfrmReportTemplate::SelectedTemplate() const
{
    QTreeWidgetItem *n = TVReport->currentItem();
    return n && n->parent() ? n : nullptr;
}

bool TfrmReportTemplate::SelectTemplate(int reportId)
{
    QTreeWidgetItem *root = TVReport->topLevelItem(0);
    if (!root)
        return false;
    for (int i = 0; i < root->childCount(); ++i)
        if (NodeValue(root->child(i), QStringLiteral("Id")).toInt() == reportId) {
            TVReport->setCurrentItem(root->child(i));
            // The answer is checked and not assumed: when the user refuses to leave an edited
            // template, onCurrentItemChanged puts the old node back, and the requested one is not
            // current.
            return TVReport->currentItem() == root->child(i);
        }
    return false;
}

// Reloads the templates of the current year and kind, then selects the root. Whatever was selected
// or unsaved in the grid is given up, so callers use it after the stored data has changed.
void TfrmReportTemplate::rebuildTree()
{
    // The kind counts from 0 but connections and the BudgetType column from 1: kind 0 uses
    // connection 1 and BudgetType 1.
    const int conn = FBudgetKind + 1;
    QString connString;
    if (AppSvr)
        connString = varnolt::db::connectionString(AppSvr->Conn(conn).fileName(), QStringLiteral("admin"));
    QList<QIcon> images;
    if (MainHost())
        images << MainHost()->TreeImage(0) << MainHost()->TreeImage(1);
    // Building the tree moves the current item, and those changes must not reach the slot. m_drawn
    // is cleared as well, since it points to a node that the rebuild replaces; a stale pointer
    // could match a new node by chance.
    m_reverting = true;
    m_drawn = nullptr;
    try {
        BuildTree(TVReport, images, tkReports, 1, true, DesignerText::RootCaption,
                  QStringLiteral("YearId=? and BudgetType=?"), connString, false, false, {CurYearId, FBudgetKind + 1});
    } catch (const std::exception &e) {
        // A failed query is reported and the method goes on, so that m_reverting is lowered again;
        // if it stayed up, selections would be ignored from then on.
        ShowError(QStringLiteral("sql执行失败！"), QString::fromLocal8Bit(e.what()));
    }
    m_reverting = false;
    if (QTreeWidgetItem *root = TVReport->topLevelItem(0))
        TVReport->setCurrentItem(root);
    // Called explicitly because setCurrentItem emits nothing when the root is already current, or
    // when there is no root at all. A second pass for the root does no harm.
    TVReportChange();
}

// ---------------------------------------------------------------- showing and closing

void TfrmReportTemplate::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag is raised before FormShow runs, so a show event caused from inside it, or a later
    // one, does not start the set-up again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmReportTemplate::FormShow()
{
    // Keeps a copy of the global kind. The window's queries and dialogs use this copy, so they
    // stay on one database even if the global value changes while the window is open.
    FBudgetKind = BudgetKind;
    TbtnNew->setEnabled(true);
    Cell1->SetColumnCount(0, 0);
    Cell1->SetRowCount(0, 0);
    Cell1->setRdonlyCellColor(QColor(255, 255, 255));
    Cell1->setAllowDragdrop(false);
    Cell1->setAllowExtend(false);
    FieldList.clear();
    // The viewing state comes before the tree, because updateTemplateTools reads FState when the
    // first node is handled.
    SetState(0);
    rebuildTree();
}

// Returns false when the user wants to stay, which happens just when an edited template has
// unsaved changes and the question is declined. Otherwise it gives the main window its tool bars
// and function text back. Nothing is saved here.
bool TfrmReportTemplate::FormClose()
{
    if (SelectedTemplate() && FState == 1 && Cell1->GetModified() == 1 &&
        !AskYesNo(DesignerText::CloseChanged, DesignerText::Confirm))
        return false;
    FieldList.clear();
    RestoreMainToolBars();
    SetCurrentFunctionText(QString());
    CurFunction = 0;
    return true;
}

// Hides the window and does not close it. Hiding raises no close event, so the question in
// FormClose is not asked twice.
void TfrmReportTemplate::tBtnCloseClick()
{
    if (!FormClose())
        return;
    CurFunction = 0;
    hide();
}

void TfrmReportTemplate::closeEvent(QCloseEvent *event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

// ---------------------------------------------------------------- states

void TfrmReportTemplate::SetState(int state)
{
    FState = state;
    const bool edit = state == 1;
    for (QToolBar *bar : {ToolBar2, ToolBar3, ToolBar4})
        bar->setEnabled(edit);
    GridCmds->SetEditState(edit);
    TbtnSave->setEnabled(edit);
    TbtnCancel->setEnabled(edit);
    // Import and apply are switched off here but not on again: whether they may come back depends
    // on the template's flags, which updateTemplateTools looks at. Callers therefore run it,
    // directly or through TVReportChange, after a change of state.
    if (edit) {
        TbtnImp->setEnabled(false);
        TbtnApply->setEnabled(false);
    }
    Cell1->setWorkbookReadonly(!edit);
}

// Derives the template buttons from the selected node, FState, FRepType and the registered
// dialogs, so those have to be current before the call. Save and Cancel belong to SetState and are
// not touched.
void TfrmReportTemplate::updateTemplateTools()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node) {
        for (QAction *a : {TbtnParam, TbtnEdit, TbtnDel, TbtnImp, TbtnApply, BtnPrintSet, BtnPreview, TbtnCancelApply,
                           tBtnSetImport})
            a->setEnabled(false);
        TbtnNew->setEnabled(bool(propertyDialog()));
        return;
    }
    const bool applied = isTrueText(NodeValue(node, QStringLiteral("IsApply")));
    const bool packed = isTrueText(NodeValue(node, QStringLiteral("IsPack")));
    // Template properties and page setup come with the property dialog.
    TbtnParam->setEnabled(bool(propertyDialog()));
    // Editing stays clickable for applied and packed templates too; TbtnEditClick then tells the
    // user why it refuses.
    TbtnEdit->setEnabled(true);
    // A template that is applied or packed is locked. With IsApply "True" and IsPack "False",
    // deleting, importing, applying and page setup are off, while cancelling the application is
    // on.
    const bool free = !applied && !packed;
    TbtnDel->setEnabled(free);
    TbtnImp->setEnabled(free && FState == 0);
    TbtnApply->setEnabled(free && FState == 0);
    BtnPrintSet->setEnabled(free && bool(printSetDialog()));
    TbtnCancelApply->setEnabled(applied);
    tBtnSetImport->setEnabled(applied && FRepType == 1 && bool(importDialog()));
    BtnPreview->setEnabled(true);
    // A new template is created from the root, so the button is off while a template is selected.
    TbtnNew->setEnabled(false);
}

// Handles a move in the tree by the user or by SelectTemplate; moves made under m_reverting are
// ignored.
void TfrmReportTemplate::onCurrentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_reverting)
        return;
    // Leaving an edited template with changes asks first; No keeps it selected and in the edit state.
    if (previous && previous != current && previous == m_drawn && FState == 1 && Cell1->GetModified() == 1 &&
        !AskYesNo(DesignerText::LeaveChanged, DesignerText::Confirm)) {
        // Putting the old node back emits this same signal again, so the flag has to be up or the
        // question would appear a second time. The early return then leaves FState and the grid as
        // they were.
        m_reverting = true;
        TVReport->setCurrentItem(previous);
        m_reverting = false;
        return;
    }
    // Reached when there was nothing to lose or the user agreed to lose it. Editing ends before
    // the new template is drawn, so it opens read-only.
    SetState(0);
    TVReportChange();
}

// Brings the window in line with the current node. It also serves as a reload: after saving,
// cancelling or applying, calling it draws the same template again from the tables.
void TfrmReportTemplate::TVReportChange()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node) {
        m_drawn = nullptr;
        FReportId = 0;
        Notebook1->setCurrentWidget(PageDefault);
        updateTemplateTools();
        return;
    }
    FieldList.clear();
    // Type and id are set first because drawSelected loads by them, and updateTemplateTools needs
    // the type for the import settings button.
    FRepType = NodeValue(node, QStringLiteral("RepType")).toInt();
    FReportId = NodeValue(node, QStringLiteral("Id")).toInt();
    PalColor->setVisible(FRepType == 0);
    Notebook1->setCurrentWidget(PageCellEdit);
    drawSelected();
    // Marks the node whose content the grid now holds. onCurrentItemChanged compares it with the
    // node being left, so it asks about changes just for the template that was really drawn.
    m_drawn = node;
    updateTemplateTools();
}

// Loads the template into the grid and leaves it unmodified with cell 1,1 current. The tree is
// disabled meanwhile, so a click during the progress display cannot select another template
// halfway through.
void TfrmReportTemplate::drawSelected()
{
    TVReport->setEnabled(false);
    {
        ShowProgressScope progress(DesignerText::Reading);
        FieldList.clear();
        // The grid is held read-only for the load and then put back as it was, so drawing does not
        // change the state chosen by SetState.
        const bool readonly = Cell1->WorkbookReadonly();
        Cell1->setWorkbookReadonly(true);
        // Receives the head, start and tail rows and the field list together with the grid; the
        // region checks, the cell tools and the save read these members afterwards.
        LoadReportToCell(*Cell1, FReportId, true, FHeadRow, FStartRow, FTailRow, &FieldList, FBudgetKind + 1, 0);
        GridCmds->ApplyInputTypes();
        Cell1->setWorkbookReadonly(readonly);
        // Has to follow the loading and the input types, which touch the cells. Without the reset,
        // a freshly drawn template could count as changed and raise the question about unsaved
        // work.
        Cell1->SetModified(0);
        Cell1SelChanged(1, 1);
        Cell1->MoveToCell(1, 1, 0);
    }
    TVReport->setEnabled(true);
}

// ---------------------------------------------------------------- template commands

void TfrmReportTemplate::TbtnNewClick()
{
    if (!propertyDialog())
        return;
    QTreeWidgetItem *root = TVReport->topLevelItem(0);
    // Proposes the number after the existing templates: with three in the tree the dialog gets 4,
    // and with an empty tree 1. The id 0 stands for a template that does not exist yet.
    const int pageNum = (root ? root->childCount() : 0) + 1;
    if (propertyDialog()(0, pageNum, FBudgetKind))
        rebuildTree();
}

// Opens the property dialog for an existing template, with its id and page number 0. Afterwards
// just this node is refreshed, so the command also works in the middle of an edit.
void TfrmReportTemplate::TbtnParamClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || !propertyDialog())
        return;
    const int id = FReportId;
    if (propertyDialog()(id, 0, FBudgetKind))
        RefreshTemplateNode(node, id);
}

void TfrmReportTemplate::RefreshTemplateNode(QTreeWidgetItem *node, int reportId)
{
    // Only the node takes the stored header: rebuilding the tree would select the template again and
    // redraw it from the tables, dropping whatever the grid holds unsaved.
    if (!AppSvr)
        return;
    varnolt::db::ResultSet r;
    try {
        r = AppSvr->Conn(FBudgetKind + 1).queryOrThrow(QStringLiteral("select * from ReportM where Id=?"), {reportId});
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("sql执行失败！"), QString::fromLocal8Bit(e.what()));
        return;
    }
    // Without a row the node keeps its old values and text.
    if (r.isEmpty())
        return;
    for (const QString &field : TreeKindDef(tkReports).Fields) {
        const int col = r.fieldIndex(field);
        // A field of the tree kind that ReportM has no column for is skipped, and its node value
        // stays as it is.
        if (col >= 0)
            SetNodeValue(node, field, TreeValueText(r.value(0, col), field));
    }
    // The caption is made of the new number and title, for instance "3 Summary" from RepNum 3 and
    // ShowStr "Summary".
    node->setText(0, NodeValue(node, QStringLiteral("RepNum")) + QLatin1Char(' ') + NodeValue(node, QStringLiteral("ShowStr")));
}

void TfrmReportTemplate::TbtnImpClick()
{
    if (!SelectedTemplate() || FState != 0 || !AppSvr)
        return;
    const int conn = FBudgetKind + 1;
    varnolt::db::ResultSet r;
    // Adds the stored head and tail cells to the stored columns; the id is bound twice, once for
    // each count. With 4 cells and 6 columns the sum is 10, and the user must confirm the
    // overwrite. With 0 there is nothing to overwrite and no question.
    AppSvr->Conn(conn).query(QStringLiteral("select (select count(*) from ReportHeadTail where ReportId=?) + "
                                            "(select count(*) from ReportCol where ReportId=?)"),
                             r, {FReportId, FReportId});
    if (r.value(0, 0).toInt() > 0 && !AskYesNo(LoadStyleText::Overwrite, LoadStyleText::OverwriteCaption))
        return;
    if (ShowLoadStyle(FReportId, FRepType, conn))
        rebuildTree();
}

// After a stored change just the page setup is read into the grid again. A full redraw is not
// needed for paper and margins.
void TfrmReportTemplate::BtnPrintSetClick()
{
    if (!SelectedTemplate() || !printSetDialog())
        return;
    if (printSetDialog()(FReportId, FBudgetKind + 1))
        LoadPageSetup(*Cell1, FReportId, FBudgetKind + 1);
}

// Starts editing unless the template is packed or applied. Packed is tested first, so a template
// with both flags gets that message.
void TfrmReportTemplate::TbtnEditClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node)
        return;
    if (isTrueText(NodeValue(node, QStringLiteral("IsPack")))) {
        ShowInfo(DesignerText::EditPacked);
        return;
    }
    if (isTrueText(NodeValue(node, QStringLiteral("IsApply")))) {
        ShowInfo(DesignerText::EditApplied);
        return;
    }
    // The state comes first: updateTemplateTools reads it to keep import and apply off, and the
    // last call sets the cell tools for the cell that is current now.
    SetState(1);
    updateTemplateTools();
    Cell1SelChanged(Cell1->GetCurrentColumn(0), Cell1->GetCurrentRow(0));
}

// Deletes a template with its dependent rows, after the packed, applied and quoted checks and a
// confirmation.
void TfrmReportTemplate::TbtnDelClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || !AppSvr)
        return;
    if (isTrueText(NodeValue(node, QStringLiteral("IsPack")))) {
        ShowInfo(DesignerText::DelPacked);
        return;
    }
    if (isTrueText(NodeValue(node, QStringLiteral("IsApply")))) {
        ShowInfo(DesignerText::DelApplied);
        return;
    }
    const int conn = FBudgetKind + 1;
    const int id = FReportId;
    QVariant quoted;
    // Counts formulas that take values from this template. One such row blocks the deletion, since
    // it would point to a missing report. If the count itself fails, nothing is deleted.
    if (!AppSvr->QueryFirstValue(QStringLiteral("select count(*) from FormCanculate where QuateReportId=?"), quoted, conn,
                                 {id}))
        return;
    if (quoted.toInt() > 0) {
        ShowInfo(DesignerText::DelQuoted);
        return;
    }
    if (!AskYesNo(DesignerText::DelAsk, DesignerText::Confirm))
        return;
    try {
        varnolt::db::Connection &c = AppSvr->Conn(conn);
        // The deletes share one transaction, so a failure at any table leaves the template
        // complete. The header in ReportM goes last, after the rows that carry its id.
        varnolt::db::Transaction tx(c);
        c.execOrThrow(QStringLiteral("delete from FormCanculate where CurReportId=?"), {id});
        for (const char *t : {"ColCanculate", "ReportForm", "ReportFiexedRow", "ReportQuate", "ReportCol", "ReportHeadTail",
                              "ReportHiddenField", "ReportRowCol"})
            c.execOrThrow(QStringLiteral("delete from %1 where ReportId=?").arg(QLatin1String(t)), {id});
        c.execOrThrow(QStringLiteral("delete from ReportM where Id=?"), {id});
        tx.commit();
    } catch (const std::exception &) {
        // Rolled back by the guard; the tree shows what is stored.
    }
    SetState(0);
    rebuildTree();
}

// Saves in three stages: finish the open cell, check the formulas, store the grid. If the check or
// the store fails, the method returns with the edit state and the grid untouched, so the user can
// correct and save again.
void TfrmReportTemplate::TbtnSaveClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node) {
        ShowInfo(SaveText::NoTemplate);
        return;
    }
    // Must come before the grid is read, because text in an open cell editor may not have reached
    // the cell yet.
    Cell1->EndCellEdit(true);
    TTemplateGrid g;
    g.reportId = FReportId;
    g.repType = FRepType;
    g.startRow = FStartRow;
    g.tailRow = FTailRow;
    // Comes from the node and not from the grid: N_ShowTotalClick keeps the chosen column there
    // until the save.
    g.totalShowCol = NodeValue(node, QStringLiteral("TotalShowCol")).toInt();
    g.connIndex = FBudgetKind + 1;
    g.yearId = CurYearId;
    g.cell = Cell1;
    g.sheet = 0;
    if (!CheckFormulas(g, FieldList))
        return;
    if (!SaveTemplateWithProgress(g))
        return;
    SetState(0);
    // The node was filled before the save, so the sizes and region rows are copied into it by
    // hand. This avoids rebuilding the tree, and the template stays selected.
    SetNodeValue(node, QStringLiteral("RowNum"), QString::number(Cell1->GetRowCount(0)));
    SetNodeValue(node, QStringLiteral("ColNum"), QString::number(Cell1->GetColumnCount(0)));
    SetNodeValue(node, QStringLiteral("StartRow"), QString::number(FStartRow));
    SetNodeValue(node, QStringLiteral("TailRow"), QString::number(FTailRow));
    TVReportChange();
}

void TfrmReportTemplate::TbtnCancelClick()
{
    if (FState != 1 || Cell1->GetModified() != 1)
        return;
    if (!AskYesNo(DesignerText::CancelChanged, DesignerText::Confirm))
        return;
    // Drawing again from the tables drops the changes in the grid and clears its modified mark.
    SetState(0);
    TVReportChange();
}

// Collects what the free function of the same name needs and leaves the decision to it. The node
// is marked as applied just for the outcome Applied; for any other outcome the window stays as it
// was.
void TfrmReportTemplate::TbtnApplyClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node)
        return;
    TApplySelection s;
    s.reportId = FReportId;
    s.repType = FRepType;
    s.isApplied = isTrueText(NodeValue(node, QStringLiteral("IsApply")));
    s.editState = FState == 1;
    s.startRow = FStartRow;
    s.grid = Cell1;
    s.sheet = 0;
    // The leading colons are needed: inside the class the plain name finds this slot, which takes
    // no arguments.
    if (::TbtnApplyClick(s, *tmpCell) != ApplyOutcome::Applied)
        return;
    SetNodeValue(node, QStringLiteral("IsApply"), QStringLiteral("True"));
    SetState(0);
    TVReportChange();
}

void TfrmReportTemplate::TbtnCancelApplyClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node)
        return;
    // Filled with the ids of the templates whose application was cancelled. These can be others
    // than the selected one, so the children of the root are compared with the list and both flags
    // are reset on each match. With 4 and 7 in the list, those two nodes change.
    QList<int> cancelled;
    if (!::TbtnCancelApplyClick(NodeValue(node, QStringLiteral("IsPack")), &cancelled))
        return;
    if (QTreeWidgetItem *root = TVReport->topLevelItem(0))
        for (int i = 0; i < root->childCount(); ++i)
            if (cancelled.contains(NodeValue(root->child(i), QStringLiteral("Id")).toInt())) {
                SetNodeValue(root->child(i), QStringLiteral("IsApply"), QStringLiteral("False"));
                SetNodeValue(root->child(i), QStringLiteral("IsPack"), QStringLiteral("False"));
            }
    // The flags decide which buttons are on, so the selected template is handled again even if its
    // grid is the same.
    TVReportChange();
}

void TfrmReportTemplate::tBtnSetImportClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || !importDialog() || !AppSvr)
        return;
    const int conn = FBudgetKind + 1;
    if (importDialog()(conn, NodeValue(node, QStringLiteral("MoneyUnit")).toInt(), QString::number(FReportId),
                       NodeValue(node, QStringLiteral("TableName")))) {
        // The settings dialog wrote through the links: reopen the kind's database.
        const QString file = AppSvr->Conn(conn).fileName();
        // The file name was taken from the connection before this close; the same file is then
        // opened again under the same index, so later code finds it where it was.
        AppSvr->Conn(conn).close();
        AppSvr->ConnectDB(file, QStringLiteral("admin"), QString(), conn);
    }
}

void TfrmReportTemplate::BtnPreviewClick()
{
    if (SelectedTemplate())
        Cell1->DesignerPrintPreview(0);
}

// Tells whether the rows r1 to r2 leave the three boundary rows alone, and shows a message for the
// first one hit. Both ends count and their order does not matter: for 9 and 5 the range is 5 to 9,
// so a start row of 7 gives false.
bool TfrmReportTemplate::CheckRegionRows(int r1, int r2)
{
    auto inside = [&](int r) { return r >= qMin(r1, r2) && r <= qMax(r1, r2); };
    if (inside(FHeadRow)) {
        ShowInfo(DesignerText::HeadRowGuard);
        return false;
    }
    if (inside(FStartRow)) {
        ShowInfo(DesignerText::StartRowGuard);
        return false;
    }
    if (inside(FTailRow)) {
        ShowInfo(DesignerText::TailRowGuard);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the current cell

void TfrmReportTemplate::Cell1SelChanged(int col, int row)
{
    if (!SelectedTemplate())
        return;
    QTreeWidgetItem *node = SelectedTemplate();
    PnlCell->setText(Cell1->CellReferenceText(col, row));

    GridCmds->ReflectFormat(col, row);

    TCellState s;
    s.repType = FRepType;
    s.startRow = FStartRow;
    s.tailRow = FTailRow;
    s.totalType = NodeValue(node, QStringLiteral("TotalType")).toInt();
    s.totalShowCol = NodeValue(node, QStringLiteral("TotalShowCol")).toInt();
    s.col = col;
    s.row = row;
    s.cellTag = Cell1->GetCellNote(col, row, 0);
    // The column's definition sits in the note of the start row. Type 2 templates are given no
    // column tag.
    s.columnTag = FRepType == 2 ? QString() : Cell1->GetCellNote(col, FStartRow, 0);
    const TCellTools t = CellToolsOf(s);

    TB_SetFormula->setEnabled(t.setFormula);
    N_SetFormula->setEnabled(t.setFormula);
    TB_SetForm->setEnabled(t.setForm);
    N_SetForm->setEnabled(t.setForm);
    Tbtn_selfield->setEnabled(t.selField);
    N_selfield->setEnabled(t.selField);
    Tbtn_Canculate->setEnabled(t.canculate);
    N_Canculate->setEnabled(t.canculate);
    Tbtn_total->setEnabled(t.total);
    N_Total->setEnabled(t.total);
    // The pressed state is set just where totals apply; elsewhere the disabled buttons keep their
    // old mark.
    if (t.total) {
        Tbtn_total->setChecked(t.totalPressed);
        N_Total->setChecked(t.totalPressed);
    }
    N_ShowTotal->setEnabled(t.showTotal);
    N_ShowTotal->setChecked(t.showTotalChecked);
    GridCmds->SetMergeEnabled(t.merge);
    // A negative type means that the cell keeps the input type it has.
    if (t.inputType >= 0) {
        const bool ro = Cell1->WorkbookReadonly();
        const int modified = Cell1->GetModified();
        Cell1->SetCellInputType(col, row, 0, t.inputType);
        // Setting the input type can mark the grid as modified. The earlier value is put back, so
        // that merely clicking through cells does not lead to a question about unsaved changes.
        Cell1->SetModified(modified);
        Q_UNUSED(ro);
    }
    // A cell without a note is described by its default tag. That tag is for display and is not
    // written to the grid.
    const QString tag = s.cellTag.isEmpty()
                            ? DefaultTagOfCell(FRepType, col, row, FStartRow, FTailRow, Cell1->GetCellString(col, row, 0))
                            : s.cellTag;
    MNote->setPlainText(DescribeTag(tag, FRepType));
}

// Brings the field list in line with a column tag. Entries are found by name and caption joined
// with a hyphen, such as "Amount-Total" for the name Amount and the caption Total.
void TfrmReportTemplate::updateFieldEntry(const QString &tag)
{
    const QString key = NoteItem(tag, ColTag::FName) + QLatin1Char('-') + NoteItem(tag, ColTag::Caption);
    TFieldData d;
    // Starts from the existing entry, so that members not taken from the tag, such as
    // UsedInFormula, survive the update.
    if (const TFieldData *old = FieldList.find(key))
        d = *old;
    d.FName = NoteItem(tag, ColTag::FName);
    d.Caption = NoteItem(tag, ColTag::Caption);
    d.FieldType = NoteInt(tag, ColTag::FieldType);
    d.IsFiexedCol = NoteBool(tag, ColTag::IsFiexedCol);
    d.IsCanculate = NoteBool(tag, ColTag::IsCanculate);
    d.IsQuate = NoteBool(tag, ColTag::IsQuate);
    d.IsCheckOnce = NoteBool(tag, ColTag::IsCheckOnce);
    d.EditType = NoteInt(tag, ColTag::EditType);
    if (TFieldData *e = FieldList.find(key))
        *e = d;
    else
        FieldList.add(d);
}

// Rebuilds the marks from nothing. They are cleared first because a field that was dropped from a
// formula would otherwise stay marked, and no single tag shows whether another column still uses
// it.
void TfrmReportTemplate::remarkFormulaFields()
{
    for (TFieldEntry &e : FieldList.items())
        e.data.UsedInFormula = false;
    const int cols = Cell1->GetColumnCount(0);
    // Columns count from 1 and the loop stops before the count: a count of 6 visits columns 1 to
    // 5.
    for (int c = 1; c < cols; ++c)
        MarkFormulaFields(FieldList, Cell1->GetCellNote(c, FStartRow, 0));
}

// Opens the basic settings of the current cell. The dialog works on a local copy of the tag, so
// closing it without confirming changes nothing.
void TfrmReportTemplate::TB_SetFormulaClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || FState != 1)
        return;
    const int col = Cell1->GetCurrentColumn(0), row = Cell1->GetCurrentRow(0);
    if (col < 1 || row < 1)
        return;
    QString tag = Cell1->GetCellNote(col, row, 0);
    if (tag.isEmpty())
        tag = DefaultTagOfCell(FRepType, col, row, FStartRow, FTailRow, Cell1->GetCellString(col, row, 0));
    // Type 2 templates have head and tail cells alone, so their rows are not looked at. The result
    // picks the page, 0 for a head or tail cell and 1 for a column, and decides how the tag is
    // read afterwards, since the two kinds number their items differently.
    const bool headTail = FRepType == 2 || RegionOfRow(row, FStartRow, FTailRow) != TRegion::Data;
    if (!ShowDataSel(FRepType, headTail ? 0 : 1, QString::number(col), 0, QString(), FieldList, tag,
                     QString::number(row)))
        return;
    if (!headTail) {
        updateFieldEntry(tag);
    } else {
        // A title cell shows the template's own title, whatever text the dialog returned. The item
        // is replaced before the cell text is set from it, so tag and cell agree.
        if (NoteBool(tag, HeadTag::IsTitle))
            SetNoteItem(tag, HeadTag::ShowStr, NodeValue(node, QStringLiteral("ShowStr")));
        Cell1->SetCellString(col, row, 0, NoteItem(tag, HeadTag::ShowStr));
    }
    // Written before the colouring, because ColorCell takes the note from the grid.
    Cell1->SetCellNote(col, row, 0, tag);
    if (!headTail && FRepType == 0)
        ColorCell(col, row);
    Cell1SelChanged(col, row);
}

// Gives several data cells of a type 0 template the same cell settings in one go. The cells are
// checked before the dialog opens, so one unsuitable cell stops the command with nothing changed.
void TfrmReportTemplate::TB_SetFormClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || FState != 1 || FRepType != 0)
        return;
    QList<QPoint> cells;
    int c = 0, r = 0;
    for (bool ok = Cell1->GetFirstSelectedCell(c, r); ok; ok = Cell1->GetNextSelectedCell(c, r))
        cells << QPoint(c, r);
    // Without a selection the current cell is used, so the list is never empty and last() below
    // has an element.
    if (cells.isEmpty())
        cells << QPoint(Cell1->GetCurrentColumn(0), Cell1->GetCurrentRow(0));
    QStringList colList, rowList;
    for (const QPoint &p : cells) {
        // The start row belongs to the data, the tail row does not: with start 5 and tail 10, rows
        // 5 to 9 are accepted. The same range is passed to the dialog as "5|9".
        if (p.y() < FStartRow || p.y() >= FTailRow) {
            ShowInfo(DesignerText::FormOutside);
            return;
        }
        const QString colTag = Cell1->GetCellNote(p.x(), FStartRow, 0);
        // The column needs a definition, and fixed columns take no cell settings.
        if (colTag.isEmpty() || NoteBool(colTag, ColTag::IsFiexedCol)) {
            ShowInfo(DesignerText::FormNoColumn);
            return;
        }
        // Columns and rows are collected without repeats: the cells (3,5), (4,5) and (3,6) give
        // the columns "3,4" and the rows "5,6".
        if (!colList.contains(QString::number(p.x())))
            colList << QString::number(p.x());
        if (!rowList.contains(QString::number(p.y())))
            rowList << QString::number(p.y());
    }
    // The dialog can start from just one set of values, and the last cell of the selection
    // supplies it.
    const QPoint last = cells.last();
    QString tag = CellSettingsTag(Cell1->GetCellNote(last.x(), last.y(), 0),
                                  Cell1->GetCellNote(last.x(), FStartRow, 0), last.x());
    const QString dataRows = QString::number(FStartRow) + QLatin1Char('|') + QString::number(FTailRow - 1);
    if (!ShowDataSel(FRepType, 4, colList.join(QLatin1Char(',')), NodeValue(node, QStringLiteral("BudgetType")).toInt(),
                     dataRows, FieldList, tag, rowList.join(QLatin1Char(','))))
        return;
    for (const QPoint &p : cells) {
        QString cellTag = CellSettingsTag(Cell1->GetCellNote(p.x(), p.y(), 0), Cell1->GetCellNote(p.x(), FStartRow, 0),
                                          p.x());
        // Copies items 19 to 24, the settings shared by the selection. Items 1 to 17 describe the
        // cell's own column and 18 is its form id; copying those would give cells the identity of
        // another column.
        for (int i = ColTag::CellEditType; i <= ColTag::CellFormula; ++i)
            SetNoteItem(cellTag, i, NoteItem(tag, i));
        Cell1->SetCellNote(p.x(), p.y(), 0, cellTag);
        ColorCell(p.x(), p.y());
    }
    Cell1SelChanged(last.x(), last.y());
}

// Common part of the enumeration page (2) and the calculation page (3). A cell without a note has
// no column settings to edit, so nothing opens.
void TfrmReportTemplate::openColumnPage(int page)
{
    if (!SelectedTemplate() || FState != 1)
        return;
    const int col = Cell1->GetCurrentColumn(0), row = Cell1->GetCurrentRow(0);
    QString tag = Cell1->GetCellNote(col, row, 0);
    if (tag.isEmpty())
        return;
    if (!ShowDataSel(FRepType, page, QString::number(col), 0, QString(), FieldList, tag, QString::number(row)))
        return;
    Cell1->SetCellNote(col, row, 0, tag);
    // The key is built from the tag as the dialog returned it, and just the flag that belongs to
    // the page is carried into the field list.
    const QString key = NoteItem(tag, ColTag::FName) + QLatin1Char('-') + NoteItem(tag, ColTag::Caption);
    if (TFieldData *e = FieldList.find(key)) {
        if (page == 2)
            e->IsQuate = NoteBool(tag, ColTag::IsQuate);
        else
            e->IsCanculate = NoteBool(tag, ColTag::IsCanculate);
    }
    // The calculation page can change which fields a formula uses, so the marks of the whole list
    // are worked out again. This needs the new note in the grid, which was written above.
    if (page == 3)
        remarkFormulaFields();
    Cell1SelChanged(col, row);
}

void TfrmReportTemplate::Tbtn_selfieldClick()
{
    openColumnPage(2);
}

void TfrmReportTemplate::Tbtn_CanculateClick()
{
    openColumnPage(3);
}

// Writes the button's state into item 12 of the cell's note as "True" or "False". The menu entry
// is set to match first; setChecked does not emit triggered, so the two slots do not call each
// other in a loop.
void TfrmReportTemplate::Tbtn_totalClick()
{
    if (FState != 1)
        return;
    N_Total->setChecked(Tbtn_total->isChecked());
    const int col = Cell1->GetCurrentColumn(0), row = Cell1->GetCurrentRow(0);
    QString tag = Cell1->GetCellNote(col, row, 0);
    if (tag.isEmpty())
        return;
    SetNoteItem(tag, ColTag::IsTotal, BoolText(Tbtn_total->isChecked()));
    Cell1->SetCellNote(col, row, 0, tag);
    Cell1SelChanged(col, row);
}

// Passes the menu's new state to the button and lets Tbtn_totalClick do the rest, so the note is
// written in one place.
void TfrmReportTemplate::N_TotalClick()
{
    Tbtn_total->setChecked(N_Total->isChecked());
    Tbtn_totalClick();
}

// Remembers the current column as the one that shows the total text. The value waits in the node,
// and TbtnSaveClick hands it to the save.
void TfrmReportTemplate::N_ShowTotalClick()
{
    QTreeWidgetItem *node = SelectedTemplate();
    if (!node || FState != 1)
        return;
    if (N_ShowTotal->isChecked()) {
        SetNodeValue(node, QStringLiteral("TotalShowCol"), QString::number(Cell1->GetCurrentColumn(0)));
        // A change the grid does not see still has to be saved.
        Cell1->SetModified(1);
    }
}

// Colours a cell by the note stored in the grid, so a changed note has to be set before this is
// called.
void TfrmReportTemplate::ColorCell(int col, int row)
{
    ColourCellByNote(*Cell1, col, row, Cell1->GetCellNote(col, row, 0), 0);
}
