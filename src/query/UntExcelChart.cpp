/*
 * Collects the cells, chart placement, series and title of one workbook in memory, then writes
 * them with libxlsxwriter in a single pass on saving. Calls must follow an order: starting the
 * workbook comes before cells or a chart object, the chart object before its type and source
 * range, and the source range before series names and categories, because it builds the series
 * they attach to. Rows and columns count from 1 until the save turns them into the writer's
 * zero-based ones. Refused calls throw TExcelError.
 */
#include "query/UntExcelChart.h"

#include <cstdlib>
#include <cstring>

#include <QFileInfo>
#include <QRegularExpression>

#include <xlsxwriter.h>

namespace {

// Goes unquoted into references, and the pattern in R1C1ToA1 spells the same name out, so the two
// must change together.
const QString SheetName = QStringLiteral("Sheet1");

// Points as the automation takes them, pixels as the file stores positions (96 per inch).
double pixels(double points) { return points * 96.0 / 72.0; }

// Column letters have no zero digit, hence the 1 taken off before both the remainder and the
// division: 28 gives B, then 27 / 26 = 1 gives A, so "AB"; 26 stays "Z".
QString columnLetters(int col)
{
    QString s;
    while (col > 0) {
        s.prepend(QChar(u'A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

QString absoluteRange(int col1, int row1, int col2, int row2)
{
    return QStringLiteral("=%1!$%2$%3:$%4$%5")
        .arg(SheetName, columnLetters(col1), QString::number(row1), columnLetters(col2), QString::number(row2));
}

} // namespace

int TExcelChartBook::ColumnNumber(const QString &letters)
{
    static const QRegularExpression re(QStringLiteral("^[A-Z]{1,3}$"));
    // Three letters at most keep the result within 18278; "AB" gives 1 * 26 + 2 = 28.
    if (!re.match(letters).hasMatch())
        return 0;
    int n = 0;
    for (QChar c : letters)
        n = n * 26 + (c.unicode() - u'A' + 1);
    return n;
}

QString TExcelChartBook::R1C1ToA1(const QString &reference)
{
    static const QRegularExpression re(QStringLiteral("^=Sheet1!R(\\d+)C(\\d+)(?::R(\\d+)C(\\d+))?$"));
    const QRegularExpressionMatch m = re.match(reference.trimmed());
    if (!m.hasMatch())
        throw TExcelError(QStringLiteral("无效的引用：") + reference);
    const int r1 = m.captured(1).toInt(), c1 = m.captured(2).toInt();
    const int r2 = m.captured(3).isEmpty() ? r1 : m.captured(3).toInt();
    const int c2 = m.captured(4).isEmpty() ? c1 : m.captured(4).toInt();
    // toInt yields 0 for a number too large for int, so such references are refused here too.
    if (r1 < 1 || c1 < 1 || r2 < r1 || c2 < c1)
        throw TExcelError(QStringLiteral("无效的引用：") + reference);
    if (m.captured(3).isEmpty())
        return QStringLiteral("=%1!$%2$%3").arg(SheetName, columnLetters(c1), QString::number(r1));
    return absoluteRange(c1, r1, c2, r2);
}

void TExcelChartBook::AddWorkbook()
{
    *this = TExcelChartBook();
    // The reset above also turns alerts back on, so SetDisplayAlerts(false) has to come after this
    // call.
    m_open = true;
}

void TExcelChartBook::SetCell(int row, int col, const QVariant &value)
{
    if (!m_open)
        throw TExcelError(QStringLiteral("没有打开的工作簿"));
    if (row < 1 || col < 1 || row > 1048576 || col > 16384)
        throw TExcelError(QStringLiteral("无效的单元格"));
    m_cells.insert({row, col}, value);
}

void TExcelChartBook::AddChartObject(double left, double top, double width, double height)
{
    if (!m_open)
        throw TExcelError(QStringLiteral("没有打开的工作簿"));
    // There is one chart per workbook: a second call moves and resizes it and keeps its series.
    m_chart = true;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

void TExcelChartBook::requireChart() const
{
    if (!m_chart)
        throw TExcelError(QStringLiteral("没有图表对象"));
}

void TExcelChartBook::SetChartType(int type)
{
    requireChart();
    if (type != xlColumnClustered)
        throw TExcelError(QStringLiteral("不支持的图表类型"));
    m_type = type;
}

void TExcelChartBook::SetSourceData(const QString &range, int plotBy)
{
    requireChart();
    static const QRegularExpression re(QStringLiteral("^([A-Z]{1,3})(\\d+):([A-Z]{1,3})(\\d+)$"));
    const QRegularExpressionMatch m = re.match(range);
    const int c1 = m.hasMatch() ? ColumnNumber(m.captured(1)) : 0;
    const int c2 = m.hasMatch() ? ColumnNumber(m.captured(3)) : 0;
    const int r1 = m.captured(2).toInt(), r2 = m.captured(4).toInt();
    if (!m.hasMatch() || c1 == 0 || c2 < c1 || r1 < 1 || r2 < r1 || plotBy != xlColumns)
        throw TExcelError(QStringLiteral("无效的数据区域：") + range);
    // Rebuilding drops earlier names and categories, while a refused range leaves them alone.
    // "B2:C6" gives one series over $B$2:$B$6 and one over $C$2:$C$6.
    m_series.clear();
    for (int c = c1; c <= c2; ++c)
        m_series.append({absoluteRange(c, r1, c, r2), QString(), QString()});
}

TExcelChartBook::Series &TExcelChartBook::series(int index)
{
    requireChart();
    if (index < 1 || index > m_series.size())
        throw TExcelError(QStringLiteral("无效的系列：") + QString::number(index));
    return m_series[index - 1];
}

void TExcelChartBook::SetSeriesXValues(int index, const QString &reference)
{
    series(index).categories = R1C1ToA1(reference);
}

void TExcelChartBook::SetSeriesName(int index, const QString &reference)
{
    series(index).name = R1C1ToA1(reference);
}

void TExcelChartBook::SaveAs(const QString &fileName)
{
    if (!m_open)
        throw TExcelError(QStringLiteral("没有打开的工作簿"));
    if (m_displayAlerts && QFileInfo::exists(fileName))
        throw TExcelError(QStringLiteral("文件已经存在：") + fileName);
    const QByteArray path = fileName.toUtf8();
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        throw TExcelError(QStringLiteral("无法创建文件：") + fileName);
    lxw_worksheet *ws = workbook_add_worksheet(wb, SheetName.toUtf8().constData());
    for (auto it = m_cells.constBegin(); it != m_cells.constEnd(); ++it) {
        const lxw_row_t row = lxw_row_t(it.key().first - 1);
        const lxw_col_t col = lxw_col_t(it.key().second - 1);
        const QVariant &v = it.value();
        const int type = v.typeId();
        // Other types, unsigned integers and booleans included, are written as their text.
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Float)
            worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
        else
            worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr);
    }
    if (m_chart) {
        lxw_chart *chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
        // Excel shares the first series' categories among all series of a column chart.
        const QString categories = m_series.isEmpty() ? QString() : m_series.first().categories;
        for (const Series &s : m_series) {
            const QByteArray cats = (s.categories.isEmpty() ? categories : s.categories).toUtf8();
            const QByteArray vals = s.values.toUtf8();
            // Without any categories the writer gets a null pointer, and Excel numbers the points
            // itself.
            lxw_chart_series *series = chart_add_series(chart, cats.isEmpty() ? nullptr : cats.constData(), vals.constData());
            // The name is a reference starting with "=", so the series label follows the cell's
            // content.
            if (!s.name.isEmpty())
                chart_series_set_name(series, s.name.toUtf8().constData());
        }
        if (m_hasTitle) {
            // The writer takes a name beginning with "=" for a formula; a description such as
            // "=1+1 收入" is text and goes into the title as it is.
            const QByteArray title = m_title.toUtf8();
            // The blank makes the writer set up a literal title whose text is then swapped.
            chart_title_set_name(chart, " ");
            if (chart->title.name) {
                free(chart->title.name);
                // The writer releases this string with free when the workbook closes, so it must
                // be allocated by strdup.
                chart->title.name = strdup(title.constData());
            }
        }
        lxw_chart_options opt{};
        opt.x_offset = int32_t(pixels(m_left));
        opt.y_offset = int32_t(pixels(m_top));
        // The writer's default chart is 480 by 288 pixels: a width of 360 points is 480 pixels,
        // scale 1.0.
        opt.x_scale = pixels(m_width) / 480.0;
        opt.y_scale = pixels(m_height) / 288.0;
        worksheet_insert_chart_opt(ws, 0, 0, chart, &opt);
    }
    // Closing writes the file and frees wb even on failure, so wb must not be used afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw TExcelError(QString::fromUtf8(lxw_strerror(err)));
}

void TExcelChartBook::Quit() { *this = TExcelChartBook(); }
