/*
 * Drives a query window whose simple page takes a report and a budget unit, and whose advanced
 * page takes a stored query or hands over to a guide. Both pages draw into the one sheet,
 * CellQueryM, and share the unit tree tvQryUnit. Choosing a report or stored query fills the
 * shared Query… state, which the run methods read later, so the header has to be loaded before a
 * query runs. A run goes from tBtnQueryClick through CheckQueryInputs to RunSimpleQuery or
 * RunStoredQuery. FReportChanged tells the next run whether the sheet must be drawn afresh, and
 * m_hasResult tells the export whether figures are there. While m_loading is set, changes to the
 * boxes and tabs do not start their handlers.
 */
#include "query/UntQueryM.h"

#include "base/UntSelUnit.h"
#include "core/UntAppSvr.h"
#include "core/UntMainHost.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "core/UntTree.h"
#include "entry/UntFormulaEngine.h"
#include "platform/cell/TCell5.h"
#include "platform/ui/Dialogs.h"
#include "templates/UntLoadReport.h"

#include <QApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("数据查询");
const QString ExcelFilter = QStringLiteral("Excel文件(*.xlsx)|*.xlsx");

QueryGuideRunner &guideRunner()
{
    // The function-local static is constructed on first use, so a runner can be installed before
    // any window exists and regardless of the order in which other globals are initialised.
    static QueryGuideRunner r;
    return r;
}

// Gives an empty string both for a node without data and for an index beyond its values, so
// callers need no range check.
QString nodeValue(const QTreeWidgetItem *node, int index)
{
    const TNodeData *d = NodeData(node);
    return d ? d->Values.value(index) : QString();
}

// Counts the nodes at every depth, the root included. Callers therefore test for fewer than two to
// find a tree that holds no unit.
int nodeCount(QTreeWidget *tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

// The index follows the iterator's order, parent before children, so 0 is the first top-level
// node. An index past the end gives null.
QTreeWidgetItem *nodeAt(QTreeWidget *tree, int index)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++n)
        if (n == index)
            return *it;
    return nullptr;
}

// Compares the whole caption and gives the first match. Callers pass the text of edtUnit, which
// ChooseUnit composes as code, space, name, so a node is found only if its caption has that same
// form.
QTreeWidgetItem *nodeWithText(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

} // namespace

// Replaces any runner set before. With an empty one, tBtnGuideClick returns without doing
// anything.
void SetQueryGuideRunner(QueryGuideRunner runner) { guideRunner() = std::move(runner); }

// Refills the box and the list together; each box entry carries the index of its record in items
// as its data. A unit type that is empty or "0" adds no filter; another one admits reports of that
// type and those of type '0'. If the query fails, both stay empty. Adding the first entry to an
// empty box makes Qt select it and signal the change, so callers set m_loading around this.
bool FillReportList(QComboBox *combo, QList<TcbData> &items, int kind, const QString &unitType)
{
    combo->clear();
    items.clear();
    QString sql = QStringLiteral("select * from ReportM where YearId=? and BudgetType=? and RepType<>2 and IsApply<>0");
    QVariantList params{CurYearId, kind};
    if (kind == 2)
        sql += QStringLiteral(" and (AdaptScope=1 or PageNum>10)");
    if (!unitType.isEmpty() && unitType != QLatin1String("0")) {
        sql += QStringLiteral(" and (UnitType='0' or UnitType=?)");
        params << unitType;
    }
    sql += QStringLiteral(" order by RepNum");
    TAdoQuery q(kind == 1 ? 1 : 2);
    if (!AppSvr->OpenQuery(sql, q, params))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        const auto t = [&](const char *f) { return varnolt::db::textOf(q.Value(i, QLatin1String(f))); };
        TcbData d{t("Id"), t("RepType"), t("ShowStr"), t("RepNum"), t("UnitType"), t("TotalType"), t("TableName").trimmed(),
                  t("TotalShowCol").toInt(), t("MoneyUnit").toInt(), t("StartRow").toInt(), t("TailRow").toInt(),
                  t("AdaptScope")};
        items.append(d);
        combo->addItem(d.RepNum + QLatin1Char(' ') + d.ShowStr, int(items.size() - 1));
    }
    return true;
}

// ---------------------------------------------------------------- the province box

TCheckCombo::TCheckCombo(QWidget *parent) : QComboBox(parent)
{
    // The other methods cast model() to QStandardItemModel without a check, so another kind of
    // model must not be set here.
    setModel(new QStandardItemModel(this));
}

void TCheckCombo::setItems(const QStringList &items)
{
    auto *m = static_cast<QStandardItemModel *>(model());
    m->clear();
    for (const QString &s : items) {
        auto *it = new QStandardItem(s);
        // The flags leave out selectability: an entry is meant to be ticked, not chosen as the
        // box's current value.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setData(Qt::Unchecked, Qt::CheckStateRole);
        m->appendRow(it);
    }
    setToolTip(QString());
}

// The result is in list order, not in the order of ticking. The same set of ticks therefore joins
// to the same text, on which the comparison in cbProvincePropertiesCloseUp depends.
QStringList TCheckCombo::checkedItems() const
{
    QStringList out;
    auto *m = static_cast<QStandardItemModel *>(model());
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->item(i)->checkState() == Qt::Checked)
            out << m->item(i)->text();
    return out;
}

// Ticks from code, without emitting closedUp, so a caller that wants the unit tree to follow must
// rebuild it. The shown text is worked out in paintEvent from the ticks, hence the explicit
// update.
void TCheckCombo::setChecked(const QString &item, bool checked)
{
    auto *m = static_cast<QStandardItemModel *>(model());
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->item(i)->text() == item)
            m->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    setToolTip(checkedItems().join(QLatin1Char(';')));
    update();
}

void TCheckCombo::showPopup()
{
    m_open = true;
    QComboBox::showPopup();
}

