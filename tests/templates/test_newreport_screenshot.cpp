// Pictures of the property and page-setup dialogs for a person to look at. Run under Xvfb with
// VARNOLT_SHOT_DIR:
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb VARNOLT_SHOT_DIR=/tmp/shots \
//       build/tests/templates/test_templates --gtest_filter='NewReportScreenshot*'
// Skipped otherwise.
#include "TemplateFixture.h"
#include "templates/UntNewReport.h"
#include "templates/UntPrintSet.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>

namespace {

using namespace tpl;

// Saves pictures of both dialogs as PNG files, filling the property dialog with sample text and
// grabbing two of its pages before the page-setup dialog. Between showing and grabbing, this wait
// keeps running the event loop, since a plain sleep would leave the window without layout and
// painting.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

class NewReportScreenshot : public TemplateTest
{
protected:
    void SetUp() override
    {
        dir = qEnvironmentVariable("VARNOLT_SHOT_DIR");
        // Skipping returns from SetUp at once, so neither the base setup nor the test body runs
        // and no folder is created.
        if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        TemplateTest::SetUp();
        QDir().mkpath(dir);
    }
    QString dir;
};

TEST_F(NewReportScreenshot, ThePropertyAndPageSetupDialogs)
{
    TFrmNewReport d;
    ASSERT_TRUE(d.Init(true, true, 1, 1, 0));
    d.EditCaption->setText(QStringLiteral("staff"));
    d.EditShowStr->setText(QStringLiteral("行政单位住房补贴发放人员明细表"));
    d.show();
    pause(300);
    EXPECT_TRUE(d.grab().save(dir + QStringLiteral("/newreport_basic.png")));
    d.PageControl1->setCurrentIndex(1);
    pause(300);
    EXPECT_TRUE(d.grab().save(dir + QStringLiteral("/newreport_other.png")));
    d.hide();

    // The page-setup dialog is opened for a stored template, so one is added first to supply its
    // id.
    const int id = addTemplate(QStringLiteral("staff"), 1);
    TFrmPrintSet p;
    ASSERT_TRUE(p.Init(id, 2));
    p.show();
    pause(300);
    EXPECT_TRUE(p.grab().save(dir + QStringLiteral("/printset.png")));
}

}  // namespace
