#pragma once
// The template property dialog "报表属性设置": creates a new template with its defaults and starting
// rows, or edits the header values of an existing one (caption, type and kind never change).
#include <QDialog>
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace NewReportText {
inline const QString Caption = QStringLiteral("报表属性设置");
inline const QString InvalidCaption = QStringLiteral("不合法的标识!");
inline const QString CaptionExists = QStringLiteral("当前标识已经在数据库中存在，请更换标识!");
inline const QString BudgetPacked = QStringLiteral("本年度的预算表样式已经打包下发，不可继续增加预算表样!");
inline const QString FinalPacked = QStringLiteral("本年度的决算表样式已经打包下发，不可继续增加决算表样!");
inline const QString SqlFailed = QStringLiteral("sql执行失败！");
}  // namespace NewReportText

// A titled group of exclusive choices, addressed by the index of the checked one (-1 for none).
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &title, const QStringList &items, QWidget *parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;

signals:
    void Click();

private:
    QButtonGroup *m_group;
};

class TFrmNewReport : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmNewReport(QWidget *parent = nullptr);

    // New (true) or edit; editable or read-only; the page number of a new template; the kind: for a
    // new template the preselected entry of RgBudgetType (0 budget, 1 final accounts), for an edit
    // the template's BudgetType (1, 2); the template's id (edit only). False when the row to edit
    // cannot be read.
    bool Init(bool isNew, bool editable, int pageNum, int budgetKind, int reportId);

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabBasic = nullptr, *TabOther = nullptr;
    QLineEdit *EditCaption = nullptr, *EditShowStr = nullptr, *EditRepNum = nullptr;
    QComboBox *CmbReportType = nullptr, *CmbJine = nullptr;
    QPlainTextEdit *MRemark = nullptr;
    TRadioGroup *RgAdapt = nullptr, *RgTotal = nullptr, *RgBudgetType = nullptr, *RgUnitType = nullptr;
    QPushButton *BtnOk = nullptr, *BtnCancel = nullptr;

    // The business kind the dialog works on (1 budget, 2 final accounts): its connection index.
    int FBudgetKind = 1;
    int FPreRepType = 1;
    bool FIsNew = true;
    int FPageNum = 1;
    int FReportId = 0;

public slots:
    void CmbReportTypeChange();
    void RgBudgetTypeClick();
    void BtnOkClick();

private:
    bool checkNew();
    bool save();
};

// Runs the dialog; true unless it was cancelled.
bool ShowReportProperty(bool isNew, bool editable, int pageNum, int budgetKind, int reportId = 0);

// Installs the property and page-setup dialogs into the template designer. The designer passes
// its kind as 0 budget / 1 final accounts; a template that is applied or packed is shown read-only.
void InstallReportPropertyDialogs();
