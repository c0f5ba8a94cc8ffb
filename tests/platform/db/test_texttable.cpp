// Text tables: the exact spelling the writer uses, a round trip of awkward values, and what the
// reader refuses.
#include "platform/db/TextTable.h"
#include "support/ProgramFolder.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace varnolt;
using db::Connection;
using db::TextColumn;
using db::TextSchema;

namespace {

// The file is opened without QIODevice::Text, so CR LF comes back exactly as stored. If it does
// not open, the failure is recorded and an empty array returned: gtest's ASSERT macros work only
// in functions that return void, so EXPECT is used here.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

// A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
// Truncate lets a test rewrite the same file with shorter data and keep no tail of the earlier
// content.
void writeAll(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// GBK is not one of the encodings QStringConverter has an enum value for, so the encoder is looked
// up by name and works only where Qt can supply that codec.
QByteArray gbk(const QString &s)
{
    QStringEncoder e("GBK");
    return e.encode(s);
}

// gtest builds a new fixture object for each test, so no test sees another's connection. Members
// are destroyed in reverse order: c goes before home, and the folder object outlives the
// connection to the database file in it. Keep the two in this order.
class TextTableTest : public ::testing::Test
{
protected:
    test::ProgramFolder home{false};
    Connection c;

    void SetUp() override
    {
        ASSERT_TRUE(c.open(home.file(QStringLiteral("t.mdb")), true));
        // The declared types matter as much as the names, because the layout expected from the
        // export follows them: varchar(30) becomes Text Width 30, real becomes Double, boolean
        // becomes Bit, integer becomes Long, and plain text becomes Text without a width.
        ASSERT_TRUE(c.execScript(QStringLiteral(
            "create table Sample (Id integer primary key autoincrement, Name varchar(30) collate nocase, "
            "Amount real, Flag boolean, Note text, Num integer);")));
    }

    // Builds a layout directly, without going through TextSchema::fromEntries, so a name that
    // function would refuse can still be handed to the importer. "Name Text Width 30" splits into
    // four parts and gives width 30; "A Bit" has two and gives width 0. A name and a type are
    // required, as p.at(1) is read unconditionally.
    TextSchema schemaOf(const QStringList &cols)
    {
        TextSchema s;
        for (const QString &line : cols) {
            const QStringList p = line.split(QLatin1Char(' '));
            s.columns.append({p.at(0), p.at(1), p.size() > 3 ? p.at(3).toInt() : 0});
        }
        return s;
    }
};

}  // namespace

TEST_F(TextTableTest, WriterSpellsEveryKindOfValueAsThePacksCarryThem)
{
    ASSERT_TRUE(c.exec(QStringLiteral("insert into Sample (Name, Amount, Flag, Note, Num) values (?,?,?,?,?)"),
                       {QStringLiteral("甲\"乙\",丙"), 2.675, true, QVariant(), -12}));
    // 1e20 is a value that common number formatting would print with an exponent; the expected
    // line has all 21 digits.
    ASSERT_TRUE(c.exec(QStringLiteral("insert into Sample (Name, Amount, Flag, Note, Num) values (?,?,?,?,?)"),
                       {QString(QLatin1String("")), 1e20, false, QStringLiteral("x"), QVariant()}));
    const QString file = home.file(QStringLiteral("Sample.TXT"));
    const TextSchema s = db::exportTextTable(c, QStringLiteral("Sample"), QStringLiteral("order by Id"), {}, file);

    // A text is enclosed in quotes and its inner quotes are doubled, so the comma in the first
    // Name does not split the field. A Null leaves nothing at all, which is why row 2 ends with a
    // comma directly before CR LF. Comparing GBK bytes pins the encoding along with the spelling.
    EXPECT_EQ(readAll(file), gbk(QStringLiteral("Id,Name,Amount,Flag,Note,Num\r\n"
                                                "1,\"甲\"\"乙\"\",丙\",2.675,True,,-12\r\n"
                                                "2,\"\",100000000000000000000,False,\"x\",\r\n")));
    // Flattened to key=value strings so that one list comparison checks keys, values and their
    // order.
    QStringList entries;
    for (const auto &e : s.entries())
        entries << e.first + QLatin1Char('=') + e.second;
    EXPECT_EQ(entries, QStringList({"ColNameHeader=True", "Format=CSVDelimited", "CharacterSet=936", "Col1=Id Long",
                                    "Col2=Name Text Width 30", "Col3=Amount Double", "Col4=Flag Bit",
                                    "Col5=Note Text", "Col6=Num Long"}));
}

TEST_F(TextTableTest, ReaderLoadsWhatTheWriterWroteWithNullsAndEmptyTextsApart)
{
    // This CR LF ends up inside a quoted field, where the reader must take it as text and not as
    // the end of the row.
    const QString multi = QStringLiteral("第一行\r\n第二行");
    ASSERT_TRUE(c.exec(QStringLiteral("insert into Sample (Name, Amount, Flag, Note, Num) values (?,?,?,?,?)"),
                       {QStringLiteral("a,\"b\""), 0.1, true, multi, 7}));
    ASSERT_TRUE(c.exec(QStringLiteral("insert into Sample (Name, Amount, Flag, Note, Num) values (?,?,?,?,?)"),
                       {QString(QLatin1String("")), QVariant(), false, QVariant(), QVariant()}));
    const QString file = home.file(QStringLiteral("Sample.TXT"));
    const TextSchema s = db::exportTextTable(c, QStringLiteral("Sample"), QString(), {}, file);
    // The layout returned by the export drives the import, which creates Sampletmp itself.
    db::importTextTable(c, file, s, QStringLiteral("Sampletmp"));

    // typeof reports how SQLite stores the value. It is needed because toString() yields an empty
    // string for a Null too and could not tell the two apart.
    const db::ResultSet r = c.queryOrThrow(QStringLiteral("select Id, Name, Amount, Flag, Note, Num, typeof(Name), "
                                                          "typeof(Note) from Sampletmp order by Id"));
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.value(0, 1).toString(), QStringLiteral("a,\"b\""));
    EXPECT_DOUBLE_EQ(r.value(0, 2).toDouble(), 0.1);
    EXPECT_EQ(r.value(0, 3), QVariant(true));
    EXPECT_EQ(r.value(0, 4).toString(), multi);
    EXPECT_EQ(r.value(0, 5).toLongLong(), 7);
    EXPECT_EQ(r.value(1, 6).toString(), QStringLiteral("text"));  // the empty text stays a text
    EXPECT_EQ(r.value(1, 7).toString(), QStringLiteral("null"));
    EXPECT_EQ(r.value(1, 3), QVariant(false));
    // Text columns of work tables compare without regard to case, like the tables they came from.
    EXPECT_EQ(c.queryOrThrow(QStringLiteral("select count(*) from Sampletmp where Name='A,\"B\"'")).value(0, 0).toInt(), 1);
}

