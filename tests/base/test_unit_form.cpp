// The budget-unit window driven as a user drives it: the fields set, the handlers called, the
// database and the boxes checked.
#include "base/UntSelUnit.h"
#include "base/UntUnit.h"
#include "base/untImportUnit.h"
#include "core/UntTree.h"
#include "test_unit_fixture.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QValidator>

using namespace unittest;

namespace {

// Adds the form and short user gestures to the database fixture. Qt setters do not run the form's
// handlers for typing or choosing in the way a test needs, so the helpers and tests set a field
// and then call the handler themselves.
class UnitForm : public UnitFixture
{
protected:
    std::unique_ptr<TfrmUnit> form;

    // Put units in place before opening; rows added by SQL afterwards reach the tree through
    // tBtnRefreshClick, as later tests do.
    void Open()
    {
        form = std::make_unique<TfrmUnit>();
        form->show();
    }
    void TearDown() override
    {
        // The form has to go before the base class destroys the server whose connections it works
        // on.
        form.reset();
        UnitFixture::TearDown();
    }
    // With VARNOLT_UNIT_SHOTS naming a folder (a run under Xvfb), each step is photographed: the
    // X server's root window and the form itself.
    void Shot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VARNOLT_UNIT_SHOTS");
        if (dir.isEmpty())
            return;
        form->resize(1100, 680);
        form->raise();
        // Several rounds, because handling one batch of layout and paint events can post further
        // ones.
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        form->grab().save(dir + "/" + name + ".png");
        // The root window exists only under an X server, so without DISPLAY the form's own picture
        // is all that is taken.
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            QProcess::execute("import", {"-window", "root", dir + "/" + name + "_root.png"});
    }
    // An empty code stands for the root node, which has no unit of its own. A failed ASSERT leaves
    // this helper only; the calling test goes on.
    void Select(const QString &code)
    {
        QTreeWidgetItem *node = code.isEmpty() ? form->tvUnit->topLevelItem(0) : form->FindNode(code);
        ASSERT_TRUE(node) << code.toStdString();
        form->tvUnit->setCurrentItem(node);
    }
    void Choose(QComboBox *combo, const QString &text)
    {
        // The index is checked first, because setCurrentIndex(-1) would quietly clear the choice.
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        combo->setCurrentIndex(i);
    }
    void TypeName(const QString &name)
    {
        // setText sends no key event, so the handler that rebuilds the full name is called by
        // hand.
        form->edtUnitName->setText(name);
        form->edtUnitNameKeyUp();
    }
    void AddDepartment(const QString &name)
    {
        Select(QString());
        form->tBtnAddClick();
        Choose(form->cbDept, name);
        form->cbDeptChange();
        form->tBtnSaveClick();
    }
    // The part is the unit's own three digits, not the whole code: parent 102001 with part 001 is
    // stored as 102001001.
    void AddChild(const QString &parent, const QString &part, const QString &name, const QString &province = "天津市")
    {
        Select(parent);
        form->tBtnAddClick();
        form->edtUnitCode->setText(part);
        TypeName(name);
        Choose(form->cbUnitType, QStringLiteral("行政单位"));
        Choose(form->cbProvince, province);
        form->cbProvinceChange();
        form->tBtnSaveClick();
    }
};

} // namespace

