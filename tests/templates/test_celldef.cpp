/*
 * Drives the column and cell dialogs of the template designer without a user: a test hands a tag
 * to Setup, sets widgets, calls click handlers, then reads the result from the dialog's Tag, from
 * its formula or condition text, or from the recorded message boxes. A tag is one string of items
 * separated by bars, and NoteItem picks an item by its position. Setup has to come first, because
 * it loads the tag that the later clicks change. Messages pile up in the box recorder, so several
 * tests clear it before a check whose last message they read.
 */
#include "TemplateFixture.h"

#include <QRegularExpression>

#include "templates/UntDataSel.h"
#include "templates/UntDataSel_Sub.h"
#include "templates/UntNoteCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QPushButton>

using namespace tpl;

namespace {

// EditType is set to 1, the editable setting, so a test that needs a column nobody can edit has to
// say so in its tag. The idCard argument ends up in IsCheckOnce, the flag behind the rule of one
// identity number column per report.
TFieldData field(const QString &name, const QString &caption, int type, bool idCard = false, bool fixed = false)
{
    TFieldData d;
    d.FName = name;
    d.Caption = caption;
    d.FieldType = type;
    d.IsCheckOnce = idCard;
    d.IsFiexedCol = fixed;
    d.EditType = 1;
    return d;
}

// The mix of types matters: xm and sfzh are text (2) and must stay out of formulas, while rs, dj,
// je and hj (1, 3, 4, 4) are numbers and may enter them.
class CellDefTest : public ::testing::Test
{
public:
    test::ScriptedDialogs boxes;
    TFieldList fields;

    void SetUp() override
    {
        fields.add(field(QStringLiteral("xm"), QStringLiteral("姓名"), 2));
        // The one column with the identity number flag; a second one has to clash with it.
        fields.add(field(QStringLiteral("sfzh"), QStringLiteral("身份证号码"), 2, true));
        fields.add(field(QStringLiteral("rs"), QStringLiteral("人数"), 1));
        fields.add(field(QStringLiteral("dj"), QStringLiteral("单价"), 3));
        fields.add(field(QStringLiteral("je"), QStringLiteral("金额"), 4));
        fields.add(field(QStringLiteral("hj"), QStringLiteral("合计"), 4));
    }
};

}  // namespace

TEST_F(CellDefTest, ANewColumnNeedsAFreeNameThatIsNoSystemColumn)
{
    // RowNum and unitid are refused although the column list does not hold them, and XM clashes
    // with xm because names are compared without regard to case.
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("请输入标识！")},
        {QStringLiteral("RowNum"), QStringLiteral("标识必须唯一，当前标识已经存在，请重新输入！")},
        {QStringLiteral("unitid"), QStringLiteral("标识必须唯一，当前标识已经存在，请重新输入！")},
        {QStringLiteral("XM"), QStringLiteral("标识必须唯一，当前标识已经存在，请重新输入！")},
        {QStringLiteral("bz"), QString()},
    };
    for (const auto &c : cases) {
        for (const TFieldList *list : {static_cast<const TFieldList *>(&fields), static_cast<const TFieldList *>(nullptr)}) {
            // Also as the first column of a template, with nothing in the list.
            TFrmDataSel dlg;
            // The first 1 is the list kind of template (0 is the fixed table). The second 1 is the
            // page, and the widgets of a page carry its digit at the end of their names.
            dlg.Setup(1, 1, QStringLiteral("3"), 0, QString(), list ? *list : TFieldList(),
                      QStringLiteral("D|||1|0||False|False|1|False|False|False|3||||0"), QStringLiteral("5"));
            ASSERT_FALSE(dlg.EditField1->isReadOnly());
            dlg.EditField1->setText(c.name);
            dlg.EditCaption1->setText(QStringLiteral("备注"));
            boxes.clear();
            // With an empty list XM becomes free, while the blank name and the two system columns
            // are still refused. Of the ten runs three pass: bz twice and XM once.
            const bool expectOk = c.message.isEmpty() || (!list && c.name == QStringLiteral("XM"));
            EXPECT_EQ(dlg.CheckPage(), expectOk) << c.name.toStdString();
            if (!expectOk)
                EXPECT_TRUE(boxes.lastText().contains(c.message)) << boxes.lastText().toStdString();
        }
    }
}