TEST_F(TextTableTest, ReaderAcceptsTheOtherSpellingsOfBooleans)
{
    const QString file = home.file(QStringLiteral("B.TXT"));
    writeAll(file, "A,B\r\n1,-1\r\n0,true\r\nFALSE,1\r\n");
    db::importTextTable(c, file, schemaOf({"A Bit", "B Bit"}), QStringLiteral("Btmp"));
    // The table has no key column, so rowid is what brings the rows back in file order: 1,-1 then
    // 0,true then FALSE,1.
    const db::ResultSet r = c.queryOrThrow(QStringLiteral("select A, B from Btmp order by rowid"));
    ASSERT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.value(0, 0), QVariant(true));
    EXPECT_EQ(r.value(0, 1), QVariant(true));
    EXPECT_EQ(r.value(1, 0), QVariant(false));
    EXPECT_EQ(r.value(1, 1), QVariant(true));
    EXPECT_EQ(r.value(2, 0), QVariant(false));
}

TEST_F(TextTableTest, ReaderRefusesNamesAndLinesThatDoNotFitTheLayout)
{
    const QString file = home.file(QStringLiteral("X.TXT"));
    // A case holds a whole file, a layout in the spelling schemaOf takes, and the table to load
    // into. The last two check names that would end up in SQL text, not the data.
    struct Case {
        const char *data;
        QStringList cols;
        QString target;
    } cases[] = {
        {"A,B\r\n1,2,3\r\n", {"A Long", "B Long"}, "Xtmp"},          // more fields than columns
        {"A,B\r\nx,2\r\n", {"A Long", "B Long"}, "Xtmp"},            // not a number
        {"A,B\r\n\"open,2\r\n", {"A Text", "B Long"}, "Xtmp"},       // unbalanced quote
        {"A,B\r\n\"a\"b,2\r\n", {"A Text", "B Long"}, "Xtmp"},       // text after the closing quote
        {"A\r\n1\r\n", {"A Long", "B Long"}, "Xtmp"},                // header and layout disagree
        {"A,C\r\n1,2\r\n", {"A Long", "B Long"}, "Xtmp"},            // header names another column
        {"\r\n\r\n", {"A Long", "B Long"}, "Xtmp"},                  // blank lines only
        {"A,B\r\n\r\n1,2\r\n", {"A Long", "B Long"}, "Xtmp"},      // a blank line among rows
        {"", {"A Long", "B Long"}, "Xtmp"},                          // no header line
        {"A\r\n1\r\n", {"A Long"}, "X\"; drop table Sample; --"},   // a table name that is no name
        {"A\r\n1\r\n", {"A;drop Long"}, "Xtmp"},                     // a column name that is no name
    };
    for (const Case &k : cases) {
        writeAll(file, k.data);
        EXPECT_THROW(db::importTextTable(c, file, schemaOf(k.cols), k.target), db::DbError) << k.data;
        // Removes whatever a case may have left under this name, so the next one starts without
        // the table.
        c.exec(QStringLiteral("drop table if exists Xtmp"));
    }
    // One target above closes a quoted name and goes on with a drop statement. Sample still being
    // there shows that none of it was run.
    EXPECT_TRUE(c.tableExists(QStringLiteral("Sample")));
}

