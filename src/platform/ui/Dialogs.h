#pragma once
#include <QString>

class QDialog;
class QWidget;

namespace varnolt::ui {

enum class BoxIcon { Information, Warning, Critical, Question };

// Answers of the four-button overwrite question and of Yes/No boxes.
enum class Answer { Yes, YesToAll, No, NoToAll };

// Every message box, file dialog and modal run of the program goes through this one interface, so
// that tests can record what the user would see and answer in the user's place.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // An OK box.
    virtual void message(BoxIcon icon, const QString &caption, const QString &text) = 0;
    // A Yes/No box; true for Yes.
    virtual bool question(const QString &caption, const QString &text) = 0;
    // The four-button overwrite question (覆盖, 全部覆盖, 取消, 全部取消).
    virtual Answer overwriteQuestion(const QString &caption, const QString &text) = 0;

    // File and folder dialogs; an empty result means cancelled. Filters use Qt's form.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString folderName(const QString &caption, const QString &dir) = 0;

    // Runs one of the program's own dialogs modally and returns its result code.
    virtual int execModal(QDialog *dialog) = 0;
};

// Where the Qt file dialogs open. A proposal without a folder ("名单.xlsx") is put in the folder of the
// last file chosen in this run, else in the program folder; never in the process's working folder.
QString fileDialogStart(const QString &dir);
// Remembers the folder of a chosen file or folder for the next proposal without one.
void rememberFileDialogChoice(const QString &chosen, bool isFolder = false);

// The installed implementation; the Qt one unless a test installed its own.
Dialogs &dialogs();
// Installs d (not owned); nullptr restores the Qt implementation.
void setDialogs(Dialogs *d);

} // namespace varnolt::ui
