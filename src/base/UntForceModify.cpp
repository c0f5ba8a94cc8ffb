/*
 * Moves a budget unit to another code, and with it perhaps another department, parent and name,
 * and shows the dialog that asks for the change. FormShow loads the unit's row and keeps its id,
 * level and old names; GatherInput joins these with the typed fields into one TForceModifyInput.
 * btnOkClick hands that input to CheckForceModify, asks about figures found by SuperiorWithData,
 * then calls ForceModifyUnit. The last of these relies on the checks having passed and does not
 * repeat them. Reads for the checks use connection 0, while the writes go through one TUnitWork
 * that is committed at the very end.
 */
#include "base/UntForceModify.h"

#include "base/UntUnitDelete.h"
#include "base/UntUnitSave.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

using varnolt::db::DbError;
using varnolt::db::isValidName;
using varnolt::db::quoteIdent;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

namespace {

// Accepts the ASCII digits 0 to 9 and no others, so full-width digits, which QChar::isDigit would
// let through, are refused. An empty string passes; callers for which empty is wrong must test
// that first.
bool allDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The parent's code is cut from the unit's own code by the rule, without a lookup. With levels of
// 3 and 2 digits, 00102 at level 2 gives 001; a level-1 code has no parent and gives an empty
// string.
QString parentPart(const QString &rule, const QString &code, int level)
{
    return level > 1 ? code.left(CodePrefixLength(rule, level - 1)) : QString();
}

// For statements that return a single count. A failure throws DbError, so a failed check cannot
// pass for a count of 0.
int countOf(const QString &sql, const QVariantList &params)
{
    return int(AppSvr->Conn(0).queryOrThrow(sql, params).value(0, 0).toLongLong());
}

// Found tells a missing department from one whose name is empty; Id and Name mean something only
// when it is set.
struct TDeptOf {
    bool Found = false;
    qint64 Id = 0;
    QString Name;
};

TDeptOf deptOf(const QString &deptCode)
{
    // Should several departments share the code, the one with the lowest ID is taken, so repeated
    // calls agree.
    const ResultSet r = AppSvr->Conn(0).queryOrThrow(
        QStringLiteral("select ID,dept_name from Dept where dept_code=? order by ID"), {deptCode});
    TDeptOf d;
    if (!r.isEmpty()) {
        d.Found = true;
        d.Id = r.value(0, 0).toLongLong();
        d.Name = textOf(r.value(0, 1));
    }
    return d;
}

// Limits a field by its length in GBK bytes, where a Chinese character takes two and an ASCII
// character one. With a limit of 200, 99 Chinese characters and 2 ASCII ones just fit.
class GbkByteLimit : public QValidator
{
public:
    GbkByteLimit(int maxBytes, QObject *parent) : QValidator(parent), m_max(maxBytes) {}
    State validate(QString &input, int &) const override
    {
        // Invalid rather than Intermediate makes the line edit reject the keystroke or paste that
        // would pass the limit.
        return GbkByteLength(input) <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};

} // namespace

// ---- rules ---------------------------------------------------------------------------------------

TForceRefusal CheckForceModify(const QString &rule, const TForceModifyInput &in)
{
    // Pairs the message with the field at fault, which btnOkClick uses to place the focus.
    auto refuse = [](const char *m, TForceField f) { return TForceRefusal{QString::fromUtf8(m), f}; };
    const QString dept = in.DeptPart.trimmed();
    const QString rest = in.RestPart.trimmed();
    if (dept.isEmpty())
        return refuse("部委编码不能为空，请输入！", TForceField::DeptCode);
    if (!allDigits(dept))
        return refuse("部委编码只能为数字，请重新输入！", TForceField::DeptCode);
    // The department part must fill the first level exactly: if that level has 3 digits, 01 and
    // 0001 are both refused. Later steps cut codes at this width.
    if (dept.size() != LevelDigit(rule, 1))
        return refuse("你所输入的部委编码与预算单位编码规则不符,请修改！", TForceField::DeptCode);
    // A department is a level-1 unit, so its second part may stay empty; the digit test below lets
    // the empty string pass.
    if (!in.Unit.IsDept && rest.isEmpty())
        return refuse("单位编码不能为空，请输入！", TForceField::UnitCode);
    if (!allDigits(rest))
        return refuse("单位编码只能为数字，请重新输入！", TForceField::UnitCode);

    // The two parts are judged together from here on. Level 0 means that the joined length ends at
    // no level of the rule, for example 4 digits where the levels are 3 and 2 digits wide.
    const QString newCode = in.NewCode();
    const int level = CodeLevelOf(rule, newCode);
    if (level == 0)
        return refuse("你所输入的单位编码与预算单位编码规则不符,请修改！", TForceField::UnitCode);
    const QString oldDept = in.Unit.UnitCode.left(LevelDigit(rule, 1));
    // The department is looked up only when it changes, so a unit that keeps its department is not
    // refused here for a missing Dept row.
    if (dept != oldDept && !deptOf(dept).Found)
        return refuse("该单位的部委不存在，请修改！", TForceField::DeptCode);
    const QString parent = parentPart(rule, newCode, level);
    if (level > 1) {
        // A parent inside the unit's own subtree would be renamed away by the change itself.
        const bool ownSubtree = parent.startsWith(in.Unit.UnitCode);
        // Codes repeat from year to year, so the lookups are tied to CurYear. Excluding the unit's
        // Id stops it from serving as its own parent here, and lets it keep its own code in the
        // duplicate test below.
        if (ownSubtree || countOf(QStringLiteral("select count(*) from Unit where CurYear=? and UnitCode=? and Id<>?"),
                                  {CurYear, parent, in.Id}) == 0)
            return refuse("上级单位不存在，请先取消，增加上级单位！", TForceField::UnitCode);
    }
    if (countOf(QStringLiteral("select count(*) from Unit where CurYear=? and UnitCode=? and Id<>?"),
                {CurYear, newCode, in.Id}) > 0)
        return refuse("预算单位编码出现了重复记录,请修改！", TForceField::UnitCode);
    if (in.NewName.trimmed().isEmpty())
        return refuse("单位名称不能为空，请输入！", TForceField::Name);
    // The province may change only between places on the same side of the Beijing line: it has to
    // agree with the IsAtBJ flag the unit already carries. From one other province to another is
    // accepted.
    if (in.ProvinceOffered) {
        if (in.ProName.isEmpty())
            return refuse("省份（直辖市）不能为空，请输入！", TForceField::Province);
        const bool beijing = in.ProName.trimmed() == QStringLiteral("北京市");
        if (beijing && !in.Unit.IsAtBJ)
            return refuse("本单位存在业务数据，省份（直辖市）不能选北京市！", TForceField::Province);
        if (!beijing && in.Unit.IsAtBJ)
            return refuse("本单位存在业务数据，省份（直辖市）不能修改！", TForceField::Province);
    }
    // Subordinates move down or up by as many levels as the unit does. If it goes from level 2 to
    // level 3 the shift is 1, and a subordinate at level 4 would need level 5, which a rule of
    // four levels refuses.
    if (in.HasSubordinates) {
        const int shift = level - in.OldLevel;
        const ResultSet levels = AppSvr->Conn(0).queryOrThrow(
            QStringLiteral("select IDClass from Unit where CurYear=? and ") + CodePrefixCondition(QStringLiteral("UnitCode")),
            QVariantList{CurYear} + CodePrefixParams(in.Unit.UnitCode));
        for (int i = 0; i < levels.rowCount(); ++i)
            if (levels.value(i, 0).toInt() + shift > RuleLevels(rule))
                return refuse("当前操作将导致下级单位编码不符合编码规则，请调整！", TForceField::UnitCode);
    }
    const QString nameRefusal = CheckUnitName(in.NewName);
    if (!nameRefusal.isEmpty())
        return TForceRefusal{nameRefusal, TForceField::Name};
    // An unchanged name skips the sibling lookup; a new one is compared under the new parent and
    // level, with the unit itself left out.
    const QString name = in.NewName.trimmed();
    if (name != in.OldName && SiblingNameExists(name, level, parent, in.Id))
        return refuse("同级单位名称不能重复,请修改单位名称！", TForceField::Name);
    return {};
}

QString SuperiorWithData(const QString &rule, const QString &newCode)
{
    // The walk stops before the first level. With levels of 3, 2 and 2 digits, new code 0010203
    // leads to a look at 00102 and ends at 001, which is not examined. A new code at level 1 or 2
    // therefore yields an empty result at once.
    for (QString p = GetParentCode(newCode, rule); !p.isEmpty() && CodeLevelOf(rule, p) > 1; p = GetParentCode(p, rule)) {
        if (UnitHasData(p, false))
            return p;
    }
    return QString();
}

void ForceModifyUnit(const QString &rule, const TForceModifyInput &in)
{
    const QString oldCode = in.Unit.UnitCode;
    const QString newCode = in.NewCode();
    const QString deptCode = in.DeptPart.trimmed();
    const int level = CodeLevelOf(rule, newCode);
    const int shift = level - in.OldLevel;
    const QString parent = parentPart(rule, newCode, level);
    const QString name = in.NewName.trimmed();

    // The full name is rebuilt from the parent's: parent A/B and name C give A/B/C. Without a
    // parent, or when the parent's full name is blank, it is the name alone.
    QString parentFullName;
    if (!parent.isEmpty()) {
        const ResultSet p = AppSvr->Conn(0).queryOrThrow(
            QStringLiteral("select Benelux from Unit where CurYear=? and UnitCode=?"), {CurYear, parent});
        parentFullName = textOf(p.value(0, 0)).trimmed();
    }
    const QString fullName = parentFullName.isEmpty() ? name : parentFullName + QLatin1Char('/') + name;
    const TDeptOf dept = deptOf(deptCode);

    // All writes below belong to this one unit of work; a DbError on the way leaves the function
    // before Commit.
    TUnitWork work;
    // The unit itself. The department's key follows its code, or the unit would name two departments.
    QString sql = QStringLiteral("update main.Unit set Dept_Code=?,UnitCode=?,ParenCode=?,IDClass=?,Name=?,Benelux=?");
    QVariantList params{deptCode, newCode, parent, level, in.NewName, fullName};
    // Each optional part appends its placeholders and its values together. The parameters are
    // bound by position, so both must grow in the same order, with the Id for the where clause
    // last.
    if (dept.Found) {
        sql += QStringLiteral(",Dept_Name=?,Dept_id=?");
        params << dept.Name << dept.Id;
    }
    if (in.ProvinceOffered) {
        sql += QStringLiteral(",ProCode=?");
        params << in.ProCode;
    }
    work.Exec(sql + QStringLiteral(" where Id=?"), params << in.Id);

    if (!parent.isEmpty()) {
        // The new parent has a subordinate from now on, whether or not it was a leaf before.
        work.Exec(QStringLiteral("update main.Unit set IsLeaf=0 where CurYear=? and UnitCode=?"), {CurYear, parent});
        // A parent holds no figures of its own.
        DeleteUnitRows(work, 1, parent);
        DeleteUnitRows(work, 2, parent);
    }

    // The part of a code behind the old prefix is kept and begins at len + 1, since SQL substr
    // counts from 1. Moving 00102 to 00305 gives len 5, and subordinate 0010207 becomes 00305
    // followed by 07, that is 0030507.
    const int len = int(oldCode.size());
    if (in.HasSubordinates) {
        // The right-hand sides of an update see the row as it was before, so the order of the
        // assignments does not matter. A direct child's ParenCode equals the old code, leaves an
        // empty rest and becomes exactly the new code; deeper rows keep their tail.
        QString sub = QStringLiteral(
            "update main.Unit set Dept_Code=?,"
            "UnitCode=?||substr(UnitCode,?),"
            "ParenCode=case when substr(ParenCode,1,?)=? then ?||substr(ParenCode,?) else ParenCode end,"
            "IDClass=IDClass+?");
        QVariantList sp{deptCode, newCode, len + 1, len, oldCode, newCode, len + 1, shift};
        if (dept.Found) {
            sub += QStringLiteral(",Dept_Name=?,Dept_id=?");
            sp << dept.Name << dept.Id;
        }
        if (!in.OldFullName.isEmpty()) {
            // The first occurrence of the old full name only.
            sub += QStringLiteral(",Benelux=case when instr(Benelux,?)>0 then "
                                  "substr(Benelux,1,instr(Benelux,?)-1)||?||substr(Benelux,instr(Benelux,?)+?) "
                                  "else Benelux end");
            // Five values for five placeholders. With old full name A/B, new one A/D and a row
            // A/B/C, the match is at position 1: nothing stands before it, A/D is inserted, and
            // the tail from position 1 + 3 is /C, which gives A/D/C.
            sp << in.OldFullName << in.OldFullName << fullName << in.OldFullName << int(in.OldFullName.size());
        }
        // When only the name changes, the unit's own row still lies under the old code. Without
        // the Id test it would be rewritten a second time: renaming B to BC would turn the already
        // updated A/BC into A/BCC.
        sub += QStringLiteral(" where CurYear=? and Id<>? and ") + CodePrefixCondition(QStringLiteral("UnitCode"));
        sp << CurYear << in.Id;
        sp += CodePrefixParams(oldCode);
        work.Exec(sub, sp);
    }

    // Once the subtree has moved, the old parent keeps subordinates only if a unit still lies under its
    // code. A level-1 unit's ParenCode is its own code, so its own row is left out of the count.
    const QString oldParent = in.Unit.ParenCode.trimmed();
    if (in.OldLevel > 1 && !oldParent.isEmpty()) {
        // The count goes through the unit of work so that it sees the moves made above. If the
        // unit stays under the same parent, it is counted and the parent remains a non-leaf.
        const ResultSet n = work.Query(QStringLiteral("select count(*) from main.Unit where CurYear=? and UnitCode<>? and ") +
                                           CodePrefixCondition(QStringLiteral("UnitCode")),
                                       QVariantList{CurYear, oldParent} + CodePrefixParams(oldParent));
        work.Exec(QStringLiteral("update main.Unit set IsLeaf=? where CurYear=? and UnitCode=?"),
                  {int(n.value(0, 0).toLongLong() == 0), CurYear, oldParent});
    }

    // Index 1 and index 2 stand for the two year databases; one that does not exist is passed
    // over.
    for (int index = 1; index <= 2; ++index) {
        if (!work.Has(index))
            continue;
        const QString schema = work.Schema(index);
        for (const TReportTemplate &t : YearTemplates(work.Connection(), schema)) {
            // A table name cannot be bound as a parameter and goes into the SQL text, so it must
            // be a valid name as well as belong to an applied template and an existing table.
            if (!t.IsApply || !isValidName(t.TableName) || !work.TableExists(index, t.TableName))
                continue;
            // One statement carries the rows of the unit and of its subordinates, by the same cut
            // at len + 1 as in Unit. Leaving it out would strand the figures under codes that no
            // longer exist.
            work.Exec(QStringLiteral("update ") + quoteIdent(schema) + QLatin1Char('.') + quoteIdent(t.TableName) +
                          QStringLiteral(" set UnitCode=?||substr(UnitCode,?) where ") +
                          CodePrefixCondition(QStringLiteral("UnitCode")),
                      QVariantList{newCode, len + 1} + CodePrefixParams(oldCode));
        }
    }
    work.Commit();
}

// ---- dialog --------------------------------------------------------------------------------------

TfrmForceModify::TfrmForceModify(const TForceModifyUnit &unit, QWidget *parent) : QDialog(parent), FUnit(unit)
{
    setObjectName(QStringLiteral("frmForceModify"));
    setWindowTitle(QStringLiteral("强制修改"));
    resize(620, 420);

    pcUnit = new QTabWidget(this);
    pcUnit->setObjectName(QStringLiteral("pcUnit"));
    tsMainInfo = new QWidget;
    tsMainInfo->setObjectName(QStringLiteral("tsMainInfo"));
    pcUnit->addTab(tsMainInfo, QStringLiteral("单位主要信息"));
    auto *g = new QGridLayout(tsMainInfo);
    g->setContentsMargins(24, 18, 24, 12);
    g->setVerticalSpacing(10);
    int row = 0;
    // Puts the caption in the current row without moving on; the field added after it advances
    // row. The label is returned so that FormShow can hide it together with its field.
    auto label = [&](const QString &text) {
        auto *l = new QLabel(text, tsMainInfo);
        g->addWidget(l, row, 0, Qt::AlignRight);
        return l;
    };
    auto edit = [](QWidget *p, const char *name) {
        auto *e = new QLineEdit(p);
        e->setObjectName(QLatin1String(name));
        return e;
    };

    label(QStringLiteral("编码格式:"));
    lblCode = new QLabel(tsMainInfo);
    lblCode->setObjectName(QStringLiteral("lblCode"));
    g->addWidget(lblCode, row++, 1, 1, 2);
    label(QStringLiteral("单位编码:"));
    edtDeptCode = edit(tsMainInfo, "edtDeptCode");
    edtUnitCode = edit(tsMainInfo, "edtUnitCode");
    edtDeptCode->setFixedWidth(80);
    auto *codes = new QHBoxLayout;
    codes->addWidget(edtDeptCode);
    codes->addWidget(edtUnitCode, 1);
    g->addLayout(codes, row++, 1, 1, 2);
    label(QStringLiteral("单位名称:"));
    edtUnitName = edit(tsMainInfo, "edtUnitName");
    edtUnitName->setValidator(new GbkByteLimit(200, edtUnitName));
    g->addWidget(edtUnitName, row++, 1, 1, 2);
    lblUnitType = label(QStringLiteral("单位性质:"));
    cbUnitType = new QComboBox(tsMainInfo);
    cbUnitType->setObjectName(QStringLiteral("cbUnitType"));
    cbUnitType->setEnabled(false);
    // The row is not advanced here because the check box shares it, in the next column.
    g->addWidget(cbUnitType, row, 1);
    cbIsCapital = new QCheckBox(QStringLiteral("是否在京"), tsMainInfo);
    cbIsCapital->setObjectName(QStringLiteral("cbIsCapital"));
    cbIsCapital->setEnabled(false);
    g->addWidget(cbIsCapital, row++, 2);
    label(QStringLiteral("上级单位:"));
    edtUpUnit = edit(tsMainInfo, "edtUpUnit");
    edtUpUnit->setReadOnly(true);
    g->addWidget(edtUpUnit, row++, 1, 1, 2);
    lblAllName = label(QStringLiteral("单位全称:"));
    edtAllName = edit(tsMainInfo, "edtAllName");
    edtAllName->setReadOnly(true);
    g->addWidget(edtAllName, row++, 1, 1, 2);
    lblProv = label(QStringLiteral("省份(直辖市):"));
    cbProv = new QComboBox(tsMainInfo);
    cbProv->setObjectName(QStringLiteral("cbProv"));
    g->addWidget(cbProv, row++, 1);
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);

