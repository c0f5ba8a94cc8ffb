/*
 * Puts a backup archive back over the database file. The click handler asks for confirmation,
 * checks the path, closes the system connection, lets RestoreDatabaseFile do the replacement under
 * a progress display, and reconnects before it reports the outcome. RestoreDatabaseFile knows
 * nothing of the window or the connection, so closing and reopening stay with its caller.
 */
#include "UntRecoverDatabase.h"

#include "UntPackDatabase.h"

#include "core/Secrets.h"
#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/zip/Zip.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QShowEvent>
#include <QToolBar>

bool RestoreDatabaseFile(const QString &archive, const QString &target)
{
    varnolt::zip::ZipReader r;
    if (!r.open(QDir::fromNativeSeparators(archive)))
        return false;
    // -1 means that no file member was found: an archive that is empty or holds folders alone is
    // refused below, before the target is opened.
    qint64 index = -1;
    // Folder entries are passed over, so with "data/" first and "data/a.mdb" second it is the
    // second member that is restored.
    for (const varnolt::zip::Member &m : r.members()) {
        if (!m.isDir) {
            index = m.index;
            break;
        }
    }
    QByteArray data;
    if (index < 0 || !r.read(index, data))
        return false;
    // Written beside the database and put in its place by a rename: a failure on the way leaves
    // the old file whole.
    QSaveFile out(QDir::fromNativeSeparators(target));
    // On a short write the function returns without commit(), and the QSaveFile discards its
    // temporary file as it goes out of scope.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return false;
    return out.commit();
}

TfrmRecoverDatabase::TfrmRecoverDatabase(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmRecoverDatabase"));
    setWindowTitle(RecoverDatabaseText::Caption);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tbnRecover = new QAction(QStringLiteral("还原"), this);
    tbnRecover->setObjectName(QStringLiteral("tbnRecover"));
    ToolBar1->insertAction(tBtnClose, tbnRecover);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tbnRecover, &QAction::triggered, this, &TfrmRecoverDatabase::tbnRecoverClick);

    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("文件:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    row->addWidget(edtFile, 1);
    btnFile = new QPushButton(QStringLiteral("..."), this);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setFixedWidth(32);
    row->addWidget(btnFile);
    connect(btnFile, &QPushButton::clicked, this, &TfrmRecoverDatabase::btnFileClick);
    ClientLayout()->addLayout(row);
    ClientLayout()->addStretch(1);
    resize(520, 150);
}

void TfrmRecoverDatabase::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Show events from the window system, such as a return from the minimised state, are left out:
    // reloading then would overwrite a path the user has just chosen.
    if (!event->spontaneous())
        FormShow();
}

void TfrmRecoverDatabase::FormShow()
{
    // The path comes from the ini entry that belongs to the backup window's settings.
    edtFile->setText(ReadIniValue(PackDatabaseText::IniSection, PackDatabaseText::IniKey));
}

void TfrmRecoverDatabase::btnFileClick()
{
    // The folder is created first so that the file dialog has an existing place to start in.
    QDir().mkpath(BackupFolder());
    const QString chosen = varnolt::ui::dialogs().openFileName(QStringLiteral("打开"), BackupFolder(), RecoverDatabaseText::Filter);
    // A cancelled dialog gives an empty name, which keeps the path shown before.
    if (!chosen.isEmpty())
        edtFile->setText(QDir::toNativeSeparators(chosen));
}

void TfrmRecoverDatabase::tbnRecoverClick()
{
    if (!AskYesNo(RecoverDatabaseText::Confirm, RecoverDatabaseText::QuestionCaption))
        return;
    const QString typed = edtFile->text().trimmed();
    if (typed.isEmpty()) {
        ShowInfo(RecoverDatabaseText::NoFile);
        return;
    }
    const QString archive = QString(typed).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(archive).isFile()) {
        ShowInfo(RecoverDatabaseText::Missing);
        return;
    }
    // The system connection is closed while its neighbour file is replaced and opened again
    // whatever the outcome.
    const QString systemFile = AppSvr ? AppSvr->ADOConn.fileName() : QString();
    if (AppSvr)
        AppSvr->ADOConn.close();
    bool ok = false;
    {
        // The inner block ends the progress display before the reconnection and the result box.
        ShowProgressScope progress(RecoverDatabaseText::Progress);
        ok = RestoreDatabaseFile(archive, DatabaseFileToBackUp());
    }
    // Without a remembered file name there is nothing to reopen.
    if (AppSvr && !systemFile.isEmpty())
        AppSvr->ConnectDB(systemFile, QStringLiteral("admin"), varnolt::secrets::databasePassword(), 0);
    if (ok)
        ShowInfo(RecoverDatabaseText::Done);
    else
        ShowError(RecoverDatabaseText::Failed);
}
