#include "platform/ui/Dialogs.h"
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

using namespace varnolt;

TEST(ScriptedDialogs, RecordsBoxesAndAnswersQuestionsInOrder)
{
    test::ScriptedDialogs script;
    script.answerYes();
    script.answerNo();
    ui::dialogs().message(ui::BoxIcon::Information, QStringLiteral("提示信息"), QStringLiteral("完成"));
    EXPECT_TRUE(ui::dialogs().question(QStringLiteral("提示"), QStringLiteral("继续吗？")));
    EXPECT_FALSE(ui::dialogs().question(QStringLiteral("提示"), QStringLiteral("再继续吗？")));
    ASSERT_EQ(script.boxes().size(), 3u);
    EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(script.texts(), QStringList({"完成", "继续吗？", "再继续吗？"}));
    EXPECT_TRUE(script.allAnswersUsed());
}

TEST(ScriptedDialogs, ModalRunsHandTheDialogToTheScript)
{
    test::ScriptedDialogs script;
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("登录"));
    bool wasVisible = false;
    script.answerModal([&](QDialog *d) {
        wasVisible = d->isVisible();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ui::dialogs().execModal(&dlg), int(QDialog::Accepted));
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(dlg.isVisible());
}
