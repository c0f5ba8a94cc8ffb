/*
 * Runs the main window: it builds menus, tool bar and status panels, logs the user in, shows or
 * hides commands by user name, and hosts one function form at a time. A command normally goes
 * through OpenFunction, which asks CanSwitchForm, records the command's code in CurFunction and
 * lets ShowFunctionForm replace the hosted form. CurFunction is 1 for report templates, 2 for data
 * entry, 3 for units, 4 for packing data and 0 for everything else. CurFunctionForm points to the
 * current form and has to agree with that code, so a failed opening puts the code back to 0.
 */
#include "app/UntMain.h"

#include "app/UntFunctionForms.h"
#include "app/UntMainData.h"
#include "app/UntPictures.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

// A QPointer turns null by itself when the form is deleted elsewhere, so the null tests below hold
// even if a form destroys itself.
QPointer<QWidget> CurFunctionForm;
TFrmMain *FrmMain = nullptr;

using namespace varnolt;

namespace {

// The client panel with its stretched background picture.
class BackgroundPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The picture is made again only when the panel's size differs from the cached one. An
        // empty pixmap measures 0 x 0, so the first paint of a visible panel fills the cache.
        if (m_cache.size() != size())
            m_cache = app::BackgroundPicture(size());
        p.drawPixmap(0, 0, m_cache);
    }

private:
    QPixmap m_cache;
};

// Which form each command opens: its menu item and tool button are enabled once it exists.
struct CommandForm {
    const char *item;
    const char *formClass;
};
// The first column has to equal the object name given in BuildMenu and the second the name used at
// registration. An item name that matches no action is skipped silently in UpdateCommandStates.
// Tool buttons are not listed; they copy the state of a menu item.
constexpr CommandForm kCommandForms[] = {
    {"MeuLogin", "TFrmLogin"},
    {"MeuChangePassword", "TFrmChangePW"},
    {"MeuPayItem", "TfrmPayItem"},
    {"MeuYear", "TfrmYear"},
    {"MeuDuty", "TfrmDuty"},
    {"MeuSet", "TfrmSet"},
    {"MeuUnit", "TfrmUnit"},
    {"MeuReportTemplate", "TfrmReportTemplate"},
    {"MeuBuildReport", "TfrmBuildReport"},
    {"MeuSumReport", "TfrmBuildReport"},
    {"MeuQuery", "TFrmQueryM"},
    {"MeuAnalyse", "TFrmAnalyseM"},
    {"MeuPackStyle", "TfrmPackStyle"},
    {"MeuRecieveStyle", "TfrmRecieveStyle"},
    {"MeuPackData", "TfrmPackData_two"},
    {"MeuRecieveData", "TfrmRecieveData_two"},
    {"MeuFTP", "TfrmFTP"},
    {"MeuSmtp", "TfrmSmtp"},
    {"MeuPackDatabase", "TfrmPackDatabase"},
    {"MeuRecoverDatabase", "TfrmRecoverDatabase"},
    {"MeuInitial", "TFrmInitial"},
    {"MnuHelpAbout", "TFrmAbout"},
};

