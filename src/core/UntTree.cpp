/*
 * Fills a QTreeWidget from a database, with one base statement per kind of tree, and attaches each
 * row's field values to its node. TreeKindDef gives the statement and the columns for code,
 * caption, level and stored fields; BuildTree adds the caller's filter, reads the rows over a
 * connection of its own and hangs each under the last node met one level up. This needs parents to
 * come before their children, which the sort by code gives when a child's code begins with its
 * parent's. Node data belongs to its node.
 */
#include "core/UntTree.h"

#include "core/UntPublic.h"
#include "platform/db/Database.h"

#include <QSet>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using varnolt::db::Connection;
using varnolt::db::DbError;
using varnolt::db::ResultSet;

Q_DECLARE_METATYPE(std::shared_ptr<TNodeData>)

namespace {

// Node data sits in a role of column 0, so it lives exactly as long as its node.
constexpr int NodeDataRole = Qt::UserRole + 0x4E44;

// Yes/no fields of the kinds' field lists: their values read "True"/"False".
const QSet<QString> &yesNoFields()
{
    static const QSet<QString> fields{QStringLiteral("isapply"), QStringLiteral("ispack"),
                                      QStringLiteral("isdept"), QStringLiteral("isatbj")};
    return fields;
}

// Null gives "". For a yes/no field a number is true unless it is 0, so 1 and -1 both read "True",
// and text that is no number is true only when it says "true" in any case.
QString valueText(const QVariant &v, const QString &field)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool || yesNoFields().contains(field.toLower())) {
        bool numeric = false;
        const double d = v.toDouble(&numeric);
        bool truth;
        if (v.typeId() == QMetaType::Bool)
            truth = v.toBool();
        else if (numeric)
            truth = d != 0;
        else
            truth = v.toString().trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        return truth ? QStringLiteral("True") : QStringLiteral("False");
    }
    return v.toString();
}

// A level read from a row, or false when it is Null or not a whole number.
bool levelOf(const QVariant &v, int &level)
{
    if (!v.isValid() || v.isNull())
        return false;
    bool ok = false;
    // "3" is read by toInt, "2.0" passes as 2 by way of the double, and 2.5 is refused because
    // int(d) differs from d.
    level = v.toString().trimmed().toInt(&ok);
    if (!ok) {
        const double d = v.toDouble(&ok);
        level = int(d);
        ok = ok && double(level) == d;
    }
    return ok;
}

// [years.CurYear] is a marker that TreeKindDef swaps for a bound parameter, so this text isn't run
// as it stands.
const QString kReportsSQL = QStringLiteral(
    "select reportm.Id,reportm.YearId,reportm.Caption,reportm.ShowStr,reportm.RepNum,reportm.RepType,"
    "reportm.BudgetType,reportm.TableName,reportm.Unittype,reportm.YearId,[years.CurYear],reportm.IsPack,"
    "reportm.IsApply,reportm.RowNum,reportm.ColNum,reportm.StartRow,reportm.MoneyUnit,reportm.TotalType,"
    "reportm.TotalShowCol,reportm.TailRow,reportm.BudgetType,AdaptScope from reportm ");

// Departments with their units of every year; a department without units stands for itself.
const QString kDepartmentsSQL = QStringLiteral(
    "SELECT coalesce(ss.UnitCode, ss.dept_code) AS UCode, coalesce(ss.Name, ss.dept_name) AS UName, "
    "coalesce(ss.IDClass, 1) AS theLevel, ss.CYear AS CurYear, ss.* FROM "
    "(SELECT CASE WHEN c.ID THEN q.Id ELSE c.ID END AS id, c.dept_code, c.dept_name, q.Id AS UnitId, "
    "c.d_year AS CYear, q.UnitTypeCode, q.UnitCode, q.Name, q.UnitTypeName, q.ParenCode, q.Benelux, "
    "q.IsDept, q.IDClass FROM (SELECT d.*, y.CurYear AS d_year FROM Dept AS d, Years AS y) AS c "
    "LEFT JOIN Unit AS q ON c.ID = q.Dept_id AND c.d_year = q.CurYear) AS ss");

} // namespace

