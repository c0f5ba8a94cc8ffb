#pragma once
// Checking a shown report against the rules of its columns and cells, and the check-report files
// under <program folder>Error\ that every producer (the check, the imports, the pack audit) writes.
// The check reads and normalises the sheet on the report control's model and needs no widget.
#include "entry/UntEntrySheet.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class TCell5;

// ---- Check-report files ----
// The folder of the check reports: <program folder>Error/.
QString CheckReportFolder();
// A part of a file name taken from a unit, a code or a caption: "\" and "/" become "-", ".."
// becomes "-", so that the file always lies in Error/.
QString SafeFileNamePart(const QString &part);
// "<unit name>[<unit code>]<tab caption>错误数据.txt"
QString SheetCheckFileName(const QString &unitName, const QString &unitCode, const QString &tabCaption);
// "<unit name>[<unit code>]错误数据.txt" (employee import)
QString EmployeeImportCheckFileName(const QString &unitName, const QString &unitCode);
// "<unit name>[<unit code>]导入错误数据.txt" (import of past-year data)
QString PastYearImportCheckFileName(const QString &unitName, const QString &unitCode);
// "[<unit code><Benelux with "/" as "-">]错误的上报数据.txt" (data-pack sending)
QString PackSendCheckFileName(const QString &unitCode, const QString &benelux);
// "[<unit code><unit name>]错误的接收数据.txt" (data-pack receipt)
QString PackReceiptCheckFileName(const QString &unitCode, const QString &unitName);

// Heading texts; each begins and ends with CR LF. kind 1 imports, kind 2 checks (the text
// depends on whether an edit or insert session is open).
QString CheckHeading(int kind, bool sessionOpen);

// One run's check-report file: GBK, every line ended by CR LF.
class TCheckReportFile
{
public:
    ~TCheckReportFile();
    // Deletes an old file of the name, makes the folder and an empty file, opens it for appending.
    bool Start(const QString &fileName);
    // kind 1 and 2 write the heading, kind 0 the text, each as one line.
    void WriteCheckLine(const QString &text, int kind, bool sessionOpen = false);
    void Close();
    // Opens the closed file through the shell; when nothing opens it, "请打开<path>文件！".
    void OpenForUser();
    // Closes and deletes the file.
    void Remove();
    QString Path() const { return m_path; }
    bool IsOpen() const { return m_file.isOpen(); }

private:
    QString m_path;
    QFile m_file;
};

// ---- The check of a shown report ----
struct TCheckUnit {
    int Id = 0;
    QString Code;
    QString Name;
    QString UnitTypeCode;
    bool IsAtBJ = false;
};

// One check run over the current sheet. Findings become lines of the check report headed once;
// the first moves the sheet's cursor to its cell.
class TSheetCheck
{
public:
    TSheetCheck(TCell5 &cell, TEntrySheet &sheet, const TCheckUnit &unit, const QString &tabCaption);

    // Settings of the run (defaults from the session state: BudgetKind, CurYear).
    bool Saving = false;           // the check runs as part of a save (FSaving)
    bool Budget = true;            // BudgetKind 0
    int ConnIndex = 1;             // BudgetKind + 1
    int Year = 0;                  // CurYear

    // A list report: all data rows, or the rows of the open session. Rows in `skipRows` (empty
    // new rows that the save will drop) are not checked. True when nothing was found (and, when
    // only same-person notes were made during a save, the user chose to go on).
    bool CheckListReport(bool sessionRowsOnly, const QSet<int> &skipRows = {});
    // A fixed form, every data row. True when nothing was found.
    bool CheckFixedReport();

    bool HasFindings() const { return m_failed; }
    bool HasNotes() const { return m_hasNotes; }
    QString FilePath() const { return m_file.Path(); }
    const QString &PersonNotes() const { return m_notes; }

    // ---- used by the per-column rules and CheckPersons ----
    // A finding at (col, row): first of the run moves the cursor and writes the heading.
    void Finding(int col, int row, const QString &line);
    // The heading without a finding line (when a producer writes its own first line).
    void EnsureHeading(int col, int row);
    // "第<r>行" or "<seq caption>第<n>行" for list reports.
    QString RowText(int row) const;
    int DataRowNumber(int row) const;
    bool SessionOpen() const;
    // Appends a same-person note (the notes heading first, once).
    void AddPersonNote(const QString &nameCaption, const QString &note, int col, int row, bool columnFailed);
    TCell5 &Cell() { return m_cell; }
    TEntrySheet &Sheet() { return m_s; }
    const TCheckUnit &Unit() const { return m_unit; }
    int SequenceCol() const { return m_seqCol; }
    QString SequenceCaption() const;
    void MarkFailed() { m_failed = true; }
    // Rows the run leaves out (empty new rows a save drops).
    bool Skipped(int row) const { return m_skip.contains(row); }

private:
    bool StartFile();
    void CheckListColumns(const QList<int> &cols, int first, int last);
    // mayHoldFormula false: the caller knows that the cell has no formula.
    void CheckListCell(const TColData *c, int col, int row, bool mayHoldFormula);
    bool NumberPassesAsShown(int fieldType, int col, int row) const;
    void CheckQuotedCell(int col, int row);
    void CheckYesNoCell(int col, int row);
    void WriteIntegerFinding(int col, int row, int code);
    void WriteDecimalFinding(int col, int row, int code);
    QString CleanCell(int col, int row);

    TCell5 &m_cell;
    TEntrySheet &m_s;
    TCheckUnit m_unit;
    QString m_tabCaption;
    TCheckReportFile m_file;
    bool m_failed = false;
    bool m_headed = false;
    bool m_hasNotes = false;
    QString m_notes;
    int m_seqCol = 0;
    QString m_standardDutyLists;
    QSet<int> m_skip;
    // Findings held back while the cells of several columns are taken row by row.
    bool m_deferring = false;
    QHash<int, QList<QPair<int, QString>>> m_deferred;
};
