/*
 * Checks one identity-card column of a list sheet, first against the sheet itself and then against
 * the numbers other units have stored. CheckPersons takes the rows through a validity test and a
 * duplicate test, and only rows that pass both go on to the comparison with other units. That
 * comparison joins a work table of the surviving rows with the query text from GetPersonIdSql,
 * which unites the year's list reports into one set of persons. Exact matches become findings and
 * fail the column; 15/18-digit pairs under one name become notes and leave the result alone.
 * Findings, notes and failures all go back through the TSheetCheck that was passed in.
 */
#include "entry/UntCheckPersons.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"

#include <QStringList>

using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

// The CREATE and INSERT statements and both queries in CheckPersons spell this name out again, so
// a new name has to go into all of them.
const QString WorkTable = QStringLiteral("tmpCheckId");

// A number starting with x or X stands for a person whose number is unknown. Such rows still go
// through CheckIdCard, but take no part in any duplicate or pair test, since equal placeholders
// say nothing about the person.
bool UnknownPerson(const QString &number)
{
    return number.startsWith(QLatin1Char('x'), Qt::CaseInsensitive);
}

// Only a 15-character and an 18-character number can pair, in either order; two numbers of equal
// length give false even when they are the same, because equality is the duplicate test's job.
bool SamePersonPair(const QString &a, const QString &b)
{
    if (a.size() == 15 && b.size() == 18)
        return ShortenId18(b) == a;
    if (a.size() == 18 && b.size() == 15)
        return ShortenId18(a) == b;
    return false;
}

// The columns one report contributes to the union. An empty nameField or seqField means the report
// has no such column; a report with an empty idField never gets into the list.
struct PartSource {
    QString table, idField, nameField, seqField;
};

} // namespace

// Leaves out characters 7, 8 and 18, which in an 18-digit number are the century and the check
// digit. For example 123456789012345678 gives 123456 + 901234567 = 123456901234567. The SQL
// expression `shorten` in CheckPersons must cut the same way.
QString ShortenId18(const QString &number) { return number.left(6) + number.mid(8, 9); }

// Works in two passes: the first collects the column names of every report, the second writes the
// SELECT parts. The second needs to know whether any report has a sequence column, because all
// parts of a UNION ALL must have the same number of columns.
QString GetPersonIdSql(int budgetType, int connIndex, bool *ok)
{
    // Cleared first so that every early return below counts as a failure; it turns true only once
    // all reports have been read and their names accepted.
    if (ok)
        *ok = false;
    TAdoQuery reports(connIndex);
    if (!reports.Open(QStringLiteral("SELECT Id, TableName FROM ReportM WHERE YearId = ? AND BudgetType = ? AND RepType = 1 "
                                     "AND IsApply <> 0 ORDER BY Id"),
                      {CurYearId, budgetType}))
        return QString();
    QList<PartSource> parts;
    bool anySequence = false;
    for (reports.First(); !reports.Eof(); reports.Next()) {
        TAdoQuery cols(connIndex);
        if (!cols.Open(QStringLiteral("SELECT FName, FieldType, IsQuate, IsCheckOnce FROM ReportCol WHERE ReportId = ? "
                                      "ORDER BY ColNum"),
                       {reports.FieldByName(QStringLiteral("Id"))}))
            return QString();
        PartSource p;
        p.table = reports.FieldAsString(QStringLiteral("TableName"));
        // The first fitting column in ColNum order wins for each role. A column marked IsCheckOnce
        // can never become the name column, and neither can a quoted one.
        for (cols.First(); !cols.Eof(); cols.Next()) {
            const QString f = cols.FieldAsString(QStringLiteral("FName"));
            const int type = cols.FieldByName(QStringLiteral("FieldType")).toInt();
            const bool once = cols.FieldByName(QStringLiteral("IsCheckOnce")).toBool();
            if (once && p.idField.isEmpty())
                p.idField = f;
            else if (type == 2 && !once && !cols.FieldByName(QStringLiteral("IsQuate")).toBool() && p.nameField.isEmpty())
                p.nameField = f;
            else if (type == 5 && p.seqField.isEmpty())
                p.seqField = f;
        }
        // Without an identity-card column the report has no persons to compare, so it is left out
        // and does not count as a failure.
        if (p.idField.isEmpty())
            continue;
        // Table and column names become part of the statement text and cannot be bound as
        // parameters, so one invalid name rejects the whole query. Empty names pass here because
        // the optional columns are replaced by constants below.
        for (const QString &name : {p.table, p.idField, p.nameField, p.seqField})
            if (!name.isEmpty() && !isValidName(name))
                return QString();
        anySequence = anySequence || !p.seqField.isEmpty();
        parts << p;
    }
    // Set before the test for an empty list: no matching report is a valid answer, which the
    // caller sees as an empty text with ok true.
    if (ok)
        *ok = true;
    if (parts.isEmpty())
        return QString();
    QStringList selects;
    for (const PartSource &p : parts) {
        QString s = QStringLiteral("select unitid,unitcode,id,%1 as IsCheckOnceField,%2 as PersonName")
                        .arg(quoteIdent(p.idField), p.nameField.isEmpty() ? QStringLiteral("''") : quoteIdent(p.nameField));
        // With one report that has a sequence column and one that has none, the first selects its
        // column and the second NULL, both under the same alias. If no report has one, the column
        // is missing from all parts.
        if (anySequence)
            s += QStringLiteral(",%1 as AuotIdField").arg(p.seqField.isEmpty() ? QStringLiteral("NULL") : quoteIdent(p.seqField));
        selects << s + QStringLiteral(" from ") + quoteIdent(p.table);
    }
    // The join with unit supplies the unit's name and drops rows whose unitid has no unit.
    // CheckPersons puts this text in brackets as a subquery, so it must stay a single SELECT
    // without a closing semicolon.
    return QStringLiteral("select a.name,b.unitid as Uid,b.* from unit a,(") + selects.join(QStringLiteral(" union all "))
           + QStringLiteral(")b where a.id=b.unitid");
}

