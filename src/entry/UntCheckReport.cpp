/*
 * Runs the checks on a report sheet and writes what they find to a GBK text file in the Error
 * folder. TSheetCheck opens that file before checking; each violation goes through Finding, which
 * writes the heading once, adds the line and marks the run failed. List reports are checked by
 * column rules, with identity-card columns handed to CheckPersons, and fixed reports cell by cell
 * according to the rules kept in the cell notes. At the end the file is opened for the user if it
 * holds anything and deleted otherwise. Checking also changes the sheet: list cells are cleaned
 * and number texts turned into numbers along the way.
 */
#include "entry/UntCheckReport.h"

#include "core/UntPublic.h"
#include "entry/UntCheckPersons.h"
#include "entry/UntCheckRules.h"
#include "entry/UntFormulaEngine.h"
#include "entry/UntSheetFormulas.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QDir>
#include <QStringEncoder>

#include <cmath>
#include <exception>

namespace {

const QString Crlf = QStringLiteral("\r\n");
// Wide enough for floating-point noise, yet below one unit of the second decimal: 12.30 against
// 12.31 differs by 0.01 and fails.
constexpr double Tolerance = 0.0015;

// Cell notes are lists separated by |, and the checks of fixed reports pick their rules out by
// index.
QString Item(const QString &note, int index) { return GetStrItem(note, QStringLiteral("|"), index); }

bool ItemIs(const QString &note, int index, const char *value)
{
    return Item(note, index).trimmed().compare(QLatin1String(value), Qt::CaseInsensitive) == 0;
}

// Text that is no number counts as 0, so a balance test can go on with the remaining cells.
double NumberOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

double Round2(double v) { return QString::number(v, 'f', 2).toDouble(); }

} // namespace

// ---- files ----

QString CheckReportFolder() { return GetAppPath() + QStringLiteral("Error/"); }

// Keeps a unit name or caption from adding folder levels to the path. For example "..\a/b" first
// becomes "..-a-b" and then "--a-b".
QString SafeFileNamePart(const QString &part)
{
    QString s = part;
    s.replace(QLatin1Char('\\'), QLatin1Char('-'));
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    s.replace(QLatin1String(".."), QLatin1String("-"));
    return s;
}

// The name depends only on unit and tab, so a new check of the same sheet replaces its earlier
// file. Unit A with code 01 and tab T gives "A[01]T错误数据.txt".
QString SheetCheckFileName(const QString &unitName, const QString &unitCode, const QString &tabCaption)
{
    return SafeFileNamePart(unitName) + QLatin1Char('[') + SafeFileNamePart(unitCode) + QLatin1Char(']')
           + SafeFileNamePart(tabCaption) + QStringLiteral("错误数据.txt");
}

QString EmployeeImportCheckFileName(const QString &unitName, const QString &unitCode)
{
    return SafeFileNamePart(unitName) + QLatin1Char('[') + SafeFileNamePart(unitCode) + QStringLiteral("]错误数据.txt");
}

QString PastYearImportCheckFileName(const QString &unitName, const QString &unitCode)
{
    return SafeFileNamePart(unitName) + QLatin1Char('[') + SafeFileNamePart(unitCode) + QStringLiteral("]导入错误数据.txt");
}

QString PackSendCheckFileName(const QString &unitCode, const QString &benelux)
{
    QString b = benelux;
    b.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QLatin1Char('[') + SafeFileNamePart(unitCode) + SafeFileNamePart(b) + QStringLiteral("]错误的上报数据.txt");
}

QString PackReceiptCheckFileName(const QString &unitCode, const QString &unitName)
{
    return QLatin1Char('[') + SafeFileNamePart(unitCode) + SafeFileNamePart(unitName) + QStringLiteral("]错误的接收数据.txt");
}

