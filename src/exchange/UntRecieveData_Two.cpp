/*
 * Receives a data pack of report rows from another unit and merges it into the databases of the
 * current year. The form picks a pack file, and ImportReportPack then drives the run: read the
 * index, unpack, load the pack into work tables, reconcile its units with the local ones, and
 * replace the rows of the accepted units. From the unpacking on, everything happens inside one
 * transaction, and the steps depend on their order because each reads what the one before left in
 * UnitTmp and the other work tables. m_packType selects the connection throughout, while m_tables,
 * m_reports and m_madeWorkTables carry the state of a run between the steps.
 */
#include "UntRecieveData_Two.h"

#include "UntPackFile.h"

#include "core/UntAppSvr.h"
#include "core/UntShowProgress.h"
#include "entry/UntAudit.h"
#include "entry/UntCheckReport.h"
#include "platform/db/Database.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::quoteIdent;
using varnolt::db::textOf;

// ---------------------------------------------------------------- texts

QString RecieveDataText::TypeDiffers(const QString &name, const QString &code, const QString &type,
                                     const QString &localName, const QString &localCode, const QString &localType)
{
    // All six values go into one arg() call, which fills the placeholders in a single pass.
    // Chained calls would expand a "%1" that happened to stand inside a unit name.
    return QStringLiteral("上报单位[%1%2(%3)]与接收单位[%4%5(%6)]单位性质不同!无法接收数据!")
        .arg(name, code, type, localName, localCode, localType);
}

QString RecieveDataText::LevelDiffers(const QString &name, const QString &code, const QString &localName,
                                      const QString &localCode)
{
    return QStringLiteral("上报单位[%1%2]与接收单位[%3%4]级次不同!无法接收数据!").arg(name, code, localName, localCode);
}

QString RecieveDataText::LeafNameDiffers(const QString &name, const QString &code, const QString &localName,
                                         const QString &localCode)
{
    return QStringLiteral("上报单位[%1%2]与接收单位[%3%4]编码一样,但是名称不同,不允许导入数据,请核实!")
        .arg(name, code, localName, localCode);
}

QString RecieveDataText::OverwriteLocal(const QString &name, const QString &code, const QString &localName,
                                        const QString &localCode)
{
    return QStringLiteral("接收上报单位[%1%2]的数据,\r将会覆盖已接收单位[%3%4]的数据,是否覆盖?")
        .arg(name, code, localName, localCode);
}

QString RecieveDataText::OverwriteReceived(const QString &name, const QString &code)
{
    // No local name is needed here: a leaf whose name differs from the local one has been refused
    // before this question can come up.
    return QStringLiteral("当前单位已经接收过上报单位[%1%2]的数据,是否覆盖?").arg(name, code);
}

QString RecieveDataText::CodeConflict(const QString &name, const QString &code, const QString &localName,
                                      const QString &localCode)
{
    return QStringLiteral("上报单位[%1%2]与接收单位[%3%4]编码冲突,请调整!").arg(name, code, localName, localCode);
}

QString RecieveDataText::KeepLocalName(const QString &name, const QString &code, const QString &localName,
                                       const QString &localCode)
{
    // Answering no to this question ends the whole import, not just the unit, which is why the
    // second sentence of the text says so.
    return QStringLiteral("上报单位[%1%2]与接收单位[%3%4]名称不同,是否以接收单位名称为准?\r"
                          "若不以接收单位名称为准,则中止导入数据!")
        .arg(name, code, localName, localCode);
}

