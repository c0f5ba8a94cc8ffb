// Employee packs zipped by Info-ZIP: both passwords, prefixed members, the record-set reader, the
// import with its checks, the rejected employees as an insert session and their check report.
#include "EntryFixture.h"

#include "core/Secrets.h"
#include "entry/UntBuildReport.h"
#include "entry/UntImportEmployee.h"
#include "entry/UntRecordSetXml.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

namespace {

using varnolt::test::EntryFixture;

// A record set in ADO's XML form; `types` per field, rows as attribute values (Null: absent).
QByteArray recordSet(const QStringList &fields, const QStringList &types, const QList<QStringList> &rows)
{
    // The prefixes used further down are all bound on the root element, as a namespace-aware
    // parser requires.
    QString x = QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                               "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                               "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>\n"
                               "<s:Schema id='RowsetSchema'>\n<s:ElementType name='row' content='eltOnly'>\n");
    // Names and types are paired by index, so types needs an entry for each field. The numbering
    // in the schema starts at 1.
    for (int i = 0; i < fields.size(); ++i)
        x += QStringLiteral("<s:AttributeType name='%1' rs:number='%2' rs:nullable='true'><s:datatype dt:type='%3'/>"
                            "</s:AttributeType>\n")
                 .arg(fields[i])
                 .arg(i + 1)
                 .arg(types[i]);
    x += QStringLiteral("<s:extends type='rs:rowbase'/>\n</s:ElementType>\n</s:Schema>\n<rs:data>\n");
    for (const QStringList &row : rows) {
        x += QStringLiteral("<z:row");
        // An empty string still writes an attribute, while the null marker writes none, and the
        // reader can tell the two apart. A row shorter than the field list leaves its last fields
        // null.
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            if (row[i] != QLatin1String("<null>"))
                x += QStringLiteral(" %1='%2'").arg(fields[i], row[i].toHtmlEscaped());
        x += QStringLiteral("/>\n");
    }
    // There is no XML declaration, so a parser takes the bytes as UTF-8, which is what they are.
    return (x + QStringLiteral("</rs:data>\n</xml>\n")).toUtf8();
}

// Order counts here: the types in the next list and the values of each unit row are matched to
// these names by position.
const QStringList EnterpriseFields{"En_Code", "Name", "BusiYear", "Parent", "Level", "En_Type", "OutCapital", "Address",
                                   "Linkman", "LinkPhone", "Principal", "UnitPrincipal", "PersonnelPrincipal", "Remark"};
const QStringList EnterpriseTypes{"string", "string", "i2", "string", "i2", "string", "i2", "string",
                                  "string", "string", "string", "string", "string", "string"};
// Also matched by position, with the types below and with the values that employee() returns.
const QStringList EmployeeFields{"En_Code", "BusiYear", "IDCard", "Name", "Duty", "StartWorkTime", "CurUseArea",
                                 "StandardDuty", "IsUpgrade", "LengthOfService", "CurMonthWage", "GradeDiffDazodad",
                                 "OneOffDazodad", "MonthDazodad", "UnStandard", "MonthWageIn98", "Remark"};
const QStringList EmployeeTypes{"string", "i2", "string", "string", "string", "dateTime", "r4", "string", "string",
                                "i2", "number", "number", "number", "number", "number", "number", "string"};

QStringList employee(const char *unit, const char *id, const char *name, const char *duty, const char *start,
                     const char *standard, const char *upgrade = "否")
{
    // Only the arguments differ between people. The two wages are kept apart, 1000 in CurMonthWage
    // and 650 in MonthWageIn98, so a stored wage shows which field it was read from.
    return {QString::fromUtf8(unit), "2008", QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(duty),
            QString::fromUtf8(start), "80.5", QString::fromUtf8(standard), QString::fromUtf8(upgrade), "12",
            "1000", "0", "0", "0", "0", "650", ""};
}

