// The pack container: names, the index checks with their messages in their order, and names that
// come from a pack and must not reach a file path or a statement as they are.
#include "ExchangeFixture.h"

#include "core/UntShowProgress.h"

using namespace xchg;

namespace {

// An index file as a writer of either kind writes it.
QByteArray indexText(const QStringList &lines)
{
    // The last line gets its own CR LF as well, so the final key is a terminated line like the
    // others.
    return gbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

class PackIndexTest : public ExchangeTest
{
public:
    // Tests that list the year folder expect this one name in it, so anything left beside the pack
    // shows up as a difference.
    QString pack() const { return yearFolder() + QStringLiteral("p.RAR"); }
    // Reads the index and returns the boxes shown ("" when none).
    QString check(TPackKind kind, int packType, TPackIndex *out = nullptr, bool *ok = nullptr)
    {
        // Boxes of an earlier call are dropped first, because several tests call this repeatedly
        // and compare the returned text with one message.
        boxes.clear();
        TPackIndex index;
        const bool r = ReadPackIndex(pack(), kind, packType, Year, index);
        if (out)
            *out = index;
        if (ok)
            *ok = r;
        // Only one direction is demanded: success must be silent. A failure may be silent too, as
        // it is when the pack file does not exist, so an empty return value alone does not prove
        // that the read succeeded.
        EXPECT_TRUE(!r || boxes.boxes().empty());
        EXPECT_TRUE(FilesNamed(yearFolder(), QStringLiteral("schema.ini")).isEmpty()) << "the index stays behind";
        // Two boxes would come back as "a|b" and match no single message, so comparing this text
        // also checks how many boxes were shown.
        return boxes.texts().join(QLatin1Char('|'));
    }
};

}  // namespace

TEST(PackNames, DefaultNamesAndTheRarRule)
{
    // The second argument picks the wording: 1 gives 预算 and 2 gives 决算.
    EXPECT_EQ(TemplatePackName(2008, 1), QStringLiteral("2008年住房改革支出预算表样.RAR"));
    EXPECT_EQ(TemplatePackName(2009, 2), QStringLiteral("2009年住房改革支出决算表样.RAR"));
    // The slash in the unit's name turns into a hyphen. Left as it is, it would split the pack's
    // name into a folder and a file.
    EXPECT_EQ(DataPackName(2008, 1, QStringLiteral("001002"), QStringLiteral("财政局/住房科")),
              QStringLiteral("2008住房改革支出预算报表[001002 财政局-住房科].RAR"));
    EXPECT_EQ(DataPackName(2008, 2, QStringLiteral("001"), QStringLiteral("甲")),
              QStringLiteral("2008住房改革支出决算报表[001 甲].RAR"));
    // An existing extension counts in any case and keeps its spelling, so x.Rar stays as it is.
    // Another extension is kept and extended, x.zip becoming x.zip.RAR, and a bare "rar" has no
    // dot and is therefore a name.
    const QPair<const char *, const char *> rule[] = {
        {"/a/x", "/a/x.RAR"},         {"/a/x.rar", "/a/x.rar"},     {"/a/x.RAR", "/a/x.RAR"},
        {"/a/x.zip", "/a/x.zip.RAR"}, {"/a/x.Rar", "/a/x.Rar"},     {"rar", "rar.RAR"},
    };
    for (const auto &r : rule)
        EXPECT_EQ(ApplyRarRule(QString::fromUtf8(r.first)), QString::fromUtf8(r.second)) << r.first;
    EXPECT_EQ(TemplatePackTables().size(), 11);
    EXPECT_EQ(TemplatePackTables().last(), QStringLiteral("ImportSet"));
}

TEST_F(PackIndexTest, TemplatePackChecksRunInTheirOrderWithTheirMessages)
{
    // The shared start of most cases declares two tables and lists two. The cases append the
    // remaining keys, so a refusal comes from what they append and not from the list.
    const QString ok = QStringLiteral("[TableNameList]|Count=2|Table1=ReportM|Table2=ImportSet");
    // Values are stricter than keys: Type=style is refused although the key itself may be written
    // type. Count must agree with the entries, so Count=3 with only Table1 and Table2 fails, and
    // ReportM followed by reportm is refused although the two differ only in case.
    struct Case {
        QString index;       // lines joined by "|", empty for a pack without index
        // The kind the caller works with, held against BudgetType in the index. Type 1 with
        // BudgetType=2 gives TemplateIsFinal, and type 2 with BudgetType=1 gives TemplateIsBudget.
        int packType;
        QString message;
    } cases[] = {
        {ok + "|Years=2008|BudgetType=1|Type=Style", 1, QString()},
        {ok + "|Years=2008|BudgetType=1|Type=style", 1, PackText::NotTemplatePack},
        {ok + "|Years=2008|BudgetType=1", 1, PackText::NotTemplatePack},
        {ok + "|Years=2008|BudgetType=1|Type=Report", 1, PackText::NotTemplatePack},
        {"[TableNameList]|Count=0|Years=2008|BudgetType=1|Type=Style", 1, PackText::NoTemplates},
        {"[TableNameList]|Years=2008|BudgetType=1|Type=Style", 1, PackText::NoTemplates},
        {ok + "|Years=2008|Type=Style", 1, PackText::TemplateKindLost},
        {ok + "|Years=2008|BudgetType=0|Type=Style", 1, PackText::TemplateKindLost},
        {ok + "|Years=2008|BudgetType=2|Type=Style", 1, PackText::TemplateIsFinal},
        {ok + "|Years=2008|BudgetType=1|Type=Style", 2, PackText::TemplateIsBudget},
        {ok + "|BudgetType=1|Type=Style", 1, PackText::TemplateYearLost},
        {ok + "|Years=2009|BudgetType=1|Type=Style", 1, PackText::TemplateOtherYear},
        // Sections, keys and the member's name are found in any case.
        {"[tablenamelist]|COUNT=2|table1=ReportM|TABLE2=ImportSet|years=2008|budgettype=1|type=Style", 1, QString()},
        // Listed names that are no plain table names.
        {"[TableNameList]|Count=2|Table1=ReportM|Table2=../ReportM|Years=2008|BudgetType=1|Type=Style", 1,
         PackText::NotTemplatePack},
        {"[TableNameList]|Count=1|Table1=Report M|Years=2008|BudgetType=1|Type=Style", 1, PackText::NotTemplatePack},
        {"[TableNameList]|Count=1|Table1=abc2008|Years=2008|BudgetType=1|Type=Style", 1, PackText::NotTemplatePack},
        {"[TableNameList]|Count=3|Table1=ReportM|Table2=ReportCol|Years=2008|BudgetType=1|Type=Style", 1,
         PackText::NotTemplatePack},
        {"[TableNameList]|Count=2|Table1=ReportM|Table2=reportm|Years=2008|BudgetType=1|Type=Style", 1,
         PackText::NotTemplatePack},
    };
    int n = 0;
    for (const Case &k : cases) {
        // The previous case's pack is removed so that only the index written below can be read.
        QFile::remove(pack());
        // Even cases, counted from 0, use the lower-case name and odd ones the upper-case name.
        // Case 5, without Count, shows that SCHEMA.INI is found: it expects NoTemplates, while a
        // pack without an index answers NotTemplatePack.
        makeArchive(pack(), {{n % 2 ? QStringLiteral("SCHEMA.INI") : QStringLiteral("schema.ini"),
                              indexText(k.index.split(QLatin1Char('|')))}});
        TPackIndex index;
        EXPECT_EQ(check(TPackKind::Template, k.packType, &index), k.message) << k.index.toStdString();
        // The tables must come back in the order of their numbers, spelled as the values in the
        // index are.
        if (k.message.isEmpty())
            EXPECT_EQ(index.tables, QStringList({"ReportM", "ImportSet"}));
        ++n;
    }
}

TEST_F(PackIndexTest, PacksThatCannotBeOpenedAreRefusedWithTheFirstMessage)
{
    // This index would pass every check, so the refusals below come from the container or the
    // member's place in it.
    const QByteArray good = indexText({"[TableNameList]", "Count=1", "Table1=ReportM", "Years=2008", "BudgetType=1",
                                       "Type=Style"});
    // No file: nothing is shown, the caller has asked for one already.
    EXPECT_EQ(check(TPackKind::Template, 1), QString());

    writeAll(pack(), "this is no zip archive");
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);

