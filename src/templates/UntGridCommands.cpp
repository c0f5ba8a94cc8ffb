/*
 * Runs the formatting and structure tools of the report template designer: it builds the buttons,
 * boxes and menus on three of the form's toolbars and applies each click to the form's grid. A
 * handler that edits the grid asks canRun, reads the selection, changes cells through the control
 * and ends in finish, which redraws the region labels if asked and marks an undo step. The head,
 * data and tail regions are held as row numbers in the form, so row commands must move those
 * numbers and the row references inside formula tags together with the grid rows. After undo or
 * redo the start and tail rows are read back from the labels in column 0. The free functions at
 * the top hold the arithmetic and touch neither the form nor the grid.
 */
#include "UntGridCommands.h"

#include "FormulaGrammar.h"
#include "UntCellTags.h"
#include "UntLoadReport.h"
#include "UntNoteCodec.h"
#include "UntReportTemplate.h"

#include "core/UntPublic.h"
#include "platform/cell/TCell5.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

// ---------------------------------------------------------------- rules

TRowsJoin RegionOfInsert(const TRegionRows &r, int r1)
{
    // The start row itself counts as head: rows inserted there go in front of it and push it down,
    // so the data area still begins at the same content.
    if (r1 >= r.head && r1 <= r.start)
        return TRowsJoin::Head;
    // The tail row counts as data, because rows inserted in front of it lengthen the data area.
    // With start 3 and tail 6, the rows 4, 5 and 6 all answer Data.
    if (r1 > r.start && r1 <= r.tail)
        return TRowsJoin::Data;
    return TRowsJoin::Tail;
}

// Gives the region rows as they stand once n rows have been put in front of r1; r must hold the
// rows from before the insert. With start 3, tail 6 and n = 2, r1 = 3 gives 5 and 8, r1 = 6 gives
// 3 and 8, and r1 = 7 changes nothing.
TRegionRows RegionsAfterInsert(const TRegionRows &r, int r1, int n)
{
    TRegionRows out = r;
    switch (RegionOfInsert(r, r1)) {
    case TRowsJoin::Head:
        out.start += n;
        out.tail += n;
        break;
    case TRowsJoin::Data:
        out.tail += n;
        break;
    case TRowsJoin::Tail:
        break;
    }
    return out;
}

// Gives the region rows after the rows r1 to r2, both included, are gone. With start 3 and tail 8,
// deleting 1 to 2 gives 1 and 6, deleting 4 to 5 gives 3 and 6, and deleting 8 to 9 leaves both. A
// range that takes in the start row or reaches across the tail row has no case here, so the caller
// must rule it out first.
TRegionRows RegionsAfterDelete(const TRegionRows &r, int r1, int r2)
{
    TRegionRows out = r;
    const int n = r2 - r1 + 1;
    if (r2 < r.start) {
        out.start -= n;
        out.tail -= n;
    } else if (r1 > r.start && r2 < r.tail) {
        // Both ends lie strictly inside the data area, so the start row stays where it is and only
        // the tail moves up.
        out.tail -= n;
    }
    return out;
}

// Rebuilds a cell formula with each term's row passed through newRow. It is all or nothing: one
// term that names a source, or has no readable row number, returns the whole formula as it came,
// since a half-moved formula would mix old and new rows.
QString MoveFormulaRows(const QString &formula, const std::function<int(int row)> &newRow)
{
    const QVector<CellFormulaTerm> terms = ParseCellFormula(formula);
    QString out;
    bool changed = false;
    for (const CellFormulaTerm &t : terms) {
        bool ok = false;
        const int row = t.rowNumber(&ok);
        if (t.HasSource || !ok)
            return formula;
        const int moved = newRow(row);
        changed = changed || moved != row;
        // The operators around a term are copied as parsed; only the row inside the term text is
        // new.
        out += t.SingleMethod + CellFormulaTermText(t.FName, t.Caption, moved) + t.Method;
    }
    // If no row moved, the original text goes back instead of the rebuilt one, so callers can
    // compare the two strings to see whether there is anything to store. An empty formula takes
    // this way too.
    return changed ? out : formula;
}

// The three codes are added, so the result replaces a cell's whole font style rather than
// switching one part of it.
int FontStyleOf(bool bold, bool italic, bool underline)
{
    return (bold ? CellCode::Bold : 0) + (italic ? CellCode::Italic : 0) + (underline ? CellCode::Underline : 0);
}

// The mask keeps the vertical part of the old value and drops its horizontal part, so a cell set
// to top and left becomes top and right when right is given.
int WithHorizontalAlign(int align, int horizontal)
{
    return (align & CellCode::VMask) | horizontal;
}

// The counterpart of WithHorizontalAlign: the horizontal part survives and the vertical one is
// replaced.
int WithVerticalAlign(int align, int vertical)
{
    return (align & CellCode::HMask) | vertical;
}

// Turns the chosen entry of the line style box into the control's border style. Apart from the
// thin line, the style is the entry's position plus 2, so the second entry (position 1) gives 3;
// reordering the box would change the lines drawn.
int BorderStyleOfBox(int entry, const QString &text)
{
    if (text == QStringLiteral("细线"))
        return CellCode::Thin;
    return entry + 2;
}

// Reads a zoom factor from text such as "75%" or "75", both of which give 0.75. Zero means that
// the text gives no zoom: fewer than 2 or more than 4 characters, no whole number before the
// percent sign, or a value that is not positive. A lone "5" is thus refused, while "5%" gives
// 0.05.
double ZoomOfText(const QString &text)
{
    if (text.size() < 2 || text.size() > 4)
        return 0;
    const int percent = text.indexOf(QLatin1Char('%'));
    bool ok = false;
    // Only the part before the first percent sign is read; a text that begins with the sign leaves
    // an empty string, which fails to convert and ends as 0.
    const int value = (percent >= 0 ? text.left(percent) : text).trimmed().toInt(&ok);
    return ok && value > 0 ? value / 100.0 : 0;
}

// ---------------------------------------------------------------- the buttons

namespace {

QAction *addTool(QToolBar *bar, const char *name, const QString &text, const QString &hint, bool checkable = false)
{
    QAction *a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint);
    a->setCheckable(checkable);
    return a;
}

