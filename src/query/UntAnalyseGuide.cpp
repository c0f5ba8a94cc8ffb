/*
 * Collects the definition of a summary analysis in three wizard steps and hands it to SaveAnalyse:
 * name and axes, then one value row per year or budget kind, then one condition grid per value
 * row. Next validates the step, builds the following page and, for a stored analysis, fills in
 * what was saved, so the calls must keep that order. Grid row, Rows entry, tab, Grids entry and
 * ConditionRowList entry share one index. While m_loading is set the change handlers stay quiet,
 * so code can write to widgets. Lookups in a year's own database go through AppSvr->ADOConn_tmp,
 * which is opened for the lookup and closed again afterwards.
 */
#include "query/UntAnalyseGuide.h"

#include "base/UntSelUnit.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/grid/Datatbl.h"
#include "platform/os/Clock.h"
#include "platform/ui/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using varnolt::grid::CellType;
using varnolt::grid::TDatatbl;

namespace {

const QString Caption = QStringLiteral("汇总分析向导");
const QString AskCaption = QStringLiteral("提示");
const QString InfoCaption = QStringLiteral("提示信息");
// These captions double as keys: combo texts, grid cells and the stored axis texts are compared
// with them, so a changed wording no longer matches what is selected or stored.
const QString YearCaption = QStringLiteral("年度");
const QString KindCaption = QStringLiteral("预算/决算");
const QString UnitCodeCaption = QStringLiteral("单位编码");
const QString UnitTypeCaption = QStringLiteral("单位性质");
const QString AtBJCaption = QStringLiteral("是否在京");
const QString UnitCaption = QStringLiteral("预算单位");
// Column numbers of the value grid. From vcYear to vcRow they also index TColValue Text and Key,
// where Key[0] holds the year's Id, or "0" when there is no database, and Key[1] the data type 1
// or 2. Reordering the columns therefore changes the meaning of the keys.
enum ValueCol { vcYear = 0, vcKind = 1, vcReport = 2, vcColumn = 3, vcRow = 4, vcDefault = 5 };
// Column numbers of a condition grid; the heads and widths in CreateConditionGrid follow the same
// order.
enum CondCol { ccTick = 0, ccColumn = 1, ccRow = 2, ccRelation = 3, ccValue = 4, ccConnective = 5 };

// Takes the leading number off a picker text: "3 Income" gives "3". Leading and repeated blanks
// are skipped, and an empty text gives an empty result.
QString firstItem(const QString &text) { return text.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty); }
// Cuts the level off a unit axis text, so that "预算单位-X" compares equal to UnitCaption. A text with
// no hyphen comes back whole.
QString axisHead(const QString &text) { return text.section(QLatin1Char('-'), 0, 0); }
// True for the condition columns that describe the unit itself. They have no report row, which is
// why the check and the grid handlers treat them apart from report columns.
bool isUnitAttribute(const QString &column)
{
    const QString c = column.trimmed();
    return c == UnitCodeCaption || c == UnitTypeCaption || c == AtBJCaption;
}

// Id of the year in Years, or 0 when the year is not listed or the query fails. CheckStepOne reads
// 0 as a year with no data.
int yearIdOf(int year)
{
    varnolt::db::ResultSet r;
    if (!AppSvr->ADOConn.query(QStringLiteral("select Id from Years where CurYear=?"), r, {year}) || r.isEmpty())
        return 0;
    return r.value(0, 0).toInt();
}

// Looks the year up by its number, not by its Years Id. A failed query counts as no database, so
// the caller then blocks the row instead of going on.
bool hasYearDatabase(int year, int dataType)
{
    varnolt::db::ResultSet r;
    return AppSvr->ADOConn.query(QStringLiteral("select 1 from OperationDatabase where CurYear=? and DataType=?"), r,
                                 {year, dataType})
           && !r.isEmpty();
}

// Data types count from 1 and the names from 0: type 1 is the first name, type 2 the second. Any
// other type gives an empty text.
QString kindText(int dataType) { return BudgetKindNames.value(dataType - 1); }
// Whatever is not the first kind name becomes type 2, an empty text included, so callers test for
// an empty kind first.
int dataTypeOf(const QString &kind) { return kind.trimmed() == BudgetKindNames.at(0) ? 1 : 2; }

} // namespace

// Builds the drop-down list of a condition grid column as captions parted by tabs, the form
// SetColumnListText is given. Kind 1 lists the comparisons, any other value the connectives.
QString GetRelationListText(int kind)
{
    QStringList items;
    if (kind == 1)
        for (const auto &op : CompareOps)
            items << op.caption;
    else
        for (const auto &op : LogicOps)
            items << op.caption;
    return items.join(QLatin1Char('\t'));
}

// Checks the rows from top to bottom and returns the message for the first one that breaks a rule,
// or an empty string when the page passes. The row numbers in the messages count from 1. It reads
// nothing but its arguments, so the caller must end a running cell edit before collecting the
// rows.
QString CheckConditionPage(const QString &caption, const QList<TAnalyseCondition> &rows)
{
    // The permitted operators are picked by position, so the order of CompareOps matters: a unit
    // code takes entries 0, 1 and 6, unit type and location take 0 and 1. Entry 6 is also the one
    // exempt from the number test below.
    const QStringList codeOps{CompareOps[0].caption, CompareOps[1].caption, CompareOps[6].caption};
    const QStringList equalOps{CompareOps[0].caption, CompareOps[1].caption};
    const auto prefix = [&caption](int n) { return QLatin1Char('[') + caption + QStringLiteral("]第") + QString::number(n); };
    const auto filled = [](const QString &s) { return !s.trimmed().isEmpty(); };
    // Row number at which a unit type or location condition was first seen, so the message about a
    // repeat can name both rows.
    QMap<QString, int> once;
    for (int i = 0; i < rows.size(); ++i) {
        const TAnalyseCondition &r = rows.at(i);
        const int n = i + 1;
        const QString column = r.Column.trimmed();
        const QString relation = r.Relation.trimmed();
        const bool allEmpty = !filled(r.Column) && !filled(r.Row) && !filled(r.Relation) && !filled(r.Value)
                              && !filled(r.Connective);
        // A page with a single blank row is how a grid without conditions looks, so it passes.
        // With more rows a blank one would leave a gap in the chain of conditions and is refused.
        if (allEmpty) {
            if (rows.size() > 1)
                return prefix(n) + QStringLiteral("行为空行，请调整！");
            continue;
        }
        const QString gap = prefix(n) + QStringLiteral("行查询条件存在空值，请调整！");
        // A unit attribute needs just a relation and a value. A report column also needs the
        // report row that, together with the column, names the cell to compare.
        const bool attribute = isUnitAttribute(column);
        if (!attribute) {
            // Fully blank rows were dealt with above, so a row that reaches this point without a
            // relation has something else filled in and is reported as incomplete.
            const bool ok = filled(r.Relation) ? filled(r.Column) && filled(r.Row) && filled(r.Value)
                                               : !filled(r.Column) && !filled(r.Row) && !filled(r.Value)
                                                     && !filled(r.Connective);
            if (!ok)
                return gap;
        } else if (!filled(r.Relation) || !filled(r.Value)) {
            return gap;
        }
        // Two conditions with nothing between them are no condition text: every row but the last
        // names its connective.
        if (i < rows.size() - 1 && filled(r.Relation) && !filled(r.Connective))
            return gap;
        // Report cells are compared as numbers: "12.5" passes and "12a" is refused. The operator
        // at position 6 takes the text as it stands.
        if (!attribute && filled(r.Relation) && relation != CompareOps[6].caption) {
            bool number = false;
            r.Value.trimmed().toDouble(&number);
            if (!number)
                return prefix(n) + QStringLiteral("行[值]输入错误！");
        }
        if (column == UnitCodeCaption) {
            if (!codeOps.contains(relation))
                return prefix(n) + QStringLiteral("行不支持选择的[关系]符！");
            // Unit codes run to 21 digits and more: a digit string, not a number that overflows.
            const QString v = r.Value.trimmed();
            // Compares with the characters 0 to 9 because QChar::isDigit would also accept digits
            // of other scripts.
            bool digits = !v.isEmpty();
            for (const QChar c : v)
                digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digits)
                return prefix(n) + QStringLiteral("行[值]输入错误！");
        }
        // Unit type and location may appear once per page. If rows 1 and 3 both name the unit
        // type, row 3 is refused with a message that points back to row 1.
        if (column == UnitTypeCaption || column == AtBJCaption) {
            if (!equalOps.contains(relation))
                return prefix(n) + QStringLiteral("行不支持选择的[关系]符！");
            if (once.contains(column))
                return prefix(n) + QStringLiteral("行与第") + QString::number(once.value(column))
                       + QStringLiteral("行查询条件设置错误！[") + column + QStringLiteral("]只允许设置一次！");
            once.insert(column, n);
        }
    }
    return QString();
}

