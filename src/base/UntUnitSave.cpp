/*
 * Does the arithmetic of the unit-coding rule, checks what was typed for a budget unit, and writes
 * the unit to the database. A rule is a string whose digits give the length of successive parts of
 * a code, so levels, parents and prefixes come from running sums of those digits. The caller runs
 * CheckUnitInput first; SaveUnit then forms a row, checks its code and sibling names against
 * CurYear, and writes it in a TUnitWork that commits as its last step. CheckUnitInput returns its
 * refusal as a value, while the later checks show theirs themselves. The database steps go through
 * the global AppSvr, which must exist before a save.
 */
#include "base/UntUnitSave.h"

#include "base/UntUnitDelete.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"

#include <QStringEncoder>

using varnolt::db::DbError;
using varnolt::db::ResultSet;
using varnolt::db::textOf;

namespace {

// Characters that are not digits are skipped, so "2-2-3" and "223" both give the levels 2, 2, 3.
QList<int> ruleDigits(const QString &rule)
{
    QList<int> out;
    for (QChar c : rule) {
        if (c.isDigit())
            out << c.digitValue();
    }
    return out;
}

// Used both for the test and for the refusal text in CheckUnitName, so the message lists exactly
// what is refused.
const QString kForbidden = QStringLiteral("\\/:*?\"<>|");

} // namespace

// ---- the rule -----------------------------------------------------------------------------------

QString ShowCodeMask(const QString &rule)
{
    // Rule "223" gives " ** ** ***": the space goes in front of a group, so the mask begins with
    // one too.
    QString mask;
    for (int d : ruleDigits(rule))
        mask += QLatin1Char(' ') + QString(d, QLatin1Char('*'));
    return mask;
}

// Only the length counts; the characters are not looked at. With rule "223" the running sums are
// 2, 4 and 7, so a code of 4 characters is level 2, while one of 5 matches no sum and gives 0.
int CodeLevelOf(const QString &rule, const QString &code)
{
    int sum = 0;
    const QList<int> digits = ruleDigits(rule);
    for (int i = 0; i < digits.size(); ++i) {
        sum += digits[i];
        if (sum == code.size())
            return i + 1;
    }
    return 0;
}

// The result 0 stands for an empty rule as well as for a code that fits no level, so a caller
// cannot tell the two apart by it.
int GetCodeLevel(const QString &rule, const QString &code)
{
    if (rule.trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("预算单位编码规则为空，请先设置预算单位的编码规则！"));
        return 0;
    }
    return CodeLevelOf(rule, code);
}

// Callers pass level - 1 to get the length of the parent's code. With rule "223", 2 levels give 4;
// a count past the last level stops at the full sum, 7, and 0 or less gives 0.
int CodePrefixLength(const QString &rule, int levels)
{
    int sum = 0;
    const QList<int> digits = ruleDigits(rule);
    for (int i = 0; i < levels && i < digits.size(); ++i)
        sum += digits[i];
    return sum;
}

// The bounds test also covers level 0 and negative levels, which would otherwise index in front of
// the list.
int LevelDigit(const QString &rule, int level)
{
    const QList<int> digits = ruleDigits(rule);
    return level >= 1 && level <= digits.size() ? digits[level - 1] : 0;
}

int MaxLevelDigit(const QString &rule)
{
    int m = 0;
    for (int d : ruleDigits(rule))
        m = qMax(m, d);
    return m;
}

int RuleLevels(const QString &rule) { return int(ruleDigits(rule).size()); }

// A missing AppSvr, a failed query and a blank rule all end in an empty string instead of an
// exception or a message.
QString GetCodePrefix(int levels, const QString &code)
{
    if (!AppSvr)
        return QString();
    ResultSet r;
    if (!AppSvr->Conn(0).query(QStringLiteral("select Sys_Value from Options where Sys_Code='01'"), r) || r.isEmpty())
        return QString();
    const QString rule = textOf(r.value(0, 0)).trimmed();
    if (rule.isEmpty())
        return QString();
    return code.left(CodePrefixLength(rule, levels));
}

// ---- names --------------------------------------------------------------------------------------

int NameLength(const QString &name) { return int(name.toUcs4().size()); }

int GbkByteLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    // encode() returns an object that does its work on conversion, hence the explicit QByteArray
    // before size(). In GBK a Chinese character takes two bytes and an ASCII letter one, so "A单位"
    // measures 5.
    return int(QByteArray(gbk.encode(text)).size());
}

