/*
 * Runs a three-step wizard dialog that defines, stores, deletes or directly runs a report query.
 * Step 1 picks name and report, step 2 the result columns and their titles, step 3 grouping,
 * sorting and conditions; step 2 is skipped when columns are not chosen. The choices live partly
 * in globals such as QueryReportId, QueryColumns and ReportColumnDescs, so BuildColumnGrid has to
 * run before the later pages read them. Handlers stay silent while m_loading is set, and FSaved
 * with FModified decides what finishing or cancelling does. Accepting hands the stored list back
 * to the query window, while running an unsaved definition ends with a rejected result.
 */
#include "query/UntQueryGuide.h"

#include "base/UntSelUnit.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/grid/Datatbl.h"
#include "platform/ui/Dialogs.h"
#include "query/UntQuerySql.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

using varnolt::grid::CellType;
using varnolt::grid::TDatatbl;

// Carries a flag through the dialog: ShowQueryGuide loads it from the caller and writes it back
// afterwards. Leaving step 2 sets it to 1, running an unsaved definition sets it to 0, and
// closeEvent restores the earlier report just when it is not 0.
int RunNow = 1;

namespace {

const QString Caption = QStringLiteral("高级查询");
const QString InfoCaption = QStringLiteral("提示信息");
const QString Saving = QStringLiteral("正在保存查询条件......");
// These texts are compared literally in CheckConditionRows, so a wording changed here has to
// change there as well.
const QStringList RelationList{QStringLiteral("等于"),   QStringLiteral("不等于"), QStringLiteral("大于"),
                               QStringLiteral("小于"),   QStringLiteral("不大于"), QStringLiteral("不小于"),
                               QStringLiteral("类似于")};
const QStringList ConnectiveList{QStringLiteral("并且"), QStringLiteral("或者")};
// The order matches the headings and widths set up in buildUi, which are indexed by the same
// numbers.
enum CondCol { ccColumn = 0, ccRow = 1, ccRelation = 2, ccValue = 3, ccConnective = 4 };

// Grid texts are built as column number, space, caption, so "3 Amount" gives "3". Leading and
// repeated spaces are skipped, and empty text gives an empty result.
QString firstItem(const QString &text) { return text.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty); }

// Makes the start of a message; callers append the rest of the phrase and pass one-based row
// numbers, hence i + 1 at the call sites.
QString rowPrefix(int n) { return QStringLiteral("第") + QString::number(n); }

// Looks at characters one by one without regard to their position. With "+-" allowed, "-12" passes
// and "1.5" does not; empty text passes too.
bool onlyChars(const QString &text, const QString &allowed)
{
    for (const QChar c : text)
        if (!c.isDigit() && !allowed.contains(c))
            return false;
    return true;
}

// The pointer refers into the list passed in, so it must not be kept past a change of that list.
// It is null when no column has the number, which callers use to skip the column.
const TColDesc *descOf(const QList<TColDesc> &descs, const QString &colNum)
{
    for (const TColDesc &d : descs)
        if (d.ColNum == colNum)
            return &d;
    return nullptr;
}

void hideProgress()
{
    // The progress window is not bound to exist when a check fails, so the pointer is tested
    // first.
    if (frmShowProgress)
        frmShowProgress->hide();
}

} // namespace

// ---------------------------------------------------------------- checks

QString CheckTopCount(const QString &spinText)
{
    // Like the other check functions, this returns an empty string on success and otherwise the
    // message to show.
    const QString t = spinText.trimmed();
    if (t.isEmpty())
        return QStringLiteral("筛选的数据数不能为空！");
    bool ok = false;
    // toInt gives 0 for text that is no number, so ok has to be tested beside the sign. "abc" and
    // "-1" are refused, "0" passes.
    if (t.toInt(&ok) < 0 || !ok)
        return QStringLiteral("筛选的数据数不能小于0！");
    return QString();
}

// n is the one-based row number used in the message. Field types without a branch here accept any
// value, and so does a type text that is no number, because toInt turns it into 0.
QString CheckConditionValue(int n, const TColDesc &desc, const QString &value)
{
    const QString v = value.trimmed();
    const int type = desc.FieldType.toInt();
    const QString prefix = rowPrefix(n) + QStringLiteral("行查询条件的[值]");
    if ((type == 1 || type == 5) && !onlyChars(v, QStringLiteral("+-")))
        return prefix + QStringLiteral("只能填整数！");
    if ((type == 3 || type == 4) && !onlyChars(v, QStringLiteral("+-.")))
        return prefix + QStringLiteral("只能填浮点数！");
    // The date is tested against the column's own style. An empty value passes at this point
    // because blank cells are the business of the first pass in CheckConditionRows.
    if (type == 7 && !v.isEmpty() && !IsValidDateText(desc.DateStyle.toInt(), v))
        return prefix + QStringLiteral("不是该列格式的日期！");
    return QString();
}

// Works in three passes over the rows: missing cells, then relations, then values, and returns the
// first failure. A missing cell in row 3 is therefore reported before an unsuitable relation in
// row 1.
QString CheckConditionRows(const QList<TConditionGridRow> &rows, bool fixedRows, bool chooseColumns,
                           const QList<TColDesc> &descs)
{
    const auto isAttribute = [](const QString &c) { return !UnitConditionField(c).isEmpty(); };
    // The grid keeps one row even without conditions, so an empty first row means there are none
    // and the test for missing cells is skipped.
    if (!rows.isEmpty() && !rows.first().isEmpty()) {
        for (int i = 0; i < rows.size(); ++i) {
            const TConditionGridRow &r = rows.at(i);
            const QString p = rowPrefix(i + 1) + QStringLiteral("行查询条件");
            // Picking a connective in the last row makes dtQryConChange append another row. If
            // that new row is left blank, it is reported here.
            if (r.isEmpty())
                return p + QStringLiteral("不允许为空！");
            if (r.Column.trimmed().isEmpty())
                return p + QStringLiteral("的[条件列]不允许为空！");
            // A unit attribute belongs to the unit and not to a report row, so the row cell is
            // demanded just for report columns, and just when the report has fixed rows.
            if (fixedRows && !isAttribute(r.Column) && r.Row.trimmed().isEmpty())
                return p + QStringLiteral("的[对应行]不允许为空！");
            if (r.Relation.trimmed().isEmpty())
                return p + QStringLiteral("的[关系]不允许为空！");
            if (r.Value.trimmed().isEmpty())
                return p + QStringLiteral("的[值]不允许为空！");
        }
    }
    const QStringList textOps{QStringLiteral("等于"), QStringLiteral("不等于"), QStringLiteral("类似于")};
    const QStringList equalOps{QStringLiteral("等于"), QStringLiteral("不等于")};
    const QString like = QStringLiteral("类似于");
    for (int i = 0; i < rows.size(); ++i) {
        const TConditionGridRow &r = rows.at(i);
        const QString p = rowPrefix(i + 1) + QStringLiteral("行查询条件的[关系]");
        const QString rel = r.Relation.trimmed();
        const QString field = UnitConditionField(r.Column);
        // The unit code is compared as text and so also allows the "like" relation, which the
        // remaining unit attributes refuse in the branch below.
        if (field == QLatin1String("UnitCode")) {
            if (!textOps.contains(rel))
                return p + QStringLiteral("只能选'等于','不等于','类似于'！");
            continue;
        }
        // Values here come from a two-item list, so ordering and pattern relations are refused.
        if (!field.isEmpty() || IsYesNoColumn(firstItem(r.Column), chooseColumns)) {
            if (!equalOps.contains(rel))
                return p + QStringLiteral("只能选'等于','不等于'！");
            continue;
        }
        // Without a descriptor the field type is unknown, and the relation is left as it is.
        const TColDesc *d = descOf(descs, firstItem(r.Column));
        if (!d)
            continue;
        // Type "2" is limited to the text relations, type "6" may use any of them, and the other
        // types may use all but "like".
        if (d->FieldType == QLatin1String("2") && !textOps.contains(rel))
            return p + QStringLiteral("只能选'等于','不等于','类似于'！");
        if (d->FieldType != QLatin1String("2") && d->FieldType != QLatin1String("6") && rel == like)
            return p + QStringLiteral("不能选'类似于'！");
    }
    for (int i = 0; i < rows.size(); ++i) {
        const TConditionGridRow &r = rows.at(i);
        // Unit attributes have no column descriptor, so there is no field type to test their value
        // against.
        if (!UnitConditionField(r.Column).isEmpty())
            continue;
        if (const TColDesc *d = descOf(descs, firstItem(r.Column))) {
            const QString m = CheckConditionValue(i + 1, *d, r.Value);
            if (!m.isEmpty())
                return m;
        }
    }
    return QString();
}

