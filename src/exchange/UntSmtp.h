#pragma once
// 邮件传输: mails packs or any text, one separate message per recipient, through TIdSMTP. The
// sender's server is "smtp." and the sender's domain; the address book and the sender live in the
// ini file, the password nowhere.
#include "core/UntParentshow.h"

#include "IdSMTP_.h"

#include <QString>
#include <QStringList>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace SmtpText {
inline const QString Caption = QStringLiteral("邮件传输");
inline const QString Section = QStringLiteral("SMTP SETUP");
inline const QString QuestionCaption = QStringLiteral("提示信息");
}  // namespace SmtpText

// Every "<%mail%>" of the body replaced by the address, left to right in one pass.
QString ReplaceMailTag(const QString &body, const QString &address);
// The items of a recipient text: split at "," and at the full-width "，", each trimmed; empty
// items are kept (the checks name them).
QStringList SplitRecipients(const QString &text);
// One address-book line of the ini: the name before the last "|", the address after it, so that
// a "|" in a name does not move the address.
QPair<QString, QString> ReadBookEntry(const QString &value);

class TfrmSmtp : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmSmtp(QWidget *owner = nullptr);
    ~TfrmSmtp() override;

    QGroupBox *gbSender = nullptr;
    QLineEdit *edtSmtp = nullptr;
    QLineEdit *edtSEmail = nullptr;
    QLineEdit *edtSPassword = nullptr;
    QLineEdit *edtSubject = nullptr;
    QPlainTextEdit *mmContent = nullptr;
    QLineEdit *edtREmail = nullptr;
    QListWidget *lbAddContent = nullptr;
    QPushButton *btnBrowse = nullptr;
    QPushButton *btnDelete = nullptr;
    QTreeWidget *lvREmail = nullptr;
    QLabel *lblAddrTotal = nullptr;
    QToolButton *tBtnAdd = nullptr;
    QToolButton *tBtnModify = nullptr;
    QToolButton *tBtnDelete = nullptr;
    QMenu *pmSelect = nullptr;
    QAction *mmSelectAll = nullptr;
    QAction *mmCancelAll = nullptr;
    QAction *tBtnEmail = nullptr;
    QAction *tBtnCancel = nullptr;
    QPlainTextEdit *mmInfo = nullptr;

    // The server's port: 25, which only a test changes.
    int SmtpPort = 25;
    // Limit of each connection and each wait for the server, in milliseconds.
    int SmtpTimeout = 30000;

    TIdSMTP *Client() const { return m_client.get(); }
    const QStringList &Attachments() const { return m_attachments; }
    // The book's entries, in order: name and address.
    QList<QPair<QString, QString>> BookEntries() const;
    void AddBookEntry(const QString &name, const QString &address);

public slots:
    void FormShow();
    void edtSEmailChange();
    void tBtnAddClick();
    void tBtnModifyClick();
    void tBtnDeleteClick();
    void lvREmailChange();
    void mmSelectAllClick();
    void mmCancelAllClick();
    void btnBrowseClick();
    void btnDeleteClick();
    void tBtnEmailClick();
    // One message per recipient; the result box lists one line each.
    void SendMails(const QStringList &recipients);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateCount();
    void setAllTicked(bool ticked);
    void saveSettings();
    bool checkInput(QStringList &recipients);
    bool hasBookAddress(const QString &address, const QTreeWidgetItem *except = nullptr) const;
    QTreeWidgetItem *newEntry(const QString &name, const QString &address);

    std::unique_ptr<TIdSMTP> m_client;
    QStringList m_attachments;
    bool m_filling = false;
};
