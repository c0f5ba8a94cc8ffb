/*
 * Puts a report template into use and takes it out again. Applying draws the layout, caches it as
 * a workbook for types below 2, then runs the data table statements and sets IsApply in one unit
 * of work. Cancelling drops the tables and the dependent queries and analyses of a year in one
 * transaction. The two click routines check or ask first and then call these workers. Files and
 * database cannot be undone together, so applying writes the cache before the database work, and
 * cancelling deletes it only after the commit.
 */
#include "UntApplyReport.h"

#include "UntLoadReport.h"
#include "UntNoteCodec.h"
#include "UntTemplateTables.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::Transaction;
using varnolt::db::quoteIdent;

QString ApplyText::ColumnUndefined(int col)
{
    return QStringLiteral("第%1列没有设定数据列，无法应用表样！").arg(col);
}

namespace {

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// Only 1 and 2 are valid; another index, or a missing AppSvr, gives null, which the callers report
// as no connection.
Connection *connection(int index)
{
    if (!AppSvr || index < 1 || index > 2)
        return nullptr;
    return &AppSvr->Conn(index);
}

// The unit of work of ApplyReport: its own transaction, or, when the caller (a template receiver)
// already runs one on the connection, a savepoint inside it, so that a failed application undoes
// exactly its own part and the caller decides about the rest.
class ApplyUnit
{
public:
    // inTransaction() is asked before this object starts anything, so the answer describes the
    // caller's state alone.
    explicit ApplyUnit(Connection &c) : m_conn(c), m_nested(c.inTransaction())
    {
        if (m_nested)
            m_conn.execOrThrow(QStringLiteral("SAVEPOINT apply_report"));
        else
            m_tx = std::make_unique<Transaction>(c);
    }
    ~ApplyUnit()
    {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow.
        // exec is used instead of execOrThrow because this may run while an exception is
        // unwinding, when a second throw would end the program.
        if (m_nested && !m_done) {
            m_conn.exec(QStringLiteral("ROLLBACK TO apply_report"));
            m_conn.exec(QStringLiteral("RELEASE apply_report"));
        }
    }
    void commit()
    {
        if (m_nested)
            m_conn.execOrThrow(QStringLiteral("RELEASE apply_report"));
        else
            m_tx->commit();
        // Set last: if RELEASE throws, the destructor still rolls the savepoint back.
        m_done = true;
    }

private:
    Connection &m_conn;
    bool m_nested;
    bool m_done = false;
    // Stays null in the nested case, where the transaction belongs to the caller.
    std::unique_ptr<Transaction> m_tx;
};

}  // namespace

// Draws into the caller's cell and returns false with a reason on failure. Inside a caller's
// transaction, success becomes final only when that transaction commits, although the cache file
// is already in place by then.
bool ApplyReport(int reportId, TCell5 &cell, const QString &cacheFile, int connIndex, QString *reason)
{
    Connection *conn = connection(connIndex);
    if (!conn || !conn->isOpen())
        return fail(reason, QStringLiteral("数据库未连接！"));

    // The layout of an earlier application is never kept: the template may have changed since.
    const QFileInfo info(cacheFile);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(reason, QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (QFile::exists(cacheFile) && !QFile::remove(cacheFile))
        return fail(reason, QStringLiteral("无法删除文件：%1").arg(QDir::toNativeSeparators(cacheFile)));

    ResultSet m;
    if (!conn->query(QStringLiteral("select RepType from ReportM where Id=?"), m, {reportId}))
        return fail(reason, conn->lastError());
    if (m.isEmpty())
        return fail(reason, QStringLiteral("表样不存在！"));
    const int repType = m.value(0, 0).toInt();

    // Check the names before anything is drawn or written: templates also arrive in packs.
    TDataTableDef def;
    QString why;
    if (!BuildDataTableDef(*conn, reportId, def, why))
        return fail(reason, why);

    int headRow = 0, startRow = 0, tailRow = 0;
    if (!DrawReport(cell, reportId, false, headRow, startRow, tailRow, nullptr, connIndex, cell.GetCurrentSheet(),
                    QString(), false))
        return fail(reason, QStringLiteral("表样绘制失败！"));
    if (repType < 2) {
        // Stamped with what it was drawn from, so that it is not taken for a later state of the
        // template.
        const QString version = TemplateVersion(*conn, reportId);
        if (version.isEmpty())
            return fail(reason, conn->lastError());
        const QString pending = PendingCacheFile(cacheFile);
        // The workbook is saved under the pending name first, so a failed save leaves no partial
        // workbook at cacheFile.
        if (cell.SaveWorkbook(pending, 1) <= 0) {
            QFile::remove(pending);
            return fail(reason, cell.LastError());
        }
        if (!PlaceReportCache(pending, cacheFile, version))
            return fail(reason, QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(cacheFile)));
    }

    try {
        ApplyUnit tx(*conn);
        for (const QString &sql : DataTableStatements(def))
            conn->execOrThrow(sql);
        // Runs in the same unit as the table statements, so the flag is not set when one of them
        // fails.
        conn->execOrThrow(QStringLiteral("update ReportM set IsApply=1 where Id=?"), {reportId});
        tx.commit();
    } catch (const DbError &e) {
        // tx is already destroyed here, so a nested unit has been rolled back. The new layout goes
        // too, as it would belong to a report that was not applied.
        QFile::remove(cacheFile);
        return fail(reason, e.message());
    }
    return true;
}

