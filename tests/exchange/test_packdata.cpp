// 数据上报: the audit of the packed units' data with its check report, the pack as Info-ZIP and our
// own reader see it, OutFlag set only for a pack that is on disk, and the main window's refusal to
// switch while a run goes on.
#include "ExchangeFixture.h"

#include "app/UntMain.h"
#include "core/UntShowProgress.h"
#include "entry/UntAudit.h"
#include "entry/UntCheckReport.h"
#include "exchange/UntPackData_Two.h"
#include "platform/os/Shell.h"
#include "support/Screenshots.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QUrl>

using namespace xchg;

namespace {

// Columns shared by the data tables. OutFlag starts at 0, so a row counts as unsent until a run
// marks it. The audit's line numbers derive from Id, so the order in which a test inserts rows
// decides the lines it must expect.
const QString kCommon = QStringLiteral("Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitId INTEGER, UnitCode VARCHAR(200), "
                                       "OutFlag INTEGER DEFAULT 0, RecieveFlag INTEGER DEFAULT 0, RowNum INTEGER");

// One row of the Unit table to insert. level goes into IDClass, and level 1 also sets IsDept.
// benelux becomes part of file names, where its slash turns into a hyphen: 处/一 is written 处-一.
struct UnitRow {
    const char *code, *parent;
    int level;
    bool leaf;
    QString name, benelux;
};

// Sets up one department 01 with 0101 below it and two leaves, 010101 and 010102, which alone hold
// data. There are three applied templates: a staff list, a fixed form and a cover. The data is
// clean as it stands, so a test adds just the faults or obstacles it is about.
class PackDataTest : public ExchangeTest
{
public:
    std::unique_ptr<TfrmPackData_two> form;
    QStringList opened;
    // Runs inside the shell-open call, which lets a test look at the program's state in the middle
    // of a run.
    std::function<void()> onShellOpen;
    // Unit code -> id of its Unit row, needed because data rows carry both.
    QHash<QString, int> unitIds;
    int list = 0, cover = 0;
    tpl::TemplateTest::Form fixed;