// Step 3 identifies sort and group columns by their title text, so titles have to be present and
// distinct. Each title is compared, trimmed, with the later ones: for A, B, A the message names
// rows 1 and 3.
QString CheckTitles(const QList<TQueryColumn> &columns)
{
    for (int i = 0; i < columns.size(); ++i) {
        const QString t = columns.at(i).Title.trimmed();
        if (t.isEmpty())
            return rowPrefix(i + 1) + QStringLiteral("行的标题名不允许为空！");
        for (int j = i + 1; j < columns.size(); ++j)
            if (columns.at(j).Title.trimmed() == t)
                return rowPrefix(i + 1) + QStringLiteral("行的标题名和第") + QString::number(j + 1)
                       + QStringLiteral("行的标题名重复！");
    }
    return QString();
}

// ---------------------------------------------------------------- entry point

bool ShowQueryGuide(TFrmQueryM *window, int &runNow, int &colsChosen)
{
    TFrmQueryGuide guide(window, window);
    // The list has to be in place before the combo is filled and before cbQryNameChange runs,
    // since both read it.
    guide.FItems = window->FSelCons;
    {
        // Without the blocker, filling the combo would run cbQryNameChange on half-filled content.
        // It is called once by hand after the block instead.
        const QSignalBlocker block(guide.cbQryName);
        guide.cbQryName->clear();
        // The item data holds the position in FItems.
        for (int i = 0; i < guide.FItems.size(); ++i)
            guide.cbQryName->addItem(guide.FItems.at(i).SearchName, i);
        guide.cbQryName->setCurrentIndex(window->cbSelCon->currentIndex());
        if (window->cbSelCon->currentIndex() < 0)
            guide.cbQryName->setEditText(QString());
    }
    guide.cbQryNameChange();
    // Must be set before the dialog runs, because bbNextClick and bbFinishClick change it and
    // closeEvent reads it.
    RunNow = runNow;
    const int result = varnolt::ui::dialogs().execModal(&guide);
    // colsChosen is touched just on acceptance, while runNow is written back in both cases. A
    // definition run without saving thus returns false with runNow at 0.
    if (result == QDialog::Accepted)
        colsChosen = guide.FResultColsChosen;
    runNow = RunNow;
    return result == QDialog::Accepted;
}

void InstallQueryGuide() { SetQueryGuideRunner(ShowQueryGuide); }

// ---------------------------------------------------------------- the form

TFrmQueryGuide::TFrmQueryGuide(TFrmQueryM *window, QWidget *parent)
    : QDialog(parent), m_window(window), m_windowCombo(window ? window->cbSelCon : nullptr)
{
    setObjectName(QStringLiteral("FrmQueryGuide"));
    setWindowTitle(Caption);
    // Browsing reports in step 1 overwrites these globals through cbQReportChange. The values from
    // the moment of opening are kept so that closeEvent can put them back.
    m_openReportId = QueryReportId;
    m_openRepType = QueryRepType;
    m_openTable = QueryTableName;
    buildUi();
}

TFrmQueryGuide::~TFrmQueryGuide() = default;

int TFrmQueryGuide::Step() const { return m_step; }

