/*
 * Runs the report window: a tree of reports on the left drives one spreadsheet control, with one
 * sheet per report at the same index as its tree node. FormShow picks the unit, LoadReportTree
 * rebuilds tree and sheets, and selecting a node runs tvReportChange, which loads the sheet the
 * first time and later restores it from FSheets. FCur holds the working state of the current
 * report, so it must be saved into FSheets before another node overwrites it. FSumMode switches
 * between data entry for one unit and the sum view over several, and SetToolState sets the
 * commands to match after a switch.
 */
#include "entry/UntBuildReport.h"
#include "entry/UntEntryCommands.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "core/UntTree.h"
#include "entry/UntFormulaEngine.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using namespace BuildReportText;

// Positions of the report node values (the report tree's field list).
enum NodeField {
    // Values count up from 0, so nfRepType is 5 and nfTableName is 15. They index
    // TNodeData::Values directly: a name put in the middle shifts all later ones, and the field
    // list the tree is built from has to shift with it.
    nfId = 0, nfYearId, nfCurYear, nfRepNum, nfShowStr, nfRepType, nfCaption, nfIsApply, nfIsPack, nfRowNum,
    nfColNum, nfStartRow, nfMoneyUnit, nfTotalType, nfTotalShowCol, nfTableName, nfTailRow, nfBudgetType
};

// Tint of read-only cells on screen. Printing, preview and export switch to white for the duration
// and then put this colour back, except for RepType 2, which stays white.
const QColor ReadOnlyColour(64, 255, 159);

// Gives an empty string for a null node, a node without data or an index past the end, so callers
// need no checks of their own. Converted with toInt such a value becomes 0, which cannot be told
// from a stored 0.
QString nodeValue(const QTreeWidgetItem *node, int index)
{
    const TNodeData *d = node ? NodeData(node) : nullptr;
    return d ? d->Values.value(index) : QString();
}

// Table codes: E enabled, D disabled, H hidden, S shown and enabled, w shown, - unchanged.
void applyCode(QAction *a, QChar code)
{
    // A null action is skipped, so the state table may name an action that was not created.
    if (!a)
        return;
    // E and D leave visibility alone: an action hidden earlier stays hidden under E until S or w
    // shows it. SetToolState relies on this when it hides tbOutImport for years other than 2007
    // and the table then only enables or disables it.
    switch (code.unicode()) {
    case 'E': a->setEnabled(true); break;
    case 'D': a->setEnabled(false); break;
    case 'H': a->setVisible(false); break;
    case 'S': a->setVisible(true); a->setEnabled(true); break;
    case 'w': a->setVisible(true); break;
    default: break;
    }
}

} // namespace

TfrmBuildReport::TfrmBuildReport(QWidget *owner) : TFrmParentshow(owner), FUnitRow(std::make_unique<TAdoQuery>(0))
{
    setObjectName(QStringLiteral("frmBuildReport"));
    // The widgets have to exist before the title is set and the entry commands are attached, since
    // those work on this form's actions.
    buildUi();
    // Creation: the sum view or data entry, as the main window was asked.
    FSumMode = MainHost() ? MainHost()->SumMode() : 0;
    setWindowTitle(FSumMode == 1 ? SumCaption : EntryCaption);
    // CancelEdit later finds the attached commands by searching the form's children, so they must
    // stay within this form's object tree.
    AttachEntryCommands(this);
}

TfrmBuildReport::~TfrmBuildReport() = default;

