/*
 * Builds and runs the modal form through which a template's header row in ReportM is created or
 * changed. The constructor sets defaults and wires the slots; Init() must follow before the form
 * is shown, since it decides between new and edit mode and loads the stored row. On OK a new
 * template first passes checkNew(), then save() writes in one transaction, and the form is
 * accepted only if that succeeded. FBudgetKind is the state they share: it picks the connection
 * that is read, checked and written. InstallReportPropertyDialogs() hooks the form into the
 * designer and translates the designer's kind numbers.
 */
#include "templates/UntNewReport.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "templates/UntPrintSet.h"
#include "templates/UntReportTemplate.h"
#include "templates/UntTemplateTables.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

using varnolt::db::DbError;

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, QWidget *parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this))
{
    // The button id is the position in `items`, so ItemIndex() can return the checked id directly
    // and callers can store it as a column value.
    auto *l = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        l->addWidget(b);
    }
    // idClicked reports clicks by the user, not setChecked(), so SetItemIndex() never raises
    // Click. Code that sets an index must update whatever depends on it itself, as Init() does
    // with FBudgetKind.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int) { emit Click(); });
}

int TRadioGroup::ItemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    // An index without a button leaves the present choice as it is. A BudgetType of 0 in the
    // database, for example, arrives here as -1 and the default set by the constructor stays
    // checked.
    if (QAbstractButton *b = m_group->button(index))
        b->setChecked(true);
}

int TRadioGroup::Count() const
{
    return int(m_group->buttons().size());
}

namespace {

// Stored codes in the order of the RgUnitType buttons: save() looks a code up by button index, and
// unitTypeIndex() is the way back. The two and the button order must change together.
const QStringList UnitTypeCodes = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("0")};

int unitTypeIndex(const QString &code)
{
    if (code == QLatin1String("01"))
        return 0;
    if (code == QLatin1String("02"))
        return 1;
    // Every code other than "01" and "02", an empty one included, selects the third button; saving
    // then stores "0".
    return 2;
}

// A memo limited to `max` characters, as the edits' maxLength limits them.
void limitMemo(QPlainTextEdit *memo, int max)
{
    // The memo is also the context object, so the connection ends with it. setPlainText() raises
    // textChanged again from inside the handler; that nested call finds exactly `max` characters
    // and does nothing, which ends the recursion. Cutting 203 characters to 200 thus takes one
    // replacement. The cursor is moved because setPlainText() puts it back at the start.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, max] {
        const QString t = memo->toPlainText();
        if (t.size() > max) {
            memo->setPlainText(t.left(max));
            memo->moveCursor(QTextCursor::End);
        }
    });
}

}  // namespace

