/*
 * Lets the user view and change the paper, orientation and margins stored in a template's ReportM
 * row. ShowPrintSet builds the dialog, Init fills it from the database, and BtnOkClick writes the
 * values back in one transaction. Init has to succeed before the dialog is shown, because it sets
 * the report id and the connection that the later update uses. ShowPaperSize recomputes the two
 * read-only size fields from the current choices; those sizes are for display and are not stored.
 */
#include "templates/UntPrintSet.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "templates/UntNewReport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSpinBox>
#include <QVBoxLayout>

// The index is clamped to 0..2, so the -1 of a combo box without a selection gives code 8. Entry 2
// gives 11, which shows that the codes are not consecutive and cannot be computed from the index.
int PaperCodeOfIndex(int index)
{
    static const int codes[] = {8, 9, 11};
    return codes[qBound(0, index, 2)];
}

// Sizes are kept in portrait and swapped for orientation 1: entry 1 is 210 x 297 upright and 297 x
// 210 in landscape. Any other orientation, -1 included, counts as portrait, and the index is
// clamped as in PaperCodeOfIndex, so both functions agree on the paper.
QSize PaperSizeMm(int paperIndex, int orientation)
{
    static const QSize portrait[] = {{297, 420}, {210, 297}, {148, 210}};
    const QSize s = portrait[qBound(0, paperIndex, 2)];
    return orientation == 1 ? s.transposed() : s;
}

