#pragma once
#include <QWidget>

class QLabel;
class QTimer;

// The start-up splash: created, never shown; start-up waits for its one-shot timer.
class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(QWidget *parent = nullptr);

    QLabel *ImgFlash = nullptr;
    QTimer *tmMainTimer = nullptr;

    // Processes events until the timer has fired once.
    void WaitForTimer();

public slots:
    void tmMainTimerTimer();
};
