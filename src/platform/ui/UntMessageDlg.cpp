/*
 * Builds the overwrite question as a read-only memo above a centred row of four buttons. Each
 * button's slot passes its answer to finish(), which stores it and ends the modal run. A caller
 * sets the text, runs exec() and then reads answer(). The position is worked out only when the
 * dialog is shown.
 */
#include "platform/ui/UntMessageDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFrmMessageDlg::TFrmMessageDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmMessageDlg"));
    setModal(true);
    resize(430, 190);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no focus in the memo the keyboard stays with the buttons, and Enter presses the default
    // one.
    Memo1->setFocusPolicy(Qt::NoFocus);
    // Borderless on the dialog's own background, so the memo reads as the message of the box.
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));

    BtnYes = new QPushButton(QStringLiteral("覆盖"), this);
    BtnYesToAll = new QPushButton(QStringLiteral("全部覆盖"), this);
    BtnNo = new QPushButton(QStringLiteral("取消"), this);
    BtnNoToAll = new QPushButton(QStringLiteral("全部取消"), this);
    BtnYes->setObjectName(QStringLiteral("BtnYes"));
    BtnYesToAll->setObjectName(QStringLiteral("BtnYesToAll"));
    BtnNo->setObjectName(QStringLiteral("BtnNo"));
    BtnNoToAll->setObjectName(QStringLiteral("BtnNoToAll"));
    BtnYes->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {BtnYes, BtnYesToAll, BtnNo, BtnNoToAll})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    connect(BtnYes, &QPushButton::clicked, this, &TFrmMessageDlg::BtnYesClick);
    connect(BtnYesToAll, &QPushButton::clicked, this, &TFrmMessageDlg::BtnYesToAllClick);
    connect(BtnNo, &QPushButton::clicked, this, &TFrmMessageDlg::BtnNoClick);
    connect(BtnNoToAll, &QPushButton::clicked, this, &TFrmMessageDlg::BtnNoToAllClick);
}

void TFrmMessageDlg::setMessage(const QString &caption, const QString &message)
{
    setWindowTitle(caption);
    Memo1->setPlainText(message);
}

// The answer is stored before done() ends the run. Escape and the title bar's close button do not
// pass through here, so m_answer then keeps its last value, which is No in a fresh dialog.
void TFrmMessageDlg::finish(varnolt::ui::Answer a)
{
    m_answer = a;
    done(a == varnolt::ui::Answer::Yes || a == varnolt::ui::Answer::YesToAll ? QDialog::Accepted : QDialog::Rejected);
}

void TFrmMessageDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    QRect area;
    if (QWidget *owner = parentWidget())
        area = owner->window()->frameGeometry();
    else if (QScreen *s = screen())
        area = s->availableGeometry();
    // move() sets the top-left corner, hence half the dialog's size is taken off. An owner centred
    // at 500,400 and a dialog of 430 by 190, whose own centre is 214,94, give 286,306.
    if (area.isValid())
        move(area.center() - rect().center());
}