// `sessionOpen` only changes the wording of kind 2; a kind other than 1 or 2 gives an empty text.
// WriteCheckLine adds one more line break, which leaves a blank line under the heading.
QString CheckHeading(int kind, bool sessionOpen)
{
    if (kind == 1)
        return Crlf + QStringLiteral("★以下数据是错误的数据，请在报表中修改数据后保存，否则不保存错误数据:") + Crlf;
    if (kind == 2)
        return Crlf + (sessionOpen ? QStringLiteral("★以下数据是错误的数据，如需临时保存数据，请导出Excel:")
                                   : QStringLiteral("★以下数据是错误的数据:"))
               + Crlf;
    return QString();
}

TCheckReportFile::~TCheckReportFile() { Close(); }

// Closes a file still open from an earlier run before taking the new name. False means there is no
// file to write to, and WriteCheckLine then drops its lines silently.
bool TCheckReportFile::Start(const QString &fileName)
{
    Close();
    const QString folder = CheckReportFolder();
    // The file is opened for appending, so the old one has to go first or its findings would stand
    // above the new ones.
    DeleteFileIfExists(folder + fileName);
    if (!EnsureFile(folder.chopped(1), fileName, m_path))
        return false;
    m_path = QDir::cleanPath(m_path);
    m_file.setFileName(m_path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void TCheckReportFile::WriteCheckLine(const QString &text, int kind, bool sessionOpen)
{
    if (!m_file.isOpen())
        return;
    // With any kind but 0 the heading is written and `text` is ignored.
    const QString line = kind == 0 ? text : CheckHeading(kind, sessionOpen);
    QStringEncoder gbk("GBK");
    m_file.write(gbk.encode(line + Crlf));
}

void TCheckReportFile::Close()
{
    if (m_file.isOpen())
        m_file.close();
}

void TCheckReportFile::OpenForUser()
{
    // Closing writes out what QFile still buffers, so the program that opens the file sees all of
    // it. If it cannot be opened, the user is told the path instead.
    Close();
    if (!varnolt::os::shellOpen(m_path))
        ShowInfo(QStringLiteral("请打开") + QDir::toNativeSeparators(m_path) + QStringLiteral("文件！"));
}

void TCheckReportFile::Remove()
{
    // Windows does not delete a file that is held open in the usual way, hence the close first.
    // The path stays empty until Start has set it.
    Close();
    if (!m_path.isEmpty())
        DeleteFileIfExists(m_path);
}

// ---- the run ----

TSheetCheck::TSheetCheck(TCell5 &cell, TEntrySheet &sheet, const TCheckUnit &unit, const QString &tabCaption)
    : Budget(BudgetKind == 0), ConnIndex(BudgetKind + 1), Year(CurYear), m_cell(cell), m_s(sheet), m_unit(unit),
      m_tabCaption(tabCaption)
{
}

bool TSheetCheck::SessionOpen() const { return m_s.EditMode != 0; }

bool TSheetCheck::StartFile()
{
    return m_file.Start(SheetCheckFileName(m_unit.Name, m_unit.Code, m_tabCaption));
}

// Counts data rows from 1: with StartRow 5, sheet row 7 is data row 3.
int TSheetCheck::DataRowNumber(int row) const { return row - m_s.StartRow + 1; }

QString TSheetCheck::SequenceCaption() const
{
    const TColData *c = m_s.Column(m_seqCol);
    return c ? c->Caption : QString();
}

// Sheets with a sequence column name the data row, others the sheet row. With StartRow 5, row 7
// reads as 第3行 after the caption in the first case and as 第7行 in the second.
QString TSheetCheck::RowText(int row) const
{
    if (m_seqCol > 0)
        return SequenceCaption() + QStringLiteral("第") + QString::number(DataRowNumber(row)) + QStringLiteral("行");
    return QStringLiteral("第") + QString::number(row) + QStringLiteral("行");
}

// The heading waits for the first finding, so a run that only has person notes gets no error
// heading. The cursor moves to that first finding and is not moved here again.
void TSheetCheck::EnsureHeading(int col, int row)
{
    if (m_headed)
        return;
    m_headed = true;
    m_cell.MoveToCell(col, row, m_s.Sheet);
    m_file.WriteCheckLine(QString(), 2, SessionOpen());
}

// While deferring, the line is only stored under its column; heading, file and m_failed stay
// untouched until CheckListColumns plays the lines back.
void TSheetCheck::Finding(int col, int row, const QString &line)
{
    if (m_deferring) {
        m_deferred[col].append({row, line});
        return;
    }
    EnsureHeading(col, row);
    m_file.WriteCheckLine(line, 0);
    m_failed = true;
}

// Notes are gathered in memory and written after all findings, and they never set m_failed. The
// first note moves the cursor, unless the column already failed, in which case it stays on the
// error.
void TSheetCheck::AddPersonNote(const QString &nameCaption, const QString &note, int col, int row, bool columnFailed)
{
    if (!m_hasNotes) {
        m_notes += Crlf + QStringLiteral("★以下是相同") + nameCaption
                   + QStringLiteral("15位和18位身份证可能为同一人,但不是保存的必需条件,可以忽略！") + Crlf + Crlf;
        m_hasNotes = true;
        if (!columnFailed)
            m_cell.MoveToCell(col, row, m_s.Sheet);
    }
    m_notes += note + Crlf;
}

// Returns the cleaned text in any case, but writes it back only if it differs from the stored
// string. Cells of value type 1 hold numbers and are left alone, since writing text would turn
// them into strings.
QString TSheetCheck::CleanCell(int col, int row)
{
    const QString text = CleanBlanks(m_cell.GetCellDisplayText(col, row, m_s.Sheet));
    if (text != m_cell.GetCellString(col, row, m_s.Sheet) && m_cell.GetCellValueType(col, row, m_s.Sheet) != 1)
        m_cell.SetCellString(col, row, m_s.Sheet, text);
    return text;
}

// `col` must have a column description, because its caption is read without a test; the callers
// pass only such columns. The same holds for the other cell checks below.
void TSheetCheck::WriteIntegerFinding(int col, int row, int code)
{
    const TColData *c = m_s.Column(col);
    Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QLatin1Char(']') + IntegerTextMessage(code, Budget));
}

void TSheetCheck::WriteDecimalFinding(int col, int row, int code)
{
    const TColData *c = m_s.Column(col);
    QString m;
    switch (code) {
    case 1: m = QStringLiteral("数字非法！"); break;
    case 2: m = QStringLiteral("数据整数位不能超过14位！"); break;
    case 3: m = QStringLiteral("数据小数位不能超过") + QString::number(m_s.MoneyDigits) + QStringLiteral("位！"); break;
    default: m = QStringLiteral("数据不能为负数！"); break;
    }
    Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QLatin1Char(']') + m);
}

