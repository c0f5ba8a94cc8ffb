// The shared dialogs: the four-button overwrite question, the progress window and the save-path dialog.
#include "core/UntPublic.h"
#include "core/UntSelFileDir.h"
#include "core/UntShowProgress.h"
#include "platform/ui/UntMessageDlg.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using varnolt::ui::Answer;

// The table pairs a button with its caption and answer. Each pass builds a new form, so an answer
// left by one button cannot satisfy the check for the next.
TEST(MessageDlg, EachButtonGivesItsAnswer)
{
    struct Case {
        // A pointer to member names the button without an instance, so the table can exist before
        // any form does. It is bound to the current form with dlg.*c.button.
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
        // One click has to both close the form and store the answer. The form object outlives its
        // window here, so answer() can still be read after it is hidden.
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
    // No button is clicked on this path, so the form must yield No by itself.
    dlg.reject();  // the close box counts as 取消
    EXPECT_EQ(dlg.answer(), Answer::No);
}

TEST(MessageDlg, ShowMessageDlgRunsTheFormWithoutAScript)
{
    // No scripted dialogs installed: the program's own form comes up and is answered by a click.
    QString seenCaption, seenText;
    // Queued before the blocking call below, because nothing after that call runs until the form
    // closes. The zero timer fires inside the form's own event loop, when it is the active modal
    // widget. The captured locals stay alive, since ShowMessageDlg returns before they go out of
    // scope.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TFrmMessageDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seenCaption = dlg->windowTitle();
        seenText = dlg->Memo1->toPlainText();
        dlg->BtnYesToAll->click();
    });
    // The argument order is message first, caption second, the reverse of setMessage. The two
    // checks after this would catch a swap.
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("是否覆盖？"), QStringLiteral("提示")), Answer::YesToAll);
    EXPECT_EQ(seenCaption, QStringLiteral("提示"));
    EXPECT_EQ(seenText, QStringLiteral("是否覆盖？"));
}

TEST(MessageDlg, ShowMessageDlgGoesThroughTheScriptInTests)
{
    // While this object is in place the call returns the scripted answer and records the box, so
    // no timer or click is needed.
    varnolt::test::ScriptedDialogs script;
    script.answerOverwrite(Answer::NoToAll);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("是否覆盖？"), QStringLiteral("提示")), Answer::NoToAll);
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示"));
}

// ---------------------------------------------------------------- key filters on an edit box

void typeInto(QLineEdit &edit, const QString &text)
{
    // Sends one synchronous key press per character. Qt key codes for letters are the upper-case
    // values, so 'a' goes out as Key_A with the text "a", and the edit inserts the text. '\b' has
    // to become Key_Backspace, or it would not act as a deletion.
    for (QChar c : text) {
        const int key = c == QLatin1Char('\b') ? int(Qt::Key_Backspace) : int(c.toUpper().unicode());
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(&edit, &press);
    }
}

TEST(KeyFilter, RejectedKeysNeverReachTheEdit)
{
    struct Case {
        KeyFilter filter;
        const char *typed;
        const char *result;
    };
    // The backspace rows show that editing keys pass the filter: "abc" loses two characters to
    // become "a", then X gives "aX"; "99" becomes "9", then "97".
    const Case cases[] = {
        {KeyFilter::LettersOnly, "ab1C_d-", "abCd"},
        {KeyFilter::LettersOnly, "abc\b\bX", "aX"},
        {KeyFilter::DigitsOnly, "12a.3 4", "1234"},
        {KeyFilter::DigitsOnly, "99\b7", "97"},
    };
    for (const Case &c : cases) {
        QLineEdit edit;
        InstallKeyFilter(&edit, c.filter);
        typeInto(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text().toStdString(), c.result) << c.typed;
    }
}

TEST(KeyFilter, TypedInTextWithARejectedCharacterIsDropped)
{
    QLineEdit edit;
    InstallKeyFilter(&edit, KeyFilter::LettersOnly);
    QInputMethodEvent chinese;
    // An input method delivers its text in one commit event with no key presses, so a filter that
    // looked only at key presses would let this through.
    chinese.setCommitString(QStringLiteral("单位"));
    QApplication::sendEvent(&edit, &chinese);
    QInputMethodEvent latin;
    latin.setCommitString(QStringLiteral("Unit"));
    QApplication::sendEvent(&edit, &latin);
    EXPECT_EQ(edit.text(), "Unit");
    // Keys without a character (cursor keys) still work.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&edit, &home);
    // The cursor stood at 4 after "Unit", so 0 shows that Home reached the edit.
    EXPECT_EQ(edit.cursorPosition(), 0);
}