void TCheckCombo::hidePopup()
{
    // Qt also calls this when the box is hidden, its owner's destruction included: only closing
    // the open list is a close-up.
    const bool wasOpen = m_open;
    // The flag is cleared before the base call, so a nested hidePopup cannot report the same
    // closing twice. The signal goes out last, when the list is closed and the tooltip is up to
    // date.
    m_open = false;
    QComboBox::hidePopup();
    setToolTip(checkedItems().join(QLatin1Char(';')));
    if (wasOpen)
        emit closedUp();
}

// Replaces the current entry's text with the ticked ones: with A and C ticked the box reads "A;C",
// whichever entry Qt holds as current.
void TCheckCombo::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText = checkedItems().join(QLatin1Char(';'));
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    p.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

// The base class would let keys move the current entry, which has no meaning in a box of ticks. An
// ignored event goes on to the parent.
void TCheckCombo::keyPressEvent(QKeyEvent *event) { event->ignore(); }

// ---------------------------------------------------------------- the window

TFrmQueryM::TFrmQueryM(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("FrmQueryM"));
    setWindowTitle(Caption);
    buildUi();
}

TFrmQueryM::~TFrmQueryM()
{
    // The base destructor hides the child widgets; no slot of this half-destroyed form may run.
    if (cbProvince)
        disconnect(cbProvince, nullptr, this, nullptr);
}

void TFrmQueryM::buildUi()
{
    // Each action is inserted directly before tBtnClose, so the order of the calls below is the
    // order on the toolbar, with the close button last.
    auto add = [this](QAction *&a, const char *name, const QString &text) {
        a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        ToolBar1->insertAction(tBtnClose, a);
    };
    add(tBtnQuery, "tBtnQuery", QStringLiteral("查询"));
    add(tBtnGuide, "tBtnGuide", QStringLiteral("查询向导"));
    add(tBtnExpExl, "tBtnExpExl", QStringLiteral("导出Excel"));
    add(tBtnPreview, "tBtnPreview", QStringLiteral("预览"));
    add(tbPrint, "tbPrint", QStringLiteral("打印"));
    connect(tBtnQuery, &QAction::triggered, this, &TFrmQueryM::tBtnQueryClick);
    connect(tBtnGuide, &QAction::triggered, this, &TFrmQueryM::tBtnGuideClick);
    connect(tBtnExpExl, &QAction::triggered, this, &TFrmQueryM::tBtnExpExlClick);
    connect(tBtnPreview, &QAction::triggered, this, &TFrmQueryM::tBtnPreviewClick);
    connect(tbPrint, &QAction::triggered, this, &TFrmQueryM::tbPrintClick);

    pgSetQuery = new QTabWidget(this);
    pgSetQuery->setObjectName(QStringLiteral("pgSetQuery"));
    tsSimple = new QWidget;
    tsSimple->setObjectName(QStringLiteral("tsSimple"));
    auto *simple = new QHBoxLayout(tsSimple);
    simple->addWidget(new QLabel(QStringLiteral("报    表："), tsSimple));
    cbReport = new QComboBox(tsSimple);
    cbReport->setObjectName(QStringLiteral("cbReport"));
    cbReport->setMinimumWidth(260);
    simple->addWidget(cbReport, 2);
    simple->addWidget(new QLabel(QStringLiteral("预算单位："), tsSimple));
    edtUnit = new QLineEdit(tsSimple);
    edtUnit->setObjectName(QStringLiteral("edtUnit"));
    edtUnit->setReadOnly(true);
    simple->addWidget(edtUnit, 2);
    bbSelUnit = new QPushButton(QStringLiteral("..."), tsSimple);
    bbSelUnit->setObjectName(QStringLiteral("bbSelUnit"));
    bbSelUnit->setFixedWidth(28);
    simple->addWidget(bbSelUnit);
    lblProvince = new QLabel(QStringLiteral("省份（直辖市）："), tsSimple);
    simple->addWidget(lblProvince);
    cbProvince = new TCheckCombo(tsSimple);
    cbProvince->setObjectName(QStringLiteral("cbProvince"));
    cbProvince->setMinimumWidth(160);
    simple->addWidget(cbProvince, 1);
    pgSetQuery->addTab(tsSimple, QStringLiteral("简单查询"));

    tsUnSimple = new QWidget;
    tsUnSimple->setObjectName(QStringLiteral("tsUnSimple"));
    auto *adv = new QHBoxLayout(tsUnSimple);
    adv->addWidget(new QLabel(QStringLiteral("条件名称"), tsUnSimple));
    cbSelCon = new QComboBox(tsUnSimple);
    cbSelCon->setObjectName(QStringLiteral("cbSelCon"));
    cbSelCon->setMinimumWidth(200);
    adv->addWidget(cbSelCon, 1);
    adv->addWidget(new QLabel(QStringLiteral("报表"), tsUnSimple));
    edtReport = new QLineEdit(tsUnSimple);
    edtReport->setObjectName(QStringLiteral("edtReport"));
    edtReport->setReadOnly(true);
    adv->addWidget(edtReport, 2);
    pgSetQuery->addTab(tsUnSimple, QStringLiteral("高级查询"));
    // The height is fixed once both pages are added, so that the hint covers the taller one; the
    // splitter below then gets the remaining height.
    pgSetQuery->setMaximumHeight(pgSetQuery->sizeHint().height());
    ClientLayout()->addWidget(pgSetQuery);

    auto *split = new QSplitter(Qt::Horizontal, this);
    tvQryUnit = new QTreeWidget(split);
    tvQryUnit->setObjectName(QStringLiteral("tvQryUnit"));
    tvQryUnit->setHeaderHidden(true);
    CellQueryM = new TCell5(this);
    CellQueryM->setObjectName(QStringLiteral("CellQueryM"));
    CellQueryMView = CellQueryM->widget(split);
    // The form's background is a tiled picture, whose plain colour is black; the sheet and its
    // tab strip keep the plain colours.
    {
        QPalette plain = CellQueryMView->palette();
        plain.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
        CellQueryMView->setPalette(plain);
    }
    split->addWidget(tvQryUnit);
    split->addWidget(CellQueryMView);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 800});
    ClientLayout()->addWidget(split, 1);

    connect(cbReport, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbReportChange();
    });
    connect(bbSelUnit, &QPushButton::clicked, this, &TFrmQueryM::edtUnitDblClick);
    connect(cbProvince, &TCheckCombo::closedUp, this, &TFrmQueryM::cbProvincePropertiesCloseUp);
    // itemClicked comes from the mouse and not from setCurrentItem. Code that selects a unit node
    // must therefore call tvQryUnitClick itself, or FQueryUnitId keeps the previous unit.
    connect(tvQryUnit, &QTreeWidget::itemClicked, this, &TFrmQueryM::tvQryUnitClick);
    connect(tvQryUnit, &QTreeWidget::itemDoubleClicked, this, &TFrmQueryM::tvQryUnitDblClick);
    connect(pgSetQuery, &QTabWidget::currentChanged, this, [this] {
        if (!m_loading)
            pgSetQueryChange();
    });
    connect(cbSelCon, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbSelConChange();
    });
}

