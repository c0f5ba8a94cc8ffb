/*
 * Shows the current year's budget units in a tree with their details on two pages, and starts
 * adding, modifying, deleting, clearing, forced changes and import. EditMode steers it: 0
 * browsing, 1 adding, 2 modifying. While it is not 0 the tree is disabled and tvUnitChange leaves
 * the fields alone, so the selected node stays the unit being modified or the superior of the new
 * one. A save runs GatherInput, CheckUnitInput and SaveUnit, then returns to browsing through
 * RefreshUnitTree. Departments are first-level units whose name and code follow the department
 * combo, with superior, type and province hidden.
 */
#include "base/UntUnit.h"

#include "base/UntForceModify.h"
#include "base/UntSelUnit.h"
#include "base/UntUnitDelete.h"
#include "base/UntUnitImport.h"
#include "base/untImportUnit.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "core/UntTree.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

namespace {

// The combo items keep their code under this role. Qt::UserRole holds the value given to addItem,
// which for a department is its ID and not its code.
constexpr int CodeRole = Qt::UserRole + 1;

// Edit limits count GBK bytes, as the stored columns do.
class GbkByteLimit : public QValidator
{
public:
    GbkByteLimit(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}
    State validate(QString &input, int &) const override
    {
        // Invalid makes the line edit refuse the keystroke, where Intermediate would let it in.
        // With a limit of 20, ten Chinese characters fit and an eleventh is refused.
        return GbkByteLength(input) <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};

// The edit is the validator's parent and deletes it along with itself.
void limitBytes(QLineEdit *edit, int maxBytes) { edit->setValidator(new GbkByteLimit(maxBytes, edit)); }

// The memo has no validator: an edit that would pass the limit is taken back.
void limitBytes(QPlainTextEdit *memo, int maxBytes)
{
    // The last accepted text has to outlive the single call, so it is shared with the lambda and
    // lives as long as the connection.
    auto last = std::make_shared<QString>();
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxBytes, last] {
        const QString text = memo->toPlainText();
        if (GbkByteLength(text) <= maxBytes) {
            *last = text;
            return;
        }
        // Putting the old text back would emit textChanged again and re-enter this handler.
        const QSignalBlocker block(memo);
        memo->setPlainText(*last);
        // setPlainText leaves the cursor at the start; it is moved to the end so that typing can
        // go on there.
        QTextCursor c = memo->textCursor();
        c.movePosition(QTextCursor::End);
        memo->setTextCursor(c);
    });
}

// False for null as well, which is why callers test for a missing node separately.
bool isRoot(const QTreeWidgetItem *node) { return node && !node->parent(); }

void paintGrey(QLineEdit *edit)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, QColor(236, 233, 216));
    edit->setPalette(p);
}

// Builds one tree from full paths by reusing the nodes they share: root/A/B and root/A/C give a
// single A with two children. Only siblings are compared, so a name may occur again at another
// depth.
QTreeWidget *exampleTree(QWidget *parent, const QList<QStringList> &paths)
{
    auto *tree = new QTreeWidget(parent);
    tree->setHeaderHidden(true);
    for (const QStringList &path : paths) {
        QTreeWidgetItem *node = nullptr;
        for (const QString &name : path) {
            QTreeWidgetItem *found = nullptr;
            // A null node stands for the invisible top of the tree, so the first name of a path is
            // looked for among the top-level items.
            const int n = node ? node->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < n && !found; ++i) {
                QTreeWidgetItem *c = node ? node->child(i) : tree->topLevelItem(i);
                if (c->text(0) == name)
                    found = c;
            }
            if (!found) {
                found = node ? new QTreeWidgetItem(node) : new QTreeWidgetItem(tree);
                found->setText(0, name);
            }
            node = found;
        }
    }
    tree->expandAll();
    return tree;
}

} // namespace

TfrmUnit::TfrmUnit(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmUnit"));
    setWindowTitle(QStringLiteral("预算单位"));
    resize(960, 620);

    struct Btn {
        QAction **action;
        const char *name;
        const char *caption;
        const char *hint;
    } buttons[] = {
        {&tBtnAdd, "tBtnAdd", "增加", nullptr},
        {&tBtnModify, "tBtnModify", "修改", nullptr},
        {&tBtnDelete, "tBtnDelete", "删除", "删除当前单位"},
        {&tBtnSave, "tBtnSave", "保存", nullptr},
        {&tBtnCancel, "tBtnCancel", "撤消", nullptr},
        {&tBtnRefresh, "tBtnRefresh", "刷新", nullptr},
        {&tBtnClear, "tBtnClear", "清空数据", "清空当前单位的所有数据"},
        {&tBtnForceMd, "tBtnForceMd", "强制修改", nullptr},
        {&tBtnAllDelete, "tBtnAllDelete", "强制删除", "强制删除当前单位以及其所有数据"},
        {&tBtnImpUnit, "tBtnImpUnit", "导入单位", "导入往年单位信息"},
    };
    for (const Btn &b : buttons) {
        *b.action = new QAction(QString::fromUtf8(b.caption), this);
        (*b.action)->setObjectName(QLatin1String(b.name));
        if (b.hint)
            (*b.action)->setToolTip(QString::fromUtf8(b.hint));
        // Each action goes in directly before tBtnClose, which keeps the order of the table and
        // leaves Close at the end.
        ToolBar1->insertAction(tBtnClose, *b.action);
    }
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnAdd, &QAction::triggered, this, &TfrmUnit::tBtnAddClick);
    connect(tBtnModify, &QAction::triggered, this, &TfrmUnit::tBtnModifyClick);
    connect(tBtnDelete, &QAction::triggered, this, &TfrmUnit::tBtnDeleteClick);
    connect(tBtnSave, &QAction::triggered, this, &TfrmUnit::tBtnSaveClick);
    connect(tBtnCancel, &QAction::triggered, this, &TfrmUnit::tBtnCancelClick);
    connect(tBtnRefresh, &QAction::triggered, this, &TfrmUnit::tBtnRefreshClick);
    connect(tBtnClear, &QAction::triggered, this, &TfrmUnit::tBtnClearClick);
    connect(tBtnForceMd, &QAction::triggered, this, &TfrmUnit::tBtnForceMdClick);
    connect(tBtnAllDelete, &QAction::triggered, this, &TfrmUnit::tBtnAllDeleteClick);
    connect(tBtnImpUnit, &QAction::triggered, this, &TfrmUnit::tBtnImpUnitClick);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    tvUnit = new QTreeWidget(splitter);
    tvUnit->setObjectName(QStringLiteral("tvUnit"));
    tvUnit->setHeaderHidden(true);
    tvUnit->setMinimumWidth(260);
    // Mouse events of a scroll area arrive at its viewport, not at the tree itself, and without
    // tracking they come only while a button is held down.
    tvUnit->viewport()->installEventFilter(this);
    tvUnit->viewport()->setMouseTracking(true);
    // The handler uses the fields made by BuildPages below. That is fine here because the tree
    // stays empty until FormShow fills it.
    connect(tvUnit, &QTreeWidget::currentItemChanged, this, [this] { tvUnitChange(); });

    pcUnit = new QTabWidget(splitter);
    pcUnit->setObjectName(QStringLiteral("pcUnit"));
    BuildPages();
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    ClientLayout()->addWidget(splitter, 1);
}

TfrmUnit::~TfrmUnit()
{
    // FormDestroy: the combos' items carry their values themselves.
    ClearCombo(cbDept);
    ClearCombo(cbUnitType);
}

