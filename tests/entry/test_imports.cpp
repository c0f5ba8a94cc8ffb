// The import settings of a list and the import of a unit's rows of the year before: the dialog's
// refusals and what it stores, the rows stored, the rows handed back as an insert session, the
// check report, and the source year's file left as it was.
#include "EntryFixture.h"

#include "core/UntSession.h"
#include "entry/UntBuildReport.h"
#include "entry/UntAudit.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "entry/UntImportData.h"
#include "entry/UntPastYearImport.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStringDecoder>
#include <QTreeWidget>
#include <QUrl>

namespace {

using varnolt::test::EntryFixture;
using varnolt::test::TemplateCol;

// Reads in binary, so the \r\n line ends survive, and decodes the GBK bytes. A file that cannot be
// opened yields the text "<missing>", which keeps an absent report apart from an empty one when a
// test expects no text at all.
QString readGbk(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    QStringDecoder gbk("GBK");
    return gbk.decode(f.readAll());
}

// Hashes the raw bytes rather than querying tables, so even a rewrite of the file that leaves the
// rows alike would show as a difference.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// 2025 (budget) holds the list 人员2025 of the unit 001001; 2026 the list 人员2026 to fill.
class PastYear : public EntryFixture
{
protected:
    // Conn(1) stands for whichever year is open, so the order matters: the source list is built
    // and filled while it is 2025, its file name is noted, and only then is 2026 opened and given
    // the target list. Both units are added first because the rows of both years refer to their
    // ids.
    void SetUp() override
    {
        EntryFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the set-up would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // Takes the place of opening a document in the desktop: the path is recorded in opened,
        // and true reports the opening as done. The lambda holds this, so it must not outlive the
        // fixture.
        varnolt::os::setShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"), false);
        otherUnit = addUnit(QStringLiteral("001002"), QStringLiteral("第二单位"), QStringLiteral("01"), false);
        ASSERT_TRUE(CreateYear(2025));
        source = makePeople(QStringLiteral("PeopleB"), 22);
        // Each row has its own part to play in the import: 张三 is good, 李四 has a number of 5
        // characters, 王五 will meet the same number in the 2026 list, and 赵六 has an x number. 李四
        // and 赵六 also have a null amount.
        for (const auto &row : QList<QVariantList>{
                 {1, QStringLiteral("张三"), QStringLiteral("110105198001010011"), QStringLiteral("正部"), QStringLiteral("2020-03-15"), 100.5},
                 {2, QStringLiteral("李四"), QStringLiteral("12345"), QStringLiteral("副部"), QStringLiteral("2019-01-01"), QVariant()},
                 {3, QStringLiteral("王五"), QStringLiteral("110105198001010038"), QStringLiteral("正处"), QStringLiteral("2018-05-05"), 3.0},
                 {4, QStringLiteral("赵六"), QStringLiteral("x0001"), QStringLiteral("正处"), QStringLiteral("2017-07-07"), QVariant()}}) {
            QVariantList p{unitId};
            // Appending one QVariantList to another adds its elements, not a nested list, so p
            // ends with seven values for the seven placeholders: the unit id and the six fields of
            // the row.
            p << row;
            exec(1, QStringLiteral("INSERT INTO PeopleB (UnitId, UnitCode, OutFlag, RecieveFlag, Seq, Name, IdCard, Duty, Start, Amt) "
                                   "VALUES (?, '001001', 0, 0, ?, ?, ?, ?, ?, ?)"),
                 p);
        }
        // A row of another unit is never taken.
        exec(1, QStringLiteral("INSERT INTO PeopleB (UnitId, UnitCode, Seq, Name, IdCard) VALUES (?, '001002', 1, '外人', "
                               "'110105198001010054')"),
             {otherUnit});
        // Must be read before OpenYear, after which Conn(1) is the 2026 database and the name
        // would be the wrong one.
        sourceFile = AppSvr->Conn(1).fileName();
        ASSERT_TRUE(OpenYear(2026));
        // Style 0 leaves the date column without a style, while the source has 22; the import
        // therefore has to turn a full date such as 2020-03-15 into 2020-03.
        target = makePeople(QStringLiteral("PeopleC"), 0);
        // The number 王五 carries is already the other unit's.
        exec(1, QStringLiteral("INSERT INTO PeopleC (UnitId, UnitCode, OutFlag, RecieveFlag, Seq, Name, IdCard, Duty, Start, Amt) "
                               "VALUES (?, '001002', 0, 0, 1, '王五', '110105198001010038', '正处', '2018-05', 1)"),
             {otherUnit});
        // Drops what the set-up itself may have raised, so that lastText() in a test speaks of
        // that test's own steps.
        dialogs.clear();
    }
    // The empty handler goes in first, since the old one writes to the opened list of this object,
    // which is about to be destroyed.
    void TearDown() override
    {
        varnolt::os::setShellOpenHandler({});
        EntryFixture::TearDown();
    }

