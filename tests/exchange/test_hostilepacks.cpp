// Packs built to do harm: members that climb out, links, files of the program folder, members that
// inflate without end, damaged and foreign archives, lines and names that are no such thing. Each
// is refused with a clear message, writes nothing outside the reader's own folder (which goes
// with the run) and leaves every database as it was.
#include "ExchangeFixture.h"

#include "core/UntPublic.h"
#include "exchange/UntPackStyle.h"
#include "exchange/UntRecieveStyle.h"
#include "platform/cell/TCell5.h"
#include "platform/db/TextTable.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <functional>

using namespace xchg;

namespace {

using Members = QMap<QString, QByteArray>;  // member name -> bytes, as Info-ZIP unpacked them

// Everything under a folder: path -> content hash (links by their target, folders as such).
QMap<QString, QByteArray> tree(const QString &folder, const QStringList &skip = {})
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (skip.contains(rel.section(QLatin1Char('/'), 0, 0)))
            continue;
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            out[rel] = "link:" + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            out[rel] = "folder";
        else
            out[rel] = QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha1).toHex();
    }
    return out;
}

class HostilePackTest : public ExchangeTest
{
public:
    QTemporaryDir runTemp;  // where the readers make their private folders
    QByteArray oldTmp;
    Members good;           // the members of a sound pack of two templates

