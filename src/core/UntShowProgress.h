#pragma once
// The progress window of long work. The work runs on the interface thread; the window shows the
// current step and lets the interface repaint between steps, while the rest of the program takes
// no input (the window is application-modal), so no command can start in the middle of the work.
#include <QString>
#include <QWidget>

class QLabel;

class TfrmShowProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmShowProgress(QWidget *parent = nullptr);
    ~TfrmShowProgress() override;

    // Shows the text and lets pending events run, so it appears during the work.
    void SetMessage(const QString &text);

    QLabel *lblDisplay;
    QWidget *an;  // the animation

    // Runs pending events once; a call made while events are already being run (from a timer or
    // a slot reached during that run) only returns, so the work is never re-entered.
    static void ProcessPendingEvents();

protected:
    // FormShow: centred across, half-way down the space above the task bar; animation started.
    void showEvent(QShowEvent *event) override;
};

// The instance of the caller that shows one, or nullptr.
extern TfrmShowProgress *frmShowProgress;

// Creates, shows and frees a progress window around a piece of work, also when the work fails
// or throws; while it lives, frmShowProgress is its window.
class ShowProgressScope
{
public:
    explicit ShowProgressScope(const QString &text = QStringLiteral("数据处理中"));
    ~ShowProgressScope();
    ShowProgressScope(const ShowProgressScope &) = delete;
    ShowProgressScope &operator=(const ShowProgressScope &) = delete;

    void SetMessage(const QString &text);
    TfrmShowProgress *form() const { return m_form; }

private:
    TfrmShowProgress *m_form;
    TfrmShowProgress *m_previous;
};
