/*
 * Recomputes stored formula cells for one unit after a report it fed has changed, working directly
 * on the data tables through SQL. The first entry point groups the quoting terms by cell, combines
 * and writes them, and remembers which cells it wrote for each quoting report. Only then does it
 * hand those cells to the second, which repeats rounds inside one report: the cells written in a
 * round select the formulas of the next. Both address a unit's row by its position in Id order,
 * and both stop at the first failed statement, leaving earlier writes to the caller's transaction.
 */
#include "entry/UntRecalc.h"

#include "core/UntAppSvr.h"
#include "entry/UntFormulaEngine.h"
#include "platform/db/Database.h"

#include <QHash>

namespace {

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

// Always returns false, so a failing path can store its reason and leave in one return statement;
// a null error pointer just drops the reason.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// The unit's row of a fixed report sits at its position in Id order, because fixed rows are
// written in grid-row order.
bool WriteFormCellValue(int connIndex, const QString &table, const QString &fname, int unitId, int position,
                        double value, QString *error)
{
    // Table and column names become part of the SQL text and cannot be bound as parameters, so
    // they are checked here before being quoted.
    if (!isValidName(table) || !isValidName(fname))
        return fail(error, QStringLiteral("invalid table or column name: %1.%2").arg(table, fname));
    // A row above the start row has no data row to hold it; this counts as success and nothing is
    // written.
    if (position < 0)
        return true;
    const QString t = quoteIdent(table);
    // The position is a zero-based offset: with start row 5, grid row 7 gives position 2, the
    // unit's third row by Id. If the unit has fewer rows, the subquery yields NULL, no Id matches
    // and the statement succeeds without changing anything.
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE Id = (SELECT Id FROM %1 WHERE UnitId = ? "
                                       "ORDER BY Id LIMIT 1 OFFSET ?)")
                            .arg(t, quoteIdent(fname));
    varnolt::db::Connection &c = AppSvr->Conn(connIndex);
    if (!c.exec(sql, {value, unitId, position}))
        return fail(error, c.lastError() + QStringLiteral("\r") + sql);
    return true;
}

// Counterpart of WriteFormCellValue with the same ordering and offset, so a cell read here is the
// one written there. The value is zeroed first and stays 0 for a negative position or a failure.
bool ReadPositionValue(int connIndex, const QString &table, const QString &fname, int unitId, int position,
                       double &value, QString *error)
{
    value = 0;
    if (!isValidName(table) || !isValidName(fname))
        return fail(error, QStringLiteral("invalid table or column name: %1.%2").arg(table, fname));
    if (position < 0)
        return true;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE UnitId = ? ORDER BY Id LIMIT 1 OFFSET ?")
                            .arg(quoteIdent(fname), quoteIdent(table));
    TAdoQuery q(connIndex);
    if (!q.Open(sql, {unitId, position}))
        return fail(error, q.LastError() + QStringLiteral("\r") + sql);
    // A missing row and a stored NULL both count as 0, so an empty cell does not stop a formula.
    const QVariant v = q.IsEmpty() ? QVariant() : q.Fields(0);
    value = v.isNull() ? 0 : v.toDouble();
    return true;
}

// Whether a computed cell of this edit type and condition is written for the unit: 4 always, 5
// when its condition holds; 3 (a check formula) and the others never.
bool WritesCell(int editType, const QString &condition, const TAdoQuery &unitRow)
{
    return editType == 4 || (editType == 5 && EvalEditCondition(condition, unitRow));
}

} // namespace

