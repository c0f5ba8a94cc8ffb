/*
 * Checks the zip helpers against independent tools, so that a mistake shared by packing and
 * unpacking cannot hide. Archives made by the library are listed and unpacked with unzip, while
 * archives made by zip or Python are handed to the library. Some tests go through the exports
 * CompressFile and DecompressFile with GBK paths, others call the Qt-level functions behind the
 * same work. Refused input is judged by the result and also by what is left on disk. The commands
 * unzip, zip and python3 must be on the path.
 */
#include "MbSupport.h"
#include "mossbank/ZipHelpers.h"

#include <QDir>
#include <QProcess>

using namespace mbtest;

namespace {

class ZipTest : public MossbankTest
{
protected:
    // Member names as Info-ZIP's unzip lists them.
    static QStringList members(const QString &archive)
    {
        // The option -Z1 prints one member name per line and nothing else. If unzip cannot run,
        // the list is empty and the caller's comparison fails.
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        p.waitForFinished();
        return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    static QByteArray unzipped(const QString &archive, const QString &member)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
        p.waitForFinished();
        return p.readAllStandardOutput();
    }
    // An archive written by Python's zipfile, which keeps whatever member names it is given.
    void pythonZip(const QString &archive, const QList<QPair<QString, QByteArray>> &entries)
    {
        QString script = QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n");
        // Contents are passed as hexadecimal digits, so "x" becomes 78 and no byte of it can upset
        // the quoting of the script.
        for (const auto &e : entries)
            script += QStringLiteral("z.writestr(%1,%2)\n")
                          .arg(QString::fromLatin1("'" + e.first.toUtf8() + "'"),
                               QString::fromLatin1("bytes.fromhex('" + e.second.toHex() + "')"));
        script += QStringLiteral("z.close()\n");
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive});
        ASSERT_TRUE(p.waitForFinished());
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
};

TEST_F(ZipTest, CompressReplacesAnExistingArchiveWithOneHoldingOnlyTheSource)
{
    ASSERT_TRUE(writeFile(home() + "old.txt", "old"));
    ASSERT_TRUE(writeFile(home() + "src/数据.txt", QByteArray(5000, 'x') + "end"));
    const QString archive = home() + "out.zip";
    // Makes an archive at the target path first. The next call has to replace it; adding to it
    // would leave old.txt in the list.
    ASSERT_TRUE(mossbank::DoCompressFile(home() + "old.txt", archive));
    ASSERT_EQ(members(archive), QStringList{"old.txt"});

    // Through the export, with GBK paths as hosts pass them.
    EXPECT_TRUE(CompressFile(mossbank::toGbk(home() + "src/数据.txt").constData(), mossbank::toGbk(archive).constData()));
    // The member is stored under its bare file name, without the src folder it was read from.
    EXPECT_EQ(members(archive), QStringList{"数据.txt"});
    EXPECT_EQ(unzipped(archive, "数据.txt"), QByteArray(5000, 'x') + "end");
}

TEST_F(ZipTest, CompressOfAMissingSourceFails)
{
    EXPECT_FALSE(CompressFile(mossbank::toGbk(home() + "missing.txt").constData(),
                              mossbank::toGbk(home() + "out.zip").constData()));
    // A missing source must not leave an empty archive behind.
    EXPECT_FALSE(QFileInfo::exists(home() + "out.zip"));
    EXPECT_FALSE(CompressFile(nullptr, nullptr));
}

