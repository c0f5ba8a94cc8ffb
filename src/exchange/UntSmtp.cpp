/*
 * Edits an address book and sends one mail to each recipient of the form. FormShow loads the
 * sender and the book from the ini file; ticking book entries rewrites the recipient line, which
 * the user may also edit by hand. Sending runs checkInput, then SendMails, then saveSettings. Two
 * pieces of state tie the slots together: m_filling mutes the book's change signal during bulk
 * updates, and m_attachments mirrors the rows of the attachment list.
 */
#include "UntSmtp.h"

#include "UntAddEmail.h"

#include "core/UntPublic.h"
#include "core/UntShowProgress.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

QString ReplaceMailTag(const QString &body, const QString &address)
{
    // QString::replace edits in place, hence the copy. Text that was inserted is not searched
    // again, so an address containing the tag cannot start a loop.
    QString out = body;
    return out.replace(QStringLiteral("<%mail%>"), address);
}

QStringList SplitRecipients(const QString &text)
{
    QString t = text;
    t.replace(QChar(0xFF0C), QLatin1Char(','));
    QStringList items = t.split(QLatin1Char(','));
    for (QString &i : items)
        i = i.trimmed();
    return items;
}

QPair<QString, QString> ReadBookEntry(const QString &value)
{
    const int bar = value.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return {value, QString()};
    return {value.left(bar), value.mid(bar + 1)};
}

namespace {

const QString kSmtp = QStringLiteral("SMTP");
const QString kUser = QStringLiteral("USERNAME");
const QString kTotal = QStringLiteral("ReceiveTotal");
// The entry keys are numbered from 1, and the number stored under kTotal tells how many of them
// belong to the book.
const QString kEntry = QStringLiteral("RNAME%1");

void greyed(QLineEdit *e)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Base, QColor(236, 233, 216));
    e->setPalette(p);
}

}  // namespace

