/*
 * Edits one design tag in a modal dialog with five pages: head or tail cell, column, enumeration
 * source, column formula, and cell settings of a fixed table. ShowDataSel copies the caller's tag
 * in through Setup, the control handlers write each change into that copy by item number, and
 * CheckPage must pass before the copy goes back; a cancel leaves the caller's tag as it was. The
 * m_loading flag is shared by Setup and the handlers: while it is set, filling the controls must
 * not write to the tag.
 */
#include "UntDataSel.h"

#include "FormulaGrammar.h"
#include "UntCellTags.h"
#include "UntDataSel_Sub.h"
#include "UntNoteCodec.h"
#include "UntTemplateTables.h"

#include "core/UntPublic.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Runs parallel to the entries of CbDateStyle: the combo's position is the index here. The fourth
// entry, "1997-03", therefore stores 24. Reordering one list without the other changes what
// existing tags show.
const int DateCodes[] = {12, 13, 22, 24, 27, 28};

// The stored type is the index plus one, so text at index 1 is type 2. A fixed table offers the
// first four names only, which makes their place at the front part of the contract.
const char16_t *TypeNames[] = {u"数字（整型）", u"字符", u"数字（单精度浮点数）", u"数字（双精度浮点数）",
                               u"自动编号", u"是/否", u"日期"};
// Here the index itself is the stored edit type, from 0 to 5. The two computed types come last so
// that a column without a number type can be offered just the first four.
const char16_t *EditTypeNames[] = {u"不可编辑", u"可编辑", u"条件编辑（无审核公式）", u"条件编辑（含审核公式）",
                                   u"计算公式（无计算条件）", u"计算公式（含计算条件）"};

// The types that can be calculated with: integer, single and double. Text, automatic number,
// yes/no and date are left out.
bool numberType(int t)
{
    return t == 1 || t == 3 || t == 4;
}

// Whether a candidate column's type fits a computed column's: integer takes integers; single
// integers and singles; double all three.
bool typeFits(int computed, int candidate)
{
    // The rule keeps a wider number out of a narrower result: a single column (3) accepts types 1
    // and 3 but not a double (4). A computed column that is not a number accepts nothing, so its
    // list of candidates stays empty.
    switch (computed) {
    case 1: return candidate == 1;
    case 3: return candidate == 1 || candidate == 3;
    case 4: return numberType(candidate);
    default: return false;
    }
}

}  // namespace

// An empty result means the text is accepted; otherwise it is the message to show. Callers test
// isEmpty rather than a separate flag.
QString RefusedCharacters(const QString &text)
{
    return HasRecordBreakingChar(text) ? RecordBreakingCharMessage() : QString();
}

TFrmDataSel::TFrmDataSel(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDataSel"));
    setWindowTitle(DataSelText::Caption);
    // Must run before the table of names below, which reads the control pointers that buildUi
    // assigns.
    buildUi();
    // The controls answer to their names, as the other forms' do.
    const std::pair<QObject *, const char *> names[] = {
        {Notebook1, "Notebook1"}, {EditRow0, "EditRow0"}, {EditCol0, "EditCol0"}, {RgTitle, "RgTitle"},
        {RbFixed0, "RbFixed0"}, {RbVariable0, "RbVariable0"}, {CBTitle, "CBTitle"}, {CmbLinkField, "CmbLinkField"},
        {GbSet0, "GbSet0"}, {EditField1, "EditField1"}, {EditCaption1, "EditCaption1"},
        {EditDataSize1, "EditDataSize1"}, {CmbDataType1, "CmbDataType1"}, {CbDateStyle, "CbDateStyle"},
        {CbCheckOnce1, "CbCheckOnce1"}, {CbEditType1, "CbEditType1"}, {CbFixCol1, "CbFixCol1"},
        {EditField2, "EditField2"}, {EditCaption2, "EditCaption2"}, {CbQuate2, "CbQuate2"}, {CmbTable2, "CmbTable2"},
        {CmbField2, "CmbField2"}, {EditField3, "EditField3"}, {EditCaption3, "EditCaption3"},
        {CbCanculate3, "CbCanculate3"}, {GbCanculate3, "GbCanculate3"}, {MFormula3, "MFormula3"},
        {LbField3, "LbField3"}, {BtnIn3, "BtnIn3"}, {BtnAdd3, "BtnAdd3"}, {BtnDec3, "BtnDec3"}, {BtnOut3, "BtnOut3"},
        {BtnClear3, "BtnClear3"}, {BtnCheck3, "BtnCheck3"}, {CmbEditType4, "CmbEditType4"},
        {CmbCanculate4, "CmbCanculate4"}, {EditStr4, "EditStr4"}, {EditCondition4, "EditCondition4"},
        {EditFormula4, "EditFormula4"}, {GbCondition4, "GbCondition4"}, {GbCanculate4, "GbCanculate4"},
        {CbCanculate4, "CbCanculate4"}, {BtnCondition4, "BtnCondition4"}, {BtnFormula4, "BtnFormula4"},
        {BtnOk, "BtnOk"}, {BitBtn2, "BitBtn2"}};
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));
}