    // Seq, Name, IdCard (identity card), Duty (standard duties), Start (date of the style), Amt.
    int makePeople(const QString &table, int dateStyle)
    {
        const int r = addReport(table, 1, 0, 4, 5, 7, 7);
        exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = ? WHERE Id = ?"), {QStringLiteral("人员") + table, r});
        addCol(r, {QStringLiteral("Seq"), 5, 1, false, 0, false, false, QStringLiteral("序号")});
        addCol(r, {QStringLiteral("Name"), 2, 2, false, 1, false, false, QStringLiteral("姓名")});
        const int id = addCol(r, {QStringLiteral("IdCard"), 2, 3, false, 1, false, false, QStringLiteral("身份证号")});
        // Only IdCard carries this flag. The import test expects a number already held by another
        // unit to be reported as repeated, while equal duties or names are not complained of.
        exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {id});
        const int duty = addCol(r, {QStringLiteral("Duty"), 2, 4, false, 1, false, false, QStringLiteral("标准职务")});
        // The link to the standard duties takes two records: the flag on the column, and the
        // ReportQuate row naming the table and field the values come from.
        exec(1, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {duty});
        exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, 'StandardDuty', 'SD_Name')"),
             {duty, r});
        const int start = addCol(r, {QStringLiteral("Start"), 7, 5, false, 1, false, false, QStringLiteral("参加工作时间")});
        exec(1, QStringLiteral("UPDATE ReportCol SET DateStyle = ? WHERE Id = ?"), {dateStyle, start});
        addCol(r, {QStringLiteral("Amt"), 4, 6, false, 1, false, false, QStringLiteral("金额")});
        // Comes after the last column is defined and before returning, because the callers insert
        // into the table straight away.
        applyTable(r);
        return r;
    }
    // Stores pairs as the settings dialog would, but with the source name in lower case: "IdCard"
    // is paired with "idcard". The imports that rely on these pairs thus also prove that the case
    // of a stored name does not matter.
    void savePairs(const QStringList &names)
    {
        for (const QString &n : names)
            exec(0, QStringLiteral("INSERT INTO ImportSet VALUES (2026, 1, 'PeopleC', ?, 2025, 1, 'PeopleB', ?)"), {n, n.toLower()});
    }
    // The unit is set before the form is shown, and the caller owns the form. Its five strings are
    // in the order of TEntryUnit, beginning with id, code and name.
    std::unique_ptr<TfrmBuildReport> open()
    {
        auto form = std::make_unique<TfrmBuildReport>();
        form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"),
                            QStringLiteral("False")});
        form->show();
        return form;
    }
    // Returns the text as displayed, so a date or number is compared after formatting. The
    // arguments are column first, then row, as in the control.
    QString cellText(TfrmBuildReport &f, int col, int row) { return f.CllReport->GetCellDisplayText(col, row, f.FCur.Sheet); }

    int unitId = 0, otherUnit = 0, source = 0, target = 0;
    QString sourceFile;
    // Local paths in the order in which they were handed to the shell handler; its size tells how
    // many documents a run opened.
    QStringList opened;
};

