// The login dialog driven through its handlers over a fresh program folder.
#include "BaseFixture.h"

#include "base/UntLogin.h"
#include "core/UntPassword.h"
#include "core/UntScramble.h"
#include "core/UntSession.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using namespace varnolt::test;

namespace {

// Checks the login dialog by setting its fields and calling its handlers directly, then reading
// back the result, the recorded message boxes, the database and the ini file. SetUp gives each
// test the years 2007 and 2008 and the state of a second login; tests of the first login set
// CurYear back to 0. FormShow comes before the fields are set, because it fills the user and year
// lists, and BBtnOkClick then judges the input. The login state, the ini values and the receipt
// hook are shared globals, so they are reset around each test.
class Login : public BaseFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to come first, since CreateYear works on the program folder and the
        // connections it prepares. The state is reset after the years are created, so that nothing
        // they set or any box they raised reaches the test.
        BaseFixture::SetUp();
        ASSERT_TRUE(CreateYear(2007));
        ASSERT_TRUE(CreateYear(2008));
        resetLoginState();
        CurYear = 2008;  // a re-login: the year of the session exists
        dialogs.clear();
    }
    void TearDown() override
    {
        // The hook is global and some tests install lambdas that capture their local variables by
        // reference. Left in place, it would refer to variables that no longer exist in the next
        // test.
        SetReceiveYearTemplatesHook(nullptr);
        BaseFixture::TearDown();
    }

    // Stores the password in the older scrambled form, so a login has to go through the
    // replacement by a hash. An empty plain text is stored as a null string instead of being
    // scrambled.
    void setPass(const QString &name, const QString &plain)
    {
        ASSERT_TRUE(AppSvr->ExecSQL("update users set pass=? where name=?", 0,
                                    {plain.isEmpty() ? QString() : ScrambleStr(plain), name}));
    }
    // The dialog after its showing steps, the fields set as a user would.
    void fill(TFrmLogin &dlg, const QString &user, const QString &pw, const QString &year)
    {
        // FormShow fills the lists, so choosing an entry before it would find nothing.
        dlg.FormShow();
        dlg.cmbUser->setCurrentIndex(dlg.cmbUser->findText(user));
        // A user who is not in the list is added to it by hand; otherwise the choice would stay
        // empty and the check for an unknown user could not be reached.
        if (!user.isEmpty() && dlg.cmbUser->currentText() != user) {
            dlg.cmbUser->addItem(user);
            dlg.cmbUser->setCurrentIndex(dlg.cmbUser->count() - 1);
        }
        if (user.isEmpty())
            dlg.cmbUser->setCurrentIndex(-1);
        dlg.edtPW->setText(pw);
        // findText gives -1 for a text that is not listed, so an empty year leaves the box without
        // a choice.
        dlg.CBYear->setCurrentIndex(dlg.CBYear->findText(year));
    }
};

TEST_F(Login, FirstLoginOfARunCreatesTheNextCalendarYear)
{
    // Zero marks a run in which nobody has logged in yet, and only then is the next calendar year
    // created. The login date in these tests is 2026-12-18, so that year is 2027.
    CurYear = 0;
    ASSERT_FALSE(YearExists(2027));
    TFrmLogin dlg;
    dlg.FormShow();
    EXPECT_TRUE(YearExists(2027));
    EXPECT_TRUE(QFileInfo::exists(folder.file("2027Y_Dazodad.mdb")));
    EXPECT_TRUE(QFileInfo::exists(folder.file("2027J_Dazodad.mdb")));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    EXPECT_EQ(dlg.height(), TFrmLogin::NormalHeight);

    // The lists: every user and every year, the last ones chosen.
    QStringList users, years;
    for (int i = 0; i < dlg.cmbUser->count(); ++i)
        users << dlg.cmbUser->itemText(i);
    for (int i = 0; i < dlg.CBYear->count(); ++i)
        years << dlg.CBYear->itemText(i);
    EXPECT_EQ(users, (QStringList{"ADMIN", "USER"}));
    EXPECT_EQ(years, (QStringList{"2007", "2008", "2027"}));
    EXPECT_EQ(dlg.cmbUser->currentText(), QStringLiteral("USER"));
    // Creating the year remembered it as the last one.
    EXPECT_EQ(dlg.CBYear->currentText(), QStringLiteral("2027"));

    // A second showing in the same run creates nothing more.
    const int rows = count("select count(*) from Years");
    // Stands for the finished first login, after which the program holds a year.
    CurYear = 2027;
    TFrmLogin again;
    again.FormShow();
    EXPECT_EQ(count("select count(*) from Years"), rows);
}

