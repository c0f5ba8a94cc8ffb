/*
 * Builds the data pack that a unit sends to the office above. The user picks a unit in the tree,
 * which suggests the target file; the export then audits the reports of that unit and its subtree,
 * writes their rows with the unit and duty tables, zips them and marks the rows as sent.
 * CheckPackData fills the list of report templates that PackReportFiles later exports and marks,
 * so it has to run first and succeed. m_packType, set whenever the tree selection changes, chooses
 * the database connection, the templates and the pack's name for the whole run.
 */
#include "UntPackData_Two.h"

#include "UntPackFile.h"

#include "base/UntSelUnit.h"
#include "core/UntAppSvr.h"
#include "core/UntSelFileDir.h"
#include "core/UntShowProgress.h"
#include "core/UntTree.h"
#include "entry/UntAudit.h"
#include "entry/UntCheckReport.h"
#include "platform/db/Database.h"
#include "platform/os/FileAttr.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::Transaction;

namespace {

// Positions in a unit node's data (the unit tree's field list).
enum { ndId = 0, ndUnitCode = 3, ndName = 4, ndBenelux = 8, ndIsDept = 9, ndIDClass = 10 };

// Matches a unit and everything below it by code prefix: "0101" takes "0101" and "010102" but not
// "0102". It holds two placeholders, so each use has to bind the unit code twice. Unlike LIKE, it
// gives "%" and "_" in a code no special meaning.
const QString kPrefix = QStringLiteral("substr(UnitCode,1,length(?))=?");

QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString defaultWorkFolder()
{
    const QString year = GetAppPath() + QString::number(CurYear);
    // The year's folder is used only if it exists already; it is not created here.
    return QFileInfo(year).isDir() ? withSlash(year) : GetAppPath();
}

void hideProgress()
{
    // frmShowProgress may be null, so both helpers test it and then do nothing.
    if (frmShowProgress)
        frmShowProgress->hide();
}

void progress(const QString &text)
{
    if (frmShowProgress) {
        frmShowProgress->show();
        frmShowProgress->SetMessage(text);
    }
}

// Turns a failed query into an exception, so that the checks inside CheckPackData's try block
// share one failure path.
void openOrThrow(TAdoQuery &q, const QString &sql, const QVariantList &params = {})
{
    if (!AppSvr->OpenQuery(sql, q, params))
        throw DbError(q.LastError(), sql);
}

// A table name cannot be bound as a parameter, so it is validated and quoted before it enters the
// SQL text. An invalid name throws.
QString table(const QString &name)
{
    if (!varnolt::db::isValidName(name))
        throw DbError(QStringLiteral("表名不合法：%1").arg(name));
    return varnolt::db::quoteIdent(name);
}

// As the currency type compares: to four decimals.
qint64 currency(const QVariant &v)
{
    // Scaling and rounding removes binary noise: 12.34561 and 12.34564 both become 123456 and
    // count as equal.
    return qint64(std::llround(v.toDouble() * 10000.0));
}

class WaitCursor
{
public:
    // Override cursors form a stack in Qt, so each set needs one restore; the destructor gives it
    // on early returns too.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

QString PackDataText::Attach1Failed(const QString &unitCode)
{
    return unitCode + QStringLiteral("单位附件一不符合校验规则9列=8列+4列，请检查");
}

QString PackDataText::Attach4Failed(const QString &unitCode)
{
    return unitCode + QStringLiteral("单位附件4不符合校验规则1≥2，请检查");
}

// ---------------------------------------------------------------- the form

TfrmPackData_two::TfrmPackData_two(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmPackData_two"));
    setWindowTitle(PackDataText::Caption);

    tBtnExport = new QAction(QStringLiteral("数据上报"), this);
    tBtnExport->setObjectName(QStringLiteral("tBtnExport"));
    ToolBar1->insertAction(tBtnClose, tBtnExport);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnExport, &QAction::triggered, this, &TfrmPackData_two::tBtnExportClick);

