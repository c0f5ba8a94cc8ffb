// Edit sessions: the checks of a finished cell, the row-count dialog, deleting rows, copy and paste.
#include "test_check_fixture.h"

#include "entry/UntCheckRules.h"
#include "entry/UntEditSession.h"
#include "entry/UntUpdateRow.h"

#include <QSpinBox>

namespace {

using namespace varnolt::test;

// The checks behind an edit session are called directly on a small list sheet, without the form
// around it. SetUp lays out five columns of different kinds and puts two numbers into the identity
// column for later entries to collide with. The tests set the session's state in `s` by hand
// (report type, edit mode, first and last session row) and then look at the returned text, the
// grid and the recorded messages. DeleteRows does the same on a sheet whose rows are also stored
// in the database.
class EditSession : public SheetFixture
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        if (HasFatalFailure())
            return;
        makeSheet(QStringLiteral("Entry"), 1,
                  {{QStringLiteral("Num"), 1, QStringLiteral("人数")},
                   {QStringLiteral("Amount"), 4, QStringLiteral("金额")},
                   {QStringLiteral("Name"), 2, QStringLiteral("姓名"), 6},
                   {QStringLiteral("IdNo"), 2, QStringLiteral("身份证号"), 30, true},
                   {QStringLiteral("Rank"), 2, QStringLiteral("职级"), 4, false, QStringLiteral("StandardDuty")}},
                  3);
        id18 = Id15To18(QStringLiteral("110101800101001"));
        // Arguments are column, then row. Data starts at row 3, whose number is left empty so that
        // the tests can enter one there and compare it with rows 4 and 5.
        setText(4, 4, id18);
        setText(4, 5, QStringLiteral("x1"));
    }
    QString id18;
};

// `text` is what the user leaves in the cell. A refused entry is expected back unchanged, so
// `entry` is filled in only where cleaning alters the text.
struct LeaveCase {
    int conn;        // EntryConnIndex: 1 budget, 2 final accounts
    int col;
    const char *text;
    const char *message;  // "" accepted
    const char *entry;    // the entry taken (cleaned); nullptr: the text itself
};

// Several cases sit on a limit. 中文ab measures 6, two for each Chinese character and one for each
// letter, and 中文abc measures 7. 14 integer digits pass and 15 do not. 000123 is refused although
// its value is 123, so the count is not judged by value alone.
TEST_F(EditSession, EveryListCellIsCheckedWhenItIsLeft)
{
    const LeaveCase cases[] = {
        {1, 1, "-1", "数据不能为负数！", nullptr},
        {2, 1, "-1", "", nullptr},
        {2, 1, "-40000", "数据不能小于 -32767！", nullptr},
        {1, 1, "32767", "", nullptr},
        {1, 1, "32768", "数据不能大于 32767！", nullptr},
        {1, 1, "000123", "数据不能大于 32767！", nullptr},
        {1, 1, "1a", "数据字符非法！", nullptr},
        {1, 2, "12345678901234.12", "", nullptr},
        {1, 2, "123456789012345", "数据整数位长度不能超过14位！", nullptr},
        {1, 2, "1.234", "数据小数位不能超过2位！", nullptr},
        {2, 2, "-1", "数据不能为负数！", nullptr},
        {1, 3, "中文ab", "", nullptr},
        {1, 3, "中文abc", "数据长度不能超过6位！", nullptr},
        {1, 3, "　中文ab　", "", "中文ab"},
        {1, 4, "", "", nullptr},
        {1, 4, "123", "身份证号位数必须为15或者18位！", nullptr},
        {1, 4, "x1", "", nullptr},            // unknown persons may repeat
        {1, 5, "副处级以下职务", "", nullptr},   // standard duties are not measured
    };
    for (const LeaveCase &c : cases) {
        EntryConnIndex = c.conn;
        // The check takes this by reference and may clean it, so every case starts from a fresh
        // copy.
        QString text = QString::fromUtf8(c.text);
        QString message;
        const bool taken = CheckEnteredCell(cell, s, c.col, 3, text, message);
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.text;
        EXPECT_EQ(taken, message.isEmpty());
        EXPECT_EQ(text, QString::fromUtf8(c.entry ? c.entry : c.text)) << c.text;
    }
    // The same number in another row of the sheet is refused, whatever the case of its x.
    QString text = id18.toUpper();
    QString message;
    EXPECT_FALSE(CheckEnteredCell(cell, s, 4, 3, text, message));
    EXPECT_EQ(message, QStringLiteral("身份证号不允许重复！"));
    // Row 4 already holds this number; a cell must not be compared with itself, or leaving it
    // unchanged would be refused.
    text = id18;
    EXPECT_TRUE(CheckEnteredCell(cell, s, 4, 4, text, message)) << "its own row";
}

