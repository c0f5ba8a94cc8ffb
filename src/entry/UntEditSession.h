#pragma once
// The rules of an edit session on the shown sheet: which cells become editable, the checks of a
// typed or pasted cell, sequence numbers, deleting rows and the availability of copy and paste.
// They work on the report control's model; the window calls them from its handlers.
#include "entry/UntEntrySheet.h"

#include <QString>
#include <QVariant>

class TCell5;

// The checks of a finished entry in (col, row). The text is cleaned (lists) and becomes the entry;
// false with the message when it is refused. Fixed reports recompute the cells depending on an
// integer or amount cell afterwards (also after a refusal).
bool CheckEnteredCell(TCell5 &cell, const TEntrySheet &s, int col, int row, QString &text, QString &message);

// Input types of the session's cells: lists by column, fixed reports by the cells' data notes.
void PrepareEditCells(TCell5 &cell, const TEntrySheet &s);

// tbEditClick on a selection top..bottom: "" when the session began, else the message.
QString StartEditSession(TCell5 &cell, TEntrySheet &s, int top, int bottom);

// The sequence numbers (first column of FieldType 5) of rows from..to: + delta (mode 1) or - delta
// (mode 2), number and note.
void ShiftSequence(TCell5 &cell, const TEntrySheet &s, int from, int to, int delta, int mode);

// Inserts `count` new rows before grid row `position` of a list (inside an open insert session
// the session grows) and moves the sequence numbers below them down; opens an insert session.
void InsertRowsAt(TCell5 &cell, TEntrySheet &s, int count, int position);
// Appends `count` new rows after the stored rows and the rows already added; opens an insert
// session (or grows the open one).
void AppendRows(TCell5 &cell, TEntrySheet &s, int count);
// A value brought in by an import into a new row's cell: integers and amounts as numbers, yes/no
// as "是"/"否", everything else as text.
void WriteImportedCell(TCell5 &cell, const TEntrySheet &s, int col, int row, const QVariant &value);

// The message that refuses deleting rows top..bottom, or "".
QString DeleteRowsRefusal(const TEntrySheet &s, int top, int bottom);
// Deletes rows top..bottom: new rows of an insert session from the grid (false when the session
// lost all its rows), stored rows from the table and the grid in one transaction with the
// recalculation of the quoting reports ("删除成功！" / "删除失败！请稍候再试。", grid unchanged then).
// Stored rows are known by the id in their column-0 note: a selection holding a row without one
// (a total row taken for data) deletes nothing and says "删除失败！请稍候再试。".
bool DeleteDataRows(TCell5 &cell, TEntrySheet &s, int top, int bottom, int unitId);

// Copy and paste availability of a selection at `row` (fixed: the current cell `col`).
enum class ClipState { Enabled, Disabled, Unchanged };
struct TClipAvailability {
    ClipState Copy = ClipState::Unchanged;
    ClipState Paste = ClipState::Unchanged;
};
TClipAvailability CopyPasteAvailability(const TCell5 &cell, const TEntrySheet &s, int col, int row);

// Pastes the clipboard into the selection of a list's session rows. Every pasted cell passes the
// same checks as a typed one; a refused value is taken back (the cell keeps what it held) and the
// first refusal's message is shown. False with "请选择编辑区粘贴！" outside the session rows.
bool PasteIntoList(TCell5 &cell, TEntrySheet &s);
