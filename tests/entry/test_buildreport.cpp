// The data-entry window: its report tree, the sheets it loads and its tool states.
#include "EntryFixture.h"

#include "entry/UntBuildReport.h"
#include "platform/cell/TCell5.h"

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

using varnolt::test::EntryFixture;

// Drives TfrmBuildReport without a user. The fixture adds one unit to the year it inherits, and
// open shows the window for that unit. The tests then select tree items or call a slot directly
// and read the form's own fields and sheets. Templates and rows are written before the window
// opens, since the tree is already filled when open returns.
class BuildReport : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from there; without this check addUnit
        // would run on a server that has no year.
        if (HasFatalFailure())
            return;
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"));
    }
    std::unique_ptr<TfrmBuildReport> open(const QString &typeCode = QStringLiteral("01"), const QString &atBJ = QStringLiteral("True"))
    {
        auto form = std::make_unique<TfrmBuildReport>();
        // Id, code, name, unit type and location, all as text. The unit is set before show, so
        // that the window opens on it.
        form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), typeCode, atBJ});
        form->show();
        return form;
    }
    QStringList reportTexts(const TfrmBuildReport &f)
    {
        QStringList t;
        QTreeWidgetItem *root = f.tvReport->topLevelItem(0);
        // Checks root on each pass, so a tree without a top-level item gives an empty list.
        for (int i = 0; root && i < root->childCount(); ++i)
            t << root->child(i)->text(0);
        return t;
    }
    int unitId = 0;
};

TEST_F(BuildReport, OpensOnTheFirstFixedFormAndLoadsEachSheetOnce)
{
    const int list = makeList();
    const int fixed = makeFixed();
    // RowNum 0 and the sheet position are different things: the row is expected on sheet row 4,
    // the start row of ListA.
    exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Name, Duty, Amt) "
                           "VALUES (?, '001001', 0, 0, 0, '甲', '正部', 12)"),
         {unitId});
    auto form = open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("数据录入"));
    EXPECT_EQ(form->edtUnit->text(), QStringLiteral("001001 第一单位"));
    EXPECT_EQ(form->tvReport->topLevelItem(0)->text(0), QStringLiteral("本年度预算表"));
    // In the order of their report numbers.
    ASSERT_EQ(reportTexts(*form), (QStringList{QStringLiteral("FixA表"), QStringLiteral("ListA表")}));
    EXPECT_EQ(form->CllReport->GetSheetCount(), 2);
    // The fixed form is chosen first, and its rows were created for the unit.
    EXPECT_EQ(form->FCur.ReportId, fixed);
    EXPECT_EQ(form->FCur.Sheet, 0);
    EXPECT_TRUE(form->FSheets[0].Loaded);
    EXPECT_FALSE(form->FSheets[1].Loaded);
    // One record for each fixed row of FixA: 工资, 补贴 and 合计.
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM FixA WHERE UnitId = ?"), {unitId}).toInt(), 3);
    // The arguments are column, row and sheet; makeFixed binds column 2, row 2 of the head to the
    // unit's Name.
    EXPECT_EQ(form->CllReport->GetCellString(2, 2, 0), QStringLiteral("第一单位"));
    EXPECT_TRUE(form->tbEdit->isEnabled());
    // A fixed form has its rows set by the template, so inserting and appending are off here and
    // come on for the list below.
    EXPECT_FALSE(form->tbInsert->isEnabled());
    EXPECT_FALSE(form->tbAppend->isEnabled());
    EXPECT_FALSE(form->tbSave->isEnabled());
    EXPECT_TRUE(form->tbCheck->isEnabled());
    EXPECT_TRUE(form->tbClear->isVisible());
    EXPECT_FALSE(form->tbOutImport->isVisible());
    EXPECT_EQ(form->tbOutImport->text(), QStringLiteral("导入2026年预算数据"));
    EXPECT_FALSE(form->tbInImport->isVisible());

    // Changing the current item is enough to switch the report; no click is simulated.
    form->tvReport->setCurrentItem(form->tvReport->topLevelItem(0)->child(1));
    EXPECT_EQ(form->FCur.ReportId, list);
    EXPECT_TRUE(form->FSheets[1].Loaded);
    EXPECT_EQ(form->CllReport->GetCellString(1, 4, 1), QStringLiteral("甲"));
    EXPECT_TRUE(form->tbInsert->isEnabled());
    EXPECT_TRUE(form->tbAppend->isEnabled());
    EXPECT_TRUE(form->tbInImport->isVisible());
    EXPECT_TRUE(form->tbInImport->isEnabled());

    // Back to the fixed form: its kept state comes back without a new load.
    form->CllReport->SetCellString(1, 4, 0, QStringLiteral("改过"));
    form->tvReport->setCurrentItem(form->tvReport->topLevelItem(0)->child(0));
    EXPECT_EQ(form->FCur.StartRow, 4);
    // Tells the two reports apart, since the list has tail row 5 while both start at row 4.
    EXPECT_EQ(form->FCur.TailRow, 7);
    EXPECT_EQ(form->FCur.TableName, QStringLiteral("FixA"));
    EXPECT_EQ(form->CllReport->GetCellString(1, 4, 0), QStringLiteral("改过"));
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(BuildReport, ATreeWithOnlyTheRootDisablesEveryDataButton)
{
    // No template was made, so the tree has nothing below its root.
    auto form = open();
    EXPECT_EQ(reportTexts(*form), QStringList());
    EXPECT_FALSE(form->CllReportView->isVisible());
    for (QAction *a : {form->tbEdit, form->tbInsert, form->tbAppend, form->tbDelete, form->tbSave, form->tbCheck,
                       form->tbRefresh, form->tbPrint, form->tbExpExcel, form->tbAutoCol, form->tbCopy})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(form->tbClear->isVisible());
}