void TFrmQueryM::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // A window can receive several show events, for instance after being hidden. The initial state
    // is set up on the first one, so showing it again does not discard the user's choices.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmQueryM::FormShow()
{
    FRunNow = 1;
    FColsChosen = 0;
    m_loading = true;
    // Under m_loading the tab change does not run pgSetQueryChange, which would load a report
    // before InitQueryWindow has filled the box.
    pgSetQuery->setCurrentWidget(tsSimple);
    m_loading = false;
    // BudgetKind counts from 0 and QueryBudgetType from 1: 0 becomes 1 and 1 becomes 2.
    QueryBudgetType = BudgetKind + 1;
    InitQueryWindow();
}

// Puts the window into its starting state for the current QueryBudgetType. The province box
// belongs to type 1. For that type the unit tree is built as well but stays hidden until a unit is
// chosen or the ticked provinces change.
void TFrmQueryM::InitQueryWindow()
{
    SetDataConnection(QueryBudgetType);
    edtUnit->clear();
    ClearTreeData(tvQryUnit);
    tvQryUnit->clear();
    m_loading = true;
    FillReportList(cbReport, FReports, QueryBudgetType, QStringLiteral("0"));
    m_loading = false;
    const bool budget = QueryBudgetType == 1;
    lblProvince->setVisible(budget);
    cbProvince->setVisible(budget);
    QStringList provinces;
    if (budget) {
        TAdoQuery q(0);
        if (AppSvr->OpenQuery(QStringLiteral("select * from Province Order By ProCode"), q))
            for (int i = 0; i < q.RecordCount(); ++i)
                provinces << q.Value(i, QStringLiteral("ProName")).toString();
    }
    cbProvince->setItems(provinces);
    FLastProvinces.clear();
    if (FReports.isEmpty()) {
        ClearSheet();
    } else {
        m_loading = true;
        // The index is set silently and the handler then called directly, so the first report is
        // loaded exactly once, whether or not the index really changes.
        cbReport->setCurrentIndex(0);
        m_loading = false;
        cbReportChange();
    }
    UpdateQueryTools();
    if (cbProvince->isVisible() || budget)
        RebuildUnitTree(QString());
    if (budget)
        tvQryUnit->setVisible(false);
}

// Values other than 2 become 1, so the queries constructed with QueryBudgetType get one of these
// two numbers.
void TFrmQueryM::SetDataConnection(int kind) { QueryBudgetType = kind == 2 ? 2 : 1; }

// With a count of 25 the status reads "当前功能:数据查询  查询记录数：25"; without withCount the second part is
// left out.
void TFrmQueryM::ShowQueryStatus(bool withCount, int count)
{
    QString text = QStringLiteral("当前功能:") + windowTitle();
    if (withCount)
        text += QStringLiteral("  查询记录数：") + QString::number(count);
    SetMainStatusText(3, text);
}

void TFrmQueryM::UpdateQueryTools()
{
    if (pgSetQuery->currentWidget() == tsSimple) {
        tBtnGuide->setEnabled(false);
        // For type 2 the simple page shows the tree. For type 1 its visibility is left as it is,
        // so InitQueryWindow and ChooseUnit set it after calling this method.
        if (QueryBudgetType == 2)
            tvQryUnit->setVisible(true);
        const bool enough = cbReport->count() >= 2;
        for (QAction *a : {tBtnQuery, tBtnExpExl, tBtnPreview, tbPrint})
            a->setEnabled(enough);
    } else {
        tBtnGuide->setEnabled(true);
        tvQryUnit->setVisible(false);
        for (QAction *a : {tBtnQuery, tBtnExpExl, tBtnPreview, tbPrint})
            a->setEnabled(true);
    }
    CellQueryM->setWorkbookReadonly(true);
}

// Dropping the content also drops m_hasResult, so the export refuses the sheet until a run has
// filled it again. The read-only state is set anew after the reset.
void TFrmQueryM::ClearSheet()
{
    m_hasResult = false;
    CellQueryM->ResetContent();
    CellQueryM->setWorkbookReadonly(true);
}

void TFrmQueryM::cbReportChange()
{
    // Makes the next run of a list report start from a freshly drawn sheet instead of deleting the
    // rows of the previous run, which belonged to another layout.
    FReportChanged = true;
    cbReport->setToolTip(cbReport->currentText());
    LoadChosenReport();
}

