/*
 * Turns toolbar clicks, the popup copy and paste, keys and the grid's signals into edit, insert,
 * append, delete, paste, check, save, cancel and clear operations on the current sheet of one
 * report form. The grid rules and storage work sit in helper functions; the handlers here ask for
 * confirmation or a row count, wrap the work in a progress window and then set the buttons. The
 * session lives in the sheet's EditMode (0 none, 2 new rows, other values an edit of existing
 * content) and is mirrored in the form's FEditMode, so the two have to change together. Saving and
 * checking first close an open cell editor, which re-enters the edit-finish handler through a
 * flag.
 */
#include "entry/UntEntryCommands.h"

#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "entry/UntBuildReport.h"
#include "entry/UntCheckReport.h"
#include "entry/UntEditSession.h"
#include "entry/UntEntryLoad.h"
#include "entry/UntImportEmployee.h"
#include "entry/UntPastYearImport.h"
#include "entry/UntSaveReport.h"
#include "entry/UntSheetFormulas.h"
#include "entry/UntUpdateRow.h"
#include "platform/cell/TCell5.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

// The form passed in becomes the QObject parent, so it owns the result and callers must not delete
// it.
TEntryCommands *AttachEntryCommands(TfrmBuildReport *form) { return new TEntryCommands(form); }

// Opens a session over rows that already stand in the grid, so the sheet's EditFirstRow must be
// set before the call. Mode 2 makes them count as new rows: cancelling removes them from the grid,
// and the delete button works on them.
void OpenImportedRowsSession(TfrmBuildReport &f)
{
    TEntrySheet &s = f.FCur;
    TCell5 &cell = *f.CllReport;
    cell.MoveToCell(2, s.EditFirstRow, s.Sheet);
    cell.setWorkbookReadonly(false);
    cell.SetSelectMode(s.Sheet, 1);
    cell.setCurCellMoveDir(2);
    PrepareEditCells(cell, s);
    s.EditMode = 2;
    f.FEditMode = 2;
    for (QAction *a : {f.tbSave, f.tbCancel, f.tbCheck, f.tbDelete, f.tbCopy, f.tbPaste})
        a->setEnabled(true);
    // Insert and append are off here, unlike after tbInsertClick or tbAppendClick, so this session
    // does not grow through the toolbar.
    for (QAction *a : {f.tbInImport, f.tbInImportConfig, f.tbOutImport, f.tbEdit, f.tbAppend, f.tbInsert, f.tbRefresh,
                       f.tbClear, f.tbExpExcel})
        a->setEnabled(false);
}

