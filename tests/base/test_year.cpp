// The years window.
#include "BaseFixture.h"

#include "base/UntYear.h"
#include "core/UntSession.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>

using namespace varnolt::test;

namespace {

class Years : public BaseFixture
{
protected:
    void SetUp() override
    {
        // The order matters: 2008 is created last and is therefore the current year, while 2009 is
        // the one offered for switching. Clearing the boxes removes what the creation reported.
        BaseFixture::SetUp();
        ASSERT_TRUE(CreateYear(2009));
        ASSERT_TRUE(CreateYear(2008));
        dialogs.clear();
    }
    static QStringList items(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
};

TEST_F(Years, ShowsTheCurrentYearAndTheOthers)
{
    TfrmYear w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("年度管理"));
    EXPECT_EQ(w.EdtCurYear->text(), QStringLiteral("2008年"));
    EXPECT_EQ(items(w.cbChangeYear), QStringList{QStringLiteral("2009年")});
    EXPECT_EQ(w.ActivePage(), QStringLiteral("Default"));
}

TEST_F(Years, CreatePageProposesTheYearAfterTheLast)
{
    TfrmYear w;
    w.BtnCreateYearClick();
    // While the creation page is open, both creating and switching are disabled. Cancelling goes
    // back to the default page and enables creating again.
    EXPECT_EQ(w.ActivePage(), QStringLiteral("NewYear"));
    EXPECT_FALSE(w.BtnCreateYear->isEnabled());
    EXPECT_FALSE(w.tbChangeYear->isEnabled());
    // The proposal follows the highest year, 2009, and not the current one, 2008.
    EXPECT_EQ(w.edtYear->value(), 2010);
    w.btnYearCancelClick();
    EXPECT_EQ(w.ActivePage(), QStringLiteral("Default"));
    EXPECT_TRUE(w.BtnCreateYear->isEnabled());
}

TEST_F(Years, RefusedYearsChangeNothing)
{
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"2009", "在当前系统中已经存在【2009】年度，请重新填写要创建的年度！"},
        // Compared as numbers: "2" and "200" are no years, though as text they sort after "1900".
        {"2", "年度的数值应该在1900－2999之间，请重新填写！"},
        {"200", "年度的数值应该在1900－2999之间，请重新填写！"},
        {"2999", "年度的数值应该在1900－2999之间，请重新填写！"},
        {"", "年度的数值应该在1900－2999之间，请重新填写！"},
    };
    const int rows = count("select count(*) from Years");
    for (const Case &c : cases) {
        // Names the typed text in failure output, since the cases share one message.
        SCOPED_TRACE(c.text);
        dialogs.clear();
        TfrmYear w;
        w.BtnCreateYearClick();
        // The text goes into the spin box's editor because an empty entry cannot be set as a
        // number. The click then has to judge what was typed.
        w.YearEdit()->setText(QString::fromLatin1(c.text));
        w.BtnSaveYearClick();
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)});
        // A refusal keeps the page open for another try, adds no row to Years and leaves the
        // current year as it was.
        EXPECT_EQ(w.ActivePage(), QStringLiteral("NewYear"));
        EXPECT_EQ(count("select count(*) from Years"), rows);
        EXPECT_EQ(CurYear, 2008);
    }
    // This is the file that accepting "2" would have created, as the year is the first part of the
    // file name.
    EXPECT_FALSE(QFileInfo::exists(folder.file("2Y_Dazodad.mdb")));
}

TEST_F(Years, SavingCreatesAndOpensTheYear)
{
    TfrmYear w;
    w.BtnCreateYearClick();
    // The proposed 2010 is saved as it stands. The new year becomes the current one, so both
    // earlier years move into the list, and the ini file remembers it for the next start.
    w.BtnSaveYearClick();
    EXPECT_TRUE(boxes().isEmpty()) << boxes().toStdString();
    EXPECT_TRUE(YearExists(2010));
    EXPECT_EQ(CurYear, 2010);
    EXPECT_EQ(w.EdtCurYear->text(), QStringLiteral("2010"));
    EXPECT_EQ(w.ActivePage(), QStringLiteral("Default"));
    EXPECT_TRUE(w.tbChangeYear->isEnabled());
    EXPECT_EQ(items(w.cbChangeYear), (QStringList{"2008年", "2009年"}));
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), QStringLiteral("2010"));
}

TEST_F(Years, FailedCreationStaysOnTheNewYearPage)
{
    // New year databases are copied from this template, so removing it makes the creation fail.
    // The year must then not be registered either.
    ASSERT_TRUE(QFile::remove(folder.file("Tem_Dazodad.mdb")));
    TfrmYear w;
    w.BtnCreateYearClick();
    w.BtnSaveYearClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("\r模板数据库不存在,请核实!Tem_Dazodad.mdb")});
    EXPECT_EQ(w.ActivePage(), QStringLiteral("NewYear"));
    EXPECT_FALSE(YearExists(2010));
}

TEST_F(Years, SwitchingAsksAndOpensTheChosenYear)
{
    TfrmYear w;
    // Nothing is selected when the window opens, so the click asks for a year and not for
    // confirmation.
    w.tbChangeYearClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("请选择需要切换的年度！")});

    dialogs.clear();
    w.cbChangeYear->setCurrentIndex(0);
    // Answering no leaves the year open that was open before.
    dialogs.answerNo();
    w.tbChangeYearClick();
    EXPECT_EQ(CurYear, 2008);

    dialogs.clear();
    dialogs.answerYes();
    w.tbChangeYearClick();
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dialogs.boxes()[0].text, QStringLiteral("是否确定切换年度？"));
    EXPECT_EQ(CurYear, 2009);
    // A confirmed switch has to change the file name, the open connection, the window and the ini
    // file together.
    EXPECT_EQ(BudgetDBFile, QStringLiteral("2009Y_Dazodad.mdb"));
    EXPECT_TRUE(AppSvr->Conn(1).fileName().endsWith(QStringLiteral("2009Y_Dazodad.mdb")));
    EXPECT_EQ(w.EdtCurYear->text(), QStringLiteral("2009"));
    EXPECT_EQ(items(w.cbChangeYear), QStringList{QStringLiteral("2008年")});
    EXPECT_EQ(ReadIniValue("LastLoadMess", "LastYear"), QStringLiteral("2009"));
}

} // namespace