// Pages are added in step order because setStep turns the step number into a page index. Signals
// are connected last, so the initial values set here do not reach the handlers.
void TFrmQueryGuide::buildUi()
{
    resize(640, 470);
    auto *main = new QVBoxLayout(this);
    nbQryGuide = new QStackedWidget(this);
    nbQryGuide->setObjectName(QStringLiteral("nbQryGuide"));
    main->addWidget(nbQryGuide, 1);

    // step 1
    auto *p1 = new QWidget;
    auto *g1 = new QGridLayout(p1);
    g1->addWidget(new QLabel(QStringLiteral("名称："), p1), 0, 0);
    cbQryName = new QComboBox(p1);
    cbQryName->setObjectName(QStringLiteral("cbQryName"));
    // Typing a name that is not in the list starts a new query. NoInsert keeps the Enter key from
    // adding the typed text as an item that has no entry in FItems.
    cbQryName->setEditable(true);
    cbQryName->setInsertPolicy(QComboBox::NoInsert);
    cbQryName->lineEdit()->setMaxLength(50);
    g1->addWidget(cbQryName, 0, 1, 1, 2);
    g1->addWidget(new QLabel(QStringLiteral("描述："), p1), 1, 0, Qt::AlignTop);
    mmDesc = new QPlainTextEdit(p1);
    mmDesc->setObjectName(QStringLiteral("mmDesc"));
    g1->addWidget(mmDesc, 1, 1, 1, 2);
    auto *note = new QLabel(QStringLiteral("不超过100个汉字"), p1);
    note->setStyleSheet(QStringLiteral("color: red"));
    g1->addWidget(note, 2, 1);
    rgDType = new QGroupBox(QStringLiteral("数据类型"), p1);
    rgDType->setObjectName(QStringLiteral("rgDType"));
    auto *dt = new QHBoxLayout(rgDType);
    rbBudget = new QRadioButton(QStringLiteral("预算"), rgDType);
    rbFinal = new QRadioButton(QStringLiteral("决算"), rgDType);
    dt->addWidget(rbBudget);
    dt->addWidget(rbFinal);
    g1->addWidget(rgDType, 3, 1);
    cbCol = new QCheckBox(QStringLiteral("筛选"), p1);
    cbCol->setObjectName(QStringLiteral("cbCol"));
    g1->addWidget(cbCol, 3, 2);
    g1->addWidget(new QLabel(QStringLiteral("报表："), p1), 4, 0);
    cbQReport = new QComboBox(p1);
    cbQReport->setObjectName(QStringLiteral("cbQReport"));
    g1->addWidget(cbQReport, 4, 1, 1, 2);
    g1->setColumnStretch(1, 1);
    nbQryGuide->addWidget(p1);

    // step 2
    pcSelCon = new QTabWidget;
    pcSelCon->setObjectName(QStringLiteral("pcSelCon"));
    tbSelCon = new QWidget;
    dtSelCol = new TDatatbl(tbSelCon);
    dtSelCol->setObjectName(QStringLiteral("dtSelCol"));
    (new QVBoxLayout(tbSelCon))->addWidget(dtSelCol);
    tbSelConTitle = new QWidget;
    dtSelConName = new TDatatbl(tbSelConTitle);
    dtSelConName->setObjectName(QStringLiteral("dtSelConName"));
    (new QVBoxLayout(tbSelConTitle))->addWidget(dtSelConName);
    pcSelCon->addTab(tbSelCon, QStringLiteral(" 筛   选 "));
    pcSelCon->addTab(tbSelConTitle, QStringLiteral(" 标   题 "));
    dtSelConName->SetColumnCount(3);
    dtSelConName->SetColumnCaption(0, QStringLiteral("列名"));
    dtSelConName->SetColumnCaption(1, QStringLiteral("行名"));
    dtSelConName->SetColumnCaption(2, QStringLiteral("查询显示列标题名"));
    // Column and row names come from the ticks in the other tab, so just the title can be edited.
    dtSelConName->SetColumnReadOnly(0, true);
    dtSelConName->SetColumnReadOnly(1, true);
    dtSelConName->SetColumnWidth(0, 180);
    dtSelConName->SetColumnWidth(1, 140);
    dtSelConName->SetColumnWidth(2, 220);
    auto *selMenu = new QMenu(dtSelCol);
    selMenu->addAction(QStringLiteral("全选"), this, &TFrmQueryGuide::NAllClick)->setObjectName(QStringLiteral("NAll"));
    selMenu->addAction(QStringLiteral("取消"), this, &TFrmQueryGuide::NCancelClick)->setObjectName(QStringLiteral("NCancel"));
    dtSelCol->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dtSelCol, &QWidget::customContextMenuRequested, this,
            [this, selMenu](const QPoint &pos) { selMenu->popup(dtSelCol->viewport()->mapToGlobal(pos)); });
    nbQryGuide->addWidget(pcSelCon);

    // step 3
    auto *p3 = new QWidget;
    auto *v3 = new QVBoxLayout(p3);
    pnGroupSort = new QGroupBox(p3);
    pnGroupSort->setObjectName(QStringLiteral("pnGroupSort"));
    auto *gs = new QGridLayout(pnGroupSort);
    gs->addWidget(new QLabel(QStringLiteral("分组设置"), pnGroupSort), 0, 0);
    gs->addWidget(new QLabel(QStringLiteral("按"), pnGroupSort), 0, 1);
    cbGruop = new QComboBox(pnGroupSort);
    cbGruop->setObjectName(QStringLiteral("cbGruop"));
    cbGruop->setMinimumWidth(150);
    gs->addWidget(cbGruop, 0, 2);
    gs->addWidget(new QLabel(QStringLiteral("分组"), pnGroupSort), 0, 3);
    cbTop = new QCheckBox(QStringLiteral("筛选前"), pnGroupSort);
    cbTop->setObjectName(QStringLiteral("cbTop"));
    gs->addWidget(cbTop, 0, 4);
    sedtTop = new QSpinBox(pnGroupSort);
    sedtTop->setObjectName(QStringLiteral("sedtTop"));
    // The minimum is 1, so a query without a limit is expressed by leaving cbTop unticked and not
    // by a zero here.
    sedtTop->setRange(1, 10000);
    sedtTop->setValue(20);
    gs->addWidget(sedtTop, 0, 5);
    gs->addWidget(new QLabel(QStringLiteral("条数据"), pnGroupSort), 0, 6);
    gs->addWidget(new QLabel(QStringLiteral("排序设置"), pnGroupSort), 1, 0);
    gs->addWidget(new QLabel(QStringLiteral("按"), pnGroupSort), 1, 1);
    cbSortField = new TCheckCombo(pnGroupSort);
    cbSortField->setObjectName(QStringLiteral("cbSortField"));
    cbSortField->setMinimumWidth(150);
    gs->addWidget(cbSortField, 1, 2);
    gs->addWidget(new QLabel(QStringLiteral("排序"), pnGroupSort), 1, 3);
    rbAsc = new QRadioButton(QStringLiteral("升序"), pnGroupSort);
    rbDesc = new QRadioButton(QStringLiteral("降序"), pnGroupSort);
    rbAsc->setChecked(true);
    gs->addWidget(rbAsc, 1, 4);
    gs->addWidget(rbDesc, 1, 5);
    gs->setColumnStretch(7, 1);
    v3->addWidget(pnGroupSort);
    auto *conBox = new QGroupBox(QStringLiteral("查询条件"), p3);
    auto *cv = new QVBoxLayout(conBox);
    dtQryCon = new TDatatbl(conBox);
    dtQryCon->setObjectName(QStringLiteral("dtQryCon"));
    cv->addWidget(dtQryCon);
    v3->addWidget(conBox, 1);
    dtQryCon->SetColumnCount(5);
    const QStringList heads{QStringLiteral("条件列"), QStringLiteral("对应行"), QStringLiteral("关系"), QStringLiteral("值"),
                            QStringLiteral("连接条件")};
    const int widths[] = {170, 120, 70, 140, 70};
    for (int c = 0; c < 5; ++c) {
        dtQryCon->SetColumnCaption(c, heads.at(c));
        dtQryCon->SetColumnWidth(c, widths[c]);
        // The value column has no fixed cell type because its editor depends on the condition
        // column of the same row; dtQryConLfClick picks it on each click.
        if (c != ccValue)
            dtQryCon->SetColumnCellType(c, CellType::DropDownList);
    }
    dtQryCon->SetColumnList(ccRelation, RelationList);
    dtQryCon->SetColumnList(ccConnective, ConnectiveList);
    dtQryCon->SetRowCount(1);
    // One shared combo floats over whichever value cell needs a fixed choice. It stays hidden
    // until dtQryConLfClick places it.
    cbValue = new QComboBox(dtQryCon);
    cbValue->setObjectName(QStringLiteral("cbValue"));
    cbValue->hide();
    auto *conMenu = new QMenu(dtQryCon);
    conMenu->addAction(QStringLiteral("删除当前行"), this, &TFrmQueryGuide::NDelRowClick)->setObjectName(QStringLiteral("NDelRow"));
    dtQryCon->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dtQryCon, &QWidget::customContextMenuRequested, this,
            [this, conMenu](const QPoint &pos) { conMenu->popup(dtQryCon->viewport()->mapToGlobal(pos)); });
    nbQryGuide->addWidget(p3);

    // buttons
    auto *buttons = new QHBoxLayout;
    // Creates a button, stores it in the member passed by reference and appends it to the row, so
    // call order is screen order. Auto-default is off because in a dialog Enter in the name field
    // would otherwise press a button.
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(bbClear, "bbClear", QStringLiteral("清空条件"));
    button(bbSave, "bbSave", QStringLiteral("保存"));
    buttons->addStretch(1);
    button(bbCancel, "bbCancel", QStringLiteral("取消"));
    button(bbPrev, "bbPrev", QStringLiteral("上一步"));
    button(bbDelete, "bbDelete", QStringLiteral("删除"));
    button(bbNext, "bbNext", QStringLiteral("下一步"));
    button(bbFinish, "bbFinish", QStringLiteral("完成"));
    main->addLayout(buttons);

    // The description is stored in at most 200 characters.
    connect(mmDesc, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = mmDesc->toPlainText();
        if (text.size() > 200) {
            // setPlainText emits textChanged again, so it is blocked here. It also puts the cursor
            // at the start, which is why the cursor is moved to the end for further typing.
            const QSignalBlocker block(mmDesc);
            mmDesc->setPlainText(text.left(200));
            mmDesc->moveCursor(QTextCursor::End);
        }
    });
    // The m_loading test is the pattern for most handlers below: code that fills controls sets the
    // flag first, so that just user actions are handled and count as changes.
    connect(cbQryName, &QComboBox::currentTextChanged, this, [this] {
        if (!m_loading)
            cbQryNameChange();
    });
    // Switching the pair emits toggled from both buttons; testing the new state makes rgDTypeClick
    // run once, for the button that was switched on.
    connect(rbBudget, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_loading)
            rgDTypeClick();
    });
    connect(rbFinal, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_loading)
            rgDTypeClick();
    });
    connect(cbQReport, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbQReportChange();
    });
    // The clicked signal is not emitted by setChecked, so code that sets the tick, such as
    // cbQryNameChange, has to update FResultColsChosen itself.
    connect(cbCol, &QCheckBox::clicked, this, &TFrmQueryGuide::cbColClick);
    connect(bbNext, &QPushButton::clicked, this, &TFrmQueryGuide::bbNextClick);
    connect(bbPrev, &QPushButton::clicked, this, &TFrmQueryGuide::bbPrevClick);
    connect(bbSave, &QPushButton::clicked, this, &TFrmQueryGuide::bbSaveClick);
    connect(bbFinish, &QPushButton::clicked, this, &TFrmQueryGuide::bbFinishClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFrmQueryGuide::bbCancelClick);
    connect(bbDelete, &QPushButton::clicked, this, &TFrmQueryGuide::bbDeleteClick);
    connect(bbClear, &QPushButton::clicked, this, &TFrmQueryGuide::bbClearClick);
    connect(dtSelCol, &TDatatbl::OnChange, this, &TFrmQueryGuide::dtSelColChange);
    connect(dtSelConName, &TDatatbl::OnChange, this, &TFrmQueryGuide::dtSelConNameChange);
    connect(dtSelConName, &TDatatbl::OnLfClick, this, [this](int row, int column) {
        if (column == 2)
            dtSelConName->EditCell(row, column);
    });
    // currentChanged arrives after the tab has switched, so pcSelConChanging refuses a switch by
    // going back.
    connect(pcSelCon, &QTabWidget::currentChanged, this, &TFrmQueryGuide::pcSelConChanging);
    connect(cbGruop, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            cbGruopChange();
    });
    connect(cbTop, &QCheckBox::toggled, this, [this](bool on) {
        // Stays outside the m_loading test so that the spin box follows the tick while stored
        // settings are loaded too.
        sedtTop->setEnabled(on);
        if (!m_loading)
            FModified = true;
    });
    connect(sedtTop, &QSpinBox::valueChanged, this, [this] {
        if (!m_loading)
            FModified = true;
    });
    // One button of the exclusive pair is enough, because it toggles whichever of the two the user
    // picks.
    connect(rbDesc, &QRadioButton::toggled, this, [this] {
        if (!m_loading)
            FModified = true;
    });
    connect(cbSortField, &TCheckCombo::closedUp, this, [this] {
        if (!m_loading)
            FModified = true;
    });
    connect(dtQryCon, &TDatatbl::OnChange, this, &TFrmQueryGuide::dtQryConChange);
    connect(dtQryCon, &TDatatbl::OnLfClick, this, &TFrmQueryGuide::dtQryConLfClick);
    connect(dtQryCon, &TDatatbl::OnLfDblClick, this, &TFrmQueryGuide::dtQryConLfDblClick);
    // The floating combo does not move with its cell, so scrolling in either direction hides it.
    connect(dtQryCon, &TDatatbl::OnVScroll, cbValue, &QWidget::hide);
    connect(dtQryCon, &TDatatbl::OnHScroll, cbValue, &QWidget::hide);
    // activated reports a choice by the user and not a change made in code, so filling the combo
    // does not write into the grid.
    connect(cbValue, &QComboBox::activated, this, &TFrmQueryGuide::cbValueChange);
}