// A column that quotes an enumeration opens with its table and field, and OK on the untouched page
// keeps them.
TEST_F(CellDefTest, TheEnumerationPageKeepsTheStoredTableAndField)
{
    // The indexes are positions in the two combo boxes. A page that fell back to the first entries
    // would still pass the SD_Code row, but fail the other two.
    const struct {
        const char *table, *field;
        int tableIndex, fieldIndex;
    } cases[] = {
        {"StandardDuty", "SD_Name", 0, 1},
        {"StandardDuty", "SD_Code", 0, 0},
        {"Duty", "D_Name", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // Item 11 is True for a column that quotes an enumeration; items 14 and 15 take the table
        // and the field.
        const QString tag = QStringLiteral("D|5|zw|2|20|职务|False|False|1|False|True|False|3|%1|%2||0")
                                .arg(QLatin1String(c.table), QLatin1String(c.field));
        TFrmDataSel dlg;
        dlg.Setup(1, 2, QStringLiteral("3"), 0, QString(), fields, tag, QStringLiteral("5"));
        EXPECT_TRUE(dlg.CbQuate2->isChecked());
        EXPECT_EQ(dlg.CmbTable2->currentIndex(), c.tableIndex);
        EXPECT_EQ(dlg.CmbField2->currentIndex(), c.fieldIndex);
        boxes.clear();
        EXPECT_TRUE(dlg.CheckPage()) << boxes.lastText().toStdString();
        EXPECT_TRUE(boxes.texts().isEmpty());
        EXPECT_EQ(NoteItem(dlg.Tag, ColTag::QTableName), QLatin1String(c.table));
        EXPECT_EQ(NoteItem(dlg.Tag, ColTag::QFName), QLatin1String(c.field));
    }
}

TEST_F(CellDefTest, TheItemChecksRefuseASecondIdCardOrFixedColumnAndBracketsInCaptions)
{
    {
        TFrmDataSel dlg;
        dlg.Setup(1, 1, QStringLiteral("3"), 0, QString(), fields,
                  QStringLiteral("D|||2|20||False|False|1|False|False|False|3||||0"), QStringLiteral("5"));
        // A free name, so the refusal can only come from the second identity number flag.
        dlg.EditField1->setText(QStringLiteral("sfzhb"));
        dlg.CbCheckOnce1->setChecked(true);
        // In Qt setChecked does not emit clicked, so the click handler has to be called by hand.
        dlg.CbCheckOnce1Click();
        EXPECT_FALSE(dlg.CheckPage());
        EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("身份证号码只能在一张报表中存在一列")));
        EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("错误信息"));
    }
    {
        // Works on a copy, so the fixed column xmmc does not reach the block below, which uses the
        // shared list again.
        TFieldList withFixed = fields;
        withFixed.add(field(QStringLiteral("xmmc"), QStringLiteral("项目"), 2, false, true));
        TFrmDataSel dlg;
        dlg.Setup(0, 1, QStringLiteral("3"), 0, QString(), withFixed,
                  QStringLiteral("DF|||1|0||False|False|1|False|False|False|3||||0||1|||False|0| "), QStringLiteral("4"));
        // Only a text column can become the fixed column.
        EXPECT_FALSE(dlg.CbFixCol1->isEnabled());
        // Entry 1 is text. The index change alone, with no handler called here, unlocks the fixed
        // column box and writes the default size 20 into the tag.
        dlg.CmbDataType1->setCurrentIndex(1);
        EXPECT_TRUE(dlg.CbFixCol1->isEnabled());
        EXPECT_EQ(NoteItem(dlg.Tag, ColTag::SizeNum), QStringLiteral("20"));
        dlg.CbFixCol1->setChecked(true);
        dlg.CbFixCol1Click();
        // Cells of the fixed column are not editable, so the 1 from the tag turns into 0.
        EXPECT_EQ(NoteItem(dlg.Tag, ColTag::EditType), QStringLiteral("0"));
        dlg.EditField1->setText(QStringLiteral("other"));
        boxes.clear();
        EXPECT_FALSE(dlg.CheckPage());
        EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("当前报表已经存在固定列")));
        // A fixed table offers the four first types only.
        EXPECT_EQ(dlg.CmbDataType1->count(), 4);
    }
    {
        TFrmDataSel dlg;
        dlg.Setup(1, 1, QStringLiteral("3"), 0, QString(), fields,
                  QStringLiteral("D|||1|0||False|False|1|False|False|False|3||||0"), QStringLiteral("5"));
        dlg.EditField1->setText(QStringLiteral("bz"));
        // Captions are written into tags and formula terms, where these characters are the
        // separators, as in (je:金额) or (je/金额:6). One of them inside a caption would split the
        // record in the wrong place.
        for (const char *caption : {"备注(元)", "a|b", "a:b", "a/b"}) {
            dlg.EditCaption1->setText(QString::fromUtf8(caption));
            boxes.clear();
            EXPECT_FALSE(dlg.CheckPage()) << caption;
            EXPECT_EQ(boxes.lastText(), QStringLiteral("不能输入字符“|”、“:”、“/”、“(”、“)”！"));
        }
    }
}

