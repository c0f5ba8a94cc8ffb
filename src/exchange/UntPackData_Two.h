#pragma once
// 数据上报: a reporting office picks one unit, its data and that of all its subordinate units is
// audited and written, with the unit records and the duty dictionary, into a data pack for the
// office above; the packed rows are marked with OutFlag.
#include "core/UntMainHost.h"
#include "core/UntParentshow.h"
#include "core/UntPublic.h"

#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TPackWriter;

namespace PackDataText {
inline const QString Caption = QStringLiteral("数据上报");
inline const QString SelectUnit = QStringLiteral("请先选择需要上报数据的单位!");
inline const QString BrowseNoUnit = QStringLiteral("请先勾选需要上报的单位!");
inline const QString TargetExists = QStringLiteral("打包文件已存在,是否删除?");
inline const QString InfoCaption = QStringLiteral("提示信息");
inline const QString QuestionCaption = QStringLiteral("提示消息");
inline const QString Auditing = QStringLiteral("正在审核数据...");
inline const QString AuditingIds = QStringLiteral("正在审核重复身份证...");
inline const QString Exporting = QStringLiteral("正在导出数据...");
inline const QString NoBudgetTemplates = QStringLiteral("预算表样不存在,请首先导入表样!");
inline const QString NoFinalTemplates = QStringLiteral("决算表样不存在,请首先导入表样!");
inline const QString Failed = QStringLiteral("数据上报失败！");
inline const QString MaybeSamePersons = QStringLiteral("上报的数据可能存在重复的人！是否继续上报?");
inline const QString PackedBefore = QStringLiteral("当前单位的数据曾经上报过,是否再次上报?");
inline const QString IndexFailed = QStringLiteral("写入文件失败,请稍后再试!");
inline const QString Packed = QStringLiteral("上报信息打包完毕!");
inline const QString DbFailed = QStringLiteral("数据库操作失败!请稍后再试。");
QString Attach1Failed(const QString &unitCode);  // "<unitcode>单位附件一不符合校验规则9列=8列+4列，请检查"
QString Attach4Failed(const QString &unitCode);  // "<unitcode>单位附件4不符合校验规则1≥2，请检查"
}  // namespace PackDataText

class TfrmPackData_two : public TFrmParentshow, public IFunctionFormState
{
    Q_OBJECT
public:
    explicit TfrmPackData_two(QWidget *owner = nullptr);
    ~TfrmPackData_two() override;

    QTreeWidget *tvPackData = nullptr;
    QLabel *Panel2 = nullptr;
    QLineEdit *edtZipPath = nullptr;
    QPushButton *btnBrows = nullptr;
    QCheckBox *chkOpenDir = nullptr;
    QAction *tBtnExport = nullptr;
    QPlainTextEdit *MmInfo = nullptr;

    // IFunctionFormState: a run is going on; the main window then refuses to switch.
    bool IsWorking() const override { return m_packing; }
    bool Packing() const { return m_packing; }
    int PackType() const { return m_packType; }
    QString WorkFolder() const { return m_workFolder; }
    QString TargetFile() const { return m_target; }
    // The unit node with the code, or nullptr.
    QTreeWidgetItem *FindUnitNode(const QString &unitCode) const;

public slots:
    void FormShow();
    void tvPackDataChange();
    void btnBrowsClick();
    void tBtnExportClick();

public:
    // The checks before sending; fills `list` with the year's applied input templates. True to go on.
    bool CheckPackData(const QString &unitCode, QList<TRpt *> &list);
    // Export, pack and mark. True when the pack was written and its rows marked.
    bool PackReportFiles(const QString &unitCode, const QList<TRpt *> &list);

protected:
    void FormCreate();
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ExportReportTables(const QString &unitCode, int idClass, const QList<TRpt *> &list, TPackWriter &writer);
    bool WriteSchemaIni(TPackWriter &writer);
    QString NodeValue(int index) const;  // of the selected unit node
    bool UnitSelected() const;

    int m_packType = 1;
    QString m_workFolder;
    QString m_target;
    bool m_packing = false;
};
