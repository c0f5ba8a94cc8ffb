/*
 * Imports one unit's employees from an archive into the list report open in the entry form. The
 * dialog unpacks the file into a Temp folder, reads its two record sets, settles the unit and
 * calls ImportEmployees, which replaces the unit's rows in one transaction and hands back the
 * persons it refused. RunEmployeeImport then recalculates the quoting reports, reloads the sheet
 * and has ShowEmployeeErrors append the refused persons with a check file. The steps share that
 * one folder; it is emptied on errors, on cancel and when the dialog is destroyed, so nothing in
 * it outlives an import.
 */
#include "entry/UntImportEmployee.h"

#include "base/UntSelUnit.h"
#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "entry/UntBuildReport.h"
#include "entry/UntCheckPersons.h"
#include "entry/UntCheckReport.h"
#include "entry/UntCheckRules.h"
#include "entry/UntEditSession.h"
#include "entry/UntEntryCommands.h"
#include "entry/UntRecalc.h"
#include "platform/cell/TCell5.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QDate>
#include <QRegularExpression>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPushButton>
#include <QSet>

using varnolt::db::DbError;
using varnolt::db::quoteIdent;
using varnolt::db::textOf;

namespace {

const QString Crlf = QStringLiteral("\r\n");

// Used as the fields Enterprise.xml must have, as the column list of the insert in bbtSelUnitClick
// and as the order of its values. A name added here also needs a column in the CREATE TABLE there.
const QStringList EnterpriseFields{
    QStringLiteral("En_Code"), QStringLiteral("Name"), QStringLiteral("BusiYear"), QStringLiteral("Parent"),
    QStringLiteral("Level"), QStringLiteral("En_Type"), QStringLiteral("OutCapital"), QStringLiteral("Address"),
    QStringLiteral("Linkman"), QStringLiteral("LinkPhone"), QStringLiteral("Principal"), QStringLiteral("UnitPrincipal"),
    QStringLiteral("PersonnelPrincipal"), QStringLiteral("Remark")};
// loadPack refuses a file lacking one of these, including fields such as GradeDiffDazodad that
// ImportEmployees does not read.
const QStringList EmployeeFields{
    QStringLiteral("En_Code"), QStringLiteral("BusiYear"), QStringLiteral("IDCard"), QStringLiteral("Name"),
    QStringLiteral("Duty"), QStringLiteral("StartWorkTime"), QStringLiteral("CurUseArea"), QStringLiteral("StandardDuty"),
    QStringLiteral("IsUpgrade"), QStringLiteral("LengthOfService"), QStringLiteral("CurMonthWage"),
    QStringLiteral("GradeDiffDazodad"), QStringLiteral("OneOffDazodad"), QStringLiteral("MonthDazodad"),
    QStringLiteral("UnStandard"), QStringLiteral("MonthWageIn98"), QStringLiteral("Remark")};

bool hasFields(const TRecordSet &set, const QStringList &fields)
{
    for (const QString &f : fields)
        if (set.FieldIndex(f) < 0)
            return false;
    return true;
}

QString cleaned(const QVariant &v) { return CleanBlanks(textOf(v)); }

// A number starting with x or X marks a person without a usable one; such a row skips both the
// validity and the duplicate check in ImportEmployees.
bool unknownPerson(const QString &number) { return number.startsWith(QLatin1Char('x'), Qt::CaseInsensitive); }

}  // namespace

// Callers append file names directly, so the trailing slash is part of the result.
QString EmployeePackFolder() { return GetAppPath() + QStringLiteral("Temp/"); }

