/*
 * Drives the main window's commands without a user. Fake forms registered under the real class
 * names replace the function windows, and scripted answers replace message boxes and modal
 * dialogs. A command that may switch frees the hosted form, creates the next one through its
 * registered factory and leaves its traces in CurFunctionForm, CurFunction and the status bar,
 * which the tests read together with the list of created forms. The parameterized suites cover
 * user rights, the question about unsaved work, and data entry for a unit selected in the unit
 * window.
 */
#include "app/UntAbout.h"
#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "app/UntPayItem.h"
#include "core/UntAppSvr.h"
#include "core/UntParentshow.h"
#include "core/UntPublic.h"
#include "platform/os/Shell.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QComboBox>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace varnolt;

namespace {

// A hosted function form that answers CanSwitchForm's question about unsaved work.
class FakeFunctionForm : public TFrmParentshow, public IFunctionFormState
{
public:
    // The caption becomes the window title, from which the main window takes the text of its
    // function panel.
    FakeFunctionForm(QWidget *owner, const QString &caption) : TFrmParentshow(owner)
    {
        setWindowTitle(caption);
    }
    bool IsWorking() const override { return working; }
    // Public so that a test can change it after creation and turn a form from saved to unsaved
    // between two commands.
    bool working = false;
};

// A budget-unit window with one selected node.
class FakeUnitWindow : public FakeFunctionForm, public IUnitSelection
{
public:
    using FakeFunctionForm::FakeFunctionForm;
    // An empty node means nothing is selected: the result is then false, though both outputs are
    // still written. This is the state of a new window until a test fills `node`.
    bool SelectedUnit(QStringList &values, bool &hasSubordinates) const override
    {
        values = node;
        hasSubordinates = subordinates;
        return !node.isEmpty();
    }
    QStringList node;
    bool subordinates = false;
};

// Records what the main window tells an entry window. The counter shows that the tool state was
// set once per opening, not merely at some time, and the two lists stay empty unless SetSumUnits
// is called.
class FakeDataEntry : public FakeFunctionForm, public IDataEntryForm
{
public:
    using FakeFunctionForm::FakeFunctionForm;
    void SetToolState() override { ++toolStateCalls; }
    void SetSumUnits(const QString &ids, const QString &codes) override
    {
        sumIds = ids;
        sumCodes = codes;
    }
    int toolStateCalls = 0;
    QString sumIds, sumCodes;
};

// Is both the dialog that runs and the record of the choice. The main window writes the selection
// mode into the TUnitPicker fields before the run and takes SelIds and SelCodes from them after
// it, so a scripted answer can check the first and fill the second without any controls.
class FakePicker : public QDialog, public TUnitPicker
{
public:
    using QDialog::QDialog;
    QDialog *Dialog() override { return this; }
};

// The class names TearDown takes out of the registry. A factory made by fake() captures the
// fixture, so one left behind would point into a destroyed object. A test that fakes another class
// has to add its name here.
const QStringList kFakeForms = {"TFrmLogin", "TFrmChangePW", "TfrmYear",     "TfrmDuty",        "TfrmSet",
                                "TfrmUnit",  "TfrmReportTemplate", "TfrmBuildReport", "TFrmQueryM",
                                "TfrmPackData_two", "TfrmPackStyle"};

// The QPointer turns null when the widget is destroyed. That is how the tests tell a freed form
// from one that is only hidden.
struct Created {
    QString formClass;
    QPointer<QWidget> form;
};

// Gives each test a new main window for ADMIN with the known forms registered. A later
// registration under the same class name takes the place of the earlier one, which is why fake()
// can be called after SetUp.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The globals outlive a test, so they are set before the window is built and do not carry
        // over from the test before.
        CurFunction = 0;
        ListMenuStyle = 0;
        BudgetKind = 0;
        CurUserName = QStringLiteral("ADMIN");
        RegisterKnownFunctionForms();
        main = std::make_unique<TFrmMain>();
    }

    void TearDown() override
    {
        // The window goes first, while the factories, the scripted dialogs and the program folder
        // still exist.
        main.reset();
        for (const QString &name : kFakeForms)
            UnregisterFunctionForm(name);
        // Picker factories and shell handlers set by a test often capture its local variables by
        // reference. Those are gone by now, so empty functions replace them.
        SetUnitPickerFactory({});
        os::setShellOpenHandler({});
        // Delivers deletions still pending, so that no form of this test is destroyed in the
        // middle of the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CurFunction = 0;
        // An answer left over means that a question or dialog the test counted on did not appear.
        EXPECT_TRUE(script.allAnswersUsed());
    }

    // Registers a fake form under `formClass`; every creation is recorded.
    template<typename Form = FakeFunctionForm>
    void fake(const QString &formClass, const QString &caption, bool working = false)
    {
        // The values are captured by copy because the factory runs later, when a command creates
        // the form, and may run several times. `this` is captured for the list of created forms.
        RegisterFunctionForm(formClass, [this, formClass, caption, working](QWidget *owner) {
            auto *f = new Form(owner, caption);
            f->working = working;
            created.push_back({formClass, f});
            return f;
        });
    }

    // Registers a login dialog and scripts one run of it that ends with `result`. The caption and
    // the state of BBtnSet are noted during the run and not at creation, because a repeated login
    // changes both in between. Each call scripts a single answer, so a test with two logins calls
    // this twice, and each dialog also takes a place in `created`.
    void fakeLogin(int result)
    {
        RegisterFunctionForm(QStringLiteral("TFrmLogin"), [this](QWidget *owner) {
            auto *d = new QDialog(owner);
            d->setWindowTitle(QStringLiteral("用户登录"));
            auto *set = new QPushButton(QStringLiteral("设置>>"), d);
            set->setObjectName(QStringLiteral("BBtnSet"));
            created.push_back({QStringLiteral("TFrmLogin"), d});
            return d;
        });
        script.answerModal([this, result](QDialog *d) {
            loginCaption = d->windowTitle();
            auto *set = d->findChild<QPushButton *>(QStringLiteral("BBtnSet"));
            loginSetEnabled = set && set->isEnabled();
            return result;
        });
    }

    // A widget released with deleteLater exists until its event is delivered, and no event loop
    // runs between the steps of a test. Call this before checking that a form is gone, or that it
    // is really still there.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The declaration order matters: the window is declared after the folder and the script, so it
    // would also be destroyed before them if TearDown had not already done it.
    test::ProgramFolder home;
    test::ScriptedDialogs script;
    std::unique_ptr<TFrmMain> main;
    std::vector<Created> created;
    QString loginCaption;
    // Starts as true so that the check for a disabled button in a repeated login can pass only
    // when the dialog really ran.
    bool loginSetEnabled = true;
};

QString stripAccelerator(QString caption)
{
    const int amp = caption.indexOf(QLatin1String("(&"));
    if (amp >= 0)
        caption.remove(amp, 4);
    return caption;
}

// ---- menu, tool bar, status bar ----

