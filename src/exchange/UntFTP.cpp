/*
 * Runs the FTP window: a connection test logs in and lists the root folder, the list is browsed by
 * double click or the up button, and an upload puts the chosen file into the folder shown. testNet
 * serves both the test button and the upload, and its outcome goes through setConnected, which
 * switches the controls that need a server. m_currentDir and m_entries mirror the folder on
 * screen; the upload takes its target from the first and its overwrite question from the second.
 * FormShow puts the form back to its starting state with server and user from the ini file.
 */
#include "UntFTP.h"

#include "core/UntPublic.h"
#include "core/UntShowProgress.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using varnolt::net::FtpEntry;
using varnolt::net::FtpJoinPath;

namespace {

const QString kServerKey = QStringLiteral("FTP");
const QString kUserKey = QStringLiteral("USERNAME");

}  // namespace

TfrmFTP::TfrmFTP(QWidget *owner) : TFrmParentshow(owner), m_ftp(std::make_unique<varnolt::net::FtpClient>())
{
    setObjectName(QStringLiteral("frmFTP"));
    setWindowTitle(FtpText::Caption);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tBtnTestNet = new QAction(QStringLiteral("检测网络"), this);
    tBtnTestNet->setObjectName(QStringLiteral("tBtnTestNet"));
    tBtnUpLoad = new QAction(QStringLiteral("上传"), this);
    tBtnUpLoad->setObjectName(QStringLiteral("tBtnUpLoad"));
    tBtnCancel = new QAction(QStringLiteral("重填"), this);
    tBtnCancel->setObjectName(QStringLiteral("tBtnCancel"));
    // Each action goes in directly before tBtnClose, so the buttons appear in list order and the
    // close button stays last.
    for (QAction *a : {tBtnTestNet, tBtnUpLoad, tBtnCancel})
        ToolBar1->insertAction(tBtnClose, a);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnTestNet, &QAction::triggered, this, &TfrmFTP::tBtnTestNetClick);
    connect(tBtnUpLoad, &QAction::triggered, this, &TfrmFTP::tBtnUpLoadClick);
    // The refill button repeats the preparation done on showing: password, file and listing are
    // emptied, and server and user are read again from the ini file.
    connect(tBtnCancel, &QAction::triggered, this, &TfrmFTP::FormShow);

    auto *settings = new QGroupBox(QStringLiteral("传输设置"), this);
    auto *sg = new QGridLayout(settings);
    auto edit = [&](QLineEdit *&e, const char *name) {
        e = new QLineEdit(settings);
        e->setObjectName(QString::fromLatin1(name));
    };
    edit(edtServer, "edtServer");
    edit(edtPort, "edtPort");
    edit(edtUser, "edtUser");
    edit(edtPassword, "edtPassword");
    edit(edtFile, "edtFile");
    edtPort->setText(QStringLiteral("21"));
    // The port is shown but cannot be edited here; testNet still reads it from this field, so 21
    // is what reaches the client unless code changes the text.
    edtPort->setEnabled(false);
    edtPort->setReadOnly(true);
    edtPort->setMaxLength(6);
    QPalette grey = edtPort->palette();
    grey.setColor(QPalette::Base, QColor(236, 233, 216));
    edtPort->setPalette(grey);
    edtPassword->setEchoMode(QLineEdit::Password);
    edtFile->setReadOnly(true);
    // A line edit has no double-click signal, so eventFilter catches the event and opens the file
    // choice.
    edtFile->installEventFilter(this);
    btnFile = new QPushButton(QStringLiteral("..."), settings);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setFixedWidth(32);
    sg->addWidget(new QLabel(QStringLiteral("FTP服务器名称(IP):"), settings), 0, 0);
    sg->addWidget(edtServer, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("端口号:"), settings), 0, 2);
    sg->addWidget(edtPort, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("用户名:"), settings), 1, 0);
    sg->addWidget(edtUser, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("密码:"), settings), 1, 2);
    sg->addWidget(edtPassword, 1, 3);
    sg->addWidget(new QLabel(QStringLiteral("文  件:"), settings), 2, 0);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnFile);
    sg->addLayout(fileRow, 2, 1, 1, 3);
    ClientLayout()->addWidget(settings);
    connect(btnFile, &QPushButton::clicked, this, &TfrmFTP::btnFileClick);
    // Enter moves from server to user and from there to the password, without starting a
    // connection.
    connect(edtServer, &QLineEdit::returnPressed, edtUser, qOverload<>(&QWidget::setFocus));
    connect(edtUser, &QLineEdit::returnPressed, edtPassword, qOverload<>(&QWidget::setFocus));

    auto *server = new QGroupBox(QStringLiteral("FTP服务器信息"), this);
    auto *vg = new QGridLayout(server);
    edtCurrentDir = new QLineEdit(server);
    edtCurrentDir->setObjectName(QStringLiteral("edtCurrentDir"));
    edtCurrentDir->setEnabled(false);
    edtCurrentDir->setReadOnly(true);
    sbtnUp = new QToolButton(server);
    sbtnUp->setObjectName(QStringLiteral("sbtnUp"));
    sbtnUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    sbtnUp->setToolTip(QStringLiteral("上一级"));
    vg->addWidget(new QLabel(QStringLiteral("当前目录:"), server), 0, 0);
    vg->addWidget(edtCurrentDir, 0, 1);
    vg->addWidget(sbtnUp, 0, 2);
    lvFile = new QTreeWidget(server);
    lvFile->setObjectName(QStringLiteral("lvFile"));
    lvFile->setRootIsDecorated(false);
    lvFile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvFile->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("文件大小"), QStringLiteral("类型"),
                             QStringLiteral("更改时间"), QStringLiteral("所有者")});
    lvFile->header()->resizeSection(0, 220);
    lvFile->setContextMenuPolicy(Qt::CustomContextMenu);
    vg->addWidget(lvFile, 1, 0, 1, 3);
    ClientLayout()->addWidget(server, 1);
    connect(sbtnUp, &QToolButton::clicked, this, &TfrmFTP::sbtnUpClick);
    // The signal also carries the column; the lambda drops it, as a double click anywhere in the
    // row opens the folder.
    connect(lvFile, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) { lvFileDblClick(item); });

    pmListType = new QMenu(this);
    pmListType->setObjectName(QStringLiteral("pmListType"));
    mmXX = pmListType->addAction(QStringLiteral("详细信息(&D)"));
    mmXX->setObjectName(QStringLiteral("mmXX"));
    mmXX->setCheckable(true);
    mmPP = pmListType->addAction(QStringLiteral("平铺(&S)"));
    mmPP->setObjectName(QStringLiteral("mmPP"));
    mmPP->setCheckable(true);
    connect(mmXX, &QAction::triggered, this, &TfrmFTP::mmXXClick);
    connect(mmPP, &QAction::triggered, this, &TfrmFTP::mmPPClick);
    connect(lvFile, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmListType->popup(lvFile->viewport()->mapToGlobal(p)); });

    // Comes after the controls are built, because setConnected touches the upload action, the file
    // row and the up button.
    setConnected(false);
    resize(720, 560);
}

