// The forced change of a unit code: the dialog's checks, the change carried to the subordinates and
// to the report rows of both year databases, and all or nothing when a statement fails.
#include "base/UntForceModify.h"
#include "base/UntUnit.h"
#include "support/Screenshots.h"
#include "test_unit_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace unittest;

namespace {

// Exercises the forced change of a unit code, which rewrites a unit, its subtree and the matching
// report rows across the system database and both year databases. SetUp builds a small tree of two
// departments with figures at chosen units; HandOver and Dialog then open TfrmForceModify on one
// of them. Tests set the two code parts, call btnOkClick, and compare the messages, the dialog's
// result, and the snapshots from Codes and RowCodes. A refused dialog stays usable, so some tests
// correct the input and press OK again. ForceModifyCommand reaches the same dialog through the
// unit window.
class ForceModify : public UnitFixture
{
protected:
    QString list1, list2, fixed1;

    void SetUp() override
    {
        UnitFixture::SetUp();
        // 国务院办公厅 › 甲 › {甲本级, 乙 › 乙一};  外交部 › 丙
        AddUnit("101", "国务院办公厅", false);
        // The false marks a unit that has subordinates. Codes() shows the others with a star, so
        // the flags here must agree with the tree.
        AddUnit("101001", "甲", false);
        AddUnit("101001001", "甲本级");
        AddUnit("101001002", "乙", false);
        AddUnit("101001002001", "乙一");
        AddUnit("102", "外交部", false);
        AddUnit("102001", "丙");
        // Gives the second department its own Dept_id and Dept_Name, so that a move from 101 to
        // 102 visibly changes both.
        c0().execOrThrow("update Unit set Dept_id=2, Dept_Name='外交部' where UnitCode like '102%'");
        list1 = ApplyTemplate(1, "MingXi", 1, "0", {{"XingMing", 2}, {"JinE", 3}});
        fixed1 = ApplyTemplate(1, "GuDing", 0, "0", {{"JinE", 3}});
        list2 = ApplyTemplate(2, "JueSuan", 1, "0", {{"XingMing", 2}});
        // Figures sit at the leaves. 乙一 has rows in both year databases, which shows that a move
        // reaches each of them.
        AddRow(1, list1, "101001001", "XingMing='张三'");
        AddRow(1, list1, "101001002001", "XingMing='李四'");
        AddRow(2, list2, "101001002001", "XingMing='李四'");
        // 102001 is a leaf with figures in both databases. Moving something beneath it must
        // therefore raise the question about deleting the parent's data.
        AddRow(1, fixed1, "102001", "JinE=12.5");
        AddRow(2, list2, "102001", "XingMing='王五'");
    }