// Creates the pages in the order of their page numbers, because Setup picks one by its index in
// the stack; a page inserted in the middle would shift the later ones. Combos are filled before
// their signals are connected, since adding the first item already moves the index from -1 to 0.
void TFrmDataSel::buildUi()
{
    auto *main = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget(this);
    main->addWidget(Notebook1, 1);

    // Page 0: a head or tail cell.
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("HeadAndTail"));
        auto *f = new QFormLayout(p);
        EditRow0 = new QLineEdit(p);
        EditRow0->setReadOnly(true);
        EditCol0 = new QLineEdit(p);
        EditCol0->setReadOnly(true);
        f->addRow(QStringLiteral("行："), EditRow0);
        f->addRow(QStringLiteral("列："), EditCol0);
        RgTitle = new QLabel(p);
        f->addRow(QStringLiteral("区域："), RgTitle);
        auto *types = new QHBoxLayout;
        RbFixed0 = new QRadioButton(QStringLiteral("固定字符"), p);
        RbVariable0 = new QRadioButton(QStringLiteral("可变字符"), p);
        types->addWidget(RbFixed0);
        types->addWidget(RbVariable0);
        f->addRow(QStringLiteral("显示类型："), types);
        GbSet0 = new QGroupBox(QStringLiteral("设置"), p);
        auto *g = new QVBoxLayout(GbSet0);
        CBTitle = new QCheckBox(QStringLiteral("显示标题字符"), GbSet0);
        CmbLinkField = new QComboBox(GbSet0);
        // Entries follow the order of UnitFieldCaptions, and CmbLinkFieldChange uses the combo's
        // index to look up the field in that same array. Sorting the combo would store the wrong
        // field.
        for (const auto &u : UnitFieldCaptions)
            CmbLinkField->addItem(QString::fromUtf16(u.caption));
        g->addWidget(CBTitle);
        g->addWidget(CmbLinkField);
        f->addRow(GbSet0);
        Notebook1->addWidget(p);
        // The clicked signal comes from the user's action and not from setChecked. Setup can
        // therefore set buttons and boxes without running their handlers, but code that wants the
        // effect must call the handler itself.
        connect(RbFixed0, &QRadioButton::clicked, this, &TFrmDataSel::RgShowType0Click);
        connect(RbVariable0, &QRadioButton::clicked, this, &TFrmDataSel::RgShowType0Click);
        connect(CBTitle, &QCheckBox::clicked, this, &TFrmDataSel::CBTitleClick);
        // Unlike clicked, currentIndexChanged is also emitted when code moves the index. Handlers
        // connected this way need the m_loading guard, directly or through setItem.
        connect(CmbLinkField, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CmbLinkFieldChange);
    }
    // Page 1: a column.
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("FieldData"));
        auto *f = new QFormLayout(p);
        EditField1 = new QLineEdit(p);
        EditField1->setMaxLength(20);
        // Letters only, or nothing; the empty case is left to CheckPage, which demands a name.
        EditField1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]*")), EditField1));
        EditCaption1 = new QLineEdit(p);
        EditCaption1->setMaxLength(60);
        CmbDataType1 = new QComboBox(p);
        EditDataSize1 = new QLineEdit(p);
        // The pattern admits digits of any length, so an empty text or a number too large for an
        // int still gets through. The conversion in EditDataSize1Exit catches both.
        EditDataSize1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EditDataSize1));
        CbDateStyle = new QComboBox(p);
        for (const char16_t *s : {u"1997年3月4日", u"1997年3月", u"1997-03-04", u"1997-03", u"1997.03.04", u"1997.03"})
            CbDateStyle->addItem(QString::fromUtf16(s));
        CbCheckOnce1 = new QCheckBox(QStringLiteral("身份证号码"), p);
        CbEditType1 = new QCheckBox(QStringLiteral("可以编辑"), p);
        CbFixCol1 = new QCheckBox(QStringLiteral("固定列"), p);
        f->addRow(QStringLiteral("标识："), EditField1);
        f->addRow(QStringLiteral("名称："), EditCaption1);
        f->addRow(QStringLiteral("数据类型："), CmbDataType1);
        f->addRow(QStringLiteral("长度："), EditDataSize1);
        f->addRow(QStringLiteral("日期格式："), CbDateStyle);
        f->addRow(CbCheckOnce1);
        f->addRow(CbEditType1);
        f->addRow(CbFixCol1);
        Notebook1->addWidget(p);
        connect(EditField1, &QLineEdit::editingFinished, this, &TFrmDataSel::EditField1Exit);
        connect(EditCaption1, &QLineEdit::editingFinished, this, &TFrmDataSel::EditCaption1Exit);
        connect(CmbDataType1, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CmbDataType1Change);
        connect(CbDateStyle, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CbDateStyleChange);
        // The result is dropped here: leaving the box only reports a bad number. CheckPage uses
        // the result to keep the dialog open.
        connect(EditDataSize1, &QLineEdit::editingFinished, this, [this] { EditDataSize1Exit(); });
        connect(CbCheckOnce1, &QCheckBox::clicked, this, &TFrmDataSel::CbCheckOnce1Click);
        connect(CbEditType1, &QCheckBox::clicked, this, &TFrmDataSel::CbEditType1Click);
        connect(CbFixCol1, &QCheckBox::clicked, this, &TFrmDataSel::CbFixCol1Click);
    }
    // Page 2: the enumeration source.
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("EnumerateField"));
        auto *f = new QFormLayout(p);
        EditField2 = new QLineEdit(p);
        EditField2->setReadOnly(true);
        EditCaption2 = new QLineEdit(p);
        EditCaption2->setReadOnly(true);
        CbQuate2 = new QCheckBox(QStringLiteral("引用枚举字典"), p);
        CmbTable2 = new QComboBox(p);
        // Position 0 stands for StandardDuty and 1 for Duty, in Setup as well as in
        // CmbTable2Change. Both must change if the entries do.
        CmbTable2->addItems({QStringLiteral("标准职务"), QStringLiteral("职务")});
        CmbField2 = new QComboBox(p);
        f->addRow(QStringLiteral("标识："), EditField2);
        f->addRow(QStringLiteral("名称："), EditCaption2);
        f->addRow(CbQuate2);
        f->addRow(QStringLiteral("枚举表："), CmbTable2);
        f->addRow(QStringLiteral("枚举字段："), CmbField2);
        Notebook1->addWidget(p);
        connect(CbQuate2, &QCheckBox::clicked, this, &TFrmDataSel::CbQuate2Click);
        connect(CmbTable2, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CmbTable2Change);
        // Connected to activated, which is emitted for a choice by the user. CmbTable2Change
        // clears and refills this combo, and with currentIndexChanged those steps would store a
        // field that nobody chose.
        connect(CmbField2, &QComboBox::activated, this, &TFrmDataSel::CmbField2Change);
    }
    // Page 3: the column formula.
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("CanculateCol"));
        auto *v = new QVBoxLayout(p);
        auto *f = new QFormLayout;
        EditField3 = new QLineEdit(p);
        EditField3->setReadOnly(true);
        EditCaption3 = new QLineEdit(p);
        EditCaption3->setReadOnly(true);
        f->addRow(QStringLiteral("标识："), EditField3);
        f->addRow(QStringLiteral("名称："), EditCaption3);
        v->addLayout(f);
        CbCanculate3 = new QCheckBox(QStringLiteral("计算公式"), p);
        v->addWidget(CbCanculate3);
        GbCanculate3 = new QGroupBox(p);
        auto *g = new QHBoxLayout(GbCanculate3);
        auto *left = new QVBoxLayout;
        left->addWidget(new QLabel(QStringLiteral("可选列"), GbCanculate3));
        LbField3 = new QListWidget(GbCanculate3);
        left->addWidget(LbField3);
        g->addLayout(left);
        auto *buttons = new QVBoxLayout;
        BtnIn3 = new QPushButton(QStringLiteral(">>"), GbCanculate3);
        BtnAdd3 = new QPushButton(QStringLiteral("+"), GbCanculate3);
        BtnDec3 = new QPushButton(QStringLiteral("-"), GbCanculate3);
        BtnOut3 = new QPushButton(QStringLiteral("<<"), GbCanculate3);
        BtnClear3 = new QPushButton(QStringLiteral("清空"), GbCanculate3);
        BtnCheck3 = new QPushButton(QStringLiteral("校验"), GbCanculate3);
        for (QPushButton *b : {BtnIn3, BtnAdd3, BtnDec3, BtnOut3, BtnClear3, BtnCheck3})
            buttons->addWidget(b);
        g->addLayout(buttons);
        MFormula3 = new QPlainTextEdit(GbCanculate3);
        // The formula grows and shrinks through the buttons alone, so terms and signs keep their
        // form. The text can still be selected, which BtnOut3Click depends on.
        MFormula3->setReadOnly(true);
        g->addWidget(MFormula3, 1);
        v->addWidget(GbCanculate3, 1);
        Notebook1->addWidget(p);
        connect(BtnIn3, &QPushButton::clicked, this, &TFrmDataSel::BtnIn3Click);
        connect(LbField3, &QListWidget::itemDoubleClicked, this, &TFrmDataSel::BtnIn3Click);
        connect(LbField3, &QListWidget::currentTextChanged, LbField3, &QListWidget::setToolTip);
        connect(BtnAdd3, &QPushButton::clicked, this, &TFrmDataSel::BtnAdd3Click);
        connect(BtnDec3, &QPushButton::clicked, this, &TFrmDataSel::BtnDec3Click);
        connect(BtnOut3, &QPushButton::clicked, this, &TFrmDataSel::BtnOut3Click);
        connect(BtnClear3, &QPushButton::clicked, this, &TFrmDataSel::BtnClear3Click);
        connect(BtnCheck3, &QPushButton::clicked, this, &TFrmDataSel::BtnCheck3Click);
        connect(CbCanculate3, &QCheckBox::clicked, this, &TFrmDataSel::CbCanculate3Click);
    }
    // Page 4: the settings of a fixed table's data cells.
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("CanculateForm"));
        auto *v = new QVBoxLayout(p);
        auto *f = new QFormLayout;
        CmbEditType4 = new QComboBox(p);
        EditStr4 = new QLineEdit(p);
        f->addRow(QStringLiteral("编辑类型："), CmbEditType4);
        f->addRow(QStringLiteral("固定字符："), EditStr4);
        v->addLayout(f);
        GbCondition4 = new QGroupBox(QStringLiteral("条件设置"), p);
        auto *gc = new QHBoxLayout(GbCondition4);
        EditCondition4 = new QLineEdit(GbCondition4);
        EditCondition4->setReadOnly(true);
        BtnCondition4 = new QPushButton(QStringLiteral("设置条件"), GbCondition4);
        gc->addWidget(EditCondition4, 1);
        gc->addWidget(BtnCondition4);
        v->addWidget(GbCondition4);
        GbCanculate4 = new QGroupBox(QStringLiteral("计算设置"), p);
        auto *gf = new QFormLayout(GbCanculate4);
        CbCanculate4 = new QCheckBox(QStringLiteral("计算表格"), GbCanculate4);
        CmbCanculate4 = new QComboBox(GbCanculate4);
        // The position plus one is the stored formula kind: 1 for the current table, 2 for a
        // formula across tables. Kind 0 means none and shows as no selection.
        CmbCanculate4->addItems({QStringLiteral("当前表格公式"), QStringLiteral("跨表列公式")});
        auto *fr = new QHBoxLayout;
        EditFormula4 = new QLineEdit(GbCanculate4);
        EditFormula4->setReadOnly(true);
        BtnFormula4 = new QPushButton(QStringLiteral("设置公式"), GbCanculate4);
        fr->addWidget(EditFormula4, 1);
        fr->addWidget(BtnFormula4);
        gf->addRow(CbCanculate4);
        gf->addRow(QStringLiteral("公式类型："), CmbCanculate4);
        gf->addRow(QStringLiteral("公式："), fr);
        v->addWidget(GbCanculate4);
        v->addStretch(1);
        Notebook1->addWidget(p);
        connect(CmbEditType4, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CmbEditType4Change);
        connect(CmbCanculate4, &QComboBox::currentIndexChanged, this, &TFrmDataSel::CmbCanculate4Change);
        connect(CbCanculate4, &QCheckBox::clicked, this, &TFrmDataSel::CbCanculate4Click);
        connect(BtnCondition4, &QPushButton::clicked, this, &TFrmDataSel::BtnCondition4Click);
        connect(BtnFormula4, &QPushButton::clicked, this, &TFrmDataSel::BtnFormula4Click);
        // A refused text never reaches the tag, so the tag still holds the last accepted one and
        // the box can be restored from it.
        connect(EditStr4, &QLineEdit::editingFinished, this, [this] {
            const QString refused = RefusedCharacters(EditStr4->text());
            if (!refused.isEmpty()) {
                ShowInfo(refused);
                EditStr4->setText(item(ColTag::CellShowStr));
                return;
            }
            setItem(ColTag::CellShowStr, EditStr4->text());
        });
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("确定"), this);
    BitBtn2 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BitBtn2);
    main->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmDataSel::BtnOkClick);
    // Rejecting skips CheckPage and leaves the edited copy to be discarded with the dialog.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// Reads the working copy, so handlers see changes made earlier in the same session and not just