TfrmFTP::~TfrmFTP() = default;

void TfrmFTP::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimized
    // window. Resetting then would wipe the typed password and the listing.
    if (!event->spontaneous())
        FormShow();
}

bool TfrmFTP::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the double click, so the line edit does not also select text with
    // it. A disabled field is left alone, as no file may be chosen before a connection.
    if (watched == edtFile && event->type() == QEvent::MouseButtonDblClick && edtFile->isEnabled()) {
        btnFileClick();
        return true;
    }
    return TFrmParentshow::eventFilter(watched, event);
}

void TfrmFTP::FormShow()
{
    lvFile->clear();
    m_entries.clear();
    edtFile->clear();
    edtPassword->clear();
    edtCurrentDir->clear();
    m_currentDir.clear();
    edtFile->setEnabled(false);
    btnFile->setEnabled(false);
    sbtnUp->setEnabled(false);
    // Each fresh start returns to the detail view, whichever view was used before.
    mmXXClick();
    edtServer->setText(ReadIniValue(FtpText::Section, kServerKey));
    edtUser->setText(ReadIniValue(FtpText::Section, kUserKey));
    edtServer->setFocus();
}

// The single place that changes m_connected, so that the flag and the controls depending on a
// server are switched together.
void TfrmFTP::setConnected(bool connected)
{
    m_connected = connected;
    tBtnUpLoad->setEnabled(connected);
    edtFile->setEnabled(connected);
    btnFile->setEnabled(connected);
    sbtnUp->setEnabled(connected);
}