// Copies the chosen record into the Query… state and draws the empty form. The header must be
// complete first, because the number of decimals and the zero format are derived from its money
// unit before the drawing.
bool TFrmQueryM::LoadChosenReport()
{
    const int i = cbReport->currentData().toInt();
    // With nothing selected, currentData() is invalid and converts to 0, which is a valid index.
    // The test of currentIndex keeps that from loading the first report.
    if (cbReport->currentIndex() < 0 || i < 0 || i >= FReports.size())
        return false;
    const TcbData &d = FReports.at(i);
    QueryReportId = d.Id;
    QueryRepType = d.RepType;
    QueryUnitType = d.UnitType;
    QueryTotalType = d.TotalType;
    QueryTableName = d.TableName;
    QueryTotalShowCol = d.TotalShowCol;
    QueryMoneyUnit = d.MoneyUnit;
    QueryAdaptScope = d.AdaptScope;
    QueryDecimals = MoneyUnitDigits(d.MoneyUnit);
    MakeZeroFormat(QueryDecimals);
    ClearSheet();
    int head = 0;
    const bool ok = LoadReportToCell(*CellQueryM, d.Id.toInt(), false, head, QueryStartRow, QueryTailRow, nullptr,
                                     QueryBudgetType, 0);
    // Keeps the tail row as drawn; RunSimpleQuery puts QueryTailRow back to it before filling, so
    // that repeated runs start from the same place.
    QueryDrawnTailRow = QueryTailRow;
    FormatQuerySheet(*CellQueryM, 0);
    m_hasResult = false;
    return ok;
}

// Does the work of LoadChosenReport for a report given by id, reading the header from the
// database. The row is looked up with the current QueryBudgetType, so the caller sets that first;
// afterwards it takes the report's own value. QueryReportId is left to the caller. If no row is
// found, the previous header and sheet stay as they were.
bool TFrmQueryM::LoadReportForQuery(const QString &reportId)
{
    TAdoQuery q(QueryBudgetType);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from ReportM where id=?"), q, {reportId.toInt()}) || q.IsEmpty())
        return false;
    QueryRepType = q.FieldAsString(QStringLiteral("RepType"));
    QueryBudgetType = q.FieldByName(QStringLiteral("BudgetType")).toInt() == 2 ? 2 : 1;
    QueryUnitType = q.FieldAsString(QStringLiteral("UnitType"));
    QueryTotalType = q.FieldAsString(QStringLiteral("TotalType"));
    QueryTableName = q.FieldAsString(QStringLiteral("TableName")).trimmed();
    QueryTotalShowCol = q.FieldByName(QStringLiteral("TotalShowCol")).toInt();
    QueryMoneyUnit = q.FieldByName(QStringLiteral("MoneyUnit")).toInt();
    QueryAdaptScope = q.FieldAsString(QStringLiteral("AdaptScope"));
    QueryDecimals = MoneyUnitDigits(QueryMoneyUnit);
    MakeZeroFormat(QueryDecimals);
    ClearSheet();
    int head = 0;
    const bool ok = LoadReportToCell(*CellQueryM, reportId.toInt(), false, head, QueryStartRow, QueryTailRow, nullptr,
                                     QueryBudgetType, 0);
    QueryDrawnTailRow = QueryTailRow;
    FormatQuerySheet(*CellQueryM, 0);
    m_hasResult = false;
    return ok;
}

// Builds the tree for a unit code and the ticked provinces. All items are replaced, so pointers to
// earlier nodes are invalid afterwards and callers have to look up the current node again. A
// failed statement and an exception while building end in the same message.
void TFrmQueryM::RebuildUnitTree(const QString &code)
{
    TSqlText s;
    // isVisible is also false when the box's tab page is not in front, so the ticks count only
    // while the user can see them.
    const QStringList provinces = cbProvince->isVisible() ? cbProvince->checkedItems() : QStringList();
    ClearTreeData(tvQryUnit);
    tvQryUnit->clear();
    bool ok = BuildUnitTreeSql(code, provinces, s);
    if (ok) {
        try {
            BuildTree(tvQryUnit, {UnitTreeImage(0), UnitTreeImage(1)}, tkUnits, 1, true, QStringLiteral("预算单位"), s.sql,
                      QueryConnString(), false, true, s.params);
            tvQryUnit->expandAll();
        } catch (const std::exception &) {
            ok = false;
        }
    }
    if (!ok)
        ShowError(QStringLiteral("创建预算单位树失败！"));
}

void TFrmQueryM::edtUnitDblClick()
{
    TFrmSelUnit picker(this);
    picker.SelMode = QStringLiteral("All");
    picker.SingleSelect = 1;
    picker.UseUnitTable = 1;
    if (varnolt::ui::dialogs().execModal(&picker) != QDialog::Accepted || picker.SelCodes.isEmpty())
        return;
    ChooseUnit(picker.SelCodes.value(0), picker.SelNames.value(0));
}

void TFrmQueryM::ChooseUnit(const QString &code, const QString &name)
{
    tvQryUnit->setVisible(true);
    QTreeWidgetItem *previous = nodeWithText(tvQryUnit, edtUnit->text());
    // Both facts about the old node must be taken now: the next line overwrites the text by which
    // it is found, and RebuildUnitTree deletes the node itself.
    const bool previousHadChildren = previous && previous->childCount() > 0;
    edtUnit->setText(code + QLatin1Char(' ') + name);
    edtUnit->setToolTip(edtUnit->text());
    RebuildUnitTree(code);
    if (nodeCount(tvQryUnit) >= 2) {
        QTreeWidgetItem *node = nodeWithText(tvQryUnit, edtUnit->text());
        if (node)
            tvQryUnit->setCurrentItem(node);
        const bool hasChildren = node && node->childCount() > 0;
        // A unit with children gets the list for type "0", that is, unfiltered. Moving from one
        // such unit to another would give the same list, so it is kept. Moving from a parent to a
        // leaf of type "3", for example, refills it with the reports for '0' and '3'.
        if (!(previousHadChildren && hasChildren)) {
            const QString before = cbReport->currentText();
            m_loading = true;
            FillReportList(cbReport, FReports, QueryBudgetType, hasChildren ? QStringLiteral("0") : nodeValue(node, 2));
            // Looks the report up by caption because its position may have shifted in the new
            // list. If it is still offered, the form already drawn stays; if not, the box is left
            // without a choice and the sheet is cleared.
            const int again = cbReport->findText(before);
            cbReport->setCurrentIndex(again);
            m_loading = false;
            if (FReports.isEmpty() || again < 0)
                ClearSheet();
            else if (again >= 0 && cbReport->currentText() != before)
                cbReportChange();
        }
    } else if (QTreeWidgetItem *root = nodeAt(tvQryUnit, 0)) {
        tvQryUnit->setCurrentItem(root);
    }
    UpdateQueryTools();
    tvQryUnit->setVisible(true);
    // Selecting a node from code sends no click, so the chosen unit is taken over here.
    tvQryUnitClick();
}