// what Setup loaded.
QString TFrmDataSel::item(int index) const
{
    return NoteItem(Tag, index);
}

// The common write path of the handlers. The guard matters most for handlers without a test of
// their own: when Setup sets CbDateStyle to -1, CbDateStyleChange would otherwise overwrite the
// stored date style with 0.
void TFrmDataSel::setItem(int index, const QString &value)
{
    if (!m_loading)
        SetNoteItem(Tag, index, value);
}

// Loads the working copy and fills the controls of the requested page; the other pages keep
// whatever they had. Call it before the dialog is shown, since CheckPage and the handlers rely on
// Page, RepType and Fields set here. The loading flag is lowered early in two places, where a
// handler has to write for real.
void TFrmDataSel::Setup(int repType, int page, const QString &colText, int budgetType, const QString &dataRows,
                        const TFieldList &fields, const QString &tag, const QString &rowText)
{
    m_loading = true;
    RepType = repType;
    Page = page;
    BudgetType = budgetType;
    DataRows = dataRows;
    Fields = fields;
    Tag = tag;
    Notebook1->setCurrentIndex(page);
    switch (page) {
    case 0: {
        EditRow0->setText(rowText);
        EditCol0->setText(colText);
        m_head = NoteBool(Tag, HeadTag::HeadOrTail);
        RgTitle->setText(m_head ? QStringLiteral("表头") : QStringLiteral("表尾"));
        // Anything other than "2" counts as fixed text, a blank item included.
        const bool variable = item(HeadTag::ShowType) == QLatin1String("2");
        RbVariable0->setChecked(variable);
        RbFixed0->setChecked(!variable);
        CBTitle->setVisible(m_head);
        CBTitle->setChecked(m_head && NoteBool(Tag, HeadTag::IsTitle));
        CmbLinkField->setCurrentIndex(-1);
        if (variable) {
            const QString caption = UnitFieldCaptionOf(item(HeadTag::AssociateField));
            // A field without a known caption leaves the combo unselected. CheckPage then refuses
            // a variable cell unless another field is chosen or, in the head, the title is ticked.
            CmbLinkField->setCurrentIndex(caption.isEmpty() ? -1 : CmbLinkField->findText(caption));
        }
        CmbLinkField->setEnabled(!CBTitle->isChecked());
        GbSet0->setVisible(variable);
        break;
    }
    case 1: {
        const QString name = item(ColTag::FName);
        EditField1->setText(name);
        // A name can be typed only while the column has none. Read-only also serves as the mark of
        // an existing column: EditField1Exit then stores nothing and CheckPage skips the test for
        // a taken name.
        EditField1->setReadOnly(!name.isEmpty());
        EditCaption1->setText(item(ColTag::Caption));
        CmbDataType1->clear();
        const int types = repType == 0 ? 4 : 7;
        for (int i = 0; i < types; ++i)
            CmbDataType1->addItem(QString::fromUtf16(TypeNames[i]));
        const int type = NoteInt(Tag, ColTag::FieldType, 1);
        // Stored type 3 selects position 2. Type 7 in a fixed table, which offers four types,
        // selects nothing. A missing type was read as 1 above and selects the first entry.
        CmbDataType1->setCurrentIndex(type >= 1 && type <= types ? type - 1 : -1);
        EditDataSize1->setText(item(ColTag::SizeNum));
        EditDataSize1->setEnabled(type == 2);
        const int style = NoteInt(Tag, ColTag::DateStyle);
        // Starts from no selection, so a code that is not in DateCodes, such as 0, shows an empty
        // combo rather than the style of an earlier entry.
        CbDateStyle->setCurrentIndex(-1);
        for (int i = 0; i < 6; ++i)
            if (DateCodes[i] == style)
                CbDateStyle->setCurrentIndex(i);
        CbDateStyle->setEnabled(type == 7);
        CbCheckOnce1->setVisible(repType == 1);
        CbCheckOnce1->setChecked(NoteBool(Tag, ColTag::IsCheckOnce));
        CbEditType1->setVisible(repType == 1);
        CbEditType1->setChecked(item(ColTag::EditType) == QLatin1String("1"));
        CbFixCol1->setVisible(repType == 0);
        CbFixCol1->setChecked(NoteBool(Tag, ColTag::IsFiexedCol));
        // The fixed column holds the row texts, so only a text column can become it.
        CbFixCol1->setEnabled(CbFixCol1->isChecked() || type == 2);
        break;
    }
    case 2: {
        EditField2->setText(item(ColTag::FName));
        EditCaption2->setText(item(ColTag::Caption));
        const bool quote = NoteBool(Tag, ColTag::IsQuate);
        CbQuate2->setChecked(quote);
        CmbTable2->setEnabled(quote);
        CmbField2->setEnabled(quote);
        const QString table = item(ColTag::QTableName);
        // Read before the table combo moves: its change handler empties the stored field.
        const QString field = item(ColTag::QFName);
        CmbTable2->setCurrentIndex(table.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0 ? 0
                                   : table.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0      ? 1
                                                                                                          : -1);
        // The handler is called by hand because setting the index emits nothing when it does not
        // change; the combo already stands at 0 after buildUi. With the flag lowered it stores the
        // table name in its standard spelling and empties the field, so the field saved above has
        // to be put back below.
        m_loading = false;
        CmbTable2Change();
        m_loading = true;
        const int t = CmbTable2->currentIndex();
        int f = -1;
        // The positions must match the order in which CmbTable2Change adds the fields. A field
        // that does not belong to the chosen table stays at -1, and its item stays empty until the
        // user picks one.
        if (t == 0 && field.compare(QLatin1String("SD_Code"), Qt::CaseInsensitive) == 0)
            f = 0;
        else if (t == 0 && field.compare(QLatin1String("SD_Name"), Qt::CaseInsensitive) == 0)
            f = 1;
        else if (t == 1 && field.compare(QLatin1String("D_Name"), Qt::CaseInsensitive) == 0)
            f = 0;
        CmbField2->setCurrentIndex(f);
        // Writes directly, because setItem would do nothing while the loading flag is set.
        if (f >= 0)
            SetNoteItem(Tag, ColTag::QFName, field);
        break;
    }
    case 3: {
        EditField3->setText(item(ColTag::FName));
        EditCaption3->setText(item(ColTag::Caption));
        CbCanculate3->setChecked(NoteBool(Tag, ColTag::IsCanculate));
        GbCanculate3->setEnabled(CbCanculate3->isChecked());
        MFormula3->setPlainText(item(ColTag::Formula));
        // Has to follow the formula text, since the columns already used are read from the box and
        // not from the tag.
        FilterFieldList();
        break;
    }
    case 4: {
        CmbEditType4->clear();
        // The computed edit types 4 and 5 make sense for numbers only, so other columns get four
        // entries.
        const int n = numberType(NoteInt(Tag, ColTag::FieldType)) ? 6 : 4;
        for (int i = 0; i < n; ++i)
            CmbEditType4->addItem(QString::fromUtf16(EditTypeNames[i]));
        const int e = NoteInt(Tag, ColTag::CellEditType, 1);
        EditStr4->setText(item(ColTag::CellShowStr));
        EditCondition4->setText(item(ColTag::EditCondition));
        EditFormula4->setText(item(ColTag::CellFormula).trimmed());
        const int kind = NoteInt(Tag, ColTag::CanculateType);
        CmbCanculate4->setCurrentIndex(kind >= 1 && kind <= 2 ? kind - 1 : -1);
        CbCanculate4->setChecked(NoteBool(Tag, ColTag::CellIsCanculate));
        // A stored type outside the offered range falls back to 1, editable. For example, 5 on a
        // text column, which has four entries, becomes 1.
        CmbEditType4->setCurrentIndex(e >= 0 && e < n ? e : 1);
        // Lowered so that the handler really applies the edit type: it enables the groups and
        // empties items that do not belong to it, in the tag as well. It must run after the other
        // controls are filled, because it compares and clears them.
        m_loading = false;
        CmbEditType4Change();
        break;
    }
    default:
        break;
    }
    m_loading = false;
}