// Ground for the import tests: a receiving unit, a second unit that already holds one identity
// number, an employee list, and the two record sets of a pack. A test builds the archive with
// pack(), sets the dialog's script with answerDialog(), and only then runs the import, which plays
// that script. stored() shows what reached the database.
class EmployeePack : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Collects the paths of opened reports in place of starting a program. It captures this,
        // so TearDown clears it.
        varnolt::os::setShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"), false);
        other = addUnit(QStringLiteral("001002"), QStringLiteral("第二单位"), QStringLiteral("01"), false);
        list = addReport(QStringLiteral("Staff"), 1, 0, 4, 5, 7, 17);
        // The place in this table is the column number in the sheet, so the tests find the name in
        // column 2 and the start date in column 7.
        const struct {
            const char *name;
            int type;
            const char *caption;
        } cols[] = {{"Seq", 5, "序号"},      {"Name", 2, "姓名"},   {"IdCard", 2, "身份证号"}, {"Duty", 2, "职务"},
                    {"StdDuty", 2, "标准职务"}, {"Upgrade", 6, "是否提职"}, {"Start", 7, "参加工作时间"}, {"Area", 4, "面积"},
                    {"Service", 1, "工龄"},   {"Wage", 4, "工资"},   {"WA", 4, "a"}, {"WB", 4, "b"}, {"WC", 4, "c"},
                    {"WD", 4, "d"},           {"WE", 4, "e"},        {"WF", 4, "f"}};
        int n = 0;
        for (const auto &c : cols) {
            // The counter rises inside the call, so below it n is the number of the column just
            // added.
            const int id = addCol(list, {QLatin1String(c.name), c.type, ++n, false, c.type == 5 ? 0 : 1, false, false,
                                         QString::fromUtf8(c.caption)});
            // Column 3 is IdCard, the one whose repeated values the check report has to name.
            if (n == 3)
                exec(1, QStringLiteral("UPDATE ReportCol SET IsCheckOnce = 1 WHERE Id = ?"), {id});
            // Columns 4 and 5 quote the duty lists: Duty takes its values from D_Name, StdDuty
            // from SD_Name.
            if (n == 4 || n == 5) {
                exec(1, QStringLiteral("UPDATE ReportCol SET IsQuate = 1 WHERE Id = ?"), {id});
                exec(1, QStringLiteral("INSERT INTO ReportQuate (ColId, ReportId, TableName, FName) VALUES (?, ?, ?, ?)"),
                     {id, list, n == 4 ? QStringLiteral("Duty") : QStringLiteral("StandardDuty"),
                      n == 4 ? QStringLiteral("D_Name") : QStringLiteral("SD_Name")});
            }
        }
        // Comes after the loop so that the table is made with all its columns, and before the
        // insert that needs it.
        applyTable(list);
        // The other unit already has 钱七's number.
        exec(1, QStringLiteral("INSERT INTO Staff (UnitId, UnitCode, Seq, Name, IdCard) VALUES (?, '001002', 1, '钱七', "
                               "'110105198001010054')"),
             {other});
        // E01 has no parent and E0101 lies under it, so there is just one top-level unit for the
        // dialog to take by itself.
        units = recordSet(EnterpriseFields, EnterpriseTypes,
                          {{"E01", "外部单位", "2008", "", "1", "", "0", "", "", "", "", "", "", ""},
                           {"E0101", "下属单位", "2008", "E01", "2", "", "0", "", "", "", "", "", "", ""}});
        // One case per person: 张三 is valid, 李四 has an X number and no standard duty, 王五 a number
        // too short, 赵六 and 周九 share one, 钱七's is held by the other unit, and 孙八's start lacks a
        // month. 吴十 belongs to the lower unit and must turn up neither among the stored nor among
        // the rejected.
        people = recordSet(EmployeeFields, EmployeeTypes,
                           {employee("E01", "110105198001010011", "张三", "处长", "2005-03", "正处", "是"),
                            employee("E01", "X12345", "李四", "科员", "2007年5月", ""),
                            employee("E01", "12345", "王五", "科员", "2001-01-01T00:00:00", "科级"),
                            employee("E01", "110105198001010038", "赵六", "科员", "2001-01", "科级"),
                            employee("E01", "110105198001010038", "周九", "科员", "2001-02", "科级"),
                            employee("E01", "110105198001010054", "钱七", "科员", "2002-02", "科级"),
                            employee("E01", "110105198001010070", "孙八", "科员", "2006年", "科级"),
                            employee("E0101", "110105198001010089", "吴十", "科员", "2003-03", "科级")});
    }
    void TearDown() override
    {
        varnolt::os::setShellOpenHandler({});
        EntryFixture::TearDown();
    }
    // Info-ZIP zips the members as named, with the password.
    QString pack(const QString &password, const QString &prefix, bool withEscape = false)
    {
        // The counter gives each pack its own folder and archive. Info-ZIP adds to an archive that
        // exists, so a reused name would mix two packs.
        const QString dir = work.path() + QStringLiteral("/m") + QString::number(++packs);
        QDir().mkpath(dir + QStringLiteral("/a_.."));
        // The file is closed when the lambda returns, so its bytes are on disk before zip reads
        // them.
        auto write = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir + QLatin1Char('/') + name);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // The record sets are written as they stand at the call, so a test that changes units or
        // people must do it before packing.
        write(prefix + QStringLiteral("Enterprise.xml"), units);
        write(prefix + QStringLiteral("Employee.xml"), people);
        QStringList members{prefix + QStringLiteral("Enterprise.xml"), prefix + QStringLiteral("Employee.xml")};
        // Adds a member in a folder whose name ends in two dots. The import test then looks for a
        // stray x.xml in the application folder.
        if (withEscape) {
            write(QStringLiteral("a_../x.xml"), units);
            members << QStringLiteral("a_../x.xml");
        }
        const QString zip = work.path() + QStringLiteral("/pack") + QString::number(packs) + QStringLiteral(".zip");
        QProcess p;
        // Running inside the folder keeps the member names relative, just as they are listed.
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-P"), password, zip} + members);
        // Covers a zip that is not installed, hangs or fails. The check is not fatal, so the path
        // is returned in any case.
        EXPECT_TRUE(p.waitForFinished() && p.exitCode() == 0) << p.readAllStandardError().toStdString();
        return zip;
    }
    std::unique_ptr<TfrmBuildReport> open()
    {
        auto form = std::make_unique<TfrmBuildReport>();
        form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"),
                            QStringLiteral("False")});
        form->show();
        return form;
    }
    // The dialog as the user works it: the file, then 导入.
    void answerDialog(const QString &zip, const std::function<void(TFrmImport *)> &check = {})
    {
        // Nothing runs yet: the script waits until the import opens its dialog. The path and the
        // check are captured by value since they are used after this function has returned.
        dialogs.answerModal([this, zip, check](QDialog *d) {
            auto *dialog = static_cast<TFrmImport *>(d);
            // The file answer has to be ready before the click that asks for it.
            dialogs.answerFile(zip);
            dialog->bbtFileClick();
            // The check runs between choosing and importing, so it sees the fields and the message
            // that the choice alone produced.
            if (check)
                check(dialog);
            dialog->bbtImportClick();
            // No real modal loop runs, so the outcome is read from the dialog as the import click
            // left it.
            return dialog->result();
        });
    }
    QString stored()
    {
        // One entry per person in order of Id, with the fields split by colons. In SQL, joining a
        // null gives null and group_concat skips it, so without COALESCE a person with no standard
        // duty would vanish from the result. No rows at all give an empty string.
        return value(1, QStringLiteral("SELECT group_concat(Seq || ':' || Name || ':' || IdCard || ':' || Duty || ':' || "
                                       "COALESCE(StdDuty, '') || ':' || Upgrade || ':' || Start, ';') "
                                       "FROM (SELECT * FROM Staff WHERE UnitId = ? ORDER BY Id)"),
                     {unitId})
            .toString();
    }

    int unitId = 0, other = 0, list = 0, packs = 0;
    QByteArray units, people;
    QTemporaryDir work;
    QStringList opened;
};