void TfrmUnit::BuildPages()
{
    tsMainInfo = new QWidget;
    tsMainInfo->setObjectName(QStringLiteral("tsMainInfo"));
    pcUnit->addTab(tsMainInfo, QStringLiteral("单位主要信息"));
    auto *g = new QGridLayout(tsMainInfo);
    g->setContentsMargins(24, 18, 24, 12);
    g->setVerticalSpacing(10);
    int row = 0;
    // Places the label in the current row without leaving it; the last field of each row advances
    // the counter.
    auto label = [&](const QString &text) {
        auto *l = new QLabel(text, tsMainInfo);
        g->addWidget(l, row, 0, Qt::AlignRight);
        return l;
    };

    lblDept = label(QStringLiteral("部    委:"));
    cbDept = new QComboBox(tsMainInfo);
    cbDept->setObjectName(QStringLiteral("cbDept"));
    cbDept->setEditable(true);
    // Text typed into the combo serves for searching and must not become a new entry.
    cbDept->setInsertPolicy(QComboBox::NoInsert);
    g->addWidget(cbDept, row++, 1, 1, 2);

    lblUpUnit = label(QStringLiteral("上级单位:"));
    edtUpUnit = new QLineEdit(tsMainInfo);
    edtUpUnit->setObjectName(QStringLiteral("edtUpUnit"));
    edtUpUnit->setReadOnly(true);
    g->addWidget(edtUpUnit, row++, 1, 1, 2);

    label(QStringLiteral("编码格式:"));
    lblCode = new QLabel(tsMainInfo);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    g->addWidget(lblCode, row++, 1, 1, 2);

    label(QStringLiteral("单位编码:"));
    auto *codes = new QHBoxLayout;
    // The left edit shows the superior's code and cannot be typed in, the right one takes only the
    // unit's own part. Code 001002 below 001 appears as 001 and 002.
    edtDeptCode = new QLineEdit(tsMainInfo);
    edtDeptCode->setObjectName(QStringLiteral("edtDeptCode"));
    edtDeptCode->setReadOnly(true);
    edtUnitCode = new QLineEdit(tsMainInfo);
    edtUnitCode->setObjectName(QStringLiteral("edtUnitCode"));
    codes->addWidget(edtDeptCode, 2);
    codes->addWidget(edtUnitCode, 1);
    g->addLayout(codes, row++, 1, 1, 2);

    label(QStringLiteral("单位名称:"));
    edtUnitName = new QLineEdit(tsMainInfo);
    edtUnitName->setObjectName(QStringLiteral("edtUnitName"));
    limitBytes(edtUnitName, 200);
    btnUnitName = new QPushButton(QStringLiteral("..."), tsMainInfo);
    btnUnitName->setObjectName(QStringLiteral("btnUnitName"));
    btnUnitName->setToolTip(QStringLiteral("导入往年单位"));
    btnUnitName->setFixedWidth(32);
    btnUnitName->setAutoDefault(false);
    g->addWidget(edtUnitName, row, 1);
    g->addWidget(btnUnitName, row++, 2);

    lblUnitType = label(QStringLiteral("单位性质:"));
    cbUnitType = new QComboBox(tsMainInfo);
    cbUnitType->setObjectName(QStringLiteral("cbUnitType"));
    g->addWidget(cbUnitType, row++, 1, 1, 2);

    lblProvince = label(QStringLiteral("省  份(直辖市):"));
    cbProvince = new QComboBox(tsMainInfo);
    cbProvince->setObjectName(QStringLiteral("cbProvince"));
    cbIsCapital = new QCheckBox(QStringLiteral("是否在京"), tsMainInfo);
    cbIsCapital->setObjectName(QStringLiteral("cbIsCapital"));
    // Stays hidden and serves as a flag: cbProvinceChange sets it and GatherInput reads it.
    cbIsCapital->hide();
    g->addWidget(cbProvince, row, 1);
    g->addWidget(cbIsCapital, row++, 2);

    lblAllName = label(QStringLiteral("单位全称:"));
    edtAllName = new QLineEdit(tsMainInfo);
    edtAllName->setObjectName(QStringLiteral("edtAllName"));
    edtAllName->setReadOnly(true);
    g->addWidget(edtAllName, row++, 1, 1, 2);

    cbIsFirst = new QCheckBox(QStringLiteral("生成一级单位"), tsMainInfo);
    cbIsFirst->setObjectName(QStringLiteral("cbIsFirst"));
    // Hidden and in no layout, this box too is only a flag. It marks a first-level unit and is
    // changed from code through SetIsFirst.
    cbIsFirst->hide();

    auto *hint = new QHBoxLayout;
    lblHint = new QLabel(QStringLiteral("提示：当增加操作时，单位层次结构不明确，请参考"), tsMainInfo);
    lbInstance = new QLabel(QStringLiteral("<a href=\"#\">示例</a>"), tsMainInfo);
    lbInstance->setObjectName(QStringLiteral("lbInstance"));
    lbInstance->setCursor(Qt::PointingHandCursor);
    hint->addWidget(lblHint);
    hint->addWidget(lbInstance);
    hint->addStretch();
    g->addLayout(hint, row++, 0, 1, 3);
    BuildExamplePanel();
    g->addWidget(gbInstance, row++, 0, 1, 3);
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);

    tsSecondInfo = new QWidget;
    tsSecondInfo->setObjectName(QStringLiteral("tsSecondInfo"));
    pcUnit->addTab(tsSecondInfo, QStringLiteral("单位辅助信息"));
    auto *s = new QGridLayout(tsSecondInfo);
    s->setContentsMargins(24, 18, 24, 12);
    s->setVerticalSpacing(10);
    struct Field {
        QLineEdit **edit;
        const char *name;
        const char *caption;
        int bytes;
    } fields[] = {
        {&edtPrincipal, "edtPrincipal", "单位负责人:", 20},
        {&edtPersonnel, "edtPersonnel", "人事负责人:", 20},
        {&edtHndlePrincipal, "edtHndlePrincipal", "经办负责人:", 20},
        {&edtLinkPerson, "edtLinkPerson", "联系人姓名:", 20},
        {&edtLinkPhone, "edtLinkPhone", "联系人电话:", 20},
        {&edtAddress, "edtAddress", "地      址:", 200},
    };
    int r = 0;
    for (const Field &f : fields) {
        s->addWidget(new QLabel(QString::fromUtf8(f.caption), tsSecondInfo), r, 0, Qt::AlignRight);
        *f.edit = new QLineEdit(tsSecondInfo);
        (*f.edit)->setObjectName(QLatin1String(f.name));
        limitBytes(*f.edit, f.bytes);
        s->addWidget(*f.edit, r++, 1);
    }
    s->addWidget(new QLabel(QStringLiteral("备      注:"), tsSecondInfo), r, 0, Qt::AlignRight | Qt::AlignTop);
    mmUnit = new QPlainTextEdit(tsSecondInfo);
    mmUnit->setObjectName(QStringLiteral("mmUnit"));
    // 400 GBK bytes are the 200 Chinese characters promised by the note under the memo.
    limitBytes(mmUnit, 400);
    s->addWidget(mmUnit, r++, 1);
    s->addWidget(new QLabel(QStringLiteral("注意：备注信息不允许超过200个字"), tsSecondInfo), r++, 1);
    s->setColumnStretch(1, 1);

    // The signals in this block come from the user's actions only. Filling the fields from code
    // therefore does not run these handlers, and a loaded unit keeps its stored full name.
    connect(cbDept, &QComboBox::textActivated, this, [this] { cbDeptChange(); });
    connect(cbDept->lineEdit(), &QLineEdit::textEdited, this, [this] { cbDeptChange(); });
    connect(cbIsFirst, &QCheckBox::clicked, this, &TfrmUnit::cbIsFirstClick);
    connect(cbProvince, &QComboBox::activated, this, [this] { cbProvinceChange(); });
    connect(edtUnitName, &QLineEdit::textEdited, this, [this] { edtUnitNameKeyUp(); });
    connect(btnUnitName, &QPushButton::clicked, this, &TfrmUnit::btnUnitNameClick);
    connect(lbInstance, &QLabel::linkActivated, this, [this] { lbInstanceClick(); });

    // Enter moves on.
    connect(edtUnitCode, &QLineEdit::returnPressed, edtUnitName, [this] { edtUnitName->setFocus(); });
    connect(edtUnitName, &QLineEdit::returnPressed, this, [this] {
        // The type combo is hidden for departments and disabled for units with data; the focus
        // then stays where it is.
        if (cbUnitType->isVisible() && cbUnitType->isEnabled())
            cbUnitType->setFocus();
    });
    const QList<QWidget *> chain{edtPrincipal, edtPersonnel, edtHndlePrincipal, edtLinkPerson,
                                 edtLinkPhone, edtAddress, mmUnit};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget *next = chain[i + 1];
        // The cast holds because the loop ends one before the last entry, and mmUnit, the only one
        // that is no QLineEdit, stands last.
        connect(static_cast<QLineEdit *>(chain[i]), &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
}