// ---------------------------------------------------------------- page 0

void TFrmDataSel::RgShowType0Click()
{
    // A fixed text can have neither title nor field. Unticking the box by code emits no click, so
    // CBTitleClick is called to store "False". Moving the combo to -1 does emit, and
    // CmbLinkFieldChange then clears the field.
    if (RbFixed0->isChecked()) {
        CBTitle->setChecked(false);
        CBTitleClick();
        CmbLinkField->setCurrentIndex(-1);
        setItem(HeadTag::ShowType, QStringLiteral("1"));
        GbSet0->setVisible(false);
    } else {
        setItem(HeadTag::ShowType, QStringLiteral("2"));
        GbSet0->setVisible(true);
    }
}

// Title and linked field exclude each other. Ticking the title deselects the field, which empties
// its items through CmbLinkFieldChange, and locks the combo; unticking only opens the combo again.
void TFrmDataSel::CBTitleClick()
{
    if (CBTitle->isChecked()) {
        setItem(HeadTag::IsTitle, QStringLiteral("True"));
        CmbLinkField->setCurrentIndex(-1);
        CmbLinkField->setEnabled(false);
    } else {
        setItem(HeadTag::IsTitle, QStringLiteral("False"));
        CmbLinkField->setEnabled(true);
    }
}

