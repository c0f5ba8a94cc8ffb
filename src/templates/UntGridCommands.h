#pragma once
// The designer's grid commands: clipboard, rows and columns with the bookkeeping of the three
// regions, merging, fonts, alignment, wrapping, borders, zoom and grid lines. The rules that need
// no widget are free functions; TGridCommands puts the buttons on the designer's format bars and
// holds their handlers. Every command acts on the selection of the designer's grid and only in
// the edit state; what it changes reaches the tables when the template is saved.
#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class TfrmReportTemplate;

namespace GridText {
inline const QString ListTailInsert = QStringLiteral("行浮动表不能自由增加数据区记录！");
inline const QString FontSizeEmpty = QStringLiteral("字体大小不能为空!");
inline const QString ZoomEmpty = QStringLiteral("显示比例不能为空!");
inline const QString CalculateDone = QStringLiteral("计算完毕!");
}  // namespace GridText

// The region rows of a drawn template: the first head row, StartRow and TailRow (-1 for a cover).
struct TRegionRows {
    int head = 1, start = -1, tail = -1;
    friend bool operator==(const TRegionRows &, const TRegionRows &) = default;
};
enum class TRowsJoin { Head, Data, Tail };
// The region that n rows inserted before row r1 join: the head from the first head row up to
// StartRow, the data region after StartRow up to TailRow, else the tail.
TRowsJoin RegionOfInsert(const TRegionRows &r, int r1);
TRegionRows RegionsAfterInsert(const TRegionRows &r, int r1, int n);
// Rows r1..r2 deleted (the caller refused a range holding a region's first row): rows of the head
// move StartRow and TailRow up, rows of the data region move TailRow.
TRegionRows RegionsAfterDelete(const TRegionRows &r, int r1, int r2);

// A fixed form's in-report cell formula after its rows moved: every term's row r becomes
// newRow(r); a row that newRow maps to 0 is gone, and the term keeps 0, which no save takes.
// Terms quoting another report are left as written.
QString MoveFormulaRows(const QString &formula, const std::function<int(int row)> &newRow);

// 2 bold + 4 italic + 8 underline.
int FontStyleOf(bool bold, bool italic, bool underline);
// The alignment with a new horizontal value (1, 4, 2), keeping the vertical bits, and the other way.
int WithHorizontalAlign(int align, int horizontal);
int WithVerticalAlign(int align, int vertical);
// The border style of the style box: its entry + 2, and 2 whenever it shows "细线".
int BorderStyleOfBox(int entry, const QString &text);
// The zoom of the zoom box's text ("75%" gives 0.75); 0 for a text it cannot read.
double ZoomOfText(const QString &text);

class TGridCommands : public QObject
{
    Q_OBJECT
public:
    // Puts the buttons on the form's ToolBar2, ToolBar3 and ToolBar4 and listens to its grid.
    explicit TGridCommands(TfrmReportTemplate &form);

    // The edit state enables every command, the view state none (the bars are disabled with it).
    void SetEditState(bool edit);
    // The format bar shows the cell's font, size, styles, alignment and wrapping.
    void ReflectFormat(int col, int row);
    // The four merge buttons follow the current cell's region.
    void SetMergeEnabled(bool enabled);
    // Reads the region rows back from the labels of column 0 (after undo and redo).
    void ResyncRegions();
    // Gives every data cell the input type that the current-cell rule gives it, so that moving the
    // cursor changes nothing that undo would have to step over.
    void ApplyInputTypes();

    // Components.
    QAction *TB_Cut, *TB_Copy, *TB_Paste, *TB_Undo, *TB_Redo, *TB_Find, *TB_FindNext, *TB_GridBack;
    QAction *TB_FormatColInsertCol, *TB_FormatRowInsertRow, *TB_FormatColAppendCol, *TB_FormatRowAppendRow,
        *TB_FormatColDelCol, *TB_FormatRowDelRow, *TB_FormatSheetSize, *TB_FormatMerge, *TB_FormatUnMerge,
        *TB_MergeCol, *TB_MergeRow, *TB_FormulaCalculateAll;
    QAction *TB_FontStyleBold, *TB_FontStyleItalic, *TB_FontStyleUnderline, *TB_TextStyle;
    QAction *TB_FontAlignLeft, *TB_FontAlignBet1, *TB_FontAlignRight, *TB_FontAligntop, *TB_FontAlignBet2,
        *TB_FontAlignbottom;
    QAction *TB_DrawGridLine, *TB_ClearGridLine;
    QMenu *PMenu_DrawGridLine = nullptr, *PMenu_ClearGridLine = nullptr;
    QAction *PMenu_DrawGridLine0, *PMenu_DrawGridLine1, *PMenu_DrawGridLine2, *PMenu_DrawGridLine3,
        *PMenu_DrawGridLine4, *PMenu_DrawGridLine5, *PMenu_DrawGridLine6, *PMenu_DrawGridLine7;
    QAction *TB_ClearGridLine0, *TB_ClearGridLine1, *TB_ClearGridLine2, *TB_ClearGridLine3, *TB_ClearGridLine4,
        *TB_ClearGridLine5, *TB_ClearGridLine6, *TB_ClearGridLine7;
    QComboBox *Combo_FontName = nullptr, *Combo_FontSize = nullptr, *Combo_ScreenScale = nullptr,
              *ComboBox3 = nullptr;

public slots:
    void TB_CutClick();
    void TB_CopyClick();
    void TB_PasteClick();
    void TB_UndoClick();
    void TB_RedoClick();
    void TB_FindClick();
    void TB_FindNextClick();
    void TB_GridBackClick();
    void TB_FormatColInsertColClick();
    void TB_FormatRowInsertRowClick();
    void TB_FormatColAppendColClick();
    void TB_FormatRowAppendRowClick();
    void TB_FormatColDelColClick();
    void TB_FormatRowDelRowClick();
    void TB_FormatSheetSizeClick();
    void TB_FormatMergeClick();
    void TB_FormatUnMergeClick();
    void TB_MergeColClick();
    void TB_MergeRowClick();
    void TB_FormulaCalculateAllClick();
    void TB_FontStyleClick();   // bold, italic and underline share it
    void TB_TextStyleClick();
    void TB_FontAlignHorizontalClick(int horizontal);
    void TB_FontAlignVerticalClick(int vertical);
    void PMenu_DrawGridLineClick(int kind);   // 0 to 7, the menu's order
    void TB_ClearGridLineClick(int kind);     // 0 to 7, the border kinds of the control
    void Combo_FontNameChange();
    void Combo_FontSizeChange();
    void Combo_ScreenScaleChange();
    void Cell1AllowSizeRow(int row, bool &allow);
    void Cell1AllowSizeCol(int col, bool &allow);
    void Cell1AllowInputFormula(int col, int row, bool &allow);

private:
    bool canRun() const;
    // The selection, clipped to the template's own cells (row 0 and column 0 are the labels).
    void selection(int &c1, int &r1, int &c2, int &r2) const;
    // Every selected cell, in the control's order.
    template<typename Fn> void forEachSelected(Fn fn);
    int sheet() const;
    // Relabels the regions, refreshes the tools of the current cell and closes the undo step.
    void finish(bool regions);
    void colourNewColumns(int first, int count);
    // The in-report cell formulas of a fixed form follow rows that were inserted or deleted.
    void moveFormulaRows(const std::function<int(int row)> &newRow);
    bool refuseMergeOverStartRow(int r1, int r2);

    TfrmReportTemplate &m_form;
    bool m_running = false;
};
