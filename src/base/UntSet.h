#pragma once
// The settings window: the rows of Options and the lengths of the levels of the unit-coding rule.
// The rule may be adjusted only until it is issued (IsUse) and while the current business year
// holds no budget unit; after that only the remark of a row can be saved.
#include "core/UntParentshow.h"

#include <QList>
#include <QSpinBox>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTableWidget;

// ---- rules without widgets ----
// The digits of a value joined by "-" ("3333333" -> "3-3-3-3-3-3-3"); a value shorter than two
// characters as it is.
QString OptionValuesText(const QString &sysValue);
QString OptionIsUseText(bool isUse);
// A row's rule may be saved: not issued, and no unit in the current year (a failed count locks it).
bool OptionRuleEditable(bool isUse);
// The remark's limit: 200 bytes in GBK (100 Chinese characters).
bool OptionRemarkTooLong(const QString &remark);
// One statement in one transaction on the system database: the rule and the remark, or (not
// editable) the remark alone. False when it failed (rolled back).
bool SaveOptionRow(const QString &sysCode, bool ruleEditable, const QString &ruleText, const QString &remark);

struct TOptionRow {
    QString Sys_Code, Sys_Name, Sys_Value, Remark;
    bool IsUse = false;
};

// A level editor: one character, and only the digits from `lowest` to "6" may be typed; every other
// character, backspace included, is dropped. The spin buttons keep to the editor's range.
class TLevelSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    TLevelSpinEdit(QChar lowest, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QChar m_lowest;
};

// The count of levels: read-only for the life of the window, its buttons only beep.
class TCountSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

class TfrmSet : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmSet(QWidget *owner = nullptr);

    static constexpr int MaxLevels = 12;

    QAction *tBtnModify = nullptr;
    TCountSpinEdit *seCodeLevel = nullptr;
    TLevelSpinEdit *seLevel[MaxLevels] = {};
    QLabel *lblLevel[MaxLevels] = {};
    QPlainTextEdit *mmoRemark = nullptr;
    QTableWidget *DBGridEh1 = nullptr;
    QPlainTextEdit *mmoHint = nullptr;

    // The current row's rule may be saved.
    bool FRuleEditable = false;
    // The rows of qryOption, in grid order.
    QList<TOptionRow> qryOption;

    // The level editor i (1-based), found by its name like the form's other components.
    TLevelSpinEdit *LevelEdit(int i) const;
    QLabel *LevelLabel(int i) const;

public slots:
    void FormShow();
    void qryOptionAfterScroll();
    void seCodeLevelChange();
    void tBtnModifyClick();

protected:
    void showEvent(QShowEvent *event) override;
    void FormClose() override;

private:
    void OpenOptions();
};