TEntryCommands::TEntryCommands(TfrmBuildReport *form)
    : QObject(form), m_form(form), m_pastYear(std::make_unique<TPastYearImport>(*form))
{
    setObjectName(QStringLiteral("EntryCommands"));
    connect(form->tbEdit, &QAction::triggered, this, &TEntryCommands::tbEditClick);
    connect(form->tbInsert, &QAction::triggered, this, &TEntryCommands::tbInsertClick);
    connect(form->tbAppend, &QAction::triggered, this, &TEntryCommands::tbAppendClick);
    connect(form->tbDelete, &QAction::triggered, this, &TEntryCommands::tbDeleteClick);
    connect(form->tbCopy, &QAction::triggered, this, &TEntryCommands::tbCopyClick);
    connect(form->NCopy, &QAction::triggered, this, &TEntryCommands::tbCopyClick);
    connect(form->tbPaste, &QAction::triggered, this, &TEntryCommands::tbPasteClick);
    connect(form->NPaste, &QAction::triggered, this, &TEntryCommands::tbPasteClick);
    connect(form->tbSave, &QAction::triggered, this, &TEntryCommands::tbSaveClick);
    connect(form->tbCancel, &QAction::triggered, this, &TEntryCommands::tbCancelClick);
    connect(form->tbCheck, &QAction::triggered, this, &TEntryCommands::tbCheckClick);
    connect(form->tbClear, &QAction::triggered, this, &TEntryCommands::tbClearClick);
    connect(form->tbInImport, &QAction::triggered, this, &TEntryCommands::tbInImportClick);
    connect(form->tbInImportConfig, &QAction::triggered, this, &TEntryCommands::tbInImportConfigClick);
    // Passing this as context ends the connection when this object is destroyed, although the
    // lambda captures just the form.
    connect(form->tbOutImport, &QAction::triggered, this, [form] { RunEmployeeImport(*form); });
    TCell5 *cell = form->CllReport;
    // Direct, because the handler answers through its reference arguments: the grid needs text and
    // approve filled in when the signal returns.
    connect(cell, &TCell5::EditFinish, this, &TEntryCommands::CllReportEditFinish, Qt::DirectConnection);
    connect(cell, &TCell5::KeyDown, this, &TEntryCommands::CllReportKeyDown, Qt::DirectConnection);
    connect(cell, &TCell5::SelChanged, this, &TEntryCommands::CllReportSelChanged);
    // Formulas are refused in all cells. Where the cell is editable, the editor opens again so
    // that the user can go on typing; input type 5 marks cells outside the editable area, the same
    // test PasteIntoFixed uses.
    connect(cell, &TCell5::AllowInputFormula, this, [cell](int col, int row, bool &allow) {
        allow = false;
        if (cell->GetCellInputType(col, row, -1) != 5)
            cell->ReenterCellEdit();
    }, Qt::DirectConnection);
    // A right click need not change the selection, so the copy and paste states are worked out
    // again here. In sum mode 1 the paste entry is hidden, matching the early return in
    // tbPasteClick.
    connect(cell, &TCell5::MouseRClick, this, [this](int col, int row) {
        m_form->NCopy->setVisible(true);
        m_form->NPaste->setVisible(m_form->FSumMode != 1);
        CllReportSelChanged(col, row);
    });
}

// Defined in this file, where TPastYearImport is a complete type, because the unique_ptr has to be
// able to delete it.
TEntryCommands::~TEntryCommands() = default;

void TEntryCommands::tbInImportClick() { m_pastYear->tbInImportClick(); }

void TEntryCommands::tbInImportConfigClick() { m_pastYear->tbInImportConfigClick(); }

TCheckUnit TEntryCommands::Unit() const
{
    // The id is held as text and becomes 0 when it is not a number. The last flag is also text:
    // "True" or "true" counts as yes, while "1" or an empty string counts as no.
    return TCheckUnit{m_form->FUnitId.toInt(), m_form->FUnitCode, m_form->FUnitName, m_form->FUnitTypeCode,
                      m_form->FUnitIsAtBJ.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0};
}

// The caption of the report's tab: the sheet's label, or the report's node when the sheet has none.
QString TEntryCommands::TabCaption() const
{
    const QString label = m_form->CllReport->GetSheetLabel(m_form->FCur.Sheet);
    if (!label.isEmpty())
        return label;
    const QTreeWidgetItem *node = m_form->ReportNode(m_form->FCur.Sheet);
    return node ? node->text(0) : QString();
}

// Sets the buttons for a session that has just begun or grown, and copies the sheet's EditMode to
// the form. Call it after the helper that opens the session, otherwise the old mode is copied.
// Append goes off here; tbAppendClick turns it on again for itself.
void TEntryCommands::SessionTools(bool inserting)
{
    TfrmBuildReport *f = m_form;
    for (QAction *a : {f->tbSave, f->tbCancel, f->tbCheck, f->tbCopy, f->tbPaste})
        a->setEnabled(true);
    f->tbDelete->setEnabled(inserting);
    for (QAction *a : {f->tbInImport, f->tbInImportConfig, f->tbOutImport, f->tbEdit, f->tbAppend, f->tbRefresh, f->tbClear})
        a->setEnabled(false);
    // Inside an insert session more rows can go before any of its rows.
    f->tbInsert->setEnabled(inserting);
    f->FEditMode = f->FCur.EditMode;
}

void TEntryCommands::tbEditClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    int l = 0, t = 0, r = 0, b = 0;
    f->CllReport->GetSelectedRange(l, t, r, b, s.Sheet);
    // An empty string means the session has begun; with a message the mode and the buttons stay as
    // they were.
    const QString refusal = StartEditSession(*f->CllReport, s, t, b);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    SessionTools(false);
    f->tbDelete->setEnabled(false);
    f->tbInsert->setEnabled(false);
}