TEST_F(BuildReport, LeavingAReportDuringASessionAndAnsweringNoKeepsBoth)
{
    makeList();
    const int fixed = makeFixed();
    auto form = open();
    // Stands in for an editing session without going through the edit button.
    form->FEditMode = 1;
    // Queued beforehand, because the question is asked inside setCurrentItem.
    dialogs.answerNo();
    form->tvReport->setCurrentItem(form->tvReport->topLevelItem(0)->child(1));
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("数据可能未保存！是否退出该报表？"));
    EXPECT_EQ(form->FCur.ReportId, fixed);
    EXPECT_EQ(form->FEditMode, 1);
    // The selection has to return to the old report, or the tree would point to a different one
    // than FCur.
    EXPECT_EQ(form->tvReport->currentItem(), form->tvReport->topLevelItem(0)->child(0));
    EXPECT_TRUE(form->IsWorking());
}

// The location and type of a unit, and the report titles it should see, joined with commas.
struct LocationCase {
    const char *isAtBJ;
    const char *typeCode;
    const char *sees;
};

class FinalAccountsTree : public BuildReport, public testing::WithParamInterface<LocationCase> {};

TEST_P(FinalAccountsTree, TheAttachmentVariantFollowsTheUnitsLocation)
{
    BudgetKind = 1;
    for (auto [caption, type] : {std::pair{"nnnfujianoneone", "01"}, std::pair{"wwwfujianonetwo", "01"},
                                 std::pair{"fujianfour", "0"}}) {
        // Marked as applied although no data table is made, which is enough for a test that reads
        // only the tree.
        exec(2, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepType, BudgetType, AdaptScope, UnitType, "
                               "TableName, IsApply, StartRow, TailRow, RowNum, ColNum) VALUES (?, ?, ?, 1, 2, 0, ?, ?, 1, 4, 5, 7, 3)"),
             {CurYearId, QLatin1String(caption), QLatin1String(caption), QLatin1String(type), QLatin1String(caption)});
    }
    auto form = std::make_unique<TfrmBuildReport>();
    form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"),
                        QLatin1String(GetParam().typeCode), QLatin1String(GetParam().isAtBJ)});
    // Called directly instead of showing the window, so that the tree is filled without opening a
    // sheet.
    form->BindConnections();
    form->LoadReportTree();
    EXPECT_EQ(form->tvReport->topLevelItem(0)->text(0), QStringLiteral("本年度决算表"));
    EXPECT_EQ(reportTexts(*form).join(QLatin1Char(',')), QLatin1String(GetParam().sees));
}

// True leaves out wwwfujianonetwo, False leaves out nnnfujianoneone, and an empty location keeps
// both. Unit type 03 matches neither template of type 01, so only fujianfour with type 0 remains.
INSTANTIATE_TEST_SUITE_P(Units, FinalAccountsTree, testing::Values(
    LocationCase{"True", "01", "nnnfujianoneone,fujianfour"},
    LocationCase{"False", "01", "wwwfujianonetwo,fujianfour"},
    LocationCase{"", "01", "nnnfujianoneone,wwwfujianonetwo,fujianfour"},
    LocationCase{"True", "03", "fujianfour"}));

} // namespace

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST_F(BuildReport, ExportOutsideASessionLoadsEveryReportAndNamesTheSheetsByTheirTitles)
{
    makeList();
    makeFixed();
    auto form = open();
    // Makes sure the list has not been loaded yet, so that the later check shows the export loaded
    // it.
    ASSERT_FALSE(form->FSheets[1].Loaded);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("2026年预算报表.xlsx"));
    // The file name is queued before the click, which asks for it.
    dialogs.answerFile(file);
    form->tbExpExcelClick();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("Excel导出成功！"));
    EXPECT_TRUE(form->FSheets[1].Loaded);
    EXPECT_EQ(form->FCur.Sheet, 0) << "the report chosen before comes back";
    EXPECT_TRUE(form->isEnabled());
    QProcess py;
    // The system interpreter: it has python3-openpyxl from the Debian packages.
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"),
                                         QStringLiteral("import openpyxl,sys; print('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))"),
                                         file});
    ASSERT_TRUE(py.waitForFinished(30000));
    // Read back by a separate library, so the names are checked in the file itself; they are the
    // report titles in tree order.
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()).trimmed(), QStringLiteral("FixA表|ListA表"))
        << py.readAllStandardError().toStdString() << QFileInfo::exists(file);
}

} // namespace
