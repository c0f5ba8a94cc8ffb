// The road of a USER into data entry: the main window's command, the unit picker with one leaf
// unit, and the data-entry window hosted with that unit's applied reports filled in. Under Xvfb
// with VARNOLT_SHOT_DIR set, a picture of the main window is kept as well.
#include "support/Screenshots.h"
#include "EntryFixture.h"

#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "base/UntSelUnit.h"
#include "entry/UntBuildReport.h"
#include "platform/cell/TCell5.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QAction>
#include <QLineEdit>
#include <QThread>
#include <QTreeWidget>

namespace {

using varnolt::test::settle;

// Searches depth first and tests a node before its children, so a parent whose label contains the
// text wins over a matching child. The match is on part of the label in column 0, so a label that
// carries more than the unit's name is still found. A null start node, as from an empty tree,
// gives null.
QTreeWidgetItem *findNode(QTreeWidgetItem *node, const QString &text)
{
    if (!node)
        return nullptr;
    if (node->text(0).contains(text))
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *n = findNode(node->child(i), text))
            return n;
    return nullptr;
}

class EntryRoad : public varnolt::test::EntryFixture
{
protected:
    // Clears the picker factory and the function number before the base teardown, so that a later
    // test does not start with what this one left.
    void TearDown() override
    {
        SetUnitPickerFactory({});
        CurFunction = 0;
        EntryFixture::TearDown();
    }
};

TEST_F(EntryRoad, AUserOpensDataEntryForALeafUnit)
{
    UnitCodeRule = QStringLiteral("33");
    exec(0, QStringLiteral("INSERT OR REPLACE INTO Options (Sys_Code, Sys_Value) VALUES ('01', '33')"));
    addUnit(QStringLiteral("001"), QStringLiteral("某部机关"), QStringLiteral("01"), true, false);
    const int unitId = addUnit(QStringLiteral("001001"), QStringLiteral("北京市住房改革办公室"));
    const int fixed = makeFixed();
    const int list = makeList();
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴支出表' WHERE Id = ?"), {fixed});
    exec(1, QStringLiteral("UPDATE ReportM SET ShowStr = '住房补贴人员明细表' WHERE Id = ?"), {list});
    exec(1, QStringLiteral("INSERT INTO ListA (UnitId, UnitCode, OutFlag, RecieveFlag, RowNum, Name, Duty, Amt) "
                           "VALUES (?, '001001', 0, 0, 0, '李红', '正部', 3400)"),
         {unitId});

    CurUserName = QStringLiteral("USER");
    RegisterKnownFunctionForms();
    auto main = std::make_unique<TFrmMain>();
    main->resize(1280, 780);
    main->show();
    // The answer has to be in place before the menu click below, because the picker is modal and
    // the click waits for it to close. Failures inside use EXPECT with a Rejected result: ASSERT
    // cannot return from a lambda that yields an int, and the dialog must still end.
    dialogs.answerModal([&](QDialog *d) {
        auto *picker = dynamic_cast<TFrmSelUnit *>(d);
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return int(QDialog::Rejected);
        picker->FormShow();
        QTreeWidgetItem *leaf = findNode(picker->tvUnit->topLevelItem(0), QStringLiteral("北京市住房改革办公室"));
        EXPECT_NE(leaf, nullptr);
        if (!leaf)
            return int(QDialog::Rejected);
        // The leaf is made current before OK is pressed, and the result OK leaves on the dialog is
        // handed on as the modal answer.
        picker->tvUnit->setCurrentItem(leaf);
        picker->bbOkClick();
        return picker->result();
    });
    main->MeuBuildReportClick();

    EXPECT_EQ(CurFunction, 2);
    auto *entry = main->findChild<TfrmBuildReport *>();
    // ASSERT, since the lines below dereference the window. The texts of the dialogs met on the
    // way are printed to show what stopped it.
    ASSERT_NE(entry, nullptr) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(entry->isVisible());
    EXPECT_EQ(entry->FUnitCode, QStringLiteral("001001"));
    EXPECT_EQ(entry->edtUnit->text(), QStringLiteral("001001 北京市住房改革办公室"));
    EXPECT_EQ(entry->FCur.ReportId, fixed);
    EXPECT_EQ(entry->CllReport->GetCellString(2, 2, 0), QStringLiteral("北京市住房改革办公室"));
    EXPECT_EQ(entry->CllReport->GetCellString(2, 7, 0), QStringLiteral("张三"));
    // The fixed form was shown without a choice; selecting the second child brings up the list,
    // whose cells are read with 1 instead of 0 as the last argument.
    entry->tvReport->setCurrentItem(entry->tvReport->topLevelItem(0)->child(1));
    EXPECT_EQ(entry->CllReport->GetCellString(1, 4, 1), QStringLiteral("李红"));
    EXPECT_TRUE(entry->tbAppend->isEnabled());

    const QString dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
    if (!dir.isEmpty() && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QDir().mkpath(dir);
        settle(600);
        EXPECT_TRUE(main->grab().save(dir + QStringLiteral("/entry_main.png")));
    }
    main.reset();
    // No event loop runs between here and the teardown, so objects waiting for deleteLater are
    // destroyed now, while the fixture is still whole.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