TEST_F(Login, ARunLaterInTheYearCreatesNothingWhenTheYearExists)
{
    CurYear = 0;
    ASSERT_TRUE(CreateYear(2027));
    // Counted after 2027 has been added, so the number already includes it and any further row
    // would come from FormShow. The boxes are cleared here for the same reason.
    const int rows = count("select count(*) from Years");
    dialogs.clear();
    TFrmLogin dlg;
    dlg.FormShow();
    EXPECT_EQ(count("select count(*) from Years"), rows);
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(Login, MissingIniEndsTheProgram)
{
    // A missing ini file sets the request to end the program as well as rejecting the dialog. The
    // failed year creation in the next test only rejects it.
    ASSERT_TRUE(QFile::remove(folder.file("Varnolt.ini")));
    TFrmLogin dlg;
    dlg.FormShow();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("界面风格配置文件不存在，请检查系统安装是否完整！")});
    EXPECT_TRUE(dlg.ProgramEndRequested());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(Login, AFailedYearCreationEndsTheDialogAsCancelled)
{
    CurYear = 0;
    // The template is removed only now because SetUp needed it for 2007 and 2008. With CurYear at
    // 0, FormShow tries to create 2027 and fails on the missing file.
    ASSERT_TRUE(QFile::remove(folder.file("Tem_Dazodad.mdb")));
    TFrmLogin dlg;
    dlg.FormShow();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r模板数据库不存在,请核实!Tem_Dazodad.mdb")});
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.ProgramEndRequested());
}