void TSheetCheck::CheckYesNoCell(int col, int row)
{
    const TColData *c = m_s.Column(col);
    const QString t = CleanCell(col, row);
    if (t.isEmpty())
        Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QStringLiteral("]不能为空！"));
    else if (t != QStringLiteral("是") && t != QStringLiteral("否"))
        Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QStringLiteral("]不是'是/否'类型！"));
}

// The rule depends on the quoted table: Duty is limited in length, StandardDuty must be in the
// list, and for any other table the cell is only cleaned.
void TSheetCheck::CheckQuotedCell(int col, int row)
{
    const TColData *c = m_s.Column(col);
    const QString t = CleanCell(col, row);
    if (c->QTableName.compare(QLatin1String("Duty"), Qt::CaseInsensitive) == 0) {
        if (!TextFitsSize(t, c->SizeNum))
            Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QStringLiteral("]不能超过")
                                  + QString::number(c->SizeNum) + QStringLiteral("位！"));
    } else if (c->QTableName.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0) {
        // The standard list applies to years before 2009 and, in any year, to unit type 02. For
        // other units from 2009 on the value is not tested.
        if (!(Year < 2009 || m_unit.UnitTypeCode == QLatin1String("02")))
            return;
        if (t.isEmpty()) {
            // A blank is reported only for units with IsAtBJ set. Other values are searched with a
            // line break on both sides, so that only a whole entry matches: "A" is not found in a
            // list holding "AB".
            if (m_unit.IsAtBJ)
                Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QStringLiteral("]不能为空！"));
        } else if (!m_standardDutyLists.contains(Crlf + t.trimmed() + Crlf)) {
            Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption
                                  + QStringLiteral("]不在标准职务表[正部、副部、正司、副司、正处、副处、科级、科以下、高级、副高、中级和初级及以下]中，请修改数据！"));
        }
    }
}

