#include "platform/os/AppPath.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Translations.h"
#include "support/Screenshots.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>

using namespace varnolt;

TEST(ScriptedDialogs, RecordsBoxesAndAnswersQuestionsInOrder)
{
    test::ScriptedDialogs script;
    // Answers are queued before the questions come: the yes goes to 继续吗？ and the no to 再继续吗？. The
    // message box is recorded too but uses up no answer.
    script.answerYes();
    script.answerNo();
    ui::dialogs().message(ui::BoxIcon::Information, QStringLiteral("提示信息"), QStringLiteral("完成"));
    EXPECT_TRUE(ui::dialogs().question(QStringLiteral("提示"), QStringLiteral("继续吗？")));
    EXPECT_FALSE(ui::dialogs().question(QStringLiteral("提示"), QStringLiteral("再继续吗？")));
    // One message and two questions make three. A fatal check, because boxes()[0] is indexed next.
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
    // The callback runs while the dialog is on screen, and its return value becomes the result of
    // execModal().
    script.answerModal([&](QDialog *d) {
        wasVisible = d->isVisible();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(ui::dialogs().execModal(&dlg), int(QDialog::Accepted));
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(dlg.isVisible());
}

// Qt's own dialogs and buttons are translated once the program has started.
TEST(QtTranslations, QtsOwnTextsAreChineseAfterStartUp)
{
    ASSERT_TRUE(ui::InstallQtTranslations()) << ui::QtTranslationsFolder().toStdString();
    // A second call must succeed as well, so start-up code may run twice.
    EXPECT_TRUE(ui::InstallQtTranslations());
    struct Case { const char *context, *english; } cases[] = {
        {"QPlatformTheme", "Cancel"}, {"QPlatformTheme", "Open"}, {"QFileDialog", "Look in:"},
        {"QPrintDialog", "Print"}, {"QPrintPreviewDialog", "Page Setup"}, {"QPageSetupWidget", "Portrait"},
    };
    // translate() gives back the source text when it finds no translation, so a text equal to the
    // English one means a missing entry.
    for (const Case &c : cases) {
        const QString shown = QCoreApplication::translate(c.context, c.english);
        EXPECT_NE(shown, QLatin1String(c.english)) << c.context << " " << c.english;
    }
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

// A proposed file name without a folder opens in the program folder, then in the last folder used.
TEST(FileDialogStart, BareNamesGoToTheProgramFolderThenTheLastFolderUsed)
{
    // The first two checks hold only while no folder has been remembered in this process.
    const QString home = os::appPath();
    EXPECT_EQ(QDir::cleanPath(ui::fileDialogStart(QStringLiteral("名单.xlsx"))), QDir::cleanPath(home + "名单.xlsx"));
    EXPECT_EQ(QDir::cleanPath(ui::fileDialogStart(QString())), QDir::cleanPath(home));
    EXPECT_EQ(ui::fileDialogStart(QStringLiteral("/srv/packs/a.RAR")), QStringLiteral("/srv/packs/a.RAR"));
    // The folder part of the chosen file is what is kept, here /srv/out.
    ui::rememberFileDialogChoice(QStringLiteral("/srv/out/表1.xlsx"));
    EXPECT_EQ(ui::fileDialogStart(QStringLiteral("名单.xlsx")), QStringLiteral("/srv/out/名单.xlsx"));
    ui::rememberFileDialogChoice(QString());  // a cancelled dialog changes nothing
    EXPECT_EQ(ui::fileDialogStart(QString()), QStringLiteral("/srv/out"));
    // With true the path is itself the folder, so /srv/back is kept whole and not cut to /srv.
    ui::rememberFileDialogChoice(QStringLiteral("/srv/back"), true);
    EXPECT_EQ(ui::fileDialogStart(QString()), QStringLiteral("/srv/back"));
}

// For a person to look at under Xvfb: Qt's own open dialog after start-up, in Chinese.
TEST(QtTranslations, Screenshot)
{
    const QString dir = test::screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "VARNOLT_SHOT_DIR not set or no display";
    ASSERT_TRUE(ui::InstallQtTranslations());
    QFileDialog dlg(nullptr, QStringLiteral("打开"), ui::fileDialogStart(QString()), QStringLiteral("报表包(*.RAR)"));
    // A native dialog would bring its own texts; Qt's widget version shows the installed
    // translations.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.show();
    test::settle(500);
    EXPECT_TRUE(test::saveScreen(dlg, dir, QStringLiteral("qt_file_dialog")));
}
