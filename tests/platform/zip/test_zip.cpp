// The zip layer against Info-ZIP: what we write, unzip -P reads; what zip -P writes, we read.
#include "platform/zip/Zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace varnolt::zip;

const QString kPassword = QStringLiteral("AmberGroveTidalMoths");

// The code stays -1 when the program does not start, runs over the time limit or crashes, so a
// check for 0 fails in those cases too.
struct ProcResult {
    int code = -1;
    QByteArray out;
};

// Runs a program to its end, waiting at most 20 seconds. Error output is appended to standard
// output so that a failing check can print it; a test that compares the output exactly therefore
// also needs the error stream to be empty.
ProcResult run(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    ProcResult r;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

// Gives n CRLF lines such as "0","unit",12.50 with a running number. The result depends on n
// alone, so tests call it again for the expected bytes instead of keeping a copy.
QByteArray sample(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "\"" + QByteArray::number(i) + "\",\"unit\",12.50\r\n";
    return b;
}

TEST(ZipWriter, InfoZipReadsDeflatedEncryptedMembers)
{
    QTemporaryDir tmp;
    const QString disk = tmp.filePath("Unit.txt");
    {
        // The inner block closes the file, which flushes it, before the writer reads it from disk.
        QFile f(disk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sample(2000));
    }
    ZipWriter w;
    ASSERT_TRUE(w.create(tmp.filePath("pack.RAR"), kPassword));
    ASSERT_TRUE(w.addFile("Unit.txt", disk));
    ASSERT_TRUE(w.addData("schema.ini", "[TableNameList]\r\n"));
    ASSERT_TRUE(w.commit()) << w.errorString().toStdString();

    // Encrypted and deflated: unzip -v lists the method, -Z the encryption flag.
    const QByteArray list = run("unzip", {"-Z", "-v", tmp.filePath("pack.RAR")}).out.simplified();
    // Each phrase must occur twice, once for Unit.txt and once for schema.ini. simplified() has
    // turned the padding of the listing into single blanks, without which these phrases would not
    // match.
    EXPECT_EQ(list.count("file security status: encrypted"), 2) << list.toStdString();
    EXPECT_EQ(list.count("compression method: deflated"), 2) << list.toStdString();
    EXPECT_EQ(list.count("compression sub-type (deflation): maximum"), 2) << list.toStdString();

    const ProcResult test = run("unzip", {"-t", "-P", kPassword, tmp.filePath("pack.RAR")});
    EXPECT_EQ(test.code, 0) << test.out.toStdString();
    const ProcResult wrong = run("unzip", {"-t", "-P", "other", tmp.filePath("pack.RAR")});
    EXPECT_NE(wrong.code, 0);
    // -p sends just the member's bytes to standard output, so the comparison also covers the CRLF
    // line ends.
    const ProcResult cat = run("unzip", {"-p", "-P", kPassword, tmp.filePath("pack.RAR"), "Unit.txt"});
    EXPECT_EQ(cat.out, sample(2000));
}

TEST(ZipWriter, CommitReplacesAnOldArchiveOnlyWhenItSucceeds)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("pack.RAR");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        ZipWriter w;
        ASSERT_TRUE(w.create(path, kPassword));
        // A missing source file makes addFile() fail, yet the writer must still take the next
        // member.
        ASSERT_TRUE(w.addFile("gone.txt", tmp.filePath("gone.txt")) == false);
        ASSERT_TRUE(w.addData("a.txt", "a"));
        // Not committed: discarded by the destructor.
    }
    // The old bytes must be untouched after create() and addData(): the target may change at
    // commit() and no earlier.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
}