// Returns 0 when the dialog is cancelled, so callers treat every count below 1 as "do nothing".
int TEntryCommands::AskRowCount(const QString &caption, const QString &label, int count)
{
    TFrmUpdateRow dialog(m_form);
    dialog.Prepare(caption, label, count);
    if (varnolt::ui::dialogs().execModal(&dialog) != QDialog::Accepted)
        return 0;
    return dialog.Rows();
}

void TEntryCommands::tbInsertClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    if (s.RepType != 1)
        return;
    int l = 0, t = 0, r = 0, b = 0;
    f->CllReport->GetSelectedRange(l, t, r, b, s.Sheet);
    // Only the top row of the selection decides where the rows go; the bottom is ignored.
    if (t < s.FirstDataRow || t > s.LastDataRow) {
        ShowInfo(QStringLiteral("请选择数据区插入！"));
        return;
    }
    // An open session may grow only from inside. With session rows 10 to 12, a selection starting
    // at row 13 is refused even if row 13 holds data.
    if (s.EditMode != 0 && (t < s.EditFirstRow || t > s.EditLastRow)) {
        ShowInfo(QStringLiteral("请选择编辑区插入！"));
        return;
    }
    const int count = AskRowCount(QStringLiteral("插入行"), QStringLiteral("插入的行数："), 1);
    if (count < 1)
        return;
    TCell5 &cell = *f->CllReport;
    // Automatic calculation is held back while rows shift. The exception is caught below so that
    // calculation is switched back on and nothing is thrown out of the slot.
    cell.setCalcManaually(true);
    bool failed = false;
    {
        ShowProgressScope progress(QStringLiteral("正在插入行......"));
        const int current = cell.GetCurrentRow(s.Sheet);
        try {
            InsertRowsAt(cell, s, count, t);
        } catch (const std::exception &) {
            failed = true;
        }
        // Goes back to the same row number, not the same content: if the cursor stood on the
        // insert position, it is now on the first new row.
        cell.MoveToCell(1, current, s.Sheet);
    }
    cell.setCurCellMoveDir(2);
    cell.setCalcManaually(false);
    // The message waits until the progress window is gone and calculation is restored. The mode is
    // copied again because the helper may have changed it before it failed.
    if (failed) {
        ShowError(QStringLiteral("插入行错误！"));
        f->FEditMode = s.EditMode;
        return;
    }
    SessionTools(true);
    // Typing goes to the row the cursor moved to.
    f->CllReportView->setFocus();
}

void TEntryCommands::tbAppendClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    if (s.RepType != 1)
        return;
    const int count = AskRowCount(QStringLiteral("追加行"), QStringLiteral("追加的行数："), 100);
    if (count < 1)
        return;
    TCell5 &cell = *f->CllReport;
    bool failed = false;
    {
        ShowProgressScope progress(QStringLiteral("正在追加行......"));
        cell.setCalcManaually(true);
        try {
            AppendRows(cell, s, count);
            // First of the rows just added, not of the whole session: with count 3 and a last
            // session row of 12 this is row 10.
            cell.MoveToCell(1, s.EditLastRow - count + 1, s.Sheet);
        } catch (const std::exception &) {
            failed = true;
        }
        cell.setCurCellMoveDir(2);
        cell.setCalcManaually(false);
    }
    if (failed) {
        ShowError(QStringLiteral("追加行错误！"));
        f->FEditMode = s.EditMode;
        return;
    }
    SessionTools(true);
    // SessionTools has just switched this off; appending may be repeated, and each round grows the
    // open session.
    f->tbAppend->setEnabled(true);
    f->CllReportView->setFocus();
}

