// The settings window: the unit-coding rule while it may change and once it is locked.
#include "BaseFixture.h"

#include "base/UntSet.h"
#include "core/UntSession.h"
#include "support/Screenshots.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

using namespace varnolt::test;

namespace {

// The tests drive TfrmSet through its widgets and its save handler, then check the widgets, the
// message boxes and the Options row. The row is read back by separate SQL, so a check on it shows
// what a save really wrote and not what the form still displays.
class Settings : public BaseFixture
{
protected:
    void SetUp() override
    {
        // The year is set after the base set-up, so 2010 is what stands when a test builds its
        // window. The lock cases depend on it: a unit of 2010 locks the rule, a unit of 2009 does
        // not.
        BaseFixture::SetUp();
        CurYear = 2010;
    }
    // Reads one column of the row with Sys_Code '01'. A column name cannot be bound as a
    // parameter, so it is pasted into the SQL and must be a plain column name. A failed query is
    // recorded by EXPECT and the function goes on, because ASSERT cannot be used where a value is
    // returned.
    QString stored(const char *column)
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(AppSvr->Conn(0).query(QStringLiteral("select %1 from Options where Sys_Code='01'").arg(column), r));
        return varnolt::db::textOf(r.value(0, 0));
    }
    void addUnit(int year)
    {
        AppSvr->Conn(0).execOrThrow(
            QStringLiteral("insert into Unit (CurYear,UnitCode,Name,IsDept,IsLeaf,IDClass) values (?,'101','国务院办公厅',1,1,1)"),
            {year});
    }
    // Sends real key events, so the editor's own key filter takes part, which setValue would
    // bypass. Characters must be Latin-1, since toLatin1 turns others into 0.
    static void type(QWidget *w, const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(w, c.toLatin1());
    }
};

TEST_F(Settings, ShowsTheStoredRuleAndItsRow)
{
    TfrmSet w;
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("系统设置"));
    EXPECT_EQ(w.seCodeLevel->value(), 7);
    EXPECT_TRUE(w.seCodeLevel->isReadOnly());
    // The window is never shown here, so isVisible would be false for all editors. isHidden tells
    // the ones hidden on purpose (levels 8 and up) from the rest.
    for (int i = 1; i <= TfrmSet::MaxLevels; ++i) {
        EXPECT_EQ(!w.LevelEdit(i)->isHidden(), i <= 7) << i;
        EXPECT_EQ(!w.LevelLabel(i)->isHidden(), i <= 7) << i;
        if (i <= 7) {
            EXPECT_EQ(w.LevelEdit(i)->value(), 3);
            EXPECT_TRUE(w.LevelEdit(i)->isEnabled());
        }
    }
    EXPECT_EQ(w.LevelLabel(5)->text(), QStringLiteral("第5级:"));
    ASSERT_EQ(w.DBGridEh1->rowCount(), 1);
    EXPECT_EQ(w.DBGridEh1->item(0, 0)->text(), QStringLiteral("01"));
    // The rule holds one digit per level: seven digits give seven lengths, joined by dashes.
    EXPECT_EQ(w.DBGridEh1->item(0, 2)->text(), QStringLiteral("3-3-3-3-3-3-3"));
    EXPECT_EQ(w.DBGridEh1->item(0, 3)->text(), QStringLiteral("未下发"));
    EXPECT_TRUE(w.FRuleEditable);
    EXPECT_EQ(w.mmoRemark->toPlainText(), stored("Remark"));
}

TEST_F(Settings, CalculatedColumns)
{
    EXPECT_EQ(OptionValuesText(QStringLiteral("3333333")), QStringLiteral("3-3-3-3-3-3-3"));
    EXPECT_EQ(OptionValuesText(QStringLiteral("36")), QStringLiteral("3-6"));
    EXPECT_EQ(OptionValuesText(QStringLiteral("4")), QStringLiteral("4"));
    EXPECT_EQ(OptionValuesText(QString()), QString());
    EXPECT_EQ(OptionIsUseText(true), QStringLiteral("已下发"));
    EXPECT_EQ(OptionIsUseText(false), QStringLiteral("未下发"));
}

