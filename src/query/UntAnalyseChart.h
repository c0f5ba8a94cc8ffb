#pragma once
// The chart builder of the summary analysis: reads one stored analysis, derives the category and
// series items of its two dimensions and computes every bar by a summing statement over one value
// row's report data in that row's own year database, opened on the temporary connection.
//
// The builder fills a chart model; the analysis window draws it. Table and field names come from
// the stored value rows and conditions: each passes the name validator and is quoted, a stored
// relation or connective outside the fixed ones is not used as written, and every stored value is a
// bound parameter.
#include <QList>
#include <QString>
#include <QStringList>

// The chart as the window shows it: one bar series per series item, each point with its label.
struct TAnalyseChart {
    struct Series {
        QString Title;
        QStringList Labels;
        QList<double> Values;
    };
    QString Title;
    bool LegendVisible = false;
    int MaxPointsPerPage = 0;  // 4 for a unit-level chart, 0 no paging
    QList<Series> SeriesList;

    void clear() { *this = TAnalyseChart(); }
    int pointCount() const { return SeriesList.isEmpty() ? 0 : int(SeriesList.first().Values.size()); }
};

// Draws the analysis with that Id into chart (cleared first). False when a statement failed: its
// "sql执行失败！" message was shown and the series and points made so far stay.
bool BuildAnalyseChart(const QString &chartAnalyseId, TAnalyseChart &chart);

// The data source of a value row's table: the table itself, or for final-accounts data a table
// whose name begins with "fujianone" the union of the year's two attachment-1 variants. Empty when
// the name does not pass the validator.
QString MapAttachmentTable(const QString &table, int year, int budgetType);

// Unit.Name of the unit with that code in the login year; empty when there is none.
QString GetUnitName(const QString &unitCode);