// Takes the unit id and the leaf mark from the current node. The root is no unit: on it both
// fields keep the values of the last unit, which is why RunSimpleQuery tests for the root on its
// own.
void TFrmQueryM::tvQryUnitClick()
{
    QTreeWidgetItem *node = tvQryUnit->currentItem();
    if (!node || !node->parent())
        return;
    FQueryUnitId = nodeValue(node, 0);
    FUnitIsLeaf = node->childCount() == 0;
}

// The first click of the double click has already passed through tvQryUnitClick, so FQueryUnitId
// belongs to this node when the query starts.
void TFrmQueryM::tvQryUnitDblClick() { tBtnQueryClick(); }

void TFrmQueryM::cbProvincePropertiesCloseUp()
{
    const QString now = cbProvince->checkedItems().join(QLatin1Char(';'));
    // Opening and closing the list without altering the ticks leaves the tree and its selection
    // alone.
    if (now == FLastProvinces)
        return;
    // The code is the part before the first space: "101 ABC" gives "101", and an empty unit box
    // gives an empty code.
    RebuildUnitTree(edtUnit->text().section(QLatin1Char(' '), 0, 0));
    tvQryUnit->setVisible(true);
    if (QTreeWidgetItem *node = nodeWithText(tvQryUnit, edtUnit->text())) {
        tvQryUnit->setCurrentItem(node);
        tvQryUnitClick();
    } else if (QTreeWidgetItem *first = nodeAt(tvQryUnit, 0)) {
        tvQryUnit->setCurrentItem(first);
    }
    FLastProvinces = now;
}

// The leading :: reaches the free function of the same name, which this method hides. The index is
// then set to -1, so no stored query counts as chosen until the user picks one.
void TFrmQueryM::LoadStoredQueryList()
{
    m_loading = true;
    ::LoadStoredQueryList(cbSelCon, FSelCons, true);
    cbSelCon->setCurrentIndex(-1);
    m_loading = false;
}

void TFrmQueryM::pgSetQueryChange()
{
    if (pgSetQuery->currentWidget() == tsUnSimple) {
        ClearSheet();
        LoadStoredQueryList();
        // Called directly because the list was loaded under m_loading. With no entry chosen it
        // clears FSelConId and QueryReportId, so the report of the simple page cannot be run from
        // this one.
        cbSelConChange();
        UpdateQueryTools();
    } else {
        // A stored query replaced the report header: the report of the box is drawn again.
        SetDataConnection(BudgetKind + 1);
        UpdateQueryTools();
        if (cbReport->currentIndex() >= 0)
            cbReportChange();
    }
    ShowQueryStatus(false);
}

void TFrmQueryM::cbSelConChange()
{
    FReportChanged = true;
    // As in LoadChosenReport, an empty choice would otherwise convert to index 0.
    const int i = cbSelCon->currentIndex() < 0 ? -1 : cbSelCon->currentData().toInt();
    if (i < 0 || i >= FSelCons.size()) {
        FSelConId = 0;
        edtReport->clear();
        QueryReportId.clear();
        ShowQueryStatus(false);
        return;
    }
    const TcbSelCon &it = FSelCons.at(i);
    FSelConId = it.Id.toInt();
    edtReport->setText(it.ReportCaption);
    QueryReportId = it.ReportId;
    QueryStartRow = it.StartRow;
    FColsChosen = it.IfSpecifyResultCol;
    QueryDecimals = it.Decimals;
    // Has to come before LoadReportForQuery, which opens its query with this type.
    SetDataConnection(it.BudgetType);
    // A stored query with its own result columns needs neither form nor unit, so the sheet stays
    // empty until the run. Otherwise the form is drawn and the tree built from the conditions.
    // LoadReportForQuery goes first there, because the tree uses the report type, unit type and
    // table name it loads.
    if (FColsChosen == 1) {
        tvQryUnit->setVisible(false);
        ClearSheet();
    } else {
        LoadReportForQuery(it.ReportId);
        tvQryUnit->setVisible(true);
        ReadStoredConditions(FSelConId);
        ClearTreeData(tvQryUnit);
        tvQryUnit->clear();
        BuildConditionUnitTree(QueryReportId, QueryRepType, QueryUnitType, tvQryUnit, QueryTableName, FConditionSql);
        tvQryUnit->expandAll();
    }
    CellQueryM->SetPageNumberText(0, 0, QStringLiteral("第&P页/共&S页"), 0);
    ShowQueryStatus(false);
}

// The runner gets FRunNow and FColsChosen by reference and reports through them. After a true
// result a query with its own columns runs at once; with the report's form the user still has to
// pick a unit in the tree.
void TFrmQueryM::tBtnGuideClick()
{
    if (!guideRunner())
        return;
    FRunNow = 1;
    FColsChosen = 0;
    if (guideRunner()(this, FRunNow, FColsChosen)) {
        cbSelConChange();
        if (FColsChosen == 1)
            tBtnQueryClick();
    }
    if (FRunNow == 0) {
        // The box is emptied silently: cbSelConChange would see no choice and clear QueryReportId,
        // which the run of the unsaved definition still needs.
        m_loading = true;
        cbSelCon->setCurrentIndex(-1);
        m_loading = false;
        edtReport->clear();
        FReportChanged = true;
    }
}

