#pragma once
// Excel export of the report control: one sheet or the whole workbook as an .xlsx file with
// values (numbers stay numbers), number formats, fonts, colours, borders, merges, widths and heights.
// Row 0 and column 0 (labels and notes) are not exported: model cell (c, r) becomes Excel cell
// (c - 1, r - 1), so "B12" names the same cell in both.

#include <QString>

class CellWorkbook;

namespace CellExcel {

// sheet -1 writes every sheet of the workbook, each as one worksheet named after its tab label.
// Answers the number of worksheets written (positive) on success, 0 when the file could not be
// written; error (when given) then tells why.
int exportToFile(const CellWorkbook &book, const QString &path, int sheet, QString *error = nullptr);

// An Excel worksheet name from a tab label: forbidden characters replaced, at most 31 characters,
// unique among used (compared without case); fallback "Sheet<n>" for an empty label.
QString worksheetName(const QString &label, int sheetNumber, const QStringList &used);

} // namespace CellExcel
