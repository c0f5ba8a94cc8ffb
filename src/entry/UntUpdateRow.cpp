/*
 * Asks for a number of rows in a small fixed-size dialog. The caller sets the texts and starting
 * number with Prepare and reads Rows once the dialog is accepted. The OK button and the Enter key
 * share one path, which accepts only when RowCountRefusal has no objection. The key filter merely
 * limits typing, so the range rule rests on that check.
 */
#include "entry/UntUpdateRow.h"

#include "core/UntPublic.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int MaxRows = 1000;
}

// Answers an empty string when the text is acceptable, otherwise the message to show. "1" and
// "1000" pass, "1001" gets the upper-limit message and "0" the lower one. Text that is no int, or
// overflows one, also gets the upper-limit message.
QString RowCountRefusal(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QStringLiteral("增加的行数不能为空！");
    bool ok = false;
    const int n = t.toInt(&ok);
    if (!ok || n > MaxRows)
        return QStringLiteral("增加的行数不能大于") + QString::number(MaxRows) + QStringLiteral("行！");
    if (n < 1)
        return QStringLiteral("增加的行数不能小于1行！");
    return QString();
}

TFrmUpdateRow::TFrmUpdateRow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdateRow"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setContextMenuPolicy(Qt::PreventContextMenu);
    Label1 = new QLabel(QStringLiteral("增加的行数："), this);
    spetRows = new QSpinBox(this);
    spetRows->setObjectName(QStringLiteral("spetRows"));
    // Up to 4 digits; the range check is ValidateRowCount's, so the box itself takes 0 to 9999.
    spetRows->setRange(0, 9999);
    spetRows->setValue(1);
    spetRows->installEventFilter(this);
    bbOK = new QPushButton(QStringLiteral("确定"), this);
    bbOK->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("取消"), this);
    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(spetRows);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOK);
    buttons->addWidget(bbCancel);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    setFixedSize(sizeHint());
    connect(bbOK, &QPushButton::clicked, this, &TFrmUpdateRow::bbOKClick);
    connect(bbCancel, &QPushButton::clicked, this, &TFrmUpdateRow::bbCancelClick);
}

void TFrmUpdateRow::Prepare(const QString &caption, const QString &label, int count)
{
    setWindowTitle(caption);
    Label1->setText(label);
    spetRows->setValue(count);
}

int TFrmUpdateRow::Rows() const { return spetRows->value(); }

bool TFrmUpdateRow::ValidateRowCount()
{
    // The text is checked rather than value(), because a box the user has just emptied still holds
    // its last number there.
    const QString message = RowCountRefusal(spetRows->cleanText());
    if (message.isEmpty())
        return true;
    ShowInfo(message);
    spetRows->setFocus();
    return false;
}

void TFrmUpdateRow::bbOKClick()
{
    if (ValidateRowCount())
        accept();
}

void TFrmUpdateRow::bbCancelClick() { reject(); }

bool TFrmUpdateRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == spetRows && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            bbOKClick();
            // The key is consumed, or it would go on to the dialog and its default button would
            // run the check again.
            return true;
        case Qt::Key_Escape:
            reject();
            return true;
        // Passed on before the digit test below, which would swallow Backspace because its text is
        // a control character.
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Tab:
            return false;
        default:
            if (!key->text().isEmpty() && !key->text().at(0).isDigit())
                return true;
            // A fifth digit is dropped unless a selection is there to be replaced: with "1000"
            // selected, typing 5 gives "5".
            if (!key->text().isEmpty() && spetRows->cleanText().size() >= 4
                && !spetRows->findChild<QLineEdit *>()->hasSelectedText())
                return true;
            return false;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmUpdateRow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    spetRows->setFocus();
    // With the preset number selected, the first digit typed replaces it.
    spetRows->selectAll();
}
