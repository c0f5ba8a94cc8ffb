// The rules of the budget units that run without the window: the code rule, the input check,
// saving, the data test, deleting and clearing.
#include "base/UntUnitDelete.h"
#include "base/UntUnitSave.h"
#include "test_unit_fixture.h"

#include <QRegularExpression>
#include <functional>

using namespace unittest;

namespace {

// Each digit is the width of one code level, so this rule gives seven levels of three digits and
// valid code lengths of 3, 6, 9 and so on up to 21. "101001" has length 6 and is level 2.
const QString kRule = QStringLiteral("3333333");

// Adds two builders for window input on top of the unit fixture. Both return input that the checks
// accept, and a test then changes just the fields it is about.
class UnitRules : public UnitFixture
{
protected:
    // A subordinate added under `parent` as the window forms it.
    TUnitInput Child(const QString &parentCode, const QString &part, const QString &name)
    {
        // The parent has to be stored before this is called, because its path and Id are read back
        // from the Unit table. The part is only the last level: parent "101" with part "001" is
        // saved as "101001".
        TUnitInput in;
        // Mode 1 adds a unit. Tests that modify one start from the same input and set Mode to 2.
        in.Mode = 1;
        in.DeptText = QStringLiteral("国务院办公厅");
        // The typed department must match an entry of this list exactly; "国务院" alone is refused
        // further down.
        in.DeptNames = {QStringLiteral("国务院办公厅"), QStringLiteral("外交部")};
        in.DeptCodeText = parentCode;
        in.UnitCodeText = part;
        in.Name = name;
        // The full path is the parent's stored path, a slash and the new name, such as
        // "国务院办公厅/秘书局". SaveUnit stores it in the column Benelux.
        in.AllName = UnitValue(parentCode, "Benelux").toString() + "/" + name;
        in.UnitTypeCode = "01";
        in.UnitTypeName = QStringLiteral("行政单位");
        in.ProvinceShown = true;
        in.ProCode = "120000";
        in.ProName = QStringLiteral("天津市");
        // NodeCode and NodeId describe the selected tree node. While adding, that is the parent;
        // while modifying, it is the unit itself, so a modifying test has to replace both.
        in.NodeCode = parentCode;
        in.NodeId = UnitValue(parentCode, "Id").toString();
        return in;
    }
    TUnitInput Department(const QString &deptName, const QString &deptCode)
    {
        TUnitInput in;
        in.Mode = 1;
        // A first-level unit has no parent node, so NodeCode and NodeId stay unset and
        // UnitCodeText carries the whole code. With IsCapital set and no province given, the row
        // is stored with IsAtBJ true and ProCode null.
        in.IsFirst = true;
        in.DeptText = deptName;
        in.DeptNames = {QStringLiteral("国务院办公厅"), QStringLiteral("外交部")};
        in.UnitCodeText = deptCode;
        in.Name = deptName;
        in.AllName = deptName;
        in.UnitTypeCode = "01";
        in.UnitTypeName = QStringLiteral("行政单位");
        in.IsCapital = true;
        return in;
    }
};

} // namespace

// ---- the code rule -------------------------------------------------------------------------------

TEST_F(UnitRules, CodeRuleLevelsMaskAndPrefixes)
{
    // Every digit of the rule becomes a space followed by that many asterisks, so "21" gives " **
    // *". The leading space belongs to the result, and an empty rule gives an empty mask.
    EXPECT_EQ(ShowCodeMask("333"), QStringLiteral(" *** *** ***"));
    EXPECT_EQ(ShowCodeMask("21"), QStringLiteral(" ** *"));
    EXPECT_EQ(ShowCodeMask(""), QString());
    struct Case {
        const char *code;
        int level;
    } cases[] = {{"101", 1}, {"101001", 2}, {"101001001", 3}, {"1010", 0}, {"10", 0}, {"", 0},
                 {"101001001001001001001", 7}, {"1010010010010010010010", 0}};
    // The level is found by adding up the widths until the sum equals the code length: 3 is level
    // 1, 6 is level 2, 21 is level 7. A length of 4 ends inside a level and 22 lies beyond the
    // last one, so both give 0, as does an empty code.
    for (const Case &c : cases)
        EXPECT_EQ(GetCodeLevel(kRule, c.code), c.level) << c.code;
    // A code that fits no level is reported through the return value 0 alone. Telling the user is
    // left to the caller.
    EXPECT_TRUE(boxes.boxes().empty());

    // An empty rule is different: GetCodeLevel shows a box itself and also returns 0.
    EXPECT_EQ(GetCodeLevel(QString(), "101"), 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("预算单位编码规则为空，请先设置预算单位的编码规则！")});

    // Two levels of three digits make the prefix the first six characters. Level 0 has no prefix.
    EXPECT_EQ(GetCodePrefix(2, "101001001"), QStringLiteral("101001"));
    EXPECT_EQ(GetCodePrefix(0, "101001001"), QString());
    // GetCodePrefix takes no rule argument and depends on the one stored under Sys_Code '01'. Once
    // that is emptied, the same call yields an empty string.
    c0().execOrThrow("update Options set Sys_Value='' where Sys_Code='01'");
    EXPECT_EQ(GetCodePrefix(2, "101001001"), QString());
}