// Packs a small folder tree with the zip program before each test. Every test has its own
// temporary folder, so one may change the archive without touching another's.
class InfoZipArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        QDir().mkpath(tmp.filePath("src/sub"));
        auto put = [&](const QString &name, const QByteArray &data) {
            QFile f(tmp.filePath("src/" + name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        put("SCHEMA.INI", "[TableNameList]\r\nTableName1=Unit\r\n");
        put("Unit.txt", sample(500));
        put("sub/Empty.txt", "");
        // Running inside src with "." stores names relative to it, and -r adds an entry for the
        // folder sub/ besides its file.
        const ProcResult r = run("zip", {"-q", "-r", "-9", "-P", kPassword, tmp.filePath("pack.RAR"), "."}, tmp.filePath("src"));
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
    }
    QTemporaryDir tmp;
};

TEST_F(InfoZipArchive, ListsAndReadsWithThePassword)
{
    ZipReader r;
    ASSERT_TRUE(r.open(tmp.filePath("pack.RAR"), kPassword));
    QStringList names;
    // The index is taken from the listing because the order of members is up to zip; -1 means
    // Unit.txt was not found.
    qint64 unit = -1;
    for (const Member &m : r.members()) {
        names << m.name;
        if (m.name == "Unit.txt") {
            unit = m.index;
            EXPECT_TRUE(m.encrypted);
            EXPECT_EQ(m.size, quint64(sample(500).size()));
        }
    }
    // Sorting makes the check independent of the archive's order. Capitals sort before small
    // letters, so Unit.txt comes before sub/.
    names.sort();
    EXPECT_EQ(names, QStringList({"SCHEMA.INI", "Unit.txt", "sub/", "sub/Empty.txt"}));
    QByteArray data;
    ASSERT_TRUE(r.read(unit, data)) << r.errorString().toStdString();
    EXPECT_EQ(data, sample(500));
}

TEST_F(InfoZipArchive, WrongPasswordReadsNothing)
{
    for (const QString &pw : {QStringLiteral("wrong"), QString()}) {
        ZipReader r;
        // Opening succeeds even with a wrong or absent password, since a zip directory is not
        // encrypted. The refusal has to come from read().
        ASSERT_TRUE(r.open(tmp.filePath("pack.RAR"), pw));
        for (const Member &m : r.members()) {
            // A folder entry has no contents to decrypt.
            if (m.isDir)
                continue;
            QByteArray data;
            EXPECT_FALSE(r.read(m.index, data)) << m.name.toStdString();
            EXPECT_TRUE(data.isEmpty());
        }
    }
}

TEST_F(InfoZipArchive, ExtractToMakesFoldersAndStaysInside)
{
    ZipReader r;
    ASSERT_TRUE(r.open(tmp.filePath("pack.RAR"), kPassword));
    const QString out = tmp.filePath("out");
    for (const Member &m : r.members()) {
        QString written;
        ASSERT_TRUE(r.extractTo(m.index, out, &written)) << r.errorString().toStdString();
        // The slash matters: without it a sibling such as out2/a.txt would also count as inside
        // out.
        EXPECT_TRUE(written.startsWith(out + "/"));
    }
    EXPECT_TRUE(QFile::exists(out + "/sub/Empty.txt"));
    QFile f(out + "/SCHEMA.INI");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "[TableNameList]\r\nTableName1=Unit\r\n");
}

