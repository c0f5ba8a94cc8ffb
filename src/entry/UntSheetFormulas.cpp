/*
 * Builds, installs and evaluates the formulas of a report sheet held in a TCell5. For a list it
 * assembles column formulas from the database and adds a total row that can be evaluated on
 * demand. For a fixed report the state of a cell lives in its "|"-separated note:
 * UpdateCellEditState decides item 7, LoadCellFormulas then reads items 2, 7 and 8 to install the
 * cell formulas, and RecalcDependentCells evaluates the installed ones after a change. These three
 * therefore have to run in that order.
 */
#include "entry/UntSheetFormulas.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "entry/UntFormulaEngine.h"
#include "platform/cell/TCell5.h"
#include "templates/FormulaGrammar.h"

namespace {

const QString Bar = QStringLiteral("|");

QString Item(const QString &note, int index) { return GetStrItem(note, Bar, index); }

void SetItem(QString &note, int index, const QString &value)
{
    SetStrItem(Bar, value, index, note);
}

// Only the word False, in upper or lower case, counts; an empty item is not False.
bool ItemFalse(const QString &note, int index) { return Item(note, index).trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0; }

} // namespace

bool ColumnFormulaText(int colId, int row, int connIndex, const TCell5 &cell, QString &text)
{
    text.clear();
    TAdoQuery q(connIndex);
    const QString sql = QStringLiteral("SELECT r.ColNum, c.Method FROM ColCanculate c JOIN ReportCol r ON r.Id = c.ChoiceCol "
                                       "WHERE c.ColId = ? ORDER BY c.SeqNum");
    if (!AppSvr->OpenQuery(sql, q, {colId}))
        return false;
    // Method is the operator written after its own term, so the order by SeqNum matters: B with
    // "+", C with "-" and D with an empty Method give "B6+C6-D6" for row 6.
    for (q.First(); !q.Eof(); q.Next())
        text += cell.CellReferenceText(q.FieldByName(QStringLiteral("ColNum")).toInt(), row)
                + q.FieldAsString(QStringLiteral("Method")).trimmed();
    return true;
}

void AddTotalRow(TCell5 &cell, const TEntrySheet &s, int count)
{
    const int sheet = s.Sheet;
    // With StartRow 5, three data rows put the total in row 8, and an empty list puts it in row 5.
    const int p = count < 1 ? s.StartRow : s.StartRow + count;
    cell.InsertRows(p, 1, sheet);
    const int cols = cell.GetColumnCount(sheet);
    if (s.TotalShowCol > 0 && s.TotalShowCol < cols)
        cell.SetCellString(s.TotalShowCol, p, sheet, TotalRowCaption);
    for (int col = 1; col < cols; ++col) {
        for (int side = 0; side < 4; ++side)
            cell.SetCellBorder(col, p, sheet, side, 2);
        const TColData *c = s.Column(col);
        if (c && c->IsTotal) {
            cell.SetCellValueType(col, p, sheet, 1);
            const bool whole = c->FieldType == 1 || c->FieldType == 5;
            cell.SetCellDecimals(col, p, sheet, whole ? 0 : MoneyUnitDigits(s.MoneyUnit));
            ApplyColumnFont(cell, *c, col, p, sheet);
            // The range comes from the sheet's data bounds and not from `count`, so those must be
            // set before the call. Data rows 5 to 7 give "sum(C5:C7)" in column C.
            cell.SetCellFormula(col, p, sheet,
                                QStringLiteral("sum(") + cell.CellReferenceText(col, s.FirstDataRow) + QLatin1Char(':')
                                    + cell.CellReferenceText(col, s.LastDataRow) + QLatin1Char(')'));
        }
        cell.SetCellInputType(col, p, sheet, 5);
    }
}

