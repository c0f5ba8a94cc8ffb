#pragma once
// FTP传输: sends one file, typically a pack, into a folder of an FTP server after a connection
// test. Server and user are kept in the ini file, the password nowhere; the upload replaces a
// file of the same name only once the new one has arrived whole.
#include "core/UntParentshow.h"

#include "platform/net/FtpClient.h"

#include <QList>
#include <QString>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace FtpText {
inline const QString Caption = QStringLiteral("FTP传输");
inline const QString Section = QStringLiteral("FTP SETUP");
inline const QString NoServer = QStringLiteral("未指定FTP服务器地址！");
inline const QString Connected = QStringLiteral("FTP服务器连接成功！");
inline const QString ConnectFailed = QStringLiteral("FTP服务器连接失败！");
inline const QString NoFile = QStringLiteral("请选择要上传的文件！");
inline const QString Overwrite = QStringLiteral("文件已经存在，是否覆盖？");
inline const QString Progress = QStringLiteral("正在上传文件，请稍候...");
inline const QString FileType = QStringLiteral("其它类型");
inline const QString FolderType = QStringLiteral("文件文件夹");
}  // namespace FtpText

class TfrmFTP : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmFTP(QWidget *owner = nullptr);
    ~TfrmFTP() override;

    QLineEdit *edtServer = nullptr;
    QLineEdit *edtPort = nullptr;
    QLineEdit *edtUser = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtFile = nullptr;
    QPushButton *btnFile = nullptr;
    QLineEdit *edtCurrentDir = nullptr;
    QToolButton *sbtnUp = nullptr;
    QTreeWidget *lvFile = nullptr;
    QAction *tBtnTestNet = nullptr;
    QAction *tBtnUpLoad = nullptr;
    QAction *tBtnCancel = nullptr;
    QMenu *pmListType = nullptr;
    QAction *mmXX = nullptr;
    QAction *mmPP = nullptr;

    bool IsConnected() const { return m_connected; }
    const QList<varnolt::net::FtpEntry> &Entries() const { return m_entries; }
    varnolt::net::FtpClient &Client() { return *m_ftp; }

public slots:
    void FormShow();
    void btnFileClick();
    void tBtnTestNetClick();
    void ListFtpDirectory(const QString &folder);
    void lvFileDblClick(QTreeWidgetItem *item);
    void sbtnUpClick();
    void mmXXClick();
    void mmPPClick();
    void tBtnUpLoadClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void testNet(bool byUpload);
    void setConnected(bool connected);

    std::unique_ptr<varnolt::net::FtpClient> m_ftp;
    QList<varnolt::net::FtpEntry> m_entries;
    QString m_currentDir;
    bool m_connected = false;
};
