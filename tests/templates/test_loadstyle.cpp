// Copying a layout from another template or year: the dialog, the copy and its transaction.
#include "TemplateFixture.h"

#include "platform/db/Database.h"
#include "templates/UntLoadStyle.h"
#include "templates/UntReportTemplate.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTreeWidget>

using namespace tpl;

namespace {

using varnolt::db::Connection;

// Builds source and target templates in SQLite year files, runs the import dialog on the target
// and compares dumps of both definitions. SetUp() registers three years that differ in the
// databases they have. inEarlierYear() points the fixture's connection at the 2007 file while a
// source is built and then back, so the dialog starts with the current year connected.
// definition() writes names and row numbers instead of column and row ids, so a copy that received
// new ids still equals its source, while header() captures values the import must leave alone. The
// scripted boxes answer and record the messages, and their answers must be queued before the click
// that needs them.
class LoadStyleTest : public TemplateTest
{
protected:
    // Key of the 2007 row in Years. The ids do not follow the calendar: 2008 has 1, 2007 has 2 and
    // 2009 has 3.
    static constexpr int EarlierYearId = 2;
    QString earlierFile() const { return home.file(QStringLiteral("2007J_Dazodad.mdb")); }

    void SetUp() override
    {
        // The statements below use the server's system connection and the template file in the
        // home folder, so the base set-up has to run first.
        TemplateTest::SetUp();
        // 2008 is the current year (id 1); 2007 has only a final-accounts database, 2009 only a budget one.
        auto &sys = svr->Conn(0);
        // Rows left by the base set-up would add years to the dialog; one test counts exactly
        // three.
        ASSERT_TRUE(sys.exec(QStringLiteral("delete from OperationDatabase")));
        ASSERT_TRUE(sys.exec(QStringLiteral("delete from Years")));
        for (const auto &y : {std::tuple{1, 2008}, std::tuple{EarlierYearId, 2007}, std::tuple{3, 2009}})
            ASSERT_TRUE(sys.exec(QStringLiteral("insert into Years (id, CurYear, path) values (?,?,?)"),
                                 {std::get<0>(y), std::get<1>(y), QStringLiteral("%1\\").arg(std::get<1>(y))}));
        // DataType 1 is the budget database and 2 the final-accounts one. The dialogs here are
        // opened with 2 as last argument, so 2008 and 2007 have a file to read and 2009 has none.
        const QVariantList od[] = {{2008, 1, QStringLiteral("2008Y_Dazodad.mdb")},
                                   {2008, 2, QStringLiteral("2008J_Dazodad.mdb")},
                                   {2007, 2, QStringLiteral("2007J_Dazodad.mdb")},
                                   {2009, 1, QStringLiteral("2009Y_Dazodad.mdb")}};
        for (const QVariantList &r : od)
            ASSERT_TRUE(sys.exec(QStringLiteral("insert into OperationDatabase (CurYear, DataType, DataPath) values (?,?,?)"), r));
        ASSERT_TRUE(QFile::copy(home.file(QStringLiteral("Tem_Dazodad.mdb")), earlierFile()));
        // QFile::copy() carries the permissions of the source over, so a read-only template file
        // would give a 2007 file the builders cannot write to.
        QFile::setPermissions(earlierFile(), QFile::permissions(earlierFile()) | QFileDevice::WriteOwner);
    }

    // Builds templates in the earlier year's file through the fixture's builders.
    template <typename F>
    void inEarlierYear(F build)
    {
        // The builders, db(), exec() and colId() work on the fixture's connection, so reopening it
        // on the other file redirects them all. A failed assertion leaves only this helper, not
        // the calling test, and build() is then skipped.
        ASSERT_TRUE(svr->ConnectDB(earlierFile(), QStringLiteral("admin"), QString(), conn()));
        build();
        // Without this the dialog and the later checks would work on the 2007 file. Ids that
        // build() stored keep their meaning only in that file.
        ASSERT_TRUE(svr->ConnectDB(yearFile(2), QStringLiteral("admin"), QString(), conn()));
    }

    // Searches the file the fixture is connected to at the moment: called inside inEarlierYear()
    // it gives an id of the earlier file, afterwards one of the current file. The same field name
    // has a different id in each template, hence the report in the condition.
    int colId(int report, const QString &fname)
    {
        return value(QStringLiteral("select Id from ReportCol where ReportId=? and FName=?"), {report, fname}).toInt();
    }