void TfrmFTP::btnFileClick()
{
    const QString folder = GetAppPath() + QString::number(CurYear);
    // The year's folder is created if needed so that the file dialog has an existing place to
    // start in.
    QDir().mkpath(folder);
    const QString chosen = varnolt::ui::dialogs().openFileName(
        QStringLiteral("打开"), folder, QStringLiteral("文件类型(*.rar);;文件类型(*.*)"));
    // An empty result means the choice was cancelled; the file chosen earlier then stays.
    if (!chosen.isEmpty())
        edtFile->setText(QDir::toNativeSeparators(chosen));
}

void TfrmFTP::tBtnTestNetClick() { testNet(false); }

// Logs in with the values on the form and, on success, stores server and user for the next start.
// With byUpload set it shows no success message and leaves folder and listing as they are, because
// the upload still needs both. A missing server name returns before anything is changed, so
// m_connected keeps its earlier value.
void TfrmFTP::testNet(bool byUpload)
{
    if (edtServer->text().trimmed().isEmpty()) {
        ShowInfo(FtpText::NoServer);
        edtServer->setFocus();
        return;
    }
    // The old session ends before the client receives new settings, since those may name another
    // server or user.
    if (m_connected)
        m_ftp->Disconnect();
    m_ftp->Host = edtServer->text().trimmed();
    // A blank user means an anonymous login. The name is also written into the field, so it is
    // what the ini file stores below; any typed password is dropped.
    if (!edtUser->text().trimmed().isEmpty()) {
        m_ftp->Username = edtUser->text().trimmed();
        m_ftp->Password = edtPassword->text().trimmed();
    } else {
        edtUser->setText(QStringLiteral("Anonymous"));
        edtPassword->clear();
        m_ftp->Username = QStringLiteral("Anonymous");
        m_ftp->Password.clear();
    }
    m_ftp->Port = edtPort->text().trimmed().toInt();
    bool ok = false;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ok = m_ftp->Login();
        QApplication::restoreOverrideCursor();
    }
    if (!ok) {
        ShowInfo(FtpText::ConnectFailed);
        // After a failed login nothing from the earlier session may remain: a stale folder or
        // listing would mislead the next upload about its target and about existing names.
        setConnected(false);
        edtCurrentDir->clear();
        m_currentDir.clear();
        lvFile->clear();
        m_entries.clear();
        return;
    }
    setConnected(true);
    if (!byUpload)
        ShowInfo(FtpText::Connected);
    SetFileAttr(GetAppPath() + QStringLiteral("Varnolt.ini"), 2);
    WriteIniValue(FtpText::Section, kServerKey, edtServer->text());
    WriteIniValue(FtpText::Section, kUserKey, edtUser->text());
    // A test starts over at the root. m_currentDir is set before the listing, so the target is not
    // joined to the folder of an earlier session.
    if (!byUpload) {
        edtCurrentDir->setText(QStringLiteral("/"));
        m_currentDir = QStringLiteral("/");
        ListFtpDirectory(QStringLiteral("/"));
    }
}

