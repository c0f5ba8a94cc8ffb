/*
 * Runs the dialog in which the current user replaces a password. The OK handler checks the old
 * password first, then that both new entries agree, and only then saves. Wrong old passwords are
 * counted for one showing of the dialog, and the third one closes it. Whichever way the dialog
 * closes, FormClose restores the main window's tool bars once. Enter is handled by the event
 * filter, which moves from field to field and finally submits.
 */
#include "base/UntChangePW.h"

#include "core/UntMainHost.h"
#include "core/UntPublic.h"
#include "core/UntScramble.h"
#include "core/UntSession.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The lines are 6 pixels apart and 48 is a multiple of 6, so the pattern continues evenly when the
// tile repeats.
QPixmap backgroundTile()
{
    QPixmap pm(48, 48);
    pm.fill(QColor(0xEE, 0xF3, 0xF8));
    QPainter p(&pm);
    p.setPen(QColor(0xDD, 0xE6, 0xF0));
    for (int i = 0; i < 48; i += 6)
        p.drawLine(0, i, 48, i);
    return pm;
}

QLineEdit *passwordEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(20);
    e->setEchoMode(QLineEdit::Password);
    // 42 is the character code of the asterisk, shown in place of the style's usual dot.
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    e->setMinimumWidth(180);
    return e;
}

} // namespace

TFrmChangePW::TFrmChangePW(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmChangePW"));
    setWindowTitle(QStringLiteral("修改口令"));

    // This label is never seen. It only carries the pixmap that FormCreate puts into the palette,
    // so it must be filled before that call at the end of the constructor.
    image_mac = new QLabel(this);
    image_mac->setObjectName(QStringLiteral("image_mac"));
    image_mac->setPixmap(backgroundTile());
    image_mac->hide();

    auto *grid = new QGridLayout;
    EdtOld = passwordEdit(this, "EdtOld");
    EdtNew = passwordEdit(this, "EdtNew");
    EdtSure = passwordEdit(this, "EdtSure");
    grid->addWidget(new QLabel(QStringLiteral("原口令："), this), 0, 0, Qt::AlignRight);
    grid->addWidget(EdtOld, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("新口令："), this), 1, 0, Qt::AlignRight);
    grid->addWidget(EdtNew, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("确认新口令："), this), 2, 0, Qt::AlignRight);
    grid->addWidget(EdtSure, 2, 1);

    BBtnOk = new QPushButton(QStringLiteral("确定"), this);
    BBtnOk->setObjectName(QStringLiteral("BBtnOk"));
    BBtnCancel = new QPushButton(QStringLiteral("取消"), this);
    BBtnCancel->setObjectName(QStringLiteral("BBtnCancel"));
    // QDialog would otherwise let Enter press one of these buttons; here the key belongs to the
    // event filter.
    for (QPushButton *b : {BBtnOk, BBtnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BBtnOk);
    buttons->addWidget(BBtnCancel);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 24, 28, 18);
    outer->setSpacing(16);
    outer->addLayout(grid);
    outer->addLayout(buttons);

    connect(BBtnOk, &QPushButton::clicked, this, &TFrmChangePW::BBtnOkClick);
    connect(BBtnCancel, &QPushButton::clicked, this, &TFrmChangePW::BBtnCancelClick);
    for (QLineEdit *e : {EdtOld, EdtNew, EdtSure})
        e->installEventFilter(this);
    FormCreate();
}

void TFrmChangePW::FormCreate()
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(image_mac->pixmap()));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TFrmChangePW::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. They must not move the dialog or reset the count of tries.
    if (event->spontaneous())
        return;
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    FormShow();
}

void TFrmChangePW::FormShow()
{
    m_wrongTries = 0;
    m_closed = false;
}

void TFrmChangePW::FormClose()
{
    // A close from the window frame passes through closeEvent and then, by way of QDialog's
    // reject(), through done(). The flag keeps the tool bars from being restored twice.
    if (m_closed)
        return;
    m_closed = true;
    RestoreMainToolBars();
}

void TFrmChangePW::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TFrmChangePW::done(int r)
{
    FormClose();
    QDialog::done(r);
}

bool TFrmChangePW::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Returning true consumes the key, so the dialog does not handle it a second time. Escape
        // in the other two fields goes on to QDialog, which rejects as well.
        if (enter && watched == EdtOld) {
            EdtNew->setFocus();
            return true;
        }
        if (enter && watched == EdtNew) {
            EdtSure->setFocus();
            return true;
        }
        if (enter && watched == EdtSure) {
            BBtnOkClick();
            return true;
        }
        if (key == Qt::Key_Escape && watched == EdtSure) {
            BBtnCancelClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmChangePW::keyPressEvent(QKeyEvent *event)
{
    // Swallows an Enter that reaches the dialog itself, while other keys, Escape among them, keep
    // their normal effect.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void TFrmChangePW::BBtnOkClick()
{
    // After two wrong old passwords this try is the last one.
    const bool lastTry = m_wrongTries > 1;
    // lastTry is taken before the count rises. Two wrong entries leave the count at 2, so the
    // third click has lastTry set and closes the dialog after its message, even if that click
    // fails only because the new entries differ.
    switch (CheckUserPassword(CurUserId, EdtOld->text())) {
    case 1:
        if (EdtNew->text() != EdtSure->text()) {
            ShowError(QStringLiteral("请重新确认新口令！"));
            EdtSure->setFocus();
            EdtSure->selectAll();
            break;
        }
        if (SaveUserPassword(CurUserId, EdtNew->text()))
            ShowInfo(QStringLiteral("口令修改成功！"));
        else
            ShowError(QStringLiteral("口令修改失败！"));
        accept();
        return;
    case 2:
        // Only a wrong old password counts; differing new entries leave the count alone.
        ++m_wrongTries;
        ShowError(QStringLiteral("口令错误，请重新输入！"));
        EdtOld->setFocus();
        EdtOld->selectAll();
        break;
    default:
        ShowError(QStringLiteral("没有此用户！"));
        break;
    }
    if (lastTry)
        reject();
}

void TFrmChangePW::BBtnCancelClick()
{
    reject();
}