void TFrmDataSel::CmbLinkFieldChange()
{
    if (m_loading)
        return;
    const int i = CmbLinkField->currentIndex();
    // The two items are set or emptied as a pair, so a field never stays without its H or T mark.
    // The upper bound keeps the index inside the array.
    if (i >= 0 && i < int(UnitFieldCaptions.size())) {
        setItem(HeadTag::AssociateField, QLatin1String(UnitFieldCaptions[i].field));
        setItem(HeadTag::ShowStr, m_head ? QStringLiteral("H") : QStringLiteral("T"));
    } else {
        setItem(HeadTag::AssociateField, QString());
        setItem(HeadTag::ShowStr, QString());
    }
}

// ---------------------------------------------------------------- page 1

void TFrmDataSel::EditField1Exit()
{
    if (!EditField1->isReadOnly())
        setItem(ColTag::FName, EditField1->text().trimmed());
}

void TFrmDataSel::EditCaption1Exit()
{
    // The test comes before the write, so a refused caption leaves the tag unchanged and the box
    // goes back to the caption stored there.
    const QString refused = RefusedCharacters(EditCaption1->text());
    if (!refused.isEmpty()) {
        ShowInfo(refused);
        EditCaption1->setText(item(ColTag::Caption));
        EditCaption1->setFocus();
        return;
    }
    setItem(ColTag::Caption, EditCaption1->text());
}

// A new type resets whatever depends on the old one, on screen and in the tag. Changing from text
// to integer sets the size to 0 and drops the fixed column; changing to text sets size 20,
// replacing any size typed before.
void TFrmDataSel::CmbDataType1Change()
{
    if (m_loading)
        return;
    const int type = CmbDataType1->currentIndex() + 1;
    setItem(ColTag::FieldType, QString::number(type));
    if (type != 2) {
        EditDataSize1->setText(QStringLiteral("0"));
        // Stored explicitly, because setText does not emit editingFinished and EditDataSize1Exit
        // would not run.
        setItem(ColTag::SizeNum, QStringLiteral("0"));
        EditDataSize1->setEnabled(false);
        if (RepType == 0) {
            CbFixCol1->setChecked(false);
            setItem(ColTag::IsFiexedCol, QStringLiteral("False"));
            CbFixCol1->setEnabled(false);
        }
    } else {
        EditDataSize1->setEnabled(true);
        EditDataSize1->setText(QStringLiteral("20"));
        setItem(ColTag::SizeNum, QStringLiteral("20"));
        if (RepType == 0)
            CbFixCol1->setEnabled(true);
    }
    if (type != 7) {
        CbDateStyle->setCurrentIndex(-1);
        // Needed besides the line above: when the combo was already at -1, no signal is emitted
        // and the style would keep its old value.
        setItem(ColTag::DateStyle, QStringLiteral("0"));
    }
    CbDateStyle->setEnabled(type == 7);
}

void TFrmDataSel::CbDateStyleChange()
{
    const int i = CbDateStyle->currentIndex();
    // No selection is stored as 0, which is not one of the codes and so loads as an empty combo
    // again.
    setItem(ColTag::DateStyle, QString::number(i >= 0 && i < 6 ? DateCodes[i] : 0));
}

bool TFrmDataSel::EditDataSize1Exit()
{
    bool ok = false;
    EditDataSize1->text().trimmed().toInt(&ok);
    // A text that is no number matters only while the box is enabled, that is, for a text column.
    // When it is disabled the function succeeds and leaves the stored size alone.
    if (!ok && EditDataSize1->isEnabled()) {
        ShowInfo(DataSelText::BadNumber);
        EditDataSize1->setFocus();
        return false;
    }
    if (ok)
        setItem(ColTag::SizeNum, QString::number(EditDataSize1->text().trimmed().toInt()));
    return true;
}

void TFrmDataSel::CbCheckOnce1Click()
{
    setItem(ColTag::IsCheckOnce, BoolText(CbCheckOnce1->isChecked()));
}