    tsSecondInfo = new QWidget;
    tsSecondInfo->setObjectName(QStringLiteral("tsSecondInfo"));
    pcUnit->addTab(tsSecondInfo, QStringLiteral("单位辅助信息"));
    auto *s = new QGridLayout(tsSecondInfo);
    s->setContentsMargins(24, 18, 24, 12);
    int srow = 0;
    auto second = [&](const QString &text, const char *name) {
        s->addWidget(new QLabel(text, tsSecondInfo), srow, 0, Qt::AlignRight);
        QLineEdit *e = edit(tsSecondInfo, name);
        s->addWidget(e, srow++, 1);
        return e;
    };
    edtPrincipal = second(QStringLiteral("单位负责人:"), "edtPrincipal");
    edtPersonnel = second(QStringLiteral("人事负责人:"), "edtPersonnel");
    edtHndlePrincipal = second(QStringLiteral("经办负责人:"), "edtHndlePrincipal");
    edtLinkPerson = second(QStringLiteral("联系人姓名:"), "edtLinkPerson");
    edtLinkPhone = second(QStringLiteral("联系人电话:"), "edtLinkPhone");
    edtAddress = second(QStringLiteral("地      址:"), "edtAddress");
    s->addWidget(new QLabel(QStringLiteral("备      注:"), tsSecondInfo), srow, 0, Qt::AlignRight | Qt::AlignTop);
    mmUnit = new QPlainTextEdit(tsSecondInfo);
    mmUnit->setObjectName(QStringLiteral("mmUnit"));
    s->addWidget(mmUnit, srow++, 1);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Auto-default buttons in a QDialog answer the Enter key, so without this Enter in a field
    // could start the change.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(pcUnit, 1);
    outer->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmForceModify::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmForceModify::btnCancelClick);
    connect(edtDeptCode, &QLineEdit::textChanged, this, &TfrmForceModify::edtDeptCodeChange);
    connect(cbProv, &QComboBox::currentIndexChanged, this, &TfrmForceModify::cbProvChange);
}