QAction *addItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

QComboBox *addBox(QToolBar *bar, const char *name, const QString &hint, int width, bool editable)
{
    auto *box = new QComboBox(bar);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(hint);
    box->setMinimumWidth(width);
    box->setEditable(editable);
    // Without NoInsert, Enter in an editable box would add the typed text to its list; the list
    // must stay as built, because the Enter handler in the constructor tells typed texts from
    // listed ones by searching it.
    if (editable)
        box->setInsertPolicy(QComboBox::NoInsert);
    bar->addWidget(box);
    return box;
}

// A button that opens its menu.
QAction *addMenuTool(QToolBar *bar, const char *name, const QString &text, const QString &hint, QMenu *menu)
{
    QAction *a = addTool(bar, name, text, hint);
    a->setMenu(menu);
    // The default popup mode of a tool button opens the menu only after the button is held down;
    // InstantPopup opens it on a plain click. The button exists only once the action is on the
    // bar, so this has to follow addTool.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
        b->setPopupMode(QToolButton::InstantPopup);
    return a;
}

}  // namespace

// Builds the tools in the order in which they appear on the bars, then connects them. The form's
// toolbars and its grid must already exist, as they are used at once; the form is the QObject
// parent and so destroys this object.
TGridCommands::TGridCommands(TfrmReportTemplate &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("GridCmds"));
    QToolBar *bar2 = form.ToolBar2, *bar3 = form.ToolBar3, *bar4 = form.ToolBar4;

    // ToolBar2: clipboard and find, fonts, styles, alignment, zoom.
    TB_Cut = addTool(bar2, "TB_Cut", QStringLiteral("剪切"), QStringLiteral("剪切"));
    TB_Copy = addTool(bar2, "TB_Copy", QStringLiteral("复制"), QStringLiteral("复制"));
    TB_Paste = addTool(bar2, "TB_Paste", QStringLiteral("粘贴"), QStringLiteral("粘贴"));
    TB_Undo = addTool(bar2, "TB_Undo", QStringLiteral("撤消"), QStringLiteral("撤消"));
    TB_Redo = addTool(bar2, "TB_Redo", QStringLiteral("重新执行"), QStringLiteral("重新执行"));
    // Hidden, yet still connected and kept enabled or disabled like the visible tools.
    TB_Undo->setVisible(false);
    TB_Redo->setVisible(false);
    TB_Find = addTool(bar2, "TB_Find", QStringLiteral("查找"), QStringLiteral("查找"));
    TB_FindNext = addTool(bar2, "TB_FindNext", QStringLiteral("查找下一个"), QStringLiteral("查找下一个"));
    TB_FindNext->setVisible(false);
    bar2->addSeparator();
    // A cell keeps its face as an index into the control's table, and every control starts with the
    // same built-in table: only those faces come back in data entry, on paper and next time.
    Combo_FontName = addBox(bar2, "Combo_FontName", QStringLiteral("字体"), 120, false);
    Combo_FontName->addItems(CellFontTable::builtInFaces());
    // Editable, so sizes outside the list can be typed; Combo_FontSizeChange checks them.
    Combo_FontSize = addBox(bar2, "Combo_FontSize", QStringLiteral("字号"), 56, true);
    for (int s : {5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72, 100, 200, 500, 1000, 2000})
        Combo_FontSize->addItem(QString::number(s));
    TB_FontStyleBold = addTool(bar2, "TB_FontStyleBold", QStringLiteral("粗"), QStringLiteral("粗体"), true);
    TB_FontStyleItalic = addTool(bar2, "TB_FontStyleItalic", QStringLiteral("斜"), QStringLiteral("斜体"), true);
    TB_FontStyleUnderline =
        addTool(bar2, "TB_FontStyleUnderline", QStringLiteral("下划"), QStringLiteral("下划线"), true);
    TB_TextStyle = addTool(bar2, "TB_TextStyle", QStringLiteral("拆行"), QStringLiteral("拆行显示"), true);
    bar2->addSeparator();
    TB_FontAlignLeft = addTool(bar2, "TB_FontAlignLeft", QStringLiteral("左"), QStringLiteral("居左"), true);
    TB_FontAlignBet1 = addTool(bar2, "TB_FontAlignBet1", QStringLiteral("中"), QStringLiteral("水平居中"), true);
    TB_FontAlignRight = addTool(bar2, "TB_FontAlignRight", QStringLiteral("右"), QStringLiteral("居右"), true);
    TB_FontAligntop = addTool(bar2, "TB_FontAligntop", QStringLiteral("上"), QStringLiteral("居上"), true);
    TB_FontAlignBet2 = addTool(bar2, "TB_FontAlignBet2", QStringLiteral("垂中"), QStringLiteral("垂直居中"), true);
    TB_FontAlignbottom = addTool(bar2, "TB_FontAlignbottom", QStringLiteral("下"), QStringLiteral("居下"), true);
    bar2->addSeparator();
    Combo_ScreenScale = addBox(bar2, "Combo_ScreenScale", QStringLiteral("显示比例"), 64, true);
    for (const char *z : {"200%", "150%", "125%", "100%", "75%", "50%", "25%", "10%", "1%"})
        Combo_ScreenScale->addItem(QLatin1String(z));
    Combo_ScreenScale->setCurrentText(QStringLiteral("100%"));

    // ToolBar3, after the cell tools: rows, columns and merging.
    bar3->addSeparator();
    TB_FormatColInsertCol = addTool(bar3, "TB_FormatColInsertCol", QStringLiteral("插入列"), QStringLiteral("插入列"));
    TB_FormatRowInsertRow = addTool(bar3, "TB_FormatRowInsertRow", QStringLiteral("插入行"), QStringLiteral("插入行"));
    TB_FormatColAppendCol = addTool(bar3, "TB_FormatColAppendCol", QStringLiteral("追加列"), QStringLiteral("追加列"));
    TB_FormatRowAppendRow = addTool(bar3, "TB_FormatRowAppendRow", QStringLiteral("追加行"), QStringLiteral("追加行"));
    TB_FormatColDelCol = addTool(bar3, "TB_FormatColDelCol", QStringLiteral("删除列"), QStringLiteral("删除列"));
    TB_FormatRowDelRow = addTool(bar3, "TB_FormatRowDelRow", QStringLiteral("删除行"), QStringLiteral("删除行"));
    TB_FormatSheetSize =
        addTool(bar3, "TB_FormatSheetSize", QStringLiteral("设置表格大小"), QStringLiteral("设置表格大小"));
    TB_FormatSheetSize->setVisible(false);
    bar3->addSeparator();
    TB_FormatMerge = addTool(bar3, "TB_FormatMerge", QStringLiteral("组合"), QStringLiteral("组合单元格"));
    TB_FormatUnMerge = addTool(bar3, "TB_FormatUnMerge", QStringLiteral("取消组合"), QStringLiteral("取消组合单元"));
    TB_MergeCol = addTool(bar3, "TB_MergeCol", QStringLiteral("行组合"), QStringLiteral("行组合"));
    TB_MergeRow = addTool(bar3, "TB_MergeRow", QStringLiteral("列组合"), QStringLiteral("列组合"));

    // ToolBar4: borders, grid lines, recalculation.
    ComboBox3 = addBox(bar4, "ComboBox3", QStringLiteral("边框线型"), 72, false);
    ComboBox3->addItems({QStringLiteral("细线"), QStringLiteral("中线"), QStringLiteral("粗线"), QStringLiteral("划线"),
                         QStringLiteral("点线"), QStringLiteral("点划线"), QStringLiteral("点点划线")});
    PMenu_DrawGridLine = new QMenu(&form);
    PMenu_DrawGridLine->setObjectName(QStringLiteral("PMenu_DrawGridLine"));
    // The position of an entry in this menu becomes the kind given to PMenu_DrawGridLineClick, so
    // its switch and its table of sides depend on this order: grid 0, box 1, top 2, bottom 3, left
    // 4, right 5, then the two diagonals.
    PMenu_DrawGridLine0 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine0", QStringLiteral("画网格线"));
    PMenu_DrawGridLine1 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine1", QStringLiteral("画框线"));
    PMenu_DrawGridLine2 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine2", QStringLiteral("画单元格上线"));
    PMenu_DrawGridLine3 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine3", QStringLiteral("画单元格下线"));
    PMenu_DrawGridLine4 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine4", QStringLiteral("画单元格左线"));
    PMenu_DrawGridLine5 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine5", QStringLiteral("画单元格右线"));
    PMenu_DrawGridLine6 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine6", QStringLiteral("画正斜线"));
    PMenu_DrawGridLine7 = addItem(PMenu_DrawGridLine, "PMenu_DrawGridLine7", QStringLiteral("画返斜线"));
    TB_DrawGridLine = addMenuTool(bar4, "TB_DrawGridLine", QStringLiteral("画线"), QStringLiteral("网格线"),
                                  PMenu_DrawGridLine);
    PMenu_ClearGridLine = new QMenu(&form);
    PMenu_ClearGridLine->setObjectName(QStringLiteral("PMenu_ClearGridLine"));
    // Here too the position is the kind, but the order differs from the drawing menu: left and
    // right come before top and bottom. The number goes unchanged to ClearRangeBorders, so the two
    // menus cannot share one table.
    TB_ClearGridLine0 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine0", QStringLiteral("抹网格线"));
    TB_ClearGridLine1 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine1", QStringLiteral("抹框线"));
    TB_ClearGridLine2 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine2", QStringLiteral("抹单元格左线"));
    TB_ClearGridLine3 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine3", QStringLiteral("抹单元格右线"));
    TB_ClearGridLine4 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine4", QStringLiteral("抹单元格上线"));
    TB_ClearGridLine5 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine5", QStringLiteral("抹单元格下线"));
    TB_ClearGridLine6 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine6", QStringLiteral("抹正斜线"));
    TB_ClearGridLine7 = addItem(PMenu_ClearGridLine, "TB_ClearGridLine7", QStringLiteral("抹反斜线"));
    TB_ClearGridLine = addMenuTool(bar4, "TB_ClearGridLine", QStringLiteral("抹线"), QStringLiteral("抹网格线"),
                                   PMenu_ClearGridLine);
    TB_GridBack = addTool(bar4, "TB_GridBack", QStringLiteral("表格线"), QStringLiteral("显示表格线"), true);
    TB_GridBack->setChecked(true);
    TB_FormulaCalculateAll =
        addTool(bar4, "TB_FormulaCalculateAll", QStringLiteral("重算"), QStringLiteral("重算全表公式"));
    TB_FormulaCalculateAll->setVisible(false);

    // The tools are connected through triggered, which Qt emits for a user's click but not for
    // setChecked. ReflectFormat can therefore set the checkable buttons to a cell's format without
    // running the commands behind them.
    connect(TB_Cut, &QAction::triggered, this, &TGridCommands::TB_CutClick);
    connect(TB_Copy, &QAction::triggered, this, &TGridCommands::TB_CopyClick);
    connect(TB_Paste, &QAction::triggered, this, &TGridCommands::TB_PasteClick);
    connect(TB_Undo, &QAction::triggered, this, &TGridCommands::TB_UndoClick);
    connect(TB_Redo, &QAction::triggered, this, &TGridCommands::TB_RedoClick);
    connect(TB_Find, &QAction::triggered, this, &TGridCommands::TB_FindClick);
    connect(TB_FindNext, &QAction::triggered, this, &TGridCommands::TB_FindNextClick);
    connect(TB_GridBack, &QAction::triggered, this, &TGridCommands::TB_GridBackClick);
    connect(TB_FormatColInsertCol, &QAction::triggered, this, &TGridCommands::TB_FormatColInsertColClick);
    connect(TB_FormatRowInsertRow, &QAction::triggered, this, &TGridCommands::TB_FormatRowInsertRowClick);
    connect(TB_FormatColAppendCol, &QAction::triggered, this, &TGridCommands::TB_FormatColAppendColClick);
    connect(TB_FormatRowAppendRow, &QAction::triggered, this, &TGridCommands::TB_FormatRowAppendRowClick);
    connect(TB_FormatColDelCol, &QAction::triggered, this, &TGridCommands::TB_FormatColDelColClick);
    connect(TB_FormatRowDelRow, &QAction::triggered, this, &TGridCommands::TB_FormatRowDelRowClick);
    connect(TB_FormatSheetSize, &QAction::triggered, this, &TGridCommands::TB_FormatSheetSizeClick);
    connect(TB_FormatMerge, &QAction::triggered, this, &TGridCommands::TB_FormatMergeClick);
    connect(TB_FormatUnMerge, &QAction::triggered, this, &TGridCommands::TB_FormatUnMergeClick);
    connect(TB_MergeCol, &QAction::triggered, this, &TGridCommands::TB_MergeColClick);
    connect(TB_MergeRow, &QAction::triggered, this, &TGridCommands::TB_MergeRowClick);
    connect(TB_FormulaCalculateAll, &QAction::triggered, this, &TGridCommands::TB_FormulaCalculateAllClick);
    for (QAction *a : {TB_FontStyleBold, TB_FontStyleItalic, TB_FontStyleUnderline})
        connect(a, &QAction::triggered, this, &TGridCommands::TB_FontStyleClick);
    connect(TB_TextStyle, &QAction::triggered, this, &TGridCommands::TB_TextStyleClick);
    const std::pair<QAction *, int> horizontal[] = {
        {TB_FontAlignLeft, CellCode::HLeft}, {TB_FontAlignBet1, CellCode::HCenter}, {TB_FontAlignRight, CellCode::HRight}};
    // The init capture copies the code out of the structured binding, which a C++17 lambda cannot
    // capture by its plain name.
    for (const auto &[a, h] : horizontal)
        connect(a, &QAction::triggered, this, [this, h = h] { TB_FontAlignHorizontalClick(h); });
    const std::pair<QAction *, int> vertical[] = {
        {TB_FontAligntop, CellCode::VTop}, {TB_FontAlignBet2, CellCode::VCenter}, {TB_FontAlignbottom, CellCode::VBottom}};
    for (const auto &[a, v] : vertical)
        connect(a, &QAction::triggered, this, [this, v = v] { TB_FontAlignVerticalClick(v); });
    // The entries are numbered by their position in the menu, so they must all have been added
    // before this point.
    const QList<QAction *> draws = PMenu_DrawGridLine->actions();
    for (int k = 0; k < draws.size(); ++k)
        connect(draws[k], &QAction::triggered, this, [this, k] { PMenu_DrawGridLineClick(k); });
    const QList<QAction *> clears = PMenu_ClearGridLine->actions();
    for (int k = 0; k < clears.size(); ++k)
        connect(clears[k], &QAction::triggered, this, [this, k] { TB_ClearGridLineClick(k); });
    // A choice from the list, or a typed text ended with Enter. The box itself reports Enter on a
    // text of its list; a text outside it (an empty one included) comes from its line.
    const std::pair<QComboBox *, void (TGridCommands::*)()> boxes[] = {
        {Combo_FontName, &TGridCommands::Combo_FontNameChange},
        {Combo_FontSize, &TGridCommands::Combo_FontSizeChange},
        {Combo_ScreenScale, &TGridCommands::Combo_ScreenScaleChange}};
    // textActivated reports only a choice made by the user, so boxes filled or set from code do
    // not start a command.
    for (const auto &[box, handler] : boxes) {
        connect(box, &QComboBox::textActivated, this, handler);
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this, box = box, handler = handler] {
            if (box->findText(box->currentText()) < 0)
                (this->*handler)();
        });
    }

    TCell5 *cell = form.Cell1;
    // These three signals carry a bool by reference and the slots answer by writing to it, so the
    // connections must stay direct: a queued slot would answer too late.
    connect(cell, &TCell5::AllowSizeRow, this, &TGridCommands::Cell1AllowSizeRow);
    connect(cell, &TCell5::AllowSizeCol, this, &TGridCommands::Cell1AllowSizeCol);
    connect(cell, &TCell5::AllowInputFormula, this, &TGridCommands::Cell1AllowInputFormula);
    // Undo and redo from the keyboard restore the grid with its region labels; the region rows
    // follow them.
    const QMetaObject::Connection resync = connect(cell->model()->undoStack(), &QUndoStack::indexChanged, this, [this] {
        // While a command runs, the stack may move before the form's region rows have been brought
        // into line; m_running keeps the labels from being read at that moment. Outside the edit
        // state, or with a read-only workbook, the rows are left alone as well.
        if (!m_running && m_form.FState == 1 && !m_form.Cell1->WorkbookReadonly())
            ResyncRegions();
    });
    // The stack clears itself as the grid goes, when the form is half gone.
    connect(cell->model(), &QObject::destroyed, this, [resync] { QObject::disconnect(resync); });
}