// The forbidden characters and the length are tested on the name as typed, so outer spaces count
// towards the 100 although FormUnitRow trims them off. Exactly 100 characters pass.
QString CheckUnitName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("单位名称不能为空，请输入！");
    for (QChar c : kForbidden) {
        if (name.contains(c)) {
            QStringList shown;
            for (QChar f : kForbidden)
                shown << QString(f);
            return QStringLiteral("单位名称中不能出现下列字符之一：") + QLatin1Char('\r') + shown.join(QLatin1Char(' ')) +
                   QStringLiteral("，请修改！");
        }
    }
    if (NameLength(name) > 100)
        return QStringLiteral("单位名称长度不能超过100个字，请修改！");
    return QString();
}

// ---- the input check ----------------------------------------------------------------------------

TUnitRefusal CheckUnitInput(const TUnitInput &in)
{
    // Page 0 is the default; a refusal about a field on the second page must pass 1 so that this
    // page is brought to the front.
    auto refuse = [](const QString &m, TUnitField f, int page = 0) { return TUnitRefusal{m, f, page}; };

    if (in.DeptText.trimmed().isEmpty())
        return refuse(QStringLiteral("部委名称不能为空，请输入或选择！"), TUnitField::Dept);
    // The match is exact and untrimmed: a department name with an extra space is refused.
    if (!in.DeptNames.contains(in.DeptText))
        return refuse(QStringLiteral("部委名称错误，请重新输入或选择！"), TUnitField::Dept);

    // Only the unit's own part is checked here; FullCode() puts the parent's part in front of it
    // later.
    const QString code = in.UnitCodeText.trimmed();
    if (code.isEmpty())
        return refuse(QStringLiteral("单位编码不能为空，请输入！"), TUnitField::UnitCode);
    // Compared with '0' to '9' directly because QChar::isDigit would also let full-width and other
    // Unicode digits through.
    for (QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return refuse(QStringLiteral("单位编码只能为数字，请重新输入！"), TUnitField::UnitCode);
    }

    const QString nameProblem = CheckUnitName(in.Name);
    if (!nameProblem.isEmpty())
        return refuse(nameProblem, TUnitField::Name);

    if (in.UnitTypeCode.isEmpty())
        return refuse(QStringLiteral("单位性质不能为空，请选择！"), TUnitField::UnitType);
    if (in.ProvinceShown && in.ProCode.isEmpty())
        return refuse(QStringLiteral("省份（直辖市）不能为空，请选择！"), TUnitField::Province);

    // An empty phone passes this loop; it is refused further down only when a unit with data is
    // modified.
    const QString phone = in.LinkPhone.trimmed();
    for (QChar c : phone) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-'))
            return refuse(QStringLiteral("联系人电话只能由数字和\"-\"组成，请重新输入！"), TUnitField::LinkPhone, 1);
    }

    // A unit that already has data may not cross the Beijing boundary in either direction: a
    // change between two other provinces passes, a change to or from 北京市 does not. The stored side
    // counts as Beijing only for the exact text "True".
    if (in.Mode == 2 && in.UnitHasData) {
        if (in.ProvinceShown) {
            const bool storedInBJ = in.NodeIsAtBJ == QLatin1String("True");
            const bool beijing = in.ProName.trimmed() == QStringLiteral("北京市");
            if (beijing && !storedInBJ)
                return refuse(QStringLiteral("本单位存在业务数据，省份（直辖市）不能选北京市！"), TUnitField::Province);
            if (!beijing && storedInBJ)
                return refuse(QStringLiteral("本单位存在业务数据，省份（直辖市）不能修改！"), TUnitField::Province);
        }
        for (const QString *f : {&in.Principal, &in.PersonnelPrincipal, &in.HndlePrincipal, &in.LinkPerson,
                                 &in.LinkPhone, &in.Address}) {
            if (f->trimmed().isEmpty())
                return refuse(QStringLiteral("本单位存在业务数据，辅助信息请填写完整！"), TUnitField::SecondPage, 1);
        }
    }
    return {};
}

// ---- the code check and siblings ----------------------------------------------------------------

namespace {

// A count query yields a row even when nothing matches, so the value is read without an isEmpty()
// test. A failing query throws DbError, which addUnit and modifyUnit catch.
bool unitCodeExists(const QString &code)
{
    const ResultSet r = AppSvr->Conn(0).queryOrThrow(
        QStringLiteral("select count(*) from Unit where CurYear=? and UnitCode=?"), {CurYear, code});
    return r.value(0, 0).toLongLong() > 0;
}

} // namespace

