#pragma once
// The condition and formula editor: builds an edit condition (mode 0) or a cell formula (mode 1)
// from lists and buttons; the rules of every button are FormulaEditing's, the checks
// FormulaGrammar's.
#include "templates/UntLoadReport.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TFrmDataSel_sub : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDataSel_sub(QWidget *parent = nullptr);
    // text: "" for a condition; "start|last" for a formula within the report; the business kind
    // of the source templates (1 or 2) for a formula across reports.
    void Setup(int mode, const QString &tag, const TFieldList &fields, const QString &text);

    int Mode = 0;
    QString Tag;
    TFieldList Fields;
    bool CrossReport = false;
    int Kind = 1;
    int FirstRow = 0, LastRow = 0;

    QStackedWidget *Notebook1;
    // condition page
    QListWidget *LbField0;
    QPlainTextEdit *MCondition0;
    QLineEdit *EditStr0;
    QPushButton *BtnIn0, *BtnEqual0, *BtnStr0, *BtnAnd0, *BtnOr0, *BtnOut, *BtnClear0, *BtnCheck0;
    // formula page
    QComboBox *CbReport1;
    QListWidget *LbField1;
    QSpinBox *EditRow1;
    QPlainTextEdit *MFormula1;
    QPushButton *BtnIn1, *BtnSum1, *BtnAdd1, *BtnDec1, *BtnOut1, *BtnClear1, *BtnCheck1;
    QPushButton *BtnOk, *BtnCancel;

    QString Condition() const;
    QString Formula() const;
    bool ListSource() const;

public slots:
    void BtnIn0Click();
    void BtnEqual0Click();
    void BtnStr0Click();
    void BtnAnd0Click();
    void BtnOr0Click();
    void BtnOutClick();
    void BtnClear0Click();
    void BtnCheck0Click();
    void CbReport1Change();
    void BtnIn1Click();
    void BtnSum1Click();
    void BtnAdd1Click();
    void BtnDec1Click();
    void BtnOut1Click();
    void BtnClear1Click();
    void BtnCheck1Click();
    void BtnOkClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void fillColumns();
    void setCondition(const QString &text);
    void setFormula(const QString &text);
    QStringList m_sourceTypes;   // RepType of each entry of CbReport1
};

// Opens the editor modally; on "确定" the condition goes to item 20 of the tag, the formula to 24.
bool ShowDataSelSub(int mode, QString &tag, const TFieldList &fields, const QString &text);