void TfrmUnit::BuildExamplePanel()
{
    gbInstance = new QGroupBox(QStringLiteral("单位示例"), tsMainInfo);
    gbInstance->setObjectName(QStringLiteral("gbInstance"));
    auto *h = new QHBoxLayout(gbInstance);
    const QString root = QStringLiteral("预算单位");
    auto column = [&](const QString &title, const QList<QStringList> &paths, const QString &note) {
        auto *v = new QVBoxLayout;
        v->addWidget(new QLabel(title, gbInstance));
        QTreeWidget *t = exampleTree(gbInstance, paths);
        t->setMinimumHeight(110);
        v->addWidget(t);
        if (!note.isEmpty()) {
            auto *l = new QLabel(note, gbInstance);
            l->setWordWrap(true);
            v->addWidget(l);
        }
        h->addLayout(v);
    };
    column(QStringLiteral("一级单位创建示例"), {{root, "一级单位", "一级单位本级"}}, QString());
    column(QStringLiteral("二级单位创建示例"),
           {{root, "一级单位", "二级A单位", "二级A单位本级"}, {root, "一级单位", "二级B单位"}},
           QStringLiteral("其中：二级A单位存在下级单位，二级B单位不存在下级单位"));
    column(QStringLiteral("三级单位创建示例"), {{root, "一级单位", "二级单位", "三级单位"}}, QString());
}

// ---- helpers -------------------------------------------------------------------------------------

bool TfrmUnit::SelectedUnit(QStringList &values, bool &hasSubordinates) const
{
    // On false both output parameters keep what the caller put in.
    QTreeWidgetItem *node = tvUnit->currentItem();
    if (!node || isRoot(node))
        return false;
    values = SelectedValues();
    hasSubordinates = node->childCount() > 0;
    return true;
}

// The texts of the selected node, or an empty list for none or the root. Positions used here: 0
// Id, 3 unit code, 4 name, 5 type name, 6 department code, 7 superior's code, 8 full name, 9
// "True" for a department, 10 level, 11 "True" for a unit in Beijing, 12 province code. Callers
// read them with value(i), which gives an empty string beyond the end, so no size check is needed.
QStringList TfrmUnit::SelectedValues() const
{
    QTreeWidgetItem *node = tvUnit->currentItem();
    if (!node || isRoot(node))
        return {};
    const TNodeData *d = NodeData(node);
    return d ? d->Values : QStringList();
}

// Goes through the tree level by level, taking nodes from the front and adding their children at
// the back. The root is passed over as it is no unit; null means the code is not in the tree.
QTreeWidgetItem *TfrmUnit::FindNode(const QString &unitCode) const
{
    QList<QTreeWidgetItem *> todo;
    for (int i = 0; i < tvUnit->topLevelItemCount(); ++i)
        todo << tvUnit->topLevelItem(i);
    while (!todo.isEmpty()) {
        QTreeWidgetItem *n = todo.takeFirst();
        if (!isRoot(n)) {
            const TNodeData *d = NodeData(n);
            if (d && d->Values.value(3) == unitCode)
                return n;
        }
        for (int i = 0; i < n->childCount(); ++i)
            todo << n->child(i);
    }
    return nullptr;
}

void TfrmUnit::ShowField(QLabel *label, QWidget *field, bool shown)
{
    if (label)
        label->setVisible(shown);
    // The hidden state is also read back: GatherInput and btnUnitNameClick take a hidden
    // cbProvince to mean that the unit has no province.
    field->setVisible(shown);
}

// A text that is not in the list leaves nothing selected, and in an editable combo the typed text
// goes too, so that no name of an earlier unit remains.
void TfrmUnit::SelectComboByText(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    if (combo->isEditable() && combo->currentIndex() < 0)
        combo->setEditText(QString());
}

// Finds the first item with this code under CodeRole. An unknown or empty code that no item
// carries ends as no selection.
void TfrmUnit::SelectComboByData(QComboBox *combo, const QString &data)
{
    int found = -1;
    for (int i = 0; i < combo->count() && found < 0; ++i) {
        if (combo->itemData(i, CodeRole).toString() == data)
            found = i;
    }
    combo->setCurrentIndex(found);
    if (combo->isEditable() && found < 0)
        combo->setEditText(QString());
}

// The stored full name of a unit of the current year, empty when the query fails. The form uses it
// as the name of the superior and as the front part of a new full name.
QString TfrmUnit::UnitBenelux(const QString &code) const
{
    ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("select Benelux from Unit where CurYear=? and UnitCode=?"), r,
                               {CurYear, code}))
        return QString();
    return textOf(r.value(0, 0));
}

QString TfrmUnit::ChosenDeptCode() const
{
    // Goes by the text and not by currentIndex, since typing into the editable combo does not move
    // the index. A text that is no department's exact name gives an empty code.
    const int i = cbDept->findText(cbDept->currentText(), Qt::MatchExactly);
    return i >= 0 ? cbDept->itemData(i, CodeRole).toString() : QString();
}

void TfrmUnit::ClearSecondPage()
{
    for (QLineEdit *e : {edtPrincipal, edtPersonnel, edtHndlePrincipal, edtLinkPerson, edtLinkPhone, edtAddress})
        e->clear();
    mmUnit->clear();
}

void TfrmUnit::ClearFields()
{
    for (QLineEdit *e : {edtUpUnit, edtDeptCode, edtUnitCode, edtUnitName, edtAllName})
        e->clear();
    ClearSecondPage();
}

void TfrmUnit::SetExampleVisible(bool hintShown)
{
    lblHint->setVisible(hintShown);
    lbInstance->setVisible(hintShown);
    // Closed in both cases; the panel opens only when the user clicks the link shown here.
    gbInstance->hide();
}