TEST_F(TextTableTest, LayoutSectionsAreReadWithTheirChecks)
{
    struct Case {
        // Stands in for a layout section. A key that is not in the hash reads as an empty QString,
        // so the cases with only Col1 also show that ColNameHeader and Format may be left out,
        // while the case without keys shows that a column may not.
        QHash<QString, QString> keys;
        bool ok;
    } cases[] = {
        {{{"ColNameHeader", "True"}, {"Format", "CSVDelimited"}, {"Col1", "Id Long"}, {"Col2", "Caption Text Width 30"}},
         true},
        {{{"Col1", "\"Id\" Integer"}}, true},
        {{{"Format", "FixedLength"}, {"Col1", "Id Long"}}, false},
        {{{"Col1", "Id Blob"}}, false},
        {{{"Col1", "Id Long"}, {"Col2", "id Long"}}, false},  // the same column twice
        {{{"Col1", "../Id Long"}}, false},
        {{{"Col1", "D_Name Text Width 20"}}, true},  // columns of the system tables
        {{{"Col1", "\"a;b\" Long"}}, false},
        {{}, false},
    };
    for (const Case &k : cases) {
        TextSchema s;
        const bool ok = TextSchema::fromEntries([&](const QString &key) { return k.keys.value(key); }, s);
        EXPECT_EQ(ok, k.ok) << k.keys.value("Col1").toStdString();
    }
    TextSchema s;
    // The cases above look only at the verdict; this one checks what was parsed. It must be an
    // ASSERT, since at(0) below needs a column to exist.
    ASSERT_TRUE(TextSchema::fromEntries(
        [](const QString &key) { return key == "Col1" ? QStringLiteral("Caption Text Width 30") : QString(); }, s));
    EXPECT_EQ(s.columns.at(0).name, QStringLiteral("Caption"));
    EXPECT_EQ(s.columns.at(0).width, 30);
}