TEST_F(Settings, AnEditableRuleKeepsItsLevelCountAndTakesTheNewLengths)
{
    TfrmSet w;
    w.FormShow();
    // The count cannot change: its buttons only beep.
    w.seCodeLevel->stepBy(1);
    EXPECT_EQ(w.seCodeLevel->value(), 7);
    w.LevelEdit(2)->setValue(4);
    w.mmoRemark->setPlainText(QStringLiteral("第二级四位"));
    w.tBtnModifyClick();
    EXPECT_EQ(boxes(), QStringLiteral("修改成功!"));
    // Only the second digit differs from 3333333, because only level 2 was set to 4.
    EXPECT_EQ(stored("Sys_Value"), QStringLiteral("3433333"));
    EXPECT_EQ(stored("Remark"), QStringLiteral("第二级四位"));
    EXPECT_EQ(w.DBGridEh1->item(0, 2)->text(), QStringLiteral("3-4-3-3-3-3-3"));
    // Saving leaves the login's copy of the rule alone.
    EXPECT_TRUE(UnitCodeRule.isEmpty());
}

TEST_F(Settings, TypingKeepsToEachEditorsDigits)
{
    TfrmSet w;
    w.FormShow();
    struct Case {
        int level;
        const char *typed;
        int expected;
    } cases[] = {
        {1, "1", 3}, {1, "7", 3}, {1, "2", 3}, {1, "5", 5}, {2, "2", 2}, {2, "7", 3}, {2, "6", 6},
        {5, "2", 3}, {5, "4", 4}, {9, "2", 3}, {3, "a", 3},
    };
    // Each editor is put back to 3 before the key is sent, so an expected 3 means that the key was
    // dropped. Level 2 takes 2 and 6 but not 7, while level 1 drops 2 and takes 5. Level 9 lies
    // beyond the seven levels in use and is hidden, yet its filter is still checked.
    for (const Case &c : cases) {
        TLevelSpinEdit *e = w.LevelEdit(c.level);
        e->setValue(3);
        type(e, QLatin1String(c.typed));
        EXPECT_EQ(e->value(), c.expected) << c.level << " " << c.typed;
    }
    // Backspace is dropped as well.
    w.LevelEdit(2)->setValue(4);
    QTest::keyClick(w.LevelEdit(2), Qt::Key_Backspace);
    EXPECT_EQ(w.LevelEdit(2)->value(), 4);
    // Level 5 cannot be typed 2, yet its spin button reaches it; level 1 stops at 3.
    w.LevelEdit(5)->setValue(3);
    w.LevelEdit(5)->stepBy(-1);
    EXPECT_EQ(w.LevelEdit(5)->value(), 2);
    w.LevelEdit(1)->setValue(3);
    w.LevelEdit(1)->stepBy(-1);
    EXPECT_EQ(w.LevelEdit(1)->value(), 3);
    // Five steps up from 3 would give 8; the value stops at the upper bound, 6.
    w.LevelEdit(1)->stepBy(5);
    EXPECT_EQ(w.LevelEdit(1)->value(), 6);
}

