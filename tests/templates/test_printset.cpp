// The page-setup dialog: what it shows of a template's row, what it stores, and that the drawing
// prints with what was stored.
#include "TemplateFixture.h"
#include "templates/UntLoadReport.h"
#include "templates/UntNewReport.h"
#include "templates/UntPrintSet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

using namespace tpl;

class PrintSetTest : public TemplateTest
{
};

// Orientation 0 is portrait and 1 is landscape, and landscape shows the same two numbers swapped:
// A3 reads 297x420 upright and 420x297 on its side.
TEST_F(PrintSetTest, PaperSizeFollowsPaperAndOrientation)
{
    struct Case {
        int paper, orient;
        QString shown;
    } cases[] = {
        {0, 0, QStringLiteral("297x420")}, {1, 0, QStringLiteral("210x297")}, {2, 0, QStringLiteral("148x210")},
        {0, 1, QStringLiteral("420x297")}, {1, 1, QStringLiteral("297x210")}, {2, 1, QStringLiteral("210x148")},
    };
    TFrmPrintSet d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("页面设置"));
    // The presets: A4 landscape.
    EXPECT_EQ(d.CmbPaper->currentText(), QStringLiteral("A4"));
    EXPECT_EQ(d.RgOrient->ItemIndex(), 1);
    EXPECT_EQ(d.EditWidth->text() + QLatin1Char('x') + d.EditHeight->text(), QStringLiteral("297x210"));
    for (const Case &c : cases) {
        d.CmbPaper->setCurrentIndex(c.paper);
        d.RgOrient->SetItemIndex(c.orient);
        // The boxes are read only after Click, when both the new paper and the new orientation are
        // in place, so the handler is tested with the pair and not with a half-changed state.
        d.RgOrient->Click();
        EXPECT_EQ(d.EditWidth->text() + QLatin1Char('x') + d.EditHeight->text(), c.shown) << c.paper << c.orient;
    }
    EXPECT_EQ(d.contextMenuPolicy(), Qt::NoContextMenu);
    // A spin box holds a line edit of its own with its own context menu policy, so the dialog's
    // setting alone would not show that this one is off too.
    EXPECT_EQ(d.EditTop->findChild<QLineEdit *>()->contextMenuPolicy(), Qt::NoContextMenu);
}

TEST_F(PrintSetTest, LoadsTheStoredSetupAndKeepsA4ForAnUnknownPaper)
{
    const int id = addTemplate(QStringLiteral("staff"), 1);
    // The four margins differ, so that two swapped fields would show up in the joined string
    // below. SheetSize 8 is the code that selects A3.
    exec(QStringLiteral("update ReportM set SheetSize=8, PaperOrient=0, BorderTop=11, BorderLeft=12, BorderBottom=13, "
                        "BorderRight=14 where Id=?"),
         {id});
    TFrmPrintSet d;
    ASSERT_TRUE(d.Init(id, 2));
    EXPECT_EQ(d.CmbPaper->currentText(), QStringLiteral("A3"));
    EXPECT_EQ(d.RgOrient->ItemIndex(), 0);
    EXPECT_EQ(d.EditWidth->text() + QLatin1Char('x') + d.EditHeight->text(), QStringLiteral("297x420"));
    EXPECT_EQ(QStringList({QString::number(d.EditTop->value()), QString::number(d.EditLeft->value()),
                           QString::number(d.EditBottom->value()), QString::number(d.EditRight->value())})
                  .join(QLatin1Char(',')),
              QStringLiteral("11,12,13,14"));
    // SheetSize 5 matches no paper the dialog offers, so the A4 preset has to survive Init. A new
    // dialog is needed because the first one already stands on A3.
    exec(QStringLiteral("update ReportM set SheetSize=5 where Id=?"), {id});
    TFrmPrintSet other;
    ASSERT_TRUE(other.Init(id, 2));
    EXPECT_EQ(other.CmbPaper->currentText(), QStringLiteral("A4"));
}

TEST_F(PrintSetTest, OkStoresTheSetupThatTheDrawingPrintsWith)
{
    const int id = addTemplate(QStringLiteral("staff"), 1);
    // The answer is set up before ShowPrintSet, since that call blocks until the modal dialog
    // closes. The cast is unchecked, so the dialog that opens next must be a TFrmPrintSet.
    boxes.answerModal([](QDialog *dlg) {
        auto *d = static_cast<TFrmPrintSet *>(dlg);
        d->CmbPaper->setCurrentIndex(2);
        d->RgOrient->SetItemIndex(1);
        d->EditTop->setValue(20);
        d->EditBottom->setValue(15);
        d->EditLeft->setValue(25);
        d->EditRight->setValue(10);
        d->BtnOk->click();
        return d->result();
    });
    ASSERT_TRUE(ShowPrintSet(id, 2));
    // Paper index 2 is stored as the paper code 11, not as its position in the list.
    EXPECT_EQ(value(QStringLiteral("select SheetSize||','||PaperOrient||','||BorderTop||','||BorderLeft||','||"
                                   "BorderBottom||','||BorderRight from ReportM where Id=?"),
                    {id}),
              QStringLiteral("11,1,20,25,15,10"));
    TCell5 cell;
    ASSERT_TRUE(LoadPageSetup(cell, id, 2));
    EXPECT_EQ(cell.GetPaperSize(), 11);
    EXPECT_EQ(cell.GetOrientation(), 1);
    // The grid gives ten times the stored margins, in the order left, top, right, bottom: 25
    // becomes 250 at index 0 and 20 becomes 200 at index 1.
    EXPECT_EQ(cell.GetMargin(0), 250);
    EXPECT_EQ(cell.GetMargin(1), 200);
    EXPECT_EQ(cell.GetMargin(2), 100);
    EXPECT_EQ(cell.GetMargin(3), 150);

    // Cancel stores nothing.
    boxes.answerModal([](QDialog *dlg) {
        auto *d = static_cast<TFrmPrintSet *>(dlg);
        d->CmbPaper->setCurrentIndex(0);
        d->BtnCancel->click();
        return d->result();
    });
    EXPECT_FALSE(ShowPrintSet(id, 2));
    // Still 11 from the first half: index 0 is A3, which would have been stored as 8.
    EXPECT_EQ(value(QStringLiteral("select SheetSize from ReportM where Id=?"), {id}), QStringLiteral("11"));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
}

}  // namespace
