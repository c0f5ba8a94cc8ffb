// Pictures of the login, password and years dialogs for a person to look at: run under Xvfb with
// VARNOLT_SHOT_DIR set,
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/base/test_base --gtest_filter='Screenshot*'
// Skipped otherwise.
#include "BaseFixture.h"

#include "base/UntChangePW.h"
#include "base/UntLogin.h"
#include "base/UntYear.h"
#include "core/UntSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>

using namespace varnolt::test;

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

class Screenshot : public BaseFixture
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        BaseFixture::SetUp();
        QDir().mkpath(dir);
    }
    void shoot(QWidget &w, const QString &name)
    {
        w.show();
        settle(400);
        ASSERT_TRUE(w.screen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        w.hide();
    }
    QString dir;
};

TEST_F(Screenshot, LoginPasswordAndYears)
{
    {
        TFrmLogin dlg;
        dlg.setWindowTitle(QStringLiteral("重新登录"));
        dlg.show();
        settle(200);
        dlg.BBtnSetClick();
        shoot(dlg, QStringLiteral("login_settings"));
    }
    TFrmChangePW pw;
    shoot(pw, QStringLiteral("change_password"));
    ASSERT_TRUE(OpenYear(2027));
    TfrmYear years;
    shoot(years, QStringLiteral("years_default"));
    years.BtnCreateYearClick();
    shoot(years, QStringLiteral("years_new"));
}

} // namespace
