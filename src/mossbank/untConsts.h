/*
 * Supplies the Chinese status lines and box texts of the updater as shared constants, so that
 * publishing and fetching word the same step alike. publish() and fetch() hand the status texts to
 * the progress window as they move from step to step. The constants are inline, so several sources
 * can include them without defining them twice.
 */
#pragma once
// The texts of the updater, its progress window and its error boxes, as users know them.
#include <QString>

namespace mossbank::txt {

inline const QString DbInit = QStringLiteral("数据库初始操作");
inline const QString Connecting = QStringLiteral("正在连接到数据库……");
inline const QString Connected = QStringLiteral("连接成功");
inline const QString Clearing = QStringLiteral("正在清除旧的更新文件……");
inline const QString Cleared = QStringLiteral("清除完成");
inline const QString DbInitDone = QStringLiteral("数据库初始操作完成");
inline const QString Publishing = QStringLiteral("将最新的更新文件更新到数据库……");
inline const QString Overall = QStringLiteral("总进度……");
// The trailing space is needed because publish() appends the bare file name. The texts for
// storing, checking a version, downloading and unpacking end in a space for the same reason.
inline const QString Compressing = QStringLiteral("正在压缩文件 ");
inline const QString Compressed = QStringLiteral("压缩完毕");
inline const QString Storing = QStringLiteral("更新文件 ");
inline const QString DeletingTemp = QStringLiteral("删除临时文件……");
inline const QString Finished = QStringLiteral("完成更新文件设置操作");
inline const QString Failure = QStringLiteral("设置更新文件错误");
inline const QString Checking = QStringLiteral("检查并更新文件");
inline const QString CheckingVersion = QStringLiteral("正在检查文件版本 ");
inline const QString Checked = QStringLiteral("文件检查完毕");
inline const QString Downloading = QStringLiteral("下载最新的更新文件 ");
inline const QString Unpacking = QStringLiteral("正在解压缩文件 ");

inline const QString ErrCaption = QStringLiteral("错误信息");
inline const QString ErrConnect = QStringLiteral("数据库连接失败");
inline const QString ErrZip = QStringLiteral("压缩文件出错");
inline const QString ErrClear = QStringLiteral("清除旧的更新文件出错");
inline const QString ErrStore = QStringLiteral("更新文件出错");
inline const QString ErrUnzip = QStringLiteral("解压文件出错");
inline const QString ErrDownload = QStringLiteral("下载更新文件出错");

inline const QString InfoCaption = QStringLiteral("提示信息");
inline const QString AppSvrDown =
    QStringLiteral("应用服务器端的Borland Sorket Server 没有启动，是否重新配置应用服务器？");

} // namespace mossbank::txt