TEST_F(UnitRules, CheckUnitCodeRefusesWrongLengthDuplicatesAndUnknownParents)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    // A null message means the code is accepted and no box appears. The level is expected on
    // refusals too.
    struct Case {
        const char *code;
        bool ok;
        int level;
        const char *message;
    } cases[] = {
        {"102", true, 1, nullptr},
        {"101002", true, 2, nullptr},
        {"101001001", true, 3, nullptr},
        {"1010", false, 0, "你所输入的单位编码与预算单位编码规则不符,请修改！"},
        {"101001", false, 2, "预算单位编码出现了重复记录,请修改！"},
        {"999001", false, 2, "上级单位编码不存在，请先输入上级单位编码！"},
        {"101002001", false, 3, "上级单位编码不存在，请先输入上级单位编码！"},
    };
    // "1010" fits no level and "101001" is stored already. "999001" needs "999", and "101002001"
    // needs "101002", which was accepted two rows earlier but never saved: checking a code stores
    // nothing.
    for (const Case &c : cases) {
        boxes.clear();
        // Starting from -1 shows that each call writes the level, including the 0 of a misfit.
        int level = -1;
        EXPECT_EQ(CheckUnitCode(kRule, c.code, level), c.ok) << c.code;
        EXPECT_EQ(level, c.level) << c.code;
        EXPECT_EQ(boxes.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.code;
    }
    // Another year's units do not count.
    AddUnit("105", QStringLiteral("科学技术部"), true, "01", false, "", 2009);
    boxes.clear();
    int level = 0;
    // The 105 just stored belongs to 2009, so the duplicate test has to filter by the open year as
    // well as by code.
    EXPECT_TRUE(CheckUnitCode(kRule, "105", level));

    boxes.clear();
    // Two boxes appear in this order: GetCodeLevel complains about the empty rule and returns 0,
    // and CheckUnitCode then treats that 0 like any other length that does not fit.
    EXPECT_FALSE(CheckUnitCode(QString(), "101", level));
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("预算单位编码规则为空，请先设置预算单位的编码规则！"),
                                          QStringLiteral("你所输入的单位编码与预算单位编码规则不符,请修改！")}));
}

// ---- the input check -----------------------------------------------------------------------------

TEST_F(UnitRules, NamesOfHundredCharactersPassAndEveryForbiddenCharacterIsRefused)
{
    const QString forbidden = QStringLiteral("单位名称中不能出现下列字符之一：\r\\ / : * ? \" < > |，请修改！");
    // The limit counts characters, not bytes. A hundred Chinese characters pass although they take
    // 200 bytes in GBK, and a hundred Latin letters get no larger allowance.
    EXPECT_EQ(CheckUnitName(QString(100, QChar(0x5355))), QString());
    EXPECT_EQ(CheckUnitName(QString(101, QChar(0x5355))), QStringLiteral("单位名称长度不能超过100个字，请修改！"));
    EXPECT_EQ(CheckUnitName(QString(100, QLatin1Char('a'))), QString());
    EXPECT_EQ(CheckUnitName(QString(101, QLatin1Char('a'))), QStringLiteral("单位名称长度不能超过100个字，请修改！"));
    // A name of spaces counts as empty.
    EXPECT_EQ(CheckUnitName("   "), QStringLiteral("单位名称不能为空，请输入！"));
    // Each of the nine characters is put in the middle of an otherwise good name. They all give
    // the same message, which lists the whole set.
    for (QChar c : QStringLiteral("\\/:*?\"<>|"))
        EXPECT_EQ(CheckUnitName(QStringLiteral("财务") + c + QStringLiteral("司")), forbidden) << QString(c).toStdString();
    // Full-width brackets are not in the forbidden set and stay usable in names.
    EXPECT_EQ(CheckUnitName(QStringLiteral("财务（一）司")), QString());
    // GBK takes two bytes for a Chinese character and one for an ASCII letter, so "ab单位" is 2 + 4
    // = 6.
    EXPECT_EQ(GbkByteLength(QString(100, QChar(0x5355))), 200);
    EXPECT_EQ(GbkByteLength(QStringLiteral("ab单位")), 6);
}

