#pragma once
// The audit of units' stored report data before a data pack goes up and when one comes in: dates,
// quoted duties, identity-card numbers, column formulas and the cell formulas of fixed forms,
// report by report and unit by unit, then identity-card numbers across all list reports. Findings
// go to the producer's check report. Reads the database only; needs no widget.
#include "core/UntPublic.h"

#include <QList>
#include <QString>
#include <QStringList>

class TAdoQuery;
class TCheckReportFile;

namespace AuditText {
// "★预算单位【<UnitCode> <Name>】,在报表【<Show>】中错误信息如下:"
QString Heading(const QString &unitCode, const QString &name, const QString &show);
QString Progress(const QString &unitCode, const QString &name);  // "正在审核【<UnitCode><Name>】的数据..."
inline const QString DuplicateIds = QStringLiteral("★以下身份证号码重复:\r\n");
inline const QString SamePersonNote =
    QStringLiteral("\r\n★以下15位和18位身份证可能为同一人,但不是必需条件,可以忽略！\r\n");
}  // namespace AuditText

// One formula cell of a fixed form, built for the audit.
struct TFormFormula {
    QString FName;       // the cell's column
    QString Caption;
    int RowNum = 0;      // grid row of the cell's fixed row
    int Kind = 0;        // 1 in-report cell formula, 2 cross-report formula
    QString Formula;
    QString QTableName;  // kind 2: the quoted report
    int QMoneyUnit = 0;
    int QuateRowId = 0;
    QString EditCondition;
};

// The fixed form's formula cells: kind 2 first, then kind 1, each in formid order. Throws
// varnolt::db::DbError (after "sql执行失败！") when a statement fails.
QList<TFormFormula> LoadFormFormulas(int reportId, int connIndex);
// The column's ColCanculate terms in SeqNum order as "<FName>|<Method>|...".
QString GetColumnFormula(int colId, int connIndex);

// Audits the rows of `rpt` for every unit of `units` (Unit rows: Id, UnitCode, Name, UnitTypeCode,
// IsAtBJ and what edit conditions name) of the report's unit type. With `workTables` every report
// table is read through "<Table>Tmp". True when no rule found anything. Statement failures show
// "sql执行失败！" and are raised (varnolt::db::DbError) after the units' cursor is restored.
bool AuditReport(const TRpt &rpt, TAdoQuery &units, TAdoQuery &qryCol, TAdoQuery &qryTmp, TAdoQuery &qryData,
                 int connIndex, TCheckReportFile &file, bool workTables);

// Identity-card numbers that occur twice across the year's applied list reports. `excludeCodes`
// are units left out, `prefix` chooses whose numbers are reported (all when empty). `notesWritten`
// says whether the same-person note heading has been written and is set when it is. True when no
// number occurs twice; same-person notes do not change the answer. Raises like AuditReport.
bool CheckDuplicateIds(TAdoQuery &query, const QStringList &excludeCodes, const QString &prefix,
                       TCheckReportFile &file, bool &notesWritten, bool workTables);

// The units of `units` (of `unitType` unless "0") with data in the report (wantData) or without;
// each listed unit's Name and "\r" are appended to `names`. True when no unit was listed.
bool ListUnitsByData(int reportId, int repType, const QString &unitType, const QString &tableName,
                     TAdoQuery &units, TAdoQuery &qryCol, QString &names, int connIndex, bool wantData);