// The result speaks for this column only, while `run` gathers the failure of the whole sheet. The
// order of the steps matters: cells are cleaned and rows sorted out first, because the work table
// is filled from what is left.
bool CheckPersons(TSheetCheck &run, int nameCol, int idCol, int first, int last)
{
    TCell5 &cell = run.Cell();
    TEntrySheet &s = run.Sheet();
    const int sheet = s.Sheet;
    const TColData *idc = s.Column(idCol);
    const TColData *namec = s.Column(nameCol);
    const QString idCaption = idc ? idc->Caption : QString();
    const QString nameCaption = namec ? namec->Caption : QString();
    const int seqCol = run.SequenceCol();
    const QString seqCaption = run.SequenceCaption();
    const int unitId = run.Unit().Id;
    bool columnOk = true;
    int firstFail = 0;

    // Column 0 means the sheet has no such column and reads as empty text, so the name and
    // sequence columns can be used below without further tests.
    auto cellText = [&](int col, int row) { return col > 0 ? cell.GetCellDisplayText(col, row, sheet) : QString(); };
    auto rowText = [&](int row) { return run.RowText(row); };
    // Moves the cursor to the first failing row of this column only; later failures leave it
    // there. Row 0 serves as "none yet". Finding moves the cursor just once per run, so this also
    // brings it here when an earlier column already had findings.
    auto fail = [&](int row) {
        columnOk = false;
        if (firstFail == 0) {
            firstFail = row;
            cell.MoveToCell(idCol, row, sheet);
        }
    };

    // Validity and uniqueness within the sheet.
    struct Checked {
        int row;
        QString number, name, seq, id;
    };
    QList<Checked> checked;
    for (int row = first; row <= last; ++row) {
        if (run.Skipped(row))
            continue;
        // The cleaned number is written back to the cell when it differs from the stored string,
        // so the sheet holds the same text that is tested here and compared with other units.
        const QString number = CleanBlanks(cellText(idCol, row));
        if (number != cell.GetCellString(idCol, row, sheet))
            cell.SetCellString(idCol, row, sheet, number);
        // The note in column 0 carries the row's record id. A row without one goes into the work
        // table with Id 0.
        const QString rid = cell.GetCellNote(0, row, sheet).trimmed();
        QString line;
        if (number.isEmpty()) {
            line = rowText(row) + QStringLiteral("：身份证号不能为空！");
        } else {
            const int code = CheckIdCard(number);
            // With a sequence column, code 3 gets its own wording about unknown numbers; without
            // one it falls through to the general message.
            if (code == 3 && seqCol > 0)
                line = rowText(row) + QStringLiteral(":未知身份证号码不能超过19位！");
            else if (code != 0)
                line = rowText(row) + QStringLiteral("：") + IdCardMessage(code);
        }
        if (!line.isEmpty()) {
            run.Finding(idCol, row, line);
            fail(row);
            continue;
        }
        if (UnknownPerson(number))
            continue;
        bool duplicate = false;
        // Compares with all data rows of the sheet, not just first..last, so an edited row is also
        // held against rows outside the session. Every match gives its own line: a number found in
        // two other rows produces two findings for this row.
        for (int other = s.FirstDataRow; other <= s.LastDataRow; ++other) {
            if (other == row)
                continue;
            if (CleanBlanks(cellText(idCol, other)).compare(number, Qt::CaseInsensitive) != 0)
                continue;
            const QString hit = seqCol > 0 ? QString::number(run.DataRowNumber(other)) : QString::number(other);
            run.Finding(idCol, row, rowText(row) + QStringLiteral("[身份证号]与第") + hit + QStringLiteral("行重复！"));
            duplicate = true;
        }
        if (duplicate) {
            fail(row);
            continue;
        }
        // Only valid, known and unique numbers get here, so a number already reported within the
        // sheet is not reported again against other units.
        checked << Checked{row, number, CleanBlanks(cellText(nameCol, row)).trimmed(), cellText(seqCol, row).trimmed(),
                           rid.isEmpty() ? QStringLiteral("0") : rid};
    }

    // 15/18-digit pairs under the same name within the sheet.
    for (int a = s.FirstDataRow; a <= s.LastDataRow; ++a) {
        const QString na = CleanBlanks(cellText(idCol, a));
        if (na.isEmpty() || UnknownPerson(na))
            continue;
        const QString nameA = CleanBlanks(cellText(nameCol, a));
        // `a` runs over the whole sheet and `b` over the checked rows, so a pair lying entirely
        // within first..last is noted once from each side. Names must be equal after cleaning;
        // without a name column both are empty and the numbers alone decide.
        for (int b = first; b <= last; ++b) {
            if (b == a || run.Skipped(b))
                continue;
            const QString nb = CleanBlanks(cellText(idCol, b));
            if (nb.isEmpty() || UnknownPerson(nb) || CleanBlanks(cellText(nameCol, b)) != nameA || !SamePersonPair(na, nb))
                continue;
            run.AddPersonNote(nameCaption,
                              (seqCol > 0 ? seqCaption : QString()) + QStringLiteral("第") + QString::number(run.DataRowNumber(a))
                                  + QStringLiteral("行[身份证号]与第") + QString::number(run.DataRowNumber(b))
                                  + QStringLiteral("行可能为同一人！"),
                              idCol, a, !columnOk);
        }
    }

    // The other units' data of the year: the work table of this sheet's numbers joined with every
    // person of the year's list reports.
    if (!idc || !isValidName(idc->FName)) {
        run.MarkFailed();
        return false;
    }
    bool ok = false;
    // ConnIndex is passed as the kind as well: TSheetCheck sets it to BudgetKind + 1, which
    // matches the 1 and 2 that GetPersonIdSql expects.
    const QString persons = GetPersonIdSql(run.ConnIndex, run.ConnIndex, &ok);
    if (!ok) {
        ShowError(QStringLiteral("sql执行失败！"));
        run.MarkFailed();
        return false;
    }
    if (persons.isEmpty())
        return columnOk;

    varnolt::db::Connection &c = AppSvr->Conn(run.ConnIndex);
    const QString idField = quoteIdent(idc->FName);
    QString failed;
    bool broke = false;
    try {
        // Creating, filling, querying and dropping the work table form one transaction. It is
        // declared inside the try block, so it has already been destroyed when the catch body
        // runs.
        varnolt::db::Transaction tx(c);
        // A table left over may have other columns, since the number column is named after the
        // sheet's own field and CAuotIdField exists only with a sequence column. It is therefore
        // dropped and built anew.
        if (c.tableExists(WorkTable))
            c.execOrThrow(QStringLiteral("DROP TABLE ") + WorkTable);
        c.execOrThrow(QStringLiteral("CREATE TABLE tmpCheckId (tmpUnitId INTEGER, Id INTEGER, %1%2 VARCHAR(30), "
                                     "pName VARCHAR(100), NRow INTEGER)")
                          .arg(seqCol > 0 ? QStringLiteral("CAuotIdField INTEGER, ") : QString(), idField));
        for (const Checked &k : checked) {
            if (seqCol > 0)
                c.execOrThrow(QStringLiteral("INSERT INTO tmpCheckId (tmpUnitId, Id, CAuotIdField, %1, pName, NRow) "
                                             "VALUES (?, ?, ?, ?, ?, ?)").arg(idField),
                              {unitId, k.id.toLongLong(), k.seq.toLongLong(), k.number, k.name, k.row});
            else
                c.execOrThrow(QStringLiteral("INSERT INTO tmpCheckId (tmpUnitId, Id, %1, pName, NRow) VALUES (?, ?, ?, ?, ?)")
                                  .arg(idField),
                              {unitId, k.id.toLongLong(), k.number, k.name, k.row});
        }

        const QString seqSel = seqCol > 0 ? QStringLiteral("t.CAuotIdField") : QStringLiteral("t.NRow");
        // The unit's own stored rows are excluded by Uid, otherwise every saved person would match
        // itself. The three-argument arg() replaces all places in one go, so a percent sign inside
        // `persons` is not taken for a placeholder.
        const varnolt::db::ResultSet dup = c.queryOrThrow(
            QStringLiteral("SELECT p.unitcode AS OCode, p.name AS OName, t.pName AS PName, t.NRow AS NRow, %1 AS RowShown "
                           "FROM (%2) p, tmpCheckId t WHERE p.Uid <> ? AND p.IsCheckOnceField = t.%3 ORDER BY %1")
                .arg(seqSel, persons, idField),
            {unitId});
        for (int i = 0; i < dup.rowCount(); ++i) {
            const int nrow = dup.value(i, QStringLiteral("NRow")).toInt();
            const QString line = (seqCol > 0 ? seqCaption : QString()) + QStringLiteral("第")
                                 + varnolt::db::textOf(dup.value(i, QStringLiteral("RowShown"))) + QStringLiteral("行[")
                                 + idCaption + QStringLiteral("]与单位[") + varnolt::db::textOf(dup.value(i, QStringLiteral("OCode")))
                                 + QLatin1Char(' ') + varnolt::db::textOf(dup.value(i, QStringLiteral("OName")))
                                 + QStringLiteral("]中[") + nameCaption + QStringLiteral("]为 \"")
                                 + varnolt::db::textOf(dup.value(i, QStringLiteral("PName"))) + QStringLiteral("\" 的重复！");
            run.Finding(idCol, nrow, line);
            fail(nrow);
        }

        // The SQL twin of ShortenId18: substr counts from 1, so 9,9 takes characters 9 to 17, just
        // as mid(8, 9) does.
        const QString shorten = QStringLiteral("substr(%1,1,6)||substr(%1,9,9)");
        const QString tNum = QStringLiteral("t.") + idField;
        const QString pNum = QStringLiteral("p.IsCheckOnceField");
        // Lengths must differ and the shortened 18-digit side must equal the other, which leaves
        // only 15/18 pairs. Numbers starting with x are filtered again because the other units'
        // stored rows have not been through the loop above.
        const varnolt::db::ResultSet pairs = c.queryOrThrow(
            QStringLiteral("SELECT p.unitcode AS OCode, p.name AS OName, t.pName AS PName, t.NRow AS NRow "
                           "FROM (%1) p, tmpCheckId t WHERE lower(substr(%2,1,1)) <> 'x' AND lower(substr(%3,1,1)) <> 'x' "
                           "AND p.Uid <> ? AND p.PersonName = t.pName AND length(%2) <> length(%3) "
                           "AND ((length(%2) = 18 AND %4 = %3) OR (length(%3) = 18 AND %5 = %2)) ORDER BY t.NRow")
                .arg(persons, pNum, tNum, shorten.arg(pNum), shorten.arg(tNum)),
            {unitId});
        for (int i = 0; i < pairs.rowCount(); ++i) {
            const int nrow = pairs.value(i, QStringLiteral("NRow")).toInt();
            const QString shown = seqCol > 0 ? QString::number(run.DataRowNumber(nrow)) : QString::number(nrow);
            run.AddPersonNote(nameCaption,
                              (seqCol > 0 ? seqCaption : QString()) + QStringLiteral("第") + shown + QStringLiteral("行[")
                                  + idCaption + QStringLiteral("]与单位[") + varnolt::db::textOf(pairs.value(i, QStringLiteral("OCode")))
                                  + QLatin1Char(' ') + varnolt::db::textOf(pairs.value(i, QStringLiteral("OName")))
                                  + QStringLiteral("]中[") + nameCaption + QStringLiteral("]为 \"")
                                  + varnolt::db::textOf(pairs.value(i, QStringLiteral("PName"))) + QStringLiteral("\" 可能为同一人！"),
                              idCol, nrow, !columnOk);
        }
        c.execOrThrow(QStringLiteral("DROP TABLE ") + WorkTable);
        tx.commit();
    } catch (const varnolt::db::DbError &e) {
        failed = e.statement();
        broke = true;
    }
    if (broke) {
        // A duplicate test that could not run is no pass.
        ShowError(QStringLiteral("sql执行失败！") + QStringLiteral("\r") + failed);
        run.MarkFailed();
        return false;
    }
    return columnOk;
}