void TEntryCommands::tbDeleteClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    if (s.RepType != 1)
        return;
    int l = 0, t = 0, r = 0, b = 0;
    f->CllReport->GetSelectedRange(l, t, r, b, s.Sheet);
    const QString refusal = DeleteRowsRefusal(s, t, b);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否删除选中的行？"), QStringLiteral("提示")))
        return;
    bool alive = true;
    {
        ShowProgressScope progress(QStringLiteral("正在删除数据......"));
        f->CllReport->setCalcManaually(true);
        // Both values are read before the call, since DeleteDataRows takes the sheet by reference
        // and changes its row counts and session.
        const bool inserting = s.EditMode == 2;
        const int stored = s.RowCount;
        alive = DeleteDataRows(*f->CllReport, s, t, b, f->FUnitId.toInt());
        f->CllReport->setCalcManaually(false);
        // Stored rows went: the fixed sheets quoting this report show the recalculated figures.
        if (!inserting && s.RowCount < stored)
            f->RefreshCrossReportCells();
        // True only while an insert session still has rows left. After deleting stored rows it is
        // false and no session is open, so the full tool state is set below; with rows left, the
        // session's buttons stay.
        alive = alive && inserting;
    }
    f->FEditMode = s.EditMode;
    if (!alive && s.EditMode == 0)
        f->SetToolState();
}

void TEntryCommands::tbCopyClick()
{
    TfrmBuildReport *f = m_form;
    TCell5 &cell = *f->CllReport;
    int l = 0, t = 0, r = 0, b = 0;
    cell.GetSelectedRange(l, t, r, b, f->FCur.Sheet);
    // The read-only state is put back as found rather than set to true, because during a session
    // the workbook is writable and must stay so.
    const bool readOnly = cell.WorkbookReadonly();
    cell.setWorkbookReadonly(false);
    cell.CopyRange(l, t, r, b, f->FCur.Sheet);
    cell.setWorkbookReadonly(readOnly);
}

// Pastes at the current cell of a fixed report, not over the selection. The value goes into the
// grid first and is checked there, so the former content has to be kept for a refusal.
void TEntryCommands::PasteIntoFixed()
{
    TCell5 &cell = *m_form->CllReport;
    const int sheet = m_form->FCur.Sheet;
    const int col = cell.GetCurrentColumn(sheet), row = cell.GetCurrentRow(sheet);
    if (cell.GetCellInputType(col, row, sheet) == 5) {
        ShowInfo(QStringLiteral("请选择编辑区!"));
        return;
    }
    const QString before = cell.GetCellString(col, row, sheet);
    cell.PasteRange(col, row, sheet, 2);
    // A pasted value passes the checks of a typed one; a refused one is taken back.
    QString text = cell.GetCellDisplayText(col, row, sheet);
    QString message;
    if (!CheckEnteredCell(cell, m_form->FCur, col, row, text, message)) {
        cell.SetCellString(col, row, sheet, before);
        ShowInfo(message);
        return;
    }
    RecalcDependentCells(cell, m_form->FCur, cell.CellReferenceText(col, row));
}

// Ctrl+V calls this directly without looking at whether the paste button is enabled, so the paste
// routines must refuse wrong targets themselves.
void TEntryCommands::tbPasteClick()
{
    if (m_form->FSumMode == 1)
        return;
    if (m_form->FCur.RepType == 1)
        PasteIntoList(*m_form->CllReport, m_form->FCur);
    else if (m_form->FCur.RepType == 0)
        PasteIntoFixed();
}

void TEntryCommands::tbSaveClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    QString message;
    // Tested before the editor is closed, so a refusal here leaves the session and the text being
    // typed untouched.
    if (!CheckAttachPrereq(s.TableName, message)) {
        ShowInfo(message);
        return;
    }
    m_saving = 1;
    TCell5 &cell = *f->CllReport;
    // Must come before the check is built: text still in the editor is not in the grid yet and
    // would be missing from what is checked and saved.
    CloseEditorKeepingText();
    bool saved = false;
    f->setEnabled(false);
    {
        ShowProgressScope progress(QStringLiteral("正在保存数据......"));
        TSheetCheck check(cell, s, Unit(), TabCaption());
        check.Saving = true;
        saved = s.RepType == 1 ? SaveListReport(check) : SaveFixedReport(check);
    }
    f->setEnabled(true);
    // When saving fails nothing is reset, so the session and the typed values stay for correction.
    // On success the mode is cleared before loading, and the buttons follow last because they
    // depend on the loaded state.
    if (saved) {
        f->FEditMode = 0;
        f->LoadReport();
        // The loaded fixed sheets quoting this report show what the save recalculated.
        f->RefreshCrossReportCells();
        f->SetToolState();
    }
}