    QFile::remove(pack());
    // The index inside is valid but locked with another password. The message is the same as for a
    // file that is no archive.
    makeArchive(pack(), {{QStringLiteral("schema.ini"), good}}, QStringLiteral("AnotherPasswordOfTwenty"));
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);

    // A damaged archive: the same pack cut short.
    QFile::remove(pack());
    // A zip archive keeps its central directory at the end, so cutting the file in half loses it
    // although the first bytes still look like an archive.
    makeArchive(pack(), {{QStringLiteral("schema.ini"), good}, {QStringLiteral("ReportM.TXT"), QByteArray(4000, 'A')}});
    {
        // ReadWrite does not truncate, so what remains is a true beginning of the pack. The block
        // closes the file before the reader opens it.
        QFile f(pack());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() / 2);
    }
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);

    QFile::remove(pack());
    // This archive opens normally and holds a table, but it has no index.
    makeArchive(pack(), {{QStringLiteral("ReportM.TXT"), "00"}});
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);

    // An index that would be written outside the pack's folder is never written, so there is none.
    QFile::remove(pack());
    makeArchive(pack(), {{QStringLiteral("../schema.ini"), good}});
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);
    // The message alone would not show where the member went, so the disk is checked as well.
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("schema.ini"))));

    // Data packs answer with their own first message.
    writeAll(pack(), "this is no zip archive");
    EXPECT_EQ(check(TPackKind::Data, 1), PackText::NotDataPack);
}

