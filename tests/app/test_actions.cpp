// Every enabled command does something: an enabled action without a handler is a button that does
// nothing. Commands whose function is not built stay disabled until it is.
#include "app/UntFunctionForms.h"
#include "app/UntMain.h"
#include "app/UntStartupSteps.h"
#include "core/UntPublic.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QMenu>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

// Reaches QObject's receiver count, which tells whether anything listens to a signal. The member
// pointer names QObject's own member, so it is called on the action itself (no cast to a type the
// action is not).
class SignalPeek : public QObject
{
public:
    using QObject::receivers;
    static int listeners(const QAction *a, const char *signal)
    {
        int (QObject::*count)(const char *) const = &SignalPeek::receivers;
        return (a->*count)(signal);
    }
};

bool hasHandler(const QAction *a)
{
    // A widget action only holds a control in a tool bar; the control answers for itself.
    return a->menu() || a->isSeparator() || qobject_cast<const QWidgetAction *>(a) || SignalPeek::listeners(a, SIGNAL(triggered(bool))) > 0 ||
           SignalPeek::listeners(a, SIGNAL(toggled(bool))) > 0;
}

// The enabled actions of a window (menus and tool bars alike) that nothing answers.
QStringList deadActions(const QWidget *window)
{
    QStringList dead;
    for (const QAction *a : window->findChildren<QAction *>())
        if (a->isEnabled() && a->isVisible() && !hasHandler(a))
            dead << (a->objectName().isEmpty() ? a->text() : a->objectName());
    return dead;
}

TEST(EnabledActions, EveryEnabledCommandOfTheMainWindowHasAHandler)
{
    varnolt::test::ProgramFolder home;
    varnolt::test::ScriptedDialogs script;
    RegisterKnownFunctionForms();
    for (const char *user : {"ADMIN", "USER", "OTHER"}) {
        SCOPED_TRACE(user);
        CurUserName = QLatin1String(user);
        TFrmMain main;
        main.ApplyUserRights(CurUserName, QString());
        EXPECT_EQ(deadActions(&main), QStringList());
    }
    // The check itself: a bare enabled action is found.
    QWidget w;
    auto *bare = new QAction(QStringLiteral("无处理"), &w);
    bare->setObjectName(QStringLiteral("Bare"));
    EXPECT_EQ(deadActions(&w), QStringList{QStringLiteral("Bare")});
    QObject::connect(bare, &QAction::triggered, &w, [] {});
    EXPECT_EQ(deadActions(&w), QStringList());
}

// The hosted function forms as they open, each in its ordinary state after showing.
TEST(EnabledActions, EveryEnabledCommandOfTheFunctionFormsHasAHandler)
{
    varnolt::test::ProgramFolder home;
    varnolt::test::ScriptedDialogs script;
    CreateDataModule();
    RegisterKnownFunctionForms();
    CurUserName = QStringLiteral("ADMIN");
    TFrmMain main;
    for (const char *formClass : {"TfrmReportTemplate", "TfrmUnit", "TfrmDuty", "TfrmSet", "TfrmYear", "TFrmChangePW",
                                  "TfrmPackStyle", "TfrmPackData_two", "TFrmQueryM", "TFrmAnalyseM", "TfrmRecieveStyle",
                                  "TfrmRecieveData_two", "TfrmPayItem", "TFrmAbout"}) {
        SCOPED_TRACE(formClass);
        const FormFactory factory = FunctionFormFactory(QLatin1String(formClass));
        ASSERT_TRUE(factory);
        std::unique_ptr<QWidget> form(factory(&main));
        ASSERT_TRUE(form);
        form->setParent(nullptr, Qt::Window);
        form->show();
        EXPECT_EQ(deadActions(form.get()), QStringList());
        form->hide();
        script.clear();
    }
    DestroyDataModule();
}

} // namespace