// ---------------------------------------------------------------- states

void TGridCommands::SetEditState(bool edit)
{
    // The four merge tools are missing from this list because SetMergeEnabled switches them on its
    // own. Disabling the two menu buttons also closes the way to the entries of their menus.
    for (QAction *a : {TB_Cut, TB_Copy, TB_Paste, TB_Undo, TB_Redo, TB_Find, TB_FindNext, TB_GridBack,
                       TB_FormatColInsertCol, TB_FormatRowInsertRow, TB_FormatColAppendCol, TB_FormatRowAppendRow,
                       TB_FormatColDelCol, TB_FormatRowDelRow, TB_FormatSheetSize, TB_FormulaCalculateAll,
                       TB_FontStyleBold, TB_FontStyleItalic, TB_FontStyleUnderline, TB_TextStyle, TB_FontAlignLeft,
                       TB_FontAlignBet1, TB_FontAlignRight, TB_FontAligntop, TB_FontAlignBet2, TB_FontAlignbottom,
                       TB_DrawGridLine, TB_ClearGridLine})
        a->setEnabled(edit);
    for (QComboBox *box : {Combo_FontName, Combo_FontSize, Combo_ScreenScale, ComboBox3})
        box->setEnabled(edit);
    // The loop above has just enabled undo and redo with the rest, so their true state is set
    // after it, and only for editing; otherwise both stay off.
    if (edit) {
        TB_Undo->setEnabled(m_form.Cell1->CanUndo());
        TB_Redo->setEnabled(m_form.Cell1->CanRedo());
    }
}