    // Builds the record the dialog is given from the stored unit. A department's ParenCode is its
    // own code, so the join leaves out the unit itself; a department thus gets an empty
    // ParentFullName instead of its own name.
    TForceModifyUnit HandOver(const QString &code)
    {
        const db::ResultSet r = c0().queryOrThrow(
            "select u.Name, u.ParenCode, u.IsDept, u.IsAtBJ, p.Benelux, pr.ProName from Unit u "
            "left join Unit p on p.CurYear=u.CurYear and p.UnitCode=u.ParenCode and p.Id<>u.Id "
            "left join Province pr on pr.ProCode=u.ProCode where u.CurYear=? and u.UnitCode=?",
            {CurYear, code});
        TForceModifyUnit u;
        u.UnitCode = code;
        u.Name = r.value(0, 0).toString();
        u.ParenCode = r.value(0, 1).toString();
        u.IsDept = r.value(0, 2).toBool();
        u.IsAtBJ = r.value(0, 3).toBool();
        u.ParentFullName = r.value(0, 4).toString();
        // A department is handed over without a province, whatever its ProCode says.
        u.ProvinceName = u.IsDept ? QString() : r.value(0, 5).toString();
        return u;
    }
    // Calls FormShow directly, which fills the fields without putting the dialog on the screen.
    std::unique_ptr<TfrmForceModify> Dialog(const QString &code)
    {
        auto d = std::make_unique<TfrmForceModify>(HandOver(code));
        d->FormShow();
        return d;
    }
    // Snapshot of the year's unit tree, one line per unit: code, parent, level, a star for a leaf,
    // department code and full name. For example "102001<102 L2* 102 外交部/丙". One comparison thus
    // catches a missed column as well as a unit changed by mistake.
    QString Codes()
    {
        QStringList out;
        const db::ResultSet r = c0().queryOrThrow(
            "select UnitCode, ParenCode, IDClass, IsLeaf, Dept_Code, Benelux from Unit where CurYear=? order by UnitCode",
            {CurYear});
        for (int i = 0; i < r.rowCount(); ++i)
            out << QStringLiteral("%1<%2 L%3%4 %5 %6")
                       .arg(r.value(i, 0).toString(), r.value(i, 1).toString())
                       .arg(r.value(i, 2).toInt())
                       .arg(r.value(i, 3).toBool() ? "*" : "")
                       .arg(r.value(i, 4).toString(), r.value(i, 5).toString());
        return out.join("\n");
    }
    // The unit codes of a report table, sorted and joined by commas. A unit with two rows appears
    // twice, so doubled rows show up too.
    QString RowCodes(int index, const QString &table)
    {
        QStringList out;
        const db::ResultSet r = year(index).queryOrThrow("select UnitCode from " + table + " order by UnitCode");
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
        return out.join(",");
    }
};

// The code is split after the department's three digits: 101001002 becomes 101 and 001002. The
// mask shows seven groups of three, 21 digits, which leaves at most 18 for the second part.
TEST_F(ForceModify, TheDialogShowsTheUnitInTwoCodeParts)
{
    auto d = Dialog("101001002");
    EXPECT_EQ(d->windowTitle(), QStringLiteral("强制修改"));
    EXPECT_EQ(d->lblCode->text(), QStringLiteral(" *** *** *** *** *** *** ***"));
    EXPECT_EQ(d->edtDeptCode->text(), QStringLiteral("101"));
    EXPECT_EQ(d->edtUnitCode->text(), QStringLiteral("001002"));
    EXPECT_EQ(d->edtUnitCode->maxLength(), 18);
    EXPECT_EQ(d->edtUnitName->text(), QStringLiteral("乙"));
    EXPECT_EQ(d->edtUpUnit->text(), QStringLiteral("国务院办公厅/甲"));
    EXPECT_EQ(d->edtAllName->text(), QStringLiteral("国务院办公厅/甲/乙"));
    EXPECT_EQ(d->cbUnitType->currentText(), QStringLiteral("行政单位"));
    EXPECT_FALSE(d->cbUnitType->isEnabled());
    EXPECT_FALSE(d->tsSecondInfo->isEnabled());
    EXPECT_EQ(d->edtLinkPerson->text(), QStringLiteral("联系人"));
    // A budget login offers no province.
    EXPECT_TRUE(d->cbProv->isHidden());
    EXPECT_FALSE(d->cbIsCapital->isHidden());

    // For a department the second code part and the name are locked, since the name follows from
    // the department code.
    auto dept = Dialog("101");
    EXPECT_EQ(dept->edtDeptCode->text(), QStringLiteral("101"));
    EXPECT_TRUE(dept->edtUnitCode->text().isEmpty());
    EXPECT_FALSE(dept->edtUnitCode->isEnabled());
    EXPECT_FALSE(dept->edtUnitName->isEnabled());
    EXPECT_TRUE(dept->cbUnitType->isHidden());
    EXPECT_TRUE(dept->cbIsCapital->isHidden());
    EXPECT_TRUE(dept->edtAllName->isHidden());
    // The department code decides the name.
    dept->edtDeptCode->setText("109");
    EXPECT_EQ(dept->edtUnitName->text(), QStringLiteral("财政部"));
    // A code with no known department clears the name instead of keeping the previous one.
    dept->edtDeptCode->setText("199");
    EXPECT_TRUE(dept->edtUnitName->text().isEmpty());
}

// 101001 becomes 102005, and the prefix is replaced throughout its subtree: 101001002001 turns
// into 102005002001. The levels stay the same, while full names now begin with 外交部. 101 has lost
// its only subordinate and becomes a leaf.
TEST_F(ForceModify, MovingAUnitUnderAnotherDepartmentCarriesItsSubtreeAndRows)
{
    auto d = Dialog("101001");
    d->edtDeptCode->setText("102");
    d->edtUnitCode->setText("005");
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("单位强制修改成功！"));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(Codes(), QStringLiteral("101<101 L1* 101 国务院办公厅\n"
                                      "102<102 L1 102 外交部\n"
                                      "102001<102 L2* 102 外交部/丙\n"
                                      "102005<102 L2 102 外交部/甲\n"
                                      "102005001<102005 L3* 102 外交部/甲/甲本级\n"
                                      "102005002<102005 L3 102 外交部/甲/乙\n"
                                      "102005002001<102005002 L4* 102 外交部/甲/乙/乙一"));
    // The four are 甲, 甲本级, 乙 and 乙一.
    EXPECT_EQ(Count(0, "select count(*) from Unit where UnitCode like '102005%' and Dept_Name='外交部' and Dept_id=2"), 4);
    EXPECT_EQ(RowCodes(1, list1), QStringLiteral("102005001,102005002001"));
    EXPECT_EQ(RowCodes(2, list2), QStringLiteral("102001,102005002001"));
    // The new parent had no figures of its own; its subordinate's rows stay.
    EXPECT_EQ(RowCodes(1, fixed1), QStringLiteral("102001"));
}