TEST_F(TextTableTest, ReaderGivesTheSameRowsWhereverItsChunksEnd)
{
    // Two-byte GBK characters, doubled quotes, CR LF and bare LF inside a quoted text, an empty
    // text and a Null: each may be cut between two chunks.
    const QByteArray text = gbk(QStringLiteral(
        "Name,Note,Num\r\n\"住房\"\"改革\"\"\",\"一\r\n二\n三\",12\r\n\"\",,-3\r\n\"甲,乙\",\"\"\"\",\r\n"));
    const TextSchema schema = schemaOf({"Name Text", "Note Memo", "Num Long"});
    // In the last row the field of four quotes is an enclosing pair around one doubled quote, so
    // it reads as a single quote character. QVariant compares numbers by value, so the int 12
    // matches whichever integer type the query returns.
    const QList<QVariantList> want = {{QStringLiteral("住房\"改革\""), QStringLiteral("一\r\n二\n三"), 12},
                                      {QString(""), QVariant(), -3},
                                      {QStringLiteral("甲,乙"), QStringLiteral("\""), QVariant()}};
    // Size 1 cuts at every possible place, and 65536 takes the whole text at once. Size 7 splits
    // the header as "Name,No" and "te,Num" plus CR, which leaves the LF to the third chunk.
    for (int chunk : {1, 2, 3, 5, 7, 64, 1 << 16}) {
        SCOPED_TRACE(chunk);
        // The bytes are passed in directly and this test writes no file called X.TXT.
        db::importTextTableData(c, text, QStringLiteral("X.TXT"), schema, QStringLiteral("Xtmp"), chunk);
        const db::ResultSet r = c.queryOrThrow(QStringLiteral("select Name, Note, Num from Xtmp order by rowid"));
        ASSERT_EQ(r.rowCount(), want.size());
        for (int i = 0; i < r.rowCount(); ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(r.value(i, j), want.at(i).at(j)) << i << "," << j;
        // The next size loads into the same name, so the table has to be gone first.
        c.execOrThrow(QStringLiteral("drop table Xtmp"));
    }
}

TEST_F(TextTableTest, AFileRefusedHalfWayLeavesNoTable)
{
    const QString file = home.file(QStringLiteral("X.TXT"));
    QByteArray data = "A,B\r\n";
    // Rows 0 to 4999 all fit the layout. Only the line after them fails, on x in a Long column, so
    // the import has thousands of good rows behind it when it must undo everything.
    for (int i = 0; i < 5000; ++i)
        data += QByteArray::number(i) + ",\"row\"\r\n";
    data += "x,\"not a number\"\r\n";
    writeAll(file, data);
    EXPECT_THROW(db::importTextTable(c, file, schemaOf({"A Long", "B Text"}), QStringLiteral("Xtmp")), db::DbError);
    EXPECT_FALSE(c.tableExists(QStringLiteral("Xtmp")));
}

TEST_F(TextTableTest, LineBreaksInsideTextsComeBackExactly)
{
    // Covers LF, CR and CR LF alone, at either end, in the middle and mixed. "\r\r\n\n", for
    // example, is a CR, a CR LF and an LF in a row, and any normalising of line ends on the way
    // out or back would change it.
    const QStringList texts{QStringLiteral("\n"),          QStringLiteral("甲\n乙"),   QStringLiteral("\r\n"),
                            QStringLiteral("甲\r\n乙"),    QStringLiteral("\r"),       QStringLiteral("甲\r乙"),
                            QStringLiteral("\n\r"),        QStringLiteral("\r\r\n\n"), QStringLiteral("末尾\n"),
                            QStringLiteral("\n开头\"引\"\n,")};
    // Amount, Flag and Num stay Null. Num follows Note in the file, so each text stands between
    // two commas, which the search in the written bytes relies on.
    for (const QString &t : texts)
        ASSERT_TRUE(c.exec(QStringLiteral("insert into Sample (Name, Note) values (?, ?)"), {QStringLiteral("n"), t}));
    const QString file = home.file(QStringLiteral("Sample.TXT"));
    const TextSchema s = db::exportTextTable(c, QStringLiteral("Sample"), QStringLiteral("order by Id"), {}, file);
    // The syntax stays: the value inside its quotes, the line breaks as they are.
    EXPECT_TRUE(readAll(file).contains(gbk(QStringLiteral(",\"甲\n乙\","))));
    db::importTextTable(c, file, s, QStringLiteral("Sampletmp"));
    const db::ResultSet r = c.queryOrThrow(QStringLiteral("select Note from Sampletmp order by Id"));
    ASSERT_EQ(r.rowCount(), texts.size());
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(r.value(i, 0).toString(), texts.at(i)) << i;
}

TEST_F(TextTableTest, AFailingStatementLeavesNoFile)
{
    const QString file = home.file(QStringLiteral("Sample.TXT"));
    // The third argument is the tail of the select statement. Here it names a column Sample does
    // not have, so the failure comes from the database and not from writing the file.
    EXPECT_THROW(db::exportTextTable(c, QStringLiteral("Sample"), QStringLiteral("where NoSuchColumn=1"), {}, file),
                 db::DbError);
    EXPECT_FALSE(QFile::exists(file));
}