void TFrmDataSel::CbEditType1Click()
{
    setItem(ColTag::EditType, CbEditType1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFrmDataSel::CbFixCol1Click()
{
    if (CbFixCol1->isChecked()) {
        setItem(ColTag::IsFiexedCol, QStringLiteral("True"));
        // A fixed column cannot be editable, so the edit flag falls with it. It is stored by hand
        // because setChecked emits no click. Unticking the fixed column later does not bring the
        // flag back.
        CbEditType1->setChecked(false);
        setItem(ColTag::EditType, QStringLiteral("0"));
    } else {
        setItem(ColTag::IsFiexedCol, QStringLiteral("False"));
    }
}

// ---------------------------------------------------------------- page 2

void TFrmDataSel::CbQuate2Click()
{
    const bool on = CbQuate2->isChecked();
    CmbTable2->setEnabled(on);
    CmbField2->setEnabled(on);
    if (on) {
        setItem(ColTag::IsQuate, QStringLiteral("True"));
    } else {
        // Deselecting runs CmbTable2Change, which leaves the table name alone when nothing is
        // selected. The name is therefore emptied separately below.
        CmbTable2->setCurrentIndex(-1);
        CmbField2->clear();
        setItem(ColTag::IsQuate, QStringLiteral("False"));
        setItem(ColTag::QTableName, QString());
        setItem(ColTag::QFName, QString());
    }
}

// Rebuilds the field list for the selected table. The stored field is emptied because a field of
// the previous table has no meaning in the new one; Setup must save it first for this reason.
void TFrmDataSel::CmbTable2Change()
{
    CmbField2->clear();
    const int t = CmbTable2->currentIndex();
    if (t == 0)
        CmbField2->addItems({QStringLiteral("sd编码"), QStringLiteral("sd名称")});
    else if (t == 1)
        CmbField2->addItem(QStringLiteral("d名称"));
    // Filling the combo selects its first entry by itself. Going back to -1 forces a deliberate
    // choice, and CheckPage recognises a missing field by that index.
    CmbField2->setCurrentIndex(-1);
    if (t >= 0)
        setItem(ColTag::QTableName, t == 0 ? QStringLiteral("StandardDuty") : QStringLiteral("Duty"));
    setItem(ColTag::QFName, QString());
}

void TFrmDataSel::CmbField2Change()
{
    const int t = CmbTable2->currentIndex();
    if (t < 0) {
        ShowInfo(DataSelText::TableFirst);
        return;
    }
    const int f = CmbField2->currentIndex();
    if (t == 0)
        setItem(ColTag::QFName, f == 0 ? QStringLiteral("SD_Code") : QStringLiteral("SD_Name"));
    else
        setItem(ColTag::QFName, QStringLiteral("D_Name"));
}

// ---------------------------------------------------------------- page 3

void TFrmDataSel::FilterFieldList()
{
    LbField3->clear();
    const QString self = item(ColTag::FName);
    const int type = NoteInt(Tag, ColTag::FieldType);
    // Columns already named in the formula are not offered again.
    QStringList used;
    const QStringList pieces = MFormula3->toPlainText().split(QLatin1Char(':'));
    // A term reads "(name:caption)", so each ":" is preceded by a name. "(ab:x)+(cd:y)" splits
    // into "(ab", "x)+(cd" and "y)"; the text after the last bracket gives ab and cd, and the
    // final piece is skipped because no ":" follows it.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        const int open = pieces[i].lastIndexOf(QLatin1Char('('));
        used << (open >= 0 ? pieces[i].mid(open + 1) : pieces[i]);
    }
    for (const TFieldEntry &e : Fields.items()) {
        if (e.data.FName.compare(self, Qt::CaseInsensitive) == 0 || !typeFits(type, e.data.FieldType))
            continue;
        if (used.contains(e.data.FName, Qt::CaseInsensitive))
            continue;
        // The list shows the entry's key, and BtnIn3Click hands that text back to Fields.find.
        // Showing another text would break the lookup.
        LbField3->addItem(e.key);
    }
}

void TFrmDataSel::BtnIn3Click()
{
    QListWidgetItem *chosen = LbField3->currentItem();
    const QString f = MFormula3->toPlainText();
    // A term may start the formula or follow a sign; after another term it is refused, so two
    // terms never stand side by side without a sign.
    if (!chosen || !(f.isEmpty() || f.endsWith(QLatin1Char('+')) || f.endsWith(QLatin1Char('-')))) {
        ShowInfo(DataSelText::AddColumnRefused);
        return;
    }
    const TFieldData *d = Fields.find(chosen->text());
    if (!d)
        return;
    MFormula3->setPlainText(f + ColumnFormulaTermText(d->FName, d->Caption));
    // takeItem hands the item over to the caller, so it must be deleted here. The item is gone
    // afterwards, which is why its text is read before this line.
    delete LbField3->takeItem(LbField3->row(chosen));
    setItem(ColTag::Formula, MFormula3->toPlainText());
}

void TFrmDataSel::BtnAdd3Click()
{
    const QString f = MFormula3->toPlainText();
    // Two signs in a row are refused, whichever they are. Clicking after "(ab:x)+" changes
    // nothing, while after "(ab:x)" it gives "(ab:x)+" and a further column can be added.
    if (f.endsWith(QLatin1Char('+')) || f.endsWith(QLatin1Char('-'))) {
        ShowInfo(DataSelText::PlusRefused);
        return;
    }
    MFormula3->setPlainText(f + QLatin1Char('+'));
    setItem(ColTag::Formula, MFormula3->toPlainText());
}

void TFrmDataSel::BtnDec3Click()
{
    const QString f = MFormula3->toPlainText();
    // Same rule as for plus: a sign already at the end blocks the minus too, so "+-" cannot arise.
    // To swap a sign, take the old one out first.
    if (f.endsWith(QLatin1Char('+')) || f.endsWith(QLatin1Char('-'))) {
        ShowInfo(DataSelText::MinusRefused);
        return;
    }
    MFormula3->setPlainText(f + QLatin1Char('-'));
    setItem(ColTag::Formula, MFormula3->toPlainText());
}

void TFrmDataSel::BtnOut3Click()
{
    QTextCursor c = MFormula3->textCursor();
    const QString sel = c.selectedText().trimmed();
    const bool op = sel == QLatin1String("+") || sel == QLatin1String("-");
    // Accepts a single whole term. "(ab:x)+(cd:y)" also begins and ends with brackets, but the
    // sign inside gives it away as two terms and it is refused.
    const bool term = sel.startsWith(QLatin1Char('(')) && sel.endsWith(QLatin1Char(')')) && sel.contains(QLatin1Char(':')) &&
                      !sel.contains(QLatin1Char('+')) && !sel.contains(QLatin1Char('-'));
    if (!op && !term) {
        ShowInfo(QStringLiteral("请选择特定列项进行操作！"));
        return;
    }
    QString f = MFormula3->toPlainText();
    // The test used the trimmed selection, but the removal takes the selection as it stands,
    // surrounding blanks included. The positions count in the same plain text that f was read
    // from.
    const int start = c.selectionStart(), end = c.selectionEnd();
    f.remove(start, end - start);
    MFormula3->setPlainText(f);
    setItem(ColTag::Formula, f);
    // The removed column is no longer found in the formula, so refilling the list offers it again.
    FilterFieldList();
}

void TFrmDataSel::BtnClear3Click()
{
    MFormula3->clear();
    setItem(ColTag::Formula, QString());
    // With an empty formula no column counts as used, so the list is complete again.
    FilterFieldList();
}

void TFrmDataSel::BtnCheck3Click()
{
    // Reports the result without changing the text or the tag. CheckPage runs the same test on
    // confirmation, so using this button is optional.
    if (CheckColumnFormulaText(MFormula3->toPlainText()))
        ShowInfo(FormulaValidMessage());
    else
        ShowInfo(FormulaInvalidMessage());
}

void TFrmDataSel::CbCanculate3Click()
{
    if (CbCanculate3->isChecked()) {
        setItem(ColTag::IsCanculate, QStringLiteral("True"));
    } else {
        setItem(ColTag::IsCanculate, QStringLiteral("False"));
        // Unticking discards the formula instead of keeping it hidden, so the tag does not hold a
        // formula for a column that is not computed. Ticking again starts from an empty formula.
        MFormula3->clear();
        setItem(ColTag::Formula, QString());
        FilterFieldList();
    }
    GbCanculate3->setEnabled(CbCanculate3->isChecked());
}

// ---------------------------------------------------------------- page 4

void TFrmDataSel::CmbEditType4Change()
{
    // Stops the calls made while Setup clears and fills the combo; without it, items would be
    // emptied before Setup had read them.
    if (m_loading)
        return;
    const int e = CmbEditType4->currentIndex();
    if (e < 0)
        return;
    setItem(ColTag::CellEditType, QString::number(e));
    // Which parts each edit type has: 0 a text; 1 nothing; 2 text and condition; 3 text, condition
    // and check formula; 4 a formula; 5 all three. Parts a type lacks are disabled and emptied
    // below. Going from 5 to 4, for example, loses the text and the condition but keeps the
    // formula.
    const bool text = e == 0 || e == 2 || e == 3 || e == 5;
    const bool condition = e == 2 || e == 3 || e == 5;
    const bool formula = e >= 3;
    EditStr4->setEnabled(text);
    GbCondition4->setEnabled(condition);
    GbCanculate4->setEnabled(formula);
    if (!text) {
        EditStr4->clear();
        setItem(ColTag::CellShowStr, QString());
    }
    if (!condition) {
        EditCondition4->clear();
        setItem(ColTag::EditCondition, QString());
    }
    if (!formula) {
        EditFormula4->clear();
        setItem(ColTag::CellFormula, QString());
        CbCanculate4->setChecked(false);
        setItem(ColTag::CellIsCanculate, QStringLiteral("False"));
        CmbCanculate4->setCurrentIndex(-1);
        // Also covers the case where the combo already had no selection and its handler did not
        // run.
        setItem(ColTag::CanculateType, QStringLiteral("0"));
    }
    GbCanculate4->setTitle(e == 3 ? QStringLiteral("审核公式") : QStringLiteral("计算设置"));
    CbCanculate4->setVisible(e != 3);
    CmbCanculate4->setVisible(e != 3);
    if (e == 3) {
        // A check formula always reads the current table.
        if (CbCanculate4->isChecked())
            CbCanculate4->setChecked(false);
        setItem(ColTag::CellIsCanculate, QStringLiteral("False"));
        // Any other kind means the stored formula was not written for the current table, so it is
        // dropped. A formula already of the first kind survives.
        if (CmbCanculate4->currentIndex() != 0) {
            EditFormula4->clear();
            setItem(ColTag::CellFormula, QString());
        }
        // The signal is blocked because the kind is stored on the next lines anyway; this keeps
        // CmbCanculate4Change out of the switch.
        const QSignalBlocker b(CmbCanculate4);
        CmbCanculate4->setCurrentIndex(0);
        setItem(ColTag::CanculateType, QStringLiteral("1"));
    } else if (e >= 4) {
        // A computed type is always calculated, so the box is ticked for the user. The formula
        // kind is left open, and CheckPage asks for it.
        CbCanculate4->setChecked(true);
        setItem(ColTag::CellIsCanculate, QStringLiteral("True"));
    }
}

void TFrmDataSel::CmbCanculate4Change()
{
    if (m_loading)
        return;
    const int k = CmbCanculate4->currentIndex();
    const QString kind = QString::number(k >= 0 ? k + 1 : 0);
    // Compared with the stored kind, so storing the same kind again keeps the formula. Position 0
    // is kind "1", position 1 is "2" and no selection is "0".
    if (kind != item(ColTag::CanculateType)) {
        // A formula of one kind means nothing as the other.
        EditFormula4->clear();
        setItem(ColTag::CellFormula, QString());
    }
    setItem(ColTag::CanculateType, kind);
}

void TFrmDataSel::CbCanculate4Click()
{
    setItem(ColTag::CellIsCanculate, BoolText(CbCanculate4->isChecked()));
}

void TFrmDataSel::BtnCondition4Click()
{
    // The sub-dialog works on a copy, which replaces the tag only after it was accepted. A cancel
    // therefore leaves the stored condition as it was.
    QString tag = Tag;
    if (ShowDataSelSub(0, tag, Fields, QString())) {
        Tag = tag;
        EditCondition4->setText(item(ColTag::EditCondition));
    }
}

void TFrmDataSel::BtnFormula4Click()
{
    const int e = CmbEditType4->currentIndex();
    const int kind = CmbCanculate4->currentIndex() + 1;
    // A formula needs a kind and a reason to exist: either the cell is calculated or edit type 3
    // wants a check formula. The latter is tested separately because type 3 unticks the box.
    if (!(CbCanculate4->isChecked() || e == 3) || kind < 1)
        return;
    QString tag = Tag;
    // The kind goes into the copy first, so the sub-dialog receives it with the tag and a cancel
    // does not leave it behind.
    SetNoteItem(tag, ColTag::CanculateType, QString::number(kind));
    // The last argument depends on the kind: the data rows for a formula of the current table, the
    // budget type for one across tables.
    const QString text = kind == 1 ? DataRows : QString::number(BudgetType);
    if (ShowDataSelSub(1, tag, Fields, text)) {
        Tag = tag;
        EditFormula4->setText(item(ColTag::CellFormula));
    }
}

// ---------------------------------------------------------------- "确定"

bool TFrmDataSel::CheckPage()
{
    switch (Page) {
    case 0:
        if (RbVariable0->isChecked()) {
            // A variable text needs something to show: a linked field, or the title in a head
            // cell. A tail cell has no title, so there the field is the sole choice.
            const bool hasField = CmbLinkField->currentIndex() >= 0 && !item(HeadTag::AssociateField).isEmpty();
            if (!(hasField || (m_head && CBTitle->isChecked()))) {
                ShowInfo(DataSelText::VariableNeedsField);
                return false;
            }
        }
        return true;
    case 1: {
        // Stores the typed name before it is read back from the tag, so the check does not depend
        // on the box having lost the focus.
        EditField1Exit();
        if (HasRecordBreakingChar(EditCaption1->text())) {
            ShowInfo(RecordBreakingCharMessage());
            EditCaption1->setFocus();
            return false;
        }
        setItem(ColTag::Caption, EditCaption1->text());
        const QString name = item(ColTag::FName).trimmed();
        if (name.isEmpty()) {
            ShowInfo(DataSelText::NeedName);
            EditField1->setFocus();
            return false;
        }
        const int type = NoteInt(Tag, ColTag::FieldType);
        // An empty or too large text converts to 0 and is refused here together with a real 0.
        if (type == 2 && EditDataSize1->text().trimmed().toInt() <= 0) {
            ShowInfo(DataSelText::NeedSize);
            EditDataSize1->setFocus();
            return false;
        }
        // The entry of this column, and whether another column holds a flag.
        const TFieldData *own = nullptr;
        bool otherIdCard = false, otherFixed = false, nameTaken = false;
        for (const TFieldEntry &e : Fields.items()) {
            // Entries with this column's name are kept out of the flags, so a column that is
            // already the fixed one does not conflict with itself. The first of them is remembered
            // as the stored state to compare with.
            if (e.data.FName.compare(name, Qt::CaseInsensitive) == 0) {
                if (!own)
                    own = &e.data;
                continue;
            }
            otherIdCard |= e.data.IsCheckOnce;
            otherFixed |= e.data.IsFiexedCol;
        }
        if (!EditField1->isReadOnly())
            nameTaken = own != nullptr || IsSystemColumnName(name);
        if (nameTaken) {
            ShowError(DataSelText::NameTaken);
            EditField1->setFocus();
            return false;
        }
        // Other formulas, its own formula or an enumeration were set up for the old type, so the
        // type must stay while one of them exists. The stored entry is compared with the edited
        // tag, and changing the type back lifts the refusal.
        if (own && own->FieldType != type && (own->UsedInFormula || own->IsCanculate || own->IsQuate)) {
            ShowError(DataSelText::TypeLocked);
            CmbDataType1->setFocus();
            return false;
        }
        // At most one column per table may carry this flag; the own entry was left out of the
        // count above.
        if (NoteBool(Tag, ColTag::IsCheckOnce) && otherIdCard) {
            ShowError(DataSelText::OneIdCard);
            CbCheckOnce1->setFocus();
            return false;
        }
        if (NoteBool(Tag, ColTag::IsFiexedCol) && otherFixed) {
            ShowError(DataSelText::OneFixed);
            CbFixCol1->setFocus();
            return false;
        }
        // A column that is quoted or computed gets its value from elsewhere, so its edit flag is
        // held at the stored value.
        if (own && own->EditType != NoteInt(Tag, ColTag::EditType) && (own->IsQuate || own->IsCanculate)) {
            ShowError(DataSelText::EditLocked);
            CbEditType1->setFocus();
            return false;
        }
        // Runs last because it also stores the size. For types other than text the box is disabled
        // and this succeeds.
        return EditDataSize1Exit();
    }
    case 2:
        // Table and field are needed together. CmbTable2Change deselects the field, so changing
        // the table and confirming at once is refused here.
        if (CbQuate2->isChecked() && (CmbTable2->currentIndex() < 0 || CmbField2->currentIndex() < 0)) {
            ShowInfo(DataSelText::NeedQuote);
            return false;
        }
        return true;
    case 3:
        if (CbCanculate3->isChecked()) {
            if (MFormula3->toPlainText().isEmpty()) {
                ShowInfo(DataSelText::NeedColFormula);
                return false;
            }
            if (!CheckColumnFormulaText(MFormula3->toPlainText())) {
                ShowInfo(FormulaInvalidMessage());
                return false;
            }
        }
        return true;
    case 4: {
        // Requirements grow with the edit type: 2 needs a condition, 3 a condition and a check
        // formula, 4 a formula with its kind, 5 all of these. Types 0 and 1 need nothing. Blanks
        // alone do not count as content.
        const int e = CmbEditType4->currentIndex();
        const bool hasCondition = !item(ColTag::EditCondition).trimmed().isEmpty();
        const bool hasFormula = !item(ColTag::CellFormula).trimmed().isEmpty();
        if ((e == 2 || e == 3) && !hasCondition) {
            ShowInfo(DataSelText::NeedCondition);
            return false;
        }
        if (e == 3 && !hasFormula) {
            ShowInfo(DataSelText::NeedCheckFormula);
            return false;
        }
        if ((e == 4 || e == 5) && (CmbCanculate4->currentIndex() < 0 || !hasFormula)) {
            ShowInfo(DataSelText::NeedCellFormula);
            return false;
        }
        if (e == 5 && !hasCondition) {
            ShowInfo(DataSelText::NeedCellCondition);
            return false;
        }
        // Disabled for types 1 and 4, whose text CmbEditType4Change has already emptied in the
        // tag.
        if (EditStr4->isEnabled()) {
            if (HasRecordBreakingChar(EditStr4->text())) {
                ShowInfo(RecordBreakingCharMessage());
                return false;
            }
            setItem(ColTag::CellShowStr, EditStr4->text());
        }
        return true;
    }
    default:
        return true;
    }
}

void TFrmDataSel::BtnOkClick()
{
    // A failed check leaves the dialog open with the user's input intact.
    if (CheckPage())
        accept();
}

// Runs the dialog and returns true only when it was confirmed. The tag is both input and output:
// it is replaced after confirmation and untouched otherwise, so callers can pass their live tag
// and test the result.
bool ShowDataSel(int repType, int page, const QString &colText, int budgetType, const QString &dataRows,
                 TFieldList &fields, QString &tag, const QString &rowText)
{
    TFrmDataSel dlg(QApplication::activeWindow());
    dlg.Setup(repType, page, colText, budgetType, dataRows, fields, tag, rowText);
    if (varnolt::ui::dialogs().execModal(&dlg) != QDialog::Accepted)
        return false;
    // Has to be copied out before the function returns, since the dialog and its working copy live
    // on the stack.
    tag = dlg.Tag;
    if (page == 3)
        fields = dlg.Fields;
    return true;
}
