/*
 * Audits the data entered in a report against its template and writes what it finds, unit by unit,
 * to a check report. AuditReport loads the columns, formulas and units first, then answers the
 * checks against the duty tables with set queries, and last reads the data table once, handing
 * each unit's rows to the per-column and per-cell checks. Findings collect in memory and reach the
 * file only after that pass, in the order of the units list. Two more entry points search
 * personnel reports for repeated identity numbers and list the units with or without data. The
 * query objects passed in are reused for successive statements, so their earlier results are lost,
 * and a statement that fails raises DbError.
 */
#include "UntAudit.h"

#include "UntCheckReport.h"
#include "UntCheckRules.h"
#include "UntFormulaEngine.h"

#include "core/UntAppSvr.h"
#include "core/UntShowProgress.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

using varnolt::db::DbError;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;

namespace {

// The cell is rounded to two decimals before it is compared, so a difference of 0.01 is well above
// this limit, while the tiny errors of binary fractions stay below it.
constexpr double kTolerance = 0.0015;

// Turns a failed open into an exception that carries the query's error text and the statement, so
// callers can read the result without testing for success.
void openOrThrow(TAdoQuery &q, int connIndex, const QString &sql, const QVariantList &params = {})
{
    // Must precede the open: the query is the caller's and may still be set to another connection.
    q.SetConnIndex(connIndex);
    if (!AppSvr->OpenQuery(sql, q, params))
        throw DbError(q.LastError(), sql);
}

// Table and column names come from the template tables, which travel in packs: only names that
// pass the validator ever reach a statement, and always quoted.
QString checkedName(const QString &name)
{
    if (!isValidName(name))
        throw DbError(QStringLiteral("名称不合法：%1").arg(name));
    return name;
}

QString tableOf(const QString &table, bool workTables)
{
    // The name is validated before the suffix is added. With workTables, FUJIANFOUR2007 becomes
    // FUJIANFOUR2007Tmp; otherwise it stays as it is.
    checkedName(table);
    return quoteIdent(workTables ? table + QStringLiteral("Tmp") : table);
}

QString col(const QString &name)
{
    return quoteIdent(checkedName(name));
}

// A field of a system table that a column quotes (D_Name, SD_Name).
QString field(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    if (!re.match(name).hasMatch())
        throw DbError(QStringLiteral("名称不合法：%1").arg(name));
    return quoteIdent(name);
}

// Reads a yes/no value in whichever form it is stored: "True" in any case, or any number other
// than zero, so 1 and -1 both count as yes. Null, "False", "0" and other text that is not a number
// count as no.
bool truthy(const QVariant &v)
{
    if (v.isNull())
        return false;
    const QString s = varnolt::db::textOf(v);
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s.toDouble() != 0;
}

// Null becomes 0, and so does text that does not convert to a number, so a blank cell takes part
// in a formula as zero.
double num(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

double round2(double v)
{
    return RoundHalfUp(2, v);
}

// Accepts the ASCII digits only, not the digits of other scripts that QChar::isDigit would let
// through. An empty text is not a number.
bool allDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

// As the database's IsNumeric reads a text.
bool isNumericText(const QString &s)
{
    if (allDigits(s))
        return true;
    // Reached only when the text is not plain digits. Surrounding blanks, a sign, a decimal point
    // and an exponent are allowed, so " -12.5e3 " passes and "1234X" does not.
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return re.match(s).hasMatch();
}

// A date of four, two and two digits.
bool isDate(const QString &y, const QString &m, const QString &d)
{
    if (y.size() != 4 || m.size() != 2 || d.size() != 2 || !allDigits(y) || !allDigits(m) || !allDigits(d))
        return false;
    // The parts are known to be digits of the right length here, so what is left is the calendar:
    // 1999-02-29 is refused and 2000-02-29 accepted.
    return QDate::isValid(y.toInt(), m.toInt(), d.toInt());
}

void showProgress(const QString &text)
{
    // The progress window need not exist; without it the audit runs on silently.
    if (frmShowProgress)
        frmShowProgress->SetMessage(text);
}

// One column of the report template with the checks it asks for. QTableName and QFName name the
// table and field a quoted column takes its values from; they come from a left join, so a column
// that quotes nothing has no values there.
struct AuditColumn {
    int Id = 0;
    QString FName, Caption, QTableName, QFName;
    int FieldType = 0, DateStyle = 0;
    bool IsCheckOnce = false, IsQuate = false, IsCanculate = false;
};

// One unit's rows of the audited table, in Id order.
struct UnitRows {
    // Borrowed, like the index below: the result set and the hash must outlive this object.
    const varnolt::db::ResultSet *rows = nullptr;
    const QHash<QString, int> *index = nullptr;  // lower-cased column name -> position
    int idColumn = -1;
    int firstId = 0;
    int count() const { return rows ? rows->rowCount() : 0; }
    int id(int r) const { return rows->value(r, idColumn).toInt(); }
    // The line shown to the user is counted from the Id, not from the position in the result. With
    // Ids 101, 102 and 104 the lines are 1, 2 and 4, so a gap in the Ids is a gap in the line
    // numbers.
    int line(int r) const { return id(r) - firstId + 1; }
    // Searches the unit's rows one by one and gives -1 when none has the Id; callers must test for
    // that before reading a value.
    int rowOfId(int id) const
    {
        for (int r = 0; r < count(); ++r)
            if (this->id(r) == id)
                return r;
        return -1;
    }
    // Lower-cased to match the keys of the index, so the case of a template's column name does not
    // matter.
    QVariant value(int r, const QString &f) const { return rows->value(r, index->value(f.toLower(), -1)); }
};

// One unit's findings under its heading. They are kept until the table has been read (the rows
// come unit after unit in one pass, not in the order the report lists the units).
class UnitAudit
{
public:
    void Finding(const QString &line) { m_lines << line; }
    bool Failed() const { return !m_lines.isEmpty(); }
    void WriteTo(TCheckReportFile &file, const QString &heading) const
    {
        // A unit without findings leaves no trace in the file, not even its heading.
        if (m_lines.isEmpty())
            return;
        file.WriteCheckLine(heading, 0);
        for (const QString &l : m_lines)
            file.WriteCheckLine(l, 0);
    }

private:
    QStringList m_lines;
};

// Called for columns of FieldType 7. Each row is judged by the column's DateStyle and each bad row
// gives its own finding.
void AuditDates(const AuditColumn &c, const UnitRows &rows, UnitAudit &audit)
{
    for (int r = 0; r < rows.count(); ++r)
        if (!IsValidDateText(c.DateStyle, varnolt::db::textOf(rows.value(r, c.FName))))
            audit.Finding(QStringLiteral("第【%1】列第%2行日期型数据格式错误!").arg(c.Caption).arg(rows.line(r)));
}

// The units (by id) whose rows quote a value the quoted table lacks, for every unit at once:
// asking unit by unit read the whole table once per unit.
struct QuotedFindings {
    QSet<int> missing;  // a non-empty value not in the quoted table
    QSet<int> empty;    // StandardDuty of attachment 3: an empty value
};

// The statement must return the unit id as its first column. The ids are copied out, so the query
// is free for the next statement.
QSet<int> unitIdsOf(TAdoQuery &q, int connIndex, const QString &sql)
{
    openOrThrow(q, connIndex, sql);
    QSet<int> out;
    for (q.First(); !q.Eof(); q.Next())
        out.insert(q.Fields(0).toInt());
    return out;
}

// Only the Duty and StandardDuty tables are checked; a column quoting another table gets two empty
// sets and therefore no finding in AuditQuoted.
QuotedFindings FindQuoted(const AuditColumn &c, const TRpt &rpt, const QString &table, TAdoQuery &qryTmp, int connIndex)
{
    QuotedFindings out;
    const QString f = col(c.FName);
    const bool duty = c.QTableName.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0;
    const bool standard = c.QTableName.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0;
    if (!duty && !standard)
        return out;
    // Empty values are left out here because they are no wrong quotation. The inner "is not null"
    // matters: with a single null in the list, SQL's "not in" is never true and no unit would be
    // found.
    out.missing = unitIdsOf(qryTmp, connIndex,
                            QStringLiteral("select distinct UnitId from %2 where ifnull(%1,'')<>'' and %1 not in "
                                           "(select %3 from %4 where %3 is not null)")
                                .arg(f, table, field(c.QFName), duty ? QStringLiteral("Duty") : QStringLiteral("StandardDuty")));
    // Units in Beijing must fill in the duty of attachment 3.
    if (standard && rpt.TableName.startsWith(QLatin1String("nnnfujianthree"), Qt::CaseInsensitive))
        out.empty = unitIdsOf(qryTmp, connIndex,
                              QStringLiteral("select distinct UnitId from %2 where ifnull(%1,'')=''").arg(f, table));
    return out;
}

// Gives at most one finding per column and unit, however many rows are wrong, since the sets hold
// only unit ids. An empty value is reported with the same text as an unknown one.
void AuditQuoted(const AuditColumn &c, const QuotedFindings &found, int unitId, bool unitAtBJ, UnitAudit &audit)
{
    if (found.missing.contains(unitId) == false && !(unitAtBJ && found.empty.contains(unitId)))
        return;
    // Other quoted tables never get this far because their sets are empty, so the else branch
    // stands for StandardDuty alone.
    if (c.QTableName.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0)
        audit.Finding(QStringLiteral("第【%1】列的部分数据在职务表中不存在!").arg(c.Caption));
    else
        audit.Finding(QStringLiteral("第【%1】列的部分数据在标准职务表[正部、副部、正司、副司、正处、副处、科级、科以下、高级、"
                                     "副高、中级和初级及以下]中不存在!")
                          .arg(c.Caption));
}

// Counts the rules a number breaks and writes the same line once for each. An empty text breaks
// two, the length and the digits, and so gives two lines; "12345" breaks only the length and gives
// one.
void AuditIdFormat(const AuditColumn &c, const UnitRows &rows, UnitAudit &audit)
{
    const QString line = QStringLiteral("第【%1】列第%2行身份证号码错误!");
    for (int r = 0; r < rows.count(); ++r) {
        const QString s = varnolt::db::textOf(rows.value(r, c.FName));
        int clauses = 0;
        // Numbers beginning with x or X skip the date and digit rules; they fail only when longer
        // than 19 characters.
        if (s.startsWith(QLatin1Char('x'), Qt::CaseInsensitive)) {
            if (s.size() > 19)
                ++clauses;
        } else {
            // In an 18-character number the birth date is characters 7 to 14, so "19900230" there
            // fails as 30 February. All ones is named separately because its date part reads
            // 1111-11-11, which is a valid date.
            if (s.size() == 18 &&
                (s == QLatin1String("111111111111111111") || !isDate(s.mid(6, 4), s.mid(10, 2), s.mid(12, 2))))
                ++clauses;
            // A 15-character number has a two-digit year, which is taken as 19xx. All ones would
            // again pass as a date, 1911-11-11.
            if (s.size() == 15 && (s == QLatin1String("111111111111111") ||
                                   !isDate(QStringLiteral("19") + s.mid(6, 2), s.mid(8, 2), s.mid(10, 2))))
                ++clauses;
            if (s.size() != 15 && s.size() != 18)
                ++clauses;
            // Stops at 17 characters because the 18th is the check character and may be the letter
            // X. A 15-character number is covered in full.
            if (!isNumericText(s.left(17)))
                ++clauses;
        }
        for (int i = 0; i < clauses; ++i)
            audit.Finding(line.arg(c.Caption).arg(rows.line(r)));
    }
}

// "<FName>|<Method>|..." into the formula's terms.
QVector<QPair<QString, QString>> splitTerms(const QString &formula)
{
    QVector<QPair<QString, QString>> terms;
    const QStringList items = formula.split(QLatin1Char('|'));
    // Takes the items in pairs and accepts a last name without a method. "A|+|B|" and "A|+|B" both
    // give (A, +) and (B, empty); an empty formula gives no terms, which the caller treats as
    // nothing to check.
    for (int i = 0; i + 1 < items.size() || (i < items.size() && !items.at(i).isEmpty()); i += 2)
        terms.append({items.at(i), i + 1 < items.size() ? items.at(i + 1) : QString()});
    return terms;
}

// Compares the column with its formula in every row, using only values of the same row. The rows
// are already in memory, so no statement is run.
void AuditColumnFormula(const AuditColumn &c, const QString &formula, const UnitRows &rows, UnitAudit &audit)
{
    const auto terms = splitTerms(formula);
    if (terms.isEmpty())
        return;
    for (const auto &t : terms)
        checkedName(t.first);
    for (int r = 0; r < rows.count(); ++r) {
        QVector<FormulaTermValue> values;
        // Each term is rounded before it is combined, so two terms of 0.004 both enter as 0.
        // Own-table cell formulas in AuditCellFormulas do it the other way round: they combine the
        // raw values and round the result.
        for (const auto &t : terms)
            values.append({round2(num(rows.value(r, t.first))), t.second});
        const double expected = CombineFormulaTerms(values);
        if (std::fabs(round2(num(rows.value(r, c.FName))) - expected) > kTolerance)
            audit.Finding(QStringLiteral("第【%1】列第%2行,与公式计算的数据不相等!!").arg(c.Caption).arg(rows.line(r)));
    }
}

// A cross-report formula as one expression over the quoted table: each term
// ifnull(<SingleMethod>(<FName>),0) followed by its method.
QString crossExpression(const QList<QPair<QString, QPair<QString, QString>>> &terms)
{
    // The method name is written into the statement as text, so only these five functions are let
    // through. An empty one is allowed too and means the bare column.
    static const QSet<QString> methods{QStringLiteral("sum"), QStringLiteral("avg"), QStringLiteral("min"),
                                       QStringLiteral("max"), QStringLiteral("count")};
    QString expr;
    for (int i = 0; i < terms.size(); ++i) {
        const QString fname = col(terms.at(i).first);
        const QString single = terms.at(i).second.first.trimmed().toLower();
        const QString method = terms.at(i).second.second.trimmed();
        if (!single.isEmpty() && !methods.contains(single))
            throw DbError(QStringLiteral("计算方法不合法：%1").arg(single));
        const QString inner = single.isEmpty() ? fname : single + QLatin1Char('(') + fname + QLatin1Char(')');
        // Wrapped term by term: a sum over no rows is null, and without this one null term would
        // make the whole expression null. The terms (A, sum, +) and (B, none, -) give
        // ifnull(sum(A),0)+ifnull(B,0), with the names quoted.
        expr += QStringLiteral("ifnull(%1,0)").arg(inner);
        // The method joins a term to the next one, so that of the last term is unused. A method
        // other than + or - ends the expression at this term.
        if (i + 1 < terms.size()) {
            if (method != QLatin1String("+") && method != QLatin1String("-"))
                break;
            expr += method;
        }
    }
    return expr;
}

// Checks the single cells that have a formula. The units query must stand on the unit that the
// rows belong to, because both the unit code and the edit conditions are read from its current
// record.
void AuditCellFormulas(const QList<TFormFormula> &formulas, const TRpt &rpt, TAdoQuery &units, const UnitRows &rows,
                       TAdoQuery &qryTmp, int connIndex, bool workTables, UnitAudit &audit)
{
    if (formulas.isEmpty() || rows.count() == 0)
        return;
    const QString unitCode = units.FieldAsString(QStringLiteral("UnitCode"));
    for (const TFormFormula &f : formulas) {
        // A formula with a condition applies only to units that meet it; for the others the cell
        // is not checked.
        if (!f.EditCondition.isEmpty() && !EvalEditCondition(f.EditCondition, units))
            continue;
        // Maps a template row to a data row through the Ids: with StartRow 5, RowNum 7 and a first
        // Id of 101, the cell is in the row with Id 103. This relies on a unit's rows having
        // consecutive Ids in template order.
        const int r = rows.rowOfId(rows.firstId + f.RowNum - rpt.StartRow);
        if (r < 0)
            continue;
        checkedName(f.FName);
        double expected = 0;
        if (f.Kind == 2) {
            // The formula goes in as text because crossExpression built it from checked names and
            // known functions; the unit code and the row number are bound.
            QString sql = QStringLiteral("select %1 from %2 where UnitCode=?")
                              .arg(f.Formula, tableOf(f.QTableName, workTables));
            QVariantList params{unitCode};
            // Without a row number the expression runs over all of the unit's rows in the quoted
            // table; with one it reads that row alone.
            if (f.QuateRowId >= 1) {
                sql += QStringLiteral(" and RowNum=?");
                params << f.QuateRowId;
            }
            openOrThrow(qryTmp, connIndex, sql, params);
            const double v = qryTmp.IsEmpty() ? 0.0 : num(qryTmp.Fields(0));
            // The two reports may keep their amounts in different money units, so the quoted
            // amount is converted first and rounded last.
            expected = RoundHalfUp(2, ConvertMoney(rpt.MoneyUnit, f.QMoneyUnit, v));
        } else {
            // A cell of that year's attachment 4 whose formula the form itself does not hold.
            if (CurYear == 2007 && rpt.TableName.compare(QLatin1String("FUJIANFOUR2007"), Qt::CaseInsensitive) == 0 &&
                f.RowNum == 13 && f.FName.compare(QLatin1String("C"), Qt::CaseInsensitive) == 0)
                continue;
            // Items alternate between "name,row" and a method, as LoadFormFormulas writes them: in
            // "C,7|+|D,8|" the terms are C in row 7 and D in row 8.
            const QStringList items = f.Formula.split(QLatin1Char('|'));
            QVector<FormulaTermValue> values;
            for (int i = 0; i < items.size(); i += 2) {
                if (items.at(i).isEmpty())
                    continue;
                const QString fname = checkedName(items.at(i).section(QLatin1Char(','), 0, 0));
                const int termRow = items.at(i).section(QLatin1Char(','), 1, 1).toInt();
                const int tr = rows.rowOfId(rows.firstId + termRow - rpt.StartRow);
                // A term whose row the unit does not have counts as 0 and the formula is still
                // evaluated.
                values.append({tr < 0 ? 0.0 : num(rows.value(tr, fname)), i + 1 < items.size() ? items.at(i + 1)
                                                                                            : QString()});
            }
            expected = round2(CombineFormulaTerms(values));
        }
        if (std::fabs(round2(num(rows.value(r, f.FName))) - expected) > kTolerance)
            audit.Finding(QStringLiteral("第【%1】列第%2行表格,与公式计算的数据不相等!!")
                              .arg(f.Caption)
                              .arg(rows.line(r)));
    }
}

// Restores the units' cursor on every way out.
class CursorKeeper
{
public:
    explicit CursorKeeper(TAdoQuery &q) : m_q(q), m_row(q.RecNo()) {}
    ~CursorKeeper() { m_q.SetRecNo(m_row); }

private:
    // Held by reference, so the query must outlive the keeper.
    TAdoQuery &m_q;
    int m_row;
};

}  // namespace

QString AuditText::Heading(const QString &unitCode, const QString &name, const QString &show)
{
    // All three texts are put in by one call, so a percent sign in a unit's name is not mistaken
    // for a place marker.
    return QStringLiteral("★预算单位【%1 %2】,在报表【%3】中错误信息如下:").arg(unitCode, name, show);
}

QString AuditText::Progress(const QString &unitCode, const QString &name)
{
    return QStringLiteral("正在审核【%1%2】的数据...").arg(unitCode, name);
}

// Returns the terms as "FName|Method|FName|Method", in SeqNum order, the form splitTerms takes
// apart again. A column without formula rows gives an empty text, and AuditColumnFormula then
// checks nothing.
QString GetColumnFormula(int colId, int connIndex)
{
    TAdoQuery q(connIndex);
    openOrThrow(q, connIndex,
                QStringLiteral("select c.FName, cc.Method from ColCanculate cc left join ReportCol c on c.Id=cc.ChoiceCol "
                               "where cc.ColId=? order by cc.SeqNum"),
                {colId});
    QStringList items;
    for (q.First(); !q.Eof(); q.Next())
        items << q.FieldAsString(QStringLiteral("FName")) << q.FieldAsString(QStringLiteral("Method"));
    return items.join(QLatin1Char('|'));
}

// Gathers the formulas in two passes: first those that quote another report (Kind 2, stored as an
// SQL expression), then those over the report's own cells (Kind 1, stored as a term list). Both
// statements return one row per term and sort by FormId, so the terms of a cell lie together and a
// change of FormId starts a new formula.
QList<TFormFormula> LoadFormFormulas(int reportId, int connIndex)
{
    QList<TFormFormula> out;
    TAdoQuery q(connIndex);
    openOrThrow(q, connIndex,
                QStringLiteral("select fc.FormId, c.FName, c.Caption, fr.RowNum, f.EditCondition, fc.SingleMethod, "
                               "fc.Method, fc.QuateRowId, qc.FName as QFName, qm.TableName as QTableName, "
                               "qm.MoneyUnit as QMoneyUnit from FormCanculate fc "
                               "join ReportForm f on f.Id=fc.FormId join ReportCol c on c.Id=f.ColId "
                               "join ReportFiexedRow fr on fr.RowId=f.RowId "
                               "left join ReportCol qc on qc.Id=fc.QuateColId "
                               "left join ReportM qm on qm.Id=fc.QuateReportId "
                               "where f.ReportId=? and f.CanculateType=2 order by fc.FormId, fc.SeqNum"),
                {reportId});
    int current = -1;
    QList<QPair<QString, QPair<QString, QString>>> terms;
    // Writes the collected terms into the formula appended last, so it has to run before the next
    // one is appended. On the first call there are no terms, which keeps it from touching the
    // still empty list.
    auto flush = [&] {
        if (!terms.isEmpty())
            out.last().Formula = crossExpression(terms);
        terms.clear();
    };
    for (q.First(); !q.Eof(); q.Next()) {
        const int formId = q.FieldByName(QStringLiteral("FormId")).toInt();
        if (formId != current) {
            flush();
            current = formId;
            TFormFormula f;
            f.FName = q.FieldAsString(QStringLiteral("FName"));
            f.Caption = q.FieldAsString(QStringLiteral("Caption"));
            f.RowNum = q.FieldByName(QStringLiteral("RowNum")).toInt();
            f.Kind = 2;
            // The quoted table, its money unit and the row are taken from the first term and hold
            // for the whole formula; later terms add only a column and methods.
            f.QTableName = q.FieldAsString(QStringLiteral("QTableName"));
            f.QMoneyUnit = q.FieldByName(QStringLiteral("QMoneyUnit")).toInt();
            f.QuateRowId = q.FieldByName(QStringLiteral("QuateRowId")).toInt();
            f.EditCondition = q.FieldAsString(QStringLiteral("EditCondition"));
            out.append(f);
        }
        terms.append({q.FieldAsString(QStringLiteral("QFName")),
                      {q.FieldAsString(QStringLiteral("SingleMethod")), q.FieldAsString(QStringLiteral("Method"))}});
    }
    // The last cell has no following change of FormId to close it.
    flush();

    openOrThrow(q, connIndex,
                QStringLiteral("select fc.FormId, c.FName, c.Caption, fr.RowNum, f.EditCondition, fc.Method, "
                               "qc.FName as QFName, qr.RowNum as QRowNum from FormCanculate fc "
                               "join ReportForm f on f.Id=fc.FormId join ReportCol c on c.Id=f.ColId "
                               "join ReportFiexedRow fr on fr.RowId=f.RowId "
                               "left join ReportCol qc on qc.Id=fc.QuateColId "
                               "left join ReportFiexedRow qr on qr.RowId=fc.QuateRowId "
                               "where f.ReportId=? and f.CanculateType=1 order by fc.FormId, fc.SeqNum"),
                {reportId});
    // Start over: the last FormId of the first pass must not be mistaken for a cell of this one.
    current = -1;
    QStringList items;
    for (q.First(); !q.Eof(); q.Next()) {
        const int formId = q.FieldByName(QStringLiteral("FormId")).toInt();
        if (formId != current) {
            // At this point the last entry is still the previous cell. The test keeps the first
            // row of this pass from overwriting the last formula of the pass before.
            if (current != -1)
                out.last().Formula = items.join(QLatin1Char('|'));
            items.clear();
            current = formId;
            TFormFormula f;
            f.FName = q.FieldAsString(QStringLiteral("FName"));
            f.Caption = q.FieldAsString(QStringLiteral("Caption"));
            f.RowNum = q.FieldByName(QStringLiteral("RowNum")).toInt();
            f.Kind = 1;
            f.EditCondition = q.FieldAsString(QStringLiteral("EditCondition"));
            out.append(f);
        }
        // QRowNum is the template row number found through QuateRowId, whereas a Kind 2 formula
        // compares QuateRowId itself with the quoted table's RowNum.
        items << q.FieldAsString(QStringLiteral("QFName")) + QLatin1Char(',') + q.FieldAsString(QStringLiteral("QRowNum"))
              << q.FieldAsString(QStringLiteral("Method"));
    }
    if (current != -1)
        out.last().Formula = items.join(QLatin1Char('|'));
    return out;
}

// Returns true when no unit has a finding, which includes the case that the report applies to none
// of the units. The cursor of units is moved during the audit and put back at the end.
bool AuditReport(const TRpt &rpt, TAdoQuery &units, TAdoQuery &qryCol, TAdoQuery &qryTmp, TAdoQuery &qryData,
                 int connIndex, TCheckReportFile &file, bool workTables)
{
    CursorKeeper keep(units);
    const QString table = tableOf(rpt.TableName, workTables);
    QList<TFormFormula> formulas;
    if (rpt.RepType == 0)
        formulas = LoadFormFormulas(rpt.ID, connIndex);
    openOrThrow(qryCol, connIndex,
                QStringLiteral("select c.Id, c.FName, c.Caption, c.FieldType, c.DateStyle, c.IsCheckOnce, c.IsQuate, "
                               "c.IsCanculate, q.TableName as QTableName, q.FName as QFName from ReportCol c "
                               "left join ReportQuate q on q.ColId=c.Id where c.ReportId=? order by c.ColNum"),
                {rpt.ID});
    QList<AuditColumn> columns;
    for (qryCol.First(); !qryCol.Eof(); qryCol.Next()) {
        AuditColumn c;
        c.Id = qryCol.FieldByName(QStringLiteral("Id")).toInt();
        c.FName = qryCol.FieldAsString(QStringLiteral("FName"));
        c.Caption = qryCol.FieldAsString(QStringLiteral("Caption"));
        c.FieldType = qryCol.FieldByName(QStringLiteral("FieldType")).toInt();
        c.DateStyle = EffectiveDateStyle(qryCol.FieldByName(QStringLiteral("DateStyle")));
        c.IsCheckOnce = truthy(qryCol.FieldByName(QStringLiteral("IsCheckOnce")));
        c.IsQuate = truthy(qryCol.FieldByName(QStringLiteral("IsQuate")));
        c.IsCanculate = truthy(qryCol.FieldByName(QStringLiteral("IsCanculate")));
        c.QTableName = qryCol.FieldAsString(QStringLiteral("QTableName"));
        c.QFName = qryCol.FieldAsString(QStringLiteral("QFName"));
        // Checked while loading, before any column name is used in a statement or a check.
        checkedName(c.FName);
        columns.append(c);
    }

    // The units to audit, in the order their findings are reported.
    struct Target {
        // Where the unit stands in the units query, so that the cursor can return to it when its
        // rows come up.
        int rec = 0;
        int unitId = 0;
        QString code, name;
        bool atBJ = false;
        UnitAudit audit;
    };
    QList<Target> targets;
    QHash<int, int> targetOf;  // unit id -> position in targets
    for (units.First(); !units.Eof(); units.Next()) {
        // UnitType "0" stands for every type of unit; otherwise only units of that type are
        // audited.
        if (rpt.UnitType != QLatin1String("0") && units.FieldAsString(QStringLiteral("UnitTypeCode")) != rpt.UnitType)
            continue;
        Target t;
        t.rec = units.RecNo();
        t.unitId = units.FieldByName(QStringLiteral("Id")).toInt();
        t.code = units.FieldAsString(QStringLiteral("UnitCode"));
        t.name = units.FieldAsString(QStringLiteral("Name"));
        t.atBJ = truthy(units.FieldByName(QStringLiteral("IsAtBJ")));
        // A unit id that occurs again is skipped, so its findings are written once, at its first
        // place in the list.
        if (!targetOf.contains(t.unitId)) {
            targetOf.insert(t.unitId, int(targets.size()));
            targets.append(t);
        }
    }
    if (targets.isEmpty())
        return true;

    QHash<QString, QString> columnFormulas;  // fetched once per FName per run
    QHash<int, QuotedFindings> quoted;        // by column position
    for (int i = 0; i < columns.size(); ++i) {
        const AuditColumn &c = columns.at(i);
        // Done before the data pass and for all units at once; the result is keyed by the column's
        // position, which the pass uses to look it up.
        if (c.IsQuate)
            quoted.insert(i, FindQuoted(c, rpt, table, qryTmp, connIndex));
        if (c.IsCanculate && !columnFormulas.contains(c.FName))
            columnFormulas.insert(c.FName, GetColumnFormula(c.Id, connIndex));
    }

    // One pass over the table, unit after unit: reading it once per unit cost a scan of the whole
    // table for every unit.
    openOrThrow(qryData, connIndex, QStringLiteral("select * from %1 where 0").arg(table));
    // The statement just opened returns no rows; it serves only to learn the column names, which
    // the row-by-row read further down does not deliver.
    const QStringList names = qryData.Result().columnNames();
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i)
        if (!index.contains(names.at(i).toLower()))
            index.insert(names.at(i).toLower(), i);
    const int unitIdColumn = index.value(QStringLiteral("unitid"), -1);
    QStringList ids;
    for (const Target &t : targets)
        ids << QString::number(t.unitId);