    void SetUp() override
    {
        ExchangeTest::SetUp();
        // Records the path instead of opening anything on the desktop; true reports success to the
        // caller. The handler captures this, so TearDown has to take it out again.
        os::setShellOpenHandler([this](const QUrl &u) {
            opened << u.toLocalFile();
            if (onShellOpen)
                onShellOpen();
            return true;
        });
        // The commas and quotation marks in the names and the address test the quoting of the text
        // tables, and the slashes test the making of file names.
        const QList<UnitRow> units{
            {"01", "", 1, false, QStringLiteral("某部"), QStringLiteral("部/委")},
            {"0101", "01", 2, false, QStringLiteral("某司"), QStringLiteral("司")},
            {"010101", "0101", 3, true, QStringLiteral("一处,\"东\""), QStringLiteral("处/一")},
            {"010102", "0101", 3, true, QStringLiteral("二处"), QStringLiteral("处/二")},
        };
        for (const UnitRow &u : units) {
            svr->Conn(0).execOrThrow(
                QStringLiteral("insert into Unit (CurYear, UnitTypeCode, UnitCode, ParenCode, IsDept, IsLeaf, IDClass, "
                               "Name, Benelux, Address, IsAtBJ) values (?,?,?,?,?,?,?,?,?,?,1)"),
                {Year, QStringLiteral("01"), QLatin1String(u.code), QLatin1String(u.parent), u.level == 1, u.leaf,
                 u.level, u.name, u.benelux, QStringLiteral("北京,西城\"区\"")});
            // The id has to be read right after its own insert, before the connection inserts
            // anything else.
            unitIds.insert(QLatin1String(u.code), int(svr->Conn(0).lastInsertId()));
        }
        // 处长 is the duty that clean rows use. Tests that want a finding use 局长, which is not added
        // here.
        svr->Conn(0).execOrThrow(QStringLiteral("insert into Duty (D_Name, issys) values ('处长',0)"));

        list = addTemplate(QStringLiteral("stafflist"), 1, 8, 8, 5, 6, QStringLiteral("人员表"));
        addColumn(list, {QStringLiteral("xm"), 2, 20, QStringLiteral("姓名"), 1});
        addColumn(list, {QStringLiteral("sfzh"), 2, 30, QStringLiteral("身份证号码"), 2, true});
        // The last two values tie zw to D_Name of Duty, the table whose entries the audit checks
        // this column against.
        addColumn(list, {QStringLiteral("zw"), 2, 20, QStringLiteral("职务"), 3, false, false, 1, false, true, false, 0,
                         0, QStringLiteral("Duty"), QStringLiteral("D_Name")});
        addColumn(list, {QStringLiteral("rq"), 7, 10, QStringLiteral("日期"), 4, false, false, 1, false, false, false,
                         22});
        const int a = addColumn(list, {QStringLiteral("a"), 4, 0, QStringLiteral("甲"), 5});
        const int b = addColumn(list, {QStringLiteral("b"), 4, 0, QStringLiteral("乙"), 6});
        const int hj = addColumn(list, {QStringLiteral("hj"), 4, 0, QStringLiteral("合计"), 7, false, false, 1, true});
        // The two terms make the formula hj = a + b. 张三 holds 1 + 2 = 3 and 王五 0.5 + 0.25 = 0.75,
        // so both pass; a row with 1, 2 and 4 does not.
        addColTerm(list, hj, 1, a, QStringLiteral("+"));
        addColTerm(list, hj, 2, b, QString());
        // Data tables are named after the template's caption plus the year, and the year written
        // out here has to agree with Year.
        exec(QStringLiteral("create table stafflist2008 (%1, xm VARCHAR(20), sfzh VARCHAR(30), zw VARCHAR(20), "
                            "rq VARCHAR(10), a REAL, b REAL, hj REAL)")
                 .arg(kCommon));

        fixed = makeForm(QStringLiteral("form"));
        exec(QStringLiteral("update ReportM set MoneyUnit=2 where Id=?"), {fixed.id});
        exec(QStringLiteral("create table form2008 (%1, xm VARCHAR(40), hc VARCHAR(10), ysj REAL, jsj REAL)").arg(kCommon));

        // The cover is packed like the other two, but its rows are never marked as sent.
        cover = addTemplate(QStringLiteral("cover"), 2);
        addColumn(cover, {QStringLiteral("bz"), 2, 20, QStringLiteral("备注"), 1});
        exec(QStringLiteral("create table cover2008 (%1, bz VARCHAR(20))").arg(kCommon));
        // This comes after the last addTemplate so that it reaches all three templates. A test
        // that adds another one later has to set IsApply itself.
        exec(QStringLiteral("update ReportM set IsApply=1"));

        // Clean data for both leaves.
        addPerson("010101", QStringLiteral("张三"), QStringLiteral("11010519491231002X"), QStringLiteral("处长"),
                  QStringLiteral("2008-01-05"), 1, 2, 3);
        addPerson("010102", QStringLiteral("王五"), QStringLiteral("110105196001010011"), QString(),
                  QStringLiteral("2008-02-01"), 0.5, 0.25, 0.75);
        // Each leaf gets form rows 4 to 7, and jsj in the last is the total of the other three: 10
        // + 20 + 30 = 60. One ysj has four decimals, so that any rounding on the way through the
        // pack would show.
        for (const char *unit : {"010101", "010102"}) {
            const QList<double> done{10, 20, 30, 60};
            for (int r = 0; r < 4; ++r)
                exec(QStringLiteral("insert into form2008 (UnitId, UnitCode, RowNum, xm, ysj, jsj) values (?,?,?,?,?,?)"),
                     {unitIds.value(QLatin1String(unit)), QLatin1String(unit), 4 + r, QStringLiteral("项"),
                      r == 0 ? 12.3456 : 1.0, done.at(r)});
            exec(QStringLiteral("insert into cover2008 (UnitId, UnitCode, bz) values (?,?,'封面')"),
                 {unitIds.value(QLatin1String(unit)), QLatin1String(unit)});
        }
    }
    // The form goes while the database and the shell handler are still there. CurFunctionForm may
    // point at that form and is cleared with it, and the handler is removed before this fixture,
    // which it refers to, is destroyed.
    void TearDown() override
    {
        form.reset();
        CurFunction = 0;
        CurFunctionForm = nullptr;
        os::setShellOpenHandler({});
        ExchangeTest::TearDown();
    }