TTreeKindDef TreeKindDef(int kind)
{
    switch (kind) {
    case tkYears:
        return {QStringLiteral("select * from years "), QStringLiteral("CurYear"), QStringLiteral("CurYear"),
                QStringLiteral("年"), QString(), {QStringLiteral("Id"), QStringLiteral("CurYear")}};
    case tkReports: {
        // Every row carries the current year; it is bound as the statement's first parameter.
        QString sql = kReportsSQL;
        sql.replace(QStringLiteral("[years.CurYear]"), QStringLiteral("CAST(? AS INTEGER) as curyear"));
        return {sql, QStringLiteral("RepNum"), QStringLiteral("ShowStr"), QString(), QString(),
                QStringLiteral("Id,YearId,CurYear,RepNum,ShowStr,RepType,Caption,IsApply,IsPack,RowNum,ColNum,"
                               "StartRow,MoneyUnit,TotalType,TotalShowCol,TableName,TailRow,BudgetType")
                    .split(QLatin1Char(','))};
    }
    case tkUnits:
        return {QStringLiteral("select * from unit "), QStringLiteral("UnitCode"), QStringLiteral("Name"), QString(),
                QStringLiteral("IDClass"),
                QStringLiteral("Id,CurYear,UnitTypeCode,UnitCode,Name,UnitTypeName,Dept_Code,ParenCode,Benelux,"
                               "IsDept,IDClass,IsAtBJ,ProCode")
                    .split(QLatin1Char(','))};
    // Level is raised by one so that a Level of 0 reads as 1 and, with a start level of 1, lands
    // in the first slot below the root.
    case tkEnterprises:
        return {QStringLiteral("select etp.En_Code,etp.Name,etp.Level+1 as ELevel from Enterprise etp"),
                QStringLiteral("En_Code"), QStringLiteral("Name"), QString(), QStringLiteral("ELevel"),
                {QStringLiteral("En_Code"), QStringLiteral("Name"), QStringLiteral("ELevel")}};
    // The statement pairs each department with each year before joining the units, so with 3 years
    // a department without units gives 3 rows, one a year, at level 1 with its own code and name.
    case tkDepartments:
        return {kDepartmentsSQL, QStringLiteral("UCode"), QStringLiteral("UName"), QString(),
                QStringLiteral("theLevel"),
                QStringLiteral("Id,CurYear,UnitTypeCode,UCode,UName,UnitTypeName,Dept_Code,ParenCode,Benelux,"
                               "IsDept,theLevel")
                    .split(QLatin1Char(','))};
    // An unknown kind comes back with an empty BaseSQL, which BuildTree turns into a DbError.
    default:
        return {};
    }
}

// The pointer still belongs to the node: it is valid until the data is replaced or cleared, or the
// node is deleted, and the caller must not delete it.
TNodeData *NodeData(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    const QVariant v = node->data(0, NodeDataRole);
    return v.isValid() ? v.value<std::shared_ptr<TNodeData>>().get() : nullptr;
}

// The node takes ownership through a shared_ptr, so a pointer may be handed over only once; a
// second shared_ptr made from it would delete it again. Null drops the current data.
void SetNodeData(QTreeWidgetItem *node, TNodeData *data)
{
    if (!node)
        return;
    if (data)
        node->setData(0, NodeDataRole, QVariant::fromValue(std::shared_ptr<TNodeData>(data)));
    else
        node->setData(0, NodeDataRole, QVariant());
}

void FreeNodeData(QTreeWidgetItem *node)
{
    if (!node)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        FreeNodeData(node->child(i));
    SetNodeData(node, nullptr);
}