// One long session in which each step builds on the rows left by the one before: 102, then 102001,
// then 102001001, then back to an empty table. Boxes are cleared between steps, so comparing the
// whole list of texts also proves that no extra box appeared.
TEST_F(UnitForm, AUserAddsADepartmentAUnitAndASubordinateThenModifiesAndDeletesThem)
{
    Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("预算单位"));
    // Seven groups of three stars mirror the rule 3333333 set by the fixture.
    EXPECT_EQ(form->lblCode->text(), QStringLiteral(" *** *** *** *** *** *** ***"));
    EXPECT_EQ(form->tvUnit->topLevelItem(0)->text(0), QStringLiteral("预算单位"));
    EXPECT_FALSE(form->tBtnModify->isEnabled());
    EXPECT_TRUE(form->tBtnAdd->isEnabled());
    EXPECT_FALSE(form->tsMainInfo->isEnabled());
    Shot("01_empty");

    // Under the root: a department, whose name and code come from the department list.
    Select(QString());
    // Adding turns the form over to editing: the tree and the add button are locked and save is
    // opened, so the selected parent cannot change under a half-filled unit.
    form->tBtnAddClick();
    EXPECT_EQ(form->EditMode, 1);
    EXPECT_TRUE(form->IsWorking());
    EXPECT_FALSE(form->tvUnit->isEnabled());
    EXPECT_TRUE(form->tBtnSave->isEnabled());
    EXPECT_FALSE(form->tBtnAdd->isEnabled());
    EXPECT_TRUE(form->cbIsFirst->isChecked());
    EXPECT_TRUE(form->cbProvince->isHidden());
    EXPECT_TRUE(form->cbUnitType->isHidden());
    EXPECT_FALSE(form->edtUnitName->isEnabled());
    EXPECT_FALSE(form->lbInstance->isHidden());
    // A department code typed into the combo becomes the department's name.
    form->cbDept->setEditText("102");
    form->cbDeptChange();
    EXPECT_EQ(form->cbDept->currentText(), QStringLiteral("外交部"));
    EXPECT_EQ(form->edtUnitCode->text(), "102");
    EXPECT_EQ(form->edtUnitName->text(), QStringLiteral("外交部"));
    EXPECT_EQ(form->edtAllName->text(), QStringLiteral("外交部"));
    Shot("02_adding_department");
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位增加成功！")});
    EXPECT_EQ(form->EditMode, 0);
    EXPECT_TRUE(form->tvUnit->isEnabled());
    EXPECT_TRUE(form->tBtnModify->isEnabled());
    // Position 3 of the selected values is the full unit code.
    EXPECT_EQ(form->SelectedValues().value(3), "102");  // the first unit is selected
    EXPECT_TRUE(UnitValue("102", "IsDept").toBool());

    // A unit under it.
    boxes.clear();
    Select("102");
    form->tBtnAddClick();
    EXPECT_EQ(form->edtDeptCode->text(), "102");
    EXPECT_FALSE(form->cbIsFirst->isChecked());
    EXPECT_TRUE(form->edtUnitName->isEnabled());
    EXPECT_EQ(form->edtUpUnit->text(), QStringLiteral("外交部"));
    // The field takes this level's part only; the rule gives level 2 three digits, and the
    // parent's 102 stands in its own box.
    EXPECT_EQ(form->edtUnitCode->maxLength(), 3);
    form->edtUnitCode->setText("001");
    TypeName(QStringLiteral("礼宾司"));
    EXPECT_EQ(form->edtAllName->text(), QStringLiteral("外交部/礼宾司"));
    // An empty name must leave the parent's path alone, without a trailing slash.
    TypeName(QString());
    EXPECT_EQ(form->edtAllName->text(), QStringLiteral("外交部"));
    TypeName(QStringLiteral("礼宾司"));
    Choose(form->cbUnitType, QStringLiteral("行政单位"));
    Choose(form->cbProvince, QStringLiteral("北京市"));
    // The capital box follows the province: Beijing ticks it and Tianjin clears it again, so the
    // later IsAtBJ check reads false.
    form->cbProvinceChange();
    EXPECT_TRUE(form->cbIsCapital->isChecked());
    Choose(form->cbProvince, QStringLiteral("天津市"));
    form->cbProvinceChange();
    EXPECT_FALSE(form->cbIsCapital->isChecked());
    form->edtLinkPhone->setText("010-6596");
    Shot("03_adding_unit");
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位增加成功！")});
    EXPECT_EQ(UnitValue("102001", "Benelux").toString(), QStringLiteral("外交部/礼宾司"));
    EXPECT_EQ(UnitValue("102001", "ProCode").toString(), "120000");
    EXPECT_FALSE(UnitValue("102001", "IsAtBJ").toBool());
    EXPECT_EQ(UnitValue("102001", "Dept_Name").toString(), QStringLiteral("外交部"));
    // Saving the subordinate also updated its parent, which is no longer a leaf.
    EXPECT_FALSE(UnitValue("102", "IsLeaf").toBool());

    // And a subordinate of the unit.
    boxes.clear();
    AddChild("102001", "001", QStringLiteral("礼宾司本级"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位增加成功！")});
    EXPECT_EQ(UnitValue("102001001", "Benelux").toString(), QStringLiteral("外交部/礼宾司/礼宾司本级"));
    // Nine digits at three per level make level 3.
    EXPECT_EQ(UnitValue("102001001", "IDClass").toInt(), 3);
    Select("102001001");
    form->tvUnit->expandAll();
    Shot("04_three_levels");

    // The unit with a subordinate can only be modified on its second page.
    boxes.clear();
    Select("102001");
    form->tBtnModifyClick();
    EXPECT_EQ(form->EditMode, 2);
    EXPECT_FALSE(form->tsMainInfo->isEnabled());
    EXPECT_TRUE(form->tsSecondInfo->isEnabled());
    // The name and code of 102001 are part of its subordinate's full code and full name, so the
    // first page is locked and the form moves to the second.
    EXPECT_EQ(form->pcUnit->currentWidget(), form->tsSecondInfo);
    form->edtPrincipal->setText(QStringLiteral("王五"));
    Shot("05_modify_second_page");
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位修改成功！")});
    EXPECT_EQ(UnitValue("102001", "Principal").toString(), QStringLiteral("王五"));

    // The subordinate is renamed.
    boxes.clear();
    Select("102001001");
    form->tBtnModifyClick();
    EXPECT_TRUE(form->tsMainInfo->isEnabled());
    // The stored code 102001001 is split for editing: the last three digits in one box, the
    // parent's 102001 in the other.
    EXPECT_EQ(form->edtUnitCode->text(), "001");
    EXPECT_EQ(form->edtDeptCode->text(), "102001");
    TypeName(QStringLiteral("礼宾司机关"));
    Shot("06_modify_name");
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位修改成功！")});
    EXPECT_EQ(UnitValue("102001001", "Name").toString(), QStringLiteral("礼宾司机关"));
    // The rename must reach the full name as well, where only the last part changes.
    EXPECT_EQ(UnitValue("102001001", "Benelux").toString(), QStringLiteral("外交部/礼宾司/礼宾司机关"));

    // Deleting the last subordinate makes its parent a leaf; the department goes with its units.
    boxes.clear();
    Select("102001001");
    // The answer is queued before the click, because the question is asked and answered inside the
    // handler.
    boxes.answerYes();
    form->tBtnDeleteClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("确认要删除该单位吗？"), QStringLiteral("单位删除成功！")}));
    EXPECT_TRUE(UnitValue("102001", "IsLeaf").toBool());
    boxes.clear();
    Select("102");
    boxes.answerYes();
    form->tBtnDeleteClick();
    // 102 still has 102001 under it, so the question is the one about subordinates, and a single
    // Yes covers the whole branch.
    EXPECT_EQ(boxes.texts(),
              QStringList({QStringLiteral("该单位已经有下级单位，是否一起删除?"), QStringLiteral("单位删除成功！")}));
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 0);
    EXPECT_FALSE(form->tBtnModify->isEnabled());
    Shot("07_all_deleted");
}