void TEntryCommands::tbCancelClick()
{
    if (!AskYesNo(QStringLiteral("数据可能未保存！确定要取消当前操作吗？"), QStringLiteral("提示")))
        return;
    CancelSession();
    m_form->SetToolState();
}

// Ends the session without asking and without touching the buttons; the caller does both. New rows
// are removed from the grid, edited list rows are read again, and a fixed report reloads its rows.
// Does nothing when no session is open.
void TEntryCommands::CancelSession()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    if (s.EditMode == 0)
        return;
    TCell5 &cell = *f->CllReport;
    cell.EndCellEdit(false);
    // Range and kind are kept now because the calls below work on the same sheet record and may
    // alter its session fields.
    const int from = s.EditFirstRow, to = s.EditLastRow;
    const bool inserting = s.EditMode == 2;
    {
        ShowProgressScope progress(QStringLiteral("正在撤销操作......"));
        cell.setCalcManaually(true);
        if (s.RepType == 1) {
            if (inserting)
                DeleteDataRows(cell, s, from, to, f->FUnitId.toInt());
            else
                ReloadEditRows(cell, s, f->CurrentUnit());
            RecalcTotalRow(cell, s);
            ZeroEmptyTotals(cell, s);
            cell.setCalcManaually(false);
        } else {
            f->ReloadRows();
        }
    }
    // Inserted rows are already gone, so locking the old range would hit others: after removing
    // rows 5 to 7, row 5 is the one that stood at 8.
    if (!inserting)
        LockRows(cell, s, from, to);
    s.EditMode = 0;
    f->FEditMode = 0;
}

void TEntryCommands::tbCheckClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    if (s.RepType == 2)
        return;
    QString message;
    if (!CheckAttachPrereq(s.TableName, message)) {
        ShowInfo(message);
        return;
    }
    m_saving = 0;
    TCell5 &cell = *f->CllReport;
    CloseEditorKeepingText();
    bool clean = false;
    f->setEnabled(false);
    {
        ShowProgressScope progress(QStringLiteral("正在审核数据......"));
        cell.setCalcManaually(true);
        TSheetCheck check(cell, s, Unit(), TabCaption());
        // A list check is told whether a session is open. The closing message appears only for a
        // passed check.
        clean = s.RepType == 1 ? check.CheckListReport(s.EditMode != 0) : check.CheckFixedReport();
        if (s.RepType == 1)
            cell.setCalcManaually(false);
    }
    f->setEnabled(true);
    if (clean)
        ShowInfo(QStringLiteral("审核结束！"));
}

void TEntryCommands::tbClearClick()
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    bool cleared = false;
    f->setEnabled(false);
    {
        ShowProgressScope progress(QStringLiteral("正在清空数据......"));
        cleared = ClearReport(s.TableName, s.RepType, s.ReportId, f->FUnitId.toInt(), s.MoneyUnit, EntryConnIndex);
    }
    f->setEnabled(true);
    if (cleared) {
        // All sheets of the form are marked as not loaded, not just the cleared one, so figures
        // read before the clearing are not taken as current.
        for (TRptData &d : f->FSheets)
            d.Loaded = false;
        f->LoadReport();
        f->SetToolState();
    }
}

// Closes an open editor without a message box or re-entry. EndCellEdit(true) runs
// CllReportEditFinish while m_closingEditor is set; that handler approves whatever was typed and
// puts a refused text in m_held. The text is written back after closing, so the check that follows
// sees what the user typed and not what the cell made of it.
void TEntryCommands::CloseEditorKeepingText()
{
    TCell5 &cell = *m_form->CllReport;
    if (!cell.IsEditing())
        return;
    m_held = HeldEntry();
    m_closingEditor = true;
    cell.EndCellEdit(true);
    m_closingEditor = false;
    // A text the number cell cannot take at all (a lone sign) goes; everything else was taken.
    if (cell.IsEditing())
        cell.EndCellEdit(false);
    // A negative column means nothing was refused. Otherwise the text goes in as a string, even in
    // a number cell.
    if (m_held.col >= 0)
        cell.SetCellString(m_held.col, m_held.row, m_form->FCur.Sheet, m_held.text);
    m_held = HeldEntry();
}

