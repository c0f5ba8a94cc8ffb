// 表样下发: the form's refusals and questions, and the pack it writes as Info-ZIP and a peer see it.
#include "ExchangeFixture.h"

#include "core/UntSelFileDir.h"
#include "exchange/UntPackStyle.h"
#include "platform/os/Shell.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QUrl>

using namespace xchg;

namespace {

// Each test starts with two applied templates of kind 2, the staff list and a fixed form, and
// drives the real form through its click handlers.
class PackStyleTest : public ExchangeTest
{
public:
    std::unique_ptr<TfrmPackStyle> form;
    // Folders the form asked the shell to open, in the order of the requests.
    QStringList opened;
    int staff = 0;
    tpl::TemplateTest::Form fixed;

    void SetUp() override
    {
        // The base set-up comes first, because the templates and the statements below need its
        // database.
        ExchangeTest::SetUp();
        // Requests to open a folder are recorded here instead of reaching the desktop. Returning
        // true reports them as handled.
        os::setShellOpenHandler([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        staff = makeStaffList();
        fixed = makeForm();
        // The form lists applied templates only, so without this update there might be nothing to
        // tick.
        exec(QStringLiteral("update ReportM set IsApply=1"));
        // The year's import settings of this kind travel, those of another year or kind do not.
        for (const auto &row : {QVariantList{Year, 2, "staff2008", "xm", Year - 1, 2, "staff2007", "xm"},
                                QVariantList{Year, 1, "other2008", "xm", Year - 1, 1, "other2007", "xm"},
                                QVariantList{Year - 1, 2, "old2007", "xm", Year - 2, 2, "old2006", "xm"}})
            exec(QStringLiteral("insert into ImportSet values (?,?,?,?,?,?,?,?)"), row);
    }
    void TearDown() override
    {
        // The form is destroyed while the shell handler is still in place. The handler is cleared
        // next, because it captures this fixture and must not outlive it.
        form.reset();
        os::setShellOpenHandler({});
        ExchangeTest::TearDown();
    }

    // The default target for kind 2, the 决算 name.
    QString target() const { return yearFolder() + TemplatePackName(Year, 2); }

    void openForm()
    {
        // A second call replaces the form, which is how a test gets a list filled under changed
        // globals. The new form is built before the old one is destroyed.
        form = std::make_unique<TfrmPackStyle>();
        form->show();
    }
    // Ticks the entries whose text contains `what`.
    void tick(const QString &what)
    {
        // Ticks are only added, never taken away, so a test that wants a different choice clears
        // the old one first.
        for (int i = 0; i < form->chklstStyle->count(); ++i)
            if (form->chklstStyle->item(i)->text().contains(what))
                form->chklstStyle->item(i)->setCheckState(Qt::Checked);
    }
    // The members of the pack extracted by Info-ZIP with the archive password.
    QString unzipped()
    {
        const QString out = home.file(QStringLiteral("unzipped"));
        // Members of an earlier extraction would otherwise mix with those of the current pack.
        QDir(out).removeRecursively();
        // The -o switch overwrites without asking, so unzip cannot stop at a question.
        const ProcResult r = run(QStringLiteral("unzip"),
                                 {QStringLiteral("-P"), secrets::packArchivePassword(), QStringLiteral("-o"), target(),
                                  QStringLiteral("-d"), out});
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        return out + QLatin1Char('/');
    }
    // A member's lines after unscrambling.
    QStringList plainLines(const QString &file)
    {
        QStringList out;
        for (const QByteArray &line : readAll(file).split('\n')) {
            // The line end is trimmed off before unscrambling, and decoding from GBK comes last
            // because the scrambling works on bytes. Blank lines are skipped, so the size of the
            // result is the header plus the rows.
            const QByteArray l = line.trimmed();
            if (!l.isEmpty())
                out << fromGbk(UnscrambleBytes(l));
        }
        return out;
    }
};

}  // namespace

TEST_F(PackStyleTest, ShowsTheYearsAppliedTemplatesAndTheDefaultTarget)
{
    // This row matches the other templates in year and kind and differs in IsApply=0, so the count
    // of 2 below shows that the flag filters.
    exec(QStringLiteral("insert into ReportM (YearId, Caption, ShowStr, RepNum, BudgetType, IsApply, TableName) "
                        "values (1, 'notapplied', '未应用', '表9', 2, 0, 'notapplied2008')"));
    openForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("表样下发"));
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("决算表样下发"));
    EXPECT_EQ(form->PackType(), 2);
    EXPECT_EQ(form->edtZipPath->text(), QDir::toNativeSeparators(target()));
    ASSERT_EQ(form->chklstStyle->count(), 2);
    EXPECT_EQ(form->chklstStyle->item(0)->text(), QStringLiteral("表1 行政单位住房补贴发放人员明细表"));
    // Entry and list item share one index, so entry 0 must describe the template shown in row 0.
    // Its Id is text, hence the conversion.
    EXPECT_EQ(form->Entry(0)->Id, QString::number(staff));
    EXPECT_EQ(form->Entry(0)->TableName, QStringLiteral("staff2008"));
    EXPECT_EQ(form->chklstStyle->item(0)->checkState(), Qt::Unchecked);
    form->mniSeleAllClick();
    EXPECT_EQ(form->chklstStyle->item(1)->checkState(), Qt::Checked);
    form->mniUnSeleAllClick();
    EXPECT_EQ(form->chklstStyle->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(PackStyleTest, RefusalsComeInTheirOrder)
{
    // Budget work in a year without a budget database lists nothing.
    BudgetKind = 0;
    BudgetDBFile.clear();
    openForm();
    EXPECT_EQ(form->chklstStyle->count(), 0);
    form->tBtnExportClick();
    EXPECT_EQ(boxes.lastText(), PackStyleText::NothingToPack);

    // Now the list has entries but none is ticked, which reaches the second refusal.
    BudgetKind = 1;
    openForm();
    boxes.clear();
    form->tBtnExportClick();
    EXPECT_EQ(boxes.lastText(), PackStyleText::NoneTicked);

    tick(QStringLiteral("表1"));
    // With a template ticked, the missing folder is the only obstacle left.
    QDir(yearFolder()).removeRecursively();
    form->tBtnExportClick();
    // The boxes were not cleared since the previous click, so both refusals appear here in order.
    EXPECT_EQ(boxes.texts(), QStringList({PackStyleText::NoneTicked, PackStyleText::NoFolder}));
    EXPECT_FALSE(QFile::exists(target()));
}

TEST_F(PackStyleTest, WritesAPackThatInfoZipOpensWithTheArchivePassword)
{
    openForm();
    // This text occurs in the staff list's entry only, which leaves the other template as a
    // control for the marks and rows below.
    tick(QStringLiteral("明细表"));
    form->tBtnExportClick();
    // A first pack asks nothing: the year has no packed template and the target does not exist
    // yet.
    EXPECT_EQ(boxes.texts(), QStringList({PackStyleText::Packed}));
    EXPECT_EQ(opened, QStringList({yearFolder()}));
    EXPECT_EQ(value(QStringLiteral("select IsPack from ReportM where Id=?"), {staff}), QStringLiteral("True"));
    EXPECT_EQ(value(QStringLiteral("select IsPack from ReportM where Id=?"), {fixed.id}), QStringLiteral("False"));

    // Flat members, the work files gone from the folder.
    QStringList expected;
    // Eleven table files and the index make twelve members, whether or not a table has rows for
    // the ticked template.
    for (const QString &t : TemplatePackTables())
        expected << t + QStringLiteral(".TXT");
    expected << QStringLiteral("schema.ini");
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(infoZipNames(target()), expected);
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList({TemplatePackName(Year, 2)}));

    const QString out = unzipped();
    IniFile ini(out + QStringLiteral("schema.ini"));
    ASSERT_TRUE(ini.load());
    // TableNameList comes last, its keys in the order of the format.
    QStringList list;
    // Set anew at each section header, so only the lines below [TableNameList] are collected, in
    // file order.
    bool inList = false;
    for (const QString &l : ini.lines()) {
        if (l.startsWith(QLatin1Char('[')))
            inList = l == QLatin1String("[TableNameList]");
        else if (inList && !l.isEmpty())
            list << l;
    }
    QStringList want = {QStringLiteral("Count=11")};
    // Keys count from 1 and the list from 0: i=0 gives Table1 and i=10 gives Table11=ImportSet.
    for (int i = 0; i < 11; ++i)
        want << QStringLiteral("Table%1=%2").arg(i + 1).arg(TemplatePackTables().at(i));
    want << QStringLiteral("Years=2008") << QStringLiteral("BudgetType=2") << QStringLiteral("Type=Style");
    EXPECT_EQ(list, want);
    EXPECT_EQ(ini.lines().last(), QStringLiteral("Type=Style"));
    // Each text file has a section of its own that gives the type of its columns, and for text the
    // width. ColNameHeader=True goes with the header line that each file starts with.
    EXPECT_EQ(ini.value(QStringLiteral("ReportM.TXT"), QStringLiteral("Col1")), QStringLiteral("Id Long"));
    EXPECT_EQ(ini.value(QStringLiteral("ReportCol.TXT"), QStringLiteral("Col3")),
              QStringLiteral("FName Text Width 20"));
    EXPECT_EQ(ini.value(QStringLiteral("ImportSet.TXT"), QStringLiteral("ColNameHeader")), QStringLiteral("True"));

    // Every line scrambled; below it the text tables hold exactly the ticked template's rows.
    const QStringList reportM = plainLines(out + QStringLiteral("ReportM.TXT"));
    // One header and one row, so the unticked template is not in the pack.
    ASSERT_EQ(reportM.size(), 2);
    EXPECT_TRUE(reportM.at(0).startsWith(QStringLiteral("Id,YearId,Caption,ShowStr,RepNum,RepType,")));
    // Numbers stand bare and texts are quoted. %1 is the template's Id, the first column.
    EXPECT_TRUE(reportM.at(1).startsWith(QStringLiteral("%1,1,\"staff\",\"行政单位住房补贴发放人员明细表\",").arg(staff)))
        << reportM.at(1).toStdString();
    // The header and the five columns of the staff list.
    EXPECT_EQ(plainLines(out + QStringLiteral("ReportCol.TXT")).size(), 1 + 5);
    // A table without rows for this template still gets its header line.
    EXPECT_EQ(plainLines(out + QStringLiteral("FormCanculate.TXT")).size(), 1);
    // SetUp inserted six settings and only the one with AimYear 2008 and AimDataType 2 is here.
    // The year and kind aimed at decide, since its source year is 2007.
    EXPECT_EQ(plainLines(out + QStringLiteral("ImportSet.TXT")),
              QStringList({QStringLiteral("AimYear,AimDataType,AimRepTab,AimColName,SourceYear,SourceDataType,"
                                          "SourceRepTab,SourceColName"),
                           QStringLiteral("2008,2,\"staff2008\",\"xm\",2007,2,\"staff2007\",\"xm\"")}));
    // Checked on the raw bytes, because the lines compared above have already been unscrambled.
    EXPECT_NE(readAll(out + QStringLiteral("ReportM.TXT")).left(30), gbk(reportM.at(0)).left(30));
}

TEST_F(PackStyleTest, APackedYearAndAnExistingTargetAskFirst)
{
    openForm();
    tick(QStringLiteral("明细表"));
    form->tBtnExportClick();
    ASSERT_TRUE(QFile::exists(target()));
    // Kept to prove later that a refused overwrite leaves the old pack byte for byte.
    const QByteArray first = readAll(target());

    // Another template of the same year still asks, as one of them was packed.
    form->mniUnSeleAllClick();
    tick(QStringLiteral("决算表"));
    boxes.clear();
    // No to the first question ends the export, so the one about the existing file is never
    // reached.
    boxes.answerNo();
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), QStringList({PackStyleText::PackedBefore}));
    EXPECT_EQ(boxes.boxes().back().caption, PackStyleText::QuestionCaption);

    boxes.clear();
    // Answers are used up in the order they are queued: yes to packing again, no to replacing the
    // file.
    boxes.answerYes();
    boxes.answerNo();
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), QStringList({PackStyleText::PackedBefore, PackStyleText::TargetExists}));
    EXPECT_EQ(readAll(target()), first);

    boxes.clear();
    // Two yes answers cover both questions, and the third box only reports the result.
    boxes.answerYes(2);
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), QStringList({PackStyleText::PackedBefore, PackStyleText::TargetExists,
                                          PackStyleText::Packed}));
    // The first run marked the staff list and this one marks the other template, so the earlier
    // mark stays.
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where IsPack=1")), 2);
    const QStringList names = infoZipNames(target());
    // Again eleven tables and the index, so the old pack was replaced and not added to.
    EXPECT_EQ(names.size(), 12);
}

