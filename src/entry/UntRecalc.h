#pragma once
// Recalculation of the computed cells that other reports take from a report just written for a
// unit, and of the in-report formulas that depend on them. Runs inside the caller's transaction on
// the caller's connection and shows nothing: a failure is returned, and the caller rolls back with
// its own failure message.
#include <QList>
#include <QString>

class TAdoQuery;

// One computed cell of a fixed report: its column (ReportCol.Id) and fixed row (ReportFiexedRow.RowId).
struct TFormCell {
    int ColId = 0;
    int RowId = 0;
    bool operator==(const TFormCell &o) const { return ColId == o.ColId && RowId == o.RowId; }
};

// Recomputes, for unit `unitId`, every cross-report cell that quotes report `reportId` (money unit
// `moneyUnit`, data table `tableName`) and writes it into the quoting reports' tables; then
// propagates through the in-report formulas of those reports. `query` is the caller's query; it
// receives the term list. Quoting templates that are not applied are skipped. False (with the
// reason) when a statement failed or the in-report formulas quote each other in a cycle.
bool RecalcQuotingReports(int unitId, int reportId, int moneyUnit, int connIndex, TAdoQuery &query,
                          const QString &tableName, QString *error = nullptr);

// Recomputes in report `reportId` (start row `startRow`, data table `tableName`) every in-report
// formula that reads one of `cells`, writes the results for the unit, and goes on with the cells
// so written until nothing more depends on them. `unitRow` is positioned on the unit's Unit row (for
// the edit conditions). False on a failed statement or a cycle (FormulaCycleMessage()).
bool RecalcInReportFormulas(int unitId, int reportId, int startRow, const TAdoQuery &unitRow, int connIndex,
                            const QList<TFormCell> &cells, const QString &tableName, QString *error = nullptr);
