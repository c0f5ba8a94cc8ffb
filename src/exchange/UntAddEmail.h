#pragma once
// 添加收件人邮箱: one entry of the mail window's address book, and the address rule both windows
// use.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The address rule, on the trimmed text: an "@" after the first character, a "." after it that
// neither follows it directly nor ends the text, no second "@"; and nothing that would break the
// envelope or the address book: no blank, "<", ">", "|", "," or control character.
bool CheckEmail(const QString &address);

class TfrmAddEmail : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmAddEmail(QWidget *owner = nullptr);

    QLineEdit *edtName = nullptr;
    QLineEdit *edtMail = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The entered name and address, as typed, once OK closed the dialog.
    QString Name() const { return m_name; }
    QString Mail() const { return m_mail; }

public slots:
    void btnOKClick();

private:
    QString m_name;
    QString m_mail;
};