TEST_F(UnitRules, CheckUnitInputRefusesInTheWindowsOrder)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    // The accepted input from which every case below departs by its own change. Stored first, 101
    // gives Child its path and Id.
    const TUnitInput good = Child("101", "001", QStringLiteral("秘书局"));
    EXPECT_TRUE(CheckUnitInput(good).ok());

    // Field and Page tell the window which control and which page the refusal belongs to: the
    // contact phone is on page 1, the other fields tried here are on page 0. A null message means
    // the input is accepted.
    struct Case {
        std::function<void(TUnitInput &)> change;
        const char *message;
        TUnitField field;
        int page;
    } cases[] = {
        {[](TUnitInput &i) { i.DeptText = " "; }, "部委名称不能为空，请输入或选择！", TUnitField::Dept, 0},
        {[](TUnitInput &i) { i.DeptText = "国务院"; }, "部委名称错误，请重新输入或选择！", TUnitField::Dept, 0},
        {[](TUnitInput &i) { i.UnitCodeText = ""; }, "单位编码不能为空，请输入！", TUnitField::UnitCode, 0},
        {[](TUnitInput &i) { i.UnitCodeText = "0a1"; }, "单位编码只能为数字，请重新输入！", TUnitField::UnitCode, 0},
        {[](TUnitInput &i) { i.UnitCodeText = "０01"; }, "单位编码只能为数字，请重新输入！", TUnitField::UnitCode, 0},
        {[](TUnitInput &i) { i.Name = ""; }, "单位名称不能为空，请输入！", TUnitField::Name, 0},
        {[](TUnitInput &i) { i.UnitTypeCode.clear(); }, "单位性质不能为空，请选择！", TUnitField::UnitType, 0},
        {[](TUnitInput &i) { i.ProCode.clear(); }, "省份（直辖市）不能为空，请选择！", TUnitField::Province, 0},
        {[](TUnitInput &i) { i.ProvinceShown = false; i.ProCode.clear(); }, nullptr, TUnitField::None, 0},
        {[](TUnitInput &i) { i.LinkPhone = "010 1234"; }, "联系人电话只能由数字和\"-\"组成，请重新输入！",
         TUnitField::LinkPhone, 1},
        {[](TUnitInput &i) { i.LinkPhone = "010-1234"; }, nullptr, TUnitField::None, 0},
        // The first failure ends the check.
        {[](TUnitInput &i) { i.UnitCodeText = ""; i.Name = ""; }, "单位编码不能为空，请输入！", TUnitField::UnitCode, 0},
    };
    // A blank counts as empty. The full-width zero in "０01" is refused, so the digit test must
    // accept ASCII digits alone; a Unicode digit test would let it through. The province is
    // required just while it is shown, and a phone number may hold a hyphen but no space.
    for (const Case &c : cases) {
        // A fresh copy keeps the change of one case out of the next.
        TUnitInput in = good;
        c.change(in);
        const TUnitRefusal r = CheckUnitInput(in);
        EXPECT_EQ(r.Message, c.message ? QString::fromUtf8(c.message) : QString()) << (c.message ? c.message : "ok");
        // Field and Page are compared for refusals only; accepted rows carry placeholder values.
        if (c.message) {
            EXPECT_EQ(r.Field, c.field) << c.message;
            EXPECT_EQ(r.Page, c.page) << c.message;
        }
    }
    // CheckUnitInput returns its refusal and shows nothing, so displaying the message is up to the
    // caller.
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(UnitRules, ModifyingAUnitWithFiguresKeepsItsLocationAndNeedsItsContacts)
{
    // Three things together switch on the stricter rules: Mode 2, UnitHasData, and the location
    // stored before the edit, held in NodeIsAtBJ as the text "True" or "False".
    TUnitInput in = Child("101", "001", QStringLiteral("秘书局"));
    in.Mode = 2;
    in.UnitHasData = true;
    // With figures present each contact field must be filled. The phone gets a digit on the next
    // line because "x" would fail its own check.
    in.Principal = in.PersonnelPrincipal = in.HndlePrincipal = in.LinkPerson = in.Address = "x";
    in.LinkPhone = "1";
    in.NodeIsAtBJ = "False";
    EXPECT_TRUE(CheckUnitInput(in).ok());

    // Figures pin a unit to its side of the Beijing boundary. Stored outside, it may not choose
    // 110000; stored inside, it may not choose another province; staying in Beijing is accepted.
    TUnitInput toBJ = in;
    toBJ.ProCode = "110000";
    toBJ.ProName = QStringLiteral("北京市");
    EXPECT_EQ(CheckUnitInput(toBJ).Message, QStringLiteral("本单位存在业务数据，省份（直辖市）不能选北京市！"));
    EXPECT_EQ(CheckUnitInput(toBJ).Page, 0);

    TUnitInput fromBJ = in;
    // The input still carries province 120000 from Child, so claiming a stored location in Beijing
    // makes this a move out of it.
    fromBJ.NodeIsAtBJ = "True";
    EXPECT_EQ(CheckUnitInput(fromBJ).Message, QStringLiteral("本单位存在业务数据，省份（直辖市）不能修改！"));
    toBJ.NodeIsAtBJ = "True";
    EXPECT_TRUE(CheckUnitInput(toBJ).ok());

    TUnitInput blank = in;
    // One blank contact among the filled ones is enough for a refusal, and it points to page 1.
    blank.HndlePrincipal = " ";
    EXPECT_EQ(CheckUnitInput(blank).Message, QStringLiteral("本单位存在业务数据，辅助信息请填写完整！"));
    EXPECT_EQ(CheckUnitInput(blank).Page, 1);
    // Without figures, or while adding, the contacts may stay blank.
    blank.UnitHasData = false;
    EXPECT_TRUE(CheckUnitInput(blank).ok());
    blank.UnitHasData = true;
    blank.Mode = 1;
    EXPECT_TRUE(CheckUnitInput(blank).ok());
}

