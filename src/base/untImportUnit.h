#pragma once
// The copy dialog "导入单位": one unit of another business year, with its missing ancestors, copied
// into the current year.
#include <QDialog>

class QComboBox;
class QPushButton;
class QTreeWidget;

class TfrmImpUnit : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmImpUnit(int year, QWidget *owner = nullptr);

    QComboBox *cbYear = nullptr;
    QTreeWidget *tvUnit = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancle = nullptr;

    // The copied unit's code, kept until the dialog closes.
    QString FUnitCode;
    int SelectedYear() const;

public slots:
    void cbYearChange();
    void tvUnitDblClick();
    void btnOkClick();
    void btnCancleClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(int year);
};

// Shows the copy dialog on `year`; true and the copied unit's code when a unit was copied.
bool ImportUnitFromYear(int year, QString &unitCode, QWidget *owner = nullptr);
