/*
 * Fills a year's tables with test data through the open connections of AppSvr, which must exist
 * before the first call. Units go to connection 0, templates and their data tables to the
 * final-accounts connection. A template is built around the id that report returns: column,
 * headTail and form attach their rows to it, and apply then reads the columns back and creates the
 * data table. So all columns must be written before apply. Statements run one by one without a
 * transaction here, and what was written before a failure is not undone by these functions.
 */
#pragma once
// What the setup programs of the end-to-end runs share: message boxes that print and answer No
// (nothing may wait for a user), and builders that write units, templates and their data tables
// straight into the tables of the opened year (final accounts). A failed statement throws Failed.
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntSession.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QDialog>
#include <QStringList>
#include <cstdio>

namespace e2e {


// Nothing may wait for a user here: every box is printed and answered No.
class PrintedDialogs : public varnolt::ui::Dialogs
{
public:
    void message(varnolt::ui::BoxIcon, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        ++shown;
    }
    bool question(const QString &caption, const QString &text) override
    {
        message(varnolt::ui::BoxIcon::Question, caption, text);
        return false;
    }
    // Refuses for all files at once, where a plain No would answer for a single one.
    varnolt::ui::Answer overwriteQuestion(const QString &caption, const QString &text) override
    {
        message(varnolt::ui::BoxIcon::Question, caption, text);
        return varnolt::ui::Answer::NoToAll;
    }
    // An empty name is what a cancelled file dialog gives, so the caller sees the user backing
    // out. The same holds for the two functions below.
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString folderName(const QString &, const QString &) override { return {}; }
    // The dialog is never run; its caller gets the result of a cancelled one.
    int execModal(QDialog *) override { return QDialog::Rejected; }
    // Counts messages and both kinds of questions, since these go through message. File choices
    // and modal dialogs are neither printed nor counted.
    int shown = 0;
};

// The business year the builders write units for; a program writing several years sets it.
inline int Year = 2027;
inline constexpr int Final = 2;   // the final-accounts connection

// Not derived from std::exception, so a program has to catch this type by name to print the text.
// From exec and value it holds the database error and the statement.
struct Failed {
    QString what;
};

// The returned id means something only after an INSERT; for other statements callers ignore it.
inline qint64 exec(int conn, const QString &sql, const QVariantList &params = {})
{
    varnolt::db::Connection &c = AppSvr->Conn(conn);
    if (!c.exec(sql, params))
        throw Failed{c.lastError() + QStringLiteral(" in ") + sql};
    return c.lastInsertId();
}

// Gives the first column of the first row. A query without rows is no failure and gives an invalid
// QVariant, which toInt turns into 0 and toString into an empty string.
inline QVariant value(int conn, const QString &sql, const QVariantList &params = {})
{
    varnolt::db::ResultSet r;
    if (!AppSvr->Conn(conn).query(sql, r, params))
        throw Failed{AppSvr->Conn(conn).lastError() + QStringLiteral(" in ") + sql};
    return r.isEmpty() ? QVariant() : r.value(0, 0);
}

// Codes have three digits per level. 001002 gets the parent 001 and level 6 / 3 = 2; a department
// such as 001 is its own parent on level 1 and no leaf. Only these two levels are provided for: a
// longer code would still get its first three digits as parent.
inline int unit(const QString &code, const QString &name, bool dept)
{
    return int(exec(0, QStringLiteral("INSERT INTO Unit (CurYear, Dept_Code, Dept_Name, UnitTypeCode, UnitTypeName, UnitCode, "
                                      "ParenCode, IsDept, IsLeaf, IDClass, Name, Benelux, Address, LinkPerson, LinkPhone, "
                                      "Principal, HndlePrincipal, PersonnelPrincipal, IsAtBJ, ProCode) "
                                      "VALUES (?, '001', '某部', '02', '事业', ?, ?, ?, ?, ?, ?, ?, '北京路1号', '张三', "
                                      "'66001234', '李四', '王五', '赵六', 1, '110000')"),
                    {Year, code, dept ? code : code.left(3), dept ? 1 : 0, dept ? 0 : 1, int(code.size()) / 3, name,
                     dept ? name : QStringLiteral("某部/") + name}));
}

// The caption also becomes the report number and the name of the data table, so it must be unique
// and usable as a table name. The template belongs to CurYearId, not to Year: changing Year moves
// only the units. IsApply starts at 0 until apply has run.
inline int report(const QString &caption, const QString &title, int repType, int startRow, int tailRow, int rowNum,
           int colNum, int totalType)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportM (YearId, Caption, ShowStr, RepNum, RepType, TotalType, "
                                          "MoneyUnit, BudgetType, AdaptScope, UnitType, PageNum, StartRow, TailRow, RowNum, "
                                          "ColNum, TotalShowCol, TableName, IsPack, IsApply, SheetSize, PaperOrient) "
                                          "VALUES (?, ?, ?, ?, ?, ?, 0, 2, 0, '0', 1, ?, ?, ?, ?, 1, ?, 0, 0, 9, 0)"),
                    {CurYearId, caption, title, caption, repType, totalType, startRow, tailRow, rowNum, colNum,
                     caption}));
}