bool CheckUnitCode(const QString &rule, const QString &code, int &level)
{
    // The level comes first because the parent's length depends on it. It is handed to the caller
    // even when a later test refuses the code.
    level = GetCodeLevel(rule, code);
    if (level == 0) {
        ShowInfo(QStringLiteral("你所输入的单位编码与预算单位编码规则不符,请修改！"));
        return false;
    }
    if (unitCodeExists(code)) {
        ShowInfo(QStringLiteral("预算单位编码出现了重复记录,请修改！"));
        return false;
    }
    // With rule "223", the code "0102003" is level 3 and its parent is the first 4 characters,
    // "0102". A first-level code has no parent to look for.
    if (level > 1 && !unitCodeExists(code.left(CodePrefixLength(rule, level - 1)))) {
        ShowInfo(QStringLiteral("上级单位编码不存在，请先输入上级单位编码！"));
        return false;
    }
    return true;
}

bool SiblingNameExists(const QString &name, int level, const QString &parentCode, qint64 excludeId)
{
    // Conditions and parameters are appended in pairs; the order of params must follow the order
    // of the question marks in the text.
    QString sql = QStringLiteral("select count(*) from Unit where CurYear=? and IDClass=? and Name=?");
    QVariantList params{CurYear, level, name.trimmed()};
    // First-level units have no common prefix, so at level 1 the name is compared across the whole
    // level and parentCode is ignored.
    if (level > 1) {
        sql += QStringLiteral(" and ") + CodePrefixCondition(QStringLiteral("UnitCode"));
        params += CodePrefixParams(parentCode);
    }
    if (excludeId != 0) {
        sql += QStringLiteral(" and Id<>?");
        params << excludeId;
    }
    return AppSvr->Conn(0).queryOrThrow(sql, params).value(0, 0).toLongLong() > 0;
}

// ---- forming and writing the row ----------------------------------------------------------------

TUnitRow FormUnitRow(const QString &rule, const TUnitInput &in)
{
    // Nothing is refused here: a code that fits no level gets IDClass 0, and CheckUnitCode has to
    // catch it before an insert.
    TUnitRow row;
    row.UnitCode = in.FullCode();
    row.IDClass = CodeLevelOf(rule, row.UnitCode);
    row.IsDept = in.IsFirst;
    // A first-level unit is stored as its own parent. With rule "223", "0102" gets the parent
    // "01", while "01" keeps "01".
    if (row.IDClass > 1)
        row.ParenCode = row.UnitCode.left(CodePrefixLength(rule, row.IDClass - 1));
    else
        row.ParenCode = row.UnitCode;
    // The department is the first-level part of the parent's code: with rule "223", the parent
    // "0102" gives "01".
    row.DeptCode = in.IsFirst ? row.UnitCode : in.DeptCodeText.trimmed().left(LevelDigit(rule, 1));
    ResultSet dept;
    // When the query fails or finds no row, DeptId stays 0 and forming the row goes on.
    if (AppSvr->Conn(0).query(QStringLiteral("select ID from Dept where dept_code=?"), dept, {row.DeptCode}) &&
        !dept.isEmpty())
        row.DeptId = dept.value(0, 0).toLongLong();
    row.DeptName = in.DeptText;
    row.UnitTypeCode = in.UnitTypeCode;
    row.UnitTypeName = in.UnitTypeName;
    row.Name = in.Name.trimmed();
    row.Benelux = in.AllName;
    row.Address = in.Address;
    row.LinkPerson = in.LinkPerson;
    row.LinkPhone = in.LinkPhone;
    row.Principal = in.Principal;
    row.HndlePrincipal = in.HndlePrincipal;
    row.PersonnelPrincipal = in.PersonnelPrincipal;
    row.Remark = in.Remark;
    row.IsAtBJ = in.IsCapital;
    // While the province is not shown, the writers leave the ProCode column out of their
    // statements, so an update keeps the stored value.
    row.WriteProCode = in.ProvinceShown;
    row.ProCode = in.ProCode;
    return row;
}

