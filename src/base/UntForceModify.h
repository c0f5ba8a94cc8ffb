#pragma once
// The forced change of a unit's code (and with it its department and parent) and name, carried to
// every subordinate and to the unit's and its subordinates' rows in the applied reports of the
// year, in the budget and the final-accounts database alike, as one unit of work.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// What the unit window hands over for the selected unit.
struct TForceModifyUnit {
    QString UnitCode, Name, ParenCode, ParentFullName, ProvinceName;
    bool IsDept = false, IsAtBJ = false;
};

// The change as the dialog holds it.
struct TForceModifyInput {
    TForceModifyUnit Unit;
    // Read from the unit's row.
    qint64 Id = 0;
    int OldLevel = 0;
    bool HasSubordinates = false;  // the row is not a leaf
    QString OldName, OldFullName;   // Name and the trimmed Benelux
    // Typed.
    QString DeptPart, RestPart, NewName;
    bool ProvinceOffered = false;
    QString ProCode, ProName;       // empty: none chosen

    QString NewCode() const { return DeptPart.trimmed() + RestPart.trimmed(); }
};

enum class TForceField { None, DeptCode, UnitCode, Name, Province };

struct TForceRefusal {
    QString Message;  // empty: the change may go on
    TForceField Field = TForceField::None;
    bool ok() const { return Message.isEmpty(); }
};

// The checks of the change, in their order; the first failure ends them.
TForceRefusal CheckForceModify(const QString &rule, const TForceModifyInput &in);
// The first superior of the new code below the first level, from the new parent upwards, that has
// figures of its own in an existing year database; empty when none. Throws varnolt::db::DbError.
QString SuperiorWithData(const QString &rule, const QString &newCode);
// The change as one unit of work over the system database and the year's databases. Throws
// varnolt::db::DbError; nothing is changed then.
void ForceModifyUnit(const QString &rule, const TForceModifyInput &in);

class TfrmForceModify : public QDialog
{
    Q_OBJECT
public:
    TfrmForceModify(const TForceModifyUnit &unit, QWidget *parent = nullptr);

    TForceModifyUnit FUnit;
    // The unit's row as read at the showing.
    qint64 FId = 0;
    int FOldLevel = 0;
    bool FHasSubordinates = false;
    QString FOldName, FOldFullName;

    QTabWidget *pcUnit = nullptr;
    QWidget *tsMainInfo = nullptr, *tsSecondInfo = nullptr;
    QLabel *lblCode = nullptr;
    QLineEdit *edtDeptCode = nullptr, *edtUnitCode = nullptr, *edtUnitName = nullptr;
    QComboBox *cbUnitType = nullptr, *cbProv = nullptr;
    QCheckBox *cbIsCapital = nullptr;
    QLineEdit *edtUpUnit = nullptr, *edtAllName = nullptr;
    QLabel *lblUnitType = nullptr, *lblProv = nullptr, *lblAllName = nullptr;
    QLineEdit *edtPrincipal = nullptr, *edtPersonnel = nullptr, *edtHndlePrincipal = nullptr,
              *edtLinkPerson = nullptr, *edtLinkPhone = nullptr, *edtAddress = nullptr;
    QPlainTextEdit *mmUnit = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // The change as the fields hold it.
    TForceModifyInput GatherInput() const;

public slots:
    void FormShow();
    void btnOkClick();
    void btnCancelClick();
    void edtDeptCodeChange();
    void cbProvChange();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