// Lists a folder and makes it the current one. Callers pass a child's name, ".." or a path from
// the root; FtpJoinPath combines it with the current folder, an empty one counting as the root.
void TfrmFTP::ListFtpDirectory(const QString &folder)
{
    const QString target = FtpJoinPath(m_currentDir.isEmpty() ? QStringLiteral("/") : m_currentDir, folder);
    QByteArray listing;
    if (!m_ftp->List(target, listing)) {
        ShowInfo(FtpText::ConnectFailed);
        return;
    }
    // Assigned only after the listing has arrived, so a failed change of folder leaves the old
    // path and the old rows in place, still matching each other.
    m_currentDir = target;
    edtCurrentDir->setText(target);
    m_entries.clear();
    lvFile->clear();
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const FtpEntry &e : varnolt::net::ParseFtpListing(listing)) {
        // A name with a separator is no entry of this folder.
        if (e.name == QLatin1String(".") || e.name == QLatin1String("..") || e.name.contains(QLatin1Char('/')))
            continue;
        // Entries and rows are added together, after the same filter, so both hold the same names
        // in the same order.
        m_entries << e;
        auto *item = new QTreeWidgetItem(
            {e.name, e.isDir ? QString() : QString::number(e.size), e.isDir ? FtpText::FolderType : FtpText::FileType,
             e.modified.isValid() ? e.modified.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString(), e.owner});
        item->setIcon(0, e.isDir ? folderIcon : fileIcon);
        // The folder flag travels with the row; lvFileDblClick reads it instead of comparing the
        // displayed type text.
        item->setData(0, Qt::UserRole, e.isDir);
        lvFile->addTopLevelItem(item);
    }
}

void TfrmFTP::lvFileDblClick(QTreeWidgetItem *item)
{
    // Files and a null item are ignored; only folders can be entered.
    if (item && item->data(0, Qt::UserRole).toBool())
        ListFtpDirectory(item->text(0));
}

void TfrmFTP::sbtnUpClick()
{
    // The root has no parent, so no request is sent from there.
    if (m_currentDir != QLatin1String("/"))
        ListFtpDirectory(QStringLiteral(".."));
}

void TfrmFTP::mmXXClick()
{
    lvFile->setHeaderHidden(false);
    // Column 0 holds the name and is visible in both views; only the columns after it are
    // switched.
    for (int c = 1; c < lvFile->columnCount(); ++c)
        lvFile->setColumnHidden(c, false);
    // Both check marks are set by hand because the two actions are not in an exclusive group.
    mmXX->setChecked(true);
    mmPP->setChecked(false);
}

void TfrmFTP::mmPPClick()
{
    lvFile->setHeaderHidden(true);
    for (int c = 1; c < lvFile->columnCount(); ++c)
        lvFile->setColumnHidden(c, true);
    mmXX->setChecked(false);
    mmPP->setChecked(true);
}

// Uploads the chosen file into the current folder. It logs in again first, so that a connection
// lost since the last test is noticed before the transfer and changed login fields take effect.
void TfrmFTP::tBtnUpLoadClick()
{
    testNet(true);
    if (!m_connected)
        return;
    if (edtFile->text().trimmed().isEmpty()) {
        ShowInfo(FtpText::NoFile);
        edtFile->setFocus();
        return;
    }
    // Backslashes come from the native form shown in the field. With forward slashes QFileInfo
    // finds the last part: "D:\out\a.rar" gives "a.rar".
    const QString local = QString(edtFile->text().trimmed()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = QFileInfo(local).fileName();
    // The comparison is exact, including case, and uses the listing loaded last; no new one is
    // fetched before the question.
    for (const FtpEntry &e : m_entries) {
        if (e.name == name) {
            // Nothing is deleted here: the new file replaces the old one once it has arrived.
            if (!AskYesNo(FtpText::Overwrite, QStringLiteral("提示")))
                return;
            break;
        }
    }
    // FormShow empties m_currentDir without ending the connection, so an upload after a refill
    // goes to the root.
    const QString folder = m_currentDir.isEmpty() ? QStringLiteral("/") : m_currentDir;
    // Stays disabled during the transfer so that a second click cannot start another upload.
    tBtnUpLoad->setEnabled(false);
    bool ok = false;
    {
        ShowProgressScope progress(FtpText::Progress);
        ok = m_ftp->Upload(local, folder, name);
    }
    ShowInfo(edtFile->text() + (ok ? QStringLiteral("上传成功！") : QStringLiteral("上传失败！")));
    // Listed after failure as well as success, so the rows and the names for the next overwrite
    // question follow the server's state.
    ListFtpDirectory(folder);
    tBtnUpLoad->setEnabled(true);
    tBtnTestNet->setEnabled(true);
    sbtnUp->setEnabled(true);
}
