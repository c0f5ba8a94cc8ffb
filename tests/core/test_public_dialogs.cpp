// The shared dialogs: the four-button overwrite question, the progress window and the save-path dialog.
#include "core/UntPublic.h"
#include "platform/ui/UntMessageDlg.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using varnolt::ui::Answer;

TEST(MessageDlg, EachButtonGivesItsAnswer)
{
    struct Case {
        QPushButton *TFrmMessageDlg::*button;
        const char *caption;
        Answer answer;
    };
    const Case cases[] = {
        {&TFrmMessageDlg::BtnYes, "覆盖", Answer::Yes},
        {&TFrmMessageDlg::BtnYesToAll, "全部覆盖", Answer::YesToAll},
        {&TFrmMessageDlg::BtnNo, "取消", Answer::No},
        {&TFrmMessageDlg::BtnNoToAll, "全部取消", Answer::NoToAll},
    };
    for (const Case &c : cases) {
        TFrmMessageDlg dlg;
        dlg.setMessage(QStringLiteral("数据接收"), QStringLiteral("单位001已有数据，是否覆盖？"));
        dlg.show();
        EXPECT_EQ((dlg.*c.button)->text(), QString::fromUtf8(c.caption));
        (dlg.*c.button)->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.answer(), c.answer) << c.caption;
    }
}

TEST(MessageDlg, FormShowsTheCallersCaptionAndMessageReadOnly)
{
    TFrmMessageDlg dlg;
    dlg.setMessage(QStringLiteral("数据接收"), QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("数据接收"));
    EXPECT_EQ(dlg.Memo1->objectName(), "Memo1");
    EXPECT_TRUE(dlg.Memo1->isReadOnly());
    EXPECT_EQ(dlg.Memo1->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(dlg.Memo1->toPlainText().contains(QStringLiteral("第二行")));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    dlg.show();
    dlg.reject();  // the close box counts as 取消
    EXPECT_EQ(dlg.answer(), Answer::No);
}

TEST(MessageDlg, ShowMessageDlgRunsTheFormWithoutAScript)
{
    // No scripted dialogs installed: the program's own form comes up and is answered by a click.
    QString seenCaption, seenText;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TFrmMessageDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seenCaption = dlg->windowTitle();
        seenText = dlg->Memo1->toPlainText();
        dlg->BtnYesToAll->click();
    });
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("是否覆盖？"), QStringLiteral("提示")), Answer::YesToAll);
    EXPECT_EQ(seenCaption, QStringLiteral("提示"));
    EXPECT_EQ(seenText, QStringLiteral("是否覆盖？"));
}

TEST(MessageDlg, ShowMessageDlgGoesThroughTheScriptInTests)
{
    varnolt::test::ScriptedDialogs script;
    script.answerOverwrite(Answer::NoToAll);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("是否覆盖？"), QStringLiteral("提示")), Answer::NoToAll);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示"));
}

} // namespace
