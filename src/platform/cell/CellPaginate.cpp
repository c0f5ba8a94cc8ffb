/*
 * Cuts a rectangle of rows and columns into printed pages by filling each page greedily. Columns
 * are cut into bands first, then rows, where repeated titles and merged ranges can shorten a band;
 * the page list crosses the two. Both loops take at least one line per band, so they end even when
 * a line is larger than the page.
 */
#include "CellPaginate.h"

#include <algorithm>

namespace CellPrint {

namespace {

// An index outside the list or a negative size counts as 0, so such a line takes no room.
double sizeAt(const std::vector<double> &sizes, int i)
{
    return (i >= 0 && i < int(sizes.size())) ? std::max(0.0, sizes[size_t(i)]) : 0.0;
}

struct Band
{
    int first;
    int last;
};

} // namespace

std::vector<CellPrintPage> paginate(const std::vector<double> &rowSizes,
                                    const std::vector<double> &colSizes, int firstRow, int lastRow,
                                    int firstCol, int lastCol, int titleFirst, int titleLast,
                                    double pageWidth, double pageHeight,
                                    const std::vector<std::pair<int, int>> &mergeRowRanges)
{
    std::vector<CellPrintPage> pages;
    if (lastRow < firstRow || lastCol < firstCol || pageWidth <= 0 || pageHeight <= 0)
        return pages;

    std::vector<Band> colBands;
    for (int c = firstCol; c <= lastCol;) {
        double used = 0;
        int end = c;
        while (end <= lastCol && used + sizeAt(colSizes, end) <= pageWidth) {
            used += sizeAt(colSizes, end);
            ++end;
        }
        if (end == c)
            ++end;  // a column wider than the page still prints, cut at the page edge
        colBands.push_back({c, end - 1});
        c = end;
    }

    double titleHeight = 0;
    bool haveTitles = titleFirst >= 0 && titleLast >= titleFirst;
    if (haveTitles) {
        for (int r = titleFirst; r <= titleLast; ++r)
            titleHeight += sizeAt(rowSizes, r);
        // Titles that leave no room for the body are not repeated.
        if (titleHeight >= pageHeight)
            haveTitles = false;
    }

    std::vector<Band> rowBands;
    std::vector<bool> bandTitles;
    for (int r = firstRow; r <= lastRow;) {
        // A band that starts at or above the last title row gets the full height. With pages of
        // 100 and titles of 20 in rows 0 to 1, the band from row 0 has 100 to fill and the later
        // ones 80.
        const bool titles = haveTitles && r > titleLast;
        const double avail = titles ? pageHeight - titleHeight : pageHeight;
        double used = 0;
        int end = r;
        while (end <= lastRow && used + sizeAt(rowSizes, end) <= avail) {
            used += sizeAt(rowSizes, end);
            ++end;
        }
        if (end == r)
            ++end;
        // Do not cut a merged range in two when it fits on a page of its own.
        for (bool moved = true; moved && end <= lastRow;) {
            moved = false;
            for (const auto &[top, bottom] : mergeRowRanges) {
                // Requiring top > r leaves at least one row in the band. Moving the end up can cut
                // another range, hence the repeat: range 3 to 6 moves end from 5 to 3, and range 2
                // to 3 then moves it to 2.
                if (top > r && top < end && bottom >= end) {
                    double h = 0;
                    for (int k = top; k <= bottom; ++k)
                        h += sizeAt(rowSizes, k);
                    if (h <= avail) {
                        end = top;
                        moved = true;
                    }
                }
            }
        }
        rowBands.push_back({r, end - 1});
        bandTitles.push_back(titles);
        r = end;
    }

    for (const Band &cb : colBands) {
        for (size_t i = 0; i < rowBands.size(); ++i) {
            CellPrintPage p;
            p.firstRow = rowBands[i].first;
            p.lastRow = rowBands[i].last;
            p.firstCol = cb.first;
            p.lastCol = cb.last;
            p.titleRows = bandTitles[i];
            pages.push_back(p);
        }
    }
    return pages;
}

} // namespace CellPrint
