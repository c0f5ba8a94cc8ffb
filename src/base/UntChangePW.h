/*
 * Declares the dialog, its widgets and the state that lasts for one showing.
 */
#pragma once
// The password dialog: changes the logged-in user's password.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TFrmChangePW : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmChangePW(QWidget *parent = nullptr);

    QLineEdit *EdtOld = nullptr;
    QLineEdit *EdtNew = nullptr;
    QLineEdit *EdtSure = nullptr;
    QPushButton *BBtnOk = nullptr;
    QPushButton *BBtnCancel = nullptr;
    QLabel *image_mac = nullptr;

    // Wrong old passwords since the dialog was last shown; FormShow sets it back to zero.
    int WrongTries() const { return m_wrongTries; }

public slots:
    void FormShow();
    void BBtnOkClick();
    void BBtnCancelClick();

protected:
    void FormCreate();
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormClose();
    int m_wrongTries = 0;
    // Set by the first FormClose of a showing and cleared by FormShow, so that the closing work
    // runs once.
    bool m_closed = false;
};