    // hj is stored as given and not worked out from a and b, so a test can plant a wrong sum. The
    // unit must already be in unitIds; an unknown code would silently get UnitId 0.
    void addPerson(const char *unit, const QString &name, const QString &id, const QString &duty, const QString &date,
                   double a, double b, double hj)
    {
        exec(QStringLiteral("insert into stafflist2008 (UnitId, UnitCode, xm, sfzh, zw, rq, a, b, hj) values "
                            "(?,?,?,?,?,?,?,?,?)"),
             {unitIds.value(QLatin1String(unit)), QLatin1String(unit), name, id, duty, date, a, b, hj});
    }

    // The new form is constructed before the old one is released. A test that needs the old one
    // gone first calls form.reset() beforehand.
    void openForm()
    {
        form = std::make_unique<TfrmPackData_two>();
        form->show();
    }
    // Makes the unit's node current in the tree, which is how the form learns what to pack. A code
    // that is not in the tree fails here instead of leaving an earlier selection in use.
    void select(const QString &code)
    {
        QTreeWidgetItem *node = form->FindUnitNode(code);
        ASSERT_NE(node, nullptr) << code.toStdString();
        form->tvPackData->setCurrentItem(node);
    }
    // Where the pack of a unit is expected, for example 2008住房改革支出决算报表[010101 处-一].RAR in the
    // year's folder.
    QString target(const QString &code, const QString &benelux) const
    {
        return yearFolder() + DataPackName(Year, 2, code, benelux);
    }
    // Where the check report of a unit is expected: the folder Error under home, with a name such
    // as [01部-委]错误的上报数据.txt.
    QString errorFile(const QString &code, const QString &benelux) const
    {
        return home.file(QStringLiteral("Error/") + PackSendCheckFileName(code, benelux));
    }
    // Counts over all units, so a result of 1 for the staff list also shows that the other leaf's
    // row was left alone.
    int marked(const QString &table) { return count(QStringLiteral("select count(*) from %1 where OutFlag=1").arg(table)); }
};

TEST_F(PackDataTest, FormShowsTheUnitTreeAndTargetName)
{
    openForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("数据上报"));
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("决算数据上报"));
    EXPECT_TRUE(form->chkOpenDir->isChecked());
    EXPECT_EQ(form->tvPackData->topLevelItem(0)->text(0), QStringLiteral("预算单位"));

    // The root, 预算单位, is a heading and not a unit. Both buttons refuse it, each with its own
    // message.
    form->tBtnExportClick();  // the root is selected
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请先选择需要上报数据的单位!")});
    boxes.clear();
    form->btnBrowsClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("请先勾选需要上报的单位!")});

    select(QStringLiteral("010101"));
    EXPECT_EQ(form->TargetFile(), yearFolder() + QStringLiteral("2008住房改革支出决算报表[010101 处-一].RAR"));
    EXPECT_EQ(form->edtZipPath->text(), QDir::toNativeSeparators(form->TargetFile()));
}