// Every refusal keeps the dialog open, changes no login state and names what is wrong.
TEST_F(Login, RefusalsTable)
{
    setPass("ADMIN", "secret");
    struct Case {
        const char *user;
        const char *pw;
        const char *year;
        const char *message;
    };
    // Each row breaks one rule and is otherwise acceptable. 2007 is in the list because SetUp
    // created it, so that row is refused for being below 2008 and not for being absent. The pair
    // secret and secreT shows that the comparison is case-sensitive.
    const Case cases[] = {
        {"", "", "2008", "登陆用户不能为空，请选择！"},
        {"ADMIN", "secret", "", "年度不能为空！"},
        {"ADMIN", "secret", "2007", "年度不能小于2008！"},
        {"NOBODY", "", "2008", "当前用户不存在,请重新选择!"},
        {"ADMIN", "secreT", "2008", "密码错误，请重新输入！"},
        {"ADMIN", "", "2008", "密码错误，请重新输入！"},
        // An empty stored password admits only the empty password.
        {"USER", "secret", "2008", "密码错误，请重新输入！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.pw + "/" + c.year);
        dialogs.clear();
        // A new dialog for each row keeps the fields and result of one refusal out of the next.
        TFrmLogin dlg;
        fill(dlg, QString::fromUtf8(c.user), QString::fromUtf8(c.pw), QString::fromUtf8(c.year));
        dlg.BBtnOkClick();
        // Exactly one box shows that checking stops at the first failure. It must be an ASSERT,
        // because the next lines read the first element.
        ASSERT_EQ(dialogs.boxes().size(), 1u) << boxes().toStdString();
        EXPECT_EQ(dialogs.boxes()[0].caption, QStringLiteral("错误信息"));
        EXPECT_EQ(dialogs.boxes()[0].text, QLatin1String("\r") + QString::fromUtf8(c.message));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(CurUserId.isEmpty());
    }
}

TEST_F(Login, ABadStoredPasswordFailsWithAConversionBox)
{
    // Written directly because setPass would store a well-formed value. The text is read in pairs
    // of hex digits: 41 converts, ZZ does not, and the box names the failing pair instead of
    // reporting a wrong password.
    ASSERT_TRUE(AppSvr->ExecSQL("update users set pass='41ZZ' where name='ADMIN'", 0));
    TFrmLogin dlg;
    fill(dlg, "ADMIN", "", "2008");
    dlg.BBtnOkClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r“ZZ”不是有效的十六进制数值！")});
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

// An older system file's scrambled password is checked once the old way and replaced by its hash;
// later logins check the hash. A wrong password changes nothing.
TEST_F(Login, AScrambledPasswordIsReplacedByItsHashAtLogin)
{
    setPass("ADMIN", "旧口令");
    // An empty hook, so that an accepted login has nothing to receive here.
    SetReceiveYearTemplatesHook([](TFrmLogin *) {});
    const QString scrambled =
        AppSvr->Conn(0).queryOrThrow("select pass from users where name='ADMIN'").value(0, 0).toString();
    // The first try is checked against the scrambled value, the second is accepted and replaces
    // it, and the last three are checked against the hash. The empty password at the end must not
    // pass merely because the stored form has changed.
    struct Try { const char *password; bool accepted; } tries[] = {
        {"错的", false}, {"旧口令", true}, {"错的", false}, {"旧口令", true}, {"", false},
    };
    QString hash;
    for (const Try &t : tries) {
        SCOPED_TRACE(t.password);
        dialogs.clear();
        // An accepted try leaves its user in the global state, so each try starts logged out.
        CurUserId.clear();
        TFrmLogin dlg;
        fill(dlg, "ADMIN", QString::fromUtf8(t.password), "2008");
        dlg.BBtnOkClick();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, t.accepted) << boxes().toStdString();
        if (!t.accepted)
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r密码错误，请重新输入！")});
        const QString now =
            AppSvr->Conn(0).queryOrThrow("select pass from users where name='ADMIN'").value(0, 0).toString();
        // The hash is taken once, at the first accepted try. Before that the stored text must
        // still be the scrambled one; afterwards it must stay this same hash, so the fourth try
        // may not write a new one.
        if (hash.isEmpty() && t.accepted)
            hash = now;
        EXPECT_EQ(now, hash.isEmpty() ? scrambled : hash);
    }
    EXPECT_TRUE(varnolt::IsUserPasswordHash(hash));
}

TEST_F(Login, BudgetLoginFillsTheStateAndRemembersTheChoices)
{
    setPass("ADMIN", "口令1");
    int receipts = 0;
    SetReceiveYearTemplatesHook([&](TFrmLogin *) {
        ++receipts;
        // The receipt sees the year already opened.
        EXPECT_EQ(CurYear, 2008);
        EXPECT_EQ(BudgetDBFile, QStringLiteral("2008Y_Dazodad.mdb"));
    });
    // Closed beforehand so that finding connection 1 open after the login proves that the login
    // opened it.
    AppSvr->Conn(1).close();
    TFrmLogin dlg;
    fill(dlg, "ADMIN", "口令1", "2008");
    // The budget kind is stored as 0 and uses connection 1 with the Y file of the year; final
    // accounts are stored as 1 and use connection 2 with the J file.
    dlg.rbnYu->setChecked(true);
    dlg.BBtnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << boxes().toStdString();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    EXPECT_EQ(receipts, 1);

    EXPECT_EQ(CurUserId, QStringLiteral("1"));
    EXPECT_EQ(CurUserName, QStringLiteral("ADMIN"));
    // The scrambled value has given way to its hash, which the session keeps too.
    EXPECT_TRUE(varnolt::IsUserPasswordHash(CurUserPass));
    EXPECT_EQ(AppSvr->Conn(0).queryOrThrow("select pass from users where id=1").value(0, 0).toString(), CurUserPass);
    // The hash is verified against the plain password instead of being compared with a fixed text.
    EXPECT_EQ(varnolt::CheckStoredPassword(CurUserPass, QStringLiteral("口令1")), varnolt::StoredPasswordCheck::Match);
    EXPECT_EQ(LoginDate, QStringLiteral("2026-12-18"));
    EXPECT_EQ(CurYear, 2008);
    EXPECT_EQ(BudgetKind, 0);
    EXPECT_EQ(UnitCodeRule, QStringLiteral("3333333"));
    EXPECT_TRUE(AppSvr->Conn(1).isOpen());
    EXPECT_TRUE(AppSvr->Conn(1).fileName().endsWith(QStringLiteral("2008Y_Dazodad.mdb")));
    // These values are what the next showing of the dialog offers as its choices.
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastUsers"), QStringLiteral("ADMIN"));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), QStringLiteral("2008"));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastBudget"), QStringLiteral("0"));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastMenu"), QStringLiteral("0"));
    EXPECT_TRUE(QFileInfo(folder.file("2008")).isDir());
}