TEST_F(PackStyleTest, AChosenTargetGetsTheRarExtensionAndItsFolderBecomesTheWorkFolder)
{
    const QString other = home.file(QStringLiteral("out"));
    QDir().mkpath(other);
    openForm();
    // The callback runs in place of the modal dialog and returns its result. The cast relies on
    // the browse button opening a TFrmSelFile.
    boxes.answerModal([&](QDialog *d) {
        auto *dlg = static_cast<TFrmSelFile *>(d);
        dlg->setPath(other + QStringLiteral("/x"));
        return int(QDialog::Accepted);
    });
    form->btnBrowsClick();
    // The path was chosen without an extension, so x becomes x.RAR. The work folder is taken from
    // the same path and ends in a slash.
    EXPECT_EQ(form->TargetFile(), other + QStringLiteral("/x.RAR"));
    EXPECT_EQ(form->WorkFolder(), other + QLatin1Char('/'));
    EXPECT_EQ(form->edtZipPath->text(), QDir::toNativeSeparators(other + QStringLiteral("/x.RAR")));

    // Cancelling the dialog changes nothing.
    boxes.answerModal([](QDialog *) { return int(QDialog::Rejected); });
    form->btnBrowsClick();
    EXPECT_EQ(form->TargetFile(), other + QStringLiteral("/x.RAR"));

    // With the box unticked a successful export must not open the folder, so opened stays empty
    // below.
    form->chkOpenDir->setChecked(false);
    tick(QStringLiteral("表1"));
    form->tBtnExportClick();
    EXPECT_EQ(boxes.lastText(), PackStyleText::Packed);
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/x.RAR")));
    EXPECT_TRUE(opened.isEmpty());
    // The work files were made in the chosen folder too and must be gone from it.
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList({QStringLiteral("x.RAR")}));
}

