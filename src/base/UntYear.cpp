/*
 * Runs a window of two pages: one shows the current year and offers other years to switch to, the
 * other takes the number of a year to create. The constructor builds the widgets and connects
 * them, then FormCreate fills them from CurYear and the Years table. Starting a creation disables
 * both toolbar actions until it is saved or cancelled, so a switch cannot begin in between. The
 * handlers leave the work itself to CreateYear and OpenYear, stop when these return false, and
 * otherwise refresh the year field and the list.
 */
#include "base/UntYear.h"

#include "core/UntAppSvr.h"
#include "core/UntMainHost.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/os/Clock.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>

TfrmYear::TfrmYear(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmYear"));
    setWindowTitle(QStringLiteral("年度管理"));
    setContextMenuPolicy(Qt::PreventContextMenu);
    resize(420, 240);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    BtnCreateYear = new QAction(QStringLiteral("创建年度"), this);
    BtnCreateYear->setObjectName(QStringLiteral("BtnCreateYear"));
    tbChangeYear = new QAction(QStringLiteral("切换年度"), this);
    tbChangeYear->setObjectName(QStringLiteral("tbChangeYear"));
    // Both actions are inserted in front of tBtnClose, which keeps the close button behind them;
    // the order of the two calls is their order on the bar.
    ToolBar1->insertAction(tBtnClose, BtnCreateYear);
    ToolBar1->insertAction(tBtnClose, tbChangeYear);

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));

    auto *defaultPage = new QWidget(Notebook1);
    defaultPage->setObjectName(QStringLiteral("Default"));
    auto *df = new QFormLayout(defaultPage);
    df->setContentsMargins(40, 30, 40, 20);
    df->setVerticalSpacing(16);
    EdtCurYear = new QLineEdit(defaultPage);
    EdtCurYear->setObjectName(QStringLiteral("EdtCurYear"));
    EdtCurYear->setReadOnly(true);
    cbChangeYear = new QComboBox(defaultPage);
    cbChangeYear->setObjectName(QStringLiteral("cbChangeYear"));
    EdtCurYear->setFixedWidth(160);
    cbChangeYear->setFixedWidth(160);
    df->addRow(QStringLiteral("当前年度："), EdtCurYear);
    df->addRow(QStringLiteral("切换年度："), cbChangeYear);
    // The order of the addWidget calls fixes the page numbers: this page is 0 and the next one 1,
    // as setPage expects.
    Notebook1->addWidget(defaultPage);

    auto *newPage = new QWidget(Notebook1);
    newPage->setObjectName(QStringLiteral("NewYear"));
    auto *nf = new QFormLayout(newPage);
    nf->setContentsMargins(40, 30, 40, 20);
    nf->setVerticalSpacing(16);
    edtYear = new QSpinBox(newPage);
    edtYear->setObjectName(QStringLiteral("edtYear"));
    edtYear->setRange(1900, 2999);
    edtYear->setFixedWidth(120);
    YearEdit()->setMaxLength(4);
    YearEdit()->installEventFilter(this);
    nf->addRow(QStringLiteral("年度："), edtYear);
    auto *buttons = new QHBoxLayout;
    BtnSaveYear = new QPushButton(QStringLiteral("保存"), newPage);
    BtnSaveYear->setObjectName(QStringLiteral("BtnSaveYear"));
    btnYearCancel = new QPushButton(QStringLiteral("取消"), newPage);
    btnYearCancel->setObjectName(QStringLiteral("btnYearCancel"));
    for (QPushButton *b : {BtnSaveYear, btnYearCancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    nf->addRow(QString(), buttons);
    Notebook1->addWidget(newPage);

    ClientLayout()->addWidget(Notebook1);

    connect(BtnCreateYear, &QAction::triggered, this, &TfrmYear::BtnCreateYearClick);
    connect(tbChangeYear, &QAction::triggered, this, &TfrmYear::tbChangeYearClick);
    connect(BtnSaveYear, &QPushButton::clicked, this, &TfrmYear::BtnSaveYearClick);
    connect(btnYearCancel, &QPushButton::clicked, this, &TfrmYear::btnYearCancelClick);
    // Must come after the widgets exist, since it fills the year field and the list and picks the
    // first page.
    FormCreate();
}

// Finds the line edit that the spin box creates for itself. BtnSaveYearClick needs its raw text,
// because value() stays within the spin box's range and would hide what was typed.
QLineEdit *TfrmYear::YearEdit() const
{
    return edtYear->findChild<QLineEdit *>();
}

// Gives the object name of the page, "Default" or "NewYear", not its number.
QString TfrmYear::ActivePage() const
{
    return Notebook1->currentWidget()->objectName();
}

void TfrmYear::FormCreate()
{
    EdtCurYear->setText(QString::number(CurYear) + QStringLiteral("年"));
    LoadYearList();
    setPage(0);
}

void TfrmYear::setPage(int page)
{
    Notebook1->setCurrentIndex(page);
}

// Off while a year is being created; btnYearCancelClick and a successful save turn them on again.
void TfrmYear::setToolButtonsEnabled(bool enabled)
{
    BtnCreateYear->setEnabled(enabled);
    tbChangeYear->setEnabled(enabled);
}

bool TfrmYear::eventFilter(QObject *watched, QEvent *event)
{
    // The year edit takes digits, backspace, Enter and Esc only.
    if (watched == YearEdit() && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const int key = ke->key();
        const bool allowed = (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backspace
                          || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
        // Keys that produce no text, such as the arrows or Shift, pass although they are not in
        // the list; returning true swallows the others.
        if (!allowed && !ke->text().isEmpty())
            return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

void TfrmYear::LoadYearList()
{
    cbChangeYear->clear();
    TAdoQuery q(0);
    // The current year is left out, so the list has to be loaded again after a switch.
    AppSvr->OpenQuery(QStringLiteral("select distinct CurYear from Years where CurYear<>? order by CurYear"), q,
                      {CurYear});
    // The items carry the suffix 年, which tbChangeYearClick cuts off again.
    for (q.First(); !q.Eof(); q.Next())
        cbChangeYear->addItem(q.Fields(0).toString() + QStringLiteral("年"));
    // A combo box selects its first item when it is filled. Clearing the selection makes the user
    // choose, and lets tbChangeYearClick recognise that nothing was chosen.
    cbChangeYear->setCurrentIndex(-1);
}

void TfrmYear::BtnCreateYearClick()
{
    setToolButtonsEnabled(false);
    setPage(1);
    QVariant maxYear;
    AppSvr->QueryFirstValue(QStringLiteral("select max(CurYear) from Years"), maxYear, 0);
    // max() over an empty table gives null, and the calendar year is proposed then; otherwise it
    // is the year after the highest one, so 2024 leads to 2025. The spin box keeps the proposal
    // within its own range.
    edtYear->setValue(maxYear.isNull() ? varnolt::os::currentYear() : maxYear.toInt() + 1);
}

void TfrmYear::btnYearCancelClick()
{
    setToolButtonsEnabled(true);
    setPage(0);
}

void TfrmYear::BtnSaveYearClick()
{
    const QString text = YearEdit()->text().trimmed();
    bool isNumber = false;
    const int year = text.toInt(&isNumber);
    // toInt gives 0 for text that is no number, so isNumber is tested before the database is
    // asked.
    if (isNumber && YearExists(year)) {
        ShowInfo(QStringLiteral("在当前系统中已经存在【") + YearEdit()->text()
                 + QStringLiteral("】年度，请重新填写要创建的年度！"));
        edtYear->setFocus();
        return;
    }
    // Years are compared as numbers: "2" or "200" is no year of 1900 to 2998.
    if (!isNumber || year < 1900 || year >= 2999) {
        ShowInfo(QStringLiteral("年度的数值应该在1900－2999之间，请重新填写！"));
        edtYear->setFocus();
        return;
    }
    // On failure the window stays on this page with the toolbar actions still off, so the user can
    // try again or cancel.
    if (!CreateYear(year))
        return;
    EdtCurYear->setText(QString::number(year));
    setToolButtonsEnabled(true);
    setPage(0);
    LoadYearList();
}

void TfrmYear::tbChangeYearClick()
{
    const QString choice = cbChangeYear->currentText();
    if (choice.isEmpty()) {
        ShowInfo(QStringLiteral("请选择需要切换的年度！"));
        cbChangeYear->setFocus();
        return;
    }
    if (!AskYesNo(QStringLiteral("是否确定切换年度？"), QStringLiteral("提示")))
        return;
    // The first four characters of "2024年" give 2024; this relies on years of four digits.
    const int year = choice.left(4).toInt();
    // Field, ini value and status text follow only after the year has been opened, so a failed
    // switch leaves them showing the old one.
    if (!OpenYear(year))
        return;
    EdtCurYear->setText(QString::number(year));
    // Remembers the year in the ini settings under LastLoadMess/LastYear.
    WriteIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastYear"), QString::number(year));
    SetMainStatusText(2, YearPanelText(year));
    LoadYearList();
    if (BudgetKind == 1)
        EnsureProvinceTable();
}
