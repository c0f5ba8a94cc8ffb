// Pictures of the login, password and years dialogs for a person to look at (see
// support/Screenshots.h): build/tests/base/test_base --gtest_filter='Screenshot*'.
#include "BaseFixture.h"

#include "base/UntChangePW.h"
#include "base/UntLogin.h"
#include "base/UntYear.h"
#include "core/UntSession.h"
#include "support/Screenshots.h"

#include <QApplication>

using namespace varnolt::test;

namespace {

// Shows the login, password and years dialogs one after another and saves a picture of each state
// under its own name. Nothing is compared: a test fails only if a fixture step, a save or the
// opening of the year fails.
class Screenshot : public BaseFixture
{
protected:
    void SetUp() override
    {
        dir = screenshotDir();
        // Checked before the base SetUp, so a run without pictures prepares no program folder; the
        // test body is skipped as well.
        if (dir.isEmpty())
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        BaseFixture::SetUp();
    }
    void shoot(QWidget &w, const QString &name)
    {
        w.show();
        // Gives the window time to be painted before it is captured.
        settle(400);
        ASSERT_TRUE(saveScreen(w, dir, name));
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
