// Pictures of the template sending and receiving windows for a person to look at (see
// support/Screenshots.h): build/tests/exchange/test_exchange --gtest_filter='Screenshot*'.
#include "ExchangeFixture.h"

#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "support/Screenshots.h"

#include <QListWidget>

using namespace xchg;

namespace {

// Builds staff lists and a form, shows the sending and then the receiving template window, and
// saves a screen picture of both, with no comparison made. SetUp needs a picture folder first:
// with an empty dir the test is skipped before the exchange fixture is set up. shoot lets the
// window settle before saving.
class Screenshot : public ExchangeTest
{
protected:
    void SetUp() override
    {
        dir = test::screenshotDir();
        if (dir.isEmpty())
            GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
        ExchangeTest::SetUp();
    }
    void shoot(QWidget &w, const QString &name)
    {
        w.show();
        test::settle(400);
        ASSERT_TRUE(test::saveScreen(w, dir, name));
    }
    QString dir;
};

TEST_F(Screenshot, SendingAndReceivingTemplates)
{
    makeStaffList();
    makeForm();
    makeStaffList(QStringLiteral("cover"));
    // The SQL joins the row's own Id to the prefix, so a row with Id 3 gets the number 表3.
    exec(QStringLiteral("update ReportM set IsApply=1, RepNum='表' || Id"));
    {
        TfrmPackStyle send;
        send.resize(900, 560);
        send.show();
        send.chklstStyle->item(0)->setCheckState(Qt::Checked);
        send.chklstStyle->item(2)->setCheckState(Qt::Checked);
        shoot(send, QStringLiteral("pack_style"));
    }
    TfrmRecieveStyle receive;
    receive.show();
    // The file answer is queued before the click that asks for it.
    boxes.answerFile(yearFolder() + TemplatePackName(Year, 2));
    receive.btnBrowsClick();
    shoot(receive, QStringLiteral("recieve_style"));
}

}  // namespace