void TFrmQueryGuide::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// A new size can move the cell from under the combo. The pointer is tested because the base class
// can deliver this event independently of the grid setup.
void TFrmQueryGuide::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (cbValue)
        cbValue->hide();
}

void TFrmQueryGuide::FormShow()
{
    setStep(1);
    // Filling the controls before the dialog is shown is not a change by the user.
    FModified = false;
    // A stored name keeps the budget type and report that cbQryNameChange selected. Any other name
    // gets the default from BudgetKind, and rgDTypeClick is called by hand because the flag
    // silenced the radio buttons.
    if (!FindStoredQuery(FItems, cbQryName->currentText())) {
        m_loading = true;
        (BudgetKind == 1 ? rbFinal : rbBudget)->setChecked(true);
        m_loading = false;
        rgDTypeClick();
    }
    UpdateGuidePage();
    cbQryName->setFocus();
}

// Steps count from 1 and pages from 0. This just switches the page; title and buttons are set by
// UpdateGuidePage, which reads m_step and so has to be called afterwards.
void TFrmQueryGuide::setStep(int step)
{
    m_step = step;
    nbQryGuide->setCurrentIndex(step - 1);
}

// Wraps the free function of the same name, hence the leading colons. Refilling the combo changes
// its text, and without the flag that would run cbQryNameChange and reset the form.
void TFrmQueryGuide::LoadStoredQueryList()
{
    m_loading = true;
    ::LoadStoredQueryList(cbQryName, FItems, false);
    m_loading = false;
}

// Runs for every change of the name, including each typed character. A stored name loads its
// settings, while an unknown one resets the form to a new query with id 0 and no description.
void TFrmQueryGuide::cbQryNameChange()
{
    const QString text = cbQryName->currentText().trimmed();
    const TcbSelCon *it = FindStoredQuery(FItems, text);
    m_loading = true;
    if (!it) {
        FSearchId = 0;
        mmDesc->clear();
        (BudgetKind == 1 ? rbFinal : rbBudget)->setChecked(true);
        cbCol->setChecked(false);
        FResultColsChosen = 0;
        m_loading = false;
        rgDTypeClick();
        bbDelete->setEnabled(false);
        return;
    }
    FSearchId = it->Id.toInt();
    (it->BudgetType == 2 ? rbFinal : rbBudget)->setChecked(true);
    cbCol->setChecked(it->IfSpecifyResultCol == 1);
    FResultColsChosen = it->IfSpecifyResultCol == 1 ? 1 : 0;
    mmDesc->setPlainText(it->Remark);
    const QString caption = it->ReportCaption;
    m_loading = false;
    // Refills the report list for the chosen type and selects its first entry, so the stored
    // report has to be looked up after this call. If its caption is not in the list, the first
    // report stays selected.
    rgDTypeClick();
    const int r = cbQReport->findText(caption);
    // An unchanged index would need no further work, as rgDTypeClick has already handled the
    // current report. A changed one reaches cbQReportChange through the signal.
    if (r >= 0 && r != cbQReport->currentIndex())
        cbQReport->setCurrentIndex(r);
    bbDelete->setEnabled(!text.isEmpty());
}

// Refills the report combo silently, selects the first report and then calls cbQReportChange once.
// With no reports the index is -1, and that call clears QueryReportId.
void TFrmQueryGuide::rgDTypeClick()
{
    QueryBudgetType = rbFinal->isChecked() ? 2 : 1;
    m_loading = true;
    FillReportList(cbQReport, FReports, QueryBudgetType, QStringLiteral("0"));
    m_loading = false;
    if (cbQReport->count() > 0) {
        m_loading = true;
        cbQReport->setCurrentIndex(0);
        m_loading = false;
    }
    cbQReportChange();
}

void TFrmQueryGuide::cbQReportChange()
{
    // The item data, not the position in the combo, is the index into FReports.
    const int i = cbQReport->currentIndex() < 0 ? -1 : cbQReport->currentData().toInt();
    if (i < 0 || i >= FReports.size()) {
        // An empty report id is how bbNextClick recognises that no report is chosen; the other
        // globals keep their former values.
        QueryReportId.clear();
        return;
    }
    const TcbData &d = FReports.at(i);
    QueryReportId = d.Id;
    QueryRepType = d.RepType;
    QueryTableName = d.TableName.trimmed();
    QueryUnitType = d.UnitType;
    QueryTotalType = d.TotalType;
    // These rows turn report row numbers into grid rows in BuildColumnGrid.
    FGuideStartRow = d.StartRow;
    FGuideTailRow = d.TailRow;
}

void TFrmQueryGuide::cbColClick() { FResultColsChosen = cbCol->isChecked() ? 1 : 0; }

// Tells whether stored columns and conditions can still be loaded for the current choice. Budget
// type, report and the column tick are compared; the description is not. A name without a stored
// query counts as different.
bool TFrmQueryGuide::DefinitionDiffersFromStored() const
{
    const TcbSelCon *it = FindStoredQuery(FItems, cbQryName->currentText());
    if (!it)
        return true;
    return it->BudgetType != QueryBudgetType || it->ReportId != QueryReportId
           || it->IfSpecifyResultCol != (cbCol->isChecked() ? 1 : 0);
}

void TFrmQueryGuide::UpdateGuidePage()
{
    // Shows the listed buttons and hides the rest, so each step has to name its complete set.
    const auto show = [this](std::initializer_list<QPushButton *> on) {
        for (QPushButton *b : {bbClear, bbSave, bbCancel, bbPrev, bbDelete, bbNext, bbFinish})
            b->setVisible(std::find(on.begin(), on.end(), b) != on.end());
    };
    if (m_step == 1) {
        setWindowTitle(Caption + QStringLiteral(" - 步骤一"));
        show({bbCancel, bbDelete, bbNext});
        bbDelete->setEnabled(FindStoredQuery(FItems, cbQryName->currentText()) != nullptr);
    } else if (m_step == 2) {
        setWindowTitle(Caption + QStringLiteral(" - 步骤二"));
        show({bbCancel, bbPrev, bbNext});
        // m_selTab is reset together with the tab, since pcSelConChanging compares the two to
        // detect a switch.
        m_selTab = 0;
        {
            const QSignalBlocker block(pcSelCon);
            pcSelCon->setCurrentIndex(0);
        }
        // After a change the ticks in the grid count; otherwise the stored ticks are loaded into
        // it. bbNextClick clears FModified just before coming here, so an unchanged stored query
        // takes the second path.
        if (DefinitionDiffersFromStored() || FModified) {
            CollectTickedColumns();
        } else {
            // Collects one label per grid row from the read-only drop-down column, as
            // LoadStoredColumns needs them. Without such a column the labels are empty.
            QStringList rowTexts;
            for (int r = 0; r < dtSelCol->RowCount(); ++r) {
                QString t;
                for (int c = 0; c < dtSelCol->ColumnCount(); ++c)
                    if (dtSelCol->ColumnCellType(c) == CellType::DropDownList)
                        t = dtSelCol->CellText(r, c);
                rowTexts << t;
            }
            QList<TStoredColumn> stored;
            LoadStoredColumns(FSearchId, FGuideStartRow, rowTexts, stored);
            // Descriptor c belongs to grid column c, so the position found by field name can be
            // used to tick the cell. Fixed label columns are left out by the cell type test.
            for (const TStoredColumn &s : stored)
                for (int c = 0; c < ReportColumnDescs.size() && c < dtSelCol->ColumnCount(); ++c)
                    if (ReportColumnDescs.at(c).FName.compare(s.FName, Qt::CaseInsensitive) == 0
                        && dtSelCol->ColumnCellType(c) == CellType::CheckBox)
                        dtSelCol->SetCellChecked(s.GridRow, c, true);
            // Rebuilt in the order of QueryColumns. A column number the report does not have is
            // skipped.
            QueryColumnDescs.clear();
            for (const TQueryColumn &q : QueryColumns)
                if (const TColDesc *d = descOf(ReportColumnDescs, q.colNum()))
                    QueryColumnDescs.append(*d);
        }
        FillTitleGrid();
    } else {
        setWindowTitle(Caption + QStringLiteral(" - 步骤三"));
        show({bbCancel, bbPrev, bbFinish, bbClear, bbSave});
    }
}

// ---------------------------------------------------------------- step 2

