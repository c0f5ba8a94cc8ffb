#pragma once
// The employee packs of another program: a zip archive with the record sets Enterprise.xml (its
// units) and Employee.xml (their employees). The dialog unpacks a chosen pack into Temp\, lets the
// user pick the pack's unit and fills the shown list with its employees for the data-entry unit;
// employees that fail the checks come back as new rows of an insert session, listed in the check
// report "<pack unit>[<code>]错误数据.txt".
#include "entry/UntRecordSetXml.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QLineEdit;
class QPushButton;
class TfrmBuildReport;

// An employee that did not pass, with what the sheet shows of it and its error text.
struct TRejectedEmployee {
    QString Name, IDCard, Duty, StandardDuty, IsUpgrade, StartWorkTime;
    QVariant CurUseArea, LengthOfService, MonthWageIn98;
    QString Error;
};

// The folder the packs are unpacked into: <program folder>Temp/.
QString EmployeePackFolder();
// Each ".xml" member of the folder takes the part of its name after the first "_"; the new name
// never leaves the folder (only its last path part counts).
void StripMemberPrefixes(const QString &folder);
// Deletes the files of the folder whose names match the mask ("*" for all).
void ClearFolder(const QString &folder, const QString &mask = QStringLiteral("*"));

// The start date of a pack as the sheet shows it (year-month): "年", "月", "日" read as "-", a
// year and month alone as its first day. Empty when it is no date.
QString EmployeeStartDate(const QString &text);

// Fills the shown list with the employees of pack unit `enCode` in one transaction on the entry
// connection. False when nothing was imported (the user kept the unit's rows, no employee, or a
// failure: "导入错误！"). The rejected employees are handed back in `rejected`.
bool ImportEmployees(TfrmBuildReport &form, const TRecordSet &employees, const QString &enCode,
                     QList<TRejectedEmployee> &rejected);

class TFrmImport : public QDialog
{
    Q_OBJECT
public:
    TFrmImport(TfrmBuildReport &form, QWidget *parent = nullptr);
    ~TFrmImport() override;

    QLineEdit *EdtFileName = nullptr;
    QPushButton *bbtFile = nullptr;
    QLineEdit *EdtSelUnt = nullptr;
    QPushButton *bbtSelUnit = nullptr;
    QPushButton *bbtImport = nullptr;
    QPushButton *bbtCancel = nullptr;

    // Packs are refused in business years before this one.
    int FirstPackYear = 2008;

    QString UnitCode() const { return m_enCode; }
    QString UnitName() const { return m_enName; }
    const QList<TRejectedEmployee> &Rejected() const { return m_rejected; }

public slots:
    void bbtFileClick();
    void bbtSelUnitClick();
    void bbtImportClick();
    void bbtCancelClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUnitControls(bool enabled);
    bool loadPack();

    TfrmBuildReport &m_form;
    QString m_file;
    QString m_enCode, m_enName;
    TRecordSet m_units, m_employees;
    QList<TRejectedEmployee> m_rejected;
};

// tbOutImport: the dialog, then the report shown again with the rejected employees as new rows.
void RunEmployeeImport(TfrmBuildReport &form, int firstPackYear = 2008);
// Puts the rejected employees into the sheet as an insert session and writes their check report.
void ShowEmployeeErrors(TfrmBuildReport &form, const QList<TRejectedEmployee> &rejected, const QString &unitName,
                        const QString &unitCode);
