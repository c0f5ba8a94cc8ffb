/*
 * Draws the progress window and keeps it alive while work occupies the interface thread. A
 * ShowProgressScope creates and shows the form and deletes it at its end; each new message is
 * painted at once, then ProcessPendingEvents runs the waiting events, which also lets the
 * spinner's timer tick. frmShowProgress and g_pumping are shared by all windows.
 */
#include "core/UntShowProgress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TfrmShowProgress *frmShowProgress = nullptr;

namespace {

int g_pumping = 0;

// A ring of dots with one bright head that moves on at each tick.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("an"));
        setFixedSize(40, 40);
        m_timer.setInterval(90);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kDots;
            update();
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::ToolTipText);
        for (int i = 0; i < kDots; ++i) {
            // Ticks since the head stood on dot i, 0 to 9; adding kDots keeps the remainder from
            // going negative. At m_step 2, dot 1 has age 1 and opacity 0.92, while dot 3 has age 9
            // and 0.28.
            const int age = (m_step - i + kDots) % kDots;
            QColor c = base;
            c.setAlphaF(1.0 - 0.8 * age / double(kDots));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.save();
            p.rotate(360.0 * i / kDots);
            p.drawEllipse(QPointF(0, -13), 3.2, 3.2);
            p.restore();
        }
    }

private:
    static constexpr int kDots = 10;
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

TfrmShowProgress::TfrmShowProgress(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmShowProgress"));
    setWindowTitle(QStringLiteral("数据处理中"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(381, 66);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);

    an = new Spinner(this);
    lblDisplay = new QLabel(QStringLiteral("数据处理中"), this);
    lblDisplay->setObjectName(QStringLiteral("lblDisplay"));
    lblDisplay->setWordWrap(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    layout->addWidget(an);
    layout->addWidget(lblDisplay, 1);
}

TfrmShowProgress::~TfrmShowProgress()
{
    // Another window may have taken the pointer over by now, so it is cleared only when it still
    // names this one.
    if (frmShowProgress == this)
        frmShowProgress = nullptr;
}

void TfrmShowProgress::ProcessPendingEvents()
{
    if (g_pumping > 0)
        return;
    ++g_pumping;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --g_pumping;
}

void TfrmShowProgress::SetMessage(const QString &text)
{
    lblDisplay->setText(text);
    // Painted directly, because ProcessPendingEvents returns without doing anything when it is
    // called during an event run.
    lblDisplay->repaint();
    ProcessPendingEvents();
}

void TfrmShowProgress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QScreen *s = screen()) {
        const QRect g = s->geometry();
        // On a 1920 by 1080 screen with its origin at 0, 0 the window lands at x 769, y 492.
        move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height() - 30) / 2);
    }
    static_cast<Spinner *>(an)->start();
}

ShowProgressScope::ShowProgressScope(const QString &text)
    : m_form(new TfrmShowProgress), m_previous(frmShowProgress)
{
    frmShowProgress = m_form;
    m_form->lblDisplay->setText(text);
    m_form->show();
    m_form->raise();
    TfrmShowProgress::ProcessPendingEvents();
}

ShowProgressScope::~ShowProgressScope()
{
    m_form->hide();
    delete m_form;
    // The form's destructor has just cleared frmShowProgress, so the outer window of a nested
    // scope is put back after the delete.
    frmShowProgress = m_previous;
}

void ShowProgressScope::SetMessage(const QString &text)
{
    m_form->SetMessage(text);
}
