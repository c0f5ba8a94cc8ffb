#include "app/UntAutomation.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The widget map goes to a file beside the run; a password typed into a window must not.
TEST(AutomationWidgetMap, ListsLineEditsButNeverAPassword)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("用户登录"));
    auto *layout = new QVBoxLayout(&window);
    struct Case { const char *name; QLineEdit::EchoMode mode; } cases[] = {
        {"EdtUser", QLineEdit::Normal},
        {"EdtPassword", QLineEdit::Password},
        {"EdtPasswordOnEdit", QLineEdit::PasswordEchoOnEdit},
        {"EdtNoEcho", QLineEdit::NoEcho},
    };
    for (const Case &c : cases) {
        auto *e = new QLineEdit(&window);
        e->setObjectName(QLatin1String(c.name));
        e->setEchoMode(c.mode);
        e->setText(QStringLiteral("secret-") + QLatin1String(c.name));
        layout->addWidget(e);
    }
    window.show();
    const QString map = QString::fromUtf8(AutomationWidgetMap());
    EXPECT_TRUE(map.contains(QStringLiteral("secret-EdtUser")));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each field keeps its line, so a run can still click into it.
        EXPECT_TRUE(map.contains(QStringLiteral("\t%1\tQLineEdit\t").arg(QLatin1String(c.name))));
        if (c.mode != QLineEdit::Normal)
            EXPECT_FALSE(map.contains(QStringLiteral("secret-") + QLatin1String(c.name)));
    }
}

}  // namespace