void TGridCommands::SetMergeEnabled(bool enabled)
{
    for (QAction *a : {TB_FormatMerge, TB_FormatUnMerge, TB_MergeCol, TB_MergeRow})
        a->setEnabled(enabled);
}

// Shows the format of one cell in the font boxes and the checkable buttons. It only reads the
// grid, and so also serves to put back a box whose typed value was refused.
void TGridCommands::ReflectFormat(int col, int row)
{
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    const QString face = cell->FontIndexToName(cell->GetCellFontIndex(col, row, s));
    {
        // The boxes are silent while they are filled, so that showing a cell's font is not taken
        // for a change of it. The blockers end with this inner block.
        const QSignalBlocker b1(Combo_FontName), b2(Combo_FontSize);
        // A face that is not in the list gives -1, which leaves the box without a choice instead
        // of showing a wrong face.
        Combo_FontName->setCurrentIndex(Combo_FontName->findText(face));
        // The size is set as text and not looked up in the list, so a size that the list lacks can
        // still be shown.
        Combo_FontSize->setEditText(NoteNumber(cell->GetCellFontSize(col, row, s)));
    }
    const TFormatButtons f =
        FormatButtonsOf(cell->GetCellFontStyle(col, row, s), cell->GetCellAlign(col, row, s), cell->GetCellTextStyle(col, row, s));
    TB_FontStyleBold->setChecked(f.bold);
    TB_FontStyleItalic->setChecked(f.italic);
    TB_FontStyleUnderline->setChecked(f.underline);
    TB_TextStyle->setChecked(f.wrap);
    TB_FontAlignLeft->setChecked(f.left);
    TB_FontAlignBet1->setChecked(f.centre);
    TB_FontAlignRight->setChecked(f.right);
    TB_FontAligntop->setChecked(f.top);
    TB_FontAlignBet2->setChecked(f.middle);
    TB_FontAlignbottom->setChecked(f.bottom);
}