// Builds the widgets and their connections only. The values come from FormShow, which showEvent
// calls, so the fields are still empty after construction.
TfrmSmtp::TfrmSmtp(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmSmtp"));
    setWindowTitle(SmtpText::Caption);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tBtnEmail = new QAction(QStringLiteral("发送"), this);
    tBtnEmail->setObjectName(QStringLiteral("tBtnEmail"));
    tBtnCancel = new QAction(QStringLiteral("重填"), this);
    tBtnCancel->setObjectName(QStringLiteral("tBtnCancel"));
    // Inserting before tBtnClose keeps the close button last on the toolbar.
    ToolBar1->insertAction(tBtnClose, tBtnEmail);
    ToolBar1->insertAction(tBtnClose, tBtnCancel);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnEmail, &QAction::triggered, this, &TfrmSmtp::tBtnEmailClick);
    // Refilling is the same as showing the form anew: besides clearing the mail it reloads the
    // sender and the book from the ini file, so changes to the book that were not saved yet are
    // dropped.
    connect(tBtnCancel, &QAction::triggered, this, &TfrmSmtp::FormShow);

    auto *columns = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    columns->addLayout(left, 3);

    gbSender = new QGroupBox(QStringLiteral("发件人"), this);
    auto *sg = new QGridLayout(gbSender);
    edtSmtp = new QLineEdit(gbSender);
    edtSmtp->setObjectName(QStringLiteral("edtSmtp"));
    // The server is derived from the sender's address in edtSEmailChange, so it is shown but
    // cannot be typed.
    edtSmtp->setReadOnly(true);
    edtSmtp->setEnabled(false);
    greyed(edtSmtp);
    edtSEmail = new QLineEdit(gbSender);
    edtSEmail->setObjectName(QStringLiteral("edtSEmail"));
    edtSPassword = new QLineEdit(gbSender);
    edtSPassword->setObjectName(QStringLiteral("edtSPassword"));
    edtSPassword->setEchoMode(QLineEdit::Password);
    sg->addWidget(new QLabel(QStringLiteral("SMTP服务器:"), gbSender), 0, 0);
    sg->addWidget(edtSmtp, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("邮箱地址:"), gbSender), 1, 0);
    sg->addWidget(edtSEmail, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("密码:"), gbSender), 2, 0);
    sg->addWidget(edtSPassword, 2, 1);
    left->addWidget(gbSender);
    // textChanged also fires for setText calls, so the server follows the sender when FormShow
    // loads it, not just when the user types.
    connect(edtSEmail, &QLineEdit::textChanged, this, &TfrmSmtp::edtSEmailChange);
    connect(edtSEmail, &QLineEdit::returnPressed, edtSPassword, qOverload<>(&QWidget::setFocus));

    auto *content = new QGroupBox(QStringLiteral("邮件内容"), this);
    auto *cg = new QGridLayout(content);
    edtSubject = new QLineEdit(content);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    mmContent = new QPlainTextEdit(content);
    mmContent->setObjectName(QStringLiteral("mmContent"));
    edtREmail = new QLineEdit(content);
    edtREmail->setObjectName(QStringLiteral("edtREmail"));
    cg->addWidget(new QLabel(QStringLiteral("主题:"), content), 0, 0);
    cg->addWidget(edtSubject, 0, 1);
    cg->addWidget(new QLabel(QStringLiteral("内容:"), content), 1, 0, Qt::AlignTop);
    cg->addWidget(mmContent, 1, 1);
    cg->addWidget(new QLabel(QStringLiteral("收件人邮箱:"), content), 2, 0);
    cg->addWidget(edtREmail, 2, 1);
    left->addWidget(content, 1);

    auto *attach = new QGroupBox(QStringLiteral("附件"), this);
    auto *ag = new QHBoxLayout(attach);
    lbAddContent = new QListWidget(attach);
    lbAddContent->setObjectName(QStringLiteral("lbAddContent"));
    lbAddContent->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbAddContent->setMaximumHeight(90);
    ag->addWidget(lbAddContent, 1);
    auto *ab = new QVBoxLayout;
    btnBrowse = new QPushButton(QStringLiteral("浏览"), attach);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnDelete = new QPushButton(QStringLiteral("删除"), attach);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    ab->addWidget(btnBrowse);
    ab->addWidget(btnDelete);
    ab->addStretch(1);
    ag->addLayout(ab);
    left->addWidget(attach);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmSmtp::btnBrowseClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmSmtp::btnDeleteClick);

    auto *right = new QVBoxLayout;
    columns->addLayout(right, 2);
    auto *bookBar = new QHBoxLayout;
    // The button pointer is taken by reference so that the helper fills the member itself; the
    // connections further down rely on that.
    auto bookButton = [&](QToolButton *&b, const char *name, const QString &text) {
        b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(text);
        bookBar->addWidget(b);
    };
    bookButton(tBtnAdd, "tBtnAdd", QStringLiteral("增加"));
    bookButton(tBtnModify, "tBtnModify", QStringLiteral("修改"));
    bookButton(tBtnDelete, "tBtnDelete", QStringLiteral("删除"));
    bookBar->addStretch(1);
    lblAddrTotal = new QLabel(this);
    lblAddrTotal->setObjectName(QStringLiteral("lblAddrTotal"));
    bookBar->addWidget(lblAddrTotal);
    right->addLayout(bookBar);
    connect(tBtnAdd, &QToolButton::clicked, this, &TfrmSmtp::tBtnAddClick);
    connect(tBtnModify, &QToolButton::clicked, this, &TfrmSmtp::tBtnModifyClick);
    connect(tBtnDelete, &QToolButton::clicked, this, &TfrmSmtp::tBtnDeleteClick);

    lvREmail = new QTreeWidget(this);
    lvREmail->setObjectName(QStringLiteral("lvREmail"));
    lvREmail->setRootIsDecorated(false);
    lvREmail->setHeaderLabels({QStringLiteral("姓名"), QStringLiteral("邮箱地址")});
    lvREmail->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Entries are changed through the dialog alone, because that is where the check for duplicate
    // addresses takes place.
    lvREmail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvREmail->header()->resizeSection(0, 90);
    lvREmail->setContextMenuPolicy(Qt::CustomContextMenu);
    right->addWidget(lvREmail, 1);
    // itemChanged reports ticks but also text changes, so the recipient line is rebuilt after an
    // entry was modified as well.
    connect(lvREmail, &QTreeWidget::itemChanged, this, [this] { lvREmailChange(); });
    pmSelect = new QMenu(this);
    pmSelect->setObjectName(QStringLiteral("pmSelect"));
    mmSelectAll = pmSelect->addAction(QStringLiteral("全选"));
    mmSelectAll->setObjectName(QStringLiteral("mmSelectAll"));
    mmSelectAll->setCheckable(true);
    mmCancelAll = pmSelect->addAction(QStringLiteral("全消"));
    mmCancelAll->setObjectName(QStringLiteral("mmCancelAll"));
    mmCancelAll->setCheckable(true);
    connect(mmSelectAll, &QAction::triggered, this, &TfrmSmtp::mmSelectAllClick);
    connect(mmCancelAll, &QAction::triggered, this, &TfrmSmtp::mmCancelAllClick);
    // The tree is a scroll area and reports the position relative to its viewport; mapping from
    // the tree itself would shift the menu by the header's height.
    connect(lvREmail, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmSelect->popup(lvREmail->viewport()->mapToGlobal(p)); });

    auto *hint = new QGroupBox(QStringLiteral("提示信息"), this);
    auto *hg = new QVBoxLayout(hint);
    mmInfo = new QPlainTextEdit(hint);
    mmInfo->setObjectName(QStringLiteral("mmInfo"));
    mmInfo->setReadOnly(true);
    mmInfo->setPlainText(QStringLiteral("1、输入发件人邮箱地址、密码；\n"
                                        "2、输入收件人邮箱，或者从通讯录中选择；\n"
                                        "3、输入主题、内容，选择附件，单击发送，开始发送邮件；\n"
                                        "4、邮箱地址格式如：someone@example.com，多个收件人邮箱之间用全角逗号“，”隔开。"));
    mmInfo->setMaximumHeight(110);
    hg->addWidget(mmInfo);
    right->addWidget(hint);

    ClientLayout()->addLayout(columns, 1);
    resize(860, 600);
}

