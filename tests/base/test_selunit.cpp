// The unit picker's settings and results, and copying a unit of an earlier year.
#include "base/UntSelUnit.h"
#include "base/UntUnit.h"
#include "base/UntUnitImport.h"
#include "base/untImportUnit.h"
#include "core/UntTree.h"
#include "test_unit_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

using namespace unittest;

namespace {

// Tests choosing units in a tree and copying a unit from an earlier year together with its
// superiors. Picker builds a small tree, shows the dialog with given settings, acts through its
// handlers and reads the Sel lists and the recorded boxes. UnitCopy puts its units only into 2009,
// so that the current year 2010 starts empty, and calls the copy directly, through the import
// dialog and through the unit window. Both rely on the tree having one root that is not a unit,
// with the unit's fields held in the node data.
class Picker : public UnitFixture
{
protected:
    std::unique_ptr<TFrmSelUnit> picker;

    void SetUp() override
    {
        UnitFixture::SetUp();
        // Each level adds three digits to the code: 101 is a department, 101001 is below it and
        // 101001001 below that. The flag after the name says whether the unit is a leaf, and
        // leaving it out means that it is.
        AddUnit("101", QStringLiteral("国务院办公厅"), false);
        AddUnit("101001", QStringLiteral("秘书局"), false);
        AddUnit("101001001", QStringLiteral("秘书局本级"));
        AddUnit("101002", QStringLiteral("机要局"), true, "02", true, "110000");
        AddUnit("102", QStringLiteral("外交部"), false);
        AddUnit("102001", QStringLiteral("礼宾司"));
    }
    void TearDown() override
    {
        // The dialog goes first, while the database the fixture provides is still there.
        picker.reset();
        UnitFixture::TearDown();
    }
    void Show(const QString &mode, int single, int aux = 0)
    {
        // The settings must be made before show, because the tree is loaded from them at that
        // moment. Each call replaces the earlier dialog, so tree items kept from before it are no
        // longer valid.
        picker = std::make_unique<TFrmSelUnit>();
        picker->SelMode = mode;
        picker->SingleSelect = single;
        picker->UseUnitTable = 1;
        picker->CheckAuxInfo = aux;
        picker->show();
    }
    // Searches level by level from the root and compares the code at index 3 of the node values.
    // The root is passed over because it has no parent; an unknown code gives nullptr.
    QTreeWidgetItem *Node(const QString &code)
    {
        QList<QTreeWidgetItem *> todo{picker->tvUnit->topLevelItem(0)};
        while (!todo.isEmpty()) {
            QTreeWidgetItem *n = todo.takeFirst();
            if (n->parent() && NodeData(n) && NodeData(n)->Values.value(3) == code)
                return n;
            for (int i = 0; i < n->childCount(); ++i)
                todo << n->child(i);
        }
        return nullptr;
    }
    QStringList Codes()
    {
        QStringList out;
        QList<QTreeWidgetItem *> todo{picker->tvUnit->topLevelItem(0)};
        while (!todo.isEmpty()) {
            QTreeWidgetItem *n = todo.takeFirst();
            if (n->parent())
                out << NodeData(n)->Values.value(3);
            for (int i = 0; i < n->childCount(); ++i)
                todo << n->child(i);
        }
        // Sorted, so the tests compare which units are offered and not their order in the tree.
        out.sort();
        return out;
    }
    QStringList Ticked()
    {
        QStringList out;
        for (const QString &c : Codes())
            if (TFrmSelUnit::IsTicked(Node(c)))
                out << c;
        return out;
    }
    // An empty code picks the root. A failed ASSERT leaves only this helper, so the calling test
    // goes on with the earlier selection.
    void Pick(const QString &code)
    {
        QTreeWidgetItem *n = code.isEmpty() ? picker->tvUnit->topLevelItem(0) : Node(code);
        ASSERT_TRUE(n) << code.toStdString();
        picker->tvUnit->setCurrentItem(n);
    }
};

} // namespace