TEST_F(CellDefTest, TheColumnFormulaPageOffersFittingColumnsAndRefusesADoubleOperator)
{
    TFrmDataSel dlg;
    dlg.Setup(1, 3, QStringLiteral("6"), 0, QString(), fields,
              QStringLiteral("D|9|hj|4|0|合计|False|False|0|True|False|False|6||||0"), QStringLiteral("5"));
    QStringList offered;
    for (int i = 0; i < dlg.LbField3->count(); ++i)
        offered << dlg.LbField3->item(i)->text();
    // The number columns are offered as name-caption. The text columns are left out, and so is hj,
    // the column being defined, which would otherwise refer to itself.
    EXPECT_EQ(offered, QStringList({QStringLiteral("rs-人数"), QStringLiteral("dj-单价"), QStringLiteral("je-金额")}));

    // Row 2 is je, so the insert gives (je:金额) and the next click adds the minus sign.
    dlg.LbField3->setCurrentRow(2);
    dlg.BtnIn3Click();
    dlg.BtnDec3Click();
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::Formula), QStringLiteral("(je:金额)-"));
    dlg.BtnAdd3Click();
    EXPECT_EQ(boxes.lastText(), QStringLiteral("请确定公式末尾可以增加加号，再进行当前操作！"));
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::Formula), QStringLiteral("(je:金额)-"));
    // A formula that ends in an operator does not pass "确定".
    boxes.clear();
    EXPECT_FALSE(dlg.CheckPage());
    EXPECT_EQ(boxes.lastText(), QStringLiteral("当前公式不合法，请重新输入！"));
    // A column term after the trailing minus completes the formula, so the same check passes now.
    dlg.LbField3->setCurrentRow(0);
    dlg.BtnIn3Click();
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::Formula), QStringLiteral("(je:金额)-(rs:人数)"));
    EXPECT_TRUE(dlg.CheckPage());
    // The used columns are no longer offered.
    EXPECT_EQ(dlg.LbField3->count(), 1);
}

