#pragma once
// The one grammar of every formula and condition text the system stores or puts into cells.
//
// Stored texts (design tags, built by the editors' buttons, never holding blanks):
//   column formula        (Name:Caption)+(Other:Caption)-...             ColCanculate
//   cell formula, report  (Name/Caption:6)+(Name/Caption:7)              FormCanculate, kind 1
//   cell formula, across  (Name/Caption:3:Source)+...  or  sum(Name/Caption:-1:Source)+sum(...)
//   edit condition        (IsAtBJ=True)and(UnitTypeCode=01)or(...)       ReportForm.EditCondition
// Sheet formulas (data entry): cell references joined by "+" and "-", "C7+C8-D9", and the total
// row's "sum(E6:E8)".
//
// Everything that looks at the parts of such a text goes through the parsers here, so that a
// reference to C7 is never mistaken for a piece of C70 or AC7.

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// "当前公式不合法，请重新输入！": every failure of the three checks.
QString FormulaInvalidMessage();
// "公式合法!": the checker's answer when a text passes.
QString FormulaValidMessage();

// ---- The three syntax checks (true: the text may be stored) ----
// Edit condition: groups "(field=value)" joined by "and"/"or".
bool CheckConditionText(const QString &condition);
// Cell formula: within the report or from a fixed-row source (listSource false), or from a list
// source, whose terms are all "sum" terms over every row (listSource true).
bool CheckFormulaText(const QString &formula, bool listSource);
// Column formula of a list column: groups joined by "+" or "-".
bool CheckColumnFormulaText(const QString &formula);

// ---- Parsed stored texts ----
// One term of a column formula; Method is the operator after the term ("+", "-" or empty).
struct ColumnFormulaTerm {
    QString FName;
    QString Caption;
    QString Method;
};
// Terms in order; a term whose name is empty is left out (it names no column).
QVector<ColumnFormulaTerm> ParseColumnFormula(const QString &formula);
// "(" FName ":" Caption ")"
QString ColumnFormulaTermText(const QString &fname, const QString &caption);

// One term of a cell formula. Row is the text after the first ":" up to the next ":" or ")":
// the quoted grid row, or "-1" (every row of a list source). SourceCaption is set only across
// reports. SingleMethod is the text before the term's "(" ("sum" or empty).
struct CellFormulaTerm {
    QString SingleMethod;
    QString FName;
    QString Caption;
    QString Row;
    QString SourceCaption;
    QString Method;
    bool HasSource = false;
    // The row as a number; ok false when it is not one.
    int rowNumber(bool *ok = nullptr) const;
};
QVector<CellFormulaTerm> ParseCellFormula(const QString &formula);
// "(" FName "/" Caption ":" row ")"
QString CellFormulaTermText(const QString &fname, const QString &caption, int row);
// singleMethod "(" FName "/" Caption ":" row ":" source ")"
QString CrossFormulaTermText(const QString &singleMethod, const QString &fname, const QString &caption,
                             int row, const QString &sourceCaption);
// The caption of the source template named by the first term ("" when there is none).
QString CrossFormulaSourceCaption(const QString &formula);

// One group of an edit condition. Connective is the text between the group's ")" and the next
// "(", upper-cased ("AND", "OR", or whatever stands there); empty after the last group.
struct ConditionTerm {
    QString Field;
    QString Value;
    QString Connective;
};
QVector<ConditionTerm> ParseEditCondition(const QString &condition);

// ---- Sheet formulas ----
// One part of a "+"/"-" chain. Sign is '+' or '-' (the first part is '+').
struct SheetFormulaPart {
    QChar Sign = QLatin1Char('+');
    QString Text;          // trimmed
    bool IsReference = false;
    int Col = 0;
    int Row = 0;
};
// One term of a sheet formula to build: the quoted cell and the operator stored after the term.
struct SheetTerm {
    int Col = 0;
    int Row = 0;
    QString Method;
};
// The cell references joined by the terms' operators: B (+), C (-), D () in row 12 give
// "B12+C12-D12" (a column formula on the sheet, or an in-report cell formula in data mode).
QString SheetFormulaText(const QVector<SheetTerm> &terms);
// Splits at "+" and "-"; an empty text has no parts.
QVector<SheetFormulaPart> ParseSheetFormula(const QString &formula);
// The value of a "+"/"-" chain: a part that is a cell reference reads through `cell`, anything
// else (the "0" of a cell that does not apply, a stray text) counts as 0.
double EvalSheetFormula(const QString &formula, const std::function<double(int col, int row)> &cell);

// One cell reference inside any sheet formula ("sum(E6:E8)" holds E6 and E8).
struct SheetReference {
    int Start = 0;   // index of its first character in the text
    int Length = 0;
    int Col = 0;
    int Row = 0;
};
QVector<SheetReference> SheetFormulaReferences(const QString &formula);
// The references as upper-case texts, in order of appearance, each once.
QStringList SheetFormulaReferenceTexts(const QString &formula);
// Whether the formula reads the cell: one of its references is that cell, or a range
// "a:b" of it covers it.
bool SheetFormulaUses(const QString &formula, int col, int row);
bool SheetFormulaUses(const QString &formula, const QString &reference);
// Rewrites every reference: map(col, row) gives the new text of that reference, or a null
// QString to keep it as written.
QString RewriteSheetFormula(const QString &formula, const std::function<QString(int col, int row)> &map);
// Every reference to the cell becomes `replacement` (for example "0").
QString ReplaceSheetReference(const QString &formula, const QString &reference, const QString &replacement);
// Every reference into grid row `fromRow` is moved to `toRow` (a list row's copy of the start
// row's column formula).
QString MoveSheetFormulaRow(const QString &formula, int fromRow, int toRow);
