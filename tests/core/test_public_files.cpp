// File routines, the ini file and the zip extraction of packs, against Info-ZIP where it matters.
#include "core/UntPublic.h"
#include "platform/os/Clock.h"
#include "platform/os/FileAttr.h"
#include "platform/zip/Zip.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Runs the ini, file and zip routines on real files and compares return values, resulting bytes
// and recorded message boxes. The fixtures supply a program folder or a temporary folder, and the
// helpers write raw bytes so that encoding and line ends are compared exactly. The ini tests go
// through ReadIniValue and WriteIniValue on Varnolt.ini, and the last test drives IniFile directly
// on text in memory. The zip tests run the external zip and unzip programs, which must be on the
// path. PrintTo stays in the global namespace because gtest finds it by argument-dependent lookup
// on QString.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using varnolt::test::ProgramFolder;
using varnolt::test::ScriptedDialogs;

// A file that cannot be opened gives the same empty array as an empty file, so tests that care
// about the difference also ask QFileInfo::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes missing parent folders and replaces old content. The ASSERT leaves only this helper, which
// must therefore return void; the calling test records the failure and runs on. QFile closes at
// the end of the scope, so the data is on disk before the code under test opens it.
void writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The codec is looked up by name, since GBK is not one of Qt's built-in encodings; the tests need
// a Qt build that supports it.
QByteArray gbk(const QString &s)
{
    QStringEncoder enc("GBK");
    return enc.encode(s);
}

// ---------------------------------------------------------------- ini

class IniFileTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so an edit made to the ini by one test goes
    // through its own ProgramFolder.
    ProgramFolder home;
    QString ini() const { return home.file("Varnolt.ini"); }
};

TEST_F(IniFileTest, ShippedDefaultsRead)
{
    // Nothing is written first, so this value has to be there as soon as the fixture exists. An
    // unknown section reads as empty text, not as an error.
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastMenu"), "0");
    EXPECT_EQ(ReadIniValue("NoSuchSection", "LastMenu"), "");
}

TEST_F(IniFileTest, RoundTripKeepsEverythingElseAndStaysGbkCrLf)
{
    // The input mixes a comment, blanks around a key and its value, a quoted value and a bare LF,
    // so one rewrite shows which of these are kept and which are normalised.
    writeAll(ini(), gbk(QStringLiteral("; 本机设置\r\n"
                                       "[LastLoadMess]\r\n"
                                       "LastUsers=USER\r\n"
                                       "  lastyear = 2009 \r\n"
                                       "\r\n"
                                       "[FTP SETUP]\r\n"
                                       "FTP=ftp.example.cn\n"   // a bare LF line end is read too
                                       "USERNAME=\"上传\"\r\n")));
    // Names match without regard to case; values are trimmed, enclosing quotes dropped.
    EXPECT_EQ(ReadIniValue("lastloadmess", "LASTYEAR"), "2009");
    // The quotes are dropped only in the value handed back; the expected bytes below still hold
    // them in the file.
    EXPECT_EQ(ReadIniValue("ftp setup", "username"), QStringLiteral("上传"));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastBudget"), "");

    WriteIniValue("LASTLOADMESS", "lastusers", QStringLiteral("张三"));  // replaced, spelling kept
    // The new line lands after lastyear and before the blank line that separates the sections, not
    // directly above [FTP SETUP].
    WriteIniValue("lastloadmess", "LastMenu", "0");                      // new key, inside its section
    WriteIniValue("SMTP SETUP", "RNAME1", QStringLiteral("王五|wang@example.cn"));  // new section

    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastUsers"), QStringLiteral("张三"));
    EXPECT_EQ(ReadIniValue("smtp setup", "rname1"), QStringLiteral("王五|wang@example.cn"));
    // Untouched lines keep their blanks and quotes, but the bare LF after the FTP entry becomes CR
    // LF. The new section follows the last line without a blank line between them.
    const QByteArray expected = gbk(QStringLiteral("; 本机设置\r\n"
                                                   "[LastLoadMess]\r\n"
                                                   "LastUsers=张三\r\n"
                                                   "  lastyear = 2009 \r\n"
                                                   "LastMenu=0\r\n"
                                                   "\r\n"
                                                   "[FTP SETUP]\r\n"
                                                   "FTP=ftp.example.cn\r\n"
                                                   "USERNAME=\"上传\"\r\n"
                                                   "[SMTP SETUP]\r\n"
                                                   "RNAME1=王五|wang@example.cn\r\n"));
    const QByteArray actual = readAll(ini());
    EXPECT_EQ(actual, expected) << actual.toStdString();
    // GBK, not UTF-8: 张 is 0xD5 0xC5.
    EXPECT_TRUE(actual.contains("LastUsers=\xD5\xC5"));
}

