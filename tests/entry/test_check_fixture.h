#pragma once
// A shown report sheet built by hand on a bare report control (as loading leaves it), over a
// template and data table of the year, for the edit-session, check and save tests.
#include "EntryFixture.h"

#include "entry/UntCheckReport.h"
#include "entry/UntEntrySheet.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <ostream>

// Readable texts in the failure messages of these tests.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace varnolt::test {

struct SheetCol {
    QString FName;
    int FieldType = 2;
    QString Caption;
    int SizeNum = 20;
    bool IsCheckOnce = false;
    QString QTableName;   // non-empty: a quoted (enumeration) column
    bool IsCanculate = false;
    int EditType = 1;
};

class SheetFixture : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        os::setShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"));
        unit = TCheckUnit{unitId, QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"), true};
        EntryConnIndex = 1;
    }
    void TearDown() override
    {
        os::setShellOpenHandler({});
        EntryFixture::TearDown();
    }

    // A list (repType 1) or fixed form (0) with `rows` data rows from grid row `startRow`.
    void makeSheet(const QString &table, int repType, const QList<SheetCol> &cols, int rows, int startRow = 3)
    {
        reportId = addReport(table, repType, 0, startRow, startRow + rows, startRow + rows + 2, int(cols.size()) + 1);
        for (int i = 0; i < cols.size(); ++i) {
            const SheetCol &c = cols[i];
            const int id = addCol(reportId, {c.FName, c.FieldType, i + 1, false, c.EditType, c.IsCanculate, false, c.Caption});
            exec(1, QStringLiteral("UPDATE ReportCol SET SizeNum = ?, IsCheckOnce = ?, IsQuate = ? WHERE Id = ?"),
                 {c.SizeNum, c.IsCheckOnce ? 1 : 0, c.QTableName.isEmpty() ? 0 : 1, id});
            if (!c.QTableName.isEmpty())
                exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, ?, 'D_Name')"),
                     {id, reportId, c.QTableName});
        }
        applyTable(reportId);
        s = TEntrySheet();
        s.ReportId = reportId;
        s.RepType = repType;
        s.TableName = table;
        s.StartRow = startRow;
        s.FirstDataRow = startRow;
        s.LastDataRow = startRow + rows - 1;
        s.TailRow = startRow + rows;
        s.RowCount = repType == 1 ? rows : 0;
        cell.SetColumnCount(int(cols.size()) + 1, 0);
        cell.SetRowCount(startRow + rows + 2, 0);
        for (int i = 0; i < cols.size(); ++i) {
            const SheetCol &c = cols[i];
            TColData d;
            d.FName = c.FName;
            d.FieldType = c.FieldType;
            d.Caption = c.Caption.isEmpty() ? c.FName : c.Caption;
            d.SizeNum = c.SizeNum;
            d.IsCheckOnce = c.IsCheckOnce;
            d.IsQuate = !c.QTableName.isEmpty();
            d.QTableName = c.QTableName;
            d.IsCanculate = c.IsCanculate;
            d.EditType = c.EditType;
            s.Columns << d;
            cell.SetCellNote(i + 1, 0, 0, c.FName);
            cell.SetCellString(i + 1, startRow - 1, 0, d.Caption);
        }
    }
    // Texts of one grid row from column 1 on; numbers of integer and amount columns as numbers.
    void setRow(int row, const QStringList &texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            setText(i + 1, row, texts[i]);
    }
    void setText(int col, int row, const QString &text)
    {
        const TColData *c = s.Column(col);
        bool ok = false;
        const double n = text.toDouble(&ok);
        if (c && (c->FieldType == 1 || c->FieldType == 3 || c->FieldType == 4 || c->FieldType == 5) && ok) {
            cell.SetCellValueType(col, row, 0, 1);
            cell.SetCellDecimals(col, row, 0, c->FieldType == 1 || c->FieldType == 5 ? 0 : 2);
            cell.SetCellNumber(col, row, 0, n);
        } else {
            cell.SetCellString(col, row, 0, text);
        }
    }
    // Stores a row of the unit (or of another unit) in the sheet's table; returns its Id.
    qint64 storeRow(const QStringList &names, const QVariantList &values, int owner, const QString &code)
    {
        const QStringList marks(names.size(), QStringLiteral("?"));
        return insert(1, QStringLiteral("INSERT INTO %1 (UnitId, UnitCode, OutFlag, RecieveFlag, %2) VALUES (?, ?, 0, 0, %3)")
                             .arg(s.TableName, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                      QVariantList{owner, code} + values);
    }

    // The check report's text, read as GBK.
    static QString readGbk(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QStringDecoder gbk("GBK");
        return gbk.decode(f.readAll());
    }
    QString checkPath(const QString &tab) const { return CheckReportFolder() + SheetCheckFileName(unit.Name, unit.Code, tab); }

    TCell5 cell;
    TEntrySheet s;
    TCheckUnit unit;
    int unitId = 0;
    int reportId = 0;
    QStringList opened;
};

} // namespace varnolt::test