    QList<QVariantList> group;
    int groupUnit = 0;
    // Audits the buffered rows of one unit and empties the buffer. It is called at each change of
    // unit and once more at the end; the first call finds nothing buffered and returns.
    auto auditGroup = [&] {
        if (group.isEmpty())
            return;
        Target &t = targets[targetOf.value(groupUnit)];
        showProgress(AuditText::Progress(t.code, t.name));
        const varnolt::db::ResultSet data(names, std::move(group));
        // A moved-from list has no guaranteed content, so it is cleared before the next unit's
        // rows are appended.
        group.clear();
        UnitRows rows;
        rows.rows = &data;
        rows.index = &index;
        rows.idColumn = index.value(QStringLiteral("id"), -1);
        // The rows arrive sorted by Id, so the first one has the smallest; line numbers and
        // template rows are counted from it.
        rows.firstId = rows.id(0);
        for (int i = 0; i < columns.size(); ++i) {
            const AuditColumn &c = columns.at(i);
            if (c.FieldType == 7)
                AuditDates(c, rows, t.audit);
            if (c.IsQuate)
                AuditQuoted(c, quoted.value(i), t.unitId, t.atBJ, t.audit);
            if (c.IsCheckOnce)
                AuditIdFormat(c, rows, t.audit);
            if (c.IsCanculate)
                AuditColumnFormula(c, columnFormulas.value(c.FName), rows, t.audit);
        }
        if (rpt.RepType == 0) {
            // Needed before the call: AuditCellFormulas reads the unit code and the edit
            // conditions from the current record.
            units.SetRecNo(t.rec);
            AuditCellFormulas(formulas, rpt, units, rows, qryTmp, connIndex, workTables, t.audit);
        }
    };
    // Quoted findings of units whose rows are all gone cannot arise: no rows, no values.
    const QString sql = QStringLiteral("select * from %1 where UnitId in (select value from json_each(?)) "
                                       "order by UnitId, Id")
                            .arg(table);
    varnolt::db::Connection &conn = AppSvr->Conn(connIndex);
    try {
        const bool read = conn.queryEach(
            sql,
            [&](const QVariantList &row) {
                const int unit = row.value(unitIdColumn).toInt();
                // Works only because the statement sorts by UnitId: a unit whose rows were
                // scattered would be audited in pieces, each with its own first line.
                if (unit != groupUnit) {
                    auditGroup();
                    groupUnit = unit;
                }
                group.append(row);
            },
            {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']')});
        if (!read) {
            ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + sql);
            throw DbError(conn.lastError(), sql);
        }
        // The last unit is not followed by a change of unit, so its rows are audited here.
        auditGroup();
    } catch (...) {
        group.clear();
        throw;
    }

    // Nothing has been written so far, so an exception during the pass leaves no half-finished
    // findings of this report in the file.
    bool ok = true;
    for (const Target &t : targets) {
        t.audit.WriteTo(file, AuditText::Heading(t.code, t.name, rpt.Show));
        if (t.audit.Failed())
            ok = false;
    }
    return ok;
}