    void SetUp() override
    {
        ExchangeTest::SetUp();
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", runTemp.path().toLocal8Bit());
        const int staff = makeStaffList();
        const int form = makeForm().id;
        exec(QStringLiteral("update ReportM set IsApply=1"));
        const QString sent = home.file(QStringLiteral("sent/")) + TemplatePackName(Year, conn());
        QDir().mkpath(QFileInfo(sent).absolutePath());
        ASSERT_EQ(WriteTemplatePack({staff, form}, conn(), QFileInfo(sent).absolutePath(), sent),
                  TPackStylesResult::Packed);
        zip::ZipReader r;
        ASSERT_TRUE(r.open(sent, secrets::packArchivePassword()));
        for (const zip::Member &m : r.members())
            ASSERT_TRUE(r.read(m.index, good[m.name]));
        r.close();
        QDir(home.file(QStringLiteral("sent"))).removeRecursively();
        ASSERT_EQ(good.size(), 12);
        // A run that gets past the checks records the kind it received, as it should: recorded
        // beforehand, so that the program's ini file must come out of every run byte for byte.
        WriteIniValue(QStringLiteral("LastLoadMess"), QStringLiteral("LastBudget"), QString::number(BudgetKind));
        // A province list where the pack's folder is the program folder.
        writeAll(home.file(QStringLiteral("Province.txt")), "11,北京\r\n");
    }
    void TearDown() override
    {
        SetPackLimits(TPackLimits());
        if (oldTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
        ExchangeTest::TearDown();
    }

    // The members laid out as files in `dir`, for Info-ZIP.
    QString layOut(const Members &members, const QString &dir)
    {
        QDir(dir).removeRecursively();
        for (auto it = members.begin(); it != members.end(); ++it)
            writeAll(dir + QLatin1Char('/') + it.key(), it.value());
        return dir;
    }
    // Info-ZIP's archive of the files of `dir` under the archive password (`extra` = more options).
    void infoZip(const QString &archive, const QString &dir, const QStringList &extra = {})
    {
        QFile::remove(archive);
        const ProcResult r = run(QStringLiteral("zip"),
                                 QStringList({QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-9"),
                                              QStringLiteral("-P"), secrets::packArchivePassword()})
                                     + extra + QStringList({archive, QStringLiteral(".")}),
                                 dir);
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
    }
    void ours(const QString &archive, const Members &members, const QString &password = secrets::packArchivePassword())
    {
        QFile::remove(archive);
        QList<QPair<QString, QByteArray>> list;
        for (auto it = members.begin(); it != members.end(); ++it)
            list.append({it.key(), it.value()});
        makeArchive(archive, list, password);
    }
    QByteArray index() const { return good.value(QStringLiteral("schema.ini")); }
    // The index with one more listed table.
    QByteArray indexListing(const QString &table) const
    {
        QByteArray i = index();
        i.replace("Count=11", "Count=12");
        i.replace("Table11=ImportSet\r\n", "Table11=ImportSet\r\nTable12=" + table.toLatin1() + "\r\n");
        return i;
    }
    // The receipt as the user runs it: 表样接收, the pack chosen, 导入表样, Yes to replacing.
    void receive(const QString &pack, bool asked)
    {
        TfrmRecieveStyle f;
        f.show();
        boxes.answerFile(pack);
        f.btnBrowsClick();
        if (asked)
            boxes.answerYes();
        f.tBtnImportClick();
    }
};

TEST_F(HostilePackTest, EachHostilePackIsRefusedAndChangesNothing)
{
    const QString pack = home.file(TemplatePackName(Year, conn()));  // the pack's folder: the program folder
    const QString work = home.file(QStringLiteral("work"));          // where the hostile packs are put together
    struct Case {
        const char *what;
        std::function<void()> build;  // writes `pack`
        QStringList boxes;            // what the user sees, in order
        QString member = {};          // the hostile member the archive must hold as built
    };
    const QStringList refused = {PackText::NotTemplatePack};
    const QStringList askedThenFailed = {RecieveStyleText::ReplaceQuestion, err(RecieveStyleText::ImportFailed)};
    auto plus = [&](const QString &name, const QByteArray &bytes) {
        Members m = good;
        m[name] = bytes;
        return m;
    };
    const Case cases[] = {
        {"member ../x", [&] { ours(pack, plus(QStringLiteral("../x"), "x")); }, refused, QStringLiteral("../x")},
        {"member /x", [&] { ours(pack, plus(QStringLiteral("/x"), "x")); }, refused, QStringLiteral("/x")},
        {"member C:\\x", [&] { infoZip(pack, layOut(plus(QStringLiteral("C:\\x"), "x"), work)); }, refused, QStringLiteral("C:\\x")},
        {"member ..\\x", [&] { infoZip(pack, layOut(plus(QStringLiteral("..\\x"), "x"), work)); }, refused, QStringLiteral("..\\x")},
        {"a listed member that is a link to the system database",
         [&] {
             Members m = good;
             m.remove(QStringLiteral("ReportCol.TXT"));
             layOut(m, work);
             ASSERT_TRUE(QFile::link(home.file(QStringLiteral("System_Dazodad.mdb")), work + "/ReportCol.TXT"));
             infoZip(pack, work, {QStringLiteral("-y")});
         },
         refused, QStringLiteral("ReportCol.TXT")},
        {"member System_Dazodad.mdb",
         [&] { infoZip(pack, layOut(plus(QStringLiteral("System_Dazodad.mdb"), "not a database"), work)); }, refused, QStringLiteral("System_Dazodad.mdb")},
        {"member Varnolt.ini", [&] { infoZip(pack, layOut(plus(QStringLiteral("Varnolt.ini"), "[x]\r\n"), work)); },
         refused, QStringLiteral("Varnolt.ini")},
        {"member Cell/2008_2_1.REP",
         [&] { infoZip(pack, layOut(plus(QStringLiteral("Cell/2008_2_1.REP"), "planted layout"), work)); }, refused, QStringLiteral("Cell/2008_2_1.REP")},
        {"member ReportM.TXT/x",
         [&] {
             Members m = good;
             m.remove(QStringLiteral("ReportM.TXT"));
             m[QStringLiteral("ReportM.TXT/x")] = "x";
             infoZip(pack, layOut(m, work));
         },
         refused, QStringLiteral("ReportM.TXT/x")},
        {"a member that inflates past the cap",
         [&] {
             SetPackLimits({/*memberBytes*/ 1 << 20, /*totalBytes*/ qint64(1) << 30, /*indexBytes*/ 1 << 20, 1000});
             ours(pack, plus(QStringLiteral("ReportCol.TXT"), QByteArray(8 << 20, '0')));
         },
         refused},
        {"more members than any pack holds",
         [&] {
             SetPackLimits({qint64(1) << 30, qint64(1) << 31, 1 << 20, /*members*/ 11});
             ours(pack, good);
         },
         refused},
        {"a truncated archive",
         [&] {
             ours(pack, good);
             QFile f(pack);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(f.size() * 2 / 3);
         },
         refused},
        {"another password", [&] { ours(pack, good, QStringLiteral("NotTheArchivePassword")); }, refused},
        {"a listed table that is no template table",
         [&] {
             Members m = plus(QStringLiteral("Province.TXT"), "x");
             m[QStringLiteral("schema.ini")] = indexListing(QStringLiteral("Province"));
             infoZip(pack, layOut(m, work));
         },
         refused},
        {"a table name that is no name",
         [&] {
             Members m = plus(QStringLiteral("Report;M.TXT"), "x");
             m[QStringLiteral("schema.ini")] = indexListing(QStringLiteral("Report;M"));
             infoZip(pack, layOut(m, work));
         },
         refused},
        {"a garbage scrambled line",
         [&] {
             Members m = good;
             m[QStringLiteral("ReportCol.TXT")].append("5ACAZZ-this-is-no-scrambled-line\r\n");
             ours(pack, m);
         },
         {RecieveStyleText::ReplaceQuestion, err(PackText::UnscrambleFailed)}},
        {"a column name that is no name",
         [&] {
             Members m = good;
             QByteArray &i = m[QStringLiteral("schema.ini")];
             const qsizetype at = i.indexOf("Col2=", i.indexOf("[ReportCol.TXT]"));
             ASSERT_GT(at, 0);
             i.insert(at + 5, "x\" TEXT);DROP TABLE ReportM;--");
             infoZip(pack, layOut(m, work));
         },
         askedThenFailed},
    };

    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        SetPackLimits(TPackLimits());
        k.build();
        QDir(work).removeRecursively();
        if (!k.member.isEmpty()) {
            zip::ZipReader r;
            ASSERT_TRUE(r.open(pack, secrets::packArchivePassword()));
            bool held = false;
            for (const zip::Member &m : r.members())
                held = held || (m.name == k.member && (m.isLink || !k.member.endsWith(QLatin1String(".TXT"))));
            ASSERT_TRUE(held) << "the archive lacks its hostile member";
        }
        const QString packName = QFileInfo(pack).fileName();
        const auto before = tree(home.path(), {packName});
        boxes.clear();
        receive(pack, k.boxes.first() == RecieveStyleText::ReplaceQuestion);
        EXPECT_EQ(boxes.texts(), k.boxes);
        EXPECT_TRUE(boxes.allAnswersUsed());
        const auto after = tree(home.path(), {packName});
        QStringList changed;
        for (auto it = after.begin(); it != after.end(); ++it)
            if (before.value(it.key()) != it.value())
                changed << it.key();
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key()))
                changed << it.key();
        EXPECT_EQ(changed, QStringList()) << "changed outside the run's folder";
        EXPECT_TRUE(QDir(runTemp.path()).isEmpty()) << "the run's folder stayed behind";
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/x")));
        QFile::remove(pack);
    }

    // The same folder still receives a sound pack: nothing the hostile packs brought is in the way.
    SetPackLimits(TPackLimits());
    ours(pack, good);
    boxes.clear();
    receive(pack, true);
    EXPECT_EQ(boxes.texts(), QStringList({RecieveStyleText::ReplaceQuestion, RecieveStyleText::Imported}));
    EXPECT_EQ(readAll(home.file(QStringLiteral("Province.txt"))), QByteArray("11,北京\r\n"));
    EXPECT_TRUE(QDir(runTemp.path()).isEmpty());
}