void RecalcTotalRow(TCell5 &cell, const TEntrySheet &s)
{
    // AddTotalRow leaves the bounds in `s` unchanged, so the caller must have moved TailRow below
    // the inserted row before this runs.
    const int row = s.TailRow - 1;
    for (int col = 1; col < cell.GetColumnCount(s.Sheet); ++col) {
        const QString f = cell.GetCellFormula(col, row, s.Sheet).trimmed();
        if (!f.isEmpty())
            cell.SetCellNumber(col, row, s.Sheet, cell.EvaluateFormula(f, s.Sheet));
    }
}

void ZeroEmptyTotals(TCell5 &cell, const TEntrySheet &s)
{
    // For an empty list the total row is at StartRow, where AddTotalRow inserts it; with data rows
    // present that row would hold data, hence the early return.
    if (s.TotalType != 1 || s.RowCount > 0)
        return;
    for (int col = 1; col < cell.GetColumnCount(s.Sheet); ++col) {
        const TColData *c = s.Column(col);
        if (c && c->IsTotal && (c->FieldType == 1 || c->FieldType == 3 || c->FieldType == 4))
            cell.SetCellNumber(col, s.StartRow, s.Sheet, 0);
    }
}

void UpdateCellEditState(TCell5 &cell, const TEntrySheet &s, int col, int row, const TUnitFields &unit)
{
    const int sheet = s.Sheet;
    QString note = cell.GetCellNote(col, row, sheet);
    // Adds the item that the cases below set; a note with six items gets its seventh here.
    if (CountStrItems(note, Bar) < 7)
        note += QStringLiteral("|False");
    const QString showStr = Item(note, 5);
    auto holds = [&] { return EvalEditCondition(Item(note, 6), unit); };
    auto showFixedText = [&](bool centred) {
        cell.SetCellString(col, row, sheet, showStr);
        if (centred)
            cell.SetCellAlign(col, row, sheet, 36);
    };
    const QString t = QStringLiteral("True"), f = QStringLiteral("False");
    bool known = false;
    const int editType = Item(note, 1).trimmed().toInt(&known);
    // An edit type that is not a number becomes -1 and falls to the default, which leaves the cell
    // as it is.
    switch (known ? editType : -1) {
    case 0:
        // A computed cell (item 2 not False) of type 0 is passed over; the others become read-only
        // and show their fixed text.
        if (ItemFalse(note, 2)) {
            cell.SetCellInputType(col, row, sheet, 5);
            showFixedText(true);
            SetItem(note, 7, f);
        }
        break;
    case 1:
        SetItem(note, 7, t);
        break;
    // Types 2 and 3 both open the cell when the condition in item 6 holds and show the fixed text
    // otherwise; they differ in whether that text is centred.
    case 2:
        if (holds()) {
            SetItem(note, 7, t);
        } else {
            showFixedText(true);
            SetItem(note, 7, f);
        }
        break;
    case 3:
        if (holds()) {
            SetItem(note, 7, t);
        } else {
            showFixedText(false);
            SetItem(note, 7, f);
        }
        break;
    case 4:
        SetItem(note, 7, f);
        break;
    // Type 5 is computed while its condition holds. When it fails, the formula is removed from
    // both the cell and item 8, and items 2 and 7 become False, so that LoadCellFormulas installs
    // none and counts the cell as 0 elsewhere.
    case 5:
        if (holds()) {
            SetItem(note, 7, f);
        } else {
            showFixedText(false);
            cell.SetCellFormula(col, row, sheet, QString());
            SetItem(note, 2, f);
            SetItem(note, 7, f);
            SetItem(note, 8, QString());
        }
        break;
    default:
        break;
    }
    cell.SetCellNote(col, row, sheet, note);
}