// Reads the start and tail rows back from the region labels in column 0, because the form's row
// fields are not restored together with the grid. Report type 2 and a form without a selected
// template are passed over.
void TGridCommands::ResyncRegions()
{
    if (m_form.FRepType == 2 || !m_form.SelectedTemplate())
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet(), rows = cell->GetRowCount(s);
    int start = -1, tail = -1;
    // Row 0 is the heading and is not searched. Should a label occur twice, the lowest row wins.
    for (int r = 1; r < rows; ++r) {
        const QString label = cell->GetCellString(0, r, s);
        if (label == DataAreaLabel)
            start = r;
        else if (label == TailAreaLabel)
            tail = r;
    }
    // Without a data label the grid gives no start row, and both fields keep their old values
    // rather than one being changed without the other.
    if (start < 0)
        return;
    m_form.FStartRow = start;
    // A template whose tail has no rows keeps its TailRow one past the last row, where no label is.
    m_form.FTailRow = tail > 0 ? tail : rows;
}

// Sets the input type of every cell in the data rows, from the start row up to but not including
// the tail row, as CellToolsOf derives it from the cell's tag, its column's tag and the region
// rows. Those rows must be up to date before the call.
void TGridCommands::ApplyInputTypes()
{
    if (m_form.FRepType == 2 || !m_form.SelectedTemplate())
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet(), cols = cell->GetColumnCount(s);
    // The input types are derived settings and not an edit by the user, so the modified state is
    // saved here and put back at the end.
    const int modified = cell->GetModified();
    TCellState st;
    st.repType = m_form.FRepType;
    st.startRow = m_form.FStartRow;
    st.tailRow = m_form.FTailRow;
    for (int c = 1; c < cols; ++c) {
        st.col = c;
        // The tag of a column is kept as the note of its cell in the start row, so it is read once
        // for the column and used for all of its rows.
        st.columnTag = cell->GetCellNote(c, m_form.FStartRow, s);
        for (int r = m_form.FStartRow; r >= 1 && r < m_form.FTailRow; ++r) {
            st.row = r;
            st.cellTag = cell->GetCellNote(c, r, s);
            // A negative type means that there is nothing to set, and the cell keeps the input
            // type it has.
            const int type = CellToolsOf(st).inputType;
            if (type >= 0)
                cell->SetCellInputType(c, r, s, type);
        }
    }
    cell->SetModified(modified);
}

// ---------------------------------------------------------------- helpers

bool TGridCommands::canRun() const
{
    // Commands run only in the edit state (FState 1), with a template selected, and not inside
    // another command that is still changing the grid.
    return !m_running && m_form.FState == 1 && m_form.SelectedTemplate();
}

int TGridCommands::sheet() const
{
    return m_form.Cell1->GetCurrentSheet();
}

// Gives the selected rectangle without the heading row and column. A selection from 0,0 to 3,2
// becomes 1,1 to 3,2, and the far corner never falls before the near one, so callers can count on
// at least one column and one row.
void TGridCommands::selection(int &c1, int &r1, int &c2, int &r2) const
{
    m_form.Cell1->GetSelectedRange(c1, r1, c2, r2, sheet());
    c1 = qMax(c1, 1);
    r1 = qMax(r1, 1);
    c2 = qMax(c2, c1);
    r2 = qMax(r2, r1);
}

// Calls fn for each selected cell outside the headings. It walks the control's own list of
// selected cells, not the bounding rectangle that selection returns. As a template defined in this
// source file, it can be used only from here.
template<typename Fn>
void TGridCommands::forEachSelected(Fn fn)
{
    TCell5 *cell = m_form.Cell1;
    int c = 0, r = 0;
    bool any = false;
    for (bool ok = cell->GetFirstSelectedCell(c, r); ok; ok = cell->GetNextSelectedCell(c, r)) {
        if (c < 1 || r < 1)
            continue;
        any = true;
        fn(c, r);
    }
    // When the walk found no usable cell, the current cell stands in for the selection, provided
    // it is not in a heading itself.
    if (!any && cell->GetCurrentColumn(sheet()) >= 1 && cell->GetCurrentRow(sheet()) >= 1)
        fn(cell->GetCurrentColumn(sheet()), cell->GetCurrentRow(sheet()));
}