// Runs the checks from cheap to costly and stops at the first that fails. Refused means nothing
// was attempted; Failed means ApplyReport ran and gave up.
ApplyOutcome TbtnApplyClick(const TApplySelection &s, TCell5 &tmpCell)
{
    if (s.isApplied) {
        ShowInfo(ApplyText::AlreadyApplied);
        return ApplyOutcome::Refused;
    }
    if (s.editState && s.grid && s.grid->GetModified() == 1) {
        ShowInfo(ApplyText::EditUnsaved);
        return ApplyOutcome::Refused;
    }
    if (s.repType == 0 || s.repType == 1) {
        // Column 0 is the control's own; a grid without report columns has nothing to apply.
        const int cols = s.grid ? s.grid->GetColumnCount(s.sheet) : 0;
        if (cols <= 1) {
            ShowInfo(ApplyText::NoColumns);
            return ApplyOutcome::Refused;
        }
        bool hasFixed = false;
        // With a column count of 4, columns 1 to 3 are checked. Each needs a note in the start
        // row; the first without one is selected and scrolled to, so the user sees which it is.
        for (int c = 1; c < cols; ++c) {
            const QString tag = s.grid->GetCellNote(c, s.startRow, s.sheet);
            if (tag.trimmed().isEmpty()) {
                ShowInfo(ApplyText::ColumnUndefined(c));
                s.grid->SelectRange(c, s.startRow, c, s.startRow, s.sheet);
                s.grid->MoveToCell(c, s.startRow, s.sheet);
                return ApplyOutcome::Refused;
            }
            // The comparison is exact, so "true" in lower case does not count as fixed.
            if (NoteItem(tag, ColTag::IsFiexedCol) == QLatin1String("True"))
                hasFixed = true;
        }
        // Type 1 passes without a fixed column; only type 0 demands one.
        if (s.repType == 0 && !hasFixed) {
            ShowInfo(ApplyText::NoFixedColumn);
            return ApplyOutcome::Refused;
        }
    }

    // Serves as connection index and as budget type in the cache file name, so BudgetKind must be
    // 0 or 1 for connection() to accept it.
    const int kind = BudgetKind + 1;
    QString reason;
    bool ok;
    {
        // The block ends the progress display's lifetime before an error message can open.
        ShowProgressScope progress(ApplyText::Progress);
        ok = ApplyReport(s.reportId, tmpCell, ReportCacheFile(CurYear, kind, s.reportId), kind, &reason);
    }
    if (!ok) {
        ShowError(reason.isEmpty() ? ApplyText::ApplyFailed : ApplyText::ApplyFailed + QStringLiteral("\r\n") + reason);
        return ApplyOutcome::Failed;
    }
    return ApplyOutcome::Applied;
}