bool TFrmQueryM::CheckQueryInputs()
{
    QTreeWidgetItem *node = tvQryUnit->currentItem();
    // isHidden tells whether the tree itself was hidden, while isVisible would also depend on its
    // parents being shown.
    const bool treeShown = !tvQryUnit->isHidden();
    const bool isList = QueryRepType == QLatin1String("1");
    if (pgSetQuery->currentWidget() == tsUnSimple) {
        // Without a stored query the run is still allowed when the tree is shown and FRunNow is 0.
        // That is the state after the guide has set up an unsaved definition, for which just the
        // unit remains to be picked.
        if ((FSelConId == 0 || QueryReportId.isEmpty()) && (!treeShown || FRunNow != 0)) {
            if (!treeShown || FSelConId == 0 || QueryReportId.isEmpty()) {
                ShowInfo(QStringLiteral("请选择查询条件或使用查询向导！"));
                return false;
            }
        }
        if (treeShown && FColsChosen == 0) {
            if (!node) {
                ShowInfo(QStringLiteral("无选择的单位！"));
                return false;
            }
            if (!node->parent()) {
                ShowInfo(QStringLiteral("不能选择根节点！"));
                return false;
            }
            if (isList && node->childCount() > 0) {
                ShowInfo(QStringLiteral("请选择叶节点！"));
                return false;
            }
        }
        return true;
    }
    if (cbProvince->isVisible()) {
        if (cbReport->currentIndex() < 0) {
            ShowInfo(QStringLiteral("请选择报表！"));
            return false;
        }
        // With an empty unit box the root may be queried and stands for the units directly below
        // it. Once a unit has been entered, a node below the root is required.
        if (!edtUnit->text().isEmpty() && node && !node->parent()) {
            ShowInfo(QStringLiteral("不能选择根节点！"));
            return false;
        }
        if (nodeCount(tvQryUnit) < 2 || !node) {
            ShowInfo(QStringLiteral("无选择的单位！"));
            return false;
        }
    } else {
        if (cbReport->currentIndex() < 0 || edtUnit->text().isEmpty()) {
            ShowInfo(QStringLiteral("请选择报表和预算单位！"));
            return false;
        }
        if (!node || !node->parent()) {
            ShowInfo(QStringLiteral("不能选择根节点！"));
            return false;
        }
    }
    // On this page a list report with scope "0" needs a single leaf unit; with another scope a
    // node with children passes.
    if (isList && QueryAdaptScope == QLatin1String("0") && node && node->childCount() > 0) {
        ShowInfo(QStringLiteral("请选择叶节点！"));
        return false;
    }
    return true;
}

void TFrmQueryM::tBtnQueryClick()
{
    if (!CheckQueryInputs())
        return;
    // The window is disabled for the length of the run, so that a second query cannot start on the
    // same sheet. The inner block ends the progress scope before it is enabled again.
    setEnabled(false);
    {
        ShowProgressScope progress(QStringLiteral("正在查询数据......"));
        if (pgSetQuery->currentWidget() == tsSimple) {
            RunSimpleQuery(false);
        } else {
            // tBtnGuideClick resets FColsChosen, so it is taken again from the chosen stored
            // query. For an unsaved definition no entry matches and the value stays.
            for (const TcbSelCon &it : FSelCons)
                if (it.Id.toInt() == FSelConId)
                    FColsChosen = it.IfSpecifyResultCol;
            if (FColsChosen == 1) {
                ClearSheet();
                if (RunStoredQuery())
                    FinishResultGrid(*CellQueryM, 0);
            } else {
                // The tree may have been rebuilt or its selection moved without a click, so the
                // unit is read from the current node once more.
                tvQryUnitClick();
                RunSimpleQuery(true);
            }
        }
    }
    setEnabled(true);
}