// Runs the guide modally and copies the outcome out of the dialog before it goes out of scope. The
// result is emptied first, so a cancelled run leaves nothing from an earlier call behind.
bool ShowAnalyseGuide(int preselect, TAnalyseGuideResult &result)
{
    TFrmAnalyseGuide guide;
    guide.Preselect = preselect;
    const int code = varnolt::ui::dialogs().execModal(&guide);
    result = {};
    if (code != QDialog::Accepted)
        return false;
    result.Name = guide.cbAnalyseName->currentText().trimmed();
    result.Id = guide.State.SavedAnalyseId;
    result.IsTempAnalyse = guide.State.IsTempAnalyse;
    return true;
}

void InstallAnalyseGuide() { SetAnalyseGuideRunner(ShowAnalyseGuide); }

// ---------------------------------------------------------------- the form

TFrmAnalyseGuide::TFrmAnalyseGuide(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAnalyseGuide"));
    setWindowTitle(Caption);
    State.IsTempAnalyse = false;
    buildUi();
}

TFrmAnalyseGuide::~TFrmAnalyseGuide() = default;

// The order of construction counts. CreateConditionGrid takes its page from pgSetQuery and
// connects to cbValue, so both must exist before the first grid. The signals of the form's own
// widgets are connected last, when the handlers can rely on every widget they touch.
void TFrmAnalyseGuide::buildUi()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("宋体"), 9));
    setFixedSize(590, 396);
    setContextMenuPolicy(Qt::PreventContextMenu);
    auto *main = new QVBoxLayout(this);
    nbGuider = new QStackedWidget(this);
    nbGuider->setObjectName(QStringLiteral("nbGuider"));
    main->addWidget(nbGuider, 1);

    // step 1
    auto *p1 = new QWidget;
    p1->setObjectName(QStringLiteral("pnFirst"));
    auto *g1 = new QGridLayout(p1);
    g1->addWidget(new QLabel(QStringLiteral("名称："), p1), 0, 0);
    cbAnalyseName = new QComboBox(p1);
    cbAnalyseName->setObjectName(QStringLiteral("cbAnalyseName"));
    cbAnalyseName->setEditable(true);
    cbAnalyseName->setInsertPolicy(QComboBox::NoInsert);
    // The edit takes up to 200 characters; the limit of 100 for a name is applied in CheckStepOne,
    // where the user gets a message.
    cbAnalyseName->lineEdit()->setMaxLength(200);
    g1->addWidget(cbAnalyseName, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("描述："), p1), 1, 0);
    edtDescribe = new QLineEdit(p1);
    edtDescribe->setObjectName(QStringLiteral("edtDescribe"));
    edtDescribe->setMaxLength(200);
    g1->addWidget(edtDescribe, 1, 1);
    auto *axes = new QGroupBox(QStringLiteral("分组设置"), p1);
    auto *ga = new QGridLayout(axes);
    // Start years begin at 1900 and end years at 0. The upper bound of 9999 holds until
    // InitYearSpin narrows it to the years in the database.
    const auto spin = [axes](QSpinBox *&s, const char *name, int minimum) {
        s = new QSpinBox(axes);
        s->setObjectName(QLatin1String(name));
        s->setRange(minimum, 9999);
        s->setFixedWidth(70);
    };
    ga->addWidget(new QLabel(QStringLiteral("分类(X)轴："), axes), 0, 0);
    cbAxisX = new QComboBox(axes);
    cbAxisX->setObjectName(QStringLiteral("cbAxisX"));
    cbAxisX->setMinimumWidth(150);
    ga->addWidget(cbAxisX, 0, 1);
    lblXFrom = new QLabel(QStringLiteral("从"), axes);
    ga->addWidget(lblXFrom, 0, 2);
    spin(seXStartYear, "seXStartYear", 1900);
    ga->addWidget(seXStartYear, 0, 3);
    lblXTo = new QLabel(QStringLiteral("到"), axes);
    ga->addWidget(lblXTo, 0, 4);
    spin(seXEndYear, "seXEndYear", 0);
    ga->addWidget(seXEndYear, 0, 5);
    ga->addWidget(new QLabel(QStringLiteral("系列："), axes), 1, 0);
    cbSeries = new QComboBox(axes);
    cbSeries->setObjectName(QStringLiteral("cbSeries"));
    ga->addWidget(cbSeries, 1, 1);
    lblFrom = new QLabel(QStringLiteral("从"), axes);
    ga->addWidget(lblFrom, 1, 2);
    spin(seStartYear, "seStartYear", 1900);
    ga->addWidget(seStartYear, 1, 3);
    lblTo = new QLabel(QStringLiteral("到"), axes);
    ga->addWidget(lblTo, 1, 4);
    spin(seEndYear, "seEndYear", 0);
    ga->addWidget(seEndYear, 1, 5);
    ga->setColumnStretch(6, 1);
    g1->addWidget(axes, 2, 0, 1, 2);
    g1->setRowStretch(3, 1);
    nbGuider->addWidget(p1);

    // step 2
    auto *p2 = new QWidget;
    p2->setObjectName(QStringLiteral("pnSecond"));
    auto *v2 = new QVBoxLayout(p2);
    auto *gy = new QGroupBox(QStringLiteral("数值(Y)轴设置"), p2);
    auto *vy = new QVBoxLayout(gy);
    dtbSetY = new TDatatbl(gy);
    dtbSetY->setObjectName(QStringLiteral("dtbSetY"));
    vy->addWidget(dtbSetY);
    v2->addWidget(gy);
    dtbSetY->SetColumnCount(6);
    const QStringList yHeads{QStringLiteral("年度"), QStringLiteral("预算/决算"), QStringLiteral("报表"),
                             QStringLiteral("分析列"), QStringLiteral("对应行"), QStringLiteral("默认值")};
    const int yWidths[] = {45, 65, 140, 100, 85, 50};
    // Only the default value can be typed. The other columns are read-only and get their text from
    // cbList, which keeps the shown text and the key in Rows together.
    for (int c = 0; c < 6; ++c) {
        dtbSetY->SetColumnCaption(c, yHeads.at(c));
        dtbSetY->SetColumnWidth(c, yWidths[c]);
        if (c != vcDefault)
            dtbSetY->SetColumnReadOnly(c, true);
    }
    // One combo serves the whole value grid: a click fills it and lays it over the cell, and
    // m_pickRow and m_pickColumn remember which cell that was.
    cbList = new QComboBox(dtbSetY);
    cbList->setObjectName(QStringLiteral("cbList"));
    cbList->hide();
    nbGuider->addWidget(p2);

    // step 3
    auto *p3 = new QWidget;
    p3->setObjectName(QStringLiteral("pnThird"));
    auto *v3 = new QVBoxLayout(p3);
    gbTopn = new QGroupBox(QStringLiteral("设置"), p3);
    gbTopn->setObjectName(QStringLiteral("gbTopn"));
    auto *ht = new QHBoxLayout(gbTopn);
    ht->addWidget(new QLabel(QStringLiteral("以"), gbTopn));
    cbOrderValue = new QComboBox(gbTopn);
    cbOrderValue->setObjectName(QStringLiteral("cbOrderValue"));
    ht->addWidget(cbOrderValue);
    rbAsc = new QRadioButton(QStringLiteral("升序"), gbTopn);
    rbDesc = new QRadioButton(QStringLiteral("降序"), gbTopn);
    rbDesc->setChecked(true);
    ht->addWidget(rbAsc);
    ht->addWidget(rbDesc);
    ht->addWidget(new QLabel(QStringLiteral("排序"), gbTopn));
    chbIs = new QCheckBox(QStringLiteral("筛选前"), gbTopn);
    chbIs->setObjectName(QStringLiteral("chbIs"));
    ht->addWidget(chbIs);
    seDataCount = new QSpinBox(gbTopn);
    seDataCount->setObjectName(QStringLiteral("seDataCount"));
    seDataCount->setRange(0, 20);
    seDataCount->setValue(20);
    // The count is open for input only while chbIs is ticked; chbIsClick and reloadStoredRows keep
    // the two in step.
    seDataCount->setEnabled(false);
    ht->addWidget(seDataCount);
    ht->addWidget(new QLabel(QStringLiteral("条数据"), gbTopn));
    ht->addStretch(1);
    v3->addWidget(gbTopn);
    gbQuery = new QGroupBox(QStringLiteral("查询条件设置"), p3);
    gbQuery->setObjectName(QStringLiteral("gbQuery"));
    auto *vq = new QVBoxLayout(gbQuery);
    pgSetQuery = new QTabWidget(gbQuery);
    pgSetQuery->setObjectName(QStringLiteral("pgSetQuery"));
    vq->addWidget(pgSetQuery);
    v3->addWidget(gbQuery, 1);
    pmDeleCurRow = new QMenu(this);
    pmDeleCurRow->addAction(QStringLiteral("删除当前行(&D)"), this, &TFrmAnalyseGuide::N1Click)->setObjectName(QStringLiteral("N1"));
    // Shared by the condition grids and created as a child of the dialog: the pages after the
    // first are deleted on rebuilding, and their child widgets go with them.
    cbValue = new QComboBox(this);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();
    auto *tab0 = new QWidget;
    tab0->setObjectName(QStringLiteral("tsQuery0"));
    pgSetQuery->addTab(tab0, QString());
    dtbQuery0 = CreateConditionGrid(0);
    dtbQuery0->setObjectName(QStringLiteral("dtbQuery0"));
    // Both lists start with the entry of the first tab, which lives as long as the form. Later
    // tabs append to both, so one tab number fits either list.
    Grids = {dtbQuery0};
    ConditionRowList = {QString()};
    nbGuider->addWidget(p3);

    // buttons
    auto *buttons = new QHBoxLayout;
    // With autoDefault on, Return in an edit or spin box would press a button of the dialog. It is
    // turned off for each button so that a step changes on a click.
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(btnClear, "btnClear", QStringLiteral("清空条件"));
    button(btnSave, "btnSave", QStringLiteral("保存"));
    buttons->addStretch(1);
    button(btnCancel, "btnCancel", QStringLiteral("取消"));
    button(btnPrior, "btnPrior", QStringLiteral("上一步"));
    button(btnDelete, "btnDelete", QStringLiteral("删除"));
    button(btnNext, "btnNext", QStringLiteral("下一步"));
    button(btnFinish, "btnFinish", QStringLiteral("完成"));
    main->addLayout(buttons);

    // These signals also fire when code changes a combo, so the handlers test m_loading. Code that
    // needs a handler's effect while muted calls it directly afterwards.
    connect(cbAnalyseName, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            cbAnalyseNameChange();
    });
    connect(cbAxisX, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbAxisXChange();
    });
    connect(cbSeries, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbSeriesChange();
    });
    // The filter limits the keys these spin boxes accept; see eventFilter.
    for (QSpinBox *s : {seXStartYear, seXEndYear, seStartYear, seEndYear, seDataCount})
        s->installEventFilter(this);
    connect(btnNext, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnNextClick);
    connect(btnPrior, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnPriorClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnCancelClick);
    // Passes the button along because btnSaveClick decides by it whether the save is quiet.
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(btnSave); });
    connect(btnDelete, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnDeleteClick);
    connect(btnFinish, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnFinishClick);
    connect(btnClear, &QPushButton::clicked, this, &TFrmAnalyseGuide::btnClearClick);
    connect(chbIs, &QCheckBox::clicked, this, &TFrmAnalyseGuide::chbIsClick);
    connect(dtbSetY, &TDatatbl::OnLfClick, this, &TFrmAnalyseGuide::dtbSetYLfClick);
    connect(dtbSetY, &TDatatbl::OnChange, this, &TFrmAnalyseGuide::dtbSetYChange);
    // The combo floats over a cell and does not move with the grid. After a scroll or a column
    // resize it would cover the wrong cell, so it is hidden.
    connect(dtbSetY, &TDatatbl::OnVScroll, cbList, &QWidget::hide);
    connect(dtbSetY, &TDatatbl::OnHScroll, cbList, &QWidget::hide);
    connect(dtbSetY, &TDatatbl::OnColSize, cbList, &QWidget::hide);
    // QComboBox emits activated on a choice by the user and not on setCurrentIndex, so
    // preselecting the current text does not count as a pick. The same holds for cbValue below.
    connect(cbList, &QComboBox::activated, this, &TFrmAnalyseGuide::cbListChange);
    // The combo is hidden even while loading, as it belongs to a cell of the tab just left.
    connect(pgSetQuery, &QTabWidget::currentChanged, this, [this](int tab) {
        cbValue->hide();
        if (!m_loading)
            pgSetQueryChange(tab);
    });
    connect(cbValue, &QComboBox::activated, this, &TFrmAnalyseGuide::cbValueChange);
}

