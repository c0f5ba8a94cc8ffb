#pragma once
// Printing and preview of one sheet from the model alone (hidden controls print too).
//
// Page setup codes (CellPageSetup, set through TCell5):
// - paper 8 A3, 9 A4, 11 A5 (anything else prints on A4);
// - orientation 0 portrait, 1 landscape (the templates' PaperOrient codes);
// - margins in tenths of a millimetre; the cells print inside them, page texts in the margin;
// - print title rows repeat at the top of every page that starts below them;
// - the page text ("&P" page number, "&S" page count, "&D" today's date as yyyy-MM-dd) prints at
//   its position: 0 bottom centre, 1 bottom left, 2 bottom right, 3 top centre, 4 top left,
//   5 top right;
// - print option kind 1: grid lines on paper (value 1) or not (0, the default).
// Rows and columns print from 1 to the last one holding anything (text, format, merge); row 0 and
// column 0 (labels, notes) never print.

#include <QDate>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <vector>

#include "CellPaginate.h"

class CellWorkbook;
struct CellPageSetup;
class QPrinter;
class QPagedPaintDevice;

namespace CellPrint {

constexpr int OptionGridLines = 1;

// The page as Qt describes it: paper, orientation, no device margins (we place everything).
QPageLayout pageLayout(const CellPageSetup &setup);
// Page size and body rectangle (inside the margins) in model pixels (96 per inch).
QRectF pageRectPx(const CellPageSetup &setup);
QRectF bodyRectPx(const CellPageSetup &setup);

// "&P", "&S" and "&D" replaced; "&&" is a literal "&".
QString expandPageText(const QString &text, int page, int pageCount, const QDate &date);

// Last row and column holding anything (at least 0).
void usedExtent(const CellWorkbook &book, int sheet, int &lastCol, int &lastRow);

// The pages of a sheet under its page setup.
std::vector<CellPrintPage> pages(const CellWorkbook &book, int sheet);

// Prints every page of the sheet on the device (a QPrinter, a QPdfWriter). Answers the number of
// pages printed, 0 when the device could not be opened. An empty sheet prints one blank page.
int printSheet(const CellWorkbook &book, int sheet, QPagedPaintDevice *device);

// Writes the sheet as a PDF file (fonts embedded). Pages printed, 0 on failure.
int printToPdf(const CellWorkbook &book, int sheet, const QString &path);

// Sets paper, orientation and full-page mode of a printer from the setup.
void applyToPrinter(const CellPageSetup &setup, QPrinter &printer);

} // namespace CellPrint