void TFrmQueryGuide::BuildColumnGrid()
{
    // Rebuilds the grid and ReportColumnDescs together so that index c means the same column in
    // both; other methods rely on this. Changes are silenced meanwhile, and each way out has to
    // reset the flag.
    m_loading = true;
    dtSelCol->SetRowCount(0);
    dtSelCol->SetColumnCount(0);
    ReportColumnDescs.clear();
    FIdCardColNum.clear();
    FIdCardFName.clear();
    FIdCardTitle.clear();
    // The budget type selects which data source the report description is read from, here and for
    // the fixed rows below.
    TAdoQuery q(QueryBudgetType == 2 ? 2 : 1);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from ReportCol where ReportId=? order by ColNum"), q,
                           {QueryReportId.toInt()})) {
        m_loading = false;
        return;
    }
    const bool fixedRows = IsFixedRows();
    QList<int> sizes;
    for (int i = 0; i < q.RecordCount(); ++i) {
        const auto t = [&](const char *f) { return varnolt::db::textOf(q.Value(i, QLatin1String(f))); };
        const bool isFixed = q.Value(i, QStringLiteral("IsFiexedCol")).toBool();
        // On a fixed-row report, a type "2" column that is not fixed is dropped entirely. It can
        // then be neither ticked nor used in a condition.
        if (fixedRows && t("FieldType") == QLatin1String("2") && !isFixed)
            continue;
        ReportColumnDescs.append({t("ColNum"), t("FName"), t("FieldType"), t("Caption"), t("DateStyle"),
                                  isFixed ? QStringLiteral("True") : QStringLiteral("False")});
        // Appended after the skip above, so sizes keeps the same indexes as the descriptors.
        sizes << t("SizeNum").toInt();
        // Remembers the first column marked IsCheckOnce. FillGroupChoices offers it for grouping
        // and OrderColumnsForGroup moves it to the front; on fixed-row reports it stays empty.
        if (!fixedRows && q.Value(i, QStringLiteral("IsCheckOnce")).toBool() && FIdCardColNum.isEmpty()) {
            FIdCardColNum = t("ColNum");
            FIdCardFName = t("FName");
        }
    }
    dtSelCol->SetColumnCount(int(ReportColumnDescs.size()));
    for (int c = 0; c < ReportColumnDescs.size(); ++c) {
        const TColDesc &d = ReportColumnDescs.at(c);
        const QString head = d.ColNum + QLatin1Char(' ') + d.Caption;
        dtSelCol->SetColumnCaption(c, head);
        // The drop-down cell type marks the column that carries row labels, and other methods
        // recognise it by that type. Check boxes mark columns that can be chosen.
        if (d.IsFiexedCol == QLatin1String("True")) {
            dtSelCol->SetColumnCellType(c, CellType::DropDownList);
            dtSelCol->SetColumnReadOnly(c, true);
            // Eight pixels per unit of size with a floor of 80: size 20 gives 160, size 5 gives
            // 80.
            dtSelCol->SetColumnWidth(c, qMax(80, sizes.value(c) * 8));
        } else {
            dtSelCol->SetColumnCellType(c, CellType::CheckBox);
            // Follows the heading length with a floor of 40: five characters give 65, two give 40.
            dtSelCol->SetColumnWidth(c, qMax(40, 13 * int(head.size())));
        }
    }
    QStringList rowTexts;
    if (fixedRows) {
        TAdoQuery fr(QueryBudgetType == 2 ? 2 : 1);
        if (AppSvr->OpenQuery(QStringLiteral("select * from ReportFiexedRow where ReportId=? order by RowNum"), fr,
                              {QueryReportId.toInt()}))
            for (int i = 0; i < fr.RecordCount(); ++i)
                rowTexts << QString::number(fr.Value(i, QStringLiteral("RowNum")).toInt() - FGuideStartRow + 1)
                                + QLatin1Char(' ') + fr.Value(i, QStringLiteral("ShowStr")).toString();
        // Without row texts the count comes from the row range: start 5 and tail 20 give 15 rows.
        // A tail before the start gives none.
        dtSelCol->SetRowCount(rowTexts.isEmpty() ? qMax(0, FGuideTailRow - FGuideStartRow) : int(rowTexts.size()));
    } else {
        // Without fixed rows a single row is enough, as a tick stands for the whole column.
        dtSelCol->SetRowCount(1);
    }
    for (int c = 0; c < ReportColumnDescs.size(); ++c)
        if (ReportColumnDescs.at(c).IsFiexedCol == QLatin1String("True"))
            for (int r = 0; r < rowTexts.size(); ++r)
                dtSelCol->SetCellText(r, c, rowTexts.at(r));
    // Kept for the row choice in the condition grid, which takes its items as one tab-separated
    // text.
    FFixedRowList = rowTexts.join(QLatin1Char('\t'));
    m_loading = false;
}

// Rebuilds QueryColumns and QueryColumnDescs from the ticks, one entry in each per ticked cell, so
// equal indexes belong together. Titles return to their defaults; a caller that wants to keep
// typed ones has to restore them, as OrderColumnsForGroup does.
void TFrmQueryGuide::CollectTickedColumns()
{
    QueryColumns.clear();
    QueryColumnDescs.clear();
    const bool fixedRows = IsFixedRows();
    int fixedCol = -1;
    for (int c = 0; c < dtSelCol->ColumnCount(); ++c)
        if (dtSelCol->ColumnCellType(c) == CellType::DropDownList)
            fixedCol = c;
    // Columns form the outer loop, so the result is ordered column by column, and by row within a
    // column.
    for (int c = 0; c < dtSelCol->ColumnCount() && c < ReportColumnDescs.size(); ++c) {
        if (dtSelCol->ColumnCellType(c) != CellType::CheckBox)
            continue;
        const TColDesc &d = ReportColumnDescs.at(c);
        const QString colText = d.ColNum + QLatin1Char(' ') + d.Caption;
        for (int r = 0; r < dtSelCol->RowCount(); ++r) {
            if (!dtSelCol->CellChecked(r, c))
                continue;
            if (fixedRows) {
                // Without a label column the one-based row number stands in. Column "3 A" with row
                // "2 B" gets the default title "3 A-2 B".
                const QString rowText = fixedCol >= 0 ? dtSelCol->CellText(r, fixedCol) : QString::number(r + 1);
                QueryColumns.append({colText, rowText, colText + QLatin1Char('-') + rowText});
            } else {
                QueryColumns.append({colText, QString(), colText});
            }
            QueryColumnDescs.append(d);
        }
    }
}

// Grid row i shows QueryColumns entry i, which dtSelConNameChange relies on when it writes a title
// back. The flag keeps the fill from being taken for typing.
void TFrmQueryGuide::FillTitleGrid()
{
    m_loading = true;
    dtSelConName->SetRowCount(int(QueryColumns.size()));
    for (int i = 0; i < QueryColumns.size(); ++i) {
        dtSelConName->SetCellText(i, 0, QueryColumns.at(i).ColText);
        dtSelConName->SetCellText(i, 1, QueryColumns.at(i).Row);
        dtSelConName->SetCellText(i, 2, QueryColumns.at(i).Title);
    }
    dtSelConName->SetColumnVisible(1, IsFixedRows());
    m_loading = false;
}

void TFrmQueryGuide::dtSelColChange(int, int column)
{
    // Programmatic ticks are collected by whoever set them, and the label column does not
    // contribute to the selection.
    if (m_loading || dtSelCol->ColumnCellType(column) != CellType::CheckBox)
        return;
    FModified = true;
    CollectTickedColumns();
    FillTitleGrid();
}

void TFrmQueryGuide::NAllClick()
{
    if (m_step != 2)
        return;
    // Silences the grid so that the selection is collected once after the loops and not once per
    // cell.
    m_loading = true;
    for (int c = 0; c < dtSelCol->ColumnCount(); ++c)
        if (dtSelCol->ColumnCellType(c) == CellType::CheckBox)
            for (int r = 0; r < dtSelCol->RowCount(); ++r)
                dtSelCol->SetCellChecked(r, c, true);
    m_loading = false;
    FModified = true;
    CollectTickedColumns();
    FillTitleGrid();
}

void TFrmQueryGuide::NCancelClick()
{
    if (m_step != 2)
        return;
    // Works as in NAllClick; collecting afterwards leaves QueryColumns empty, and bbNextClick then
    // refuses to go on.
    m_loading = true;
    for (int c = 0; c < dtSelCol->ColumnCount(); ++c)
        if (dtSelCol->ColumnCellType(c) == CellType::CheckBox)
            for (int r = 0; r < dtSelCol->RowCount(); ++r)
                dtSelCol->SetCellChecked(r, c, false);
    m_loading = false;
    FModified = true;
    CollectTickedColumns();
    FillTitleGrid();
}

// The switch has already happened here, and m_selTab still holds the tab that was left. With no
// chosen columns there are no titles to edit, so the former tab is restored under a blocker to
// avoid entering this handler again.
void TFrmQueryGuide::pcSelConChanging(int index)
{
    if (index == m_selTab)
        return;
    if (QueryColumns.isEmpty()) {
        const QSignalBlocker block(pcSelCon);
        pcSelCon->setCurrentIndex(m_selTab);
        ShowInfo(QStringLiteral("请选择要设置的表格或者列！"));
        return;
    }
    m_selTab = index;
    if (index == 1)
        FillTitleGrid();
}