TEST_F(Picker, TheConstructorsDefaults)
{
    TFrmSelUnit p;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("选择单位"));
    EXPECT_EQ(p.SingleSelect, 0);
    EXPECT_EQ(p.UseUnitTable, 0);
    EXPECT_EQ(p.CheckAuxInfo, 0);
    // The picker works on the current year unless the caller sets another one before showing it.
    EXPECT_EQ(p.SelYear, CurYear);
    EXPECT_TRUE(p.DeptCode.isEmpty());
    EXPECT_TRUE(p.CodePrefix.isEmpty());
    EXPECT_TRUE(p.SelMode.isEmpty());
}

TEST_F(Picker, SingleChoiceLeafOnlyOrAll)
{
    Show("Leaf", 1);
    EXPECT_TRUE(picker->cbSelAllDept->isHidden());
    // In Leaf mode the units above the leaves are still shown, as the way down to them; they are
    // refused only on confirming.
    EXPECT_EQ(Codes(), QStringList({"101", "101001", "101001001", "101002", "102", "102001"}));
    Pick(QString());
    picker->bbOkClick();
    Pick("101001");
    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("不能选择根节点！"), QStringLiteral("请选择末级单位！")}));
    EXPECT_EQ(picker->result(), QDialog::Rejected);
    Pick("101002");
    // A double click confirms in the same way as the button, and the Sel lists then hold one entry
    // each for the chosen unit.
    picker->tvUnitDblClick();
    EXPECT_EQ(picker->result(), QDialog::Accepted);
    EXPECT_EQ(picker->SelCodes, QStringList{"101002"});
    EXPECT_EQ(picker->SelNames, QStringList{QStringLiteral("机要局")});
    EXPECT_EQ(picker->SelTypeCodes, QStringList{"02"});
    EXPECT_EQ(picker->SelIsAtBJ, QStringList{"True"});
    EXPECT_EQ(picker->SelIds, QStringList{UnitValue("101002", "Id").toString()});

    // In All mode 101001 is accepted although it has subordinates, and the Return key confirms it.
    Show("All", 1);
    Pick("101001");
    picker->tvUnitKeyPress(Qt::Key_Return);
    EXPECT_EQ(picker->result(), QDialog::Accepted);
    EXPECT_EQ(picker->SelCodes, QStringList{"101001"});
    EXPECT_EQ(picker->SelIsAtBJ, QStringList{"False"});
}

TEST_F(Picker, TheContactCheckOfDataEntry)
{
    c0().execOrThrow("update Unit set ProCode=null where UnitCode='102001'");
    Show("Leaf", 1, 1);
    Pick("102001");
    // With budget kind 0 the missing province does not matter, even though the check is switched
    // on.
    BudgetKind = 0;
    picker->bbOkClick();
    EXPECT_EQ(picker->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.boxes().empty());

    Show("Leaf", 1, 1);
    // The same unit is refused for kind 1, so the check needs both the setting and the kind.
    BudgetKind = 1;
    Pick("102001");
    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请将单位省份（直辖市）录入后，再进行数据录入！")});
    boxes.clear();
    // The province is now present and the phone is a single space, which counts as not filled in.
    // The picker is not shown again, so the new message proves that confirming reads the unit's
    // current row.
    c0().execOrThrow("update Unit set ProCode='120000', LinkPhone=' ' where UnitCode='102001'");
    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请将单位辅助信息录入完整，再进行数据录入！")});
    EXPECT_NE(picker->result(), QDialog::Accepted);
    boxes.clear();
    c0().execOrThrow("update Unit set IsLeaf=1 where UnitCode='102'");
    AddUnit("103", QStringLiteral("发展改革委"));
    Show("All", 1, 1);
    // 103 is a leaf and would do for All mode, but a first-level unit cannot be used for data
    // entry.
    Pick("103");
    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("一级部委不能做为基层单位录入数据！")});
    // BudgetKind is global, so it is put back for the tests that follow.
    BudgetKind = 0;
}