TEST_F(MainWindowTest, MenuHoldsEveryItemWithItsCaptionInOrder)
{
    struct Item {
        const char *name;
        const char *caption;
    };
    // Each pair holds a top menu and its items in their order. An empty caption marks a separator,
    // which has an object name but no text to compare.
    const std::vector<std::pair<Item, std::vector<Item>>> menus = {
        {{"MeuAdmin", "系统管理(&A)"},
         {{"MeuLogin", "重新登录(&L)"}, {"MeuChangePassword", "修改口令(&P)"}, {"N1", ""}, {"MeuExit", "退出(&E)"}}},
        {{"MeuBaseInfo", "基础信息(&B)"},
         {{"MeuPayItem", "支出项目(&P)"},
          {"MeuYear", "年度(&Y)"},
          {"N5", ""},
          {"MeuDuty", "职务(&D)"},
          {"MeuSet", "设置...(&S)"},
          {"N12", ""},
          {"MeuUnit", "预算单位(&U)"}}},
        {{"MeuReportDefine", "报表管理(&M)"},
         {{"MeuReportTemplate", "报表定制(&T)"},
          {"MeuBuildReport", "数据录入(&R)"},
          {"MeuSumReport", "数据汇总(&S)"},
          {"N7", ""},
          {"MeuQuery", "数据查询(&Q)"},
          {"N10", ""},
          {"MeuAnalyse", "数据分析(&A)"}}},
        {{"MeuTransfer", "数据传输(&T)"},
         {{"MeuPackStyle", "表样下发(&S)"},
          {"MeuRecieveStyle", "表样接收(&I)"},
          {"MeuPackData", "数据上报(&U)"},
          {"N3", ""},
          {"MeuRecieveData", "数据接收(&R)"},
          {"N2", ""},
          {"MeuFTP", "FTP传输(&F)"},
          {"MeuSmtp", "邮件传输(&M)"}}},
        {{"MeuDatabase", "数据维护(&D)"},
         {{"MeuPackDatabase", "备份(&P)"}, {"MeuRecoverDatabase", "还原(&R)"}, {"N4", ""}, {"MeuInitial", "系统初始化(&I)"}}},
        {{"MeuHelp", "帮助(&H)"}, {{"MnuHelp", "用户手册"}, {"MnuHelpAbout", "联系我们(&C)..."}}},
    };
    const QList<QAction *> top = main->MeuMain->actions();
    // The sizes are asserted before the loops, because the expected table supplies the indexes and
    // a shorter menu would be read past its end.
    ASSERT_EQ(top.size(), int(menus.size()));
    for (size_t m = 0; m < menus.size(); ++m) {
        EXPECT_EQ(top[int(m)]->objectName(), QLatin1String(menus[m].first.name));
        EXPECT_EQ(top[int(m)]->text(), QString::fromUtf8(menus[m].first.caption));
        const QList<QAction *> items = top[int(m)]->menu()->actions();
        ASSERT_EQ(items.size(), int(menus[m].second.size())) << menus[m].first.name;
        for (size_t i = 0; i < menus[m].second.size(); ++i) {
            const Item &want = menus[m].second[i];
            EXPECT_EQ(items[int(i)]->objectName(), QLatin1String(want.name));
            // Compares both ways: the first byte of an empty caption is 0, so an entry such as N1
            // must be a separator and an entry with text must not be one.
            EXPECT_EQ(items[int(i)]->isSeparator(), *want.caption == 0) << want.name;
            if (*want.caption)
                EXPECT_EQ(items[int(i)]->text(), QString::fromUtf8(want.caption));
        }
    }
    EXPECT_FALSE(main->MeuAnalyse->isVisible());  // hidden until the rights show it
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Varnolt"));
    // The maximized state is a flag of the window, so it can be read although the window has not
    // been shown.
    EXPECT_TRUE(main->windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowTest, ToolBarButtonsInOrderRunTheirCommands)
{
    // Separators go into `names` as "-", which fixes the grouping of the buttons, and are left out
    // of `captions`. The bar thus gives nine names but seven captions.
    QStringList names, captions;
    for (QAction *a : main->ToolBar1->actions()) {
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        if (!a->isSeparator())
            captions << a->text();
    }
    EXPECT_EQ(names, QStringList({"tBtnRecieveStyle", "tBtnReportTemplate", "tBtnBuildReport", "tBtnPackData", "-",
                                  "tBtnPackStyle", "tBtnRecieveData", "-", "tBtnExit"}));
    EXPECT_EQ(captions, QStringList({"预算单位", "报表定制", "数据录入", "数据上报", "表样下发", "数据接收", "退出"}));
    EXPECT_EQ(main->ToolBar1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(main->ToolBar1->parentWidget(), main->CoolBar1);

    // 预算单位 opens the unit window.
    fake("TfrmUnit", "预算单位");
    main->ApplyUserRights(QStringLiteral("USER"), QString());
    // trigger() has no effect on a disabled action, so the rights that leave this one enabled are
    // applied first, after the unit form is registered. The object name does not tell what the
    // button opens: expect TfrmUnit and function code 3.
    main->tBtnRecieveStyle->trigger();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].formClass, QStringLiteral("TfrmUnit"));
    EXPECT_EQ(CurFunction, 3);
}

TEST_F(MainWindowTest, StatusBarHasFourPanelsAndShowingWritesUserAndTime)
{
    // Finds the panels by the start of their object names. The count is asserted next because the
    // width checks index all four.
    const QList<QLabel *> panels = main->SBNow->findChildren<QLabel *>(QRegularExpression("^SBNowPanel"));
    ASSERT_EQ(panels.size(), 4);
    EXPECT_EQ(panels[0]->minimumWidth(), 150);
    EXPECT_EQ(panels[1]->minimumWidth(), 220);
    EXPECT_EQ(panels[2]->minimumWidth(), 140);
    EXPECT_EQ(panels[3]->minimumWidth(), 150);
    // The text at construction ends in a full-width colon, while the text written after a form is
    // hosted or closed has an ASCII colon. A comparison has to use the right one.
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能："));

    // The user changes after the window was built, so the first panel can show USER only if
    // showing the window reads the name again.
    CurUserName = QStringLiteral("USER");
    main->show();
    EXPECT_EQ(main->StatusText(0), QStringLiteral("当前用户: USER"));
    // Checks the shape of the time, four digits for the year and two for the other parts, since
    // the value depends on the moment of the run.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^登陆时间：\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                    .match(main->StatusText(1))
                    .hasMatch())
        << main->StatusText(1).toStdString();
    // A wrong title is put in place and the window hidden and shown again, which proves that the
    // title is written at a later showing too and not just at the first.
    main->setWindowTitle(QStringLiteral("x"));
    main->hide();
    main->show();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Varnolt"));
    main->hide();
}

// ---- rights ----

struct RightsCase {
    const char *user;
    QStringList visible;
    // True when the name matches no role: the user then gets a message and the items in `visible`.
    bool unknownMessage;
};

// Names stand in menu order and without separators. The tests compare the whole list, so an item
// that is missing, extra or out of place makes them fail.
const QStringList kAdminItems = {"MeuLogin",     "MeuChangePassword", "MeuExit",  "MeuYear",
                                 "MeuSet",       "MeuReportTemplate", "MeuSumReport", "MeuQuery",
                                 "MeuAnalyse",   "MeuPackStyle",      "MnuHelp",  "MnuHelpAbout"};