// Makes the grid on an existing tab page and wires it up. The column and row lists are left empty
// here because they depend on the report; pgSetQueryChange fills them once the value row is known.
TDatatbl *TFrmAnalyseGuide::CreateConditionGrid(int tab)
{
    QWidget *page = pgSetQuery->widget(tab);
    auto *grid = new TDatatbl(page);
    auto *layout = page->layout() ? page->layout() : new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    grid->setProperty("tag", tab);
    grid->SetColumnCount(6);
    const QStringList heads{QString(), QStringLiteral("条件列"), QStringLiteral("对应行"), QStringLiteral("关系"),
                            QStringLiteral("值"), QStringLiteral("连接条件")};
    const int widths[] = {18, 140, 100, 60, 110, 60};
    for (int c = 0; c < 6; ++c) {
        grid->SetColumnCaption(c, heads.at(c));
        grid->SetColumnWidth(c, widths[c]);
        // The value column is plain text because its input depends on the row: typed for a report
        // column or unit code, chosen from cbValue for unit type and location.
        grid->SetColumnCellType(c, c == ccTick ? CellType::CheckBox : c == ccValue ? CellType::Text : CellType::DropDownList);
    }
    grid->SetColumnListText(ccRelation, GetRelationListText(1));
    grid->SetColumnListText(ccConnective, GetRelationListText(2));
    // A grid starts with one blank row, which CheckConditionPage accepts as no conditions.
    grid->SetRowCount(1);
    // Later grids copy the row height of the first. While the first one is being made there is
    // nothing to copy from yet.
    if (dtbQuery0)
        grid->SetRowHeight(0, dtbQuery0->RowHeight(0));
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is shared and does not know which grid opened it; N1Click works on the grid of the
    // current tab.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [this, grid](const QPoint &pos) { pmDeleCurRow->popup(grid->viewport()->mapToGlobal(pos)); });
    // The three handlers serve every grid and find theirs through sender().
    connect(grid, &TDatatbl::OnChange, this, &TFrmAnalyseGuide::ConditionGridChange);
    connect(grid, &TDatatbl::OnLfClick, this, &TFrmAnalyseGuide::ConditionGridLfClick);
    connect(grid, &TDatatbl::OnLfDblClick, this, &TFrmAnalyseGuide::ConditionGridLfDblClick);
    connect(grid, &TDatatbl::OnVScroll, cbValue, &QWidget::hide);
    connect(grid, &TDatatbl::OnHScroll, cbValue, &QWidget::hide);
    grid->show();
    grid->raise();
    return grid;
}

// FormShow loads the list and resets the steps, so it runs on the first show only. A later show
// event would otherwise throw away what the user has entered.
void TFrmAnalyseGuide::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!property("shown").toBool()) {
        setProperty("shown", true);
        FormShow();
    }
}

// The floating combo would be left at its old place after a resize. The test covers a resize that
// arrives before buildUi has created it.
void TFrmAnalyseGuide::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (cbValue)
        cbValue->hide();
}

