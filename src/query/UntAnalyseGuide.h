#pragma once
// The summary-analysis wizard "汇总分析向导": step 1 names an analysis and chooses its two axes and
// their year ranges, step 2 points one value row per year and kind at a report cell of that year's
// database, step 3 holds one condition page per value row and, for unit-level charts, the top-N
// settings. Nothing is saved that failed its step's checks, and a definition the user declines to
// save is stored only as a temporary copy that the analysis window draws once and removes.
#include "query/UntAnalyseM.h"
#include "query/UntAnalyseStore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
namespace varnolt::grid {
class TDatatbl;
}

// The pick list of the condition grids' relation (1: the CompareOps captions) or connective (2:
// the LogicOps captions) column, as one tab-separated text.
QString GetRelationListText(int kind);
// The validation of one condition page (its caption and rows), first failure's message or "".
QString CheckConditionPage(const QString &caption, const QList<TAnalyseCondition> &rows);

// Creates the wizard, runs it modally and frees it (SetAnalyseGuideRunner's form).
bool ShowAnalyseGuide(int preselect, TAnalyseGuideResult &result);
void InstallAnalyseGuide();

class TFrmAnalyseGuide : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmAnalyseGuide(QWidget *parent = nullptr);
    ~TFrmAnalyseGuide() override;

    QStackedWidget *nbGuider = nullptr;
    QPushButton *btnClear = nullptr, *btnSave = nullptr, *btnCancel = nullptr, *btnPrior = nullptr,
                *btnDelete = nullptr, *btnNext = nullptr, *btnFinish = nullptr;
    // step 1
    QComboBox *cbAnalyseName = nullptr;
    QLineEdit *edtDescribe = nullptr;
    QComboBox *cbAxisX = nullptr, *cbSeries = nullptr;
    QLabel *lblXFrom = nullptr, *lblXTo = nullptr, *lblFrom = nullptr, *lblTo = nullptr;
    QSpinBox *seXStartYear = nullptr, *seXEndYear = nullptr, *seStartYear = nullptr, *seEndYear = nullptr;
    // step 2
    varnolt::grid::TDatatbl *dtbSetY = nullptr;
    QComboBox *cbList = nullptr;
    // step 3
    QGroupBox *gbTopn = nullptr, *gbQuery = nullptr;
    QComboBox *cbOrderValue = nullptr;
    QRadioButton *rbAsc = nullptr, *rbDesc = nullptr;
    QCheckBox *chbIs = nullptr;
    QSpinBox *seDataCount = nullptr;
    QTabWidget *pgSetQuery = nullptr;
    varnolt::grid::TDatatbl *dtbQuery0 = nullptr;
    QComboBox *cbValue = nullptr;
    QMenu *pmDeleCurRow = nullptr;

    TAnalyseGuideState State;
    int Preselect = -1;
    QList<TAnalyseValueRow> Rows;            // one per value-grid row
    QList<varnolt::grid::TDatatbl *> Grids;  // one per condition tab (null for a row without database)
    QStringList ConditionRowList;            // per tab

    int Step() const { return m_step; }
    QString TabCaption(int tab) const;
    // What the widgets show, for a save.
    TAnalyseDefinition Definition() const;
    QList<TAnalyseCondition> GridConditions(int tab) const;
    bool TopPanelShown() const;

    void UpdateWizardPage();
    void FillAxisChoices(QComboBox *box, QComboBox *other);
    void InitYearSpin(QSpinBox *spin);
    void ShowYearRanges();
    bool CheckStepOne();
    void BuildValueRows();
    void InitRowDescriptors();
    bool CheckStepTwo();
    void BuildConditionPages();
    varnolt::grid::TDatatbl *CreateConditionGrid(int tab);
    bool CheckConditions();
    void FillCellPicker(int row, int column);

public slots:
    void FormShow();
    void cbAnalyseNameChange();
    void cbAxisXChange();
    void cbSeriesChange();
    void btnNextClick();
    void btnPriorClick();
    void btnCancelClick();
    void btnSaveClick(QObject *sender);
    void btnDeleteClick();
    void btnFinishClick();
    void dtbSetYLfClick(int row, int column);
    void dtbSetYChange(int row, int column);
    void cbListChange();
    void pgSetQueryChange(int tab);
    void ConditionGridChange(int row, int column);
    void ConditionGridLfClick(int row, int column);
    void ConditionGridLfDblClick(int row, int column);
    void cbValueChange();
    void N1Click();
    void btnClearClick();
    void chbIsClick();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    struct Pick {
        QString Id;
        QString Text;
    };
    void buildUi();
    void setStep(int step);
    void addValueRow(int year, const QString &kind);
    void setRowCell(int row, int column, const QString &text);
    void rowChanged(int row);
    void refillOrderValues();
    void reloadStoredRows();
    void loadStoredConditions();
    varnolt::grid::TDatatbl *shownGrid() const;
    int tabOfGrid(const QObject *grid) const;
    bool save(bool quiet);

    int m_step = 1;
    bool m_loading = false;
    QList<Pick> m_picks;
    int m_pickRow = -1, m_pickColumn = -1;
    int m_valueTab = -1, m_valueRow = -1;
};
