/*
 * Moves an analysis between the wizard's texts and three tables: TotalAnalyse holds the header,
 * TotalAnalyse_rel the value rows and TotalAnalyse_Con their conditions. The names behind a report
 * cell live in the database of its year, which OpenAnalyseYearDatabase opens on the shared
 * connection ADOConn_tmp, closing what was open there. SaveAnalyse has resolveRows look these
 * names up first, then writes header, values and conditions in one transaction. The load functions
 * go the other way and rebuild shown texts from stored numbers and codes. LoadUnitTypeNames must
 * have run before unit types are saved or read back.
 */
#include "query/UntAnalyseStore.h"

#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/db/Database.h"

#include <QComboBox>
#include <QFileInfo>

using varnolt::db::DbError;
using varnolt::db::textOf;

// The position of an entry is the dimension index used throughout and must match the Dim
// constants. The caption is what the axis boxes show, and the field is what goes into GatherCol
// and ReferCol.
const std::array<TAnalyseDim, 5> AnalyseDims{{
    {u"年度", "CurYear"},
    {u"预算/决算", "BudgetType"},
    {u"单位性质", "UnitTypeCode"},
    {u"是否在京", "IsAtBJ"},
    {u"预算单位", "UnitCode"},
}};

// The order carries meaning: the first name belongs to data type 1 and the second to 2. In
// LocationNames the first is stored as True and the second as False.
const QStringList BudgetKindNames{QStringLiteral("预算"), QStringLiteral("决算")};
const QStringList LocationNames{QStringLiteral("京内"), QStringLiteral("京外")};
// Filled at run time. In conditions the first entry is stored as 01 and any other text as 02.
QStringList UnitTypeNames;

