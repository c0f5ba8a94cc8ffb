/*
 * Turns template definition rows into data table DDL, and ties cached layout files to the
 * definition they were made from. BuildDataTableDef reads the rows, checks each name and type, and
 * fills a definition that DataTableStatements renders as SQL; InsertNewTemplateRows supplies the
 * system columns both depend on. For the cache, TemplateVersion condenses the definition into a
 * string, PlaceReportCache appends its hash to a finished file and renames it into place, and
 * ReportCacheIsCurrent later compares that hash. An empty string is the failure signal throughout:
 * an unknown caption, a rejected type or an unobtainable version.
 */
#include "UntTemplateTables.h"

#include "core/UntPublic.h"
#include "platform/db/Database.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

using varnolt::db::Connection;
using varnolt::db::quoteIdent;
using varnolt::db::ResultSet;

const std::array<TUnitFieldCaption, 12> UnitFieldCaptions = {{
    {u"部委编码", "Dept_Code"},
    {u"部委名称", "dept_name"},
    {u"单位类型编码", "UnitTypeCode"},
    {u"单位类型名称", "UnitTypeName"},
    {u"单位编码", "UnitCode"},
    {u"单位名称", "Name"},
    {u"单位地址", "Address"},
    {u"联系人", "LinkPerson"},
    {u"单位负责人", "Principal"},
    {u"单位经办负责人", "HndlePrincipal"},
    {u"单位人事负责人", "PersonnelPrincipal"},
    {u"是否在京", "IsAtBJ"},
}};

