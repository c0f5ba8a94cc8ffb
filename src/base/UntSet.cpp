/*
 * Shows the rows of Options in a grid and lets the user change the level lengths of a row's coding
 * rule and its remark, or the remark alone once the rule is locked. FormShow reveals level editors
 * for the first value found, then OpenOptions reads the table into qryOption and fills the grid in
 * the same order, so a grid row number is also an index into qryOption. A change of row runs
 * qryOptionAfterScroll, which loads the editors and decides FRuleEditable. Saving relies on that
 * flag and on the current row, writes through SaveOptionRow and reads the table again.
 */
#include "base/UntSet.h"

#include "base/UntUnitSave.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using varnolt::db::ResultSet;
using varnolt::db::textOf;

// ---- rules ---------------------------------------------------------------------------------------

QString OptionValuesText(const QString &sysValue)
{
    if (sysValue.size() < 2)
        return sysValue;
    QStringList digits;
    for (QChar c : sysValue)
        digits << QString(c);
    return digits.join(QLatin1Char('-'));
}

QString OptionIsUseText(bool isUse) { return isUse ? QStringLiteral("已下发") : QStringLiteral("未下发"); }

bool OptionRuleEditable(bool isUse)
{
    if (isUse)
        return false;
    // Starts at -1, not 0, so that a count that was not delivered fails the test for "no units"
    // below and the rule stays locked.
    int units = -1;
    AppSvr->QueryRecordCount(QStringLiteral("select Id from Unit where CurYear=?"), units, 0, {CurYear});
    return units == 0;
}

// Exactly 200 bytes still pass, for instance 90 Chinese characters together with 20 ASCII letters.
bool OptionRemarkTooLong(const QString &remark) { return GbkByteLength(remark) > 200; }

// Begin, statement and end all name connection 0; with different numbers the update would run
// outside the transaction.
bool SaveOptionRow(const QString &sysCode, bool ruleEditable, const QString &ruleText, const QString &remark)
{
    if (!AppSvr->BeginTransaction(0))
        return false;
    // The values fill the question marks in order, so each list must follow its own statement.
    // When the rule is locked ruleText is ignored, and the caller may pass whatever the editors
    // show.
    const bool ok = ruleEditable
                        ? AppSvr->ExecSQL(QStringLiteral("update Options set Sys_Value=?,Remark=? where Sys_Code=?"), 0,
                                          {ruleText, remark, sysCode})
                        : AppSvr->ExecSQL(QStringLiteral("update Options set Remark=? where Sys_Code=?"), 0,
                                          {remark, sysCode});
    if (!ok) {
        AppSvr->EndTransaction(false, 0);
        return false;
    }
    // The result of the commit is the result of the save: a commit that fails is reported like a
    // failed update.
    return AppSvr->EndTransaction(true, 0);
}

// ---- editors -------------------------------------------------------------------------------------

TLevelSpinEdit::TLevelSpinEdit(QChar lowest, QWidget *parent) : QSpinBox(parent), m_lowest(lowest)
{
    lineEdit()->setMaxLength(1);
}

// Handles characters itself instead of leaving them to the line edit, whose single place is
// normally taken by the old digit.
void TLevelSpinEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Tab, Return and Escape carry a control character as their text, so they have to be named
    // here. Backspace carries one too but is not named, so it goes on to the digit check and is
    // dropped.
    if (text.isEmpty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        // Arrows, page keys and focus keys are not characters.
        QSpinBox::keyPressEvent(event);
        return;
    }
    const QChar c = text.at(0);
    // With a lowest digit of 3, typing 5 over 3 gives 5, while 2 and 7 leave the 3 as it is.
    if (text.size() == 1 && c >= m_lowest && c <= QLatin1Char('6') && !isReadOnly() && isEnabled())
        setValue(c.digitValue());  // one character: a typed digit takes the place of the old one
    // A dropped character is accepted as well, so that it does not travel on to the parent widget.
    event->accept();
}