TEST_F(ZipTest, DecompressOverwritesWithoutAskingAndReadsInfoZipArchives)
{
    ASSERT_TRUE(writeFile(home() + "a.txt", "fresh content"));
    QProcess zip;
    // Running zip inside the folder makes the member name plain a.txt, so it meets the existing
    // dest/a.txt when it is unpacked.
    zip.setWorkingDirectory(home());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("in.zip"), QStringLiteral("a.txt")});
    ASSERT_TRUE(zip.waitForFinished());
    ASSERT_EQ(zip.exitCode(), 0);
    // The old text is longer than the 13 bytes that replace it, so overwriting without truncating
    // would leave a tail and show up below.
    ASSERT_TRUE(writeFile(home() + "dest/a.txt", "stale, and longer than the fresh one"));

    EXPECT_TRUE(DecompressFile(mossbank::toGbk(home() + "in.zip").constData(), mossbank::toGbk(home() + "dest").constData()));
    EXPECT_EQ(readFile(home() + "dest/a.txt"), "fresh content");
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ZipTest, DecompressKeepsEveryMemberInsideTheFolder)
{
    const QString archive = home() + "evil.zip";
    // Four names lead out of the folder: by a parent step, an absolute path, a climb out through a
    // subfolder, and a drive letter. They are skipped, and the call still succeeds because
    // sub/ok.txt could be unpacked.
    pythonZip(archive, {{"../outside.txt", "x"}, {"/abs.txt", "x"}, {"sub/../../up.txt", "x"},
                        {"c:/drive.txt", "x"}, {"sub/ok.txt", "fine"}});
    EXPECT_TRUE(mossbank::DoDecompressFile(archive, home() + "dest"));
    EXPECT_EQ(readFile(home() + "dest/sub/ok.txt"), "fine");
    EXPECT_FALSE(QFileInfo::exists(home() + "outside.txt"));
    EXPECT_FALSE(QFileInfo::exists(home() + "up.txt"));
    EXPECT_FALSE(QFileInfo::exists("/abs.txt"));
    QDir dest(home() + "dest");
    // The skipped members must not turn up under the target folder with shortened names either;
    // only sub may be there.
    EXPECT_EQ(dest.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"sub"});

    // When no member remains to be unpacked, the call answers false.
    pythonZip(archive, {{"../only.txt", "x"}});
    EXPECT_FALSE(mossbank::DoDecompressFile(archive, home() + "dest2"));
    EXPECT_FALSE(QFileInfo::exists(home() + "only.txt"));
}

// A few kilobytes that inflate far past what may be unpacked, and an archive of too many members.
TEST_F(ZipTest, DecompressRefusesArchivesThatInflatePastTheCaps)
{
    // Lowers the caps to 1 MiB of unpacked data and three members, so small archives are enough to
    // reach them.
    writeLibrarySetting("Unzip/MaxBytes", 1 << 20);
    writeLibrarySetting("Unzip/MaxMembers", 3);
    const QString bomb = home() + "bomb.zip";
    QProcess py;
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('first.txt',b'small')\nz.writestr('zeros.bin',bytes(8<<20))\nz.close()\n"),
              bomb});
    ASSERT_TRUE(py.waitForFinished());
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // Eight MiB of zeros pack into less than 64 KiB, so the size of the archive says nothing about
    // what comes out of it.
    ASSERT_LT(QFileInfo(bomb).size(), 64 << 10);
    // The small first.txt comes before the oversized member and would fit by itself, yet it must
    // not remain once the archive as a whole is refused.
    EXPECT_FALSE(mossbank::DoDecompressFile(bomb, home() + "dest"));
    QDir dest(home() + "dest");
    EXPECT_EQ(dest.entryList(QDir::Files), QStringList());  // nothing of it is left behind

    const QString many = home() + "many.zip";
    pythonZip(many, {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}, {"4.txt", "d"}});
    EXPECT_FALSE(mossbank::DoDecompressFile(many, home() + "dest"));
    EXPECT_EQ(dest.entryList(QDir::Files), QStringList());

    // Within the caps the same kind of archive unpacks.
    pythonZip(many, {{"1.txt", "a"}, {"2.txt", "b"}, {"3.txt", "c"}});
    // Three members equal the cap and are accepted, so the cap is the largest number allowed. This
    // also shows that the two refusals above left the folder usable.
    EXPECT_TRUE(mossbank::DoDecompressFile(many, home() + "dest"));
    EXPECT_EQ(dest.entryList(QDir::Files).size(), 3);
}

TEST_F(ZipTest, DecompressOfAMissingOrBrokenArchiveFails)
{
    EXPECT_FALSE(mossbank::DoDecompressFile(home() + "none.zip", home() + "dest"));
    // A file that exists but is no archive fails in the same way as one that does not exist.
    ASSERT_TRUE(writeFile(home() + "bad.zip", "not a zip at all"));
    EXPECT_FALSE(mossbank::DoDecompressFile(home() + "bad.zip", home() + "dest"));
}

} // namespace