// Fills the drawn form for the current node. Report type "1" is a list with one sheet row per
// record; other types have fixed rows whose cells are filled. withConditions, set from the
// advanced page, restricts the fixed rows to the units that meet the conditions. A failure is
// reported here, so callers show no message of their own.
bool TFrmQueryM::RunSimpleQuery(bool withConditions)
{
    QTreeWidgetItem *node = tvQryUnit->currentItem();
    const bool root = node && !node->parent();
    const auto fail = [] {
        // The progress window is hidden first so that it does not cover the error message.
        if (frmShowProgress)
            frmShowProgress->hide();
        ShowError(QStringLiteral("查询数据失败！请稍后再试。"));
        return false;
    };
    TAdoQuery unitRow(0);
    if (node && !root
        && !AppSvr->OpenQuery(QStringLiteral("select * from unit where Id=?"), unitRow, {FQueryUnitId.toInt()}))
        return fail();
    TUnitValue unit;
    QStringList rootChildren;
    if (node && !root) {
        // Looks up a field of the unit regardless of case and gives an empty string for an unknown
        // one. It refers to the local unitRow, so it must not be kept beyond this call.
        unit = [&unitRow](const QString &field) {
            for (const QString &f : unitRow.FieldNames())
                if (f.compare(field, Qt::CaseInsensitive) == 0)
                    return ConditionFieldText(f, unitRow.FieldByName(f));
            return QString();
        };
    } else if (node) {
        for (int i = 0; i < node->childCount(); ++i)
            rootChildren << node->child(i)->text(0);
    }
    const bool isList = QueryRepType == QLatin1String("1");
    if (isList && !FReportChanged) {
        // Rows of the last run go; the sheet starts again as drawn.
        const int remove = FRowsShown + (QueryTotalType == QLatin1String("1") ? 1 : 0);
        if (remove > 0)
            CellQueryM->DeleteRows(QueryStartRow, remove, 0);
        QueryTailRow = QueryDrawnTailRow;
        // Freezes the rows above the data: with QueryStartRow 5 these are rows 1 to 4.
        if (QueryStartRow > 0)
            CellQueryM->FreezeTopRows(1, QueryStartRow - 1, 0);
    } else if (isList) {
        // A changed report starts from a freshly drawn sheet.
        if (pgSetQuery->currentWidget() == tsSimple)
            LoadChosenReport();
        else
            LoadReportForQuery(QueryReportId);
    }
    FReportChanged = false;
    FRowsShown = 0;
    QueryTailRow = QueryDrawnTailRow;
    FillHeadTailTexts(*CellQueryM, 0, isList, unit, rootChildren);
    FQueryColumns = ReadQueryColumns(*CellQueryM, 0);

    if (isList) {
        QString duty, sequence;
        // There is no early exit: if several columns refer to StandardDuty the last one counts,
        // whereas for field type 5 the first one is kept.
        for (const TQuerySheetColumn &c : FQueryColumns) {
            if (c.IsQuate && c.QuateTable.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0)
                duty = c.FName;
            if (c.FieldType == 5 && sequence.isEmpty())
                sequence = c.FName;
        }
        TSqlText s;
        TAdoQuery rows(QueryBudgetType);
        // For these tables the rows are selected by the node's value 3 instead of a single unit
        // id, so on the simple page a node with children can be queried too.
        const bool outputAttach = BudgetKind == 1 && QueryAdaptScope != QLatin1String("0")
                                  && (QueryTableName.startsWith(QLatin1String("fujiantwo"), Qt::CaseInsensitive)
                                      || QueryTableName.startsWith(QLatin1String("fujianthree"), Qt::CaseInsensitive));
        bool built = false;
        if (outputAttach) {
            QList<TOutputColumn> cols;
            for (const TQuerySheetColumn &c : FQueryColumns)
                if (!c.FName.isEmpty())
                    cols.append({c.FName, c.IsCanculate});
            built = OutputAttachRowsSql(QueryTableName, nodeValue(node, 3), cols, s);
        } else {
            built = ListRowsSimpleSql(QueryTableName, FQueryUnitId.toInt(), duty, sequence, s);
        }
        if (!built || !AppSvr->OpenQuery(s.sql, rows, s.params))
            return fail();
        const bool total = QueryTotalType == QLatin1String("1");
        const int records = FillListRows(*CellQueryM, 0, FQueryColumns, rows, !duty.isEmpty(), total);
        FRowsShown = records;
        FQueryFirstRow = QueryStartRow;
        // With QueryStartRow 5 and 3 records the last row is 7. Without records it equals the
        // first row, so the range passed to the total row does not run backwards.
        FQueryLastRow = records > 0 ? QueryStartRow + records - 1 : QueryStartRow;
        if (total)
            AddListTotalRow(*CellQueryM, 0, FQueryColumns, records, FQueryFirstRow, FQueryLastRow);
        ShowQueryStatus(true, records);
        m_hasResult = true;
        return true;
    }

    // QueryTailRow is the first row after the data: start 5 and tail 30 mean 25 rows, 5 to 29,
    // which agrees with FQueryLastRow below.
    FRowsShown = QueryTailRow - QueryStartRow;
    TSimpleQueryArgs args;
    args.UnitId = FQueryUnitId.toInt();
    args.Provinces = cbProvince->isVisible() && pgSetQuery->currentWidget() == tsSimple ? cbProvince->checkedItems() : QStringList();
    const bool simplePage = pgSetQuery->currentWidget() == tsSimple;
    // For the root, the codes of its direct children stand in for one prefix; each is cut from its
    // caption, "101 ABC" giving "101".
    if (root && simplePage) {
        for (const QString &t : rootChildren)
            args.RootChildCodes << t.section(QLatin1Char(' '), 0, 0);
    } else {
        args.Prefix = nodeValue(node, 3);
        const QString boxCode = edtUnit->text().section(QLatin1Char(' '), 0, 0);
        // The longer code is the narrower choice. With a node prefix "1" and "101" in the unit
        // box, "101" is used; with the prefix "10102" the node's own stays.
        if (simplePage && node && node->childCount() > 0 && boxCode.size() > args.Prefix.size())
            args.Prefix = boxCode;
    }
    args.OwnRows = FUnitIsLeaf && !root && cbReport->currentIndex() == 0 && simplePage;
    // Declared outside the branch because args keeps a pointer to it, which must stay valid until
    // FixedRowsSimpleSql has built the statement.
    TMatchingUnits units;
    if (withConditions) {
        if (!GetMatchingUnitCodes(QueryReportId, QueryRepType, QueryTableName, units))
            return fail();
        args.Units = &units;
    }
    TSqlText s;
    TAdoQuery rows(QueryBudgetType);
    if (!FixedRowsSimpleSql(QueryReportId, QueryTableName, args, s) || !AppSvr->OpenQuery(s.sql, rows, s.params))
        return fail();
    const bool allMet = simplePage && QueryBudgetType == 1 && root;
    WriteFixedRows(*CellQueryM, 0, FQueryColumns, rows, FUnitIsLeaf && !root, unit, allMet);
    FQueryFirstRow = QueryStartRow;
    FQueryLastRow = QueryTailRow - 1;
    ShowQueryStatus(true, rows.RecordCount());
    m_hasResult = true;
    return true;
}