TEST_F(Picker, SeveralChoicesOfferUnitsWithSubordinatesAndRefuseRelatives)
{
    Show("All", 0);
    EXPECT_FALSE(picker->cbSelAllDept->isHidden());
    // With several choices allowed, only units that have subordinates are offered; the leaves
    // 101001001, 101002 and 102001 are missing.
    EXPECT_EQ(Codes(), QStringList({"101", "101001", "102"}));
    EXPECT_TRUE(Ticked().isEmpty());

    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有选择单位！")});
    boxes.clear();

    // The handler is called with the clicked node and switches its tick, so the order of the
    // clicks below matters.
    picker->tvUnitMouseDown(Node("101001"));
    EXPECT_EQ(Ticked(), QStringList{"101001"});
    // Its superior of the same department is refused and left unticked.
    picker->tvUnitMouseDown(Node("101"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上下级单位不能同时选择，请取消后重新选择！")});
    EXPECT_EQ(Ticked(), QStringList{"101001"});
    // A refused click also moves the selection back to the root.
    EXPECT_EQ(picker->tvUnit->currentItem(), picker->tvUnit->topLevelItem(0));
    boxes.clear();
    picker->tvUnitMouseDown(Node("102"));
    EXPECT_EQ(Ticked(), QStringList({"101001", "102"}));
    // A second click unticks.
    picker->tvUnitMouseDown(Node("101001"));
    EXPECT_EQ(Ticked(), QStringList{"102"});
    // Allowed now because 101001 has just been unticked. The following click tries the opposite
    // direction: a subordinate under a ticked superior is refused too.
    picker->tvUnitMouseDown(Node("101"));
    EXPECT_TRUE(boxes.boxes().empty());
    picker->tvUnitMouseDown(Node("101001"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上下级单位不能同时选择，请取消后重新选择！")});

    // Only 101 and 102 are still ticked, since the refused 101001 was not added.
    picker->bbOkClick();
    EXPECT_EQ(picker->result(), QDialog::Accepted);
    EXPECT_EQ(picker->SelCodes, QStringList({"101", "102"}));
    EXPECT_EQ(picker->SelIds, QStringList({UnitValue("101", "Id").toString(), UnitValue("102", "Id").toString()}));
    EXPECT_TRUE(picker->SelIsAtBJ.isEmpty());

    // 全选一级单位 ticks exactly the first-level units, and clearing it unticks them.
    picker->tvUnitMouseDown(Node("101"));
    // Leaves 101001 and 102 ticked, so that selecting all first-level units has to remove a tick
    // of the second level as well as add 101.
    picker->tvUnitMouseDown(Node("101001"));
    picker->cbSelAllDept->setChecked(true);
    // setChecked changes the box without counting as a click, so the handler is called separately.
    picker->cbSelAllDeptClick();
    EXPECT_EQ(Ticked(), QStringList({"101", "102"}));
    picker->cbSelAllDept->setChecked(false);
    picker->cbSelAllDeptClick();
    EXPECT_TRUE(Ticked().isEmpty());
}

TEST_F(Picker, ATreeWithoutUnitsGivesNothingToConfirm)
{
    // Once every unit is a leaf, a choice of several has nothing to offer and the tree keeps only
    // its root.
    c0().execOrThrow("update Unit set IsLeaf=1");
    Show("All", 0);
    EXPECT_TRUE(Codes().isEmpty());
    picker->bbOkClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("没有选择单位！")});
    EXPECT_NE(picker->result(), QDialog::Accepted);
}

TEST_F(Picker, LimitedToTheUnitsUnderAParentOfAnEarlierYear)
{
    MakeYear(2009);
    // Only the code of twelve characters, 101001002001, is marked as a leaf.
    for (const char *c : {"101", "101001", "101001002", "101001002001", "101003"})
        AddUnit(c, QStringLiteral("往年") + c, QByteArray(c).size() >= 12, "01", false, "120000", 2009);
    picker = std::make_unique<TFrmSelUnit>();
    picker->SelMode = "Leaf";
    picker->SingleSelect = 1;
    picker->UseUnitTable = 1;
    picker->SelYear = 2009;
    picker->DeptCode = "101";
    // The prefix leaves out 101003 and the level limit leaves out 101001002001 on level 4. The
    // superior 101 stays, although it does not begin with the prefix, because the tree needs it
    // above 101001. 101001001 exists only in the current year and so does not appear.
    picker->CodePrefix = "101001";
    picker->MaxLevel = 3;
    picker->show();
    EXPECT_EQ(Codes(), QStringList({"101", "101001", "101001002"}));
    EXPECT_EQ(NodeData(Node("101001002"))->Values.value(1), "2009");
}

// ---- copying from an earlier year ------------------------------------------------------------------

class UnitCopy : public UnitFixture
{
protected:
    void SetUp() override
    {
        UnitFixture::SetUp();
        MakeYear(2009);
        AddUnit("101", QStringLiteral("国务院办公厅"), false, "01", true, "", 2009);
        AddUnit("101001", QStringLiteral("秘书局"), false, "01", true, "", 2009);
        AddUnit("101001001", QStringLiteral("秘书局本级"), true, "01", true, "", 2009);
        // Unlike the others, this unit lies outside Beijing and has its own province code, which
        // the copy must keep.
        AddUnit("101002", QStringLiteral("机要局"), true, "02", false, "310000", 2009);
    }
};

TEST_F(UnitCopy, ALevelThreeUnitComesWithItsAncestorsIntoAnEmptyYear)
{
    EXPECT_EQ(YearsWithUnits(2010), QList<int>{2009});
    ASSERT_TRUE(CopyUnitWithAncestors("101001001", 2009));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("导入单位信息成功！")});
    // The chosen unit and its two superiors are copied; 101002 is not, as it is neither.
    EXPECT_EQ(Count(0, "select count(*) from Unit where CurYear=2010"), 3);
    EXPECT_FALSE(UnitValue("101", "IsLeaf").toBool());
    EXPECT_FALSE(UnitValue("101001", "IsLeaf").toBool());
    EXPECT_TRUE(UnitValue("101001001", "IsLeaf").toBool());
    // The path is built from the names of the superiors and the unit, joined by slashes.
    EXPECT_EQ(UnitValue("101001001", "Benelux").toString(), QStringLiteral("国务院办公厅/秘书局/秘书局本级"));
    EXPECT_EQ(UnitValue("101001001", "ProCode").toString(), "110000");  // in Beijing, stored without one
    EXPECT_EQ(UnitValue("101001001", "Dept_id").toInt(), 1);
    // New ids: the earlier year's rows keep theirs.
    EXPECT_NE(UnitValue("101001001", "Id"), UnitValue("101001001", "Id", 2009));
    EXPECT_EQ(Count(0, "select count(*) from Unit where CurYear=2009"), 4);

    // The second time the dialog refuses it.
    boxes.clear();
    TfrmImpUnit dialog(2009);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("导入单位"));
    EXPECT_EQ(dialog.cbYear->currentText(), "2009");
    QTreeWidgetItem *root = dialog.tvUnit->topLevelItem(0);
    // The dialog fills its tree on construction and starts on the first unit, so it can be used
    // here without being shown.
    EXPECT_EQ(dialog.tvUnit->currentItem(), root->child(0));
    dialog.tvUnit->setCurrentItem(root);
    dialog.btnOkClick();
    dialog.tvUnit->setCurrentItem(root->child(0)->child(0)->child(0));
    dialog.btnOkClick();
    EXPECT_EQ(boxes.texts(), QStringList({QStringLiteral("不能选择根节点！"), QStringLiteral("该单位已经存在！")}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Another unit under the existing ancestors.
    boxes.clear();
    // This is 101002. Its superior 101 is already in 2010, which must not block the copy.
    dialog.tvUnit->setCurrentItem(root->child(0)->child(1));
    dialog.btnOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog hands the code of the copied unit to its caller through this field.
    EXPECT_EQ(dialog.FUnitCode, "101002");
    EXPECT_EQ(UnitValue("101002", "ProCode").toString(), "310000");
    EXPECT_TRUE(UnitValue("101002", "IsLeaf").toBool());
}

TEST_F(UnitCopy, AnAncestorWithFiguresOrASiblingOfTheSameNameRefusesTheCopy)
{
    // Here 101 exists in 2010 as a leaf, so copying a unit below it would turn it into a superior.
    // The row added for it in the second database counts as use and forbids that.
    AddUnit("101", QStringLiteral("国务院办公厅"), true);
    const QString j = ApplyTemplate(2, "jsbiao", 1, "0", {{"a", 1}});
    AddRow(2, j, "101");
    EXPECT_FALSE(CopyUnitWithAncestors("101002", 2009));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上级单位[国务院办公厅]已经使用，不能增加下级单位！")});
    EXPECT_FALSE(UnitExists("101002"));

    // Without figures the ancestor becomes a non-leaf and its empty rows go.
    boxes.clear();
    year(2).execOrThrow("delete from " + j);
    const QString y = ApplyTemplate(1, "ysbiao", 0, "0", {{"a", 1}});
    // A row whose figure is 0 does not count as use.
    AddRow(1, y, "101", "a=0");
    // Has the same name as 101002 under the same superior but another code, so only the check of
    // names can refuse the copy.
    AddUnit("101005", QStringLiteral("机要局"));
    // 101 must be a leaf at this point, so that the successful copy below has a flag to change.
    c0().execOrThrow("update Unit set IsLeaf=1 where UnitCode='101'");
    EXPECT_FALSE(CopyUnitWithAncestors("101002", 2009));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("同级单位名称不能重复,请修改单位名称！")});
    c0().execOrThrow("delete from Unit where UnitCode='101005'");
    boxes.clear();
    ASSERT_TRUE(CopyUnitWithAncestors("101002", 2009));
    EXPECT_FALSE(UnitValue("101", "IsLeaf").toBool());
    // The zero row had to go with the change, because 101 is no longer a leaf.
    EXPECT_EQ(Rows(1, y, "101"), 0);
    EXPECT_EQ(Count(0, "select count(*) from Unit where CurYear=2010"), 2);
}

