// The designer with the property and page-setup dialogs installed: templates made from nothing,
// designed, saved and applied through the window's own commands.
#include "TemplateFixture.h"
#include "templates/UntDataSel.h"
#include "templates/UntDataSel_Sub.h"
#include "templates/UntNoteCodec.h"
#include "templates/UntNewReport.h"
#include "templates/UntPrintSet.h"
#include "templates/UntReportTemplate.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

using namespace tpl;

// Drives the template window the way a user does, by triggering its commands and filling the
// dialogs they open, then checks the database rows, the tree node and the grid. An answer has to
// be queued with boxes.answerModal before the command that opens the dialog, because that call
// returns only after the dialog has closed. The database and the message boxes come from the base
// fixture, and the window is kept in form. A derived fixture further down adds column definition,
// and looksOf turns a grid into text lines so that its look before and after a save can be
// compared.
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
        // The window is destroyed first, while the dialog hooks and the base fixture's state still
        // exist. Both hooks are then emptied so that what SetUp installed does not reach later
        // tests in the same process.
        form.reset();
        SetReportPropertyDialog({});
        SetPrintSetDialog({});
        TemplateTest::TearDown();
    }
    // Makes a template through the New command and finds its Id again by caption, so a caption
    // must be used once per test. An empty lookup becomes 0 through toInt, which is why tests
    // assert that the id is above 0. The type is the index in the report type list: 1 gives a
    // list, 0 a fixed table.
    int create(TfrmReportTemplate &f, const QString &caption, int type)
    {
        // New is expected to be enabled with the top tree item current, so a second create in one
        // test first moves away from the template selected before.
        f.TVReport->setCurrentItem(f.TVReport->topLevelItem(0));
        EXPECT_TRUE(f.TbtnNew->isEnabled());
        boxes.answerModal([&](QDialog *d) {
            auto *dlg = qobject_cast<TFrmNewReport *>(d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->EditCaption->setText(caption);
            dlg->EditShowStr->setText(caption + QStringLiteral("表"));
            dlg->CmbReportType->setCurrentIndex(type);
            // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
            // the signal is sent by hand to run whatever is connected to it.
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
            // The page's own check decides the answer, so a column with input it refuses ends as a
            // cancelled dialog.
            return dlg->CheckPage() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        f.TB_SetFormulaClick();
    }
    f.TbtnSaveClick();
    EXPECT_EQ(f.FState, 0);
    ASSERT_TRUE(f.TbtnApply->isEnabled());
    f.TbtnApplyClick();
    // Applying creates the data table, named from the caption and 2008, with the defined field
    // names as its columns.
    EXPECT_TRUE(db().columnExists(QStringLiteral("people2008"), QStringLiteral("xm")));
    EXPECT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}), "True");

    // An applied template's properties can be looked at, not changed.
    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmNewReport *>(d);
        EXPECT_NE(dlg, nullptr);
        if (dlg) {
            EXPECT_FALSE(dlg->EditShowStr->isEnabled());
            // The page control itself stays enabled, so both the disabled fields and the other
            // page can still be viewed.
            EXPECT_TRUE(dlg->PageControl1->isEnabled());
        }
        return int(QDialog::Rejected);
    });
    f.TbtnParam->trigger();
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_FALSE(f.BtnPrintSet->isEnabled());
    // Any message the window showed during the whole run would be in this list; the last one is
    // printed on failure.
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
}

TEST_F(NewReportDesignerTest, AFixedTemplateGetsItsPropertiesAndPageSetupThroughTheWindow)
{
    form = std::make_unique<TfrmReportTemplate>();
    TfrmReportTemplate &f = *form;
    f.FormShow();
    // The list made first takes page number 1, so the fixed table created next must get 2, as the
    // query below checks.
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
        // The caption is locked once the template exists, while the number and the shown title can
        // still be edited.
        EXPECT_FALSE(dlg->EditCaption->isEnabled());
        dlg->EditRepNum->setText(QStringLiteral("表2"));
        dlg->EditShowStr->setText(QStringLiteral("固定表"));
        dlg->BtnOk->click();
        return dlg->result();
    });
    f.TbtnParam->trigger();
    // The node is fetched after the dialog has closed, not before, so the checks read the tree as
    // the command left it. Its text is RepNum, a blank and ShowStr.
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
    // The dialog's value is stored in the grid ten times larger: 30 entered for the left margin
    // reads back as 300.
    EXPECT_EQ(f.Cell1->GetMargin(0), 300);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
}

