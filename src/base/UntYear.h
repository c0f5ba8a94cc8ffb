#pragma once
// The years window: switch to another business year or create a new one.
#include "core/UntParentshow.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TfrmYear : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmYear(QWidget *owner = nullptr);

    QAction *BtnCreateYear = nullptr;
    QAction *tbChangeYear = nullptr;
    // Pages "Default" (0) and "NewYear" (1).
    QStackedWidget *Notebook1 = nullptr;
    QLineEdit *EdtCurYear = nullptr;
    QComboBox *cbChangeYear = nullptr;
    QSpinBox *edtYear = nullptr;
    QPushButton *BtnSaveYear = nullptr;
    QPushButton *btnYearCancel = nullptr;

    // The text typed into edtYear.
    QLineEdit *YearEdit() const;
    QString ActivePage() const;

public slots:
    void LoadYearList();
    void BtnCreateYearClick();
    void BtnSaveYearClick();
    void btnYearCancelClick();
    void tbChangeYearClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void setPage(int page);
    void setToolButtonsEnabled(bool enabled);
};
