#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// The build label shown in the about box.
QString GetBuildLabel();

class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget *owner = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *lblVersion = nullptr;
    QPushButton *SpeedButton1 = nullptr;

public slots:
    void SpeedButton1Click();

protected:
    void done(int result) override;
};
