/*
 * Builds the common frame of a function form, a tool strip above an empty client layout, and winds
 * up the shared state when the form closes. The close button calls close(), which reaches
 * FormClose() through closeEvent(); only then does the button handler restore both tool bars and
 * blank the function caption. A close from elsewhere runs FormClose() alone.
 */
#include "core/UntParentshow.h"

#include "core/UntMainHost.h"
#include "core/UntPublic.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QPixmap backgroundTile()
{
    QPixmap pm(64, 64);
    pm.fill(QColor(0xF4, 0xF1, 0xE8));
    QPainter p(&pm);
    p.setPen(QColor(0xE8, 0xE3, 0xD4));
    // The lines rise from left to right, and starting at -64 covers the upper left half too. The
    // step of 8 divides the tile size of 64, so the stripes meet at the tile edges.
    for (int i = -64; i < 64; i += 8)
        p.drawLine(i, 64, i + 64, 0);
    return pm;
}

} // namespace

TFrmParentshow::TFrmParentshow(QWidget *owner) : QDialog(owner)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    CoolBar1 = new QWidget(this);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    // A plain child widget paints no background of its own; without this the tiled picture would
    // show instead of the cream colour.
    CoolBar1->setAutoFillBackground(true);
    QPalette cream = CoolBar1->palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    CoolBar1->setPalette(cream);
    auto *barLayout = new QVBoxLayout(CoolBar1);
    barLayout->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    barLayout->addWidget(ToolBar1);
    tBtnClose = ToolBar1->addAction(QStringLiteral("关闭"));
    tBtnClose->setObjectName(QStringLiteral("tBtnClose"));
    ToolBar1->addSeparator();
    connect(tBtnClose, &QAction::triggered, this, [this] { tBtnCloseClick(); });
    outer->addWidget(CoolBar1);

    image_mac = new QLabel(this);
    image_mac->setObjectName(QStringLiteral("image_mac"));
    image_mac->setPixmap(backgroundTile());
    image_mac->hide();

    m_client = new QVBoxLayout;
    m_client->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(m_client, 1);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        resize(800, 560);
        // Comes after resize(), because rect() must already have the final size for the form to be
        // centred.
        move(screen->availableGeometry().center() - rect().center());
    }
    // Must follow the creation of image_mac, whose pixmap FormCreate() turns into the window
    // brush.
    FormCreate();
}

void TFrmParentshow::FormCreate()
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(image_mac->pixmap()));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TFrmParentshow::FormClose()
{
    CurFunction = 0;
    if (ListMenuStyle == 0 && MainHost())
        MainHost()->SetCoolBarVisible(true);
}

void TFrmParentshow::tBtnCloseClick()
{
    close();
    RestoreMainToolBars();
    SetCurrentFunctionText(QString());
    CurFunction = 0;
}

void TFrmParentshow::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void TFrmParentshow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes a dialog, but a form embedded in the main window has no such key.
    if (event->key() == Qt::Key_Escape && !isWindow()) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