bool RecalcQuotingReports(int unitId, int reportId, int moneyUnit, int connIndex, TAdoQuery &query,
                          const QString &tableName, QString *error)
{
    // Checked before anything else because the index later selects the connection that is written
    // to.
    if (!TAppSvr::ValidIndex(connIndex))
        return fail(error, QStringLiteral("invalid connection index"));
    // The unit's row is read through connection 0, whatever connIndex is; it is needed only to
    // evaluate edit conditions.
    TAdoQuery unitRow(0);
    if (!unitRow.Open(QStringLiteral("SELECT * FROM Unit WHERE Id = ?"), {unitId}))
        return fail(error, unitRow.LastError());

    query.SetConnIndex(connIndex);
    // Terms of the report quoting itself are left out. The sort order matters: the loop below
    // recognises a formula by adjacent rows with the same report and form, and takes its terms in
    // SeqNum order.
    query.SetSQL(QStringLiteral(
        "SELECT fc.FormId, fc.CurReportId, fc.SeqNum, fc.QuateRowId, fc.SingleMethod, fc.Method, "
        "f.EditType, f.EditCondition, f.ColId AS CellColId, f.RowId AS CellRowId, c.FName AS CellFName, "
        "r.RowNum AS CellRowNum, qc.FName AS QuotedFName, m.TableName AS QuotingTable, "
        "m.StartRow AS QuotingStartRow, m.MoneyUnit AS QuotingMoneyUnit "
        "FROM FormCanculate fc "
        "JOIN ReportForm f ON f.Id = fc.FormId "
        "JOIN ReportCol c ON c.Id = f.ColId "
        "JOIN ReportFiexedRow r ON r.RowId = f.RowId "
        "JOIN ReportCol qc ON qc.Id = fc.QuateColId "
        "JOIN ReportM m ON m.Id = fc.CurReportId "
        "WHERE fc.QuateReportId = ? AND fc.CurReportId <> ? "
        "ORDER BY fc.CurReportId, fc.FormId, fc.SeqNum"),
                 {reportId, reportId});
    if (!query.Open())
        return fail(error, query.LastError() + QStringLiteral("\r") + query.SQL());

    varnolt::db::Connection &conn = AppSvr->Conn(connIndex);
    // Collects the written cells per quoting report, so that in-report formulas run once per
    // report, after all its cross-report cells are in place.
    struct Quoting {
        int ReportId = 0;
        int StartRow = 0;
        QString Table;
        QList<TFormCell> Written;
    };
    QList<Quoting> quoting;
    // Caches the table check, so a report with many quoting cells is looked up once.
    QHash<int, bool> applied;  // quoting report -> its table exists

    for (int i = 0; i < query.RecordCount();) {
        const int formId = query.Value(i, QStringLiteral("FormId")).toInt();
        const int curReport = query.Value(i, QStringLiteral("CurReportId")).toInt();
        const QString table = query.Value(i, QStringLiteral("QuotingTable")).toString();
        // Finds the end of the current formula: rows i to end - 1 are its terms, and i jumps to
        // end afterwards.
        int end = i;
        while (end < query.RecordCount() && query.Value(end, QStringLiteral("FormId")).toInt() == formId &&
               query.Value(end, QStringLiteral("CurReportId")).toInt() == curReport)
            ++end;
        if (!applied.contains(curReport))
            applied.insert(curReport, isValidName(table) && conn.tableExists(table));
        // Without a table there is nowhere to write, so the formula is passed over without reading
        // its terms and without an error.
        if (!applied.value(curReport)) {
            i = end;
            continue;
        }
        const int quotingUnit = query.Value(i, QStringLiteral("QuotingMoneyUnit")).toInt();
        QVector<FormulaTermValue> terms;
        for (int t = i; t < end; ++t) {
            double v = 0;
            QString why;
            if (!ReadQuotedTermValue(connIndex, tableName, query.Value(t, QStringLiteral("QuotedFName")).toString(),
                                     unitId, query.Value(t, QStringLiteral("QuateRowId")).toInt(),
                                     query.Value(t, QStringLiteral("SingleMethod")).toString(), v, &why))
                return fail(error, why);
            // Each term is converted between the two reports' money units and rounded before it is
            // combined, so rounding acts on the single terms and not on the total.
            terms.append({RoundQuotedValue(ConvertMoney(quotingUnit, moneyUnit, v)),
                          query.Value(t, QStringLiteral("Method")).toString().trimmed()});
        }
        const double value = CombineFormulaTerms(terms);
        const int editType = query.Value(i, QStringLiteral("EditType")).toInt();
        const int startRow = query.Value(i, QStringLiteral("QuotingStartRow")).toInt();
        if (WritesCell(editType, query.Value(i, QStringLiteral("EditCondition")).toString(), unitRow)) {
            if (!WriteFormCellValue(connIndex, table, query.Value(i, QStringLiteral("CellFName")).toString(), unitId,
                                    query.Value(i, QStringLiteral("CellRowNum")).toInt() - startRow, value, error))
                return false;
            // Every cell written is propagated, whatever kind of formula comes last for its table.
            auto it = std::find_if(quoting.begin(), quoting.end(), [&](const Quoting &q) { return q.ReportId == curReport; });
            // Appending can move the list's storage and invalidate the iterator, so it is taken
            // again from the end.
            if (it == quoting.end()) {
                quoting.append({curReport, startRow, table, {}});
                it = quoting.end() - 1;
            }
            // Cells are remembered by column and row ids, not by position, because the in-report
            // terms name what they quote by these ids.
            it->Written.append({query.Value(i, QStringLiteral("CellColId")).toInt(),
                                query.Value(i, QStringLiteral("CellRowId")).toInt()});
        }
        i = end;
    }

    // Starts after the loop above has finished, so a formula combining several freshly written
    // cells reads their final values.
    for (const Quoting &q : quoting) {
        if (!RecalcInReportFormulas(unitId, q.ReportId, q.StartRow, unitRow, connIndex, q.Written, q.Table, error))
            return false;
    }
    return true;
}