void TFrmQueryGuide::dtSelConNameChange(int row, int column)
{
    // The row is tested against the list because the index is used to write into it directly.
    if (m_loading || column != 2 || row < 0 || row >= QueryColumns.size())
        return;
    FModified = true;
    QueryColumns[row].Title = dtSelConName->CellText(row, 2);
}

// ---------------------------------------------------------------- step 3

void TFrmQueryGuide::PrepareConditionGrid()
{
    // Fixed-row reports offer the unit type and their own columns as conditions. Other reports
    // offer their own columns just when result columns are chosen.
    const bool fixedRows = IsFixedRows();
    const bool choose = cbCol->isChecked();
    QStringList columns{CondUnitCode};
    if (fixedRows)
        columns << CondUnitType;
    columns << CondAtBJ;
    if (fixedRows || choose)
        for (const TColDesc &d : ReportColumnDescs)
            if (d.IsFiexedCol != QLatin1String("True"))
                columns << d.ColNum + QLatin1Char(' ') + d.Caption;
    dtQryCon->SetColumnList(ccColumn, columns);
    dtQryCon->SetColumnVisible(ccRow, fixedRows);
    dtQryCon->SetColumnListText(ccRow, FFixedRowList);
    cbValue->hide();
    // Held through the whole fill so that neither the combos nor the grid mark the query as
    // modified.
    m_loading = true;
    if (choose) {
        pnGroupSort->show();
        // Titles can have been edited in step 2, so both choice lists are rebuilt before a stored
        // group or sort title is looked up in them.
        FillSortChoices();
        FillGroupChoices();
        cbGruop->setCurrentIndex(cbGruop->count() > 0 ? 0 : -1);
        // Stored settings may refer to columns or titles that have changed, so after a change this
        // page starts without conditions and without a limit.
        if (FModified || DefinitionDiffersFromStored()) {
            cbTop->setChecked(false);
            sedtTop->setEnabled(false);
            // Argument 1 empties the grid, as for bbClearClick; NDelRowClick passes 0 for the
            // current row.
            DataTableDeleteRow(dtQryCon, 1);
        } else {
            QList<TConditionGridRow> rows;
            LoadStoredConditions(FSearchId, FGuideStartRow, true, rows);
            SetGridConditions(rows);
            TStoredGroupSort gs;
            LoadStoredGroupSort(FSearchId, gs);
            // A stored number below 1 means no limit. The spin box then keeps its value and is
            // just disabled.
            cbTop->setChecked(gs.TopNum >= 1);
            sedtTop->setEnabled(gs.TopNum >= 1);
            if (gs.TopNum >= 1)
                sedtTop->setValue(gs.TopNum);
            // A stored group that is no longer offered leaves the first entry selected.
            const int g = cbGruop->findText(gs.GroupText);
            if (g >= 0)
                cbGruop->setCurrentIndex(g);
            if (!fixedRows) {
                // cbGruopChange is silenced at this point, so the order is applied by hand. The
                // sort ticks follow later because this call rebuilds the sort list.
                OrderColumnsForGroup();
            }
            (gs.Descending ? rbDesc : rbAsc)->setChecked(true);
            // Stored titles that are no longer among the columns are dropped.
            for (const QString &t : gs.SortTitles)
                if (FSortItems.contains(t))
                    cbSortField->setChecked(t, true);
        }
        // The run takes each chosen column's descriptor from the offered ones.
        QueryColumnDescs.clear();
        for (const TQueryColumn &q : QueryColumns)
            if (const TColDesc *d = descOf(ReportColumnDescs, q.colNum()))
                QueryColumnDescs.append(*d);
    } else {
        pnGroupSort->hide();
        if (DefinitionDiffersFromStored()) {
            DataTableDeleteRow(dtQryCon, 1);
        } else {
            QList<TConditionGridRow> rows;
            LoadStoredConditions(FSearchId, FGuideStartRow, false, rows);
            SetGridConditions(rows);
        }
    }
    m_loading = false;
}

// The items follow the order of QueryColumns, so this has to run again after each reordering.
void TFrmQueryGuide::FillSortChoices()
{
    FSortItems.clear();
    for (const TQueryColumn &c : QueryColumns)
        FSortItems << c.Title;
    cbSortField->setItems(FSortItems);
}

void TFrmQueryGuide::FillGroupChoices()
{
    QStringList groups;
    if (IsFixedRows()) {
        groups << CondUnitType << CondAtBJ;
        // The loop includes the upper bound: a rule of size 3 gives the four levels 0 to 3,
        // provided LevelNames has that many. The cap of 10 allows at most eleven.
        const int levels = qMin(int(UnitCodeRule.size()), 10);
        for (int i = 0; i <= levels && i < LevelNames.size(); ++i)
            groups << GroupUnit + QLatin1Char('-') + LevelNames.at(i);
    } else {
        // The group entry shows the title the user gave the IsCheckOnce column, so it is looked up
        // afresh each time. It stays empty when that column was not chosen, and the entry is then
        // left out.
        FIdCardTitle.clear();
        for (const TQueryColumn &c : QueryColumns)
            if (!FIdCardColNum.isEmpty() && c.colNum() == FIdCardColNum) {
                FIdCardTitle = c.Title;
                break;
            }
        if (!FIdCardTitle.isEmpty())
            groups << FIdCardTitle;
        groups << CondAtBJ << GroupUnit + QStringLiteral("-") + LevelNames.value(0);
    }
    // Clearing and filling would otherwise change the index and reach cbGruopChange.
    const QSignalBlocker block(cbGruop);
    cbGruop->clear();
    cbGruop->addItems(groups);
}

// Puts the IsCheckOnce column first when the query is grouped by it, and returns to grid order for
// any other group. With columns 1, 2, 3 and column 3 as that column, the order becomes 3, 1, 2.
void TFrmQueryGuide::OrderColumnsForGroup()
{
    if (IsFixedRows() || !cbCol->isChecked())
        return;
    if (!FIdCardTitle.isEmpty() && cbGruop->currentText() == FIdCardTitle) {
        for (int i = 0; i < QueryColumns.size(); ++i)
            if (QueryColumns.at(i).colNum() == FIdCardColNum) {
                QueryColumns.move(i, 0);
                // Moved in step with QueryColumns so that equal indexes keep belonging together.
                if (i < QueryColumnDescs.size())
                    QueryColumnDescs.move(i, 0);
                break;
            }
    } else {
        // The ticks in grid order again; the titles the user typed stay with their columns.
        const QList<TQueryColumn> before = QueryColumns;
        // This replaces the list and its titles, which is why a copy was taken first. Titles are
        // matched back by column and row text together, as one column can appear with several
        // rows.
        CollectTickedColumns();
        for (TQueryColumn &c : QueryColumns)
            for (const TQueryColumn &b : before)
                if (b.ColText == c.ColText && b.Row == c.Row)
                    c.Title = b.Title;
    }
    // The ticks are remembered by title because the list is rebuilt in a new order. CheckTitles
    // has made titles distinct by now, so the text identifies the column.
    const QStringList ticked = cbSortField->checkedItems();
    FillSortChoices();
    for (const QString &t : ticked)
        cbSortField->setChecked(t, true);
}

void TFrmQueryGuide::cbGruopChange()
{
    FModified = true;
    OrderColumnsForGroup();
}

// Null for unit attributes and for columns the report does not have. The pointer is valid until
// BuildColumnGrid rebuilds the descriptors.
const TColDesc *TFrmQueryGuide::descOfColumnText(const QString &column) const
{
    if (!UnitConditionField(column).isEmpty())
        return nullptr;
    return descOf(ReportColumnDescs, firstItem(column));
}

bool TFrmQueryGuide::isUnitAttribute(const QString &column) const { return !UnitConditionField(column).isEmpty(); }

// Reads the cells as they stand, so an open cell editor has to be closed first; the save and
// finish handlers do so. Without fixed rows the hidden row cell is passed on as empty.
QList<TConditionGridRow> TFrmQueryGuide::GridConditions() const
{
    QList<TConditionGridRow> rows;
    const bool fixedRows = IsFixedRows();
    for (int r = 0; r < dtQryCon->RowCount(); ++r)
        rows.append({dtQryCon->CellText(r, ccColumn), fixedRows ? dtQryCon->CellText(r, ccRow) : QString(),
                     dtQryCon->CellText(r, ccRelation), dtQryCon->CellText(r, ccValue),
                     dtQryCon->CellText(r, ccConnective)});
    return rows;
}