TEST_F(PackDataTest, AuditFindingsGoToTheCheckReportAndStopTheRun)
{
    // Line numbers count from the unit's first row id, so 李四 (id 3, after 王五 of 010102) is line 3.
    // 010101: a bad date, a duty not in Duty, an all-ones number and a sum that does not add up;
    // its fixed form's total is off. 010102 repeats 张三's number and holds his 15-digit form.
    addPerson("010101", QStringLiteral("李四"), QStringLiteral("111111111111111111"), QStringLiteral("局长"),
              QStringLiteral("2008-13-01"), 1, 2, 4);
    // The same number as 张三's, but in the other leaf, so the duplicate is found only when numbers
    // are compared across units.
    addPerson("010102", QStringLiteral("赵六"), QStringLiteral("11010519491231002X"), QString(),
              QStringLiteral("2008-02-01"), 0, 0, 0);
    // 11010519491231002X without the century 19 and the final check character is 110105491231002,
    // the 15-digit form of the same number.
    addPerson("010102", QStringLiteral("张三"), QStringLiteral("110105491231002"), QString(),
              QStringLiteral("2008-02-01"), 0, 0, 0);
    exec(QStringLiteral("update form2008 set jsj=61 where UnitCode='010101' and RowNum=7"));

    openForm();
    // Selecting the department brings both leaves into one audit.
    select(QStringLiteral("01"));
    form->tBtnExportClick();

    const QString file = errorFile(QStringLiteral("01"), QStringLiteral("部/委"));
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("[01部-委]错误的上报数据.txt"));
    const QString expected = QStringLiteral(
        "★预算单位【010101 一处,\"东\"】,在报表【表1 人员表】中错误信息如下:\r\n"
        "第【身份证号码】列第3行身份证号码错误!\r\n"
        "第【职务】列的部分数据在职务表中不存在!\r\n"
        "第【日期】列第3行日期型数据格式错误!\r\n"
        "第【合计】列第3行,与公式计算的数据不相等!!\r\n"
        "★预算单位【010101 一处,\"东\"】,在报表【表1 住房改革支出决算表】中错误信息如下:\r\n"
        "第【决算数】列第4行表格,与公式计算的数据不相等!!\r\n"
        "★以下身份证号码重复:\r\n\r\n"
        "010101 一处,\"东\",张三,11010519491231002X\r\n"
        "010102 二处,赵六,11010519491231002X\r\n"
        "\r\n★以下15位和18位身份证可能为同一人,但不是必需条件,可以忽略！\r\n\r\n"
        "010101 一处,\"东\",张三,11010519491231002X\r\n"
        "010102 二处,张三,110105491231002\r\n");
    // The whole text is compared, so the order of the sections, the blank lines and the absence of
    // any further finding are tested too. 赵六 is expected in the list of repeated numbers only, not
    // in the list of 15-digit and 18-digit pairs.
    EXPECT_EQ(fromGbk(readAll(file)), expected);
    EXPECT_EQ(opened, QStringList{file});
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_EQ(boxes.lastText(), err(QStringLiteral("数据上报失败！")));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("01"), QStringLiteral("部/委"))));
    // Counts cannot be negative, so a sum of 0 means neither table has a marked row.
    EXPECT_EQ(marked(QStringLiteral("stafflist2008")) + marked(QStringLiteral("form2008")), 0);
    // A failed run must also give the window back: no longer packing, and enabled again.
    EXPECT_FALSE(form->Packing());
    EXPECT_TRUE(form->isEnabled());
}

// Calls AuditReport directly with the same faulty row twice. The units are of type 01, so a report
// for type 02 passes over them and returns true; with type 0 they are audited and it returns
// false.
TEST_F(PackDataTest, AuditLeavesOutUnitsOfAnotherTypeAndCleanUnitsLeaveNoFile)
{
    exec(QStringLiteral("update ReportM set UnitType='02' where Id=?"), {list});
    addPerson("010101", QStringLiteral("李四"), QStringLiteral("111111111111111111"), QStringLiteral("处长"),
              QStringLiteral("2008-01-01"), 1, 1, 2);
    // Units are read over connection 0, while the other three queries work on the report database,
    // connection 2.
    TAdoQuery units(0), col(2), tmp(2), data(2);
    ASSERT_TRUE(units.Open(QStringLiteral("select * from Unit where IsLeaf=1 order by UnitCode")));
    TCheckReportFile file;
    ASSERT_TRUE(file.Start(QStringLiteral("audit.txt")));
    TRpt rpt;
    rpt.TableName = QStringLiteral("stafflist2008");
    rpt.UnitType = QStringLiteral("02");
    rpt.ID = list;
    rpt.RepType = 1;
    EXPECT_TRUE(AuditReport(rpt, units, col, tmp, data, 2, file, false));
    rpt.UnitType = QStringLiteral("0");
    EXPECT_FALSE(AuditReport(rpt, units, col, tmp, data, 2, file, false));
    // The report is closed before it is read back, so that all of its text is on disk.
    file.Close();
    EXPECT_TRUE(fromGbk(readAll(file.Path())).contains(QStringLiteral("第【身份证号码】列第3行身份证号码错误!")));
}