// ---- saving ----------------------------------------------------------------------------------------

TEST_F(UnitRules, ADepartmentIsStoredInBeijingWithoutProvinceAndItsOwnCodeAsParent)
{
    // No unit needs to exist beforehand, since a first-level code has no parent to look up.
    ASSERT_TRUE(SaveUnit(kRule, Department(QStringLiteral("外交部"), "102")));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位增加成功！")});
    db::ResultSet r = c0().queryOrThrow(
        "select IsDept,IsLeaf,IDClass,ParenCode,IsAtBJ,ProCode,Dept_id,Dept_Code,Dept_Name,Name,Benelux,UnitTypeCode "
        "from Unit where UnitCode='102'");
    ASSERT_EQ(r.rowCount(), 1);
    EXPECT_TRUE(r.value(0, "IsDept").toBool());
    EXPECT_TRUE(r.value(0, "IsLeaf").toBool());
    EXPECT_EQ(r.value(0, "IDClass").toInt(), 1);
    // A first-level unit is its own parent. Code that walks up or updates parents has to allow for
    // this, as the deletion of "101" below shows.
    EXPECT_EQ(r.value(0, "ParenCode").toString(), "102");
    EXPECT_TRUE(r.value(0, "IsAtBJ").toBool());
    // The province is stored as null, not as an empty string.
    EXPECT_TRUE(r.value(0, "ProCode").isNull());
    // The input has no department id or code of its own. SaveUnit works them out and stores both
    // with the unit.
    EXPECT_EQ(r.value(0, "Dept_id").toInt(), 2);
    EXPECT_EQ(r.value(0, "Dept_Code").toString(), "102");
    EXPECT_EQ(r.value(0, "Benelux").toString(), QStringLiteral("外交部"));
}