// The common end of the editing commands. Pass true when rows or columns were added or removed:
// the labels and input types are then made anew from the form's region rows, which must already
// hold their new values.
void TGridCommands::finish(bool regions)
{
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    if (regions) {
        MarkReportAreas(*cell, m_form.FHeadRow, m_form.FStartRow, m_form.FTailRow, s);
        ApplyInputTypes();
    }
    // The tools of the current cell are refreshed inside the command's undo step.
    m_form.Cell1SelChanged(cell->GetCurrentColumn(s), cell->GetCurrentRow(s));
    cell->MarkUndoStep();
    // Asked only after the step has been marked, so that the answer takes in the command that has
    // just ended.
    TB_Undo->setEnabled(cell->CanUndo());
    TB_Redo->setEnabled(cell->CanRedo());
    cell->Repaint();
}

// Gives new columns the colour for cells not yet set up, in the data rows only; head and tail keep
// what the insert gave them. Call it once the columns exist.
void TGridCommands::colourNewColumns(int first, int count)
{
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    const int index = cell->ColorToIndex(DesignColour::NoSet);
    for (int c = first; c < first + count; ++c)
        for (int r = m_form.FStartRow; r >= 1 && r < m_form.FTailRow; ++r)
            cell->SetCellBackColor(c, r, s, index);
}

// Carries the row references in formula tags along when rows are inserted or deleted; newRow maps
// an old row number to its new one. It runs after the grid and the form's region rows have
// changed, because it looks for the tags at their new places. Only report type 0 is handled.
void TGridCommands::moveFormulaRows(const std::function<int(int row)> &newRow)
{
    if (m_form.FRepType != 0)
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    const int cols = cell->GetColumnCount(s);
    for (int r = m_form.FStartRow; r >= 1 && r < m_form.FTailRow; ++r)
        for (int c = 1; c < cols; ++c) {
            QString tag = cell->GetCellNote(c, r, s);
            // A short tag or one of another calculation type is left alone; only type "1" has its
            // formula moved.
            if (NoteItemCount(tag) <= 22 || NoteItem(tag, ColTag::CanculateType) != QLatin1String("1"))
                continue;
            const QString formula = NoteItem(tag, ColTag::CellFormula);
            const QString moved = MoveFormulaRows(formula, newRow);
            // Tags whose formula did not change are not written back, which spares the grid
            // needless changes.
            if (moved == formula)
                continue;
            SetNoteItem(tag, ColTag::CellFormula, moved);
            cell->SetCellNote(c, r, s, tag);
        }
}

// Returns true, after telling the user, when the rows r1 to r2 include the start row. The cells of
// that row carry the column tags that the other commands read for each column, so the merge
// commands call this first and stop on true.
bool TGridCommands::refuseMergeOverStartRow(int r1, int r2)
{
    if (m_form.FStartRow >= r1 && m_form.FStartRow <= r2) {
        ShowInfo(DesignerText::StartRowGuard);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- clipboard, undo, find

void TGridCommands::TB_CutClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    m_form.Cell1->CutRange(c1, r1, c2, r2, sheet());
    finish(false);
}

// Copying leaves the grid as it is, so there is no call to finish and no undo step.
void TGridCommands::TB_CopyClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    m_form.Cell1->CopyRange(c1, r1, c2, r2, sheet());
}

void TGridCommands::TB_PasteClick()
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    // Pasting begins at the current cell, moved off the heading row or column to row 1 or column 1
    // if need be.
    cell->PasteRange(qMax(1, cell->GetCurrentColumn(sheet())), qMax(1, cell->GetCurrentRow(sheet())), sheet(), 0);
    finish(false);
}

void TGridCommands::TB_UndoClick()
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    TB_Undo->setEnabled(cell->CanUndo());
    TB_Redo->setEnabled(cell->CanRedo());
    cell->Undo();
    // The region rows must follow the restored grid before the tools of the current cell are
    // refreshed, since those depend on the region a row belongs to. finish is not used here, as it
    // would mark a new undo step on top of the undo.
    ResyncRegions();
    m_form.Cell1SelChanged(cell->GetCurrentColumn(sheet()), cell->GetCurrentRow(sheet()));
}

void TGridCommands::TB_RedoClick()
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    TB_Undo->setEnabled(cell->CanUndo());
    TB_Redo->setEnabled(cell->CanRedo());
    cell->Redo();
    // As after an undo: first the region rows, then the tools of the current cell.
    ResyncRegions();
    m_form.Cell1SelChanged(cell->GetCurrentColumn(sheet()), cell->GetCurrentRow(sheet()));
}

void TGridCommands::TB_FindClick()
{
    if (canRun())
        m_form.Cell1->ShowFindDialog(0);
}

void TGridCommands::TB_FindNextClick() {}

void TGridCommands::TB_GridBackClick()
{
    if (!canRun())
        return;
    m_form.Cell1->ShowGridLines(TB_GridBack->isChecked() ? 1 : 0, sheet());
    m_form.Cell1->Repaint();
}

// ---------------------------------------------------------------- rows and columns