TfrmSmtp::~TfrmSmtp() = default;

void TfrmSmtp::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Limited to shows made by the program: a window restored by the user would otherwise lose the
    // mail being written, since FormShow clears it.
    if (!event->spontaneous())
        FormShow();
}

// The returned item has no owner until it is added to the tree, so the caller must add it or
// delete it.
QTreeWidgetItem *TfrmSmtp::newEntry(const QString &name, const QString &address)
{
    auto *item = new QTreeWidgetItem({name, address});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An item gets a check box only once it has a check state; the flag alone shows none.
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

// Appends without the duplicate check that tBtnAddClick makes, so a caller that needs unique
// addresses has to look first.
void TfrmSmtp::AddBookEntry(const QString &name, const QString &address)
{
    lvREmail->addTopLevelItem(newEntry(name, address));
    updateCount();
}

QList<QPair<QString, QString>> TfrmSmtp::BookEntries() const
{
    QList<QPair<QString, QString>> out;
    for (int i = 0; i < lvREmail->topLevelItemCount(); ++i)
        out.append({lvREmail->topLevelItem(i)->text(0), lvREmail->topLevelItem(i)->text(1)});
    return out;
}

void TfrmSmtp::updateCount()
{
    lblAddrTotal->setText(QStringLiteral("通讯人数： ") + QString::number(lvREmail->topLevelItemCount()));
}

void TfrmSmtp::FormShow()
{
    // Assigning a new client destroys the earlier one, so each fill of the form starts without a
    // leftover session.
    m_client = std::make_unique<TIdSMTP>();
    m_attachments.clear();
    // While this is set, lvREmailChange returns at once, so a half-loaded book cannot rewrite the
    // recipient line.
    m_filling = true;
    edtSPassword->clear();
    edtSubject->clear();
    mmContent->clear();
    edtREmail->clear();
    lvREmail->clear();
    lbAddContent->clear();
    edtSmtp->setText(ReadIniValue(SmtpText::Section, kSmtp));
    // When this changes the shown text, edtSEmailChange runs and puts the derived server in place
    // of the one just read.
    edtSEmail->setText(ReadIniValue(SmtpText::Section, kUser));
    // A value that is not a number converts to 0, which leaves the book empty.
    const int total = ReadIniValue(SmtpText::Section, kTotal).toInt();
    for (int n = 1; n <= total; ++n) {
        const auto entry = ReadBookEntry(ReadIniValue(SmtpText::Section, kEntry.arg(n)));
        lvREmail->addTopLevelItem(newEntry(entry.first, entry.second));
    }
    m_filling = false;
    edtSEmail->setFocus();
    updateCount();
}

void TfrmSmtp::edtSEmailChange()
{
    const QString sender = edtSEmail->text().trimmed();
    const int at = sender.indexOf(QLatin1Char('@'));
    edtSmtp->setText(at >= 0 ? QStringLiteral("smtp.") + sender.mid(at + 1) : QString());
}

// The comparison is exact, including upper and lower case. `except` leaves out the entry being
// edited, so keeping its own address is no clash.
bool TfrmSmtp::hasBookAddress(const QString &address, const QTreeWidgetItem *except) const
{
    for (int i = 0; i < lvREmail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvREmail->topLevelItem(i);
        if (item != except && item->text(1) == address)
            return true;
    }
    return false;
}

void TfrmSmtp::tBtnAddClick()
{
    TfrmAddEmail dialog(this);
    if (varnolt::ui::dialogs().execModal(&dialog) != QDialog::Accepted)
        return;
    // A known address is reported and the new entry dropped; the existing entry keeps its name.
    if (hasBookAddress(dialog.Mail()))
        ShowInfo(QStringLiteral("收件人邮箱地址已经存在！"));
    else
        lvREmail->addTopLevelItem(newEntry(dialog.Name(), dialog.Mail()));
    updateCount();
}

void TfrmSmtp::tBtnModifyClick()
{
    const QList<QTreeWidgetItem *> selected = lvREmail->selectedItems();
    // Exactly one entry is needed, so a selection of several is turned away with the same message
    // as an empty one.
    if (selected.size() != 1) {
        ShowInfo(QStringLiteral("没有选中收件人邮箱地址！"));
        return;
    }
    QTreeWidgetItem *item = selected.first();
    TfrmAddEmail dialog(this);
    dialog.edtName->setText(item->text(0));
    dialog.edtMail->setText(item->text(1));
    if (varnolt::ui::dialogs().execModal(&dialog) == QDialog::Accepted) {
        // A changed address may not become that of another entry, as for a new one.
        if (hasBookAddress(dialog.Mail(), item)) {
            ShowInfo(QStringLiteral("收件人邮箱地址已经存在！"));
        } else {
            item->setText(0, dialog.Name());
            item->setText(1, dialog.Mail());
        }
    }
    updateCount();
}

void TfrmSmtp::tBtnDeleteClick()
{
    const QList<QTreeWidgetItem *> selected = lvREmail->selectedItems();
    if (selected.isEmpty()) {
        ShowInfo(QStringLiteral("没有选中收件人邮箱地址！"));
        return;
    }
    if (AskYesNo(QStringLiteral("是否删除选中的邮件地址！"), SmtpText::QuestionCaption)) {
        // Deleting a tree item also takes it out of the tree. selectedItems() returned a separate
        // list of pointers, so the loop is not disturbed by that.
        qDeleteAll(selected);
        lvREmailChange();
    }
    updateCount();
}

void TfrmSmtp::lvREmailChange()
{
    if (m_filling)
        return;
    QStringList items;
    for (const QString &typed : SplitRecipients(edtREmail->text().trimmed()))
        if (!typed.isEmpty() && !hasBookAddress(typed))
            items << typed;
    for (int i = 0; i < lvREmail->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvREmail->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            items << item->text(1);
    }
    // Joined with the plain comma, which SplitRecipients accepts just like the full-width one
    // named in the hint.
    edtREmail->setText(items.join(QLatin1Char(',')));
}

void TfrmSmtp::setAllTicked(bool ticked)
{
    // Each setCheckState would otherwise trigger a rebuild of the recipient line; muted, the loop
    // is followed by a single one at the end.
    m_filling = true;
    for (int i = 0; i < lvREmail->topLevelItemCount(); ++i)
        lvREmail->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
    // The two menu marks are kept opposite to each other. setChecked does not emit triggered, so
    // the click slots are not entered again.
    mmSelectAll->setChecked(ticked);
    mmCancelAll->setChecked(!ticked);
    lvREmailChange();
}

void TfrmSmtp::mmSelectAllClick() { setAllTicked(true); }

void TfrmSmtp::mmCancelAllClick() { setAllTicked(false); }

void TfrmSmtp::btnBrowseClick()
{
    const QString folder = GetAppPath() + QString::number(CurYear);
    QDir().mkpath(folder);
    const QString chosen = varnolt::ui::dialogs().openFileName(
        QStringLiteral("打开"), folder, QStringLiteral("文件类型(*.rar);;文件类型(*.*)"));
    if (chosen.isEmpty())
        return;
    const QString path = QDir::fromNativeSeparators(chosen);
    // The path is kept with forward slashes, while the list shows it with the platform's
    // separators; btnDeleteClick converts it back.
    m_attachments << path;
    lbAddContent->addItem(QDir::toNativeSeparators(path));
}

void TfrmSmtp::btnDeleteClick()
{
    qDeleteAll(lbAddContent->selectedItems());
    // The paths are read again from the remaining rows instead of being removed by value, so order
    // and number match the list even if one file was added twice.
    m_attachments.clear();
    for (int i = 0; i < lbAddContent->count(); ++i)
        m_attachments << QDir::fromNativeSeparators(lbAddContent->item(i)->text());
}

// Stops at the first failed check and shows its message. `recipients` is filled before its items
// are checked, so it may be used only when the result is true.
bool TfrmSmtp::checkInput(QStringList &recipients)
{
    // Returning false from the helper lets each check report and leave in one statement. A null
    // widget leaves the focus where it is.
    auto refuse = [](const QString &text, QWidget *focus) {
        ShowInfo(text);
        if (focus)
            focus->setFocus();
        return false;
    };
    const QString sender = edtSEmail->text().trimmed();
    if (sender.isEmpty())
        return refuse(QStringLiteral("发件人邮箱不能为空！"), edtSEmail);
    if (!CheckEmail(sender))
        return refuse(QStringLiteral("发件人邮箱不合法，请重新输入！"), edtSEmail);
    if (edtSPassword->text().trimmed().isEmpty())
        return refuse(QStringLiteral("发件人邮箱密码不能为空！"), edtSPassword);
    const QString to = edtREmail->text().trimmed();
    if (to.isEmpty())
        return refuse(QStringLiteral("收件人邮箱不能为空，请输入或者从通讯录中选择！"), nullptr);
    if (to.endsWith(QLatin1Char(',')) || to.endsWith(QChar(0xFF0C)))
        return refuse(QStringLiteral("收件人邮箱格式非法，请修改！"), nullptr);
    recipients = SplitRecipients(to);
    for (const QString &r : recipients) {
        if (r.isEmpty())
            return refuse(QStringLiteral("存在空收件人邮箱，请修改！"), nullptr);
        if (!CheckEmail(r))
            return refuse(r + QStringLiteral(",非法收件人邮箱，请修改！"), nullptr);
    }
    if (edtSubject->text().trimmed().isEmpty())
        return refuse(QStringLiteral("邮件主题不能为空！"), edtSubject);
    // An attachment is enough: the body may be blank as long as something is attached.
    if (mmContent->toPlainText().trimmed().isEmpty() && m_attachments.isEmpty())
        return refuse(QStringLiteral("不能发送空邮件！"), nullptr);
    return true;
}

void TfrmSmtp::tBtnEmailClick()
{
    QStringList recipients;
    if (!checkInput(recipients))
        return;
    SendMails(recipients);
    // Reached after every normal return of SendMails, so sender and book are stored even when the
    // user declined to send or some mails failed.
    saveSettings();
}

void TfrmSmtp::saveSettings()
{
    SetFileAttr(GetAppPath() + QStringLiteral("Varnolt.ini"), 2);
    WriteIniValue(SmtpText::Section, kSmtp, edtSmtp->text());
    WriteIniValue(SmtpText::Section, kUser, edtSEmail->text());
    const auto entries = BookEntries();
    // Entry keys beyond the new total are not removed when the book has shrunk; FormShow never
    // reads past the total, so they have no effect.
    WriteIniValue(SmtpText::Section, kTotal, QString::number(entries.size()));
    for (int n = 0; n < entries.size(); ++n)
        WriteIniValue(SmtpText::Section, kEntry.arg(n + 1), entries[n].first + QLatin1Char('|') + entries[n].second);
}

void TfrmSmtp::SendMails(const QStringList &recipients)
{
    // This is a public slot and can be called without checkInput, so the empty list is handled
    // here too.
    if (recipients.isEmpty()) {
        ShowInfo(QStringLiteral("未指定收件人！"));
        return;
    }
    if (!AskYesNo(QStringLiteral("是否现在发送邮件？"), SmtpText::QuestionCaption))
        return;
    // FormShow normally creates the client; this covers a call made before the form was shown.
    if (!m_client)
        m_client = std::make_unique<TIdSMTP>();
    const QString sender = edtSEmail->text().trimmed();
    QStringList results;
    {
        ShowProgressScope progress;
        // Counts the mails still to go, the current one included: with three recipients the
        // messages show 3, 2 and 1.
        int remaining = int(recipients.size());
        for (const QString &recipient : recipients) {
            progress.SetMessage(QStringLiteral("正在发送%1封邮件，请稍候...").arg(remaining--));
            // Becomes true only after SendMail has returned. A ReplyError from any step leaves it
            // false, and the loop goes on with the next recipient.
            bool sent = false;
            try {
                // Every recipient gets a new connection, so a session left in a bad state by one
                // failure does not spoil the next mail.
                m_client->Disconnect();
                m_client->Host = edtSmtp->text().trimmed();
                m_client->Port = SmtpPort;
                m_client->ReadTimeout = SmtpTimeout;
                m_client->Username = sender;
                m_client->Password = edtSPassword->text().trimmed();
                m_client->SetAuthenticationType(atLogin);
                m_client->Connect(SmtpTimeout);
                varnolt::net::MailMessage message;
                message.fromAddress = sender;
                message.subject = edtSubject->text().trimmed();
                message.contentType = QStringLiteral("text/html");
                // The body is encoded as GBK (of which gb2312 is a part) and says so.
                message.charSet = QStringLiteral("GBK");
                message.body = ReplaceMailTag(mmContent->toPlainText(), recipient);
                // One address per message: recipients do not see each other, and the body can
                // carry each one's own address.
                message.recipients = {recipient};
                message.attachments = m_attachments;
                m_client->SendMail(message);
                sent = true;
            } catch (const varnolt::net::ReplyError &) {
            }
            results << sender + QStringLiteral("-->") + recipient +
                           (sent ? QStringLiteral("，发送成功！") : QStringLiteral("，发送失败！"));
        }
    }
    ShowInfo(results.join(QLatin1Char('\r')));
}