TEST_F(UnitForm, RefusalsWhileAdding)
{
    QString code = "101";
    AddUnit(code, QStringLiteral("单位1"), false);
    // Grows one chain a level at a time: 101, 101002, 101002003 and so on to level 7 with 21
    // digits. Only the last unit is marked as a leaf, as the rule has no eighth level to put
    // anything under it.
    for (int level = 2; level <= 7; ++level) {
        code += QStringLiteral("%1").arg(level, 3, 10, QLatin1Char('0'));
        AddUnit(code, QStringLiteral("单位") + QString::number(level), level == 7);
    }
    AddUnit("102", QStringLiteral("外交部"));
    const QString t = ApplyTemplate(1, "ysbiao", 1, "0", {{"a", 1}});
    // A single row in a report table is enough to make 102 count as used.
    AddRow(1, t, "102");
    Open();
    Select(code);
    form->tBtnAddClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("该单位已经是末级单位，不能再增加下级单位！")});
    // The refusal comes before editing starts, so the mode is still 0.
    EXPECT_EQ(form->EditMode, 0);
    boxes.clear();
    Select("102");
    form->tBtnAddClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("该单位已经使用，不能增加下级单位！")});
    EXPECT_EQ(form->EditMode, 0);

    // A refused save keeps the mode and the fields, and points at the field.
    boxes.clear();
    Select("101");
    form->tBtnAddClick();
    // Three characters fit the length of the field, so it is the digit check that refuses this
    // code.
    form->edtUnitCode->setText("0x1");
    TypeName(QStringLiteral("处"));
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位编码只能为数字，请重新输入！")});
    EXPECT_EQ(form->EditMode, 1);
    EXPECT_EQ(form->edtUnitCode->text(), "0x1");
    boxes.clear();
    form->edtUnitCode->setText("009");
    Choose(form->cbUnitType, QStringLiteral("行政单位"));
    Choose(form->cbProvince, QStringLiteral("天津市"));
    form->edtLinkPhone->setText(QStringLiteral("电话"));
    // The main page is brought to the front on purpose; that the second page is showing after the
    // save proves the form switched to the field at fault.
    form->pcUnit->setCurrentWidget(form->tsMainInfo);
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("联系人电话只能由数字和\"-\"组成，请重新输入！")});
    EXPECT_EQ(form->pcUnit->currentWidget(), form->tsSecondInfo);

    // Cancelling asks; No keeps the mode, Yes returns to browsing.
    boxes.clear();
    boxes.answerNo();
    form->tBtnCancelClick();
    EXPECT_EQ(form->EditMode, 1);
    boxes.answerYes();
    form->tBtnCancelClick();
    // Both clicks asked the same question, and the list was not cleared between them, so it
    // appears twice.
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("数据尚未保存，确实要撤消吗？"),
                                          QStringLiteral("数据尚未保存，确实要撤消吗？")}));
    EXPECT_EQ(form->EditMode, 0);
    EXPECT_TRUE(form->tvUnit->isEnabled());
    // Neither the refused saves nor the cancelled one left a row behind.
    EXPECT_FALSE(UnitExists("101009"));
}