TEST(RecordSetXml, FieldsInSchemaOrderRowsWithTheirTypesAndNulls)
{
    TRecordSet set;
    ASSERT_TRUE(ReadRecordSetXml(recordSet({"A", "B", "C"}, {"string", "i2", "dateTime"},
                                           {{"x", "3", "2008-01-02T00:00:00"}, {"y", "<null>", "<null>"}}),
                                 set));
    EXPECT_EQ(set.Fields, (QStringList{"A", "B", "C"}));
    ASSERT_EQ(set.Rows.size(), 2);
    // The field is B and the lookup asks for b: names are found whatever their case.
    EXPECT_EQ(set.Value(0, QStringLiteral("b")).toInt(), 3);
    EXPECT_EQ(set.Value(0, QStringLiteral("C")).toString(), QStringLiteral("2008-01-02T00:00:00"));
    // The attribute is absent in the second row, and its value is null, not an empty text.
    EXPECT_TRUE(set.Value(1, QStringLiteral("B")).isNull());
    QString error;
    // Two refusals: a document without the schema, and one whose root element is never closed.
    EXPECT_FALSE(ReadRecordSetXml("<xml><rs:data/></xml>", set, &error));
    EXPECT_FALSE(ReadRecordSetXml("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'>", set, &error));
}