// 101001 becomes 102001003, one level deeper, so 乙一 goes from level 4 to level 5. The new parent
// 102001 was a leaf with figures, and it may not keep them once it has subordinates.
TEST_F(ForceModify, MovingADepthDownUnderALeafWithFiguresAsksAndClearsIt)
{
    auto d = Dialog("101001");
    d->edtDeptCode->setText("102");
    d->edtUnitCode->setText("001003");
    boxes.answerNo();
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"),
              QStringLiteral("上级单位【102001】存在业务数据，强制修改后会删除上级单位数据，是否继续？"));
    EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("提示"));
    EXPECT_TRUE(UnitExists("101001002001"));
    // Result 0 means that the dialog was neither accepted nor rejected, so the same one can be
    // confirmed again below.
    EXPECT_EQ(d->result(), 0);

    boxes.clear();
    boxes.answerYes();
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"),
              QStringLiteral("上级单位【102001】存在业务数据，强制修改后会删除上级单位数据，是否继续？|单位强制修改成功！"));
    EXPECT_EQ(UnitValue("102001003002001", "IDClass").toInt(), 5);
    EXPECT_EQ(UnitValue("102001003", "IDClass").toInt(), 3);
    EXPECT_EQ(UnitValue("102001003", "ParenCode").toString(), QStringLiteral("102001"));
    EXPECT_FALSE(UnitValue("102001", "IsLeaf").toBool());
    EXPECT_EQ(UnitValue("102001003002", "Benelux").toString(), QStringLiteral("外交部/丙/甲/乙"));
    // The parent's rows go from both databases, while the moved unit's rows below arrive under
    // their new code.
    EXPECT_EQ(Rows(1, fixed1, "102001"), 0);
    EXPECT_EQ(Rows(2, list2, "102001"), 0);
    EXPECT_EQ(RowCodes(2, list2), QStringLiteral("102001003002001"));
}

