#pragma once
// The rules of the budget-unit window that need no widget: the code mask and levels of the
// unit-coding rule, the input check, the code check, sibling names, and saving a unit.
#include <QString>
#include <QStringList>

// ---- the unit-coding rule (one digit per level: the length of that level's part) ----
// " ***" per level digit; empty for an empty rule.
QString ShowCodeMask(const QString &rule);
// The level of the code (the first position where the running sum of digits equals its
// length), 0 when it fits no level. An empty rule shows "预算单位编码规则为空，请先设置预算单位的
// 编码规则！" and gives 0.
int GetCodeLevel(const QString &rule, const QString &code);
// The same without the message.
int CodeLevelOf(const QString &rule, const QString &code);
// Sum of the rule's first `levels` digits.
int CodePrefixLength(const QString &rule, int levels);
// The rule's digit for a level (1-based), 0 past the last level.
int LevelDigit(const QString &rule, int level);
// The largest digit of the rule, 0 for an empty rule.
int MaxLevelDigit(const QString &rule);
int RuleLevels(const QString &rule);
// The code's first characters, as many as the rule's first N digits add up to; the rule is read
// from Options ("01") each time; empty without a rule.
QString GetCodePrefix(int levels, const QString &code);

// ---- names ----
// Characters of a name (the limit is 100 of them).
int NameLength(const QString &name);
// Bytes of the text in GBK, the measure of the edit fields' limits.
int GbkByteLength(const QString &text);
// The first failing part of a name: "" when the name may be saved.
QString CheckUnitName(const QString &name);

// ---- what the window holds for the unit in hand ----
struct TUnitInput {
    int Mode = 1;                 // 1 adding, 2 modifying
    bool IsFirst = false;         // a first-level (department) unit
    QString DeptText;             // the department combo's text
    QStringList DeptNames;        // the combo's items
    QString DeptCodeText;         // edtDeptCode: the parent's code (adding/modifying below level 1)
    QString UnitCodeText;         // edtUnitCode: the unit's own part
    QString Name;
    QString AllName;              // edtAllName
    QString UnitTypeCode, UnitTypeName;  // empty: no kind chosen
    bool ProvinceShown = false;
    QString ProCode, ProName;     // empty: no province chosen
    bool IsCapital = false;       // cbIsCapital
    QString Principal, PersonnelPrincipal, HndlePrincipal, LinkPerson, LinkPhone, Address, Remark;

    // The node selected in the tree: the parent while adding (empty for the root), the unit itself
    // while modifying.
    QString NodeId, NodeCode, NodeIsAtBJ;
    // Modifying a unit that holds figures (the window knows it from its modify command).
    bool UnitHasData = false;

    QString FullCode() const { return (DeptCodeText.trimmed() + UnitCodeText.trimmed()).trimmed(); }
};

// Which field a refusal points at.
enum class TUnitField { None, Dept, UnitCode, Name, UnitType, Province, LinkPhone, SecondPage };

struct TUnitRefusal {
    QString Message;              // empty: the input passes
    TUnitField Field = TUnitField::None;
    int Page = 0;                 // the page brought to the front (-1: none)
    bool ok() const { return Message.isEmpty(); }
};

// The input check, in the window's order; the first failure ends it.
TUnitRefusal CheckUnitInput(const TUnitInput &in);

// The code fits the rule, is not yet used in the year and (below level 1) its parent exists; each
// refusal is shown. `level` receives the code's level.
bool CheckUnitCode(const QString &rule, const QString &code, int &level);

// Whether a sibling already has the (trimmed) name: level 1 against every first-level unit of the
// year, lower levels against the units of that level under the parent code; excludeId leaves a
// row out (0 none).
bool SiblingNameExists(const QString &name, int level, const QString &parentCode, qint64 excludeId = 0);

// The row of the Unit table that a save writes.
struct TUnitRow {
    QString UnitCode, ParenCode, DeptCode, DeptName, UnitTypeCode, UnitTypeName, Name, Benelux;
    QString Address, LinkPerson, LinkPhone, Principal, HndlePrincipal, PersonnelPrincipal, Remark, ProCode;
    qint64 DeptId = 0;
    int IDClass = 0;
    bool IsDept = false, IsAtBJ = false;
    bool WriteProCode = false;    // only while the province combo is shown
};
// The row formed from the input (the level by the rule).
TUnitRow FormUnitRow(const QString &rule, const TUnitInput &in);

// Adding: the parent (level > 1) becomes a non-leaf, the row is inserted and the report rows of
// `selectedCode` (the parent; empty for the root) are deleted in both year databases, as one unit
// of work. Returns the new Id. Throws varnolt::db::DbError.
qint64 InsertUnit(const TUnitRow &row, const QString &selectedCode);

// The stored unit that a modification starts from.
struct TStoredUnit {
    bool Found = false;
    qint64 Id = 0;
    QString UnitCode, ParenCode, Name;
    int IDClass = 0;
    bool IsLeaf = false, IsAtBJ = false;
};
TStoredUnit ReadStoredUnit(qint64 id);

// Modifying with a new code (the window keeps the parent's part fixed): every column but CurYear,
// IsDept, IsLeaf and IDClass; the report rows under the old code go.
void UpdateUnitWithCode(qint64 id, const TUnitRow &row, const TStoredUnit &stored);
// Modifying with the same code: names, kind, contacts, location, remark (no report rows touched).
void UpdateUnitSameCode(qint64 id, const TUnitRow &row);

// The save command once CheckUnitInput passed: the code check and the sibling names, each refusal
// shown; then the write, with "单位增加成功！"/"单位修改成功！" or the failure box. True when saved.
bool SaveUnit(const QString &rule, const TUnitInput &in, qint64 *newId = nullptr);