TEST_F(Login, WithoutARememberedKindNeitherIsCheckedAndFinalAccountsOpen)
{
    // Emptied before the dialog is shown, because FormShow takes the checked kind from this value.
    WriteIniValue("LastLoadMess", "LastBudget", "");
    int receipts = 0;
    SetReceiveYearTemplatesHook([&](TFrmLogin *) { ++receipts; });
    TFrmLogin dlg;
    fill(dlg, "USER", "", "2008");
    EXPECT_FALSE(dlg.rbnYu->isChecked());
    EXPECT_FALSE(dlg.rbnJue->isChecked());
    dlg.BBtnOkClick();
    ASSERT_EQ(dlg.result(), QDialog::Accepted) << boxes().toStdString();
    // The receipt of year templates belongs to the budget kind, so this login must not call the
    // hook.
    EXPECT_EQ(receipts, 0);
    EXPECT_EQ(BudgetKind, 1);
    EXPECT_EQ(CurUserName, QStringLiteral("USER"));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastBudget"), QStringLiteral("1"));
    EXPECT_TRUE(AppSvr->Conn(2).fileName().endsWith(QStringLiteral("2008J_Dazodad.mdb")));

    // The next showing offers the kind just used.
    TFrmLogin next;
    next.FormShow();
    EXPECT_TRUE(next.rbnJue->isChecked());
    EXPECT_FALSE(next.rbnYu->isChecked());
}

TEST_F(Login, AYearThatCannotBeOpenedKeepsTheDialogOpen)
{
    // The year 2008 is still listed in Years and the user and password are right, so the login
    // passes its checks and fails only when the file is opened.
    ASSERT_TRUE(QFile::remove(folder.file("2008J_Dazodad.mdb")));
    TFrmLogin dlg;
    fill(dlg, "USER", "", "2008");
    dlg.rbnJue->setChecked(true);
    dlg.BBtnOkClick();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r2008年业务数据库连接失败！请检查！")});
}

TEST_F(Login, SettingsPanelOpensAndCloses)
{
    TFrmLogin dlg;
    dlg.FormShow();
    dlg.BBtnSetClick();
    EXPECT_EQ(dlg.height(), TFrmLogin::PanelHeight);
    // While the panel is open the login itself is blocked and only cancelling stays possible.
    EXPECT_FALSE(dlg.BBtnOk->isEnabled());
    EXPECT_FALSE(dlg.BBtnSet->isEnabled());
    EXPECT_TRUE(dlg.BBtnCancel->isEnabled());
    EXPECT_FALSE(dlg.BBtnSetOK->isEnabled());
    // The years present are 2007 and 2008, so the offered 2027 follows the login date and not the
    // last year plus one.
    EXPECT_EQ(dlg.edtYear->value(), 2027);
    dlg.BBtnSetCancleClick();
    EXPECT_EQ(dlg.height(), TFrmLogin::NormalHeight);
    EXPECT_TRUE(dlg.BBtnOk->isEnabled());
    EXPECT_TRUE(dlg.BBtnSet->isEnabled());
}

TEST_F(Login, CreateYearPanel)
{
    TFrmLogin dlg;
    dlg.FormShow();
    dlg.BBtnSetClick();

    // 2999 itself is refused, so the upper end of the range does not belong to it.
    dlg.edtYear->setValue(2999);
    dlg.tBtnYearCreateClick();
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("\r年度的数值应该在1900－2999之间，请重新填写！"));

    dialogs.clear();
    dlg.edtYear->setValue(2008);
    dlg.tBtnYearCreateClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r在当前系统中已经存在【2008】年度，请重新填写要创建的年号！")});
    // The refusal must not leave a second row for the year.
    EXPECT_EQ(count("select count(*) from Years where CurYear=2008"), 1);

    dialogs.clear();
    dlg.BBtnSetClick();
    // Set after the panel is opened, since opening it puts its own proposal into the field.
    dlg.edtYear->setValue(2012);
    dlg.tBtnYearCreateClick();
    EXPECT_TRUE(YearExists(2012));
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    // A successful creation closes the panel, chooses the new year in the list and makes it the
    // current one.
    EXPECT_EQ(dlg.height(), TFrmLogin::NormalHeight);
    EXPECT_EQ(dlg.CBYear->currentText(), QStringLiteral("2012"));
    EXPECT_EQ(CurYear, 2012);
}

TEST_F(Login, TypedKeysDoNotChangeTheCreateYear)
{
    TFrmLogin dlg;
    dlg.edtYear->setValue(2020);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    // The key goes to the line edit inside the spin box, because that is where typed text arrives.
    // The value set by code stays, so only typing is blocked.
    QCoreApplication::sendEvent(dlg.edtYear->findChild<QLineEdit *>(), &key);
    EXPECT_EQ(dlg.edtYear->value(), 2020);
}

} // namespace