// One wrong input per case, listed with the single message it must raise. "10" is too short for a
// department and "0011" is no multiple of three digits. "009001" needs a parent 101009 that does
// not exist, and "001005" would put 101001 beneath itself. 102001 is already taken by 丙, which is
// also the sibling name refused in the last case.
TEST_F(ForceModify, Refusals)
{
    struct Case {
        const char *unit, *dept, *rest, *name;
        QString message;
    } cases[] = {
        {"101001", " ", "001", "甲", QStringLiteral("部委编码不能为空，请输入！")},
        {"101001", "1a1", "001", "甲", QStringLiteral("部委编码只能为数字，请重新输入！")},
        {"101001", "10", "001", "甲", QStringLiteral("你所输入的部委编码与预算单位编码规则不符,请修改！")},
        {"101001", "101", "", "甲", QStringLiteral("单位编码不能为空，请输入！")},
        {"101001", "101", "0a1", "甲", QStringLiteral("单位编码只能为数字，请重新输入！")},
        {"101001", "101", "0011", "甲", QStringLiteral("你所输入的单位编码与预算单位编码规则不符,请修改！")},
        {"101001", "199", "001", "甲", QStringLiteral("该单位的部委不存在，请修改！")},
        {"101001", "101", "009001", "甲", QStringLiteral("上级单位不存在，请先取消，增加上级单位！")},
        {"101001", "101", "001005", "甲", QStringLiteral("上级单位不存在，请先取消，增加上级单位！")},
        // Under one of its own subordinates.
        {"101001", "101", "001002005", "甲", QStringLiteral("上级单位不存在，请先取消，增加上级单位！")},
        {"101001", "102", "001", "甲", QStringLiteral("预算单位编码出现了重复记录,请修改！")},
        {"101001", "102", "005", "  ", QStringLiteral("单位名称不能为空，请输入！")},
        {"101001", "102", "005", "甲/乙",
         QStringLiteral("单位名称中不能出现下列字符之一：\r\\ / : * ? \" < > |，请修改！")},
        {"101001", "102", "005", "丙", QStringLiteral("同级单位名称不能重复,请修改单位名称！")},
    };
    // Compared once after all the cases: a refusal may not leave a trace in the unit table.
    const QString before = Codes();
    for (const Case &c : cases) {
        boxes.clear();
        auto d = Dialog(QLatin1String(c.unit));
        d->edtDeptCode->setText(QString::fromUtf8(c.dept));
        d->edtUnitCode->setText(QString::fromUtf8(c.rest));
        d->edtUnitName->setText(QString::fromUtf8(c.name));
        d->btnOkClick();
        EXPECT_EQ(boxes.texts().join("|"), c.message) << c.dept << c.rest << " " << c.name;
        EXPECT_EQ(d->result(), 0);
    }
    // A name past 100 characters (the edit's byte limit put aside, as a paste would arrive).
    boxes.clear();
    auto d = Dialog("101001");
    d->edtUnitName->setValidator(nullptr);
    // The code is left as it was, so the name's length is the only thing to object to: 101
    // characters against a limit of 100.
    d->edtUnitName->setText(QString(101, QChar(0x7532)));
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("单位名称长度不能超过100个字，请修改！"));
    EXPECT_EQ(Codes(), before);
}

// With four levels of three digits a code has at most 12. The unit itself would fit as 102001003,
// but 乙一 would become 102001003002001 with 15 digits. The check comes before the question about
// the parent's figures, as 102001 has some and no question is expected.
TEST_F(ForceModify, SubordinatesMayNotFallBelowTheLastLevel)
{
    UnitCodeRule = "3333";
    auto d = Dialog("101001");
    d->edtDeptCode->setText("102");
    d->edtUnitCode->setText("001003");
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("当前操作将导致下级单位编码不符合编码规则，请调整！"));
}

TEST_F(ForceModify, ProvinceChecksInAFinalAccountsLogin)
{
    // Set before the dialogs are opened, because it decides whether the province or the capital
    // box is offered.
    BudgetKind = 1;
    c0().execOrThrow("update Unit set ProCode='110000', IsAtBJ=1 where UnitCode='102001'");
    auto outside = Dialog("101001002001");
    EXPECT_FALSE(outside->cbProv->isHidden());
    EXPECT_TRUE(outside->cbIsCapital->isHidden());
    EXPECT_EQ(outside->cbProv->currentText(), QStringLiteral("天津市"));
    EXPECT_TRUE(outside->cbProv->isEnabled());
    // Choosing 北京市 also ticks the hidden capital box. The unit has figures, so OK then refuses the
    // move into Beijing.
    outside->cbProv->setCurrentIndex(outside->cbProv->findText("北京市"));
    EXPECT_EQ(outside->cbProv->currentText(), QStringLiteral("北京市")) << outside->cbProv->count();
    EXPECT_TRUE(outside->cbIsCapital->isChecked());
    outside->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("本单位存在业务数据，省份（直辖市）不能选北京市！"));
    boxes.clear();
    outside->cbProv->setCurrentIndex(-1);
    outside->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("省份（直辖市）不能为空，请输入！"));

    auto inside = Dialog("102001");
    EXPECT_FALSE(inside->cbProv->isEnabled());
    // The box is disabled for the user, but code can still change it; OK must refuse the change on
    // its own.
    inside->cbProv->setCurrentIndex(inside->cbProv->findText("上海市"));
    boxes.clear();
    inside->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("本单位存在业务数据，省份（直辖市）不能修改！"));

    // Another province for a unit outside Beijing is stored with the change.
    boxes.clear();
    outside->cbProv->setCurrentIndex(outside->cbProv->findText("上海市"));
    outside->edtUnitName->setText(QStringLiteral("乙一改"));
    outside->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("单位强制修改成功！"));
    EXPECT_EQ(UnitValue("101001002001", "ProCode").toString(), QStringLiteral("310000"));
    EXPECT_EQ(UnitValue("101001002001", "Benelux").toString(), QStringLiteral("国务院办公厅/甲/乙/乙一改"));
}