TEST_F(CellDefTest, CellSettingsOfferEditTypesByColumnTypeAndNeedTheirParts)
{
    {
        // A text column gets four entries, so the formula entries 4 and 5 of the amount column
        // below do not exist for it.
        TFrmDataSel dlg;
        dlg.Setup(0, 4, QStringLiteral("2"), 1, QStringLiteral("4|7"), fields,
                  QStringLiteral("DF|1|hc|2|10|行次|False|False|1|False|False|False|2||||0||1|||False|0| "),
                  QStringLiteral("5"));
        EXPECT_EQ(dlg.CmbEditType4->count(), 4);
    }
    TFrmDataSel dlg;
    dlg.Setup(0, 4, QStringLiteral("4"), 1, QStringLiteral("4|7"), fields,
              QStringLiteral("DF|1|je|4|0|金额|False|False|1|False|False|False|4||||0||1|||False|0| "),
              QStringLiteral("5"));
    EXPECT_EQ(dlg.CmbEditType4->count(), 6);
    // The tag holds neither a condition nor a formula, so each entry lacks the part it depends on:
    // 2 and 3 a condition, 4 and 5 a formula.
    const struct {
        int entry;
        QString message;
    } cases[] = {
        {2, QStringLiteral("如果选择当前表格为条件编辑，请设置当前表格的编辑条件！")},
        {3, QStringLiteral("如果选择当前表格为条件编辑，请设置当前表格的编辑条件！")},
        {4, QStringLiteral("如果选择当前表格为计算公式表格，请设置当前表格的计算公式！")},
        {5, QStringLiteral("如果选择当前表格为计算公式表格，请设置当前表格的计算公式！")},
    };
    for (const auto &c : cases) {
        dlg.CmbEditType4->setCurrentIndex(c.entry);
        boxes.clear();
        EXPECT_FALSE(dlg.CheckPage()) << c.entry;
        EXPECT_EQ(boxes.lastText(), c.message);
    }
    // Entry 3 reads the current table; 4 and 5 are computed.
    dlg.CmbEditType4->setCurrentIndex(3);
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::CanculateType), QStringLiteral("1"));
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::CellIsCanculate), QStringLiteral("False"));
    // Setting the index rewrites the tag without a handler call; going from entry 3 to 4 turns
    // CellIsCanculate from False to True.
    dlg.CmbEditType4->setCurrentIndex(4);
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::CellIsCanculate), QStringLiteral("True"));
    // Not editable: the condition and the formula are emptied.
    dlg.CmbEditType4->setCurrentIndex(0);
    EXPECT_EQ(NoteItem(dlg.Tag, ColTag::CanculateType), QStringLiteral("0"));
    EXPECT_TRUE(dlg.CheckPage());
}

TEST_F(CellDefTest, TheEditorBuildsAConditionAndAnInReportFormula)
{
    {
        TFrmDataSel_sub ed;
        // Mode 0 builds a condition and mode 1, used below, a formula; here too the digit ends the
        // widget names.
        ed.Setup(0, QStringLiteral("DF|1|je|4|0|金额|False|False|1|False|False|False|4||||0||2|||False|0| "), fields,
                 QString());
        ed.LbField0->setCurrentRow(11);  // 是否在京
        ed.BtnIn0Click();
        // The text grows in click order: field, equals sign, value. The finished term is enclosed
        // in brackets.
        ed.BtnEqual0Click();
        ed.EditStr0->setText(QStringLiteral("True"));
        ed.BtnStr0Click();
        EXPECT_EQ(ed.Condition(), QStringLiteral("(IsAtBJ=True)"));
        ed.BtnOkClick();
        EXPECT_EQ(NoteItem(ed.Tag, ColTag::EditCondition), QStringLiteral("(IsAtBJ=True)"));
    }
    TFrmDataSel_sub ed;
    ed.Setup(1, QStringLiteral("DF|1|je|4|0|金额|False|False|1|False|False|False|4||||0||4|||True|1| "), fields,
             QStringLiteral("4|7"));
    QStringList offered;
    for (int i = 0; i < ed.LbField1->count(); ++i)
        offered << ed.LbField1->item(i)->text();
    // Unlike the column formula page, this one also offers hj and the cell's own column je. A term
    // names a row as well, so a cell can be computed from other cells of its column.
    EXPECT_EQ(offered, QStringList({QStringLiteral("rs-人数"), QStringLiteral("dj-单价"), QStringLiteral("je-金额"),
                                    QStringLiteral("hj-合计")}));
    ed.LbField1->setCurrentRow(2);
    // The row has to be set before the insert, which builds it into the term; 6 and then 7 give
    // two different terms of the same column.
    ed.EditRow1->setValue(6);
    ed.BtnIn1Click();
    ed.BtnAdd1Click();
    ed.EditRow1->setValue(7);
    ed.BtnIn1Click();
    EXPECT_EQ(ed.Formula(), QStringLiteral("(je/金额:6)+(je/金额:7)"));
    ed.BtnOkClick();
    EXPECT_EQ(NoteItem(ed.Tag, ColTag::CellFormula), QStringLiteral("(je/金额:6)+(je/金额:7)"));
}

