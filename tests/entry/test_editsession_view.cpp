// The sheet as the user drives it with keys and the mouse: a refused entry keeps its cell, its
// editor and the current cell together, says so once per attempt, and neither a click elsewhere
// nor a tool button leaves the editor behind; saving never drops what was typed.
#include "EntryFixture.h"

#include "entry/UntBuildReport.h"
#include "entry/UntUpdateRow.h"
#include "platform/cell/CellView.h"
#include "platform/cell/TCell5.h"
#include "platform/os/Shell.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStringDecoder>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

namespace {

using varnolt::test::EntryFixture;

// Every message box stands over the window for a moment, as a real one does (it takes the focus
// and runs its own event loop), before the scripted dialogs record it.
class ModalBoxes : public varnolt::ui::Dialogs
{
public:
    explicit ModalBoxes(varnolt::ui::Dialogs &inner) : m_inner(inner) { varnolt::ui::setDialogs(this); }
    ~ModalBoxes() override { varnolt::ui::setDialogs(&m_inner); }
    void message(varnolt::ui::BoxIcon icon, const QString &caption, const QString &text) override
    {
        QDialog box(QApplication::activeWindow());
        box.setWindowTitle(caption);
        QTimer::singleShot(30, &box, &QDialog::accept);
        box.exec();
        m_inner.message(icon, caption, text);
    }
    bool question(const QString &caption, const QString &text) override { return m_inner.question(caption, text); }
    varnolt::ui::Answer overwriteQuestion(const QString &caption, const QString &text) override
    {
        return m_inner.overwriteQuestion(caption, text);
    }
    QString openFileName(const QString &c, const QString &d, const QString &f) override { return m_inner.openFileName(c, d, f); }
    QString saveFileName(const QString &c, const QString &d, const QString &f) override { return m_inner.saveFileName(c, d, f); }
    QString folderName(const QString &c, const QString &d) override { return m_inner.folderName(c, d); }
    int execModal(QDialog *dialog) override { return m_inner.execModal(dialog); }

private:
    varnolt::ui::Dialogs &m_inner;
};

class SheetByHand : public EntryFixture
{
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        if (HasFatalFailure())
            return;
        varnolt::os::setShellOpenHandler([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
        unitId = addUnit(QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("02"));
        makeFixed();
        makeList();
        form = std::make_unique<TfrmBuildReport>();
        form->SetEntryUnit({QString::number(unitId), QStringLiteral("001001"), QStringLiteral("第一单位"), QStringLiteral("02"),
                            QStringLiteral("True")});
        form->resize(1100, 700);
        form->show();
        form->tvReport->setCurrentItem(form->tvReport->topLevelItem(0)->child(1));
        dialogs.answerModal([](QDialog *d) {
            static_cast<TFrmUpdateRow *>(d)->spetRows->setValue(2);
            return int(QDialog::Accepted);
        });
        form->tbAppend->trigger();
        row = form->FCur.EditFirstRow;
        QApplication::processEvents();
        dialogs.clear();
        boxesStandOver = std::make_unique<ModalBoxes>(dialogs);
    }
    void TearDown() override
    {
        boxesStandOver.reset();
        form.reset();
        varnolt::os::setShellOpenHandler({});
        EntryFixture::TearDown();
    }
    CellView *view() const { return static_cast<CellView *>(form->CllReportView); }
    TCell5 &cell() const { return *form->CllReport; }
    int sheet() const { return form->FCur.Sheet; }
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // Keys go where the application would send them: the editor while one is open, else the sheet.
    void key(int k, const QString &text = QString())
    {
        QWidget *to = view()->editor() ? view()->editor() : static_cast<QWidget *>(view());
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(view()->editor() ? view()->editor() : static_cast<QWidget *>(view()), &release);
        settle();
    }
    void typeText(const QString &text)
    {
        for (const QChar ch : text)
            key(ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == QLatin1Char('.') ? Qt::Key_Period : Qt::Key_A, QString(ch));
    }
    void click(int col, int r)
    {
        const QPoint at = view()->cellRect(col, r).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view()->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view()->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view()->viewport(), &release);
        settle();
    }
    int boxes(const QString &text) const { return int(dialogs.texts().count(text)); }
    // The editor is open exactly on the current cell.
    bool editorOnCurrentCell(int col, int r) const
    {
        return cell().IsEditing() && cell().GetCurrentColumn(sheet()) == col && cell().GetCurrentRow(sheet()) == r
               && view()->editor() && view()->editor()->isVisible()
               && view()->cellRect(col, r).contains(view()->editor()->geometry().center());
    }

    int unitId = 0, row = 0;
    std::unique_ptr<TfrmBuildReport> form;
    std::unique_ptr<ModalBoxes> boxesStandOver;
    QStringList opened;
};

const QString TooManyDecimals = QStringLiteral("数据小数位不能超过2位！");

TEST_F(SheetByHand, ARefusedEntryKeepsItsCellAndEditorWhateverTheUserClicks)
{
    cell().MoveToCell(3, row, sheet());
    typeText(QStringLiteral("12.345"));
    ASSERT_TRUE(cell().IsEditing());
    key(Qt::Key_Return);
    EXPECT_EQ(boxes(TooManyDecimals), 1);
    EXPECT_TRUE(editorOnCurrentCell(3, row));

    // A click on another cell is one more attempt: one more box, and everything stays together.
    click(1, row + 1);
    EXPECT_EQ(boxes(TooManyDecimals), 2);
    EXPECT_TRUE(editorOnCurrentCell(3, row));
    // The editor still takes keys: the user mends the entry and goes on.
    auto *edit = qobject_cast<QLineEdit *>(view()->editor());
    ASSERT_TRUE(edit);
    edit->setText(QString());
    typeText(QStringLiteral("12.5"));
    key(Qt::Key_Return);
    EXPECT_EQ(boxes(TooManyDecimals), 2);
    EXPECT_FALSE(cell().IsEditing());
    EXPECT_DOUBLE_EQ(cell().GetCellNumber(3, row, sheet()), 12.5);
    click(1, row + 1);
    EXPECT_FALSE(cell().IsEditing());
    EXPECT_EQ(cell().GetCurrentRow(sheet()), row + 1);
}

TEST_F(SheetByHand, ASaveWithARefusedEntryOpenKeepsTheTypedValueAndReportsIt)
{
    cell().MoveToCell(1, row, sheet());
    typeText(QStringLiteral("abc"));
    key(Qt::Key_Tab);
    cell().MoveToCell(3, row, sheet());
    typeText(QStringLiteral("12.345"));
    key(Qt::Key_Return);
    ASSERT_EQ(boxes(TooManyDecimals), 1);

    // 保存 with the refused entry open: no further box, no success, the entry still there, and
    // the save's own check names it.
    form->tbSave->trigger();
    settle();
    EXPECT_EQ(boxes(TooManyDecimals), 1);
    EXPECT_EQ(boxes(QStringLiteral("保存成功！")), 0);
    EXPECT_FALSE(cell().IsEditing());
    EXPECT_EQ(form->FEditMode, 2);
    EXPECT_EQ(cell().GetCellDisplayText(3, row, sheet()), QStringLiteral("12.345"));
    ASSERT_EQ(opened.size(), 1);
    QFile report(opened[0]);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QStringDecoder("GBK").decode(report.readAll()).operator QString().contains(QStringLiteral("[Amt]数据小数位不能超过2位！")));
    EXPECT_EQ(value(1, QStringLiteral("SELECT COUNT(*) FROM ListA")).toInt(), 0);
}

}  // namespace