TEST_F(IniFileTest, GbkWrittenByOthersReadsBack)
{
    // The bytes are spelled out so that this test does not lean on the gbk helper. The backslash
    // after \xED also ends the hex escape; a letter such as a placed there directly would be read
    // as part of it.
    writeAll(ini(), QByteArray("[DataBaseMess]\r\nDBPath=D:\\\xB1\xA8\xB1\xED\\a.mdb\r\n"));  // 报表
    EXPECT_EQ(ReadIniValue("DataBaseMess", "DBPath"), QStringLiteral("D:\\报表\\a.mdb"));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndIsCreatedByAWrite)
{
    QFile::remove(ini());
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), "");
    WriteIniValue("LastLoadMess", "LastYear", "2010");
    // The comparison covers the whole file: a created ini holds just the section and the key, with
    // no blank line or byte order mark in front.
    EXPECT_EQ(readAll(ini()), QByteArray("[LastLoadMess]\r\nLastYear=2010\r\n"));
}

TEST_F(IniFileTest, ReadOnlyFileIsLeftAlone)
{
    // The full content is kept for comparison, so a truncated or partly written file would show up
    // as well as a changed value.
    const QByteArray before = readAll(ini());
    // Kind 1 sets read-only. The write that follows has no return value to check, so the only
    // evidence that it was dropped is the unchanged file.
    SetFileAttr(ini(), 1);
    WriteIniValue("LastLoadMess", "LastYear", "2011");
    EXPECT_EQ(readAll(ini()), before);
    SetFileAttr(ini(), 2);  // the writers of some sections clear it first
    WriteIniValue("LastLoadMess", "LastYear", "2011");
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), "2011");
}

// ---------------------------------------------------------------- files

class FileRoutines : public ::testing::Test
{
protected:
    ProgramFolder home;
    // Tests read back from here which boxes came up. Boxes add up over a test, so clear() has to
    // come before a step whose boxes are counted.
    ScriptedDialogs boxes;
    QString p(const QString &name) const { return home.file(name); }
};

// A true result does not mean that a copy took place: with an existing target, modes 0 and 2
// return true and leave "old" in it. Only mode 2 without a target fails, and it does so with a
// box.
TEST_F(FileRoutines, CopyFileCheckedModes)
{
    struct Case {
        int mode;
        bool targetBefore;
        bool result;
        const char *targetAfter;  // nullptr: no target
        const char *box;          // nullptr: no box
    };
    const Case cases[] = {
        {0, true, true, "old", nullptr},            // mode 0 keeps an existing target
        {0, false, true, "new", nullptr},
        {1, true, true, "new", nullptr},            // mode 1 replaces it
        {1, false, true, "new", nullptr},
        {2, true, true, "old", nullptr},            // other modes copy nothing
        {2, false, false, nullptr, "\r拷贝出错,请重试！"},
    };
    // Written once for all rows, so a row that moved or emptied the source would make the later
    // "new" rows fail.
    writeAll(p("src.txt"), "new");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " target " << c.targetBefore);
        // Earlier rows may leave a target behind; each row has to start from exactly the state its
        // targetBefore names.
        QFile::remove(p("dst.txt"));
        if (c.targetBefore)
            writeAll(p("dst.txt"), "old");
        boxes.clear();
        EXPECT_EQ(CopyFileChecked(p("src.txt"), p("dst.txt"), c.mode), c.result);
        if (c.targetAfter)
            EXPECT_EQ(readAll(p("dst.txt")), QByteArray(c.targetAfter));
        else
            EXPECT_FALSE(QFileInfo::exists(p("dst.txt")));
        if (c.box) {
            // ASSERT, not EXPECT, because the next line indexes the first box and must not run on
            // an empty list.
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("错误信息"));
            EXPECT_EQ(boxes.lastText(), QString::fromUtf8(c.box));
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
    // After all the modes, no file matching *.copy-* may be left beside the target.
    EXPECT_TRUE(QDir(home.path()).entryList({"*.copy-*"}, QDir::Files).isEmpty());
}