bool RecalcInReportFormulas(int unitId, int reportId, int startRow, const TAdoQuery &unitRow, int connIndex,
                            const QList<TFormCell> &cells, const QString &tableName, QString *error)
{
    if (!TAppSvr::ValidIndex(connIndex))
        return fail(error, QStringLiteral("invalid connection index"));
    // Every in-report term of the report, once: the rounds below pick the formulas that read the
    // cells changed in the round before.
    TAdoQuery terms(connIndex);
    // The inner joins drop a term whose quoted column or fixed row has no definition. Sorting by
    // FormId keeps the terms of a formula together for the grouping below.
    const QString sql = QStringLiteral(
        "SELECT fc.FormId, fc.SeqNum, fc.QuateColId, fc.QuateRowId, fc.Method, f.EditType, f.EditCondition, "
        "f.ColId AS CellColId, f.RowId AS CellRowId, c.FName AS CellFName, r.RowNum AS CellRowNum, "
        "qc.FName AS QuotedFName, qr.RowNum AS QuotedRowNum "
        "FROM FormCanculate fc "
        "JOIN ReportForm f ON f.Id = fc.FormId "
        "JOIN ReportCol c ON c.Id = f.ColId "
        "JOIN ReportFiexedRow r ON r.RowId = f.RowId "
        "JOIN ReportCol qc ON qc.Id = fc.QuateColId "
        "JOIN ReportFiexedRow qr ON qr.RowId = fc.QuateRowId "
        "WHERE fc.CurReportId = ? AND f.ReportId = ? AND f.CanculateType = 1 "
        "ORDER BY fc.FormId, fc.SeqNum");
    if (!terms.Open(sql, {reportId, reportId}))
        return fail(error, terms.LastError() + QStringLiteral("\r") + sql);

    // One formula with the cell it fills. Its terms stay in the query result and are referred to
    // by index, so the query must remain open and unchanged while the rounds run.
    struct Formula {
        int FormId = 0;
        TFormCell Cell;
        QString FName;
        int RowNum = 0;
        int EditType = 0;
        QString Condition;
        QList<int> Terms;  // row indexes into `terms`
    };
    QList<Formula> formulas;
    for (int i = 0; i < terms.RecordCount(); ++i) {
        const int formId = terms.Value(i, QStringLiteral("FormId")).toInt();
        // A new FormId starts a new formula; further rows only add terms to the last one.
        if (formulas.isEmpty() || formulas.last().FormId != formId) {
            formulas.append({formId,
                             {terms.Value(i, QStringLiteral("CellColId")).toInt(), terms.Value(i, QStringLiteral("CellRowId")).toInt()},
                             terms.Value(i, QStringLiteral("CellFName")).toString(),
                             terms.Value(i, QStringLiteral("CellRowNum")).toInt(),
                             terms.Value(i, QStringLiteral("EditType")).toInt(),
                             terms.Value(i, QStringLiteral("EditCondition")).toString(),
                             {}});
        }
        formulas.last().Terms.append(i);
    }

    // The round callback can return only a list of cells, and an empty list also means that
    // nothing changed, so a failed statement is signalled through this flag.
    bool ok = true;
    // Takes the cells changed before and returns those it writes itself. If A reads X and B, and B
    // reads X, a change of X may compute A with the old B first; B is then in the returned list,
    // and the next round computes A again.
    auto round = [&](const QList<TFormCell> &changed) -> QList<TFormCell> {
        QList<TFormCell> next;
        if (!ok)
            return next;
        for (const Formula &f : formulas) {
            const bool reads = std::any_of(f.Terms.begin(), f.Terms.end(), [&](int t) {
                return changed.contains(TFormCell{terms.Value(t, QStringLiteral("QuateColId")).toInt(),
                                                  terms.Value(t, QStringLiteral("QuateRowId")).toInt()});
            });
            if (!reads)
                continue;
            QVector<FormulaTermValue> values;
            for (int t : f.Terms) {
                double v = 0;
                // Values come from the table at this moment, so results written earlier in the
                // same round are already seen.
                if (!ReadPositionValue(connIndex, tableName, terms.Value(t, QStringLiteral("QuotedFName")).toString(),
                                       unitId, terms.Value(t, QStringLiteral("QuotedRowNum")).toInt() - startRow, v, error)) {
                    ok = false;
                    return {};
                }
                values.append({v, terms.Value(t, QStringLiteral("Method")).toString().trimmed()});
            }
            // A cell that is not written is not reported as changed either, so formulas reading it
            // are not triggered through it.
            if (!WritesCell(f.EditType, f.Condition, unitRow))
                continue;
            if (!WriteFormCellValue(connIndex, tableName, f.FName, unitId, f.RowNum - startRow,
                                    CombineFormulaTerms(values), error)) {
                ok = false;
                return {};
            }
            if (!next.contains(f.Cell))
                next.append(f.Cell);
        }
        return next;
    };
    // The number of formulas is passed along with the starting cells, and a false result is
    // reported below as a cycle.
    const bool ended = RunFormulaRounds(cells, int(formulas.size()), round);
    // Tested before the cycle result, so the reason of a failed statement is not replaced by the
    // cycle message.
    if (!ok)
        return false;
    if (!ended)
        return fail(error, FormulaCycleMessage());
    return true;
}