TEST_F(PackStyleTest, AFailedMarkRemovesTheFreshPack)
{
    openForm();
    tick(QStringLiteral("明细表"));
    // A trigger stands for a database that refuses the update.
    exec(QStringLiteral("create trigger nopack before update of IsPack on ReportM begin "
                        "select raise(abort, 'locked'); end"));
    // The trigger fires only on updates of IsPack, so exporting the tables still works and the
    // failure comes at the marking step.
    form->tBtnExportClick();
    EXPECT_EQ(boxes.texts(), QStringList({err(PackStyleText::DbFailed)}));
    EXPECT_EQ(boxes.boxes().back().caption, QStringLiteral("错误信息"));
    // A pack left here would exist without its template being marked, and the next export would
    // not ask about the earlier packing.
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where IsPack=1")), 0);
}

TEST_F(PackStyleTest, ADatabaseErrorWhileExportingWritesNoPack)
{
    openForm();
    tick(QStringLiteral("明细表"));
    // Dropped after the form has filled its list, so the template can still be ticked and the
    // error arises during the export.
    exec(QStringLiteral("drop table ReportQuate"));
    form->tBtnExportClick();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes().back().icon, ui::BoxIcon::Critical);
    // The message must name the table, so that the user can see what the database lacked.
    EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("ReportQuate"))) << boxes.lastText().toStdString();
    EXPECT_FALSE(QFile::exists(target()));
    // Neither the pack nor the text files of tables exported before the error may remain.
    EXPECT_EQ(QDir(yearFolder()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(count(QStringLiteral("select count(*) from ReportM where IsPack=1")), 0);
}
