#pragma once
// System initialisation: clears the current business year's budget units, its report templates
// with their data tables, or only the figures in the data tables. The whole clearing is one unit
// of work over the system database and the year's existing databases, so a failure leaves all of
// them as they were.
#include "core/UntParentshow.h"

class QCheckBox;
class TUnitWork;

struct TInitialOptions {
    bool Base = false;   // 基础数据: the year's units
    bool Data = false;   // 报表数据: the figures in the data tables
    bool Style = false;  // 报表格式: the templates and their data tables
    bool any() const { return Base || Data || Style; }
};

// "即将清除<year>年度的【…】。", a line break, and the advice to back up first.
QString InitialQuestion(int year, const TInitialOptions &options);
// The clearing the options ask for, as one unit of work. Throws varnolt::db::DbError; nothing is
// changed then.
void RunInitial(const TInitialOptions &options);

class TFrmInitial : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TFrmInitial(QWidget *owner = nullptr);

    QAction *ToolButton1 = nullptr;
    QCheckBox *cbBase = nullptr, *cbData = nullptr, *cbStyle = nullptr;

    TInitialOptions Options() const;

    // The current year's units (system database).
    static void ClearUnits(TUnitWork &work);
    // Every template of the year in that year database (1 budget, 2 final accounts) with its rows
    // of the template tables, and the data tables of the applied ones.
    static void ClearReportFormats(TUnitWork &work, int index);
    // All rows of the data tables of the year's applied templates in that year database.
    static void ClearReportData(TUnitWork &work, int index);

public slots:
    void cbBaseClick();
    void cbDataClick();
    void cbStyleClick();
    void ToolButton1Click();
};