TEST_F(PackDataTest, AuditReportsUnitsInTheOrderGivenWhateverOrderTheirRowsLieIn)
{
    // 010100 was made last (the highest id) but comes first by code; its rows lie after the others.
    // Lines count from the unit's first row id: 乙 (id 4) is line 4 of 010101, whose first is 张三 (id 1).
    svr->Conn(0).execOrThrow(QStringLiteral("insert into Unit (CurYear, UnitTypeCode, UnitCode, ParenCode, IsLeaf, IDClass, "
                                            "Name, IsAtBJ) values (?, '01', '010100', '0101', 1, 3, '零处', 1)"),
                             {Year});
    // addPerson takes the UnitId from this map, so the new unit has to be entered before rows are
    // added for it.
    unitIds.insert(QStringLiteral("010100"), int(svr->Conn(0).lastInsertId()));
    addPerson("010100", QStringLiteral("甲"), QStringLiteral("1101051949123100"), QStringLiteral("局长"),
              QStringLiteral("2008-01-01"), 1, 1, 2);
    // The length of 15 is right, but in the short form digits 7 to 12 are the date, and 194912
    // would mean month 49. The sum is wrong as well, as 1 + 1 is not 3.
    addPerson("010101", QStringLiteral("乙"), QStringLiteral("110105194912310"), QStringLiteral("处长"),
              QStringLiteral("2008-01-01"), 1, 1, 3);
    TAdoQuery units(0), col(2), tmp(2), data(2);
    ASSERT_TRUE(units.Open(QStringLiteral("select * from Unit where IsLeaf=1 order by UnitCode")));
    // Puts the cursor on a known record, so that the check after the audit can tell whether it was
    // moved back.
    units.SetRecNo(1);
    TCheckReportFile file;
    ASSERT_TRUE(file.Start(QStringLiteral("order.txt")));
    TRpt rpt;
    rpt.TableName = QStringLiteral("stafflist2008");
    rpt.Show = QStringLiteral("表1 人员表");
    rpt.UnitType = QStringLiteral("0");
    rpt.ID = list;
    rpt.RepType = 1;
    EXPECT_FALSE(AuditReport(rpt, units, col, tmp, data, 2, file, false));
    file.Close();
    EXPECT_EQ(units.RecNo(), 1);  // the caller's cursor is kept
    EXPECT_EQ(fromGbk(readAll(file.Path())).toStdString(),
              QStringLiteral("★预算单位【010100 零处】,在报表【表1 人员表】中错误信息如下:\r\n"
                             "第【身份证号码】列第1行身份证号码错误!\r\n"
                             "第【职务】列的部分数据在职务表中不存在!\r\n"
                             "★预算单位【010101 一处,\"东\"】,在报表【表1 人员表】中错误信息如下:\r\n"
                             "第【身份证号码】列第4行身份证号码错误!\r\n"
                             "第【合计】列第4行,与公式计算的数据不相等!!\r\n")
                  .toStdString());
}

TEST_F(PackDataTest, IdFormatClauses)
{
    // Each matching clause is one line: an empty number is neither 15 nor 18 long nor numeric.
    const struct {
        // 110105194913310021 has month 13 and 11010519491231A02X a letter among its digits. In
        // 111111111111111 length, digits and date (month 11, day 11) are all in order, so it takes
        // a rule of its own to catch it. A short number starting with x passes.
        const char *number;
        int lines;
    } cases[] = {{"11010519491231002X", 0}, {"110105491231002", 0}, {"x123", 0}, {"X1234567890123456789", 1},
                 {"", 2},                   {"1101051949123100", 1}, {"110105194913310021", 1},
                 {"11010519491231A02X", 1}, {"111111111111111", 1}};
    for (const auto &c : cases) {
        // Leaves one row per case, so every line counted belongs to the number under test. The
        // rest of that row is sound.
        exec(QStringLiteral("delete from stafflist2008"));
        addPerson("010101", QStringLiteral("甲"), QLatin1String(c.number), QStringLiteral("处长"),
                  QStringLiteral("2008-01-01"), 1, 1, 2);
        TAdoQuery units(0), col(2), tmp(2), data(2);
        ASSERT_TRUE(units.Open(QStringLiteral("select * from Unit where UnitCode='010101'")));
        TCheckReportFile file;
        // The same name serves each case, so the counts hold only if Start begins an empty file. A
        // case expecting 0 after one with findings would show leftovers.
        ASSERT_TRUE(file.Start(QStringLiteral("ids.txt")));
        TRpt rpt;
        rpt.TableName = QStringLiteral("stafflist2008");
        rpt.UnitType = QStringLiteral("0");
        rpt.ID = list;
        rpt.RepType = 1;
        AuditReport(rpt, units, col, tmp, data, 2, file, false);
        file.Close();
        const QString text = fromGbk(readAll(file.Path()));
        EXPECT_EQ(int(text.count(QStringLiteral("身份证号码错误!"))), c.lines) << c.number;
    }
}

