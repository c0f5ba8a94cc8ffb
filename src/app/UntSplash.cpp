/*
 * Builds a frameless window around one picture and starts a one-second timer in the constructor.
 * WaitForTimer keeps events running until the timeout slot has stopped that timer, so the second
 * counts from construction, not from the wait.
 */
#include "app/UntSplash.h"

#include "app/UntPictures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TFrmSplash::TFrmSplash(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("FrmSplash"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ImgFlash = new QLabel(this);
    ImgFlash->setObjectName(QStringLiteral("ImgFlash"));
    ImgFlash->setAlignment(Qt::AlignCenter);
    ImgFlash->setPixmap(varnolt::app::SplashPicture());
    layout->addWidget(ImgFlash);

    tmMainTimer = new QTimer(this);
    tmMainTimer->setObjectName(QStringLiteral("tmMainTimer"));
    tmMainTimer->setInterval(1000);
    connect(tmMainTimer, &QTimer::timeout, this, &TFrmSplash::tmMainTimerTimer);
    tmMainTimer->start();
}

// A QTimer repeats by default; stopping it here is what ends the loop in WaitForTimer.
void TFrmSplash::tmMainTimerTimer() { tmMainTimer->stop(); }

void TFrmSplash::WaitForTimer()
{
    while (tmMainTimer->isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
