#include "query/UntQueryModel.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntFormulaEngine.h"

#include "core/UntShowProgress.h"

#include <QComboBox>

using varnolt::db::DbError;

QString QueryReportId;
QString QueryRepType;
QString QueryTableName;
int QueryBudgetType = 1;
QString QueryUnitType;
QString QueryTotalType;
QString QueryAdaptScope;
int QueryTotalShowCol = 0;
int QueryMoneyUnit = 0;
int QueryDecimals = 2;
int QueryStartRow = 0;
int QueryTailRow = 0;
int QueryDrawnTailRow = 0;

QList<TQueryColumn> QueryColumns;
QList<TColDesc> QueryColumnDescs;
QList<TColDesc> ReportColumnDescs;
QList<TQueryCondition> QueryConditions;

namespace {

QString firstItem(const QString &text) { return text.trimmed().section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty); }

int dataConn() { return QueryBudgetType == 2 ? 2 : 1; }

// A query whose failure is raised, for the statements of a unit of work.
varnolt::db::ResultSet mustQuery(int conn, const QString &sql, const QVariantList &params)
{
    return AppSvr->Conn(conn).queryOrThrow(sql, params);
}

void hideProgress()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}

bool isTrueText(const QString &text) { return text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

} // namespace

QString TQueryColumn::colNum() const { return firstItem(ColText); }
QString TQueryColumn::rowNum() const { return firstItem(Row); }

void ClearQueryModel()
{
    QueryReportId.clear();
    QueryRepType.clear();
    QueryTableName.clear();
    QueryBudgetType = 1;
    QueryUnitType.clear();
    QueryTotalType.clear();
    QueryAdaptScope.clear();
    QueryTotalShowCol = 0;
    QueryMoneyUnit = 0;
    QueryDecimals = 2;
    QueryStartRow = 0;
    QueryTailRow = 0;
    QueryDrawnTailRow = 0;
    QueryColumns.clear();
    QueryColumnDescs.clear();
    ReportColumnDescs.clear();
    QueryConditions.clear();
}

const std::array<TUnitAttribute, 3> UnitAttributes{{
    {u"单位性质", "UnitTypeCode"},
    {u"是否在京", "IsAtBJ"},
    {u"预算单位", "UnitCode"},
}};

QString UnitConditionField(const QString &caption)
{
    const QString c = caption.trimmed();
    if (c == CondUnitCode)
        return QStringLiteral("UnitCode");
    if (c == CondUnitType)
        return QStringLiteral("UnitTypeCode");
    if (c == CondAtBJ)
        return QStringLiteral("IsAtBJ");
    return QString();
}