// fname becomes the name of a column in the data table and colNum gives its place there. A column
// added after apply is missing from the table.
inline int column(int reportId, const QString &fname, const QString &caption, int fieldType, int colNum, bool fixed,
           int editType, bool total = false)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportCol (ReportId, FName, FieldType, SizeNum, DateStyle, Caption, "
                                          "IsCheckOnce, IsFiexedCol, EditType, IsCanculate, IsQuate, IsTotal, Font, FontStyle, "
                                          "FontSize, Align, ColNum) VALUES (?, ?, ?, ?, 0, ?, 0, ?, ?, 0, 0, ?, 0, 0, 9, 33, ?)"),
                    {reportId, fname, fieldType, fieldType == 2 ? 20 : 0, caption, fixed ? 1 : 0, editType, total ? 1 : 0,
                     colNum}));
}

// Describes a single cell, so start and end are the same. With a field given the cell is linked to
// it, ShowType is 2 and the text is dropped; without one ShowType is 1 and the text is stored.
inline void headTail(int reportId, bool head, int col, int row, const QString &text, const QString &field = QString(),
              bool title = false)
{
    exec(Final, QStringLiteral("INSERT INTO ReportHeadTail (ReportId, HeadOrTail, Col, Row, StartCol, StartRow, EndCol, EndRow, "
                               "IsTitle, ShowType, AssociateField, ShowStr, Font, FontStyle, FontSize, Align, LineType, "
                               "LineSize, CellTextStyle) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 9, 33, '', 0, 0)"),
         {reportId, head ? 1 : 0, col, row, col, row, col, row, title ? 1 : 0, field.isEmpty() ? 1 : 2, field,
          field.isEmpty() ? text : QString()});
}

// A canculateType of 0 marks a cell that is not calculated; any value above it also sets
// IsCanculate.
inline int form(int reportId, int colId, int rowId, int editType, int canculateType)
{
    return int(exec(Final, QStringLiteral("INSERT INTO ReportForm (ReportId, ColId, RowId, EditType, EditCondition, ShowStr, "
                                          "IsCanculate, CanculateType) VALUES (?, ?, ?, ?, '', '', ?, ?)"),
                    {reportId, colId, rowId, editType, canculateType > 0 ? 1 : 0, canculateType}));
}

// The data table as applying a template creates it, and the template marked applied.
inline void apply(int reportId)
{
    const QString table = value(Final, QStringLiteral("SELECT TableName FROM ReportM WHERE Id = ?"), {reportId}).toString();
    varnolt::db::ResultSet cols;
    if (!AppSvr->Conn(Final).query(QStringLiteral("SELECT FName, FieldType FROM ReportCol WHERE ReportId = ? ORDER BY ColNum"),
                                   cols, {reportId}))
        throw Failed{QStringLiteral("columns of ") + table};
    // Every data table begins with these columns, so no template column may use one of their
    // names.
    QStringList defs{QStringLiteral("UnitId INTEGER"), QStringLiteral("UnitCode VARCHAR(200)"), QStringLiteral("OutFlag INTEGER"),
                     QStringLiteral("RecieveFlag INTEGER"), QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT"),
                     QStringLiteral("RowNum INTEGER")};
    for (int i = 0; i < cols.rowCount(); ++i) {
        // Field types 2 and 7 become text, 3 and 4 DOUBLE, 6 BOOLEAN, and any other number
        // INTEGER. A type missing from this list therefore raises no error but gets a whole-number
        // column.
        const int t = cols.value(i, 1).toInt();
        const QString type = t == 2 || t == 7 ? QStringLiteral("VARCHAR(50)")
                             : (t == 3 || t == 4) ? QStringLiteral("DOUBLE")
                             : t == 6 ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
        defs << varnolt::db::quoteIdent(cols.value(i, 0).toString()) + QLatin1Char(' ') + type;
    }
    if (!AppSvr->Conn(Final).createTable(table, defs.join(QLatin1Char(','))))
        throw Failed{QStringLiteral("table ") + table};
    // Marked last: if creating the table fails, the exception leaves the template unapplied.
    exec(Final, QStringLiteral("UPDATE ReportM SET IsApply = 1 WHERE Id = ?"), {reportId});
}

} // namespace e2e
