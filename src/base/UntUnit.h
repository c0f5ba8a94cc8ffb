#pragma once
// The budget-unit window: the tree of the year's units on the left, the fields of the selected
// unit on two pages on the right, and the commands that add, modify, delete, clear and copy units.
// The rules it calls live in UntUnitSave, UntUnitDelete and UntUnitImport.
#include "base/UntUnitSave.h"
#include "core/UntMainHost.h"
#include "core/UntParentshow.h"

#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TfrmUnit : public TFrmParentshow, public IFunctionFormState, public IUnitSelection
{
    Q_OBJECT
public:
    explicit TfrmUnit(QWidget *owner = nullptr);
    ~TfrmUnit() override;

    // 0 browse, 1 adding, 2 modifying.
    int EditMode = 0;
    // Set by a successful forced deletion; the tree is rebuilt after that command.
    bool FAllDeleted = false;

    // IFunctionFormState: adding or modifying.
    bool IsWorking() const override { return EditMode == 1 || EditMode == 2; }
    // IUnitSelection: the selected unit node for the data-entry command.
    bool SelectedUnit(QStringList &values, bool &hasSubordinates) const override;

    // Tool bar.
    QAction *tBtnAdd = nullptr, *tBtnModify = nullptr, *tBtnDelete = nullptr, *tBtnSave = nullptr,
            *tBtnCancel = nullptr, *tBtnRefresh = nullptr, *tBtnClear = nullptr, *tBtnForceMd = nullptr,
            *tBtnAllDelete = nullptr, *tBtnImpUnit = nullptr;
    QTreeWidget *tvUnit = nullptr;
    QTabWidget *pcUnit = nullptr;
    QWidget *tsMainInfo = nullptr, *tsSecondInfo = nullptr;
    // First page.
    QComboBox *cbDept = nullptr;
    QLineEdit *edtUpUnit = nullptr;
    QLabel *lblCode = nullptr;
    QLineEdit *edtDeptCode = nullptr, *edtUnitCode = nullptr, *edtUnitName = nullptr;
    QPushButton *btnUnitName = nullptr;
    QComboBox *cbUnitType = nullptr, *cbProvince = nullptr;
    QCheckBox *cbIsCapital = nullptr, *cbIsFirst = nullptr;
    QLineEdit *edtAllName = nullptr;
    QLabel *lblHint = nullptr, *lbInstance = nullptr;
    QGroupBox *gbInstance = nullptr;
    // Labels that come and go with their fields.
    QLabel *lblDept = nullptr, *lblUpUnit = nullptr, *lblUnitType = nullptr, *lblProvince = nullptr,
           *lblAllName = nullptr;
    // Second page.
    QLineEdit *edtPrincipal = nullptr, *edtPersonnel = nullptr, *edtHndlePrincipal = nullptr,
              *edtLinkPerson = nullptr, *edtLinkPhone = nullptr, *edtAddress = nullptr;
    QPlainTextEdit *mmUnit = nullptr;

    // The window's copy of the unit-coding rule, read anew at each showing.
    QString FCodeRule;

    // The input as the save and its checks see it.
    TUnitInput GatherInput() const;
    // The values of the selected node (empty for the root or no node).
    QStringList SelectedValues() const;
    QTreeWidgetItem *FindNode(const QString &unitCode) const;

public slots:
    void FormShow();
    void tvUnitChange();
    void tvUnitMouseMove();
    void tBtnAddClick();
    void tBtnModifyClick();
    void tBtnSaveClick();
    void tBtnCancelClick();
    void tBtnRefreshClick();
    void tBtnCloseClick() override;
    void tBtnDeleteClick();
    void tBtnClearClick();       // 清空数据
    void tBtnAllDeleteClick();   // 强制删除
    void tBtnForceMdClick();
    void tBtnImpUnitClick();
    void cbDeptChange();
    void cbIsFirstClick();
    void cbProvinceChange();
    void edtUnitNameKeyUp();
    void btnUnitNameClick();
    void lbInstanceClick();

    void FillCombo(QComboBox *combo);
    void ClearCombo(QComboBox *combo);
    void RefreshUnitTree();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPages();
    void BuildExamplePanel();
    void SetToolBrowse(int unitCount);
    void SetToolEditing();
    void ShowField(QLabel *label, QWidget *field, bool shown);
    void ClearFields();
    void ClearSecondPage();
    void SetExampleVisible(bool hintShown);
    void BackToBrowse();
    void ClearOrForceDelete(bool force);
    void SetIsFirst(bool first);
    void SelectComboByText(QComboBox *combo, const QString &text);
    void SelectComboByData(QComboBox *combo, const QString &data);
    QString UnitBenelux(const QString &code) const;
    QString ChosenDeptCode() const;
    void FocusField(TUnitField field);
    bool Refuse(const TUnitRefusal &r);
};
