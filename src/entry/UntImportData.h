#pragma once
// The import settings of a list report: which column of a list report of an earlier year feeds
// which column of this one (ImportSet, one row per paired target column). The dialog edits the
// pairs of one target; the past-year import reads them.
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// One column offered for pairing.
struct TThisItemData {
    int Id = 0;
    QString FName;
    int FieldType = 0;
    int SizeNum = 0;
    int ColNum = 0;
    bool IsCheckOnce = false;
    bool IsQuate = false;
    QString Caption;
    QString QTableName;
};
using TImportPair = QPair<TThisItemData, TThisItemData>;   // target, source

// The absolute file of a stored DataPath when it names a year database ("2025Y_Dazodad.mdb",
// also with a Windows-style folder) inside the program folder; "" otherwise.
QString YearDatabaseFile(const QString &dataPath);
// The DataPath of the year and kind (1 budget, 2 final accounts) from OperationDatabase.
QString StoredDataPath(int year, int kind);

// The columns of a report that take part in pairing: not computed, not a sequence, in ColNum
// order; in 2010 a "fujiantwo" table leaves out its column "ee". False when the read failed.
bool ReadImportColumns(int connIndex, int reportId, const QString &tableName, int year, QList<TThisItemData> &cols);

// The refusal of saving `pairs` for the target, in the order the columns must be paired
// (identity card, the standard duties of an attachment 3 in Beijing, dates); "" when none.
QString ImportPairsRefusal(const QList<TThisItemData> &targetColumns, const QList<TImportPair> &pairs,
                           const QString &targetTable);

// Replaces the saved pairs of the target in one transaction on the system database.
bool SaveImportPairs(int targetKind, const QString &targetTable, int sourceYear, int sourceKind,
                     const QString &sourceTable, const QList<TImportPair> &pairs);

class TFrmImportData : public QDialog
{
    Q_OBJECT
public:
    TFrmImportData(int kind, int moneyUnit, const QString &reportId, const QString &tableName, QWidget *parent = nullptr);

    QComboBox *cbYear = nullptr;
    QGroupBox *rgBType = nullptr;
    QRadioButton *rbBudget = nullptr, *rbFinal = nullptr;
    QComboBox *cbRptName = nullptr;
    QListWidget *lbOtherRpt = nullptr, *lbThisRpt = nullptr, *lbConnField = nullptr;
    QToolButton *SBtnRight = nullptr, *SBtnAllRight = nullptr, *SBtnLeft = nullptr, *SBtnAllLeft = nullptr,
                *SBtnUp = nullptr, *SBtnDown = nullptr;
    QPushButton *bBtnOk = nullptr, *bbtnCancel = nullptr;

    // The chosen source kind, 1 or 2.
    int SourceKind() const;
    const QList<TImportPair> &Pairs() const { return m_pairs; }

public slots:
    void FormShow();
    void cbYearChange();
    void rgBTypeClick();
    void cbRptNameChange();
    void lbThisRptClick();
    void SBtnRightClick();
    void SBtnLeftClick();
    void SBtnAllLeftClick();
    void SBtnUpClick();
    void SBtnDownClick();
    void bBtnOkClick();
    void bbtnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void loadTargetList();
    void fillLists(const QList<TThisItemData> &narrowSource = {}, bool narrowed = false);
    void clearSource();
    void matchSaved(bool requireSameSource);
    void setControls();
    int sourceYear() const;
    void addPair(int targetIndex, int sourceIndex);

    int m_kind;
    int m_moneyUnit;
    int m_reportId;
    QString m_table;
    int m_sourceId = 0;
    QString m_sourceTable;
    bool m_shown = false;
    QList<TThisItemData> m_targetAll, m_sourceAll;   // as read
    QList<TThisItemData> m_target, m_source;         // unpaired, in ColNum order
    QList<TImportPair> m_pairs;
    QList<QPair<int, QString>> m_reports;            // id, table of the combo's items
};

// Creates the dialog, runs it modally and frees it; true when it closed with OK.
bool ShowImportSetting(int kind, int moneyUnit, const QString &reportId, const QString &tableName);
// Puts ShowImportSetting behind the designer's import-settings command.
void InstallImportSettingDialog();