void TGridCommands::TB_FormatColInsertColClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    // As many columns are inserted as are selected: with columns 3 to 5 selected, three new ones
    // go in front of column 3.
    const int n = c2 - c1 + 1;
    m_running = true;
    m_form.Cell1->InsertColumns(c1, n, sheet());
    colourNewColumns(c1, n);
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatRowInsertRowClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    const int n = r2 - r1 + 1;
    // A list table keeps its single data row.
    if (m_form.FRepType == 1 && r1 == m_form.FTailRow) {
        // With start 4 and tail 5, row 5 is the only place that RegionOfInsert counts as data, so
        // refusing the tail row is enough to stop a list table from growing.
        ShowInfo(GridText::ListTailInsert);
        return;
    }
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    // The old region rows are kept, because both the shift and the later question of which region
    // was hit must be answered with the rows from before the insert.
    const TRegionRows before{m_form.FHeadRow, m_form.FStartRow, m_form.FTailRow};
    m_running = true;
    cell->InsertRows(r1, n, s);
    const TRegionRows after = RegionsAfterInsert(before, r1, n);
    m_form.FStartRow = after.start;
    m_form.FTailRow = after.tail;
    // Rows from r1 on have moved down by n. For r1 = 5 and n = 2, a reference to row 5 becomes 7
    // and one to row 4 stays.
    moveFormulaRows([r1, n](int row) { return row >= r1 ? row + n : row; });
    // New rows inside the data area are coloured as editable, but only in columns that have a tag
    // and are not fixed. In this case the start row lies above r1 and has not moved, so the column
    // tags are still found there.
    if (RegionOfInsert(before, r1) == TRowsJoin::Data && m_form.FRepType == 0) {
        const int canEdit = cell->ColorToIndex(DesignColour::CanEdit);
        const int cols = cell->GetColumnCount(s);
        for (int c = 1; c < cols; ++c) {
            const QString columnTag = cell->GetCellNote(c, m_form.FStartRow, s);
            if (columnTag.isEmpty() || NoteBool(columnTag, ColTag::IsFiexedCol))
                continue;
            for (int r = r1; r < r1 + n; ++r)
                cell->SetCellBackColor(c, r, s, canEdit);
        }
    }
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatColAppendColClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    const int n = c2 - c1 + 1;
    // Counted before the insert. The count includes column 0, so it is also the number of the
    // first new column: with columns 0 to 7 the count is 8, and the new ones begin at 8.
    const int first = m_form.Cell1->GetColumnCount(sheet());
    m_running = true;
    m_form.Cell1->InsertColumns(first, n, sheet());
    colourNewColumns(first, n);
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatRowAppendRowClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    m_running = true;
    // The rows go in after the last one, as many as are selected. They fall to the tail, so
    // neither the region rows nor any formula reference has to move.
    m_form.Cell1->InsertRows(m_form.Cell1->GetRowCount(sheet()), r2 - r1 + 1, sheet());
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatColDelColClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    m_running = true;
    // Deleting columns leaves the region rows and the row references in formulas valid; the labels
    // and input types are still renewed by finish.
    m_form.Cell1->DeleteColumns(c1, c2 - c1 + 1, sheet());
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatRowDelRowClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    // Must come before anything is changed: RegionsAfterDelete has no answer for a range that
    // takes away the start row or crosses into the tail.
    if (!m_form.CheckRegionRows(r1, r2))
        return;
    // Worked out from the rows as they are before the deletion, and stored only once the grid has
    // followed.
    const TRegionRows after = RegionsAfterDelete({m_form.FHeadRow, m_form.FStartRow, m_form.FTailRow}, r1, r2);
    m_running = true;
    m_form.Cell1->DeleteRows(r1, r2 - r1 + 1, sheet());
    m_form.FStartRow = after.start;
    m_form.FTailRow = after.tail;
    const int n = r2 - r1 + 1;
    // For rows 5 to 6 deleted, a reference to row 8 becomes 6 and one to row 4 stays. A reference
    // to a deleted row becomes 0, the heading row, so it cannot slip onto the row that moved up
    // into its place.
    moveFormulaRows([r1, r2, n](int row) { return row > r2 ? row - n : (row >= r1 ? 0 : row); });
    m_running = false;
    finish(true);
}

void TGridCommands::TB_FormatSheetSizeClick()
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    m_running = true;
    // Counts include the heading at 0, hence the plus 1: with the current cell in column 5 the
    // table keeps columns 0 to 5, and the current cell becomes its last corner.
    cell->SetColumnCount(cell->GetCurrentColumn(s) + 1, s);
    cell->SetRowCount(cell->GetCurrentRow(s) + 1, s);
    m_running = false;
    finish(false);
}

// ---------------------------------------------------------------- merging

void TGridCommands::TB_FormatMergeClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    if (refuseMergeOverStartRow(r1, r2))
        return;
    m_form.Cell1->MergeRange(c1, r1, c2, r2, sheet());
    finish(false);
}

void TGridCommands::TB_FormatUnMergeClick()
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    forEachSelected([&](int c, int r) {
        int mc1, mr1, mc2, mr2;
        // The second test passes over a range of a single cell, where there is nothing to split.
        if (cell->GetMergedRange(c, r, s, mc1, mr1, mc2, mr2) && (mc1 != mc2 || mr1 != mr2))
            cell->UnmergeRange(mc1, mr1, mc2, mr2, s);
    });
    finish(false);
}

void TGridCommands::TB_MergeColClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    if (refuseMergeOverStartRow(r1, r2))
        return;
    // Merges across: each selected row becomes one cell of its own from c1 to c2, and the rows
    // stay apart. finish follows the loop, so its undo step is marked after the last row.
    for (int r = r1; r <= r2; ++r)
        m_form.Cell1->MergeRange(c1, r, c2, r, sheet());
    finish(false);
}

void TGridCommands::TB_MergeRowClick()
{
    if (!canRun())
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    if (refuseMergeOverStartRow(r1, r2))
        return;
    // Merges downwards: each selected column becomes one cell of its own from r1 to r2.
    for (int c = c1; c <= c2; ++c)
        m_form.Cell1->MergeRange(c, r1, c, r2, sheet());
    finish(false);
}

void TGridCommands::TB_FormulaCalculateAllClick()
{
    if (!canRun())
        return;
    m_form.Cell1->RecalculateAll(sheet());
    ShowInfo(GridText::CalculateDone);
}

// ---------------------------------------------------------------- fonts and alignment

void TGridCommands::TB_FontStyleClick()
{
    if (!canRun())
        return;
    // The clicked button has already changed its state when triggered arrives, so the three
    // buttons together show the wanted style. Every selected cell receives that same style, and
    // differences between the cells are lost.
    const int style =
        FontStyleOf(TB_FontStyleBold->isChecked(), TB_FontStyleItalic->isChecked(), TB_FontStyleUnderline->isChecked());
    forEachSelected([&](int c, int r) { m_form.Cell1->SetCellFontStyle(c, r, sheet(), style); });
    finish(false);
}