void TfrmUnit::SetToolBrowse(int unitCount)
{
    tBtnAdd->setEnabled(true);
    tBtnImpUnit->setEnabled(true);
    tBtnRefresh->setEnabled(true);
    // The count is that of the whole year and says nothing about the selection, so the handlers
    // still check for a selected unit themselves.
    for (QAction *a : {tBtnModify, tBtnDelete, tBtnClear, tBtnAllDelete, tBtnForceMd})
        a->setEnabled(unitCount > 0);
    tBtnSave->setEnabled(false);
    tBtnCancel->setEnabled(false);
}

void TfrmUnit::SetToolEditing()
{
    // Refresh stays: while editing it asks before it throws the input away.
    for (QAction *a : {tBtnAdd, tBtnModify, tBtnDelete, tBtnClear, tBtnForceMd, tBtnAllDelete, tBtnImpUnit})
        a->setEnabled(false);
    tBtnSave->setEnabled(true);
    tBtnCancel->setEnabled(true);
}

void TfrmUnit::FocusField(TUnitField field)
{
    QWidget *w = nullptr;
    switch (field) {
    case TUnitField::Dept: w = cbDept; break;
    case TUnitField::UnitCode: w = edtUnitCode; break;
    case TUnitField::Name: w = edtUnitName; break;
    case TUnitField::UnitType: w = cbUnitType; break;
    case TUnitField::Province: w = cbProvince; break;
    case TUnitField::LinkPhone: w = edtLinkPhone; break;
    default: break;
    }
    // A disabled field cannot take the focus, which happens for example with the code of a unit
    // that already has data.
    if (w && w->isEnabled())
        w->setFocus();
}

// True means refused, so callers write "if (Refuse(...)) return;".
bool TfrmUnit::Refuse(const TUnitRefusal &r)
{
    if (r.ok())
        return false;
    ShowInfo(r.Message);
    // The page comes to the front first, because a field on the page behind could not show the
    // focus.
    pcUnit->setCurrentWidget(r.Page == 1 ? tsSecondInfo : tsMainInfo);
    FocusField(r.Field);
    return true;
}

// ---- combos --------------------------------------------------------------------------------------

void TfrmUnit::ClearCombo(QComboBox *combo)
{
    if (combo)
        combo->clear();
}

void TfrmUnit::FillCombo(QComboBox *combo)
{
    ClearCombo(combo);
    QString sql;
    if (combo == cbDept)
        sql = QStringLiteral("select ID,dept_code,dept_name from Dept order by dept_code");
    else if (combo == cbProvince)
        sql = QStringLiteral("select ProCode,ProName,ProCode from Province order by ProCode");
    else
        sql = QStringLiteral("select UT_Code,UT_Name,UT_Code from UnitType");
    ResultSet r;
    // A failed query leaves the combo empty, since it was cleared before.
    if (!AppSvr->Conn(0).query(sql, r))
        return;
    for (int i = 0; i < r.rowCount(); ++i) {
        // The queries differ in their columns: departments deliver ID, code and name, while the
        // other two deliver code and name and use the code for both item values.
        if (combo == cbDept) {
            combo->addItem(textOf(r.value(i, 2)), r.value(i, 0));
            combo->setItemData(i, textOf(r.value(i, 1)), CodeRole);
        } else {
            combo->addItem(textOf(r.value(i, 1)), textOf(r.value(i, 0)));
            combo->setItemData(i, textOf(r.value(i, 0)), CodeRole);
        }
    }
    // A combo selects its first item by itself as soon as it gets one; this takes the choice back
    // so that nothing looks chosen.
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->setEditText(QString());
}

// ---- showing and the tree ------------------------------------------------------------------------

void TfrmUnit::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // FormShow resets EditMode, so running it when the window system merely restores the window
    // would throw away an edit in progress.
    if (!event->spontaneous())
        FormShow();
}

void TfrmUnit::FormShow()
{
    EditMode = 0;
    FAllDeleted = false;
    SetFileAttr(GetAppPath() + QStringLiteral("Varnolt.mdb"), 2);
    // The rule comes first, as the mask shown and the length limit further down are derived from
    // it.
    LoadUnitCodeRule();
    FCodeRule = UnitCodeRule;
    lblCode->setText(ShowCodeMask(FCodeRule));
    RefreshUnitTree();
    const int maxDigit = MaxLevelDigit(FCodeRule);
    // Without a usable rule the limit falls back to 32767, the line edit's own default. Adding and
    // modifying later narrow it to the length of the level concerned.
    edtUnitCode->setMaxLength(maxDigit > 0 ? maxDigit : 32767);
    tsMainInfo->setEnabled(false);
    tsSecondInfo->setEnabled(false);
    pcUnit->setCurrentWidget(tsMainInfo);
    ShowField(lblDept, cbDept, true);
    ShowField(lblUpUnit, edtUpUnit, false);
    edtUpUnit->clear();
    paintGrey(edtDeptCode);
    paintGrey(edtAllName);
    btnUnitName->setVisible(CurYear != 2006);
    SetExampleVisible(false);
}

// Rebuilds the tree, the combos and the buttons from the database and ends with the root selected.
// Callers set EditMode to 0 beforehand, otherwise the buttons would go to browsing while the form
// still counts as editing.
void TfrmUnit::RefreshUnitTree()
{
    try {
        BuildTree(tvUnit, {UnitTreeImage(0), UnitTreeImage(1)}, tkUnits, 1, true, QStringLiteral("预算单位"),
                  QStringLiteral("CurYear=?"), SystemConnString(), false, false, {CurYear});
    } catch (const DbError &e) {
        // The method goes on after this message, so the combos and buttons are brought to a
        // defined state even when the tree could not be built.
        ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
    }
    if (tvUnit->topLevelItemCount() > 0)
        tvUnit->setCurrentItem(tvUnit->topLevelItem(0));

    cbDept->setCurrentIndex(-1);
    cbDept->setEditText(QString());
    // Leaving the first-level state writes the department's code into the code edit, so the combo
    // is emptied before this call and the edits after it.
    SetIsFirst(false);
    ClearFields();
    btnUnitName->setEnabled(true);
    FillCombo(cbDept);
    FillCombo(cbUnitType);
    cbIsCapital->hide();
    ShowField(lblProvince, cbProvince, true);
    FillCombo(cbProvince);

    ResultSet n;
    int count = 0;
    // If the count fails it stays 0, and only adding, importing and refreshing are offered.
    if (AppSvr->Conn(0).query(QStringLiteral("select count(*) from Unit where CurYear=?"), n, {CurYear}))
        count = int(n.value(0, 0).toLongLong());
    SetToolBrowse(count);
}

