// The template property dialog: a new template with its defaults and starting rows, the header
// values of an existing one, the refusals, read-only viewing and an all-or-nothing creation.
#include "TemplateFixture.h"
#include "templates/UntNewReport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

using namespace tpl;

// Runs the template property dialog through ShowReportProperty() and reads the stored rows back
// from the year databases. run() queues a script that fills in the modal dialog and usually
// presses OK, since the call returns only after the dialog has closed. Tests of refusals press OK
// themselves, look at the result code while the dialog is still open and then reject it. The
// globals BudgetKind and CurYear, where a test needs them, are set before the dialog is created.
// Conn(1) is the budget database and Conn(2) the final-accounts one, so a test can also check that
// nothing reached the other file.
class NewReportTest : public TemplateTest
{
public:
    // Runs the dialog; `fill` sets it up, then OK is pressed (once per entry of `presses`, so a
    // refused OK can be followed by a corrected one) and the dialog's result is returned.
    bool run(bool isNew, bool editable, int pageNum, int kind, int id, std::function<void(TFrmNewReport &)> fill,
             bool pressOk = true)
    {
        // The script must be queued before ShowReportProperty() is called, because that call
        // blocks. It holds fill by reference, which is fine as long as it runs before run()
        // returns. With pressOk false, fill has to close the dialog itself.
        boxes.answerModal([&](QDialog *d) {
            auto *dlg = static_cast<TFrmNewReport *>(d);
            fill(*dlg);
            if (pressOk)
                dlg->BtnOk->click();
            return dlg->result();
        });
        return ShowReportProperty(isNew, editable, pageNum, kind, id);
    }
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand to reach the dialog's reaction to a new type.
    static void setType(TFrmNewReport &d, int type)
    {
        d.CmbReportType->setCurrentIndex(type);
        d.CmbReportType->activated(type);
    }
    int templates() { return value(QStringLiteral("select count(*) from ReportM")).toInt(); }
};