// Both cases run on the same database, the second on top of the first. 102001 becomes 101002 and
// leaves 102 empty, then 101001002001 becomes 101001003 and leaves 101001002 empty. In the first
// case the parent's own row carries its code as ParenCode and may not be counted as a subordinate.
TEST_F(ForceModify, MovingTheOnlySubordinateAwayMakesTheOldParentALeaf)
{
    // A level-1 parent (whose ParenCode is its own code) and a level-3 parent.
    struct Case { const char *unit, *dept, *rest, *oldParent, *keptParent; } cases[] = {
        {"102001", "101", "002", "102", "101"},
        {"101001002001", "101", "001003", "101001002", "101001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        boxes.clear();
        auto d = Dialog(QLatin1String(c.unit));
        d->edtDeptCode->setText(QLatin1String(c.dept));
        d->edtUnitCode->setText(QLatin1String(c.rest));
        d->btnOkClick();
        EXPECT_EQ(boxes.texts().last(), QStringLiteral("单位强制修改成功！"));
        EXPECT_TRUE(UnitValue(QLatin1String(c.oldParent), "IsLeaf").toBool());
        EXPECT_FALSE(UnitValue(QLatin1String(c.keptParent), "IsLeaf").toBool());
    }
}

TEST_F(ForceModify, MovingASubordinateAwayKeepsTheOldParentsOtherSubordinates)
{
    auto d = Dialog("101001002001");
    // Only the second part is changed, so the unit stays in department 101 and moves up from level
    // 4 to level 3, beside its former parent.
    d->edtUnitCode->setText("001003");
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("单位强制修改成功！"));
    EXPECT_FALSE(UnitValue("101001", "IsLeaf").toBool());
    EXPECT_EQ(UnitValue("101001003", "ParenCode").toString(), QStringLiteral("101001"));
    EXPECT_EQ(UnitValue("101001003", "IDClass").toInt(), 3);
    EXPECT_EQ(Rows(1, list1, "101001003"), 1);
    EXPECT_EQ(Rows(2, list2, "101001003"), 1);
}

// The new name comes from the code 103 and replaces the first part of the full names below it.
TEST_F(ForceModify, ADepartmentTakesAnotherDepartmentCodeWithItsSubtree)
{
    auto d = Dialog("101");
    d->edtDeptCode->setText("103");
    d->btnOkClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("单位强制修改成功！"));
    EXPECT_EQ(UnitValue("103", "Name").toString(), QStringLiteral("国家发展和改革委员会"));
    // The changed department ends with an empty ParenCode, unlike those made in SetUp, which carry
    // their own code.
    EXPECT_EQ(UnitValue("103", "ParenCode").toString(), QString());
    EXPECT_EQ(UnitValue("103001002001", "ParenCode").toString(), QStringLiteral("103001002"));
    EXPECT_EQ(UnitValue("103001002001", "Benelux").toString(), QStringLiteral("国家发展和改革委员会/甲/乙/乙一"));
    // Five units: the department, 甲, 甲本级, 乙 and 乙一.
    EXPECT_EQ(Count(0, "select count(*) from Unit where UnitCode like '103%' and Dept_Code='103' and "
                       "Dept_Name='国家发展和改革委员会' and Dept_id=3"),
              5);
    EXPECT_FALSE(UnitExists("101"));
    EXPECT_EQ(RowCodes(1, list1), QStringLiteral("103001001,103001002001"));
}

