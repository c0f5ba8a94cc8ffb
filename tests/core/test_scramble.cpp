#include "core/UntScramble.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace varnolt;

namespace {

// Vectors worked out by hand from the algorithm (start byte, then ((r + b) mod 255) xor key byte);
// packs of other installations carry exactly these digits.
struct Vector {
    const char *name;
    QString plain;
    QString key;  // empty: the program's key
    int start;
    const char *hex;
};

const Vector kVectors[] = {
    {"ascii_default_key", QStringLiteral("ADMIN"), QString(), 0x5A, "5ACA7AAE9B85"},
    {"gbk_text", QStringLiteral("住房改革"), QString(), 0x00, "00865D7C5065794253"},
    {"short_key_repeats", QStringLiteral("Hello, world"), QStringLiteral("ab"), 0xFF, "FF29EC38C657E163B849D927E9"},
    {"short_key_abc", QStringLiteral("abc"), QStringLiteral("ab"), 200, "C84BCF52"},
    {"mixed_gbk_ascii", QStringLiteral("2008年预算,abc"), QStringLiteral("QuillSparrowHarbor42"), 0x81,
     "81E266FF547533787C3A6CF72ED85D"},
    {"empty_text_two_digits", QString(), QString(), 0x3C, "3C"},
};

class ScrambleVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(ScrambleVectors, ScramblesToTheFixedDigitsAndBack)
{
    const Vector &v = GetParam();
    EXPECT_EQ(ScrambleStr(v.plain, v.key, v.start), QString::fromLatin1(v.hex));
    EXPECT_EQ(UnscrambleStr(QString::fromLatin1(v.hex), v.key), v.plain);
    // Lower-case digits read the same.
    EXPECT_EQ(UnscrambleStr(QString::fromLatin1(v.hex).toLower(), v.key), v.plain);
}

INSTANTIATE_TEST_SUITE_P(Scramble, ScrambleVectors, ::testing::ValuesIn(kVectors),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Scramble, HighBytesSurviveTheRoundTrip)
{
    const QByteArray plain("\xff\xfe\x01", 3);
    EXPECT_EQ(ScrambleBytes(plain, "Z", 254), QByteArray("FEA4F9A0"));
    EXPECT_EQ(UnscrambleBytes("FEA4F9A0", "Z"), plain);

    for (int r = 0; r < 256; ++r) {
        QByteArray all;
        // GBK never produces 0xFF, which could not be told apart after a previous digit pair of FF.
        for (int b = 1; b < 255; ++b)
            all.append(char(b));
        ASSERT_EQ(UnscrambleBytes(ScrambleBytes(all, "k3y", r), "k3y"), all) << r;
    }
}

TEST(Scramble, RandomStartByteGivesDifferentOutputsThatBothReadBack)
{
    SetScrambleRandomSource(nullptr);
    const QString text = QStringLiteral("口令abc123");
    QStringList outs;
    for (int i = 0; i < 8; ++i) {
        const QString s = ScrambleStr(text);
        EXPECT_EQ(s.size(), 2 + 2 * 10);
        EXPECT_EQ(s, s.toUpper());
        EXPECT_EQ(UnscrambleStr(s), text);
        outs << s;
    }
    outs.removeDuplicates();
    EXPECT_GT(outs.size(), 1);
}

TEST(Scramble, InjectedSourceFixesTheStartByte)
{
    SetScrambleRandomSource([] { return 0x5A; });
    EXPECT_EQ(ScrambleStr(QStringLiteral("ADMIN")), QStringLiteral("5ACA7AAE9B85"));
    SetScrambleRandomSource(nullptr);
}

TEST(Scramble, BadFirstPairGivesEmptyTextAndBadLaterPairRaises)
{
    EXPECT_EQ(UnscrambleStr(QString()), QString());
    EXPECT_EQ(UnscrambleStr(QStringLiteral("ZZCA7A")), QString());
    EXPECT_EQ(UnscrambleStr(QStringLiteral("5")), QString());
    try {
        UnscrambleStr(QStringLiteral("5ACAG1AE"));
        FAIL() << "expected a conversion failure";
    } catch (const ScrambleConversionError &e) {
        EXPECT_EQ(e.pair(), QStringLiteral("G1"));
    }
    // A dangling half pair is as bad as a wrong one.
    EXPECT_THROW(UnscrambleStr(QStringLiteral("5ACA7")), ScrambleConversionError);
}

// ---- file forms ----

QByteArray readAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray gbk(const QString &s) { return QStringEncoder("GBK").encode(s); }

class ScrambleFile : public ::testing::Test
{
protected:
    void SetUp() override { SetScrambleRandomSource([] { return 0x00; }); }
    void TearDown() override { SetScrambleRandomSource(nullptr); }
    test::ProgramFolder folder{false};
};

TEST_F(ScrambleFile, EveryLineIsConvertedAndCrLfWritten)
{
    const QString f = folder.file(QStringLiteral("ReportM.txt"));
    // CR LF lines, an empty line and a last line without a line end.
    const QByteArray original = gbk(QStringLiteral("\"Id\",\"Caption\"\r\n\r\n1,\"住房\"\r\n2,\"b\""));
    writeAll(f, original);

    ASSERT_TRUE(ScrambleTextFile(f));
    const QByteArray scrambled = readAll(f);
    const QList<QByteArray> lines = scrambled.split('\n');
    ASSERT_EQ(lines.size(), 5);  // four lines, each ended by CR LF
    EXPECT_EQ(lines[1], QByteArray("00\r"));  // the empty line is just its start byte
    EXPECT_EQ(lines[0], ScrambleBytes("\"Id\",\"Caption\"", QByteArray(), 0) + "\r");
    EXPECT_TRUE(lines[4].isEmpty());
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("ReportM.tmp"))));

    ASSERT_TRUE(UnscrambleTextFile(f));
    EXPECT_EQ(readAll(f), original + "\r\n");
}

