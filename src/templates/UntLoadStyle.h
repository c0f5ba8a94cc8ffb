#pragma once
// "导入报表样式": replaces the whole definition of one template by a copy of another template of the
// same type, from the current year or from an earlier year's database.
//
// The copy reads the source through a handle of its own that cannot write (the source may be an
// earlier year's file, or the very file of the target), and writes the target in one transaction:
// either the whole new definition is there, or the old one is untouched and the caller says so.
// Columns are matched between source and target by FName, rows of fixed tables by RowNum; terms
// and cells without a partner are left out, and formulas across reports are not carried over.
#include <QDialog>
#include <QList>
#include <QString>

class QComboBox;
class QPushButton;
class QLabel;

namespace varnolt::db {
class Connection;
}

namespace LoadStyleText {
inline const QString Caption = QStringLiteral("导入报表样式");
inline const QString Overwrite =
    QStringLiteral("需要导入的报表样式已经有部分设置,导入后将会覆盖当前设置,是否导入?");
inline const QString OverwriteCaption = QStringLiteral("确认");
inline const QString NoChoice = QStringLiteral("请选择年度以及报表样式,执行导入操作!");
inline const QString CrossFormulas =
    QStringLiteral("选择的表样存在跨表公式，导入后将清除跨表公式，是否继续导入？");
inline const QString CrossFormulasCaption = QStringLiteral("提示信息");
inline const QString Failed = QStringLiteral("导入失败！");
}  // namespace LoadStyleText

// One business year of the year list.
struct TLoadStyleYear {
    int yearId = 0;
    int year = 0;
    QString budgetPath;  // as stored in OperationDatabase
    QString finalPath;
};

// One candidate source of the template list.
struct TLoadStyleSource {
    int id = 0;
    QString caption, showStr;
};

// The file of a stored year database path ("2008Y_Dazodad.mdb", also with a "2008\" folder), or
// empty unless it names one of the program's year databases inside the program folder: the path
// comes from a table that packs and older installations fill.
QString LoadStyleYearFile(const QString &storedPath);

// The years from Years and OperationDatabase of the system connection, in year order.
QList<TLoadStyleYear> LoadStyleYears();

// Opens `file` so that nothing can be written through the handle. False when it cannot be read.
bool OpenSourceReadOnly(varnolt::db::Connection &conn, const QString &file);

// The templates of `repType` on `source`; with excludeId > 0 that one is left out.
QList<TLoadStyleSource> LoadStyleSources(varnolt::db::Connection &source, int repType, int excludeId);

// Whether the source has cells with a formula across reports.
bool SourceHasCrossFormulas(varnolt::db::Connection &source, int sourceId);

// Replaces the definition of template `targetId` on `target` by that of `sourceId` on `source`
// (which may be another handle on the same file). One transaction: on failure nothing of the
// target has changed, false is returned and `reason` names the failed statement.
bool CopyLayout(varnolt::db::Connection &target, int targetId, varnolt::db::Connection &source, int sourceId,
                QString *reason = nullptr);

class TFrmLoadStyle : public QDialog
{
    Q_OBJECT
public:
    // kind: 1 budget, 2 final accounts (the target's connection).
    TFrmLoadStyle(int reportId, int repType, int kind, QWidget *parent = nullptr);
    ~TFrmLoadStyle() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QComboBox *CbYear = nullptr, *CbReport = nullptr;
    QPushButton *BtnOk = nullptr, *BitBtn2 = nullptr;

    QList<TLoadStyleYear> FYears;
    QList<TLoadStyleSource> FSources;
    int FReportId = 0, FRepType = 0, FKind = 1;

public slots:
    void CbYearChange();
    void BtnOkClick();

private:
    varnolt::db::Connection *m_source;
};

// Runs the dialog; true when a copy was made.
bool ShowLoadStyle(int reportId, int repType, int kind);