namespace {

// The unit columns a receipt takes over for a new unit (CurYear is always the receiver's).
const QStringList kInsertedUnitColumns = {
    QStringLiteral("Dept_id"),      QStringLiteral("Dept_Code"),         QStringLiteral("dept_name"),
    QStringLiteral("UnitTypeCode"), QStringLiteral("UnitTypeName"),      QStringLiteral("UnitCode"),
    QStringLiteral("ParenCode"),    QStringLiteral("IsDept"),            QStringLiteral("IsLeaf"),
    QStringLiteral("IDClass"),      QStringLiteral("Name"),              QStringLiteral("Benelux"),
    QStringLiteral("Address"),      QStringLiteral("LinkPerson"),        QStringLiteral("LinkPhone"),
    QStringLiteral("Principal"),    QStringLiteral("HndlePrincipal"),    QStringLiteral("PersonnelPrincipal"),
    QStringLiteral("IsAtBJ"),       QStringLiteral("Remark"),            QStringLiteral("ProCode")};
// What an existing leaf unit takes from the pack; its name, level and place stay.
const QStringList kUpdatedUnitColumns = {
    QStringLiteral("Address"),   QStringLiteral("LinkPerson"),     QStringLiteral("LinkPhone"),
    QStringLiteral("Principal"), QStringLiteral("HndlePrincipal"), QStringLiteral("PersonnelPrincipal"),
    QStringLiteral("IsAtBJ"),    QStringLiteral("Remark"),         QStringLiteral("ProCode")};
// Without these a pack's unit list cannot be reconciled.
const QStringList kRequiredUnitColumns = {QStringLiteral("Id"), QStringLiteral("UnitCode"), QStringLiteral("Name"),
                                          QStringLiteral("IsLeaf"), QStringLiteral("UnitTypeName")};

// A refusal inside the run whose message has been shown (or that has none of its own).
struct TReceiveRefused {
};

// The SQL further down spells UnitTmp and DutyTmp out, so these constants and those statements
// have to change together.
const QString kUnitTmp = QStringLiteral("UnitTmp");
const QString kDutyTmp = QStringLiteral("DutyTmp");

// Qt keeps override cursors on a stack, so each one set needs exactly one restore. Tying the pair
// to a scope keeps it balanced on early returns and exceptions.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Called before message boxes and at the end of a run. The progress window may not exist, hence
// the test.
void hideProgress()
{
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

// After a question the progress window comes back with the step it showed.
void showProgressAgain()
{
    if (frmShowProgress)
        frmShowProgress->show();
}

// Leaves a path that already ends in a slash alone: "a/b" and "a/b/" both give "a/b/". It looks
// for the forward slash, so native Windows paths must be converted first.
QString withSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Prefers the folder named after the year and falls back to the program folder when there is none.
// The year is appended with no separator, so the program path has to end with one: with CurYear
// 2007 the candidate is that path followed by "2007".
QString yearOrProgramFolder()
{
    const QString year = GetAppPath() + QString::number(CurYear);
    return QFileInfo(year).isDir() ? withSlash(year) : GetAppPath();
}

bool truthy(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return false;
    const QString s = textOf(v);
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s.toDouble() != 0;
}

// Table names cannot be bound as SQL parameters, so they are checked and quoted before being put
// into a statement. A bad name throws, which inside a run ends it and undoes its changes.
QString checkedTable(const QString &name)
{
    if (!varnolt::db::isValidName(name))
        throw DbError(QStringLiteral("表名不合法：%1").arg(name));
    return quoteIdent(name);
}

// Takes the name from the pack reader so that this form and the import agree on which work table
// belongs to a table.
QString workTable(const QString &table)
{
    return TPackReader::WorkTableName(table);
}

// Unit and Duty travel in the pack's table list beside the reports but have no report template, so
// the loops over m_tables use this to pass over them.
bool isSystemTable(const QString &t)
{
    return t.compare(QLatin1String("Unit"), Qt::CaseInsensitive) == 0 ||
           t.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0;
}

// SQLite ignores case in table and column names, so lists of them must be searched the same way.
bool containsName(const QStringList &names, const QString &name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

// Turns a failed query into an exception, so that callers inside the run need no checks of their
// own and a failure reaches the handlers in ImportReportPack.
void openOrThrow(TAdoQuery &q, const QString &sql, const QVariantList &params = {})
{
    if (!AppSvr->OpenQuery(sql, q, params))
        throw DbError(q.LastError(), sql);
}

}  // namespace

// ---------------------------------------------------------------- the form

TfrmRecieveData_two::TfrmRecieveData_two(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmRecieveData_two"));
    setWindowTitle(RecieveDataText::Caption);

    tBtnImport = new QAction(QStringLiteral("导入数据"), this);
    tBtnImport->setObjectName(QStringLiteral("tBtnImport"));
    // Both insertions go before the close action, which gives the order import, separator, close.
    ToolBar1->insertAction(tBtnClose, tBtnImport);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnImport, &QAction::triggered, this, &TfrmRecieveData_two::tBtnImportClick);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    // Enlarges the inherited font rather than fixing a size: a 9 point default becomes 13.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    Label1->setFont(f);
    ClientLayout()->addWidget(Label1);

    auto *row = new QHBoxLayout;
    lbl1 = new QLabel(QStringLiteral("接收文件路径："), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    row->addWidget(lbl1);
    edtZipPath = new QLineEdit(this);
    edtZipPath->setObjectName(QStringLiteral("edtZipPath"));
    edtZipPath->setReadOnly(true);
    // A line edit has no double-click signal, so eventFilter watches for it and opens the file
    // dialog.
    edtZipPath->installEventFilter(this);
    row->addWidget(edtZipPath, 1);
    btnBrows = new QPushButton(QStringLiteral("..."), this);
    btnBrows->setObjectName(QStringLiteral("btnBrows"));
    btnBrows->setFixedWidth(32);
    row->addWidget(btnBrows);
    ClientLayout()->addLayout(row);
    connect(btnBrows, &QPushButton::clicked, this, &TfrmRecieveData_two::btnBrowsClick);

    MmInfo = new QPlainTextEdit(this);
    MmInfo->setObjectName(QStringLiteral("MmInfo"));
    MmInfo->setReadOnly(true);
    MmInfo->setPlainText(QStringLiteral("1、选择需要接收的报表数据类型（预算或决算）；\n"
                                        "2、指定要接收的数据文件；\n"
                                        "3、单击【导入数据】按钮，开始导入数据..."));
    ClientLayout()->addWidget(MmInfo, 1);

    // BudgetKind counts from 0 and the pack type from 1: 0 for budget becomes 1, and 1 for final
    // accounts becomes 2. The same number is used as BudgetType in ReportM and to choose the
    // connection.
    m_packType = BudgetKind + 1;
    m_workFolder = yearOrProgramFolder();

    resize(560, 300);
    // primaryScreen() returns null when no screen is available. In that case the window keeps its
    // default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmRecieveData_two::~TfrmRecieveData_two()
{
    // The list holds plain pointers that this form owns.
    qDeleteAll(m_reports);
}

void TfrmRecieveData_two::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Resetting the form then would throw away the chosen pack.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmRecieveData_two::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtZipPath && event->type() == QEvent::MouseButtonDblClick) {
        btnBrowsClick();
        // Returning true consumes the double click, so the line edit does not also select its
        // text.
        return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

// Brings the form back to its starting state for the BudgetKind in force now, which may differ
// from the one at construction. The path box then shows a folder while m_packPath is empty, so an
// import needs a file to be chosen first.
void TfrmRecieveData_two::FormShow()
{
    Label1->setText(BudgetKind == 0 ? QStringLiteral("预算数据接收") : QStringLiteral("决算数据接收"));
    m_packType = BudgetKind + 1;
    m_workFolder = yearOrProgramFolder();
    m_packPath.clear();
    edtZipPath->setText(QDir::toNativeSeparators(m_workFolder));
}

// Keeps the path with forward slashes for the code and shows it in native form. The pack's folder
// becomes the starting folder of the next file dialog.
void TfrmRecieveData_two::SetPackPath(const QString &path)
{
    m_packPath = QDir::fromNativeSeparators(path);
    m_workFolder = withSlash(QFileInfo(m_packPath).absolutePath());
    edtZipPath->setText(QDir::toNativeSeparators(m_packPath));
}

void TfrmRecieveData_two::btnBrowsClick()
{
    // The remembered folder may have gone since. An empty start leaves the choice to the dialog.
    const QString start = QFileInfo(m_workFolder).isDir() ? m_workFolder : QString();
    // A caption of our own: the toolkit's default one is English.
    const QString chosen = varnolt::ui::dialogs().openFileName(QStringLiteral("打开"), start, PackText::FileFilter);
    // An empty result means the dialog was cancelled, and the earlier choice stays.
    if (chosen.isEmpty())
        return;
    SetPackPath(chosen);
}

void TfrmRecieveData_two::tBtnImportClick()
{
    // The import processes pending events between tables, so a second trigger could arrive while
    // the first is still working.
    if (m_running)
        return;
    // The file is looked for again because it may have been moved since it was chosen. After the
    // dialog the handler stops, so the user has to press the import button once more.
    if (m_packPath.isEmpty() || !QFileInfo(m_packPath).isFile()) {
        ShowInfo(RecieveDataText::PackNotFound);
        btnBrowsClick();
        return;
    }
    int n = -1;
    if (!AppSvr->QueryRecordCount(QStringLiteral("select ID from ReportM where BudgetType=? and YearId=?"), n,
                                  m_packType, {m_packType, CurYearId}))
        return;
    // Without templates of this type for the year no report table of a pack could be matched, so
    // the run is not started.
    if (n <= 0) {
        ShowInfo(m_packType == 1 ? RecieveDataText::NoBudgetTemplates : RecieveDataText::NoFinalTemplates);
        return;
    }
    // Enables the form again on any way out. It is declared before the cursor and progress scopes,
    // and since locals are destroyed in reverse order, those two are finished before the form
    // accepts input.
    struct Enable {
        TfrmRecieveData_two *form;
        ~Enable() { form->setEnabled(true); }
    } enable{this};
    setEnabled(false);
    WaitCursor wait;
    ShowProgressScope scope(RecieveDataText::Importing);
    ImportReportPack(m_packPath);
}

// ---------------------------------------------------------------- the run

bool TfrmRecieveData_two::ReadPackInfo()
{
    TPackIndex index;
    // Cleared before reading, so that a pack that is refused does not leave the tables and unit
    // code of an earlier one behind.
    m_tables.clear();
    m_packUnitCode.clear();
    if (!ReadPackIndex(m_packPath, TPackKind::Data, m_packType, CurYear, index))
        return false;
    m_tables = index.tables;
    m_packUnitCode = index.unitCode;
    return true;
}

// Loads the templates a pack may fill: applied, with AdaptScope 0, for this year and budget type.
// A null IsApply counts as not applied. The same list later decides which tables are cleared,
// prepared and audited.
void TfrmRecieveData_two::BuildReportList()
{
    qDeleteAll(m_reports);
    m_reports.clear();
    TAdoQuery qryM(m_packType);
    openOrThrow(qryM,
                QStringLiteral("select Id, TableName, RepNum, ShowStr, UnitType, MoneyUnit, RepType, StartRow from ReportM "
                               "where ifnull(IsApply,0)<>0 and AdaptScope=0 and YearId=? and BudgetType=? "
                               "order by RepNum, Id"),
                {CurYearId, m_packType});
    for (qryM.First(); !qryM.Eof(); qryM.Next()) {
        auto *rpt = new TRpt;
        rpt->TableName = qryM.FieldAsString(QStringLiteral("TableName"));
        // Number and title are joined for display, so RepNum "01" gives "01 " followed by ShowStr.
        rpt->Show = qryM.FieldAsString(QStringLiteral("RepNum")) + QLatin1Char(' ') +
                    qryM.FieldAsString(QStringLiteral("ShowStr"));
        rpt->UnitType = qryM.FieldAsString(QStringLiteral("UnitType"));
        rpt->ID = qryM.FieldByName(QStringLiteral("Id")).toInt();
        rpt->MoneyUnit = qryM.FieldByName(QStringLiteral("MoneyUnit")).toInt();
        rpt->RepType = qryM.FieldByName(QStringLiteral("RepType")).toInt();
        rpt->StartRow = qryM.FieldByName(QStringLiteral("StartRow")).toInt();
        m_reports.append(rpt);
    }
}

// Returns null when the table is no applied report of this year. The pointer belongs to m_reports
// and lasts until that list is rebuilt or freed at the end of the run.
const TRpt *TfrmRecieveData_two::FindReport(const QString &table) const
{
    for (const TRpt *r : m_reports)
        if (r->TableName.compare(table, Qt::CaseInsensitive) == 0)
            return r;
    return nullptr;
}

bool TfrmRecieveData_two::UnpackReportFiles(TPackReader &reader)
{
    // A pack holding anything but its index and listed tables is refused here, with its message.
    if (!reader.ExtractAll())
        return false;
    // Must follow the extraction, as it works on the extracted table files. Unlike the step
    // before, a failure here has its message shown by this method.
    if (!reader.UnscrambleTables()) {
        hideProgress();
        ShowError(PackText::UnscrambleFailed);
        return false;
    }
    return true;
}

// Loads the pack into work tables and throws if it does not fit this installation. It leaves a
// work table for each table of the pack and for each local report, which the later steps rely on
// without checking again.
void TfrmRecieveData_two::LoadPackTextTables(TPackReader &reader)
{
    Connection &c = AppSvr->Conn(m_packType);
    // Every work table the pack will make is one this run owns; a table of that name that is not
    // a work table (a link, say) is refused by the reader.
    m_madeWorkTables.clear();
    for (const QString &t : m_tables)
        m_madeWorkTables << workTable(t);
    // The names were recorded first, so if the import fails halfway CleanupReceive still knows
    // every table that may have been made.
    reader.ImportTables(c);

    // The pack must fit this installation before anything changes: its report tables are applied
    // input templates here, every column it carries exists here, its unit list can be read.
    if (!containsName(m_tables, QStringLiteral("Unit")) || !containsName(m_tables, QStringLiteral("Duty")))
        throw DbError(QStringLiteral("数据包缺少单位或职务表"));
    for (const QString &t : m_tables) {
        if (isSystemTable(t))
            continue;
        if (!FindReport(t))
            throw DbError(QStringLiteral("本年没有报表：%1").arg(t));
        // The pack may have fewer columns than the local table but not others, because
        // InsertReceivedRows names each column of the work table in its insert into the local one.
        const QStringList local = c.columnNames(t);
        for (const QString &col : c.columnNames(workTable(t)))
            if (!containsName(local, col))
                throw DbError(QStringLiteral("报表%1没有列%2").arg(t, col));
        // UnitCode ties each row to a unit. Preparing the rows deletes and numbers them by it, so
        // a table without it could not be handled.
        if (!c.columnExists(workTable(t), QStringLiteral("UnitCode")))
            throw DbError(QStringLiteral("报表%1缺少UnitCode").arg(t));
        // The received rows get the receiver's unit ids and flags: columns a pack left out are added
        // to the work table so that they can be set.
        for (const QString &hidden : {QStringLiteral("UnitId"), QStringLiteral("OutFlag"), QStringLiteral("RecieveFlag")})
            if (!c.columnExists(workTable(t), hidden) && containsName(local, hidden))
                c.execOrThrow(QStringLiteral("ALTER TABLE main.%1 ADD COLUMN %2 INTEGER")
                                  .arg(checkedTable(workTable(t)), quoteIdent(hidden)));
    }
    // MergeReceivedUnits uses this list to copy just the unit columns that the pack really has.
    m_unitColumns = c.columnNames(kUnitTmp);
    for (const QString &col : kRequiredUnitColumns)
        if (!containsName(m_unitColumns, col))
            throw DbError(QStringLiteral("单位表缺少列%1").arg(col));
    if (!c.columnExists(kDutyTmp, QStringLiteral("D_Name")))
        throw DbError(QStringLiteral("职务表缺少列D_Name"));

    // The reconciliation's audit and duplicate check read every local report through its work
    // table: a report the pack does not carry gets an empty one.
    for (const TRpt *r : m_reports) {
        if (containsName(m_tables, r->TableName))
            continue;
        const QString work = workTable(r->TableName);
        // CREATE TABLE fails if the name is taken, so a table already there under the work name
        // has to go first.
        if (c.tableExists(work))
            c.execOrThrow(QStringLiteral("DROP TABLE main.%1").arg(checkedTable(work)));
        // WHERE 0 matches no row, so this copies the column names of the report table and no data.
        c.execOrThrow(QStringLiteral("CREATE TABLE main.%1 AS SELECT * FROM %2 WHERE 0")
                          .arg(checkedTable(work), checkedTable(r->TableName)));
        m_madeWorkTables << work;
    }
}

// Adds duty names that are not known here and leaves the existing ones alone. DISTINCT keeps a
// name that the pack repeats from being added twice, and null names are passed over.
void TfrmRecieveData_two::ExtendDuty()
{
    AppSvr->Conn(m_packType)
        .execOrThrow(QStringLiteral("INSERT INTO Duty (D_Name) SELECT DISTINCT D_Name FROM DutyTmp WHERE D_Name IS NOT "
                                    "NULL AND NOT EXISTS (SELECT 1 FROM Duty WHERE Duty.D_Name=DutyTmp.D_Name)"));
}

// Brings Unit in line with the pack in three steps: refresh known leaves, add unknown units, and
// turn leaves that have children in the pack into parents. It must run after CheckReceivedUnits,
// which has removed the units the user chose to skip from UnitTmp.
void TfrmRecieveData_two::MergeReceivedUnits()
{
    Connection &c = AppSvr->Conn(m_packType);
    QStringList updated;
    for (const QString &col : kUpdatedUnitColumns)
        if (containsName(m_unitColumns, col))
            updated << col;
    // A pack with none of these optional columns has nothing to refresh, and an empty SET list
    // would not be valid SQL.
    if (!updated.isEmpty()) {
        QStringList sets;
        for (const QString &col : updated)
            sets << quoteIdent(col) + QStringLiteral("=?");
        const ResultSet leaves = c.queryOrThrow(
            QStringLiteral("select * from UnitTmp where ifnull(IsLeaf,0)<>0 and UnitCode in "
                           "(select UnitCode from Unit where CurYear=?) order by UnitCode"),
            {CurYear});
        const QString update =
            QStringLiteral("update Unit set %1 where CurYear=? and UnitCode=?").arg(sets.join(QLatin1Char(',')));
        for (int i = 0; i < leaves.rowCount(); ++i) {
            // The values must follow the order of the placeholders: first the SET columns in the
            // order of the updated list, then year and unit code.
            QVariantList params;
            for (const QString &col : updated)
                params << leaves.value(i, col);
            params << CurYear << leaves.value(i, QStringLiteral("UnitCode"));
            c.execOrThrow(update, params);
        }
    }

    QStringList inserted;
    for (const QString &col : kInsertedUnitColumns)
        if (containsName(m_unitColumns, col))
            inserted << quoteIdent(col);
    const QString cols = inserted.join(QLatin1Char(','));
    // The test for null codes matters: if the subquery returned a single null, NOT IN would never
    // be true and no unit would be added. The first CurYear fills the new rows and the second
    // limits the comparison to this year. Ordering by rowid keeps the order of the pack.
    c.execOrThrow(QStringLiteral("insert into Unit (CurYear,%1) select ?,%1 from UnitTmp where UnitCode not in "
                                 "(select UnitCode from Unit where CurYear=? and UnitCode is not null) order by rowid")
                      .arg(cols),
                  {CurYear, CurYear});

    // Covers a unit that is a leaf here but a parent in the pack, say 101 here against 101 with
    // 10101 below it there. CheckReceivedUnit has already refused the case where such a leaf holds
    // data of its own.
    c.execOrThrow(QStringLiteral("update Unit set IsLeaf=0 where CurYear=? and ifnull(IsLeaf,0)<>0 and UnitCode in "
                                 "(select UnitCode from UnitTmp where ifnull(IsLeaf,0)=0)"),
                  {CurYear});
}

// Clears the accepted units from every applied report, including those the pack does not carry, so
// no rows of an earlier state stay beside the new ones. Skipped units are no longer in UnitTmp and
// keep their rows.
void TfrmRecieveData_two::DeleteReceivedUnitRows()
{
    Connection &c = AppSvr->Conn(m_packType);
    for (const TRpt *r : m_reports)
        c.execOrThrow(QStringLiteral("delete from %1 where UnitCode in (select UnitCode from UnitTmp)")
                          .arg(checkedTable(r->TableName)));
}

// Makes the work rows fit for copying into the local tables. It needs the merged Unit table, since
// units that are new here get their ids there.
void TfrmRecieveData_two::PrepareReceivedRows()
{
    Connection &c = AppSvr->Conn(m_packType);
    for (const TRpt *r : m_reports) {
        const QString work = checkedTable(workTable(r->TableName));
        // Drops rows of skipped units and rows without a code. The null test is separate because
        // NOT IN gives null, not true, for a null code.
        c.execOrThrow(QStringLiteral("delete from main.%1 where UnitCode not in (select UnitCode from UnitTmp) or "
                                     "UnitCode is null")
                          .arg(work));
        QStringList sets;
        // Replaces the sender's id with that of the local leaf with the same code in this year. If
        // there are several, the lowest id is taken; a code with no local leaf gets null.
        if (c.columnExists(workTable(r->TableName), QStringLiteral("UnitId")))
            sets << QStringLiteral("UnitId=(select Id from Unit u where u.CurYear=? and ifnull(u.IsLeaf,0)<>0 and "
                                   "u.UnitCode=%1.UnitCode order by u.Id limit 1)")
                        .arg(work);
        if (c.columnExists(workTable(r->TableName), QStringLiteral("OutFlag")))
            sets << QStringLiteral("OUTFLAG=0");
        // This flag is how GetReceiveState later tells received rows from those entered here, and
        // so which overwrite question it leads to.
        if (c.columnExists(workTable(r->TableName), QStringLiteral("RecieveFlag")))
            sets << QStringLiteral("RECIEVEFLAG=1");
        if (sets.isEmpty())
            continue;
        QVariantList params;
        // UnitId is the one assignment with a placeholder, and it is added first whenever it is
        // present. Looking at the first entry is therefore enough to know whether the year must be
        // bound.
        if (sets.first().startsWith(QLatin1String("UnitId")))
            params << CurYear;
        c.execOrThrow(QStringLiteral("update main.%1 set %2").arg(work, sets.join(QLatin1Char(','))), params);
    }
    // Takes a single department code for the pack, the first one returned. It stays empty when
    // there is none, and ApplyFixups2007 then does nothing.
    const ResultSet dept = c.queryOrThrow(QStringLiteral("select distinct Dept_Code from UnitTmp"));
    m_deptCode = dept.isEmpty() ? QString() : textOf(dept.value(0, 0)).trimmed();
}

// Copies the prepared rows into the report tables. DeleteReceivedUnitRows must have run before, or
// the units would end up with both old and new rows.
void TfrmRecieveData_two::InsertReceivedRows()
{
    Connection &c = AppSvr->Conn(m_packType);
    for (const QString &t : m_tables) {
        if (isSystemTable(t))
            continue;
        const TRpt *rpt = FindReport(t);
        if (!rpt)
            throw DbError(QStringLiteral("本年没有报表：%1").arg(t));
        const QString work = workTable(t);
        QStringList cols;
        bool hasId = false;
        for (const QString &col : c.columnNames(work)) {
            // The sender's Id could collide with one in use here, so it is left out of the copy
            // and the local table assigns its own. It still serves to keep the rows in their
            // original order.
            if (col.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0) {
                hasId = true;
                continue;
            }
            cols << quoteIdent(col);
        }
        const QString list = cols.join(QLatin1Char(','));
        c.execOrThrow(QStringLiteral("insert into %1 (%2) select %2 from main.%3 order by %4")
                          .arg(checkedTable(t), list, checkedTable(work),
                               hasId ? QStringLiteral("Id") : QStringLiteral("rowid")));
        // A writer without row numbers: the fixed form's rows are numbered here.
        if (rpt->RepType == 0 && c.columnExists(t, QStringLiteral("RowNum")) &&
            !c.columnExists(work, QStringLiteral("RowNum")) &&
            !AppSvr->RenumberRows(rpt->ID, QStringLiteral("(select unitcode from unittmp)"), m_packType))
            throw DbError(QStringLiteral("行号编排失败：%1").arg(t), c.lastStatement());
        // Lets the windows repaint between tables, as the whole import runs on the user interface
        // thread.
        TfrmShowProgress::ProcessPendingEvents();
    }
}

void TfrmRecieveData_two::ApplyFixups2007()
{
    // Two known faults of the 2007 attachment forms, mended for the received department's units.
    if (CurYear != 2007 || m_deptCode.isEmpty())
        return;
    Connection &c = AppSvr->Conn(m_packType);
    // Matches unit codes that begin with the department code, so "101" covers "101" and "10102".
    // The placeholder appears twice, once for the length and once for the comparison, hence the
    // code is bound twice.
    const QString prefix = QStringLiteral("substr(unitcode,1,length(?))=?");
    if (c.tableExists(QStringLiteral("fujianone2007")) &&
        c.columnExists(QStringLiteral("fujianone2007"), QStringLiteral("czapzfgqzzch")))
        c.execOrThrow(QStringLiteral("update fujianone2007 set czapzfgqzzch=0 where RowNum in "
                                     "(11,12,13,14,15,20,21,22,23,24,29,30,31,32,33) and %1")
                          .arg(prefix),
                      {m_deptCode, m_deptCode});
    if (c.tableExists(QStringLiteral("fujianfour2007")) &&
        c.columnExists(QStringLiteral("fujianfour2007"), QStringLiteral("c")) &&
        c.columnExists(QStringLiteral("fujianfour2007"), QStringLiteral("d")) &&
        c.columnExists(QStringLiteral("fujianfour2007"), QStringLiteral("e")))
        c.execOrThrow(QStringLiteral("update fujianfour2007 set c=ifnull(d,0)+ifnull(e,0) where rownum=13 and %1")
                          .arg(prefix),
                      {m_deptCode, m_deptCode});
}

void TfrmRecieveData_two::CleanupReceive(int, bool)
{
    // Only the work tables this run made, never another table whose name happens to look like one.
    Connection &c = AppSvr->Conn(m_packType);
    // Runs from the exception handlers, so it uses exec, which does not throw like execOrThrow.
    // Links are passed over so that a table belonging to another database is not dropped. After a
    // successful run the list is already empty and the loop does nothing.
    for (const QString &t : std::as_const(m_madeWorkTables))
        if (varnolt::db::isValidName(t) && !c.isLink(t) && c.tableExists(t))
            c.exec(QStringLiteral("DROP TABLE main.%1").arg(quoteIdent(t)));
    m_madeWorkTables.clear();
}

// Runs a whole import and returns true once it is committed. It sets type, path and folder itself,
// so it does not depend on the button handler having been used.
bool TfrmRecieveData_two::ImportReportPack(const QString &packPath)
{
    if (m_running)
        return false;
    // Resets the running flag and frees the report list on every return. The early return above
    // comes before this guard, so a refused second call does not disturb the run in progress.
    struct Running {
        TfrmRecieveData_two *form;
        ~Running()
        {
            form->m_running = false;
            qDeleteAll(form->m_reports);
            form->m_reports.clear();
        }
    } running{this};
    m_running = true;
    m_packType = BudgetKind + 1;
    m_packPath = QDir::fromNativeSeparators(packPath);
    m_workFolder = withSlash(QFileInfo(m_packPath).absolutePath());
    m_madeWorkTables.clear();

    progress(RecieveDataText::Unpacking);
    // Comes first because the index supplies the table list that the reader below is built with.
    // Nothing has been changed yet, so a plain return is enough.
    if (!ReadPackInfo())
        return false;

    Connection &c = AppSvr->Conn(m_packType);
    TPackReader reader(m_packPath, TPackKind::Data, m_tables);
    int stage = 1;
    try {
        BuildReportList();
        // One unit of work from the first work table to the last received row: Unit and Duty
        // live in the system database that the year database links (attached to this handle), so
        // a failure anywhere, or the end of the process, leaves all of them as they were.
        varnolt::db::Transaction tx(c);
        // Throwing rather than returning leads through the common failure path: the transaction
        // goes out of scope before the handler runs, then the rest is cleaned up and the user is
        // told.
        if (!UnpackReportFiles(reader))
            throw TReceiveRefused{};
        LoadPackTextTables(reader);
        // From here on the data is in the work tables, so the extracted files are removed before
        // the user is asked anything.
        reader.DeleteWorkFiles();
        stage = 3;
        ExtendDuty();
        // Must come before the merge: it compares the pack with Unit as it was, and it removes
        // skipped units from UnitTmp, which the steps below use as the list of accepted units.
        if (!CheckReceivedUnits(m_reports))
            throw TReceiveRefused{};
        stage = 4;
        progress(RecieveDataText::UpdatingUnits);
        MergeReceivedUnits();
        stage = 5;
        progress(RecieveDataText::ClearingRows);
        DeleteReceivedUnitRows();
        PrepareReceivedRows();
        stage = 6;
        progress(RecieveDataText::Importing);
        InsertReceivedRows();
        ApplyFixups2007();
        // Dropped inside the transaction, so that the commit contains the received rows and no
        // work tables. If a drop fails, the import is undone as a whole.
        for (const QString &t : std::as_const(m_madeWorkTables))
            c.execOrThrow(QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(checkedTable(t)));
        m_madeWorkTables.clear();
        tx.commit();
        stage = 7;
    } catch (const TReceiveRefused &) {
        CleanupReceive(stage, false);
        hideProgress();
        ShowError(RecieveDataText::Failed);
        return false;
    } catch (const std::exception &) {
        CleanupReceive(stage, false);
        hideProgress();
        ShowError(RecieveDataText::Failed);
        return false;
    }
    CleanupReceive(stage, true);
    hideProgress();
    ShowInfo(RecieveDataText::Imported);
    return true;
}

// ---------------------------------------------------------------- reconciliation

int TfrmRecieveData_two::GetReceiveState(const QString &unitCode, const QList<TRpt *> &list)
{
    // Tells what data the unit already has here: 0 for none, 1 if some rows were entered locally,
    // 2 if there are received rows only. The caller words its overwrite question accordingly.
    const int conn = m_packType;
    TAdoQuery unit(conn), qryCol(conn), q(conn);
    openOrThrow(unit, QStringLiteral("select * from Unit where CurYear=? and UnitCode=?"), {CurYear, unitCode});
    int state = 0;
    for (const TRpt *r : list) {
        QString names;
        if (ListUnitsByData(r->ID, r->RepType, QStringLiteral("0"), r->TableName, unit, qryCol, names, conn, true))
            continue;  // no data of the unit in this report
        const QString t = checkedTable(r->TableName);
        // A null flag counts as local. With three rows without a flag and two flagged 1 the sums
        // are 3 and 2, and the result is 1. If no row matches, both sums are null and read as 0.
        openOrThrow(q, QStringLiteral("select sum(case when ifnull(RecieveFlag,0)=0 then 1 else 0 end), "
                                      "sum(case when RecieveFlag=1 then 1 else 0 end) from %1 where UnitCode=?")
                           .arg(t),
                    {unitCode});
        if (q.Fields(0).toInt() > 0)
            return 1;
        // Does not return yet, because a later report may still hold local rows, which take
        // precedence.
        if (q.Fields(1).toInt() > 0)
            state = 2;
    }
    return state;
}

int TfrmRecieveData_two::CheckReceivedUnit(const QString &unitCode, const QString &name, int &answer,
                                           const QList<TRpt *> &list, bool isLeaf, const QString &unitTypeName)
{
    namespace T = RecieveDataText;
    // Compares one unit of the pack with the local unit of the same code. It returns 0 to accept
    // it, 1 to refuse the whole pack after telling the user why, and 2 for a known leaf where the
    // caller must look at answer to see whether it is overwritten or skipped.
    const int conn = m_packType;
    TAdoQuery local(conn);
    openOrThrow(local, QStringLiteral("select * from Unit where CurYear=? and UnitCode=? order by Id"), {CurYear, unitCode});
    // The code is unknown here, so there is nothing to compare and MergeReceivedUnits will add the
    // unit.
    if (local.IsEmpty())
        return 0;
    const QString localName = local.FieldAsString(QStringLiteral("Name"));
    const QString localCode = local.FieldAsString(QStringLiteral("UnitCode"));
    const QString localType = local.FieldAsString(QStringLiteral("UnitTypeName"));
    const bool localLeaf = truthy(local.FieldByName(QStringLiteral("IsLeaf")));
    if (unitTypeName != localType) {
        hideProgress();
        ShowInfo(T::TypeDiffers(name, unitCode, unitTypeName, localName, localCode, localType));
        return 1;
    }
    if (isLeaf) {
        if (!localLeaf) {
            hideProgress();
            ShowInfo(T::LevelDiffers(name, unitCode, localName, localCode));
            return 1;
        }
        if (name != localName) {
            hideProgress();
            ShowInfo(T::LeafNameDiffers(name, unitCode, localName, localCode));
            return 1;
        }
        // An answer given for all units is kept by the caller and ends the questions. The checks
        // of type, level and name above still apply to each unit.
        if (answer == raOverwriteAll || answer == raSkipAll)
            return 2;
        const int state = GetReceiveState(unitCode, list);
        if (state == 0)
            return 0;
        hideProgress();
        const varnolt::ui::Answer a =
            ShowMessageDlg(state == 1 ? T::OverwriteLocal(name, unitCode, localName, localCode)
                                      : T::OverwriteReceived(name, unitCode),
                           T::ConfirmCaption);
        switch (a) {
        case varnolt::ui::Answer::Yes: answer = raOverwrite; break;
        case varnolt::ui::Answer::YesToAll: answer = raOverwriteAll; break;
        case varnolt::ui::Answer::No: answer = raSkip; break;
        case varnolt::ui::Answer::NoToAll: answer = raSkipAll; break;
        }
        showProgressAgain();
        return 2;
    }
    // The pack makes this unit a parent while it is a leaf here. That is acceptable as long as it
    // has no data in any report, and MergeReceivedUnits then clears its leaf flag; otherwise its
    // own rows would sit on a parent unit.
    if (localLeaf) {
        TAdoQuery qryCol(conn);
        bool hasData = false;
        for (const TRpt *r : list) {
            QString names;
            if (!ListUnitsByData(r->ID, r->RepType, QStringLiteral("0"), r->TableName, local, qryCol, names, conn,
                                 true)) {
                hasData = true;
                break;
            }
        }
        if (hasData) {
            hideProgress();
            ShowInfo(T::CodeConflict(name, unitCode, localName, localCode));
            return 1;
        }
    }
    // Unlike a leaf, a parent may have another name if the user agrees. Keeping the local name
    // needs no further work, because the merge does not touch the names of existing units.
    if (name != localName) {
        hideProgress();
        const bool yes = AskYesNo(T::KeepLocalName(name, unitCode, localName, localCode), T::ConfirmCaption);
        showProgressAgain();
        return yes ? 0 : 1;
    }
    return 0;
}

// Decides which units of the pack are accepted, then audits their data. False ends the import. On
// true, UnitTmp holds the accepted units, and the steps after it rely on that.
bool TfrmRecieveData_two::CheckReceivedUnits(const QList<TRpt *> &list)
{
    const int conn = m_packType;
    Connection &c = AppSvr->Conn(conn);
    TAdoQuery QryUniTmp(conn);
    openOrThrow(QryUniTmp, QStringLiteral("select * from UnitTmp order by UnitCode"));
    if (QryUniTmp.IsEmpty())
        throw DbError(QStringLiteral("数据包中没有单位"));
    // The query has not moved yet, so the check file is named after the unit with the lowest code.
    const QString fileName = PackReceiptCheckFileName(QryUniTmp.FieldAsString(QStringLiteral("UnitCode")),
                                                      QryUniTmp.FieldAsString(QStringLiteral("Name")));
    // Any value other than the two for all units makes CheckReceivedUnit ask, so the first
    // conflict always brings up a question.
    int answer = raOverwrite;
    QStringList dropped;
    for (QryUniTmp.First(); !QryUniTmp.Eof(); QryUniTmp.Next()) {
        const QString code = QryUniTmp.FieldAsString(QStringLiteral("UnitCode"));
        const int result = CheckReceivedUnit(code, QryUniTmp.FieldAsString(QStringLiteral("Name")), answer, list,
                                             truthy(QryUniTmp.FieldByName(QStringLiteral("IsLeaf"))),
                                             QryUniTmp.FieldAsString(QStringLiteral("UnitTypeName")));
        if (result == 1)
            return false;
        // The answer alone is not enough, since it keeps its value from one unit to the next. If
        // unit A was skipped and unit B is new here, answer still says skip, but the result for B
        // is 0 and it is kept.
        if (result == 2 && (answer == raSkip || answer == raSkipAll))
            dropped << code;
    }
    // Deleted after the loop, so that the table is not changed while it is being walked.
    for (const QString &code : std::as_const(dropped))
        c.execOrThrow(QStringLiteral("delete from UnitTmp where UnitCode=?"), {code});

    TAdoQuery QryUnit(conn), QryCol(conn), QryTmp(conn), QryData(conn);
    // Opened after the deletion, so skipped units are not audited.
    openOrThrow(QryUnit, QStringLiteral("select * from UnitTmp where ifnull(IsLeaf,0)<>0 order by UnitCode"));
    TCheckReportFile file;
    if (!file.Start(fileName))
        throw DbError(QStringLiteral("无法写入文件：%1").arg(fileName));
    bool errors = false;
    bool samePersons = false;
    // Goes on after a failed report, so that the check file lists the problems of all reports at
    // once.
    for (const TRpt *r : list)
        if (!AuditReport(*r, QryUnit, QryCol, QryTmp, QryData, conn, file, true))
            errors = true;
    progress(RecieveDataText::AuditingIds);
    // The two findings weigh differently: a false return counts as an error and ends the import,
    // while samePersons alone leaves the decision to the user.
    if (!CheckDuplicateIds(QryTmp, dropped, m_packUnitCode, file, samePersons, true))
        errors = true;
    // The file must be closed before it is opened for the user below, so that its content is
    // complete.
    file.Close();
    if (errors || samePersons) {
        hideProgress();
        if (QFileInfo::exists(file.Path()))
            file.OpenForUser();
        if (errors)
            return false;
        if (!AskYesNo(RecieveDataText::MaybeSamePersons, RecieveDataText::QuestionCaption))
            return false;
        showProgressAgain();
        return true;
    }
    // With nothing found the check file has no use. When the user accepts possible duplicates
    // above, it is kept.
    file.Remove();
    return true;
}
