/*
 * Runs the event loop for a while so that windows get drawn, then grabs the screen into a PNG when
 * a picture folder is configured and the platform can show one.
 */
#include "Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace varnolt::test {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The time is checked only between rounds, so a round may run a little past `ms`.
        QThread::msleep(10);
    }
}

QString screenshotDir()
{
    const QString dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QString();
    QDir().mkpath(dir);
    return dir;
}

bool saveScreen(const QWidget &w, const QString &dir, const QString &name)
{
    QScreen *screen = w.screen();
    // Window id 0 grabs the screen, not `w`; a missing screen or a failed write gives false.
    return screen && screen->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace varnolt::test