TEST_F(UnitRules, TheFirstSubordinateMakesItsParentANonLeafAndTakesItsRowsInBothYearDatabases)
{
    // Before the save 101001 is a leaf with a row in each year database. Figures are kept at
    // leaves, so they cannot stay once it gets a subordinate.
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    // The arguments are the year database (1 budget, 2 final accounts), a base name, the kind of
    // form (0 fixed rows, 1 list), the unit type ("0" for any) and the columns with their type
    // codes. The result is the name of the data table.
    const QString y = ApplyTemplate(1, "ysbiao", 0, "0", {{"amount", 4}});
    const QString j = ApplyTemplate(2, "jsbiao", 1, "0", {{"person", 2}});
    AddRow(1, y, "101001", "amount=0");
    AddRow(2, j, "101001", "person='x'");
    AddRow(2, j, "101002", "person='y'");

    ASSERT_TRUE(SaveUnit(kRule, Child("101001", "001", QStringLiteral("秘书局本级"))));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位增加成功！")});
    EXPECT_FALSE(UnitValue("101001", "IsLeaf").toBool());
    EXPECT_TRUE(UnitValue("101001001", "IsLeaf").toBool());
    EXPECT_EQ(UnitValue("101001001", "IDClass").toInt(), 3);
    EXPECT_EQ(UnitValue("101001001", "ParenCode").toString(), "101001");
    // The department code is that of the first level, 101, and not that of the direct parent
    // 101001.
    EXPECT_EQ(UnitValue("101001001", "Dept_Code").toString(), "101");
    EXPECT_EQ(UnitValue("101001001", "Dept_id").toInt(), 1);
    EXPECT_EQ(UnitValue("101001001", "ProCode").toString(), "120000");
    EXPECT_EQ(UnitValue("101001001", "Benelux").toString(), QStringLiteral("国务院办公厅/秘书局/秘书局本级"));
    // The parent's rows are gone from both databases. The row of 101002 stays, so the deletion
    // matches the parent's code and nothing beside it.
    EXPECT_EQ(Rows(1, y, "101001"), 0);
    EXPECT_EQ(Rows(2, j, "101001"), 0);
    EXPECT_EQ(Rows(2, j, "101002"), 1);
}

TEST_F(UnitRules, SiblingsMayNotShareANameUnderOneParent)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("102", QStringLiteral("外交部"), false);
    AddUnit("101001", QStringLiteral("机关服务中心"));
    // Under another parent the name is free.
    ASSERT_TRUE(SaveUnit(kRule, Child("102", "001", QStringLiteral("机关服务中心"))));
    boxes.clear();
    // The name is compared after trimming, so surrounding spaces do not make it a new one.
    EXPECT_FALSE(SaveUnit(kRule, Child("101", "002", QStringLiteral(" 机关服务中心 "))));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("同级单位名称不能重复,请修改单位名称！")});
    EXPECT_FALSE(UnitExists("101002"));
    // Level 1 against every first-level unit.
    boxes.clear();
    TUnitInput dept = Department(QStringLiteral("外交部"), "103");
    // The code 103 is free; the clash is with the name of 102.
    EXPECT_FALSE(SaveUnit(kRule, dept));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("同级单位名称不能重复,请修改单位名称！")});
}

TEST_F(UnitRules, ModifyCasesLengthCodeChangeAndSameCode)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    const qint64 id = AddUnit("101001", QStringLiteral("秘书局"));
    AddUnit("101002", QStringLiteral("机要局"));
    const QString y = ApplyTemplate(1, "ysbiao", 0, "0", {{"amount", 4}});
    const QString j = ApplyTemplate(2, "jsbiao", 0, "0", {{"amount", 4}});
    AddRow(1, y, "101001", "amount=0");
    AddRow(2, j, "101001", "amount=0");

    // Child fills in the parent as node, so Mode, NodeId and NodeCode are set over to the unit
    // being edited. UnitCodeText remains the last part of the code.
    TUnitInput in = Child("101", "001", QStringLiteral("秘书局"));
    in.Mode = 2;
    in.NodeId = QString::number(id);
    in.NodeCode = "101001";

    // 1: a code of another length.
    in.UnitCodeText = "0011";
    // "101" and "0011" make seven digits against the six of 101001. Seven digits fit no level
    // either, yet only the length message appears, so this comparison ends the save first.
    EXPECT_FALSE(SaveUnit(kRule, in));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位编码修改前后的位数不一致,请修改！")});

    // The same code: names and contacts change, no report row is touched; a sibling's name is refused.
    boxes.clear();
    in.UnitCodeText = "001";
    in.Name = QStringLiteral("机要局");
    // 机要局 is the name of the sibling 101002.
    EXPECT_FALSE(SaveUnit(kRule, in));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("同级单位名称不能重复,请修改单位名称！")});
    boxes.clear();
    in.Name = QStringLiteral("秘书二局");
    in.AllName = QStringLiteral("国务院办公厅/秘书二局");
    in.LinkPerson = QStringLiteral("张三");
    ASSERT_TRUE(SaveUnit(kRule, in));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位修改成功！")});
    EXPECT_EQ(UnitValue("101001", "Name").toString(), QStringLiteral("秘书二局"));
    EXPECT_EQ(UnitValue("101001", "LinkPerson").toString(), QStringLiteral("张三"));
    EXPECT_EQ(UnitValue("101001", "Benelux").toString(), QStringLiteral("国务院办公厅/秘书二局"));
    // The code did not change, so the report row remains. Rows are dropped only when the code
    // moves.
    EXPECT_EQ(Rows(1, y, "101001"), 1);

    // Keeping its own name is no clash with itself.
    boxes.clear();
    // The sibling check must leave out the unit being edited, or saving it twice under the same
    // name would fail.
    ASSERT_TRUE(SaveUnit(kRule, in));

    // A new code: taken codes are refused, a free one moves the unit and its old rows go.
    boxes.clear();
    in.UnitCodeText = "002";
    // 101002 belongs to the sibling.
    EXPECT_FALSE(SaveUnit(kRule, in));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("预算单位编码出现了重复记录,请修改！")});
    boxes.clear();
    in.UnitCodeText = "009";
    // The unit keeps its Id and parent under the new code 101009, so the row is updated in place
    // and not inserted anew.
    ASSERT_TRUE(SaveUnit(kRule, in));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位修改成功！")});
    EXPECT_FALSE(UnitExists("101001"));
    EXPECT_EQ(UnitValue("101009", "Id").toLongLong(), id);
    EXPECT_EQ(UnitValue("101009", "ParenCode").toString(), "101");
    EXPECT_EQ(Rows(1, y, "101001"), 0);
    EXPECT_EQ(Rows(2, j, "101001"), 0);
}