    // The whole definition of a template, ids replaced by what they stand for, so two templates in
    // two files compare equal exactly when their definitions are the same.
    static QStringList definition(Connection &c, int id)
    {
        QStringList out;
        // A sub-select used as a result column: with ColId put in for %1 it yields the field name
        // of that column. An id that matches no row gives null, so the line stays in the dump
        // instead of vanishing as it would with a join.
        const QString colName = QStringLiteral("(select FName from ReportCol where Id=%1)");
        const QString rowNum = QStringLiteral("(select RowNum from ReportFiexedRow where RowId=%1)");
        // The leading tag tells the kinds of line apart, and the sorting uses positions, names and
        // sequence numbers, not ids, which differ between copies. QuateReportId is written as
        // stored, so a term quoting another report shows that report's id. Hidden fields are not
        // part of the dump.
        const QStringList queries = {
            QStringLiteral("select 'M', StartRow, TailRow, RowNum, ColNum, TotalShowCol, SheetSize, PaperOrient, BorderTop, "
                           "BorderLeft, BorderBottom, BorderRight from ReportM where Id=?"),
            QStringLiteral("select 'RC', RowOrCol, Seq, HeiOrWid from ReportRowCol where ReportId=? order by 2, 3"),
            QStringLiteral("select 'HT', HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, IsTitle, ShowType, "
                           "AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, LineSize, CellTextStyle "
                           "from ReportHeadTail where ReportId=? order by 3, 4, 2"),
            QStringLiteral("select 'C', FName, FieldType, SizeNum, DateStyle, Caption, IsCheckOnce, IsFiexedCol, EditType, "
                           "IsCanculate, IsQuate, IsTotal, Font, FontStyle, FontSize, Align, ColNum from ReportCol "
                           "where ReportId=? order by ColNum"),
            QStringLiteral("select 'Q', %1, TableName, FName from ReportQuate where ReportId=? order by 2").arg(colName.arg("ColId")),
            QStringLiteral("select 'FR', %1, ShowStr, RowNum from ReportFiexedRow where ReportId=? order by RowNum")
                .arg(colName.arg("ColId")),
            QStringLiteral("select 'F', %1, %2, f.EditType, f.EditCondition, f.ShowStr, f.IsCanculate, f.CanculateType "
                           "from ReportForm f where f.ReportId=? order by 2, 3")
                .arg(colName.arg("f.ColId"), rowNum.arg("f.RowId")),
            QStringLiteral("select 'CC', %1, SeqNum, %2, Method from ColCanculate where ReportId=? order by 2, 3")
                .arg(colName.arg("ColId"), colName.arg("ChoiceCol")),
            QStringLiteral("select 'FC', %1, %2, t.SeqNum, t.QuateReportId, %3, %4, t.SingleMethod, t.Method from "
                           "FormCanculate t join ReportForm f on f.Id=t.FormId where t.CurReportId=? order by 2, 3, 4")
                .arg(colName.arg("f.ColId"), rowNum.arg("f.RowId"), colName.arg("t.QuateColId"), rowNum.arg("t.QuateRowId")),
        };
        for (const QString &q : queries) {
            // Each query has a single placeholder, the report id. A statement that fails throws,
            // so it cannot pass for a template without such rows.
            const varnolt::db::ResultSet r = c.queryOrThrow(q, {id});
            for (const QVariantList &row : r.rows()) {
                QStringList f;
                for (const QVariant &v : row)
                    f << varnolt::db::textOf(v);
                // One row makes one line. FC|jsj|7|1|0|jsj|4||+ reads: the cell in column jsj, row
                // 7, has as term 1 report 0, column jsj, row 4, with an empty SingleMethod and
                // Method +.
                out << f.join(QLatin1Char('|'));
            }
        }
        return out;
    }
    // Complements the M line of definition(), which leaves these values out. Taken before and
    // after an import, equal results mean the target kept its own title, type and table name; a
    // deleted template would give an empty list.
    QStringList header(int id)
    {
        return column(QStringLiteral("select Id || '|' || Caption || '|' || ShowStr || '|' || RepType || '|' || "
                                     "BudgetType || '|' || TableName || '|' || RepNum from ReportM where Id=?"),
                      {id});
    }
    // Finds the entry by its text, so the tests do not depend on the order of the years. A year
    // that is not offered gives -1, and setting that index would clear the selection.
    int yearIndex(TFrmLoadStyle &dlg, int year)
    {
        return dlg.CbYear->findText(QString::number(year));
    }
    // Keeps the order of the box, so comparing with a list checks the order of the offered
    // templates as well as their names.
    QStringList reportItems(TFrmLoadStyle &dlg)
    {
        QStringList out;
        for (int i = 0; i < dlg.CbReport->count(); ++i)
            out << dlg.CbReport->itemText(i);
        return out;
    }
};

// A list of the earlier year with a computed column onto a current-year list that already has
// columns, and a current-year form whose cross-report formula quotes one of them.
struct ListCase {
    // source is an id in the earlier year's file, while target and oldAmount belong to the current
    // one; equal numbers would not mean the same template.
    int source = 0, target = 0, quoting = 0, quotingForm = 0, oldAmount = 0;
};

}  // namespace