TEST_F(FileRoutines, CopyFileCheckedFailures)
{
    // Mode 1 would copy if it could, so the failure comes from the missing source, and the box
    // names that path.
    EXPECT_FALSE(CopyFileChecked(p("missing.txt"), p("dst.txt"), 1));
    EXPECT_EQ(boxes.lastText(), "\r" + p("missing.txt") + QStringLiteral("本地文件不存在,请重试！"));
    writeAll(p("src.txt"), "x");
    boxes.clear();
    // The target's folder is not created on demand. Comparing the whole list of texts also proves
    // that exactly one box appeared.
    EXPECT_FALSE(CopyFileChecked(p("src.txt"), p("no/such/folder/dst.txt"), 1));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("\r拷贝出错,请重试！")});
}

TEST_F(FileRoutines, RenameFileCheckedNeverOverwrites)
{
    writeAll(p("a.txt"), "a");
    writeAll(p("b.txt"), "b");
    // Both names exist, so the rename is refused. Both contents are read afterwards, since a swap
    // or an overwrite would change at least one of them.
    EXPECT_FALSE(RenameFileChecked(p("a.txt"), p("b.txt")));
    EXPECT_EQ(boxes.lastText(), "\r" + p("b.txt") + QStringLiteral("文件已存在,不能改名！"));
    EXPECT_EQ(readAll(p("a.txt")), "a");
    EXPECT_EQ(readAll(p("b.txt")), "b");

    boxes.clear();
    EXPECT_TRUE(RenameFileChecked(p("a.txt"), p("c.txt")));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(QFileInfo::exists(p("a.txt")));
    EXPECT_EQ(readAll(p("c.txt")), "a");

    // The step before moved a.txt to c.txt, so the source is what is missing now, although d.txt
    // is free.
    EXPECT_FALSE(RenameFileChecked(p("a.txt"), p("d.txt")));
    EXPECT_EQ(boxes.lastText(), "\r" + p("a.txt") + QStringLiteral("本地文件不存在,请重试！"));

    // Any other failure is reported as what it is, not as a missing file.
    boxes.clear();
    // c.txt does exist here, which leaves the target's missing folder as the cause.
    EXPECT_FALSE(RenameFileChecked(p("c.txt"), p("no/such/folder/d.txt")));
    ASSERT_EQ(boxes.texts().size(), 1);
    // Only the part up to the colon is compared; the reason that follows is left open.
    EXPECT_TRUE(boxes.lastText().startsWith("\r" + p("c.txt") + QStringLiteral("改名为") + p("no/such/folder/d.txt")
                                            + QStringLiteral("失败："))) << boxes.lastText().toStdString();
    EXPECT_EQ(readAll(p("c.txt")), "a");
}