const QStringList kUserItems = {"MeuLogin",    "MeuChangePassword", "MeuExit",        "MeuYear",     "MeuDuty",
                                "MeuUnit",     "MeuBuildReport",    "MeuSumReport",   "MeuQuery",    "MeuRecieveStyle",
                                "MeuPackData", "MeuRecieveData",    "MnuHelp",        "MnuHelpAbout"};
// Exactly the eight items that the two lists above have in common. A user of neither role is left
// with these.
const QStringList kCommonItems = {"MeuLogin", "MeuChangePassword", "MeuExit", "MeuYear",
                                  "MeuSumReport", "MeuQuery", "MnuHelp", "MnuHelpAbout"};

class RightsTest : public MainWindowTest, public ::testing::WithParamInterface<RightsCase>
{
};

TEST_P(RightsTest, UserNameGivesExactlyTheseItems)
{
    const RightsCase &c = GetParam();
    // The second argument is arbitrary here, because the expected items follow from the user name
    // alone.
    main->ApplyUserRights(QString::fromUtf8(c.user), QStringLiteral("whatever"));
    EXPECT_EQ(main->VisibleMenuItems(), c.visible);
    if (c.unknownMessage) {
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示信息"));
        EXPECT_EQ(script.boxes()[0].text, QStringLiteral("当前用户不存在,请重新选择!"));
    } else {
        EXPECT_TRUE(script.boxes().empty());
    }
    // Never visible, whoever logs in.
    for (const char *name : {"MeuPayItem", "MeuFTP", "MeuSmtp", "MeuPackDatabase", "MeuRecoverDatabase", "MeuInitial"})
        EXPECT_FALSE(main->VisibleMenuItems().contains(QLatin1String(name))) << name;
    // All three commands of this menu are in the hidden list above, so the menu itself must go too
    // and not stay behind as an empty title.
    EXPECT_FALSE(main->MeuDatabase->menuAction()->isVisible());

    // The tool buttons follow their menu items.
    const std::pair<QAction *, const char *> buttons[] = {
        {main->tBtnReportTemplate, "MeuReportTemplate"}, {main->tBtnBuildReport, "MeuBuildReport"},
        {main->tBtnPackStyle, "MeuPackStyle"},           {main->tBtnRecieveStyle, "MeuRecieveStyle"},
        {main->tBtnPackData, "MeuPackData"},             {main->tBtnRecieveData, "MeuRecieveData"}};
    // The comparison covers both directions. For ADMIN, tBtnReportTemplate must show and
    // tBtnBuildReport must not; for USER it is the other way round.
    for (const auto &[button, item] : buttons)
        EXPECT_EQ(button->isVisible(), c.visible.contains(QLatin1String(item))) << button->objectName().toStdString();
    EXPECT_TRUE(main->tBtnExit->isVisible());
}

// The name is matched without regard to case or surrounding blanks: " admin " gives the items of
// ADMIN and "User" those of USER. The empty name counts as unknown and gets the message as well as
// the common items.
INSTANTIATE_TEST_SUITE_P(Roles, RightsTest,
                         ::testing::Values(RightsCase{"ADMIN", kAdminItems, false},
                                           RightsCase{" admin ", kAdminItems, false},
                                           RightsCase{"USER", kUserItems, false},
                                           RightsCase{"User", kUserItems, false},
                                           RightsCase{"张三", kCommonItems, true},
                                           RightsCase{"", kCommonItems, true}));

// Each call has to show as well as hide. The first one hides MeuDuty, which USER needs, and the
// second must hide MeuSet, which ADMIN had; a call that only hid items would leave just the common
// ones.
TEST_F(MainWindowTest, ReapplyingRightsForAnotherRoleShowsItsItemsAgain)
{
    main->ApplyUserRights(QStringLiteral("ADMIN"), QString());
    main->ApplyUserRights(QStringLiteral("USER"), QString());
    EXPECT_EQ(main->VisibleMenuItems(), kUserItems);
}

TEST_F(MainWindowTest, ListMenuStyleShowsTheTitleInPlaceOfTheToolBar)
{
    // isVisible() is false for the children of a hidden window, so the window is shown before its
    // panels are checked.
    main->show();
    ListMenuStyle = 1;
    main->ApplyUserRights(QStringLiteral("ADMIN"), QString());
    EXPECT_TRUE(main->pnlTitle->isVisible());
    EXPECT_TRUE(main->imgTitle->isVisible());
    EXPECT_FALSE(main->CoolBar1->isVisible());
    // Goes back to style 0 in the same window, so the title has to be hidden again and the tool
    // bar brought back, not merely left as built.
    ListMenuStyle = 0;
    main->ApplyUserRights(QStringLiteral("ADMIN"), QString());
    EXPECT_FALSE(main->pnlTitle->isVisible());
    EXPECT_TRUE(main->CoolBar1->isVisible());
    EXPECT_TRUE(main->ToolBar1->isVisible());
    main->hide();
}

TEST_F(MainWindowTest, CommandsWithoutTheirFormAreVisibleButDisabled)
{
    fake("TfrmUnit", "预算单位");
    // SetUp registered the known forms, so the two are taken out again, and this happens before
    // the rights are applied. MeuDuty is then still one of the items of USER but has nothing to
    // open.
    UnregisterFunctionForm(QStringLiteral("TfrmDuty"));
    UnregisterFunctionForm(QStringLiteral("TfrmPackData_two"));
    main->ApplyUserRights(QStringLiteral("USER"), QString());
    EXPECT_TRUE(main->MeuUnit->isVisible());
    EXPECT_TRUE(main->MeuUnit->isEnabled());
    EXPECT_TRUE(main->tBtnRecieveStyle->isEnabled());
    EXPECT_TRUE(main->MeuDuty->isVisible());
    EXPECT_FALSE(main->MeuDuty->isEnabled());
    EXPECT_FALSE(main->tBtnPackData->isEnabled());
    EXPECT_TRUE(main->MeuExit->isEnabled());
    EXPECT_TRUE(main->MnuHelp->isEnabled());
    EXPECT_TRUE(main->MnuHelpAbout->isEnabled());
    // A disabled command run anyway does nothing.
    main->MeuDutyClick();
    // The slot was called directly, which passes by the disabled state of the action. The handler
    // itself must therefore notice that no form is registered, and leave both the list and the
    // function code alone.
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(CurFunction, 0);
}

// ---- CanSwitchForm ----

struct SwitchCase {
    int function;
    bool working;
    int answer;  // -1 no question expected, 0 No, 1 Yes
    // What CanSwitchForm must return: true lets the next command go on, false keeps the hosted
    // form.
    bool result;
};