// Walks through the refusals one at a time: no pair at all, no pair for the identity card, no pair
// for the date. Each step mends just the fault named last, so a change in the order of the checks
// shows up as a wrong message. The duty column stays unpaired to the end, which is no ground for
// refusal.
TEST_F(PastYear, TheSettingsDialogRefusesInOrderAndSavesThePairsItShowsAgain)
{
    // The pair items, clicked as the user does: a column of this report, then its partner.
    auto pair = [](TFrmImportData *d, const QString &target, const QString &source) {
        const auto mine = d->lbThisRpt->findItems(target, Qt::MatchExactly);
        // An ASSERT leaves only this lambda, which must return void for that reason; the test
        // itself goes on after it.
        ASSERT_EQ(mine.size(), 1) << target.toStdString();
        d->lbThisRpt->setCurrentItem(mine[0]);
        // Setting the current item does not count as a click, so the handler is called by hand. It
        // refills the list of source columns to suit the chosen one, which is why the partner is
        // looked up only afterwards.
        d->lbThisRptClick();
        const auto theirs = d->lbOtherRpt->findItems(source, Qt::MatchExactly);
        ASSERT_EQ(theirs.size(), 1) << source.toStdString();
        d->lbOtherRpt->setCurrentItem(theirs[0]);
        d->SBtnRightClick();
    };
    // The answer is registered before ShowImportSetting runs, because that call does not return
    // until the modal dialog is closed. The value returned here becomes the dialog's result.
    dialogs.answerModal([&](QDialog *dialog) {
        auto *d = static_cast<TFrmImportData *>(dialog);
        EXPECT_EQ(d->cbYear->count(), 2);
        EXPECT_EQ(d->cbYear->currentText(), QStringLiteral("2025年"));
        EXPECT_EQ(d->cbRptName->currentText(), QStringLiteral("PeopleB 人员PeopleB"));
        // The sequence column takes no part.
        EXPECT_EQ(d->lbThisRpt->count(), 5);
        d->bBtnOk->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("无匹配的导入字段！"));
        pair(d, QStringLiteral("姓名"), QStringLiteral("姓名"));
        d->bBtnOk->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("请匹配本报表的身份证列"));
        // Clicking the date column offers only the source's date column.
        d->lbThisRpt->setCurrentItem(d->lbThisRpt->findItems(QStringLiteral("参加工作时间"), Qt::MatchExactly).value(0));
        d->lbThisRptClick();
        EXPECT_EQ(d->lbOtherRpt->count(), 1);
        pair(d, QStringLiteral("身份证号"), QStringLiteral("身份证号"));
        d->bBtnOk->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("请匹配本报表的日期类型列"));
        pair(d, QStringLiteral("参加工作时间"), QStringLiteral("参加工作时间"));
        pair(d, QStringLiteral("金额"), QStringLiteral("金额"));
        EXPECT_EQ(d->lbConnField->count(), 4);
        EXPECT_EQ(d->lbConnField->item(0)->text(), QStringLiteral("姓名<=>姓名"));
        d->bBtnOk->click();
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入设置成功！"));
        // The accepted save has already set the result, so it is passed on unchanged; a fixed
        // Accepted would hide a dialog that had not closed itself with success.
        return d->result();
    });
    EXPECT_TRUE(ShowImportSetting(1, 0, QString::number(target), QStringLiteral("PeopleC")));
    varnolt::db::ResultSet rows;
    // The rowid order is the order of insertion, so the comparison also checks that the pairs are
    // stored in the order in which they were made.
    ASSERT_TRUE(AppSvr->Conn(0).query(QStringLiteral("SELECT AimYear, AimDataType, AimRepTab, AimColName, SourceYear, SourceDataType, "
                                                     "SourceRepTab, SourceColName FROM ImportSet ORDER BY rowid"),
                                      rows));
    ASSERT_EQ(rows.rowCount(), 4);
    QStringList stored;
    for (int i = 0; i < rows.rowCount(); ++i) {
        QStringList line;
        for (int k = 0; k < 8; ++k)
            line << rows.value(i, k).toString();
        stored << line.join(QLatin1Char('|'));
    }
    EXPECT_EQ(stored, (QStringList{QStringLiteral("2026|1|PeopleC|Name|2025|1|PeopleB|Name"),
                                   QStringLiteral("2026|1|PeopleC|IdCard|2025|1|PeopleB|IdCard"),
                                   QStringLiteral("2026|1|PeopleC|Start|2025|1|PeopleB|Start"),
                                   QStringLiteral("2026|1|PeopleC|Amt|2025|1|PeopleB|Amt")}));

    // Opened again, whatever the case of the stored names, the dialog shows the same pairs.
    exec(0, QStringLiteral("UPDATE ImportSet SET AimColName = UPPER(AimColName), SourceColName = LOWER(SourceColName)"));
    dialogs.answerModal([&](QDialog *dialog) {
        auto *d = static_cast<TFrmImportData *>(dialog);
        // Of the five columns offered, four return as pairs. Had the changed case kept a name from
        // matching, fewer pairs and more free columns would appear.
        EXPECT_EQ(d->lbConnField->count(), 4);
        EXPECT_EQ(d->lbThisRpt->count(), 1);   // 标准职务 is left
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(ShowImportSetting(1, 0, QString::number(target), QStringLiteral("PeopleC")));
}

TEST_F(PastYear, SourcesThatAreNotOffered)
{
    // The target's own year and kind, and a source of another money unit, offer no report.
    exec(0, QStringLiteral("UPDATE OperationDatabase SET DataPath = '..\\\\elsewhere\\\\2025Y_Dazodad.mdb' WHERE CurYear = 2025 "
                           "AND DataType = 1"));
    dialogs.answerModal([&](QDialog *dialog) {
        auto *d = static_cast<TFrmImportData *>(dialog);
        EXPECT_EQ(d->cbRptName->count(), 0);   // 2025: a path outside the program folder
        // In Qt a change of index from code does not emit the activated signal, so the change
        // handler is called explicitly to refill the report list for 2026.
        d->cbYear->setCurrentIndex(1);
        d->cbYearChange();
        EXPECT_EQ(d->cbRptName->count(), 0);   // 2026 budget: the target itself
        return int(QDialog::Rejected);
    });
    ShowImportSetting(1, 0, QString::number(target), QStringLiteral("PeopleC"));
    EXPECT_EQ(YearDatabaseFile(QStringLiteral("2025Y_Dazodad.mdb")), GetAppPath() + QStringLiteral("2025Y_Dazodad.mdb"));
    // The rule covers more than parent folders: an absolute path is refused, so is a path that
    // starts in a plain subfolder and climbs out again, and so is a bare file name that does not
    // name a year database.
    for (const char *bad : {"..\\2025Y_Dazodad.mdb", "/tmp/2025Y_Dazodad.mdb", "Cell\\..\\..\\2025J_Dazodad.mdb", "System_Dazodad.mdb", ""})
        EXPECT_TRUE(YearDatabaseFile(QLatin1String(bad)).isEmpty()) << bad;
}

// Follows one import from start to finish. Four source rows split two and two: the good ones go
// straight to the table, the others stay only in the sheet as unsaved new rows. The report text
// tells the user what to mend, and the ordinary delete and save then finish the session.
TEST_F(PastYear, GoodRowsAreStoredTheOthersComeBackAsNewRowsWithTheCheckReport)
{
    savePairs({QStringLiteral("Name"), QStringLiteral("IdCard"), QStringLiteral("Duty"), QStringLiteral("Start"), QStringLiteral("Amt")});
    const QByteArray before = fileHash(sourceFile);
    auto form = open();
    form->tvReport->setCurrentItem(form->tvReport->topLevelItem(0)->child(0));
    ASSERT_EQ(form->FCur.ReportId, target);
    ASSERT_TRUE(form->tbInImport->isVisible() && form->tbInImport->isEnabled());
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入结束！"));

    // 张三 and 赵六 ("x" numbers are unknown persons) are stored, numbered, their empty amount 0,
    // the date in this column's style (year-month, the column has none of its own).
    varnolt::db::ResultSet rows;
    ASSERT_TRUE(year().query(QStringLiteral("SELECT Seq, Name, IdCard, Duty, Start, Amt, OutFlag, RecieveFlag FROM PeopleC "
                                            "WHERE UnitId = ? ORDER BY Id"),
                             rows, {unitId}));
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, 1).toString(), QStringLiteral("张三"));
    EXPECT_EQ(rows.value(0, 4).toString(), QStringLiteral("2020-03"));
    EXPECT_DOUBLE_EQ(rows.value(0, 5).toDouble(), 100.5);
    EXPECT_EQ(rows.value(1, 1).toString(), QStringLiteral("赵六"));
    EXPECT_EQ(rows.value(1, 0).toInt(), 2);
    EXPECT_TRUE(rows.value(1, 5).isValid() && !rows.value(1, 5).isNull());
    EXPECT_DOUBLE_EQ(rows.value(1, 5).toDouble(), 0);
    EXPECT_EQ(rows.value(0, 6).toInt() + rows.value(0, 7).toInt(), 0);

    // The bad number and the number taken elsewhere are the insert session's two rows.
    EXPECT_EQ(form->FEditMode, 2);
    const int first = form->FCur.EditFirstRow;
    EXPECT_EQ(first, form->FCur.StartRow + 2);
    EXPECT_EQ(form->FCur.EditLastRow, first + 1);
    EXPECT_EQ(cellText(*form, 2, first), QStringLiteral("李四"));
    EXPECT_EQ(cellText(*form, 3, first), QStringLiteral("12345"));
    EXPECT_EQ(cellText(*form, 2, first + 1), QStringLiteral("王五"));
    EXPECT_EQ(cellText(*form, 5, first + 1), QStringLiteral("2018-05"));
    EXPECT_EQ(form->CllReport->GetCurrentRow(form->FCur.Sheet), first);
    // Column 1 is the sequence number, so the cursor waits on the name, the first column after it.
    EXPECT_EQ(form->CllReport->GetCurrentColumn(form->FCur.Sheet), 2);
    EXPECT_TRUE(form->tbSave->isEnabled());
    EXPECT_TRUE(form->tbDelete->isEnabled());
    // While unsaved rows are in the sheet the user may save or delete, but neither append further
    // rows nor export.
    EXPECT_FALSE(form->tbAppend->isEnabled());
    EXPECT_FALSE(form->tbExpExcel->isEnabled());

    ASSERT_EQ(opened.size(), 1);
    // The repeated number is listed with both holders, this unit and the one that already has it
    // in 2026. Row 3 in the last line is 李四's place in the sheet, after the two stored rows, and
    // not his sequence number 2 in the source.
    EXPECT_EQ(readGbk(opened[0]),
              QStringLiteral("  ★以下身份证号码重复，请在报表中修改数据后保存，否则不保存错误数据:\r\n"
                             "001001 第一单位,王五,110105198001010038\r\n"
                             "001002 第二单位,王五,110105198001010038\r\n"
                             "\r\n★以下数据是错误的数据，请在报表中修改数据后保存，否则不保存错误数据:\r\n\r\n"
                             "序号第3行 [身份证号]不合法(可能有非法字符、生日错误或长度不合法等错误)\r\n"));
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("Error/第一单位[001001]导入错误数据.txt")));
    // The year before is read, never written, and nothing of the run is left attached.
    EXPECT_EQ(fileHash(sourceFile), before);
    EXPECT_FALSE(year().tableExists(QStringLiteral("PeopleB")));
    EXPECT_FALSE(year().tableExists(QStringLiteral("PeopleC_tmp")));

    // The user mends the number, takes the other row away, and saves.
    EXPECT_EQ(form->CllReport->CommitUserEdit(3, first, form->FCur.Sheet, QStringLiteral("110105198001010070")),
              CellWorkbook::EditResult::Taken);
    // Deleting works on the selected cells, so the whole row of 王五 is selected, columns 1 to 6.
    // The answer to the question is prepared before the action is triggered.
    form->CllReport->SelectRange(1, first + 1, 6, first + 1, form->FCur.Sheet);
    dialogs.answerYes();
    form->tbDelete->trigger();
    form->tbSave->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("保存成功！"));
    // The two rows of the import and the mended one make 3; the row taken out of the sheet never
    // reached the table.
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM PeopleC WHERE UnitId = ?"), {unitId}).toInt(), 3);
    EXPECT_EQ(value(1, QStringLiteral("SELECT Name FROM PeopleC WHERE IdCard = '110105198001010070'")).toString(),
              QStringLiteral("李四"));
}

