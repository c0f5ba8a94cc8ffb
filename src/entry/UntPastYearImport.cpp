/*
 * Brings one unit's rows of a past year's report into the report now shown, from another year's
 * database attached to the entry connection. PrepareImportSource looks up the stored settings and
 * fills the source members and the name pairs; RunPastYearImport then relies on them, so it must
 * run second. The run resolves the names to m_pairs, converts each source row through them, and
 * either inserts it or keeps it in m_rejected. Delete, inserts, recalculation and redisplay share
 * one transaction, so a failure brings the old rows back. Rejected rows are not stored:
 * ShowRejectedRows writes them into the sheet for the user to correct, and the check report lists
 * the reasons.
 */
#include "entry/UntPastYearImport.h"

#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "entry/UntBuildReport.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "entry/UntEditSession.h"
#include "entry/UntEntryCommands.h"
#include "entry/UntEntryLoad.h"
#include "entry/UntImportData.h"
#include "entry/UntRecalc.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"

#include <QAction>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

using varnolt::db::DbError;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;
using varnolt::db::textOf;

namespace {

// The one alias under which the source is attached. SQLite accepts an alias once per connection,
// so two TAttachedSource objects must not live on the same connection at the same time.
const QString SourceAlias = QStringLiteral("pastyear");
const QString Crlf = QStringLiteral("\r\n");

// Names from the settings and from the report definitions are compared trimmed and without regard
// to case, so " Name" and "NAME" match.
bool sameName(const QString &a, const QString &b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

bool isStandardDutyColumn(const TColData &c) { return c.IsQuate && sameName(c.QTableName, QStringLiteral("StandardDuty")); }
bool isDutyColumn(const TColData &c) { return c.IsQuate && sameName(c.QTableName, QStringLiteral("Duty")); }

// The name column of a list: its first text column that is neither quoted nor an identity card.
int nameColumn(const TEntrySheet &s)
{
    // The result is 1-based, like TImportPairRun::SheetCol with which it is compared; 0 means the
    // list has no such column.
    for (int i = 0; i < s.Columns.size(); ++i) {
        const TColData &c = s.Columns[i];
        if (c.FieldType == 2 && !c.IsQuate && !c.IsCheckOnce)
            return i + 1;
    }
    return 0;
}

// Reads a yes/no value of any stored form: a bool as it is, a number as true unless it is 0 ("2"
// is true, "0.0" is false), otherwise only "True" in any case or "是". Empty or other text gives
// false.
bool truthText(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = textOf(v).trimmed();
    bool numeric = false;
    const double n = t.toDouble(&numeric);
    if (numeric)
        return n != 0;
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("是");
}

// Table and column names cannot be bound as SQL parameters and are joined into the statement text,
// so a name that fails isValidName stops the work with an exception. The callers turn it into
// their failure message.
void checkedName(const QString &name)
{
    if (!isValidName(name))
        throw DbError(QStringLiteral("invalid name"), name);
}

}  // namespace

// ---- the attached source ----

TAttachedSource::TAttachedSource(varnolt::db::Connection &c, const QString &file) : m_conn(c)
{
    // Without a file the object stays not ok and nothing is attached; callers must test ok()
    // before they use qualified(). The path is fully encoded because a "?", "#" or "%" in it would
    // otherwise be read as part of the URI.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // Read-only: whatever the import does, the past year's file stays as it was.
    const QString uri = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
                        + QStringLiteral("?mode=ro");
    m_ok = c.exec(QStringLiteral("ATTACH DATABASE ? AS ") + quoteIdent(SourceAlias), {uri});
}

// Detaches only what this object attached. SQLite refuses DETACH inside an open transaction, so
// the object has to outlive any transaction begun after it.
TAttachedSource::~TAttachedSource()
{
    if (m_ok)
        m_conn.exec(QStringLiteral("DETACH DATABASE ") + quoteIdent(SourceAlias));
}

QString TAttachedSource::qualified(const QString &table) { return quoteIdent(SourceAlias) + QLatin1Char('.') + quoteIdent(table); }

// ---- the commands ----

void TPastYearImport::tbInImportConfigClick()
{
    const TEntrySheet &s = m_form.FCur;
    // The same number is stored as AimDataType in ImportSet, where PrepareImportSource looks for
    // it.
    const int conn = BudgetKind + 1;
    if (!ShowImportSetting(conn, s.MoneyUnit, QString::number(s.ReportId), s.TableName))
        return;
    // The settings are read afresh through the link.
    const QString file = AppSvr->Conn(conn).fileName();
    // The file name is taken before the close, because the same database is opened again on the
    // same connection index.
    AppSvr->Conn(conn).close();
    AppSvr->ConnectDB(file, QStringLiteral("admin"), varnolt::secrets::databasePassword(), conn);
}

void TPastYearImport::tbInImportClick()
{
    if (m_form.FCur.RepType != 1)
        return;
    // On false the user has already been told why, so nothing more is shown. The form is disabled
    // only for the run itself.
    if (!PrepareImportSource())
        return;
    m_form.setEnabled(false);
    RunPastYearImport();
    m_form.setEnabled(true);
}

// Checks everything that can be known before data is touched: settings exist, the source year has
// a database, it can be attached, and its table holds rows of this unit. The source is attached
// here only for the check and detached on return; the run attaches it again from m_sourceFile.
bool TPastYearImport::PrepareImportSource()
{
    const TEntrySheet &s = m_form.FCur;
    m_pairNames.clear();
    try {
        // ImportSet holds one row per column pair, each repeating the source year, kind and table.
        // The LEFT JOIN keeps the settings when no database is registered for the source year;
        // DataPath is then empty, which gets its own message below.
        TAdoQuery q(0);
        if (!AppSvr->OpenQuery(QStringLiteral("SELECT i.*, o.DataPath FROM ImportSet i LEFT JOIN OperationDatabase o "
                                              "ON o.CurYear = i.SourceYear AND o.DataType = i.SourceDataType "
                                              "WHERE i.AimYear = ? AND i.AimDataType = ? AND i.AimRepTab = ? ORDER BY i.rowid"),
                               q, {CurYear, BudgetKind + 1, s.TableName}))
            throw DbError(q.LastError());
        if (q.IsEmpty()) {
            ShowInfo(QStringLiteral("未定制导入设置，不能导入数据！"));
            return false;
        }
        // The source is taken from the first row, while the loop below collects the column pair of
        // each row, the first included.
        q.First();
        m_sourceYear = q.FieldByName(QStringLiteral("SourceYear")).toInt();
        m_sourceKind = q.FieldByName(QStringLiteral("SourceDataType")).toInt();
        m_sourceTable = q.FieldAsString(QStringLiteral("SourceRepTab")).trimmed();
        const QString dataPath = q.FieldAsString(QStringLiteral("DataPath")).trimmed();
        for (; !q.Eof(); q.Next())
            m_pairNames << qMakePair(q.FieldAsString(QStringLiteral("AimColName")).trimmed(),
                                     q.FieldAsString(QStringLiteral("SourceColName")).trimmed());
        if (dataPath.isEmpty()) {
            ShowInfo(QStringLiteral("源数据库不存在！"));
            return false;
        }
        m_sourceFile = YearDatabaseFile(dataPath);
        varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
        TAttachedSource source(c, m_sourceFile);
        if (!source.ok()) {
            ShowInfo(QStringLiteral("源数据库不存在或连接失败!"));
            return false;
        }
        checkedName(m_sourceTable);
        varnolt::db::ResultSet count;
        // The tests are chained with ||, so the row count is asked only once the table is known to
        // exist. The table list must be that of the attached database, hence the alias put before
        // sqlite_master; the unqualified name would mean the entry database.
        if (!c.query(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE")
                         .replace(QStringLiteral("sqlite_master"), quoteIdent(SourceAlias) + QStringLiteral(".sqlite_master")),
                     count, {m_sourceTable})
            || count.value(0, 0).toInt() == 0
            || !c.query(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UnitCode = ?").arg(TAttachedSource::qualified(m_sourceTable)),
                        count, {m_form.FUnitCode})
            || count.value(0, 0).toInt() == 0) {
            ShowInfo(QStringLiteral("源数据库中无导入的数据！"));
            return false;
        }
    } catch (const std::exception &) {
        ShowError(QStringLiteral("导入失败!"));
        return false;
    }
    return true;
}

// Turns the name pairs into m_pairs, with the types and date styles of both sides. The target side
// comes from the shown sheet, the source side from the past year's own ReportCol, since a column
// may have had another type then. False when no pair is left, which RunPastYearImport treats as a
// failure.
bool TPastYearImport::ReadImportPairs()
{
    const TEntrySheet &s = m_form.FCur;
    varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
    const varnolt::db::ResultSet source = c.queryOrThrow(
        QStringLiteral("SELECT c.FName, c.FieldType, c.DateStyle FROM %1 c JOIN %2 r ON r.Id = c.ReportId "
                       "WHERE r.TableName = ? ORDER BY c.ColNum")
            .arg(TAttachedSource::qualified(QStringLiteral("ReportCol")), TAttachedSource::qualified(QStringLiteral("ReportM"))),
        {m_sourceTable});
    m_pairs.clear();
    m_sourceSeq.clear();
    // The first column of type 5 in the source gives the order in which its rows are read; without
    // one they are read by rowid.
    for (int i = 0; i < source.rowCount(); ++i)
        if (source.value(i, 1).toInt() == 5 && m_sourceSeq.isEmpty())
            m_sourceSeq = textOf(source.value(i, 0)).trimmed();
    for (const auto &names : m_pairNames) {
        TImportPairRun p;
        // SheetCol is 1-based, so 0 still means not found. Both searches stop at the first match,
        // so of two columns with the same name the one further left counts.
        for (int i = 0; i < s.Columns.size() && p.SheetCol == 0; ++i) {
            const TColData &col = s.Columns[i];
            if (!sameName(col.FName, names.first))
                continue;
            p.SheetCol = i + 1;
            p.FName = col.FName;
            p.FieldType = col.FieldType;
            p.DateStyle = col.DateStyle;
            p.IsId = col.IsCheckOnce;
            p.StandardDuty = isStandardDutyColumn(col);
            p.Duty = isDutyColumn(col);
            p.Caption = col.Caption;
        }
        for (int i = 0; i < source.rowCount() && p.SourceFName.isEmpty(); ++i)
            if (sameName(textOf(source.value(i, 0)), names.second)) {
                p.SourceFName = textOf(source.value(i, 0)).trimmed();
                p.SourceFieldType = source.value(i, 1).toInt();
                p.SourceDateStyle = EffectiveDateStyle(source.value(i, 2));
            }
        // A pair whose column went from either report since it was set up takes no part.
        if (p.SheetCol == 0 || p.SourceFName.isEmpty())
            continue;
        checkedName(p.FName);
        checkedName(p.SourceFName);
        m_pairs << p;
    }
    if (!m_sourceSeq.isEmpty())
        checkedName(m_sourceSeq);
    return !m_pairs.isEmpty();
}

// Adds the unit's past duties that the Duty table does not know yet. It runs inside the import's
// transaction, so a failed import takes them back, and it reads all source rows of the unit,
// including those rejected later.
void TPastYearImport::AddImportedDuties()
{
    varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
    for (const TImportPairRun &p : m_pairs) {
        if (!p.Duty)
            continue;
        // Names without a database prefix mean the entry database, so Duty is its table and only
        // the values come from the source. The IS NOT NULL test is needed: NOT IN against a list
        // holding a NULL is never true, and no duty would be added.
        const varnolt::db::ResultSet values = c.queryOrThrow(
            QStringLiteral("SELECT DISTINCT TRIM(%1) FROM %2 WHERE UnitCode = ? AND TRIM(COALESCE(%1, '')) <> '' "
                           "AND TRIM(%1) NOT IN (SELECT TRIM(D_Name) FROM Duty WHERE D_Name IS NOT NULL)")
                .arg(quoteIdent(p.SourceFName), TAttachedSource::qualified(m_sourceTable)),
            {m_form.FUnitCode});
        for (int i = 0; i < values.rowCount(); ++i)
            c.execOrThrow(QStringLiteral("INSERT INTO Duty (D_Name) VALUES (?)"), {values.value(i, 0)});
        // Only the first pair with a duty column is used.
        return;
    }
}

// Finds identity numbers that would occur more than once after the import, writes them to the
// check report and returns them. The unit's old rows in this report must be deleted before the
// call, or each person imported again would clash with their own old row. Without a pair for the
// identity column there is nothing to compare and the list is empty.
QStringList TPastYearImport::CheckImportDuplicates(TCheckReportFile &file)
{
    const TEntrySheet &s = m_form.FCur;
    varnolt::db::Connection &c = AppSvr->Conn(EntryConnIndex);
    QString sourceId, sourceName;
    const int nameCol = nameColumn(s);
    for (const TImportPairRun &p : m_pairs) {
        if (p.IsId)
            sourceId = p.SourceFName;
        if (nameCol > 0 && p.SheetCol == nameCol)
            sourceName = p.SourceFName;
    }
    if (sourceId.isEmpty())
        return {};
    const varnolt::db::ResultSet reports = c.queryOrThrow(
        QStringLiteral("SELECT Id, TableName FROM ReportM WHERE YearId = ? AND RepType = 1 AND IsApply <> 0 ORDER BY Id"), {CurYearId});
    QStringList parts;
    for (int i = 0; i < reports.rowCount(); ++i) {
        // A report whose table is not there, or that has no usable identity column, is left out of
        // the comparison rather than failing the import.
        const QString table = textOf(reports.value(i, 1)).trimmed();
        if (!isValidName(table) || !c.tableExists(table))
            continue;
        const varnolt::db::ResultSet cols = c.queryOrThrow(
            QStringLiteral("SELECT FName, FieldType, IsQuate, IsCheckOnce FROM ReportCol WHERE ReportId = ? ORDER BY ColNum"),
            {reports.value(i, 0)});
        QString id, name;
        for (int k = 0; k < cols.rowCount(); ++k) {
            const QString f = textOf(cols.value(k, 0)).trimmed();
            const bool once = cols.value(k, 3).toInt() != 0;
            if (once && id.isEmpty())
                id = f;
            else if (cols.value(k, 1).toInt() == 2 && !once && cols.value(k, 2).toInt() == 0 && name.isEmpty())
                name = f;
        }
        if (id.isEmpty() || !isValidName(id) || (!name.isEmpty() && !isValidName(name)) || !c.columnExists(table, id))
            continue;
        // Each part yields the same three columns, as UNION ALL requires; a report without a name
        // column supplies an empty text. These parts cover all units of the entry database, while
        // the source part added below is limited to this unit.
        parts << QStringLiteral("SELECT UnitCode, %1 AS PerSonName, TRIM(%2) AS ff FROM %3")
                     .arg(name.isEmpty() ? QStringLiteral("''") : quoteIdent(name), quoteIdent(id), quoteIdent(table));
    }
    QVariantList params;
    parts << QStringLiteral("SELECT UnitCode, %1 AS PerSonName, TRIM(%2) AS ff FROM %3 WHERE UnitCode = ?")
                 .arg(sourceName.isEmpty() ? QStringLiteral("''") : quoteIdent(sourceName), quoteIdent(sourceId),
                      TAttachedSource::qualified(m_sourceTable));
    // Empty numbers and those beginning with "X" or "x" are not compared, so several rows may
    // share one.
    const QString all = QStringLiteral("SELECT * FROM (") + parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(
                            ") WHERE COALESCE(ff, '') <> '' AND UPPER(SUBSTR(ff, 1, 1)) <> 'X'");
    // The union is put into the statement twice, once for the rows and once for the grouping, so
    // its unit code is bound twice, with CurYear between them in the order of the question marks.
    // A number found once in another unit's report and once in the source counts 2 and is listed.
    const varnolt::db::ResultSet rows = c.queryOrThrow(
        QStringLiteral("SELECT u.UnitCode, n.Name, u.PerSonName, u.ff FROM (%1) u LEFT JOIN Unit n ON n.UnitCode = u.UnitCode "
                       "AND n.CurYear = ? WHERE u.ff IN (SELECT ff FROM (%1) GROUP BY ff HAVING COUNT(*) > 1) ORDER BY u.ff, u.UnitCode")
            .arg(all),
        {m_form.FUnitCode, CurYear, m_form.FUnitCode});
    // Clashes purely between other units are none of this import's business: only numbers with at
    // least one row of this unit are kept. The report then shows all rows of such a number, so the
    // user sees who else has it.
    QSet<QString> mine;
    for (int i = 0; i < rows.rowCount(); ++i)
        if (textOf(rows.value(i, 0)) == m_form.FUnitCode)
            mine.insert(textOf(rows.value(i, 3)));
    if (mine.isEmpty())
        return {};
    file.WriteCheckLine(QStringLiteral("  ★以下身份证号码重复，请在报表中修改数据后保存，否则不保存错误数据:"), 0);
    for (int i = 0; i < rows.rowCount(); ++i)
        if (mine.contains(textOf(rows.value(i, 3))))
            file.WriteCheckLine(textOf(rows.value(i, 0)) + QLatin1Char(' ') + textOf(rows.value(i, 1)) + QLatin1Char(',')
                                    + textOf(rows.value(i, 2)) + QLatin1Char(',') + textOf(rows.value(i, 3)),
                                0);
    return QStringList(mine.begin(), mine.end());
}

// Converts one source value to what the target column stores. False puts the whole row among the
// rejected ones; value is set even then, because ShowRejectedRows shows it for correction. The
// identity and standard duty checks come before the switch and so take precedence over the
// column's type.
bool TPastYearImport::ConvertImportValue(const TImportPairRun &p, const QVariant &source, QVariant &value, QString &error) const
{
    error.clear();
    const QString text = textOf(source);
    if (p.IsId) {
        const QString number = CleanBlanks(text);
        value = number;
        if (number.isEmpty() || CheckIdCard(number) != 0)
            error = QStringLiteral("[身份证号]不合法(可能有非法字符、生日错误或长度不合法等错误)");
        return error.isEmpty();
    }
    if (p.StandardDuty) {
        value = text.trimmed();
        // Line breaks around both the list and the value make only whole entries match: with the
        // entries "AB" and "C", the value "A" is not found although "AB" contains it.
        const bool listed = !value.toString().isEmpty()
                            && (Crlf + m_standardDutyLists).contains(Crlf + value.toString() + Crlf);
        const bool atBJ = m_form.FUnitIsAtBJ.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        // An empty value is an error only for a unit whose FUnitIsAtBJ is "True"; a value that is
        // not in the lists is an error for every unit.
        if (!listed && (!value.toString().isEmpty() || atBJ))
            error = QStringLiteral("[") + p.Caption + QStringLiteral("]不合法");
        return error.isEmpty();
    }
    switch (p.FieldType) {
    case 7: {
        const QString t = text.trimmed();
        value = t;
        if (!IsValidDateText(p.SourceDateStyle, t)) {
            error = QStringLiteral("[") + p.Caption + QStringLiteral("]不合法");
            return false;
        }
        // The text is checked in the source's style and goes through a date only when the styles
        // differ; otherwise it is stored as it stands.
        if (p.SourceDateStyle != p.DateStyle)
            value = DateToCellText(p.DateStyle, CellTextToDate(p.SourceDateStyle, t));
        return true;
    }
    case 1:
    // Fractions are rounded to whole numbers for these two types: "12.5" becomes 13.
    case 5:
        // An empty number of the past year is stored as 0, as a typed empty cell is.
        value = text.trimmed().isEmpty() ? 0 : qRound64(text.trimmed().toDouble());
        return true;
    case 3:
    case 4:
        value = text.trimmed().isEmpty() ? 0.0 : text.trimmed().toDouble();
        return true;
    case 6:
        value = truthText(source);
        return true;
    default:
        value = text;
        return true;
    }
}

// Needs the members set by a successful PrepareImportSource. The order inside the transaction
// matters: old rows go first, then pairs, duties and duplicates are worked out, then rows are
// inserted, quoting reports recalculated and the sheet reloaded. The commit comes last, so an
// error while showing the result also undoes the import.
void TPastYearImport::RunPastYearImport()
{
    TEntrySheet &s = m_form.FCur;
    const int conn = EntryConnIndex;
    varnolt::db::Connection &c = AppSvr->Conn(conn);
    m_rejected.clear();
    const QString unitCode = m_form.FUnitCode;
    const int unitId = m_form.FUnitId.toInt();
    // Attached before the transaction begins and declared outside the try block, so that it is
    // detached only after commit or rollback.
    TAttachedSource source(c, m_sourceFile);
    if (!source.ok()) {
        ShowInfo(QStringLiteral("源数据库不存在或连接失败!"));
        return;
    }
    if (!isValidName(s.TableName))
        return;
    const QString table = quoteIdent(s.TableName);
    QVariant had;
    AppSvr->QueryFirstValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UnitId = ?").arg(table), had, conn, {unitId});
    // The question comes before the transaction, so none is held open while the user decides; on
    // "no" the stored rows stay untouched.
    if (had.toInt() > 0 && !AskYesNo(QStringLiteral("该单位本报表中已有数据,是否删除数据后继续导入?"), QStringLiteral("提示")))
        return;
    ShowProgressScope progress(QStringLiteral("正在导入数据......"));
    if (!AppSvr->BeginTransaction(conn)) {
        CloseProgressWindow();
        ShowError(QStringLiteral("导入失败！"));
        return;
    }
    TCheckReportFile file;
    TCell5 &cell = *m_form.CllReport;
    try {
        if (had.toInt() > 0)
            c.execOrThrow(QStringLiteral("DELETE FROM %1 WHERE UnitId = ?").arg(table), {unitId});
        // The lists of all standard duty columns are joined into one, each led by a line break. It
        // must be complete before the first ConvertImportValue, which accepts a value found in any
        // of them.
        m_standardDutyLists.clear();
        QString seqField, seqCaption;
        for (const TColData &col : s.Columns) {
            if (col.FieldType == 5 && seqField.isEmpty()) {
                seqField = col.FName;
                seqCaption = col.Caption;
            }
            if (isStandardDutyColumn(col))
                m_standardDutyLists += Crlf + col.StandardDutyList;
        }
        if (!seqField.isEmpty())
            checkedName(seqField);
        if (!ReadImportPairs())
            throw DbError(QStringLiteral("no usable pairs"));
        AddImportedDuties();
        // The report is opened before the duplicate check because that check already writes into
        // it.
        if (!file.Start(PastYearImportCheckFileName(m_form.FUnitName, unitCode)))
            throw DbError(QStringLiteral("cannot write the check report"));
        const QStringList taken = CheckImportDuplicates(file);

        // The order of the columns is a contract with the parameters built for each row below:
        // four fixed fields, then one per pair, then the sequence number if there is one.
        QStringList columns{QStringLiteral("UnitId"), QStringLiteral("UnitCode"), QStringLiteral("OutFlag"), QStringLiteral("RecieveFlag")};
        QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
        for (const TImportPairRun &p : m_pairs) {
            columns << quoteIdent(p.FName);
            marks << QStringLiteral("?");
        }
        if (!seqField.isEmpty()) {
            columns << quoteIdent(seqField);
            marks << QStringLiteral("?");
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        const varnolt::db::ResultSet rows = c.queryOrThrow(
            QStringLiteral("SELECT * FROM %1 WHERE UnitCode = ? ORDER BY %2")
                .arg(TAttachedSource::qualified(m_sourceTable),
                     m_sourceSeq.isEmpty() ? QStringLiteral("rowid") : quoteIdent(m_sourceSeq) + QStringLiteral(", rowid")),
            {unitCode});
        // Counts only the rows that are stored, so the sequence has no gaps: if the second of
        // three rows is rejected, the other two get 1 and 2.
        int n = 1;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList values;
            QStringList errors;
            QString number;
            for (const TImportPairRun &p : m_pairs) {
                QVariant v;
                QString error;
                if (!ConvertImportValue(p, rows.value(r, p.SourceFName), v, error))
                    errors << error;
                if (p.IsId)
                    number = v.toString();
                // Added for failed conversions too, so that a rejected row has exactly one value
                // per pair, in the order of m_pairs.
                values << v;
            }
            if (!errors.isEmpty()) {
                // The flag -1 marks a row with faulty values, -2 one whose number is a duplicate.
                // Faulty values are tested first, so a row with both gets -1. Each number in taken
                // rejects all source rows that carry it, not just the second.
                m_rejected << TRejectedRow{values, errors.join(QStringLiteral("、")), -1};
                continue;
            }
            if (!number.isEmpty() && taken.contains(number)) {
                m_rejected << TRejectedRow{values, QString(), -2};
                continue;
            }
            QVariantList params{unitId, unitCode, 0, 0};
            params << values;
            if (!seqField.isEmpty())
                params << n++;
            c.execOrThrow(insert, params);
        }
        QString error;
        TAdoQuery q(conn);
        if (!RecalcQuotingReports(unitId, s.ReportId, s.MoneyUnit, conn, q, s.TableName, &error))
            throw DbError(error);
        m_form.RefreshCrossReportCells();
        // Runs on the connection with the open transaction and so sees the new rows. The rejected
        // rows are in no table, which is why they are written into the sheet only after this
        // reload.
        if (!m_form.LoadReport())
            throw DbError(QStringLiteral("the report could not be shown again"));
        cell.setCalcManaually(true);
        ShowRejectedRows(file);
        cell.setCalcManaually(false);
        if (!AppSvr->EndTransaction(true, conn))
            throw DbError(QStringLiteral("commit failed"));
    } catch (const std::exception &) {
        // Also reached when the commit itself fails, after the rejected rows were shown. The edit
        // modes are therefore reset before LoadReport brings back the stored state.
        AppSvr->EndTransaction(false, conn);
        file.Remove();
        m_rejected.clear();
        m_form.FEditMode = 0;
        s.EditMode = 0;
        m_form.LoadReport();
        m_form.SetToolState();
        CloseProgressWindow();
        ShowError(QStringLiteral("导入失败！"));
        return;
    }
    // Without rejected rows there is nothing to correct and the report is deleted, even if lines
    // were written to it.
    if (m_rejected.isEmpty()) {
        file.Remove();
    } else {
        file.Close();
        file.OpenForUser();
    }
    CloseProgressWindow();
    ShowInfo(QStringLiteral("导入结束！"));
}

// Appends the rejected rows to the sheet and opens an edit session on them. With none, only the
// tool state is refreshed and no session is opened. It must follow LoadReport and uses the m_pairs
// of the same run.
void TPastYearImport::ShowRejectedRows(TCheckReportFile &file)
{
    if (m_rejected.isEmpty()) {
        m_form.SetToolState();
        return;
    }
    TEntrySheet &s = m_form.FCur;
    TCell5 &cell = *m_form.CllReport;
    AppendRows(cell, s, m_rejected.size());
    QString seqCaption;
    for (const TColData &col : s.Columns)
        if (col.FieldType == 5 && seqCaption.isEmpty())
            seqCaption = col.Caption;
    bool headed = false;
    for (int i = 0; i < m_rejected.size(); ++i) {
        const int row = s.EditFirstRow + i;
        const TRejectedRow &rejected = m_rejected[i];
        for (int k = 0; k < m_pairs.size(); ++k)
            WriteImportedCell(cell, s, m_pairs[k].SheetCol, row, rejected.Values.value(k));
        // Duplicates get no line here because CheckImportDuplicates has already listed them.
        if (rejected.OutFlag != -1)
            continue;
        if (!headed) {
            file.WriteCheckLine(QString(), 1);
            headed = true;
        }
        // With a sequence column the message counts from the first data row: sheet row 12 with
        // StartRow 5 is called 8. Without one it gives the sheet row itself.
        file.WriteCheckLine(seqCaption.isEmpty()
                                ? QStringLiteral("第") + QString::number(row) + QStringLiteral("行 ") + rejected.Errors
                                : seqCaption + QStringLiteral("第") + QString::number(row - s.StartRow + 1) + QStringLiteral("行 ")
                                      + rejected.Errors,
                            0);
    }
    // Comes last, once the cells of all rejected rows are filled.
    OpenImportedRowsSession(m_form);
}