void TfrmForceModify::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window. Loading once keeps such events, or a later show, from overwriting what has been
    // typed.
    if (!event->spontaneous() && !m_shown)
        FormShow();
}

void TfrmForceModify::FormShow()
{
    m_shown = true;
    const QString rule = UnitCodeRule;
    lblCode->setText(ShowCodeMask(rule));
    tsSecondInfo->setEnabled(false);
    // With levels of 3, 2 and 2 digits the two fields take 3 and 4 characters. The lower bound of
    // 1 keeps them usable when the rule yields no width.
    edtDeptCode->setMaxLength(qMax(1, LevelDigit(rule, 1)));
    edtUnitCode->setMaxLength(qMax(1, CodePrefixLength(rule, RuleLevels(rule)) - LevelDigit(rule, 1)));

    const bool dept = FUnit.IsDept;
    // A unit shows either the province or the in-Beijing box, depending on BudgetKind; a
    // department shows neither, and its code is the one part that can be typed.
    const bool provinceOffered = !dept && BudgetKind == 1;
    edtUnitCode->setEnabled(!dept);
    edtUnitName->setEnabled(!dept);
    for (QWidget *w : {static_cast<QWidget *>(lblUnitType), static_cast<QWidget *>(cbUnitType)})
        w->setVisible(!dept);
    cbIsCapital->setVisible(!dept && BudgetKind != 1);
    lblProv->setVisible(provinceOffered);
    cbProv->setVisible(provinceOffered);
    lblAllName->setVisible(!dept);
    edtAllName->setVisible(!dept);

    {
        // Filling an empty combo box selects its first entry and would run cbProvChange. The
        // signals are held back until the index is -1, meaning nothing chosen. A failed query just
        // leaves its list empty.
        const QSignalBlocker b1(cbUnitType), b2(cbProv);
        cbUnitType->clear();
        ResultSet r;
        if (AppSvr->Conn(0).query(QStringLiteral("select UT_Code,UT_Name from UnitType"), r))
            for (int i = 0; i < r.rowCount(); ++i)
                cbUnitType->addItem(textOf(r.value(i, 1)), textOf(r.value(i, 0)));
        cbProv->clear();
        if (provinceOffered && AppSvr->Conn(0).query(QStringLiteral("select ProCode,ProName from Province"), r))
            for (int i = 0; i < r.rowCount(); ++i)
                cbProv->addItem(textOf(r.value(i, 1)), textOf(r.value(i, 0)));
        cbProv->setCurrentIndex(-1);
    }

    ResultSet u;
    AppSvr->Conn(0).query(QStringLiteral("select * from Unit where CurYear=? and UnitCode=?"), u, {CurYear, FUnit.UnitCode});
    auto f = [&](const char *c) { return textOf(u.value(0, QLatin1String(c))); };
    // These values are kept as read here and become the old state in GatherInput, so the later
    // steps compare and replace against them and not against the edited fields. An absent row
    // counts as having no subordinates.
    FId = u.value(0, QStringLiteral("Id")).toLongLong();
    FOldLevel = u.value(0, QStringLiteral("IDClass")).toInt();
    FHasSubordinates = !u.isEmpty() && !u.value(0, QStringLiteral("IsLeaf")).toBool();
    FOldName = f("Name");
    FOldFullName = f("Benelux").trimmed();

    edtUpUnit->setText(FUnit.ParentFullName);
    const int first = LevelDigit(rule, 1);
    {
        // Held back so that loading a department does not look its name up in Dept; the name shown
        // at first comes from the unit's row.
        const QSignalBlocker b(edtDeptCode);
        edtDeptCode->setText(FUnit.UnitCode.left(first));
    }
    edtUnitCode->setText(FUnit.UnitCode.mid(first));
    edtUnitName->setText(FOldName);
    cbUnitType->setCurrentIndex(cbUnitType->findText(f("UnitTypeName")));
    if (provinceOffered) {
        // This runs cbProvChange, which sets the in-Beijing box from the province. The box is set
        // from IsAtBJ afterwards, so the stored flag prevails.
        cbProv->setCurrentIndex(cbProv->findText(FUnit.ProvinceName));
        cbProv->setEnabled(FUnit.ProvinceName != QStringLiteral("北京市"));
    }
    cbIsCapital->setChecked(u.value(0, QStringLiteral("IsAtBJ")).toBool());
    edtAllName->setText(FOldFullName);
    edtPrincipal->setText(f("Principal"));
    edtPersonnel->setText(f("PersonnelPrincipal"));
    edtHndlePrincipal->setText(f("HndlePrincipal"));
    edtLinkPerson->setText(f("LinkPerson"));
    edtLinkPhone->setText(f("LinkPhone"));
    edtAddress->setText(f("Address"));
    mmUnit->setPlainText(f("Remark"));
}