// Checks both answers on the same form. After No the old row remains and no session begins; after
// Yes the old row is gone and the two good source rows stand in its place. Duty and Amt are left
// unpaired here, which does not stop the import.
TEST_F(PastYear, ImportingAgainAsksBeforeTheUnitsRowsGoAndNoKeepsThem)
{
    savePairs({QStringLiteral("Name"), QStringLiteral("IdCard"), QStringLiteral("Start")});
    exec(1, QStringLiteral("INSERT INTO PeopleC (UnitId, UnitCode, Seq, Name, IdCard, Start) VALUES (?, '001001', 1, '旧人', "
                           "'110105198001010089', '2001-01')"),
         {unitId});
    auto form = open();
    dialogs.answerNo();
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("该单位本报表中已有数据,是否删除数据后继续导入?"));
    EXPECT_EQ(value(1, QStringLiteral("SELECT group_concat(Name) FROM PeopleC WHERE UnitId = ?"), {unitId}).toString(),
              QStringLiteral("旧人"));
    EXPECT_EQ(form->FEditMode, 0);
    dialogs.answerYes();
    form->tbInImport->trigger();
    // The subquery sorts by Id before group_concat joins the names, so the text reflects the order
    // of storage.
    EXPECT_EQ(value(1, QStringLiteral("SELECT group_concat(Name) FROM (SELECT Name FROM PeopleC WHERE UnitId = ? ORDER BY Id)"),
                    {unitId})
                  .toString(),
              QStringLiteral("张三,赵六"));
}

