#pragma once
// The login dialog: user, password, business year and kind of business; it fills the login state
// and opens the year's databases. Shown by the main window for every login and re-login.
#include <QDialog>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

class TFrmLogin;
// The silent receipt of the year's budget template pack after a budget login. Until the pack
// receiver installs itself here, a budget login goes on without it.
using ReceiveYearTemplatesHook = std::function<void(TFrmLogin *login)>;
void SetReceiveYearTemplatesHook(ReceiveYearTemplatesHook hook);

class TFrmLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmLogin(QWidget *parent = nullptr);

    static constexpr int NormalHeight = 190;
    static constexpr int PanelHeight = 338;

    // Top panel.
    QFrame *Panel1 = nullptr;
    QComboBox *cmbUser = nullptr;
    QLineEdit *edtPW = nullptr;
    QComboBox *CBYear = nullptr;
    QRadioButton *rbnYu = nullptr;
    QRadioButton *rbnJue = nullptr;
    QPushButton *BBtnSet = nullptr;
    QPushButton *BBtnOk = nullptr;
    QPushButton *BBtnCancel = nullptr;
    QLabel *lblFace = nullptr;
    QComboBox *cmbFace = nullptr;
    QLabel *lblMenu = nullptr;
    QRadioButton *rbnDefault = nullptr;
    QRadioButton *rbnList = nullptr;

    // Settings panel.
    QFrame *PnlSet = nullptr;
    QLineEdit *EdtDataBasePath = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QLineEdit *EdtDataBaseUser = nullptr;
    QLineEdit *EdtDataBasePass = nullptr;
    QPushButton *BBtnTest = nullptr;
    QPushButton *BBtnSetOK = nullptr;
    QPushButton *BBtnSetCancle = nullptr;

    // Create-year panel.
    QFrame *PnlModul = nullptr;
    QSpinBox *edtYear = nullptr;
    QPushButton *tBtnYearCreate = nullptr;
    QPushButton *tbtnYearCancel = nullptr;

    // True when the dialog asked for the program to end (the ini file is missing).
    bool ProgramEndRequested() const { return m_endProgram; }

public slots:
    // Every showing: ini check, year creation, skins, and the last login's choices.
    void FormShow();
    void BBtnOkClick();
    void BBtnCancelClick();
    void BBtnSetClick();
    void BBtnSetOKClick();
    void BBtnSetCancleClick();
    void BBtnTestClick();
    void SpeedButton1Click();
    void tBtnYearCreateClick();
    void rbnDefaultClick();

    // Internal steps.
    // items: 1 users, 2 years, 3 menu style, 4 kind of business.
    void LoadLastLogin(std::initializer_list<int> items);
    void LoadSkinList();
    void EnsureYearFolder();
    // Creates the current year, or at the first login of a run the next calendar year, when it is
    // missing. False when that failed (its message has been shown).
    bool CreateBusinessYear();
    void ReceiveYearTemplates();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setKindChecked(QRadioButton *which);
    void showLowerPanel(QFrame *panel);
    void endAsCancelled();

    bool m_endProgram = false;
};
