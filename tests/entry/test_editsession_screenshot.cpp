// Pictures of an edit session for a person to look at: rows appended to a list and typed in, the
// row-count dialog, and the check report's file after a save that found a bad row. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/entry/test_entry --gtest_filter='EditSessionScreenshot*'
// Skipped otherwise.
#include "support/Screenshots.h"
#include "EntryFixture.h"

#include "entry/UntBuildReport.h"
#include "entry/UntUpdateRow.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

namespace {

using varnolt::test::settle;

// Drives the real report form once through appending, typing and saving, and leaves three pictures
// and a copy of the check report in the chosen directory. The dialog is photographed from inside
// its scripted answer, the form before and after the save. The report's path is caught by a
// handler that stands in for the desktop's file opener. Few values are asserted, since the result
// is meant for the eye.
class EditSessionScreenshot : public varnolt::test::EntryFixture
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        // The skip returns before the base SetUp, so no database is built for a run without a
        // display.
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        EntryFixture::SetUp();
        QDir().mkpath(dir);
    }
    void TearDown() override
    {
        // The handler holds a reference to a local variable of the test, which is gone by now.
        varnolt::os::setShellOpenHandler({});
        // TearDown runs after a skip as well, so the condition of SetUp is repeated to clean up
        // only what was built.
        if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            EntryFixture::TearDown();
    }
    QString dir;
};

TEST_F(EditSessionScreenshot, AppendTypeAndSaveWithABadRow)
{
    const int unitId = addUnit(QStringLiteral("001001"), QStringLiteral("北京市住房改革办公室"), QStringLiteral("02"));
    makeFixed();
    const int list = makeList();
    headTail(list, true, 1, 3, QStringLiteral("姓名"));
    headTail(list, true, 2, 3, QStringLiteral("职务"));
    headTail(list, true, 3, 3, QStringLiteral("金额（元）"));
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴人员明细表' WHERE Id = ?"), {list});
    for (auto [col, width] : {std::pair{1, 150}, std::pair{2, 260}, std::pair{3, 120}})
        exec(1, QStringLiteral("INSERT INTO ReportRowCol (ReportId, RowOrCol, Seq, HeiOrWid) VALUES (?, 2, ?, ?)"), {list, col, width});
    QString report;
    // Returning true reports the file as opened, so no outside program starts.
    varnolt::os::setShellOpenHandler([&](const QUrl &url) {
        report = url.toLocalFile();
        return true;
    });

    TfrmBuildReport form;
    form.SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("北京市住房改革办公室"),
                       QStringLiteral("02"), QStringLiteral("True")});
    form.resize(1300, 760);
    form.show();
    settle(400);
    form.tvReport->setCurrentItem(form.tvReport->topLevelItem(0)->child(1));
    settle(300);
    // The answer is laid down before the button is triggered, because the dialog opens and closes
    // within that call.
    dialogs.answerModal([&](QDialog *d) {
        auto *dialog = static_cast<TFrmUpdateRow *>(d);
        dialog->spetRows->setValue(3);
        settle(300);
        EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/entry_rowcount.png")));
        return int(QDialog::Accepted);
    });
    form.tbAppend->trigger();
    // The session's first row is known only after rows have been appended.
    const int row = form.FCur.EditFirstRow;
    const int sheet = form.FCur.Sheet;
    form.CllReport->CommitUserEdit(1, row, sheet, QStringLiteral("王晓明"));
    form.CllReport->CommitUserEdit(2, row, sheet, QStringLiteral("处长"));
    form.CllReport->CommitUserEdit(3, row, sheet, QStringLiteral("1200.5"));
    // Only two of the three appended rows are filled in; the third stays as it was added.
    form.CllReport->CommitUserEdit(1, row + 1, sheet, QStringLiteral("李红"));
    form.CllReport->CommitUserEdit(2, row + 1, sheet, QStringLiteral("正部"));
    form.CllReport->CommitUserEdit(3, row + 1, sheet, QStringLiteral("3400"));
    settle(300);
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/entry_session.png")));
    form.tbSave->trigger();
    settle(300);
    EXPECT_TRUE(form.grab().save(dir + QStringLiteral("/entry_checked.png")));
    // An empty path means that the save opened no report, and there would be nothing to copy.
    ASSERT_FALSE(report.isEmpty());
    // QFile::copy does not overwrite, so a file from an earlier run has to go first.
    QFile::remove(dir + QStringLiteral("/check_report.txt"));
    QFile::copy(report, dir + QStringLiteral("/check_report.txt"));
}

} // namespace
