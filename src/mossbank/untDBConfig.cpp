/*
 * Lets the user view, test and save the database connection settings. The first show resets the
 * boxes and fills them from the configuration file; from then on the boxes hold the working state.
 * Test and OK both go through CheckInput() and recordFromBoxes(), so what is tested is built the
 * same way as what is saved. OK keeps the record in m_toSave, closes the dialog and only then
 * writes the file. The database type decides whether the server panel shows, and with it the
 * height of the dialog.
 */
#include "untDBConfig.h"

#include "MbCommon.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <exception>

namespace mossbank {

namespace {
constexpr int kWidth = 322;
constexpr int kTypeHeight = 40;
constexpr int kServerHeight = 32;
constexpr int kMainHeight = 148;

// Places one caption and its edit box on the panel at height top. The caption sits 3 pixels lower
// so that its text lines up with the text in the box. Both are children of the panel, which
// deletes them.
QLineEdit *addRow(QWidget *panel, const QString &caption, int top, const QString &name)
{
    auto *label = new QLabel(caption, panel);
    label->setGeometry(24, top + 3, 76, 16);
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(name);
    edit->setGeometry(104, top, 190, 21);
    label->setBuddy(edit);
    return edit;
}

// Restores the cursor on each way out of a scope, early returns and exceptions included. Qt stacks
// override cursors, so each set needs exactly one restore.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TFrmDBConfig::TFrmDBConfig(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmDBConfig"));
    setWindowTitle(QStringLiteral("数据库连接信息设置"));
    setFont(QFont(QStringLiteral("宋体"), 9));

    pnlDBType = new QFrame(this);
    pnlDBType->setObjectName(QStringLiteral("pnlDBType"));
    auto *typeLabel = new QLabel(QStringLiteral("数据库类型:"), pnlDBType);
    typeLabel->setGeometry(24, 15, 76, 16);
    cbDBType = new QComboBox(pnlDBType);
    cbDBType->setObjectName(QStringLiteral("cbDBType"));
    cbDBType->addItems({QStringLiteral("ORACLE"), QStringLiteral("SQL SERVER")});
    cbDBType->setGeometry(104, 12, 190, 21);
    typeLabel->setBuddy(cbDBType);

    pnlServerName = new QFrame(this);
    pnlServerName->setObjectName(QStringLiteral("pnlServerName"));
    edtServerName = addRow(pnlServerName, QStringLiteral("服务器名称:"), 6, QStringLiteral("edtServerName"));