bool TSheetCheck::NumberPassesAsShown(int fieldType, int col, int row) const
{
    // A number cell without text or formula whose shown text reads back as its number passes
    // when that text would: digits and a point only, no sign, at most 14 integer places and no
    // more decimals than allowed (or, for an integer, at most 32767). Most amounts are such
    // cells; making and reading their text back was the bulk of the check.
    const int sheet = m_s.Sheet;
    // False here is not a finding; it only sends the cell through the slower text check in
    // CheckListCell.
    if (!m_cell.CellShowsItsNumber(col, row, sheet))
        return false;
    const double v = m_cell.GetCellNumber(col, row, sheet);
    // signbit also catches minus zero, which a comparison with 0 would let through.
    if (std::signbit(v))
        return false;
    const int decimals = m_cell.GetCellDecimals(col, row, sheet);
    if (fieldType == 1)
        return decimals == 0 && v <= 32767;
    // 1e14 is the smallest number with 15 integer places, so 99999999999999 still passes.
    return decimals >= 0 && decimals <= m_s.MoneyDigits && v < 1e14;
}

// `mayHoldFormula` false means the caller has already established that the cell has no formula,
// which saves asking again. Quoted columns follow their table's rule whatever their field type.
void TSheetCheck::CheckListCell(const TColData *c, int col, int row, bool mayHoldFormula)
{
    const int sheet = m_s.Sheet;
    if (c->IsQuate) {
        CheckQuotedCell(col, row);
        return;
    }
    switch (c->FieldType) {
    case 7: {
        const QString t = CleanCell(col, row);
        // The cell's own date style comes first; a style of 0 or less falls back to the column's.
        int style = m_cell.GetCellDateStyle(col, row, sheet);
        if (style <= 0)
            style = c->DateStyle;
        if (!IsValidDateText(style, t))
            Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption
                                  + QStringLiteral("]日期格式错误！(可能为空或含非法字符)"));
        break;
    }
    case 1:
    case 3:
    case 4: {
        if (NumberPassesAsShown(c->FieldType, col, row))
            break;
        const QString t = CleanBlanks(m_cell.GetCellDisplayText(col, row, sheet));
        // The code is taken from the text as shown, before the cell is rewritten below, so the
        // finding describes what the user saw.
        const int code = c->FieldType == 1 ? CheckIntegerText(t, Budget) : CheckDecimalText(t, m_s.MoneyDigits);
        const QString formula = mayHoldFormula ? m_cell.GetCellFormula(col, row, sheet) : QString();
        // A formula cell gets its evaluated number, and an empty cell or a lone sign becomes 0.
        // Other text is converted only when it passed; rejected text stays in the cell for the
        // user to correct.
        if (!formula.isEmpty())
            m_cell.SetCellNumber(col, row, sheet, m_cell.EvaluateFormula(formula, sheet));
        else if (t.isEmpty() || t == QLatin1String("+") || t == QLatin1String("-"))
            m_cell.SetCellNumber(col, row, sheet, 0);
        else if (code == 0 && !m_cell.CellShowsItsNumber(col, row, sheet))  // most already do
            m_cell.SetCellNumber(col, row, sheet, TextToDouble(t));
        if (code != 0) {
            if (c->FieldType == 1)
                WriteIntegerFinding(col, row, code);
            else
                WriteDecimalFinding(col, row, code);
        }
        break;
    }
    case 6:
        CheckYesNoCell(col, row);
        break;
    case 2: {
        const QString t = CleanCell(col, row);
        if (!TextFitsSize(t, c->SizeNum))
            Finding(col, row, RowText(row) + QStringLiteral("：[") + c->Caption + QStringLiteral("]不能超过")
                                  + QString::number(c->SizeNum) + QStringLiteral("位！"));
        break;
    }
    default:
        break;
    }
}