// The failing table is in the second year database, so the unit table and the first year database
// must also return to their former state.
TEST_F(ForceModify, AFailureInTheLastStatementChangesNothing)
{
    BreakTable(2, list2);
    const QString before = Codes();
    auto d = Dialog("101001");
    d->edtDeptCode->setText("102");
    d->edtUnitCode->setText("005");
    d->btnOkClick();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("错误信息"));
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("单位强制修改失败！请稍后再试。\r"))) << boxes.lastText().toStdString();
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("injected failure")));
    EXPECT_EQ(d->result(), 0);
    EXPECT_EQ(Codes(), before);
    EXPECT_EQ(RowCodes(1, list1), QStringLiteral("101001001,101001002001"));
    EXPECT_EQ(RowCodes(2, list2), QStringLiteral("101001002001,102001"));
    EXPECT_FALSE(c0().inTransaction());
}

// Adds the unit window, so that the tests go through its command and the tree's selection instead
// of opening the dialog directly.
class ForceModifyCommand : public ForceModify
{
protected:
    std::unique_ptr<TfrmUnit> form;
    void SetUp() override
    {
        ForceModify::SetUp();
        form = std::make_unique<TfrmUnit>();
        form->show();
        // Messages raised while the window opened would otherwise mix with those of the command.
        boxes.clear();
    }
    void TearDown() override
    {
        // The window goes before the base class takes down what it was working on.
        form.reset();
        ForceModify::TearDown();
    }
    // An empty code selects the root node, which stands for no unit. The assertion ends only this
    // helper, not the calling test.
    void Select(const QString &code)
    {
        QTreeWidgetItem *node = code.isEmpty() ? form->tvUnit->topLevelItem(0) : form->FindNode(code);
        ASSERT_TRUE(node) << code.toStdString();
        form->tvUnit->setCurrentItem(node);
    }
};

TEST_F(ForceModifyCommand, TheWindowsCommandRefusesTheRootAndALoneDepartment)
{
    AddUnit("104", "教育部");
    // The window was filled in SetUp, before 104 was added, so its tree has no node for it yet.
    form->RefreshUnitTree();
    Select("");
    form->tBtnForceMdClick();
    Select("104");
    form->tBtnForceMdClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("请选择要强制修改的单位！|不能强制修改部委，请重新选择！"));
    boxes.clear();
    Select("101001");
    // 101001 passes both refusals and gets as far as the warning, where No ends the command before
    // a dialog opens.
    boxes.answerNo();
    form->tBtnForceMdClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("强制修改所选单位及下属单位吗？\r请先备份数据后再进行此操作，\r"
                                                      "否则修改后不可以恢复。是否继续？"));
}

TEST_F(ForceModifyCommand, AfterTheChangeTheTreeShowsTheNewCodes)
{
    Select("101001002");
    boxes.answerYes();
    // Queued before the click, because the command runs the dialog to its end within that call.
    // The handler plays the user and hands the dialog's result back to the command.
    boxes.answerModal([](QDialog *dlg) {
        auto *d = qobject_cast<TfrmForceModify *>(dlg);
        EXPECT_TRUE(d);
        EXPECT_EQ(d->edtUpUnit->text(), QStringLiteral("国务院办公厅/甲"));
        d->edtDeptCode->setText("102");
        d->edtUnitName->setText("丁");
        d->edtUnitCode->setText("007");
        d->btnOkClick();
        return d->result();
    });
    form->tBtnForceMdClick();
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("单位强制修改成功！"));
    EXPECT_TRUE(form->FindNode("102007"));
    // The subordinate 101001002001 must appear under the new prefix as well.
    EXPECT_TRUE(form->FindNode("102007001"));
    EXPECT_FALSE(form->FindNode("101001002"));
}

TEST_F(ForceModify, Screenshot)
{
    const QString dir = test::screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    // The picture shows the province box, which the final-accounts login offers in place of the
    // capital box.
    BudgetKind = 1;
    TfrmForceModify d(HandOver("101001002"));
    d.show();
    test::settle(400);
    ASSERT_TRUE(test::saveScreen(d, dir, QStringLiteral("forcemodify")));
}

} // namespace
