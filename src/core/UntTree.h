#pragma once
// The one tree loader of the program: years, report templates, budget units, the units of an
// imported enterprise list and departments. Each node carries a TNodeData with its row's values,
// which the forms read by position.
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// The values of one node: for a row node the row's values as text, in the order of its kind's
// field list (yes/no values as "True"/"False", Null as ""); for the root the field names.
class TNodeData
{
public:
    TNodeData() = default;
    explicit TNodeData(QStringList values) : Values(std::move(values)) {}
    QStringList Values;
};

// The node data of a node, or nullptr. The node owns it: it is freed with the node.
TNodeData *NodeData(const QTreeWidgetItem *node);
// Gives the node its data (taking ownership); nullptr frees what it had.
void SetNodeData(QTreeWidgetItem *node, TNodeData *data);
// Frees the data of the node and of every node below it.
void FreeNodeData(QTreeWidgetItem *node);
// Frees the data of the first node and everything below it and deletes the first node's children.
void ClearTreeData(QTreeWidget *tree);

// The text a node takes for a value of `field`, as the tree loader writes it (yes/no fields
// "True"/"False", Null empty).
QString TreeValueText(const QVariant &value, const QString &field);

// The tree kinds.
enum TreeKind { tkYears = 0, tkReports = 1, tkUnits = 2, tkEnterprises = 3, tkDepartments = 4 };

struct TTreeKindDef {
    QString BaseSQL;
    QString CodeField;
    QString CaptionField;
    QString CaptionSuffix;
    QString LevelField;  // empty: every row under the root
    QStringList Fields;
};
// The definition of kind 0..4 (the reports statement with the current year put in).
TTreeKindDef TreeKindDef(int kind);

// Fills the tree from one kind. images: 0 the root, 1 the root when selected. filter: a condition
// (bound with filterParams), or for kind 2 with filterIsStatement the whole statement. connString:
// the connection string of the database to read; empty means CurConnString. Statement failures
// are raised (varnolt::db::DbError) to the caller; an empty result leaves the root alone.
void BuildTree(QTreeWidget *tree, const QList<QIcon> &images, int kind, int startLevel, bool showCode,
               const QString &rootCaption, const QString &filter, const QString &connString,
               bool multiSelect, bool filterIsStatement = false, const QVariantList &filterParams = {});