TEST_F(PackDataTest, PackIsReadBackByInfoZipAndOurReader)
{
    openForm();
    select(QStringLiteral("010101"));
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上报信息打包完毕!")});
    const QString pack = target(QStringLiteral("010101"), QStringLiteral("处/一"));
    ASSERT_TRUE(QFileInfo::exists(pack));
    // The folder, not the pack, is opened, as the box for opening it is ticked by default.
    EXPECT_EQ(opened, QStringList{yearFolder()});
    EXPECT_FALSE(QFileInfo::exists(errorFile(QStringLiteral("010101"), QStringLiteral("处/一"))));
    // Only the pack is left in the folder: no text tables, no index, no partial archive.
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList{QFileInfo(pack).fileName()});

    EXPECT_EQ(infoZipNames(pack), (QStringList{QStringLiteral("cover2008.TXT"), QStringLiteral("Duty.TXT"),
                                               QStringLiteral("form2008.TXT"), QStringLiteral("SCHEMA.INI"),
                                               QStringLiteral("stafflist2008.TXT"), QStringLiteral("Unit.TXT")}));
    QTemporaryDir peer;
    const ProcResult r = run(QStringLiteral("unzip"), {QStringLiteral("-P"), secrets::packArchivePassword(),
                                                         QStringLiteral("-o"), pack, QStringLiteral("-d"), peer.path()});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    IniFile ini(peer.filePath(QStringLiteral("SCHEMA.INI")));
    ASSERT_TRUE(ini.load());
    const QString s = QStringLiteral("TableNameList");
    // Three data tables plus Unit and Duty. SCHEMA.INI is a member of the archive but not a listed
    // table.
    EXPECT_EQ(ini.value(s, QStringLiteral("Count")), QStringLiteral("5"));
    EXPECT_EQ(ini.value(s, QStringLiteral("Table4")), QStringLiteral("Unit"));
    EXPECT_EQ(ini.value(s, QStringLiteral("Table5")), QStringLiteral("Duty"));
    EXPECT_EQ(ini.value(s, QStringLiteral("IsDept")), QStringLiteral("0"));
    EXPECT_EQ(ini.value(s, QStringLiteral("UnitCode")), QStringLiteral("010101"));
    EXPECT_EQ(ini.value(s, QStringLiteral("Years")), QStringLiteral("2008"));
    EXPECT_EQ(ini.value(s, QStringLiteral("BudgetType")), QStringLiteral("2"));
    EXPECT_EQ(ini.value(s, QStringLiteral("Type")), QStringLiteral("Report"));
    // Members are scrambled line by line.
    EXPECT_FALSE(fromGbk(readAll(peer.filePath(QStringLiteral("Unit.TXT")))).contains(QStringLiteral("UnitCode")));

    TPackIndex index;
    ASSERT_TRUE(ReadPackIndex(pack, TPackKind::Data, 2, Year, index));
    EXPECT_EQ(index.unitCode, QStringLiteral("010101"));
    TPackReader reader(pack, TPackKind::Data, index.tables);
    reader.ExtractAll();
    ASSERT_TRUE(reader.UnscrambleTables());
    reader.ImportTables(db());
    // The subtree, then its ancestors parent first; names with commas and quotes intact.
    EXPECT_EQ(column(QStringLiteral("select UnitCode from UnitTmp order by rowid")),
              (QStringList{QStringLiteral("010101"), QStringLiteral("0101"), QStringLiteral("01")}));
    EXPECT_EQ(value(QStringLiteral("select Name from UnitTmp where UnitCode='010101'")), QStringLiteral("一处,\"东\""));
    EXPECT_EQ(value(QStringLiteral("select Address from UnitTmp where UnitCode='01'")),
              QStringLiteral("北京,西城\"区\""));
    // The stored value comes back with all four decimals.
    EXPECT_EQ(value(QStringLiteral("select ysj from form2008tmp where RowNum=4")), QStringLiteral("12.3456"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from form2008tmp where UnitCode<>'010101'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from stafflist2008tmp")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from DutyTmp where D_Name='处长'")), 1);
    reader.DropWorkTables(db());

    // Marked: the unit's rows of list and form, never the cover, never another unit.
    EXPECT_EQ(marked(QStringLiteral("stafflist2008")), 1);
    EXPECT_EQ(marked(QStringLiteral("form2008")), 4);
    EXPECT_EQ(marked(QStringLiteral("cover2008")), 0);

    // Again: the pack exists, and the rows were sent before.
    boxes.clear();
    // One Yes for each of the two questions the second run asks: replacing the pack and sending
    // the same rows again.
    boxes.answerYes(2);
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), (QStringList{QStringLiteral("打包文件已存在,是否删除?"),
                                          QStringLiteral("当前单位的数据曾经上报过,是否再次上报?"),
                                          QStringLiteral("上报信息打包完毕!")}));
    EXPECT_TRUE(QFileInfo::exists(pack));
}