// Since stepEnabled keeps the buttons live in read-only state, this is the place that protects the
// value from them. Code can still change it with setValue.
void TCountSpinEdit::stepBy(int steps)
{
    if (isReadOnly()) {
        QApplication::beep();
        return;
    }
    QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled TCountSpinEdit::stepEnabled() const
{
    // The buttons stay live so that pressing them beeps.
    return isReadOnly() ? (StepUpEnabled | StepDownEnabled) : QSpinBox::stepEnabled();
}

// ---- window --------------------------------------------------------------------------------------

TfrmSet::TfrmSet(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmSet"));
    setWindowTitle(QStringLiteral("系统设置"));
    resize(820, 560);

    tBtnModify = new QAction(QStringLiteral("保存"), this);
    tBtnModify->setObjectName(QStringLiteral("tBtnModify"));
    ToolBar1->insertAction(tBtnClose, tBtnModify);
    connect(tBtnModify, &QAction::triggered, this, &TfrmSet::tBtnModifyClick);

    auto *panel = new QHBoxLayout;
    auto *gbCode = new QGroupBox(QStringLiteral("  编码格式  "), this);
    gbCode->setObjectName(QStringLiteral("gbCode"));
    auto *g = new QGridLayout(gbCode);
    g->setHorizontalSpacing(8);
    g->addWidget(new QLabel(QStringLiteral("编码级次:"), gbCode), 0, 0, Qt::AlignRight);
    seCodeLevel = new TCountSpinEdit(gbCode);
    seCodeLevel->setObjectName(QStringLiteral("seCodeLevel"));
    seCodeLevel->setRange(1, MaxLevels);
    seCodeLevel->setValue(1);
    seCodeLevel->setFixedWidth(60);
    g->addWidget(seCodeLevel, 0, 1);
    // Connected only after the range and value are set: raising the initial 0 to 1 emits
    // valueChanged, and the handler would look for level editors that the loop below has yet to
    // create.
    connect(seCodeLevel, &QSpinBox::valueChanged, this, &TfrmSet::seCodeLevelChange);
    for (int i = 0; i < MaxLevels; ++i) {
        const int level = i + 1;
        // The first editor of each row of four starts a code; its part is never shorter than 3.
        const QChar lowest = (level == 1 || level == 5 || level == 9) ? QLatin1Char('3') : QLatin1Char('2');
        lblLevel[i] = new QLabel(QStringLiteral("第%1级:").arg(level), gbCode);
        // LevelLabel and LevelEdit search for these 1-based names, so a renaming here must be
        // repeated there.
        lblLevel[i]->setObjectName(QStringLiteral("lblLevel%1").arg(level));
        seLevel[i] = new TLevelSpinEdit(lowest, gbCode);
        seLevel[i]->setObjectName(QStringLiteral("seLevel%1").arg(level));
        // Level 1 never goes below 3; the other rows' first editors reach 2 by their buttons only.
        seLevel[i]->setRange(level == 1 ? 3 : 2, 6);
        seLevel[i]->setValue(3);
        seLevel[i]->setFixedWidth(52);
        lblLevel[i]->hide();
        seLevel[i]->hide();
        // Four pairs of label and editor per grid row, below the count: level 6 (i = 5) lands in
        // row 2, columns 2 and 3.
        g->addWidget(lblLevel[i], 1 + i / 4, (i % 4) * 2, Qt::AlignRight);
        g->addWidget(seLevel[i], 1 + i / 4, (i % 4) * 2 + 1);
    }
    // Rows 0 to 3 hold the count and the twelve levels; the empty row 4 takes up the spare height.
    g->setRowStretch(4, 1);
    auto *gbRemark = new QGroupBox(QStringLiteral("  备注说明  "), this);
    gbRemark->setObjectName(QStringLiteral("gbRemark"));
    auto *rl = new QVBoxLayout(gbRemark);
    mmoRemark = new QPlainTextEdit(gbRemark);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    rl->addWidget(mmoRemark);
    panel->addWidget(gbCode, 3);
    panel->addWidget(gbRemark, 2);
    ClientLayout()->addLayout(panel);

    DBGridEh1 = new QTableWidget(0, 4, this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setHorizontalHeaderLabels({QStringLiteral("系统编码"), QStringLiteral("编码名称"),
                                          QStringLiteral("编码规则"), QStringLiteral("格式状态")});
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->horizontalHeader()->setStretchLastSection(true);
    DBGridEh1->setColumnWidth(0, 90);
    DBGridEh1->setColumnWidth(1, 180);
    DBGridEh1->setColumnWidth(2, 260);
    // Moving between the columns of one row must not reload, or digits and remark typed but not
    // yet saved would be overwritten.
    connect(DBGridEh1, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row != previous)
            qryOptionAfterScroll();
    });
    ClientLayout()->addWidget(DBGridEh1, 1);

    mmoHint = new QPlainTextEdit(this);
    mmoHint->setObjectName(QStringLiteral("mmoHint"));
    mmoHint->setReadOnly(true);
    mmoHint->setPlainText(QStringLiteral("操作提示：\n"
                                         "    1）编码格式是系统内置数据，在使用之前可以调整和修改；\n"
                                         "    2）使用后，只能对【备注说明信息】修改，修改完毕后，点击【保存】即可！"));
    mmoHint->setFixedHeight(72);
    ClientLayout()->addWidget(mmoHint);
}