// Deletes files matching the mask, hidden and system ones included, and keeps the folder itself. A
// folder that does not exist lists no entries, so the call then does nothing.
void ClearFolder(const QString &folder, const QString &mask)
{
    QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList({mask}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(f.absoluteFilePath());
    // Emptied whole, the folder also loses the subfolders an archive brought.
    if (mask == QLatin1String("*"))
        for (const QFileInfo &d : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            QDir(d.absoluteFilePath()).removeRecursively();
}

// Cuts member names after their first underscore and moves the files up into the folder:
// "sub/12_Employee.xml" becomes "Employee.xml". loadPack looks for the plain names, so this must
// run before it tests for them. A file without an underscore stays where it is, even in a
// subfolder.
void StripMemberPrefixes(const QString &folder)
{
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QDirIterator it(root, {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDirIterator::Subdirectories);
    // The names are collected before the first rename, because renaming moves files into the tree
    // the iterator is walking.
    QStringList files;
    while (it.hasNext())
        files << it.next();
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        const int cut = name.indexOf(QLatin1Char('_'));
        if (cut < 0)
            continue;
        // Whatever the rest of the name says, the member lands directly in the folder.
        QString rest = name.mid(cut + 1);
        // Outside Windows a backslash can be part of a file name. Of "a_b\c.xml" just "c.xml" is
        // kept, and a rest that is empty, "." or ".." leaves the file alone.
        rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
        rest = rest.section(QLatin1Char('/'), -1);
        if (rest.isEmpty() || rest == QLatin1String(".") || rest == QLatin1String(".."))
            continue;
        const QString target = root + QLatin1Char('/') + rest;
        // QFile::rename does not overwrite, so an existing file has to go first. If two members
        // end in the same name, the one renamed later remains.
        QFile::remove(target);
        QFile::rename(file, target);
    }
}

// Brings the spellings of a date to one form and returns "" when none can be read. "1998年7月"
// becomes "1998-7-", then "1998-7", and with the day added "1998-7-01".
QString EmployeeStartDate(const QString &text)
{
    QString t = CleanBlanks(text);
    // A record set's dateTime carries its time of day.
    const int at = t.indexOf(QRegularExpression(QStringLiteral("[T ]")));
    if (at > 0)
        t = t.left(at);
    for (const QString &c : {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")})
        t.replace(c, QStringLiteral("-"));
    while (t.endsWith(QLatin1Char('-')))
        t.chop(1);
    // Eight characters separate the two cases: the shortest full date, "1998-7-1", has eight, and
    // the longest year with month, "1998-07", has seven. So just the latter gets a first day of
    // the month.
    if (t.size() < 8)
        t += QStringLiteral("-01");
    const QDate d = ParseDateText(t);
    if (!d.isValid())
        return QString();
    return DateToCellText(24, d.toString(QStringLiteral("yyyy-MM-dd")));
}

// True means the transaction was committed, even if some or all of the unit's persons were
// refused; those are in rejected. On false the table is as it was before and rejected is empty.
bool ImportEmployees(TfrmBuildReport &form, const TRecordSet &employees, const QString &enCode,
                     QList<TRejectedEmployee> &rejected)
{
    rejected.clear();
    TEntrySheet &s = form.FCur;
    const int conn = EntryConnIndex;
    varnolt::db::Connection &c = AppSvr->Conn(conn);
    // Table and column names cannot be bound as parameters and go into the SQL text, so they are
    // checked here and quoted before use.
    if (!varnolt::db::isValidName(s.TableName))
        return false;
    const QString table = quoteIdent(s.TableName);
    const int unitId = form.FUnitId.toInt();
    QVariant had;
    AppSvr->QueryFirstValue(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UnitId = ?").arg(table), had, conn, {unitId});
    if (!AppSvr->BeginTransaction(conn)) {
        ShowInfo(QStringLiteral("导入错误！"));
        return false;
    }
    try {
        if (had.toInt() > 0) {
            if (!AskYesNo(QStringLiteral("本系统中该单位已有数据，是否删除后继续导入？"), QStringLiteral("提示"))) {
                AppSvr->EndTransaction(false, conn);
                return false;
            }
            // The old rows go inside the transaction, so an error further down, or a file without
            // rows for this unit, brings them back.
            c.execOrThrow(QStringLiteral("DELETE FROM %1 WHERE UnitId = ?").arg(table), {unitId});
        }
        QList<int> mine;
        for (int r = 0; r < employees.Rows.size(); ++r)
            if (textOf(employees.Value(r, QStringLiteral("En_Code"))).trimmed() == enCode)
                mine << r;
        // The rollback also undoes the delete above; the user keeps the old data when the file has
        // nobody for the chosen unit.
        if (mine.isEmpty()) {
            AppSvr->EndTransaction(false, conn);
            ClearFolder(EmployeePackFolder());
            ShowInfo(QStringLiteral("导入文件中无导入的数据！"));
            return false;
        }

        QSet<QString> duties, standard;
        {
            // The inner braces release the result set before the inserts below start on the same
            // connection.
            const varnolt::db::ResultSet names = c.queryOrThrow(QStringLiteral("SELECT D_Name FROM Duty"));
            for (int i = 0; i < names.rowCount(); ++i)
                duties.insert(textOf(names.value(i, 0)).trimmed());
        }
        QHash<QString, int> standardCode;
        {
            const varnolt::db::ResultSet codes = c.queryOrThrow(QStringLiteral("SELECT SD_Name, SD_Code FROM StandardDuty"));
            for (int i = 0; i < codes.rowCount(); ++i) {
                standard.insert(textOf(codes.value(i, 0)).trimmed());
                standardCode.insert(textOf(codes.value(i, 0)).trimmed(), codes.value(i, 1).toInt());
            }
        }
        // The holders of each number in the year's reports.
        bool personsOk = false;
        // Two outcomes are kept apart: a statement that could not be made stops the import, while
        // an empty one made without error means there is nobody to compare with.
        const QString persons = GetPersonIdSql(BudgetKind + 1, conn, &personsOk);
        if (!personsOk)
            throw DbError(QStringLiteral("the person statement could not be made"));
        QMultiHash<QString, QString> holders;
        if (!persons.isEmpty()) {
            // This runs on the same connection after the delete, so the unit's replaced rows no
            // longer count. Asked earlier, it would report persons imported before as duplicates
            // of themselves.
            const varnolt::db::ResultSet p = c.queryOrThrow(
                QStringLiteral("SELECT unitcode, name, PersonName, TRIM(IsCheckOnceField) FROM (%1) WHERE IsCheckOnceField IS NOT NULL")
                    .arg(persons));
            for (int i = 0; i < p.rowCount(); ++i)
                holders.insert(textOf(p.value(i, 3)),
                               textOf(p.value(i, 0)) + textOf(p.value(i, 1)) + QStringLiteral(" 中姓名为 ") + textOf(p.value(i, 2)));
        }
        // The unit's list: numbers used twice in it, and the order of the standard duties (unknown last).
        QMultiHash<QString, int> inList;
        // A row is filed under its own number too, which is why the duplicate check below skips
        // other == r.
        for (int r : mine)
            inList.insert(cleaned(employees.Value(r, QStringLiteral("IDCard"))), r);
        // An unknown standard duty counts as 99. Persons with codes 3, unknown, 1 come out as 1,
        // 3, unknown, and the stable sort keeps the file's order among equals. The order matters
        // because n below numbers the persons in it.
        std::stable_sort(mine.begin(), mine.end(), [&](int a, int b) {
            return standardCode.value(cleaned(employees.Value(a, QStringLiteral("StandardDuty"))), 99)
                   < standardCode.value(cleaned(employees.Value(b, QStringLiteral("StandardDuty"))), 99);
        });

        // The shown list's data columns in sheet order take the employee's values in this order.
        QStringList columns;
        // Values are matched to columns by position, not by name. The report's named columns must
        // therefore stand in the order of the values list below, or data lands in the wrong column
        // without an error.
        for (const TColData &col : s.Columns)
            if (!col.FName.isEmpty()) {
                if (!varnolt::db::isValidName(col.FName))
                    throw DbError(QStringLiteral("invalid column name"), col.FName);
                columns << col.FName;
            }
        const bool atBJ = form.FUnitIsAtBJ.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        // Raised after an insert and not for refused persons, so the stored rows are numbered from
        // 1 without gaps.
        int n = 1;
        for (int r : mine) {
            auto raw = [&](const char *field) { return employees.Value(r, QLatin1String(field)); };
            QStringList errors;
            const QString number = cleaned(raw("IDCard"));
            // Duplicates are looked for just when the number is valid, so one person does not get
            // both messages about the same number.
            if (!unknownPerson(number) && CheckIdCard(number) != 0) {
                errors << QStringLiteral("【身份证号码】不合法(可能有非法字符、生日错误或长度不合法等错误)");
            } else if (!unknownPerson(number)) {
                QStringList with;
                // If two rows of the unit share a number, each finds the other and both are
                // refused, rather than the first one winning.
                for (int other : inList.values(number))
                    if (other != r)
                        with << QStringLiteral("本单位中姓名为 ") + cleaned(employees.Value(other, QStringLiteral("Name")));
                with << holders.values(number);
                if (!with.isEmpty())
                    errors << QStringLiteral("【身份证号码】与 ") + with.join(QStringLiteral("、")) + QStringLiteral(" 重复");
            }
            QString standardDuty = cleaned(raw("StandardDuty"));
            // An unknown standard duty is an error everywhere, an empty one just for a unit with
            // atBJ set. The field is blanked after the error, so the refused row shows it empty
            // while the error text below still quotes the original.
            if (!standard.contains(standardDuty) && (!standardDuty.isEmpty() || atBJ)) {
                errors << QStringLiteral("【标准职务】不合法");
                standardDuty.clear();
            }
            const bool upgrade = cleaned(raw("IsUpgrade")) == QStringLiteral("是");
            const QString duty = cleaned(raw("Duty"));
            if (!duty.isEmpty() && !duties.contains(duty)) {
                // This happens before the errors are judged, so a new duty is kept even when its
                // person is refused. Adding it to the set keeps the next person with the same duty
                // from inserting it again. A rollback takes it away with the rest.
                c.execOrThrow(QStringLiteral("INSERT INTO Duty (D_Name, IsSys) VALUES (?, 0)"), {duty});
                duties.insert(duty);
            }
            const QString start = EmployeeStartDate(textOf(raw("StartWorkTime")));
            if (start.isEmpty())
                errors << QStringLiteral("【参加工作时间】不合法");
            if (!errors.isEmpty()) {
                TRejectedEmployee e;
                e.Name = cleaned(raw("Name"));
                e.IDCard = number;
                e.Duty = duty;
                e.StandardDuty = standardDuty;
                e.IsUpgrade = textOf(raw("IsUpgrade"));
                // A date that could not be read is kept in its original wording, so the user can
                // see what to correct.
                e.StartWorkTime = start.isEmpty() ? cleaned(raw("StartWorkTime")) : start;
                e.CurUseArea = raw("CurUseArea");
                e.LengthOfService = raw("LengthOfService");
                e.MonthWageIn98 = raw("MonthWageIn98");
                // The file's own values follow the message, so the person can be found in the
                // source even where a field was cleaned or blanked.
                e.Error = errors.join(QStringLiteral("、")) + QStringLiteral(": ")
                          + QStringList{textOf(raw("IDCard")), textOf(raw("Name")), textOf(raw("Duty")), textOf(raw("StandardDuty"))}
                                .join(QLatin1Char(','));
                rejected << e;
                continue;
            }
            // Sixteen values in column order: the running number, nine values from the file and
            // six zeros. A missing CurUseArea becomes 0.0 here.
            const QVariantList values{n, cleaned(raw("Name")), number, duty, standardDuty, upgrade, start,
                                      raw("CurUseArea").isNull() ? QVariant(0.0) : QVariant(raw("CurUseArea").toDouble()),
                                      raw("LengthOfService").toLongLong(), raw("MonthWageIn98").toDouble(), 0, 0, 0, 0, 0, 0};
            // names, marks and params grow together, so a column added to one needs its
            // counterpart in the other two. UnitId and UnitCode come from the form and not from
            // the file.
            QStringList names{QStringLiteral("UnitId"), QStringLiteral("UnitCode"), QStringLiteral("OutFlag"), QStringLiteral("RecieveFlag")};
            QStringList marks{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
            QVariantList params{unitId, form.FUnitCode, 0, 0};
            // Stops at the shorter list: a report with fewer columns ignores the last values, and
            // columns beyond the sixteenth are not named in the insert.
            for (int k = 0; k < columns.size() && k < values.size(); ++k) {
                names << quoteIdent(columns[k]);
                marks << QStringLiteral("?");
                params << values[k];
            }
            c.execOrThrow(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                          params);
            ++n;
        }
        // Throwing sends a failed commit through the same clean-up as a failed statement.
        if (!AppSvr->EndTransaction(true, conn))
            throw DbError(QStringLiteral("commit failed"));
    } catch (const std::exception &) {
        AppSvr->EndTransaction(false, conn);
        // Persons refused so far are dropped as well, since after the rollback none of the others
        // were stored either.
        rejected.clear();
        CloseProgressWindow();
        ShowInfo(QStringLiteral("导入错误！"));
        ClearFolder(EmployeePackFolder());
        return false;
    }
    return true;
}

// ---- the dialog ----

TFrmImport::TFrmImport(TfrmBuildReport &form, QWidget *parent) : QDialog(parent), m_form(form)
{
    setObjectName(QStringLiteral("FrmImport"));
    setWindowTitle(QStringLiteral("数据导入"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("导入文件： "), this), 0, 0);
    EdtFileName = new QLineEdit(this);
    EdtFileName->setObjectName(QStringLiteral("EdtFileName"));
    // Both fields are read-only, so their text comes from the pickers; the event filter lets a
    // double click on a field open its picker.
    EdtFileName->setReadOnly(true);
    EdtFileName->installEventFilter(this);
    grid->addWidget(EdtFileName, 0, 1);
    bbtFile = new QPushButton(QStringLiteral("..."), this);
    bbtFile->setObjectName(QStringLiteral("bbtFile"));
    bbtFile->setToolTip(QStringLiteral("选择导入文件"));
    bbtFile->setFixedWidth(28);
    grid->addWidget(bbtFile, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("预算单位： "), this), 1, 0);
    EdtSelUnt = new QLineEdit(this);
    EdtSelUnt->setObjectName(QStringLiteral("EdtSelUnt"));
    EdtSelUnt->setReadOnly(true);
    EdtSelUnt->installEventFilter(this);
    grid->addWidget(EdtSelUnt, 1, 1);
    bbtSelUnit = new QPushButton(QStringLiteral("..."), this);
    bbtSelUnit->setObjectName(QStringLiteral("bbtSelUnit"));
    bbtSelUnit->setToolTip(QStringLiteral("选择预算单位"));
    bbtSelUnit->setFixedWidth(28);
    grid->addWidget(bbtSelUnit, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    bbtImport = new QPushButton(QStringLiteral("导入"), this);
    bbtImport->setObjectName(QStringLiteral("bbtImport"));
    bbtCancel = new QPushButton(QStringLiteral("取消"), this);
    bbtCancel->setObjectName(QStringLiteral("bbtCancel"));
    buttons->addWidget(bbtImport);
    buttons->addWidget(bbtCancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    resize(460, sizeHint().height());
    connect(bbtFile, &QPushButton::clicked, this, &TFrmImport::bbtFileClick);
    connect(bbtSelUnit, &QPushButton::clicked, this, &TFrmImport::bbtSelUnitClick);
    connect(bbtImport, &QPushButton::clicked, this, &TFrmImport::bbtImportClick);
    connect(bbtCancel, &QPushButton::clicked, this, &TFrmImport::bbtCancelClick);
    // A unit can be chosen once an archive has been unpacked, so these controls start disabled.
    setUnitControls(false);
}

// The last point at which the folder is emptied, reached on whichever way the dialog was left. The
// record sets live in memory and do not depend on the files.
TFrmImport::~TFrmImport() { ClearFolder(EmployeePackFolder()); }

bool TFrmImport::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == EdtFileName)
            bbtFileClick();
        else if (watched == EdtSelUnt && EdtSelUnt->isEnabled())
            bbtSelUnitClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmImport::closeEvent(QCloseEvent *event)
{
    ClearFolder(EmployeePackFolder());
    QDialog::closeEvent(event);
}

void TFrmImport::setUnitControls(bool enabled)
{
    EdtSelUnt->setEnabled(enabled);
    bbtSelUnit->setEnabled(enabled);
}

void TFrmImport::bbtFileClick()
{
    const QString file = varnolt::ui::dialogs().openFileName(QStringLiteral("选择导入文件"), QString(), QString());
    if (file.isEmpty())
        return;
    // The earlier unit is forgotten before the new file is tried, so a unit code from one archive
    // cannot be applied to the employees of another.
    setUnitControls(false);
    EdtSelUnt->clear();
    m_enCode.clear();
    m_enName.clear();
    m_file = file;
    EdtFileName->setText(file);
    const QString temp = EmployeePackFolder();
    QDir().mkpath(temp);
    ClearFolder(temp);
    int extracted = ExtractZip(file, temp, varnolt::secrets::packArchivePassword(), true);
    // A second password is tried when the first one yields no files; the archive is refused when
    // both attempts come to nothing.
    if (extracted <= 0)
        extracted = ExtractZip(file, temp, QString::fromLatin1(varnolt::secrets::scrambleKey()), true);
    if (extracted <= 0 || CurYear < FirstPackYear) {
        ClearFolder(temp);
        // With m_file empty, bbtImportClick refuses to start, even though record sets from an
        // earlier file may still be loaded.
        m_file.clear();
        ShowInfo(QStringLiteral("请选择合法的导入文件！"));
        return;
    }
    setUnitControls(true);
    loadPack();
}

bool TFrmImport::loadPack()
{
    const QString temp = EmployeePackFolder();
    StripMemberPrefixes(temp);
    // Emptying m_employees is what blocks the import after a bad pack: m_file stays set, but
    // bbtImportClick also demands fields in this record set.
    auto fail = [&](const QString &message) {
        ClearFolder(temp);
        m_units = TRecordSet();
        m_employees = TRecordSet();
        ShowInfo(message);
        return false;
    };
    if (!QFileInfo::exists(temp + QStringLiteral("Enterprise.xml")) || !QFileInfo::exists(temp + QStringLiteral("Employee.xml")))
        return fail(QStringLiteral("导入文件中无单位或员工信息！"));
    if (!ReadRecordSetFile(temp + QStringLiteral("Enterprise.xml"), m_units) || !hasFields(m_units, EnterpriseFields)
        || !ReadRecordSetFile(temp + QStringLiteral("Employee.xml"), m_employees) || !hasFields(m_employees, EmployeeFields))
        return fail(QStringLiteral("导入文件中信息错误！"));
    // Rows of Level 1 are the top units. A single one is taken without asking; with several,
    // m_enCode stays empty and the import asks the user to choose.
    QList<int> top;
    for (int r = 0; r < m_units.Rows.size(); ++r)
        if (m_units.Value(r, QStringLiteral("Level")).toInt() == 1)
            top << r;
    if (top.isEmpty())
        return fail(QStringLiteral("导入文件中无单位信息！"));
    if (m_employees.Rows.isEmpty())
        return fail(QStringLiteral("导入文件中无导入的数据！"));
    if (top.size() == 1) {
        // Trimmed because ImportEmployees compares it exactly with the trimmed En_Code of each
        // employee; blanks left here would match nobody.
        m_enCode = textOf(m_units.Value(top[0], QStringLiteral("En_Code"))).trimmed();
        m_enName = textOf(m_units.Value(top[0], QStringLiteral("Name")));
        EdtSelUnt->setText(m_enName);
    }
    return true;
}

void TFrmImport::bbtSelUnitClick()
{
    if (EdtFileName->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请选择导入文件！"));
        return;
    }
    if (!QFileInfo::exists(EdtFileName->text())) {
        ShowInfo(QStringLiteral("导入文件不存在！"));
        return;
    }
    const int conn = EntryConnIndex;
    varnolt::db::Connection &c = AppSvr->Conn(conn);
    try {
        // A table left behind by an interrupted run would make the CREATE TABLE fail.
        c.exec(QStringLiteral("DROP TABLE IF EXISTS Enterprise"));
        // Creating and filling the table belong together. tx lives inside the try block, so on an
        // error it is already destroyed when the handler drops the table.
        varnolt::db::Transaction tx(c);
        c.execOrThrow(QStringLiteral("CREATE TABLE Enterprise (En_Code VARCHAR(9), Name VARCHAR(50), BusiYear INTEGER, "
                                     "Parent VARCHAR(9), \"Level\" INTEGER, En_Type VARCHAR(8), OutCapital INTEGER, "
                                     "Address VARCHAR(100), Linkman VARCHAR(20), LinkPhone VARCHAR(20), Principal VARCHAR(20), "
                                     "UnitPrincipal VARCHAR(20), PersonnelPrincipal VARCHAR(20), Remark VARCHAR(100))"));
        QStringList marks;
        for (int i = 0; i < EnterpriseFields.size(); ++i)
            marks << QStringLiteral("?");
        QStringList quoted;
        for (const QString &f : EnterpriseFields)
            quoted << quoteIdent(f);
        for (int r = 0; r < m_units.Rows.size(); ++r) {
            QVariantList values;
            // Values are gathered in the order of EnterpriseFields, the same order that produced
            // the quoted names, so position k of one belongs to position k of the other.
            for (const QString &f : EnterpriseFields)
                values << m_units.Value(r, f);
            c.execOrThrow(QStringLiteral("INSERT INTO Enterprise (%1) VALUES (%2)").arg(quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                          values);
        }
        tx.commit();
    } catch (const std::exception &) {
        c.exec(QStringLiteral("DROP TABLE IF EXISTS Enterprise"));
        ClearFolder(EmployeePackFolder());
        ShowInfo(QStringLiteral("导入文件中信息错误！"));
        return;
    }
    TFrmSelUnit picker(this);
    picker.UseUnitTable = 0;
    picker.SingleSelect = 1;
    // Leaving the picker without a choice keeps the unit that was set before, for example the
    // single top unit found by loadPack.
    if (varnolt::ui::dialogs().execModal(&picker) == QDialog::Accepted && !picker.SelCodes.isEmpty()) {
        m_enCode = picker.SelCodes.value(0).trimmed();
        m_enName = picker.SelNames.value(0);
        EdtSelUnt->setText(m_enName);
    }
    // The table exists just while the picker is open and goes whether the user confirmed or
    // cancelled.
    c.exec(QStringLiteral("DROP TABLE IF EXISTS Enterprise"));
}

void TFrmImport::bbtImportClick()
{
    if (m_file.isEmpty() || !QFileInfo::exists(m_file) || m_employees.Fields.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导入的文件,并且确保该文件是合法的导入文件！"));
        return;
    }
    if (m_enCode.isEmpty()) {
        ShowInfo(QStringLiteral("请选择要导入的单位！"));
        return;
    }
    // The inner block ends the progress display before the dialog closes. Refused persons do not
    // prevent accept(), because RunEmployeeImport shows them just for an accepted dialog.
    bool done = false;
    {
        ShowProgressScope progress(QStringLiteral("正在导入数据......"));
        done = ImportEmployees(m_form, m_employees, m_enCode, m_rejected);
    }
    if (done)
        accept();
    else
        reject();
}

void TFrmImport::bbtCancelClick()
{
    ClearFolder(EmployeePackFolder());
    reject();
}

void ShowEmployeeErrors(TfrmBuildReport &form, const QList<TRejectedEmployee> &rejected, const QString &unitName,
                        const QString &unitCode)
{
    if (rejected.isEmpty()) {
        form.SetToolState();
        return;
    }
    TEntrySheet &s = form.FCur;
    TCell5 &cell = *form.CllReport;
    // Must come before the writes below, which fill one row per refused person from EditFirstRow
    // on.
    AppendRows(cell, s, rejected.size());
    TCheckReportFile file;
    file.Start(EmployeeImportCheckFileName(unitName, unitCode));
    file.WriteCheckLine(QString(), 1);
    QString seqCaption;
    // Takes the caption of the first column of FieldType 5, the sequence column, to name rows in
    // the check file.
    for (const TColData &col : s.Columns)
        if (col.FieldType == 5 && seqCaption.isEmpty())
            seqCaption = col.Caption;
    for (int i = 0; i < rejected.size(); ++i) {
        const TRejectedEmployee &e = rejected[i];
        const int row = s.EditFirstRow + i;
        // An empty value, or a lone full-width blank, is shown as no.
        const QString upgrade = e.IsUpgrade.trimmed().isEmpty() || e.IsUpgrade == QStringLiteral("　") ? QStringLiteral("否")
                                                                                                        : e.IsUpgrade.trimmed();
        // The same order as in ImportEmployees but without the running number, so the nine values
        // fill sheet columns 2 to 10.
        const QVariantList values{e.Name, e.IDCard, e.Duty, e.StandardDuty, upgrade == QStringLiteral("是"), e.StartWorkTime,
                                  e.CurUseArea, e.LengthOfService, e.MonthWageIn98};
        for (int k = 0; k < values.size(); ++k)
            WriteImportedCell(cell, s, 2 + k, row, values[k]);
        // With a sequence column the user reads a position in the list, otherwise a sheet row: if
        // the data starts at row 5, sheet row 20 is reported as 16.
        file.WriteCheckLine(seqCaption.isEmpty()
                                ? QStringLiteral("第") + QString::number(row) + QStringLiteral("行 ") + e.Error
                                : seqCaption + QStringLiteral("第") + QString::number(row - s.StartRow + 1) + QStringLiteral("行 ") + e.Error,
                            0);
    }
    // The file is finished before the rows are opened for editing and before it is shown to the
    // user.
    file.Close();
    OpenImportedRowsSession(form);
    file.OpenForUser();
}

void RunEmployeeImport(TfrmBuildReport &form, int firstPackYear)
{
    // Just reports of type 1 take employees; for others the command ends without a message.
    if (form.FCur.RepType != 1)
        return;
    TFrmImport dialog(form, &form);
    // Set before the dialog runs, because bbtFileClick compares it with CurYear to accept or
    // refuse an archive.
    dialog.FirstPackYear = firstPackYear;
    if (varnolt::ui::dialogs().execModal(&dialog) != QDialog::Accepted)
        return;
    TEntrySheet &s = form.FCur;
    // Keeps the user out of the form while its data is recalculated and reloaded; the call at the
    // end of the function lifts this again.
    form.setEnabled(false);
    {
        ShowProgressScope progress(QStringLiteral("正在初始化报表......"));
        const int conn = EntryConnIndex;
        bool ok = AppSvr->BeginTransaction(conn);
        QString error;
        TAdoQuery q(conn);
        // Skipped when the transaction could not begin. Its result decides between commit and
        // rollback, and that concerns the quoting reports alone: the employees were committed
        // earlier, so they stay and are loaded even after an error here.
        ok = ok && RecalcQuotingReports(form.FUnitId.toInt(), s.ReportId, s.MoneyUnit, conn, q, s.TableName, &error);
        if (!AppSvr->EndTransaction(ok, conn) || !ok) {
            CloseProgressWindow();
            ShowError(QStringLiteral("导入错误！"));
        }
        // The reload has to precede the refused rows. Those exist in the sheet but not in the
        // table, so a reload afterwards would not bring them back.
        form.LoadReport();
        // Manual calculation covers the writing of the refused rows; the two calls belong
        // together, or the sheet would be left in manual mode.
        form.CllReport->setCalcManaually(true);
        ShowEmployeeErrors(form, dialog.Rejected(), dialog.UnitName(), dialog.UnitCode());
        form.CllReport->setCalcManaually(false);
    }
    ShowInfo(QStringLiteral("导入结束！"));
    form.setEnabled(true);
}
