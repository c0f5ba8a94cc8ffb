#pragma once
// The import of a unit's rows of an earlier year's list report into the shown list, as paired in
// ImportSet. The source year's database is attached read-only for the run and never written.
// Rows that pass the checks are stored at once; the others come back as new rows of an insert
// session for the user to mend, listed in the check report "<unit>[<code>]导入错误数据.txt".
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TfrmBuildReport;
namespace varnolt::db {
class Connection;
}

// One pair of the run: the target column of the shown list and its source column.
struct TImportPairRun {
    QString FName;            // target
    int FieldType = 0;
    int DateStyle = 24;
    bool IsId = false;
    bool StandardDuty = false;
    bool Duty = false;
    QString Caption;
    int SheetCol = 0;
    QString SourceFName;
    int SourceFieldType = 0;
    int SourceDateStyle = 24;
};

// A source row that did not pass: its converted values by pair, its errors ("" for a number used
// elsewhere) and whether a check failed (OutFlag -1) or the number is taken (-2).
struct TRejectedRow {
    QVariantList Values;
    QString Errors;
    int OutFlag = -1;
};

// The source database, attached read-only to a connection for as long as the object lives.
class TAttachedSource
{
public:
    TAttachedSource(varnolt::db::Connection &c, const QString &file);
    ~TAttachedSource();
    TAttachedSource(const TAttachedSource &) = delete;
    TAttachedSource &operator=(const TAttachedSource &) = delete;
    bool ok() const { return m_ok; }
    // "pastyear"."<table>"
    static QString qualified(const QString &table);

private:
    varnolt::db::Connection &m_conn;
    bool m_ok = false;
};

// The import commands of the data-entry window (tbInImport, tbInImportConfig).
class TPastYearImport
{
public:
    explicit TPastYearImport(TfrmBuildReport &form) : m_form(form) {}

    void tbInImportConfigClick();
    void tbInImportClick();

    // The steps, in order (public for the tests).
    bool PrepareImportSource();
    void RunPastYearImport();

    const QList<TRejectedRow> &Rejected() const { return m_rejected; }

private:
    bool ReadImportPairs();
    void AddImportedDuties();
    QStringList CheckImportDuplicates(class TCheckReportFile &file);
    bool ConvertImportValue(const TImportPairRun &p, const QVariant &source, QVariant &value, QString &error) const;
    void ShowRejectedRows(TCheckReportFile &file);

    TfrmBuildReport &m_form;
    QString m_sourceFile;
    QString m_sourceTable;
    int m_sourceYear = 0;
    int m_sourceKind = 0;
    QList<QPair<QString, QString>> m_pairNames;   // target, source FName in ImportSet order
    QList<TImportPairRun> m_pairs;
    QString m_sourceSeq;                          // the source report's sequence column
    QList<TRejectedRow> m_rejected;
    QString m_standardDutyLists;
};
