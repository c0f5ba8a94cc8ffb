#pragma once
// The one codec of the cell notes that a drawn template carries: the design tags the designer
// reads and writes, and the data-mode notes that data entry, the checks and the query read.
// Notes are "|"-records (GetStrItem/SetStrItem), items numbered from 1, booleans "True"/"False",
// numbers in decimal. Every reader and writer of these notes goes through the names below, so an
// item number is written down once.
#include <QString>

// ---- Items ----
// Design tag of a head or tail cell: "H" and six items.
namespace HeadTag {
enum : int { Kind = 1, Id = 2, HeadOrTail = 3, IsTitle = 4, ShowType = 5, AssociateField = 6, ShowStr = 7 };
}
// Design tag of a column (in its definition row) and, from item 18 on, of a fixed form's data cell.
namespace ColTag {
enum : int {
    Kind = 1, ColId = 2, FName = 3, FieldType = 4, SizeNum = 5, Caption = 6, IsCheckOnce = 7,
    IsFiexedCol = 8, EditType = 9, IsCanculate = 10, IsQuate = 11, IsTotal = 12, ColNum = 13,
    QTableName = 14, QFName = 15, Formula = 16, DateStyle = 17,
    // the cell settings of a fixed form's data cell
    FormId = 18, CellEditType = 19, EditCondition = 20, CellShowStr = 21, CellIsCanculate = 22,
    CanculateType = 23, CellFormula = 24,
};
}
// Data-mode column note in row 0.
namespace ColNote {
enum : int {
    FName = 1, IsCheckOnce = 2, IsFiexedCol = 3, IsCanculate = 4, IsQuate = 5, EditType = 6, ColNum = 7,
    FieldType = 8, IsTotal = 9, ColId = 10, SizeNum = 11, Caption = 12, DateStyle = 13, QTableName = 14,
    QFName = 15, Font = 16, FontStyle = 17, FontSize = 18, Align = 19,
};
}
// Data-mode note of a fixed form's data cell. Items 7 (editable now) and 8 (the in-sheet formula)
// are written by data entry; the drawing leaves 7 empty and puts the formula of an in-report cell
// formula in 8.
namespace CellNote {
enum : int { EditType = 1, IsCanculate = 2, CanculateType = 3, FormId = 4, ShowStr = 5, EditCondition = 6,
             Editable = 7, Formula = 8 };
}

// ---- Item access ----
QString NoteItem(const QString &note, int index);
void SetNoteItem(QString &note, int index, const QString &value);
int NoteItemCount(const QString &note);
// "True"/"False" as notes write them; a note item reads true when it is "True" in any case.
QString BoolText(bool value);
bool NoteBool(const QString &note, int index);
int NoteInt(const QString &note, int index, int fallback = 0);

// ---- Records ----
struct THeadTailTag {
    int id = 0;
    bool isHead = true;
    bool isTitle = false;
    int showType = 1;          // 1 fixed text, 2 variable text
    QString associateField;    // a Unit column, or empty
    QString showStr;
};
QString EncodeHeadTailTag(const THeadTailTag &t);
// False when the note is not a head or tail tag.
bool DecodeHeadTailTag(const QString &note, THeadTailTag &t);

struct TColumnTag {
    bool fixedForm = false;    // "DF" for a fixed-row form, "D" for a list
    int colId = 0;
    QString fname;
    int fieldType = 0;
    int sizeNum = 0;
    QString caption;
    bool isCheckOnce = false;
    bool isFiexedCol = false;
    int editType = 0;
    bool isCanculate = false;
    bool isQuate = false;
    bool isTotal = false;
    int colNum = 0;
    QString qTableName, qFName;
    QString formula;           // the column formula, "(FName:Caption)+..."
    int dateStyle = 0;
};
QString EncodeColumnTag(const TColumnTag &t);
// False when the note is not a column tag ("D" or "DF").
bool DecodeColumnTag(const QString &note, TColumnTag &t);

struct TFormCellItems {
    int formId = 0;
    int editType = 1;
    QString editCondition;
    QString showStr;
    bool isCanculate = false;
    int canculateType = 0;
    QString formula;
};
// A fixed form's data cell tag: its column's tag followed by the cell settings. A column tag that
// already holds more than 22 items keeps its length: items 18 to 23 are replaced and 24 emptied
// before the formula is set.
QString MakeFormCellTag(const QString &columnTag, const TFormCellItems &cell);
// Items 18 to 24 of a cell tag (defaults for missing items).
TFormCellItems DecodeFormCellItems(const QString &tag);

struct TColumnDataNote {
    QString fname;
    bool isCheckOnce = false, isFiexedCol = false, isCanculate = false, isQuate = false;
    int editType = 0;
    int colNum = 0;
    int fieldType = 0;
    bool isTotal = false;
    QString colId;             // the column's id; data entry puts the column formula here
    int sizeNum = 0;
    QString caption;
    QString dateStyle;         // as stored; data entry reads an empty one as 24
    QString qTableName, qFName;
    int font = 0, fontStyle = 0;
    double fontSize = 0;
    int align = 0;
};
QString EncodeColumnDataNote(const TColumnDataNote &n);
TColumnDataNote DecodeColumnDataNote(const QString &note);

struct TCellDataNote {
    int editType = 1;
    bool isCanculate = false;
    int canculateType = 0;
    int formId = 0;
    QString showStr;
    QString editCondition;
    QString editable;          // item 7, written by data entry
    QString formula;           // item 8: cell references joined by + and -
};
// Six items; with a formula "||" and the formula follow, so the formula is item 8.
QString EncodeCellDataNote(const TCellDataNote &n);
TCellDataNote DecodeCellDataNote(const QString &note);

// Decimal text of a note number: "12", "10.5".
QString NoteNumber(double value);