namespace {

struct IdTable {
    QString table, nameCol, idCol;
};

// Builds one part of the union that is searched for duplicates. tmpff brings an 18-character
// number to its 15-character form by dropping the century (characters 7 and 8) and the last
// character: 123456199001011234 becomes 123456900101123. Rows whose number begins with X, or is
// null, are left out.
QString idPart(const IdTable &t, const QString &table, const QString &exclusion)
{
    const QString id = quoteIdent(t.idCol);
    // Every part of the union needs the same columns, so a report without a name column supplies
    // an empty text.
    const QString name = t.nameCol.isEmpty() ? QStringLiteral("''") : quoteIdent(t.nameCol);
    return QStringLiteral("select UnitCode, %1 as PerSonName, %2 as ff, case when length(%2)=18 then "
                          "substr(%2,1,6)||substr(%2,9,9) else %2 end as tmpff from %3 where upper(substr(%2,1,1))<>'X'%4")
        .arg(name, id, table, exclusion);
}

QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// The distinct values of `field` among the rows whose UnitCode begins with `prefix`.
QSet<QString> collect(const TAdoQuery &q, const QString &prefix)
{
    QSet<QString> out;
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QString code = varnolt::db::textOf(q.Value(r, QStringLiteral("UnitCode")));
        // An empty prefix takes the rows of all units. The values gathered are those of the ff
        // column, the numbers as entered.
        if (prefix.isEmpty() || code.startsWith(prefix, Qt::CaseInsensitive))
            out.insert(varnolt::db::textOf(q.Value(r, QStringLiteral("ff"))));
    }
    return out;
}

