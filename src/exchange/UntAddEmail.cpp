/*
 * Asks for one name and address and closes with OK only when both pass. btnOKClick tests the name
 * first, then the address through CheckEmail, and stores the two texts just before accept(), so
 * Name() and Mail() stay empty after a cancelled first use.
 */
#include "UntAddEmail.h"

#include "core/UntPublic.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool CheckEmail(const QString &address)
{
    const QString text = address.trimmed();
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('<') || c == QLatin1Char('>') ||
            c == QLatin1Char('|') || c == QLatin1Char(',') || c == QChar(0xFF0C))
            return false;
    }
    // An index of 0 means nothing stands before the "@", and -1 means there is none; both fail.
    const int at = text.indexOf(QLatin1Char('@'));  // 0-based: the rule's position 2 is index 1
    if (at < 1)
        return false;
    const int dot = text.indexOf(QLatin1Char('.'), at + 1);
    if (dot < 0 || dot == at + 1 || dot == text.size() - 1)
        return false;
    return !text.mid(at + 1).contains(QLatin1Char('@'));
}

TfrmAddEmail::TfrmAddEmail(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmAddEmail"));
    setWindowTitle(QStringLiteral("添加收件人邮箱"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtMail = new QLineEdit(this);
    edtMail->setObjectName(QStringLiteral("edtMail"));
    form->addRow(QStringLiteral("姓名"), edtName);
    form->addRow(QStringLiteral("Email"), edtMail);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmAddEmail::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(340, 130);
}

void TfrmAddEmail::btnOKClick()
{
    if (edtName->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("姓名为空，请修改！"));
        edtName->setFocus();
        return;
    }
    if (!CheckEmail(edtMail->text())) {
        ShowInfo(QStringLiteral("Email地址不合法，请修改！"));
        edtMail->setFocus();
        return;
    }
    // The texts are stored untrimmed although the checks trimmed them, so a caller may receive
    // outer blanks.
    m_name = edtName->text();
    m_mail = edtMail->text();
    accept();
}
