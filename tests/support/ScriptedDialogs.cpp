/*
 * Stands in for the user while a test runs: each box is recorded first and then answered from the
 * queue for its kind. The test queues its answers before it calls the code under test, and
 * afterwards looks at the recorded boxes and at whether answers are left over. An empty queue
 * records a test failure but still returns a refusing answer, so the code under test runs on to
 * its end.
 */
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace varnolt::test {

// The destructor installs null and not an earlier object, so of two objects alive at once the end
// of either leaves neither installed.
ScriptedDialogs::ScriptedDialogs() { ui::setDialogs(this); }
ScriptedDialogs::~ScriptedDialogs() { ui::setDialogs(nullptr); }

void ScriptedDialogs::answerYes(int times) { for (int i = 0; i < times; ++i) m_yesNo.push_back(true); }
void ScriptedDialogs::answerNo(int times) { for (int i = 0; i < times; ++i) m_yesNo.push_back(false); }
void ScriptedDialogs::answerOverwrite(ui::Answer a) { m_overwrite.push_back(a); }
void ScriptedDialogs::answerFile(const QString &path) { m_files.push_back(path); }
void ScriptedDialogs::answerModal(std::function<int(QDialog *)> f) { m_modal.push_back(std::move(f)); }

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    // File dialogs and modal runs are recorded with an empty text, so they are left out here and
    // seen only through boxes().
    for (const Box &b : m_boxes)
        if (b.kind == Kind::Message || b.kind == Kind::Question || b.kind == Kind::Overwrite)
            out << b.text;
    return out;
}

QString ScriptedDialogs::lastText() const
{
    const QStringList t = texts();
    return t.isEmpty() ? QString() : t.last();
}

bool ScriptedDialogs::allAnswersUsed() const
{
    return m_yesNo.empty() && m_overwrite.empty() && m_files.empty() && m_modal.empty();
}

void ScriptedDialogs::message(ui::BoxIcon icon, const QString &caption, const QString &text)
{
    m_boxes.push_back({Kind::Message, icon, caption, text});
}

bool ScriptedDialogs::question(const QString &caption, const QString &text)
{
    // Recorded before the queue is looked at, so an unexpected question shows up in boxes() too.
    m_boxes.push_back({Kind::Question, ui::BoxIcon::Question, caption, text});
    if (m_yesNo.empty()) {
        ADD_FAILURE() << "unexpected question: " << caption.toStdString() << ": " << text.toStdString();
        return false;
    }
    bool a = m_yesNo.front();
    m_yesNo.pop_front();
    return a;
}

ui::Answer ScriptedDialogs::overwriteQuestion(const QString &caption, const QString &text)
{
    m_boxes.push_back({Kind::Overwrite, ui::BoxIcon::Question, caption, text});
    if (m_overwrite.empty()) {
        ADD_FAILURE() << "unexpected overwrite question: " << text.toStdString();
        return ui::Answer::No;
    }
    ui::Answer a = m_overwrite.front();
    m_overwrite.pop_front();
    return a;
}

// Open, save and folder dialogs share one queue, so answers must be queued in the order the
// dialogs come, whatever their kind.
QString ScriptedDialogs::takeFile(Kind kind, const QString &caption)
{
    m_boxes.push_back({kind, ui::BoxIcon::Question, caption, QString()});
    if (m_files.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << caption.toStdString();
        return QString();
    }
    QString f = m_files.front();
    m_files.pop_front();
    return f;
}

QString ScriptedDialogs::openFileName(const QString &caption, const QString &, const QString &)
{
    return takeFile(Kind::OpenFile, caption);
}

QString ScriptedDialogs::saveFileName(const QString &caption, const QString &, const QString &)
{
    return takeFile(Kind::SaveFile, caption);
}

QString ScriptedDialogs::folderName(const QString &caption, const QString &)
{
    return takeFile(Kind::Folder, caption);
}

int ScriptedDialogs::execModal(QDialog *dialog)
{
    m_boxes.push_back({Kind::Modal, ui::BoxIcon::Information, dialog->windowTitle(), QString()});
    if (m_modal.empty()) {
        ADD_FAILURE() << "unexpected modal dialog: " << dialog->windowTitle().toStdString();
        return QDialog::Rejected;
    }
    // Taken off the queue before it runs, so a callback that leads to a second modal dialog gets
    // the next answer and not itself again.
    auto f = std::move(m_modal.front());
    m_modal.pop_front();
    dialog->show();
    int r = f(dialog);
    dialog->hide();
    // Overwrites a result the callback caused by accepting or rejecting the dialog, so result()
    // agrees with the code returned here.
    dialog->setResult(r);
    return r;
}

} // namespace varnolt::test