class SwitchTest : public MainWindowTest, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(SwitchTest, GuardAsksOnlyForUnsavedWork)
{
    const SwitchCase &c = GetParam();
    auto *form = new FakeFunctionForm(main.get(), QStringLiteral("窗体"));
    form->working = c.working;
    // The form is put in place by hand instead of through a command, so that the function code and
    // the working state can be combined freely, even in pairs that no command produces.
    CurFunctionForm = form;
    CurFunction = c.function;
    if (c.answer == 1)
        script.answerYes();
    else if (c.answer == 0)
        script.answerNo();
    EXPECT_EQ(CanSwitchForm(), c.result);
    if (c.answer < 0) {
        EXPECT_TRUE(script.boxes().empty());
    } else {
        ASSERT_EQ(script.boxes().size(), 1u);
        EXPECT_EQ(script.boxes()[0].kind, test::ScriptedDialogs::Kind::Question);
        EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示"));
        EXPECT_EQ(script.boxes()[0].text, QStringLiteral("数据可能未保存！是否切换窗体？"));
    }
    // The form did not come from a command, so the test takes it out of the global and deletes it
    // itself before TearDown.
    CurFunctionForm = nullptr;
    delete form;
}

// Code 0 lets the switch pass without a question even with unsaved work. Codes 1 to 3 ask only
// when the form is working, and the answer is the result. Code 4 is different: while it is working
// the switch is refused without a question, as in {4, true, -1, false}, and no answer could allow
// it.
INSTANTIATE_TEST_SUITE_P(Functions, SwitchTest,
                         ::testing::Values(SwitchCase{0, false, -1, true}, SwitchCase{0, true, -1, true},
                                           SwitchCase{1, false, -1, true}, SwitchCase{1, true, 1, true},
                                           SwitchCase{1, true, 0, false}, SwitchCase{2, false, -1, true},
                                           SwitchCase{2, true, 1, true}, SwitchCase{2, true, 0, false},
                                           SwitchCase{3, false, -1, true}, SwitchCase{3, true, 1, true},
                                           SwitchCase{3, true, 0, false}, SwitchCase{4, false, -1, true},
                                           SwitchCase{4, true, -1, false}));

TEST_F(MainWindowTest, RefusedSwitchKeepsTheHostedForm)
{
    fake("TfrmReportTemplate", "报表定制", true);
    fake("TfrmDuty", "职务(职称)");
    main->ApplyUserRights(QStringLiteral("ADMIN"), QString());
    main->MeuReportTemplateClick();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(CurFunction, 1);
    // After a No nothing may have moved: still one form created, code 1, and the same hosted form.
    // The Yes further down frees that form, and the code falls to 0 because the duty form has no
    // code of its own.
    script.answerNo();
    main->MeuDutyClick();
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(CurFunction, 1);
    EXPECT_EQ(CurFunctionForm.data(), created[0].form.data());
    script.answerYes();
    main->MeuDutyClick();
    flushDeletes();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_TRUE(created[0].form.isNull());
    EXPECT_EQ(CurFunction, 0);
}

TEST_F(MainWindowTest, WhilePackingEveryCommandButExitAndHelpIsRefusedSilently)
{
    fake("TfrmPackData_two", "数据上报", true);
    fake("TfrmDuty", "职务(职称)");
    fake("TfrmYear", "年度管理");
    int opened = 0;
    // The handler replaces the desktop's own opener, so no viewer starts and the call can be
    // counted. The manual also has to exist as a file, because the help command opens nothing
    // without it.
    os::setShellOpenHandler([&](const QUrl &) { ++opened; return true; });
    QFile help(GetAppPath() + QStringLiteral("帮助.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    main->MeuPackDataClick();
    // Code 4 with a working form is the state in which CanSwitchForm refuses silently. If it were
    // not reached, the refusals below would prove nothing.
    ASSERT_EQ(CurFunction, 4);
    main->MeuDutyClick();
    main->MeuYearClick();
    main->MeuUnitClick();
    EXPECT_EQ(created.size(), 1u);
    EXPECT_TRUE(script.boxes().empty());
    main->MnuHelpClick();
    EXPECT_EQ(opened, 1);
    // Removes the manual again, since another test expects that none is there at its start.
    QFile::remove(help.fileName());
}

// ---- hosting ----

TEST_F(MainWindowTest, ChoosingTheCurrentGuardedFunctionAgainDoesNothing)
{
    struct Guarded {
        const char *formClass;
        // A pointer to the command, so that the same steps run for each function and a failure
        // names its form class.
        void (TFrmMain::*command)();
        int code;
    };
    const Guarded cases[] = {{"TfrmReportTemplate", &TFrmMain::MeuReportTemplateClick, 1},
                             {"TfrmUnit", &TFrmMain::MeuUnitClick, 3},
                             {"TfrmPackData_two", &TFrmMain::MeuPackDataClick, 4}};
    for (const Guarded &g : cases) {
        created.clear();
        // The form of the previous round is still hosted. Code 0 lets the next command replace it
        // without a question.
        CurFunction = 0;
        fake(QLatin1String(g.formClass), QStringLiteral("功能"), true);
        (main.get()->*g.command)();
        ASSERT_EQ(created.size(), 1u) << g.formClass;
        EXPECT_EQ(CurFunction, g.code);
        (main.get()->*g.command)();  // even with unsaved work: no question, no reload
        EXPECT_EQ(created.size(), 1u) << g.formClass;
        EXPECT_EQ(CurFunctionForm.data(), created[0].form.data());
        EXPECT_TRUE(script.boxes().empty());
        static_cast<FakeFunctionForm *>(CurFunctionForm.data())->working = false;
    }
    // Data entry likewise, while it is the current function.
    fake("TfrmBuildReport", "数据录入");
    // Only the code is set to 2, while the hosted form is still that of the last round. The
    // command has to return before it asks for a unit or creates a form; no answer for a picker is
    // scripted.
    CurFunction = 2;
    const size_t before = created.size();
    main->MeuBuildReportClick();
    EXPECT_EQ(created.size(), before);
}

TEST_F(MainWindowTest, OtherCommandsRecreateTheirFormEachTime)
{
    fake("TfrmDuty", "职务(职称)");
    main->MeuDutyClick();
    main->MeuDutyClick();
    flushDeletes();
    ASSERT_EQ(created.size(), 2u);
    // The duty form has no function code, so the second command cannot recognise it as current: it
    // frees the first form and creates another.
    EXPECT_TRUE(created[0].form.isNull());
    EXPECT_EQ(CurFunctionForm.data(), created[1].form.data());
    EXPECT_EQ(CurFunction, 0);
}

TEST_F(MainWindowTest, EmbeddedFormFillsTheClientPanelAndItsCloseOnlyHidesIt)
{
    fake("TfrmUnit", "预算单位");
    main->show();
    main->MeuUnitClick();
    ASSERT_EQ(created.size(), 1u);
    QWidget *form = created[0].form;
    EXPECT_EQ(form->parentWidget(), main->pnlContainer);
    // The form was created as a form of its own but has to be embedded as a plain child of the
    // panel. As a window it would float free of the main window.
    EXPECT_FALSE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(main->CoolBar1->isVisible());
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能:预算单位"));
    EXPECT_EQ(CurFunction, 3);

    static_cast<TFrmParentshow *>(form)->tBtnCloseClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(CurFunction, 0);
    EXPECT_TRUE(main->CoolBar1->isVisible());
    EXPECT_TRUE(main->ToolBar1->isVisible());
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能:"));
    // Makes the next check strict: a form that the close had scheduled for deletion would be
    // destroyed here, and its pointer would be null.
    flushDeletes();
    EXPECT_FALSE(created[0].form.isNull());  // still allocated, still the hosted form
    EXPECT_EQ(CurFunctionForm.data(), form);

    // The next command frees it; choosing the unit window again now opens a fresh one.
    main->MeuUnitClick();
    flushDeletes();
    EXPECT_TRUE(created[0].form.isNull());
    EXPECT_EQ(created.size(), 2u);
    main->hide();
}

TEST_F(MainWindowTest, ModalFormStaysHostedAfterItsRun)
{
    fake("TfrmYear", "年度管理");
    QString panelDuringRun;
    // The answer runs while the dialog is open, the only moment at which the panel names the
    // function. After the run the text is emptied again.
    script.answerModal([&](QDialog *d) {
        panelDuringRun = main->StatusText(3);
        // The main window is not shown in this test, so isVisible() would be false in any case.
        // isVisibleTo() tells whether the bar would show together with the window.
        EXPECT_TRUE(main->CoolBar1->isVisibleTo(main.get()));
        return int(QDialog::Accepted);
    });
    main->MeuYearClick();
    EXPECT_EQ(panelDuringRun, QStringLiteral("当前功能:年度管理"));
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能:"));
    ASSERT_EQ(created.size(), 1u);
    // The finished dialog remains the hosted form until a later command or a close replaces it,
    // but it holds no function code, so it does not block the next command.
    EXPECT_EQ(CurFunctionForm.data(), created[0].form.data());
    EXPECT_EQ(CurFunction, 0);
}

TEST_F(MainWindowTest, FormThatFailsWhileCreatedLeavesNoHostedForm)
{
    fake("TfrmDuty", "职务(职称)");
    // Hosts a form first, so that the failure comes after a form was already given up. The old
    // form must be freed and the global must not point to it.
    main->MeuDutyClick();
    RegisterFunctionForm(QStringLiteral("TfrmSet"), [](QWidget *) -> QWidget * {
        throw std::runtime_error("cannot open");
    });
    main->MeuSetClick();
    flushDeletes();
    EXPECT_TRUE(CurFunctionForm.isNull());
    EXPECT_TRUE(created[0].form.isNull());
    // The exception must end in the command, with its text in one message box, and not escape into
    // the event loop.
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].text, QStringLiteral("cannot open"));
}