// Lets digits, Backspace, Return, Enter and Escape through to a spin box and swallows other key
// presses by returning true. A minus sign, the arrow keys and Ctrl+V thus have no effect in these
// boxes.
bool TFrmAnalyseGuide::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QSpinBox *>(watched)) {
        const auto *k = static_cast<QKeyEvent *>(event);
        const int key = k->key();
        const bool pass = (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backspace || key == Qt::Key_Return
                          || key == Qt::Key_Enter || key == Qt::Key_Escape;
        if (!pass)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the name list while muted and then calls cbAnalyseNameChange once for the final text,
// rather than once per change of the combo. A Preselect outside the list means no selection and an
// empty name.
void TFrmAnalyseGuide::FormShow()
{
    setStep(1);
    LoadUnitTypeNames();
    m_loading = true;
    FillAnalyseList(cbAnalyseName);
    cbAnalyseName->setCurrentIndex(Preselect >= 0 && Preselect < cbAnalyseName->count() ? Preselect : -1);
    if (cbAnalyseName->currentIndex() < 0)
        cbAnalyseName->setEditText(QString());
    m_loading = false;
    cbAnalyseNameChange();
    ShowYearRanges();
    cbAnalyseName->setFocus();
}

// Steps count from 1 and the stacked pages from 0. The page update comes last because it reads
// m_step.
void TFrmAnalyseGuide::setStep(int step)
{
    m_step = step;
    nbGuider->setCurrentIndex(step - 1);
    UpdateWizardPage();
}

// Sorting and cutting off bars is offered for a unit axis with a single value row. FillAxisChoices
// pairs a unit axis only with unit type or location, and BuildValueRows makes one row for that.
bool TFrmAnalyseGuide::TopPanelShown() const
{
    return Rows.size() == 1 && Rows.first().Value.hasDatabase() && axisHead(cbAxisX->currentText()) == UnitCaption;
}

// Offers the items of the series dimension, unit types or locations, as the value to sort by. The
// first item is selected anew each time step 3 opens with the panel shown.
void TFrmAnalyseGuide::refillOrderValues()
{
    cbOrderValue->clear();
    cbOrderValue->addItems(cbSeries->currentText() == UnitTypeCaption ? UnitTypeNames : LocationNames);
    cbOrderValue->setCurrentIndex(cbOrderValue->count() > 0 ? 0 : -1);
}

void TFrmAnalyseGuide::UpdateWizardPage()
{
    // Takes the buttons to show and hides the rest, so a new button has to be added to the loop
    // list and to the steps that use it.
    const auto show = [this](std::initializer_list<QPushButton *> on) {
        for (QPushButton *b : {btnClear, btnSave, btnCancel, btnPrior, btnDelete, btnNext, btnFinish})
            b->setVisible(std::find(on.begin(), on.end(), b) != on.end());
    };
    if (m_step == 1) {
        setWindowTitle(QStringLiteral("数据分析 - 步骤一"));
        show({btnCancel, btnDelete, btnNext});
    } else if (m_step == 2) {
        setWindowTitle(QStringLiteral("数据分析 - 步骤二"));
        show({btnCancel, btnPrior, btnNext});
    } else {
        setWindowTitle(QStringLiteral("数据分析 - 步骤三"));
        // Decided on entering step 3 and not earlier, since the answer depends on the value rows
        // completed in step 2.
        const bool top = TopPanelShown();
        gbTopn->setVisible(top);
        if (top)
            refillOrderValues();
        gbQuery->setTitle(QStringLiteral("查询条件设置"));
        show({btnClear, btnCancel, btnPrior, btnFinish, btnSave});
    }
}

// ---------------------------------------------------------------- step 1

void TFrmAnalyseGuide::FillAxisChoices(QComboBox *box, QComboBox *other)
{
    // The text of the other box decides what this one may offer, which rules out pairs that make
    // no chart: the same dimension twice, or units together with year or budget kind.
    const QString o = other->currentText();
    QStringList items;
    const QStringList four{YearCaption, KindCaption, UnitTypeCaption, AtBJCaption};
    if (box == cbSeries) {
        // With units on the X axis the series can split them by unit type or location and by
        // nothing else.
        if (axisHead(o) == UnitCaption) {
            items = {UnitTypeCaption, AtBJCaption};
        } else {
            for (const QString &c : four)
                if (c != o && c != axisHead(o))
                    items << c;
        }
    } else {
        for (const QString &c : four)
            if (c != o)
                items << c;
        // Unit levels are offered while the series is still open or is a property of the unit.
        // With year or budget kind as series they are left out.
        if (o.isEmpty() || o == UnitTypeCaption || o == AtBJCaption) {
            // Both ends of the loop count: three code levels and five names give min(3, 4) = 3,
            // hence four items, 0 to 3. Five code levels and four names also end at index 3, so
            // LevelNames is not read past its end.
            const int levels = qMin(int(UnitCodeRule.size()), int(LevelNames.size()) - 1);
            for (int i = 0; i <= levels; ++i)
                items << UnitCaption + QLatin1Char('-') + LevelNames.at(i);
        }
    }
    // The old flag is put back instead of cleared, so a caller that is already muted stays muted.
    // The box is left without a selection; callers that want to keep one restore it themselves.
    const bool was = m_loading;
    m_loading = true;
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(-1);
    m_loading = was;
}

// Sets the spin to the earliest year and allows one year past the latest: years 2018 to 2022 give
// the value 2018 and the maximum 2023. Start and end both get the earliest year, so the range
// begins as a single year. Without stored years the current year is used.
void TFrmAnalyseGuide::InitYearSpin(QSpinBox *spin)
{
    varnolt::db::ResultSet r;
    int low = 0, high = 0;
    // min and max over an empty table still return one row, filled with NULL, so testing for an
    // empty result is not enough.
    if (AppSvr->ADOConn.query(QStringLiteral("select min(CurYear), max(CurYear) from Years"), r) && !r.isEmpty()
        && !r.value(0, 0).isNull()) {
        low = r.value(0, 0).toInt();
        high = r.value(0, 1).toInt() + 1;
    } else {
        low = high = varnolt::os::currentYear();
    }
    // A maximum below the minimum would make Qt pull the minimum down as well. It is set before
    // the value, since setValue clamps to the range in force.
    spin->setMaximum(qMax(high, spin->minimum()));
    spin->setValue(low);
}

void TFrmAnalyseGuide::ShowYearRanges()
{
    const bool x = cbAxisX->currentText() == YearCaption;
    const bool s = cbSeries->currentText() == YearCaption;
    for (QWidget *w : std::initializer_list<QWidget *>{lblXFrom, lblXTo, seXStartYear, seXEndYear})
        w->setVisible(x);
    for (QWidget *w : std::initializer_list<QWidget *>{lblFrom, lblTo, seStartYear, seEndYear})
        w->setVisible(s);
}

// Refills the series box to suit the new X axis and puts the old series back; if it is no longer
// offered, findText gives -1 and the box goes blank. Both X years return to their defaults, so
// stored years must be set after this call. It clears m_loading at the end and is therefore not to
// be called from muted code.
void TFrmAnalyseGuide::cbAxisXChange()
{
    const QString kept = cbSeries->currentText();
    ShowYearRanges();
    InitYearSpin(seXStartYear);
    InitYearSpin(seXEndYear);
    FillAxisChoices(cbSeries, cbAxisX);
    // Unmuted, restoring the series would run cbSeriesChange, which refills the X box in turn.
    m_loading = true;
    cbSeries->setCurrentIndex(cbSeries->findText(kept));
    m_loading = false;
    // Repeated because the year fields follow the series as well, and that may just have been
    // dropped.
    ShowYearRanges();
}

// Counterpart of cbAxisXChange with the roles swapped: it refills the X box, keeps its text where
// still offered and resets the years of the series.
void TFrmAnalyseGuide::cbSeriesChange()
{
    const QString kept = cbAxisX->currentText();
    ShowYearRanges();
    InitYearSpin(seStartYear);
    InitYearSpin(seEndYear);
    FillAxisChoices(cbAxisX, cbSeries);
    m_loading = true;
    cbAxisX->setCurrentIndex(cbAxisX->findText(kept));
    m_loading = false;
    ShowYearRanges();
}

// Decides by the name whether the guide defines a new analysis, GuideMode 1, or edits a stored
// one, GuideMode 2. A known name loads its header into step 1. Value rows and conditions are read
// later, when Next reaches their step.
void TFrmAnalyseGuide::cbAnalyseNameChange()
{
    const QString text = cbAnalyseName->currentText().trimmed();
    const int index = FindAnalyseItem(cbAnalyseName, text);
    if (index < 0) {
        // Typing on in a new name keeps the axes already chosen for it.
        if (State.GuideMode != 1) {
            State.GuideMode = 1;
            State.CurAnalyseId.clear();
            edtDescribe->clear();
            m_loading = true;
            cbAxisX->clear();
            cbSeries->clear();
            m_loading = false;
            // The first call sees an empty series and so offers the full X list, units included.
            // The second then fills the series for an X axis not chosen yet.
            FillAxisChoices(cbAxisX, cbSeries);
            FillAxisChoices(cbSeries, cbAxisX);
            ShowYearRanges();
        }
        btnDelete->setEnabled(false);
        State.ValueRowsTouched = false;
        return;
    }
    State.GuideMode = 2;
    State.CurAnalyseId = AnalyseIdAt(cbAnalyseName, index);
    TAnalyseHeader h;
    if (ReadAnalyseHeader(State.CurAnalyseId, h)) {
        edtDescribe->setText(h.Remark);
        m_loading = true;
        // A series left over from the analysis shown before would narrow the X list, and the
        // stored X text might then not be found.
        cbSeries->setCurrentIndex(-1);
        m_loading = false;
        FillAxisChoices(cbAxisX, cbSeries);
        m_loading = true;
        cbAxisX->setCurrentIndex(cbAxisX->findText(h.xText()));
        m_loading = false;
        // Called directly because the selection above was muted. It fills the series box for the
        // stored X axis, which must happen before the stored series can be looked up in it.
        cbAxisXChange();
        m_loading = true;
        cbSeries->setCurrentIndex(cbSeries->findText(h.seriesText()));
        m_loading = false;
        cbSeriesChange();
        // Comes after both change handlers, since these reset the spins. isVisibleTo reads the
        // state set by ShowYearRanges relative to the dialog, so it works before the dialog is on
        // screen.
        if (seXStartYear->isVisibleTo(this)) {
            seXStartYear->setValue(h.GatherMin.toInt());
            seXEndYear->setValue(h.GatherMax.toInt());
        }
        if (seStartYear->isVisibleTo(this)) {
            seStartYear->setValue(h.ReferMin.toInt());
            seEndYear->setValue(h.ReferMax.toInt());
        }
    }
    btnDelete->setEnabled(true);
    State.ValueRowsTouched = false;
}

// Tests the entries in the order of the form and stops at the first failure with its message. The
// databases are looked at last, once the texts and ranges are known to be usable.
bool TFrmAnalyseGuide::CheckStepOne()
{
    const QString name = cbAnalyseName->currentText().trimmed();
    const QString x = cbAxisX->currentText();
    const QString s = cbSeries->currentText();
    const auto refuse = [](const QString &m) {
        ShowInfo(m);
        return false;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("数据分析名称不能为空，请调整！"));
    if (name.size() > 100)
        return refuse(QStringLiteral("数据分析名称不能超过100个字，请调整！"));
    if (cbAxisX->currentIndex() < 0 || x.isEmpty())
        return refuse(QStringLiteral("分类(X)轴不能为空，请调整！"));
    if (cbSeries->currentIndex() < 0 || s.isEmpty())
        return refuse(QStringLiteral("系列不能为空，请调整！"));
    struct Range {
        bool shown;
        QSpinBox *from, *to;
    };
    const Range ranges[] = {{x == YearCaption, seXStartYear, seXEndYear}, {s == YearCaption, seStartYear, seEndYear}};
    // A spin box whose text was erased still returns a number from value(), so the text is tested
    // before the numbers are compared.
    for (const Range &r : ranges)
        if (r.shown && (r.from->cleanText().trimmed().isEmpty() || r.to->cleanText().trimmed().isEmpty()))
            return refuse(QStringLiteral("年度范围不能为空，请调整！"));
    // Equal years are allowed and mean a range of one year.
    for (const Range &r : ranges)
        if (r.shown && r.from->value() > r.to->value())
            return refuse(QStringLiteral("年度范围设置错误，请调整！"));
    // Opens both databases of the year in turn, because a chart over the budget kind needs the two
    // side by side. The temporary connection is closed on success and on failure alike.
    const auto bothOpen = [&](int year) {
        const int id = yearIdOf(year);
        for (int dataType : {1, 2})
            if (!OpenAnalyseYearDatabase(QString::number(id), dataType)) {
                AppSvr->ADOConn_tmp.close();
                return refuse(QStringLiteral("当前系统") + QString::number(year) + QStringLiteral("年") + kindText(dataType)
                              + QStringLiteral("无数据，不能进行汇总分析，请调整！"));
            }
        AppSvr->ADOConn_tmp.close();
        return true;
    };
    const bool xYear = x == YearCaption, sYear = s == YearCaption;
    if (xYear || sYear) {
        // Year can be on one axis only, as each box leaves out the choice of the other, so one
        // range is enough.
        const Range &r = xYear ? ranges[0] : ranges[1];
        const QString other = xYear ? s : x;
        // Both end years are included. The spins reach one year past the latest stored one, and a
        // year chosen there without a Years entry is refused here.
        for (int y = r.from->value(); y <= r.to->value(); ++y) {
            if (yearIdOf(y) == 0)
                return refuse(QStringLiteral("当前系统") + QString::number(y)
                              + QStringLiteral("年无数据，不能进行汇总分析，请调整！"));
            // If the other dimension is not the budget kind, the kind is picked per row in step 2
            // and CheckStepTwo tests for its database.
            if (other == KindCaption && !bothOpen(y))
                return false;
        }
    } else if (x == KindCaption || s == KindCaption) {
        if (!bothOpen(CurYear))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- step 2

void TFrmAnalyseGuide::addValueRow(int year, const QString &kind)
{
    // Appends a row that shows just year and kind; InitRowDescriptors makes the matching Rows
    // entries once the grid is complete.
    const int r = dtbSetY->RowCount();
    dtbSetY->SetRowCount(r + 1);
    setRowCell(r, vcYear, QString::number(year));
    setRowCell(r, vcKind, kind);
    // A row added without a kind lets the user pick one. The mark is a property of the grid named
    // by row number, "open0", "open1" and so on, and is overwritten when the row is added again.
    dtbSetY->setProperty(QByteArray("open") + QByteArray::number(r), kind.isEmpty());
}

// Writes a value grid cell without triggering dtbSetYChange, which would lead back into
// rowChanged, itself a caller of this method. The previous state of m_loading is restored, so
// calls may be nested.
void TFrmAnalyseGuide::setRowCell(int row, int column, const QString &text)
{
    const bool was = m_loading;
    m_loading = true;
    dtbSetY->SetCellText(row, column, text);
    m_loading = was;
}

// Years 2020 to 2022 against the budget kind give six rows: 2020 with the first kind, 2020 with
// the second, then 2021 and 2022 alike. Against unit type the same years give three rows with an
// open kind. Without a year axis the login year supplies one row, or two for the kind. Stored rows
// are put back by position, so this order has to stay stable.
void TFrmAnalyseGuide::BuildValueRows()
{
    dtbSetY->SetRowCount(0);
    const QString x = cbAxisX->currentText(), s = cbSeries->currentText();
    const bool xYear = x == YearCaption, sYear = s == YearCaption;
    const bool kind = x == KindCaption || s == KindCaption;
    if (!xYear && !sYear) {
        if (kind) {
            addValueRow(CurYear, BudgetKindNames.at(0));
            addValueRow(CurYear, BudgetKindNames.at(1));
        } else {
            addValueRow(CurYear, QString());
        }
    } else {
        const int from = xYear ? seXStartYear->value() : seStartYear->value();
        const int to = xYear ? seXEndYear->value() : seEndYear->value();
        for (int y = from; y <= to; ++y) {
            if (kind) {
                addValueRow(y, BudgetKindNames.at(0));
                addValueRow(y, BudgetKindNames.at(1));
            } else {
                addValueRow(y, QString());
            }
        }
    }
    InitRowDescriptors();
}

// Rebuilds Rows from the grid, one entry per row at the same index. Report, column and row keys
// start empty.
void TFrmAnalyseGuide::InitRowDescriptors()
{
    Rows.clear();
    for (int r = 0; r < dtbSetY->RowCount(); ++r) {
        TAnalyseValueRow v;
        const int year = dtbSetY->CellText(r, vcYear).toInt();
        v.Value.Text[0] = QString::number(year);
        const int id = yearIdOf(year);
        v.Value.Key[0] = QString::number(id);
        const QString kind = dtbSetY->CellText(r, vcKind).trimmed();
        if (!kind.isEmpty()) {
            v.Value.Text[1] = kind;
            v.Value.Key[1] = QString::number(dataTypeOf(kind));
            // A year may exist in Years while this kind has no database. Key "0" then marks the
            // row as having none, and the pickers stay closed for it. A row with an open kind
            // keeps the year's Id until a kind is chosen.
            if (!hasYearDatabase(year, dataTypeOf(kind)))
                v.Value.Key[0] = QStringLiteral("0");
        }
        Rows.append(v);
    }
}

// Brings the descriptor in line with the kind shown in the grid and looks up again whether that
// year and kind have a database. Rows whose kind is still open are left alone.
void TFrmAnalyseGuide::rowChanged(int row)
{
    if (row < 0 || row >= Rows.size())
        return;
    const QString kind = dtbSetY->CellText(row, vcKind).trimmed();
    if (kind.isEmpty())
        return;
    TColValue &v = Rows[row].Value;
    v.Text[1] = kind;
    v.Key[1] = QString::number(dataTypeOf(kind));
    const int year = v.Text[0].toInt();
    if (hasYearDatabase(year, dataTypeOf(kind))) {
        setRowCell(row, vcDefault, QString());
        v.Key[0] = QString::number(yearIdOf(year));
    } else {
        // Report, column and row Ids belong to one year database. With no database they refer to
        // nothing, so they are removed from the grid and from the descriptor together.
        for (int c : {vcReport, vcColumn, vcRow}) {
            setRowCell(row, c, QString());
            v.Key[c].clear();
            v.Text[c].clear();
        }
        v.Key[0] = QStringLiteral("0");
    }
}

void TFrmAnalyseGuide::dtbSetYChange(int row, int)
{
    if (!m_loading)
        rowChanged(row);
}

// Opens the picker that fits the clicked cell. The choices build on one another: kind first, then
// report, then column and row, and a cell whose predecessor is missing opens nothing.
void TFrmAnalyseGuide::dtbSetYLfClick(int row, int column)
{
    cbList->hide();
    // Any click in the grid counts, even one beside the rows. From then on loadStoredConditions no
    // longer brings back the saved conditions, which may not suit the rows any more.
    if (State.GuideMode == 2)
        State.ValueRowsTouched = true;
    if (row < 0 || row >= Rows.size())
        return;
    rowChanged(row);
    const TColValue &v = Rows.at(row).Value;
    const bool open = dtbSetY->property(QByteArray("open") + QByteArray::number(row)).toBool();
    if (column == vcKind && open) {
        // The Ids are the data types that dataTypeOf derives from the same names.
        m_picks = {{QStringLiteral("1"), BudgetKindNames.at(0)}, {QStringLiteral("2"), BudgetKindNames.at(1)}};
    } else if (column == vcReport && v.hasDatabase() && !v.Key[1].isEmpty()) {
        FillCellPicker(row, column);
    } else if ((column == vcColumn || column == vcRow) && v.hasDatabase() && !v.Key[2].isEmpty()) {
        FillCellPicker(row, column);
    } else {
        return;
    }
    // Also empty when the year database could not be opened or has nothing to offer; then no combo
    // appears.
    if (m_picks.isEmpty())
        return;
    m_pickRow = row;
    m_pickColumn = column;
    cbList->clear();
    // Stays at -1 when the cell is empty or its text is not among the choices.
    int current = -1;
    for (int i = 0; i < m_picks.size(); ++i) {
        cbList->addItem(m_picks.at(i).Text);
        if (m_picks.at(i).Text == dtbSetY->CellText(row, column))
            current = i;
    }
    cbList->setCurrentIndex(current);
    PlaceComboOnCell(dtbSetY, cbList, row, column);
}

// Loads the choices for one cell from the row's own year database into m_picks, each with its Id
// and a text made of number and name. If the database does not open or the query fails, the list
// stays empty.
void TFrmAnalyseGuide::FillCellPicker(int row, int column)
{
    m_picks.clear();
    TAnalyseValueRow &v = Rows[row];
    if (!OpenAnalyseYearDatabase(v.Value.Key[0], v.Value.Key[1].toInt()))
        return;
    varnolt::db::Connection &c = AppSvr->ADOConn_tmp;
    varnolt::db::ResultSet r;
    if (column == vcReport) {
        if (c.query(QStringLiteral("select Id, RepNum, ShowStr from ReportM where RepType=0 order by RepNum"), r))
            for (int i = 0; i < r.rowCount(); ++i)
                m_picks.append({varnolt::db::textOf(r.value(i, 0)),
                                varnolt::db::textOf(r.value(i, 1)) + QLatin1Char(' ') + varnolt::db::textOf(r.value(i, 2))});
    } else if (column == vcColumn) {
        // Fixed columns are left out and the field types limited to 1, 3 and 4. pgSetQueryChange
        // uses the same filter for the condition columns.
        if (c.query(QStringLiteral("select Id, ColNum, Caption from ReportCol where ReportId=? and ifnull(IsFiexedCol,0)=0 "
                                   "and FieldType in (1,3,4) order by ColNum"),
                    r, {v.Value.Key[2].toLongLong()}))
            for (int i = 0; i < r.rowCount(); ++i)
                m_picks.append({varnolt::db::textOf(r.value(i, 0)),
                                varnolt::db::textOf(r.value(i, 1)) + QLatin1Char(' ') + varnolt::db::textOf(r.value(i, 2))});
    } else if (column == vcRow) {
        if (c.query(QStringLiteral("select RowId, RowNum, ShowStr from ReportFiexedRow where ReportId=? order by RowNum"), r,
                    {v.Value.Key[2].toLongLong()})
            && !r.isEmpty()) {
            // The rows are sorted, so the first holds the lowest number. Users see rows counted
            // from 1: stored numbers 5, 6 and 7 appear as 1, 2 and 3, and the 5 is kept in
            // ValueRowMinRow as the offset between the two.
            v.ValueRowMinRow = r.value(0, 1).toInt();
            for (int i = 0; i < r.rowCount(); ++i)
                m_picks.append({varnolt::db::textOf(r.value(i, 0)),
                                QString::number(r.value(i, 1).toInt() - v.ValueRowMinRow + 1) + QLatin1Char(' ')
                                    + varnolt::db::textOf(r.value(i, 2))});
        }
    }
    AppSvr->ADOConn_tmp.close();
}

// Puts the chosen item into the cell and its descriptor. The target is the cell remembered when
// the combo was placed, and it is checked against Rows before use.
void TFrmAnalyseGuide::cbListChange()
{
    const int i = cbList->currentIndex();
    cbList->hide();
    if (i < 0 || i >= m_picks.size() || m_pickRow < 0 || m_pickRow >= Rows.size())
        return;
    const Pick p = m_picks.at(i);
    TColValue &v = Rows[m_pickRow].Value;
    // Compared before the key is overwritten below; afterwards the change of report could no
    // longer be seen.
    const bool otherReport = m_pickColumn == vcReport && v.Key[2] != p.Id;
    setRowCell(m_pickRow, m_pickColumn, p.Text);
    // A kind needs more than its key: rowChanged also checks for the database and clears the row's
    // picks if there is none.
    if (m_pickColumn == vcKind) {
        rowChanged(m_pickRow);
        return;
    }
    v.Key[m_pickColumn] = p.Id;
    v.Text[m_pickColumn] = p.Text;
    // Columns and rows belong to one report, so another report empties them. Picking the same
    // report again keeps them.
    if (otherReport)
        for (int c : {vcColumn, vcRow}) {
            setRowCell(m_pickRow, c, QString());
            v.Key[c].clear();
            v.Text[c].clear();
        }
}

// Passes when every row has a database and its kind, report, column and row are filled. The
// default value may stay empty. EndEdit comes first so that a value still being typed reaches its
// cell.
bool TFrmAnalyseGuide::CheckStepTwo()
{
    dtbSetY->EndEdit();
    cbList->hide();
    for (int r = 0; r < Rows.size(); ++r) {
        const TColValue &v = Rows.at(r).Value;
        const QString n = QString::number(r + 1);
        if (!v.hasDatabase()) {
            ShowInfo(QStringLiteral("第") + n + QStringLiteral("行") + v.Text[0] + QStringLiteral("年") + v.Text[1]
                     + QStringLiteral("无数据，") + QStringLiteral("请调整！"));
            return false;
        }
        for (int c : {vcKind, vcReport, vcColumn, vcRow})
            if (dtbSetY->CellText(r, c).trimmed().isEmpty()) {
                ShowInfo(QStringLiteral("第") + n + QStringLiteral("行设置不完整，请调整！"));
                return false;
            }
    }
    return true;
}

// Puts saved value rows and top settings back into the freshly built rows. It does nothing for a
// new analysis, or when axes or years were changed so that the saved rows no longer fit. It needs
// the rows from BuildValueRows and indexes them by the stored position.
void TFrmAnalyseGuide::reloadStoredRows()
{
    TAnalyseHeader h;
    if (State.GuideMode != 2 || !ReadAnalyseHeader(State.CurAnalyseId, h)
        || !ValueRowsStillFit(h, cbAxisX->currentText(), cbSeries->currentText(), seXStartYear->value(),
                              seXEndYear->value(), seStartYear->value(), seEndYear->value()))
        return;
    QList<TStoredValueRow> stored;
    TStoredTopN top;
    if (!LoadAnalyseValueRows(State.CurAnalyseId, stored, top))
        return;
    for (const TStoredValueRow &s : stored) {
        if (s.Position < 0 || s.Position >= Rows.size())
            continue;
        TAnalyseValueRow &row = Rows[s.Position];
        // The stored value replaces the whole descriptor, so the year text of the built row is
        // kept aside and put back.
        const QString year = row.Value.Text[0];
        row.Value = s.Value;
        row.Value.Text[0] = year;
        row.ValueRowMinRow = s.ValueRowMinRow;
        setRowCell(s.Position, vcKind, s.KindText);
        for (int c : {vcReport, vcColumn, vcRow})
            setRowCell(s.Position, c, s.Value.Text[c]);
    }
    if (top.Restored) {
        // setChecked does not emit clicked, so chbIsClick does not run and the count has to be
        // enabled or disabled here.
        chbIs->setChecked(top.Ticked);
        seDataCount->setEnabled(top.Ticked);
        seDataCount->setValue(top.Count);
        (top.Descending ? rbDesc : rbAsc)->setChecked(true);
    }
}

// ---------------------------------------------------------------- step 3

QString TFrmAnalyseGuide::TabCaption(int tab) const { return pgSetQuery->tabText(tab); }

// Sets up one tab per value row. The first page and its grid are kept and just emptied; the others
// are deleted and made anew. Tabs, Grids and ConditionRowList must end up with one entry per row
// in the same order.
void TFrmAnalyseGuide::BuildConditionPages()
{
    m_loading = true;
    while (pgSetQuery->count() > 1) {
        QWidget *w = pgSetQuery->widget(1);
        pgSetQuery->removeTab(1);
        // removeTab takes the page out of the widget without deleting it, so it is deleted here,
        // together with its grid.
        delete w;
    }
    Grids = {dtbQuery0};
    ConditionRowList = {QString()};
    DataTableDeleteRow(dtbQuery0, 1);
    // Year, kind and report number make the tab title: 2022, kind K and report "3 Income" give
    // "2022-K-3". CheckConditions puts this title in front of its messages.
    const auto caption = [this](int i) {
        const TColValue &v = Rows.at(i).Value;
        return v.Text[0] + QLatin1Char('-') + v.Text[1] + QLatin1Char('-') + firstItem(v.Text[2]);
    };
    if (!Rows.isEmpty())
        pgSetQuery->setTabText(0, caption(0));
    for (int i = 1; i < Rows.size(); ++i) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("tsQuery") + QString::number(i));
        pgSetQuery->addTab(page, QString());
        ConditionRowList << QString();
        if (Rows.at(i).Value.hasDatabase()) {
            pgSetQuery->setTabText(i, caption(i));
            Grids << CreateConditionGrid(i);
        } else {
            // A row without a database keeps a hidden tab and a null grid, so the later indexes do
            // not shift. Code that walks Grids therefore tests for null.
            pgSetQuery->setTabVisible(i, false);
            Grids << nullptr;
        }
    }
    // Tab changes are muted here, so each page is filled by a direct call. This also sets
    // ConditionMinRow, which loadStoredConditions needs next.
    for (int i = 0; i < Rows.size(); ++i)
        if (Grids.value(i))
            pgSetQueryChange(i);
    pgSetQuery->setCurrentIndex(0);
    m_loading = false;
}

// Fills the drop-down lists of one condition page from the row's report: the unit attributes
// first, then the report's columns as number and caption. If the year database does not open, the
// lists stay as they were.
void TFrmAnalyseGuide::pgSetQueryChange(int tab)
{
    TDatatbl *grid = Grids.value(tab);
    if (!grid || tab >= Rows.size())
        return;
    grid->viewport()->update();
    TAnalyseValueRow &row = Rows[tab];
    if (!OpenAnalyseYearDatabase(row.Value.Key[0], row.Value.Key[1].toInt()))
        return;
    varnolt::db::Connection &c = AppSvr->ADOConn_tmp;
    QStringList columns{UnitCodeCaption, UnitTypeCaption, AtBJCaption};
    varnolt::db::ResultSet r;
    if (c.query(QStringLiteral("select ColNum, Caption from ReportCol where ReportId=? and ifnull(IsFiexedCol,0)=0 "
                               "and FieldType in (1,3,4) order by ColNum"),
                r, {row.Value.Key[2].toLongLong()}))
        for (int i = 0; i < r.rowCount(); ++i)
            columns << varnolt::db::textOf(r.value(i, 0)) + QLatin1Char(' ') + varnolt::db::textOf(r.value(i, 1));
    grid->SetColumnList(ccColumn, columns);
    QStringList fixedRows;
    if (c.query(QStringLiteral("select RowNum, ShowStr from ReportFiexedRow where ReportId=? order by RowNum"), r,
                {row.Value.Key[2].toLongLong()})
        && !r.isEmpty()) {
        // Same renumbering as in the value picker: the lowest row number becomes 1, and the offset
        // is kept to translate stored conditions.
        row.ConditionMinRow = r.value(0, 0).toInt();
        for (int i = 0; i < r.rowCount(); ++i)
            fixedRows << QString::number(r.value(i, 0).toInt() - row.ConditionMinRow + 1) + QLatin1Char(' ')
                             + varnolt::db::textOf(r.value(i, 1));
    }
    AppSvr->ADOConn_tmp.close();
    // Kept per tab because the grid's own row list is emptied whenever a unit attribute is
    // selected and has to be restored from here.
    ConditionRowList[tab] = fixedRows.join(QLatin1Char('\t'));
    grid->SetColumnListText(ccRow, ConditionRowList.at(tab));
}

// Fills the grids with the saved conditions of a stored analysis whose value rows were not
// clicked. BuildConditionPages must have run, as it creates the grids and finds the row offsets. A
// failed load ends the loop and leaves the remaining pages blank.
void TFrmAnalyseGuide::loadStoredConditions()
{
    if (State.GuideMode != 2 || State.ValueRowsTouched)
        return;
    for (int t = 0; t < Grids.size() && t < Rows.size(); ++t) {
        TDatatbl *grid = Grids.at(t);
        if (!grid)
            continue;
        const TAnalyseValueRow &row = Rows.at(t);
        QList<TAnalyseCondition> conditions;
        if (!LoadAnalyseConditions(State.CurAnalyseId, row.Value.Key[0], row.Value.Key[1].toInt(), row.Value.Key[2],
                                   row.ConditionMinRow, conditions))
            return;
        if (conditions.isEmpty())
            continue;
        // Without muting, setting the connective in the last row could make ConditionGridChange
        // add another row while the grid is being filled.
        m_loading = true;
        grid->SetRowCount(int(conditions.size()));
        for (int j = 0; j < conditions.size(); ++j) {
            const TAnalyseCondition &c = conditions.at(j);
            grid->SetCellText(j, ccColumn, c.Column);
            grid->SetCellText(j, ccRow, c.Row);
            grid->SetCellText(j, ccRelation, c.Relation);
            grid->SetCellText(j, ccValue, c.Value);
            grid->SetCellText(j, ccConnective, c.Connective);
        }
        m_loading = false;
    }
}

// Finds the tab by comparing grid pointers. An unknown grid gives -1, for which
// ConditionRowList.value returns an empty list text.
int TFrmAnalyseGuide::tabOfGrid(const QObject *grid) const
{
    for (int i = 0; i < Grids.size(); ++i)
        if (Grids.at(i) == grid)
            return i;
    return -1;
}

// Null when no tab is current or the current one has no grid; value() allows for both.
TDatatbl *TFrmAnalyseGuide::shownGrid() const { return Grids.value(pgSetQuery->currentIndex()); }

void TFrmAnalyseGuide::ConditionGridChange(int row, int column)
{
    // sender() is null when the method is called directly instead of by a signal; then the visible
    // grid is meant.
    auto *grid = qobject_cast<TDatatbl *>(sender());
    if (!grid)
        grid = shownGrid();
    if (m_loading || !grid)
        return;
    const int tab = tabOfGrid(grid);
    m_loading = true;
    // Choosing a connective in the last row announces a further condition, so a blank row is
    // added. A connective in a row further up adds nothing.
    if (column == ccConnective && row == grid->RowCount() - 1 && !grid->CellText(row, column).isEmpty())
        grid->SetRowCount(grid->RowCount() + 1);
    if (column == ccColumn) {
        // A unit attribute has no report row, and a value typed for a report column would not fit
        // it, so both cells are cleared.
        if (isUnitAttribute(grid->CellText(row, ccColumn))) {
            grid->SetCellText(row, ccRow, QString());
            grid->SetCellText(row, ccValue, QString());
            grid->SetColumnListText(ccRow, QString());
        } else {
            grid->SetColumnListText(ccRow, ConditionRowList.value(tab));
        }
    }
    m_loading = false;
}

void TFrmAnalyseGuide::ConditionGridLfClick(int row, int column)
{
    auto *grid = qobject_cast<TDatatbl *>(sender());
    if (!grid)
        grid = shownGrid();
    cbValue->hide();
    if (!grid || row < 0)
        return;
    // Commits a running edit first, so that the column text read below is current.
    grid->EndEdit();
    const int tab = tabOfGrid(grid);
    const QString c = grid->CellText(row, ccColumn).trimmed();
    if (!isUnitAttribute(c)) {
        // The drop-down list belongs to the grid column and is shared by its rows. It is therefore
        // set again for the clicked row, since another row may have emptied it.
        grid->SetColumnListText(ccRow, ConditionRowList.value(tab));
        if (column == ccValue)
            grid->EditCell(row, column);
        return;
    }
    // Keeps the row cell of a unit attribute blank and its list empty, so that nothing can be
    // picked there.
    if (column == ccRow) {
        m_loading = true;
        grid->SetCellText(row, ccRow, QString());
        m_loading = false;
        grid->SetColumnListText(ccRow, QString());
        return;
    }
    if (column != ccValue)
        return;
    if (c == UnitCodeCaption) {
        grid->EditCell(row, column);
        return;
    }
    // Remembers the target cell for cbValueChange, which runs later, when the user has chosen.
    m_valueTab = tab;
    m_valueRow = row;
    cbValue->clear();
    cbValue->addItems(c == UnitTypeCaption ? UnitTypeNames : LocationNames);
    cbValue->setCurrentIndex(cbValue->findText(grid->CellText(row, ccValue)));
    PlaceComboOnCell(grid, cbValue, row, column);
}

// A double click on the value of a unit code condition opens the unit picker as an alternative to
// typing. The picker is set to single selection, and the first code is taken.
void TFrmAnalyseGuide::ConditionGridLfDblClick(int row, int column)
{
    auto *grid = qobject_cast<TDatatbl *>(sender());
    if (!grid)
        grid = shownGrid();
    if (!grid || row < 0 || column != ccValue || grid->CellText(row, ccColumn).trimmed() != UnitCodeCaption)
        return;
    TFrmSelUnit picker(this);
    picker.SelMode = QStringLiteral("All");
    picker.SingleSelect = 1;
    picker.UseUnitTable = 1;
    if (varnolt::ui::dialogs().execModal(&picker) == QDialog::Accepted && !picker.SelCodes.isEmpty()) {
        m_loading = true;
        grid->SetCellText(row, ccValue, picker.SelCodes.value(0));
        m_loading = false;
    }
}

void TFrmAnalyseGuide::cbValueChange()
{
    TDatatbl *grid = Grids.value(m_valueTab);
    cbValue->hide();
    // Rows may have been deleted since the combo was placed, so the remembered row is checked
    // again.
    if (!grid || m_valueRow < 0 || m_valueRow >= grid->RowCount())
        return;
    m_loading = true;
    grid->SetCellText(m_valueRow, ccValue, cbValue->currentText());
    m_loading = false;
}

void TFrmAnalyseGuide::N1Click()
{
    if (!AskYesNo(QStringLiteral("确定要删除该行条件吗？"), InfoCaption))
        return;
    cbValue->hide();
    // Mode 0 removes one row, while mode 1, used by btnClearClick and on rebuilding, empties the
    // page.
    DataTableDeleteRow(shownGrid(), 0);
}

void TFrmAnalyseGuide::btnClearClick()
{
    if (!AskYesNo(QStringLiteral("确定要删除该页所有查询条件吗？"), InfoCaption))
        return;
    cbValue->hide();
    DataTableDeleteRow(shownGrid(), 1);
}

void TFrmAnalyseGuide::chbIsClick() { seDataCount->setEnabled(chbIs->isChecked()); }

// Reads the grid row by row in the field order of TAnalyseCondition, blank rows included, so that
// row numbers in messages match the screen. The tick column is not part of a condition, and a tab
// without a grid gives an empty list.
QList<TAnalyseCondition> TFrmAnalyseGuide::GridConditions(int tab) const
{
    QList<TAnalyseCondition> out;
    const TDatatbl *grid = Grids.value(tab);
    if (!grid)
        return out;
    for (int r = 0; r < grid->RowCount(); ++r)
        out.append({grid->CellText(r, ccColumn), grid->CellText(r, ccRow), grid->CellText(r, ccRelation),
                    grid->CellText(r, ccValue), grid->CellText(r, ccConnective)});
    return out;
}

// Last check before a save. Pending edits are ended in all grids first, because GridConditions
// reads cells and would miss text still being typed.
bool TFrmAnalyseGuide::CheckConditions()
{
    // The count matters only if the panel is shown and its box ticked; otherwise an erased count
    // does not block the save.
    if (gbTopn->isVisibleTo(this) && chbIs->isChecked() && seDataCount->cleanText().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("筛选数据数不能为空，请调整！"));
        return false;
    }
    for (TDatatbl *g : Grids)
        if (g)
            g->EndEdit();
    cbValue->hide();
    for (int t = 0; t < Grids.size(); ++t) {
        if (!Grids.at(t))
            continue;
        // Stops at the first page with an error, so the user gets one message at a time.
        const QString m = CheckConditionPage(TabCaption(t), GridConditions(t));
        if (!m.isEmpty()) {
            ShowInfo(m);
            return false;
        }
    }
    return true;
}

// Takes a snapshot of the form for SaveAnalyse. Conditions are attached to the copied rows, so
// Rows itself stays without them. Years are copied even when their spins are hidden; the axis
// texts tell whether a dimension is the year.
TAnalyseDefinition TFrmAnalyseGuide::Definition() const
{
    TAnalyseDefinition d;
    d.Name = cbAnalyseName->currentText().trimmed();
    d.Remark = edtDescribe->text();
    d.XText = cbAxisX->currentText();
    d.SeriesText = cbSeries->currentText();
    d.XStartYear = seXStartYear->value();
    d.XEndYear = seXEndYear->value();
    d.SeriesStartYear = seStartYear->value();
    d.SeriesEndYear = seEndYear->value();
    d.TopShown = gbTopn->isVisibleTo(this) && m_step == 3;
    d.TopTicked = chbIs->isChecked();
    d.TopCount = seDataCount->value();
    d.Descending = rbDesc->isChecked();
    d.OrderValue = cbOrderValue->currentText();
    d.Rows = Rows;
    for (int i = 0; i < d.Rows.size(); ++i) {
        QList<TAnalyseCondition> c = GridConditions(i);
        // A grid whose first row names no relation holds no conditions.
        if (c.isEmpty() || c.first().Relation.trimmed().isEmpty())
            c.clear();
        d.Rows[i].Conditions = c;
    }
    return d;
}

// Closes the temporary connection whatever the outcome, so no year database stays open after a
// save.
bool TFrmAnalyseGuide::save(bool quiet)
{
    const bool ok = SaveAnalyse(State, Definition(), State.CurAnalyseId, quiet);
    AppSvr->ADOConn_tmp.close();
    return ok;
}

// Checks just the conditions: the button is shown in step 3, which is reached after the first two
// steps have passed their own checks.
void TFrmAnalyseGuide::btnSaveClick(QObject *sender)
{
    if (!CheckConditions())
        return;
    save(sender == btnFinish);
}

// Mode 0 closes at once with nothing to ask. Otherwise the answer decides between saving under the
// name and drawing from a temporary analysis. The conditions are checked on either path, as both
// end in a save; a failed check keeps the guide open.
void TFrmAnalyseGuide::btnFinishClick()
{
    if (State.GuideMode == 0) {
        State.IsTempAnalyse = false;
        done(QDialog::Accepted);
        return;
    }
    if (AskYesNo(QStringLiteral("数据分析设置未保存，是否保存后再进行图表分析？"), AskCaption)) {
        State.IsTempAnalyse = false;
        if (!CheckConditions())
            return;
        save(false);
        done(QDialog::Accepted);
        return;
    }
    if (!CheckConditions())
        return;
    // A stored analysis is left as it is: the definition shown goes in as a copy, drawn once.
    State.GuideMode = 1;
    // Mode and flag are set before the call because SaveAnalyse is given State along with the
    // definition.
    State.IsTempAnalyse = true;
    save(true);
    done(QDialog::Accepted);
}

void TFrmAnalyseGuide::btnDeleteClick()
{
    if (State.GuideMode != 2 || State.CurAnalyseId.isEmpty())
        return;
    // On false the form keeps showing the analysis unchanged.
    if (!DeleteAnalyse(State.CurAnalyseId))
        return;
    m_loading = true;
    FillAnalyseList(cbAnalyseName);
    cbAnalyseName->setCurrentIndex(-1);
    cbAnalyseName->setEditText(QString());
    cbAxisX->clear();
    cbSeries->clear();
    m_loading = false;
    // Mode 0 rather than 1: the next change of name then enters the new-analysis branch of
    // cbAnalyseNameChange, which refills the axis boxes emptied above. In mode 1 that branch would
    // be skipped.
    State.GuideMode = 0;
    State.CurAnalyseId.clear();
    for (QWidget *w : std::initializer_list<QWidget *>{lblXFrom, lblXTo, seXStartYear, seXEndYear, lblFrom, lblTo,
                                                       seStartYear, seEndYear})
        w->hide();
    edtDescribe->clear();
    btnDelete->setEnabled(false);
}

// Each step is checked, the next page built, stored data put in and the page shown, in that order.
// setStep comes last because the layout of step 3 depends on the finished rows. Coming forward
// again rebuilds the page from the start, so entries not stored are not carried over.
void TFrmAnalyseGuide::btnNextClick()
{
    if (m_step == 1) {
        if (!CheckStepOne())
            return;
        BuildValueRows();
        reloadStoredRows();
        setStep(2);
        return;
    }
    if (m_step == 2) {
        if (!CheckStepTwo())
            return;
        BuildConditionPages();
        loadStoredConditions();
        setStep(3);
        pgSetQuery->setCurrentIndex(0);
    }
}

void TFrmAnalyseGuide::btnPriorClick()
{
    cbList->hide();
    cbValue->hide();
    if (m_step == 2) {
        cbList->clear();
        m_picks.clear();
        setStep(1);
    } else if (m_step == 3) {
        // Removing tabs changes the current one; unmuted, that would query a year database for a
        // page about to vanish.
        m_loading = true;
        while (pgSetQuery->count() > 1) {
            QWidget *w = pgSetQuery->widget(1);
            pgSetQuery->removeTab(1);
            delete w;
        }
        Grids = {dtbQuery0};
        // The first grid survives, so its row list is kept with it while the lists of the deleted
        // pages go.
        ConditionRowList = {ConditionRowList.value(0)};
        DataTableDeleteRow(dtbQuery0, 1);
        m_loading = false;
        setStep(2);
    }
}

// Asks before leaving when a new or stored analysis is being edited and has a name. Without a
// name, or in mode 0, it closes straight away.
void TFrmAnalyseGuide::btnCancelClick()
{
    if ((State.GuideMode == 1 || State.GuideMode == 2) && !cbAnalyseName->currentText().trimmed().isEmpty()
        && !AskYesNo(QStringLiteral("数据分析设置未保存，确实要退出吗？"), AskCaption))
        return;
    State.IsTempAnalyse = false;
    done(QDialog::Rejected);
}

// QDialog routes Escape and the close box here, so they ask the same question as the button.
// btnCancelClick ends with done() and not reject(), which would call itself without end.
void TFrmAnalyseGuide::reject() { btnCancelClick(); }