void TfrmUnit::tvUnitChange()
{
    // The tooltip follows the selection in every mode, so this stands before the test for editing.
    tvUnitMouseMove();
    // During an edit the fields hold the user's input, which loading a node would overwrite.
    if (EditMode != 0)
        return;
    QTreeWidgetItem *node = tvUnit->currentItem();
    if (!node)
        return;
    // The root is no unit: the fields are shown empty, in the layout of a first-level unit plus
    // type and province.
    if (isRoot(node)) {
        ShowField(lblDept, cbDept, true);
        ShowField(lblUnitType, cbUnitType, true);
        ShowField(lblProvince, cbProvince, true);
        ShowField(lblUpUnit, edtUpUnit, false);
        ClearFields();
        cbDept->setCurrentIndex(-1);
        cbDept->setEditText(QString());
        cbUnitType->setCurrentIndex(-1);
        cbProvince->setCurrentIndex(-1);
        SetIsFirst(false);
        cbIsCapital->setChecked(false);
        return;
    }
    const QStringList v = SelectedValues();
    // The node's values are texts, so flags are compared with "True".
    const bool isDept = v.value(9) == QLatin1String("True");
    if (!isDept) {
        ShowField(lblUpUnit, edtUpUnit, true);
        ShowField(lblUnitType, cbUnitType, true);
        ShowField(lblProvince, cbProvince, true);
        ShowField(lblAllName, edtAllName, true);
        ShowField(lblDept, cbDept, false);
        // Position 7 is the superior's code, which is turned into its full name for display.
        edtUpUnit->setText(UnitBenelux(v.value(7)));
    } else {
        ShowField(lblDept, cbDept, true);
        ShowField(lblUpUnit, edtUpUnit, false);
        edtUpUnit->clear();
        ShowField(lblUnitType, cbUnitType, false);
        ShowField(lblProvince, cbProvince, false);
        ShowField(lblAllName, edtAllName, false);
    }

    ResultSet row;
    // The node carries only part of the columns; the contact fields and the remark are read from
    // the unit's row by its Id.
    AppSvr->Conn(0).query(QStringLiteral("select * from Unit where Id=?"), row, {v.value(0)});
    // Must come before the fields are filled, because a change of the flag runs cbIsFirstClick,
    // which rewrites or clears name and code.
    SetIsFirst(isDept);
    SelectComboByData(cbDept, v.value(6));
    edtDeptCode->setText(v.value(7));
    SelectComboByText(cbUnitType, v.value(5));
    SelectComboByData(cbProvince, v.value(12));
    edtUnitName->setText(v.value(4));
    // Cuts the superior's code off the front and so needs edtDeptCode filled already: 001002003
    // below 001002 leaves 003.
    edtUnitCode->setText(v.value(3).mid(edtDeptCode->text().size()));
    // A department takes its name from the combo entry selected above and its code from Dept_Code.
    // The left code edit is emptied because there is no superior.
    if (isDept) {
        edtUnitName->setText(cbDept->currentText());
        edtUnitCode->setText(textOf(row.value(0, QStringLiteral("Dept_Code"))));
        edtDeptCode->clear();
    }
    // Set here again because SetIsFirst does nothing when the flag is already right, and the edits
    // could still be in another state from an earlier edit.
    for (QLineEdit *e : {edtUnitName, edtUnitCode}) {
        e->setReadOnly(isDept);
        e->setEnabled(!isDept);
    }
    btnUnitName->setEnabled(!isDept);
    cbIsCapital->setChecked(v.value(11) == QLatin1String("True"));
    edtAllName->setText(v.value(8));
    edtPrincipal->setText(textOf(row.value(0, QStringLiteral("Principal"))));
    edtPersonnel->setText(textOf(row.value(0, QStringLiteral("PersonnelPrincipal"))));
    edtHndlePrincipal->setText(textOf(row.value(0, QStringLiteral("HndlePrincipal"))));
    edtLinkPerson->setText(textOf(row.value(0, QStringLiteral("LinkPerson"))));
    edtLinkPhone->setText(textOf(row.value(0, QStringLiteral("LinkPhone"))));
    edtAddress->setText(textOf(row.value(0, QStringLiteral("Address"))));
    mmUnit->setPlainText(textOf(row.value(0, QStringLiteral("Remark"))));
}

void TfrmUnit::tvUnitMouseMove()
{
    QTreeWidgetItem *node = tvUnit->currentItem();
    // Direct children only: a unit with two subordinates that have three each shows 2, not 8.
    if (node && !isRoot(node) && node->childCount() > 0)
        tvUnit->setToolTip(QStringLiteral("共有") + QString::number(node->childCount()) + QStringLiteral("个下级单位"));
    else
        tvUnit->setToolTip(QString());
}

bool TfrmUnit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tvUnit->viewport() && event->type() == QEvent::MouseMove)
        tvUnitMouseMove();
    // The filter only watches; the event goes on to the base class and from there to the tree.
    return TFrmParentshow::eventFilter(watched, event);
}

// ---- adding and modifying ------------------------------------------------------------------------

void TfrmUnit::tBtnAddClick()
{
    if (ShowCodeMask(FCodeRule).isEmpty()) {
        ShowInfo(QStringLiteral("编码规则为空，请先设置预算单位的编码规则！"));
        return;
    }
    QTreeWidgetItem *node = tvUnit->currentItem();
    const bool underRoot = !node || isRoot(node);
    // Empty for the root, so the superior's code below becomes an empty text and the level is 0.
    const QStringList v = SelectedValues();
    const int level = underRoot ? 0 : v.value(10).toInt();
    // A unit on the last level of the rule has no digits left for a subordinate. With three
    // levels, a unit on level 3 is refused here.
    if (level == RuleLevels(FCodeRule)) {
        ShowInfo(QStringLiteral("该单位已经是末级单位，不能再增加下级单位！"));
        return;
    }
    if (!underRoot) {
        try {
            // A unit that already holds data has to remain without subordinates. If the question
            // cannot be answered because of a database error, the add ends as well.
            if (UnitHasData(v.value(3), false)) {
                ShowInfo(QStringLiteral("该单位已经使用，不能增加下级单位！"));
                return;
            }
        } catch (const DbError &e) {
            ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
            return;
        }
    }

    edtUnitName->clear();
    btnUnitName->setEnabled(true);
    edtDeptCode->setText(v.value(3));
    edtUnitCode->clear();
    cbIsCapital->setChecked(true);
    cbProvince->setCurrentIndex(-1);
    if (!underRoot) {
        SetIsFirst(false);
        ShowField(lblDept, cbDept, false);
        ShowField(lblUpUnit, edtUpUnit, true);
        edtUpUnit->setReadOnly(true);
        edtUpUnit->setText(v.value(8));
        // The new unit lies one level below the selected one, so that level's length applies. With
        // a rule of 3-2-2, two characters may be typed below a level 1 unit.
        edtUnitCode->setMaxLength(qMax(1, LevelDigit(FCodeRule, level + 1)));
        ShowField(lblUnitType, cbUnitType, true);
        cbUnitType->setCurrentIndex(-1);
        ShowField(lblProvince, cbProvince, true);
        ShowField(lblAllName, edtAllName, true);
        // The full name starts out as the superior's; edtUnitNameKeyUp appends the new name while
        // it is typed.
        edtAllName->setText(UnitBenelux(v.value(3)));
    } else {
        // The type combo is hidden for a first-level unit but GatherInput reads it all the same,
        // so the first entry is chosen instead of none.
        cbUnitType->setCurrentIndex(cbUnitType->count() > 0 ? 0 : -1);
        // Locks name and code, which from now on follow the department combo through cbDeptChange.
        SetIsFirst(true);
        ShowField(lblDept, cbDept, true);
        ShowField(lblUpUnit, edtUpUnit, false);
        ShowField(lblUnitType, cbUnitType, false);
        ShowField(lblProvince, cbProvince, false);
        ShowField(lblAllName, edtAllName, false);
    }
    ClearSecondPage();
    tsMainInfo->setEnabled(true);
    tsSecondInfo->setEnabled(true);
    pcUnit->setCurrentWidget(tsMainInfo);
    EditMode = 1;
    // Keeps the selection fixed: until the save, the selected node is the superior whose code and
    // full name are used for the new unit.
    tvUnit->setEnabled(false);
    SetToolEditing();
    SetExampleVisible(true);
}

