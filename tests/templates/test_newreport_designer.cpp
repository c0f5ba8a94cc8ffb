// The designer with the property and page-setup dialogs installed: templates made from nothing,
// designed, saved and applied through the window's own commands.
#include "TemplateFixture.h"
#include "templates/UntDataSel.h"
#include "templates/UntNewReport.h"
#include "templates/UntPrintSet.h"
#include "templates/UntReportTemplate.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

using namespace tpl;

class NewReportDesignerTest : public TemplateTest
{
public:
    std::unique_ptr<TfrmReportTemplate> form;
    void SetUp() override
    {
        TemplateTest::SetUp();
        InstallReportPropertyDialogs();
    }
    void TearDown() override
    {
        form.reset();
        SetReportPropertyDialog({});
        SetPrintSetDialog({});
        TemplateTest::TearDown();
    }
    int create(TfrmReportTemplate &f, const QString &caption, int type)
    {
        f.TVReport->setCurrentItem(f.TVReport->topLevelItem(0));
        EXPECT_TRUE(f.TbtnNew->isEnabled());
        boxes.answerModal([&](QDialog *d) {
            auto *dlg = qobject_cast<TFrmNewReport *>(d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->EditCaption->setText(caption);
            dlg->EditShowStr->setText(caption + QStringLiteral("表"));
            dlg->CmbReportType->setCurrentIndex(type);
            dlg->CmbReportType->activated(type);
            dlg->BtnOk->click();
            return dlg->result();
        });
        f.TbtnNew->trigger();
        EXPECT_TRUE(boxes.allAnswersUsed());
        return value(QStringLiteral("select Id from ReportM where Caption=?"), {caption}).toInt();
    }
};

TEST_F(NewReportDesignerTest, AListTemplateIsCreatedDesignedSavedAndApplied)
{
    form = std::make_unique<TfrmReportTemplate>();
    TfrmReportTemplate &f = *form;
    f.FormShow();
    const int id = create(f, QStringLiteral("people"), 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(QStringLiteral("select PageNum from ReportM where Id=?"), {id}), QStringLiteral("1"));
    ASSERT_TRUE(f.SelectTemplate(id));
    EXPECT_EQ(f.Cell1->GetColumnCount(0), 16);
    EXPECT_TRUE(f.BtnPrintSet->isEnabled());

    f.TbtnEditClick();
    // Every one of the sixteen columns gets its data column in the definition row.
    for (int col = 1; col <= 16; ++col) {
        f.Cell1->MoveToCell(col, 6, 0);
        f.Cell1SelChanged(col, 6);
        ASSERT_TRUE(f.TB_SetFormula->isEnabled()) << col;
        const QString name = col == 1 ? QStringLiteral("xm") : QStringLiteral("f") + QChar(u'a' + col);
        boxes.answerModal([name](QDialog *d) {
            auto *dlg = qobject_cast<TFrmDataSel *>(d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->EditField1->setText(name);
            dlg->EditCaption1->setText(name + QStringLiteral("列"));
            dlg->CmbDataType1->setCurrentIndex(1);
            return dlg->CheckPage() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        f.TB_SetFormulaClick();
    }
    f.TbtnSaveClick();
    EXPECT_EQ(f.FState, 0);
    ASSERT_TRUE(f.TbtnApply->isEnabled());
    f.TbtnApplyClick();
    EXPECT_TRUE(db().columnExists(QStringLiteral("people2008"), QStringLiteral("xm")));
    EXPECT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}), "True");

    // An applied template's properties can be looked at, not changed.
    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmNewReport *>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_FALSE(dlg->EditShowStr->isEnabled());
            EXPECT_TRUE(dlg->PageControl1->isEnabled());
        }
        return int(QDialog::Rejected);
    });
    f.TbtnParam->trigger();
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_FALSE(f.BtnPrintSet->isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
}

TEST_F(NewReportDesignerTest, AFixedTemplateGetsItsPropertiesAndPageSetupThroughTheWindow)
{
    form = std::make_unique<TfrmReportTemplate>();
    TfrmReportTemplate &f = *form;
    f.FormShow();
    create(f, QStringLiteral("first"), 1);
    const int id = create(f, QStringLiteral("fixed"), 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(QStringLiteral("select PageNum||','||RepType||','||TotalType from ReportM where Id=?"), {id}),
              QStringLiteral("2,0,0"));
    ASSERT_TRUE(f.SelectTemplate(id));

    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmNewReport *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        EXPECT_FALSE(dlg->EditCaption->isEnabled());
        dlg->EditRepNum->setText(QStringLiteral("表2"));
        dlg->EditShowStr->setText(QStringLiteral("固定表"));
        dlg->BtnOk->click();
        return dlg->result();
    });
    f.TbtnParam->trigger();
    QTreeWidgetItem *node = f.SelectedTemplate();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(f.FReportId, id);
    EXPECT_EQ(f.NodeValue(node, QStringLiteral("RepNum")), QStringLiteral("表2"));
    EXPECT_EQ(node->text(0), QStringLiteral("表2 固定表"));

    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmPrintSet *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->CmbPaper->setCurrentIndex(0);
        dlg->RgOrient->SetItemIndex(0);
        dlg->EditLeft->setValue(30);
        dlg->BtnOk->click();
        return dlg->result();
    });
    f.BtnPrintSet->trigger();
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_EQ(f.Cell1->GetPaperSize(), 8);
    EXPECT_EQ(f.Cell1->GetOrientation(), 0);
    EXPECT_EQ(f.Cell1->GetMargin(0), 300);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
}

}  // namespace
