/*
 * Builds a fixed-size about dialog showing a picture, the build label and a close button, and
 * brings the main window's tool bars back when the dialog ends.
 */
#include "app/UntAbout.h"

#include "app/UntPictures.h"
#include "core/UntMainHost.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString GetBuildLabel() { return QStringLiteral("Build13061701"); }

TFrmAbout::TFrmAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    auto *layout = new QVBoxLayout(this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(varnolt::app::AboutPicture());
    layout->addWidget(Image1);
    lblVersion = new QLabel(GetBuildLabel(), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblVersion);
    SpeedButton1 = new QPushButton(QStringLiteral("关闭"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    layout->addWidget(SpeedButton1, 0, Qt::AlignHCenter);
    connect(SpeedButton1, &QPushButton::clicked, this, &TFrmAbout::SpeedButton1Click);
    setFixedSize(sizeHint());
}

void TFrmAbout::SpeedButton1Click() { close(); }

// The close button, Esc and the title bar all end here, because closing a visible QDialog rejects
// it and that calls done. The tool bars therefore come back however the box is left.
void TFrmAbout::done(int result)
{
    QDialog::done(result);
    RestoreMainToolBars();
}