// ---- the data test ---------------------------------------------------------------------------------

TEST_F(UnitRules, WhatCountsAsFigures)
{
    // 101001 has unit type 01. The cases for "otherkind" and "samekind" turn on that value.
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"), true, "01");
    AddUnit("101002", QStringLiteral("研究中心"), true, "02");
    struct Case {
        const char *name;
        int repType;
        const char *unitType;
        const char *row;  // assignments of the one row of 101001; nullptr for none
        bool data;
    } cases[] = {
        {"zeros", 0, "0", "a=0, b=0", false},
        {"onenonzero", 0, "0", "a=0, b=0.01", true},
        {"negative", 0, "0", "a=-1", true},
        {"nulls", 0, "0", "a=null, b=null", false},
        {"textonly", 0, "0", "t='x'", false},
        {"listrow", 1, "0", "a=0", true},
        {"cover", 2, "0", "a=5", false},
        {"otherkind", 0, "02", "a=5", false},
        {"samekind", 0, "01", "a=5", true},
        {"norows", 1, "0", nullptr, false},
    };
    // In a fixed form a number other than zero counts, be it 0.01 or -1, while zeros, nulls and
    // text do not. In a list form the row itself counts, even with a=0. A cover never counts, and
    // neither does a form meant for type 02 when the unit is of type 01.
    for (const Case &c : cases) {
        const QString table = ApplyTemplate(1, QString::fromLatin1(c.name).remove(QRegularExpression("[^a-z]")), c.repType,
                                            c.unitType, {{"a", 1}, {"b", 4}, {"t", 2}});
        if (c.row)
            AddRow(1, table, "101001", c.row);
        // The template is read back from ReportM because the test needs its Id. The selected
        // columns follow the order in which TReportTemplate is filled below.
        db::ResultSet t = year(1).queryOrThrow("select Id,RepType,UnitType,TableName,IsApply from ReportM where TableName=?",
                                               {table});
        TReportTemplate rpt{t.value(0, 0).toLongLong(), t.value(0, 1).toInt(), t.value(0, 2).toString(),
                            t.value(0, 3).toString(), true};
        // The answer is the code and name of the unit found, or an empty string when there are no
        // figures.
        EXPECT_EQ(FindUnitByData("101001", rpt, 1, false),
                  c.data ? QStringLiteral("101001 秘书局") : QString()) << c.name;
        // With the last argument true the search covers the subtree, so asking about 101 names the
        // leaf 101001.
        EXPECT_EQ(FindUnitByData("101", rpt, 1, true), c.data ? QStringLiteral("101001 秘书局") : QString()) << c.name;
        // The parent alone is no leaf and is never tested.
        EXPECT_EQ(FindUnitByData("101", rpt, 1, false), QString()) << c.name;
        // The template is withdrawn at the end, so no earlier case is still applied when the next
        // one is created.
        year(1).execOrThrow("update ReportM set IsApply=0 where TableName=?", {table});
    }
}