// The property dialog in the edit state keeps the unsaved grid: the node takes the new header, the
// template is not selected again (no question, no redrawing) and the edit goes on.
TEST_F(NewReportDesignerTest, PropertiesDuringAnEditKeepTheUnsavedGrid)
{
    form = std::make_unique<TfrmReportTemplate>();
    TfrmReportTemplate &f = *form;
    f.FormShow();
    const int id = create(f, QStringLiteral("people"), 1);
    ASSERT_TRUE(f.SelectTemplate(id));
    f.TbtnEditClick();
    ASSERT_EQ(f.FState, 1);
    f.Cell1->SetCellString(2, 3, 0, QStringLiteral("未保存的改动"));
    // Without this the later check of the modified flag would prove nothing about the dialog
    // having left it alone.
    ASSERT_TRUE(f.Cell1->GetModified());
    QTreeWidgetItem *before = f.SelectedTemplate();

    boxes.answerModal([](QDialog *d) {
        auto *dlg = qobject_cast<TFrmNewReport *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->EditRepNum->setText(QStringLiteral("表9"));
        dlg->EditShowStr->setText(QStringLiteral("人员表"));
        dlg->BtnOk->click();
        return dlg->result();
    });
    f.TbtnParam->trigger();
    EXPECT_TRUE(boxes.allAnswersUsed());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.lastText().toStdString();
    EXPECT_EQ(f.FState, 1);
    EXPECT_EQ(f.Cell1->GetCellString(2, 3, 0), QStringLiteral("未保存的改动"));
    EXPECT_TRUE(f.Cell1->GetModified());
    QTreeWidgetItem *node = f.SelectedTemplate();
    // The same pointer shows that the node was updated in place and not replaced. The assertion
    // also stops the test before a null or different node is read.
    ASSERT_EQ(node, before);
    EXPECT_EQ(f.FReportId, id);
    EXPECT_EQ(node->text(0), QStringLiteral("表9 人员表"));
    EXPECT_EQ(f.NodeValue(node, QStringLiteral("ShowStr")), QStringLiteral("人员表"));
    EXPECT_EQ(f.NodeValue(node, QStringLiteral("IsApply")), QStringLiteral("False"));
}

}  // namespace