// Lists every row that holds one of the numbers, so a unit outside the prefix appears as well when
// it shares a number with a unit inside it.
void writeRows(const TAdoQuery &q, const QSet<QString> &numbers, TCheckReportFile &file)
{
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QString ff = varnolt::db::textOf(q.Value(r, QStringLiteral("ff")));
        if (!numbers.contains(ff))
            continue;
        file.WriteCheckLine(varnolt::db::textOf(q.Value(r, QStringLiteral("UnitCode"))) + QLatin1Char(' ') +
                                varnolt::db::textOf(q.Value(r, QStringLiteral("Name"))) + QLatin1Char(',') +
                                varnolt::db::textOf(q.Value(r, QStringLiteral("PerSonName"))) + QLatin1Char(',') + ff,
                            0);
    }
}

}  // namespace

// Looks for repeated numbers across all applied reports of the current year with RepType 1 and
// AdaptScope 0. The result is false only when the same number occurs twice; a possible match of a
// short and a long number is written to the file but does not change the result.
bool CheckDuplicateIds(TAdoQuery &query, const QStringList &excludeCodes, const QString &prefix,
                       TCheckReportFile &file, bool &notesWritten, bool workTables)
{
    const int connIndex = query.ConnIndex();
    openOrThrow(query, connIndex,
                QStringLiteral("select m.Id, m.TableName, c.FName, c.FieldType, c.IsCheckOnce, c.IsQuate from ReportM m "
                               "join ReportCol c on c.ReportId=m.Id where m.RepType=1 and m.AdaptScope=0 and "
                               "ifnull(m.IsApply,0)<>0 and m.YearId=? order by m.Id, c.ColNum"),
                {CurYearId});
    QList<IdTable> tables;
    QHash<int, IdTable> byReport;
    // The hash has no order of its own; this list keeps the reports in Id order.
    QList<int> order;
    for (query.First(); !query.Eof(); query.Next()) {
        const int id = query.FieldByName(QStringLiteral("Id")).toInt();
        if (!byReport.contains(id)) {
            order << id;
            byReport.insert(id, {checkedName(query.FieldAsString(QStringLiteral("TableName"))), QString(), QString()});
        }
        IdTable &t = byReport[id];
        const QString fname = query.FieldAsString(QStringLiteral("FName"));
        const bool isId = truthy(query.FieldByName(QStringLiteral("IsCheckOnce")));
        // The first column marked IsCheckOnce supplies the number, and the first FieldType 2
        // column that neither is marked so nor quotes a table supplies the name. Columns arrive by
        // ColNum, so first means leftmost in the template.
        if (isId && t.idCol.isEmpty())
            t.idCol = checkedName(fname);
        else if (!isId && t.nameCol.isEmpty() && query.FieldByName(QStringLiteral("FieldType")).toInt() == 2 &&
                 !truthy(query.FieldByName(QStringLiteral("IsQuate"))))
            t.nameCol = checkedName(fname);
    }
    // A report without a number column has nothing to compare and drops out.
    for (int id : order)
        if (!byReport.value(id).idCol.isEmpty())
            tables << byReport.value(id);
    if (tables.isEmpty()) {
        query.Close();
        return true;
    }

    QStringList parts;
    QVariantList params;
    const QString excluded = excludeCodes.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" and UnitCode not in (%1)").arg(placeholders(int(excludeCodes.size())));
    // Parameters are bound by position, so this runs once for each part that contains the excluded
    // codes, in the order of the parts.
    auto addExcluded = [&] {
        for (const QString &c : excludeCodes)
            params << c;
    };
    for (const IdTable &t : tables) {
        if (workTables) {
            // With work tables, the main table gives only the units that UnitTmp does not have and
            // the work table gives its own rows. A unit present in both is thus not reported as a
            // duplicate of itself. This part has no place markers, hence no parameters for it.
            parts << idPart(t, quoteIdent(t.table), QStringLiteral(" and UnitCode not in (select UnitCode from UnitTmp)"));
            parts << idPart(t, quoteIdent(t.table + QStringLiteral("tmp")), excluded);
            addExcluded();
        } else {
            parts << idPart(t, quoteIdent(t.table), excluded);
            addExcluded();
        }
    }
    const QString all = parts.join(QStringLiteral(" union all "));
    const QString names = workTables ? QStringLiteral("select UnitCode, Name from Unit where CurYear=? union "
                                                      "select UnitCode, Name from UnitTmp")
                                     : QStringLiteral("select UnitCode, Name from Unit where CurYear=?");
    // The year comes last because the names query stands after the union in the statement.
    const QVariantList allParams = QVariantList() << params << CurYear;

    // The union is read once and joined against its own groups of duplicates: asking, row by row,
    // whether the row's group repeats costs the square of the rows (minutes at a real office's
    // size, while the form waits). The orders are total, so the report reads the same every run.
    const auto duplicates = [&](const QString &keys, const QString &on, const QString &order) {
        openOrThrow(query, connIndex,
                    QStringLiteral("with a as materialized (%1), d as (select %2 from a group by %2 having count(*)>1) "
                                   "select a.UnitCode, n.Name, a.PerSonName, a.ff from a join d on %3 "
                                   "left join (%4) n on n.UnitCode=a.UnitCode order by %5")
                        .arg(all, keys, on, names, order),
                    allParams);
    };

    // Same number.
    duplicates(QStringLiteral("ff"), QStringLiteral("a.ff=d.ff"),
               QStringLiteral("a.ff, a.UnitCode, a.PerSonName, n.Name"));
    bool ok = true;
    // Only groups with at least one row under the prefix count, although the search itself covers
    // all units.
    const QSet<QString> same = collect(query, prefix);
    if (!same.isEmpty()) {
        file.WriteCheckLine(AuditText::DuplicateIds, 0);
        writeRows(query, same, file);
        ok = false;
    }

    // Possibly the same person under a 15- and an 18-character number.
    duplicates(QStringLiteral("PerSonName, tmpff"), QStringLiteral("a.PerSonName=d.PerSonName and a.tmpff=d.tmpff"),
               QStringLiteral("a.PerSonName, a.ff, a.UnitCode, n.Name"));
    const QSet<QString> maybe = collect(query, prefix);
    if (!maybe.isEmpty()) {
        // The flag belongs to the caller, so the note is written once even when several calls
        // write to the same file.
        if (!notesWritten) {
            notesWritten = true;
            file.WriteCheckLine(AuditText::SamePersonNote, 0);
        }
        // The return value stays as it is: these rows are hints to look at, not errors. Rows with
        // the same name and the same full number fall into these groups too.
        writeRows(query, maybe, file);
    }
    query.Close();
    return ok;
}