TEST_F(UnitRules, OnlyAppliedTemplatesAndExistingYearDatabasesCount)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    // A list form with one row in the final accounts and nothing in the budget lets the two
    // databases be told apart.
    const QString j = ApplyTemplate(2, "jsbiao", 1, "0", {{"a", 1}});
    AddRow(2, j, "101001");
    // UnitHasNoData answers for one year database, UnitHasData for both together.
    EXPECT_TRUE(UnitHasNoData("101001", 1, false));
    EXPECT_FALSE(UnitHasNoData("101001", 2, false));
    EXPECT_FALSE(UnitHasNoData("101", 2, true));
    EXPECT_TRUE(UnitHasData("101", true));
    // The row is still in its table; without IsApply the template is no longer looked at.
    year(2).execOrThrow("update ReportM set IsApply=0");
    EXPECT_FALSE(UnitHasData("101", true));
    // A fixed form without a number column holds no figures.
    const QString t = ApplyTemplate(1, "textonly", 0, "0", {{"t", 2}});
    AddRow(1, t, "101001", "t='x'");
    EXPECT_FALSE(UnitHasData("101001", false));
}

// ---- deleting and clearing ----------------------------------------------------------------------------

class UnitDeletion : public UnitRules
{
protected:
    // Names of the two data tables made in SetUp: y is a fixed form in the budget database, j a
    // list form in the final accounts.
    QString y, j;
    void SetUp() override
    {
        // The tree is 101 with the children 101001 and 101002, and 101001 has two leaves of its
        // own. That makes five units, three of them leaves.
        UnitRules::SetUp();
        AddUnit("101", QStringLiteral("国务院办公厅"), false);
        AddUnit("101001", QStringLiteral("秘书局"), false);
        AddUnit("101001001", QStringLiteral("秘书局本级"));
        AddUnit("101001002", QStringLiteral("档案馆"));
        AddUnit("101002", QStringLiteral("机要局"));
        y = ApplyTemplate(1, "ysbiao", 0, "0", {{"amount", 4}});
        j = ApplyTemplate(2, "jsbiao", 1, "0", {{"person", 2}});
        // The three leaves have a budget row each. Only 101001002 and 101002 also have one in the
        // final accounts.
        for (const char *code : {"101001001", "101001002", "101002"})
            AddRow(1, y, code, "amount=0");
        AddRow(2, j, "101001002", "person='x'");
        AddRow(2, j, "101002", "person='y'");
    }
    // Row counts in a fixed order: units, leaves, budget rows, final-accounts rows. SetUp leaves
    // them at 5, 3, 3, 2, and comparing two snapshots shows whether a failed operation left a
    // trace.
    QList<qint64> Snapshot()
    {
        return {Count(0, "select count(*) from Unit"), Count(0, "select count(*) from Unit where IsLeaf<>0"),
                Count(1, "select count(*) from " + y), Count(2, "select count(*) from " + j)};
    }
};

TEST_F(UnitDeletion, DeletingTheLastSubordinateMakesTheParentALeafAgain)
{
    // The arguments are the unit's code, its parent's code, its level and whether its subordinates
    // go too.
    DeleteUnit("101001002", "101001", 3, false);
    EXPECT_FALSE(UnitExists("101001002"));
    EXPECT_FALSE(UnitValue("101001", "IsLeaf").toBool());  // one of two is left
    EXPECT_EQ(Rows(1, y, "101001002"), 0);
    EXPECT_EQ(Rows(2, j, "101001002"), 0);
    // Now 101001 has no subordinate left, so its leaf flag is set again.
    DeleteUnit("101001001", "101001", 3, false);
    EXPECT_TRUE(UnitValue("101001", "IsLeaf").toBool());
    // A first-level unit, whose parent code is its own, never makes anything a leaf.
    DeleteUnit("101", "101", 1, true);
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 0);
    EXPECT_EQ(Count(1, "select count(*) from " + y), 0);
    EXPECT_EQ(Count(2, "select count(*) from " + j), 0);
}

TEST_F(UnitDeletion, DeletingWithSubordinatesTakesTheirRowsToo)
{
    // The count includes the unit itself: 101001 and its two leaves make 3, a leaf alone makes 1.
    EXPECT_EQ(CountUnitsWithPrefix("101001"), 3);
    EXPECT_EQ(CountUnitsWithPrefix("101002"), 1);
    DeleteUnit("101001", "101", 2, true);
    EXPECT_FALSE(UnitExists("101001"));
    EXPECT_FALSE(UnitExists("101001001"));
    EXPECT_EQ(Rows(1, y, "101001001"), 0);
    EXPECT_EQ(Rows(2, j, "101001002"), 0);
    EXPECT_EQ(Rows(2, j, "101002"), 1);
    // 101002 is still below 101, so 101 must not become a leaf.
    EXPECT_FALSE(UnitValue("101", "IsLeaf").toBool());
}