void TSheetCheck::CheckListColumns(const QList<int> &cols, int first, int last)
{
    const int sheet = m_s.Sheet;
    // Each cell's rules read and write that cell alone, unless a formula cell reads others. Then
    // the cells are taken row by row, as they lie in the sheet (much faster on large sheets), and
    // the findings are written column by column afterwards, as a column-wise run writes them.
    bool rowWise = cols.size() > 1;
    // One formula in a row that is not skipped is enough to fall back to column order, because the
    // value it evaluates to may depend on cells that the checks change. A single column needs no
    // reordering either.
    for (int row = first; row <= last && rowWise; ++row)
        for (int k = 0; k < cols.size() && rowWise; ++k)
            rowWise = m_skip.contains(row) || m_cell.GetCellFormula(cols[k], row, sheet).isEmpty();
    if (!rowWise) {
        for (int col : cols) {
            const TColData *c = m_s.Column(col);
            for (int row = first; row <= last; ++row)
                if (!m_skip.contains(row))
                    CheckListCell(c, col, row, true);
        }
        return;
    }
    QList<const TColData *> data;
    for (int col : cols)
        data << m_s.Column(col);
    m_deferred.clear();
    // Findings made in row order are sorted by column through m_deferred. If cells (row 5, col 2),
    // (5, 3) and (6, 2) fail in that order, the file gets (5, 2), (6, 2), (5, 3).
    m_deferring = true;
    for (int row = first; row <= last; ++row) {
        if (m_skip.contains(row))
            continue;
        for (int k = 0; k < cols.size(); ++k)
            CheckListCell(data[k], cols[k], row, false);
    }
    // Must be off before the playback, or Finding would just store the lines again and the run
    // would never be marked failed.
    m_deferring = false;
    for (int col : cols)
        for (const auto &[row, line] : m_deferred.value(col))
            Finding(col, row, line);
    m_deferred.clear();
}

