#pragma once
// The main window: menu, tool bar and status bar, the rights that the user name gives, and the
// hosting of one function form at a time.
#include "core/UntMainHost.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;

// The one function form now hosted, or none.
extern QPointer<QWidget> CurFunctionForm;

// Asked by every command before it replaces the hosted form.
bool CanSwitchForm();

class TFrmMain : public QMainWindow, public TMainHost
{
    Q_OBJECT
public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Creation step of the running program: empties the cached layout folders, then the login.
    void FormCreate();
    // True once the program was asked to end (a cancelled first login).
    bool Terminated() const { return m_terminated; }

    // Hosts the form registered under `formClass`; returns it, or nullptr when none is registered.
    // A failure while creating it passes to the caller and leaves no hosted form.
    QWidget *ShowFunctionForm(const QString &formClass, bool modal);
    void CloseFunctionForm();
    void ShowLogin();
    void ApplyUserRights(const QString &userName, const QString &userIdentity);
    // Deletes everything inside `folder` (subfolders included); the folder itself stays.
    static void ClearFolder(const QString &folder);
    // Our report controls are compiled in: nothing to register, and nothing fails.
    static bool RegisterOcx(const QString &fileName, bool registerFlag);

    // A menu item, separator, menu or tool button by its component name.
    QAction *Component(const QString &name) const;
    // The names of the menu items (not separators, not menus) a user can see now.
    QStringList VisibleMenuItems() const;

    // TMainHost
    void SetStatusText(int panel, const QString &text) override;
    QString StatusText(int panel) const override;
    void SetCoolBarVisible(bool visible) override;
    void SetToolBarsVisible(bool visible) override;
    QWidget *Window() override { return this; }
    QIcon TreeImage(int index) const override;
    int SumMode() const override { return FSumMode; }
    bool UnitChosen() const override { return FUnitChosen; }
    TChosenUnit ChosenUnit() const override;
    TUnitPicker *UnitPicker() const override { return FrmSelUnit; }

    QMenuBar *MeuMain = nullptr;
    QMenu *MeuAdmin = nullptr, *MeuBaseInfo = nullptr, *MeuReportDefine = nullptr, *MeuTransfer = nullptr,
          *MeuDatabase = nullptr, *MeuHelp = nullptr;
    QAction *MeuLogin = nullptr, *MeuChangePassword = nullptr, *N1 = nullptr, *MeuExit = nullptr;
    QAction *MeuPayItem = nullptr, *MeuYear = nullptr, *N5 = nullptr, *MeuDuty = nullptr, *MeuSet = nullptr,
            *N12 = nullptr, *MeuUnit = nullptr;
    QAction *MeuReportTemplate = nullptr, *MeuBuildReport = nullptr, *MeuSumReport = nullptr, *N7 = nullptr,
            *MeuQuery = nullptr, *N10 = nullptr, *MeuAnalyse = nullptr;
    QAction *MeuPackStyle = nullptr, *MeuRecieveStyle = nullptr, *MeuPackData = nullptr, *N3 = nullptr,
            *MeuRecieveData = nullptr, *N2 = nullptr, *MeuFTP = nullptr, *MeuSmtp = nullptr;
    QAction *MeuPackDatabase = nullptr, *MeuRecoverDatabase = nullptr, *N4 = nullptr, *MeuInitial = nullptr;
    QAction *MnuHelp = nullptr, *MnuHelpAbout = nullptr;

    QWidget *CoolBar1 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QAction *tBtnRecieveStyle = nullptr, *tBtnReportTemplate = nullptr, *tBtnBuildReport = nullptr,
            *tBtnPackData = nullptr, *tBtnPackStyle = nullptr, *tBtnRecieveData = nullptr, *tBtnExit = nullptr;

    QStatusBar *SBNow = nullptr;
    QWidget *pnlTitle = nullptr;
    QLabel *imgTitle = nullptr;
    QWidget *pnlBackground = nullptr;
    QWidget *pnlContainer = nullptr;

    // The picker of the last data-entry or sum command; data entry reads its first unit.
    TUnitPicker *FrmSelUnit = nullptr;

public slots:
    void MeuLoginClick();
    void MeuChangePasswordClick();
    void MeuExitClick();
    void MeuPayItemClick();
    void MeuYearClick();
    void MeuDutyClick();
    void MeuSetClick();
    void MeuUnitClick();
    void MeuReportTemplateClick();
    void MeuBuildReportClick();
    void MeuSumReportClick();
    void MeuQueryClick();
    void MeuAnalyseClick();
    void MeuPackStyleClick();
    void MeuRecieveStyleClick();
    void MeuPackDataClick();
    void MeuRecieveDataClick();
    void MeuFTPClick();
    void MeuSmtpClick();
    void MeuPackDatabaseClick();
    void MeuRecoverDatabaseClick();
    void MeuInitialClick();
    void MnuHelpClick();
    void MnuHelpAboutClick();
    void MeuDHelpClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildClientArea();
    void FormShow();
    void FormHide();
    // Enables each command whose form exists.
    void UpdateCommandStates();
    // The common road of the function commands: guard, code, hosting.
    void OpenFunction(int code, const QString &formClass, bool modal);
    void FreeHostedForm();
    void ReplacePicker(TUnitPicker *picker);
    void EndProgram();
    void OpenHelpFile(const QString &fileName);

    QLabel *m_panels[4] = {};
    QWidget *FOldParent = nullptr;
    int FLoggedIn = 0;
    int FSumMode = 0;
    bool FUnitChosen = false;
    QString FUnitId, FUnitCode, FUnitName, FUnitTypeCode, FUnitIsAtBJ;
    bool m_terminated = false;
    bool m_closing = false;
};

extern TFrmMain *FrmMain;