// year and yearId are different keys: ReportM and TotalAnalyse_rel go by yearId, while ImportSet,
// SelCondition and the cache go by year. The deletes run even when no report is applied. cancelled
// is written only on success.
bool CancelAppliedReports(int connIndex, int year, int yearId, QList<int> *cancelled, QString *reason)
{
    Connection *conn = connection(connIndex);
    if (!conn || !conn->isOpen())
        return fail(reason, QStringLiteral("数据库未连接！"));
    const int kind = connIndex;
    QList<int> ids;
    try {
        Transaction tx(*conn);
        const ResultSet applied = conn->queryOrThrow(
            QStringLiteral("select Id, TableName from ReportM where YearId=? and BudgetType=? and ifnull(IsApply,0)<>0 "
                           "order by Id"),
            {yearId, kind});
        for (int i = 0; i < applied.rowCount(); ++i) {
            const int id = applied.value(i, 0).toInt();
            const QString table = applied.value(i, 1).toString();
            // A table name cannot be bound as a parameter and goes into the SQL text, so it is
            // checked first. One bad name abandons the whole cancel, not just that report.
            if (!IsValidTableName(table))
                throw DbError(QStringLiteral("数据表名不合法：%1").arg(table));
            // A table already gone (an earlier failure outside the program) must not block the cancel.
            conn->execOrThrow(QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoteIdent(table)));
            conn->execOrThrow(QStringLiteral("update ReportM set IsApply=0, IsPack=0 where Id=?"), {id});
            ids << id;
        }
        conn->execOrThrow(QStringLiteral("delete from ImportSet where AimYear=? and AimDataType=?"), {year, kind});

        const QString queries = QStringLiteral("(select Id from SelCondition where CurYear=? and BudgetType=?)");
        // The two dependent tables go before SelCondition, because their rows are found through
        // it; once it is emptied, the subquery would match nothing and they would stay behind.
        conn->execOrThrow(QStringLiteral("delete from SelCon_rel where SearchId in ") + queries, {year, kind});
        conn->execOrThrow(QStringLiteral("delete from SelCon_Con where SearchId in ") + queries, {year, kind});
        conn->execOrThrow(QStringLiteral("delete from SelCondition where CurYear=? and BudgetType=?"), {year, kind});

        // The whole analysis goes, even when it also covers other years: its conditions and value
        // rows of every year with it, the rows that name the analyses last.
        const QString analyses =
            QStringLiteral("(select AnalyseId from TotalAnalyse_rel where YearId=? and BudgetType=?)");
        conn->execOrThrow(QStringLiteral("delete from TotalAnalyse_Con where AnalyseId in ") + analyses, {yearId, kind});
        conn->execOrThrow(QStringLiteral("delete from TotalAnalyse where Id in ") + analyses, {yearId, kind});
        conn->execOrThrow(QStringLiteral("delete from TotalAnalyse_rel where AnalyseId in ") + analyses, {yearId, kind});
        tx.commit();
    } catch (const DbError &e) {
        return fail(reason, e.message());
    }
    // A deleted file cannot be rolled back, so the caches go only after the commit.
    for (int id : ids)
        DeleteReportCache(year, kind, id);
    if (cancelled)
        *cancelled = ids;
    return true;
}

// Cancels every applied report of the current year and kind, not just the selected one. The
// selected report's pack flag only adds a question in front. False means either declined or
// failed; only a failure shows an error.
bool TbtnCancelApplyClick(const QString &selectedIsPack, QList<int> *cancelled)
{
    if (selectedIsPack.trimmed().toUpper() == QLatin1String("TRUE")
        && !AskYesNo(ApplyText::PackedQuestion, ApplyText::QuestionCaption))
        return false;
    if (!AskYesNo(ApplyText::CancelQuestion, ApplyText::QuestionCaption))
        return false;
    QString reason;
    if (!CancelAppliedReports(BudgetKind + 1, CurYear, CurYearId, cancelled, &reason)) {
        ShowError(reason.isEmpty() ? ApplyText::CancelFailed : ApplyText::CancelFailed + QStringLiteral("\r\n") + reason);
        return false;
    }
    return true;
}