// The row must have passed CheckUnitCode and the sibling check already; nothing is verified here.
// An Exec that throws skips the Commit.
qint64 InsertUnit(const TUnitRow &row, const QString &selectedCode)
{
    TUnitWork work;
    if (row.IDClass > 1)
        work.Exec(QStringLiteral("update main.Unit set IsLeaf=0 where CurYear=? and UnitCode=?"), {CurYear, row.ParenCode});
    QString cols = QStringLiteral(
        "CurYear,Dept_id,Dept_Code,Dept_Name,UnitTypeCode,UnitTypeName,UnitCode,ParenCode,IsDept,IsLeaf,IDClass,Name,"
        "Benelux,Address,LinkPerson,LinkPhone,Principal,HndlePrincipal,PersonnelPrincipal,IsAtBJ,Remark");
    // The values must stay in the order of the column list above. The literal 1 is IsLeaf: a new
    // unit has no subordinates yet.
    QVariantList params{CurYear,          row.DeptId,         row.DeptCode,   row.DeptName,   row.UnitTypeCode,
                        row.UnitTypeName, row.UnitCode,       row.ParenCode,  int(row.IsDept), 1,
                        row.IDClass,      row.Name,           row.Benelux,    row.Address,    row.LinkPerson,
                        row.LinkPhone,    row.Principal,      row.HndlePrincipal, row.PersonnelPrincipal,
                        int(row.IsAtBJ),  row.Remark};
    if (row.WriteProCode) {
        cols += QStringLiteral(",ProCode");
        params << row.ProCode;
    }
    // The marks are counted from params, so the optional ProCode gets its own without a second
    // statement text.
    QStringList marks;
    for (int i = 0; i < params.size(); ++i)
        marks << QStringLiteral("?");
    work.Exec(QStringLiteral("insert into main.Unit (") + cols + QStringLiteral(") values (") +
                  marks.join(QLatin1Char(',')) + QLatin1Char(')'),
              params);
    // Read right after the insert, before another statement on this connection could change it.
    const qint64 id = work.Connection().lastInsertId();
    // The parent's own rows go: from now on only its subordinates carry figures.
    if (!selectedCode.isEmpty())
        DeleteUnitData(work, selectedCode);
    work.Commit();
    return id;
}

// Looked up by Id alone, without the year. A missing row comes back with Found false, while a
// failed query throws.
TStoredUnit ReadStoredUnit(qint64 id)
{
    TStoredUnit s;
    const ResultSet r = AppSvr->Conn(0).queryOrThrow(
        QStringLiteral("select Id,UnitCode,ParenCode,Name,IDClass,IsLeaf,IsAtBJ from Unit where Id=?"), {id});
    if (r.isEmpty())
        return s;
    s.Found = true;
    s.Id = r.value(0, 0).toLongLong();
    s.UnitCode = textOf(r.value(0, 1));
    s.ParenCode = textOf(r.value(0, 2));
    s.Name = textOf(r.value(0, 3));
    s.IDClass = r.value(0, 4).toInt();
    s.IsLeaf = r.value(0, 5).toBool();
    s.IsAtBJ = r.value(0, 6).toBool();
    return s;
}

// IDClass can be left out because modifyUnit accepts only a new code of the same length, which
// keeps the level. The data is deleted by the stored code, since row already carries the new one.
void UpdateUnitWithCode(qint64 id, const TUnitRow &row, const TStoredUnit &stored)
{
    TUnitWork work;
    QString sql = QStringLiteral(
        "update main.Unit set Dept_id=?,Dept_Code=?,Dept_Name=?,UnitTypeCode=?,UnitTypeName=?,UnitCode=?,ParenCode=?,"
        "Name=?,Benelux=?,Address=?,LinkPerson=?,LinkPhone=?,Principal=?,HndlePrincipal=?,PersonnelPrincipal=?,"
        "IsAtBJ=?,Remark=?");
    QVariantList params{row.DeptId,    row.DeptCode,  row.DeptName,  row.UnitTypeCode, row.UnitTypeName,
                        row.UnitCode,  row.ParenCode, row.Name,      row.Benelux,      row.Address,
                        row.LinkPerson, row.LinkPhone, row.Principal, row.HndlePrincipal, row.PersonnelPrincipal,
                        int(row.IsAtBJ), row.Remark};
    if (row.WriteProCode) {
        sql += QStringLiteral(",ProCode=?");
        params << row.ProCode;
    }
    // The Id is appended last to match the final question mark, after the optional ProCode.
    work.Exec(sql + QStringLiteral(" where Id=?"), params << id);
    DeleteUnitData(work, stored.UnitCode);
    work.Commit();
}