TEST(KeyFilter, DialogKeysStillWork)
{
    QDialog dlg;
    auto *edit = new QLineEdit(&dlg);
    auto *ok = new QPushButton("OK", &dlg);
    // The line edit leaves Return unhandled, so it travels up to the dialog, which clicks its
    // default button. Without a default button the dialog would not be accepted.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    InstallKeyFilter(edit, KeyFilter::DigitsOnly);
    dlg.show();
    // The event carries the text "\r", which is not a digit, yet the filter must let it pass.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(edit, &enter);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
}

// ---------------------------------------------------------------- progress window

TEST(ShowProgress, ScopeShowsTheWindowAndAlwaysFreesIt)
{
    // A QPointer turns null when its object is destroyed, so it can be tested after the window is
    // gone, where a plain pointer would dangle.
    QPointer<TfrmShowProgress> seen;
    try {
        ShowProgressScope progress(QStringLiteral("正在初始化报表......"));
        seen = frmShowProgress;
        ASSERT_NE(seen, nullptr);
        EXPECT_TRUE(seen->isVisible());
        EXPECT_EQ(seen->windowTitle(), QStringLiteral("数据处理中"));
        EXPECT_EQ(seen->size(), QSize(381, 66));
        EXPECT_TRUE(seen->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(seen->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(seen->lblDisplay->objectName(), "lblDisplay");
        EXPECT_EQ(seen->lblDisplay->text(), QStringLiteral("正在初始化报表......"));
        EXPECT_EQ(QApplication::activeModalWidget(), seen.data());  // nothing else takes input
        progress.SetMessage(QStringLiteral("正在汇总 001"));
        EXPECT_EQ(seen->lblDisplay->text(), QStringLiteral("正在汇总 001"));
        // Unwinding runs the scope's destructor before the handler is entered. No event loop runs
        // between here and the checks below, so the window must be deleted at once, not through a
        // deferred delete.
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_TRUE(seen.isNull());
    EXPECT_EQ(frmShowProgress, nullptr);
}

TEST(ShowProgress, SetMessageRunsPendingEventsButIsNeverReentered)
{
    ShowProgressScope progress;
    QStringList order;
    // Both are pending when the work next reports; the first reports progress itself.
    QTimer::singleShot(0, [&] {
        order << "first";
        progress.SetMessage(QStringLiteral("inner"));
        order << "first done";
    });
    QTimer::singleShot(0, [&] { order << "second"; });
    // Sets the label and then runs pending events. The first timer calls SetMessage again, which
    // changes the label but must return without running events. Otherwise the order would be
    // first, second, first done.
    progress.SetMessage(QStringLiteral("outer"));
    // The inner call did not run the second event inside the first one.
    EXPECT_EQ(order, QStringList({"first", "first done", "second"}));
    // The inner text stays because the outer call does not write its own again after the events
    // have run.
    EXPECT_EQ(frmShowProgress->lblDisplay->text(), QStringLiteral("inner"));
}

TEST(ShowProgress, NestedScopesRestoreTheOuterWindow)
{
    ShowProgressScope outer(QStringLiteral("外"));
    TfrmShowProgress *outerForm = frmShowProgress;
    {
        ShowProgressScope inner(QStringLiteral("内"));
        // The inner scope points the global at its own window and must put the outer one back when
        // the block ends, so scopes have to end in reverse order of creation.
        EXPECT_NE(frmShowProgress, outerForm);
    }
    EXPECT_EQ(frmShowProgress, outerForm);
}

// ---------------------------------------------------------------- save-path dialog

class SelectSavePathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Creates both levels, packs and packs/2010. The archive named in start is never created,
        // so the dialog has to accept a file that does not exist yet.
        QDir(tmp.path()).mkpath("packs/2010");
        start = tmp.filePath("packs/Y2010.RAR");
    }
    QTemporaryDir tmp;
    QString start;
    varnolt::test::ScriptedDialogs boxes;
};

TEST_F(SelectSavePathTest, RefusedNamesKeepTheDialogOpen)
{
    struct Case {
        QString name;
        bool info;  // the empty-name box, else the error box
    };
    // Three spaces count as empty, so the name is trimmed before it is checked. The loop below
    // adds one name per forbidden character, such as a:b.RAR.
    QList<Case> cases{{"", true}, {"   ", true}};
    for (QChar c : QStringLiteral("\\/:?*<>|\""))
        cases.append({QStringLiteral("a") + c + QStringLiteral("b.RAR"), false});
    // The handler runs while the dialog is open and its return value stands for the dialog's
    // result. The cast is unchecked and relies on SelectSavePath opening a TFrmSelFile.
    boxes.answerModal([&](QDialog *d) {
        auto *dlg = static_cast<TFrmSelFile *>(d);
        for (const Case &c : cases) {
            // Earlier entries are dropped so that the count of one below belongs to this click
            // alone.
            boxes.clear();
            dlg->edtFName->setText(c.name);
            dlg->btnOk->click();
            EXPECT_TRUE(dlg->isVisible()) << c.name.toStdString();
            // Zero is also the value of QDialog::Rejected, so this only rules out acceptance; the
            // visibility check is what shows the dialog stayed open.
            EXPECT_EQ(dlg->result(), 0);
            EXPECT_EQ(boxes.boxes().size(), 1u);
            if (c.info) {
                EXPECT_EQ(boxes.lastText(), QStringLiteral("文件名不能为空！"));
                EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("提示信息"));
            } else {
                EXPECT_EQ(boxes.lastText(), QStringLiteral("\r文件名非法！不能含【\\/:?*<>|\"】字符"));
                EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("错误信息"));
            }
        }
        dlg->btnCancle->click();
        return dlg->result();
    });
    QString path = start;
    EXPECT_FALSE(SelectSavePath(path));
    // The path is both input and output, and a cancelled dialog must leave it untouched.
    EXPECT_EQ(path, start);
}

