#include "app/UntAutomation.h"

#include "app/UntMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <memory>

void StartAutomation()
{
    const QString path = qEnvironmentVariable("VARNOLT_AUTOMATION");
    if (path.isEmpty())
        return;
    const bool closeBoxes = qEnvironmentVariable("VARNOLT_AUTOMATION_CLOSE_BOXES") == QLatin1String("1");
    auto *timer = new QTimer(qApp);
    auto last = std::make_shared<QByteArray>();
    // Every window seen during the run, so that a short-lived one is not missed.
    auto seen = std::make_shared<QList<QByteArray>>();
    auto lastMain = std::make_shared<QByteArray>();
    QObject::connect(timer, &QTimer::timeout, qApp, [path, last, seen, lastMain, closeBoxes] {
        QByteArray text;
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || w->windowTitle().isEmpty())
                continue;
            QString line = w->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                QString boxText = box->text();
                boxText.remove(QLatin1Char('\r'));
                line += QLatin1Char('\t') + boxText.replace(QLatin1Char('\n'), QLatin1Char(' '));
                boxes << box;
            }
            text += line.toUtf8() + '\n';
        }
        if (text != *last) {
            *last = text;
            for (const QByteArray &line : text.split('\n'))
                if (!line.isEmpty() && !seen->contains(line))
                    seen->append(line);
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                f.write("[now]\n" + text + "[seen]\n" + seen->join('\n') + '\n');
                f.commit();
            }
        }
        // The main window's menu and status panels, for end-to-end checks of a login.
        if (FrmMain && FrmMain->isVisible()) {
            QByteArray state = "menu=" + FrmMain->VisibleMenuItems().join(QLatin1Char(' ')).toUtf8() + '\n';
            for (int i = 0; i < 4; ++i)
                state += "panel" + QByteArray::number(i) + '=' + FrmMain->StatusText(i).toUtf8() + '\n';
            if (state != *lastMain) {
                *lastMain = state;
                QSaveFile f(path + QStringLiteral(".main"));
                if (f.open(QIODevice::WriteOnly)) {
                    f.write(state);
                    f.commit();
                }
            }
        }
        if (closeBoxes)
            for (QMessageBox *box : boxes)
                if (box->buttons().size() == 1)
                    box->buttons().first()->click();
    });
    timer->start(100);
}