// Null for a number outside 1 to MaxLevels. The callers use the result untested, so their loops
// must stay within that range.
TLevelSpinEdit *TfrmSet::LevelEdit(int i) const
{
    return findChild<TLevelSpinEdit *>(QStringLiteral("seLevel%1").arg(i));
}

QLabel *TfrmSet::LevelLabel(int i) const { return findChild<QLabel *>(QStringLiteral("lblLevel%1").arg(i)); }

void TfrmSet::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // A spontaneous event comes from the window system, such as restoring a minimised window, and
    // must not reload the data over the user's input.
    if (!event->spontaneous())
        FormShow();
}

void TfrmSet::FormShow()
{
    QVariant first;
    // Without a value the grid and qryOption are both left empty, so a later save finds no row and
    // stops.
    if (!AppSvr->QueryFirstValue(QStringLiteral("select Sys_Value from Options"), first, 0) || !first.isValid()) {
        DBGridEh1->setRowCount(0);
        qryOption.clear();
        return;
    }
    const QString value = textOf(first);
    for (int i = 1; i <= value.size() && i <= MaxLevels; ++i) {
        LevelLabel(i)->show();
        LevelEdit(i)->show();
        LevelEdit(i)->setValue(value.at(i - 1).digitValue());
    }
    seCodeLevel->setMinimum(1);
    // Read-only holds off the user only; qryOptionAfterScroll goes on setting the count from code.
    seCodeLevel->setReadOnly(true);
    OpenOptions();
}

void TfrmSet::OpenOptions()
{
    TAdoQuery q(0);
    // Emptied before the query, so that a failed one leaves an empty grid and not the old rows.
    qryOption.clear();
    if (AppSvr->OpenQuery(QStringLiteral("select Sys_Code,Sys_Name,Sys_Value,IsUse,Remark from Options order by Sys_Code"), q)) {
        for (int r = 0; r < q.RecordCount(); ++r) {
            TOptionRow o;
            o.Sys_Code = textOf(q.Value(r, 0));
            o.Sys_Name = textOf(q.Value(r, 1));
            o.Sys_Value = textOf(q.Value(r, 2));
            o.IsUse = q.Value(r, 3).toBool();
            o.Remark = textOf(q.Value(r, 4));
            qryOption << o;
        }
    }
    // Lasts to the end of the method: neither the filling nor the selection of the first row runs
    // the scroll handler, which is called once by hand at the end.
    const QSignalBlocker block(DBGridEh1);
    DBGridEh1->setRowCount(int(qryOption.size()));
    for (int r = 0; r < qryOption.size(); ++r) {
        const TOptionRow &o = qryOption.at(r);
        // qryOptionCalcFields: the rule as digits and the issue state.
        const QStringList cells{o.Sys_Code, o.Sys_Name, OptionValuesText(o.Sys_Value), OptionIsUseText(o.IsUse)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            if (c == 3)
                item->setTextAlignment(Qt::AlignCenter);
            DBGridEh1->setItem(r, c, item);
        }
    }
    if (!qryOption.isEmpty()) {
        DBGridEh1->setCurrentCell(0, 0);
        DBGridEh1->selectRow(0);
    }
    qryOptionAfterScroll();
}