TEST_F(ScrambleFile, ABareLfOrALoneCrIsAByteOfItsLine)
{
    // Text values holding line breaks of every kind, as the text tables write them (quoted).
    const QString f = folder.file(QStringLiteral("Unit.txt"));
    const QByteArray original = gbk(QStringLiteral("1,\"一\n二\"\r\n2,\"三\r\n四\"\r\n3,\"五\r六\"\r\n4,\"\n\r\r\n\"\r\n"));
    writeAll(f, original);
    ASSERT_TRUE(ScrambleTextFile(f));
    const QByteArray scrambled = readAll(f);
    // Only CR LF ends a line; the scrambled file's lines are hex digits, each ended by CR LF.
    const QList<QByteArray> lines = scrambled.split('\n');
    ASSERT_EQ(lines.size(), 7);  // six lines
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].endsWith('\r'));
        EXPECT_TRUE(QByteArray::fromHex(lines[i].chopped(1)).toHex().toUpper() == lines[i].chopped(1));
    }
    EXPECT_EQ(lines[0], ScrambleBytes(gbk(QStringLiteral("1,\"一\n二\"")), QByteArray(), 0) + "\r");
    ASSERT_TRUE(UnscrambleTextFile(f));
    EXPECT_EQ(readAll(f), original);

    // Scrambled lines that lost their CR on the way read as well.
    QByteArray lfOnly = scrambled;
    lfOnly.replace("\r\n", "\n");
    writeAll(f, lfOnly);
    ASSERT_TRUE(UnscrambleTextFile(f));
    EXPECT_EQ(readAll(f), original);
}

TEST_F(ScrambleFile, LinesLongerThanABlockAndManyLines)
{
    // The converter reads a block at a time: lines cross block edges, a CR LF falls on one.
    const QString f = folder.file(QStringLiteral("Big.txt"));
    QByteArray original;
    for (int i = 0; original.size() < (3 << 20); ++i)
        original += QByteArray(i % 7 == 0 ? (1 << 20) - 1 - (i % 3) : 10 + i % 50, char('a' + i % 26)) + "\r\n";
    writeAll(f, original);
    ASSERT_TRUE(ScrambleTextFile(f));
    ASSERT_TRUE(UnscrambleTextFile(f));
    EXPECT_EQ(readAll(f), original);
}

TEST_F(ScrambleFile, BadLineKeepsTheOriginalUntouched)
{
    const QString f = folder.file(QStringLiteral("Unit.txt"));
    const QByteArray original = ScrambleBytes("ok", QByteArray(), 7) + "\r\n" + "41ZZ\r\n";
    writeAll(f, original);
    EXPECT_FALSE(UnscrambleTextFile(f));
    EXPECT_EQ(readAll(f), original);
    EXPECT_FALSE(QFile::exists(folder.file(QStringLiteral("Unit.tmp"))));
}

TEST_F(ScrambleFile, MissingFileFails)
{
    EXPECT_FALSE(ScrambleTextFile(folder.file(QStringLiteral("none.txt"))));
    EXPECT_FALSE(UnscrambleTextFile(folder.file(QStringLiteral("none.txt"))));
}

TEST_F(ScrambleFile, UnwritableWorkFileKeepsTheOriginal)
{
    const QString f = folder.file(QStringLiteral("Duty.txt"));
    writeAll(f, "x\r\n");
    // A folder in the work file's place makes writing it fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Duty.tmp")));
    EXPECT_FALSE(ScrambleTextFile(f));
    EXPECT_EQ(readAll(f), QByteArray("x\r\n"));
}

} // namespace