// A guarded function whose form fails while created hosts nothing, so choosing it again tries again.
TEST_F(MainWindowTest, GuardedFunctionThatFailsWhileCreatedCanBeChosenAgain)
{
    struct Guarded {
        const char *formClass;
        void (TFrmMain::*command)();
    };
    const Guarded cases[] = {{"TfrmReportTemplate", &TFrmMain::MeuReportTemplateClick},
                             {"TfrmUnit", &TFrmMain::MeuUnitClick},
                             {"TfrmPackData_two", &TFrmMain::MeuPackDataClick}};
    for (const Guarded &g : cases) {
        SCOPED_TRACE(g.formClass);
        // Drops the boxes of the previous round, so that the count of two below holds for each
        // function by itself.
        script.clear();
        int tries = 0;
        RegisterFunctionForm(QLatin1String(g.formClass), [&tries](QWidget *) -> QWidget * {
            ++tries;
            throw std::runtime_error("cannot open");
        });
        (main.get()->*g.command)();
        // If the failed attempt left its code behind, the next call would take the function for
        // the current one and return at once, and `tries` would stay at 1.
        EXPECT_EQ(CurFunction, 0);
        (main.get()->*g.command)();
        EXPECT_EQ(tries, 2);
        EXPECT_EQ(script.boxes().size(), 2u);
    }
    // Data entry from the unit window's leaf, and through the picker.
    fake<FakeDataEntry>("TfrmUnit", "预算单位");
    RegisterFunctionForm(QStringLiteral("TfrmBuildReport"), [](QWidget *) -> QWidget * {
        throw std::runtime_error("cannot open");
    });
    SetUnitPickerFactory([](QWidget *owner) { return new FakePicker(owner); });
    script.clear();
    // The pick has to be accepted, because the entry form is created only after it and the failure
    // under test lies in that creation.
    script.answerModal([](QDialog *) { return int(QDialog::Accepted); });
    main->MeuBuildReportClick();
    EXPECT_EQ(CurFunction, 0);
    main->MeuUnitClick();
    EXPECT_EQ(CurFunction, 3);
    // The picker runs again and needs an answer of its own. By the time the creation fails the
    // unit window has been given up, so the code must fall from 3 to 0 and no form may stay
    // hosted.
    script.answerModal([](QDialog *) { return int(QDialog::Accepted); });
    main->MeuBuildReportClick();
    EXPECT_EQ(CurFunction, 0);
    EXPECT_TRUE(CurFunctionForm.isNull());
}

TEST_F(MainWindowTest, FunctionPanelIsEmptiedWhenTheHostedFormGoes)
{
    fakeLogin(QDialog::Accepted);
    main->FormCreate();
    main->show();
    fake("TfrmReportTemplate", "报表定制");
    main->MeuReportTemplateClick();
    ASSERT_EQ(main->StatusText(3), QStringLiteral("当前功能:报表定制"));
    // One answer is used up by each login, so the repeated login gets a new one. It is accepted,
    // which frees the hosted form and has to empty the panel with it.
    fakeLogin(QDialog::Accepted);
    main->MeuLoginClick();
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能:"));

    // While the unit picker of data entry is open no function is hosted.
    main->MeuReportTemplateClick();
    // The form opens anew because the repeated login set the function code back to 0. With code 1
    // still in place the command would have returned at once and left the panel empty.
    ASSERT_EQ(main->StatusText(3), QStringLiteral("当前功能:报表定制"));
    QString duringPick;
    SetUnitPickerFactory([](QWidget *owner) { return new FakePicker(owner); });
    fake<FakeDataEntry>("TfrmBuildReport", "数据录入");
    // The panel is read while the picker is open: the old form is gone by then and the entry form
    // not yet created. A cancelled pick creates none.
    script.answerModal([&](QDialog *) {
        duringPick = main->StatusText(3);
        return int(QDialog::Rejected);
    });
    main->MeuBuildReportClick();
    EXPECT_EQ(duringPick, QStringLiteral("当前功能:"));
    main->hide();
}

TEST_F(MainWindowTest, AboutBoxShowsTheBuildLabel)
{
    TFrmAbout *about = nullptr;
    script.answerModal([&](QDialog *d) {
        // The pointer is kept and read after the modal run, so the box has to outlive the command
        // that showed it.
        about = qobject_cast<TFrmAbout *>(d);
        return int(QDialog::Rejected);
    });
    main->MnuHelpAboutClick();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about->lblVersion->text(), QStringLiteral("Build13061701"));
    // The label and the function are compared with the same literal, so a new build label has to
    // be entered in both lines.
    EXPECT_EQ(GetBuildLabel(), QStringLiteral("Build13061701"));
    EXPECT_EQ(about->SpeedButton1->text(), QStringLiteral("关闭"));
}

