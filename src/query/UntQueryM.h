#pragma once
// The data query window "数据查询": one report for one unit (简单查询) or a stored query over all
// units (高级查询), shown in the report control, printed, previewed and exported.
#include "core/UntParentshow.h"
#include "query/UntQueryModel.h"
#include "query/UntQueryRender.h"
#include "query/UntQuerySql.h"

#include <QComboBox>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TCell5;

// The item of the report boxes.
struct TcbData {
    QString Id, RepType, ShowStr, RepNum, UnitType, TotalType, TableName;
    int TotalShowCol = 0, MoneyUnit = 0, StartRow = 0, TailRow = 0;
    QString AdaptScope;
};

// The reports of the login year and kind (1 budget, 2 final accounts) a query offers; a unit type
// other than "0" keeps those for all units or for that type. False when the statement failed.
bool FillReportList(QComboBox *combo, QList<TcbData> &items, int kind, const QString &unitType);

// A drop-down whose items are ticked; its text is the ticked items joined by ";".
class TCheckCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckCombo(QWidget *parent = nullptr);
    void setItems(const QStringList &items);
    QStringList checkedItems() const;
    void setChecked(const QString &item, bool checked);
    void showPopup() override;
    void hidePopup() override;
signals:
    void closedUp();
protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_open = false;
};

// The query guide, when one is installed: (window, stored-query combo, run now, out columns chosen).
using QueryGuideRunner = std::function<bool(class TFrmQueryM *, int &runNow, int &colsChosen)>;
void SetQueryGuideRunner(QueryGuideRunner runner);

class TFrmQueryM : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TFrmQueryM(QWidget *owner = nullptr);
    ~TFrmQueryM() override;

    QAction *tBtnQuery = nullptr, *tBtnGuide = nullptr, *tBtnExpExl = nullptr, *tBtnPreview = nullptr,
            *tbPrint = nullptr;
    QTabWidget *pgSetQuery = nullptr;
    QWidget *tsSimple = nullptr, *tsUnSimple = nullptr;
    QComboBox *cbReport = nullptr;
    QLineEdit *edtUnit = nullptr;
    QPushButton *bbSelUnit = nullptr;
    QLabel *lblProvince = nullptr;
    TCheckCombo *cbProvince = nullptr;
    QComboBox *cbSelCon = nullptr;
    QLineEdit *edtReport = nullptr;
    QTreeWidget *tvQryUnit = nullptr;
    TCell5 *CellQueryM = nullptr;
    QWidget *CellQueryMView = nullptr;

    QList<TcbData> FReports;
    QList<TcbSelCon> FSelCons;
    QString FQueryUnitId;
    bool FUnitIsLeaf = false;
    int FSelConId = 0;
    int FColsChosen = 0;
    TSqlText FConditionSql;
    bool FReportChanged = true;
    int FRowsShown = 0;
    int FQueryFirstRow = 0, FQueryLastRow = 0;
    QList<TQuerySheetColumn> FQueryColumns;
    int FRunNow = 1;
    QString FLastProvinces;

    void InitQueryWindow();
    void SetDataConnection(int kind);
    void ShowQueryStatus(bool withCount, int count = 0);
    void UpdateQueryTools();
    bool LoadChosenReport();
    bool LoadReportForQuery(const QString &reportId);
    void RebuildUnitTree(const QString &code);
    void ChooseUnit(const QString &code, const QString &name);
    bool CheckQueryInputs();
    bool RunSimpleQuery(bool withConditions);
    bool RunStoredQuery();
    void ClearSheet();
    void LoadStoredQueryList();
    // Runs the guide's unsaved definition here (the header and arrays hold its report and columns).
    bool RunGuideQuery(const TGuideDefinition &def);

public slots:
    void FormShow();
    void cbReportChange();
    void edtUnitDblClick();
    void tvQryUnitClick();
    void tvQryUnitDblClick();
    void cbProvincePropertiesCloseUp();
    void pgSetQueryChange();
    void cbSelConChange();
    void tBtnGuideClick();
    void tBtnQueryClick();
    void tBtnExpExlClick();
    void tBtnPreviewClick();
    void tbPrintClick();
    void tBtnCloseClick() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void restoreColour();
    bool m_shown = false;
    bool m_loading = false;
    bool m_hasResult = false;  // the sheet shows the figures of a run, not a cleared or bare sheet
};