TEST_F(NewReportTest, NewListTemplateGetsItsDefaultsAndStartingRows)
{
    BudgetKind = 1;  // the final-accounts database, preselected entry 1
    ASSERT_TRUE(run(true, true, 3, 1, 0, [](TFrmNewReport &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("报表属性设置"));
        EXPECT_EQ(d.CmbReportType->currentText(), QStringLiteral("行浮动表"));
        EXPECT_EQ(d.RgUnitType->ItemIndex(), 2);
        EXPECT_EQ(d.RgBudgetType->ItemIndex(), 1);
        EXPECT_TRUE(d.RgBudgetType->isEnabled());
        d.EditCaption->setText(QStringLiteral("staff"));
        d.EditShowStr->setText(QStringLiteral("人员明细表"));
        d.EditRepNum->setText(QStringLiteral("表3"));
        d.CmbJine->setCurrentIndex(2);
        d.RgTotal->SetItemIndex(1);
        d.RgAdapt->SetItemIndex(1);
        d.RgUnitType->SetItemIndex(0);
        d.MRemark->setPlainText(QStringLiteral("说明"));
    }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
    // The template just created has the highest id.
    const QString id = value(QStringLiteral("select max(Id) from ReportM"));
    db::ResultSet r;
    ASSERT_TRUE(db().query(QStringLiteral("select YearId, Caption, ShowStr, RepNum, RepType, TotalType, MoneyUnit, "
                                          "BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, ColNum, "
                                          "TotalShowCol, TableName, Remark from ReportM where Id=?"),
                           r, {id}));
    QStringList row;
    for (int c = 0; c < r.columnCount(); ++c)
        row << db::textOf(r.value(0, c));
    // The choices are stored in different ways: budget entry 1 becomes BudgetType 2, unit entry 0
    // becomes 01, and the money unit keeps its index 2. PageNum 3 is the argument given to run(),
    // and staff2008 is the caption followed by the year.
    EXPECT_EQ(row.join(QLatin1Char(',')),
              QStringLiteral("1,staff,人员明细表,表3,1,1,2,2,1,01,3,6,7,10,16,0,staff2008,说明"));
    // Sorted by rowid, so the order of insertion is checked too.
    EXPECT_EQ(column(QStringLiteral("select FName||':'||FieldType from ReportHiddenField where ReportId=? order by rowid"),
                     {id}),
              QStringList({"UnitId:1", "UnitCode:2", "OutFlag:1", "RecieveFlag:1", "Id:5", "RowNum:1"}));
    // Number, smallest size, largest size and last sequence number: 10/18/18/10 means ten rows,
    // all 18 high, numbered up to 10. The columns below read the same way, sixteen of them 72
    // wide.
    EXPECT_EQ(value(QStringLiteral("select count(*)||'/'||min(HeiOrWid)||'/'||max(HeiOrWid)||'/'||max(Seq) from "
                                   "ReportRowCol where ReportId=? and RowOrCol=1"), {id}),
              QStringLiteral("10/18/18/10"));
    EXPECT_EQ(value(QStringLiteral("select count(*)||'/'||min(HeiOrWid)||'/'||max(HeiOrWid)||'/'||max(Seq) from "
                                   "ReportRowCol where ReportId=? and RowOrCol=2"), {id}),
              QStringLiteral("16/72/72/16"));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportCol where ReportId=?"), {id}), QStringLiteral("0"));
    // Nothing landed in the other kind's database.
    db::ResultSet other;
    // BudgetType 2 was saved through Conn(2), so the budget database must still be empty.
    ASSERT_TRUE(svr->Conn(1).query(QStringLiteral("select count(*) from ReportM"), other));
    EXPECT_EQ(other.value(0, 0).toInt(), 0);
}

// Creates one template of each type and compares what was stored, then switches types back and
// forth in a dialog that is rejected.
TEST_F(NewReportTest, ReportTypeDecidesTotalsAndRegions)
{
    struct Case {
        int type;
        QString expected;  // TotalType/StartRow/TailRow, rows and columns
        bool totalEnabled, unitEnabled;
    } cases[] = {
        {0, QStringLiteral("0/6/7/10/16"), false, true},  // a fixed table never totals
        {1, QStringLiteral("1/6/7/10/16"), true, true},
        {2, QStringLiteral("1/-1/-1/10/16"), false, false},  // a cover still gets its sizes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // Gives typea, typeb and typec: captions must be unique and consist of letters, so the
        // number itself cannot be appended.
        const QString caption = QStringLiteral("type") + QChar(u'a' + c.type);
        ASSERT_TRUE(run(true, true, 1, 1, 0, [&](TFrmNewReport &d) {
            d.EditCaption->setText(caption);
            // Totals are switched on before the type changes. The stored 0 of the fixed table
            // therefore comes from its type, while a cover keeps the 1 although its choice is
            // disabled.
            d.RgTotal->SetItemIndex(1);
            setType(d, c.type);
            EXPECT_EQ(d.RgTotal->isEnabled(), c.totalEnabled);
            EXPECT_EQ(d.CmbJine->isEnabled(), c.unitEnabled);
        }));
        EXPECT_EQ(value(QStringLiteral("select r.TotalType||'/'||r.StartRow||'/'||r.TailRow||'/'||"
                                       "(select count(*) from ReportRowCol where ReportId=r.Id and RowOrCol=1)||'/'||"
                                       "(select count(*) from ReportRowCol where ReportId=r.Id and RowOrCol=2) "
                                       "from ReportM r where Caption=?"),
                        {caption}),
                  c.expected);
    }
    // Leaving a cover for a list gives totals and the money unit back.
    run(true, true, 1, 1, 0, [&](TFrmNewReport &d) {
        setType(d, 2);
        setType(d, 1);
        EXPECT_TRUE(d.RgTotal->isEnabled());
        EXPECT_TRUE(d.CmbJine->isEnabled());
        d.reject();
    }, false);
}

TEST_F(NewReportTest, YearsUpTo2007OnlyMakeFinalAccountsTemplates)
{
    CurYear = 2007;
    BudgetKind = 0;
    ASSERT_TRUE(run(true, true, 1, 0, 0, [](TFrmNewReport &d) {
        // Entry 0 was asked for, but the year 2007 overrides it and locks the choice.
        EXPECT_EQ(d.RgBudgetType->ItemIndex(), 1);
        EXPECT_FALSE(d.RgBudgetType->isEnabled());
        d.EditCaption->setText(QStringLiteral("old"));
    }));
    db::ResultSet r;
    ASSERT_TRUE(svr->Conn(2).query(QStringLiteral("select BudgetType, TableName from ReportM where Caption='old'"), r));
    // Two values joined: BudgetType 2 and the table name old2007, made of the caption and CurYear.
    EXPECT_EQ(db::textOf(r.value(0, 0)) + db::textOf(r.value(0, 1)), QStringLiteral("2old2007"));
    ASSERT_TRUE(svr->Conn(1).query(QStringLiteral("select count(*) from ReportM"), r));
    EXPECT_EQ(r.value(0, 0).toInt(), 0);
}

TEST_F(NewReportTest, TheKindChosenPicksTheDatabase)
{
    ASSERT_TRUE(run(true, true, 1, 1, 0, [](TFrmNewReport &d) {
        d.EditCaption->setText(QStringLiteral("budgetone"));
        // Entry 1 was preselected, so the row can be in Conn(1) with BudgetType 1 only if this
        // later choice decides.
        d.RgBudgetType->SetItemIndex(0);
        d.RgBudgetType->Click();
    }));
    db::ResultSet r;
    ASSERT_TRUE(svr->Conn(1).query(QStringLiteral("select BudgetType from ReportM where Caption='budgetone'"), r));
    EXPECT_EQ(db::textOf(r.value(0, 0)), QStringLiteral("1"));
}

TEST_F(NewReportTest, RefusalsKeepTheDialogOpenAndWriteNothing)
{
    BudgetKind = 1;
    // Takes the caption staff, so that STAFF is refused below: the check for duplicates ignores
    // case.
    addTemplate(QStringLiteral("staff"), 1);
    struct Case {
        QString caption;
        int kind;  // preselected entry
        bool pack;
        QString message;
        QString boxCaption;  // the error box or the information box
    } cases[] = {
        {QString(), 1, false, QStringLiteral("\r不合法的标识!"), QStringLiteral("错误信息")},
        {QStringLiteral("STAFF"), 1, false, QStringLiteral("当前标识已经在数据库中存在，请更换标识!"),
         QStringLiteral("提示信息")},
        {QStringLiteral("other"), 1, true, QStringLiteral("本年度的决算表样式已经打包下发，不可继续增加决算表样!"),
         QStringLiteral("提示信息")},
        {QStringLiteral("other"), 0, true, QStringLiteral("本年度的预算表样式已经打包下发，不可继续增加预算表样!"),
         QStringLiteral("提示信息")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A packed template stays in both files for the rest of the loop, so the cases that need
        // unpacked files come first.
        if (c.pack)
            for (int k : {1, 2})
                ASSERT_TRUE(svr->Conn(k).exec(
                    QStringLiteral("insert into ReportM (YearId, Caption, RepType, IsPack) values (1,'packed',1,1)")));
        boxes.clear();
        db::ResultSet r1, r2;
        // Counted after the packed rows were inserted, so that the difference shows only what the
        // dialog wrote.
        ASSERT_TRUE(svr->Conn(1).query(QStringLiteral("select count(*) from ReportM"), r1));
        ASSERT_TRUE(svr->Conn(2).query(QStringLiteral("select count(*) from ReportM"), r2));
        const int b1 = r1.value(0, 0).toInt(), b2 = r2.value(0, 0).toInt();
        bool stillOpen = false;
        // OK is pressed inside the script and not by run(), because whether the dialog stayed open
        // can only be seen before it is rejected.
        EXPECT_FALSE(run(true, true, 1, c.kind, 0, [&](TFrmNewReport &d) {
            d.EditCaption->setText(c.caption);
            d.BtnOk->click();
            stillOpen = d.result() != QDialog::Accepted;
            d.reject();
        }, false));
        EXPECT_TRUE(stillOpen);
        // Exactly one message: a refusal must not be followed by a second complaint.
        EXPECT_EQ(boxes.texts(), QStringList({c.message}));
        for (const auto &b : boxes.boxes())
            if (b.kind == test::ScriptedDialogs::Kind::Message)
                EXPECT_EQ(b.caption, c.boxCaption);
        ASSERT_TRUE(svr->Conn(1).query(QStringLiteral("select count(*) from ReportM"), r1));
        ASSERT_TRUE(svr->Conn(2).query(QStringLiteral("select count(*) from ReportM"), r2));
        EXPECT_EQ(r1.value(0, 0).toInt(), b1);
        EXPECT_EQ(r2.value(0, 0).toInt(), b2);
    }
}

TEST_F(NewReportTest, CaptionTakesOnlyLettersUpToThirty)
{
    TFrmNewReport d;
    // Typing goes through the validator one character at a time.
    auto type = [&](const QString &text) {
        for (QChar ch : text)
            d.EditCaption->insert(QString(ch));
    };
    // Four of the nine characters are refused, namely the digit, the underscore, the space and the
    // Chinese character, which leaves abcde.
    type(QStringLiteral("ab1_c d中e"));
    EXPECT_EQ(d.EditCaption->text(), QStringLiteral("abcde"));
    // Five letters are already there, so 25 of the 40 are taken and the rest have no effect.
    type(QString(40, QLatin1Char('x')));
    EXPECT_EQ(d.EditCaption->text().size(), 30);
    // A full field must still allow deleting.
    d.EditCaption->backspace();
    EXPECT_EQ(d.EditCaption->text().size(), 29);
    EXPECT_EQ(d.EditShowStr->maxLength(), 200);
    EXPECT_EQ(d.EditRepNum->maxLength(), 30);
    // QPlainTextEdit has no maximum length of its own, so the dialog has to cut the text, even
    // when it is set from code.
    d.MRemark->setPlainText(QString(250, QLatin1Char('m')));
    EXPECT_EQ(d.MRemark->toPlainText().size(), 200);
}

TEST_F(NewReportTest, EditChangesOnlyTheHeaderValues)
{
    const int id = addTemplate(QStringLiteral("staff"), 1);
    // Values whose entries can be recognised in the dialog: 02 shows as unit entry 1, and
    // MoneyUnit 1 as index 1.
    exec(QStringLiteral("update ReportM set UnitType='02', MoneyUnit=1, Remark='r' where Id=?"), {id});
    // For a template that exists, 2 is passed as the kind where new ones pass the entry number 1;
    // both show entry 1.
    ASSERT_TRUE(run(false, true, 0, 2, id, [](TFrmNewReport &d) {
        EXPECT_EQ(d.EditCaption->text(), QStringLiteral("staff"));
        EXPECT_EQ(d.CmbReportType->currentIndex(), 1);
        EXPECT_EQ(d.EditShowStr->text(), QStringLiteral("住房改革支出表"));
        EXPECT_EQ(d.CmbJine->currentIndex(), 1);
        EXPECT_EQ(d.RgUnitType->ItemIndex(), 1);
        EXPECT_EQ(d.RgBudgetType->ItemIndex(), 1);
        EXPECT_EQ(d.MRemark->toPlainText(), QStringLiteral("r"));
        // Caption, type and kind are fixed once the template exists; the table name staff2008, for
        // one, contains the caption.
        EXPECT_FALSE(d.EditCaption->isEnabled());
        EXPECT_FALSE(d.CmbReportType->isEnabled());
        EXPECT_FALSE(d.RgBudgetType->isEnabled());
        d.EditShowStr->setText(QStringLiteral("新标题"));
        d.EditRepNum->setText(QStringLiteral("表9"));
        d.RgTotal->SetItemIndex(1);
        d.CmbJine->setCurrentIndex(3);
        d.RgAdapt->SetItemIndex(1);
        d.RgUnitType->SetItemIndex(2);
        d.MRemark->setPlainText(QStringLiteral("改"));
    }));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
    // The entries set above come back as 1 for totals, 3 for the money unit and 0 for unit entry
    // 2. Caption, type, StartRow 6 and the table name are as before.
    EXPECT_EQ(value(QStringLiteral("select Caption||','||RepType||','||ShowStr||','||RepNum||','||TotalType||','||"
                                   "MoneyUnit||','||BudgetType||','||AdaptScope||','||UnitType||','||Remark||','||"
                                   "StartRow||','||TableName from ReportM where Id=?"),
                    {id}),
              QStringLiteral("staff,1,新标题,表9,1,3,2,1,0,改,6,staff2008"));
    EXPECT_EQ(templates(), 1);
    // A bound value: a quote in a title is stored as typed.
    ASSERT_TRUE(run(false, true, 0, 2, id, [](TFrmNewReport &d) { d.EditShowStr->setText(QStringLiteral("a'b\"c")); }));
    EXPECT_EQ(value(QStringLiteral("select ShowStr from ReportM where Id=?"), {id}), QStringLiteral("a'b\"c"));
}

TEST_F(NewReportTest, ReadOnlyShowsBothPagesAndNothingElse)
{
    const int id = addTemplate(QStringLiteral("staff"), 1);
    run(false, false, 0, 2, id, [](TFrmNewReport &d) {
        // The casts give the list one element type; the widgets are of several classes.
        for (QWidget *w : {static_cast<QWidget *>(d.EditCaption), static_cast<QWidget *>(d.CmbReportType),
                           static_cast<QWidget *>(d.EditShowStr), static_cast<QWidget *>(d.EditRepNum),
                           static_cast<QWidget *>(d.CmbJine), static_cast<QWidget *>(d.MRemark),
                           static_cast<QWidget *>(d.RgAdapt), static_cast<QWidget *>(d.RgTotal),
                           static_cast<QWidget *>(d.RgBudgetType), static_cast<QWidget *>(d.RgUnitType)})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Disabling the page control would also disable its tabs, and the second page could no
        // longer be opened.
        EXPECT_TRUE(d.PageControl1->isEnabled());
        EXPECT_TRUE(d.BtnOk->isEnabled());
        EXPECT_TRUE(d.BtnCancel->isEnabled());
        EXPECT_EQ(d.PageControl1->tabText(0), QStringLiteral("基本属性"));
        EXPECT_EQ(d.PageControl1->tabText(1), QStringLiteral("其他"));
        d.BtnCancel->click();
    }, false);
}

TEST_F(NewReportTest, AFailedCreationWritesNothingAndSaysSo)
{
    // The starting rows cannot be written: the template row goes with them.
    exec(QStringLiteral("create trigger nohidden before insert on ReportHiddenField begin select raise(abort, 'no'); end"));
    bool stillOpen = false;
    // Budget entry 1 writes to the final-accounts database, where the trigger waits. The template
    // row alone would succeed, so its absence at the end shows that everything is undone together.
    EXPECT_FALSE(run(true, true, 1, 1, 0, [&](TFrmNewReport &d) {
        d.EditCaption->setText(QStringLiteral("staff"));
        d.BtnOk->click();
        stillOpen = d.result() != QDialog::Accepted;
        d.reject();
    }, false));
    EXPECT_TRUE(stillOpen);
    // Only the beginning is compared, which leaves the remaining text of the message open.
    EXPECT_TRUE(boxes.lastText().startsWith(QStringLiteral("\rsql执行失败！\r"))) << boxes.lastText().toStdString();
    EXPECT_EQ(templates(), 0);
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportRowCol")), QStringLiteral("0"));
}

}  // namespace
