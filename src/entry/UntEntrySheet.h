#pragma once
// The state of one report sheet of the data-entry window, kept apart from the widgets so that the
// loading and the in-sheet formulas run on a bare report control.
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QVariant;
class TCell5;

// One grid column of a drawn list or fixed sheet, from its row-0 column note.
struct TColData {
    QString FName;
    bool IsCheckOnce = false;
    bool IsFiexedCol = false;
    bool IsCanculate = false;
    bool IsQuate = false;
    bool IsTotal = false;
    int EditType = 0;
    QString ColNum;
    int FieldType = 0;
    int ColId = 0;
    QString Formula;          // the column formula in cell references of the start row
    int SizeNum = 0;
    QString Caption;
    int DateStyle = 24;       // an empty style reads as year-month
    QString QTableName;
    QString QFName;
    QString Font;
    QString FontStyle;
    QString FontSize;
    QString Align;
    QString DutyList;
    QString StandardDutyList;
};

// The reporting unit's values, by Unit column name.
using TUnitFields = std::function<QVariant(const QString &field)>;

// The state fields of the current sheet (the form's F… fields).
struct TEntrySheet {
    int Sheet = 0;
    int ReportId = 0;
    int RepType = 0;          // 0 fixed, 1 list, 2 cover
    QString TableName;
    int MoneyUnit = 0;
    int MoneyDigits = 2;
    QString NumFormat;        // CurNumFormat of the sheet
    int TotalType = 0;
    int TotalShowCol = 0;
    int HeadRow = 0;
    int StartRow = 0;
    int TailRow = 0;
    int RowCount = 0;
    int FirstDataRow = 0;
    int LastDataRow = 0;
    int EditFirstRow = 0;
    int EditLastRow = 0;
    int EditMode = 0;         // 0 none, 1 editing rows, 2 inserting rows
    int SequenceCol = 0;      // grid column of the sequence number, 0 none
    int StandardDutyCol = 0;  // grid column of the standard duties, 0 none
    QVector<TColData> Columns; // index 0 is grid column 1

    const TColData *Column(int col) const
    {
        return col >= 1 && col <= Columns.size() ? &Columns[col - 1] : nullptr;
    }
    int FixedCol() const
    {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].IsFiexedCol)
                return i + 1;
        return 0;
    }
};

// The connection of the year's data: BudgetKind + 1.
extern int EntryConnIndex;

// Gives a cell the font, style, size and alignment its column note names (items left empty keep the
// cell's own).
void ApplyColumnFont(TCell5 &cell, const TColData &c, int col, int row, int sheet);

// The progress window of the running work closes before the work's closing message, so that the
// message box never stands over it.
void CloseProgressWindow();