// Checks a finished entry. A refused one reopens the editor after the message; an accepted one
// keeps the approve value the grid passed in. With no session open, or for report type 2, the
// entry is left to the grid.
void TEntryCommands::CllReportEditFinish(int col, int row, QString &text, bool &approve)
{
    TEntrySheet &s = m_form->FCur;
    if (s.EditMode == 0 || s.RepType == 2)
        return;
    QString message;
    if (m_closingEditor) {
        // Taken unchecked; a refused text is kept as typed so that the check that follows names it.
        if (!CheckEnteredCell(*m_form->CllReport, s, col, row, text, message))
            m_held = HeldEntry{col, row, text};
        approve = true;
        return;
    }
    if (!CheckEnteredCell(*m_form->CllReport, s, col, row, text, message)) {
        approve = false;
        ShowInfo(message);
        m_form->CllReport->ReenterCellEdit();
    }
    const TColData *c = s.Column(col);
    if (s.RepType == 0 && c && (c->FieldType == 1 || c->FieldType == 3 || c->FieldType == 4) && approve) {
        // The entry is taken after this event; the dependent cells follow it at once.
        TCell5 *cell = m_form->CllReport;
        const QString ref = cell->CellReferenceText(col, row);
        // Queued because during this event the cell still holds its old value, and an immediate
        // recalculation would use that. The reference is captured by value, since the cursor may
        // have moved on by then.
        QMetaObject::invokeMethod(this, [this, ref] { RecalcDependentCells(*m_form->CllReport, m_form->FCur, ref); },
                                  Qt::QueuedConnection);
    }
}

void TEntryCommands::CllReportKeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled)
{
    TfrmBuildReport *f = m_form;
    TEntrySheet &s = f->FCur;
    TCell5 &cell = *f->CllReport;
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl && key == Qt::Key_A) {
        // Column 0 is left out; with 10 columns the selection covers 1 to 9. Rows outside the data
        // area are left out too.
        cell.SelectRange(1, s.FirstDataRow, cell.GetColumnCount(s.Sheet) - 1, s.LastDataRow, s.Sheet);
        handled = true;
    } else if (ctrl && key == Qt::Key_X) {
        // Marked as handled with no action, so cutting by keyboard has no effect.
        handled = true;
    } else if (ctrl && key == Qt::Key_V) {
        handled = true;
        if (s.RepType != 2)
            tbPasteClick();
    } else if (key == Qt::Key_Delete && s.RepType == 0 && s.EditMode != 0) {
        int l = 0, t = 0, r = 0, b = 0;
        cell.GetSelectedRange(l, t, r, b, s.Sheet);
        // Clears the editable cells of the selection and skips the others, recalculating the
        // dependents of each cleared cell. List reports do not come here.
        for (int row = t; row <= b; ++row)
            for (int col = l; col <= r; ++col)
                if (cell.GetCellInputType(col, row, s.Sheet) != 5) {
                    cell.SetCellString(col, row, s.Sheet, QString());
                    RecalcDependentCells(cell, s, cell.CellReferenceText(col, row));
                }
        handled = true;
    }
}

void TEntryCommands::CllReportSelChanged(int col, int row)
{
    TfrmBuildReport *f = m_form;
    int l = 0, t = 0, r = 0, b = 0;
    f->CllReport->GetSelectedRange(l, t, r, b, f->FCur.Sheet);
    // The lower of the clicked row and the selection's top decides: row 3 with a selection
    // starting at 5 gives 5.
    const TClipAvailability a = CopyPasteAvailability(*f->CllReport, f->FCur, col, qMax(row, t));
    auto apply = [](QAction *action, ClipState state) {
        if (state != ClipState::Unchanged)
            action->setEnabled(state == ClipState::Enabled);
    };
    apply(f->tbCopy, a.Copy);
    apply(f->NCopy, a.Copy);
    apply(f->tbPaste, a.Paste);
    // Sum mode 1 forces the popup entry off, whatever the availability says. An Unchanged state
    // leaves an action as it was.
    apply(f->NPaste, f->FSumMode == 1 ? ClipState::Disabled : a.Paste);
}