// Appends to names each matching unit's name followed by a carriage return, keeping what the text
// already held. Returns true when no unit matched. wantData chooses between the units that have
// data and those that have none.
bool ListUnitsByData(int reportId, int repType, const QString &unitType, const QString &tableName,
                     TAdoQuery &units, TAdoQuery &qryCol, QString &names, int connIndex, bool wantData)
{
    CursorKeeper keep(units);
    const QString table = tableOf(tableName, false);
    QString condition;
    if (repType == 0) {
        openOrThrow(qryCol, connIndex,
                    QStringLiteral("select FName from ReportCol where ReportId=? and FieldType in (1,3,4) "
                                   "order by ColNum"),
                    {reportId});
        QStringList terms;
        for (qryCol.First(); !qryCol.Eof(); qryCol.Next()) {
            const QString f = qryCol.FieldAsString(QStringLiteral("FName"));
            // These two columns are left out of the test, so a unit with amounts in them alone
            // counts as having no data.
            if (f.compare(QLatin1String("paytotal"), Qt::CaseInsensitive) == 0 ||
                f.compare(QLatin1String("appropay"), Qt::CaseInsensitive) == 0)
                continue;
            terms << QStringLiteral("ifnull(%1,0)<>0").arg(col(f));
        }
        // For RepType 0 a row counts as data only if one of the amounts is not zero; for other
        // types the condition stays empty and any row counts. Without a usable column, "and 0"
        // makes every unit count as empty.
        condition = terms.isEmpty() ? QStringLiteral(" and 0") : QStringLiteral(" and (%1)").arg(terms.join(" or "));
    }
    bool none = true;
    TAdoQuery q(connIndex);
    for (units.First(); !units.Eof(); units.Next()) {
        if (unitType != QLatin1String("0") && units.FieldAsString(QStringLiteral("UnitTypeCode")) != unitType)
            continue;
        openOrThrow(q, connIndex, QStringLiteral("select count(*) from %1 where UnitCode=?%2").arg(table, condition),
                    {units.FieldAsString(QStringLiteral("UnitCode"))});
        // A count always returns exactly one row, so the field can be read without testing for an
        // empty result.
        const bool hasData = q.Fields(0).toInt() > 0;
        if (hasData == wantData) {
            names += units.FieldAsString(QStringLiteral("Name")) + QLatin1Char('\r');
            none = false;
        }
    }
    return none;
}