    Panel2 = new QLabel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setMinimumHeight(36);
    QFont titleFont = Panel2->font();
    titleFont.setPointSize(titleFont.pointSize() + 6);
    titleFont.setBold(true);
    Panel2->setFont(titleFont);
    ClientLayout()->addWidget(Panel2);

    auto *pathRow = new QHBoxLayout;
    edtZipPath = new QLineEdit(this);
    edtZipPath->setObjectName(QStringLiteral("edtZipPath"));
    edtZipPath->setReadOnly(true);
    // The path field is read-only, so a double click on it is free to open the path choice through
    // eventFilter.
    edtZipPath->installEventFilter(this);
    pathRow->addWidget(edtZipPath, 1);
    btnBrows = new QPushButton(QStringLiteral("..."), this);
    btnBrows->setObjectName(QStringLiteral("btnBrows"));
    btnBrows->setFixedWidth(32);
    pathRow->addWidget(btnBrows);
    ClientLayout()->addLayout(pathRow);
    connect(btnBrows, &QPushButton::clicked, this, &TfrmPackData_two::btnBrowsClick);

    chkOpenDir = new QCheckBox(QStringLiteral("导出完成后打开该路径"), this);
    chkOpenDir->setObjectName(QStringLiteral("chkOpenDir"));
    chkOpenDir->setChecked(true);
    ClientLayout()->addWidget(chkOpenDir);

    auto *body = new QHBoxLayout;
    tvPackData = new QTreeWidget(this);
    tvPackData->setObjectName(QStringLiteral("tvPackData"));
    tvPackData->setHeaderHidden(true);
    tvPackData->setSelectionMode(QAbstractItemView::SingleSelection);
    body->addWidget(tvPackData, 3);
    MmInfo = new QPlainTextEdit(this);
    MmInfo->setObjectName(QStringLiteral("MmInfo"));
    MmInfo->setReadOnly(true);
    MmInfo->setPlainText(QStringLiteral("1、选择需要上报的报表类型（预算或决算）；\n"
                                        "2、选择需要上报数据的单位；\n"
                                        "3、指定数据文件的存放路径；\n"
                                        "4、单击【数据上报】按钮，开始导出报表数据..."));
    body->addWidget(MmInfo, 2);
    ClientLayout()->addLayout(body, 1);
    connect(tvPackData, &QTreeWidget::currentItemChanged, this, [this] { tvPackDataChange(); });

