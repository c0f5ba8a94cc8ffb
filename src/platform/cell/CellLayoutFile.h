#pragma once
// The control's own layout file: one sheet (SaveSheetFile, the cached report layouts "*.rep") or a
// whole workbook (SaveWorkbook). One format for both:
//
//   QDataStream, Qt 6.4 encoding, big endian
//   quint32 magic 0x56434C35 ("VCL5"), quint16 version (1), quint16 kind (1 sheet, 2 workbook)
//   QStringList font faces (index = font index), QVector<QRgb> palette (index = colour index)
//   quint32 format count, then per format every field of CellFormat in declaration order
//   quint32 sheet count, then per sheet:
//     label, showLabel, showGridLines, zoom, rowCount, colCount, row heights, column widths,
//     hidden rows, hidden columns, merges (col1,row1,col2,row2 each), frozen rows and columns,
//     select mode, current cell, page setup (every CellPageSetup field),
//     quint32 number of stored cells, then per cell: row, col, kind, text, number, formula,
//     note, format index, formula error flag
//   quint32 end marker 0x454E4421 ("END!")
//
// Everything is read into a new workbook state first and checked (counts, indices and ranges
// within bounds, the end marker present); only a complete, consistent file replaces the
// workbook's sheets, so a truncated or foreign file fails and leaves the model as it was. Fonts and
// colours are mapped by face and RGB into the receiving workbook's tables.

#include <QString>

class CellWorkbook;

namespace CellLayoutFile {

constexpr quint32 Magic = 0x56434C35;
constexpr quint16 Version = 1;

// sheet -1 writes the whole workbook.
bool save(const CellWorkbook &book, const QString &path, int sheet, QString *error);
// Loads a file into sheet (a sheet file, or the first sheet of a workbook file), or with sheet -1
// a workbook file in place of every sheet.
bool load(CellWorkbook &book, const QString &path, int sheet, QString *error);

} // namespace CellLayoutFile
