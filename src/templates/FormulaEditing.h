#pragma once
// How the condition and formula editor's buttons change the text they build. Each routine works on
// the text alone and answers whether it changed it; a button that cannot act does nothing, except
// where the routine says a message is due. The dialog only gathers the choices and shows the text.

#include <QChar>
#include <QString>

// "请选择特定列项进行操作！": a cut whose selection is no whole item.
QString SelectItemMessage();
// "公式需调整,请重新设置!": a stored cross-report formula whose source is no longer offered.
QString FormulaNeedsAdjustMessage();

// ---- Conditions ----
// "(" and the field's Unit column name, when a field is chosen and the condition is empty or ends
// in "and" or "or".
bool ConditionAddField(QString &condition, const QString &fieldName);
// "=", unless the condition is empty or ends in "=", "and", "or" or ")".
bool ConditionAddEqual(QString &condition);
// The value and ")", when the value is not empty and the condition ends in "=".
bool ConditionAddValue(QString &condition, const QString &value);
// "and" (withAnd) or "or", when the condition ends in ")".
bool ConditionAddConnective(QString &condition, bool withAnd);
// Cuts the selection [start, start + length) when it is "and" or "or", or begins with "(" and,
// trimmed, ends with ")". False otherwise: the caller shows SelectItemMessage().
bool ConditionCutSelection(QString &condition, int start, int length);

// ---- Cell formulas ----
enum class FormulaKind {
    InReport,      // (FName/Caption:row)
    FixedSource,   // (FName/Caption:row:Source)
    ListSource,    // sum(FName/Caption:-1:Source)
};
// Appends a term when the formula is empty or ends in "+", "-" or "sum" — for a list source only
// after "sum" (so "求和" comes first). `row` is ignored for a list source.
bool FormulaAddTerm(QString &formula, FormulaKind kind, const QString &fname, const QString &caption, int row,
                    const QString &sourceCaption = QString());
// "sum", when the trimmed formula is empty or ends in "+" or "-".
bool FormulaAddSum(QString &formula);
// "+" or "-", when the trimmed formula ends in ")".
bool FormulaAddOperator(QString &formula, QChar op);
// Cuts the selection when it is "sum", "+", "-", "+sum" or "-sum", or a whole term (begins with
// "(", ends with ")", holds neither "and" nor "or"). False otherwise: SelectItemMessage().
bool FormulaCutSelection(QString &formula, int start, int length);
// Typing into a formula within the report: only the digits of a row number may change. `key` is
// the typed character, QChar(8) for backspace; the selection is [start, start + length), or the
// caret at `start` when length is 0. (The Delete key is refused outright; it never reaches here.)
bool FormulaMemoKeyAllowed(const QString &formula, int start, int length, QChar key);

// The check of the editor's mode: 0 condition, 1 formula (listSource for a list source).
bool CheckEditorText(int mode, const QString &text, bool listSource);
