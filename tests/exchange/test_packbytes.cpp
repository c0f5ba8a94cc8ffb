// Texts travel in packs byte for byte: a caption or remark holding a bare LF, a CR LF or a lone CR
// comes back from our writer and reader exactly as it went, and so it does when the pack's members
// were unzipped and zipped again by Info-ZIP.
#include "ExchangeFixture.h"

using namespace xchg;

namespace {

// Besides the line breaks, the last text holds a quotation mark and a comma, so line breaks inside
// quoted fields are tried as well. The index of a text doubles as its row order and as the last
// digit of its unit code.
const QStringList kTexts{QStringLiteral("\n"),         QStringLiteral("第一行\n第二行"), QStringLiteral("\r\n"),
                         QStringLiteral("甲\r\n乙"),   QStringLiteral("\r"),             QStringLiteral("甲\r乙"),
                         QStringLiteral("\n\r"),       QStringLiteral("\r\r\n\n"),       QStringLiteral("末尾\n"),
                         QStringLiteral("\n\"引号\",\r")};

class PackBytesTest : public ExchangeTest
{
public:
    // Each text is stored three times: in bz of notes2008 in the report database, and in Name and
    // Remark of a Unit row on connection 0. Inserting in list order makes the order by Id equal to
    // the order of kTexts.
    void SetUp() override
    {
        ExchangeTest::SetUp();
        exec(QStringLiteral("create table notes2008 (Id INTEGER PRIMARY KEY AUTOINCREMENT, UnitCode VARCHAR(200), "
                            "bz VARCHAR(255))"));
        for (int i = 0; i < kTexts.size(); ++i) {
            exec(QStringLiteral("insert into notes2008 (UnitCode, bz) values ('001', ?)"), {kTexts.at(i)});
            // The codes run from 90 to 99, so text 3 belongs to unit 93. The leading 9 is what
            // writePack filters on.
            svr->Conn(0).execOrThrow(QStringLiteral("insert into Unit (CurYear, UnitCode, Name, Remark) values (?,?,?,?)"),
                                     {Year, QStringLiteral("9%1").arg(i), kTexts.at(i), kTexts.at(i)});
        }
    }

    QString pack() const { return yearFolder() + QStringLiteral("bytes.RAR"); }

    // The tables named in Begin are exported first, then scrambled, then listed in the index, and
    // zipped last, so the archive takes up finished members.
    void writePack()
    {
        TPackWriter w(yearFolder(), TPackKind::Data);
        w.Begin({QStringLiteral("notes2008"), QStringLiteral("Unit")});
        w.ExportTable(db(), QStringLiteral("notes2008"), QStringLiteral("order by Id"));
        w.ExportTable(svr->Conn(0), QStringLiteral("Unit"), QStringLiteral("where UnitCode like '9%' order by Id"));
        ASSERT_TRUE(w.ScrambleTables());
        TPackIndex index;
        index.withUnit = true;
        index.isDept = QStringLiteral("0");
        index.unitCode = QStringLiteral("001");
        // Year and conn() must be the values expectTextsBack hands to ReadPackIndex.
        index.years = Year;
        index.budgetType = conn();
        index.type = QStringLiteral("Report");
        ASSERT_TRUE(w.WriteTableNameList(index));
        ASSERT_TRUE(w.Zip(pack()));
    }

    // The texts the receiver loads from the pack, in their order.
    void expectTextsBack()
    {
        TPackIndex index;
        ASSERT_TRUE(ReadPackIndex(pack(), TPackKind::Data, conn(), Year, index)) << boxes.texts().join('|').toStdString();
        TPackReader reader(pack(), TPackKind::Data, index.tables);
        reader.ExtractAll();
        ASSERT_TRUE(reader.UnscrambleTables());
        // Both tables land in db() under their names plus tmp, although Unit was exported from
        // connection 0.
        reader.ImportTables(db());
        const QStringList notes = column(QStringLiteral("select bz from notes2008tmp order by Id"));
        const QStringList names = column(QStringLiteral("select Name from UnitTmp order by Id"));
        const QStringList remarks = column(QStringLiteral("select Remark from UnitTmp order by Id"));
        // The sizes come first because a text broken at its line break would change the number of
        // rows, and at(i) needs a row for each text.
        ASSERT_EQ(notes.size(), kTexts.size());
        ASSERT_EQ(names.size(), kTexts.size());
        for (int i = 0; i < kTexts.size(); ++i) {
            EXPECT_EQ(notes.at(i), kTexts.at(i)) << i;
            EXPECT_EQ(names.at(i), kTexts.at(i)) << i;
            EXPECT_EQ(remarks.at(i), kTexts.at(i)) << i;
        }
        reader.DropWorkTables(db());
    }
};

}  // namespace

TEST_F(PackBytesTest, LineBreaksInTextsComeBackFromOurPack)
{
    writePack();
    expectTextsBack();
}

TEST_F(PackBytesTest, LineBreaksInTextsComeBackFromAPackReZippedByInfoZip)
{
    writePack();
    QTemporaryDir peer;
    const ProcResult u = run(QStringLiteral("unzip"), {QStringLiteral("-P"), secrets::packArchivePassword(), QStringLiteral("-o"),
                                                         pack(), QStringLiteral("-d"), peer.path()});
    ASSERT_EQ(u.code, 0) << u.out.toStdString();
    // Every scrambled line is hex digits ended by CR LF: nothing else to convert on the way.
    const QByteArray unit = readAll(peer.filePath(QStringLiteral("Unit.TXT")));
    // split leaves an empty piece after the final LF, which is skipped. fromHex drops characters
    // that are not hex digits, so a line such as 5AZZ would come back as 5A and fail the
    // comparison; lower-case digits fail it too.
    for (const QByteArray &line : unit.split('\n'))
        if (!line.isEmpty())
            EXPECT_TRUE(line.endsWith('\r') && QByteArray::fromHex(line.chopped(1)).toHex().toUpper() == line.chopped(1));
    // zip updates an archive that already exists, so ours must go first for the new one to be
    // wholly Info-ZIP's work.
    ASSERT_TRUE(QFile::remove(pack()));
    // The files are given by full path; -j drops the folders, so the members keep the bare names
    // the index lists.
    const ProcResult z = run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), QStringLiteral("-j"),
                                                       QStringLiteral("-P"), secrets::packArchivePassword(), pack(),
                                                       peer.filePath(QStringLiteral("SCHEMA.INI")),
                                                       peer.filePath(QStringLiteral("notes2008.TXT")),
                                                       peer.filePath(QStringLiteral("Unit.TXT"))});
    ASSERT_EQ(z.code, 0) << z.out.toStdString();
    expectTextsBack();
}
