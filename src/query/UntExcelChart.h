#pragma once
// Our stand-in for the spreadsheet automation the analysis export drives: one workbook with one
// sheet "Sheet1", cells addressed (row, column) from 1, a chart object placed in points, a source
// range plotted by columns, the categories and series names given as R1C1 references, a title, and
// SaveAs. The workbook is written with libxlsxwriter as .xlsx with a native column chart, so the
// file opens in any spreadsheet program with the chart live on the cells.
//
// Each call that the real automation could refuse throws TExcelError with what failed.
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <stdexcept>

class TExcelError : public std::runtime_error
{
public:
    explicit TExcelError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class TExcelChartBook
{
public:
    static constexpr int xlColumnClustered = 51;
    static constexpr int xlColumns = 2;

    // WorkBooks.add and Sheets(1): starts an empty workbook.
    void AddWorkbook();
    // Cells(row, col) := value (numbers stay numbers, anything else is text).
    void SetCell(int row, int col, const QVariant &value);
    QVariant Cell(int row, int col) const { return m_cells.value({row, col}); }
    // ChartObjects.Add(left, top, width, height), in points from the sheet's top left corner.
    void AddChartObject(double left, double top, double width, double height);
    void SetChartType(int type);
    // SetSourceData with an A1 range such as "B2:C6"; plotBy xlColumns makes one series per column.
    void SetSourceData(const QString &range, int plotBy);
    int SeriesCount() const { return int(m_series.size()); }
    // SeriesCollection(series).XValues / .Name, series from 1, with references such as
    // "=Sheet1!R2C1:R6C1" and "=Sheet1!R1C2".
    void SetSeriesXValues(int series, const QString &reference);
    void SetSeriesName(int series, const QString &reference);
    void SetHasTitle(bool on) { m_hasTitle = on; }
    void SetChartTitle(const QString &text) { m_title = text; }
    void SetDisplayAlerts(bool on) { m_displayAlerts = on; }
    // Workbooks(1).SaveAs: writes the file (replacing it; with alerts on, an existing file is
    // refused as the question would stop the run).
    void SaveAs(const QString &fileName);
    // Quit: forgets the workbook.
    void Quit();
    bool HasWorkbook() const { return m_open; }

    // "=Sheet1!R2C1:R6C1" -> "=Sheet1!$A$2:$A$6"; throws on anything else.
    static QString R1C1ToA1(const QString &reference);
    // "B" -> 2 (1-based); 0 for what is not a column of letters A-Z.
    static int ColumnNumber(const QString &letters);

private:
    struct Series {
        QString values;      // "=Sheet1!$B$2:$B$6"
        QString categories;  // from XValues
        QString name;        // from Name
    };
    void requireChart() const;
    Series &series(int index);

    bool m_open = false;
    QMap<QPair<int, int>, QVariant> m_cells;
    bool m_chart = false;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    int m_type = 0;
    QList<Series> m_series;
    bool m_hasTitle = false;
    QString m_title;
    bool m_displayAlerts = true;
};
