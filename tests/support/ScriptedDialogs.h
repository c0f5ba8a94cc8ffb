#pragma once
#include "platform/ui/Dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace varnolt::test {

// Records every box the code under test shows and answers from queues. A question, file dialog or
// modal run that no answer was queued for fails the test (and answers No / cancel).
class ScriptedDialogs final : public ui::Dialogs
{
public:
    enum class Kind { Message, Question, Overwrite, OpenFile, SaveFile, Folder, Modal };
    struct Box {
        Kind kind;
        ui::BoxIcon icon;
        QString caption;
        QString text;
    };

    ScriptedDialogs();  // installs itself
    ~ScriptedDialogs() override;  // restores the Qt dialogs

    // Queued answers, taken in order.
    void answerYes(int times = 1);
    void answerNo(int times = 1);
    void answerOverwrite(ui::Answer a);
    void answerFile(const QString &path);  // for open, save and folder dialogs; "" = cancel
    // A modal dialog is handed to the callback (shown, not executed); its return is the result code.
    void answerModal(std::function<int(QDialog *)> f);

    const std::vector<Box> &boxes() const { return m_boxes; }
    // Texts of the OK boxes and questions, in order.
    QStringList texts() const;
    QString lastText() const;
    void clear() { m_boxes.clear(); }
    bool allAnswersUsed() const;

    void message(ui::BoxIcon icon, const QString &caption, const QString &text) override;
    bool question(const QString &caption, const QString &text) override;
    ui::Answer overwriteQuestion(const QString &caption, const QString &text) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString folderName(const QString &caption, const QString &dir) override;
    int execModal(QDialog *dialog) override;

private:
    QString takeFile(Kind kind, const QString &caption);

    std::vector<Box> m_boxes;
    std::deque<bool> m_yesNo;
    std::deque<ui::Answer> m_overwrite;
    std::deque<QString> m_files;
    std::deque<std::function<int(QDialog *)>> m_modal;
};

} // namespace varnolt::test