TEST_F(UnitForm, ModifyingAUnitWithFigures)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    // Flagged as in Beijing and already holding province 110000; the last part of this test needs
    // that combination.
    AddUnit("101002", QStringLiteral("机要局"), true, "01", true, "110000");
    const QString t = ApplyTemplate(2, "jsbiao", 0, "0", {{"a", 4}});
    // Both units get a row in the final accounts, so the form treats them as units with figures.
    AddRow(2, t, "101001", "a=3");
    AddRow(2, t, "101002", "a=3");
    Open();

    Select("101001");
    form->tBtnModifyClick();
    EXPECT_EQ(form->EditMode, 2);
    // With figures present the code and the unit type are fixed, while name and province may still
    // change.
    EXPECT_FALSE(form->edtUnitCode->isEnabled());
    EXPECT_FALSE(form->cbUnitType->isEnabled());
    EXPECT_TRUE(form->cbProvince->isEnabled());
    EXPECT_TRUE(form->edtUnitName->isEnabled());
    Choose(form->cbProvince, QStringLiteral("北京市"));
    form->cbProvinceChange();
    // Beijing can be chosen in the list; the refusal comes on saving.
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("本单位存在业务数据，省份（直辖市）不能选北京市！")});
    boxes.clear();
    Choose(form->cbProvince, QStringLiteral("上海市"));
    form->cbProvinceChange();
    // AddUnit fills the contact fields, so clearing this one is what makes the supplementary
    // information incomplete.
    form->edtHndlePrincipal->clear();
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("本单位存在业务数据，辅助信息请填写完整！")});
    EXPECT_EQ(form->pcUnit->currentWidget(), form->tsSecondInfo);
    boxes.clear();
    // After two refusals the form is still in the same edit, so only the missing field is filled
    // in and Shanghai is kept.
    form->edtHndlePrincipal->setText(QStringLiteral("赵六"));
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("单位修改成功！")});
    EXPECT_EQ(UnitValue("101001", "ProCode").toString(), "310000");
    EXPECT_EQ(Rows(2, t, "101001"), 1);  // the same code keeps its figures

    // A unit in Beijing with a province keeps it.
    boxes.clear();
    Select("101002");
    form->tBtnModifyClick();
    EXPECT_FALSE(form->cbProvince->isEnabled());
    boxes.answerYes();
    form->tBtnRefreshClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据尚未保存，确实要刷新吗？")});
    EXPECT_EQ(form->EditMode, 0);
    // isEnabled would also be false when a parent widget is disabled. This attribute tells whether
    // the combo itself was disabled explicitly, so it shows that the lock from this edit does not
    // carry over to the next unit.
    EXPECT_FALSE(form->cbProvince->testAttribute(Qt::WA_ForceDisabled));
}