bool TSheetCheck::CheckListReport(bool sessionRowsOnly, const QSet<int> &skipRows)
{
    // The results of an earlier run are cleared, so the same object can check again.
    m_failed = false;
    m_headed = false;
    m_hasNotes = false;
    m_notes.clear();
    m_skip = skipRows;
    m_deferring = false;
    const bool session = SessionOpen();
    // An empty sheet passes without creating a file, unless a session is open, whose rows still
    // have to be checked.
    if (m_s.RowCount <= 0 && !session)
        return true;
    const int first = sessionRowsOnly && session ? m_s.EditFirstRow : m_s.FirstDataRow;
    const int last = sessionRowsOnly && session ? m_s.EditLastRow : m_s.LastDataRow;
    const int sheet = m_s.Sheet;
    const int cols = m_cell.GetColumnCount(sheet);

    // The sequence and name columns are looked up before any check, since RowText and CheckPersons
    // need them wherever they stand in the grid. Columns without a description or with an empty
    // note in row 0 are passed over here and in the main loop alike.
    m_seqCol = 0;
    int nameCol = 0;
    m_standardDutyLists.clear();
    for (int col = 1; col < cols; ++col) {
        const TColData *c = m_s.Column(col);
        if (!c || m_cell.GetCellNote(col, 0, sheet).isEmpty())
            continue;
        if (c->FieldType == 5 && m_seqCol == 0)
            m_seqCol = col;
        const bool standard = c->IsQuate && c->QTableName.compare(QLatin1String("StandardDuty"), Qt::CaseInsensitive) == 0;
        if (c->FieldType == 2 && !standard && !c->IsCheckOnce && nameCol == 0)
            nameCol = col;
        if (standard) {
            // The column's own list is preferred, with the drop-down list of the first checked row
            // as fallback. Lists of several standard columns are joined, so each of these columns
            // accepts the entries of all.
            const QString list = c->StandardDutyList.isEmpty() ? m_cell.GetDropDownList(col, first, sheet) : c->StandardDutyList;
            m_standardDutyLists += Crlf + list;
        }
    }

    if (!StartFile()) {
        ShowError(QStringLiteral("存在非法数据！请检查。"));
        return false;
    }
    try {
        // The columns in grid order; a column checked once over all rows (CheckPersons) splits
        // them into runs, so that it sees every cell before it checked and none after it.
        QList<int> run;
        auto checkRun = [&] {
            CheckListColumns(run, first, last);
            run.clear();
        };
        for (int col = 1; col < cols; ++col) {
            const TColData *c = m_s.Column(col);
            if (!c || m_cell.GetCellNote(col, 0, sheet).isEmpty())
                continue;
            // With columns 1, 2, 3 and 4 where 3 is checked once, this runs 1 and 2 together, then
            // CheckPersons on 3, then 4 in the final checkRun. The result of CheckPersons can be
            // ignored because its findings reach m_failed through Finding.
            if (c->IsCheckOnce) {
                checkRun();
                CheckPersons(*this, nameCol, col, first, last);
                continue;
            }
            run << col;
        }
        checkRun();
        if (m_hasNotes)
            m_file.WriteCheckLine(m_notes, 0);
    } catch (const std::exception &) {
        // The exception may come from the middle of a row-wise run, which would otherwise leave
        // deferring switched on.
        m_deferring = false;
        m_file.Close();
        ShowError(QStringLiteral("存在非法数据！请检查。"));
        return false;
    }

    // Notes alone open the file but do not fail the check. Only when an open session is being
    // saved does the user decide whether to go on despite possible duplicates.
    if (m_failed || m_hasNotes) {
        m_file.OpenForUser();
        if (!m_failed && session && Saving)
            return AskYesNo(QStringLiteral("当前单位可能存在重复的人！是否继续保存？"), QStringLiteral("提示"));
        return !m_failed;
    }
    m_file.Remove();
    return true;
}