// Each step removes the obstacle just reported and so uncovers the next one: no settings, an empty
// path, a file that is not there, and finally a source without rows for the unit.
TEST_F(PastYear, ThePreparationRefusesInOrder)
{
    auto form = open();
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("未定制导入设置，不能导入数据！"));
    savePairs({QStringLiteral("Name")});
    exec(0, QStringLiteral("UPDATE OperationDatabase SET DataPath = '' WHERE CurYear = 2025 AND DataType = 1"));
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("源数据库不存在！"));
    exec(0, QStringLiteral("UPDATE OperationDatabase SET DataPath = '2024Y_Dazodad.mdb' WHERE CurYear = 2025 AND DataType = 1"));
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("源数据库不存在或连接失败!"));
    exec(0, QStringLiteral("UPDATE OperationDatabase SET DataPath = '2025Y_Dazodad.mdb' WHERE CurYear = 2025 AND DataType = 1"));
    // The unit keeps its id and only its code changes, in the table as well as in the form. The
    // source still holds rows under that id, so the refusal shows that rows are sought by unit
    // code.
    exec(0, QStringLiteral("UPDATE Unit SET UnitCode = '009009' WHERE Id = ?"), {unitId});
    form->SetEntryUnit({QString::number(unitId), QStringLiteral("009009"), QStringLiteral("第一单位"), QStringLiteral("01"),
                        QStringLiteral("False")});
    form->tbInImport->trigger();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("源数据库中无导入的数据！"));
    EXPECT_EQ(form->FEditMode, 0);
}