TEST_F(UnitDeletion, ClearingEmptiesTheSubtreeInBothDatabasesAndKeepsTheUnits)
{
    // Clearing works on the code prefix, so it reaches the leaves below 101001 though 101001 has
    // no rows itself. The sibling 101002 lies outside the prefix.
    ClearUnitData("101001");
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 5);
    EXPECT_EQ(Rows(1, y, "101001001"), 0);
    EXPECT_EQ(Rows(1, y, "101001002"), 0);
    EXPECT_EQ(Rows(2, j, "101001002"), 0);
    EXPECT_EQ(Rows(1, y, "101002"), 1);
    EXPECT_EQ(Rows(2, j, "101002"), 1);
    EXPECT_FALSE(UnitHasData("101001", true));
}

TEST_F(UnitDeletion, ForcedDeletionTakesUnitsAndRowsAndMakesTheParentALeaf)
{
    // Forced deletion has no switch for subordinates and takes the whole subtree. Of five units,
    // 101 and 101002 remain.
    ForceDeleteUnit("101001", "101", 2);
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 2);
    EXPECT_FALSE(UnitValue("101", "IsLeaf").toBool());  // 101002 is still there
    EXPECT_EQ(Rows(2, j, "101001002"), 0);
    ForceDeleteUnit("101002", "101", 2);
    EXPECT_TRUE(UnitValue("101", "IsLeaf").toBool());
    EXPECT_EQ(Count(1, "select count(*) from " + y), 0);
    EXPECT_EQ(Count(2, "select count(*) from " + j), 0);
}

TEST_F(UnitDeletion, AFailureInTheFinalAccountsDatabaseChangesNothingAnywhere)
{
    // From here on the operations below fail on this table. The snapshot is taken after the break,
    // so it is the state that each failure has to restore.
    BreakTable(2, j);
    const QList<qint64> before = Snapshot();
    EXPECT_THROW(ForceDeleteUnit("101001", "101", 2), db::DbError);
    EXPECT_EQ(Snapshot(), before);
    // The budget rows of all three leaves would be cleared as well; the unchanged counts show that
    // both databases share one outcome.
    EXPECT_THROW(ClearUnitData("101"), db::DbError);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_THROW(DeleteUnit("101001002", "101001", 3, false), db::DbError);
    EXPECT_EQ(Snapshot(), before);

    // The first subordinate of 101002 removes its rows from both databases: the failure undoes
    // the parent's flag, the new row and the budget rows as well.
    TUnitInput in = Child("101002", "001", QStringLiteral("机要局本级"));
    // SaveUnit does not pass the exception on as the deletion routines do. It returns false and
    // reports the failure in one box.
    EXPECT_FALSE(SaveUnit(kRule, in));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("错误信息"));
    // Only the beginning is compared, up to the fixed sentence.
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("\r单位增加失败！请稍后再试。\r"))) << boxes.lastText().toStdString();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(UnitValue("101002", "IsLeaf").toBool());
    // Nothing is left attached or in a transaction.
    EXPECT_FALSE(c0().inTransaction());
    EXPECT_EQ(c0().aliasOf(home.file(FinalDBFile)), QString());
}

TEST_F(UnitDeletion, ATemplateOfTheYearWithoutDataTableIsPassedOver)
{
    // The last argument registers the template without creating its data table. Deleting and
    // clearing must skip it, or the whole operation would fail on a table that is not there.
    ApplyTemplate(1, "notapplied", 0, "0", {{"a", 4}}, false);
    DeleteUnit("101002", "101", 2, false);
    EXPECT_FALSE(UnitExists("101002"));
    ClearUnitData("101");
    EXPECT_EQ(Count(1, "select count(*) from " + y), 0);
}

TEST_F(UnitRules, TheYear2007HasOnlyItsFinalAccountsDatabase)
{
    // For this year there is a final-accounts database and none for the budget.
    MakeYear(2007);
    OpenTestYear(2007);
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    const QString j = ApplyTemplate(2, "jsbiao", 1, "0", {{"person", 2}});
    AddRow(2, j, "101001");
    // Without a budget database the question is answered with "no data" and raises no error.
    EXPECT_TRUE(UnitHasNoData("101001", 1, false));
    EXPECT_TRUE(UnitHasData("101001", false));
    ClearUnitData("101");
    EXPECT_EQ(Rows(2, j, "101001"), 0);
    // Clearing and deletion likewise get by with the one database that exists.
    ForceDeleteUnit("101", "101", 1);
    EXPECT_FALSE(UnitExists("101001"));
}
