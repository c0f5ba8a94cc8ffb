#include "app/UntAutomation.h"

#include "app/UntMain.h"
#include "platform/cell/CellView.h"
#include "platform/cell/TCell5.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <memory>

namespace {

QString oneLine(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString textOf(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        // The file is read by anyone who can read the run's folder: a password stays on screen.
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (auto *n = qobject_cast<const QAbstractSpinBox *>(w))
        return n->text();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *m = qobject_cast<const QPlainTextEdit *>(w))
        return m->toPlainText();
    return QString();
}

// checked: -1 for a control that cannot be checked.
QByteArray line(const QString &window, const QString &name, const char *kind, const QRect &r, bool enabled,
                const QString &text, int checked = -1)
{
    return (QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                .arg(oneLine(window), name, QLatin1String(kind))
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height())
                .arg(enabled ? 1 : 0)
                .arg(oneLine(text)) +
            QStringLiteral("\t%1\n").arg(checked))
        .toUtf8();
}

int checkedOf(const QWidget *w)
{
    auto *b = qobject_cast<const QAbstractButton *>(w);
    return b && b->isCheckable() ? int(b->isChecked()) : -1;
}

// Where each visible control of the visible windows is on the screen, so that a run can click a
// control by its name (or its text) instead of by a position that moves with the layout:
// window, name, class, x, y, width, height, enabled, text, checked (-1 when it cannot be). The buttons of tool bars are named by
// their actions, the items of trees by their tree and text, the report controls' views by the
// control, with the text of its current cell.
}  // namespace

QByteArray AutomationWidgetMap()
{
    QByteArray out;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowTitle().isEmpty())
            continue;
        const QString title = top->windowTitle();
        const QList<QWidget *> all = top->findChildren<QWidget *>();
        for (QWidget *w : all) {
            if (!w->isVisible())
                continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (auto *bar = qobject_cast<QToolBar *>(w)) {
                for (QAction *a : bar->actions()) {
                    QWidget *b = bar->widgetForAction(a);
                    if (!b || !b->isVisible() || a->objectName().isEmpty())
                        continue;
                    out += line(title, a->objectName(), "QAction", QRect(b->mapToGlobal(QPoint(0, 0)), b->size()),
                                a->isEnabled() && bar->isEnabled(), a->text(), a->isCheckable() ? int(a->isChecked()) : -1);
                }
            }
            if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
                QTreeWidgetItemIterator it(tree);
                for (; *it; ++it) {
                    const QRect ir = tree->visualItemRect(*it);
                    if (ir.isEmpty())
                        continue;
                    out += line(title, tree->objectName() + QLatin1Char('/') + (*it)->text(0), "QTreeWidgetItem",
                                QRect(tree->viewport()->mapToGlobal(ir.topLeft()), ir.size()), tree->isEnabled(),
                                (*it)->text(0));
                }
            }
            QString name = w->objectName();
            QString text = textOf(w);
            if (auto *view = qobject_cast<CellView *>(w); view && view->control()) {
                // A report control: its name, and the text of its current cell.
                const TCell5 *c = view->control();
                if (name.isEmpty())
                    name = c->objectName();
                const int sheet = c->GetCurrentSheet();
                text = c->GetCellString(c->GetCurrentColumn(sheet), c->GetCurrentRow(sheet), sheet);
            }
            if (name.isEmpty() && text.isEmpty())
                continue;
            out += line(title, name, w->metaObject()->className(), r, w->isEnabled(), text, checkedOf(w));
        }
    }
    return out;
}

void StartAutomation()
{
    const QString path = qEnvironmentVariable("VARNOLT_AUTOMATION");
    if (path.isEmpty())
        return;
    const bool closeBoxes = qEnvironmentVariable("VARNOLT_AUTOMATION_CLOSE_BOXES") == QLatin1String("1");
    const bool widgets = qEnvironmentVariable("VARNOLT_AUTOMATION_WIDGETS") == QLatin1String("1");
    auto lastWidgets = std::make_shared<QByteArray>();
    auto *timer = new QTimer(qApp);
    auto last = std::make_shared<QByteArray>();
    // Every window seen during the run, so that a short-lived one is not missed.
    auto seen = std::make_shared<QList<QByteArray>>();
    auto lastMain = std::make_shared<QByteArray>();
    // Menu items (or menus) by name that the run shows once the main window is up, so that a run
    // can reach the functions hidden from every user.
    auto show = std::make_shared<QStringList>(
        qEnvironmentVariable("VARNOLT_AUTOMATION_SHOW").split(QLatin1Char(','), Qt::SkipEmptyParts));
    QObject::connect(timer, &QTimer::timeout, qApp, [path, last, seen, lastMain, closeBoxes, widgets, lastWidgets, show] {
        if (!show->isEmpty() && FrmMain && FrmMain->isVisible()) {
            for (const QString &name : *show) {
                QAction *a = FrmMain->findChild<QAction *>(name);
                if (!a)
                    if (QMenu *m = FrmMain->findChild<QMenu *>(name))
                        a = m->menuAction();
                if (a)
                    a->setVisible(true);
            }
            show->clear();
        }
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
        if (widgets) {
            const QByteArray map = AutomationWidgetMap();
            if (map != *lastWidgets) {
                *lastWidgets = map;
                QSaveFile f(path + QStringLiteral(".widgets"));
                if (f.open(QIODevice::WriteOnly)) {
                    f.write(map);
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
