#pragma once
// The edit, row, clipboard, save, cancel, check and clear commands of the data-entry window and
// the report control's events that belong to them. Attached to the window once it is built.
#include <QObject>

#include <memory>

class TfrmBuildReport;
class TPastYearImport;
struct TCheckUnit;

class TEntryCommands : public QObject
{
    Q_OBJECT
public:
    explicit TEntryCommands(TfrmBuildReport *form);
    ~TEntryCommands() override;

    // Ends an open session without saving (also when the user leaves the report).
    void CancelSession();

public slots:
    void tbEditClick();
    void tbInsertClick();
    void tbAppendClick();
    void tbDeleteClick();
    void tbCopyClick();
    void tbPasteClick();
    void tbSaveClick();
    void tbCancelClick();
    void tbCheckClick();
    void tbClearClick();
    void tbInImportClick();
    void tbInImportConfigClick();

private:
    void CllReportEditFinish(int col, int row, QString &text, bool &approve);
    // A command that reads the sheet ends an open entry without the cell checks: what was typed
    // stays in its cell (as typed, when the checks would refuse it) for the command's own check.
    void CloseEditorKeepingText();
    void CllReportKeyDown(int key, Qt::KeyboardModifiers modifiers, bool &handled);
    void CllReportSelChanged(int col, int row);
    void SessionTools(bool inserting);
    void PasteIntoFixed();
    int AskRowCount(const QString &caption, const QString &label, int count);
    TCheckUnit Unit() const;
    QString TabCaption() const;

    TfrmBuildReport *m_form;
    std::unique_ptr<TPastYearImport> m_pastYear;
    int m_saving = 0;   // FSaving
    bool m_closingEditor = false;
    struct HeldEntry {
        int col = -1, row = -1;
        QString text;
    };
    HeldEntry m_held;
};

// Creates the commands for the window (owned by it) and connects them.
TEntryCommands *AttachEntryCommands(TfrmBuildReport *form);

// After an import left rejected rows as new rows: the sheet editable on them, the cursor on
// their first row's second column, the tool bar of an insert session.
void OpenImportedRowsSession(TfrmBuildReport &form);