void TGridCommands::TB_TextStyleClick()
{
    if (!canRun())
        return;
    const int style = TB_TextStyle->isChecked() ? CellCode::Wrap : CellCode::NoWrap;
    forEachSelected([&](int c, int r) { m_form.Cell1->SetCellTextStyle(c, r, sheet(), style); });
    finish(false);
}

void TGridCommands::TB_FontAlignHorizontalClick(int horizontal)
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    forEachSelected([&](int c, int r) {
        // The old value is read cell by cell, so cells with different vertical alignments keep
        // them.
        cell->SetCellAlign(c, r, sheet(), WithHorizontalAlign(cell->GetCellAlign(c, r, sheet()), horizontal));
    });
    finish(false);
}

void TGridCommands::TB_FontAlignVerticalClick(int vertical)
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    forEachSelected([&](int c, int r) {
        // Here each cell keeps its own horizontal alignment.
        cell->SetCellAlign(c, r, sheet(), WithVerticalAlign(cell->GetCellAlign(c, r, sheet()), vertical));
    });
    finish(false);
}

void TGridCommands::Combo_FontNameChange()
{
    if (!canRun())
        return;
    const QString face = Combo_FontName->currentText().trimmed();
    // Cells hold the index of a face and not its name; a name the control has no index for ends
    // the command with no cell changed.
    const int index = m_form.Cell1->FontNameToIndex(face);
    if (index < 0)
        return;
    forEachSelected([&](int c, int r) { m_form.Cell1->SetCellFont(c, r, sheet(), index); });
    finish(false);
}

void TGridCommands::Combo_FontSizeChange()
{
    if (!canRun())
        return;
    const QString text = Combo_FontSize->currentText().trimmed();
    if (text.isEmpty()) {
        ShowInfo(GridText::FontSizeEmpty);
        return;
    }
    bool ok = false;
    const double size = text.toDouble(&ok);
    // Sizes above 0 and up to 2000 are taken, fractions such as 10.5 included.
    if (!ok || size <= 0 || size > 2000) {
        // A size the control cannot take: the box shows the cell's own again.
        ReflectFormat(m_form.Cell1->GetCurrentColumn(sheet()), m_form.Cell1->GetCurrentRow(sheet()));
        return;
    }
    forEachSelected([&](int c, int r) { m_form.Cell1->SetCellFontSize(c, r, sheet(), size); });
    finish(false);
}

void TGridCommands::Combo_ScreenScaleChange()
{
    if (!canRun())
        return;
    const QString text = Combo_ScreenScale->currentText().trimmed();
    if (text.isEmpty()) {
        ShowInfo(GridText::ZoomEmpty);
        return;
    }
    // The control keeps its zoom for a text that gives none.
    m_form.Cell1->SetZoom(ZoomOfText(text), sheet());
}

// ---------------------------------------------------------------- borders

void TGridCommands::PMenu_DrawGridLineClick(int kind)
{
    if (!canRun())
        return;
    TCell5 *cell = m_form.Cell1;
    const int s = sheet();
    // The style is read once and used for all lines of this command.
    const int style = BorderStyleOfBox(ComboBox3->currentIndex(), ComboBox3->currentText());
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    // Sides of every selected cell, by menu entry: grid (all four), -, top, bottom, left, right.
    static const QList<int> sidesOf[] = {{CellCode::Left, CellCode::Top, CellCode::Right, CellCode::Bottom},
                                         {},
                                         {CellCode::Top},
                                         {CellCode::Bottom},
                                         {CellCode::Left},
                                         {CellCode::Right}};
    // Kinds 0 and 2 to 5 draw the same sides on every selected cell, kind 1 draws only the outline
    // of the selected rectangle, and 6 and 7 draw diagonals. The table above is indexed only by
    // the first group; its empty entry for kind 1 keeps the positions right.
    switch (kind) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
        forEachSelected([&](int c, int r) {
            for (int side : sidesOf[kind])
                cell->SetCellBorder(c, r, s, side, style);
            // Marked after each cell, not once for the whole command, so these lines form one undo
            // step per cell.
            cell->MarkUndoStep();
        });
        break;
    case 1:
        // Top and bottom lines go only on the first and last row, left and right lines only on the
        // first and last column; cells inside the rectangle are not touched.
        for (int c = c1; c <= c2; ++c) {
            cell->SetCellBorder(c, r1, s, CellCode::Top, style);
            cell->SetCellBorder(c, r2, s, CellCode::Bottom, style);
        }
        for (int r = r1; r <= r2; ++r) {
            cell->SetCellBorder(c1, r, s, CellCode::Left, style);
            cell->SetCellBorder(c2, r, s, CellCode::Right, style);
        }
        break;
    case 6:
    case 7:
        cell->DrawRangeBorder(c1, r1, c2, r2, s, kind == 6 ? CellCode::KindSlash : CellCode::KindBackslash, style);
        break;
    default:
        // An unknown kind leaves before finish, so no undo step is marked for a command that drew
        // nothing.
        return;
    }
    finish(false);
}

void TGridCommands::TB_ClearGridLineClick(int kind)
{
    if (!canRun() || kind < 0 || kind > 7)
        return;
    int c1, r1, c2, r2;
    selection(c1, r1, c2, r2);
    // Works on the selected rectangle as a whole, unlike drawing, which goes through the selected
    // cells for single sides.
    m_form.Cell1->ClearRangeBorders(c1, r1, c2, r2, sheet(), kind);
    finish(false);
}

// ---------------------------------------------------------------- grid events

void TGridCommands::Cell1AllowSizeRow(int, bool &allow)
{
    // Row heights can be dragged only in the edit state.
    allow = m_form.FState == 1;
}

void TGridCommands::Cell1AllowSizeCol(int, bool &allow)
{
    allow = m_form.FState == 1;
}

void TGridCommands::Cell1AllowInputFormula(int, int, bool &allow)
{
    // Typing a formula straight into a cell is refused in every state; the designer keeps a cell's
    // formula in its tag, where moveFormulaRows finds it.
    allow = false;
}
