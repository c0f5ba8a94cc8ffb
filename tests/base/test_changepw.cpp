// The password dialog.
#include "BaseFixture.h"

#include "base/UntChangePW.h"
#include "core/UntPassword.h"
#include "core/UntScramble.h"
#include "core/UntSession.h"

#include <QLineEdit>
#include <QTest>

using namespace varnolt::test;

namespace {

// Works on user 1, whose password can be stored in two forms: setPass writes the scrambled one,
// and a successful change in the dialog leaves a hash. The tests tell by the form whether the
// dialog has written anything.
class ChangePW : public BaseFixture
{
protected:
    void SetUp() override
    {
        // The base set-up resets the login state and opens the data module, so the user is chosen
        // only after it.
        BaseFixture::SetUp();
        CurUserId = QStringLiteral("1");
    }
    bool storedIs(const QString &plain)
    {
        // Both conditions are needed: a matching password still stored in scrambled form does not
        // count as changed.
        return varnolt::IsUserPasswordHash(stored()) &&
               varnolt::CheckStoredPassword(stored(), plain) == varnolt::StoredPasswordCheck::Match;
    }
    QString stored() { return AppSvr->Conn(0).queryOrThrow("select pass from users where id=1").value(0, 0).toString(); }
    void setPass(const QString &plain)
    {
        ASSERT_TRUE(AppSvr->ExecSQL("update users set pass=? where id=1", 0, {ScrambleStr(plain)}));
    }
    void enter(TFrmChangePW &dlg, const QString &old, const QString &nw, const QString &sure)
    {
        dlg.EdtOld->setText(old);
        dlg.EdtNew->setText(nw);
        dlg.EdtSure->setText(sure);
        // The click handler is called directly, so its messages and the dialog's state can be
        // checked as soon as enter returns.
        dlg.BBtnOkClick();
    }
};

TEST_F(ChangePW, AnEmptyStoredPasswordAcceptsAnyOldOne)
{
    // No setPass here: the test relies on user 1 having an empty password in the fresh database.
    TFrmChangePW dlg;
    dlg.show();
    enter(dlg, QStringLiteral("anything"), QStringLiteral("新口令"), QStringLiteral("新口令"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("口令修改成功！")});
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(storedIs(QStringLiteral("新口令")));
    EXPECT_EQ(CheckUserPassword("1", QStringLiteral("新口令")), 1);
}

TEST_F(ChangePW, TheNewPasswordMustBeConfirmed)
{
    setPass("old");
    // The raw stored value is kept, so the later comparison also notices a rewrite of the same
    // password in another form.
    const QString before = stored();
    TFrmChangePW dlg;
    dlg.show();
    enter(dlg, QStringLiteral("old"), QStringLiteral("abc"), QStringLiteral("abd"));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r请重新确认新口令！")});
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(stored(), before);
}

TEST_F(ChangePW, AfterTwoWrongOldPasswordsTheThirdTryIsTheLast)
{
    setPass("old");
    TFrmChangePW dlg;
    dlg.show();
    // FormShow begins a new count of wrong tries, so it is called after each show, before the
    // first entry.
    dlg.FormShow();
    // The new password and its confirmation agree, so only the old one can be the reason for
    // refusal.
    enter(dlg, QStringLiteral("x1"), QStringLiteral("n"), QStringLiteral("n"));
    enter(dlg, QStringLiteral("x2"), QStringLiteral("n"), QStringLiteral("n"));
    EXPECT_TRUE(dlg.isVisible());
    // x1 and x2 bring the count to 2 with the dialog still open; x3 gets the same message but also
    // closes it.
    EXPECT_EQ(dlg.WrongTries(), 2);
    enter(dlg, QStringLiteral("x3"), QStringLiteral("n"), QStringLiteral("n"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList(3, QStringLiteral("\r口令错误，请重新输入！")));
    // Unscrambling still gives the old password, so the failed tries did not turn it into a hash
    // either.
    EXPECT_EQ(UnscrambleStr(stored()), QStringLiteral("old"));  // left as it was

    // The counter lives for one showing; the last try may also be right.
    dialogs.clear();
    dlg.show();
    dlg.FormShow();
    enter(dlg, QStringLiteral("x1"), QStringLiteral("n"), QStringLiteral("n"));
    enter(dlg, QStringLiteral("x2"), QStringLiteral("n"), QStringLiteral("n"));
    enter(dlg, QStringLiteral("old"), QStringLiteral("neu"), QStringLiteral("neu"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("口令修改成功！"));
    EXPECT_TRUE(storedIs(QStringLiteral("neu")));
}

TEST_F(ChangePW, AnUnknownUserIsTold)
{
    // Replaces the user chosen in SetUp with an id that has no row; the single message shows that
    // the empty fields raise no complaint of their own.
    CurUserId = QStringLiteral("99");
    TFrmChangePW dlg;
    enter(dlg, QString(), QString(), QString());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r没有此用户！")});
}

TEST_F(ChangePW, ANewPasswordOf21CharactersCannotBeTyped)
{
    TFrmChangePW dlg;
    dlg.show();
    // The 21 keys run from a to u; the field takes 20, so the u is dropped and the text ends in t.
    QTest::keyClicks(dlg.EdtNew, QStringLiteral("abcdefghijklmnopqrstu"));
    EXPECT_EQ(dlg.EdtNew->text(), QStringLiteral("abcdefghijklmnopqrst"));
    // Password mode hides only what is displayed; text() above still returns the real characters.
    EXPECT_EQ(dlg.EdtNew->echoMode(), QLineEdit::Password);
}

} // namespace