// The department columns and ParenCode keep their stored values here, unlike in
// UpdateUnitWithCode.
void UpdateUnitSameCode(qint64 id, const TUnitRow &row)
{
    TUnitWork work;
    QString sql = QStringLiteral(
        "update main.Unit set UnitCode=?,Name=?,UnitTypeCode=?,UnitTypeName=?,Benelux=?,Address=?,LinkPerson=?,"
        "LinkPhone=?,Principal=?,HndlePrincipal=?,PersonnelPrincipal=?,IsAtBJ=?,Remark=?");
    QVariantList params{row.UnitCode,  row.Name,       row.UnitTypeCode, row.UnitTypeName,   row.Benelux,
                        row.Address,   row.LinkPerson, row.LinkPhone,    row.Principal,      row.HndlePrincipal,
                        row.PersonnelPrincipal, int(row.IsAtBJ), row.Remark};
    if (row.WriteProCode) {
        sql += QStringLiteral(",ProCode=?");
        params << row.ProCode;
    }
    work.Exec(sql + QStringLiteral(" where Id=?"), params << id);
    work.Commit();
}

// ---- the save command ---------------------------------------------------------------------------

namespace {

QString failureText(const QString &fixed, const DbError &e)
{
    return fixed + QLatin1Char('\r') + e.message();
}

bool addUnit(const QString &rule, const TUnitInput &in, qint64 *newId)
{
    TUnitRow row = FormUnitRow(rule, in);
    try {
        int level = 0;
        if (!CheckUnitCode(rule, row.UnitCode, level))
            return false;
        row.IDClass = level;
        // Empty at level 1, where SiblingNameExists does not use it.
        const QString parent = level > 1 ? row.UnitCode.left(CodePrefixLength(rule, level - 1)) : QString();
        if (SiblingNameExists(row.Name, level, parent)) {
            ShowInfo(QStringLiteral("同级单位名称不能重复,请修改单位名称！"));
            return false;
        }
        const qint64 id = InsertUnit(row, in.NodeCode);
        // Set only after InsertUnit has returned, so a refused or failed save leaves the caller's
        // value as it was.
        if (newId)
            *newId = id;
    } catch (const DbError &e) {
        ShowError(failureText(QStringLiteral("单位增加失败！请稍后再试。"), e));
        return false;
    }
    ShowInfo(QStringLiteral("单位增加成功！"));
    return true;
}

bool modifyUnit(const QString &rule, const TUnitInput &in)
{
    TUnitRow row = FormUnitRow(rule, in);
    try {
        const TStoredUnit stored = ReadStoredUnit(in.NodeId.toLongLong());
        // A unit that has vanished is raised as DbError so that it ends in the same failure box as
        // a database error.
        if (!stored.Found)
            throw DbError(QStringLiteral("unit not found"), in.NodeId);
        // Changing "0102" to "0103" passes, changing it to "010203" does not: another length would
        // mean another level.
        if (row.UnitCode.size() != stored.UnitCode.size()) {
            ShowInfo(QStringLiteral("单位编码修改前后的位数不一致,请修改！"));
            return false;
        }
        // The sibling check runs only for a changed name. row.Name is trimmed, so a stored name
        // with outer spaces counts as changed.
        const bool nameChanged = row.Name != stored.Name;
        if (row.UnitCode != stored.UnitCode) {
            int level = 0;
            if (!CheckUnitCode(rule, row.UnitCode, level))
                return false;
            const QString parent = level > 1 ? row.UnitCode.left(CodePrefixLength(rule, level - 1)) : QString();
            if (nameChanged && SiblingNameExists(row.Name, level, parent, stored.Id)) {
                ShowInfo(QStringLiteral("同级单位名称不能重复,请修改单位名称！"));
                return false;
            }
            UpdateUnitWithCode(stored.Id, row, stored);
        } else {
            // CheckUnitCode is not called on this path: it would find the unit's own row and
            // report the code as a duplicate. The level therefore comes from the stored row.
            const int level = stored.IDClass;
            const QString parent = level > 1 ? row.UnitCode.left(CodePrefixLength(rule, level - 1)) : QString();
            if (nameChanged && SiblingNameExists(row.Name, level, parent, stored.Id)) {
                ShowInfo(QStringLiteral("同级单位名称不能重复,请修改单位名称！"));
                return false;
            }
            UpdateUnitSameCode(stored.Id, row);
        }
    } catch (const DbError &e) {
        ShowError(failureText(QStringLiteral("单位修改失败！请稍后再试。"), e));
        return false;
    }
    ShowInfo(QStringLiteral("单位修改成功！"));
    return true;
}

} // namespace

// A Mode other than 1 modifies, and newId is then left untouched.
bool SaveUnit(const QString &rule, const TUnitInput &in, qint64 *newId)
{
    return in.Mode == 1 ? addUnit(rule, in, newId) : modifyUnit(rule, in);
}