void TFrmQueryGuide::SetGridConditions(const QList<TConditionGridRow> &rows)
{
    // The former flag is restored and not simply cleared, because PrepareConditionGrid calls this
    // while it is still loading.
    const bool was = m_loading;
    m_loading = true;
    DataTableDeleteRow(dtQryCon, 1);
    // One row remains even without conditions, so the user has somewhere to type.
    dtQryCon->SetRowCount(qMax(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        const TConditionGridRow &g = rows.at(r);
        dtQryCon->SetCellText(r, ccColumn, g.Column);
        dtQryCon->SetCellText(r, ccRow, g.Row);
        dtQryCon->SetCellText(r, ccRelation, g.Relation);
        dtQryCon->SetCellText(r, ccValue, g.Value);
        dtQryCon->SetCellText(r, ccConnective, g.Connective);
    }
    m_loading = was;
}

void TFrmQueryGuide::dtQryConChange(int row, int column)
{
    if (m_loading)
        return;
    FModified = true;
    // The cell writes below would otherwise enter this handler again.
    m_loading = true;
    // Choosing a connective in the last row announces a further condition, so an empty row is
    // added for it.
    if (column == ccConnective && row == dtQryCon->RowCount() - 1 && !dtQryCon->CellText(row, column).isEmpty())
        dtQryCon->SetRowCount(dtQryCon->RowCount() + 1);
    // A new condition column can make the other cells unsuitable. A unit attribute clears row and
    // value, a yes/no column the value, and other columns leave both alone.
    if (column == ccColumn) {
        const QString c = dtQryCon->CellText(row, ccColumn);
        if (isUnitAttribute(c)) {
            dtQryCon->SetCellText(row, ccRow, QString());
            dtQryCon->SetCellText(row, ccValue, QString());
        } else if (IsYesNoColumn(firstItem(c), cbCol->isChecked())) {
            dtQryCon->SetCellText(row, ccValue, QString());
        }
    }
    m_loading = false;
}

void TFrmQueryGuide::dtQryConLfClick(int row, int column)
{
    // Ends the edit first so that the cell texts read below are current, and removes a combo left
    // over from another cell.
    dtQryCon->EndEdit();
    cbValue->hide();
    if (row < 0)
        return;
    const QString c = dtQryCon->CellText(row, ccColumn);
    const QString field = UnitConditionField(c);
    if (column == ccValue) {
        QStringList items;
        if (field == QLatin1String("UnitTypeCode"))
            items = {QStringLiteral("行政单位"), QStringLiteral("事业单位")};
        else if (field == QLatin1String("IsAtBJ"))
            items = {QStringLiteral("京内"), QStringLiteral("京外")};
        else if (field.isEmpty() && IsYesNoColumn(firstItem(c), cbCol->isChecked()))
            items = {QStringLiteral("是"), QStringLiteral("否")};
        // Attributes with two possible values get the floating combo; everything else, including
        // the unit code, is typed in the cell.
        if (!items.isEmpty()) {
            // Remembers the target cell for cbValueChange, which the combo calls without any
            // position.
            m_valueRow = row;
            m_valueCol = column;
            cbValue->clear();
            cbValue->addItems(items);
            // A cell text outside the list gives -1, which leaves the combo without a selection.
            cbValue->setCurrentIndex(int(items.indexOf(dtQryCon->CellText(row, column))));
            PlaceComboOnCell(dtQryCon, cbValue, row, column);
        } else {
            dtQryCon->EditCell(row, column);
        }
        return;
    }
    // The item list belongs to the whole column, so it is switched at each click to suit the
    // clicked row: empty for a unit attribute, the report's rows otherwise.
    if (column == ccRow) {
        if (!field.isEmpty()) {
            dtQryCon->SetColumnListText(ccRow, QString());
            const bool was = m_loading;
            m_loading = true;
            dtQryCon->SetCellText(row, ccRow, QString());
            m_loading = was;
        } else {
            dtQryCon->SetColumnListText(ccRow, FFixedRowList);
        }
    }
}

void TFrmQueryGuide::dtQryConLfDblClick(int row, int column)
{
    if (row < 0)
        return;
    // A unit code can be picked from a unit selection dialog as well as typed; the single selected
    // code is taken from position 0. Other cells open their normal editor.
    if (column == ccValue && UnitConditionField(dtQryCon->CellText(row, ccColumn)) == QLatin1String("UnitCode")) {
        TFrmSelUnit picker(this);
        picker.SelMode = QStringLiteral("All");
        picker.SingleSelect = 1;
        picker.UseUnitTable = 1;
        if (varnolt::ui::dialogs().execModal(&picker) == QDialog::Accepted && !picker.SelCodes.isEmpty()) {
            // The write bypasses dtQryConChange, so FModified has to be set here.
            m_loading = true;
            dtQryCon->SetCellText(row, ccValue, picker.SelCodes.value(0));
            m_loading = false;
            FModified = true;
        }
        return;
    }
    dtQryCon->EditCell(row, column);
}

void TFrmQueryGuide::cbValueChange()
{
    // Rows can have been deleted since the combo was placed, so the remembered row is tested
    // again.
    if (m_valueRow < 0 || m_valueRow >= dtQryCon->RowCount())
        return;
    m_loading = true;
    dtQryCon->SetCellText(m_valueRow, m_valueCol, cbValue->currentText());
    m_loading = false;
    FModified = true;
    cbValue->hide();
}

void TFrmQueryGuide::bbClearClick()
{
    if (!AskYesNo(QStringLiteral("确定要删除所有查询条件吗？"), InfoCaption))
        return;
    // The cell under the combo is about to go, so the combo is hidden before the rows are removed.
    cbValue->hide();
    DataTableDeleteRow(dtQryCon, 1);
    FModified = true;
}

void TFrmQueryGuide::NDelRowClick()
{
    if (!AskYesNo(QStringLiteral("确定要删除该行条件吗？"), InfoCaption))
        return;
    cbValue->hide();
    // Removes the current row; the change is recorded here explicitly, as for clearing the grid.
    DataTableDeleteRow(dtQryCon, 0);
    FModified = true;
}

// ---------------------------------------------------------------- moving between steps

void TFrmQueryGuide::bbNextClick()
{
    if (m_step == 1) {
        // The report id is tested beside the combo because deleting a query, or a type without
        // reports, leaves it empty.
        if (cbQryName->currentText().trimmed().isEmpty() || cbQReport->currentIndex() < 0 || QueryReportId.isEmpty()) {
            ShowInfo(QStringLiteral("查询条件名称和报表不允许为空！"));
            return;
        }
        // A new name has nothing stored behind it, so closing the wizard from here on asks for
        // confirmation.
        if (!FindStoredQuery(FItems, cbQryName->currentText())) {
            FSaved = false;
            FModified = true;
        }
        // Columns from an earlier pass may belong to another report, so they are dropped before
        // the grid is rebuilt.
        QueryColumns.clear();
        QueryColumnDescs.clear();
        BuildColumnGrid();
        if (cbCol->isChecked()) {
            // Clears the mark set above so that UpdateGuidePage loads the stored ticks when the
            // definition matches. A new name still counts as different there.
            FModified = false;
            setStep(2);
            UpdateGuidePage();
        } else {
            // Without a column choice step 2 has nothing to ask, so the wizard goes straight to
            // the conditions.
            setStep(3);
            PrepareConditionGrid();
            UpdateGuidePage();
        }
        return;
    }
    if (m_step == 2) {
        // A title still being typed has to reach QueryColumns before it is checked.
        dtSelConName->EndEdit();
        RunNow = 1;
        if (QueryColumns.isEmpty()) {
            ShowInfo(QStringLiteral("请设置查询的列！"));
            return;
        }
        const QString m = CheckTitles(QueryColumns);
        if (!m.isEmpty()) {
            ShowInfo(m);
            return;
        }
        setStep(3);
        PrepareConditionGrid();
        UpdateGuidePage();
    }
}

void TFrmQueryGuide::bbPrevClick()
{
    cbValue->hide();
    dtQryCon->EndEdit();
    if (m_step == 3 && cbCol->isChecked()) {
        // Going back to the columns does not call UpdateGuidePage, because that would load or
        // collect the ticks again and replace typed titles with defaults. Title and buttons are
        // therefore set here directly.
        setStep(2);
        m_selTab = 0;
        const QSignalBlocker block(pcSelCon);
        pcSelCon->setCurrentIndex(0);
        setWindowTitle(Caption + QStringLiteral(" - 步骤二"));
        for (QPushButton *b : {bbClear, bbSave, bbDelete, bbFinish})
            b->hide();
        for (QPushButton *b : {bbCancel, bbPrev, bbNext})
            b->show();
        return;
    }
    // Reached from step 2, and from step 3 when no columns are chosen.
    setStep(1);
    UpdateGuidePage();
}

// ---------------------------------------------------------------- checks, save, finish

TGuideDefinition TFrmQueryGuide::Definition() const
{
    // A snapshot of the controls at the time of the call; an open cell editor has to be closed
    // beforehand or its text is missing.
    TGuideDefinition def;
    def.Name = cbQryName->currentText();
    def.RemarkLines = mmDesc->toPlainText().split(QLatin1Char('\n'));
    def.ChooseColumns = cbCol->isChecked();
    def.TopTicked = cbTop->isChecked();
    def.TopValue = sedtTop->value();
    def.GroupText = cbGruop->currentText();
    def.Descending = rbDesc->isChecked();
    def.SortText = cbSortField->checkedItems().join(QLatin1Char(';'));
    def.Conditions = GridConditions();
    def.GuideStartRow = FGuideStartRow;
    def.IdCardTitle = FIdCardTitle;
    def.IdCardColNum = FIdCardColNum;
    def.IdCardFName = FIdCardFName;
    return def;
}

bool TFrmQueryGuide::CheckGuideConditions()
{
    QString m;
    // The limit is part of the group and sort panel, which is shown just with chosen columns, so
    // it is not checked otherwise.
    if (cbCol->isChecked() && cbTop->isChecked())
        m = CheckTopCount(sedtTop->cleanText());
    if (m.isEmpty())
        m = CheckConditionRows(GridConditions(), IsFixedRows(), cbCol->isChecked(), ReportColumnDescs);
    if (m.isEmpty())
        return true;
    // bbSaveClick runs this check under a progress window, which has to go before the message
    // appears.
    hideProgress();
    ShowInfo(m);
    return false;
}

bool TFrmQueryGuide::save()
{
    const TGuideDefinition def = Definition();
    if (IsFixedRows() && def.ChooseColumns)
        ParseSortFields(def.SortText);
    // The id is 0 for a new query. SaveStoredQuery works on this local copy, and FSearchId takes
    // it over just after success.
    int id = FSearchId;
    const QString name = def.Name.trimmed();
    // Cleared first so that a failed attempt does not count as saved.
    FSaved = false;
    const bool ok = SaveStoredQuery(def, FItems, id, [this, &name] {
        // Reloads the list and selects the saved name again. The flag is needed because
        // cbQryNameChange would otherwise reset the form; the name is matched without regard to
        // case.
        LoadStoredQueryList();
        m_loading = true;
        const int i = cbQryName->findText(name, Qt::MatchFixedString);
        cbQryName->setCurrentIndex(i);
        m_loading = false;
    });
    if (!ok) {
        // The list of the failed unit of work may be gone with it.
        LoadStoredQueryList();
        // Reloading changes the combo text, so the typed name is put back and the user can try
        // again.
        m_loading = true;
        cbQryName->setEditText(name);
        m_loading = false;
        return false;
    }
    FSearchId = id;
    FSaved = true;
    FModified = false;
    return true;
}

void TFrmQueryGuide::bbSaveClick()
{
    // Nothing has changed since the last save.
    if (FSaved && !FModified)
        return;
    dtQryCon->EndEdit();
    cbValue->hide();
    bool saved = false;
    {
        // The scope ends the progress window before the follow-up below, also on the early return.
        ShowProgressScope progress(Saving);
        if (!CheckGuideConditions())
            return;
        saved = save();
    }
    // A query grouped by the IsCheckOnce column and saved without a sort field gets the first
    // title ticked.
    if (saved && !IsFixedRows() && cbCol->isChecked() && !FIdCardTitle.isEmpty()
        && cbGruop->currentText() == FIdCardTitle && cbSortField->checkedItems().isEmpty() && !FSortItems.isEmpty())
        cbSortField->setChecked(FSortItems.first(), true);
}

// Ends in one of three ways: an unchanged saved query is accepted, a changed one is saved and
// accepted, or the user declines saving and the definition is run directly with a rejected result.
void TFrmQueryGuide::bbFinishClick()
{
    dtQryCon->EndEdit();
    cbValue->hide();
    if (!CheckGuideConditions())
        return;
    const TGuideDefinition def = Definition();
    if (IsFixedRows() && def.ChooseColumns)
        ParseSortFields(def.SortText);
    // A stored query changed after it was loaded or saved is not the one the window would run.
    if (FSaved && !FModified) {
        // Passing false hands over the list and the selection without running the window's change
        // handler.
        giveListBack(false);
        // Tells closeEvent and reject that the decision is made, so they let the dialog go without
        // asking.
        m_closingOk = true;
        done(QDialog::Accepted);
        return;
    }
    if (AskYesNo(QStringLiteral("查询条件可能未保存,是否保存该查询条件？"), InfoCaption)) {
        bool saved = false;
        {
            ShowProgressScope progress(Saving);
            saved = save();
        }
        // A failed save leaves the wizard open with the definition intact.
        if (!saved)
            return;
        giveListBack(false);
        m_closingOk = true;
        done(QDialog::Accepted);
        return;
    }
    FSaved = true;
    // With 0 the caller can tell this run from a plain cancel, although both return false;
    // closeEvent also leaves the report globals alone.
    RunNow = 0;
    if (m_window)
        m_window->RunGuideQuery(def);
    m_closingOk = true;
    done(QDialog::Rejected);
}

void TFrmQueryGuide::giveListBack(bool apply)
{
    if (!m_window)
        return;
    // The list is replaced before the combo is filled, because the item data are positions in that
    // list.
    m_window->FSelCons = FItems;
    {
        const QSignalBlocker block(m_windowCombo);
        m_windowCombo->clear();
        for (int i = 0; i < FItems.size(); ++i)
            m_windowCombo->addItem(FItems.at(i).SearchName, i);
        const TcbSelCon *it = FindStoredQuery(FItems, cbQryName->currentText());
        // The distance from the start of the list is also the combo position, as the items were
        // added in list order. With no match nothing is selected.
        m_windowCombo->setCurrentIndex(it ? int(it - FItems.constData()) : -1);
    }
    // The blocker kept the window from noticing the new selection, so its handler is called by
    // hand when wanted.
    if (apply)
        m_window->cbSelConChange();
}

void TFrmQueryGuide::bbCancelClick()
{
    // With anything unsaved or changed the decision is left to closeEvent, which may ask. A saved
    // and unchanged query closes here without a question.
    if (!FSaved || FModified) {
        close();
        return;
    }
    giveListBack(false);
    if (m_window)
        m_window->edtReport->clear();
    m_closingOk = true;
    done(QDialog::Rejected);
}

// The Escape key arrives here as well, and is sent through the same path as the cancel button.
void TFrmQueryGuide::reject()
{
    if (m_closingOk)
        QDialog::reject();
    else
        bbCancelClick();
}

void TFrmQueryGuide::closeEvent(QCloseEvent *event)
{
    if (m_closingOk) {
        QDialog::closeEvent(event);
        return;
    }
    // Asks just when there is unsaved work. Ignoring the event keeps the wizard open with its
    // contents.
    if (!FSaved && FModified) {
        if (!AskYesNo(QStringLiteral("查询条件可能未保存,确定取消查询向导吗？"), InfoCaption)) {
            event->ignore();
            return;
        }
        giveListBack(true);
    } else if (RunNow != 0) {
        // Puts back the report from the moment of opening before the window's handler runs in
        // giveListBack, as that handler may read these globals.
        QueryReportId = m_openReportId;
        QueryRepType = m_openRepType;
        QueryTableName = m_openTable;
        giveListBack(true);
    }
    // Set before done so that a further close event passes straight through.
    m_closingOk = true;
    event->accept();
    done(QDialog::Rejected);
}

void TFrmQueryGuide::bbDeleteClick()
{
    // Id 0 means the name has no stored query behind it, so there is nothing to delete.
    if (FSearchId == 0 || !AskYesNo(QStringLiteral("确定要删除此查询条件吗？"), InfoCaption))
        return;
    bool ok = false;
    {
        ShowProgressScope progress(QStringLiteral("正在删除查询条件......"));
        // The callback refreshes FItems and the combo, so the deleted name is gone before the
        // fields are reset below.
        ok = DeleteStoredQuery(FSearchId, [this] { LoadStoredQueryList(); });
    }
    if (!ok) {
        LoadStoredQueryList();
        return;
    }
    // Empties step 1 silently; otherwise cbQryNameChange would run and select a default report
    // again.
    m_loading = true;
    cbQryName->setCurrentIndex(-1);
    cbQryName->setEditText(QString());
    mmDesc->clear();
    cbQReport->setCurrentIndex(-1);
    m_loading = false;
    FSearchId = 0;
    // Makes bbNextClick refuse to go on until a report is chosen.
    QueryReportId.clear();
    UpdateGuidePage();
    bbDelete->setEnabled(false);
    // The deletion is already stored, so cancelling without further changes hands the shortened
    // list back without a question.
    FSaved = true;
}