namespace {
// Needs the stored templates of TemplateTest, because the editor lists them as formula sources.
class CrossFormulaTest : public TemplateTest
{
};
}  // namespace

TEST_F(CrossFormulaTest, TheEditorListsInputSourcesAndBuildsSumAndRowTerms)
{
    const int list = makeStaffList();
    const Form source = makeForm(QStringLiteral("source"));
    // Turns staff into an output table; inlist, made by the same helper, is left alone and stays a
    // source.
    exec(QStringLiteral("update ReportM set AdaptScope=1 where Caption='staff'"));
    makeStaffList(QStringLiteral("inlist"));
    TFieldList none;
    const QString tag = QStringLiteral("DF|1|je|4|0|金额|False|False|1|False|False|False|4||||0||4|||True|2| ");
    TFrmDataSel_sub ed;
    // Item 23 of this tag is 2, a formula across reports, where the formula inside the report had
    // 1. The last argument is then the connection number instead of 4|7.
    ed.Setup(1, tag, none, QString::number(conn()));
    QStringList sources;
    for (int i = 0; i < ed.CbReport1->count(); ++i)
        sources << ed.CbReport1->itemText(i);
    // Output tables are no sources.
    EXPECT_FALSE(sources.contains(QStringLiteral("%1|staff").arg(list)));
    // What remains is source and inlist, each listed as id|caption.
    ASSERT_EQ(sources.size(), 2);
    EXPECT_TRUE(ed.MFormula1->isReadOnly());

    // A list source: the sum comes first.
    ed.CbReport1->setCurrentIndex(sources.indexOf(QRegularExpression(QStringLiteral(".*\\|inlist"))));
    ed.CbReport1Change();
    EXPECT_TRUE(ed.BtnSum1->isEnabled());
    ASSERT_EQ(ed.LbField1->count(), 1);  // je, the one amount column
    ed.LbField1->setCurrentRow(0);
    ed.BtnIn1Click();
    // Without the sum the insert adds nothing, since a list has no fixed row that a term could
    // name.
    EXPECT_EQ(ed.Formula(), QString());
    ed.BtnSum1Click();
    ed.BtnIn1Click();
    // In a sum term -1 fills the place of the row number.
    EXPECT_EQ(ed.Formula(), QStringLiteral("sum(je/补贴金额:-1:inlist)"));

    // Another source empties the formula; a fixed-row source takes rows 1 to 20.
    ed.CbReport1->setCurrentIndex(sources.indexOf(QStringLiteral("%1|source").arg(source.id)));
    ed.CbReport1Change();
    EXPECT_EQ(ed.Formula(), QString());
    EXPECT_FALSE(ed.BtnSum1->isEnabled());
    EXPECT_EQ(ed.EditRow1->maximum(), 20);
    ed.LbField1->setCurrentRow(1);
    ed.EditRow1->setValue(5);
    ed.BtnIn1Click();
    // The parts are column name, caption, row and source caption.
    EXPECT_EQ(ed.Formula(), QStringLiteral("(jsj/决算数:5:source)"));
    ed.BtnOkClick();
    EXPECT_EQ(NoteItem(ed.Tag, ColTag::CellFormula), QStringLiteral("(jsj/决算数:5:source)"));

    // A stored formula whose source is gone asks to be set again.
    TFrmDataSel_sub again;
    QString stale = tag;
    SetNoteItem(stale, ColTag::CellFormula, QStringLiteral("(jsj/决算数:5:gone)"));
    // No template is called gone, and Setup alone, without a click, brings up the message.
    again.Setup(1, stale, none, QString::number(conn()));
    EXPECT_EQ(boxes.lastText(), QStringLiteral("公式需调整,请重新设置!"));
}