TEST_F(PackDataTest, LevelOneUnitCarriesNoAncestors)
{
    openForm();
    select(QStringLiteral("01"));
    form->tBtnExportClick();
    ASSERT_EQ(boxes.lastText(), QStringLiteral("上报信息打包完毕!"));
    const QString pack = target(QStringLiteral("01"), QStringLiteral("部/委"));
    TPackIndex index;
    ASSERT_TRUE(ReadPackIndex(pack, TPackKind::Data, 2, Year, index));
    // 01 is the level-one unit, so the index says 1 here, where the pack of 010101 says 0.
    EXPECT_EQ(index.isDept, QStringLiteral("1"));
    TPackReader reader(pack, TPackKind::Data, index.tables);
    reader.ExtractAll();
    ASSERT_TRUE(reader.UnscrambleTables());
    reader.ImportTables(db());
    // The order matters: each parent comes before its children, and 01 is not repeated as an
    // ancestor of itself.
    EXPECT_EQ(column(QStringLiteral("select UnitCode from UnitTmp order by rowid")),
              (QStringList{QStringLiteral("01"), QStringLiteral("0101"), QStringLiteral("010101"),
                           QStringLiteral("010102")}));
    EXPECT_EQ(marked(QStringLiteral("stafflist2008")), 2);
}