// ---- data entry and sums ----

TEST_F(MainWindowTest, DataEntryThroughThePickerHostsTheEntryWindow)
{
    fake<FakeDataEntry>("TfrmBuildReport", "数据录入");
    FakePicker *picker = nullptr;
    // The main window owns the picker, so the test keeps just a plain pointer, which the scripted
    // answer uses to see and fill the fields.
    SetUnitPickerFactory([&](QWidget *owner) {
        picker = new FakePicker(owner);
        return picker;
    });
    script.answerModal([&](QDialog *) {
        // These fields must be set before the dialog runs. Data entry works on one unit without
        // subordinates, hence the mode "Leaf" with single selection, unlike the sum view further
        // down.
        EXPECT_EQ(picker->SelMode, QStringLiteral("Leaf"));
        EXPECT_EQ(picker->SingleSelect, 1);
        EXPECT_EQ(picker->UseUnitTable, 1);
        EXPECT_EQ(picker->CheckAuxInfo, 1);
        picker->SelIds = QStringList{"7"};
        return int(QDialog::Accepted);
    });
    main->MeuBuildReportClick();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(CurFunction, 2);
    // False because the unit came from the picker and not from the unit window. ChosenUnit() is
    // filled only on the other path.
    EXPECT_FALSE(main->UnitChosen());
    EXPECT_EQ(main->SumMode(), 0);
    EXPECT_EQ(main->UnitPicker(), picker);  // data entry reads the picker's first unit
    EXPECT_EQ(static_cast<FakeDataEntry *>(created[0].form.data())->toolStateCalls, 1);

    // A cancelled pick leaves no function form.
    CurFunction = 0;
    script.answerModal([](QDialog *) { return int(QDialog::Rejected); });
    main->MeuBuildReportClick();
    flushDeletes();
    EXPECT_TRUE(CurFunctionForm.isNull());
    EXPECT_EQ(CurFunction, 0);
}

TEST_F(MainWindowTest, SumViewTakesTheChosenUnitsJoinedByCommas)
{
    fake<FakeDataEntry>("TfrmBuildReport", "数据汇总");
    FakePicker *picker = nullptr;
    SetUnitPickerFactory([&](QWidget *owner) {
        picker = new FakePicker(owner);
        return picker;
    });
    script.answerModal([&](QDialog *) {
        EXPECT_EQ(picker->SelMode, QStringLiteral("All"));
        EXPECT_EQ(picker->SingleSelect, 0);
        EXPECT_EQ(picker->UseUnitTable, 1);
        // The ids are deliberately not in numeric order. They must arrive as "3,11,5", in the
        // order of the pick, so that the id and the code at the same place belong to the same
        // unit.
        picker->SelIds = QStringList{"3", "11", "5"};
        picker->SelCodes = QStringList{"001", "002001", "003"};
        return int(QDialog::Accepted);
    });
    main->MeuSumReportClick();
    ASSERT_EQ(created.size(), 1u);
    auto *entry = static_cast<FakeDataEntry *>(created[0].form.data());
    EXPECT_EQ(entry->sumIds, QStringLiteral("3,11,5"));
    EXPECT_EQ(entry->sumCodes, QStringLiteral("001,002001,003"));
    EXPECT_EQ(entry->toolStateCalls, 1);
    EXPECT_EQ(main->SumMode(), 1);
    // The sum view uses the same form class as data entry but holds no function code. SumMode()
    // tells the two apart.
    EXPECT_EQ(CurFunction, 0);

    // After the sum view a later command replaces it without a question.
    fake("TfrmDuty", "职务(职称)");
    // Even this does not lead to a question, because with code 0 CanSwitchForm does not look at
    // the working state.
    entry->working = true;
    script.clear();
    main->MeuDutyClick();
    EXPECT_EQ(created.size(), 2u);
    EXPECT_TRUE(script.boxes().empty());
}

// ---- login, exit, help, folders ----

TEST_F(MainWindowTest, CancelledFirstLoginEndsTheProgram)
{
    // The answer must be scripted before FormCreate, because the first login runs inside that
    // call.
    fakeLogin(QDialog::Rejected);
    main->FormCreate();
    EXPECT_TRUE(main->Terminated());
    EXPECT_EQ(loginCaption, QStringLiteral("用户登录"));
    // In the first login the caption and the settings button stay as the dialog was created;
    // compare the next test, where both change.
    EXPECT_TRUE(loginSetEnabled);
}

TEST_F(MainWindowTest, CancelledReloginKeepsTheSessionAndTheProgram)
{
    fakeLogin(QDialog::Accepted);
    main->FormCreate();
    ASSERT_FALSE(main->Terminated());
    main->show();
    fakeLogin(QDialog::Rejected);
    // A name that differs from the ADMIN of SetUp, so that a cancelled login that reset or
    // replaced the user would be noticed.
    CurUserName = QStringLiteral("USER");
    main->MeuLoginClick();
    EXPECT_FALSE(main->Terminated());
    EXPECT_EQ(loginCaption, QStringLiteral("重新登录"));
    // In a repeated login the settings button must be disabled before the dialog runs. The
    // recorded value starts as true, so this also proves that the dialog was found and examined.
    EXPECT_FALSE(loginSetEnabled);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(CurUserName, QStringLiteral("USER"));
    main->hide();
}

TEST_F(MainWindowTest, ReloginFreesTheHostedForm)
{
    fakeLogin(QDialog::Accepted);
    main->FormCreate();
    fake("TfrmUnit", "预算单位");
    main->show();
    main->MeuUnitClick();
    ASSERT_EQ(CurFunction, 3);
    fakeLogin(QDialog::Accepted);
    main->MeuLoginClick();
    flushDeletes();
    EXPECT_EQ(CurFunction, 0);
    EXPECT_TRUE(CurFunctionForm.isNull());
    // Index 1 is the unit window: index 0 holds the dialog of the first login and index 2 that of
    // the second.
    EXPECT_TRUE(created[1].form.isNull());
    main->hide();
}

TEST_F(MainWindowTest, ExitAsksFirst)
{
    main->show();
    script.answerNo();
    main->MeuExitClick();
    EXPECT_TRUE(main->isVisible());
    ASSERT_EQ(script.boxes().size(), 1u);
    EXPECT_EQ(script.boxes()[0].caption, QStringLiteral("提示信息"));
    EXPECT_EQ(script.boxes()[0].text, QStringLiteral("确定要退出系统吗？"));
    script.answerYes();
    // The second attempt goes through the tool button, which has to ask the same question as the
    // menu item: without it the scripted Yes would stay unused and TearDown would fail.
    main->tBtnExit->trigger();
    EXPECT_FALSE(main->isVisible());
}