// Presses OK twice on one dialog: first with a year but no template, which is refused with a
// message, then with the list chosen, which carries out the copy.
TEST_F(LoadStyleTest, AListFromAnEarlierYearReplacesTheTargetsDefinitionButNotItsHeader)
{
    ListCase c;
    QStringList sourceDef;
    inEarlierYear([&] {
        c.source = makeStaffList(QStringLiteral("staff"));
        // The four margins all differ, so two of them swapped by the copy would show in the M
        // line.
        exec(QStringLiteral("update ReportM set SheetSize=2, PaperOrient=1, BorderTop=15, BorderLeft=12, "
                            "BorderBottom=14, BorderRight=11 where Id=?"),
             {c.source});
        // A computed column: je = xh + xh (ids of the earlier file, to be renamed into the target's).
        addColTerm(c.source, colId(c.source, QStringLiteral("je")), 1, colId(c.source, QStringLiteral("xh")), QStringLiteral("+"));
        addColTerm(c.source, colId(c.source, QStringLiteral("je")), 2, colId(c.source, QStringLiteral("xh")), QStringLiteral("+"));
        // Has to be taken in here, while db() still reads the earlier file.
        sourceDef = definition(db(), c.source);
    });
    // Guards the comparison further down: two nearly empty dumps would be equal without proving
    // anything.
    ASSERT_GT(sourceDef.size(), 20);

    c.target = addTemplate(QStringLiteral("target"), 1, 12, 9, 7, 8, QStringLiteral("目标表"));
    addHead(c.target, {true, 1, 1, 3, 1, QStringLiteral("旧标题"), true});
    // The target shares je with the source but has bz for itself. The import must replace the
    // first by a column with a new id and drop the second.
    addColumn(c.target, {QStringLiteral("je"), 4, 0, QStringLiteral("旧金额"), 3});
    addColumn(c.target, {QStringLiteral("bz"), 2, 20, QStringLiteral("备注"), 4});
    c.oldAmount = colId(c.target, QStringLiteral("je"));
    const Form quoting = makeForm(QStringLiteral("quoting"));
    exec(QStringLiteral("update ReportForm set EditType=4, IsCanculate=1, CanculateType=2 where Id=?"), {quoting.totalForm});
    // The cell's former terms go, so the one added next is its only one and the query for
    // QuateColId at the end finds a single row.
    exec(QStringLiteral("delete from FormCanculate where FormId=?"), {quoting.totalForm});
    addCellTerm(quoting.id, quoting.totalForm, 1, c.target, c.oldAmount, -1, QStringLiteral("+"), QStringLiteral("sum"));
    const QStringList headerBefore = header(c.target);

    TFrmLoadStyle dlg(c.target, 1, 2);
    ASSERT_EQ(dlg.windowTitle(), QStringLiteral("导入报表样式"));
    EXPECT_EQ(dlg.CbReport->count(), 0);
    dlg.CbYear->setCurrentIndex(yearIndex(dlg, 2007));
    EXPECT_EQ(reportItems(dlg), QStringList({QStringLiteral("staff-行政单位住房补贴发放人员明细表")}));
    // Filling the box selects nothing, so the OK that follows meets a year without a template.
    EXPECT_EQ(dlg.CbReport->currentIndex(), -1);
    dlg.BtnOkClick();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("请选择年度以及报表样式,执行导入操作!"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    dlg.CbReport->setCurrentIndex(0);
    boxes.clear();
    dlg.BtnOkClick();
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.lastText().toStdString();
    // The dialog is never executed here; its result code alone tells whether the click accepted
    // it.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    QStringList targetDef = definition(db(), c.target);
    EXPECT_EQ(targetDef, sourceDef);
    EXPECT_EQ(header(c.target), headerBefore);
    // definition() does not cover the hidden fields, so their number is checked separately.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportHiddenField where ReportId=?"), {c.target}), "6");
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportCol where FName='bz' and ReportId=?"), {c.target}), "0");
    // The other template's formula follows the column of the same name to its new id.
    const int newAmount = colId(c.target, QStringLiteral("je"));
    EXPECT_NE(newAmount, c.oldAmount);
    EXPECT_EQ(value(QStringLiteral("select QuateColId from FormCanculate where FormId=?"), {quoting.totalForm}),
              QString::number(newAmount));
    // The earlier year's file was only read.
    Connection earlier;
    // The fixture's connection is on the current year's file, so the earlier one is opened on a
    // connection of its own.
    ASSERT_TRUE(earlier.open(earlierFile()));
    EXPECT_EQ(definition(earlier, c.source), sourceDef);
}

// Source and target lie in the same file here. The dialog asks before dropping formulas that quote
// another report; the test answers No first and then Yes on the same dialog.
TEST_F(LoadStyleTest, AFixedTableOfTheSameYearLosesItsCrossReportFormulas)
{
    const Form source = makeForm(QStringLiteral("source"));
    const int other = makeStaffList(QStringLiteral("other"));
    // 预算数 of 合计 is taken from another report.
    const int planTotal = value(QStringLiteral("select Id from ReportForm where ColId=? and RowId=?"),
                                {source.planCol, source.rowIds[3]}).toInt();
    // Turns the cell in column ysj, row 7 of the dump, into a cross-report formula. The condition
    // and the text get recognisable values because the import has to keep them while it resets the
    // rest.
    exec(QStringLiteral("update ReportForm set EditType=4, IsCanculate=1, CanculateType=2, EditCondition='(IsAtBJ=True)', "
                        "ShowStr='x' where Id=?"),
         {planTotal});
    addCellTerm(source.id, planTotal, 1, other, colId(other, QStringLiteral("je")), -1, QStringLiteral("+"),
                QStringLiteral("sum"));
    const int target = addTemplate(QStringLiteral("target"), 0);
    const int second = addTemplate(QStringLiteral("second"), 0);
    // Dumped after the foreign term was added, so it holds exactly the lines the expected result
    // is derived from below.
    const QStringList sourceDef = definition(db(), source.id);
    const QStringList headerBefore = header(target);

    TFrmLoadStyle dlg(target, 0, 2);
    dlg.CbYear->setCurrentIndex(yearIndex(dlg, 2008));
    // The target itself and the list are not offered.
    EXPECT_EQ(reportItems(dlg), QStringList({QStringLiteral("source-住房改革支出决算表"),
                                             QStringLiteral("second-住房改革支出表")}));
    dlg.CbReport->setCurrentIndex(0);

    boxes.answerNo();
    dlg.BtnOkClick();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("选择的表样存在跨表公式，导入后将清除跨表公式，是否继续导入？"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // The question comes before any writing: after No the target still has no columns.
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportCol where ReportId=?"), {target}), "0");

    boxes.answerYes();
    dlg.BtnOkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(header(target), headerBefore);

    // Everything as in the source but the cross-report cell, which becomes editable and keeps its
    // condition and text; the in-report total points at the target's own columns and rows.
    QStringList expected;
    // The prefix matches the terms of cell ysj, row 7, whatever their sequence number; these are
    // the ones quoting the other list.
    for (const QString &line : sourceDef)
        if (!line.startsWith(QStringLiteral("FC|ysj|7|")))
            expected << line;
    const qsizetype cross = expected.indexOf(QStringLiteral("F|ysj|7|4|(IsAtBJ=True)|x|True|2"));
    // indexOf() gives -1 if the line is not there, and replace() must not be called with that.
    ASSERT_GE(cross, 0) << expected.join("\n").toStdString();
    // EditType goes from 4 to 1, IsCanculate from True to False and CanculateType from 2 to -1,
    // while (IsAtBJ=True) and x stay.
    expected.replace(cross, QStringLiteral("F|ysj|7|1|(IsAtBJ=True)|x|False|-1"));
    EXPECT_EQ(definition(db(), target), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("FC|jsj|7|1|0|jsj|4||+"))) << expected.join("\n").toStdString();
    // The dump shows names, so a term still attached to a cell of the source would look the same
    // there. This count finds terms of the target whose cell belongs to another report.
    EXPECT_EQ(value(QStringLiteral("select count(*) from FormCanculate t join ReportForm f on f.Id=t.FormId "
                                   "where t.CurReportId=? and f.ReportId<>?"),
                    {target, target}),
              "0");
    EXPECT_EQ(definition(db(), source.id), sourceDef);
    Q_UNUSED(second);
}

// Lets the import fail at its end, checks that both templates are unchanged, then removes the
// obstacle and repeats the import with the same dialog.
TEST_F(LoadStyleTest, AFailureInTheLastStatementLeavesTheTargetAsItWas)
{
    int source = 0;
    inEarlierYear([&] { source = makeStaffList(QStringLiteral("staff")); });
    const int target = makeStaffList(QStringLiteral("target"));
    const Form quoting = makeForm(QStringLiteral("quoting"));
    // Sequence number 9 lets the query at the end pick this term out from others of the same cell.
    addCellTerm(quoting.id, quoting.totalForm, 9, target, colId(target, QStringLiteral("je")), -1, QStringLiteral("+"),
                QStringLiteral("sum"));
    const QStringList before = definition(db(), target);
    const int oldAmount = colId(target, QStringLiteral("je"));
    const QStringList quotingBefore = definition(db(), quoting.id);
    // Re-pointing the other template's term is the copy's last statement.
    exec(QStringLiteral("create temp trigger fail_last before update on FormCanculate "
                        "begin select raise(abort, 'disk full'); end"));

    TFrmLoadStyle dlg(target, 1, 2);
    dlg.CbYear->setCurrentIndex(yearIndex(dlg, 2007));
    dlg.CbReport->setCurrentIndex(0);
    // A temporary trigger exists only for the connection that created it, so it stops the copy
    // because the copy writes through that same connection.
    dlg.BtnOkClick();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("\r导入失败！"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(definition(db(), target), before);
    EXPECT_EQ(definition(db(), quoting.id), quotingBefore);
    // A transaction left open would keep the partial copy pending and get in the way of the second
    // attempt.
    EXPECT_FALSE(db().inTransaction());

    exec(QStringLiteral("drop trigger fail_last"));
    boxes.clear();
    dlg.BtnOkClick();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(definition(db(), target), before);  // the same list, under new ids
    // The dump is the same before and after, so the changed id is what shows that the copy really
    // ran.
    EXPECT_NE(colId(target, QStringLiteral("je")), oldAmount);
    EXPECT_EQ(value(QStringLiteral("select QuateColId from FormCanculate where FormId=? and SeqNum=9"), {quoting.totalForm}),
              QString::number(colId(target, QStringLiteral("je"))));
}

TEST_F(LoadStyleTest, OnlyTheProgramsYearFilesAreOffered)
{
    // stored is a DataPath value as found in the database, with backslashes between folders;
    // accepted tells whether LoadStyleYearFile() returns a path for it or an empty string. A bare
    // name and one year folder are taken. Climbing out, even by way of a year folder, absolute
    // paths and a name that is not a year file are refused.
    const struct {
        const char *stored;
        bool accepted;
    } cases[] = {
        {"2007J_Dazodad.mdb", true},           {"2008\\2008Y_Dazodad.mdb", true},
        {"..\\2007J_Dazodad.mdb", false},       {"2008\\..\\..\\2007J_Dazodad.mdb", false},
        {"C:\\data\\2007J_Dazodad.mdb", false}, {"/tmp/2007J_Dazodad.mdb", false},
        {"System_Dazodad.mdb", false},          {"", false},
    };
    for (const auto &c : cases) {
        const QString file = LoadStyleYearFile(QString::fromUtf8(c.stored));
        EXPECT_EQ(!file.isEmpty(), c.accepted) << c.stored;
        // The slash at the end matters: without it a neighbouring folder whose name merely begins
        // like the program folder would also match.
        if (c.accepted)
            EXPECT_TRUE(file.startsWith(QDir::cleanPath(GetAppPath()) + QLatin1Char('/'))) << c.stored;
    }

    // A year without a final-accounts database, and one whose stored path leaves the program folder.
    makeStaffList(QStringLiteral("staff"));
    exec(QStringLiteral("insert into ReportM (YearId, Caption, RepType) values (1, 'other', 1)"));
    // The 2007 file itself is still in place, so an empty report box for that year comes from the
    // stored path.
    ASSERT_TRUE(svr->Conn(0).exec(QStringLiteral("update OperationDatabase set DataPath='..\\2008J_Dazodad.mdb' "
                                                 "where CurYear=2007")));
    const int target = addTemplate(QStringLiteral("target"), 1);
    TFrmLoadStyle dlg(target, 1, 2);
    // A year is listed even if no usable database belongs to it; only its report box stays empty.
    EXPECT_EQ(dlg.CbYear->count(), 3);
    for (int year : {2009, 2007}) {
        dlg.CbYear->setCurrentIndex(yearIndex(dlg, year));
        EXPECT_EQ(dlg.CbReport->count(), 0) << year;
    }
    dlg.CbYear->setCurrentIndex(yearIndex(dlg, 2008));
    // The two are staff and other. The target is a list of the same year too, but is not offered
    // to itself.
    EXPECT_EQ(dlg.CbReport->count(), 2);
}

TEST_F(LoadStyleTest, TheDesignersImportButtonAsksBeforeOverwritingAndRedraws)
{
    int source = 0;
    inEarlierYear([&] { source = makeStaffList(QStringLiteral("staff")); });
    const int target = makeStaffList(QStringLiteral("target"));
    // With je missing from the target, finding it there once at the end proves that the import
    // took place.
    exec(QStringLiteral("delete from ReportCol where ReportId=? and FName='je'"), {target});
    TfrmReportTemplate form;
    form.FormShow();
    ASSERT_TRUE(form.SelectTemplate(target));
    ASSERT_TRUE(form.TbtnImp->isEnabled());

    boxes.answerNo();
    form.TbtnImpClick();
    // After No there is just this one box, and the import goes no further.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("确认"));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("需要导入的报表样式已经有部分设置,导入后将会覆盖当前设置,是否导入?"));

    boxes.answerYes();
    // The click blocks until the dialog closes, so the script that operates it is queued
    // beforehand. Any dialog of another class is rejected.
    boxes.answerModal([&](QDialog *d) {
        auto *dlg = qobject_cast<TFrmLoadStyle *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->CbYear->setCurrentIndex(dlg->CbYear->findText(QStringLiteral("2007")));
        dlg->CbReport->setCurrentIndex(0);
        dlg->BtnOk->click();
        return dlg->result();
    });
    form.TbtnImpClick();
    // Shows that the question and the dialog both appeared; the count below could not tell a
    // skipped question.
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportCol where ReportId=? and FName='je'"), {target}), "1");
    EXPECT_EQ(form.TVReport->currentItem(), form.TVReport->topLevelItem(0));

    // Applied templates and the edit state offer no import.
    exec(QStringLiteral("update ReportM set IsApply=1 where Id=?"), {target});
    // IsApply was changed directly in the database, so the form is shown again before the template
    // is selected.
    form.FormShow();
    ASSERT_TRUE(form.SelectTemplate(target));
    EXPECT_FALSE(form.TbtnImp->isEnabled());
    Q_UNUSED(source);
}

// A picture of the dialog with a year and a template chosen, for a person to look at; taken
// offscreen when VARNOLT_SHOT_DIR names a folder.
TEST_F(LoadStyleTest, Screenshot)
{
    const QString dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set";
    // One list and one fixed table; a target of type 1 is offered lists, so entry 0 is staff.
    inEarlierYear([&] {
        makeStaffList(QStringLiteral("staff"));
        makeForm(QStringLiteral("form"));
    });
    const int target = addTemplate(QStringLiteral("target"), 1);
    TFrmLoadStyle dlg(target, 1, 2);
    dlg.CbYear->setCurrentIndex(yearIndex(dlg, 2007));
    dlg.CbReport->setCurrentIndex(0);
    dlg.show();
    // Saving a picture does not create missing folders.
    QDir().mkpath(dir);
    EXPECT_TRUE(dlg.grab().save(dir + QStringLiteral("/loadstyle.png")));
}
