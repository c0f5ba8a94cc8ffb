#pragma once
// The page-setup dialog "页面设置": paper, orientation and margins a template is printed with.
#include <QDialog>
#include <QSize>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TRadioGroup;

namespace PrintSetText {
inline const QString Caption = QStringLiteral("页面设置");
}

class TFrmPrintSet : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmPrintSet(QWidget *parent = nullptr);

    // Reads the template's row on the kind's connection (1 budget, 2 final accounts).
    bool Init(int reportId, int budgetKind);

    QComboBox *CmbPaper = nullptr;
    TRadioGroup *RgOrient = nullptr;
    QLineEdit *EditWidth = nullptr, *EditHeight = nullptr;
    QSpinBox *EditTop = nullptr, *EditBottom = nullptr, *EditLeft = nullptr, *EditRight = nullptr;
    QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;

    int FReportId = 0;
    int FBudgetKind = 1;

public slots:
    // Shows the size of the chosen paper in the chosen orientation.
    void ShowPaperSize();
    void BtnOkClick();
};

// SheetSize codes of the three papers ("A3", "A4", "A5").
int PaperCodeOfIndex(int index);
// Width and height in millimetres of a paper entry and orientation (0 portrait, 1 landscape).
QSize PaperSizeMm(int paperIndex, int orientation);

// Runs the dialog; true when it was closed with "确定".
bool ShowPrintSet(int reportId, int budgetKind);