TForceModifyInput TfrmForceModify::GatherInput() const
{
    TForceModifyInput in;
    in.Unit = FUnit;
    in.Id = FId;
    in.OldLevel = FOldLevel;
    in.HasSubordinates = FHasSubordinates;
    in.OldName = FOldName;
    in.OldFullName = FOldFullName;
    in.DeptPart = edtDeptCode->text();
    in.RestPart = edtUnitCode->text();
    in.NewName = edtUnitName->text();
    // isHidden tells whether FormShow hid the box itself. isVisible would also be false while
    // another tab is in front, and the province would then drop out of the checks and the update.
    in.ProvinceOffered = !cbProv->isHidden();
    if (in.ProvinceOffered && cbProv->currentIndex() >= 0) {
        in.ProCode = cbProv->currentData().toString();
        in.ProName = cbProv->currentText();
    }
    return in;
}

void TfrmForceModify::edtDeptCodeChange()
{
    // A department's name field is disabled and follows its code through Dept; an unknown code
    // empties it. For other units the name is typed and stays untouched.
    if (!FUnit.IsDept)
        return;
    try {
        edtUnitName->setText(deptOf(edtDeptCode->text()).Name);
    } catch (const DbError &) {
        edtUnitName->clear();
    }
}

// The box mirrors the choice for display; GatherInput does not read it.
void TfrmForceModify::cbProvChange() { cbIsCapital->setChecked(cbProv->currentText().trimmed() == QStringLiteral("北京市")); }

