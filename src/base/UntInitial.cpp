/*
 * Clears the current year's units, report templates or report figures, as ticked in the window.
 * ToolButton1Click collects the ticks, has them confirmed with the text from InitialQuestion and
 * passes them to RunInitial. That runs the clearing steps over the system database and both year
 * databases in one TUnitWork and commits once at the end. The check boxes and RunInitial both keep
 * the rule that units or templates do not go without the figures that depend on them.
 */
#include "base/UntInitial.h"

#include "base/UntUnitDelete.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

using varnolt::db::DbError;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

// Schema and table are quoted separately; quoted as one string, the dot would become part of a
// single name.
QString qualified(const QString &schema, const QString &table)
{
    return quoteIdent(schema) + QLatin1Char('.') + quoteIdent(table);
}

// A data table the year's template names, when it exists; a missing one holds nothing to clear.
bool dataTableOf(TUnitWork &work, int index, const TReportTemplate &t)
{
    // A name that is not valid is treated like a missing table, so it does not reach the SQL text
    // of the callers.
    return t.IsApply && isValidName(t.TableName) && work.TableExists(index, t.TableName);
}

} // namespace

// The wording follows what RunInitial will do, not just the ticks: Base alone for 2024 names the
// base data and the report data of 2024. The case with both ticks must be tested first, or one of
// the single cases would catch it.
QString InitialQuestion(int year, const TInitialOptions &o)
{
    QString what;
    if (o.Base && o.Style)
        what = QStringLiteral("年度的【基础数据】，【报表格式】和【报表数据】。");
    else if (o.Style)
        what = QStringLiteral("年度的【报表格式】和【报表数据】。");
    else if (o.Base)
        what = QStringLiteral("年度的【基础数据】和【报表数据】。");
    else
        what = QStringLiteral("年度的【报表数据】。");
    return QStringLiteral("即将清除") + QString::number(year) + what + QLatin1Char('\r') +
           QStringLiteral("执行操作之前最好备份数据库，否则数据无法恢复！");
}

void TFrmInitial::ClearUnits(TUnitWork &work)
{
    // Units of other years share the table and are kept.
    work.Exec(QStringLiteral("delete from main.Unit where CurYear=?"), {CurYear});
}

void TFrmInitial::ClearReportFormats(TUnitWork &work, int index)
{
    if (!work.Has(index))
        return;
    const QString schema = work.Schema(index);
    static const char *const parts[] = {"ReportRowCol", "ReportHiddenField", "ReportHeadTail", "ReportCol",
                                        "ReportQuate",  "ReportFiexedRow",   "ReportForm",     "ColCanculate"};
    // The template list is fetched once, before the first delete, so the statements in the loop do
    // not disturb it. The names in parts are fixed and share the key column ReportId.
    for (const TReportTemplate &t : YearTemplates(work.Connection(), schema)) {
        for (const char *part : parts)
            work.Exec(QStringLiteral("delete from ") + qualified(schema, QLatin1String(part)) +
                          QStringLiteral(" where ReportId=?"),
                      {t.Id});
        // Kept out of the list above because its rows name their report in CurReportId.
        work.Exec(QStringLiteral("delete from ") + qualified(schema, QStringLiteral("FormCanculate")) +
                      QStringLiteral(" where CurReportId=?"),
                  {t.Id});
        // Without its template the table has no use, so it is dropped rather than emptied. SQLite
        // runs drop table inside a transaction too, so a later failure can still undo it.
        if (dataTableOf(work, index, t))
            work.Exec(QStringLiteral("drop table ") + qualified(schema, t.TableName));
    }
    // The template rows themselves go last, after the parts and tables that were found through
    // them.
    work.Exec(QStringLiteral("delete from ") + qualified(schema, QStringLiteral("ReportM")) +
                  QStringLiteral(" where YearId=?"),
              {CurYearId});
}

// Empties the data tables but leaves them and their templates in place, so figures can be entered
// again. The delete has no year condition: the tables are those of the year's own templates.
void TFrmInitial::ClearReportData(TUnitWork &work, int index)
{
    if (!work.Has(index))
        return;
    const QString schema = work.Schema(index);
    for (const TReportTemplate &t : YearTemplates(work.Connection(), schema)) {
        if (dataTableOf(work, index, t))
            work.Exec(QStringLiteral("delete from ") + qualified(schema, t.TableName));
    }
}