void TfrmSet::qryOptionAfterScroll()
{
    const int row = DBGridEh1->currentRow();
    if (row < 0 || row >= qryOption.size())
        return;
    const TOptionRow &o = qryOption.at(row);
    const int n = int(qMin<qsizetype>(o.Sys_Value.size(), MaxLevels));
    if (n > 0) {
        // The minimum has to drop before setValue. Coming from a row of seven levels it stands at
        // 2, and a row of one level would otherwise be clamped to 2.
        if (n < seCodeLevel->minimum())
            seCodeLevel->setMinimum(n);
        if (n > 1)
            seCodeLevel->setMinimum(2);
        if (n > seCodeLevel->maximum())
            seCodeLevel->setMaximum(n);
        seCodeLevel->setValue(n);
        // Called by hand because valueChanged is not emitted when the new row has the same number
        // of levels as the last one.
        seCodeLevelChange();
        for (int i = 1; i <= n; ++i)
            LevelEdit(i)->setValue(o.Sys_Value.at(i - 1).digitValue());
    }
    // Decided anew for each row and kept, as tBtnModifyClick saves by this flag without asking
    // again.
    FRuleEditable = OptionRuleEditable(o.IsUse);
    seCodeLevel->setEnabled(FRuleEditable);
    for (int i = 1; i <= n; ++i)
        LevelEdit(i)->setEnabled(FRuleEditable);
    mmoRemark->setPlainText(o.Remark);
}

void TfrmSet::seCodeLevelChange()
{
    for (int i = 1; i <= seCodeLevel->value() && i <= MaxLevels; ++i) {
        LevelLabel(i)->show();
        LevelEdit(i)->show();
        // Whether the user can really type is settled separately, by setEnabled in
        // qryOptionAfterScroll.
        LevelEdit(i)->setReadOnly(false);
    }
}

void TfrmSet::tBtnModifyClick()
{
    const QString remark = mmoRemark->toPlainText();
    if (OptionRemarkTooLong(remark)) {
        ShowInfo(QStringLiteral("备注文字不能超过100个字"));
        return;
    }
    const int row = DBGridEh1->currentRow();
    if (row < 0 || row >= qryOption.size())
        return;
    // One digit per level, so 3, 2 and 2 become "322". The editors end at 6, which keeps each
    // level to the single character that the loading code expects.
    QString rule;
    for (int i = 1; i <= seCodeLevel->value() && i <= MaxLevels; ++i)
        rule += QString::number(LevelEdit(i)->value());
    if (SaveOptionRow(qryOption.at(row).Sys_Code, FRuleEditable, rule, remark))
        ShowInfo(QStringLiteral("修改成功!"));
    else
        ShowInfo(QStringLiteral("修改失败!"));
    // Done after a failure too, so that the window shows what the database holds.
    OpenOptions();
}

void TfrmSet::FormClose()
{
    TFrmParentshow::FormClose();
    // Emptied before the grid: removing the rows can change the current cell, and the scroll
    // handler then finds no row to load.
    qryOption.clear();
    DBGridEh1->setRowCount(0);
}