TEST_F(UnitCopy, TheWindowsImportCommand)
{
    TfrmUnit form;
    form.show();
    // The answer is registered before the command, since the command opens the dialog modally and
    // the function then acts in the user's place.
    boxes.answerModal([](QDialog *d) {
        auto *dialog = dynamic_cast<TfrmImpUnit *>(d);
        // With another kind of dialog the cast gives null; the test records the failure and
        // returns instead of using the pointer.
        EXPECT_TRUE(dialog);
        if (!dialog)
            return int(QDialog::Rejected);
        QTreeWidgetItem *root = dialog->tvUnit->topLevelItem(0);
        dialog->tvUnit->setCurrentItem(root->child(0)->child(0)->child(0));
        dialog->tvUnitDblClick();
        return dialog->result();
    });
    form.tBtnImpUnitClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("导入单位信息成功！")});
    ASSERT_TRUE(form.tvUnit->currentItem());
    // The window selects the new unit after the import and enables changing it.
    EXPECT_EQ(NodeData(form.tvUnit->currentItem())->Values.value(3), "101001001");
    EXPECT_TRUE(form.tBtnModify->isEnabled());

    // Without other years: the information box.
    c0().execOrThrow("delete from Unit where CurYear=2009");
    boxes.clear();
    // 2010 still holds the units just copied, so units of the current year do not count as
    // history.
    form.tBtnImpUnitClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("无历史单位信息！")});
}

TEST_F(UnitCopy, AFailedCopyChangesNothing)
{
    // The trigger lets the superiors 101 and 101001 in and aborts only on the chosen unit. The
    // count of 0 at the end therefore shows that superiors already inserted are taken back too.
    c0().execOrThrow("create trigger breakunit before insert on Unit when new.UnitCode='101001001' "
                     "begin select raise(abort, 'injected failure'); end");
    EXPECT_FALSE(CopyUnitWithAncestors("101001001", 2009));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("错误信息"));
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("\r导入单位信息失败！"));
    EXPECT_EQ(Count(0, "select count(*) from Unit where CurYear=2010"), 0);
}