// Field names match in any case because SQLite column names do; the reverse lookup below needs the
// caption exactly. An unknown field gives a null string.
QString UnitFieldCaptionOf(const QString &field)
{
    for (const auto &f : UnitFieldCaptions)
        if (field.compare(QLatin1String(f.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(f.caption);
    return QString();
}

QString UnitFieldOfCaption(const QString &caption)
{
    for (const auto &f : UnitFieldCaptions)
        if (caption == QString::fromUtf16(f.caption))
            return QLatin1String(f.field);
    return QString();
}

QStringList AttachmentCaptions()
{
    using namespace AttachCaption;
    return {OneInBJ, OneOutBJ, TwoInBJ, TwoOutBJ, ThreeInBJ, ThreeOutBJ};
}

// ---------------------------------------------------------------- cache files

QString ReportCacheFolder(int year)
{
    // The year is appended directly, so GetAppPath() has to end with a path separator.
    return GetAppPath() + QString::number(year) + QStringLiteral("/Cell/");
}

// Year 2024, kind 1 and report 37 give "2024/Cell/2024_1_37.rep" under the application path.
QString ReportCacheFile(int year, int kind, int reportId)
{
    return ReportCacheFolder(year) + QStringLiteral("%1_%2_%3.rep").arg(year).arg(kind).arg(reportId);
}

bool DeleteReportCache(int year, int kind, int reportId)
{
    const QString file = ReportCacheFile(year, kind, reportId);
    // A file that was never cached counts as deleted; false means only that an existing file could
    // not be removed.
    return !QFile::exists(file) || QFile::remove(file);
}

namespace {

// The stamp at the end of a placed layout: a tag and the SHA-1 of the version in hex. The
// control reads a layout file up to its end marker and no further, so the stamp changes nothing
// of what it loads.
const QByteArray kStampTag = QByteArrayLiteral("VRSN");
// Four tag bytes plus the 40 hex digits of a 20-byte SHA-1. The fixed length lets a reader find
// the stamp by seeking back from the end of the file.
constexpr qsizetype kStampSize = 4 + 40;

QByteArray stampOf(const QString &version)
{
    return kStampTag + QCryptographicHash::hash(version.toUtf8(), QCryptographicHash::Sha1).toHex();
}

}  // namespace

// Two equal strings are taken to mean an unchanged definition. An empty result means the query
// failed or the template does not exist, and both cache functions below refuse it.
QString TemplateVersion(Connection &c, int reportId)
{
    // Per row table: count, smallest, largest and sum of the ids; the sizes by their values.
    const auto ids = [](const char *table, const char *id, const char *key) {
        // Rows with ids 5, 6 and 9 give "3:5:9:20". With no rows the aggregates are null, which
        // would turn the whole concatenation null; ifnull keeps it as "0:::".
        return QStringLiteral("(select count(*) || ':' || ifnull(min(%2),'') || ':' || ifnull(max(%2),'') || ':' || "
                              "ifnull(sum(%2),'') from %1 where %3=?1)")
            .arg(QLatin1String(table), QLatin1String(id), QLatin1String(key));
    };
    // Sizes are weighted by Seq so that swapping two of them shows: 18 then 20 adds 18*2 + 20*3 =
    // 96, the reverse 20*2 + 18*3 = 94. ReportQuate, ColCanculate and FormCanculate enter by row
    // count alone, so an in-place edit there does not alter the version by itself.
    const QString sql =
        QStringLiteral("select Id, RepType, RowNum, ColNum, StartRow, TailRow, ShowStr, %1, %2, %3, %4, "
                       "(select count(*) || ':' || total(RowOrCol * 1000003.0 * Seq + HeiOrWid * (Seq + 1)) "
                       "from ReportRowCol where ReportId=?1), "
                       "(select count(*) from ReportQuate where ReportId=?1), "
                       "(select count(*) from ColCanculate where ReportId=?1), "
                       "(select count(*) from FormCanculate where CurReportId=?1) from ReportM where Id=?1")
            .arg(ids("ReportHeadTail", "Id", "ReportId"), ids("ReportCol", "Id", "ReportId"),
                 ids("ReportFiexedRow", "RowId", "ReportId"), ids("ReportForm", "Id", "ReportId"));
    ResultSet r;
    if (!c.query(sql, r, {reportId}) || r.isEmpty())
        return QString();
    QStringList parts;
    for (int i = 0; i < r.columnCount(); ++i)
        parts << varnolt::db::textOf(r.value(0, i));
    // The control character keeps neighbouring values apart; without it 1 and 12 would read the
    // same as 11 and 2.
    return parts.join(QChar(0x1F));
}

QString PendingCacheFile(const QString &file)
{
    // Staying in the target's folder keeps both names on one file system, which rename needs to
    // replace the target in one step.
    return file + QStringLiteral(".new");
}

// Takes over the finished file `written`: it ends up either renamed to `file` or removed. On
// failure the previous cache file stays as it was.
bool PlaceReportCache(const QString &written, const QString &file, const QString &version)
{
    bool ok = !version.isEmpty();
    if (ok) {
        QFile f(written);
        // The flush brings a full disk to light before the rename, while the old file is still
        // there. The inner scope closes the file before it is renamed.
        ok = f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(stampOf(version)) == kStampSize && f.flush();
    }
    // rename(2) replaces the target in one step: a reader sees the old file or the new one.
    if (ok)
        ok = std::rename(QFile::encodeName(written).constData(), QFile::encodeName(file).constData()) == 0;
    if (!ok)
        QFile::remove(written);
    return ok;
}

bool ReportCacheIsCurrent(const QString &file, const QString &version)
{
    if (version.isEmpty())
        return false;
    QFile f(file);
    // The size test comes first because a file shorter than the stamp would give a negative seek
    // position.
    if (!f.open(QIODevice::ReadOnly) || f.size() < kStampSize || !f.seek(f.size() - kStampSize))
        return false;
    return f.read(kStampSize) == stampOf(version);
}

// ---------------------------------------------------------------- names

bool IsValidTableName(const QString &name)
{
    // One to 30 letters, then exactly four digits: "Salary2024" passes, "Salary24" and
    // "2024Salary" do not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]{1,30}[0-9]{4}$"));
    return re.match(name).hasMatch() && varnolt::db::isValidName(name);
}

bool IsValidFieldName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z]{1,20}$"));
    return re.match(name).hasMatch();
}

QStringList SystemColumnNames()
{
    // These are the same six names InsertNewTemplateRows writes; the two lists have to change
    // together, or BuildDataTableDef rejects the new template.
    return {QStringLiteral("UnitId"), QStringLiteral("UnitCode"), QStringLiteral("OutFlag"),
            QStringLiteral("RecieveFlag"), QStringLiteral("Id"), QStringLiteral("RowNum")};
}

bool IsSystemColumnName(const QString &name)
{
    return SystemColumnNames().contains(name, Qt::CaseInsensitive);
}

bool IsValidSizeNum(int size)
{
    return size >= 1 && size <= 255;
}

// ---------------------------------------------------------------- column types

QString SystemColumnType(int fieldType)
{
    switch (fieldType) {
    case 1:
        return QStringLiteral("integer");
    case 2:
        return QStringLiteral("varchar COLLATE NOCASE");
    case 5:
        // Jet's counter: the row's key, never handed out twice.
        return QStringLiteral("integer PRIMARY KEY AUTOINCREMENT");
    default:
        return QString();
    }
}

// `sizeNum` counts only for type 2 and `dateStyle` only for type 7. An empty result makes
// BuildDataTableDef reject the column. Type 5 is a plain integer here, since the table's one
// primary key is the system column's.
QString DataColumnType(int fieldType, int sizeNum, int dateStyle)
{
    switch (fieldType) {
    case 1:
        return QStringLiteral("integer default 0");
    case 2:
        return IsValidSizeNum(sizeNum) ? QStringLiteral("varchar(%1) COLLATE NOCASE").arg(sizeNum) : QString();
    case 3:
        // Jet's name of the single-precision type; SQLite stores it as floating point, where the
        // word "single" would give numeric affinity and turn 3.0 into an integer.
        return QStringLiteral("real");
    case 4:
        return QStringLiteral("double");
    case 5:
        return QStringLiteral("integer");
    case 6:
        return QStringLiteral("bit");
    case 7:
        // Dates are stored as text, with a width that depends on the style; a style not listed is
        // refused.
        switch (dateStyle) {
        case 12:
            return QStringLiteral("varchar(14)");
        case 13:
        case 22:
        case 27:
            return QStringLiteral("varchar(10)");
        case 24:
        case 28:
            return QStringLiteral("varchar(7)");
        default:
            return QString();
        }
    default:
        return QString();
    }
}

namespace {

int intOf(const ResultSet &r, int row, const char *name)
{
    return r.value(row, QLatin1String(name)).toInt();
}

// A flag may arrive as text or as a number. "True" in any case and "-1" are true; "False", "0" and
// empty text become 0 and are false.
bool boolOf(const ResultSet &r, int row, const char *name)
{
    const QVariant v = r.value(row, QLatin1String(name));
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v.toString().toInt() != 0;
    return v.toBool();
}

}  // namespace

// `def` is reset first and filled step by step, so after a false return it may be partly filled
// and only `reason` is of use.
bool BuildDataTableDef(Connection &conn, int reportId, TDataTableDef &def, QString &reason)
{
    def = TDataTableDef();
    def.reportId = reportId;
    ResultSet m, hidden, cols;
    // The sort orders fix the column order of the created table: system columns as they were
    // inserted, then data columns by id.
    if (!conn.query(QStringLiteral("select TableName from ReportM where Id=?"), m, {reportId})
        || !conn.query(QStringLiteral("select FName, FieldType from ReportHiddenField where ReportId=? order by rowid"),
                       hidden, {reportId})
        || !conn.query(QStringLiteral("select FName, FieldType, SizeNum, DateStyle, IsCheckOnce, IsQuate "
                                      "from ReportCol where ReportId=? order by Id"),
                       cols, {reportId})) {
        reason = conn.lastError();
        return false;
    }
    if (m.isEmpty()) {
        reason = QStringLiteral("表样不存在！");
        return false;
    }
    def.tableName = m.value(0, 0).toString();
    if (!IsValidTableName(def.tableName)) {
        reason = QStringLiteral("数据表名不合法：%1").arg(def.tableName);
        return false;
    }
    // Keeps columnNames and columnDefs in step, and compares without case because SQLite would
    // refuse "Name" beside "name" in one table.
    auto addColumn = [&](const QString &name, const QString &type) {
        if (def.columnNames.contains(name, Qt::CaseInsensitive)) {
            reason = QStringLiteral("列标识重复：%1").arg(name);
            return false;
        }
        def.columnNames << name;
        def.columnDefs << quoteIdent(name) + QLatin1Char(' ') + type;
        return true;
    };
    for (int i = 0; i < hidden.rowCount(); ++i) {
        const QString name = hidden.value(i, 0).toString();
        const QString type = SystemColumnType(intOf(hidden, i, "FieldType"));
        if (!IsSystemColumnName(name) || type.isEmpty()) {
            reason = QStringLiteral("系统列不合法：%1").arg(name);
            return false;
        }
        if (!addColumn(name, type))
            return false;
    }
    for (int i = 0; i < cols.rowCount(); ++i) {
        const QString name = cols.value(i, 0).toString();
        // System names are barred here so that a designer's column cannot take the place of a key
        // or unit column.
        if (!IsValidFieldName(name) || IsSystemColumnName(name)) {
            reason = QStringLiteral("列标识不合法：%1").arg(name);
            return false;
        }
        const int fieldType = intOf(cols, i, "FieldType");
        const QString type = DataColumnType(fieldType, intOf(cols, i, "SizeNum"), intOf(cols, i, "DateStyle"));
        if (type.isEmpty()) {
            reason = fieldType == 2 ? QStringLiteral("列%1的字符长度不合法！").arg(name)
                                    : QStringLiteral("列%1的数据类型不合法！").arg(name);
            return false;
        }
        if (!addColumn(name, type))
            return false;
        // Only text columns with one of the two flags get an index of their own.
        if (fieldType == 2 && (boolOf(cols, i, "IsCheckOnce") || boolOf(cols, i, "IsQuate")))
            def.indexedFields << name;
    }
    return true;
}

// The statements must run in list order, the table before its indexes. Id, UnitId and UnitCode
// have to be among the definition's columns, or their index statements fail.
QStringList DataTableStatements(const TDataTableDef &def)
{
    const QString t = quoteIdent(def.tableName);
    // Index names share one namespace across a SQLite database, so each carries its table's name,
    // as in "Salary2024_IdIndex".
    auto index = [&](const QString &suffix) { return quoteIdent(def.tableName + QLatin1Char('_') + suffix); };
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(t, def.columnDefs.join(QLatin1Char(',')));
    out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (\"Id\")").arg(index(QStringLiteral("IdIndex")), t);
    out << QStringLiteral("CREATE INDEX %1 ON %2 (\"UnitId\")").arg(index(QStringLiteral("unitidIndex")), t);
    out << QStringLiteral("CREATE INDEX %1 ON %2 (\"UnitCode\")").arg(index(QStringLiteral("unitcodeIndex")), t);
    for (int n = 0; n < def.indexedFields.size(); ++n)
        out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                   .arg(index(QStringLiteral("Index%1").arg(n + 1)), t, quoteIdent(def.indexedFields.at(n)));
    return out;
}

// Opens no transaction itself: when an insert throws, the rows already written are left for the
// caller to roll back.
void InsertNewTemplateRows(Connection &conn, int reportId)
{
    // Array order becomes the column order of the data table, and the types must be ones
    // SystemColumnType knows: 1, 2 or 5.
    static const struct {
        const char *name;
        int type;
        const char16_t *remark;
    } hidden[] = {
        {"UnitId", 1, u"对应单位id"}, {"UnitCode", 2, u"对应单位编码"}, {"OutFlag", 1, u"上报标识"},
        {"RecieveFlag", 1, u"接收标识"}, {"Id", 5, u"主键ID"},           {"RowNum", 1, u"行号"},
    };
    for (const auto &h : hidden)
        conn.execOrThrow(QStringLiteral("insert into ReportHiddenField (ReportId, FName, FieldType, Remark) values (?,?,?,?)"),
                         {reportId, QLatin1String(h.name), h.type, QString::fromUtf16(h.remark)});
    // Seq counts from 1. With the loop below this makes 26 size rows, the count a new template
    // contributes to TemplateVersion.
    for (int seq = 1; seq <= 10; ++seq)
        conn.execOrThrow(QStringLiteral("insert into ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) values (?,1,?,18)"),
                         {reportId, seq});
    for (int seq = 1; seq <= 16; ++seq)
        conn.execOrThrow(QStringLiteral("insert into ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) values (?,2,?,72)"),
                         {reportId, seq});
}