// Always covers all data rows, without session range or skipped rows. Unlike the list check it
// leaves the cells as they are and only compares.
bool TSheetCheck::CheckFixedReport()
{
    m_failed = false;
    m_headed = false;
    m_hasNotes = false;
    m_seqCol = 0;
    m_deferring = false;
    const int sheet = m_s.Sheet;
    const int cols = m_cell.GetColumnCount(sheet);
    if (!StartFile()) {
        ShowError(QStringLiteral("存在非法数据！请检查。"));
        return false;
    }
    const bool attachOne = Budget && GbkLength(m_tabCaption) >= 5 && m_tabCaption.startsWith(QStringLiteral("附件1"));
    try {
        for (int row = m_s.FirstDataRow; row <= m_s.LastDataRow; ++row) {
            // Two row numbers are in use: `r` names the sheet row and `nText` the data row. With
            // StartRow 5, row 7 is 第7行 in the first and 第3行 in the second.
            const int n = DataRowNumber(row);
            const QString r = QStringLiteral("第") + QString::number(row) + QStringLiteral("行");
            const QString nText = QStringLiteral("第") + QString::number(n) + QStringLiteral("行");
            for (int col = 1; col < cols; ++col) {
                // In data rows 4, 13 and 22 of this attachment, column 2 must equal the sum of
                // columns 4, 6, 8 and 9, for example 100 = 40 + 30 + 20 + 10. It stands before the
                // column lookup so that it runs even if column 12 is fixed or has no description.
                if (attachOne && col == 12 && (n == 4 || n == 13 || n == 22)) {
                    auto num = [&](int k) {
                        return m_cell.GetCellValueType(k, row, sheet) == 1 ? m_cell.GetCellNumber(k, row, sheet)
                                                                           : NumberOf(m_cell.GetCellString(k, row, sheet));
                    };
                    if (std::fabs(num(2) - num(4) - num(6) - num(8) - num(9)) > Tolerance)
                        Finding(col, row, r + QStringLiteral(" 不符合校验规则；详见表尾区注释！"));
                }
                const TColData *c = m_s.Column(col);
                if (!c || c->IsFiexedCol)
                    continue;
                const QString note = m_cell.GetCellNote(col, row, sheet);
                const QString text = m_cell.GetCellDisplayText(col, row, sheet).trimmed();
                const QString head = QStringLiteral("：[") + c->Caption + QLatin1Char(']');
                const bool editable = ItemIs(note, 7, "True");
                const bool inSheet = !Item(note, 8).trimmed().isEmpty();
                // Only the first matching branch applies: number format for filled cells that are
                // editable or carry a sheet formula in the note, then comparison with the
                // calculated value, then text length. A filled editable cell is therefore not
                // compared with the calculation.
                if (!text.isEmpty() && (editable || inSheet)) {
                    if (c->FieldType == 1) {
                        const int code = CheckIntegerText(text, Budget);
                        if (code != 0)
                            Finding(col, row, r + head + IntegerTextMessage(code, Budget));
                    } else if (c->FieldType == 3 || c->FieldType == 4) {
                        const int code = CheckDecimalText(text, m_s.MoneyDigits);
                        if (code != 0) {
                            QString m;
                            switch (code) {
                            case 1: m = QStringLiteral("数字非法！"); break;
                            case 2: m = QStringLiteral("数据整数位不能超过14位！"); break;
                            case 3: m = QStringLiteral("数据小数位不能超过") + QString::number(m_s.MoneyDigits) + QStringLiteral("位！"); break;
                            default: m = QStringLiteral("数据不能为负数！"); break;
                            }
                            Finding(col, row, r + head + m);
                        }
                    }
                } else if (ItemIs(note, 2, "TRUE") && (Item(note, 3).trimmed() == QLatin1String("2")
                                                        || Item(note, 3).trimmed() == QLatin1String("3"))) {
                    // A blank cell counts as 0, so it passes only if the calculated value is 0
                    // within the tolerance.
                    const double shown = text.isEmpty() ? 0.0 : NumberOf(text);
                    const double expected = RoundHalfUp(
                        2, CalcFormulaValue(Item(note, 4).trimmed().toInt(), m_s.ReportId, m_unit.Id, ConnIndex, m_s.MoneyUnit));
                    if (std::fabs(shown - expected) > Tolerance)
                        Finding(col, row, nText + head + QStringLiteral("与计算公式获取的数据不一致！"));
                } else if (c->FieldType == 2 && !TextFitsSize(text, c->SizeNum)) {
                    Finding(col, row, nText + head + QStringLiteral("不能超过") + QString::number(c->SizeNum) + QStringLiteral("位！"));
                }
                // Independent of the branches above, so one cell can give two findings. The cell's
                // own formula is used first and the one in the note only if there is none.
                if (Item(note, 1).trimmed() == QLatin1String("3")) {
                    QString formula = m_cell.GetCellFormula(col, row, sheet);
                    if (formula.isEmpty())
                        formula = Item(note, 8).trimmed();
                    // Both sides are rounded to two decimals before comparing: 10.004 against
                    // 10.00 balances, 10.01 against 10.00 does not.
                    const double value = Round2(m_cell.GetCellNumber(col, row, sheet));
                    const double audit = Round2(EvaluateSheetFormula(m_cell, sheet, formula));
                    if (std::fabs(value - audit) > Tolerance)
                        Finding(col, row, nText + head + QStringLiteral("数据与审核公式的数据不平衡！平衡关系请参照表尾区的注释！"));
                }
            }
        }
    } catch (const std::exception &) {
        m_file.Close();
        ShowError(QStringLiteral("存在非法数据！请检查。"));
        return false;
    }
    // Fixed reports know no notes, so any finding fails the check and opens the file; otherwise
    // the empty file is removed.
    if (m_failed) {
        m_file.OpenForUser();
        return false;
    }
    m_file.Remove();
    return true;
}
