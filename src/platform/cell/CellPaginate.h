#pragma once
#include <vector>

namespace CellPrint {

// One printed page: a block of body rows and a block of columns; the title rows, when the page
// repeats them, are printed above the body rows.
struct CellPrintPage
{
    int firstRow = 0;
    int lastRow = -1;
    int firstCol = 0;
    int lastCol = -1;
    bool titleRows = false;  // the sheet's print title rows are drawn above the body
};

// Splits rows firstRow..lastRow and columns firstCol..lastCol into pages of the given body size
// (same unit as the sizes). Sizes are indexed by row/column number; a size of 0 is a hidden line.
// Title rows titleFirst..titleLast (-1 when none) repeat at the top of every page that starts below
// them. Pages run down first, then across. A line larger than a page gets a page of its own.
// mergeRowRanges lists vertical spans [top, bottom] of merged cells: a page break is moved above
// such a span when the span fits on one page, so that merged heads are not cut in two.
std::vector<CellPrintPage> paginate(const std::vector<double> &rowSizes,
                                    const std::vector<double> &colSizes,
                                    int firstRow, int lastRow, int firstCol, int lastCol,
                                    int titleFirst, int titleLast, double pageWidth,
                                    double pageHeight,
                                    const std::vector<std::pair<int, int>> &mergeRowRanges = {});

} // namespace CellPrint
