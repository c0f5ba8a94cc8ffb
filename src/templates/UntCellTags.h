#pragma once
// The designer's rules for the current cell, without widgets: which region a row lies in, the
// default design tag of a cell that has none, which cell commands are offered, how the format bar
// reflects the cell, and the tag described in words for the memo beside the grid.
#include <QString>

enum class TRegion { Head, Data, Tail };

// Head 1 <= r < startRow, data startRow <= r < tailRow, tail otherwise.
TRegion RegionOfRow(int row, int startRow, int tailRow);

// The default tags of a cell without one.
QString DefaultHeadTag(bool head, const QString &cellText);
QString DefaultColumnTag(int repType, int col);
// The tag the basic-properties command edits when the cell has none: the head default for rows
// 1 to startRow - 1 and every row of a cover, the column default in the data rows, else the tail's.
QString DefaultTagOfCell(int repType, int col, int row, int startRow, int tailRow, const QString &cellText);
// The cell settings tag of a fixed table's data cell: its own (completed) or its column's.
QString CellSettingsTag(const QString &cellTag, const QString &columnTag, int col);

// What the current cell offers.
struct TCellTools {
    bool setFormula = false;   // TB_SetFormula / N_SetFormula
    bool setForm = false;      // TB_SetForm / N_SetForm
    bool selField = false;     // Tbtn_selfield / N_selfield
    bool canculate = false;    // Tbtn_Canculate / N_Canculate
    bool total = false;        // Tbtn_total / N_Total
    bool totalPressed = false;
    bool showTotal = false;    // N_ShowTotal
    bool showTotalChecked = false;
    bool merge = false;        // the four merge buttons
    int inputType = 5;         // of a data cell: 0 typing allowed, 5 none; -1 leave (head and tail)
    bool isHeadOrTail = false;
};
struct TCellState {
    int repType = 0;
    int startRow = -1, tailRow = -1;
    int totalType = 0, totalShowCol = 0;
    int col = 0, row = 0;
    QString cellTag;           // the cell's note
    QString columnTag;         // the note of the column's cell in startRow
};
TCellTools CellToolsOf(const TCellState &s);

// The format bar for the current cell.
struct TFormatButtons {
    bool bold = false, italic = false, underline = false, wrap = false;
    bool left = false, centre = false, right = false;
    bool top = false, middle = false, bottom = false;
};
TFormatButtons FormatButtonsOf(int fontStyle, int align, int textStyle);

// The memo's words for a tag (a head/tail tag, a column tag or a cell tag).
QString DescribeTag(const QString &tag, int repType);

// Characters that would break a "|"-record or a formula where names and texts are stored.
bool HasRecordBreakingChar(const QString &text);
// "不能输入字符：| : / ( )" style message naming what is refused.
QString RecordBreakingCharMessage();