void TfrmForceModify::btnCancelClick() { reject(); }

void TfrmForceModify::btnOkClick()
{
    const QString rule = UnitCodeRule;
    // Taken once, so the checks, the question and the change all work on the same values.
    const TForceModifyInput in = GatherInput();
    try {
        const TForceRefusal r = CheckForceModify(rule, in);
        if (!r.ok()) {
            ShowInfo(r.Message);
            QWidget *focus = r.Field == TForceField::DeptCode   ? static_cast<QWidget *>(edtDeptCode)
                             : r.Field == TForceField::UnitCode ? static_cast<QWidget *>(edtUnitCode)
                             : r.Field == TForceField::Name     ? static_cast<QWidget *>(edtUnitName)
                             : r.Field == TForceField::Province ? static_cast<QWidget *>(cbProv)
                                                                : nullptr;
            // For a department the rest of the code and the name are disabled and could not take
            // the focus.
            if (focus && focus->isEnabled())
                focus->setFocus();
            return;
        }
        // Asked after the checks, which ensure that the code fits the rule, and before anything is
        // written, because the change deletes the new parent's figures. Answering no leaves the
        // dialog open with its input.
        const QString superior = SuperiorWithData(rule, in.NewCode());
        if (!superior.isEmpty() &&
            !AskYesNo(QStringLiteral("上级单位【") + superior + QStringLiteral("】存在业务数据，强制修改后会删除上级单位数据，是否继续？"),
                      QStringLiteral("提示")))
            return;
        ForceModifyUnit(rule, in);
    } catch (const DbError &e) {
        ShowError(QStringLiteral("单位强制修改失败！请稍后再试。") + QLatin1Char('\r') + e.message());
        return;
    }
    ShowInfo(QStringLiteral("单位强制修改成功！"));
    accept();
}