namespace {

// Shown texts begin with a number followed by a space and a title; this returns the number, so "3
// abc" gives "3". Empty text gives an empty string, which converts to 0.
QString firstItem(const QString &text)
{
    return text.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

// Condition columns with these captions describe the unit itself. They have fixed field names and
// no report row, so saving and loading treat them apart from report columns.
const QString CondUnitCodeCaption = QStringLiteral("单位编码");
const QString CondUnitTypeCaption = QStringLiteral("单位性质");
const QString CondAtBJCaption = QStringLiteral("是否在京");

// The field of a unit-attribute condition column, or empty for a report column.
QString unitAttributeField(const QString &column)
{
    const QString c = column.trimmed();
    if (c == CondUnitCodeCaption)
        return QStringLiteral("UnitCode");
    if (c == CondUnitTypeCaption)
        return QStringLiteral("UnitTypeCode");
    if (c == CondAtBJCaption)
        return QStringLiteral("IsAtBJ");
    return QString();
}

// A relation or lookup that must hold inside a unit of work.
[[noreturn]] void fail(const QString &what) { throw DbError(what); }

} // namespace

// An index of -1, meaning no dimension was recognised, gives an empty caption, and likewise an
// empty field in AnalyseDimField.
QString AnalyseDimCaption(int index)
{
    return index >= 0 && index < int(AnalyseDims.size()) ? QString::fromUtf16(AnalyseDims[size_t(index)].caption)
                                                          : QString();
}

QString AnalyseDimField(int index)
{
    return index >= 0 && index < int(AnalyseDims.size()) ? QString::fromLatin1(AnalyseDims[size_t(index)].field)
                                                          : QString();
}

int AnalyseDimOfField(const QString &field)
{
    for (int i = 0; i < int(AnalyseDims.size()); ++i)
        if (field.trimmed().compare(QLatin1String(AnalyseDims[size_t(i)].field), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool LoadUnitTypeNames()
{
    // Cleared before the query, so after a failure the list is empty and value() lookups give
    // empty names instead of outdated ones.
    UnitTypeNames.clear();
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select UT_Name from UnitType"), q))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i)
        UnitTypeNames << q.Value(i, 0).toString();
    return true;
}

// Splits an axis text at its first dash into dimension and unit level. The index is written only
// on a match, so callers must preset it to -1, while the level is reset on each call. The unit
// caption followed by a dash and LevelNames entry 1 gives index 4 and level 1.
void GetAxisIndex(const QString &text, int &index, int &level)
{
    const QString whole = text;
    const QString head = text.section(QLatin1Char('-'), 0, 0);
    for (int i = 0; i < int(AnalyseDims.size()); ++i) {
        const QString caption = AnalyseDimCaption(i);
        if (whole == caption || head == caption) {
            index = i;
            break;
        }
    }
    level = -1;
    // An unknown level name gives -1, the same as no level at all.
    if (index == DimUnit && text.contains(QLatin1Char('-')))
        level = int(LevelNames.indexOf(text.section(QLatin1Char('-'), 1)));
}

// Reverses GetAxisIndex: a negative level means the caption stands alone.
QString AxisTextOf(const QString &caption, int level)
{
    if (level < 0)
        return caption;
    return caption + QLatin1Char('-') + LevelNames.value(level);
}

// Yields the two limits stored with an axis. Only the year dimension uses the arguments, so 2010
// and 2012 become "2010" and "2012"; the two-valued dimensions give their pair of names, and a
// unit axis leaves both empty.
void GetAxisRange(int dimIndex, int startYear, int endYear, QString &first, QString &second)
{
    first.clear();
    second.clear();
    switch (dimIndex) {
    case DimYear:
        first = QString::number(startYear);
        second = QString::number(endYear);
        break;
    case DimKind:
        first = BudgetKindNames.at(0);
        second = BudgetKindNames.at(1);
        break;
    case DimUnitType:
        first = UnitTypeNames.value(0);
        second = UnitTypeNames.value(1);
        break;
    case DimLocation:
        first = LocationNames.at(0);
        second = LocationNames.at(1);
        break;
    default:
        break;
    }
}

// With isOperator the text is a stored SQL operator, compared without regard to case; otherwise it
// is the caption shown in the grid.
int GetRelationIndex(const QString &text, bool isOperator)
{
    for (int i = 0; i < int(CompareOps.size()); ++i) {
        const CaptionSql &op = CompareOps[size_t(i)];
        if (isOperator ? op.sql.compare(text.trimmed(), Qt::CaseInsensitive) == 0 : op.caption == text.trimmed())
            return i;
    }
    // Unmatched text falls back to entry 6. Callers index CompareOps with the result unchecked, so
    // the table needs at least seven entries.
    return 6;
}

// ---------------------------------------------------------------- the list

bool ReadAnalyseList(QList<TAnalyse> &items)
{
    items.clear();
    TAdoQuery q(0);
    // Limited to the current year, so an analysis of another year is not listed.
    if (!AppSvr->OpenQuery(QStringLiteral("select Id, GatherName from TotalAnalyse where CurYear=?"), q, {CurYear}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i)
        items.append({textOf(q.Value(i, 0)), q.Value(i, 1).toString()});
    return true;
}

bool FillAnalyseList(QComboBox *combo)
{
    // The old entries go even when the query fails. The Id travels as item data, where AnalyseIdAt
    // finds it. Refilling changes the current index, so callers that react to that signal block it
    // first.
    combo->clear();
    QList<TAnalyse> items;
    const bool ok = ReadAnalyseList(items);
    for (const TAnalyse &a : items)
        combo->addItem(a.GatherName, a.Id);
    return ok;
}

QString AnalyseIdAt(const QComboBox *combo, int index)
{
    if (index < 0 || index >= combo->count())
        return QString();
    return combo->itemData(index).toString();
}

// The match is exact and the first one wins, which matters when a temporary copy shares its name
// with a stored analysis.
int FindAnalyseItem(const QComboBox *combo, const QString &name)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == name)
            return i;
    return -1;
}

// ---------------------------------------------------------------- value rows

void RowAxisValues(int xIndex, int seriesIndex, const QString &yearText, const QString &kindText,
                   QString &gatherValue, QString &referValue)
{
    // A value row fixes a point on an axis only if that axis is year or kind. With year on X and
    // kind as series, a row for 2010 and 预算 gives "2010" and "预算". The other dimensions leave the
    // value empty.
    gatherValue.clear();
    referValue.clear();
    if (xIndex == DimYear)
        gatherValue = yearText;
    else if (xIndex == DimKind)
        gatherValue = kindText;
    // The series value is set only for these pairings. With units on X, or the same dimension on
    // both axes, it stays empty.
    if (seriesIndex == DimKind && (xIndex == DimYear || xIndex == DimUnitType || xIndex == DimLocation))
        referValue = kindText;
    else if (seriesIndex == DimYear && (xIndex == DimKind || xIndex == DimUnitType || xIndex == DimLocation))
        referValue = yearText;
}

bool OpenAnalyseYearDatabase(const QString &yearId, int dataType)
{
    // A failed open must not leave the connection on the file of the previous point.
    AppSvr->ADOConn_tmp.close();
    varnolt::db::ResultSet r;
    // Years is matched by Id, then its CurYear and the data type select the database file. No
    // match returns false with the connection already closed.
    if (!AppSvr->ADOConn.query(QStringLiteral("select o.DataPath from Years y, OperationDatabase o "
                                              "where y.id=? and o.CurYear=y.CurYear and o.DataType=?"),
                               r, {yearId.toLongLong(), dataType})
        || r.isEmpty())
        return false;
    QString path = r.value(0, 0).toString().trimmed();
    // Stored paths may contain backslashes; forward slashes work with Qt on every platform.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty path would otherwise lead to opening the application folder itself.
    if (path.isEmpty())
        return false;
    return AppSvr->ConnectDB(GetAppPath() + path, QStringLiteral("admin"), varnolt::secrets::databasePassword(), 3);
}

// Finds the table of a row's report and the field of one column: the value column for kind 2,
// otherwise the column of condition conditionRow. There is no return value; callers recognise
// failure by an empty table or field. The year database stays open on ADOConn_tmp, and the caller
// closes it.
void GetRowTableField(const TAnalyseValueRow &row, int kind, int conditionRow, QString &table, QString &field)
{
    table.clear();
    field.clear();
    if (!OpenAnalyseYearDatabase(row.Value.Key[0], row.Value.Key[1].toInt()))
        return;
    varnolt::db::Connection &c = AppSvr->ADOConn_tmp;
    varnolt::db::ResultSet r;
    if (!c.query(QStringLiteral("select TableName from ReportM where Id=?"), r, {row.Value.Key[2].toLongLong()})
        || r.isEmpty())
        return;
    table = r.value(0, 0).toString();
    const QString columnText = kind == 2 ? row.Value.Text[3] : row.Conditions.value(conditionRow).Column;
    const QString colNum = firstItem(columnText);
    // A value must come from a column not marked as fixed, and a null mark counts as not fixed.
    // Conditions may also use fixed columns.
    const QString sql = kind == 2 ? QStringLiteral("select FName from ReportCol where ReportId=? and ColNum=? "
                                                   "and (IsFiexedCol=0 or IsFiexedCol is null)")
                                  : QStringLiteral("select FName from ReportCol where ReportId=? and ColNum=?");
    if (c.query(sql, r, {row.Value.Key[2].toLongLong(), colNum.toLongLong()}) && !r.isEmpty())
        field = r.value(0, 0).toString();
}

namespace {

// What a value row and its conditions store, looked up before the transaction begins, so that the
// unit of work holds no lock on the system database while the year databases are read.
struct ResolvedRow {
    // Both names stay empty for a row without a database, and such a row is not stored.
    QString table;
    QString field;
    // Empty when the row has no conditions to store; otherwise it has one field for each
    // condition, in the same order.
    QStringList conditionFields;  // per condition row
};

QList<ResolvedRow> resolveRows(const TAnalyseDefinition &def)
{
    QList<ResolvedRow> out;
    for (const TAnalyseValueRow &row : def.Rows) {
        ResolvedRow r;
        if (row.Value.hasDatabase()) {
            GetRowTableField(row, 2, 0, r.table, r.field);
            // A row that names no table or field could never be drawn: the save fails rather than
            // storing it.
            if (r.table.isEmpty() || r.field.isEmpty())
                fail(QStringLiteral("value row without table or field"));
            // A blank relation in the first condition row means the page was not filled in. The
            // first row thus decides for the whole page: either all its conditions are stored or
            // none.
            if (!row.Conditions.isEmpty() && !row.Conditions.first().Relation.trimmed().isEmpty()) {
                for (int j = 0; j < row.Conditions.size(); ++j) {
                    // Unit attributes have a known field, so the year database is consulted only
                    // for report columns.
                    QString f = unitAttributeField(row.Conditions.at(j).Column);
                    if (f.isEmpty()) {
                        QString t;
                        // Kind 3 selects the condition column. The table name is not needed again,
                        // so it goes into a scratch variable.
                        GetRowTableField(row, 3, j, t, f);
                        if (f.isEmpty())
                            fail(QStringLiteral("condition column without field"));
                    }
                    r.conditionFields << f;
                }
            }
        }
        // Rows without a database get an empty entry too, because saveValueRows pairs both lists
        // by index.
        out.append(r);
    }
    // Reached only on success; when a lookup throws, the handler in SaveAnalyse closes the
    // connection.
    AppSvr->ADOConn_tmp.close();
    return out;
}

void saveValueRows(qint64 analyseId, int sortType, int xIndex, int seriesIndex, const TAnalyseDefinition &def,
                   const QList<ResolvedRow> &resolved)
{
    varnolt::db::Connection &c = AppSvr->ADOConn;
    for (int i = 0; i < def.Rows.size(); ++i) {
        const TAnalyseValueRow &row = def.Rows.at(i);
        QString gather, refer;
        RowAxisValues(xIndex, seriesIndex, row.Value.Text[0], row.Value.Text[1], gather, refer);
        // A skipped row still uses up its number, since SeqNum is i + 1. If rows 0 and 2 are
        // filled they are stored as 1 and 3, and loading puts them back at positions 0 and 2.
        if (!row.Value.hasDatabase())
            continue;
        const ResolvedRow &res = resolved.at(i);
        // The text shows a row number counted from 1, while the table holds the report's own
        // RowNum. With a smallest RowNum of 5, shown row 3 is stored as 3 + 5 - 1 = 7.
        const int rowNum = firstItem(row.Value.Text[4]).toInt() + row.ValueRowMinRow - 1;
        c.execOrThrow(QStringLiteral("insert into TotalAnalyse_rel (AnalyseId, SeqNum, GatherValue, ReferValue, YearId, "
                                     "ReportId, TableName, BudgetType, ColField, ColName, RowNum, SortType) "
                                     "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {analyseId, i + 1, gather, refer, row.Value.Key[0].toLongLong(), row.Value.Key[2].toLongLong(),
                       res.table, row.Value.Key[1].toInt(), res.field, row.Value.Text[3], rowNum, sortType});
        if (res.conditionFields.isEmpty())
            continue;
        // Must be read before the condition inserts below, which use the same connection and would
        // change the last Id.
        const qint64 relId = c.lastInsertId();
        for (int j = 0; j < row.Conditions.size(); ++j) {
            const TAnalyseCondition &cond = row.Conditions.at(j);
            const QString field = res.conditionFields.at(j);
            const bool unitAttribute = !unitAttributeField(cond.Column).isEmpty();
            // A unit attribute refers to no report row and stores 0; other conditions are
            // converted in the same way as the value row.
            const int condRowNum = unitAttribute ? 0 : firstItem(cond.Row).toInt() + row.ConditionMinRow - 1;
            QString value = cond.Value;
            // Names are turned into stored codes here, and LoadAnalyseConditions reverses this.
            // Any text other than the first name takes the second code.
            if (cond.Column.trimmed() == CondUnitTypeCaption)
                value = cond.Value == UnitTypeNames.value(0) ? QStringLiteral("01") : QStringLiteral("02");
            else if (cond.Column.trimmed() == CondAtBJCaption)
                value = cond.Value == LocationNames.at(0) ? QStringLiteral("True") : QStringLiteral("False");
            // A blank connective, as after the last condition, stays empty. The first LogicOps
            // caption becomes AND and any other text becomes OR.
            const QString next = cond.Connective.trimmed().isEmpty()        ? QString()
                                 : cond.Connective.trimmed() == LogicOps[0].caption ? QStringLiteral("AND")
                                                                                    : QStringLiteral("OR");
            c.execOrThrow(QStringLiteral("insert into TotalAnalyse_Con (ResultId, AnalyseId, SeqNum, ColField, ColName, "
                                         "RowNum, Relation, ConditionValue, RelationNext) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {relId, analyseId, j + 1, field, cond.Column, condRowNum,
                           CompareOps[size_t(GetRelationIndex(cond.Relation, false))].sql, value, next});
        }
    }
}

} // namespace

// Opens no transaction of its own, so the caller must start and commit one, or a failure between
// statements could leave part of the analysis behind. Dependent rows go before the header.
void RemoveAnalyseRows(const QString &analyseId)
{
    varnolt::db::Connection &c = AppSvr->ADOConn;
    const qint64 id = analyseId.toLongLong();
    c.execOrThrow(QStringLiteral("delete from TotalAnalyse_Con where AnalyseId=?"), {id});
    c.execOrThrow(QStringLiteral("delete from TotalAnalyse_rel where AnalyseId=?"), {id});
    c.execOrThrow(QStringLiteral("delete from TotalAnalyse where Id=?"), {id});
}

bool SaveAnalyse(TAnalyseGuideState &state, const TAnalyseDefinition &def, const QString &selectedId, bool quiet)
{
    // Mode 1 inserts and mode 2 updates. A successful save sets the mode to 0, so another call
    // does nothing until a mode is set again.
    if (state.GuideMode != 1 && state.GuideMode != 2)
        return false;
    int xIndex = -1, xLevel = -1, sIndex = -1, sLevel = -1;
    GetAxisIndex(def.XText, xIndex, xLevel);
    GetAxisIndex(def.SeriesText, sIndex, sLevel);
    QString xMin, xMax, sMin, sMax;
    GetAxisRange(xIndex, def.XStartYear, def.XEndYear, xMin, xMax);
    GetAxisRange(sIndex, def.SeriesStartYear, def.SeriesEndYear, sMin, sMax);
    // Three cases share one number: -1 when the top-N panel is not shown, 0 when it is shown but
    // unticked, and otherwise the count, for example 10.
    const int topNum = def.TopShown ? (def.TopTicked ? def.TopCount : 0) : -1;
    // 2 stands for descending and 1 for everything else. It is stored with each value row, not in
    // the header.
    const int sortType = def.TopShown && def.Descending ? 2 : 1;
    const QString orderValue = def.TopShown ? def.OrderValue : QString();
    const QString name = def.Name.trimmed();
    varnolt::db::Connection &c = AppSvr->ADOConn;
    const bool isNew = state.GuideMode == 1;

    if (isNew) {
        // Cleared at the start, so a failed insert cannot leave the Id of an earlier save behind.
        state.SavedAnalyseId.clear();
        // Names must be unique within a year, except in a quiet save, where a copy may repeat the
        // name of a stored analysis.
        if (!quiet) {
            TAdoQuery q(0);
            if (!AppSvr->OpenQuery(QStringLiteral("select Id from TotalAnalyse where CurYear=? and GatherName=?"), q,
                                   {CurYear, name}))
                return false;
            if (!q.IsEmpty()) {
                ShowInfo(AnalyseText::NameDuplicate);
                return false;
            }
        }
    } else {
        state.SavedAnalyseId = selectedId;
    }

    try {
        // Must come before the transaction begins; a row that cannot be resolved throws here,
        // before anything has been written.
        const QList<ResolvedRow> resolved = resolveRows(def);
        varnolt::db::Transaction tx(c);
        qint64 id = 0;
        if (isNew) {
            c.execOrThrow(QStringLiteral("insert into TotalAnalyse (CurYear, GatherName, Remark, GatherCol, GatherColName, "
                                         "GatherMin, GatherMax, GatherLevel, ReferCol, ReferColName, ReferMin, ReferMax, "
                                         "ReferLevel, TopNum, OrderValue) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                          {CurYear, name, def.Remark, AnalyseDimField(xIndex), AnalyseDimCaption(xIndex), xMin, xMax,
                           xLevel, AnalyseDimField(sIndex), AnalyseDimCaption(sIndex), sMin, sMax, sLevel, topNum,
                           orderValue});
            // Read at once, before saveValueRows inserts into other tables on this connection.
            id = c.lastInsertId();
        } else {
            id = selectedId.toLongLong();
            // GatherName is not among the updated columns, so the stored name stays even if
            // def.Name differs.
            c.execOrThrow(QStringLiteral("update TotalAnalyse set CurYear=?, Remark=?, GatherCol=?, GatherColName=?, "
                                         "GatherMin=?, GatherMax=?, GatherLevel=?, ReferCol=?, ReferColName=?, ReferMin=?, "
                                         "ReferMax=?, ReferLevel=?, TopNum=?, OrderValue=? where Id=?"),
                          {CurYear, def.Remark, AnalyseDimField(xIndex), AnalyseDimCaption(xIndex), xMin, xMax, xLevel,
                           AnalyseDimField(sIndex), AnalyseDimCaption(sIndex), sMin, sMax, sLevel, topNum, orderValue,
                           id});
            // An update that finds no row would rewrite the value rows of nothing.
            if (c.changes() != 1)
                fail(QStringLiteral("no analysis with Id ") + selectedId);
            // Value rows are replaced as a whole instead of matched one by one, as their number
            // and meaning depend on the axes. The transaction keeps the old ones if a later insert
            // fails.
            c.execOrThrow(QStringLiteral("delete from TotalAnalyse_Con where AnalyseId=?"), {id});
            c.execOrThrow(QStringLiteral("delete from TotalAnalyse_rel where AnalyseId=?"), {id});
        }
        saveValueRows(id, sortType, xIndex, sIndex, def, resolved);
        tx.commit();
        // Set only after the commit, so a caller never receives the Id of an analysis that was
        // rolled back.
        if (isNew)
            state.SavedAnalyseId = QString::number(id);
    } catch (const std::exception &) {
        // resolveRows may have thrown with a year database still open.
        AppSvr->ADOConn_tmp.close();
        // A failed update is reported even in a quiet call; quiet silences only inserts, and the
        // success message below follows the same rule.
        if (!isNew)
            ShowError(AnalyseText::UpdateFailed);
        else if (!quiet)
            ShowError(AnalyseText::SaveFailed);
        return false;
    }
    if (!isNew || !quiet)
        ShowInfo(isNew ? AnalyseText::Saved : AnalyseText::Updated);
    state.GuideMode = 0;
    return true;
}

// Returns false both when the user declines and when the deletion fails; only the failure shows an
// error.
bool DeleteAnalyse(const QString &analyseId, bool ask)
{
    if (ask && !AskYesNo(AnalyseText::DeleteAsk, AnalyseText::AskCaption))
        return false;
    try {
        varnolt::db::Transaction tx(AppSvr->ADOConn);
        RemoveAnalyseRows(analyseId);
        tx.commit();
    } catch (const std::exception &) {
        ShowError(AnalyseText::DeleteFailed);
        return false;
    }
    ShowInfo(AnalyseText::Deleted);
    return true;
}

// ---------------------------------------------------------------- reading back

bool ReadAnalyseHeader(const QString &analyseId, TAnalyseHeader &h)
{
    h = {};
    TAdoQuery q(0);
    // A failed query and an unknown Id both return false, with the header already reset to its
    // defaults.
    if (!AppSvr->OpenQuery(QStringLiteral("select * from TotalAnalyse where Id=?"), q, {analyseId.toLongLong()})
        || q.IsEmpty())
        return false;
    const auto s = [&](const char *f) { return q.FieldAsString(QLatin1String(f)); };
    // Null levels and a null TopNum become -1, the value SaveAnalyse writes for no level and for
    // no top-N panel.
    const auto n = [&](const char *f, int dflt) {
        const QVariant v = q.FieldByName(QLatin1String(f));
        return v.isNull() ? dflt : v.toInt();
    };
    h.Id = s("Id");
    h.CurYear = n("CurYear", 0);
    h.GatherName = s("GatherName");
    h.Remark = s("Remark");
    h.GatherCol = s("GatherCol");
    h.GatherColName = s("GatherColName");
    h.GatherMin = s("GatherMin");
    h.GatherMax = s("GatherMax");
    h.GatherLevel = n("GatherLevel", -1);
    h.ReferCol = s("ReferCol");
    h.ReferColName = s("ReferColName");
    h.ReferMin = s("ReferMin");
    h.ReferMax = s("ReferMax");
    h.ReferLevel = n("ReferLevel", -1);
    h.TopNum = n("TopNum", -1);
    h.OrderValue = s("OrderValue");
    return true;
}

// Tells whether the stored value rows can be kept for the axes now chosen. Value rows exist per
// year, so a year axis must have exactly the stored range: stored 2010 to 2012 does not fit 2010
// to 2013. Other axes need only the same dimension.
bool ValueRowsStillFit(const TAnalyseHeader &h, const QString &xText, const QString &seriesText, int xStart,
                       int xEnd, int seriesStart, int seriesEnd)
{
    // Captions are stored without a level, so the text may match whole or up to its dash. Changing
    // only the unit level therefore keeps the value rows.
    const auto fits = [](const QString &stored, const QString &text) {
        return stored == text || stored == text.section(QLatin1Char('-'), 0, 0);
    };
    const QString year = AnalyseDimCaption(DimYear);
    if (xText == year)
        return h.GatherColName == xText && h.GatherMin == QString::number(xStart) && h.GatherMax == QString::number(xEnd)
               && fits(h.ReferColName, seriesText);
    if (seriesText == year)
        return fits(h.GatherColName, xText) && h.ReferMin == QString::number(seriesStart)
               && h.ReferMax == QString::number(seriesEnd) && h.ReferColName == seriesText;
    return fits(h.GatherColName, xText) && fits(h.ReferColName, seriesText);
}

namespace {

// The shown text of the fixed row with this RowNum and the report's smallest RowNum, read on the
// temporary connection; false when the statement failed.
bool fixedRowText(const QString &reportId, int rowNum, int &minRow, QString &text)
{
    varnolt::db::Connection &c = AppSvr->ADOConn_tmp;
    varnolt::db::ResultSet r;
    if (!c.query(QStringLiteral("select min(RowNum) from ReportFiexedRow where ReportId=?"), r, {reportId.toLongLong()}))
        return false;
    // Handed back to the caller as well, since saving needs it to turn the shown number into a
    // RowNum again.
    minRow = r.isEmpty() ? 0 : r.value(0, 0).toInt();
    if (!c.query(QStringLiteral("select ShowStr from ReportFiexedRow where ReportId=? and RowNum=?"), r,
                 {reportId.toLongLong(), rowNum}))
        return false;
    // With RowNum 7 and a smallest RowNum of 5 the text starts with "3 ". If the row no longer
    // exists, the number stands alone and the call still succeeds.
    text = QString::number(rowNum - minRow + 1) + QLatin1Char(' ') + (r.isEmpty() ? QString() : r.value(0, 0).toString());
    return true;
}

} // namespace

bool LoadAnalyseValueRows(const QString &analyseId, QList<TStoredValueRow> &rows, TStoredTopN &topN)
{
    rows.clear();
    topN = {};
    TAnalyseHeader h;
    if (!ReadAnalyseHeader(analyseId, h))
        return false;
    TAdoQuery q(0);
    // Rows were inserted in the order of their positions, so ordering by Id returns them in that
    // order.
    if (!AppSvr->OpenQuery(QStringLiteral("select * from TotalAnalyse_rel where AnalyseId=? order by Id"), q,
                           {analyseId.toLongLong()}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        TStoredValueRow row;
        row.Position = q.Value(i, QStringLiteral("SeqNum")).toInt() - 1;
        const int dataType = q.Value(i, QStringLiteral("BudgetType")).toInt();
        // Any data type other than 1 is read as the second kind, and the key below follows the
        // same rule.
        row.KindText = dataType == 1 ? BudgetKindNames.at(0) : BudgetKindNames.at(1);
        row.Value.Key[0] = textOf(q.Value(i, QStringLiteral("YearId")));
        row.Value.Key[1] = dataType == 1 ? QStringLiteral("1") : QStringLiteral("2");
        row.Value.Text[1] = row.KindText;
        // A row without a year Id carries only its position and kind, so no database is opened for
        // it.
        if (row.Value.Key[0] != QLatin1String("0") && !row.Value.Key[0].isEmpty()) {
            // A year database that cannot be opened ends the loop. The rows read so far are kept
            // and the function still returns true, so callers may get fewer rows than are stored.
            if (!OpenAnalyseYearDatabase(row.Value.Key[0], dataType))
                break;
            const QString reportId = textOf(q.Value(i, QStringLiteral("ReportId")));
            varnolt::db::ResultSet r;
            if (!AppSvr->ADOConn_tmp.query(QStringLiteral("select RepNum, ShowStr from ReportM where Id=?"), r,
                                           {reportId.toLongLong()}))
                break;
            row.Value.Key[2] = reportId;
            row.Value.Text[2] = r.isEmpty() ? QString() : textOf(r.value(0, 0)) + QLatin1Char(' ') + textOf(r.value(0, 1));
            row.Value.Text[3] = q.Value(i, QStringLiteral("ColName")).toString();
            // The column number is not stored on its own; it is taken from the start of the stored
            // column text.
            row.Value.Key[3] = firstItem(row.Value.Text[3]);
            const int rowNum = q.Value(i, QStringLiteral("RowNum")).toInt();
            if (!fixedRowText(reportId, rowNum, row.ValueRowMinRow, row.Value.Text[4]))
                break;
            row.Value.Key[4] = QString::number(rowNum);
            row.Filled = true;
        }
        rows.append(row);
    }
    AppSvr->ADOConn_tmp.close();
    int xIndex = -1, xLevel = -1, sIndex = -1, sLevel = -1;
    GetAxisIndex(h.xText(), xIndex, xLevel);
    GetAxisIndex(h.seriesText(), sIndex, sLevel);
    // Top-N settings are restored only for a single value row with a database and with units on
    // one of the axes.
    if (rows.size() == 1 && rows.first().Value.hasDatabase() && (xIndex == DimUnit || sIndex == DimUnit)) {
        topN.Restored = true;
        // Both -1 and 0 mean unticked with a count of 0, while 10 means ticked with 10.
        topN.Ticked = h.TopNum != -1 && h.TopNum != 0;
        topN.Count = h.TopNum == -1 ? 0 : h.TopNum;
        // The single row in the list guarantees that record 0 exists.
        topN.Descending = q.Value(0, QStringLiteral("SortType")).toInt() == 2;
    }
    return true;
}

bool LoadAnalyseConditions(const QString &analyseId, const QString &yearId, int dataType, const QString &reportId,
                           int conditionMinRow, QList<TAnalyseCondition> &conditions)
{
    conditions.clear();
    TAdoQuery rel(0);
    // If several value rows share year and data type, the one with the lowest Id supplies the
    // conditions.
    if (!AppSvr->OpenQuery(QStringLiteral("select Id from TotalAnalyse_rel where AnalyseId=? and YearId=? and BudgetType=? "
                                          "order by Id"),
                           rel, {analyseId.toLongLong(), yearId.toLongLong(), dataType}))
        return false;
    // Having no stored value row is not an error: the condition list is empty and the result is
    // true.
    if (rel.IsEmpty())
        return true;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from TotalAnalyse_Con where ResultId=? and AnalyseId=? "
                                          "order by ResultId, AnalyseId, SeqNum"),
                           q, {rel.Value(0, 0), analyseId.toLongLong()}))
        return false;
    bool opened = false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        TAnalyseCondition c;
        c.Column = q.Value(i, QStringLiteral("ColName")).toString();
        const QString stored = q.Value(i, QStringLiteral("ConditionValue")).toString();
        if (unitAttributeField(c.Column).isEmpty()) {
            // The year database is opened at the first report column and stays open for the rest.
            // Conditions made up only of unit attributes need no year database.
            if (!opened && !(opened = OpenAnalyseYearDatabase(yearId, dataType)))
                break;
            const int rowNum = q.Value(i, QStringLiteral("RowNum")).toInt();
            varnolt::db::ResultSet r;
            if (!AppSvr->ADOConn_tmp.query(QStringLiteral("select ShowStr from ReportFiexedRow where ReportId=? and RowNum=?"),
                                           r, {reportId.toLongLong(), rowNum}))
                break;
            // Reverses the conversion done on saving: RowNum 7 with a conditionMinRow of 5 shows
            // as row 3.
            c.Row = QString::number(rowNum - conditionMinRow + 1) + QLatin1Char(' ')
                    + (r.isEmpty() ? QString() : r.value(0, 0).toString());
            c.Value = stored;
        } else if (c.Column.trimmed() == CondUnitTypeCaption) {
            // Any code other than 01 shows the second unit type. Both names are empty if
            // LoadUnitTypeNames has not filled the list.
            c.Value = stored == QLatin1String("01") ? UnitTypeNames.value(0) : UnitTypeNames.value(1);
        } else if (c.Column.trimmed() == CondAtBJCaption) {
            c.Value = stored == QLatin1String("True") ? LocationNames.at(0) : LocationNames.at(1);
        } else {
            c.Value = stored;
        }
        // The table holds the SQL operator and the grid shows its caption, so the lookup here goes
        // by operator. An unknown operator shows the caption of entry 6.
        c.Relation = CompareOps[size_t(GetRelationIndex(q.Value(i, QStringLiteral("Relation")).toString(), true))].caption;
        const QString next = q.Value(i, QStringLiteral("RelationNext")).toString().trimmed();
        c.Connective = next.isEmpty() ? QString() : next == QLatin1String("AND") ? LogicOps[0].caption : LogicOps[1].caption;
        conditions.append(c);
    }
    AppSvr->ADOConn_tmp.close();
    return true;
}