void LoadCellFormulas(TCell5 &cell, const TEntrySheet &s)
{
    const int sheet = s.Sheet;
    const int fixedCol = s.FixedCol();
    const int cols = cell.GetColumnCount(sheet);
    auto dataCells = [&](const std::function<void(int col, int row)> &visit) {
        for (int row = s.StartRow; row <= s.LastDataRow; ++row)
            for (int col = 1; col < cols; ++col)
                if (col != fixedCol)
                    visit(col, row);
    };
    // The cells that do not apply are collected in a pass of their own, because a formula may
    // refer to a cell further down or to the right.
    QStringList absent;
    dataCells([&](int col, int row) {
        const QString note = cell.GetCellNote(col, row, sheet);
        if (ItemFalse(note, 7) && ItemFalse(note, 2))
            absent << cell.CellReferenceText(col, row);
    });
    if (!absent.isEmpty()) {
        dataCells([&](int col, int row) {
            QString note = cell.GetCellNote(col, row, sheet);
            const QString formula = Item(note, 8);
            if (formula.trimmed().isEmpty())
                return;
            QString rewritten = formula;
            // If C6 does not apply, "C5+C6-C7" becomes "C5+0-C7", which keeps the chain of
            // operators intact.
            for (const QString &ref : absent)
                rewritten = ReplaceSheetReference(rewritten, ref, QStringLiteral("0"));
            if (rewritten != formula) {
                SetItem(note, 8, rewritten);
                cell.SetCellNote(col, row, sheet, note);
            }
        });
    }
    // Reads the notes again, so the formulas installed are the rewritten ones.
    dataCells([&](int col, int row) {
        const QString formula = Item(cell.GetCellNote(col, row, sheet), 8).trimmed();
        if (!formula.isEmpty())
            cell.SetCellFormula(col, row, sheet, formula);
    });
}

double EvaluateSheetFormula(const TCell5 &cell, int sheet, const QString &formula)
{
    return EvalSheetFormula(formula.trimmed(), [&](int col, int row) { return cell.GetCellNumber(col, row, sheet); });
}

bool RecalcDependentCells(TCell5 &cell, const TEntrySheet &s, const QStringList &references)
{
    const int sheet = s.Sheet;
    struct Computed {
        int Col, Row;
        QString Ref, Formula;
    };
    // Formulas and references are gathered once and reused in each round. A cell takes part if it
    // has a formula and its item 7 is False.
    QVector<Computed> computed;
    for (int row = s.FirstDataRow; row <= s.LastDataRow; ++row) {
        for (int col = 1; col < cell.GetColumnCount(sheet); ++col) {
            const QString formula = cell.GetCellFormula(col, row, sheet).trimmed();
            if (!formula.isEmpty() && ItemFalse(cell.GetCellNote(col, row, sheet), 7))
                computed.append({col, row, cell.CellReferenceText(col, row), formula});
        }
    }
    QStringList first;
    for (const QString &r : references)
        if (!r.trimmed().isEmpty())
            first << r.trimmed().toUpper();
    // Each round receives the references that changed and returns the cells it recomputed. If B5
    // changes, C5 = B5+B6 follows in the first round, and a cell that reads C5 in the second at
    // the latest. A chain without a cycle meets a computed cell at most once, so their number is
    // passed as the limit.
    return RunFormulaRounds(first, int(computed.size()), [&](const QStringList &changed) {
        QStringList next;
        for (const Computed &c : computed) {
            const bool used = std::any_of(changed.begin(), changed.end(), [&](const QString &x) {
                // A change of the cell itself does not make it recompute.
                return x != c.Ref && SheetFormulaUses(c.Formula, x);
            });
            if (!used)
                continue;
            // The rounded result goes straight to the sheet, so cells later in the same round
            // already read the new value.
            cell.SetCellNumber(c.Col, c.Row, sheet, RoundQuotedValue(EvaluateSheetFormula(cell, sheet, c.Formula)));
            if (!next.contains(c.Ref))
                next << c.Ref;
        }
        return next;
    });
}

bool RecalcDependentCells(TCell5 &cell, const TEntrySheet &s, const QString &references)
{
    return RecalcDependentCells(cell, s, references.split(Bar, Qt::SkipEmptyParts));
}
