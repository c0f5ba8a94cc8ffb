// Pictures of the data-entry window for a person to look at: a USER's leaf unit with an applied
// fixed form and a list, filled from their tables. Run under Xvfb with VARNOLT_SHOT_DIR:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/entry/test_entry --gtest_filter='BuildReportScreenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "EntryFixture.h"

#include "entry/UntBuildReport.h"
#include "platform/cell/TCell5.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTreeWidget>

namespace {

using varnolt::test::settle;

class BuildReportScreenshot : public varnolt::test::EntryFixture
{
protected:
    // The skip comes before the base SetUp, so nothing is prepared for a run without pictures.
    // googletest still calls TearDown after a skip, so the base teardown has to cope with a SetUp
    // that never ran.
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        EntryFixture::SetUp();
        QDir().mkpath(dir);
    }
    QString dir;
};

TEST_F(BuildReportScreenshot, AUserEntersTheReportsOfALeafUnit)
{
    const int unitId = addUnit(QStringLiteral("001001"), QStringLiteral("北京市住房改革办公室"));
    const int fixed = makeFixed();
    // Row 3 takes the column captions of both forms; the list's first checked cell lies just below
    // it, in row 4.
    headTail(fixed, true, 1, 3, QStringLiteral("项目"));
    headTail(fixed, true, 2, 3, QStringLiteral("金额（万元）"));
    headTail(fixed, true, 3, 3, QStringLiteral("人数"));
    const int list = makeList();
    headTail(list, true, 1, 3, QStringLiteral("姓名"));
    headTail(list, true, 2, 3, QStringLiteral("职务"));
    headTail(list, true, 3, 3, QStringLiteral("金额（元）"));
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴支出表' WHERE Id = ?"), {fixed});
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴人员明细表' WHERE Id = ?"), {list});
    // The elements of the braced list must share one type, here two C strings and a double. That
    // is why the amount is written 3400.0 and a missing duty is an empty string.
    for (auto [name, duty, amt] : {std::tuple{"王晓明", "正处", 1200.5}, std::tuple{"李红", "正部", 3400.0},
                                   std::tuple{"赵刚", "", 860.25}})
        exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Name, Duty, Amt) "
                               "VALUES (?, '001001', 0, 0, 0, ?, ?, ?)"),
             {unitId, QString::fromUtf8(name), QString::fromUtf8(duty), amt});
    // The fixed rows must exist before the two updates below, because an UPDATE that matches no
    // row changes nothing and reports no error.
    ASSERT_TRUE(AddMissingFixedRows(QString::number(unitId), QStringLiteral("001001")));
    // The updates select by RowNum alone, which is enough while this test adds a single unit.
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 125.5, Num = 12 WHERE RowNum = 4"));
    exec(1, QStringLiteral("UPDATE FixA SET Amt = 125.5 WHERE RowNum = 6"));

    // Two reports times three columns give six width rows, stored before the form is created.
    for (int r : {fixed, list})
        for (auto [col, width] : {std::pair{1, 150}, std::pair{2, 260}, std::pair{3, 120}})
            exec(1, QStringLiteral("INSERT INTO ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) VALUES (?, 2, ?, ?)"),
                 {r, col, width});
    CurUserName = QStringLiteral("USER");
    TfrmBuildReport form;
    form.SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("北京市住房改革办公室"),
                       QStringLiteral("01"), QStringLiteral("True")});
    form.resize(1300, 760);
    form.show();
    settle(600);
    // The content is checked before each picture is saved, so a picture of an unfilled sheet
    // cannot pass unnoticed.
    EXPECT_EQ(form.CllReport->GetCellString(2, 2, 0), QStringLiteral("北京市住房改革办公室"));
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/entry_fixed.png")));
    form.tvReport->setCurrentItem(form.tvReport->topLevelItem(0)->child(1));
    settle(600);
    // 李红 is inserted second but expected in row 4, so the test does not take the shown order to be
    // the order of insertion.
    EXPECT_EQ(form.CllReport->GetCellString(1, 4, 1), QStringLiteral("李红"));
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/entry_list.png")));
    // A message box would not stop the test by itself, so the recorded boxes must be empty; their
    // texts are printed if they are not.
    EXPECT_TRUE(dialogs.boxes().empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