TEST_F(UnitForm, DeleteRefusedWithFiguresClearThenDeleteAndForcedDeletion)
{
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    AddUnit("101002", QStringLiteral("机要局"));
    const QString y = ApplyTemplate(1, "ysbiao", 1, "0", {{"a", 1}});
    const QString j = ApplyTemplate(2, "jsbiao", 0, "0", {{"a", 4}});
    // 101001 has rows in both the budget and the final-accounts database, 101002 in neither.
    AddRow(1, y, "101001");
    AddRow(2, j, "101001", "a=1");
    Open();

    // The root is no unit, so each of the three buttons stops with its own message and asks
    // nothing.
    Select(QString());
    form->tBtnDeleteClick();
    form->tBtnClearClick();
    form->tBtnAllDeleteClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("请选择单位！"), QStringLiteral("请选择要清空数据的单位！"),
                                          QStringLiteral("请选择要强制删除的单位！")}));

    boxes.clear();
    // 101 has no rows itself; the refusal comes from its subordinate 101001, so the check covers
    // the whole branch.
    Select("101");
    form->tBtnDeleteClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("该单位或者下级单位已经使用，不允许删除！")});
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 3);

    // No to the question leaves everything.
    boxes.clear();
    Select("101002");
    boxes.answerNo();
    form->tBtnDeleteClick();
    EXPECT_TRUE(UnitExists("101002"));

    boxes.clear();
    Select("101");
    boxes.answerNo();
    form->tBtnClearClick();
    EXPECT_EQ(Rows(2, j, "101001"), 1);
    boxes.answerYes();
    form->tBtnClearClick();
    // Three boxes: the question answered No, the question answered Yes, and the success message.
    // Index 1 is therefore the second question. The size is asserted because the next lines index
    // into the list.
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_EQ(boxes.boxes()[1].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("是否清空所选单位及下属单位的业务数据？清空的数据将不可恢复！"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("清空数据成功！"));
    EXPECT_EQ(Rows(1, y, "101001"), 0);
    EXPECT_EQ(Rows(2, j, "101001"), 0);
    // Clearing removes figures from both databases but keeps all three units.
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 3);

    // Forced deletion rebuilds the tree.
    AddRow(2, j, "101002", "a=1");
    boxes.clear();
    Select("101002");
    boxes.answerYes();
    form->tBtnAllDeleteClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("是否强制删除所选单位及下属单位？强制删除的单位及数据将不可恢复！"),
                                          QStringLiteral("强制删除单位成功！")}));
    EXPECT_TRUE(form->FAllDeleted);
    EXPECT_FALSE(UnitExists("101002"));
    EXPECT_EQ(Rows(2, j, "101002"), 0);
    EXPECT_EQ(form->FindNode("101002"), nullptr);
    // 101001 is still there, so the parent must not become a leaf.
    EXPECT_FALSE(UnitValue("101", "IsLeaf").toBool());

    // A failure in the final-accounts database: the error box, nothing changed.
    AddRow(2, j, "101001", "a=1");
    BreakTable(2, j);
    boxes.clear();
    Select("101");
    boxes.answerYes();
    form->tBtnAllDeleteClick();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].caption, QStringLiteral("错误信息"));
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("\r强制删除单位失败！请稍候再试！"));
    // 101 and 101001 are both left. The units live in the system database and the failure happens
    // in another one, so the deletion must not take effect in either.
    EXPECT_EQ(Count(0, "select count(*) from Unit"), 2);
    EXPECT_EQ(Rows(2, j, "101001"), 1);
}

