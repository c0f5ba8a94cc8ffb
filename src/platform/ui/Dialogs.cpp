/*
 * Puts the program's dialog interface onto Qt's widgets and decides which implementation callers
 * get. dialogs() returns the object last given to setDialogs(), or the one Qt implementation while
 * none is installed. The three file and folder dialogs share one remembered folder: each asks
 * fileDialogStart() where to open and hands its result to rememberFileDialogChoice(), so a choice
 * in one moves the starting point of the others. That folder and the installed pointer are plain
 * globals without a lock, so they belong to the GUI thread like the widgets.
 */
#include "platform/ui/Dialogs.h"

#include "platform/os/AppPath.h"
#include "platform/ui/UntMessageDlg.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace varnolt::ui {

namespace {

QString toQtFilter(const QString &filter)
{
    // Filters arrive in the program's "Caption|*.ext|Caption2|*.x" form or already in Qt's form.
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString cap = parts[i];
        QString pat = parts[i + 1];
        pat.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (!cap.contains(QLatin1Char('(')))
            cap += QLatin1String(" (") + pat + QLatin1Char(')');
        else if (!cap.contains(pat))
            cap = cap.left(cap.indexOf(QLatin1Char('('))) + QLatin1String(" (") + pat + QLatin1Char(')');
        out << cap;
    }
    return out.join(QLatin1String(";;"));
}

// The window the program's dialogs centre on: the active one, else the first visible top-level
// window (the main window while a function runs).
QWidget *mainWindow()
{
    if (QWidget *w = QApplication::activeWindow())
        return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->inherits("QDialog"))
            return w;
    return nullptr;
}

// Empty until the first accepted choice; a cancelled dialog leaves it as it was.
QString g_lastFolder;

class QtDialogs final : public Dialogs
{
public:
    void message(BoxIcon icon, const QString &caption, const QString &text) override
    {
        QMessageBox box(toQtIcon(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
        box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
        box.exec();
    }

    bool question(const QString &caption, const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
        box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
        // Escape and the window's close button come back as No, because it is the only button with
        // the No role.
        return box.exec() != QMessageBox::No;
    }

    Answer overwriteQuestion(const QString &caption, const QString &text) override
    {
        TFrmMessageDlg dlg(mainWindow());
        dlg.setMessage(caption, text);
        dlg.exec();
        // The result of exec() tells only accepted from rejected, so the exact button has to be
        // asked for here.
        return dlg.answer();
    }

    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, fileDialogStart(dir),
                                                          toQtFilter(filter));
        rememberFileDialogChoice(file);
        return file;
    }

    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        const QString file = QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, fileDialogStart(dir),
                                                          toQtFilter(filter));
        rememberFileDialogChoice(file);
        return file;
    }

    QString folderName(const QString &caption, const QString &dir) override
    {
        const QString folder = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption,
                                                                 fileDialogStart(dir));
        rememberFileDialogChoice(folder, true);
        return folder;
    }

    int execModal(QDialog *dialog) override { return dialog->exec(); }

private:
    static QMessageBox::Icon toQtIcon(BoxIcon icon)
    {
        switch (icon) {
        case BoxIcon::Information: return QMessageBox::Information;
        case BoxIcon::Warning: return QMessageBox::Warning;
        case BoxIcon::Critical: return QMessageBox::Critical;
        case BoxIcon::Question: return QMessageBox::Question;
        }
        // Reached only by a value outside the enum. Without a default label the compiler can warn
        // when an enumerator has no case.
        return QMessageBox::NoIcon;
    }
};

QtDialogs &qtDialogs()
{
    static QtDialogs d;
    return d;
}

// dialogs() uses this pointer without further checks, so an installed object must be replaced
// before it is destroyed.
Dialogs *g_installed = nullptr;

} // namespace

// An absolute proposal is returned as it came. With "/data" remembered, "out/list.xlsx" opens at
// "/data/out/list.xlsx" and an empty proposal at "/data".
QString fileDialogStart(const QString &dir)
{
    const QString native = QDir::fromNativeSeparators(dir);
    if (!native.isEmpty() && QFileInfo(native).isAbsolute())
        return dir;
    const QString folder = g_lastFolder.isEmpty() ? os::appPath() : g_lastFolder;
    if (native.isEmpty())
        return folder;
    return QDir(folder).filePath(native);
}

void rememberFileDialogChoice(const QString &chosen, bool isFolder)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(QDir::fromNativeSeparators(chosen));
    // A file loses its name here, so "/data/a/list.xlsx" leaves "/data/a", while a chosen folder
    // is kept whole.
    g_lastFolder = isFolder ? info.absoluteFilePath() : info.absolutePath();
}

Dialogs &dialogs()
{
    return g_installed ? *g_installed : qtDialogs();
}

void setDialogs(Dialogs *d)
{
    g_installed = d;
}

} // namespace varnolt::ui