void RunInitial(const TInitialOptions &o)
{
    TUnitWork work;
    if (o.Base)
        TFrmInitial::ClearUnits(work);
    // Clearing templates already drops the data tables, so the figures need no step of their own.
    // Base alone runs ClearUnits and then ClearReportData for both databases, since figures would
    // otherwise remain for units that are gone.
    if (o.Style) {
        TFrmInitial::ClearReportFormats(work, 1);
        TFrmInitial::ClearReportFormats(work, 2);
    } else if (o.Data || o.Base) {
        TFrmInitial::ClearReportData(work, 1);
        TFrmInitial::ClearReportData(work, 2);
    }
    // Reached only if every step succeeded; a DbError skips it and goes to the caller.
    work.Commit();
}

// ---- window --------------------------------------------------------------------------------------

TFrmInitial::TFrmInitial(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("FrmInitial"));
    setWindowTitle(QStringLiteral("系统初始化"));
    resize(460, 260);
    // FormCreate: the legacy database beside the program stays an ordinary writable file.
    SetFileAttr(GetAppPath() + QStringLiteral("Varnolt.mdb"), 2);

    ToolButton1 = new QAction(QStringLiteral("初始化"), this);
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    ToolBar1->insertAction(tBtnClose, ToolButton1);
    connect(ToolButton1, &QAction::triggered, this, &TFrmInitial::ToolButton1Click);

    auto *group = new QGroupBox(QStringLiteral("选项"), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto *gl = new QHBoxLayout(group);
    gl->setContentsMargins(30, 24, 30, 24);
    cbBase = new QCheckBox(QStringLiteral("基础数据"), group);
    cbBase->setObjectName(QStringLiteral("cbBase"));
    cbData = new QCheckBox(QStringLiteral("报表数据"), group);
    cbData->setObjectName(QStringLiteral("cbData"));
    // Set before the signals are connected, so no slot runs during construction.
    cbData->setChecked(true);
    cbStyle = new QCheckBox(QStringLiteral("报表格式"), group);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    for (QCheckBox *c : {cbBase, cbData, cbStyle})
        gl->addWidget(c);
    ClientLayout()->addWidget(group);
    ClientLayout()->addStretch(1);
    // Clearing units or templates always clears their figures too.
    connect(cbBase, &QCheckBox::toggled, this, &TFrmInitial::cbBaseClick);
    connect(cbData, &QCheckBox::toggled, this, &TFrmInitial::cbDataClick);
    connect(cbStyle, &QCheckBox::toggled, this, &TFrmInitial::cbStyleClick);
}

TInitialOptions TFrmInitial::Options() const
{
    TInitialOptions o;
    o.Base = cbBase->isChecked();
    o.Data = cbData->isChecked();
    o.Style = cbStyle->isChecked();
    return o;
}

void TFrmInitial::cbBaseClick()
{
    if (cbBase->isChecked())
        cbData->setChecked(true);
}

// The reverse of the other two slots: keeping the figures means keeping units and templates.
// Unticking those boxes fires their slots, which act only on a tick, so the calls do not circle
// back.
void TFrmInitial::cbDataClick()
{
    if (!cbData->isChecked()) {
        cbBase->setChecked(false);
        cbStyle->setChecked(false);
    }
}

void TFrmInitial::cbStyleClick()
{
    if (cbStyle->isChecked())
        cbData->setChecked(true);
}

void TFrmInitial::ToolButton1Click()
{
    const TInitialOptions o = Options();
    if (!o.any()) {
        ShowInfo(QStringLiteral("请选择初始化选项！"));
        return;
    }
    if (!AskYesNo(InitialQuestion(CurYear, o), QStringLiteral("提示信息")))
        return;
    try {
        // The progress display lives inside the try block and is gone before either the error or
        // the success message appears.
        ShowProgressScope progress(QStringLiteral("正在进行初始化，请稍候..."));
        RunInitial(o);
    } catch (const DbError &e) {
        ShowError(QStringLiteral("初始化失败！请稍后再试。") + QLatin1Char('\r') + e.message());
        return;
    }
    ShowInfo(QStringLiteral("初始化成功！"));
}