TEST_F(UnitForm, ClosingAndSwitchingAskOnlyWhileEditing)
{
    Open();
    EXPECT_FALSE(form->IsWorking());
    Select(QString());
    // The root cannot be modified, yet it can be added to, so the mode changes only with the
    // second click.
    form->tBtnModifyClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请选择单位！")});
    form->tBtnAddClick();
    EXPECT_TRUE(form->IsWorking());
    boxes.clear();
    // No keeps the window open with the edit in progress; Yes hides it and drops back to browsing.
    boxes.answerNo();
    form->tBtnCloseClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("数据尚未保存，确实要退出吗？")});
    EXPECT_TRUE(form->isVisible());
    boxes.answerYes();
    form->tBtnCloseClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->EditMode, 0);
    EXPECT_EQ(CurFunction, 0);

    QStringList values;
    bool subs = true;
    form->show();
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    AddUnit("101001", QStringLiteral("秘书局"));
    // The two units came in by SQL after the window was built, so the tree has to be read again
    // before they can be selected.
    form->tBtnRefreshClick();
    Select(QString());
    EXPECT_FALSE(form->SelectedUnit(values, subs));
    Select("101001");
    ASSERT_TRUE(form->SelectedUnit(values, subs));
    // The flag reports whether the selected unit has subordinates: false for 101001, true for 101
    // below.
    EXPECT_FALSE(subs);
    EXPECT_EQ(values.value(3), "101001");
    // Position 10 holds the level, as text.
    EXPECT_EQ(values.value(10), "2");
    Select("101");
    ASSERT_TRUE(form->SelectedUnit(values, subs));
    EXPECT_TRUE(subs);
    EXPECT_EQ(form->tvUnit->toolTip(), QStringLiteral("共有1个下级单位"));
}

