/*
 * Lets the user pick a unit from a chosen year and copies it, together with its ancestors, into
 * the current year. ImportUnitFromYear runs the dialog modally and hands back the unit's code only
 * when it was accepted. Choosing a year rebuilds the tree; the OK button and a double click both
 * go through the checks in btnOkClick, which closes the dialog only after a successful copy.
 */
#include "base/untImportUnit.h"

#include "base/UntSelUnit.h"
#include "base/UntUnitImport.h"
#include "base/UntUnitSave.h"
#include "core/UntPublic.h"
#include "core/UntTree.h"
#include "platform/db/Database.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using varnolt::db::DbError;

TfrmImpUnit::TfrmImpUnit(int year, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmImpUnit"));
    setWindowTitle(QStringLiteral("导入单位"));
    resize(400, 500);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("年度:"), this));
    cbYear = new QComboBox(this);
    cbYear->setObjectName(QStringLiteral("cbYear"));
    cbYear->setEditable(false);
    cbYear->installEventFilter(this);
    top->addWidget(cbYear, 1);
    layout->addLayout(top);
    tvUnit = new QTreeWidget(this);
    tvUnit->setObjectName(QStringLiteral("tvUnit"));
    tvUnit->setHeaderHidden(true);
    layout->addWidget(tvUnit, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancle = new QPushButton(QStringLiteral("取消"), this);
    btnCancle->setObjectName(QStringLiteral("btnCancle"));
    for (QPushButton *b : {btnOk, btnCancle}) {
        // Otherwise QDialog would let Enter press one of these buttons.
        b->setAutoDefault(false);
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);

    connect(btnOk, &QPushButton::clicked, this, &TfrmImpUnit::btnOkClick);
    connect(btnCancle, &QPushButton::clicked, this, &TfrmImpUnit::btnCancleClick);
    connect(tvUnit, &QTreeWidget::itemDoubleClicked, this, [this] { tvUnitDblClick(); });
    FormCreate(year);
    // Connected only after FormCreate: filling the list changes the index and would rebuild the
    // tree too early. FormCreate calls cbYearChange itself once the year is set.
    connect(cbYear, &QComboBox::currentIndexChanged, this, &TfrmImpUnit::cbYearChange);
}

void TfrmImpUnit::FormCreate(int year)
{
    for (int y : YearsWithUnits(CurYear))
        cbYear->addItem(QString::number(y), y);
    // findData gives -1 for a year that is not in the list; nothing is selected then, and
    // SelectedYear() returns 0.
    cbYear->setCurrentIndex(cbYear->findData(year));
    cbYearChange();
}

int TfrmImpUnit::SelectedYear() const { return cbYear->currentData().toInt(); }

void TfrmImpUnit::cbYearChange()
{
    try {
        // The selected year fills the question mark of the condition.
        BuildTree(tvUnit, {UnitTreeImage(0), UnitTreeImage(1)}, tkUnits, 1, true, QStringLiteral("预算单位"),
                  QStringLiteral("CurYear=?"), SystemConnString(), false, false, {SelectedYear()});
    } catch (const DbError &e) {
        ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
    }
    QTreeWidgetItem *root = tvUnit->topLevelItem(0);
    // Starts on the first unit, because btnOkClick refuses the root.
    if (root && root->childCount() > 0)
        tvUnit->setCurrentItem(root->child(0));
}

bool TfrmImpUnit::eventFilter(QObject *watched, QEvent *event)
{
    // The year list ignores backspace.
    if (watched == cbYear && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace)
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmImpUnit::tvUnitDblClick() { btnOkClick(); }

void TfrmImpUnit::btnOkClick()
{
    QTreeWidgetItem *node = tvUnit->currentItem();
    // The root is recognised by having no parent item.
    if (!node || !node->parent()) {
        ShowInfo(QStringLiteral("不能选择根节点！"));
        return;
    }
    const TNodeData *d = NodeData(node);
    const QString code = d ? d->Values.value(3) : QString();
    // With rule "223" the longest code has 7 characters, so one of 8 is refused. Only the total
    // length is compared here, not whether the code fits a level.
    if (code.size() > CodePrefixLength(UnitCodeRule, RuleLevels(UnitCodeRule))) {
        ShowInfo(QStringLiteral("当前单位编码长度大于系统单位编码级次的最大长度！"));
        return;
    }
    if (!UnitNotInYear(code, CurYear)) {
        ShowInfo(QStringLiteral("该单位已经存在！"));
        return;
    }
    // When the copy fails the dialog stays open and FUnitCode is not set.
    if (CopyUnitWithAncestors(code, SelectedYear())) {
        FUnitCode = code;
        accept();
    }
}

void TfrmImpUnit::btnCancleClick() { reject(); }

bool ImportUnitFromYear(int year, QString &unitCode, QWidget *owner)
{
    TfrmImpUnit dialog(year, owner);
    const bool ok = varnolt::ui::dialogs().execModal(&dialog) == QDialog::Accepted;
    // After a cancel the caller's unitCode keeps its old value.
    if (ok)
        unitCode = dialog.FUnitCode;
    return ok;
}