TEST(ZipReader, ADamagedMemberLeavesNoFile)
{
    QTemporaryDir tmp;
    QByteArray big;
    // Multiplying and taking the remainder scatters the numbers (0, 7919, 5831, ...), so the
    // compressed data stays long enough for the damage below to fall inside it.
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i * 7919 % 10007) + ",";
    {
        ZipWriter w;
        ASSERT_TRUE(w.create(tmp.filePath("d.zip")));
        ASSERT_TRUE(w.addData("big.txt", big));
        ASSERT_TRUE(w.commit());
    }
    QFile f(tmp.filePath("d.zip"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Changes 16 bytes a third of the way in, within the member's data and ahead of the directory
    // at the end. The file length stays the same, so open() still finds the member and the fault
    // shows up on extraction.
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 16; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    f.seek(0);
    f.write(bytes);
    f.close();

    ZipReader r;
    ASSERT_TRUE(r.open(tmp.filePath("d.zip")));
    ASSERT_EQ(r.members().size(), 1);
    EXPECT_FALSE(r.extractTo(0, tmp.filePath("out")));
    EXPECT_FALSE(QFile::exists(tmp.filePath("out/big.txt")));
    // Hidden files are listed too, so a leftover temporary file under a dotted name would be
    // noticed.
    EXPECT_TRUE(QDir(tmp.filePath("out")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(ContainedPath, NamesThatLeaveTheFolder)
{
    // Each pair is a member name and the path expected under /t, where an empty path means
    // refused. Backslashes count as separators and drive prefixes are refused on every platform,
    // and a name that comes down to the folder itself, like "./", is refused as well.
    const std::pair<const char *, const char *> cases[] = {
        {"a.txt", "/t/a.txt"},
        {"sub/a.txt", "/t/sub/a.txt"},
        {"sub\\a.txt", "/t/sub/a.txt"},
        {"./a.txt", "/t/a.txt"},
        {"sub//a.txt", "/t/sub/a.txt"},
        {"../a.txt", ""},
        {"..\\a.txt", ""},
        {"sub/../../a.txt", ""},
        {"sub/../a.txt", ""},   // any ".." is refused, even one that stays inside
        {"/etc/passwd", ""},
        {"\\a.txt", ""},
        {"C:\\a.txt", ""},
        {"c:a.txt", ""},
        {"", ""},
        {"./", ""},
    };
    for (auto [name, want] : cases)
        EXPECT_EQ(containedPath("/t", name).toStdString(), std::string(want)) << name;
}

TEST(ZipNames, GbkNamesRoundTrip)
{
    QTemporaryDir tmp;
    ZipWriter w;
    ASSERT_TRUE(w.create(tmp.filePath("e.zip"), kPassword));
    ASSERT_TRUE(w.addData(QStringLiteral("单位_Employee.xml"), "<x/>"));
    ASSERT_TRUE(w.commit());
    // Stored as GBK bytes, as the Windows installations write them.
    const ProcResult raw = run("unzip", {"-Z1", tmp.filePath("e.zip")});
    QStringEncoder enc("GBK");
    const QByteArray gbkName = enc.encode(QStringLiteral("单位_Employee.xml"));
    // Compares raw bytes, so a name stored as UTF-8 would fail here. The reader below then has to
    // turn the same bytes back into the original name.
    EXPECT_TRUE(raw.out.contains(gbkName));
    ZipReader r;
    ASSERT_TRUE(r.open(tmp.filePath("e.zip"), kPassword));
    ASSERT_EQ(r.members().size(), 1);
    EXPECT_EQ(r.members()[0].name, QStringLiteral("单位_Employee.xml"));
}

} // namespace

namespace {

TEST_F(InfoZipArchive, ReadingStopsAtTheLimitAndLinksAreMarked)
{
    ASSERT_TRUE(QFile::link(tmp.filePath("src/Unit.txt"), tmp.filePath("src/link.txt")));
    // The archive already exists, so zip adds link.txt to it. -y stores the link itself; without
    // it the contents of Unit.txt would be packed as a plain file.
    const ProcResult r = run("zip", {"-q", "-y", "-P", kPassword, tmp.filePath("pack.RAR"), "link.txt"}, tmp.filePath("src"));
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    ZipReader z;
    ASSERT_TRUE(z.open(tmp.filePath("pack.RAR"), kPassword));
    const qint64 size = sample(500).size();
    for (const Member &m : z.members()) {
        EXPECT_EQ(m.isLink, m.name == "link.txt") << m.name.toStdString();
        if (m.name != "Unit.txt")
            continue;
        QByteArray data;
        // The limit is inclusive. sample(500) has 9890 bytes (500 lines of 17 fixed characters
        // plus 1390 digits): a limit of 9889 is refused and leaves data empty, while 9890 reads
        // everything.
        EXPECT_FALSE(z.read(m.index, data, size - 1));
        EXPECT_TRUE(data.isEmpty());
        ASSERT_TRUE(z.read(m.index, data, size));
        EXPECT_EQ(data, sample(500));
        QFile out(tmp.filePath("copy"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        qint64 written = -1;
        // Copying to a device may already have written something when the limit is hit, so the
        // check is that the count does not pass 1000, not that it is zero.
        EXPECT_FALSE(z.copyTo(m.index, out, 1000, &written));
        EXPECT_LE(written, 1000);
    }
}

}  // namespace
