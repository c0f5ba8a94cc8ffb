#pragma once
// The unit picker "选择单位": one unit or several ticked ones, leaf units only or all, from the budget
// units of a year or from an imported enterprise list.
//
// Settings (set between creating and showing it):
//   SelMode       "All" (compared upper-cased): any unit but the root; anything else: units without
//                 subordinates only (default empty: leaf only)
//   SingleSelect  1 one node (double-click or Enter confirms); 0 tick several (default 0)
//   UseUnitTable  1 the budget units; 0 the enterprise list of the work table Enterprise in the year
//                 database of the login's kind (default 0)
//   CheckAuxInfo  1 (budget units, single choice): refuse departments and units whose contact
//                 fields (and, in a final-accounts login, province) are incomplete (default 0)
//   SelYear       the year shown when DeptCode is set (default the current business year)
//   DeptCode      when not empty (single choice), the tree holds CodePrefix, its ancestors and the
//                 units under it down to MaxLevel
//   CodePrefix, MaxLevel
// Several choices offer only units with subordinates, and refuse a unit ticked together with its
// superior or subordinate of the same department.
// Results after OK, one element per chosen unit in tree order: SelIds, SelCodes, SelNames,
// SelTypeCodes, and in single choice SelIsAtBJ ("True"/"False"); from the enterprise list only
// SelCodes (enterprise code) and SelNames.
#include "core/UntMainHost.h"

#include <QDialog>
#include <QIcon>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TFrmSelUnit : public QDialog, public TUnitPicker
{
    Q_OBJECT
public:
    explicit TFrmSelUnit(QWidget *owner = nullptr);

    QDialog *Dialog() override { return this; }

    int SelYear = 0;
    QString DeptCode;
    QString CodePrefix;
    int MaxLevel = 0;

    QTreeWidget *tvUnit = nullptr;
    QCheckBox *cbSelAllDept = nullptr;
    QPushButton *bbOk = nullptr;
    QPushButton *bbCancel = nullptr;

    // A node's tick: image 4 ticked, 2 not ticked.
    static bool IsTicked(const QTreeWidgetItem *node);
    void SetTicked(QTreeWidgetItem *node, bool ticked);

public slots:
    void FormShow();
    void bbOkClick();
    void bbCancelClick();
    void tvUnitDblClick();
    // Enter confirms a single choice.
    void tvUnitKeyPress(int key);
    void tvUnitMouseDown(QTreeWidgetItem *node);
    void cbSelAllDeptClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool unitTree() const { return UseUnitTable == 1; }
    void setImage(QTreeWidgetItem *node, int image);
    void SelectionDefaults();
};

// The tree images of the function forms' trees (the main window's when there is one).
QIcon UnitTreeImage(int index);
// The connection string of the system database, for the unit trees.
QString SystemConnString();
