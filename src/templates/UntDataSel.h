#pragma once
// The cell-definition dialog "数据选择": edits one design tag of the designer — a head or tail cell,
// a column, a column's enumeration source or column formula, or the settings of data cells of a
// fixed table — on a copy of the tag and of the designer's column list, checked on "确定".
#include "templates/UntLoadReport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace DataSelText {
inline const QString Caption = QStringLiteral("数据选择");
inline const QString VariableNeedsField =
    QStringLiteral("如果选择显示类型为可变字符，请选择显示标题字符，或者选择可变的显示信息！");
inline const QString NeedName = QStringLiteral("请输入标识！");
inline const QString NeedSize = QStringLiteral("如果选择数据类型为字符，请输入字符长度！");
inline const QString NameTaken = QStringLiteral("标识必须唯一，当前标识已经存在，请重新输入！");
inline const QString TypeLocked = QStringLiteral(
    "当数据列被其他列设为计算公式中的一项、为计算公式列或者引用枚举字典列时，不可修改数据类型！");
inline const QString OneIdCard = QStringLiteral("身份证号码只能在一张报表中存在一列，请取消身份证号码复选框！");
inline const QString OneFixed = QStringLiteral("当前报表已经存在固定列，不可设置当前列为固定列，请取消固定列复选框！");
inline const QString EditLocked =
    QStringLiteral("当当前列为引用列或者计算列时，不可设置当前列可编辑，请取消可编辑复选框！");
inline const QString BadNumber = QStringLiteral("不合法的数字！");
inline const QString NeedQuote = QStringLiteral("如果选择引用枚举字典，请选择枚举系统数据表与枚举字段！");
inline const QString TableFirst = QStringLiteral("请选择枚举系统数据表，再选择枚举字段！");
inline const QString NeedColFormula = QStringLiteral("如果选择当前列使用计算公式，请设置公式！");
inline const QString AddColumnRefused = QStringLiteral("请选择特定列，并且保证当前公式后面可以添加该列");
inline const QString PlusRefused = QStringLiteral("请确定公式末尾可以增加加号，再进行当前操作！");
inline const QString MinusRefused = QStringLiteral("请确定公式末尾可以增加减号，再进行当前操作！");
inline const QString NeedCondition = QStringLiteral("如果选择当前表格为条件编辑，请设置当前表格的编辑条件！");
inline const QString NeedCheckFormula =
    QStringLiteral("如果选择当前表格为条件编辑（含审核公式），请设置当前表格的审核公式！");
inline const QString NeedCellFormula = QStringLiteral("如果选择当前表格为计算公式表格，请设置当前表格的计算公式！");
inline const QString NeedCellCondition =
    QStringLiteral("如果选择当前表格为计算公式表格（含计算条件），请设置当前表格的计算条件！");
}  // namespace DataSelText

// Refusal of a name, caption or text that would break the records it is stored in.
QString RefusedCharacters(const QString &text);

class TFrmDataSel : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmDataSel(QWidget *parent = nullptr);

    // Loads the page from the tag.
    void Setup(int repType, int page, const QString &colText, int budgetType, const QString &dataRows,
               const TFieldList &fields, const QString &tag, const QString &rowText);

    QString Tag;
    TFieldList Fields;
    int RepType = 0;
    int Page = 0;
    int BudgetType = 1;
    QString DataRows;

    QStackedWidget *Notebook1;
    // page 0
    QLineEdit *EditRow0, *EditCol0;
    QLabel *RgTitle;
    QRadioButton *RbFixed0, *RbVariable0;
    QCheckBox *CBTitle;
    QComboBox *CmbLinkField;
    QGroupBox *GbSet0;
    // page 1
    QLineEdit *EditField1, *EditCaption1, *EditDataSize1;
    QComboBox *CmbDataType1, *CbDateStyle;
    QCheckBox *CbCheckOnce1, *CbEditType1, *CbFixCol1;
    // page 2
    QLineEdit *EditField2, *EditCaption2;
    QCheckBox *CbQuate2;
    QComboBox *CmbTable2, *CmbField2;
    // page 3
    QLineEdit *EditField3, *EditCaption3;
    QCheckBox *CbCanculate3;
    QGroupBox *GbCanculate3;
    QPlainTextEdit *MFormula3;
    QListWidget *LbField3;
    QPushButton *BtnIn3, *BtnAdd3, *BtnDec3, *BtnOut3, *BtnClear3, *BtnCheck3;
    // page 4
    QComboBox *CmbEditType4, *CmbCanculate4;
    QLineEdit *EditStr4, *EditCondition4, *EditFormula4;
    QGroupBox *GbCondition4, *GbCanculate4;
    QCheckBox *CbCanculate4;
    QPushButton *BtnCondition4, *BtnFormula4;

    QPushButton *BtnOk, *BitBtn2;

    // The checks of "确定" (true: the dialog may close with OK).
    bool CheckPage();

public slots:
    void BtnOkClick();
    void RgShowType0Click();
    void CBTitleClick();
    void CmbLinkFieldChange();
    void EditField1Exit();
    void EditCaption1Exit();
    void CmbDataType1Change();
    void CbDateStyleChange();
    bool EditDataSize1Exit();
    void CbCheckOnce1Click();
    void CbEditType1Click();
    void CbFixCol1Click();
    void CbQuate2Click();
    void CmbTable2Change();
    void CmbField2Change();
    void FilterFieldList();
    void BtnIn3Click();
    void BtnAdd3Click();
    void BtnDec3Click();
    void BtnOut3Click();
    void BtnClear3Click();
    void BtnCheck3Click();
    void CbCanculate3Click();
    void CmbEditType4Change();
    void CmbCanculate4Change();
    void CbCanculate4Click();
    void BtnCondition4Click();
    void BtnFormula4Click();

private:
    void buildUi();
    void setItem(int index, const QString &value);
    QString item(int index) const;
    bool m_loading = false;
    bool m_head = true;
};

// Shows the dialog; true on "确定", with the edited tag in `tag` (page 3 also hands back the list).
bool ShowDataSel(int repType, int page, const QString &colText, int budgetType, const QString &dataRows,
                 TFieldList &fields, QString &tag, const QString &rowText);