TEST_F(SelectSavePathTest, OkGivesTheChosenFolderAndTrimmedName)
{
    boxes.answerModal([&](QDialog *d) {
        auto *dlg = static_cast<TFrmSelFile *>(d);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("选择文件路径"));
        EXPECT_EQ(dlg->Label1->text(), QStringLiteral("选择文件路径： "));
        EXPECT_EQ(dlg->Label2->text(), QStringLiteral("文件名： "));
        EXPECT_EQ(dlg->edtFName->maxLength(), 255);
        EXPECT_EQ(dlg->edtFName->text(), "Y2010.RAR");
        // The incoming path is split: its folder is selected in the tree and its last part fills
        // the name box.
        EXPECT_EQ(dlg->chosenFolder(), tmp.filePath("packs"));
        EXPECT_EQ(dlg->ShellTreeView1->editTriggers(), QAbstractItemView::NoEditTriggers);
        auto *model = static_cast<QFileSystemModel *>(dlg->ShellTreeView1->model());
        EXPECT_TRUE(model->isReadOnly());
        // Moves the selection one level down, so the result must come from the tree and not from
        // the folder passed in.
        dlg->ShellTreeView1->setCurrentIndex(model->index(tmp.filePath("packs/2010")));
        dlg->edtFName->setText(QStringLiteral("  预算数据.RAR "));
        dlg->btnOk->click();
        return dlg->result();
    });
    QString path = start;
    EXPECT_TRUE(SelectSavePath(path));
    EXPECT_EQ(path, tmp.filePath(QStringLiteral("packs/2010/预算数据.RAR")));
    // The dialog itself is the single recorded entry, so no message box appeared on the way.
    EXPECT_TRUE(boxes.boxes().size() == 1u && boxes.boxes()[0].kind == varnolt::test::ScriptedDialogs::Kind::Modal);
}

TEST_F(SelectSavePathTest, AMissingFolderOpensAtTheNearestExistingOne)
{
    boxes.answerModal([&](QDialog *d) {
        auto *dlg = static_cast<TFrmSelFile *>(d);
        // Neither packs/none/deeper nor packs/none exists, so the search climbs to packs.
        EXPECT_EQ(dlg->chosenFolder(), tmp.filePath("packs"));
        dlg->btnOk->click();
        return dlg->result();
    });
    QString path = tmp.filePath("packs/none/deeper/D.RAR");
    EXPECT_TRUE(SelectSavePath(path));
    // The missing folders vanish from the result while the file name D.RAR is kept.
    EXPECT_EQ(path, tmp.filePath("packs/D.RAR"));
}

} // namespace
