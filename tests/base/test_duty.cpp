// The duty dictionary: adding, renaming and deleting duties, and the test whether a report uses one.
#include "test_unit_fixture.h"

#include "base/UntDuty.h"
#include "support/Screenshots.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QTableWidget>
#include <QTest>

namespace {

using namespace unittest;

// Exercises the duty dictionary form TfrmDuty and the use count DutyUsedCount against a real
// database. SetUp reduces the Duty table to three known rows. A typical test then puts a value in
// a report table that quotes the dictionary, drives the form through its click handlers, and
// compares the recorded message boxes and the table contents with what is expected. Answers to
// questions are queued in boxes before the click that raises them. The form reads the table in
// FormShow, so rows must be in place before that call.
class Duties : public UnitFixture
{
protected:
    void SetUp() override
    {
        UnitFixture::SetUp();
        // Duties left by the base SetUp would shift the row numbers and counts that the tests rely
        // on.
        c0().execOrThrow(QStringLiteral("delete from Duty"));
        // issys is 1 for 科员 and 0 for the other two. Insertion order matters, because names()
        // sorts by D_Code and the tests expect 处长, 科长, 科员.
        for (const char *n : {"处长", "科长", "科员"})
            c0().execOrThrow(QStringLiteral("insert into Duty (D_Name, issys) values (?, ?)"),
                             {QString::fromUtf8(n), int(QByteArray(n) == "科员")});
    }
    qint64 code(const QString &name)
    {
        return c0().queryOrThrow(QStringLiteral("select D_Code from Duty where D_Name=?"), {name}).value(0, 0).toLongLong();
    }
    QStringList names()
    {
        QStringList out;
        const db::ResultSet r = c0().queryOrThrow(QStringLiteral("select D_Name from Duty order by D_Code"));
        for (int i = 0; i < r.rowCount(); ++i)
            out << r.value(i, 0).toString();
        return out;
    }
    // A template of the year open on `index` whose column ZhiWu quotes the duty dictionary by
    // `quoted` (D_Name or D_Code).
    QString QuotingTemplate(int index, const QString &caption, const QString &quoted, bool applied = true)
    {
        const QString table = ApplyTemplate(index, caption, 1, "0", {{"ZhiWu", 2}, {"RenShu", 1}}, applied);
        // The quotation row needs both the report's Id and the Id of its ZhiWu column, so both are
        // looked up by the table name just returned.
        const db::ResultSet ids = year(index).queryOrThrow(
            QStringLiteral("select m.Id, c.Id from ReportM m join ReportCol c on c.ReportId=m.Id "
                           "where m.TableName=? and c.FName='ZhiWu'"),
            {table});
        year(index).execOrThrow(QStringLiteral("insert into ReportQuate (ColId, ReportId, TableName, FName) values (?,?,'duty',?)"),
                                {ids.value(0, 1), ids.value(0, 0), quoted});
        return table;
    }
    // Searches the form's own list qryDuty, whose positions are used as grid rows. Returns -1 when
    // the name is not there.
    int rowOf(const TfrmDuty &w, const QString &name)
    {
        for (int r = 0; r < w.qryDuty.size(); ++r)
            if (w.qryDuty.at(r).D_Name == name)
                return r;
        return -1;
    }
    // Selects whole rows through the selection model, so several rows add up. Looping over
    // setCurrentCell would move the current row instead of building a multiple selection.
    void select(TfrmDuty &w, const QStringList &rows)
    {
        // A row still selected from before would otherwise take part in the deletion.
        w.DBGridEh1->clearSelection();
        for (const QString &n : rows)
            w.DBGridEh1->selectionModel()->select(w.DBGridEh1->model()->index(rowOf(w, n), 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Checks the grid's texts, the edit following the current row, and the buttons that go dead when
// there is no duty to act on.
TEST_F(Duties, TheListShowsEveryDutyWithItsOrigin)
{
    TfrmDuty w;
    w.FormShow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("职务(职称)"));
    ASSERT_EQ(w.DBGridEh1->rowCount(), 3);
    EXPECT_EQ(w.DBGridEh1->horizontalHeaderItem(2)->text(), QStringLiteral("是否系统内置"));
    EXPECT_EQ(w.DBGridEh1->item(0, 1)->text(), QStringLiteral("处长"));
    EXPECT_EQ(w.DBGridEh1->item(0, 2)->text(), QStringLiteral("否"));
    EXPECT_EQ(w.DBGridEh1->item(2, 2)->text(), QStringLiteral("是"));
    EXPECT_EQ(w.edtName->text(), QStringLiteral("处长"));
    EXPECT_TRUE(w.tBtnModify->isEnabled());
    w.DBGridEh1->setCurrentCell(1, 0);
    EXPECT_EQ(w.edtName->text(), QStringLiteral("科长"));

    // The first form has done its work by now; a second one is opened on the emptied table.
    c0().execOrThrow(QStringLiteral("delete from Duty"));
    TfrmDuty empty;
    empty.FormShow();
    EXPECT_FALSE(empty.tBtnModify->isEnabled());
    EXPECT_FALSE(empty.tBtnDelete->isEnabled());
    EXPECT_FALSE(empty.tBtnPrint->isEnabled());
    EXPECT_TRUE(empty.tBtnAdd->isEnabled());
}

// Each case gets a fresh form. Surrounding blanks are cut before the checks, so three blanks count
// as an empty name. Twenty characters are accepted, while 19 + 1 + 1 = 21 are refused.
TEST_F(Duties, AddingTrimsAndRefusesBadNames)
{
    const QString twenty(20, QChar(0x957F));  // 长
    struct Case {
        QString typed;
        QString message;  // empty: added
        QString stored;
    } cases[] = {
        {QStringLiteral("  副处长 "), QString(), QStringLiteral("副处长")},
        {twenty, QString(), twenty},
        {twenty.left(19) + QStringLiteral("短") + QStringLiteral("x"), QStringLiteral("职务名称不能超过20个字,请修改！"), {}},
        {QStringLiteral("   "), QStringLiteral("职务名称不能为空，请填写完整！"), {}},
        {QStringLiteral("科长"), QStringLiteral("职务名称重复,请修改!"), {}},
    };
    for (const Case &c : cases) {
        boxes.clear();
        TfrmDuty w;
        w.FormShow();
        // Read again for each case, because the accepted names stay in the table: three duties
        // before the first case, four before the second, five from the third on.
        const QStringList before = names();
        // Past the edit's own byte limit, the way a paste would arrive.
        w.edtName->setValidator(nullptr);
        w.edtName->setText(c.typed);
        w.tBtnAddClick();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(boxes.boxes().empty()) << c.typed.toStdString();
            // A new duty is expected last, as names() sorts by code.
            EXPECT_EQ(names(), before + QStringList{c.stored});
            EXPECT_EQ(w.CurrentDuty()->D_Name, c.stored);
            EXPECT_EQ(w.edtName->text(), c.stored);
        } else {
            EXPECT_EQ(boxes.texts().join("|"), c.message) << c.typed.toStdString();
            EXPECT_EQ(names(), before);
        }
    }
}

TEST_F(Duties, EnterInTheEditAddsAndEscapeUndoesTheTyping)
{
    TfrmDuty w;
    w.FormShow();
    // FormShow has filled the edit with the current duty's name, which would otherwise become part
    // of the typed one.
    w.edtName->clear();
    QTest::keyClicks(w.edtName, QStringLiteral("zhuren"));
    QTest::keyClick(w.edtName, Qt::Key_Return);
    EXPECT_TRUE(names().contains(QStringLiteral("zhuren")));
    // The letters go in after the duty just added, and Escape must bring back the current duty's
    // stored name, not an empty edit.
    QTest::keyClicks(w.edtName, QStringLiteral("abc"));
    QTest::keyClick(w.edtName, Qt::Key_Escape);
    EXPECT_EQ(w.edtName->text(), QStringLiteral("zhuren"));
}

// 处长 is used by no report, so its four refusals come from the name checks alone. 科员 is given an
// acceptable new name, so that its refusal can come only from the use in RenYuan.
TEST_F(Duties, RenamingRefusals)
{
    const QString table = QuotingTemplate(1, "RenYuan", "D_Name");
    AddRow(1, table, "101001", "ZhiWu='科员'");
    struct Case {
        const char *duty;
        QString typed;
        QString message;
    } cases[] = {
        {"处长", QStringLiteral(" "), QStringLiteral("职务名称不能为空，请填写完整!")},
        {"处长", QStringLiteral(" 处长 "), QStringLiteral("没有任何修改!")},
        {"处长", QString(21, QChar(0x957F)), QStringLiteral("职务名称不能超过20个字,请修改!")},
        {"处长", QStringLiteral("科长"), QStringLiteral("名称重复,请修改!")},
        {"科员", QStringLiteral("办事员"), QStringLiteral("该职务已被使用,不能修改!")},
    };
    for (const Case &c : cases) {
        boxes.clear();
        TfrmDuty w;
        w.FormShow();
        w.DBGridEh1->setCurrentCell(rowOf(w, QString::fromUtf8(c.duty)), 0);
        w.edtName->setValidator(nullptr);
        w.edtName->setText(c.typed);
        w.tBtnModifyClick();
        EXPECT_EQ(boxes.texts().join("|"), c.message) << c.duty;
        EXPECT_EQ(names(), (QStringList{"处长", "科长", "科员"}));
    }
    // The counterpart to the refusals: an unused duty is renamed with its leading blank cut, and
    // it keeps its place in the code order.
    TfrmDuty w;
    w.FormShow();
    w.DBGridEh1->setCurrentCell(rowOf(w, "科长"), 0);
    w.edtName->setText(QStringLiteral(" 副科长"));
    boxes.clear();
    w.tBtnModifyClick();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(names(), (QStringList{"处长", "副科长", "科员"}));
    EXPECT_EQ(w.CurrentDuty()->D_Name, QStringLiteral("副科长"));
}

TEST_F(Duties, AUseCountsOnlyInAppliedTemplatesOfAnyYear)
{
    // An earlier year's applied report holds 处长 by name; another quotes 科长 by code.
    MakeYear(2009);
    // year() works on the year that is open, so 2009 must be open while its templates and rows are
    // made.
    OpenTestYear(2009);
    AddRow(2, QuotingTemplate(2, "GuoQu", "D_Name"), "101001", "ZhiWu='处长'");
    // This column stores the duty's code instead of its name. The field is quoted as d_code in
    // lower case, so the match may not depend on case.
    AddRow(1, QuotingTemplate(1, "DaiMa", "d_code"), "101001", "ZhiWu='" + QString::number(code("科长")) + "'");
    // With 2010 open again, the uses counted below can be found only by looking into a year that
    // is not the open one.
    OpenTestYear(2010);
    // A template that is not applied has no data table; a stray one of its name holds 科员.
    QuotingTemplate(1, "WeiYong", "D_Name", false);
    // The table name is the caption plus the year, the name the template would have had for its
    // data if applied.
    year(1).execOrThrow(QStringLiteral("create table WeiYong2010 (UnitCode varchar, ZhiWu varchar)"));
    year(1).execOrThrow(QStringLiteral("insert into WeiYong2010 values ('101001', '科员')"));

    EXPECT_EQ(DutyUsedCount(code("处长"), "处长"), 1);
    EXPECT_EQ(DutyUsedCount(code("科长"), "科长"), 1);
    EXPECT_EQ(DutyUsedCount(code("科员"), "科员"), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// The quotation stays while its table is dropped, so the counting statement fails. The result is 0
// together with one error box, not an exception.
TEST_F(Duties, AQuotedTableThatCannotBeCountedAddsNothingAndSaysSo)
{
    const QString table = QuotingTemplate(1, "RenYuan", "D_Name");
    AddRow(1, table, "101001", "ZhiWu='处长'");
    year(1).execOrThrow("drop table " + table);
    EXPECT_EQ(DutyUsedCount(code("处长"), "处长"), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("sql执行失败！\r"))) << boxes.lastText().toStdString();
}

// Two boxes are expected in order: the question, then the list of duties that were kept. The
// unused ones in the same selection are still deleted.
TEST_F(Duties, DeletingKeepsTheUsedOnesAndNamesThem)
{
    AddRow(1, QuotingTemplate(1, "RenYuan", "D_Name"), "101001", "ZhiWu='科长'");
    TfrmDuty w;
    w.FormShow();
    select(w, {"处长", "科长", "科员"});
    boxes.answerYes();
    w.tBtnDeleteClick();
    EXPECT_EQ(boxes.texts().join("|"),
              QStringLiteral("确定要删除当前选择的职务吗?|以下职务已被使用,不能删除!\r科长"));
    EXPECT_EQ(boxes.boxes().front().caption, QStringLiteral("提示信息"));
    EXPECT_EQ(names(), QStringList{"科长"});
    EXPECT_EQ(w.DBGridEh1->rowCount(), 1);
}

// 科长 is in use, yet after a No the message about used duties must not follow.
TEST_F(Duties, DecliningTheDeletionChangesNothingAndSaysNothingMore)
{
    AddRow(1, QuotingTemplate(1, "RenYuan", "D_Name"), "101001", "ZhiWu='科长'");
    TfrmDuty w;
    w.FormShow();
    select(w, {"处长", "科长"});
    boxes.answerNo();
    w.tBtnDeleteClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("确定要删除当前选择的职务吗?"));
    EXPECT_EQ(names(), (QStringList{"处长", "科长", "科员"}));
}

// No answer is queued, since with nothing deletable in the selection the question itself must not
// appear.
TEST_F(Duties, OnlyUsedDutiesSelectedAsksNothing)
{
    AddRow(1, QuotingTemplate(1, "RenYuan", "D_Name"), "101001", "ZhiWu='科长'");
    TfrmDuty w;
    w.FormShow();
    select(w, {"科长"});
    w.tBtnDeleteClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("以下职务已被使用,不能删除!\r科长"));
    EXPECT_EQ(names().size(), 3);
}

// The trigger aborts the insert inside SQLite, after the name has passed the form's checks.
TEST_F(Duties, AFailedWriteIsRolledBackAndTheListShowsTheTable)
{
    c0().execOrThrow(QStringLiteral(
        "create trigger break_duty before insert on Duty begin select raise(abort, 'injected failure'); end"));
    TfrmDuty w;
    w.FormShow();
    w.edtName->setText(QStringLiteral("主任"));
    w.tBtnAddClick();
    // A transaction left open here would catch later statements on the same connection.
    EXPECT_FALSE(c0().inTransaction());
    EXPECT_EQ(names(), (QStringList{"处长", "科长", "科员"}));
    EXPECT_EQ(w.DBGridEh1->rowCount(), 3);
}

TEST_F(Duties, PrintingWithoutAPrinterSaysSo)
{
    // The message depends on the machine, so the test is skipped where a printer exists.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "a printer is installed";
    TfrmDuty w;
    w.FormShow();
    w.tBtnPrintClick();
    EXPECT_EQ(boxes.texts().join("|"), QStringLiteral("当前没有可用的打印设备,请先安装打印机!"));
}

TEST_F(Duties, Screenshot)
{
    const QString dir = test::screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    TfrmDuty w;
    w.resize(760, 520);
    w.show();
    // Comes after show because select() looks the names up in the form's loaded list.
    select(w, {"处长", "科员"});
    test::settle(400);
    ASSERT_TRUE(test::saveScreen(w, dir, QStringLiteral("duty")));
}

} // namespace