TEST_F(PackDataTest, FailedMarkingRemovesThePackAndMarksNothing)
{
    // The trigger rejects every update of form2008 but leaves stafflist2008 alone. The staff list
    // could therefore be marked on its own, and finding it unmarked shows that both tables are
    // marked in one transaction. It is created after SetUp has filled the table.
    exec(QStringLiteral("create trigger formNoMark before update on form2008 begin select raise(abort,'磁盘已满'); end"));
    openForm();
    select(QStringLiteral("010101"));
    form->tBtnExportClick();
    ASSERT_FALSE(boxes.boxes().empty());
    // Just the start is compared, as further text may follow the fixed message.
    EXPECT_TRUE(boxes.lastText().startsWith(err(QStringLiteral("数据库操作失败!请稍后再试。"))));
    EXPECT_FALSE(boxes.texts().contains(QStringLiteral("上报信息打包完毕!")));
    EXPECT_FALSE(QFileInfo::exists(target(QStringLiteral("010101"), QStringLiteral("处/一"))));
    EXPECT_EQ(marked(QStringLiteral("stafflist2008")), 0);  // rolled back with the failing table
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(PackDataTest, ArchiveThatCannotBeWrittenMarksNothingAndKeepsTheOldPack)
{
    const QString pack = target(QStringLiteral("010101"), QStringLiteral("处/一"));
    writeAll(pack, QByteArray("old pack"));
    // The archive is built under a temporary name first; make that impossible.
    QDir().mkpath(yearFolder() + QStringLiteral("~") + QFileInfo(pack).fileName() + QStringLiteral(".part/x"));
    openForm();
    select(QStringLiteral("010101"));
    // Yes to deleting the existing pack. The old bytes must still be there afterwards, so the
    // answer alone may not destroy them before a new archive is complete.
    boxes.answerYes();
    form->tBtnExportClick();
    EXPECT_EQ(boxes.lastText(), err(QStringLiteral("数据上报失败！")));
    EXPECT_EQ(readAll(pack), QByteArray("old pack"));
    EXPECT_EQ(marked(QStringLiteral("stafflist2008")) + marked(QStringLiteral("form2008")), 0);
}

TEST_F(PackDataTest, AttachmentOneRule)
{
    // The rule is 10 = 6 + last within a small tolerance. With 3.999 the sum is 9.999, off by
    // 0.001, and passes; with 3.998 it is off by 0.002 and is refused.
    const struct {
        double last;
        bool passes;
    } cases[] = {{3.999, true}, {3.998, false}};
    for (const auto &c : cases) {
        boxes.clear();
        // Clears away the table and template of the previous round, so that each round has exactly
        // one of them.
        exec(QStringLiteral("drop table if exists nnnfujianoneone2008"));
        exec(QStringLiteral("delete from ReportM where Caption='nnnfujianoneone'"));
        const int id = addTemplate(QStringLiteral("nnnfujianoneone"), 1);
        exec(QStringLiteral("update ReportM set IsApply=1 where Id=?"), {id});
        exec(QStringLiteral("create table nnnfujianoneone2008 (%1, xuhao VARCHAR(10), zfgqzzch REAL, czapzfgqzzch REAL, "
                            "dwzfggzchj REAL)")
                 .arg(kCommon));
        exec(QStringLiteral("insert into nnnfujianoneone2008 (UnitId, UnitCode, xuhao, zfgqzzch, czapzfgqzzch, "
                            "dwzfggzchj) values (?,'010101','19',10,6,?)"),
             {unitIds.value(QStringLiteral("010101")), c.last});
        // The first round marks these rows as sent. Without the reset, the second would also ask
        // whether to send them again, a question no answer is prepared for.
        exec(QStringLiteral("update stafflist2008 set OutFlag=0"));
        exec(QStringLiteral("update form2008 set OutFlag=0"));
        // The form is built anew after the template has been added, and the old one is gone before
        // the new one is made.
        form.reset();
        openForm();
        select(QStringLiteral("010101"));
        // The pack of the first round is still on disk in the second, so only then does the
        // question about replacing it come up and need an answer.
        if (QFileInfo::exists(target(QStringLiteral("010101"), QStringLiteral("处/一"))))
            boxes.answerYes();
        form->tBtnExportClick();
        if (c.passes)
            EXPECT_EQ(boxes.lastText(), QStringLiteral("上报信息打包完毕!"));
        else
            EXPECT_EQ(boxes.lastText(), err(QStringLiteral("010101单位附件一不符合校验规则9列=8列+4列，请检查")));
    }
}

TEST_F(PackDataTest, MainWindowRefusesToSwitchWhilePacking)
{
    openForm();
    CurFunction = 4;
    CurFunctionForm = form.get();
    EXPECT_TRUE(CanSwitchForm());
    select(QStringLiteral("010101"));
    // The folder is opened at the end of the run, while it still counts as packing.
    int asked = -1;
    onShellOpen = [&] { asked = CanSwitchForm() ? 1 : 0; };
    form->tBtnExportClick();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("上报信息打包完毕!")});  // refused without a question
    // Once the run is over, switching is allowed again.
    EXPECT_TRUE(CanSwitchForm());
}

TEST_F(PackDataTest, Screenshot)
{
    const QString dir = test::screenshotDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no display";
    openForm();
    form->resize(900, 600);
    // A unit in the middle of the tree, so that the picture shows nodes above and below the
    // selected one.
    select(QStringLiteral("0101"));
    form->tvPackData->expandAll();
    // Gives the window time to lay itself out and paint before it is captured.
    test::settle(300);
    EXPECT_TRUE(test::saveScreen(*form, dir, QStringLiteral("packdata")));
}

}  // namespace
