#pragma once
// The duty window: the dictionary of duties and titles (Duty of the system database) that report
// columns quote. A duty may be renamed or deleted only while no applied report of any business
// year holds it in a row.
#include "core/UntParentshow.h"

#include <QList>
#include <QString>

class QLineEdit;
class QTableWidget;

// ---- rules without widgets ----
// The number of data rows, over every year database of OperationDatabase (opened in turn on the
// temporary connection 3), in which an applied template's column quoting the duty dictionary
// holds the duty's code (a column quoting D_Code) or its name (D_Name). A count that fails shows
// the statement failure and adds nothing.
int DutyUsedCount(qint64 code, const QString &name);
// The refusal of a new name (already trimmed), or "".
QString CheckNewDutyName(const QString &name);
// The refusal of renaming duty `code` from `oldName` to `name` (already trimmed), or "".
QString CheckDutyRename(qint64 code, const QString &oldName, const QString &name);
// Each one statement in one transaction on the system database; false when rolled back.
bool InsertDuty(const QString &name);
bool RenameDuty(qint64 code, const QString &name);
bool DeleteDuties(const QList<qint64> &codes);

struct TDutyRow {
    qint64 D_Code = 0;
    QString D_Name;
    bool issys = false;
};

class TfrmDuty : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmDuty(QWidget *owner = nullptr);

    QAction *tBtnAdd = nullptr, *tBtnModify = nullptr, *tBtnDelete = nullptr, *tBtnPrint = nullptr;
    QLineEdit *edtName = nullptr;
    QTableWidget *DBGridEh1 = nullptr;
    // The rows of qryDuty, in grid order.
    QList<TDutyRow> qryDuty;

    static int DutyUsedCount(qint64 code, const QString &name) { return ::DutyUsedCount(code, name); }
    // The grid's current row, or nullptr.
    const TDutyRow *CurrentDuty() const;

public slots:
    void FormShow();
    void tBtnCloseClick() override;
    void tBtnAddClick();
    void tBtnModifyClick();
    void tBtnDeleteClick();
    void tBtnPrintClick();
    void qryDutyAfterScroll();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // All duties by D_Code; `locate` non-empty: the first row whose name begins with it is current.
    void OpenDuties(const QString &locate = QString());
    void SetButtonState();
    bool m_followScroll = true;
};
