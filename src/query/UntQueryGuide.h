#pragma once
// The query guide "高级查询": the modal three-step wizard in which a user names a stored query over
// one report, chooses its result columns and titles, its grouping, sort order, top N and conditions,
// and saves, deletes or runs it. It guarantees that nothing is saved or run that failed its checks,
// and that an unsaved definition is either run once in the query window or given up with a question.
#include "query/UntQueryM.h"
#include "query/UntQueryModel.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
namespace varnolt::grid {
class TDatatbl;
}

// Whether the window must take the guide's state over when the guide closes.
extern int RunNow;

// ---- The checks, free of widgets (each gives the first failure's message, or "") ----
// The spin editor's text of 筛选前.
QString CheckTopCount(const QString &spinText);
// The condition grid: emptiness of the rows (unless the first row is empty), then the relations,
// then the values. descs: the offered report columns (ReportColumnDescs).
QString CheckConditionRows(const QList<TConditionGridRow> &rows, bool fixedRows, bool chooseColumns,
                           const QList<TColDesc> &descs);
// One value of a report column, row n (1-based).
QString CheckConditionValue(int n, const TColDesc &desc, const QString &value);
// Titles non-empty and distinct.
QString CheckTitles(const QList<TQueryColumn> &columns);

// Creates the guide over the window, runs it modally and frees it (SetQueryGuideRunner's form).
bool ShowQueryGuide(TFrmQueryM *window, int &runNow, int &colsChosen);
// Installs ShowQueryGuide as the query window's guide.
void InstallQueryGuide();

class TFrmQueryGuide : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmQueryGuide(TFrmQueryM *window, QWidget *parent = nullptr);
    ~TFrmQueryGuide() override;

    QPushButton *bbClear = nullptr, *bbSave = nullptr, *bbCancel = nullptr, *bbPrev = nullptr, *bbDelete = nullptr,
                *bbNext = nullptr, *bbFinish = nullptr;
    QStackedWidget *nbQryGuide = nullptr;
    // step 1
    QComboBox *cbQryName = nullptr;
    QPlainTextEdit *mmDesc = nullptr;
    QGroupBox *rgDType = nullptr;
    QRadioButton *rbBudget = nullptr, *rbFinal = nullptr;
    QCheckBox *cbCol = nullptr;
    QComboBox *cbQReport = nullptr;
    // step 2
    QTabWidget *pcSelCon = nullptr;
    QWidget *tbSelCon = nullptr, *tbSelConTitle = nullptr;
    varnolt::grid::TDatatbl *dtSelCol = nullptr, *dtSelConName = nullptr;
    // step 3
    QGroupBox *pnGroupSort = nullptr;
    QComboBox *cbGruop = nullptr;
    QCheckBox *cbTop = nullptr;
    QSpinBox *sedtTop = nullptr;
    TCheckCombo *cbSortField = nullptr;
    QRadioButton *rbAsc = nullptr, *rbDesc = nullptr;
    varnolt::grid::TDatatbl *dtQryCon = nullptr;
    QComboBox *cbValue = nullptr;

    QList<TcbSelCon> FItems;
    QList<TcbData> FReports;
    int FSearchId = 0;
    bool FSaved = true;
    bool FModified = false;
    int FGuideStartRow = 0, FGuideTailRow = 0;
    QString FFixedRowList;
    QStringList FSortItems;
    QString FIdCardColNum, FIdCardTitle, FIdCardFName;
    int FResultColsChosen = 0;
    int Step() const;

    void LoadStoredQueryList();
    void UpdateGuidePage();
    void BuildColumnGrid();
    void CollectTickedColumns();
    void FillTitleGrid();
    void PrepareConditionGrid();
    void FillSortChoices();
    void FillGroupChoices();
    void OrderColumnsForGroup();
    bool DefinitionDiffersFromStored() const;
    bool CheckGuideConditions();
    // What the widgets show, for a save or a run.
    TGuideDefinition Definition() const;
    QList<TConditionGridRow> GridConditions() const;
    void SetGridConditions(const QList<TConditionGridRow> &rows);
    bool IsFixedRows() const { return QueryRepType != QLatin1String("1"); }

public slots:
    void FormShow();
    void cbQryNameChange();
    void rgDTypeClick();
    void cbQReportChange();
    void cbColClick();
    void bbNextClick();
    void bbPrevClick();
    void dtSelColChange(int row, int column);
    void NAllClick();
    void NCancelClick();
    void pcSelConChanging(int index);
    void dtSelConNameChange(int row, int column);
    void cbGruopChange();
    void dtQryConChange(int row, int column);
    void dtQryConLfClick(int row, int column);
    void dtQryConLfDblClick(int row, int column);
    void cbValueChange();
    void bbClearClick();
    void NDelRowClick();
    void bbSaveClick();
    void bbFinishClick();
    void bbCancelClick();
    void bbDeleteClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void buildUi();
    void setStep(int step);
    void giveListBack(bool apply);
    bool save();
    bool isUnitAttribute(const QString &column) const;
    const TColDesc *descOfColumnText(const QString &column) const;

    TFrmQueryM *m_window;
    QComboBox *m_windowCombo;
    QString m_openReportId, m_openRepType, m_openTable;
    int m_step = 1;
    int m_selTab = 0;
    bool m_loading = false;
    bool m_closingOk = false;
    int m_valueRow = -1, m_valueCol = -1;
};