// A failure that reaches a command is shown, as the default exception box would show it.
template<typename F>
void guarded(F &&f)
{
    // Only exceptions derived from std::exception stop here; others pass on. Callers set a null
    // form pointer before the call and test it afterwards, so a throw during creation leaves it
    // null and counts as "no form".
    try {
        f();
    } catch (const std::exception &e) {
        ui::dialogs().message(ui::BoxIcon::Critical, QStringLiteral("Varnolt"), QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

// Decides whether the current form may be replaced. Code 0 is never asked about. Codes 1 to 4 pass
// freely while the form is not working. A working form under code 4 refuses outright, and one
// under 1 to 3 leaves the choice to the user: with CurFunction 2 and IsWorking() true, both
// earlier returns are passed over and the question appears.
bool CanSwitchForm()
{
    if (CurFunction == 0)
        return true;
    // The cast gives null both when no form is open and when the form lacks this interface; either
    // counts as not working.
    const auto *state = dynamic_cast<const IFunctionFormState *>(CurFunctionForm.data());
    const bool working = state && state->IsWorking();
    if (CurFunction >= 1 && CurFunction <= 4 && !working)
        return true;
    if (CurFunction == 4)
        return false;
    return AskYesNo(QStringLiteral("数据可能未保存！是否切换窗体？"), QStringLiteral("提示"));
}

// ---- construction ----

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Varnolt"));
    // BuildClientArea has to come before BuildToolBar, because it creates the ToolBar1 that the
    // buttons are added to. UpdateCommandStates comes last since it touches the menu items and
    // buttons of both.
    BuildMenu();
    BuildClientArea();
    BuildToolBar();
    BuildStatusBar();
    // Maximised; the size also holds where no window manager maximises.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    FrmMain = this;
    SetMainHost(this);
    UpdateCommandStates();
}

TFrmMain::~TFrmMain()
{
    // Hosted forms are children and go with the window; one created without an owner goes here.
    if (CurFunctionForm && !CurFunctionForm->parent())
        delete CurFunctionForm.data();
    CurFunctionForm = nullptr;
    // Deleted while the window still exists, before QObject's destructor frees the remaining
    // children. A picker that is a child of this window takes itself off the child list here, so
    // it is not freed twice.
    delete FrmSelUnit;
    FrmSelUnit = nullptr;
    // The global pointers are cleared only if they still name this window, so a window created
    // later keeps its registration.
    if (MainHost() == this)
        SetMainHost(nullptr);
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::BuildMenu()
{
    MeuMain = menuBar();
    MeuMain->setObjectName(QStringLiteral("MeuMain"));

    auto menu = [this](const char *name, const QString &caption) {
        QMenu *m = MeuMain->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        // The menu and its action carry the same name, so a search by name works for either type.
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };
    auto item = [this](QMenu *m, const char *name, const QString &caption, void (TFrmMain::*slot)()) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto separator = [](QMenu *m, const char *name) {
        QAction *a = m->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };

    MeuAdmin = menu("MeuAdmin", QStringLiteral("系统管理(&A)"));
    MeuLogin = item(MeuAdmin, "MeuLogin", QStringLiteral("重新登录(&L)"), &TFrmMain::MeuLoginClick);
    MeuChangePassword = item(MeuAdmin, "MeuChangePassword", QStringLiteral("修改口令(&P)"),
                             &TFrmMain::MeuChangePasswordClick);
    N1 = separator(MeuAdmin, "N1");
    MeuExit = item(MeuAdmin, "MeuExit", QStringLiteral("退出(&E)"), &TFrmMain::MeuExitClick);

    MeuBaseInfo = menu("MeuBaseInfo", QStringLiteral("基础信息(&B)"));
    MeuPayItem = item(MeuBaseInfo, "MeuPayItem", QStringLiteral("支出项目(&P)"), &TFrmMain::MeuPayItemClick);
    MeuYear = item(MeuBaseInfo, "MeuYear", QStringLiteral("年度(&Y)"), &TFrmMain::MeuYearClick);
    N5 = separator(MeuBaseInfo, "N5");
    MeuDuty = item(MeuBaseInfo, "MeuDuty", QStringLiteral("职务(&D)"), &TFrmMain::MeuDutyClick);
    MeuSet = item(MeuBaseInfo, "MeuSet", QStringLiteral("设置...(&S)"), &TFrmMain::MeuSetClick);
    N12 = separator(MeuBaseInfo, "N12");
    MeuUnit = item(MeuBaseInfo, "MeuUnit", QStringLiteral("预算单位(&U)"), &TFrmMain::MeuUnitClick);

    MeuReportDefine = menu("MeuReportDefine", QStringLiteral("报表管理(&M)"));
    MeuReportTemplate = item(MeuReportDefine, "MeuReportTemplate", QStringLiteral("报表定制(&T)"),
                             &TFrmMain::MeuReportTemplateClick);
    MeuBuildReport = item(MeuReportDefine, "MeuBuildReport", QStringLiteral("数据录入(&R)"),
                          &TFrmMain::MeuBuildReportClick);
    MeuSumReport = item(MeuReportDefine, "MeuSumReport", QStringLiteral("数据汇总(&S)"), &TFrmMain::MeuSumReportClick);
    N7 = separator(MeuReportDefine, "N7");
    MeuQuery = item(MeuReportDefine, "MeuQuery", QStringLiteral("数据查询(&Q)"), &TFrmMain::MeuQueryClick);
    N10 = separator(MeuReportDefine, "N10");
    MeuAnalyse = item(MeuReportDefine, "MeuAnalyse", QStringLiteral("数据分析(&A)"), &TFrmMain::MeuAnalyseClick);
    // This holds only until the first ApplyUserRights, which shows every item again before it
    // hides those on its lists.
    MeuAnalyse->setVisible(false);

    MeuTransfer = menu("MeuTransfer", QStringLiteral("数据传输(&T)"));
    MeuPackStyle = item(MeuTransfer, "MeuPackStyle", QStringLiteral("表样下发(&S)"), &TFrmMain::MeuPackStyleClick);
    MeuRecieveStyle = item(MeuTransfer, "MeuRecieveStyle", QStringLiteral("表样接收(&I)"),
                           &TFrmMain::MeuRecieveStyleClick);
    MeuPackData = item(MeuTransfer, "MeuPackData", QStringLiteral("数据上报(&U)"), &TFrmMain::MeuPackDataClick);
    N3 = separator(MeuTransfer, "N3");
    MeuRecieveData = item(MeuTransfer, "MeuRecieveData", QStringLiteral("数据接收(&R)"),
                          &TFrmMain::MeuRecieveDataClick);
    N2 = separator(MeuTransfer, "N2");
    MeuFTP = item(MeuTransfer, "MeuFTP", QStringLiteral("FTP传输(&F)"), &TFrmMain::MeuFTPClick);
    MeuSmtp = item(MeuTransfer, "MeuSmtp", QStringLiteral("邮件传输(&M)"), &TFrmMain::MeuSmtpClick);

    MeuDatabase = menu("MeuDatabase", QStringLiteral("数据维护(&D)"));
    MeuPackDatabase = item(MeuDatabase, "MeuPackDatabase", QStringLiteral("备份(&P)"),
                           &TFrmMain::MeuPackDatabaseClick);
    MeuRecoverDatabase = item(MeuDatabase, "MeuRecoverDatabase", QStringLiteral("还原(&R)"),
                              &TFrmMain::MeuRecoverDatabaseClick);
    N4 = separator(MeuDatabase, "N4");
    MeuInitial = item(MeuDatabase, "MeuInitial", QStringLiteral("系统初始化(&I)"), &TFrmMain::MeuInitialClick);

    MeuHelp = menu("MeuHelp", QStringLiteral("帮助(&H)"));
    MnuHelp = item(MeuHelp, "MnuHelp", QStringLiteral("用户手册"), &TFrmMain::MnuHelpClick);
    MnuHelpAbout = item(MeuHelp, "MnuHelpAbout", QStringLiteral("联系我们(&C)..."), &TFrmMain::MnuHelpAboutClick);
}

void TFrmMain::BuildClientArea()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    CoolBar1 = new QWidget(central);
    CoolBar1->setObjectName(QStringLiteral("CoolBar1"));
    auto *coolLayout = new QVBoxLayout(CoolBar1);
    coolLayout->setContentsMargins(2, 2, 2, 2);
    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(32, 32));
    coolLayout->addWidget(ToolBar1);
    layout->addWidget(CoolBar1);

    pnlTitle = new QWidget(central);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    auto *titleLayout = new QVBoxLayout(pnlTitle);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    imgTitle = new QLabel(pnlTitle);
    imgTitle->setObjectName(QStringLiteral("imgTitle"));
    imgTitle->setPixmap(app::TitlePicture(1024));
    imgTitle->hide();
    titleLayout->addWidget(imgTitle);
    pnlTitle->hide();
    layout->addWidget(pnlTitle);

    pnlBackground = new QWidget(central);
    pnlBackground->setObjectName(QStringLiteral("pnlBackground"));
    auto *bgLayout = new QVBoxLayout(pnlBackground);
    bgLayout->setContentsMargins(0, 0, 0, 0);
    // Non-modal forms are later added to this panel's layout and cover the picture.
    pnlContainer = new BackgroundPanel(pnlBackground);
    pnlContainer->setObjectName(QStringLiteral("pnlContainer"));
    auto *containerLayout = new QVBoxLayout(pnlContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    bgLayout->addWidget(pnlContainer);
    layout->addWidget(pnlBackground, 1);

    setCentralWidget(central);
}

void TFrmMain::BuildToolBar()
{
    auto button = [this](const char *name, const QString &caption, const QString &glyph, const QColor &color,
                         void (TFrmMain::*slot)()) {
        QAction *a = ToolBar1->addAction(app::ToolIcon(glyph, color), caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // This button opens the unit window. Its enabled state follows MeuUnit and its visibility
    // follows MeuRecieveStyle; both actions are on the administrator's hidden list and neither is
    // on the user's, so the two agree.
    tBtnRecieveStyle = button("tBtnRecieveStyle", QStringLiteral("预算单位"), QStringLiteral("单"),
                              QColor(0x3C, 0x8D, 0x5A), &TFrmMain::MeuUnitClick);
    tBtnReportTemplate = button("tBtnReportTemplate", QStringLiteral("报表定制"), QStringLiteral("定"),
                                QColor(0x2F, 0x6D, 0xB5), &TFrmMain::MeuReportTemplateClick);
    tBtnBuildReport = button("tBtnBuildReport", QStringLiteral("数据录入"), QStringLiteral("录"),
                             QColor(0xC0, 0x7A, 0x1F), &TFrmMain::MeuBuildReportClick);
    tBtnPackData = button("tBtnPackData", QStringLiteral("数据上报"), QStringLiteral("报"), QColor(0x8E, 0x44, 0xAD),
                          &TFrmMain::MeuPackDataClick);
    ToolBar1->addSeparator();
    tBtnPackStyle = button("tBtnPackStyle", QStringLiteral("表样下发"), QStringLiteral("发"),
                           QColor(0x16, 0x8A, 0x8A), &TFrmMain::MeuPackStyleClick);
    tBtnRecieveData = button("tBtnRecieveData", QStringLiteral("数据接收"), QStringLiteral("收"),
                             QColor(0x9B, 0x59, 0x3A), &TFrmMain::MeuRecieveDataClick);
    ToolBar1->addSeparator();
    tBtnExit = button("tBtnExit", QStringLiteral("退出"), QStringLiteral("退"), QColor(0xB0, 0x3A, 0x2E),
                      &TFrmMain::MeuExitClick);
}

void TFrmMain::BuildStatusBar()
{
    SBNow = statusBar();
    SBNow->setObjectName(QStringLiteral("SBNow"));
    SBNow->setSizeGripEnabled(false);
    static const int widths[4] = {150, 220, 140, 150};
    static const char *texts[4] = {"用户名：", "登录时间：", "当前业务年度：", "当前功能："};
    // The index is the panel number that SetStatusText and StatusText take. The first three panels
    // have fixed widths; the fourth has only a minimum and the stretch factor 1, so it takes the
    // remaining room.
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(QString::fromUtf8(texts[i]), SBNow);
        m_panels[i]->setObjectName(QStringLiteral("SBNowPanel%1").arg(i));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i < 3)
            m_panels[i]->setFixedWidth(widths[i]);
        else
            m_panels[i]->setMinimumWidth(widths[i]);
        SBNow->addWidget(m_panels[i], i == 3 ? 1 : 0);
    }
}

// ---- start-up ----

void TFrmMain::FormCreate()
{
    // Both ends are included, so ten folders are emptied, from 2006/Cell/ to 2015/Cell/ under the
    // program's folder. Other years are not touched.
    for (int year = 2006; year <= 2015; ++year)
        ClearFolder(GetAppPath() + QString::number(year) + QStringLiteral("/Cell/"));
    // The report controls are compiled in: copying and registering them has nothing to do.
    for (const char *control : {"cellctrl5.ocx", "rwxls.ocx", "dtbl32.ocx"})
        RegisterOcx(QLatin1String(control), true);
    ShowLogin();
}

// Empties a folder but keeps the folder itself. A missing folder is no error, and an entry that
// cannot be removed is passed over without a message.
void TFrmMain::ClearFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    // Hidden and system entries are listed too, so nothing is left behind unseen. NoDotAndDotDot
    // is essential: with ".." in the list the recursive removal below would climb into the parent
    // folder.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a single file, so the contents of the folder it points
        // to are not deleted through it.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

bool TFrmMain::RegisterOcx(const QString &, bool) { return true; }

// Runs the login dialog and acts on its result. A missing factory, or a form that is not a
// QDialog, counts as rejected. Rejection ends the program only while nobody has logged in; on a
// repeated login FLoggedIn stays 1 and the program goes on.
void TFrmMain::ShowLogin()
{
    const FormFactory factory = FunctionFormFactory(QStringLiteral("TFrmLogin"));
    QWidget *created = factory ? factory(this) : nullptr;
    auto *dialog = qobject_cast<QDialog *>(created);
    int result = QDialog::Rejected;
    if (dialog) {
        if (FLoggedIn == 1) {
            dialog->setWindowTitle(QStringLiteral("重新登录"));
            if (auto *set = dialog->findChild<QWidget *>(QStringLiteral("BBtnSet")))
                set->setEnabled(false);
        }
        result = ui::dialogs().execModal(dialog);
    }
    if (result == QDialog::Accepted) {
        FLoggedIn = 1;
    } else if (FLoggedIn == 0) {
        EndProgram();
    }
    // The dialog belongs to this function and is freed on each path; deleting null does nothing.
    delete created;
}

void TFrmMain::EndProgram()
{
    // The two flags serve different readers: m_terminated keeps MeuLoginClick from showing the
    // window again, and m_closing lets closeEvent pass without its question. The quit is queued
    // because a direct one has no effect before the event loop runs, while a queued one waits for
    // the loop to start.
    m_terminated = true;
    m_closing = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// ---- showing, hiding, closing ----

void TFrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Only the program's own show refreshes the user, the login time and the rights, so
    // restoring the window does not reset them.
    if (!event->spontaneous())
        FormShow();
}

void TFrmMain::FormShow()
{
    SetStatusText(0, QStringLiteral("当前用户: ") + CurUserName);
    SetStatusText(1, QStringLiteral("登陆时间：") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    setWindowTitle(QStringLiteral("Varnolt"));
    // Rights are applied at each show, so the user chosen in a repeated login takes effect when
    // MeuLoginClick shows the window again.
    ApplyUserRights(CurUserName, CurUserIdentity);
}

void TFrmMain::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    // Minimising arrives as a spontaneous hide and has to leave the hosted form alone; without
    // this test the form and its unsaved input would be lost.
    if (!event->spontaneous())
        FormHide();
}

void TFrmMain::FormHide() { FreeHostedForm(); }

void TFrmMain::closeEvent(QCloseEvent *event)
{
    // The question is asked once. After a yes, or after EndProgram, m_closing is true, so the
    // further close event that quitting can send to the window passes silently. After a no, the
    // event is ignored and everything stays open.
    if (!m_closing && !AskYesNo(QStringLiteral("确定要退出系统吗？"), QStringLiteral("提示信息"))) {
        event->ignore();
        return;
    }
    m_closing = true;
    event->accept();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// ---- rights ----

void TFrmMain::ApplyUserRights(const QString &userName, const QString &)
{
    for (QAction *menuAction : MeuMain->actions()) {
        menuAction->setVisible(true);
        if (QMenu *m = menuAction->menu())
            for (QAction *a : m->actions())
                a->setVisible(true);
    }

    // Hiding a menu's own action hides the whole menu, while the items inside keep their own
    // visible flag.
    for (QAction *a : {MeuPayItem, MeuFTP, MeuSmtp, N2, MeuDatabase->menuAction()})
        a->setVisible(false);

    const QList<QAction *> adminHides = {MeuDuty,     MeuUnit, N12, MeuBuildReport, MeuRecieveStyle,
                                         MeuPackData, N3,      MeuRecieveData};
    const QList<QAction *> userHides = {MeuSet,      MeuReportTemplate,   MeuPackStyle, MeuAnalyse,
                                        MeuDatabase->menuAction(), MeuPackDatabase, MeuRecoverDatabase, N4,
                                        MeuInitial};
    // Blanks at the ends and letter case do not count, so " admin " is taken as ADMIN.
    const QString name = userName.trimmed().toUpper();
    if (name == QLatin1String("ADMIN")) {
        for (QAction *a : adminHides)
            a->setVisible(false);
    } else if (name == QLatin1String("USER")) {
        for (QAction *a : userHides)
            a->setVisible(false);
    } else {
        ShowInfo(QStringLiteral("当前用户不存在,请重新选择!"));
        // An unknown name loses both lists. Items on neither list, such as login and exit, stay,
        // so another user can still log in.
        for (QAction *a : adminHides + userHides)
            a->setVisible(false);
    }

    // Buttons copy the menu items, so this has to follow the hiding above.
    tBtnReportTemplate->setVisible(MeuReportTemplate->isVisible());
    tBtnBuildReport->setVisible(MeuBuildReport->isVisible());
    tBtnPackStyle->setVisible(MeuPackStyle->isVisible());
    tBtnRecieveStyle->setVisible(MeuRecieveStyle->isVisible());
    tBtnPackData->setVisible(MeuPackData->isVisible());
    tBtnRecieveData->setVisible(MeuRecieveData->isVisible());

    MeuPayItem->setVisible(false);

    // With ListMenuStyle 1 the title picture takes the place of the tool bar; with other values
    // the tool bar shows and the title is hidden.
    const bool listStyle = ListMenuStyle == 1;
    pnlTitle->setVisible(listStyle);
    imgTitle->setVisible(listStyle);
    CoolBar1->setVisible(!listStyle);
    ToolBar1->setVisible(!listStyle);

    UpdateCommandStates();
}

// Enables each command whose form is registered and disables the rest; visibility is not touched.
// It runs in the constructor and again with the rights at each show, so a form registered after
// construction is noticed at the next show.
void TFrmMain::UpdateCommandStates()
{
    for (const CommandForm &c : kCommandForms) {
        const bool exists = HasFunctionForm(QLatin1String(c.formClass));
        if (QAction *a = Component(QLatin1String(c.item)))
            a->setEnabled(exists);
    }
    // Data entry and the sum view start with the unit picker, unless the unit comes from the unit window.
    const bool picker = bool(GetUnitPickerFactory());
    // This has to follow the loop, which has just set the item by its form alone. MeuBuildReport
    // gets no such test, because it can also take its unit from the unit window without a picker.
    MeuSumReport->setEnabled(MeuSumReport->isEnabled() && picker);
    tBtnRecieveStyle->setEnabled(MeuUnit->isEnabled());
    tBtnReportTemplate->setEnabled(MeuReportTemplate->isEnabled());
    tBtnBuildReport->setEnabled(MeuBuildReport->isEnabled());
    tBtnPackData->setEnabled(MeuPackData->isEnabled());
    tBtnPackStyle->setEnabled(MeuPackStyle->isEnabled());
    tBtnRecieveData->setEnabled(MeuRecieveData->isEnabled());
}

QAction *TFrmMain::Component(const QString &name) const { return findChild<QAction *>(name); }

QStringList TFrmMain::VisibleMenuItems() const
{
    QStringList names;
    for (QAction *menuAction : MeuMain->actions()) {
        // A hidden menu is skipped as a whole, since its items may still be flagged visible. For
        // ADMIN, MeuPackDatabase keeps its flag, yet it is left out because the MeuDatabase menu
        // is hidden.
        if (!menuAction->isVisible() || !menuAction->menu())
            continue;
        for (QAction *a : menuAction->menu()->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->objectName();
    }
    return names;
}

// ---- TMainHost ----

void TFrmMain::SetStatusText(int panel, const QString &text)
{
    // Panel numbers outside 0 to 3 are ignored here, and StatusText answers them with an empty
    // string.
    if (panel >= 0 && panel < 4)
        m_panels[panel]->setText(text);
}

QString TFrmMain::StatusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_panels[panel]->text() : QString();
}

void TFrmMain::SetCoolBarVisible(bool visible) { CoolBar1->setVisible(visible); }

void TFrmMain::SetToolBarsVisible(bool visible)
{
    CoolBar1->setVisible(visible);
    ToolBar1->setVisible(visible);
}

QIcon TFrmMain::TreeImage(int index) const { return app::TreeImage(index); }

// These values stay from the last unit taken out of the unit window. MeuBuildReportClick resets
// only FUnitChosen, so that flag tells whether they belong to the current entry.
TChosenUnit TFrmMain::ChosenUnit() const { return {FUnitId, FUnitCode, FUnitTypeCode, FUnitName, FUnitIsAtBJ}; }

// ---- hosting ----

void TFrmMain::FreeHostedForm()
{
    if (!CurFunctionForm)
        return;
    QWidget *old = CurFunctionForm;
    // Cleared before the form is touched, so a call that comes back here from the form's hide
    // handling finds nothing to free and returns.
    CurFunctionForm = nullptr;
    try {
        old->hide();
        // The form leaves pnlContainer at once, so the next form does not share the layout with
        // one that is only waiting for deletion. A form shown modally has no FOldParent and stays
        // where it is.
        if (FOldParent && old->parentWidget() != FOldParent)
            old->setParent(FOldParent, old->windowFlags());
        // Later: a command may come from the hosted form's own button, still on the stack.
        old->deleteLater();
    } catch (...) {
    }
    FOldParent = nullptr;
    SetCurrentFunctionText(QString());
}

// Creates a form and makes it the current one. An unregistered class returns null before anything
// is freed, so the present form stays. Once the factory is called the old form is already gone,
// even if the factory throws or returns null. A modal form is returned after its dialog has
// closed; it stays in CurFunctionForm until the next call frees it.
QWidget *TFrmMain::ShowFunctionForm(const QString &formClass, bool modal)
{
    const FormFactory factory = FunctionFormFactory(formClass);
    if (!factory)
        return nullptr;
    FreeHostedForm();

    QWidget *form = factory(this);
    if (!form)
        return nullptr;
    CurFunctionForm = form;

    CoolBar1->show();
    SetCurrentFunctionText(form->windowTitle());

    if (modal) {
        auto *dialog = qobject_cast<QDialog *>(form);
        QDialog wrapper(this);
        if (!dialog) {
            // A plain form shown as a dialog.
            auto *layout = new QVBoxLayout(&wrapper);
            layout->setContentsMargins(0, 0, 0, 0);
            wrapper.setWindowTitle(form->windowTitle());
            // A plain form has no exec of its own, so it becomes the content of a temporary
            // dialog. Changing the parent hides a widget, hence the show() below.
            form->setParent(&wrapper, Qt::Widget);
            layout->addWidget(form);
            form->show();
            dialog = &wrapper;
        }
        ui::dialogs().execModal(dialog);
        // The wrapper lives on the stack and deletes its children when it goes, so the form has to
        // move back to the main window first. If CurFunctionForm no longer names the form, it was
        // released while the dialog ran and is not touched.
        if (dialog == &wrapper && CurFunctionForm == form) {
            form->hide();
            form->setParent(this, Qt::Widget);
        }
        SetCurrentFunctionText(QString());
        return form;
    }

    CoolBar1->hide();
    // Remembered before the move, so FreeHostedForm can take the form out of the container again.
    FOldParent = form->parentWidget();
    // The Qt::Widget flag turns even a dialog or a window into an embedded child; with its own
    // window flags it would float as a separate window.
    form->setParent(pnlContainer, Qt::Widget);
    pnlContainer->layout()->addWidget(form);
    form->setWindowState(Qt::WindowMaximized);
    form->show();
    return form;
}

// FreeHostedForm alone leaves the tool bar hidden, as ShowFunctionForm hid it for the hosted form.
// It comes back only for ListMenuStyle 0.
void TFrmMain::CloseFunctionForm()
{
    FreeHostedForm();
    if (ListMenuStyle == 0)
        CoolBar1->show();
}

// The common path of most commands. Registration is tested first, so nobody is asked about unsaved
// data for a form that cannot open. If the user declines, neither the code nor the form changes.
void TFrmMain::OpenFunction(int code, const QString &formClass, bool modal)
{
    if (!HasFunctionForm(formClass) || !CanSwitchForm())
        return;
    CurFunction = code;
    QWidget *form = nullptr;
    guarded([&] { form = ShowFunctionForm(formClass, modal); });
    // A form that could not be created hosts nothing: its code would make the next click do nothing.
    if (!form)
        CurFunction = 0;
}

// The last picker is kept after its dialog closes and freed when the next one replaces it or the
// window is destroyed. The comparison avoids deleting a picker that is handed in again; a null
// picker just clears the old one.
void TFrmMain::ReplacePicker(TUnitPicker *picker)
{
    if (FrmSelUnit != picker)
        delete FrmSelUnit;
    FrmSelUnit = picker;
}

// ---- commands ----

void TFrmMain::MeuLoginClick()
{
    if (!HasFunctionForm(QStringLiteral("TFrmLogin")) || !CanSwitchForm())
        return;
    CurFunction = 0;
    CloseFunctionForm();
    // Hiding runs FormHide, which finds the form already freed, and the later show runs FormShow
    // for the new user. The window is not shown again once EndProgram has been called.
    hide();
    ShowLogin();
    if (!m_terminated)
        show();
}

void TFrmMain::MeuChangePasswordClick() { OpenFunction(0, QStringLiteral("TFrmChangePW"), true); }

void TFrmMain::MeuExitClick() { close(); }

void TFrmMain::MeuPayItemClick() { OpenFunction(0, QStringLiteral("TfrmPayItem"), false); }

void TFrmMain::MeuYearClick() { OpenFunction(0, QStringLiteral("TfrmYear"), true); }

void TFrmMain::MeuDutyClick() { OpenFunction(0, QStringLiteral("TfrmDuty"), false); }

void TFrmMain::MeuSetClick() { OpenFunction(0, QStringLiteral("TfrmSet"), false); }

void TFrmMain::MeuUnitClick()
{
    // A second click keeps the open form and its state. Without this test OpenFunction would free
    // the form and create it anew.
    if (CurFunction == 3)
        return;
    OpenFunction(3, QStringLiteral("TfrmUnit"), false);
}

void TFrmMain::MeuReportTemplateClick()
{
    if (CurFunction == 1)
        return;
    OpenFunction(1, QStringLiteral("TfrmReportTemplate"), false);
}

// Opens data entry in one of two ways. If the unit window is open with a suitable unit selected,
// that unit is used directly; otherwise the hosted form is closed and the picker asks for one.
// Failure or cancellation after that point leaves CurFunction at 0.
void TFrmMain::MeuBuildReportClick()
{
    const QString form = QStringLiteral("TfrmBuildReport");
    if (CurFunction == 2 || !HasFunctionForm(form) || !CanSwitchForm())
        return;
    FSumMode = 0;
    FUnitChosen = false;

    QStringList node;
    bool hasSubordinates = true;
    const auto *units = dynamic_cast<const IUnitSelection *>(CurFunctionForm.data());
    // The unit has to have no subordinates, and field 10 is compared as text: "2" passes, while
    // "1" and an empty or missing field do not. A unit that fails leads to the picker instead of
    // an error.
    if (CurFunction == 3 && units && units->SelectedUnit(node, hasSubordinates) && !hasSubordinates &&
        node.value(10) > QLatin1String("1")) {
        const TUnitAuxInfo aux = ReadUnitAuxInfo(node.value(0));
        // A refusal here or below returns before anything is closed, so the unit window stays open
        // under code 3 and the user can fill in the missing data.
        if (BudgetKind == 1 && aux.ProCode.trimmed().isEmpty()) {
            ShowInfo(QStringLiteral("请将单位省份（直辖市）录入后，再进行数据录入！"));
            return;
        }
        if (!aux.ContactsComplete()) {
            ShowInfo(QStringLiteral("请将单位辅助信息录入完整，再进行数据录入！"));
            return;
        }
        FUnitChosen = true;
        FUnitId = node.value(0);
        FUnitCode = node.value(3);
        FUnitTypeCode = node.value(2);
        FUnitName = node.value(4);
        FUnitIsAtBJ = node.value(11);
        CurUnitIsAtBJ = FUnitIsAtBJ;
        QWidget *entry = nullptr;
        guarded([&] {
            entry = ShowFunctionForm(form, false);
            CurFunction = 2;
            if (auto *e = dynamic_cast<IDataEntryForm *>(entry))
                e->SetToolState();
        });
        // A failure in SetToolState alone leaves entry set, so the form that is already showing
        // keeps code 2.
        if (!entry)
            CurFunction = 0;
        return;
    }

    CloseFunctionForm();
    const UnitPickerFactory pickerFactory = GetUnitPickerFactory();
    TUnitPicker *picker = pickerFactory ? pickerFactory(this) : nullptr;
    ReplacePicker(picker);
    if (!picker || !picker->Dialog()) {
        CurFunction = 0;
        return;
    }
    // Data entry works on one unit, so the picker is limited to a single choice in "Leaf" mode;
    // the sum view uses "All" with several.
    picker->SelMode = QStringLiteral("Leaf");
    picker->SingleSelect = 1;
    picker->UseUnitTable = 1;
    picker->CheckAuxInfo = 1;
    if (ui::dialogs().execModal(picker->Dialog()) != QDialog::Accepted) {
        CurFunction = 0;
        return;
    }
    QWidget *entry = nullptr;
    guarded([&] {
        {
            // The inner block ends the progress display before SetToolState runs; an exception
            // ends it too.
            ShowProgressScope progress(QStringLiteral("正在初始化报表......"));
            entry = ShowFunctionForm(form, false);
            CurFunction = 2;
        }
        if (auto *e = dynamic_cast<IDataEntryForm *>(entry))
            e->SetToolState();
    });
    if (!entry)
        CurFunction = 0;
}

// Opens the data-entry form for a sum over several units. The code stays 0 throughout, so a
// cancelled picker needs no reset, a second click starts a new choice of units, and the next
// command replaces the view without asking.
void TFrmMain::MeuSumReportClick()
{
    const QString form = QStringLiteral("TfrmBuildReport");
    if (!HasFunctionForm(form) || !GetUnitPickerFactory() || !CanSwitchForm())
        return;
    CurFunction = 0;
    CloseFunctionForm();
    FSumMode = 1;
    TUnitPicker *picker = GetUnitPickerFactory()(this);
    ReplacePicker(picker);
    if (!picker || !picker->Dialog())
        return;
    picker->SelMode = QStringLiteral("All");
    picker->SingleSelect = 0;
    picker->UseUnitTable = 1;
    if (ui::dialogs().execModal(picker->Dialog()) != QDialog::Accepted)
        return;
    guarded([&] {
        QWidget *entry = ShowFunctionForm(form, false);
        if (auto *e = dynamic_cast<IDataEntryForm *>(entry)) {
            // Ids and codes are passed as two comma-separated lists, so chosen ids 3 and 7 arrive
            // as "3,7". The picker can still be read here because FrmSelUnit keeps it after its
            // dialog closes.
            e->SetSumUnits(picker->SelIds.join(QLatin1Char(',')), picker->SelCodes.join(QLatin1Char(',')));
            e->SetToolState();
        }
    });
}

void TFrmMain::MeuQueryClick() { OpenFunction(0, QStringLiteral("TFrmQueryM"), false); }

void TFrmMain::MeuAnalyseClick() { OpenFunction(0, QStringLiteral("TFrmAnalyseM"), false); }

void TFrmMain::MeuPackStyleClick() { OpenFunction(0, QStringLiteral("TfrmPackStyle"), false); }

void TFrmMain::MeuRecieveStyleClick() { OpenFunction(0, QStringLiteral("TfrmRecieveStyle"), true); }

void TFrmMain::MeuPackDataClick()
{
    // Packing has its own code because CanSwitchForm refuses to leave it while it is working, with
    // no question to the user.
    if (CurFunction == 4)
        return;
    OpenFunction(4, QStringLiteral("TfrmPackData_two"), false);
}

void TFrmMain::MeuRecieveDataClick() { OpenFunction(0, QStringLiteral("TfrmRecieveData_two"), true); }

void TFrmMain::MeuFTPClick() { OpenFunction(0, QStringLiteral("TfrmFTP"), false); }

void TFrmMain::MeuSmtpClick() { OpenFunction(0, QStringLiteral("TfrmSmtp"), false); }

void TFrmMain::MeuPackDatabaseClick() { OpenFunction(0, QStringLiteral("TfrmPackDatabase"), true); }

void TFrmMain::MeuRecoverDatabaseClick() { OpenFunction(0, QStringLiteral("TfrmRecoverDatabase"), true); }

void TFrmMain::MeuInitialClick() { OpenFunction(0, QStringLiteral("TFrmInitial"), true); }

void TFrmMain::MnuHelpAboutClick() { OpenFunction(0, QStringLiteral("TFrmAbout"), true); }

void TFrmMain::OpenHelpFile(const QString &fileName)
{
    const QString path = GetAppPath() + fileName;
    // The file is looked up in the program's folder; if it is missing, the command does nothing
    // and shows no message.
    if (QFileInfo::exists(path))
        os::shellOpen(path);
}

void TFrmMain::MnuHelpClick() { OpenHelpFile(QStringLiteral("帮助.chm")); }

void TFrmMain::MeuDHelpClick() { OpenHelpFile(QStringLiteral("Varnolt用户操作手册.CHM")); }
