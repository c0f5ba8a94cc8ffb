#pragma once
// The four-button overwrite question: 覆盖, 全部覆盖, 取消, 全部取消.
#include "platform/ui/Dialogs.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TFrmMessageDlg : public QDialog
{
    Q_OBJECT
public:
    // Stay-on-top, centred on `parent` (the main window) when given.
    explicit TFrmMessageDlg(QWidget *parent = nullptr);

    void setMessage(const QString &caption, const QString &message);
    // The answer of the button that closed the dialog; 取消 when it was closed otherwise.
    varnolt::ui::Answer answer() const { return m_answer; }

    QPlainTextEdit *Memo1;
    QPushButton *BtnYes;
    QPushButton *BtnYesToAll;
    QPushButton *BtnNo;
    QPushButton *BtnNoToAll;

public slots:
    void BtnYesClick() { finish(varnolt::ui::Answer::Yes); }
    void BtnYesToAllClick() { finish(varnolt::ui::Answer::YesToAll); }
    void BtnNoClick() { finish(varnolt::ui::Answer::No); }
    void BtnNoToAllClick() { finish(varnolt::ui::Answer::NoToAll); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void finish(varnolt::ui::Answer a);

    varnolt::ui::Answer m_answer = varnolt::ui::Answer::No;
};
