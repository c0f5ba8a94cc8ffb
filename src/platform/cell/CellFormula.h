#pragma once
// The formulas the system puts into report cells: cell references in A1 form (columns A .. Z, AA,
// AB, ... without limit; rows from 0), numbers, + and -, parentheses, unary minus, and sum(a:b) over
// a rectangle (function names without regard to case; sum also takes one reference or several
// arguments separated by ","). Spaces are ignored. A leading "=" is allowed.
//
// A reference outside the sheet, an unknown function or a syntax error make the formula an error;
// an empty cell and a text that is not a number count as 0.

#include <QString>
#include <QVector>

#include <functional>
#include <memory>

#include "CellModel.h"

namespace CellFormula {

// "A" for column 1, "Z" for 26, "AA" for 27; empty for column 0 or less.
QString columnLetters(int col);
// The column of letters ("a" and "A" alike); 0 when the text is not letters only.
int columnFromLetters(QStringView letters);
// Column letters followed by the row, "C7"; empty when col < 1 or row < 0.
QString referenceText(int col, int row);
// Parses "C7" (optional "$" before letters and digits, surrounding blanks ignored); false when the
// text is not exactly one reference.
bool parseReference(QStringView text, int &col, int &row);

// Rewrites the references of a formula after rows (rows true) or columns moved: count > 0 inserted
// count rows before `at`; count < 0 deleted -count rows from `at`. A reference into deleted rows
// becomes "#REF" (the formula then fails); a range loses its deleted part.
QString shiftReferences(const QString &formula, bool rows, int at, int count);

struct Node;

// A parsed formula. Parse once, evaluate often.
class Formula
{
public:
    Formula() = default;
    explicit Formula(const QString &text);
    bool isValid() const { return m_root != nullptr; }
    const QString &error() const { return m_error; }
    // Every cell and range the formula reads (one-cell ranges for plain references).
    const QVector<CellRange> &references() const { return m_refs; }
    // value(col, row, error) gives a referenced cell's number; error set when it has none.
    using CellValue = std::function<double(int col, int row, bool &error)>;
    double evaluate(const CellValue &value, bool &error) const;

private:
    std::shared_ptr<const Node> m_root;
    QVector<CellRange> m_refs;
    QString m_error;
};

} // namespace CellFormula