TEST_F(EditSession, FixedCellsAreCheckedByTheirColumnsType)
{
    // The same sheet is now treated as a fixed report, so the limits must come from the column
    // definitions here too.
    s.RepType = 0;
    struct {
        int col;
        const char *text, *message;
    } cases[] = {{1, " -1 ", "数据不能为负数！"}, {2, "1.005", "数据小数位不能超过2位！"}, {3, "中文abc", "数据长度不能超过6位！"}, {3, " 中文ab ", ""}};
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        QString message;
        EXPECT_EQ(CheckEnteredCell(cell, s, c.col, 3, text, message), *c.message == 0);
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

// Both ends are allowed, and an empty answer means that the count is accepted.
TEST(RowCount, OneToAThousandRows)
{
    EXPECT_EQ(RowCountRefusal(QString()), QStringLiteral("增加的行数不能为空！"));
    EXPECT_EQ(RowCountRefusal(QStringLiteral("0")), QStringLiteral("增加的行数不能小于1行！"));
    EXPECT_EQ(RowCountRefusal(QStringLiteral("1")), QString());
    EXPECT_EQ(RowCountRefusal(QStringLiteral("1000")), QString());
    EXPECT_EQ(RowCountRefusal(QStringLiteral("1001")), QStringLiteral("增加的行数不能大于1000行！"));
}

TEST(RowCount, TheDialogStaysOpenOnARefusedCount)
{
    ScriptedDialogs dialogs;
    TFrmUpdateRow dialog;
    dialog.Prepare(QStringLiteral("追加行"), QStringLiteral("追加的行数："), 100);
    EXPECT_EQ(dialog.Rows(), 100);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("追加行"));
    // QSpinBox clamps a value to its range, so both refusals can only be reached while the range
    // of the box is wider than 1 to 1000.
    for (int refused : {0, 1001}) {
        dialog.spetRows->setValue(refused);
        dialog.bbOKClick();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isHidden() && dialog.result() == QDialog::Accepted);
    }
    // One message for each refused count, in order; the starting value of 100 has caused none.
    EXPECT_EQ(dialogs.texts(), QStringList({QStringLiteral("增加的行数不能小于1行！"), QStringLiteral("增加的行数不能大于1000行！")}));
    dialog.spetRows->setValue(1000);
    dialog.bbOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Five rows stand in grid rows 3 to 7 and in the table, so a test can compare the two after a
// deletion.
class DeleteRows : public SheetFixture
{
protected:
    void SetUp() override
    {
        SheetFixture::SetUp();
        if (HasFatalFailure())
            return;
        makeSheet(QStringLiteral("Rows"), 1, {{QStringLiteral("Seq"), 5, QStringLiteral("序号"), 0, false, QString(), false, 0},
                                              {QStringLiteral("Name"), 2, QStringLiteral("姓名")}},
                  5);
        for (int n = 1; n <= 5; ++n) {
            const qint64 id = storeRow({QStringLiteral("Seq"), QStringLiteral("Name")}, {n, QStringLiteral("人%1").arg(n)}, unitId,
                                       QStringLiteral("001001"));
            // The note in column 0 ties the grid row to its stored record by id; 人1 is in row 3,
            // hence n + 2.
            cell.SetCellNote(0, n + 2, 0, QString::number(id));
            setRow(n + 2, {QString::number(n), QStringLiteral("人%1").arg(n)});
        }
        // A row of another unit, whose number 9 must survive when the sequence of this unit closes
        // up.
        storeRow({QStringLiteral("Seq"), QStringLiteral("Name")}, {9, QStringLiteral("别人")}, 99, QStringLiteral("009"));
    }
    // Reads the table and not the grid, giving number and name in one string, such as 2人4.
    QStringList stored()
    {
        varnolt::db::ResultSet r;
        EXPECT_TRUE(year().query(QStringLiteral("SELECT Seq, Name FROM Rows WHERE UnitId = ? ORDER BY Seq"), r, {unitId}));
        QStringList out;
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString() + r.value(i, 1).toString();
        return out;
    }
};

// Rows 4 and 5 hold 人2 and 人3. Once they are gone, 人4 moves from 4 to 2 and 人5 from 5 to 3, in the
// table as well as in the grid.
TEST_F(DeleteRows, StoredRowsGoAndTheSequenceAboveThemCloses)
{
    EXPECT_EQ(DeleteRowsRefusal(s, 4, 5), QString());
    EXPECT_TRUE(DeleteDataRows(cell, s, 4, 5, unitId));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("删除成功！"));
    EXPECT_EQ(stored(), QStringList({QStringLiteral("1人1"), QStringLiteral("2人4"), QStringLiteral("3人5")}));
    EXPECT_EQ(value(1, QStringLiteral("SELECT Seq FROM Rows WHERE UnitId = 99")).toInt(), 9);
    EXPECT_EQ(s.RowCount, 3);
    EXPECT_EQ(s.LastDataRow, 5);
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("人4"));
    EXPECT_EQ(cell.GetCellNumber(1, 4, 0), 2);
    EXPECT_EQ(cell.GetCellNote(1, 5, 0), QStringLiteral("3"));
}