    pnlMain = new QFrame(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    edtDBName = addRow(pnlMain, QStringLiteral("数据库名称:"), 8, QStringLiteral("edtDBName"));
    edtUserName = addRow(pnlMain, QStringLiteral("用户名:"), 40, QStringLiteral("edtUserName"));
    edtPassword = addRow(pnlMain, QStringLiteral("密码:"), 72, QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);

    btnTest = new QPushButton(QStringLiteral("测试(&T)"), pnlMain);
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), pnlMain);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), pnlMain);
    btnTest->setObjectName(QStringLiteral("btnTest"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnTest->setGeometry(36, 110, 75, 25);
    btnOk->setGeometry(124, 110, 75, 25);
    btnCancel->setGeometry(212, 110, 75, 25);
    btnOk->setDefault(true);

    // activated fires only when the user picks an entry, not on setCurrentIndex(). Code that sets
    // the type itself must therefore also call setServerPanelShown().
    connect(cbDBType, &QComboBox::activated, this, &TFrmDBConfig::cbDBTypeChange);
    connect(btnTest, &QPushButton::clicked, this, &TFrmDBConfig::btnTestClick);
    connect(btnOk, &QPushButton::clicked, this, &TFrmDBConfig::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    setServerPanelShown(true);
}

TFrmDBConfig::~TFrmDBConfig() = default;

// Stacks the panels from the top and fixes the dialog's size to match. With the server panel the
// height is 40 + 32 + 148 = 220; without it the main panel moves up to 40 and the height is 188.
void TFrmDBConfig::setServerPanelShown(bool shown)
{
    m_serverShown = shown;
    pnlDBType->setGeometry(0, 0, kWidth, kTypeHeight);
    pnlServerName->setGeometry(0, kTypeHeight, kWidth, kServerHeight);
    pnlServerName->setVisible(shown);
    const int mainTop = kTypeHeight + (shown ? kServerHeight : 0);
    pnlMain->setGeometry(0, mainTop, kWidth, kMainHeight);
    setFixedSize(kWidth, mainTop + kMainHeight);
}

void TFrmDBConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Together with m_shownOnce this keeps FormShow() from overwriting what the user has
    // typed.
    if (!m_shownOnce && !event->spontaneous()) {
        m_shownOnce = true;
        FormShow();
    }
}

void TFrmDBConfig::FormShow()
{
    cbDBType->setCurrentIndex(kOracle);
    // Must come before the centring below, which uses the dialog's current size, and before
    // LoadConfig(), which may show the panel again.
    setServerPanelShown(false);
    if (QWidget *p = parentWidget()) {
        const QRect pr = p->frameGeometry();
        move(pr.center() - rect().center());
    }
    edtDBName->setFocus();
    LoadConfig();
}

// Fills the boxes from the configuration file. When it can't be read, the boxes stay as they are.
// The values are stored in GBK and converted for display.
void TFrmDBConfig::LoadConfig()
{
    m_loaded = ReadConfigFile(ConfigFilePath());
    if (!m_loaded)
        return;
    // In the file 0 means SQL Server, whereas its index in the combo box is 1. Any other value
    // leaves the Oracle layout set by FormShow().
    if (m_loaded->DBType == 0) {
        setServerPanelShown(true);
        cbDBType->setCurrentIndex(kSqlServer);
        edtServerName->setText(fromGbk(m_loaded->ServerName));
    }
    edtDBName->setText(fromGbk(m_loaded->DBName));
    edtUserName->setText(fromGbk(m_loaded->UserName));
    edtPassword->setText(fromGbk(m_loaded->Password));
}

void TFrmDBConfig::cbDBTypeChange()
{
    setServerPanelShown(cbDBType->currentIndex() == kSqlServer);
}

// Stops at the first missing value, tells the user and puts the focus there. Blanks alone count as
// missing, but trimming serves the check only: the record keeps the text as typed. An empty
// password is accepted.
bool TFrmDBConfig::CheckInput()
{
    const QString caption = QStringLiteral("提示信息");
    if (cbDBType->currentIndex() == kSqlServer && edtServerName->text().trimmed().isEmpty()) {
        showBox(this, BoxIcon::Information, caption, QStringLiteral("SQLSERVER数据库连接必须指定服务器名称"));
        edtServerName->setFocus();
        return false;
    }
    if (edtDBName->text().trimmed().isEmpty()) {
        showBox(this, BoxIcon::Information, caption, QStringLiteral("请输入正确的数据库名称"));
        edtDBName->setFocus();
        return false;
    }
    if (edtUserName->text().trimmed().isEmpty()) {
        showBox(this, BoxIcon::Information, caption, QStringLiteral("请输入正确的用户名称"));
        edtUserName->setFocus();
        return false;
    }
    return true;
}

TDBCntInfo TFrmDBConfig::recordFromBoxes() const
{
    TDBCntInfo info;
    // Turns the combo index into the stored code: Oracle is index 0 and code 1, SQL Server index 1
    // and code 0. LoadConfig() does the reverse, so the two must change together.
    info.DBType = cbDBType->currentIndex() == kOracle ? 1 : 0;
    info.ServerName = edtServerName->text();
    info.DBName = edtDBName->text();
    info.UserName = edtUserName->text();
    info.Password = edtPassword->text();
    return info;
}

void TFrmDBConfig::btnTestClick()
{
    WaitCursor wait;
    if (!CheckInput())
        return;
    const TDBCntInfo info = recordFromBoxes();
    try {
        if (TestDBConnection(info))
            showBox(this, BoxIcon::Information, QStringLiteral("提示信息"), QStringLiteral("数据库连接成功！"));
        else
            showBox(this, BoxIcon::Error, QStringLiteral("提示信息"),
                    QStringLiteral("数据库连接失败，请检查所指定的连接参数是否正确"));
    } catch (...) {
        showBox(this, BoxIcon::Error, QStringLiteral("错误信息"),
                QStringLiteral("数据库连接测试过程调用失败，请检查所指定的连接参数是否正确"));
    }
}

void TFrmDBConfig::btnOkClick()
{
    if (!CheckInput())
        return;
    if (!askYesNo(this, BoxIcon::Question, QStringLiteral("确认信息"), QStringLiteral("确定要保存当前设定吗？")))
        return;
    // The record is taken from the boxes before accept() closes the dialog; SaveConfig() then
    // needs only this copy.
    m_toSave = recordFromBoxes();
    accept();
    // The dialog is hidden by now, so the result box is placed over its parent.
    QWidget *owner = parentWidget();
    if (SaveConfig())
        showBox(owner, BoxIcon::Information, QStringLiteral("提示信息"), QStringLiteral("配置文件保存成功!"));
    else
        showBox(owner, BoxIcon::Error, QStringLiteral("错误提示"),
                QStringLiteral("配置保存失败，请重新设置数据库连接参数"));
}

bool TFrmDBConfig::SaveConfig()
{
    return WriteConfigFile(ConfigFilePath(), m_toSave);
}

void TFrmDBConfig::FormClose()
{
    m_loaded.reset();
}

void TFrmDBConfig::closeEvent(QCloseEvent *event)
{
    // The base class answers a close by calling reject(), which leads to done(), so FormClose()
    // may run twice. Resetting an empty optional does nothing.
    FormClose();
    QDialog::closeEvent(event);
}

// accept() and reject() both end here, so the loaded lines are dropped for OK and Cancel as well,
// which send no close event of their own.
void TFrmDBConfig::done(int r)
{
    FormClose();
    QDialog::done(r);
}

} // namespace mossbank
