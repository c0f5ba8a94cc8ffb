#pragma once
// Drawing of sheet cells, shared by the view and by printing so that paper shows what the screen
// shows. Coordinates are the model's pixels (96 per inch at zoom 1); the caller scales the painter
// for zoom or for the printer's resolution.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <vector>

class QPainter;
class CellWorkbook;
struct CellFormat;
struct CellRange;

namespace CellPaint {

// The font a cell format shows: its face (or a CJK face of this machine when the face is not
// installed, so Chinese never falls back to boxes), size in model pixels, bold/italic/underline.
QFont cellFont(const CellWorkbook &book, const CellFormat &format);
// The installed face used in place of faces this machine lacks.
QString fallbackFace();

struct Options
{
    bool gridLines = true;
    bool printing = false;          // no white fills, pen widths in model pixels
    QColor gridColor = QColor(0xd4, 0xd4, 0xd4);
    // Last frozen column and row (0 none): the texts of merged ranges that reach across them are
    // not drawn by paintBlock, the caller draws them once with paintText.
    int splitCol = 0;
    int splitRow = 0;
};

// Paints rows r1..r2 and columns c1..c2 of a sheet with the top left corner of cell (c1, r1) at
// origin. Merged ranges that reach into the block from outside are drawn whole; the caller clips
// the painter to the block's area. Hidden rows and columns take no space.
void paintBlock(QPainter &p, const CellWorkbook &book, int sheet, int c1, int r1, int c2, int r2,
                QPointF origin, const Options &options);

// The text of one cell or merged range in rect (model pixels), clipped to it.
void paintText(QPainter &p, const CellWorkbook &book, int sheet, const CellRange &range,
               const QRectF &rect, const Options &options);

// Alignment flags for drawText from the control's alignment bits and the cell's kind.
int textFlags(int align, bool number, bool wrap);

// The width (model pixels) that shows the column's texts in full, not counting merged cells;
// at least minimum. A column without such texts keeps its width.
int fitColumnWidth(const CellWorkbook &book, int sheet, int col, int minimum = 8);

} // namespace CellPaint
