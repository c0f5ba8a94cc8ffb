// The seven functions the suite's programs bind by name.
#include "mossbank.h"

#include "DBConnection.h"
#include "MbCommon.h"
#include "ZipHelpers.h"
#include "untConsts.h"
#include "untDBConfig.h"
#include "untMain.h"

#include <exception>

using namespace mossbank;

namespace {

// Codes without a text of their own, kOk among them, end in the default branch and show nothing.
// UpdateServerFiles can therefore pass its code on without testing it first.
void showCodeBox(int code)
{
    QString text;
    switch (code) {
    case kConnectFailed: text = txt::ErrConnect; break;
    case kZipFailed: text = txt::ErrZip; break;
    case kClearFailed: text = txt::ErrClear; break;
    case kStoreFailed: text = txt::ErrStore; break;
    case kUnzipFailed: text = txt::ErrUnzip; break;
    case kDownloadFailed: text = txt::ErrDownload; break;
    default: return;
    }
    showBox(applicationWindow(), BoxIcon::Error, txt::ErrCaption, text);
}

// No failure of the library may leave it as an exception of the host.
template <typename F, typename R>
R guarded(F &&f, R onFailure)
{
    // The return type is that of onFailure, and f's result is converted to it. SetCntInfo returns
    // nothing to its host but still yields a bool here to fit this shape.
    try {
        return f();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

MOSSBANK_API bool MOSSBANK_CALL CompressFile(const char *sourceFile, const char *archiveFile)
{
    // The conversions from GBK run inside the guard, so an exception from them also becomes false.
    return guarded([&] { return DoCompressFile(fromGbk(sourceFile), fromGbk(archiveFile)); }, false);
}

MOSSBANK_API bool MOSSBANK_CALL DecompressFile(const char *archiveFile, const char *destFolder)
{
    return guarded([&] { return DoDecompressFile(fromGbk(archiveFile), fromGbk(destFolder)); }, false);
}

MOSSBANK_API bool MOSSBANK_CALL TestConnection()
{
    return guarded([&] {
        TDBCntInfo info;
        ReadRegCntInfo(info);  // a missing key leaves an empty SQL Server record, which fails
        return TestDBConnection(info);
    }, false);
}

MOSSBANK_API bool MOSSBANK_CALL UpdateServerFiles(QStringList *files, QStringList *versions, QObject *owner,
                                                  QWidget *hostWindow)
{
    // Made outside the guard, the scope outlives the updater and the box shown in the lambda, so
    // both still find hostWindow as the application window.
    HostWindowScope scope(hostWindow);
    // Without its lists the call must not go on: publishing nothing would empty the server table.
    if (scope.busy() || !files || !versions)
        return false;
    return guarded([&] {
        TDBCntInfo info;
        ReadRegCntInfo(info);
        TUpdater updater(owner, info);
        // Stays in force when there is no connection: no file is added, and the box tells of the
        // failed connection.
        int code = kConnectFailed;
        if (updater.hasConnection()) {
            // The list of files decides the count. With three files and two versions the third
            // gets a null version; surplus versions are ignored.
            for (qsizetype i = 0; i < files->size(); ++i)
                updater.AddFile(files->at(i), i < versions->size() ? versions->at(i) : QString());
            code = updater.UpdateServer();
        }
        showCodeBox(code);
        return code == kOk;
    }, false);
}

MOSSBANK_API bool MOSSBANK_CALL UpdateClientFiles(QObject *owner, QWidget *hostWindow, int *count)
{
    HostWindowScope scope(hostWindow);
    if (scope.busy())
        return false;
    return guarded([&] {
        TDBCntInfo info;
        ReadRegCntInfo(info);
        TUpdater updater(owner, info);
        const TUpdater::ClientResult r = updater.UpdateClient();
        if (r.code != kOk) {
            showCodeBox(r.code);
            return false;
        }
        // The host may pass null when it does not want the number. On failure *count keeps its old
        // value.
        if (count)
            *count = r.count;
        return true;
    }, false);
}

MOSSBANK_API void MOSSBANK_CALL SetCntInfo(QObject *owner, QWidget *hostWindow)
{
    HostWindowScope scope(hostWindow);
    if (scope.busy())
        return;
    guarded([&] {
        // An owner that is null or no widget gives null here, and the host window takes its place
        // as parent.
        QWidget *parent = qobject_cast<QWidget *>(owner);
        if (!parent)
            parent = applicationWindow();
        TFrmDBConfig dlg(parent);
        dlg.setWindowModality(Qt::ApplicationModal);
        // exec() runs its own event loop, from which the host can call in again; the scope above
        // makes such a nested SetCntInfo or update call return at once.
        dlg.exec();
        return true;
    }, false);
}

MOSSBANK_API bool MOSSBANK_CALL GetCntInfo(TCntInfoBuffers *info)
{
    return guarded([&] { return CopyConfigTo(ConfigFilePath(), info); }, false);
}

} // extern "C"