// Empties only the first top-level item, whose node stays; BuildTree follows with clear(), which
// removes the rest.
void ClearTreeData(QTreeWidget *tree)
{
    if (!tree || tree->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *first = tree->topLevelItem(0);
    FreeNodeData(first);
    qDeleteAll(first->takeChildren());
}

void BuildTree(QTreeWidget *tree, const QList<QIcon> &images, int kind, int startLevel, bool showCode,
               const QString &rootCaption, const QString &filter, const QString &connString, bool multiSelect,
               bool filterIsStatement, const QVariantList &filterParams)
{
    if (!tree)
        return;
    // The old content goes before kind and database are checked, so when BuildTree throws on one
    // of them the tree is left empty.
    ClearTreeData(tree);
    tree->clear();
    tree->setHeaderHidden(true);

    const TTreeKindDef def = TreeKindDef(kind);
    if (def.BaseSQL.isEmpty())
        throw DbError(QStringLiteral("unknown tree kind %1").arg(kind));

    const QString conn = connString.isEmpty() ? CurConnString : connString;
    const QString file = varnolt::db::dataSourceOf(conn);
    Connection db;
    if (file.isEmpty() || !db.open(file))
        throw DbError(db.lastError().isEmpty() ? QStringLiteral("no database to read the tree from") : db.lastError(),
                      conn);

    auto *root = new QTreeWidgetItem(tree);
    root->setText(0, rootCaption);
    // The root's data holds the field names, in the order in which each row node holds its values.
    SetNodeData(root, new TNodeData(def.Fields));
    if (!images.isEmpty()) {
        QIcon icon;
        icon.addPixmap(images.value(0).pixmap(16, 16), QIcon::Normal);
        icon.addPixmap(images.value(images.size() > 1 ? 1 : 0).pixmap(16, 16), QIcon::Selected);
        root->setIcon(0, icon);
    }

    // Also runs when no deepest level is found, so the caller gets an expanded, current root in
    // that case too.
    auto finish = [&] {
        tree->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        root->setExpanded(true);
        tree->setCurrentItem(root);
    };

    // For units the filter can be a whole SELECT. It then runs as given, without the start-level
    // condition or the order by, so it must itself return parents before children.
    const bool wholeStatement = kind == tkUnits && filterIsStatement;
    const bool hasFilter = !filter.trimmed().isEmpty();
    const bool hasLevel = !def.LevelField.isEmpty();
    QVariantList baseParams;
    if (kind == tkReports)
        baseParams << CurYear;

    QString sql;
    QVariantList params;
    if (wholeStatement) {
        sql = filter;
        params = filterParams;
    } else {
        sql = QStringLiteral("select * from (") + def.BaseSQL + QStringLiteral(") as aTreeTable");
        // The base statement's parameter stands before the filter's in the SQL text, so the values
        // are bound in the same order.
        params = baseParams;
        if (hasFilter) {
            sql += QStringLiteral(" where ") + filter;
            params += filterParams;
        }
        if (hasLevel && startLevel > 1)
            sql += (hasFilter ? QStringLiteral(" and ") : QStringLiteral(" where ")) + def.LevelField
                 + QStringLiteral(">=") + QString::number(startLevel);
        sql += QStringLiteral(" order by ") + def.CodeField;
    }

    int maxLevel = 0;
    if (hasLevel) {
        QString maxSql;
        QVariantList maxParams;
        if (wholeStatement) {
            maxSql = QStringLiteral("select max(") + def.LevelField + QStringLiteral(") as MaxLev from (") + filter
                   + QStringLiteral(") as aTreeTable");
            maxParams = filterParams;
        } else {
            maxSql = QStringLiteral("select max(") + def.LevelField + QStringLiteral(") as MaxLev from (")
                   + def.BaseSQL + QStringLiteral(") as aTreeTable");
            maxParams = baseParams;
            if (hasFilter) {
                maxSql += QStringLiteral(" where ") + filter;
                maxParams += filterParams;
            }
        }
        const ResultSet m = db.queryOrThrow(maxSql, maxParams);
        // max() over no rows is Null, so an empty result ends here with the root alone.
        if (m.isEmpty() || !levelOf(m.value(0, 0), maxLevel)) {
            finish();
            return;
        }
    }

    const ResultSet rows = db.queryOrThrow(sql, params);
    const int codeCol = rows.fieldIndex(def.CodeField);
    const int captionCol = rows.fieldIndex(def.CaptionField);
    const int levelCol = hasLevel ? rows.fieldIndex(def.LevelField) : -1;
    QList<int> fieldCols;
    for (const QString &f : def.Fields)
        fieldCols << rows.fieldIndex(f);

    // levelSlots[i] holds the last node met at level startLevel + i - 1; slot 0 is the root.
    QList<QTreeWidgetItem *> levelSlots(qMax(1, maxLevel - startLevel + 2), nullptr);
    // With start level 2 and a deepest level of 3 there are 3 slots: the root, level 2 and level
    // 3.
    levelSlots[0] = root;

    for (int r = 0; r < rows.rowCount(); ++r) {
        QString caption = valueText(rows.value(r, captionCol), def.CaptionField);
        if (showCode)
            caption = valueText(rows.value(r, codeCol), def.CodeField) + QLatin1Char(' ') + caption;
        caption += def.CaptionSuffix;

        QStringList values;
        // A field the statement didn't return gives "" instead of being left out, so positions
        // keep matching def.Fields.
        for (int i = 0; i < def.Fields.size(); ++i)
            values << (fieldCols[i] < 0 ? QString() : valueText(rows.value(r, fieldCols[i]), def.Fields[i]));

        QTreeWidgetItem *parent = root;
        int slot = -1;
        if (hasLevel) {
            int level = 0;
            // A row without a level (or above the start level) hangs under the root and is no
            // one's parent; a row whose parent level was not met yet hangs under the root too.
            if (levelOf(rows.value(r, levelCol), level) && level - startLevel >= 0) {
                slot = level - startLevel + 1;
                if (slot >= levelSlots.size())
                    levelSlots.resize(slot + 1, nullptr);
                // With start level 1 a level 3 row gets slot 3 and takes the node in slot 2, the
                // last level 2 node, as its parent.
                if (QTreeWidgetItem *p = levelSlots[slot - 1])
                    parent = p;
            }
        }
        auto *node = new QTreeWidgetItem(parent);
        node->setText(0, caption);
        SetNodeData(node, new TNodeData(values));
        // A later node of the same level takes over the slot, so deeper rows that follow go under
        // it. Kinds without levels keep slot -1, and their rows all hang directly under the root.
        if (slot > 0)
            levelSlots[slot] = node;
    }

    finish();
}

// Hands out valueText, which is local to this source, so a value formatted elsewhere reads the
// same as in the node data.
QString TreeValueText(const QVariant &value, const QString &field)
{
    return valueText(value, field);
}