void TfrmUnit::tBtnModifyClick()
{
    QTreeWidgetItem *node = tvUnit->currentItem();
    if (!node || isRoot(node)) {
        ShowInfo(QStringLiteral("请选择单位！"));
        return;
    }
    if (ShowCodeMask(FCodeRule).isEmpty()) {
        ShowInfo(QStringLiteral("编码规则为空，请先设置预算单位的编码规则！"));
        return;
    }
    const QStringList v = SelectedValues();
    const bool isDept = v.value(9) == QLatin1String("True");
    // Here the unit's own level counts, not the next one as in adding.
    edtUnitCode->setMaxLength(qMax(1, LevelDigit(FCodeRule, v.value(10).toInt())));
    bool hasData = false;
    int inSubtree = 0;
    try {
        hasData = UnitHasData(v.value(3), false);
        // The count includes the unit itself, so 1 means that it has no subordinates.
        inSubtree = CountUnitsWithPrefix(v.value(3));
    } catch (const DbError &e) {
        ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
        return;
    }

    // Three cases. A unit with data opens both pages, but its code, superior and type are locked.
    // A unit without data and without subordinates opens both pages without these locks. A unit
    // without data but with subordinates opens only the second page, because the codes and full
    // names below it begin with its own.
    if (hasData) {
        tsMainInfo->setEnabled(true);
        tsSecondInfo->setEnabled(true);
        // These stay disabled after the edit until tBtnSaveClick or BackToBrowse enables them
        // again.
        for (QWidget *w : std::initializer_list<QWidget *>{cbDept, edtUpUnit, edtUnitCode, btnUnitName, cbUnitType})
            w->setEnabled(false);
        if (!isDept) {
            ShowField(lblUpUnit, edtUpUnit, true);
            ShowField(lblUnitType, cbUnitType, true);
            ShowField(lblProvince, cbProvince, true);
            ShowField(lblAllName, edtAllName, true);
            const bool inBJ = v.value(11) == QLatin1String("True");
            // The province of a unit in Beijing is fixed once it is filled in; if it is still
            // blank it can be supplied here.
            cbProvince->setEnabled(!inBJ || v.value(12).trimmed().isEmpty());
        } else {
            ShowField(lblDept, cbDept, true);
            ShowField(lblUpUnit, edtUpUnit, false);
            ShowField(lblUnitType, cbUnitType, false);
            ShowField(lblProvince, cbProvince, false);
            ShowField(lblAllName, edtAllName, false);
        }
        pcUnit->setCurrentWidget(tsMainInfo);
    } else if (inSubtree <= 1) {
        tsMainInfo->setEnabled(true);
        tsSecondInfo->setEnabled(true);
        cbProvince->setEnabled(true);
        cbIsFirst->setEnabled(false);
        pcUnit->setCurrentWidget(tsMainInfo);
    } else {
        tsMainInfo->setEnabled(false);
        tsSecondInfo->setEnabled(true);
        pcUnit->setCurrentWidget(tsSecondInfo);
    }
    EditMode = 2;
    tvUnit->setEnabled(false);
    SetToolEditing();
    SetExampleVisible(false);
}

TUnitInput TfrmUnit::GatherInput() const
{
    TUnitInput in;
    in.Mode = EditMode;
    in.IsFirst = cbIsFirst->isChecked();
    // The combo is editable, so this may be a text that matches no department. The list of names
    // goes along so that the check can compare without the widget.
    in.DeptText = cbDept->currentText();
    for (int i = 0; i < cbDept->count(); ++i)
        in.DeptNames << cbDept->itemText(i);
    in.DeptCodeText = edtDeptCode->text();
    in.UnitCodeText = edtUnitCode->text();
    in.Name = edtUnitName->text();
    in.AllName = edtAllName->text();
    // With nothing selected, code and name of the type stay empty in the input.
    if (cbUnitType->currentIndex() >= 0) {
        in.UnitTypeCode = cbUnitType->currentData(CodeRole).toString();
        in.UnitTypeName = cbUnitType->currentText();
    }
    // isHidden and not isVisible: when the user saves from the second page, the combo is invisible
    // although it applies to the unit.
    in.ProvinceShown = !cbProvince->isHidden();
    if (cbProvince->currentIndex() >= 0) {
        in.ProCode = cbProvince->currentData(CodeRole).toString();
        in.ProName = cbProvince->currentText();
    }
    in.IsCapital = cbIsCapital->isChecked();
    in.Principal = edtPrincipal->text();
    in.PersonnelPrincipal = edtPersonnel->text();
    in.HndlePrincipal = edtHndlePrincipal->text();
    in.LinkPerson = edtLinkPerson->text();
    in.LinkPhone = edtLinkPhone->text();
    in.Address = edtAddress->text();
    in.Remark = mmUnit->toPlainText();
    // In modifying these belong to the unit itself, in adding to its future superior, or they are
    // empty below the root.
    const QStringList v = SelectedValues();
    in.NodeId = v.value(0);
    in.NodeCode = v.value(3);
    in.NodeIsAtBJ = v.value(11);
    return in;
}

void TfrmUnit::tBtnSaveClick()
{
    if (EditMode != 1 && EditMode != 2)
        return;
    TUnitInput in = GatherInput();
    if (in.Mode == 2) {
        try {
            // Asked again at the time of saving, since data may have been entered for the unit
            // after the edit began.
            in.UnitHasData = UnitHasData(in.NodeCode, false);
        } catch (const DbError &e) {
            ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
            return;
        }
    }
    // A refusal here or a failed save below leaves EditMode and the fields untouched, so the user
    // can correct the input and try again.
    if (Refuse(CheckUnitInput(in)))
        return;
    if (!SaveUnit(FCodeRule, in))
        return;

    // Has to precede the refresh and the selection below, which load a node into the fields only
    // while browsing.
    EditMode = 0;
    tsMainInfo->setEnabled(false);
    tsSecondInfo->setEnabled(false);
    pcUnit->setCurrentWidget(tsMainInfo);
    RefreshUnitTree();
    QTreeWidgetItem *root = tvUnit->topLevelItem(0);
    if (root)
        tvUnit->setCurrentItem(root->childCount() > 0 ? root->child(0) : root);
    // The province combo too: a modification of a unit in Beijing may have disabled it.
    for (QWidget *w : std::initializer_list<QWidget *>{tvUnit, edtUpUnit, edtUnitCode, btnUnitName, cbDept, cbUnitType,
                                                       cbIsFirst, cbIsCapital, cbProvince})
        w->setEnabled(true);
    SetExampleVisible(false);
}

// The common way out of an edit for cancel and for a confirmed refresh; the input is dropped
// without another question.
void TfrmUnit::BackToBrowse()
{
    cbDept->setEditText(QString());
    EditMode = 0;
    RefreshUnitTree();
    tvUnit->setEnabled(true);
    tsMainInfo->setEnabled(false);
    tsSecondInfo->setEnabled(false);
    pcUnit->setCurrentWidget(tsMainInfo);
    if (QTreeWidgetItem *root = tvUnit->topLevelItem(0))
        tvUnit->setCurrentItem(root);
    // Called by hand because the refresh has usually selected the root already, and selecting it
    // again emits no signal.
    tvUnitChange();
    // Undoes the locks set by tBtnModifyClick. Nothing can be typed yet, because the pages that
    // contain these fields remain disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{edtUpUnit, edtUnitCode, btnUnitName, cbDept, cbUnitType,
                                                       cbIsFirst, cbIsCapital, cbProvince})
        w->setEnabled(true);
    SetExampleVisible(false);
}

