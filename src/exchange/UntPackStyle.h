#pragma once
// 表样下发: the issuing office ticks applied templates of the year and kind and writes them, with
// the year's import settings, into a template pack for its subordinate units.
#include "core/UntParentshow.h"

#include <QList>
#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace PackStyleText {
inline const QString Caption = QStringLiteral("表样下发");
inline const QString NothingToPack = QStringLiteral("没有要下发的表样,请先定制表样!");
inline const QString NoneTicked = QStringLiteral("请先选择表样!");
inline const QString NoFolder = QStringLiteral("文件路径不存在,请重新指定路径!");
inline const QString PackedBefore = QStringLiteral("本年的表样已经打包或下发,是否重新打包?");
inline const QString TargetExists = QStringLiteral("打包文件已存在,是否删除?");
inline const QString QuestionCaption = QStringLiteral("提示信息");
inline const QString Progress = QStringLiteral("正在导出表样...");
inline const QString IndexFailed = QStringLiteral("写入表样信息失败,请稍后再试!");
inline const QString ZipFailed = QStringLiteral("表样文件压缩失败,请稍后再试!");
inline const QString Packed = QStringLiteral("表样信息打包成功!");
inline const QString DbFailed = QStringLiteral("数据库操作失败,请稍后再试!");
}  // namespace PackStyleText

// One entry of the template list.
class TStyList
{
public:
    QString Id;  // ReportM.Id as text
    QString Caption;
    QString ShowStr;
    QString TableName;
};

enum class TPackStylesResult { Packed, ScrambleFailed, IndexFailed, ZipFailed, DbFailed };
// Writes the pack of the templates `ids` of the login's year and of `packType` (1 budget, 2 final
// accounts) into `target`, building its work files in `workFolder`, then marks the templates
// packed. A failed mark removes the pack again. Throws varnolt::db::DbError when a table could
// not be exported (no pack is written then). Shows no box.
TPackStylesResult WriteTemplatePack(const QList<int> &ids, int packType, const QString &workFolder,
                                    const QString &target);

class TfrmPackStyle : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmPackStyle(QWidget *owner = nullptr);
    ~TfrmPackStyle() override;

    QLabel *Panel2 = nullptr;
    QListWidget *chklstStyle = nullptr;
    QMenu *pmStyle = nullptr;
    QAction *mniSeleAll = nullptr;
    QAction *mniUnSeleAll = nullptr;
    QLineEdit *edtZipPath = nullptr;
    QPushButton *btnBrows = nullptr;
    QCheckBox *chkOpenDir = nullptr;
    QAction *tBtnExport = nullptr;
    QPlainTextEdit *MmInfo = nullptr;

    int PackType() const { return m_packType; }
    QString WorkFolder() const { return m_workFolder; }
    QString TargetFile() const { return m_target; }
    // The entry's object.
    const TStyList *Entry(int row) const;

public slots:
    void FormShow();
    void btnBrowsClick();
    void mniSeleAllClick();
    void mniUnSeleAllClick();
    void tBtnExportClick();
    void FillStyleList();
    // False when the run stopped before the pack was complete.
    bool PackStyles();

protected:
    void FormCreate();
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearEntries();

    int m_packType = 1;
    QString m_workFolder;
    QString m_target;
    QList<TStyList *> m_entries;
};