TEST_F(PastYear, ADateColumnWithoutAStyleIsYearMonthForTheAuditToo)
{
    // Zero, an empty text, a null and a padded "0" all count as no style and give 24, the
    // year-month style; a set style such as 12 or "22" passes through, whether number or text.
    for (const auto &c : {std::pair<QVariant, int>{0, 24}, {QString(), 24}, {QVariant(), 24}, {QStringLiteral(" 0 "), 24},
                          {12, 12}, {QStringLiteral("22"), 22}})
        EXPECT_EQ(EffectiveDateStyle(c.first), c.second) << c.first.toString().toStdString();
    // PeopleC's date column was left without a style: what data entry takes, the audit passes.
    exec(1, QStringLiteral("INSERT INTO PeopleC (UnitId, UnitCode, Seq, Name, IdCard, Duty, Start, Amt) "
                           "VALUES (?, '001001', 1, '张三', '110105198001010011', '正部', '2020-03', 1)"),
         {unitId});
    // Units live in database 0, the report's definition and data in database 1, so the queries are
    // bound to different connections. The audit reads the unit from the open units query, which
    // must therefore stand on a row.
    TAdoQuery units(0), col(1), tmp(1), data(1);
    ASSERT_TRUE(units.Open(QStringLiteral("SELECT * FROM Unit WHERE UnitCode = '001001'")));
    TCheckReportFile file;
    ASSERT_TRUE(file.Start(QStringLiteral("audit.txt")));
    TRpt rpt;
    rpt.TableName = QStringLiteral("PeopleC");
    rpt.UnitType = QStringLiteral("0");
    rpt.ID = target;
    rpt.RepType = 1;
    EXPECT_TRUE(AuditReport(rpt, units, col, tmp, data, 1, file, false));
    // Closed before reading, so that anything still buffered would be in the file. An empty text
    // then means no complaint, whereas a file never written would read as "<missing>".
    file.Close();
    EXPECT_EQ(readGbk(file.Path()), QString());
}

}  // namespace