    // Runs last because it writes the starting folder into edtZipPath.
    FormCreate();
}

TfrmPackData_two::~TfrmPackData_two()
{
    // Must happen here, while the tree still exists: child widgets are deleted only afterwards, by
    // the base class destructor.
    if (tvPackData && tvPackData->topLevelItemCount() > 0)
        FreeNodeData(tvPackData->topLevelItem(0));
}

void TfrmPackData_two::FormCreate()
{
    m_workFolder = defaultWorkFolder();
    edtZipPath->setText(QDir::toNativeSeparators(m_workFolder));
}

void TfrmPackData_two::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Only a show made by the program rebuilds the tree; restoring a minimized window keeps the
    // selected unit and its target.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmPackData_two::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtZipPath && event->type() == QEvent::MouseButtonDblClick) {
        btnBrowsClick();
        return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

void TfrmPackData_two::FormShow()
{
    // The node data is released before clear() deletes the items through which it is reached.
    if (tvPackData->topLevelItemCount() > 0)
        FreeNodeData(tvPackData->topLevelItem(0));
    tvPackData->clear();
    try {
        BuildTree(tvPackData, {UnitTreeImage(0), UnitTreeImage(1)}, tkUnits, 1, true, QStringLiteral("预算单位"),
                  QStringLiteral("CurYear=?"), SystemConnString(), false, false, {CurYear});
    } catch (const DbError &e) {
        ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
    }
    if (tvPackData->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *root = tvPackData->topLevelItem(0);
    // Units start with the unmarked icon; the root keeps the one it was built with.
    for (QTreeWidgetItemIterator it(root); *it; ++it)
        if (*it != root)
            (*it)->setIcon(0, UnitTreeImage(2));
    root->setExpanded(true);
    Panel2->setText(BudgetKind == 0 ? QStringLiteral("预算数据上报") : QStringLiteral("决算数据上报"));
    // setCurrentItem signals only a change. If the root is already current, the handler is called
    // directly so that m_packType is set in either case.
    if (tvPackData->currentItem() == root)
        tvPackDataChange();
    else
        tvPackData->setCurrentItem(root);
}

// The root is only a heading and has no parent, so it does not count as a unit, nor does a node
// without data.
bool TfrmPackData_two::UnitSelected() const
{
    const QTreeWidgetItem *node = tvPackData->currentItem();
    return node && node->parent() && NodeData(node);
}

// Gives an empty text when no unit is selected or the index is outside the node's values, so
// callers need no test of their own.
QString TfrmPackData_two::NodeValue(int index) const
{
    const TNodeData *d = UnitSelected() ? NodeData(tvPackData->currentItem()) : nullptr;
    return d ? d->Values.value(index) : QString();
}

QTreeWidgetItem *TfrmPackData_two::FindUnitNode(const QString &unitCode) const
{
    if (tvPackData->topLevelItemCount() == 0)
        return nullptr;
    for (QTreeWidgetItemIterator it(tvPackData->topLevelItem(0)); *it; ++it) {
        // The walk starts at the root, which is skipped by its missing parent. Codes are compared
        // whole, not by prefix.
        const TNodeData *d = (*it)->parent() ? NodeData(*it) : nullptr;
        if (d && d->Values.value(ndUnitCode) == unitCode)
            return *it;
    }
    return nullptr;
}

void TfrmPackData_two::tvPackDataChange()
{
    // BudgetKind 0 gives 1 for the budget and 1 gives 2 for the final accounts. The same number
    // serves as connection index and as BudgetType in the template query.
    m_packType = BudgetKind + 1;
    if (UnitSelected()) {
        // Choosing another unit replaces a file name picked by hand with the suggested one, but
        // keeps the folder picked with it. Selecting the root leaves the previous target as it is.
        m_target = m_workFolder +
                   DataPackName(CurYear, m_packType, NodeValue(ndUnitCode), NodeValue(ndBenelux));
        edtZipPath->setText(QDir::toNativeSeparators(m_target));
    }
    if (tvPackData->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *root = tvPackData->topLevelItem(0);
    // Marks of the earlier selection are removed from the whole tree before the new subtree is
    // marked.
    for (QTreeWidgetItemIterator it(root); *it; ++it)
        if (*it != root)
            (*it)->setIcon(0, UnitTreeImage(2));
    if (UnitSelected())
        for (QTreeWidgetItemIterator it(tvPackData->currentItem()); *it; ++it) {
            // The iterator walks on past the subtree: stop at the first node outside it.
            const QTreeWidgetItem *up = *it;
            // For the selected node and its descendants the climb stops at the selected node. For
            // the next node outside, it runs past the root and ends at null.
            while (up && up != tvPackData->currentItem())
                up = up->parent();
            if (!up)
                break;
            (*it)->setIcon(0, UnitTreeImage(4));
        }
}

void TfrmPackData_two::btnBrowsClick()
{
    if (!UnitSelected()) {
        ShowInfo(PackDataText::BrowseNoUnit);
        return;
    }
    // The dialog starts from the path on display, converted to forward slashes as the rest of the
    // code uses them.
    QString path = QDir::fromNativeSeparators(edtZipPath->text().trimmed());
    // A cancelled dialog leaves target and folder untouched.
    if (!SelectSavePath(path))
        return;
    m_target = ApplyRarRule(QDir::fromNativeSeparators(path));
    // The folder is remembered for the units selected later. It is also where the work files go
    // and what is opened after the export.
    m_workFolder = withSlash(QFileInfo(m_target).absolutePath());
    edtZipPath->setText(QDir::toNativeSeparators(m_target));
}

// Runs the check and, only if it passes, the packing. The progress scope, the wait cursor and the
// guard clean up on every way out, so the two steps can simply return.
void TfrmPackData_two::tBtnExportClick()
{
    if (m_packing)
        return;
    if (!UnitSelected()) {
        ShowInfo(PackDataText::SelectUnit);
        return;
    }
    // Asked before any work is done, so that a refusal costs nothing.
    if (QFileInfo::exists(m_target) && !AskYesNo(PackDataText::TargetExists, PackDataText::InfoCaption))
        return;

    QList<TRpt *> list;
    // Declared after the list and before the cursor and progress objects. Destruction runs in
    // reverse, so progress and cursor end first, then the form is enabled and the reports are
    // deleted while the list still exists.
    struct RunGuard {
        TfrmPackData_two *form;
        QList<TRpt *> &list;
        ~RunGuard()
        {
            form->setEnabled(true);
            qDeleteAll(list);
            list.clear();
            form->m_packing = false;
        }
    } guard{this, list};
    // The form stays disabled during the run, so that unit and target cannot be changed by the
    // user halfway through.
    setEnabled(false);
    m_packing = true;
    const QString unitCode = NodeValue(ndUnitCode);
    WaitCursor wait;
    ShowProgressScope scope(PackDataText::Auditing);
    if (CheckPackData(unitCode, list))
        PackReportFiles(unitCode, list);
}

// Loads the report templates into the list and audits the unit's data against them. It returns
// true only when packing may go on: audit errors end the export, while possible duplicate persons
// and rows packed before are left to the user's answer. The caller owns the reports added to the
// list, after a failure too.
bool TfrmPackData_two::CheckPackData(const QString &unitCode, QList<TRpt *> &list)
{
    const int conn = m_packType;
    TAdoQuery qryM(conn);
    // Takes the applied templates of scope 0 for the current year and pack type; a null IsApply
    // counts as not applied.
    if (!AppSvr->OpenQuery(QStringLiteral("select Id, TableName, RepNum, ShowStr, UnitType, MoneyUnit, RepType, StartRow "
                                          "from ReportM where ifnull(IsApply,0)<>0 and AdaptScope=0 and YearId=? and "
                                          "BudgetType=? order by RepNum, Id"),
                           qryM, {CurYearId, m_packType}))
        return false;
    if (qryM.IsEmpty()) {
        hideProgress();
        ShowInfo(m_packType == 1 ? PackDataText::NoBudgetTemplates : PackDataText::NoFinalTemplates);
        return false;
    }
    TAdoQuery QryUnit(0);
    // Units are read from connection 0, the report tables from the connection of the pack type.
    // Only leaf units in the chosen subtree are audited; with a leaf selected, that is the unit
    // itself.
    if (!AppSvr->OpenQuery(QStringLiteral("select * from Unit where CurYear=? and ifnull(IsLeaf,0)<>0 and %1 "
                                          "order by UnitCode")
                               .arg(kPrefix),
                           QryUnit, {CurYear, unitCode, unitCode}))
        return false;

    TCheckReportFile file;
    if (!file.Start(PackSendCheckFileName(unitCode, NodeValue(ndBenelux)))) {
        hideProgress();
        ShowError(PackDataText::Failed);
        return false;
    }
    TAdoQuery QryTmp(conn), QryCol(conn), QryData(conn);
    bool errors = false;
    // Kept apart from errors because it leads to a question and not to a refusal.
    bool samePersons = false;
    try {
        for (qryM.First(); !qryM.Eof(); qryM.Next()) {
            auto *rpt = new TRpt;
            rpt->TableName = qryM.FieldAsString(QStringLiteral("TableName"));
            rpt->Show = qryM.FieldAsString(QStringLiteral("RepNum")) + QLatin1Char(' ') +
                        qryM.FieldAsString(QStringLiteral("ShowStr"));
            rpt->UnitType = qryM.FieldAsString(QStringLiteral("UnitType"));
            rpt->ID = qryM.FieldByName(QStringLiteral("Id")).toInt();
            rpt->MoneyUnit = qryM.FieldByName(QStringLiteral("MoneyUnit")).toInt();
            rpt->RepType = qryM.FieldByName(QStringLiteral("RepType")).toInt();
            rpt->StartRow = qryM.FieldByName(QStringLiteral("StartRow")).toInt();
            // Handed to the list before table() and the queries below can throw, so the caller's
            // guard frees it in that case as well.
            list.append(rpt);
            const QString t = table(rpt->TableName);

            if (rpt->TableName.contains(QLatin1String("fujianone"), Qt::CaseInsensitive)) {
                openOrThrow(QryTmp,
                            QStringLiteral("select unitcode, zfgqzzch, czapzfgqzzch, dwzfggzchj from %1 where %2 and "
                                           "xuhao='19' order by Id")
                                .arg(t, kPrefix),
                            {unitCode, unitCode});
                for (QryTmp.First(); !QryTmp.Eof(); QryTmp.Next()) {
                    const double d = QryTmp.FieldByName(QStringLiteral("zfgqzzch")).toDouble() -
                                     QryTmp.FieldByName(QStringLiteral("czapzfgqzzch")).toDouble() -
                                     QryTmp.FieldByName(QStringLiteral("dwzfggzchj")).toDouble();
                    // In row 19 the first amount must equal the sum of the other two, with room
                    // for rounding in doubles: 100 against 60 + 39.999 differs by 0.001 and
                    // passes, 60 + 39.99 differs by 0.01 and fails. The first failing unit ends
                    // the check at once.
                    if (std::fabs(d) > 0.0015) {
                        hideProgress();
                        ShowError(PackDataText::Attach1Failed(QryTmp.FieldAsString(QStringLiteral("unitcode"))));
                        file.Close();
                        return false;
                    }
                }
            }
            if (rpt->TableName.contains(QLatin1String("fujianfour"), Qt::CaseInsensitive)) {
                openOrThrow(QryTmp,
                            QStringLiteral("select unitcode, b, c from %1 where %2 and rownum=16 order by Id")
                                .arg(t, kPrefix),
                            {unitCode, unitCode});
                // In row 16, b must be at least c, and equal amounts pass. Both are compared to
                // four decimals, so 5.00001 in c does not exceed 5 in b.
                for (QryTmp.First(); !QryTmp.Eof(); QryTmp.Next())
                    if (currency(QryTmp.FieldByName(QStringLiteral("c"))) >
                        currency(QryTmp.FieldByName(QStringLiteral("b")))) {
                        hideProgress();
                        ShowError(PackDataText::Attach4Failed(QryTmp.FieldAsString(QStringLiteral("unitcode"))));
                        file.Close();
                        return false;
                    }
            }
            // Unlike the two attachment rules, a failed audit does not stop the loop, so one run
            // collects the findings of all the templates in the report file.
            if (!AuditReport(*rpt, QryUnit, QryCol, QryTmp, QryData, conn, file, false))
                errors = true;
        }
        progress(PackDataText::AuditingIds);
        // Runs once after the reports, over the whole subtree. A false result counts as an error;
        // samePersons is filled through the reference.
        if (!CheckDuplicateIds(QryTmp, {}, unitCode, file, samePersons, false))
            errors = true;
    } catch (const DbError &) {
        hideProgress();
        ShowError(PackDataText::Failed);
        file.Close();
        return false;
    }

    // The report has to be closed before it is opened for the user or removed.
    file.Close();
    if (errors || samePersons) {
        hideProgress();
        if (QFileInfo::exists(file.Path()))
            file.OpenForUser();
        if (errors) {
            ShowError(PackDataText::Failed);
            return false;
        }
        // Doubtful persons alone do not block the pack: the user sees the report and decides.
        if (!AskYesNo(PackDataText::MaybeSamePersons, PackDataText::QuestionCaption))
            return false;
    } else {
        file.Remove();
    }

    // Each table adds one count and two bound values, in the same order, so the placeholders
    // match. The list cannot be empty here, because a query without templates returned earlier.
    QStringList counts;
    QVariantList params;
    for (const TRpt *r : list) {
        counts << QStringLiteral("select count(*) as n from %1 where OutFlag=1 and %2").arg(table(r->TableName), kPrefix);
        params << unitCode << unitCode;
    }
    QVariant packed;
    if (!AppSvr->QueryFirstValue(
            QStringLiteral("select sum(n) from (%1)").arg(counts.join(QStringLiteral(" union all "))), packed, conn,
            params))
        return false;
    // Rows marked by an earlier export may be packed again, but only after the user agrees.
    if (packed.toInt() > 0) {
        hideProgress();
        return AskYesNo(PackDataText::PackedBefore, PackDataText::QuestionCaption);
    }
    return true;
}

// Writes the text tables of the pack: the subtree's rows of each report, the unit rows with their
// ancestors, and the whole duty table. A database error leaves as an exception and is reported by
// PackReportFiles.
void TfrmPackData_two::ExportReportTables(const QString &unitCode, int idClass, const QList<TRpt *> &list,
                                          TPackWriter &writer)
{
    Connection &year = AppSvr->Conn(m_packType);
    // Every money unit travels with all its digits: the text tables write numbers in full.
    for (const TRpt *r : list) {
        // Called only for its check: an invalid name throws before the writer, which takes the
        // plain name, receives it.
        table(r->TableName);
        writer.ExportTable(year, r->TableName, QStringLiteral("where %1 order by Id").arg(kPrefix),
                           {unitCode, unitCode});
    }

    // The unit's ancestors up to the level-1 unit follow its subtree, parent first, so that the
    // office above can place the subtree.
    Connection &sys = AppSvr->Conn(0);
    QStringList ancestors;
    QString current = unitCode;
    // A unit of level 3 needs at most two steps: "010203" may collect "0102" and then "01". The
    // loop also ends at a missing parent or at a code already met, so circular parent links cannot
    // add a unit twice.
    for (int i = 1; i < idClass; ++i) {
        const varnolt::db::ResultSet r =
            sys.queryOrThrow(QStringLiteral("select ParenCode from Unit where CurYear=? and UnitCode=?"), {CurYear, current});
        const QString parent = r.isEmpty() ? QString() : varnolt::db::textOf(r.value(0, 0));
        if (parent.isEmpty() || ancestors.contains(parent) || parent == unitCode)
            break;
        ancestors << parent;
        current = parent;
    }
    QString where = QStringLiteral("where CurYear=? and (%1").arg(kPrefix);
    QVariantList params{CurYear, unitCode, unitCode};
    // The sort key is 0 for the subtree, then 1 for the parent, 2 for its parent and so on; Id
    // orders the rows with equal keys.
    QString order = QStringLiteral(" order by case when %1 then 0 ").arg(kPrefix);
    QVariantList orderParams{unitCode, unitCode};
    if (!ancestors.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < ancestors.size(); ++i) {
            marks << QStringLiteral("?");
            params << ancestors.at(i);
            order += QStringLiteral("when UnitCode=? then %1 ").arg(i + 1);
            orderParams << ancestors.at(i);
        }
        where += QStringLiteral(" or UnitCode in (%1)").arg(marks.join(QLatin1Char(',')));
    }
    where += QLatin1Char(')');
    // With no ancestors the expression still needs this branch to be complete: it then reads "then
    // 0 else 1 end".
    order += QStringLiteral("else %1 end, Id").arg(ancestors.size() + 1);
    // Placeholders are filled by position, so the values of the condition must come before those
    // of the order clause.
    writer.ExportTable(sys, QStringLiteral("Unit"), where + order, params + orderParams);
    writer.ExportTable(sys, QStringLiteral("Duty"));
}

bool TfrmPackData_two::WriteSchemaIni(TPackWriter &writer)
{
    TPackIndex index;
    index.withUnit = true;
    // The flag arrives as text from the tree node; "True" and "1" are both accepted and anything
    // else is written as "0".
    index.isDept = NodeValue(ndIsDept) == QLatin1String("True") || NodeValue(ndIsDept) == QLatin1String("1")
                       ? QStringLiteral("1")
                       : QStringLiteral("0");
    index.unitCode = NodeValue(ndUnitCode);
    index.years = CurYear;
    index.budgetType = m_packType;
    index.type = QStringLiteral("Report");
    return writer.WriteTableNameList(index);
}

// Exports, scrambles, indexes and zips, then puts the pack in place and marks its rows. The order
// matters: each step uses the result of the one before, and the database is changed only after the
// file stands under its final name.
bool TfrmPackData_two::PackReportFiles(const QString &unitCode, const QList<TRpt *> &list)
{
    progress(PackDataText::Exporting);
    QStringList tables;
    for (const TRpt *r : list)
        tables << r->TableName;
    // Names the same tables that ExportReportTables writes, so the two have to be changed
    // together.
    tables << QStringLiteral("Unit") << QStringLiteral("Duty");

    TPackWriter writer(m_workFolder, TPackKind::Data);
    writer.Begin(tables);
    try {
        ExportReportTables(unitCode, NodeValue(ndIDClass).toInt(), list, writer);
    } catch (const DbError &e) {
        hideProgress();
        varnolt::ui::dialogs().message(varnolt::ui::BoxIcon::Critical, QStringLiteral("Varnolt"), e.message());
        return false;
    }
    if (!writer.ScrambleTables()) {
        hideProgress();
        writer.KeepTextTables();
        ShowError(PackText::ScrambleFailed);
        return false;
    }
    if (!WriteSchemaIni(writer)) {
        hideProgress();
        ShowInfo(PackDataText::IndexFailed);
        return false;
    }

    // The pack appears under its name only when it is complete: a half-written archive never
    // stands where the office above would take it.
    const QFileInfo targetInfo(m_target);
    // The temporary file lies in the target's own folder, because rename() cannot move a file
    // between file systems. A target "x.rar" is first written as "~x.rar.part".
    const QString partial = targetInfo.absolutePath() + QStringLiteral("/~") + targetInfo.fileName() +
                            QStringLiteral(".part");
    if (!writer.Zip(partial)) {
        // Zip may have left part of an archive behind.
        QFile::remove(partial);
        hideProgress();
        ShowError(PackDataText::Failed);
        return false;
    }
    writer.DeleteWorkFiles();
    if (QFileInfo::exists(m_target))
        varnolt::os::setFileAttr(m_target, varnolt::os::FileAttr::Archive);
    // rename() replaces an existing pack in one step.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(m_target).constData()) != 0) {
        QFile::remove(partial);
        hideProgress();
        ShowError(PackDataText::Failed);
        return false;
    }

    // Rows count as sent only once their pack is on disk; covers are never marked.
    Connection &year = AppSvr->Conn(m_packType);
    try {
        // The marks of all the tables belong together: commit comes after the last update, so an
        // error in one does not leave the others marked.
        Transaction tx(year);
        for (const TRpt *r : list)
            if (r->RepType != 2)
                year.execOrThrow(QStringLiteral("update %1 set OutFlag=1 where %2").arg(table(r->TableName), kPrefix),
                                 {unitCode, unitCode});
        tx.commit();
    } catch (const DbError &e) {
        // Without its marks the pack must not stay, or rows could go out that the database still
        // counts as unsent.
        QFile::remove(m_target);
        hideProgress();
        ShowError(PackDataText::DbFailed + e.message());
        return false;
    }
    hideProgress();
    ShowInfo(PackDataText::Packed);
    // Opening the folder is optional and comes last; its result does not affect the success
    // returned.
    if (chkOpenDir->isChecked())
        varnolt::os::shellOpen(m_workFolder);
    return true;
}