void TfrmUnit::tBtnCancelClick()
{
    if (!AskYesNo(QStringLiteral("数据尚未保存，确实要撤消吗？"), QStringLiteral("提示信息")))
        return;
    BackToBrowse();
}

void TfrmUnit::tBtnRefreshClick()
{
    // While browsing there is no input to lose, so the refresh runs without a question.
    if (EditMode == 0) {
        RefreshUnitTree();
        tvUnit->setEnabled(true);
        tsMainInfo->setEnabled(false);
        tsSecondInfo->setEnabled(false);
        if (QTreeWidgetItem *root = tvUnit->topLevelItem(0))
            tvUnit->setCurrentItem(root);
        return;
    }
    if (!AskYesNo(QStringLiteral("数据尚未保存，确实要刷新吗？"), QStringLiteral("提示信息")))
        return;
    BackToBrowse();
}

void TfrmUnit::tBtnCloseClick()
{
    // Answering no keeps the window open with EditMode and input as they were.
    if (EditMode != 0 && !AskYesNo(QStringLiteral("数据尚未保存，确实要退出吗？"), QStringLiteral("提示信息")))
        return;
    EditMode = 0;
    TFrmParentshow::tBtnCloseClick();
}

// ---- editing handlers ----------------------------------------------------------------------------

void TfrmUnit::cbDeptChange()
{
    QString text = cbDept->currentText();
    bool number = false;
    text.trimmed().toLongLong(&number);
    // A typed number is taken for a department code and replaced by the department's name. The
    // codes are compared as text, so "1" does not find "001".
    if (number) {
        const int i = [&] {
            for (int k = 0; k < cbDept->count(); ++k)
                if (cbDept->itemData(k, CodeRole).toString() == text.trimmed())
                    return k;
            return -1;
        }();
        if (i >= 0) {
            cbDept->setCurrentIndex(i);
            cbDept->setEditText(cbDept->itemText(i));
            text = cbDept->itemText(i);
        }
    }
    // Looked up after the replacement above; it is empty while the typed text is not yet a full
    // department name.
    const QString code = ChosenDeptCode();
    edtDeptCode->setText(code);
    edtAllName->setText(text);
    // A first-level unit is the department itself: name and code are taken over, and the code
    // moves to the right edit since there is no superior to show on the left.
    if (cbIsFirst->isChecked()) {
        edtUnitName->setText(text);
        edtDeptCode->clear();
        edtUnitCode->setText(code);
    }
}

void TfrmUnit::SetIsFirst(bool first)
{
    // Changing the flag runs its click handler, as a check box's click does.
    if (cbIsFirst->isChecked() == first)
        return;
    // setChecked does not emit clicked, hence the direct call. When the flag already has the
    // value, the return above spares the fields this handler would clear.
    cbIsFirst->setChecked(first);
    cbIsFirstClick();
}

void TfrmUnit::cbIsFirstClick()
{
    if (cbIsFirst->isChecked()) {
        btnUnitName->setEnabled(false);
        edtUnitName->setText(cbDept->currentText());
        // The code is copied to the right edit before the left one is cleared; the other way round
        // it would be lost.
        edtUnitCode->setText(edtDeptCode->text());
        edtDeptCode->clear();
        for (QLineEdit *e : {edtUnitName, edtUnitCode}) {
            e->setReadOnly(true);
            e->setEnabled(false);
        }
    } else {
        btnUnitName->setEnabled(true);
        edtUnitName->clear();
        edtUnitCode->clear();
        // Back to an ordinary unit: the department's code becomes the fixed front part, and the
        // user types name and own code.
        edtDeptCode->setText(ChosenDeptCode());
        for (QLineEdit *e : {edtUnitName, edtUnitCode}) {
            e->setReadOnly(false);
            e->setEnabled(true);
        }
    }
}

void TfrmUnit::cbProvinceChange()
{
    // The flag follows each choice of a province: this one entry sets it, every other clears it.
    cbIsCapital->setChecked(cbProvince->currentText().trimmed() == QStringLiteral("北京市"));
}

void TfrmUnit::edtUnitNameKeyUp()
{
    edtAllName->clear();
    if (cbIsFirst->isChecked())
        return;
    const QStringList v = SelectedValues();
    // In modifying the selected node is the unit itself, so its superior is at position 7. In
    // adding the selected node is the superior, whose code is at position 3.
    const QString parent = UnitBenelux(EditMode == 2 ? v.value(7) : v.value(3));
    const QString name = edtUnitName->text().trimmed();
    // With a superior "A/B" the name "C" gives "A/B/C"; an empty name leaves "A/B" without a slash
    // at the end.
    edtAllName->setText(name.isEmpty() ? parent : parent + QLatin1Char('/') + name);
}

void TfrmUnit::btnUnitNameClick()
{
    const QString parent = edtDeptCode->text().trimmed();
    const int year = EarlierYearWithChildren(parent);
    // Year 0 means that no earlier year has subordinates for this superior, and the picker would
    // have nothing to offer.
    if (year == 0) {
        ResultSet r;
        AppSvr->Conn(0).query(QStringLiteral("select Name from Unit where CurYear=? and UnitCode=?"), r, {CurYear, parent});
        ShowInfo(QStringLiteral("往年[") + textOf(r.value(0, 0)) + QStringLiteral("]无下级单位的信息！"));
        return;
    }
    TFrmSelUnit picker(this);
    picker.SelMode = QStringLiteral("Leaf");
    picker.SingleSelect = 1;
    picker.UseUnitTable = 1;
    picker.CheckAuxInfo = 0;
    picker.SelYear = year;
    picker.DeptCode = ChosenDeptCode();
    picker.CodePrefix = parent;
    // One level below the superior: for a superior on level 2 the picker goes down to level 3 and
    // so offers its direct subordinates.
    picker.MaxLevel = CodeLevelOf(FCodeRule, parent) + 1;
    // Confirming without a chosen unit counts like cancelling.
    if (varnolt::ui::dialogs().execModal(&picker) != QDialog::Accepted || picker.SelIds.isEmpty())
        return;

    // From here on only the fields are filled from the earlier year's row; nothing is stored until
    // the user saves.
    ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("select * from Unit where Id=?"), r, {picker.SelIds.value(0)}) || r.isEmpty())
        return;
    auto f = [&](const char *c) { return textOf(r.value(0, QLatin1String(c))); };
    const bool isDept = r.value(0, QStringLiteral("IsDept")).toBool();
    const bool inBJ = r.value(0, QStringLiteral("IsAtBJ")).toBool();
    edtUnitName->setText(f("Name"));
    // Only the part after the superior's code, as that stands in the left edit already.
    edtUnitCode->setText(f("UnitCode").mid(parent.size()));
    SetIsFirst(isDept);
    if (isDept) {
        SelectComboByData(cbDept, f("Dept_Code"));
        edtUnitCode->setText(f("UnitCode").mid(f("Dept_Code").size()));
    }
    SelectComboByText(cbUnitType, f("UnitTypeName"));
    cbIsCapital->setChecked(inBJ);
    // A hidden combo means a first-level unit, which has no province to set. For a unit in Beijing
    // the entry is chosen by its name, whatever ProCode holds.
    if (!cbProvince->isHidden()) {
        if (inBJ)
            SelectComboByText(cbProvince, QStringLiteral("北京市"));
        else
            SelectComboByData(cbProvince, f("ProCode").trimmed());
    }
    edtAllName->setText(f("Benelux"));
    edtPrincipal->setText(f("Principal"));
    edtPersonnel->setText(f("PersonnelPrincipal"));
    edtHndlePrincipal->setText(f("HndlePrincipal"));
    edtLinkPerson->setText(f("LinkPerson"));
    edtLinkPhone->setText(f("LinkPhone"));
    edtAddress->setText(f("Address"));
    mmUnit->setPlainText(f("Remark"));
}