TEST_F(Settings, LockedRulesSaveOnlyTheRemark)
{
    struct Case {
        const char *name;
        bool issued;
        int unitYear;  // 0: none
        bool editable;
    } cases[] = {
        {"a unit in the current year", false, 2010, false},
        {"an issued rule", true, 0, false},
        {"a unit in another year only", false, 2009, true},
    };
    for (const Case &c : cases) {
        // The cases share one database, so units, rule, remark and recorded boxes are all reset
        // first. Otherwise the 2010 unit of the first case would still lock the rule in the third.
        AppSvr->Conn(0).execOrThrow(QStringLiteral("delete from Unit"));
        AppSvr->Conn(0).execOrThrow(
            QStringLiteral("update Options set Sys_Value='3333333', Remark='', IsUse=? where Sys_Code='01'"), {int(c.issued)});
        if (c.unitYear)
            addUnit(c.unitYear);
        dialogs.clear();
        // A new window for each case, opened after the rows are in place, takes its lock state
        // from them.
        TfrmSet w;
        w.FormShow();
        EXPECT_EQ(w.FRuleEditable, c.editable) << c.name;
        EXPECT_EQ(w.LevelEdit(3)->isEnabled(), c.editable) << c.name;
        EXPECT_EQ(w.seCodeLevel->isEnabled(), c.editable) << c.name;
        if (c.issued)
            EXPECT_EQ(w.DBGridEh1->item(0, 3)->text(), QStringLiteral("已下发"));
        // setValue works on a disabled editor too, so the form holds a 5 for level 3 even when
        // locked. The save itself has to leave the rule out: 3353333 is stored when editable,
        // 3333333 when locked, and the remark is stored in both.
        w.LevelEdit(3)->setValue(5);
        w.mmoRemark->setPlainText(QStringLiteral("说明"));
        w.tBtnModifyClick();
        EXPECT_EQ(boxes(), QStringLiteral("修改成功!")) << c.name;
        EXPECT_EQ(stored("Sys_Value"), c.editable ? QStringLiteral("3353333") : QStringLiteral("3333333")) << c.name;
        EXPECT_EQ(stored("Remark"), QStringLiteral("说明")) << c.name;
    }
}

TEST_F(Settings, TheRemarkHoldsAHundredChineseCharacters)
{
    TfrmSet w;
    w.FormShow();
    // The limit is tested on both sides: 101 characters are refused and not stored, exactly 100
    // are saved whole.
    const QString hundred(100, QChar(0x5B57));  // 字
    w.mmoRemark->setPlainText(hundred + QStringLiteral("多"));
    w.tBtnModifyClick();
    EXPECT_EQ(boxes(), QStringLiteral("备注文字不能超过100个字"));
    EXPECT_NE(stored("Remark"), hundred + QStringLiteral("多"));
    dialogs.clear();
    w.mmoRemark->setPlainText(hundred);
    w.tBtnModifyClick();
    EXPECT_EQ(boxes(), QStringLiteral("修改成功!"));
    EXPECT_EQ(stored("Remark"), hundred);
}

TEST_F(Settings, AFailedSaveIsRolledBackAndSaysSo)
{
    TfrmSet w;
    w.FormShow();
    // In SQLite raise(abort) undoes the failing statement but leaves an open transaction open. The
    // save has to roll back by itself, which the inTransaction check below confirms.
    AppSvr->Conn(0).execOrThrow(QStringLiteral(
        "create trigger break_options before update on Options begin select raise(abort, 'injected failure'); end"));
    w.LevelEdit(1)->setValue(4);
    w.mmoRemark->setPlainText(QStringLiteral("不会保存"));
    w.tBtnModifyClick();
    EXPECT_EQ(boxes(), QStringLiteral("修改失败!"));
    EXPECT_EQ(stored("Sys_Value"), QStringLiteral("3333333"));
    EXPECT_FALSE(AppSvr->Conn(0).inTransaction());
    // The grid is read again from the table.
    EXPECT_EQ(w.DBGridEh1->item(0, 2)->text(), QStringLiteral("3-3-3-3-3-3-3"));
}

TEST_F(Settings, WithoutOptionsRowsTheWindowStaysEmpty)
{
    AppSvr->Conn(0).execOrThrow(QStringLiteral("delete from Options"));
    TfrmSet w;
    w.FormShow();
    EXPECT_EQ(w.DBGridEh1->rowCount(), 0);
    for (int i = 1; i <= TfrmSet::MaxLevels; ++i)
        EXPECT_TRUE(w.LevelEdit(i)->isHidden());
    // With no row to save, the click must end without any box, neither success nor failure.
    w.tBtnModifyClick();
    EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(Settings, Screenshot)
{
    const QString dir = screenshotDir();
    // GTEST_SKIP returns from the test, so no window is built when there is nowhere to put the
    // picture.
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    TfrmSet w;
    w.resize(900, 600);
    w.show();
    settle(400);
    ASSERT_TRUE(saveScreen(w, dir, QStringLiteral("settings")));
}

} // namespace