TEST_F(HostilePackTest, DataPacksAreReadThroughTheSameGuards)
{
    const QString pack = yearFolder() + QStringLiteral("d.RAR");
    const QByteArray index = gbk(QStringLiteral("[Province.TXT]\r\nColNameHeader=True\r\nFormat=CSVDelimited\r\n"
                                                "CharacterSet=936\r\nCol1=Code Text\r\n[TableNameList]\r\nCount=1\r\n"
                                                "Table1=Province\r\nIsDept=0\r\nUnitCode=001\r\nYears=2008\r\n"
                                                "BudgetType=2\r\nType=Report\r\n"));
    writeAll(yearFolder() + QStringLiteral("Province.txt"), "kept");
    const QByteArray table = ScrambleBytes("Code") + "\r\n" + ScrambleBytes("\"11\"") + "\r\n";

    // A listed table whose name is that of a file in the pack's folder reads in the run's own folder.
    ours(pack, {{QStringLiteral("SCHEMA.INI"), index}, {QStringLiteral("Province.TXT"), table}});
    TPackIndex read;
    ASSERT_TRUE(ReadPackIndex(pack, TPackKind::Data, 2, Year, read));
    {
        TPackReader reader(pack, TPackKind::Data, read.tables);
        ASSERT_TRUE(reader.ExtractAll());
        EXPECT_FALSE(reader.Folder().startsWith(home.path()));
        EXPECT_TRUE(reader.UnscrambleTables());
        reader.ImportTables(db());
        EXPECT_EQ(value(QStringLiteral("select Code from Provincetmp")), QStringLiteral("11"));
        reader.DropWorkTables(db());
    }
    EXPECT_EQ(readAll(yearFolder() + QStringLiteral("Province.txt")), QByteArray("kept"));
    EXPECT_TRUE(QDir(runTemp.path()).isEmpty());

    // A foreign member: refused by the index reader, and by the extraction should the pack change
    // after the index was read.
    ours(pack, {{QStringLiteral("SCHEMA.INI"), index}, {QStringLiteral("Province.TXT"), table},
                {QStringLiteral("Varnolt.ini"), "[x]"}});
    boxes.clear();
    EXPECT_FALSE(ReadPackIndex(pack, TPackKind::Data, 2, Year, read));
    EXPECT_EQ(boxes.texts(), QStringList({PackText::NotDataPack}));
    boxes.clear();
    {
        TPackReader reader(pack, TPackKind::Data, {QStringLiteral("Province")});
        EXPECT_FALSE(reader.ExtractAll());
        EXPECT_FALSE(reader.UnscrambleTables());
    }
    EXPECT_EQ(boxes.texts(), QStringList({PackText::NotDataPack}));
    EXPECT_FALSE(QFileInfo::exists(yearFolder() + QStringLiteral("Varnolt.ini")));
    EXPECT_TRUE(QDir(runTemp.path()).isEmpty());
}

TEST_F(HostilePackTest, AnIndexWithMoreColumnsThanSQLiteTakesIsRefused)
{
    // 20,000 column lines: read once into a map, refused at SQLite's column limit.
    QString section = QStringLiteral("[ReportM.TXT]\r\nColNameHeader=True\r\n");
    for (int i = 1; i <= 20000; ++i)
        section += QStringLiteral("Col%1=c%1 Long\r\n").arg(i);
    IniFile ini{QString()};
    ini.loadData(gbk(section));
    db::TextSchema schema;
    QString why;
    EXPECT_FALSE(db::TextSchema::fromEntries(
        [&](const QString &k) { return ini.value(QStringLiteral("ReportM.TXT"), k); }, schema, &why));
    EXPECT_EQ(why, QStringLiteral("列数超过2000"));
}

}  // namespace