bool IsUnitAttributeField(const QString &field)
{
    for (const auto &a : UnitAttributes)
        if (field.compare(QLatin1String(a.field), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString RelationSqlOf(const QString &caption)
{
    for (const auto &op : CompareOps)
        if (op.caption == caption.trimmed())
            return op.sql;
    return QString();
}

QString RelationCaptionOf(const QString &sql)
{
    for (const auto &op : CompareOps)
        if (op.sql.compare(sql.trimmed(), Qt::CaseInsensitive) == 0)
            return op.caption;
    return QString();
}

QString ConnectiveSqlOf(const QString &caption)
{
    for (const auto &op : LogicOps)
        if (op.caption == caption.trimmed())
            return op.sql;
    return QString();
}

QString ConnectiveCaptionOf(const QString &sql)
{
    for (const auto &op : LogicOps)
        if (op.sql.compare(sql.trimmed(), Qt::CaseInsensitive) == 0)
            return op.caption;
    return QString();
}

// ---------------------------------------------------------------- the stored-query list

bool ReadStoredQueryList(QList<TcbSelCon> &items, bool withStartRow)
{
    items.clear();
    TAdoQuery sys(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCondition where CurYear=? order by Id"), sys, {CurYear}))
        return false;
    QList<TcbSelCon> out;
    for (int i = 0; i < sys.RecordCount(); ++i) {
        TcbSelCon it;
        it.Id = varnolt::db::textOf(sys.Value(i, QStringLiteral("Id")));
        it.SearchName = sys.Value(i, QStringLiteral("SearchName")).toString();
        it.Remark = sys.Value(i, QStringLiteral("Remark")).toString();
        it.ReportId = varnolt::db::textOf(sys.Value(i, QStringLiteral("ReportId")));
        it.RepType = varnolt::db::textOf(sys.Value(i, QStringLiteral("RepType")));
        it.BudgetType = sys.Value(i, QStringLiteral("BudgetType")).toInt();
        it.IfSpecifyResultCol = sys.Value(i, QStringLiteral("IfSpecifyResultCol")).toInt();
        it.TopNum = sys.Value(i, QStringLiteral("TopNum")).toInt();
        TAdoQuery rep(it.BudgetType == 1 ? 1 : 2);
        if (!AppSvr->OpenQuery(QStringLiteral("select RepNum, ShowStr, StartRow, MoneyUnit from ReportM where Id=?"), rep,
                               {sys.Value(i, QStringLiteral("ReportId"))}))
            return false;
        if (rep.IsEmpty()) {
            it.ReportCaption = QStringLiteral(" ");
        } else {
            it.ReportCaption = rep.FieldAsString(QStringLiteral("RepNum")) + QLatin1Char(' ')
                               + rep.FieldAsString(QStringLiteral("ShowStr"));
            if (withStartRow)
                it.StartRow = rep.FieldByName(QStringLiteral("StartRow")).toInt();
            it.Decimals = MoneyUnitDigits(rep.FieldByName(QStringLiteral("MoneyUnit")).toInt());
        }
        out.append(it);
    }
    items = out;
    return true;
}

bool LoadStoredQueryList(QComboBox *combo, QList<TcbSelCon> &items, bool withStartRow)
{
    combo->clear();
    const bool ok = ReadStoredQueryList(items, withStartRow);
    for (int i = 0; i < items.size(); ++i)
        combo->addItem(items.at(i).SearchName, i);
    return ok;
}

const TcbSelCon *FindStoredQuery(const QList<TcbSelCon> &items, const QString &name)
{
    const QString n = name.trimmed();
    for (const TcbSelCon &it : items)
        if (it.SearchName.compare(n, Qt::CaseInsensitive) == 0)
            return &it;
    return nullptr;
}

// ---------------------------------------------------------------- the guide's values

bool GroupFieldOf(const TGuideDefinition &def, QString &field, int &level)
{
    field.clear();
    level = 0;
    const QString g = def.GroupText.trimmed();
    if (g.isEmpty())
        return false;
    if (g.contains(GroupUnit)) {
        field = QStringLiteral("UnitCode");
        level = qMax(0, int(LevelNames.indexOf(g.section(QLatin1Char('-'), 1))));
        return true;
    }
    if (!def.IdCardTitle.isEmpty() && g == def.IdCardTitle) {
        field = def.IdCardFName;
        return true;
    }
    if (g == CondUnitType) {
        field = QStringLiteral("UnitTypeCode");
        return true;
    }
    if (g == CondAtBJ) {
        field = QStringLiteral("IsAtBJ");
        return true;
    }
    return false;
}

void RemoveGroupColumn(const QString &colNum)
{
    if (QueryColumns.size() == 1) {
        QueryColumns.clear();
        QueryColumnDescs.clear();
        return;
    }
    QList<TQueryColumn> cols;
    QList<TColDesc> descs;
    for (int i = 0; i < QueryColumns.size(); ++i) {
        const bool isIdCard = i < QueryColumnDescs.size() ? QueryColumnDescs.at(i).ColNum == colNum
                                                          : QueryColumns.at(i).colNum() == colNum;
        if (isIdCard)
            continue;
        cols.append(QueryColumns.at(i));
        if (i < QueryColumnDescs.size())
            descs.append(QueryColumnDescs.at(i));
    }
    QueryColumns = cols;
    QueryColumnDescs = descs;
}

bool IsYesNoColumn(const QString &colNum, bool chooseColumns)
{
    if (QueryRepType != QLatin1String("1") || !chooseColumns)
        return false;
    for (const TColDesc &d : ReportColumnDescs)
        if (d.ColNum == colNum)
            return d.FieldType == QLatin1String("6");
    return false;
}

QString StoredConditionValue(const QString &column, const QString &value, bool chooseColumns)
{
    const QString field = UnitConditionField(column);
    if (field == QLatin1String("UnitTypeCode"))
        return value.trimmed() == QStringLiteral("行政单位") ? QStringLiteral("01") : QStringLiteral("02");
    if (field == QLatin1String("IsAtBJ"))
        return value.trimmed() == QStringLiteral("京内") ? QStringLiteral("True") : QStringLiteral("False");
    if (field.isEmpty() && IsYesNoColumn(firstItem(column), chooseColumns))
        return value.trimmed() == QStringLiteral("是") ? QStringLiteral("True") : QStringLiteral("False");
    return value;
}

// ---------------------------------------------------------------- saving and deleting

namespace {

// The FName of the report's column with that ColNum; raised when there is none, since a row that
// names no column could never be read back.
QString fieldOfColNum(const QString &colNum)
{
    const auto r = mustQuery(dataConn(), QStringLiteral("select FName from ReportCol where ReportId=? and ColNum=?"),
                             {QueryReportId.toInt(), colNum.toInt()});
    if (r.isEmpty())
        throw DbError(QStringLiteral("no column %1 in report %2").arg(colNum, QueryReportId));
    return r.value(0, 0).toString();
}

} // namespace

bool SaveStoredQuery(const TGuideDefinition &def, const QList<TcbSelCon> &items, int &searchId,
                     const std::function<void()> &afterWrite)
{
    const bool isList = QueryRepType == QLatin1String("1");
    if (isList && def.ChooseColumns && !def.IdCardTitle.isEmpty() && def.GroupText == def.IdCardTitle)
        RemoveGroupColumn(def.IdCardColNum);

    const QString name = def.Name.trimmed();
    const TcbSelCon *existing = FindStoredQuery(items, name);
    const QString remark = def.RemarkLines.join(QString());
    const int specify = def.ChooseColumns ? 1 : 0;
    const int topNum = def.ChooseColumns && def.TopTicked ? def.TopValue : 0;
    QString groupField;
    int groupLevel = 0;
    if (def.ChooseColumns)
        GroupFieldOf(def, groupField, groupLevel);
    const int sortType = def.Descending ? 2 : 1;
    const QStringList sortTitles = def.SortText.split(QLatin1Char(';'), Qt::SkipEmptyParts);

    varnolt::db::Connection &sys = AppSvr->Conn(0);
    try {
        varnolt::db::Transaction tr(sys);
        int id = 0;
        if (!existing) {
            sys.execOrThrow(QStringLiteral("insert into SelCondition (CurYear, SearchName, Remark, ReportId, TableName, RepType, "
                                           "BudgetType, IfSpecifyResultCol, TopNum) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                            {CurYear, name, remark, QueryReportId.toInt(), QueryTableName, QueryRepType.toInt(),
                             QueryBudgetType, specify, topNum});
            id = int(sys.lastInsertId());
        } else {
            id = existing->Id.toInt();
            sys.execOrThrow(QStringLiteral("update SelCondition set Remark=?, ReportId=?, TableName=?, RepType=?, BudgetType=?, "
                                           "IfSpecifyResultCol=?, TopNum=? where Id=?"),
                            {remark, QueryReportId.toInt(), QueryTableName, QueryRepType.toInt(), QueryBudgetType, specify,
                             topNum, id});
            sys.execOrThrow(QStringLiteral("delete from SelCon_rel where SearchId=?"), {id});
            sys.execOrThrow(QStringLiteral("delete from SelCon_Con where SearchId=?"), {id});
        }

        const QString relInsert = QStringLiteral("insert into SelCon_rel (SearchId, SeqNum, ColField, ColName, RowNum, ShowStr, "
                                                 "IfGroup, GroupLevel, IfSort, SortType) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (def.ChooseColumns) {
            sys.execOrThrow(relInsert, {id, 1, groupField, def.GroupText, -1, def.GroupText, 1, groupLevel, 1, sortType});
            for (int i = 0; i < QueryColumns.size(); ++i) {
                const TQueryColumn &c = QueryColumns.at(i);
                const int rowNum = isList ? -1 : c.rowNum().toInt() + def.GuideStartRow - 1;
                sys.execOrThrow(relInsert, {id, i + 2, fieldOfColNum(c.colNum()), c.ColText, rowNum, c.Title, 0, 0,
                                            sortTitles.contains(c.Title) ? 1 : 0, sortType});
            }
        }

        for (int r = 0; r < def.Conditions.size(); ++r) {
            const TConditionGridRow &g = def.Conditions.at(r);
            if (g.isEmpty())
                break;
            QString field = UnitConditionField(g.Column);
            int rowNum = -1;
            if (field.isEmpty()) {
                field = fieldOfColNum(firstItem(g.Column));
                if (!isList && !g.Row.trimmed().isEmpty())
                    rowNum = firstItem(g.Row).toInt() + def.GuideStartRow - 1;
            }
            sys.execOrThrow(QStringLiteral("insert into SelCon_Con (SearchId, SeqNum, ColField, ColName, RowNum, Relation, "
                                           "ConditionValue, ConnectRelation) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                            {id, r + 1, field, g.Column, rowNum, RelationSqlOf(g.Relation),
                             StoredConditionValue(g.Column, g.Value, def.ChooseColumns), ConnectiveSqlOf(g.Connective)});
        }
        if (afterWrite)
            afterWrite();
        tr.commit();
        searchId = id;
    } catch (const std::exception &) {
        hideProgress();
        ShowError(QStringLiteral("保存失败！"));
        return false;
    }
    hideProgress();
    ShowInfo(QStringLiteral("保存成功！"));
    return true;
}

bool DeleteStoredQuery(int searchId, const std::function<void()> &afterWrite)
{
    varnolt::db::Connection &sys = AppSvr->Conn(0);
    try {
        varnolt::db::Transaction tr(sys);
        sys.execOrThrow(QStringLiteral("delete from SelCondition where Id=?"), {searchId});
        sys.execOrThrow(QStringLiteral("delete from SelCon_rel where SearchId=?"), {searchId});
        sys.execOrThrow(QStringLiteral("delete from SelCon_Con where SearchId=?"), {searchId});
        if (afterWrite)
            afterWrite();
        tr.commit();
    } catch (const std::exception &) {
        hideProgress();
        ShowError(QStringLiteral("删除失败！"));
        return false;
    }
    hideProgress();
    ShowInfo(QStringLiteral("删除成功！"));
    return true;
}

// ---------------------------------------------------------------- reading for a run

bool ReadReportColumnDescs(const QString &reportId, QList<TColDesc> &descs)
{
    descs.clear();
    TAdoQuery q(dataConn());
    if (!AppSvr->OpenQuery(QStringLiteral("select ColNum, FName, FieldType, Caption, DateStyle, IsFiexedCol from ReportCol "
                                          "where ReportId=? order by ColNum"),
                           q, {reportId.toInt()}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        const auto t = [&](const char *f) { return varnolt::db::textOf(q.Value(i, QLatin1String(f))); };
        descs.append({t("ColNum"), t("FName"), t("FieldType"), t("Caption"), t("DateStyle"),
                      q.Value(i, QStringLiteral("IsFiexedCol")).toBool() ? QStringLiteral("True") : QStringLiteral("False")});
    }
    return true;
}

namespace {

const TColDesc *descOfField(const QList<TColDesc> &descs, const QString &field)
{
    for (const TColDesc &d : descs)
        if (d.FName.compare(field, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

} // namespace

bool ReadStoredColumns(int searchId)
{
    QueryColumns.clear();
    QueryColumnDescs.clear();
    ReportColumnDescs.clear();
    QList<TColDesc> report;
    if (!ReadReportColumnDescs(QueryReportId, report))
        return false;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_rel where SearchId=? order by SeqNum"), q, {searchId}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        const QString field = q.Value(i, QStringLiteral("ColField")).toString();
        const TColDesc *d = descOfField(report, field);
        const TColDesc desc = d ? *d
                                : TColDesc{QStringLiteral("0"), field, QStringLiteral("2"),
                                           q.Value(i, QStringLiteral("ColName")).toString(), QStringLiteral("0"),
                                           QStringLiteral("False")};
        QueryColumnDescs.append(desc);
        ReportColumnDescs.append(desc);
        QueryColumns.append({desc.ColNum + QLatin1Char(' ') + desc.Caption, varnolt::db::textOf(q.Value(i, QStringLiteral("RowNum"))),
                             q.Value(i, QStringLiteral("ShowStr")).toString()});
    }
    return true;
}

bool ReadStoredConditions(int searchId)
{
    QueryConditions.clear();
    QList<TColDesc> report;
    if (!ReadReportColumnDescs(QueryReportId, report))
        return false;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_Con where SearchId=? order by SeqNum"), q, {searchId}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        TQueryCondition c;
        c.Field = q.Value(i, QStringLiteral("ColField")).toString();
        c.Op = q.Value(i, QStringLiteral("Relation")).toString();
        c.Value = q.Value(i, QStringLiteral("ConditionValue")).toString();
        c.Connective = q.Value(i, QStringLiteral("ConnectRelation")).toString();
        if (const TColDesc *d = descOfField(report, c.Field)) {
            c.FieldType = d->FieldType;
            c.RowNum = varnolt::db::textOf(q.Value(i, QStringLiteral("RowNum")));
        } else {
            c.FieldType = QStringLiteral("2");
            c.RowNum = QStringLiteral("0");
        }
        QueryConditions.append(c);
    }
    return true;
}

void PrepareRunColumns(const TGuideDefinition &def)
{
    const bool isList = QueryRepType == QLatin1String("1");
    if (isList && !def.IdCardTitle.isEmpty() && def.GroupText == def.IdCardTitle)
        RemoveGroupColumn(def.IdCardColNum);
    QList<TColDesc> descs;
    for (TQueryColumn &c : QueryColumns) {
        for (const TColDesc &d : QueryColumnDescs)
            if (d.ColNum == c.colNum()) {
                descs.append(d);
                break;
            }
        if (!isList)
            c.Row = QString::number(c.rowNum().toInt() + def.GuideStartRow - 1);
    }
    const QString g = def.GroupText;
    QueryColumns.prepend({QStringLiteral("0 ") + g, QStringLiteral("-1"), g});
    TColDesc group{QStringLiteral("0"), QString(), QStringLiteral("2"), g, QStringLiteral("0"), QStringLiteral("False")};
    if (g == CondUnitType)
        group.FName = QStringLiteral("UnitTypeCode");
    else if (g == CondAtBJ)
        group.FName = QStringLiteral("IsAtBJ");
    else if (g.contains(GroupUnit))
        group.FName = QStringLiteral("UnitCode");
    else if (!def.IdCardTitle.isEmpty() && g == def.IdCardTitle)
        group = {def.IdCardColNum, def.IdCardFName, QStringLiteral("2"), def.IdCardTitle, QStringLiteral("0"),
                 QStringLiteral("False")};
    descs.prepend(group);
    QueryColumnDescs = descs;
}

// ---------------------------------------------------------------- loading into the guide

bool LoadStoredColumns(int searchId, int guideStartRow, const QStringList &fixedRowTexts, QList<TStoredColumn> &columns)
{
    columns.clear();
    QList<TColDesc> report;
    if (!ReadReportColumnDescs(QueryReportId, report))
        return false;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_rel where SearchId=? order by SeqNum"), q, {searchId}))
        return false;
    const bool isList = QueryRepType == QLatin1String("1");
    QueryColumns.clear();
    for (int i = 0; i < q.RecordCount(); ++i) {
        const TColDesc *d = descOfField(report, q.Value(i, QStringLiteral("ColField")).toString());
        if (!d)
            continue;
        TStoredColumn s;
        s.FName = d->FName;
        s.GridRow = isList ? 0 : q.Value(i, QStringLiteral("RowNum")).toInt() - guideStartRow;
        s.Column.ColText = d->ColNum + QLatin1Char(' ') + d->Caption;
        s.Column.Row = isList ? QStringLiteral("0") : fixedRowTexts.value(s.GridRow);
        s.Column.Title = q.Value(i, QStringLiteral("ShowStr")).toString();
        QueryColumns.append(s.Column);
        columns.append(s);
    }
    return true;
}

bool LoadStoredConditions(int searchId, int guideStartRow, bool chooseColumns, QList<TConditionGridRow> &rows)
{
    rows.clear();
    QList<TColDesc> report;
    if (!ReadReportColumnDescs(QueryReportId, report))
        return false;
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_Con where SearchId=? order by SeqNum"), q, {searchId}))
        return false;
    const bool isList = QueryRepType == QLatin1String("1");
    for (int i = 0; i < q.RecordCount(); ++i) {
        const QString field = q.Value(i, QStringLiteral("ColField")).toString();
        const TColDesc *d = descOfField(report, field);
        if (!d && !IsUnitAttributeField(field))
            continue;
        TConditionGridRow r;
        const QString value = q.Value(i, QStringLiteral("ConditionValue")).toString();
        if (d) {
            r.Column = d->ColNum + QLatin1Char(' ') + d->Caption;
            if (!isList) {
                const int rowNum = q.Value(i, QStringLiteral("RowNum")).toInt();
                TAdoQuery fr(dataConn());
                if (!AppSvr->OpenQuery(QStringLiteral("select ShowStr from ReportFiexedRow where ReportId=? and RowNum=?"), fr,
                                       {QueryReportId.toInt(), rowNum}))
                    return false;
                if (!fr.IsEmpty())
                    r.Row = QString::number(rowNum - guideStartRow + 1) + QLatin1Char(' ') + fr.FieldAsString(QStringLiteral("ShowStr"));
            }
            r.Value = IsYesNoColumn(d->ColNum, chooseColumns) ? (isTrueText(value) ? QStringLiteral("是") : QStringLiteral("否"))
                                                              : value;
        } else {
            r.Column = q.Value(i, QStringLiteral("ColName")).toString();
            if (field.compare(QLatin1String("UnitTypeCode"), Qt::CaseInsensitive) == 0)
                r.Value = value == QLatin1String("01") ? QStringLiteral("行政单位") : QStringLiteral("事业单位");
            else if (field.compare(QLatin1String("IsAtBJ"), Qt::CaseInsensitive) == 0)
                r.Value = isTrueText(value) ? QStringLiteral("京内") : QStringLiteral("京外");
            else
                r.Value = value;
        }
        r.Relation = RelationCaptionOf(q.Value(i, QStringLiteral("Relation")).toString());
        r.Connective = ConnectiveCaptionOf(q.Value(i, QStringLiteral("ConnectRelation")).toString());
        rows.append(r);
    }
    return true;
}

bool LoadStoredGroupSort(int searchId, TStoredGroupSort &gs)
{
    gs = {};
    TAdoQuery head(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select TopNum from SelCondition where Id=?"), head, {searchId}))
        return false;
    gs.TopNum = head.FieldByName(QStringLiteral("TopNum")).toInt();
    TAdoQuery q(0);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from SelCon_rel where SearchId=? order by SeqNum"), q, {searchId}))
        return false;
    for (int i = 0; i < q.RecordCount(); ++i) {
        if (q.Value(i, QStringLiteral("IfGroup")).toInt() == 1 && gs.GroupText.isEmpty())
            gs.GroupText = q.Value(i, QStringLiteral("ColName")).toString();
        if (q.Value(i, QStringLiteral("IfSort")).toInt() == 1) {
            if (q.Value(i, QStringLiteral("SortType")).toInt() == 2)
                gs.Descending = true;
            gs.SortTitles.append(q.Value(i, QStringLiteral("ShowStr")).toString());
        }
    }
    return true;
}