TFrmNewReport::TFrmNewReport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNewReport"));
    setWindowTitle(NewReportText::Caption);
    auto *main = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    main->addWidget(PageControl1);

    TabBasic = new QWidget(PageControl1);
    auto *basic = new QFormLayout(TabBasic);
    EditCaption = new QLineEdit(TabBasic);
    EditCaption->setObjectName(QStringLiteral("EditCaption"));
    EditCaption->setMaxLength(30);
    // The caption names the data table: letters only.
    EditCaption->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,30}")), EditCaption));
    basic->addRow(QStringLiteral("标识："), EditCaption);
    CmbReportType = new QComboBox(TabBasic);
    CmbReportType->setObjectName(QStringLiteral("CmbReportType"));
    // The index is stored as RepType: 0 fixed table, 1 table with floating rows, 2 cover.
    // CmbReportTypeChange() and save() test these numbers, so the order of the entries must not
    // change.
    CmbReportType->addItems({QStringLiteral("行列固定表"), QStringLiteral("行浮动表"), QStringLiteral("封面")});
    basic->addRow(QStringLiteral("报表类型："), CmbReportType);
    EditShowStr = new QLineEdit(TabBasic);
    EditShowStr->setObjectName(QStringLiteral("EditShowStr"));
    EditShowStr->setMaxLength(200);
    basic->addRow(QStringLiteral("标题："), EditShowStr);
    EditRepNum = new QLineEdit(TabBasic);
    EditRepNum->setObjectName(QStringLiteral("EditRepNum"));
    EditRepNum->setMaxLength(30);
    basic->addRow(QStringLiteral("报表编号："), EditRepNum);
    CmbJine = new QComboBox(TabBasic);
    CmbJine->setObjectName(QStringLiteral("CmbJine"));
    // The index is stored as MoneyUnit, 0 to 4; Init() clamps to the same range, so a further unit
    // needs the bound there raised too.
    CmbJine->addItems({QStringLiteral("元"), QStringLiteral("千元"), QStringLiteral("万元"), QStringLiteral("亿元"),
                       QStringLiteral("人")});
    basic->addRow(QStringLiteral("计量单位："), CmbJine);
    MRemark = new QPlainTextEdit(TabBasic);
    MRemark->setObjectName(QStringLiteral("MRemark"));
    limitMemo(MRemark, 200);
    basic->addRow(QStringLiteral("备注"), MRemark);
    PageControl1->addTab(TabBasic, QStringLiteral("基本属性"));

    TabOther = new QWidget(PageControl1);
    auto *other = new QHBoxLayout(TabOther);
    RgAdapt = new TRadioGroup(QStringLiteral("适应范围"), {QStringLiteral("输入表"), QStringLiteral("输出表")}, TabOther);
    RgAdapt->setObjectName(QStringLiteral("RgAdapt"));
    RgTotal = new TRadioGroup(QStringLiteral("合计方式"), {QStringLiteral("不合计"), QStringLiteral("累加合计")}, TabOther);
    RgTotal->setObjectName(QStringLiteral("RgTotal"));
    RgBudgetType = new TRadioGroup(QStringLiteral("数据类型"), {QStringLiteral("预算"), QStringLiteral("决算")}, TabOther);
    RgBudgetType->setObjectName(QStringLiteral("RgBudgetType"));
    RgUnitType = new TRadioGroup(QStringLiteral("应用单位"),
                                 {QStringLiteral("行政单位"), QStringLiteral("事业单位"), QStringLiteral("所有单位")}, TabOther);
    RgUnitType->setObjectName(QStringLiteral("RgUnitType"));
    for (QWidget *w : {static_cast<QWidget *>(RgAdapt), static_cast<QWidget *>(RgTotal),
                       static_cast<QWidget *>(RgBudgetType), static_cast<QWidget *>(RgUnitType)})
        other->addWidget(w);
    PageControl1->addTab(TabOther, QStringLiteral("其他"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("确定"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);

    // Defaults for a new template. Init() overwrites them when editing, except where a stored
    // group index has no button.
    CmbReportType->setCurrentIndex(1);
    RgAdapt->SetItemIndex(0);
    RgTotal->SetItemIndex(0);
    RgBudgetType->SetItemIndex(0);
    RgUnitType->SetItemIndex(2);
    CmbJine->setCurrentIndex(0);

    // `activated` fires on a choice by the user but not on setCurrentIndex(), so neither the
    // default above nor the loading in Init() runs CmbReportTypeChange(). That is why Init() sets
    // FPreRepType itself.
    connect(CmbReportType, &QComboBox::activated, this, &TFrmNewReport::CmbReportTypeChange);
    connect(RgBudgetType, &TRadioGroup::Click, this, &TFrmNewReport::RgBudgetTypeClick);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmNewReport::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The meaning of budgetKind depends on isNew: for a new template 1 means final accounts, for an
// edit 1 means budget. Both are turned into the connection index 1 or 2 in FBudgetKind before
// anything is queried.
bool TFrmNewReport::Init(bool isNew, bool editable, int pageNum, int budgetKind, int reportId)
{
    FIsNew = isNew;
    FPageNum = pageNum;
    FReportId = isNew ? 0 : reportId;
    if (isNew) {
        // Here budgetKind is a button index, so the value 1 checks the second button and
        // FBudgetKind becomes 2 below.
        RgBudgetType->SetItemIndex(budgetKind == 1 ? 1 : 0);
        // Years up to 2007 kept only final accounts.
        if (CurYear <= 2007) {
            RgBudgetType->SetItemIndex(1);
            RgBudgetType->setEnabled(false);
        }
        // Read back from the group after the year rule was applied: a request for budget in 2007
        // ends as kind 2, not 1.
        FBudgetKind = RgBudgetType->ItemIndex() + 1;
    } else {
        FBudgetKind = budgetKind == 1 ? 1 : 2;
        if (!AppSvr)
            return false;
        // The row is looked up through the connection of its kind, as an Id says nothing about
        // which of the two it belongs to.
        TAdoQuery q(FBudgetKind);
        if (!AppSvr->OpenQuery(QStringLiteral("select * from ReportM where Id=?"), q, {reportId}) || q.IsEmpty())
            return false;
        EditCaption->setText(q.FieldAsString(QStringLiteral("Caption")));
        // Clamped so that an unexpected number still selects an entry: a RepType of 5 shows as 2.
        CmbReportType->setCurrentIndex(qBound(0, q.FieldByName(QStringLiteral("RepType")).toInt(), 2));
        EditShowStr->setText(q.FieldAsString(QStringLiteral("ShowStr")));
        EditRepNum->setText(q.FieldAsString(QStringLiteral("RepNum")));
        CmbJine->setCurrentIndex(qBound(0, q.FieldByName(QStringLiteral("MoneyUnit")).toInt(), 4));
        MRemark->setPlainText(q.FieldAsString(QStringLiteral("Remark")));
        // BudgetType counts from 1 while the buttons count from 0; save() adds the 1 again.
        RgBudgetType->SetItemIndex(q.FieldByName(QStringLiteral("BudgetType")).toInt() - 1);
        RgAdapt->SetItemIndex(q.FieldByName(QStringLiteral("AdaptScope")).toInt());
        RgTotal->SetItemIndex(q.FieldByName(QStringLiteral("TotalType")).toInt());
        RgUnitType->SetItemIndex(unitTypeIndex(q.FieldAsString(QStringLiteral("UnitType"))));
        // Caption and year form the name of the data table, and type and kind shaped the rows at
        // creation, so these three stay fixed once the template exists.
        EditCaption->setEnabled(false);
        CmbReportType->setEnabled(false);
        RgBudgetType->setEnabled(false);
    }
    // CmbReportTypeChange() compares with this value to know which controls the previous type had
    // disabled.
    FPreRepType = CmbReportType->currentIndex();
    // The inputs are disabled one by one, not through the tab widget, so that the user can still
    // switch between the two pages and read them.
    if (!editable) {
        for (QWidget *w : {static_cast<QWidget *>(EditCaption), static_cast<QWidget *>(CmbReportType),
                           static_cast<QWidget *>(EditShowStr), static_cast<QWidget *>(EditRepNum),
                           static_cast<QWidget *>(CmbJine), static_cast<QWidget *>(MRemark),
                           static_cast<QWidget *>(RgAdapt), static_cast<QWidget *>(RgTotal),
                           static_cast<QWidget *>(RgBudgetType), static_cast<QWidget *>(RgUnitType)})
            w->setEnabled(false);
        PageControl1->setEnabled(true);
    }
    return true;
}

void TFrmNewReport::CmbReportTypeChange()
{
    const int type = CmbReportType->currentIndex();
    // First undoes what the previous type disabled, then applies the limits of the new one. Going
    // from cover (2) to fixed table (0) enables both controls, then resets and disables only the
    // totals, leaving the money unit open to choice. With the order reversed, the new limits would
    // be lifted at once.
    if (FPreRepType == 0 || FPreRepType == 2) {
        RgTotal->setEnabled(true);
        CmbJine->setEnabled(true);
    }
    if (type == 0) {
        RgTotal->SetItemIndex(0);
        RgTotal->setEnabled(false);
    } else if (type == 2) {
        RgTotal->setEnabled(false);
        CmbJine->setEnabled(false);
    }
    FPreRepType = type;
}

void TFrmNewReport::RgBudgetTypeClick()
{
    // Only a new template may move to the other connection. For an existing one FBudgetKind has to
    // keep pointing to where its row was read.
    if (FIsNew)
        FBudgetKind = RgBudgetType->ItemIndex() + 1;
}

// Requires AppSvr, which BtnOkClick() tests beforehand. All checks use the connection of the
// chosen kind, so switching the kind and pressing OK again checks the other one.
bool TFrmNewReport::checkNew()
{
    const QString caption = EditCaption->text();
    // The validator accepts an empty text, hence the test here. The name is checked with the year
    // attached, exactly as save() stores it in TableName: "Income" in 2008 is tested as
    // "Income2008".
    if (caption.isEmpty() || !IsValidTableName(caption + QString::number(CurYear))) {
        ShowError(NewReportText::InvalidCaption);
        return false;
    }
    int count = 0;
    if (!AppSvr->QueryRecordCount(QStringLiteral("select Id from ReportM where YearId=? and Caption=?"), count,
                                  FBudgetKind, {CurYearId, caption}))
        return false;
    if (count > 0) {
        ShowInfo(NewReportText::CaptionExists);
        return false;
    }
    // One packed template of the year is enough to close that year and kind to new ones.
    if (!AppSvr->QueryRecordCount(QStringLiteral("select Id from ReportM where YearId=? and IsPack<>0"), count,
                                  FBudgetKind, {CurYearId}))
        return false;
    if (count > 0) {
        ShowInfo(FBudgetKind == 1 ? NewReportText::BudgetPacked : NewReportText::FinalPacked);
        return false;
    }
    return true;
}

bool TFrmNewReport::save()
{
    varnolt::db::Connection &conn = AppSvr->Conn(FBudgetKind);
    const int repType = CmbReportType->currentIndex();
    // A fixed table never totals; a cover has neither totals nor money unit to choose.
    const int totalType = repType == 0 ? 0 : qMax(0, RgTotal->ItemIndex());
    const int unitIndex = RgUnitType->ItemIndex();
    // With no button checked the index is -1, which is read as the third choice, "0".
    const QString unitType = UnitTypeCodes.value(unitIndex < 0 ? 2 : unitIndex);
    try {
        // The header row and its starting rows belong together, so both are written before the
        // commit. An error thrown by either statement skips commit() and goes to the handler
        // below.
        varnolt::db::Transaction tx(conn);
        if (FIsNew) {
            const QString caption = EditCaption->text();
            // A cover has no start and tail row, marked by -1; the other types begin with 6 and 7.
            const int startRow = repType == 2 ? -1 : 6, tailRow = repType == 2 ? -1 : 7;
            // Three columns are literals in the statement: RowNum 10, ColNum 16 and TotalShowCol
            // 0. The bound list therefore has 15 values for 18 columns, and its last two, table
            // name and remark, belong to the placeholders after the literals.
            conn.execOrThrow(
                QStringLiteral("insert into ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, "
                               "BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, "
                               "TotalShowCol, TableName, Remark) values (?,?,?,?,?,?,?,?,?,?,?,?,?,10,16,0,?,?)"),
                {CurYearId, caption, EditShowStr->text(), EditRepNum->text(), repType, totalType,
                 qMax(0, CmbJine->currentIndex()), RgBudgetType->ItemIndex() + 1, qMax(0, RgAdapt->ItemIndex()),
                 unitType, FPageNum, startRow, tailRow, caption + QString::number(CurYear), MRemark->toPlainText()});
            // Must be read directly after the insert, because further inserts on this connection
            // would replace the last id.
            FReportId = int(conn.lastInsertId());
            InsertNewTemplateRows(conn, FReportId);
        } else {
            // Caption, RepType, TableName and the row settings are left out on purpose of the
            // update: they are fixed at creation.
            conn.execOrThrow(QStringLiteral("update ReportM set ShowStr=?, RepNum=?, TotalType=?, MoneyUnit=?, "
                                            "BudgetType=?, AdaptScope=?, UnitType=?, Remark=? where Id=?"),
                             {EditShowStr->text(), EditRepNum->text(), totalType, qMax(0, CmbJine->currentIndex()),
                              RgBudgetType->ItemIndex() + 1, qMax(0, RgAdapt->ItemIndex()), unitType,
                              MRemark->toPlainText(), FReportId});
        }
        tx.commit();
        return true;
    } catch (const DbError &e) {
        // The id may already have been taken from an insert that was not committed. Back at 0, the
        // form is again in the state of a new template and OK can be pressed once more.
        if (FIsNew)
            FReportId = 0;
        ShowError(e.statement().isEmpty() ? NewReportText::SqlFailed
                                          : NewReportText::SqlFailed + QLatin1Char('\r') + e.statement());
    }
    return false;
}

void TFrmNewReport::BtnOkClick()
{
    if (!AppSvr)
        return;
    // An edit skips the checks, since its caption cannot change and would be found as a duplicate
    // of itself.
    if (FIsNew && !checkNew())
        return;
    if (save())
        accept();
}

bool ShowReportProperty(bool isNew, bool editable, int pageNum, int budgetKind, int reportId)
{
    TFrmNewReport dlg;
    if (!dlg.Init(isNew, editable, pageNum, budgetKind, reportId))
        return false;
    return varnolt::ui::dialogs().execModal(&dlg) == QDialog::Accepted;
}

void InstallReportPropertyDialogs()
{
    SetReportPropertyDialog([](int reportId, int pageNum, int budgetKind) {
        // Id 0 stands for a new template. Its kind goes on unshifted because Init() expects the
        // button index in that case.
        if (reportId == 0)
            return ShowReportProperty(true, true, pageNum, budgetKind, 0);
        // The designer's 0 or 1 becomes the BudgetType 1 or 2 that an edit expects; 1, final
        // accounts, becomes 2.
        const int kind = budgetKind + 1;
        bool editable = true;
        if (AppSvr) {
            TAdoQuery q(kind);
            // If the row does not exist, `editable` stays true without effect: Init() finds no row
            // either and the form is not shown.
            if (AppSvr->OpenQuery(QStringLiteral("select IsApply, IsPack from ReportM where Id=?"), q, {reportId}) &&
                !q.IsEmpty())
                editable = !q.FieldByName(QStringLiteral("IsApply")).toBool() &&
                           !q.FieldByName(QStringLiteral("IsPack")).toBool();
        }
        // The page number is 0 because only the insert of a new template uses it.
        return ShowReportProperty(false, editable, 0, kind, reportId);
    });
    SetPrintSetDialog([](int reportId, int budgetKind) { return ShowPrintSet(reportId, budgetKind); });
}
