/*
 * Builds a modal dialog that edits one text item of a tag: the edit condition on the first page,
 * or the cell's calculation formula on the second. Setup has to run after construction, since it
 * picks the page, loads the stored text and decides where the formula's columns come from. The
 * insert buttons hand a copy of the current text to the condition or formula helpers and write it
 * back only when the helper accepts the step. Confirming checks the whole text again and stores it
 * in the dialog's own Tag, which ShowDataSelSub copies to the caller only after acceptance.
 */
#include "UntDataSel_Sub.h"

#include "FormulaEditing.h"
#include "FormulaGrammar.h"
#include "UntNoteCodec.h"
#include "UntTemplateTables.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// A value that would end its group early or break the note it is stored in.
bool HasRecordBreakingValue(const QString &value)
{
    return value.contains(QLatin1Char('|')) || value.contains(QLatin1Char('(')) || value.contains(QLatin1Char(')'));
}

}  // namespace

TFrmDataSel_sub::TFrmDataSel_sub(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDataSel_sub"));
    // Must come before the name table below, which reads the widget pointers that buildUi fills
    // in.
    buildUi();
    // The controls answer to their names, as the other forms' do.
    const std::pair<QObject *, const char *> names[] = {
        {Notebook1, "Notebook1"}, {LbField0, "LbField0"}, {MCondition0, "MCondition0"}, {EditStr0, "EditStr0"},
        {BtnIn0, "BtnIn0"}, {BtnEqual0, "BtnEqual0"}, {BtnStr0, "BtnStr0"}, {BtnAnd0, "BtnAnd0"}, {BtnOr0, "BtnOr0"},
        {BtnOut, "BtnOut"}, {BtnClear0, "BtnClear0"}, {BtnCheck0, "BtnCheck0"}, {CbReport1, "CbReport1"},
        {LbField1, "LbField1"}, {EditRow1, "EditRow1"}, {MFormula1, "MFormula1"}, {BtnIn1, "BtnIn1"},
        {BtnSum1, "BtnSum1"}, {BtnAdd1, "BtnAdd1"}, {BtnDec1, "BtnDec1"}, {BtnOut1, "BtnOut1"},
        {BtnClear1, "BtnClear1"}, {BtnCheck1, "BtnCheck1"}, {BtnOk, "BtnOk"}, {BtnCancel, "BtnCancel"}};
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1String(name));
}