void TfrmUnit::lbInstanceClick()
{
    if (EditMode != 1)
        return;
    // Each click on the link turns the panel from hidden to shown or back.
    gbInstance->setVisible(gbInstance->isHidden());
    // The example trees are for looking at only, so they take no clicks or focus.
    gbInstance->setEnabled(false);
}

// ---- deleting, clearing, copying -----------------------------------------------------------------

void TfrmUnit::tBtnDeleteClick()
{
    const QStringList v = SelectedValues();
    if (v.isEmpty()) {
        ShowInfo(QStringLiteral("请选择单位！"));
        return;
    }
    const QString code = v.value(3);
    int inSubtree = 0;
    try {
        // Both checks must find nothing before the user is asked at all; data in one of them is
        // enough to refuse the deletion.
        if (!UnitHasNoData(code, 1, true) || !UnitHasNoData(code, 2, true)) {
            ShowInfo(QStringLiteral("该单位或者下级单位已经使用，不允许删除！"));
            return;
        }
        inSubtree = CountUnitsWithPrefix(code);
    } catch (const DbError &e) {
        ShowError(QStringLiteral("单位删除失败！请稍后再试。") + QLatin1Char('\r') + e.message());
        return;
    }
    // The count includes the unit itself, so from 2 on there are subordinates, and both the
    // question and DeleteUnit have to cover them.
    const bool withSubordinates = inSubtree > 1;
    if (!AskYesNo(withSubordinates ? QStringLiteral("该单位已经有下级单位，是否一起删除?")
                                   : QStringLiteral("确认要删除该单位吗？"),
                  QStringLiteral("提示信息")))
        return;
    try {
        DeleteUnit(code, v.value(7), v.value(10).toInt(), withSubordinates);
    } catch (const DbError &e) {
        ShowError(QStringLiteral("单位删除失败！请稍后再试。") + QLatin1Char('\r') + e.message());
        // After a failure the tree stays as it is, with the unit still selected for another
        // attempt.
        return;
    }
    ShowInfo(QStringLiteral("单位删除成功！"));
    RefreshUnitTree();
    SetExampleVisible(false);
}

// One course for clearing data and for deleting by force: check the selection, ask, run, report.
// Clearing keeps the units, so only the forced deletion records its outcome in FAllDeleted for
// tBtnAllDeleteClick.
void TfrmUnit::ClearOrForceDelete(bool force)
{
    const QStringList v = SelectedValues();
    if (v.isEmpty()) {
        ShowInfo(force ? QStringLiteral("请选择要强制删除的单位！") : QStringLiteral("请选择要清空数据的单位！"));
        return;
    }
    const QString question = force ? QStringLiteral("是否强制删除所选单位及下属单位？强制删除的单位及数据将不可恢复！")
                                   : QStringLiteral("是否清空所选单位及下属单位的业务数据？清空的数据将不可恢复！");
    if (!AskYesNo(question, QStringLiteral("提示"))) {
        // A true left over from an earlier forced deletion would otherwise make tBtnAllDeleteClick
        // rebuild the tree after the user said no.
        if (force)
            FAllDeleted = false;
        return;
    }
    try {
        if (force)
            ForceDeleteUnit(v.value(3), v.value(7), v.value(10).toInt());
        else
            ClearUnitData(v.value(3));
    } catch (const DbError &) {
        ShowError(force ? QStringLiteral("强制删除单位失败！请稍候再试！") : QStringLiteral("清空数据失败！请稍候再试！"));
        return;
    }
    ShowInfo(force ? QStringLiteral("强制删除单位成功！") : QStringLiteral("清空数据成功！"));
    if (force)
        FAllDeleted = true;
}

void TfrmUnit::tBtnClearClick() { ClearOrForceDelete(false); }

void TfrmUnit::tBtnAllDeleteClick()
{
    ClearOrForceDelete(true);
    // The deleted unit is still selected in the old tree, so the selection is not empty after a
    // success and the refresh removes the node.
    if (FAllDeleted && !SelectedValues().isEmpty()) {
        RefreshUnitTree();
        SetExampleVisible(false);
    }
}

void TfrmUnit::tBtnForceMdClick()
{
    const QStringList v = SelectedValues();
    if (v.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要强制修改的单位！"));
        return;
    }
    TForceModifyUnit unit;
    unit.UnitCode = v.value(3);
    unit.Name = v.value(4);
    unit.ParenCode = v.value(7);
    unit.IsDept = v.value(9) == QLatin1String("True");
    unit.IsAtBJ = v.value(11) == QLatin1String("True");
    // Read from the fields on the page, which tvUnitChange has filled for the selected unit. A
    // department has neither superior nor province and passes empty texts.
    unit.ParentFullName = unit.IsDept ? QString() : edtUpUnit->text();
    unit.ProvinceName = unit.IsDept ? QString() : cbProvince->currentText();
    if (unit.IsDept) {
        int inSubtree = 0;
        try {
            inSubtree = CountUnitsWithPrefix(unit.UnitCode);
        } catch (const DbError &e) {
            ShowInfo(QStringLiteral("sql执行失败！") + QLatin1Char('\r') + e.statement());
            return;
        }
        // The count includes the department itself: with 1 there is nothing below it to change and
        // it is refused, from 2 on it goes through.
        if (inSubtree <= 1) {
            ShowInfo(QStringLiteral("不能强制修改部委，请重新选择！"));
            return;
        }
    }
    if (!AskYesNo(QStringLiteral("强制修改所选单位及下属单位吗？") + QLatin1Char('\r') +
                      QStringLiteral("请先备份数据后再进行此操作，") + QLatin1Char('\r') +
                      QStringLiteral("否则修改后不可以恢复。是否继续？"),
                  QStringLiteral("提示")))
        return;
    TfrmForceModify dlg(unit, this);
    // A cancelled dialog leaves the tree and its selection alone.
    if (varnolt::ui::dialogs().execModal(&dlg) == QDialog::Accepted)
        RefreshUnitTree();
}

void TfrmUnit::tBtnImpUnitClick()
{
    const QList<int> years = YearsWithUnits(CurYear);
    if (years.isEmpty()) {
        ShowInfo(QStringLiteral("无历史单位信息！"));
        return;
    }
    QString code;
    // The import hands back the code of the unit in code; without a successful import neither the
    // tree nor the selection changes.
    if (!ImportUnitFromYear(years.first(), code, this))
        return;
    RefreshUnitTree();
    // The refresh has replaced the nodes and selected the root, so the imported unit is looked up
    // by its code. If it is not found, the root stays selected.
    if (QTreeWidgetItem *node = FindNode(code))
        tvUnit->setCurrentItem(node);
}