// Runs the stored query FSelConId into a grid made from its result columns. The caller clears the
// sheet before and calls FinishResultGrid after success.
bool TFrmQueryM::RunStoredQuery()
{
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    TAdoQuery rows(QueryBudgetType);
    if (!StoredResultSql(FSelConId, s, groupTop, groupField) || !AppSvr->OpenQuery(s.sql, rows, s.params)) {
        ShowError(QStringLiteral("查询失败！"));
        return false;
    }
    PrepareResultGrid(*CellQueryM, 0, rows.Result());
    const int shown = FillResultGrid(*CellQueryM, 0, rows.Result(), groupTop);
    ShowQueryStatus(true, shown);
    m_hasResult = true;
    return true;
}

// Runs a definition straight from the guide, without a stored record. With chosen columns the
// result grid is filled and finished at once. Otherwise just the form and the tree of matching
// units are prepared: the figures follow when the user picks a unit and starts the query, and
// until then m_hasResult stays false. QueryReportId must already be set for that path.
bool TFrmQueryM::RunGuideQuery(const TGuideDefinition &def)
{
    SetDataConnection(QueryBudgetType);
    ClearSheet();
    if (!def.ChooseColumns) {
        LoadReportForQuery(QueryReportId);
        tvQryUnit->setVisible(true);
        ClearTreeData(tvQryUnit);
        tvQryUnit->clear();
        if (!CollectGridConditions(def)) {
            ShowError(QStringLiteral("查询失败！"));
            return false;
        }
        const bool ok = BuildConditionUnitTree(QueryReportId, QueryRepType, QueryUnitType, tvQryUnit, QueryTableName,
                                               FConditionSql);
        tvQryUnit->expandAll();
        SetCurrentFunctionText(windowTitle());
        return ok;
    }
    tvQryUnit->setVisible(false);
    TSqlText s;
    int groupTop = 0;
    QString groupField;
    TAdoQuery rows(QueryBudgetType);
    if (!GuideResultSql(def, s, groupTop, groupField) || !AppSvr->OpenQuery(s.sql, rows, s.params)) {
        ShowError(QStringLiteral("查询失败！"));
        return false;
    }
    PrepareResultGrid(*CellQueryM, 0, rows.Result());
    const int shown = FillResultGrid(*CellQueryM, 0, rows.Result(), groupTop);
    FinishResultGrid(*CellQueryM, 0);
    ShowQueryStatus(true, shown);
    m_hasResult = true;
    return true;
}

// Undoes the white set for export, preview and print. A drawn report form gets its read-only
// colour back, while a result grid, recognised by the hidden tree on the advanced page, stays
// white.
void TFrmQueryM::restoreColour()
{
    const bool drawn = pgSetQuery->currentWidget() == tsSimple || !tvQryUnit->isHidden();
    CellQueryM->setRdonlyCellColor(drawn ? QueryReadOnlyColour : QColor(Qt::white));
}

void TFrmQueryM::tBtnExpExlClick()
{
    const bool simplePage = pgSetQuery->currentWidget() == tsSimple;
    QTreeWidgetItem *node = tvQryUnit->currentItem();
    const bool treeShown = !tvQryUnit->isHidden();
    if (simplePage && (cbReport->currentIndex() < 0 || (edtUnit->text().isEmpty() && !treeShown))) {
        ShowInfo(QStringLiteral("请预算单位和选择报表！"));
        return;
    }
    if (treeShown && nodeCount(tvQryUnit) < 2) {
        ShowInfo(QStringLiteral("无导出的数据！"));
        return;
    }
    if (treeShown && node && !node->parent()) {
        ShowInfo(QStringLiteral("请选择要导出的单位！"));
        return;
    }
    if (CellQueryM->GetRowCount(0) < 2) {
        ShowInfo(QStringLiteral("无数据导出！"));
        return;
    }
    // A tab switch, a new report or query clears the figures: a bare sheet is not a result.
    if (!m_hasResult) {
        ShowInfo(QStringLiteral("无导出的数据！"));
        return;
    }
    const QString nodeText = node ? node->text(0) : QString();
    const QString proposed = simplePage ? nodeText + QLatin1Char('_') + cbReport->currentText()
                                        : nodeText + QLatin1Char('_') + cbSelCon->currentText() + QLatin1Char('_') + edtReport->text();
    QString file = varnolt::ui::dialogs().saveFileName(tBtnExpExl->text(), proposed + QStringLiteral(".xlsx"), ExcelFilter);
    if (file.isEmpty())
        return;
    // The suffix is added before the existence test, so the question about overwriting concerns
    // the file that will really be written.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");
    // Read-only cells are made white so that their screen colour does not go into the file. From
    // here on each way out, the refusal to overwrite included, has to call restoreColour.
    CellQueryM->setRdonlyCellColor(Qt::white);
    if (QFileInfo::exists(file) && !AskYesNo(QStringLiteral("该文件已经存在是否覆盖？"), QStringLiteral("提示"))) {
        restoreColour();
        return;
    }
    setEnabled(false);
    int result = 0;
    {
        ShowProgressScope progress(QStringLiteral("正在导出数据......"));
        result = CellQueryM->ExportWorkbookToExcel(file);
    }
    restoreColour();
    if (result > 0)
        ShowInfo(QStringLiteral("Excel导出成功！"));
    else
        ShowError(QStringLiteral("Excel导出失败！"));
    setEnabled(true);
}

void TFrmQueryM::tBtnPreviewClick()
{
    // The colour is switched for the output alone and put back afterwards, as in tbPrintClick.
    CellQueryM->setRdonlyCellColor(Qt::white);
    CellQueryM->PrintPreview(0, 0);
    restoreColour();
}

void TFrmQueryM::tbPrintClick()
{
    CellQueryM->setRdonlyCellColor(Qt::white);
    CellQueryM->Print(1, 0);
    restoreColour();
}

void TFrmQueryM::tBtnCloseClick()
{
    // The node data is cleared while the tree and its items still exist; the base class's closing
    // comes after it.
    ClearTreeData(tvQryUnit);
    TFrmParentshow::tBtnCloseClick();
}