// Sets up A4 in landscape as the defaults, which stay in place when Init finds null columns.
TFrmPrintSet::TFrmPrintSet(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrintSet"));
    setWindowTitle(PrintSetText::Caption);
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *paper = new QFormLayout;
    CmbPaper = new QComboBox(this);
    CmbPaper->setObjectName(QStringLiteral("CmbPaper"));
    CmbPaper->addItems({QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5")});
    CmbPaper->setCurrentIndex(1);
    paper->addRow(QStringLiteral("纸张:"), CmbPaper);
    EditWidth = new QLineEdit(this);
    EditWidth->setObjectName(QStringLiteral("EditWidth"));
    EditWidth->setReadOnly(true);
    paper->addRow(QStringLiteral("宽(mm):"), EditWidth);
    EditHeight = new QLineEdit(this);
    EditHeight->setObjectName(QStringLiteral("EditHeight"));
    EditHeight->setReadOnly(true);
    paper->addRow(QStringLiteral("高(mm):"), EditHeight);
    top->addLayout(paper);
    RgOrient = new TRadioGroup(QStringLiteral("纸张方向"), {QStringLiteral("纵向"), QStringLiteral("横向")}, this);
    RgOrient->setObjectName(QStringLiteral("RgOrient"));
    RgOrient->SetItemIndex(1);
    top->addWidget(RgOrient);
    main->addLayout(top);

    auto *margins = new QFormLayout;
    auto spinner = [this, margins](const char *name, const QString &label) {
        auto *s = new QSpinBox(this);
        s->setObjectName(QLatin1String(name));
        s->setRange(0, 999);
        s->setSuffix(QString());
        margins->addRow(label, s);
        return s;
    };
    EditTop = spinner("EditTop", QStringLiteral("上边距:"));
    EditBottom = spinner("EditBottom", QStringLiteral("下边距:"));
    EditLeft = spinner("EditLeft", QStringLiteral("左边距:"));
    EditRight = spinner("EditRight", QStringLiteral("右边距:"));
    main->addLayout(margins);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOk = new QPushButton(QStringLiteral("确定"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    main->addLayout(buttons);

    // No context menu anywhere in the dialog.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Has to follow the creation of the controls, since findChildren returns just the widgets that
    // exist at this moment.
    for (QWidget *w : findChildren<QWidget *>())
        w->setContextMenuPolicy(Qt::NoContextMenu);

    connect(CmbPaper, &QComboBox::currentIndexChanged, this, &TFrmPrintSet::ShowPaperSize);
    connect(RgOrient, &TRadioGroup::Click, this, &TFrmPrintSet::ShowPaperSize);
    connect(BtnOk, &QPushButton::clicked, this, &TFrmPrintSet::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The defaults were set before the signals were connected, so the size fields are still empty
    // and need this first call.
    ShowPaperSize();
}

// A budgetKind other than 1 is taken as 2, and the result serves as the connection index here and
// in BtnOkClick. Returns false without a message when there is no server object, the query fails
// or the report has no row.
bool TFrmPrintSet::Init(int reportId, int budgetKind)
{
    FReportId = reportId;
    FBudgetKind = budgetKind == 1 ? 1 : 2;
    if (!AppSvr)
        return false;
    TAdoQuery q(FBudgetKind);
    if (!AppSvr->OpenQuery(QStringLiteral("select * from ReportM where Id=?"), q, {reportId}) || q.IsEmpty())
        return false;
    const QVariant sheet = q.FieldByName(QStringLiteral("SheetSize"));
    // A null SheetSize leaves the paper as it was, while a code outside 8, 9 and 11 falls back to
    // A4.
    if (!sheet.isNull()) {
        switch (sheet.toInt()) {
        case 8: CmbPaper->setCurrentIndex(0); break;
        case 9: CmbPaper->setCurrentIndex(1); break;
        case 11: CmbPaper->setCurrentIndex(2); break;
        default: CmbPaper->setCurrentIndex(1); break;
        }
    }
    const QVariant orient = q.FieldByName(QStringLiteral("PaperOrient"));
    if (!orient.isNull())
        RgOrient->SetItemIndex(orient.toInt() == 0 ? 0 : 1);
    // The spin boxes hold 0 to 999 and clamp what they are given: a null margin reads as 0 and a
    // stored -5 would also show as 0.
    EditTop->setValue(q.FieldByName(QStringLiteral("BorderTop")).toInt());
    EditBottom->setValue(q.FieldByName(QStringLiteral("BorderBottom")).toInt());
    EditLeft->setValue(q.FieldByName(QStringLiteral("BorderLeft")).toInt());
    EditRight->setValue(q.FieldByName(QStringLiteral("BorderRight")).toInt());
    ShowPaperSize();
    return true;
}

void TFrmPrintSet::ShowPaperSize()
{
    const QSize s = PaperSizeMm(CmbPaper->currentIndex(), RgOrient->ItemIndex());
    EditWidth->setText(QString::number(s.width()));
    EditHeight->setText(QString::number(s.height()));
}

void TFrmPrintSet::BtnOkClick()
{
    if (!AppSvr)
        return;
    varnolt::db::Connection &conn = AppSvr->Conn(FBudgetKind);
    try {
        varnolt::db::Transaction tx(conn);
        // The values are bound by position and must follow the order of the question marks: left
        // comes before bottom here, unlike on the form. An orientation group without a choice (-1)
        // is stored as 0.
        conn.execOrThrow(QStringLiteral("update ReportM set SheetSize=?, PaperOrient=?, BorderTop=?, BorderLeft=?, "
                                        "BorderBottom=?, BorderRight=? where Id=?"),
                         {PaperCodeOfIndex(CmbPaper->currentIndex()), qMax(0, RgOrient->ItemIndex()), EditTop->value(),
                          EditLeft->value(), EditBottom->value(), EditRight->value(), FReportId});
        tx.commit();
    } catch (const varnolt::db::DbError &e) {
        // A page setup that was not stored is not reported as stored.
        ShowError(e.statement().isEmpty() ? NewReportText::SqlFailed
                                          : NewReportText::SqlFailed + QLatin1Char('\r') + e.statement());
        // Leaves the dialog open with the entered values, so the user can try again or cancel.
        // Accepting is reached after the commit alone, which lets the caller treat Accepted as
        // stored.
        return;
    }
    accept();
}

// False covers both a cancelled dialog and a template that could not be read; in the second case
// nothing is shown.
bool ShowPrintSet(int reportId, int budgetKind)
{
    TFrmPrintSet dlg;
    if (!dlg.Init(reportId, budgetKind))
        return false;
    return varnolt::ui::dialogs().execModal(&dlg) == QDialog::Accepted;
}