TEST(EmployeeStart, DatesOfThePackAsYearMonth)
{
    // The day and the time are dropped and the month is padded, so 2007年5月 gives 2007-05. A year
    // alone has no month and gives an empty result, the same as text that is no date.
    const struct {
        const char *text, *shown;
    } cases[] = {{"2005-03", "2005-03"}, {"2005-03-15", "2005-03"}, {"2007年5月", "2007-05"}, {"2007年5月6日", "2007-05"},
                 {"2001-01-01T00:00:00", "2001-01"}, {"2006年", ""}, {"", ""}, {"abc", ""}};
    for (const auto &c : cases)
        EXPECT_EQ(EmployeeStartDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST_F(EmployeePack, ThePacksEmployeesAreStoredAndTheRejectedComeBackAsNewRows)
{
    auto form = open();
    ASSERT_EQ(form->FCur.ReportId, list);
    // Three things at once: the first of the two passwords, member names with a prefix, and the
    // additional member in the odd folder.
    answerDialog(pack(varnolt::secrets::packArchivePassword(), QStringLiteral("pfx_"), true), [](TFrmImport *d) {
        // The one top-level unit is taken.
        EXPECT_EQ(d->EdtSelUnt->text(), QStringLiteral("外部单位"));
        EXPECT_EQ(d->UnitCode(), QStringLiteral("E01"));
    });
    RunEmployeeImport(*form, 0);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入结束！"));
    // 张三 (正处) before 李四 (no standard duty, last); "X" numbers are never refused for their form.
    EXPECT_EQ(stored(), QStringLiteral("1:张三:110105198001010011:处长:正处:1:2005-03;2:李四:X12345:科员::0:2007-05"));
    EXPECT_EQ(value(0, QStringLiteral("SELECT COUNT(*) FROM Duty WHERE D_Name = '处长'")).toInt(), 1);
    EXPECT_DOUBLE_EQ(value(1, QStringLiteral("SELECT Area FROM Staff WHERE Name = '张三'")).toDouble(), 80.5);
    // 650 is MonthWageIn98; the current wage of 1000 is not the one taken.
    EXPECT_DOUBLE_EQ(value(1, QStringLiteral("SELECT Wage FROM Staff WHERE Name = '张三'")).toDouble(), 650);

    // The others are the new rows of an insert session, in the order of their standard duty.
    ASSERT_EQ(form->FEditMode, 2);
    const int first = form->FCur.EditFirstRow;
    // Five people are rejected, so the inclusive range ends at first + 4.
    ASSERT_EQ(form->FCur.EditLastRow, first + 4);
    QStringList names;
    for (int r = first; r <= first + 4; ++r)
        names << form->CllReport->GetCellDisplayText(2, r, form->FCur.Sheet);
    // All five have the standard duty 科级, so among equals the order of the pack is kept.
    EXPECT_EQ(names, (QStringList{"王五", "赵六", "周九", "钱七", "孙八"}));
    // The second new row is 赵六, whose start date was valid and is carried over although the number
    // was refused.
    EXPECT_EQ(form->CllReport->GetCellDisplayText(7, first + 1, form->FCur.Sheet), QStringLiteral("2001-01"));
    EXPECT_TRUE(form->tbSave->isEnabled());

    ASSERT_EQ(opened.size(), 1);
    // The report is named after the unit in the pack, not after the unit that receives the people.
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("Error/外部单位[E01]错误数据.txt")));
    QFile f(opened[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The text is stored in GBK. Numbering goes on from the two stored people, so the rejected are
    // rows 3 to 7. 赵六 and 周九 each name the other, while 钱七's line names the unit that already
    // holds the number.
    EXPECT_EQ(QStringDecoder("GBK").decode(f.readAll()).operator QString(),
              QStringLiteral("\r\n★以下数据是错误的数据，请在报表中修改数据后保存，否则不保存错误数据:\r\n\r\n"
                             "序号第3行 【身份证号码】不合法(可能有非法字符、生日错误或长度不合法等错误): 12345,王五,科员,科级\r\n"
                             "序号第4行 【身份证号码】与 本单位中姓名为 周九 重复: 110105198001010038,赵六,科员,科级\r\n"
                             "序号第5行 【身份证号码】与 本单位中姓名为 赵六 重复: 110105198001010038,周九,科员,科级\r\n"
                             "序号第6行 【身份证号码】与 001002第二单位 中姓名为 钱七 重复: 110105198001010054,钱七,科员,科级\r\n"
                             "序号第7行 【参加工作时间】不合法: 110105198001010070,孙八,科员,科级\r\n"));
    // Nothing of the pack is left, inside Temp or beside it.
    EXPECT_TRUE(QDir(EmployeePackFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(QFile::exists(GetAppPath() + QStringLiteral("x.xml")));
}

TEST_F(EmployeePack, APackLockedWithTheScramblerKeyIsReadAndAnEmptyStandardDutyInBeijingIsRefused)
{
    // Changed before the window opens, so that it works with the new flag from the start.
    exec(0, QStringLiteral("UPDATE Unit SET IsAtBJ = 1 WHERE Id = ?"), {unitId});
    auto form = open();
    // open() passes False as the last field, so the unit is handed over again with True.
    form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("01"),
                        QStringLiteral("True")});
    // The second password, this time with plain member names.
    answerDialog(pack(QString::fromLatin1(varnolt::secrets::scrambleKey()), QString()));
    RunEmployeeImport(*form, 0);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入结束！"));
    // 李四 has no standard duty: refused in Beijing; 张三's listed duty is taken there too.
    EXPECT_EQ(stored(), QStringLiteral("1:张三:110105198001010011:处长:正处:1:2005-03"));
}

TEST_F(EmployeePack, RefusalsOfTheDialog)
{
    auto form = open();
    // A pack no password opens, and any pack in a year before 2008.
    answerDialog(pack(QStringLiteral("wrong"), QString()), [this](TFrmImport *) {
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择合法的导入文件！"));
    });
    // The import click came after a refused file, so it ends with its own message and takes
    // nothing in.
    RunEmployeeImport(*form, 0);
    EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择要导入的文件,并且确保该文件是合法的导入文件！"));
    // A global that other tests read too, so it is set back below. The checks in between are not
    // fatal, so that line is reached even when one of them fails.
    CurYear = 2007;
    // The password is right this time, which leaves the year as the reason for the refusal.
    answerDialog(pack(varnolt::secrets::packArchivePassword(), QString()), [this](TFrmImport *) {
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("请选择合法的导入文件！"));
    });
    RunEmployeeImport(*form);
    CurYear = 2026;
    // A list without the expected columns.
    people = recordSet({"En_Code", "Name"}, {"string", "string"}, {{"E01", "某人"}});
    answerDialog(pack(varnolt::secrets::packArchivePassword(), QString()), [this](TFrmImport *) {
        // A different message from the two above: the pack opens, and it is the content that is
        // turned down.
        EXPECT_EQ(dialogs.lastText(), QStringLiteral("导入文件中信息错误！"));
    });
    RunEmployeeImport(*form, 0);
    // Covers all three attempts: none of them stored a person or left an insert session open.
    EXPECT_EQ(stored(), QString());
    EXPECT_EQ(form->FEditMode, 0);
}

}  // namespace