TEST_F(DeleteRows, AFailedDeletionLeavesTableAndGridUnchanged)
{
    // The trigger stops updates but not deletions, so it is the renumbering that fails. Five
    // stored rows afterwards show that the deletion was undone with it.
    exec(1, QStringLiteral("CREATE TRIGGER RowsStay BEFORE UPDATE ON Rows BEGIN SELECT RAISE(ABORT, 'no'); END"));
    DeleteDataRows(cell, s, 4, 5, unitId);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("\r删除失败！请稍候再试。"));
    EXPECT_EQ(stored().size(), 5);
    EXPECT_EQ(s.RowCount, 5);
    EXPECT_EQ(cell.GetCellString(2, 4, 0), QStringLiteral("人2"));
}

TEST_F(DeleteRows, TheLastNewRowEndsAnInsertSessionAndOnlySessionRowsMayGo)
{
    s.EditMode = 2;
    s.EditFirstRow = s.EditLastRow = 7;
    // Row 7 belongs to the session but row 6 does not, and one row outside is enough to refuse the
    // whole range.
    EXPECT_EQ(DeleteRowsRefusal(s, 6, 7), QStringLiteral("请选择编辑区删除！"));
    // Row 2 lies above the data, and this is reported ahead of the session's limits, which the
    // range breaks as well.
    EXPECT_EQ(DeleteRowsRefusal(s, 2, 3), QStringLiteral("不能删除非数据区！"));
    // False does not mean that nothing happened: the row has left the grid and the session is
    // over, while the table keeps its five rows.
    EXPECT_FALSE(DeleteDataRows(cell, s, 7, 7, unitId));
    EXPECT_EQ(s.EditMode, 0);
    EXPECT_EQ(s.LastDataRow, 6);
    EXPECT_EQ(stored().size(), 5);
}

// With session rows 3 and 4, a list allows pasting in row 4 but only copying in row 5, and row 9,
// beyond the data, allows neither.
TEST_F(EditSession, CopyAndPasteFollowTheSessionRows)
{
    using C = ClipState;
    struct {
        int repType, editMode, row, input;
        C copy, paste;
    } cases[] = {
        {2, 0, 1, 0, C::Enabled, C::Unchanged}, {0, 0, 1, 0, C::Disabled, C::Disabled}, {0, 1, 3, 5, C::Enabled, C::Disabled},
        {0, 1, 3, 0, C::Enabled, C::Enabled},   {1, 1, 9, 0, C::Disabled, C::Disabled}, {1, 0, 4, 0, C::Enabled, C::Disabled},
        {1, 1, 5, 0, C::Enabled, C::Disabled},  {1, 1, 4, 0, C::Enabled, C::Enabled},
    };
    for (const auto &c : cases) {
        s.RepType = c.repType;
        s.EditMode = c.editMode;
        s.EditFirstRow = 3;
        s.EditLastRow = 4;
        // Set in every case, because the 5 given to row 3 in the third case would otherwise still
        // be there in the fourth.
        cell.SetCellInputType(1, c.row, 0, c.input);
        const TClipAvailability a = CopyPasteAvailability(cell, s, 1, c.row);
        EXPECT_EQ(int(a.Copy), int(c.copy)) << c.repType << " row " << c.row;
        EXPECT_EQ(int(a.Paste), int(c.paste)) << c.repType << " row " << c.row;
    }
}

TEST_F(EditSession, PastedValuesPassTheSameChecksAsTypedOnes)
{
    s.EditMode = 1;
    s.EditFirstRow = 3;
    s.EditLastRow = 3;
    // Row 5 is outside the session, so the paste is refused as a whole before any value is looked
    // at.
    cell.SelectRange(1, 5, 1, 5, 0);
    EXPECT_FALSE(PasteIntoList(cell, s));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择编辑区粘贴！"));

    // Row 5 holds a good count and a bad amount; pasted into the session row 3.
    setText(1, 3, QStringLiteral("7"));
    setText(1, 5, QStringLiteral("12"));
    // Put in directly, so that the excess decimal is met only when the value is pasted.
    cell.SetCellString(2, 5, 0, QStringLiteral("1.234"));
    cell.CopyRange(1, 5, 2, 5, 0);
    setText(2, 3, QStringLiteral("8"));
    cell.SelectRange(1, 3, 2, 3, 0);
    dialogs.clear();
    // A refused value does not stop the others: the count changes from 7 to 12, the amount keeps
    // its 8.00, and the paste still counts as done.
    EXPECT_TRUE(PasteIntoList(cell, s));
    EXPECT_EQ(cell.GetCellNumber(1, 3, 0), 12);
    EXPECT_EQ(cell.GetCellDisplayText(2, 3, 0), QStringLiteral("8.00"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("数据小数位不能超过2位！")});
}

} // namespace