void TfrmBuildReport::buildUi()
{
    // Takes the member pointer by reference and fills it, so the action can be reached both
    // through the member and by its object name. Without a hint the button text doubles as the
    // tool tip.
    auto add = [this](QAction *&a, const char *name, const QString &text, const QString &hint = QString()) {
        a = ToolBar1->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.isEmpty() ? text : hint);
        return a;
    };
    // Separators are kept as actions too, because the state table hides some of them along with
    // the buttons they divide.
    auto sep = [this](QAction *&a, const char *name) {
        a = ToolBar1->addSeparator();
        a->setObjectName(QLatin1String(name));
    };
    add(tbEdit, "tbEdit", QStringLiteral("编辑"), QStringLiteral("选择数据区数据编辑"));
    add(tbInsert, "tbInsert", QStringLiteral("插入行"), QStringLiteral("在数据区选择的行前插入行"));
    add(tbAppend, "tbAppend", QStringLiteral("追加行"), QStringLiteral("在数据区的末尾增加行"));
    add(tbDelete, "tbDelete", QStringLiteral("删除行"), QStringLiteral("删除数据区选中的行"));
    sep(ToolButton6, "ToolButton6");
    add(tbCopy, "tbCopy", QStringLiteral("复制"), QStringLiteral("复制选中区域的数据"));
    add(tbPaste, "tbPaste", QStringLiteral("粘贴"), QStringLiteral("粘贴数据到选中的区域"));
    sep(ToolButton9, "ToolButton9");
    add(tbSave, "tbSave", QStringLiteral("保存"), QStringLiteral("审核并保存数据"));
    add(tbCancel, "tbCancel", QStringLiteral("撤销"), QStringLiteral("撤销编辑、插入行和追加行操作"));
    add(tbCheck, "tbCheck", QStringLiteral("审核"), QStringLiteral("审核数据的合法性"));
    add(tbRefresh, "tbRefresh", QStringLiteral("刷新"), QStringLiteral("刷新当前报表数据"));
    sep(ToolButton11, "ToolButton11");
    add(tbClear, "tbClear", QStringLiteral("清空数据"), QStringLiteral("清空当前单位当前年度当前报表类型的所有报表的数据"));
    add(tbInImport, "tbInImport", QStringLiteral("导入内部数据"), QStringLiteral("导入本系统往年数据"));
    add(tbInImportConfig, "tbInImportConfig", QStringLiteral("导入设置"));
    add(tbOutImport, "tbOutImport", QStringLiteral("导入2007年预算数据"), QStringLiteral("导入上年的基本数据"));
    add(tbExpExcel, "tbExpExcel", QStringLiteral("导出Excel"), QStringLiteral("将当前报表的数据导成Excel文件"));
    sep(ToolButton13, "ToolButton13");
    add(tbFind, "tbFind", QStringLiteral("查找"));
    add(tbAutoCol, "tbAutoCol", QStringLiteral("最适合列宽"));
    add(tbPriview, "tbPriview", QStringLiteral("预览"));
    add(tbPrint, "tbPrint", QStringLiteral("打印"));

    // Only the viewing, printing, export, search and refresh commands are connected here; the
    // editing and import actions are left for others to connect.
    connect(tbPriview, &QAction::triggered, this, &TfrmBuildReport::tbPriviewClick);
    connect(tbPrint, &QAction::triggered, this, &TfrmBuildReport::tbPrintClick);
    connect(tbExpExcel, &QAction::triggered, this, &TfrmBuildReport::tbExpExcelClick);
    connect(tbAutoCol, &QAction::triggered, this, &TfrmBuildReport::tbAutoColClick);
    connect(tbFind, &QAction::triggered, this, &TfrmBuildReport::tbFindClick);
    connect(tbRefresh, &QAction::triggered, this, &TfrmBuildReport::tbRefreshClick);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(QStringLiteral("预算单位"), left);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *unitLayout = new QHBoxLayout(GroupBox1);
    edtUnit = new QLineEdit(GroupBox1);
    edtUnit->setObjectName(QStringLiteral("edtUnit"));
    edtUnit->setReadOnly(true);
    BitBtn1 = new QPushButton(QStringLiteral("..."), GroupBox1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedWidth(28);
    unitLayout->addWidget(edtUnit, 1);
    unitLayout->addWidget(BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBuildReport::edtUnitDblClick);
    tvReport = new QTreeWidget(left);
    tvReport->setObjectName(QStringLiteral("tvReport"));
    tvReport->setHeaderHidden(true);
    leftLayout->addWidget(GroupBox1);
    leftLayout->addWidget(tvReport, 1);
    // Handles a move made by the user. The highlight has already moved when the signal arrives, so
    // m_current still names the report being left. If the user declines to leave, selectNode puts
    // the highlight back; as the node equals m_current, nothing is reloaded. Moves made by the
    // program set m_changing and are ignored here.
    connect(tvReport, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *now, QTreeWidgetItem *) {
        if (m_changing || now == m_current)
            return;
        if (!tvReportChanging()) {
            selectNode(m_current);
            return;
        }
        m_current = now;
        tvReportChange();
    });

    pcReport = new QTabWidget(split);
    pcReport->setObjectName(QStringLiteral("pcReport"));
    tbsReport = new QWidget(pcReport);
    tbsReport->setObjectName(QStringLiteral("tbsReport"));
    auto *pageLayout = new QVBoxLayout(tbsReport);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(tbsReport);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setText(EntryCaption);
    // The control object belongs to the form, while its visible part is a separate widget placed
    // on the page; showing and hiding go through CllReportView.
    CllReport = new TCell5(this);
    CllReportView = CllReport->widget(tbsReport);
    CllReportView->setObjectName(QStringLiteral("CllReport"));
    // The form's background is a tiled picture; the sheet keeps the plain colours.
    {
        QPalette plain = CllReportView->palette();
        plain.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        CllReportView->setPalette(plain);
    }
    pageLayout->addWidget(Image1, 1);
    pageLayout->addWidget(CllReportView, 1);
    // Picture and sheet share the page and only one is visible at a time. tvReportChange swaps
    // them: the picture for the root node, the sheet for a report.
    CllReportView->hide();
    pcReport->addTab(tbsReport, QString());
    split->addWidget(left);
    split->addWidget(pcReport);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800});
    ClientLayout()->addWidget(split, 1);

    PopupMenu1 = new QMenu(this);
    NCopy = PopupMenu1->addAction(QStringLiteral("复制"));
    NCopy->setObjectName(QStringLiteral("NCopy"));
    NCopy->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    NPaste = PopupMenu1->addAction(QStringLiteral("粘贴"));
    NPaste->setObjectName(QStringLiteral("NPaste"));
    NPaste->setShortcut(QKeySequence(QStringLiteral("Ctrl+V")));
    // Sheet labels cannot be edited.
    connect(CllReport, &TCell5::AllowEditSheetLabel, this, [](int, bool &allow) { allow = false; });
}

void TfrmBuildReport::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Starting over then would throw away the loaded sheets and a running edit, so only
    // a show made by the program initialises the form.
    if (!event->spontaneous())
        FormShow();
}

TEntryUnit TfrmBuildReport::CurrentUnit() const
{
    return {FUnitId, FUnitCode, FUnitName, FUnitTypeCode, FUnitIsAtBJ};
}

TUnitFields TfrmBuildReport::UnitFields() const { return UnitFieldsOf(*FUnitRow); }