namespace {

using namespace tpl;

// The grid as a user sees it: sizes, texts and the tags without their ids (new on every save).
// asStored: as a save keeps a designed grid: the fixed column's cells keep their column definition
// only (so they show the fixed column's colour) and an empty formula has no blank.
QStringList looksOf(const TCell5 &c, bool asStored = false)
{
    QStringList out;
    // The counts include index 0, so the loops below run from 1 to count - 1.
    const int rows = c.GetRowCount(0), cols = c.GetColumnCount(0);
    out << QStringLiteral("%1x%2").arg(rows).arg(cols);
    for (int r = 1; r < rows; ++r)
        out << QStringLiteral("h%1=%2").arg(r).arg(c.GetRowHeight(r, 0));
    for (int col = 1; col < cols; ++col)
        out << QStringLiteral("w%1=%2").arg(col).arg(c.GetColumnWidth(col, 0));
    for (int r = 1; r < rows; ++r)
        for (int col = 1; col < cols; ++col) {
            QString note = c.GetCellNote(col, r, 0);
            QString colour = c.IndexToColor(c.GetCellBackColor(col, r, 0)).name();
            // Only notes tagged DF or D carry ids. Item 2 is masked with # so that two saves of
            // one design compare equal.
            if (NoteItem(note, 1) == QLatin1String("DF") || NoteItem(note, 1) == QLatin1String("D")) {
                SetNoteItem(note, 2, QStringLiteral("#"));
                if (asStored && NoteItemCount(note) > 17) {
                    if (NoteBool(note, ColTag::IsFiexedCol)) {
                        // Items 0 to 16 are kept, which leaves exactly 17, so the form id step
                        // below no longer applies to a fixed column's cell.
                        note = note.section(QLatin1Char('|'), 0, 16);
                        colour = QStringLiteral("fixed");
                    } else {
                        SetNoteItem(note, ColTag::CellFormula, NoteItem(note, ColTag::CellFormula).trimmed());
                    }
                }
                if (NoteItemCount(note) > 17)
                    SetNoteItem(note, ColTag::FormId, QStringLiteral("#"));
            }
            // A cell already drawn in the fixed colour gets the same word as one whose tag alone
            // says it is fixed, so the unsaved and the redrawn grid agree.
            if (asStored && colour == DesignColour::Fixed.name())
                colour = QStringLiteral("fixed");
            // Cells with neither note nor text are left out, whatever their colour. The three
            // strings go into a single arg call, so a percent sign in a cell's text is not taken
            // for a place marker.
            if (!note.isEmpty() || !c.GetCellString(col, r, 0).isEmpty())
                out << QStringLiteral("%1,%2:%3|%4|%5").arg(col).arg(r).arg(c.GetCellString(col, r, 0), note, colour);
        }
    return out;
}

// One column defined through the cell-definition dialog, as a user fills its page.
struct ColumnInput {
    int col;
    QString name, caption;
    // Stored as FieldType one higher than the index: entry 3 is saved as 4, entry 0 as 1.
    int type;  // entry of the type list
    bool fixed = false;
};

class DesignedTemplatesTest : public NewReportDesignerTest
{
public:
    // Needs a selected template in the edit state, since the cell is taken from FStartRow and the
    // command must be enabled. A failed ASSERT here leaves only this helper, not the calling test.
    void defineColumn(TfrmReportTemplate &f, const ColumnInput &in)
    {
        f.Cell1->MoveToCell(in.col, f.FStartRow, 0);
        f.Cell1SelChanged(in.col, f.FStartRow);
        ASSERT_TRUE(f.TB_SetFormula->isEnabled()) << in.col;
        boxes.answerModal([in](QDialog *d) {
            auto *dlg = qobject_cast<TFrmDataSel *>(d);
            if (!dlg)
                return int(QDialog::Rejected);
            dlg->EditField1->setText(in.name);
            // setText does not emit editingFinished, so it is sent by hand, as if the user had
            // left the field.
            dlg->EditField1->editingFinished();
            dlg->EditCaption1->setText(in.caption);
            dlg->EditCaption1->editingFinished();
            dlg->CmbDataType1->setCurrentIndex(in.type);
            if (in.fixed) {
                // click does nothing on a disabled box, so without this check a column could
                // silently stay unfixed.
                EXPECT_TRUE(dlg->CbFixCol1->isEnabled());
                dlg->CbFixCol1->click();
            }
            dlg->BtnOk->click();
            return dlg->result();
        });
        f.TB_SetFormulaClick();
        EXPECT_TRUE(boxes.allAnswersUsed());
    }
    // Integer columns from `first` to the last column of the grid.
    void defineRest(TfrmReportTemplate &f, int first)
    {
        // Names follow the column number: column 4 becomes fe with the caption 列4, and type entry
        // 0 makes it an integer.
        for (int col = first; col < f.Cell1->GetColumnCount(0); ++col)
            defineColumn(f, {col, QStringLiteral("f") + QChar(u'a' + col), QStringLiteral("列%1").arg(col), 0});
    }
};

// The list is applied before the fixed table is made, and the fixed table then refers to it by
// caption in its sum formula.
TEST_F(DesignedTemplatesTest, AFixedTableSummingAListIsDesignedSavedAppliedAndDrawnAgainTheSame)
{
    form = std::make_unique<TfrmReportTemplate>();
    TfrmReportTemplate &f = *form;
    f.FormShow();

    // The list: a name and an amount.
    const int list = create(f, QStringLiteral("people"), 1);
    ASSERT_TRUE(f.SelectTemplate(list));
    f.TbtnEditClick();
    defineColumn(f, {1, QStringLiteral("xm"), QStringLiteral("姓名"), 1});
    defineColumn(f, {2, QStringLiteral("je"), QStringLiteral("金额"), 3});
    // A template is applied only with every column defined.
    defineRest(f, 3);
    f.TbtnSaveClick();
    f.TbtnApplyClick();
    ASSERT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {list}), "True");

    // The fixed table: one item row, an amount typed in, and the sum of the list's amounts.
    const int id = create(f, QStringLiteral("total"), 0);
    ASSERT_TRUE(f.SelectTemplate(id));
    EXPECT_TRUE(f.PalColor->isVisibleTo(&f));
    // Start row 6 and tail row 7 leave one item row, which is why the cells below are addressed
    // with row 6 directly.
    ASSERT_EQ(f.FStartRow, 6);
    ASSERT_EQ(f.FTailRow, 7);
    f.TbtnEditClick();
    defineColumn(f, {1, QStringLiteral("xm"), QStringLiteral("项目"), 1, true});
    defineColumn(f, {2, QStringLiteral("bnje"), QStringLiteral("本年数"), 3});
    defineColumn(f, {3, QStringLiteral("mdje"), QStringLiteral("名单合计"), 3});
    defineRest(f, 4);
    // Only the fixed column's cells take typing.
    f.Cell1->MoveToCell(1, 6, 0);
    f.Cell1SelChanged(1, 6);
    EXPECT_EQ(f.Cell1->GetCellInputType(1, 6, 0), 0);
    f.Cell1->SetCellString(1, 6, 0, QStringLiteral("住房补贴"));

    f.Cell1->MoveToCell(3, 6, 0);
    f.Cell1SelChanged(3, 6);
    ASSERT_TRUE(f.TB_SetForm->isEnabled());
    boxes.answerModal([this](QDialog *d) {
        auto *dlg = qobject_cast<TFrmDataSel *>(d);
        if (!dlg)
            return int(QDialog::Rejected);
        EXPECT_EQ(dlg->CmbEditType4->count(), 6);
        dlg->CmbEditType4->setCurrentIndex(4);
        EXPECT_TRUE(dlg->CbCanculate4->isChecked());
        dlg->CmbCanculate4->setCurrentIndex(1);
        // The inner answer is queued from inside the outer one, just before the button that opens
        // the second dialog. The click returns when that dialog has closed, so the formula can be
        // read right after it.
        boxes.answerModal([](QDialog *d) {
            auto *ed = qobject_cast<TFrmDataSel_sub *>(d);
            if (!ed)
                return int(QDialog::Rejected);
            // Entries end with a bar and the template's caption; findText gives -1 when none
            // matches.
            const int source = ed->CbReport1->findText(QStringLiteral("|people"), Qt::MatchEndsWith);
            EXPECT_GE(source, 0);
            ed->CbReport1->setCurrentIndex(source);
            ed->CbReport1->activated(source);
            ed->BtnSum1->click();
            const QList<QListWidgetItem *> je = ed->LbField1->findItems(QStringLiteral("je"), Qt::MatchStartsWith);
            EXPECT_EQ(je.size(), 1);
            if (!je.isEmpty())
                ed->LbField1->setCurrentItem(je.first());
            ed->BtnIn1->click();
            ed->BtnOk->click();
            return ed->result();
        });
        dlg->BtnFormula4->click();
        EXPECT_EQ(dlg->EditFormula4->text(), QStringLiteral("sum(je/金额:-1:people)"));
        dlg->BtnOk->click();
        return dlg->result();
    });
    f.TB_SetFormClick();
    ASSERT_TRUE(boxes.allAnswersUsed());
    EXPECT_EQ(NoteItem(f.Cell1->GetCellNote(3, 6, 0), ColTag::CellFormula), QStringLiteral("sum(je/金额:-1:people)"));
    // Taken before the save, in the form a save would leave, to be compared with the grid drawn
    // from the tables.
    const QStringList designed = looksOf(*f.Cell1, true);

    f.TbtnSaveClick();
    EXPECT_EQ(f.FState, 0);
    EXPECT_EQ(boxes.texts(), QStringList());
    EXPECT_EQ(column(QStringLiteral("select FName||','||FieldType||','||IsFiexedCol||','||ColNum from ReportCol "
                                    "where ReportId=? order by ColNum limit 4"),
                     {id}),
              QStringList({"xm,2,1,1", "bnje,4,0,2", "mdje,4,0,3", "fe,1,0,4"}));
    EXPECT_EQ(column(QStringLiteral("select ShowStr||','||RowNum from ReportFiexedRow where ReportId=?"), {id}),
              QStringList({QStringLiteral("住房补贴,6")}));
    // Edit type entry 4 is stored as 4, and calculation entry 1 as 2. The fixed column xm has no
    // row here, so the order starts with bnje.
    EXPECT_EQ(column(QStringLiteral("select c.FName||','||f.EditType||','||f.IsCanculate||','||f.CanculateType "
                                    "from ReportForm f join ReportCol c on c.Id=f.ColId where f.ReportId=? order by c.ColNum limit 3"),
                     {id}),
              QStringList({"bnje,1,0,0", "mdje,4,1,2", "fe,1,0,0"}));
    EXPECT_EQ(value(QStringLiteral("select count(*) from ReportForm where ReportId=?"), {id}), "14");
    const QString jeId = value(QStringLiteral("select Id from ReportCol where ReportId=? and FName='je'"), {list});
    // The formula text is stored in parts: sum as the method, je as the column's Id, -1 as the row
    // and people as the list's Id.
    EXPECT_EQ(column(QStringLiteral("select t.QuateReportId||','||t.QuateColId||','||t.QuateRowId||','||t.SingleMethod "
                                    "from FormCanculate t where t.CurReportId=?"),
                     {id}),
              QStringList({QStringLiteral("%1,%2,-1,sum").arg(list).arg(jeId)}));

    // Drawn from the tables the template looks as it was designed (the save gives every head
    // and tail cell its tag), and so it does again.
    const QStringList drawn = looksOf(*f.Cell1);
    // The pattern keeps the size line, heights, widths and the cells of row 6: "3,6:" stays,
    // "3,5:" is dropped. The head and tail cells tagged by the save would otherwise make the lists
    // differ.
    EXPECT_EQ(looksOf(*f.Cell1, true).filter(QRegularExpression(QStringLiteral("^(\\d+x|[hw]|\\d+,6:)"))), designed);
    // Going to the top item first makes the next selection a real change of template.
    f.TVReport->setCurrentItem(f.TVReport->topLevelItem(0));
    ASSERT_TRUE(f.SelectTemplate(id));
    EXPECT_EQ(looksOf(*f.Cell1), drawn);

    ASSERT_TRUE(f.TbtnApply->isEnabled());
    f.TbtnApplyClick();
    EXPECT_EQ(value(QStringLiteral("select IsApply from ReportM where Id=?"), {id}), "True");
    for (const char *c : {"xm", "bnje", "mdje"})
        EXPECT_TRUE(db().columnExists(QStringLiteral("total2008"), QLatin1String(c))) << c;
    EXPECT_EQ(looksOf(*f.Cell1), drawn);
    EXPECT_TRUE(f.TbtnCancelApply->isEnabled());
    EXPECT_FALSE(f.tBtnSetImport->isEnabled());
    EXPECT_EQ(boxes.texts(), QStringList());
}

}  // namespace