TEST_F(MainWindowTest, HelpOpensTheManualOnlyWhenItExists)
{
    QStringList opened;
    os::setShellOpenHandler([&](const QUrl &url) { opened << url.toLocalFile(); return true; });
    // Neither manual exists yet. Both commands have to do nothing at all, without even a message,
    // as the check of the boxes at the end confirms.
    main->MnuHelpClick();
    main->MeuDHelpClick();
    EXPECT_TRUE(opened.isEmpty());
    // Empty files are enough, since only their existence counts. Each command has its own manual,
    // and the expected list shows which command opens which.
    for (const char *name : {"帮助.chm", "Varnolt用户操作手册.CHM"}) {
        QFile f(GetAppPath() + QString::fromUtf8(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    main->MnuHelpClick();
    main->MeuDHelpClick();
    EXPECT_EQ(opened, QStringList({GetAppPath() + QStringLiteral("帮助.chm"),
                                   GetAppPath() + QStringLiteral("Varnolt用户操作手册.CHM")}));
    EXPECT_TRUE(script.boxes().empty());
    for (const char *name : {"帮助.chm", "Varnolt用户操作手册.CHM"})
        QFile::remove(GetAppPath() + QString::fromUtf8(name));
}

TEST(ClearFolder, EmptiesTheFolderAndKeepsIt)
{
    test::ProgramFolder home(false);
    const QString folder = home.file(QStringLiteral("2008/Cell/"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub/deeper")));
    // One file directly in the folder, two at different depths and a hidden one, so that a
    // clearing that skips subfolders or hidden files is found.
    for (const char *name : {"2008_0_1.rep", "sub/x.rep", "sub/deeper/y.rep", ".hidden"}) {
        QFile f(folder + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TFrmMain::ClearFolder(folder);
    EXPECT_TRUE(QDir(folder).exists());
    // The hidden and system filters are given because a check with the default filter would not
    // see `.hidden` and would call the folder empty while it is still there.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    TFrmMain::ClearFolder(home.file(QStringLiteral("missing/")));  // nothing there, nothing happens
    EXPECT_FALSE(QDir(home.file(QStringLiteral("missing"))).exists());
}

TEST_F(MainWindowTest, StartClearsTheLayoutCachesOfTenYearsOnly)
{
    // Hides the fixture's member of the same name: this is the folder in which FormCreate is
    // expected to clear the caches.
    test::ProgramFolder home(false);
    const QString base = home.path();
    // Creates the missing folders and an empty file, and returns whether the file could be opened,
    // so that a failed preparation stops the test and is not taken for a cleared cache.
    auto touch = [&](const QString &rel) {
        QDir().mkpath(QFileInfo(base + rel).path());
        QFile f(base + rel);
        return f.open(QIODevice::WriteOnly);
    };
    // 2006 and 2015 are the first and last years to be cleared, 2005 and 2016 the ones just
    // outside. The file in 2010 lies beside the Cell folder and must stay. Within Cell everything
    // goes, subfolders included, but the folder itself remains.
    for (const char *rel : {"2006/Cell/a.rep", "2015/Cell/b.rep", "2010/Cell/sub/c.rep", "2005/Cell/d.rep",
                            "2016/Cell/e.rep", "2010/keep.txt"})
        ASSERT_TRUE(touch(QLatin1String(rel)));
    fakeLogin(QDialog::Accepted);
    main->FormCreate();
    for (const char *gone : {"2006/Cell/a.rep", "2015/Cell/b.rep", "2010/Cell/sub"})
        EXPECT_FALSE(QFileInfo::exists(base + QLatin1String(gone))) << gone;
    for (const char *kept : {"2005/Cell/d.rep", "2016/Cell/e.rep", "2010/keep.txt", "2006/Cell"})
        EXPECT_TRUE(QFileInfo::exists(base + QLatin1String(kept))) << kept;
    EXPECT_TRUE(TFrmMain::RegisterOcx(QStringLiteral("cellctrl5.ocx"), true));
}

} // namespace

// ---- data entry for the unit selected in the unit window ----

struct UnitEntryCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char *name;
    // Text, not a number. It goes both into the IDClass column and into the selected node.
    const char *level;
    bool subordinates;
    int budgetKind;
    const char *linkPhone;
    const char *proCode;
    const char *message;  // nullptr: no message
    // When a message is expected, this and `asksPicker` are both false: the check ends the command
    // before either path begins.
    bool opensEntry;
    bool asksPicker;
};

class UnitEntryTest : public MainWindowTest, public ::testing::WithParamInterface<UnitEntryCase>
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The base SetUp runs first. A failed connection stops the test before its body, but
        // TearDown still runs and frees the object.
        AppSvr = new TAppSvr;
        ASSERT_TRUE(AppSvr->ConnectDB(home.file(QStringLiteral("System_Dazodad.mdb")), QStringLiteral("admin"),
                                      QString(), 0));
    }
    void TearDown() override
    {
        // The window and its forms are destroyed first, while the AppSvr global still points to a
        // living object.
        MainWindowTest::TearDown();
        delete AppSvr;
        AppSvr = nullptr;
        BudgetKind = 0;
        CurUnitIsAtBJ.clear();
    }
};

TEST_P(UnitEntryTest, UnitWindowSelectionIsCheckedBeforeDataEntry)
{
    const UnitEntryCase &c = GetParam();
    // Inserts the unit with its other contact fields filled, so that a message about incomplete
    // data can only come from the values of the case. The three parameters go to IDClass,
    // LinkPhone and ProCode, in that order.
    ASSERT_TRUE(AppSvr->ExecSQL(
        QStringLiteral("insert into Unit (CurYear, UnitTypeCode, UnitCode, IDClass, Name, Address, LinkPerson, "
                       "LinkPhone, Principal, HndlePrincipal, PersonnelPrincipal, IsAtBJ, ProCode) "
                       "values (2009, '02', '001002', ?, '第二中学', '东城区1号', '王五', ?, '张三', '李四', '赵六', 1, ?)"),
        0, {QString::fromUtf8(c.level), QString::fromUtf8(c.linkPhone), QString::fromUtf8(c.proCode)}));
    // The node carries the id of the new row, so the checks on phone and province can read what
    // was just inserted.
    const QString id = QString::number(AppSvr->ADOConn.lastInsertId());

    fake<FakeUnitWindow>("TfrmUnit", "预算单位");
    fake<FakeDataEntry>("TfrmBuildReport", "数据录入");
    int picks = 0;
    SetUnitPickerFactory([&](QWidget *owner) {
        ++picks;
        return new FakePicker(owner);
    });
    main->MeuUnitClick();
    ASSERT_EQ(CurFunction, 3);
    auto *unitWindow = static_cast<FakeUnitWindow *>(created[0].form.data());
    // Id, -, UnitTypeCode, UnitCode, Name, ..., IDClass at 10, IsAtBJ at 11
    unitWindow->node = QStringList{id, "", "02", "001002", "第二中学", "", "", "", "", "", QString::fromUtf8(c.level),
                                   "True"};
    unitWindow->subordinates = c.subordinates;
    // Set after the unit window is open, since the kind has to be read when data entry is chosen.
    BudgetKind = c.budgetKind;
    // The pick is cancelled: these cases only have to show that the command turned to the picker
    // and did not use the selected unit.
    if (c.asksPicker)
        script.answerModal([](QDialog *) { return int(QDialog::Rejected); });

    main->MeuBuildReportClick();
    flushDeletes();

    if (c.message) {
        ASSERT_FALSE(script.texts().isEmpty());
        EXPECT_EQ(script.texts().last(), QString::fromUtf8(c.message));
        EXPECT_EQ(CurFunctionForm.data(), unitWindow);  // nothing opened, the unit window stays
        EXPECT_EQ(CurFunction, 3);
    } else {
        EXPECT_TRUE(script.texts().isEmpty()) << script.lastText().toStdString();
    }
    // Counts the pickers created, so a case that opens data entry or ends in a message also proves
    // that no picker was made on the way.
    EXPECT_EQ(picks, c.asksPicker ? 1 : 0);
    if (c.opensEntry) {
        ASSERT_EQ(created.size(), 2u);
        EXPECT_TRUE(created[0].form.isNull());  // the unit window was freed
        EXPECT_EQ(CurFunctionForm.data(), created[1].form.data());
        EXPECT_EQ(CurFunction, 2);
        EXPECT_TRUE(main->UnitChosen());
        // The record is filled from the selected node and must hold after the unit window is gone.
        // IsAtBJ is kept as the text "True" from the node, although the row stores 1.
        const TChosenUnit u = main->ChosenUnit();
        EXPECT_EQ(u.Id, id);
        EXPECT_EQ(u.UnitCode, QStringLiteral("001002"));
        EXPECT_EQ(u.UnitTypeCode, QStringLiteral("02"));
        EXPECT_EQ(u.Name, QStringLiteral("第二中学"));
        EXPECT_EQ(u.IsAtBJ, QStringLiteral("True"));
        EXPECT_EQ(CurUnitIsAtBJ, QStringLiteral("True"));
        EXPECT_EQ(static_cast<FakeDataEntry *>(created[1].form.data())->toolStateCalls, 1);
    } else if (c.asksPicker) {
        EXPECT_TRUE(CurFunctionForm.isNull());  // a cancelled pick leaves no function form
        EXPECT_EQ(CurFunction, 0);
    }
}

// Level "1" or a unit with subordinates falls back to the picker, while "10" opens data entry just
// as "2" does. A phone of two blanks counts as empty. Budget kind 1 also needs the province, and
// checks it first: with both fields blank the province message appears, not the general one. With
// kind 0 an empty province is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitEntryTest,
    ::testing::Values(
        UnitEntryCase{"Leaf", "2", false, 0, "6512", "110000", nullptr, true, false},
        UnitEntryCase{"LevelTenComparesAsText", "10", false, 0, "6512", "", nullptr, true, false},
        UnitEntryCase{"FirstLevelFallsBackToPicker", "1", false, 0, "6512", "110000", nullptr, false, true},
        UnitEntryCase{"WithSubordinatesFallsBackToPicker", "3", true, 0, "6512", "110000", nullptr, false, true},
        UnitEntryCase{"BlankPhone", "2", false, 0, "  ", "110000", "请将单位辅助信息录入完整，再进行数据录入！", false,
                      false},
        UnitEntryCase{"FinalAccountsNeedProvinceFirst", "2", false, 1, "", " ",
                      "请将单位省份（直辖市）录入后，再进行数据录入！", false, false},
        UnitEntryCase{"FinalAccountsWithProvince", "2", false, 1, "6512", "110000", nullptr, true, false},
        UnitEntryCase{"BudgetNeedsNoProvince", "2", false, 0, "6512", "", nullptr, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- the developer's table viewer ----

TEST_F(MainWindowTest, TableViewerOffersOnlyTablesOfTheCatalogue)
{
    // The viewer fills its list from the connected database, so AppSvr has to be connected before
    // the command opens it.
    AppSvr = new TAppSvr;
    ASSERT_TRUE(AppSvr->ConnectDB(home.file(QStringLiteral("System_Dazodad.mdb")), QStringLiteral("admin"), QString(), 0));
    main->MeuPayItemClick();
    auto *viewer = qobject_cast<TfrmPayItem *>(CurFunctionForm.data());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("支出项目"));
    EXPECT_FALSE(viewer->Edit1->isEditable());  // no statement can be typed
    QStringList offered;
    for (int i = 0; i < viewer->Edit1->count(); ++i)
        offered << viewer->Edit1->itemText(i);
    QStringList tables = AppSvr->ADOConn.tables(false);
    // The viewer sorts without regard to case. The expected list needs the same order, as the
    // comparison covers order as well as content.
    tables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(offered, tables);
    ASSERT_TRUE(offered.contains(QStringLiteral("Users")));

    viewer->Edit1->setCurrentText(QStringLiteral("Users"));
    viewer->Button1Click();
    TAdoQuery q(0);
    ASSERT_TRUE(AppSvr->OpenQuery(QStringLiteral("select * from Users"), q));
    for (QTableWidget *grid : {viewer->DBGrid1, viewer->DBGrid2}) {
        EXPECT_EQ(grid->rowCount(), q.RecordCount());
        EXPECT_EQ(grid->columnCount(), q.FieldCount());
        // Asserted before the cell is read, because item(0, 0) of an empty grid is null.
        ASSERT_GT(grid->rowCount(), 0);
        EXPECT_EQ(grid->item(0, 0)->text(), q.Value(0, 0).toString());
    }
    // The viewer is closed while the database object still exists. This test made that object
    // itself, so it also has to delete it and clear the global.
    main->CloseFunctionForm();
    delete AppSvr;
    AppSvr = nullptr;
}

// ---- the dialogs of the login library, opened from the menu ----

TEST_F(MainWindowTest, YearsAndPasswordDialogsRunModally)
{
    AppSvr = new TAppSvr;
    ASSERT_TRUE(AppSvr->ConnectDB(home.file(QStringLiteral("System_Dazodad.mdb")), QStringLiteral("admin"), QString(), 0));
    main->ApplyUserRights(QStringLiteral("USER"), QString());
    ASSERT_TRUE(main->MeuYear->isEnabled());
    ASSERT_TRUE(main->MeuChangePassword->isEnabled());
    QStringList captions;
    // Two dialogs will run one after the other, and each uses up one answer. The order of the
    // captions then shows which command opened which dialog.
    for (int i = 0; i < 2; ++i)
        script.answerModal([&](QDialog *d) {
            captions << d->windowTitle();
            return int(QDialog::Rejected);
        });
    main->MeuYearClick();
    main->MeuChangePasswordClick();
    EXPECT_EQ(captions, QStringList({"年度管理", "修改口令"}));
    EXPECT_EQ(CurFunction, 0);
    EXPECT_EQ(main->StatusText(3), QStringLiteral("当前功能:"));
    // The password dialog is still hosted after its run. It is closed and its deletion delivered
    // before the database object goes.
    main->CloseFunctionForm();
    flushDeletes();
    delete AppSvr;
    AppSvr = nullptr;
}