TEST_F(PackIndexTest, DataPackChecksKeepTheUnitAndAcceptAnEmptyList)
{
    // Count=0 is accepted here, where a template pack would answer NoTemplates. The refused cases
    // differ from the accepted one in the type, the kind or the year, and the missing UnitCode
    // does not change their message.
    struct Case {
        QString index;
        int packType;
        QString message;
    } cases[] = {
        {"[TableNameList]|Count=0|IsDept=0|UnitCode=001002|Years=2008|BudgetType=2|Type=Report", 2, QString()},
        {"[TableNameList]|Count=0|Years=2008|BudgetType=2|Type=Style", 2, PackText::NotDataPack},
        {"[TableNameList]|Count=0|Years=2008|Type=Report", 2, PackText::DataKindLost},
        {"[TableNameList]|Count=0|Years=2008|BudgetType=1|Type=Report", 2, PackText::DataIsBudget},
        {"[TableNameList]|Count=0|Years=2008|BudgetType=2|Type=Report", 1, PackText::DataIsFinal},
        {"[TableNameList]|Count=0|BudgetType=2|Type=Report", 2, PackText::DataYearLost},
        {"[TableNameList]|Count=0|Years=2007|BudgetType=2|Type=Report", 2, PackText::DataOtherYear},
    };
    for (const Case &k : cases) {
        QFile::remove(pack());
        makeArchive(pack(), {{QStringLiteral("SCHEMA.INI"), indexText(k.index.split(QLatin1Char('|')))}});
        TPackIndex index;
        bool ok = false;
        EXPECT_EQ(check(TPackKind::Data, k.packType, &index, &ok), k.message) << k.index.toStdString();
        // The result flag is checked besides the empty message, since a failed read can be silent.
        // The unit code stays text, which keeps the leading zeros of 001002.
        if (k.message.isEmpty()) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(index.tables.isEmpty());
            EXPECT_EQ(index.unitCode, QStringLiteral("001002"));
        }
    }
}

TEST_F(PackIndexTest, ARefusalHidesTheProgressWindowFirst)
{
    writeAll(pack(), "no zip");
    ShowProgressScope progress(QStringLiteral("正在接收表样..."));
    // Without this the last check would also pass for a window that had never been shown.
    ASSERT_TRUE(progress.form()->isVisible());
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);
    // The scope is still alive here, so it is the refusal that hid the window and not the end of
    // the scope.
    EXPECT_FALSE(progress.form()->isVisible());
}

TEST_F(PackIndexTest, ExtractionWritesOnlyListedMembersAndOnlyIntoTheReadersOwnFolder)
{
    const QByteArray index = indexText({"[TableNameList]", "Count=1", "Table1=ReportM", "Years=2008", "BudgetType=1",
                                        "Type=Style"});
    // A sound pack: its members come out under their own names in a folder of the reader's, which
    // goes with the reader; the pack's folder is never written.
    makeArchive(pack(), {{QStringLiteral("SCHEMA.ini"), index}, {QStringLiteral("reportm.txt"), "00"}});
    // Declared outside the block so that the path is still known after the reader is destroyed.
    QString folder;
    {
        // The third argument names the wanted tables. The output takes its spelling from this
        // list, so the member reportm.txt comes out as ReportM.TXT and SCHEMA.ini as schema.ini.
        TPackReader reader(pack(), TPackKind::Template, {QStringLiteral("ReportM")});
        ASSERT_TRUE(reader.ExtractAll());
        folder = reader.Folder();
        EXPECT_FALSE(folder.startsWith(home.path()));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"ReportM.TXT", "schema.ini"}));
        EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList({QStringLiteral("p.RAR")}));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Members that would land outside: the whole pack is refused, nothing of it is written.
    QFile::remove(pack());
    // Two proper members travel with three that point elsewhere: up one folder with a slash, up
    // one folder with a backslash, and an absolute path.
    makeArchive(pack(), {{QStringLiteral("schema.ini"), index},
                         {QStringLiteral("ReportM.TXT"), "00"},
                         {QStringLiteral("../escaped.TXT"), "x"},
                         {QStringLiteral("..\\escaped2.TXT"), "x"},
                         {QStringLiteral("/tmp/varnolt_absolute.TXT"), "x"}});
    boxes.clear();
    {
        TPackReader reader(pack(), TPackKind::Template, {QStringLiteral("ReportM")});
        EXPECT_FALSE(reader.ExtractAll());
        folder = reader.Folder();
    }
    // Three bad members still produce a single box.
    EXPECT_EQ(boxes.texts(), QStringList({PackText::NotTemplatePack}));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList({QStringLiteral("p.RAR")}));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("escaped.TXT"))));
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("escaped2.TXT"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/varnolt_absolute.TXT")));
    // The index reader refuses it the same way.
    EXPECT_EQ(check(TPackKind::Template, 1), PackText::NotTemplatePack);
}
