#pragma once
// 数据库备份: the legacy database file Varnolt.mdb of the program folder copied into a zip
// archive under back\. The archive holds the database alone, deflated, without password, as a
// member named like the archive with the extension ".bak"; no copy is left on disk, whatever
// the outcome.
#include "core/UntParentshow.h"

#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace PackDatabaseText {
inline const QString Caption = QStringLiteral("数据库备份");
inline const QString NoPath = QStringLiteral("请选择备份路径！");
inline const QString Overwrite = QStringLiteral("文件已经存在，是否覆盖！");
inline const QString QuestionCaption = QStringLiteral("提示信息");
inline const QString Progress = QStringLiteral("正在进行数据库备份，请稍候...");
inline const QString Done = QStringLiteral("数据库备份成功！");
inline const QString Failed = QStringLiteral("数据库备份失败！请稍后再试。");
inline const QString Filter = QStringLiteral("备份文件(*.RAR)");
inline const QString IniSection = QStringLiteral("Back File");
inline const QString IniKey = QStringLiteral("path");
}  // namespace PackDatabaseText

// <program folder>Varnolt.mdb, the file backed up and restored.
QString DatabaseFileToBackUp();
// <program folder>back, made by the file dialogs when missing.
QString BackupFolder();
// <program folder>back/backVarnolt<YYYYMMDDHH>.RAR from the program's clock.
QString DefaultBackupFile();
// The archive BackupDatabaseFile writes for `target`: the target itself when it ends in ".rar"
// (any case), else the target with its extension replaced by ".rar".
QString BackupArchiveName(const QString &target);

// Writes the archive of `source` for `target` (see BackupArchiveName); an earlier archive there
// is replaced only once the new one is complete. False when the source is missing or the
// archive could not be written.
bool BackupDatabaseFile(const QString &source, const QString &target);

class TfrmPackDatabase : public TFrmParentshow
{
    Q_OBJECT
public:
    explicit TfrmPackDatabase(QWidget *owner = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *edtPath = nullptr;
    QPushButton *btnPath = nullptr;
    QAction *tBtnBackup = nullptr;

public slots:
    void FormShow();
    void btnPathClick();
    void tBtnBackupClick();

protected:
    void showEvent(QShowEvent *event) override;
};