TEST_F(FileRoutines, EnsureFileDeleteAndAttributes)
{
    QString full;
    // The joined path comes back through the third argument. The file exists afterwards, along
    // with the folders above it.
    EXPECT_TRUE(EnsureFile(p("Error/2010"), QStringLiteral("检查.txt"), full));
    EXPECT_EQ(full, p("Error/2010/检查.txt"));
    EXPECT_TRUE(QFileInfo(full).isFile());
    writeAll(full, "kept");
    // A trailing slash on the folder must not be doubled in the path, and a file that is already
    // there keeps its content.
    EXPECT_TRUE(EnsureFile(p("Error/2010/"), QStringLiteral("检查.txt"), full));
    EXPECT_EQ(full, p("Error/2010/检查.txt"));
    EXPECT_EQ(readAll(full), "kept");
    // Stored Windows-style names are read with "/".
    EXPECT_TRUE(EnsureFile(p("Error\\Win"), "x.txt", full));
    EXPECT_TRUE(QFileInfo(p("Error/Win/x.txt")).isFile());
    QString blocked;
    // A plain file takes the folder's name, so no folder can be made there. The result goes to a
    // separate variable because the steps below still need full to name Error/Win/x.txt.
    writeAll(p("blocker"), "");
    EXPECT_FALSE(EnsureFile(p("blocker"), "x.txt", blocked));

    SetFileAttr(full, 1);
    EXPECT_TRUE(varnolt::os::isReadOnly(full));
    for (int kind : {2, 3, 4}) {
        // Read-only is set again in each round; otherwise kinds 3 and 4 would pass merely because
        // kind 2 had already cleared it.
        SetFileAttr(full, 1);
        SetFileAttr(full, kind);
        EXPECT_FALSE(varnolt::os::isReadOnly(full)) << kind;
        EXPECT_TRUE(QFile::permissions(full) & QFile::WriteOwner) << kind;
    }
    SetFileAttr(full, 1);
    // Tried while the file is read-only, so that an unknown kind treated as a clearing one would
    // be noticed.
    SetFileAttr(full, 7);  // no such kind: nothing changes
    EXPECT_TRUE(varnolt::os::isReadOnly(full));
    // Makes the file writable again for the deletion below; Windows refuses to delete a read-only
    // file.
    SetFileAttr(full, 2);
    SetFileAttr(p("missing.txt"), 1);  // nothing happens
    EXPECT_FALSE(QFileInfo::exists(p("missing.txt")));

    DeleteFileIfExists(full);
    EXPECT_FALSE(QFileInfo::exists(full));
    // The second call finds no file and has to stay quiet, which the check for boxes confirms.
    DeleteFileIfExists(full);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(Clock, TodayAndSystemFolderComeFromOurLayers)
{
    ProgramFolder home;
    // The fixed clock has to be alive while GetToday runs; the expected date is the clock's, not
    // the computer's.
    varnolt::os::FixedClock clock(QDateTime(QDate(2009, 1, 2), QTime(8, 0)));
    EXPECT_EQ(GetToday(), "2009-01-02");
    // "system" is appended directly, so home.path() has to end with a separator.
    EXPECT_EQ(GetSystemDir(), home.path() + "system");
}

// ---------------------------------------------------------------- zip extraction

const QString kPassword = QStringLiteral("AmberGroveTidalMoths");

// Gives zip's exit code, or -1 if it did not finish within 20 seconds. A zip program that cannot
// be started also ends up at -1, so callers comparing with 0 fail in either case.
int runZip(const QString &dir, const QStringList &args)
{
    QProcess zip;
    zip.setWorkingDirectory(dir);
    zip.start("zip", args);
    if (!zip.waitForFinished(20000))
        return -1;
    return zip.exitCode();
}

class ExtractZipTest : public ::testing::Test
{
protected:
    // Builds a password-protected pack from four files. A fatal failure here makes gtest skip the
    // test body, so no test runs against a half-made pack.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.filePath("src");
        writeAll(src + "/SCHEMA.INI", "[TableNameList]\r\n");
        writeAll(src + "/Unit.txt", gbk(QStringLiteral("\"单位\"\r\n")));
        writeAll(src + "/Report.TXT", "r");
        writeAll(src + "/sub/Cell.txt", "c");
        // zip runs inside src with "." as its argument, so members get relative names such as
        // sub/Cell.txt. The content is a zip archive in spite of the .RAR ending.
        ASSERT_EQ(runZip(src, {"-q", "-r", "-9", "-P", kPassword, tmp.filePath("pack.RAR"), "."}), 0);
        // Only the name is set; the folder does not exist yet, and extraction has to create it.
        target = tmp.filePath("out");
    }
    // Lists the files directly in the target, then those in sub, each group sorted by name. Deeper
    // folders are not looked at, and a missing target gives an empty list.
    QStringList extracted() const
    {
        QStringList out;
        QDir d(target);
        for (const QString &f : d.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
            out << f;
        for (const QString &f : QDir(target + "/sub").entryList(QDir::Files, QDir::Name))
            out << "sub/" + f;
        return out;
    }

    QTemporaryDir tmp;
    QString src, target;
};

TEST_F(ExtractZipTest, InfoZipPackWithTheRightPassword)
{
    // The count is of files: zip -r also stores an entry for the folder sub, yet the result is 4.
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, kPassword, true), 4);
    EXPECT_EQ(extracted(), QStringList({"Report.TXT", "SCHEMA.INI", "Unit.txt", "sub/Cell.txt"}));
    EXPECT_EQ(readAll(target + "/Unit.txt"), gbk(QStringLiteral("\"单位\"\r\n")));
    // Again over the same files: they are replaced.
    writeAll(target + "/Unit.txt", "stale");
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, kPassword, true), 4);
    EXPECT_EQ(readAll(target + "/Unit.txt"), gbk(QStringLiteral("\"单位\"\r\n")));
}

