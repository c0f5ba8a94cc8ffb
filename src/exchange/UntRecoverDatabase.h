#pragma once
// 数据库还原: a backup archive of 数据库备份 put back as Varnolt.mdb. The archive's first file is
// read and checked whole before anything is replaced, and the database file is replaced by a
// rename, so a damaged archive leaves the database as it was.
#include "core/UntParentshow.h"

#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace RecoverDatabaseText {
inline const QString Caption = QStringLiteral("数据库还原");
inline const QString Confirm = QStringLiteral("确认要还原数据库吗？选择是，将会覆盖现有的数据库！");
inline const QString QuestionCaption = QStringLiteral("提示信息");
inline const QString NoFile = QStringLiteral("请选择还原文件！");
inline const QString Missing = QStringLiteral("还原文件不存在，请重新选择！");
inline const QString Progress = QStringLiteral("正在进行数据库还原，请稍候...");
inline const QString Done = QStringLiteral("数据库还原成功！");
inline const QString Failed = QStringLiteral("数据库还原失败！请稍后再试。");
inline const QString Filter = QStringLiteral("备份文件(*.rar)");
}  // namespace RecoverDatabaseText

// Replaces `target` by the first file member of the archive (no password), whatever its name.
// Nothing is written beside the archive; the target changes only when the member was read and
// its checksum verified. False, with the target untouched, otherwise.
bool RestoreDatabaseFile(const QString &archive, const QString &target);

class TfrmRecoverDatabase : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmRecoverDatabase(QWidget *owner = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *edtFile = nullptr;
    QPushButton *btnFile = nullptr;
    QAction *tbnRecover = nullptr;

public slots:
    void FormShow();
    void btnFileClick();
    void tbnRecoverClick();

protected:
    void showEvent(QShowEvent *event) override;
};
