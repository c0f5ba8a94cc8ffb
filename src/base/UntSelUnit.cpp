/*
 * Lets the user choose units from a tree, either one node or several ticked ones, and returns them
 * in parallel lists. The mode fields have to be set after construction and before showing, because
 * FormShow reads them to pick the query that fills the tree. With several allowed, mouse presses
 * set the ticks and refuse a unit together with its superior or subordinate, and bbOkClick
 * collects them; in single mode the current node counts. The tree holds budget units or
 * enterprises, whose node values lie at different positions, so code reading them asks unitTree()
 * first.
 */
#include "base/UntSelUnit.h"

#include "base/UntUnitSave.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using varnolt::db::DbError;
using varnolt::db::ResultSet;

namespace {

// Keeps the image number on the node, since an icon cannot be asked which number it was made from.
// IsTicked depends on it.
constexpr int ImageRole = Qt::UserRole + 0x494D;

// Images 0 and 1 differ only in their fill colour, 4 is the ticked box, and other numbers, such as
// the 2 used for unticked, give an empty box.
QIcon drawnImage(int index)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
    case 1:
        p.setBrush(index == 0 ? QColor(0xD9, 0xA4, 0x41) : QColor(0xF0, 0xC0, 0x50));
        p.setPen(QColor(0x8A, 0x62, 0x1A));
        p.drawRect(2, 4, 12, 9);
        break;
    case 4:
        p.setPen(QPen(QColor(0x2E, 0x7D, 0x32), 2));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 12, 12);
        p.drawLine(4, 8, 7, 11);
        p.drawLine(7, 11, 12, 4);
        break;
    default:
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.setBrush(Qt::white);
        p.drawRect(2, 2, 12, 12);
        break;
    }
    return QIcon(pm);
}

// The top node is treated as a heading, not a unit, so ticking, collecting and single selection
// all leave it out.
bool isRoot(const QTreeWidgetItem *node) { return node && !node->parent(); }

// A node without data gives an empty list. Readers use value(i), which returns an empty string
// past the end, so they need no length check. In the unit tree 0 is the id, 2 the type code, 3 the
// code, 4 the name and 10 the level; for enterprises 0 is the code and 1 the name.
QStringList valuesOf(const QTreeWidgetItem *node)
{
    const TNodeData *d = NodeData(node);
    return d ? d->Values : QStringList();
}

// Visits a parent before its children, so collected units come out in tree order. A null node is
// accepted, which covers topLevelItem(0) of an empty tree.
void walk(QTreeWidgetItem *node, const std::function<void(QTreeWidgetItem *)> &f)
{
    if (!node)
        return;
    f(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), f);
}

} // namespace

// The main window's image is preferred; the drawn one is used when there is no main window or its
// icon is null.
QIcon UnitTreeImage(int index)
{
    if (MainHost()) {
        const QIcon icon = MainHost()->TreeImage(index);
        if (!icon.isNull())
            return icon;
    }
    return drawnImage(index);
}

QString SystemConnString()
{
    return varnolt::db::connectionString(AppSvr ? AppSvr->Conn(0).fileName() : QString(), QString());
}