TEST_F(ExtractZipTest, MaskIsComparedUpperCased)
{
    // The mask "txt" finds Report.TXT as well as Unit.txt and sub/Cell.txt, which makes 3;
    // SCHEMA.INI stays out. A full name in lower case works too, as the next call shows.
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, kPassword, false, "txt"), 3);
    EXPECT_EQ(extracted(), QStringList({"Report.TXT", "Unit.txt", "sub/Cell.txt"}));
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, kPassword, false, "schema.ini"), 1);
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, kPassword, false, "nothing"), 0);
}

TEST_F(ExtractZipTest, WrongPasswordOrNoArchiveGivesZeroWithoutABox)
{
    // This fixture has no dialog recorder of its own, so one is set up before the first call that
    // might show a box.
    ScriptedDialogs boxes;
    // Zero stands for a bad password, a missing archive and a file that is no archive alike, so a
    // caller cannot tell these apart by the result.
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, "wrong", true), 0);
    EXPECT_EQ(ExtractZip(tmp.filePath("pack.RAR"), target, "", true), 0);
    EXPECT_TRUE(extracted().isEmpty());
    EXPECT_EQ(ExtractZip(tmp.filePath("none.RAR"), target, kPassword, true), 0);
    writeAll(tmp.filePath("junk.RAR"), "not a zip");
    EXPECT_EQ(ExtractZip(tmp.filePath("junk.RAR"), target, kPassword, true), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(ExtractZipTest, MembersThatLeaveTheFolderAreNeverWritten)
{
    {
        // The inner scope destroys the writer before other code opens the pack.
        varnolt::zip::ZipWriter w;
        ASSERT_TRUE(w.create(tmp.filePath("evil.RAR"), kPassword));
        for (const char *name : {"good.txt", "../evil1.txt", "..\\evil2.txt", "/tmp/../evil3.txt",
                                 "sub/../../evil4.txt", "C:\\evil5.txt", "sub\\ok.txt"})
            ASSERT_TRUE(w.addData(name, "payload")) << name;
        ASSERT_TRUE(w.commit());
    }
    // Info-ZIP agrees the names are stored as written.
    QProcess unzip;
    // -Z1 lists bare member names, one to a line. Seeing ../evil1.txt there shows that the writer
    // did not tidy the names, so the refusal has to come from ExtractZip.
    unzip.start("unzip", {"-Z1", tmp.filePath("evil.RAR")});
    ASSERT_TRUE(unzip.waitForFinished(20000));
    EXPECT_TRUE(unzip.readAllStandardOutput().contains("../evil1.txt"));

    // Of the seven members only good.txt and sub\ok.txt count. The backslash in the second is
    // taken as a folder separator, so it arrives as sub/ok.txt.
    EXPECT_EQ(ExtractZip(tmp.filePath("evil.RAR"), target, kPassword, true), 2);
    EXPECT_EQ(extracted(), QStringList({"good.txt", "sub/ok.txt"}));
    // The target is the folder out inside tmp, so one step up lands in tmp. For example
    // sub/../../evil4.txt enters sub, leaves it, then leaves out. The pack itself ends in .RAR and
    // does not match the pattern.
    const QStringList outside = QDir(tmp.path()).entryList({"evil*.txt"}, QDir::Files);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(",").toStdString();
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil3.txt") && readAll("/tmp/evil3.txt") == "payload");
}

} // namespace

