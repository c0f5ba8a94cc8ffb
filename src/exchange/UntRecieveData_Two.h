#pragma once
// 数据接收: an office takes in the data pack of a subordinate office. The pack's units are
// reconciled with the local ones (conflicts stop the receipt, data held here is only overwritten
// when the user says so), then unit records, duty names and the received units' report rows are
// replaced in one unit of work over the year database and the system database it links: a
// failure at any statement leaves every file as it was.
#include "core/UntParentshow.h"
#include "core/UntPublic.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TAdoQuery;
class TPackReader;

namespace RecieveDataText {
inline const QString Caption = QStringLiteral("数据接收");
inline const QString PackNotFound = QStringLiteral("报表文件没找到,请先指定文件!");
inline const QString NoBudgetTemplates = QStringLiteral("本年还没有预算表,请先接收表样!");
inline const QString NoFinalTemplates = QStringLiteral("本年还没有决算表,请先接收表样!");
inline const QString Importing = QStringLiteral("正在导入数据...");
inline const QString Unpacking = QStringLiteral("正在解压数据...");
inline const QString UpdatingUnits = QStringLiteral("正在更新单位信息...");
inline const QString ClearingRows = QStringLiteral("正在清空重复数据...");
inline const QString AuditingIds = QStringLiteral("正在审核重复身份证...");
inline const QString Imported = QStringLiteral("数据导入结束!");
inline const QString Failed = QStringLiteral("数据导入失败!");
inline const QString ConfirmCaption = QStringLiteral("确认");
inline const QString QuestionCaption = QStringLiteral("提示消息");
inline const QString MaybeSamePersons = QStringLiteral("接收的数据可能存在重复的人！是否继续接收?");
// The reconciliation's refusals and questions; name and code are the pack's, then the local ones.
QString TypeDiffers(const QString &name, const QString &code, const QString &type, const QString &localName,
                    const QString &localCode, const QString &localType);
QString LevelDiffers(const QString &name, const QString &code, const QString &localName, const QString &localCode);
QString LeafNameDiffers(const QString &name, const QString &code, const QString &localName, const QString &localCode);
QString OverwriteLocal(const QString &name, const QString &code, const QString &localName, const QString &localCode);
QString OverwriteReceived(const QString &name, const QString &code);
QString CodeConflict(const QString &name, const QString &code, const QString &localName, const QString &localCode);
QString KeepLocalName(const QString &name, const QString &code, const QString &localName, const QString &localCode);
}  // namespace RecieveDataText

// The answer state of one receipt, kept from unit to unit.
enum TReceiveAnswer { raOverwrite = 0, raSkip = 1, raOverwriteAll = 2, raSkipAll = 3 };

class TfrmRecieveData_two : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmRecieveData_two(QWidget *owner = nullptr);
    ~TfrmRecieveData_two() override;

    QLabel *Label1 = nullptr;
    QLabel *lbl1 = nullptr;
    QLineEdit *edtZipPath = nullptr;
    QPushButton *btnBrows = nullptr;
    QAction *tBtnImport = nullptr;
    QPlainTextEdit *MmInfo = nullptr;

    int PackType() const { return m_packType; }
    QString PackPath() const { return m_packPath; }
    QString WorkFolder() const { return m_workFolder; }
    // The pack's UnitCode (kept from its index for the duplicate-person check).
    QString PackUnitCode() const { return m_packUnitCode; }
    void SetPackPath(const QString &path);

    // The staged run on the pack (BudgetKind + 1 of the moment): shows its own messages and the
    // progress texts when a progress window is up; needs no other window. True when the rows
    // were received.
    bool ImportReportPack(const QString &packPath);

    // The reconciliation (stage 3): true to go on. Reads the work tables of the running receipt.
    bool CheckReceivedUnits(const QList<TRpt *> &list);
    // 0 accept, 1 stop the receipt, 2 accept or drop by `answer`.
    int CheckReceivedUnit(const QString &unitCode, const QString &name, int &answer, const QList<TRpt *> &list,
                          bool isLeaf, const QString &unitTypeName);
    // 0 no data here, 1 the unit holds data entered here, 2 it holds only received data.
    int GetReceiveState(const QString &unitCode, const QList<TRpt *> &list);

public slots:
    void FormShow();
    void btnBrowsClick();
    void tBtnImportClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool ReadPackInfo();
    void BuildReportList();
    bool UnpackReportFiles(TPackReader &reader);
    void LoadPackTextTables(TPackReader &reader);
    void ExtendDuty();
    void MergeReceivedUnits();
    void DeleteReceivedUnitRows();
    void PrepareReceivedRows();
    void InsertReceivedRows();
    void ApplyFixups2007();
    void CleanupReceive(int stage, bool success);
    const TRpt *FindReport(const QString &table) const;

    int m_packType = 1;
    QString m_workFolder;
    QString m_packPath;
    QString m_packUnitCode;
    QStringList m_tables;            // the pack's list
    QList<TRpt *> m_reports;         // the local applied input templates
    QStringList m_madeWorkTables;    // work tables this run created
    QStringList m_unitColumns;       // columns of UnitTmp
    QString m_deptCode;
    bool m_running = false;
};
