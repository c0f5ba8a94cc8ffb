#pragma once
// The dialog that asks how many rows to insert or append.
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QSpinBox;

// The message that refuses a typed row count, or "" for a count of 1 to 1000.
QString RowCountRefusal(const QString &text);

class TFrmUpdateRow : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmUpdateRow(QWidget *parent = nullptr);

    QLabel *Label1;
    QSpinBox *spetRows;
    QPushButton *bbOK;
    QPushButton *bbCancel;

    // Caption, label and preset count of one use; the count chosen after OK.
    void Prepare(const QString &caption, const QString &label, int count);
    int Rows() const;
    // Whether the typed count is valid; shows the refusal and keeps the focus on spetRows.
    bool ValidateRowCount();

public slots:
    void bbOKClick();
    void bbCancelClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};
