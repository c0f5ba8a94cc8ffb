/*
 * Applies a column note's font settings to one cell and hides the progress window; each text
 * converts separately, so one bad item does not stop the others.
 */
#include "entry/UntEntrySheet.h"

#include "core/UntShowProgress.h"
#include "platform/cell/TCell5.h"

int EntryConnIndex = 1;

void ApplyColumnFont(TCell5 &cell, const TColData &c, int col, int row, int sheet)
{
    bool ok = false;
    const int font = c.Font.toInt(&ok);
    if (ok)
        cell.SetCellFont(col, row, sheet, font);
    const int style = c.FontStyle.toInt(&ok);
    if (ok)
        cell.SetCellFontStyle(col, row, sheet, style);
    const double size = c.FontSize.toDouble(&ok);
    // Zero parses as a number, so the size needs its own check.
    if (ok && size > 0)
        cell.SetCellFontSize(col, row, sheet, size);
    const int align = c.Align.toInt(&ok);
    if (ok)
        cell.SetCellAlign(col, row, sheet, align);
}

void CloseProgressWindow()
{
    if (frmShowProgress)
        frmShowProgress->hide();
}