TFrmSelUnit::TFrmSelUnit(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmSelUnit"));
    setWindowTitle(QStringLiteral("选择单位"));
    SelectionDefaults();
    resize(380, 480);

    auto *layout = new QVBoxLayout(this);
    tvUnit = new QTreeWidget(this);
    tvUnit->setObjectName(QStringLiteral("tvUnit"));
    tvUnit->setHeaderHidden(true);
    tvUnit->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvUnit->installEventFilter(this);
    layout->addWidget(tvUnit, 1);
    auto *bottom = new QHBoxLayout;
    cbSelAllDept = new QCheckBox(QStringLiteral("全选一级单位"), this);
    cbSelAllDept->setObjectName(QStringLiteral("cbSelAllDept"));
    bottom->addWidget(cbSelAllDept);
    bottom->addStretch();
    bbOk = new QPushButton(QStringLiteral("确定"), this);
    bbOk->setObjectName(QStringLiteral("bbOk"));
    bbCancel = new QPushButton(QStringLiteral("取消"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    for (QPushButton *b : {bbOk, bbCancel}) {
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(bbOk, &QPushButton::clicked, this, &TFrmSelUnit::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFrmSelUnit::bbCancelClick);
    connect(cbSelAllDept, &QCheckBox::clicked, this, &TFrmSelUnit::cbSelAllDeptClick);
    connect(tvUnit, &QTreeWidget::itemDoubleClicked, this, [this] { tvUnitDblClick(); });
    // itemPressed fires for each mouse button and does not say which, so the button state is asked
    // here to keep a right click from changing a tick.
    connect(tvUnit, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *node) {
        if (QApplication::mouseButtons() & Qt::LeftButton)
            tvUnitMouseDown(node);
    });
}

// SelYear takes the business year at construction. CodePrefix, SelYear and MaxLevel count only in
// the single-selection case of FormShow that has a DeptCode.
void TFrmSelUnit::SelectionDefaults()
{
    SelMode.clear();
    SingleSelect = 0;
    UseUnitTable = 0;
    CheckAuxInfo = 0;
    DeptCode.clear();
    CodePrefix.clear();
    SelYear = CurYear;
    MaxLevel = 0;
}

bool TFrmSelUnit::IsTicked(const QTreeWidgetItem *node) { return node && node->data(0, ImageRole).toInt() == 4; }

// Number and icon are set together, so what IsTicked reports matches what the user sees.
void TFrmSelUnit::setImage(QTreeWidgetItem *node, int image)
{
    node->setData(0, ImageRole, image);
    node->setIcon(0, UnitTreeImage(image));
}

void TFrmSelUnit::SetTicked(QTreeWidgetItem *node, bool ticked) { setImage(node, ticked ? 4 : 2); }

// Restoring a minimised window must not run FormShow again, as that would build the tree anew and
// clear the ticks.
void TFrmSelUnit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmSelUnit::FormShow()
{
    if (QWidget *w = parentWidget() ? parentWidget()->window() : nullptr)
        move(w->geometry().center() - rect().center());
    const bool several = SingleSelect != 1;
    cbSelAllDept->setVisible(unitTree() && several);
    cbSelAllDept->setChecked(false);

    const QList<QIcon> images{UnitTreeImage(0), UnitTreeImage(1)};
    try {
        if (!unitTree()) {
            // Enterprises are read from the database of the current kind of business: connection 1
            // for budget, 2 for final accounts.
            const QString conn =
                varnolt::db::connectionString(AppSvr->Conn(BudgetKind + 1).fileName(), QString());
            BuildTree(tvUnit, images, tkEnterprises, 1, true, QStringLiteral("外部表单位"), QString(), conn, false);
        } else if (several) {
            BuildTree(tvUnit, images, tkUnits, 1, true, QStringLiteral("预算单位"),
                      QStringLiteral("CurYear=? and IsLeaf=0"), SystemConnString(), true, false, {CurYear});
            // Gives each unit node the unticked image and its number from the start, so the boxes
            // are visible before the first press.
            walk(tvUnit->topLevelItem(0), [this](QTreeWidgetItem *n) {
                if (!isRoot(n))
                    SetTicked(n, false);
            });
        } else if (!DeptCode.isEmpty()) {
            QStringList terms;
            QVariantList params;
            // Adds the superior units above the prefix, one term per level. With MaxLevel 4 these
            // are levels 1 and 2, and with 2 or less there are none. The parameters must follow
            // the order of the question marks: here two terms of two values and four for the term
            // below, eight in all.
            for (int a = 1; a <= MaxLevel - 2; ++a) {
                terms << QStringLiteral("(CurYear=? and UnitCode=?)");
                params << SelYear << GetCodePrefix(a, CodePrefix);
            }
            terms << QStringLiteral("(CurYear=? and substr(UnitCode,1,?)=? and IDClass<=?)");
            params << SelYear << int(CodePrefix.size()) << CodePrefix << MaxLevel;
            // The outer parentheses keep the or terms together should the condition be combined
            // with others by and.
            BuildTree(tvUnit, images, tkUnits, 1, true, QStringLiteral("预算单位"),
                      QLatin1Char('(') + terms.join(QStringLiteral(" or ")) + QLatin1Char(')'), SystemConnString(),
                      false, false, params);
        } else {
            BuildTree(tvUnit, images, tkUnits, 1, true, QStringLiteral("预算单位"), QStringLiteral("CurYear=?"),
                      SystemConnString(), false, false, {CurYear});
        }
    } catch (const DbError &e) {
        ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
    }
    // After a failed query the tree may have no top node at all, hence the test.
    if (tvUnit->topLevelItemCount() > 0)
        tvUnit->setCurrentItem(tvUnit->topLevelItem(0));
}

// Flips the tick first and takes it back if it clashes. Single mode uses no ticks, and enterprises
// have no levels to compare, so both return early.
void TFrmSelUnit::tvUnitMouseDown(QTreeWidgetItem *node)
{
    if (SingleSelect == 1 || !node || isRoot(node))
        return;
    tvUnit->setCurrentItem(node);
    SetTicked(node, !IsTicked(node));
    if (!unitTree())
        return;

    const QStringList v = valuesOf(node);
    const QString code = v.value(3);
    const int level = v.value(10).toInt();
    // Collects the codes that may not be ticked along with this node. For a unit of level 3 the
    // loop adds its superiors at levels 1 and 2.
    QStringList related;
    for (int a = 1; a < level; ++a)
        related << GetCodePrefix(a, code);
    ResultSet r;
    // Adds the units below. Comparing the start of ParenCode finds children and also deeper levels
    // whose parent code begins with this one.
    if (AppSvr->Conn(0).query(QStringLiteral("select UnitCode from Unit where CurYear=? and IsLeaf=0 and ") +
                                  QStringLiteral("substr(ParenCode,1,?)=? and UnitCode<>?"),
                              r, {CurYear, int(code.size()), code, code})) {
        for (int i = 0; i < r.rowCount(); ++i)
            related << varnolt::db::textOf(r.value(i, 0));
    }

    bool clash = false;
    walk(tvUnit->topLevelItem(0), [&](QTreeWidgetItem *n) {
        if (n == node || isRoot(n) || !IsTicked(n))
            return;
        const QStringList nv = valuesOf(n);
        // A related code alone is not enough: value 6 must agree too, so equal codes under
        // different values there do not clash.
        if (nv.value(6) == v.value(6) && related.contains(nv.value(3)))
            clash = true;
    });
    if (clash) {
        SetTicked(node, false);
        node->setSelected(false);
        ShowInfo(QStringLiteral("上下级单位不能同时选择，请取消后重新选择！"));
        tvUnit->setCurrentItem(tvUnit->topLevelItem(0));
    }
}

// Ticking the box marks the first level and clears everything deeper, which keeps superior and
// subordinate units from being selected together. Clearing it removes only first-level ticks;
// deeper ones set by hand stay. The slot hangs on clicked, so FormShow can reset the box without
// starting it.
void TFrmSelUnit::cbSelAllDeptClick()
{
    QTreeWidgetItem *root = tvUnit->topLevelItem(0);
    if (!root)
        return;
    const bool all = cbSelAllDept->isChecked();
    walk(root, [&](QTreeWidgetItem *n) {
        if (isRoot(n))
            return;
        const bool firstLevel = n->parent() == root;
        if (all)
            SetTicked(n, firstLevel);
        else if (firstLevel)
            SetTicked(n, false);
    });
}

// The lists are emptied first, so a refused attempt leaves no result from an earlier one.
void TFrmSelUnit::bbOkClick()
{
    SelIds.clear();
    SelCodes.clear();
    SelNames.clear();
    SelTypeCodes.clear();
    SelIsAtBJ.clear();

    if (SingleSelect != 1) {
        QList<QTreeWidgetItem *> ticked;
        walk(tvUnit->topLevelItem(0), [&](QTreeWidgetItem *n) {
            if (!isRoot(n) && IsTicked(n))
                ticked << n;
        });
        if (ticked.isEmpty()) {
            ShowInfo(QStringLiteral("没有选择单位！"));
            return;
        }
        // Enterprises fill only the codes and names. SelIsAtBJ is filled in single mode alone and
        // stays empty here.
        for (QTreeWidgetItem *n : ticked) {
            const QStringList v = valuesOf(n);
            if (unitTree()) {
                SelIds << v.value(0);
                SelCodes << v.value(3);
                SelNames << v.value(4);
                SelTypeCodes << v.value(2);
            } else {
                SelCodes << v.value(0);
                SelNames << v.value(1);
            }
        }
        accept();
        return;
    }

    QTreeWidgetItem *node = tvUnit->currentItem();
    if (!node || isRoot(node)) {
        ShowInfo(QStringLiteral("不能选择根节点！"));
        return;
    }
    // A last-level unit is one without children in the tree as built, so a unit at MaxLevel passes
    // even if the table has units below it. SelMode "ALL", in upper or lower case, lifts the rule.
    if (SelMode.toUpper() != QLatin1String("ALL") && node->childCount() > 0) {
        ShowInfo(QStringLiteral("请选择末级单位！"));
        return;
    }
    const QStringList v = valuesOf(node);
    if (unitTree() && CheckAuxInfo == 1) {
        if (v.value(9) == QLatin1String("True")) {
            ShowInfo(QStringLiteral("一级部委不能做为基层单位录入数据！"));
            return;
        }
        ResultSet r;
        if (!AppSvr->Conn(0).query(QStringLiteral("select Principal,PersonnelPrincipal,HndlePrincipal,LinkPerson,"
                                                  "LinkPhone,Address,ProCode from Unit where Id=?"),
                                   r, {v.value(0)})) {
            ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + AppSvr->Conn(0).lastStatement());
            return;
        }
        // The province code is column 6 and is required only for final accounts. The loop below
        // stops before it and demands the six contact columns for both kinds.
        if (BudgetKind == 1 && varnolt::db::textOf(r.value(0, 6)).trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("请将单位省份（直辖市）录入后，再进行数据录入！"));
            return;
        }
        for (int c = 0; c < 6; ++c) {
            if (varnolt::db::textOf(r.value(0, c)).trimmed().isEmpty()) {
                ShowInfo(QStringLiteral("请将单位辅助信息录入完整，再进行数据录入！"));
                return;
            }
        }
    }
    if (unitTree()) {
        SelIds << v.value(0);
        SelCodes << v.value(3);
        SelNames << v.value(4);
        SelTypeCodes << v.value(2);
        SelIsAtBJ << v.value(11);
    } else {
        SelCodes << v.value(0);
        SelNames << v.value(1);
    }
    accept();
}

void TFrmSelUnit::bbCancelClick() { reject(); }

// The first press of a double click has already made the node current, which is what bbOkClick
// reads. With several allowed, presses only set ticks.
void TFrmSelUnit::tvUnitDblClick()
{
    if (SingleSelect == 1)
        bbOkClick();
}

void TFrmSelUnit::tvUnitKeyPress(int key)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SingleSelect == 1)
        bbOkClick();
}

// Takes Enter before the tree can treat it as activating an item. The key is consumed in multiple
// mode as well, where tvUnitKeyPress does nothing with it.
bool TFrmSelUnit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvUnit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            tvUnitKeyPress(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmSelUnit::keyPressEvent(QKeyEvent *event)
{
    // Enter is the tree's; the dialog has no default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