TEST_F(UnitForm, TheEarlierYearButtonIsHiddenIn2006AndFillsTheUnitFromAnEarlierYear)
{
    // This makes the files of 2009 without opening them, so 2010 stays the current year and 2009
    // is the earlier one.
    MakeYear(2009);
    AddUnit("101", QStringLiteral("国务院办公厅"), false, "01", false, "", 2009);
    // The unit exists in 2009 only, with another type and in Beijing, so the values copied below
    // cannot come from defaults.
    AddUnit("101003", QStringLiteral("信访局"), true, "02", true, "", 2009);
    AddUnit("101", QStringLiteral("国务院办公厅"), false);
    Open();
    EXPECT_FALSE(form->btnUnitName->isHidden());
    Select("101");
    form->tBtnAddClick();
    // The picker is modal and blocks inside btnUnitNameClick, so what to do in it is queued
    // beforehand and runs while it is open.
    boxes.answerModal([](QDialog *d) {
        auto *picker = dynamic_cast<TFrmSelUnit *>(d);
        EXPECT_TRUE(picker);
        // Checked by hand, because ASSERT cannot be used in a function that returns a value.
        if (!picker)
            return int(QDialog::Rejected);
        EXPECT_EQ(picker->SelYear, 2009);
        EXPECT_EQ(picker->CodePrefix, "101");
        // Under the level 1 unit 101 only level 2 units can be taken over.
        EXPECT_EQ(picker->MaxLevel, 2);
        // Goes from the root to 101 and from there to 101003.
        picker->tvUnit->setCurrentItem(picker->tvUnit->topLevelItem(0)->child(0)->child(0));
        picker->bbOkClick();
        return picker->result();
    });
    form->btnUnitNameClick();
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_EQ(form->edtUnitName->text(), QStringLiteral("信访局"));
    // Only the part below the parent is filled in: 101003 under 101 gives 003.
    EXPECT_EQ(form->edtUnitCode->text(), "003");
    EXPECT_EQ(form->cbUnitType->currentText(), QStringLiteral("事业单位"));
    EXPECT_EQ(form->cbProvince->currentText(), QStringLiteral("北京市"));
    EXPECT_TRUE(form->cbIsCapital->isChecked());
    form->tBtnSaveClick();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("单位增加成功！"));
    EXPECT_EQ(UnitValue("101003", "ProCode").toString(), "110000");

    // Nothing earlier under another parent.
    boxes.clear();
    AddUnit("102", QStringLiteral("外交部"), true);
    form->tBtnRefreshClick();
    Select("102");
    form->tBtnAddClick();
    // No picker is queued this time: 2009 has nothing under 102, so a message takes its place.
    form->btnUnitNameClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("往年[外交部]无下级单位的信息！")});

    // The form is dropped before OpenTestYear closes the connections it works on.
    form.reset();
    MakeYear(2006);
    OpenTestYear(2006);
    Open();
    EXPECT_TRUE(form->btnUnitName->isHidden());
}

TEST_F(UnitForm, FieldLimitsCountGbkBytesAndTheExampleOpensOnlyWhileAdding)
{
    Open();
    struct Case {
        QLineEdit *edit;
        int chinese;  // the most Chinese characters that fit
    } cases[] = {{form->edtUnitName, 100}, {form->edtPrincipal, 10}, {form->edtLinkPhone, 10}, {form->edtAddress, 100}};
    // A Chinese character takes two bytes in GBK and a Latin letter one. A limit of 100 Chinese
    // characters is thus 200 bytes: 100 fit, 101 do not, and 200 letters fit.
    for (const Case &c : cases) {
        QString fits(c.chinese, QChar(0x5355)), over(c.chinese + 1, QChar(0x5355)), ascii(c.chinese * 2, QLatin1Char('a'));
        int pos = 0;
        EXPECT_EQ(c.edit->validator()->validate(fits, pos), QValidator::Acceptable) << c.edit->objectName().toStdString();
        EXPECT_EQ(c.edit->validator()->validate(over, pos), QValidator::Invalid) << c.edit->objectName().toStdString();
        EXPECT_EQ(c.edit->validator()->validate(ascii, pos), QValidator::Acceptable);
    }
    form->mmUnit->setPlainText(QString(200, QChar(0x5355)));
    EXPECT_EQ(form->mmUnit->toPlainText().size(), 200);
    // The memo has no validator; text that is too long is cut, so 201 characters become 200.
    form->mmUnit->setPlainText(QString(201, QChar(0x5355)));
    EXPECT_EQ(form->mmUnit->toPlainText().size(), 200);

    // While browsing the click has no effect; the same click opens the example once a department
    // is being added, and a second one closes it.
    form->lbInstanceClick();
    EXPECT_TRUE(form->gbInstance->isHidden());
    Select(QString());
    form->tBtnAddClick();
    form->lbInstanceClick();
    EXPECT_FALSE(form->gbInstance->isHidden());
    EXPECT_FALSE(form->gbInstance->isEnabled());
    form->lbInstanceClick();
    EXPECT_TRUE(form->gbInstance->isHidden());
    // Refresh stays at hand while adding, and asks first.
    EXPECT_TRUE(form->tBtnRefresh->isEnabled());
}