#include "core/UntIniFile.h"

TEST(IniFileLookup, FirstSectionAndFirstKeyCountAndEditsStayFindable)
{
    varnolt::IniFile ini{QString()};
    // x occurs twice in [A] and again in a second [a], so a lookup that takes the last match or
    // merges the sections gives 2 or 9 instead of 1.
    ini.loadData("; a comment\r\n[A]\r\nx=1\r\n;y=commented\r\nX=2\r\n\r\n[b]\r\nz = \"3\" \r\n[a]\r\nx=9\r\nw=9\r\n"
                 "[C]\r\nq\r\n");
    const struct {
        const char *section, *key, *value;
        // Tells a key with an empty value from a missing one; value() returns empty text for both.
        bool present;
    } lookups[] = {
        {"A", "x", "1", true},   {"a", "X", "1", true},  // names in any case; the first key counts
        {"A", "y", "", false},                            // a commented key is no key
        {"A", "w", "", false},                            // a later section of the same name is not read
        {" b ", "Z", "3", true},                          // blanks and one pair of quotes go
        {"C", "q", "", true},                             // a line without "=" is a key without value
        {"D", "x", "", false},
    };
    auto check = [&] {
        for (const auto &l : lookups) {
            EXPECT_EQ(ini.value(l.section, l.key), QString::fromLatin1(l.value)) << l.section << "/" << l.key;
            EXPECT_EQ(ini.contains(l.section, l.key), l.present) << l.section << "/" << l.key;
        }
    };
    // Has to run before the edits, because they change x in [A] and the table would no longer
    // hold.
    check();
    // New keys go after the section's last entry; everything after them is still found.
    ini.setValue(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("n"));
    // The line just added to [A] pushes [b] down by one, so this insertion goes wrong if line
    // positions from before are still used.
    ini.setValue(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("bx"));
    ini.setValue(QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("changed"));
    ini.setValue(QStringLiteral("E"), QStringLiteral("k"), QStringLiteral("e"));
    EXPECT_EQ(ini.value(QStringLiteral("a"), QStringLiteral("NEW")), QStringLiteral("n"));
    EXPECT_EQ(ini.value(QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("bx"));
    EXPECT_EQ(ini.value(QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("changed"));
    EXPECT_EQ(ini.value(QStringLiteral("e"), QStringLiteral("K")), QStringLiteral("e"));
    EXPECT_EQ(ini.lines().at(3), QStringLiteral(";y=commented"));
    EXPECT_EQ(ini.lines().at(2), QStringLiteral("x=changed"));
    // Lines count from 0: comment, [A], x, ;y, X, then the new key at 5, ahead of the blank line.
    EXPECT_EQ(ini.lines().at(5), QStringLiteral("new=n"));
    EXPECT_EQ(ini.lines().last(), QStringLiteral("k=e"));
}
