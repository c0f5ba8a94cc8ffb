#include "app/UntAutomation.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

void StartAutomation()
{
    const QString path = qEnvironmentVariable("VARNOLT_AUTOMATION");
    if (path.isEmpty())
        return;
    auto *timer = new QTimer(qApp);
    auto last = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, qApp, [path, last] {
        QByteArray text;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->windowTitle().isEmpty())
                text += w->windowTitle().toUtf8() + '\n';
        if (text == *last)
            return;
        *last = text;
        QSaveFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(text);
            f.commit();
        }
    });
    timer->start(100);
}