// Sets the five unit values together. Called before the form is shown, it supplies the unit
// FormShow falls back on when the main window offers neither a chosen unit nor a selection in the
// picker.
void TfrmBuildReport::SetEntryUnit(const TEntryUnit &unit)
{
    FUnitId = unit.Id;
    FUnitCode = unit.Code;
    FUnitName = unit.Name;
    FUnitTypeCode = unit.TypeCode;
    FUnitIsAtBJ = unit.IsAtBJ;
}

// Both arguments are comma-separated lists. Only ids and codes change; name, type code and IsAtBJ
// keep their values. FormShow uses these lists in the sum view when there is no unit picker.
void TfrmBuildReport::SetSumUnits(const QString &unitIds, const QString &unitCodes)
{
    FUnitId = unitIds;
    FUnitCode = unitCodes;
}

void TfrmBuildReport::BindConnections()
{
    // BudgetKind 0 gives connection 1 and BudgetKind 1 gives connection 2. This must run before
    // the tree or page setup is read, because both go through EntryConnIndex.
    EntryConnIndex = BudgetKind + 1;
}

void TfrmBuildReport::FormShow()
{
    QApplication::processEvents();
    BindConnections();
    // Copied before the members are cleared below, since a unit set in advance lives in those same
    // members and would otherwise be lost.
    const TEntryUnit given = CurrentUnit();
    FUnitId.clear();
    FUnitCode.clear();
    FUnitTypeCode.clear();
    FCur.Columns.clear();
    FSheets.clear();
    TMainHost *host = MainHost();
    TUnitPicker *picker = host ? host->UnitPicker() : nullptr;
    if (FSumMode == 1) {
        // In the sum view a present picker wins even when its selection is empty; the lists given
        // in advance count only without a picker.
        if (picker) {
            FUnitId = picker->SelIds.join(QLatin1Char(','));
            FUnitCode = picker->SelCodes.join(QLatin1Char(','));
            edtUnit->setText(picker->SelNames.join(QLatin1Char(',')));
        } else {
            FUnitId = given.Id;
            FUnitCode = given.Code;
        }
    } else {
        // For entry the order is the unit chosen in the main window, then the first one selected
        // in the picker, then the one given in advance. value(0) yields an empty text where a
        // picker list is shorter than the others.
        if (host && host->UnitChosen()) {
            const TChosenUnit u = host->ChosenUnit();
            SetEntryUnit({u.Id, u.UnitCode, u.Name, u.UnitTypeCode, u.IsAtBJ});
        } else if (picker && !picker->SelIds.isEmpty()) {
            SetEntryUnit({picker->SelIds.value(0), picker->SelCodes.value(0), picker->SelNames.value(0),
                          picker->SelTypeCodes.value(0), picker->SelIsAtBJ.value(0)});
        } else {
            SetEntryUnit(given);
        }
        CurUnitIsAtBJ = FUnitIsAtBJ;
        SetMainStatusText(3, QStringLiteral("当前功能:") + windowTitle() + QStringLiteral(" [") + FUnitName + QLatin1Char(']'));
        edtUnit->setText(FUnitCode + QLatin1Char(' ') + FUnitName);
    }
    edtUnit->setToolTip(edtUnit->text());
    // Brings the start of a long text into view, which matters for the joined names of the sum
    // view; the tool tip carries the whole text.
    edtUnit->setCursorPosition(0);
    FCur.StartRow = 0;
    FCur.RowCount = 0;
    LoadReportTree();
    FEditMode = 0;

    QTreeWidgetItem *root = tvReport->topLevelItemCount() ? tvReport->topLevelItem(0) : nullptr;
    QTreeWidgetItem *pick = root;
    // Opens on the first report with RepType 0, or on the first report when there is none. With
    // the types 1, 2, 0, 0 the third node is picked. An empty tree leaves the root selected.
    if (root && root->childCount() > 0) {
        pick = root->child(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (nodeValue(root->child(i), nfRepType) == QLatin1String("0")) {
                pick = root->child(i);
                break;
            }
    }
    selectNode(pick);
    // Selecting a node has normally done this already, but selectNode returns early when there is
    // nothing to change, and the buttons must be set in that case too.
    SetToolState();
}

// Selects a node from code without asking about a running edit, so callers settle that first. It
// ends in tvReportChange only when the node differs from m_current; otherwise it just moves the
// highlight.
void TfrmBuildReport::selectNode(QTreeWidgetItem *node)
{
    if (!node)
        return;
    if (node == m_current && tvReport->currentItem() == node)
        return;
    // A switch made by the program keeps the sheet it leaves just as a click in the tree does.
    if (node != m_current) {
        // Must come before tvReportChange, which overwrites FCur with the new report's values. A
        // sheet that was never loaded is skipped: FCur holds nothing worth keeping for it.
        const int leaving = SheetOfNode(m_current);
        if (leaving >= 0 && leaving < FSheets.size() && FSheets[leaving].Loaded)
            SaveSheetState(leaving);
    }
    m_changing = true;
    tvReport->setCurrentItem(node);
    m_changing = false;
    if (node != m_current) {
        m_current = node;
        tvReportChange();
    }
}

// Rebuilds the tree, the sheets and FSheets for the present unit, mode and budget kind. Everything
// loaded before is dropped and no report is current afterwards, so the caller has to select a
// node.
void TfrmBuildReport::LoadReportTree()
{
    // Done before any report of the unit is opened, and only for entry with a known unit; in the
    // sum view FUnitId may be a list of ids.
    if (FSumMode == 0 && !FUnitId.isEmpty())
        AddMissingFixedRows(FUnitId, FUnitCode);
    // Clearing and filling the tree moves its current item. The flag keeps those moves from being
    // taken for clicks, which would work on nodes being deleted.
    m_changing = true;
    ClearTreeData(tvReport);
    tvReport->clear();
    // The node it pointed to has just been deleted by clear(), so it must not be used again.
    m_current = nullptr;
    FSheets = QVector<TRptData>(1);

    // The conditions are bound by position: whenever text with a question mark is added to the
    // filter, its value has to be added to params at the same moment and in the same order.
    QString filter = QStringLiteral("YearId = ? AND IsApply <> 0");
    QVariantList params{CurYearId};
    const QString sameType = QStringLiteral(" AND (UnitType = ? OR UnitType = '0')");
    const QString root = BudgetKind == 0 ? BudgetRoot : FinalRoot;
    if (BudgetKind == 0) {
        if (FSumMode == 1) {
            filter += QStringLiteral(" AND BudgetType = 1 AND RepType <> 1");
        } else {
            filter += QStringLiteral(" AND BudgetType = 1");
            // Type code "0" puts no limit on the unit type. Any other code sees the reports of its
            // own type and those marked '0' for all types.
            if (FUnitTypeCode != QLatin1String("0")) {
                filter += sameType;
                params << FUnitTypeCode;
            }
        }
    } else if (FSumMode == 1) {
        filter += QStringLiteral(" AND BudgetType = 2 AND (AdaptScope = 1 OR (AdaptScope = 0 AND UnitType = '0' "
                                 "AND SUBSTR(Caption, 1, 3) NOT IN ('nnn', 'www')))");
    } else {
        filter += QStringLiteral(" AND BudgetType = 2 AND AdaptScope = 0");
        if (FUnitTypeCode != QLatin1String("0")) {
            filter += sameType;
            params << FUnitTypeCode;
        }
        const QString at = FUnitIsAtBJ.toUpper();
        const bool ownType = FUnitTypeCode == QLatin1String("01") || FUnitTypeCode == QLatin1String("02");
        // Applies to types 01 and 02 with a clear true or false, in any letter case. Type 01 with
        // "True" drops reports of UnitType 02 and captions starting with www; with "False" it
        // drops those starting with nnn. Any other text adds no condition.
        if (ownType && (at == QLatin1String("TRUE") || at == QLatin1String("FALSE"))) {
            filter += QStringLiteral(" AND UnitType <> ? AND SUBSTR(Caption, 1, 3) <> ?");
            params << (FUnitTypeCode == QLatin1String("01") ? QStringLiteral("02") : QStringLiteral("01"))
                   << (at == QLatin1String("TRUE") ? QStringLiteral("www") : QStringLiteral("nnn"));
        }
    }
    const varnolt::db::Connection &conn = AppSvr->Conn(EntryConnIndex);
    QList<QIcon> images;
    if (MainHost())
        images << MainHost()->TreeImage(0) << MainHost()->TreeImage(1);
    try {
        BuildTree(tvReport, images, tkReports, 1, false, root, filter,
                  varnolt::db::connectionString(conn.fileName(), QString()), false, false, params);
    } catch (const std::exception &) {
        ShowError(EntryText::ReportInfoRetry);
    }
    // Guarantees a root node even when building failed or found nothing, because the code below
    // and the methods that follow take topLevelItem(0) without a check.
    if (tvReport->topLevelItemCount() == 0) {
        auto *r = new QTreeWidgetItem(tvReport);
        r->setText(0, root);
    }
    tvReport->expandAll();
    m_changing = false;

    CllReport->ResetContent();
    const int reports = tvReport->topLevelItem(0)->childCount();
    // The reset workbook counts as one sheet, so five reports add four. After this, sheet i
    // belongs to child i of the root, the pairing that ReportNode and SheetOfNode rest on.
    if (reports > 1)
        CllReport->InsertSheets(CllReport->GetSheetCount(), reports - 1);
    // New entries mean that a report loads again on its first selection. At least one entry is
    // kept, even without reports.
    FSheets = QVector<TRptData>(qMax(1, reports));
    // The sheets are chosen in the tree, never by their tabs.
    for (int i = 0; i < CllReport->GetSheetCount(); ++i)
        CllReport->ShowSheetLabel(0, i);
    CllReportView->hide();
    Image1->show();
}

// Inverse of SheetOfNode; null when the index is negative or past the last report. Callers use
// that after the tree was rebuilt and may have become shorter.
QTreeWidgetItem *TfrmBuildReport::ReportNode(int sheet) const
{
    QTreeWidgetItem *root = tvReport->topLevelItemCount() ? tvReport->topLevelItem(0) : nullptr;
    return root && sheet >= 0 && sheet < root->childCount() ? root->child(sheet) : nullptr;
}

// Gives the node's place among its siblings, or -1 for null and for the root. The rest of the form
// reads -1 as "no report selected".
int TfrmBuildReport::SheetOfNode(const QTreeWidgetItem *node) const
{
    return node && node->parent() ? node->parent()->indexOfChild(const_cast<QTreeWidgetItem *>(node)) : -1;
}

// Decides whether the current report may be left. During an edit the user is asked, and agreeing
// cancels the edit; the state is stored only after that, so no half-finished session ends up in
// FSheets.
bool TfrmBuildReport::tvReportChanging()
{
    const int sheet = SheetOfNode(m_current);
    if (sheet < 0)
        return true;
    if (FEditMode != 0) {
        if (!AskYesNo(LeaveReport, QuestionCaption))
            return false;
        CancelEdit();
    }
    SaveSheetState(sheet);
    return true;
}

void TfrmBuildReport::CancelEdit()
{
    // The session is ended by the entry commands first, while FEditMode still tells that an edit
    // is running; only then are both copies of the mode reset.
    if (auto *commands = findChild<TEntryCommands *>())
        commands->CancelSession();
    FEditMode = 0;
    FCur.EditMode = 0;
}

// Orientation, paper size and the four margins live in the control, so they are read back here to
// keep what the user changed there while the report was open.
void TfrmBuildReport::SavePrintSetup(int sheet)
{
    if (sheet < 0 || sheet >= FSheets.size())
        return;
    TRptData &d = FSheets[sheet];
    d.Orientation = CllReport->GetOrientation(sheet);
    d.PaperSize = CllReport->GetPaperSize(sheet);
    for (int i = 0; i < 4; ++i)
        d.Margins[i] = CllReport->GetMargin(i, sheet);
}

void TfrmBuildReport::RestorePrintSetup(int sheet)
{
    if (sheet < 0 || sheet >= FSheets.size())
        return;
    const TRptData &d = FSheets[sheet];
    CllReport->SetOrientation(d.Orientation, sheet);
    CllReport->SetPaperSize(d.PaperSize, sheet);
    CllReport->SetMargins(d.Margins[0], d.Margins[1], d.Margins[2], d.Margins[3], sheet);
}

void TfrmBuildReport::SaveSheetState(int sheet)
{
    if (sheet < 0 || sheet >= FSheets.size())
        return;
    TRptData &d = FSheets[sheet];
    // The sum view keeps only the range of data rows; the other values are taken anew from the
    // tree node on return. Entry keeps all of FCur plus the global CurNumFormat, which belongs to
    // the report on display.
    if (FSumMode == 1) {
        d.State.FirstDataRow = FCur.FirstDataRow;
        d.State.LastDataRow = FCur.LastDataRow;
    } else {
        d.State = FCur;
        d.State.NumFormat = CurNumFormat;
    }
    SavePrintSetup(sheet);
}

void TfrmBuildReport::RestoreSheetState(int sheet)
{
    if (sheet < 0 || sheet >= FSheets.size())
        return;
    const TRptData &d = FSheets[sheet];
    if (FSumMode == 1) {
        FCur.FirstDataRow = d.State.FirstDataRow;
        FCur.LastDataRow = d.State.LastDataRow;
        return;
    }
    // Report id and type were just read from the tree node and outrank the stored copy, so they
    // are set aside while the whole state is replaced.
    const int reportId = FCur.ReportId, repType = FCur.RepType;
    FCur = d.State;
    FCur.ReportId = reportId;
    FCur.RepType = repType;
    CurNumFormat = d.State.NumFormat;
}

// Blocks the controls that could start another report or unit switch while one is still loading.
void TfrmBuildReport::setBusy(bool busy)
{
    tvReport->setEnabled(!busy);
    edtUnit->setEnabled(!busy);
    BitBtn1->setEnabled(!busy);
    ToolBar1->setEnabled(!busy);
}

// Brings FCur, the page and the sheet in line with m_current, which must already be set. Whoever
// calls this has to have saved the report being left.
void TfrmBuildReport::tvReportChange()
{
    QTreeWidgetItem *node = m_current;
    const int sheet = SheetOfNode(node);
    if (sheet < 0) {
        CllReportView->hide();
        Image1->show();
        pcReport->setTabText(0, QString());
        SetToolState();
        return;
    }
    CllReportView->show();
    Image1->hide();
    setBusy(true);
    FCur.Sheet = sheet;
    // These are defaults from the tree node. For a loaded sheet in entry mode RestoreSheetState
    // replaces them further down, so they have to be set first.
    FCur.ReportId = nodeValue(node, nfId).toInt();
    FCur.RepType = nodeValue(node, nfRepType).toInt();
    FCur.TableName = nodeValue(node, nfTableName);
    FCur.MoneyUnit = nodeValue(node, nfMoneyUnit).toInt();
    FCur.MoneyDigits = MoneyUnitDigits(FCur.MoneyUnit);
    FCur.TotalType = nodeValue(node, nfTotalType).toInt();
    FCur.TotalShowCol = nodeValue(node, nfTotalShowCol).toInt();
    CurNumFormat = MakeZeroFormat(FCur.MoneyDigits);
    FCur.NumFormat = CurNumFormat;
    FCur.StartRow = nodeValue(node, nfStartRow).toInt();
    // Row positions of the previous report would be wrong here; loading or restoring fills them in
    // again.
    FCur.RowCount = FCur.FirstDataRow = FCur.LastDataRow = FCur.EditFirstRow = FCur.EditLastRow = 0;
    pcReport->setTabText(0, node->text(0));
    {
        ShowProgressScope progress(Initialising);
        CllReport->SetCurrentSheet(sheet);
        // A loaded sheet still has its contents in the workbook, so only the state around it is
        // restored and the database is not read again. Edits to other reports therefore do not
        // show here until a refresh.
        if (FSheets.value(sheet).Loaded) {
            RestoreSheetState(sheet);
            RestorePrintSetup(sheet);
            CllReport->setRdonlyCellColor(FCur.RepType == 2 ? QColor(Qt::white) : ReadOnlyColour);
        } else if (FSumMode == 0) {
            LoadReport();
        } else {
            LoadSumReport();
        }
        // In entry mode, manual calculation is on for RepType 0 and off for the others. It is set
        // anew on each switch because the setting belongs to the control and not to a sheet.
        if (FSumMode == 0)
            CllReport->setCalcManaually(FCur.RepType == 0);
        CllReport->Repaint();
    }
    setBusy(false);
    SetToolState();
}

bool TfrmBuildReport::LoadReport(const QString &statement, const QVariantList &params)
{
    const int sheet = FCur.Sheet;
    // The leading colons are needed: this method hides the global function of the same name, and
    // without them the call would look for a member. FUnitRow is passed along and later read by
    // UnitFields.
    const bool ok = ::LoadReport(*CllReport, FCur, CurrentUnit(), *FUnitRow, statement, params);
    if (!ok)
        return false;
    if (sheet >= 0 && sheet < FSheets.size()) {
        // Marked and saved only after success. A failed load leaves the sheet unloaded, so
        // selecting the report again makes another attempt.
        FSheets[sheet].Loaded = true;
        SaveSheetState(sheet);
    }
    CllReport->Repaint();
    return true;
}

bool TfrmBuildReport::ReloadRows()
{
    return ::ReloadRows(*CllReport, FCur, CurrentUnit(), UnitFields());
}

// Takes orientation, paper and margins from the report's definition. When the query fails or finds
// no row, the control keeps its present settings. A stored margin of 25 is passed on as 250.
void TfrmBuildReport::ApplyPageSetup()
{
    CllReport->SetPrintOption(1, 0);
    TAdoQuery m(EntryConnIndex);
    if (!AppSvr->OpenQuery(QStringLiteral("SELECT * FROM ReportM WHERE Id = ?"), m, {FCur.ReportId}) || m.IsEmpty())
        return;
    CllReport->SetOrientation(m.FieldByName(QStringLiteral("PaperOrient")).toInt());
    CllReport->SetPaperSize(m.FieldByName(QStringLiteral("SheetSize")).toInt());
    // The control counts tenths of a millimetre.
    CllReport->SetMargins(m.FieldByName(QStringLiteral("BorderLeft")).toInt() * 10,
                          m.FieldByName(QStringLiteral("BorderTop")).toInt() * 10,
                          m.FieldByName(QStringLiteral("BorderRight")).toInt() * 10,
                          m.FieldByName(QStringLiteral("BorderBottom")).toInt() * 10);
}

// Recalculates the cross-report cells of the loaded RepType 0 sheets. Sheets not opened yet are
// passed over.
void TfrmBuildReport::RefreshCrossReportCells()
{
    CllReport->setCalcManaually(false);
    bool ok = true;
    for (int i = 0; i < FSheets.size(); ++i) {
        if (!FSheets[i].Loaded || nodeValue(ReportNode(i), nfRepType) != QLatin1String("0"))
            continue;
        // FCur is ahead of the stored copy for the sheet on display, so that one is used there.
        const TEntrySheet &state = i == FCur.Sheet ? FCur : FSheets[i].State;
        // The call stands before "&& ok" on purpose: the other way round, the first failure would
        // keep the remaining sheets from being refreshed. The error is shown once, after the loop.
        ok = RefreshSheetCrossCells(*CllReport, state, FUnitId) && ok;
    }
    if (!ok)
        ShowError(FormulaCycleMessage());
    // Back to manual calculation, which tvReportChange sets for a RepType 0 report, after it was
    // switched off for the refresh.
    if (FCur.RepType == 0 && SheetOfNode(m_current) >= 0)
        CllReport->setCalcManaually(true);
}

// Puts the form into its browsing state: the edit mode is reset and every command set for the
// selected report. Calling it during an edit drops the mode without asking.
void TfrmBuildReport::SetToolState()
{
    // selectNode below can lead through tvReportChange back to this method. The inner call returns
    // at once and the outer one carries on with the newly selected report.
    if (m_inToolState)
        return;
    m_inToolState = true;
    FEditMode = 0;
    FCur.EditMode = 0;
    FCur.EditFirstRow = FCur.EditLastRow = 0;

    QTreeWidgetItem *root = tvReport->topLevelItemCount() ? tvReport->topLevelItem(0) : nullptr;
    // With a single report that is not of RepType 0 the root cannot stay selected: the report is
    // opened straight away. An empty tree falls back to the root.
    if (root && root->childCount() == 1 && nodeValue(root->child(0), nfRepType) != QLatin1String("0"))
        selectNode(root->child(0));
    else if (root && root->childCount() == 0)
        selectNode(root);

    if (CurYear != 2007) {
        tbOutImport->setText(QStringLiteral("导入") + QString::number(CurYear) + QStringLiteral("年预算数据"));
        tbOutImport->setVisible(false);
    }

    const int sheet = SheetOfNode(m_current);
    const bool sum = FSumMode == 1;
    // The column of the state table.
    int state;
    // Picks the column: 0 and 1 no report in entry and sum view, 2 entry of RepType 0, 3 entry of
    // the other types, 4 and 6 RepType 2 in entry and sum view, 5 other sum reports. The missing
    // report is tested first, because FCur.RepType may still hold the previous report's type.
    if (sheet < 0)
        state = sum ? 1 : 0;
    else if (FCur.RepType == 2)
        state = sum ? 6 : 4;
    else if (sum)
        state = 5;
    else
        state = FCur.RepType == 0 ? 2 : 3;
    const QChar from2008 = CurYear >= 2008 ? QLatin1Char('H') : QLatin1Char('D');
    const QChar inImportNo = CurYear >= 2008 ? QLatin1Char('H') : QLatin1Char('D');
    const QChar inImportFixed = CurYear >= 2007 ? QLatin1Char('H') : QLatin1Char('D');
    const QChar inImportList = CurYear >= 2008 ? QLatin1Char('S') : QLatin1Char('H');
    const QChar outNo = CurYear <= 2007 ? QLatin1Char('H') : QLatin1Char('D');
    const QChar outFixed = CurYear <= 2006 ? QLatin1Char('H') : QLatin1Char('D');
    Q_UNUSED(from2008)
    const QChar insertList = FCur.RowCount > 0 ? QLatin1Char('E') : QLatin1Char('D');
    struct Row {
        QList<QAction *> actions;
        QString codes;
    };
    // Each code string needs exactly seven characters, one per state. An entry report in column 3
    // with 12 rows gives tbInsert the code E, and with no rows D, as there is no row to insert
    // before. In tbInImport's row, years from 2008 on show the buttons only in that column.
    const QList<Row> table = {
        {{tbEdit}, QStringLiteral("DHEEDHH")},
        {{tbInsert}, QStringLiteral("DHD") + insertList + QStringLiteral("DHH")},
        {{tbAppend, tbDelete}, QStringLiteral("DHDEDHH")},
        {{tbSave, tbCancel}, QStringLiteral("DHDDDHH")},
        {{tbCheck}, QStringLiteral("DHEEDHH")},
        {{tbInImport, tbInImportConfig}, QString(inImportNo) + QLatin1Char('H') + inImportFixed + inImportList + QStringLiteral("DHH")},
        {{tbOutImport}, QString(outNo) + QLatin1Char('H') + outFixed + QStringLiteral("EDH-")},
        {{tbClear}, QStringLiteral("HHSSwHH")},
        {{tbCopy}, QStringLiteral("DHDDESw")},
        {{tbPaste}, QStringLiteral("DHDDDHH")},
        {{tbRefresh, tbPriview, tbPrint, tbFind}, QStringLiteral("DDEEEEE")},
        {{tbExpExcel}, QStringLiteral("DDEEEEE")},
        {{tbAutoCol}, QStringLiteral("DDEEDED")},
        {{ToolButton6, ToolButton11}, QStringLiteral("-H---HH")},
        {{ToolButton9}, QStringLiteral("-H---H-")},
        {{ToolButton13}, QStringLiteral("wwwwwww")},
    };
    for (const Row &r : table)
        for (QAction *a : r.actions)
            applyCode(a, r.codes.at(state));

    if (sheet >= 0) {
        // For RepType 2 the popup menu offers copying only; the other reports get both entries.
        if (FCur.RepType == 2) {
            CllReport->setWorkbookReadonly(true);
            NCopy->setVisible(true);
            NCopy->setEnabled(true);
            NPaste->setVisible(false);
            NPaste->setEnabled(false);
        } else {
            CllReport->SetSelectMode(sheet, 2);
            for (QAction *a : {NCopy, NPaste}) {
                a->setVisible(true);
                a->setEnabled(true);
            }
        }
    }
    // Holds for any selection, the root included: after this method the workbook is read-only
    // until an edit lifts it.
    CllReport->setWorkbookReadonly(true);
    m_inToolState = false;
}

void TfrmBuildReport::edtUnitDblClick()
{
    // A change of unit rebuilds all sheets and would lose the rows being edited, so it is refused
    // in modes 1 and 2.
    if (FEditMode == 1 || FEditMode == 2) {
        ShowInfo(UnitWhileEditing);
        return;
    }
    // Remembers the place in the list, not the report itself. If the new unit has a different
    // list, the same place may hold another report.
    const int position = SheetOfNode(m_current);
    TUnitPicker *picker = MainHost() ? MainHost()->UnitPicker() : nullptr;
    if (!picker || !picker->Dialog())
        return;
    // The picker belongs to the main window and keeps its settings between calls, so they are set
    // again before it opens. Entry takes a single unit, the sum view several.
    if (FSumMode == 1) {
        picker->SelMode = QStringLiteral("All");
        picker->SingleSelect = 0;
        picker->UseUnitTable = 1;
    } else {
        picker->SelMode = QStringLiteral("Leaf");
        picker->SingleSelect = 1;
        picker->UseUnitTable = 1;
        picker->CheckAuxInfo = 1;
    }
    if (varnolt::ui::dialogs().execModal(picker->Dialog()) != QDialog::Accepted)
        return;
    if (FSumMode == 1) {
        edtUnit->setText(picker->SelNames.join(QLatin1Char(',')));
        const QString codes = picker->SelCodes.join(QLatin1Char(','));
        // Choosing the same units again ends here, which keeps the loaded sheets. The codes are
        // compared as joined text, so another order of the same units counts as a change.
        if (codes == FUnitCode)
            return;
        FUnitId = picker->SelIds.join(QLatin1Char(','));
        FUnitCode = codes;
    } else {
        if (picker->SelCodes.value(0) == FUnitCode)
            return;
        SetEntryUnit({picker->SelIds.value(0), picker->SelCodes.value(0), picker->SelNames.value(0),
                      picker->SelTypeCodes.value(0), picker->SelIsAtBJ.value(0)});
        CurUnitIsAtBJ = FUnitIsAtBJ;
        edtUnit->setText(FUnitCode + QLatin1Char(' ') + FUnitName);
        SetMainStatusText(3, QStringLiteral("当前功能:") + windowTitle() + QStringLiteral(" [") + FUnitName + QLatin1Char(']'));
    }
    edtUnit->setToolTip(edtUnit->text());
    LoadReportTree();
    // Being fifth in a list that now has three reports gives null, and the root is selected
    // instead. The same happens when no report was selected before.
    QTreeWidgetItem *again = ReportNode(position);
    selectNode(again ? again : tvReport->topLevelItem(0));
    SetToolState();
}

void TfrmBuildReport::tbPriviewClick()
{
    // White keeps the tint of read-only cells off the paper; the screen colour returns after the
    // preview.
    CllReport->setRdonlyCellColor(Qt::white);
    CllReport->PrintPreview(0, CllReport->GetCurrentSheet());
    CllReport->setRdonlyCellColor(FCur.RepType == 2 ? QColor(Qt::white) : ReadOnlyColour);
}

void TfrmBuildReport::tbPrintClick()
{
    CllReport->setRdonlyCellColor(Qt::white);
    CllReport->Print(1, CllReport->GetCurrentSheet());
    CllReport->setRdonlyCellColor(FCur.RepType == 2 ? QColor(Qt::white) : ReadOnlyColour);
}

void TfrmBuildReport::tbExpExcelClick()
{
    const int position = SheetOfNode(m_current);
    QString proposed;
    // While editing, only the report on display is exported and its name is proposed. Otherwise
    // the whole workbook goes out, named by year, budget kind and view.
    if (FEditMode != 0 && m_current)
        proposed = m_current->text(0);
    else
        proposed = QString::number(CurYear)
                   + (BudgetKind == 1 ? (FSumMode == 1 ? QStringLiteral("年决算汇总报表") : QStringLiteral("年决算报表"))
                                      : (FSumMode == 1 ? QStringLiteral("年预算汇总报表") : QStringLiteral("年预算报表")));
    QString file = varnolt::ui::dialogs().saveFileName(tbExpExcel->text(), proposed + QStringLiteral(".xlsx"), ExcelFilter);
    if (file.isEmpty())
        return;
    // Has to precede the question about an existing file, so that the name checked is the one
    // written: "report" becomes "report.xlsx". A name that already has some extension is left
    // alone.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");
    if (QFileInfo::exists(file) && !AskYesNo(FileExists, QuestionCaption))
        return;
    // Fixed before the loop, because selecting reports resets FEditMode.
    const bool session = FEditMode != 0;
    QTreeWidgetItem *root = tvReport->topLevelItem(0);
    if (!session && root) {
        for (int i = 0; i < root->childCount(); ++i) {
            // Sheets are filled only when first selected, so those not visited yet are opened
            // here; otherwise they would be exported empty. An edit rules this out, since moving
            // to another report would end it.
            if (!FSheets.value(i).Loaded)
                selectNode(root->child(i));
            CllReport->ShowSheetLabel(1, i);
            CllReport->SetSheetLabel(i, nodeValue(root->child(i), nfShowStr).trimmed());
        }
    }
    setEnabled(false);
    int result = 0;
    {
        ShowProgressScope progress(Exporting);
        CllReport->setRdonlyCellColor(Qt::white);
        // The index -1 exports all sheets, any other value just that one.
        result = CllReport->ExportSheetToExcel(file, session ? CllReport->GetCurrentSheet() : -1);
    }
    if (!session && root) {
        // Hides the labels shown for the export, as reports are chosen in the tree, and returns to
        // the report that was open before.
        for (int i = 0; i < root->childCount(); ++i)
            CllReport->ShowSheetLabel(0, i);
        if (QTreeWidgetItem *again = ReportNode(position))
            selectNode(again);
    }
    CllReport->setRdonlyCellColor(FCur.RepType == 2 ? QColor(Qt::white) : ReadOnlyColour);
    if (result > 0)
        ShowInfo(ExportDone);
    setEnabled(true);
}

void TfrmBuildReport::tbAutoColClick()
{
    const int sheet = CllReport->GetCurrentSheet();
    // Starts at 1, so column 0 keeps its width. With a column count of 8, columns 1 to 7 are
    // fitted.
    for (int col = 1; col < CllReport->GetColumnCount(sheet); ++col)
        CllReport->SetColumnWidth(1, col, CllReport->FitColumnWidth(col, sheet), sheet);
}

void TfrmBuildReport::tbFindClick() { CllReport->ShowFindDialog(0); }

void TfrmBuildReport::tbRefreshClick()
{
    setEnabled(false);
    {
        ShowProgressScope progress(Refreshing);
        // Entry re-reads the rows into the existing sheet; the sum view has no such short way and
        // builds its report again.
        if (FSumMode == 0)
            ReloadRows();
        else
            LoadSumReport();
    }
    setEnabled(true);
    // The number of rows may have changed, and inserting a row depends on it.
    SetToolState();
}

// Asks only while an edit is running; answering no keeps the window and the edit as they are.
void TfrmBuildReport::tBtnCloseClick()
{
    if (FEditMode != 0 && !AskYesNo(CloseQuestion, QuestionCaption))
        return;
    TFrmParentshow::tBtnCloseClick();
}