void TFrmDataSel_sub::buildUi()
{
    auto *main = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget(this);
    main->addWidget(Notebook1, 1);
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("SelCondition"));
        auto *g = new QGridLayout(p);
        g->addWidget(new QLabel(QStringLiteral("可选字段："), p), 0, 0);
        LbField0 = new QListWidget(p);
        // The rows keep the order of UnitFieldCaptions because BtnIn0Click uses the row number as
        // an index into that array. Sorting or filtering the list would insert the wrong field.
        for (const auto &u : UnitFieldCaptions)
            LbField0->addItem(QString::fromUtf16(u.caption));
        g->addWidget(LbField0, 1, 0, 8, 1);
        BtnIn0 = new QPushButton(QStringLiteral(">>"), p);
        BtnEqual0 = new QPushButton(QStringLiteral("＝"), p);
        EditStr0 = new QLineEdit(p);
        BtnStr0 = new QPushButton(QStringLiteral("值>>"), p);
        BtnAnd0 = new QPushButton(QStringLiteral("AND"), p);
        BtnOr0 = new QPushButton(QStringLiteral("OR"), p);
        BtnOut = new QPushButton(QStringLiteral("<<"), p);
        BtnClear0 = new QPushButton(QStringLiteral("清空"), p);
        BtnCheck0 = new QPushButton(QStringLiteral("校验"), p);
        // The nine widgets take grid rows 1 to 9, the same rows that the condition editor spans,
        // so one more button here needs a larger span there.
        int r = 1;
        for (QWidget *w : std::initializer_list<QWidget *>{BtnIn0, BtnEqual0, EditStr0, BtnStr0, BtnAnd0, BtnOr0, BtnOut,
                                                           BtnClear0, BtnCheck0})
            g->addWidget(w, r++, 1);
        g->addWidget(new QLabel(QStringLiteral("条件："), p), 0, 2);
        MCondition0 = new QPlainTextEdit(p);
        // The condition is built through the buttons alone. Text can still be selected with the
        // mouse, which BtnOutClick depends on.
        MCondition0->setReadOnly(true);
        g->addWidget(MCondition0, 1, 2, 9, 1);
        Notebook1->addWidget(p);
        connect(BtnIn0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnIn0Click);
        connect(LbField0, &QListWidget::itemDoubleClicked, this, &TFrmDataSel_sub::BtnIn0Click);
        connect(BtnEqual0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnEqual0Click);
        connect(BtnStr0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnStr0Click);
        connect(EditStr0, &QLineEdit::returnPressed, this, &TFrmDataSel_sub::BtnStr0Click);
        connect(BtnAnd0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnAnd0Click);
        connect(BtnOr0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnOr0Click);
        connect(BtnOut, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnOutClick);
        connect(BtnClear0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnClear0Click);
        connect(BtnCheck0, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnCheck0Click);
    }
    {
        auto *p = new QWidget;
        p->setObjectName(QStringLiteral("SelCanculate"));
        auto *g = new QGridLayout(p);
        g->addWidget(new QLabel(QStringLiteral("可选报表名称："), p), 0, 0);
        CbReport1 = new QComboBox(p);
        g->addWidget(CbReport1, 1, 0);
        g->addWidget(new QLabel(QStringLiteral("可选列字段："), p), 2, 0);
        LbField1 = new QListWidget(p);
        g->addWidget(LbField1, 3, 0, 7, 1);
        auto *rowBox = new QHBoxLayout;
        rowBox->addWidget(new QLabel(QStringLiteral("行号："), p));
        EditRow1 = new QSpinBox(p);
        rowBox->addWidget(EditRow1);
        g->addLayout(rowBox, 1, 1);
        BtnIn1 = new QPushButton(QStringLiteral(">>"), p);
        BtnSum1 = new QPushButton(QStringLiteral("求和"), p);
        BtnAdd1 = new QPushButton(QStringLiteral("+"), p);
        BtnDec1 = new QPushButton(QStringLiteral("-"), p);
        BtnOut1 = new QPushButton(QStringLiteral("<<"), p);
        BtnClear1 = new QPushButton(QStringLiteral("清空"), p);
        BtnCheck1 = new QPushButton(QStringLiteral("校验"), p);
        // Starts at row 3, beside the column list, because row 1 of this column holds the row
        // number box. The seven buttons end at row 9 like the list.
        int r = 3;
        for (QPushButton *b : {BtnIn1, BtnSum1, BtnAdd1, BtnDec1, BtnOut1, BtnClear1, BtnCheck1})
            g->addWidget(b, r++, 1);
        g->addWidget(new QLabel(QStringLiteral("公式："), p), 0, 2);
        MFormula1 = new QPlainTextEdit(p);
        // Lets eventFilter see each key press before the editor does, so a key can be swallowed
        // without changing the formula.
        MFormula1->installEventFilter(this);
        g->addWidget(MFormula1, 1, 2, 9, 1);
        Notebook1->addWidget(p);
        // The activated signal comes from a choice by the user, not from setCurrentIndex. That
        // matters because CbReport1Change clears the formula, and Setup selects the stored source
        // after loading the formula.
        connect(CbReport1, &QComboBox::activated, this, &TFrmDataSel_sub::CbReport1Change);
        connect(BtnIn1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnIn1Click);
        connect(LbField1, &QListWidget::itemDoubleClicked, this, &TFrmDataSel_sub::BtnIn1Click);
        connect(BtnSum1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnSum1Click);
        connect(BtnAdd1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnAdd1Click);
        connect(BtnDec1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnDec1Click);
        connect(BtnOut1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnOut1Click);
        connect(BtnClear1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnClear1Click);
        connect(BtnCheck1, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnCheck1Click);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOk = new QPushButton(QStringLiteral("确定"), this);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmDataSel_sub::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmDataSel_sub::Setup(int mode, const QString &tag, const TFieldList &fields, const QString &text)
{
    Mode = mode;
    Tag = tag;
    Fields = fields;
    // Mode 0 needs nothing but the tag, so the fields and the extra text play no part on the
    // condition page.
    if (mode == 0) {
        setWindowTitle(QStringLiteral("条件选择"));
        Notebook1->setCurrentIndex(0);
        MCondition0->setPlainText(NoteItem(tag, ColTag::EditCondition));
        return;
    }
    setWindowTitle(QStringLiteral("计算公式"));
    Notebook1->setCurrentIndex(1);
    // This item of the tag settles what the text argument means: a pair of row numbers for a
    // formula within the report, or a single number, kept in Kind, for a formula over another
    // report.
    CrossReport = NoteItem(tag, ColTag::CanculateType) == QLatin1String("2");
    MFormula1->setPlainText(NoteItem(tag, ColTag::CellFormula).trimmed());
    if (!CrossReport) {
        // The text holds the first and last row separated by a bar: "3|8" limits the row box to 3
        // through 8. Should the last row be smaller, as in "5|2", qMax narrows the range to 5
        // alone.
        FirstRow = NoteInt(text, 1);
        LastRow = NoteInt(text, 2);
        CbReport1->setEnabled(false);
        BtnSum1->setEnabled(false);
        EditRow1->setRange(FirstRow, qMax(FirstRow, LastRow));
        EditRow1->setValue(FirstRow);
        fillColumns();
        return;
    }
    // Text that is not a number gives 0. Kind filters the reports by BudgetType and also selects
    // the query argument, 2 for kind 2 and 1 otherwise; fillColumns has to make the same choice to
    // read the columns of the reports listed here.
    Kind = text.toInt();
    MFormula1->setReadOnly(true);
    EditRow1->setEnabled(false);
    CbReport1->clear();
    // Runs parallel to the entries of CbReport1, one type for each report at the same index. Both
    // are cleared together and filled in the same loop, and ListSource relies on that.
    m_sourceTypes.clear();
    if (AppSvr) {
        TAdoQuery q(Kind == 2 ? 2 : 1);
        if (AppSvr->OpenQuery(QStringLiteral("select Id, Caption, RepType from ReportM where AdaptScope=0 and YearId=? "
                                             "and BudgetType=? order by PageNum, Id"),
                              q, {CurYearId, Kind}))
            for (q.First(); !q.Eof(); q.Next()) {
                // The entry is the id and the caption joined by a bar, so NoteItem can take it
                // apart later: item 1 is the id used by fillColumns, item 2 the caption used in
                // formulas.
                CbReport1->addItem(q.FieldAsString(QStringLiteral("Id")) + QLatin1Char('|') +
                                   q.FieldAsString(QStringLiteral("Caption")));
                m_sourceTypes << q.FieldAsString(QStringLiteral("RepType"));
            }
    }
    // A combo box selects its first entry by itself when filled. Resetting to -1 keeps that report
    // from passing for the source of the formula.
    CbReport1->setCurrentIndex(-1);
    const QString formula = MFormula1->toPlainText();
    if (!formula.isEmpty()) {
        // The source report is not stored separately; it is recovered from the caption inside the
        // formula and matched without regard to case. The loop does not stop at a match, so of two
        // equal captions the later entry is taken.
        const QString source = CrossFormulaSourceCaption(formula);
        int found = -1;
        for (int i = 0; i < CbReport1->count(); ++i)
            if (NoteItem(CbReport1->itemText(i), 2).compare(source, Qt::CaseInsensitive) == 0)
                found = i;
        // The formula stays in the editor when its report is not in the list, but no source is
        // selected and the column list stays empty.
        if (found < 0) {
            ShowInfo(FormulaNeedsAdjustMessage());
        } else {
            CbReport1->setCurrentIndex(found);
            // Calls fillColumns directly, since going through CbReport1Change would erase the
            // formula just loaded.
            fillColumns();
        }
    }
}

bool TFrmDataSel_sub::ListSource() const
{
    // False within the report and while no source is chosen. The value call returns an empty
    // string for an index out of range, which also counts as not a list.
    return CrossReport && CbReport1->currentIndex() >= 0 &&
           m_sourceTypes.value(CbReport1->currentIndex()) == QLatin1String("1");
}

QString TFrmDataSel_sub::Condition() const
{
    return MCondition0->toPlainText();
}

QString TFrmDataSel_sub::Formula() const
{
    return MFormula1->toPlainText();
}

void TFrmDataSel_sub::setCondition(const QString &text)
{
    MCondition0->setPlainText(text);
}

void TFrmDataSel_sub::setFormula(const QString &text)
{
    MFormula1->setPlainText(text);
}

void TFrmDataSel_sub::fillColumns()
{
    LbField1->clear();
    if (!CrossReport) {
        // The cell's own column type decides which columns fit.
        const int type = NoteInt(Tag, ColTag::FieldType);
        for (const TFieldEntry &e : Fields.items()) {
            const int t = e.data.FieldType;
            // For a cell of type 3, columns of type 1 and 3 are offered and a column of type 4 is
            // not. A cell type other than 1, 3 or 4 leaves the list empty.
            const bool fits = (type == 1 && t == 1) || (type == 3 && (t == 1 || t == 3)) ||
                              (type == 4 && (t == 1 || t == 3 || t == 4));
            if (fits)
                LbField1->addItem(e.key);
        }
        return;
    }
    // The list is already cleared at this point, so without a chosen report it stays empty rather
    // than showing the columns of the previous one.
    const int i = CbReport1->currentIndex();
    if (i < 0 || !AppSvr)
        return;
    const int id = NoteInt(CbReport1->itemText(i), 1);
    TAdoQuery q(Kind == 2 ? 2 : 1);
    if (AppSvr->OpenQuery(QStringLiteral("select FName, Caption from ReportCol where ReportId=? and FieldType in (1,3,4) "
                                         "order by ColNum"),
                          q, {id}))
        for (q.First(); !q.Eof(); q.Next())
            LbField1->addItem(q.FieldAsString(QStringLiteral("FName")) + QLatin1Char('-') +
                              q.FieldAsString(QStringLiteral("Caption")));
    // The two kinds of source exclude each other's controls: a list source enables the sum button
    // and disables the row number, any other source does the reverse and starts again at row 1 of
    // 20.
    const bool list = ListSource();
    EditRow1->setEnabled(!list);
    BtnSum1->setEnabled(list);
    if (!list) {
        EditRow1->setRange(1, 20);
        EditRow1->setValue(1);
    }
}

// ---------------------------------------------------------------- condition

void TFrmDataSel_sub::BtnIn0Click()
{
    // currentRow is -1 when nothing is selected, and the upper bound protects the array access
    // below.
    const int i = LbField0->currentRow();
    if (i < 0 || i >= int(UnitFieldCaptions.size()))
        return;
    // The helper works on a local copy, so a refused step leaves the editor as it was. The other
    // insert buttons on both pages follow this pattern.
    QString c = Condition();
    if (ConditionAddField(c, QLatin1String(UnitFieldCaptions[i].field)))
        setCondition(c);
}

void TFrmDataSel_sub::BtnEqual0Click()
{
    QString c = Condition();
    if (ConditionAddEqual(c))
        setCondition(c);
}

void TFrmDataSel_sub::BtnStr0Click()
{
    const QString value = EditStr0->text();
    // Checked before the value joins the condition, because the condition ends up as one item of
    // the bar-separated tag: a value such as "a|b" would split it in two.
    if (HasRecordBreakingValue(value)) {
        ShowInfo(QStringLiteral("条件值不能含有字符“|”、“(”、“)”！"));
        return;
    }
    QString c = Condition();
    if (ConditionAddValue(c, value)) {
        setCondition(c);
        // Cleared only after the value was accepted, so a refused one stays in the box to be
        // corrected.
        EditStr0->clear();
        BtnOk->setFocus();
    }
}

void TFrmDataSel_sub::BtnAnd0Click()
{
    QString c = Condition();
    if (ConditionAddConnective(c, true))
        setCondition(c);
}

void TFrmDataSel_sub::BtnOr0Click()
{
    QString c = Condition();
    if (ConditionAddConnective(c, false))
        setCondition(c);
}

void TFrmDataSel_sub::BtnOutClick()
{
    const QTextCursor cur = MCondition0->textCursor();
    QString c = Condition();
    // The helper takes a start and a length: a selection from 4 to 9 is passed as 4 and 5.
    // selectionStart is the smaller position whichever way the text was selected.
    if (ConditionCutSelection(c, cur.selectionStart(), cur.selectionEnd() - cur.selectionStart()))
        setCondition(c);
    else
        ShowInfo(SelectItemMessage());
}

void TFrmDataSel_sub::BtnClear0Click()
{
    setCondition(QString());
}

void TFrmDataSel_sub::BtnCheck0Click()
{
    // Runs the same check as BtnOkClick but only reports the result; nothing is stored and the
    // dialog stays open.
    ShowInfo(CheckConditionText(Condition()) ? FormulaValidMessage() : FormulaInvalidMessage());
}

// ---------------------------------------------------------------- formula

void TFrmDataSel_sub::CbReport1Change()
{
    // A formula carries the caption of its source, so it cannot outlive a change of report.
    // Choosing the same report again clears it too, as activated is sent even when the index stays
    // the same.
    setFormula(QString());
    fillColumns();
}

void TFrmDataSel_sub::BtnIn1Click()
{
    QListWidgetItem *chosen = LbField1->currentItem();
    if (!chosen)
        return;
    const QString key = chosen->text();
    // Only the first dash separates name and caption: "F3-A-B" gives "F3" and "A-B". For a key
    // without a dash, indexOf returns -1 and both parts become the whole key.
    const int dash = key.indexOf(QLatin1Char('-'));
    const QString fname = key.left(dash), caption = key.mid(dash + 1);
    QString f = Formula();
    bool changed = false;
    if (!CrossReport) {
        changed = FormulaAddTerm(f, FormulaKind::InReport, fname, caption, EditRow1->value());
    } else {
        // A term over another report also needs that report's caption, the part Setup later uses
        // to find the source again.
        const QString source = NoteItem(CbReport1->currentText(), 2);
        changed = FormulaAddTerm(f, ListSource() ? FormulaKind::ListSource : FormulaKind::FixedSource, fname, caption,
                                 EditRow1->value(), source);
    }
    if (changed)
        setFormula(f);
}

void TFrmDataSel_sub::BtnSum1Click()
{
    QString f = Formula();
    if (FormulaAddSum(f))
        setFormula(f);
}

void TFrmDataSel_sub::BtnAdd1Click()
{
    QString f = Formula();
    if (FormulaAddOperator(f, QLatin1Char('+')))
        setFormula(f);
}

void TFrmDataSel_sub::BtnDec1Click()
{
    QString f = Formula();
    if (FormulaAddOperator(f, QLatin1Char('-')))
        setFormula(f);
}

void TFrmDataSel_sub::BtnOut1Click()
{
    const QTextCursor cur = MFormula1->textCursor();
    QString f = Formula();
    if (FormulaCutSelection(f, cur.selectionStart(), cur.selectionEnd() - cur.selectionStart()))
        setFormula(f);
    else
        ShowInfo(SelectItemMessage());
}

void TFrmDataSel_sub::BtnClear1Click()
{
    setFormula(QString());
    // The chosen report is kept. For a source that is not a list, this also puts the row number
    // back to 1.
    fillColumns();
}

void TFrmDataSel_sub::BtnCheck1Click()
{
    // The source type goes into the check, so the verdict depends on the report selected now as
    // well as on the text.
    ShowInfo(CheckFormulaText(Formula(), ListSource()) ? FormulaValidMessage() : FormulaInvalidMessage());
}

void TFrmDataSel_sub::BtnOkClick()
{
    // On failure the method returns before Tag is touched, so the user can go on editing with the
    // stored item unchanged.
    const bool ok = Mode == 0 ? CheckConditionText(Condition()) : CheckFormulaText(Formula(), ListSource());
    if (!ok) {
        ShowInfo(FormulaInvalidMessage());
        return;
    }
    // Tag has to be written before accept, because ShowDataSelSub reads it as soon as the modal
    // run ends.
    if (Mode == 0)
        SetNoteItem(Tag, ColTag::EditCondition, Condition());
    else
        SetNoteItem(Tag, ColTag::CellFormula, Formula());
    accept();
}

bool TFrmDataSel_sub::eventFilter(QObject *watched, QEvent *event)
{
    // Within the report only the digits of a row number may be typed into the formula.
    if (watched == MFormula1 && event->type() == QEvent::KeyPress && !CrossReport && Mode == 1) {
        // A formula over another report needs no key filter, since Setup makes its editor
        // read-only. Below, returning true swallows the key and returning false passes it on to
        // the editor.
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->matches(QKeySequence::Copy) || k->matches(QKeySequence::Paste))
            return false;
        if (k->key() == Qt::Key_Delete)
            return true;
        // These keys produce no text, so the null test further down would swallow them if they
        // were not let through here.
        if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Home ||
            k->key() == Qt::Key_End)
            return false;
        const QTextCursor cur = MFormula1->textCursor();
        // Backspace is turned into character 8, so the rule function gets one fixed value for it.
        // Other keys are judged by the first character of their text, and a key without text gives
        // a null character and is swallowed.
        const QChar key = k->key() == Qt::Key_Backspace ? QChar(8) : (k->text().isEmpty() ? QChar() : k->text().at(0));
        if (key.isNull() ||
            !FormulaMemoKeyAllowed(Formula(), cur.selectionStart(), cur.selectionEnd() - cur.selectionStart(), key))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ShowDataSelSub(int mode, QString &tag, const TFieldList &fields, const QString &text)
{
    TFrmDataSel_sub dlg(QApplication::activeWindow());
    dlg.Setup(mode, tag, fields, text);
    // On cancel the caller's tag keeps its old value, because all edits were made on the dialog's
    // copy.
    if (varnolt::ui::dialogs().execModal(&dlg) != QDialog::Accepted)
        return false;
    tag = dlg.Tag;
    return true;
}
