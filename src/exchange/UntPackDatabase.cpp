/*
 * Copies the program's database file into a zip archive at a path picked in a small form. Showing
 * the form proposes a name stamped with the hour; the backup button turns the typed path into the
 * final archive name, asks before replacing an existing file, and runs the copy between the start
 * and end of a transaction while progress is displayed. The free functions do the naming and
 * writing without touching the form. After a success the archive's path is stored in the ini file.
 */
#include "UntPackDatabase.h"

#include "core/UntAppSvr.h"
#include "core/UntPublic.h"
#include "core/UntShowProgress.h"
#include "platform/os/Clock.h"
#include "platform/zip/Zip.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>

QString DatabaseFileToBackUp() { return GetAppPath() + TAppSvr::LegacyDBName(); }

QString BackupFolder() { return GetAppPath() + QStringLiteral("back"); }

QString DefaultBackupFile()
{
    // The stamp stops at the hour: backups at 14:05 and 14:50 of one day propose the same name,
    // ending in 14.RAR, so the second one meets the overwrite question.
    return BackupFolder() + QStringLiteral("/backVarnolt") +
           varnolt::os::now().toString(QStringLiteral("yyyyMMddHH")) + QStringLiteral(".RAR");
}

namespace {

QString withSuffix(const QString &file, const QString &suffix)
{
    const QFileInfo fi(file);
    // Only the last extension is replaced: with ".rar", "a.b.zip" gives "a.b.rar", and "backup",
    // which has none, gives "backup.rar".
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    return fi.dir().filePath(base + suffix);
}

}  // namespace

QString BackupArchiveName(const QString &target)
{
    const QString file = QString(target).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(file).suffix().compare(QLatin1String("rar"), Qt::CaseInsensitive) == 0)
        return file;
    return withSuffix(file, QStringLiteral(".rar"));
}

bool BackupDatabaseFile(const QString &source, const QString &target)
{
    const QString src = QString(source).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo(src).isFile())
        return false;
    const QString archive = BackupArchiveName(target);
    // The member carries the name of a copy beside the archive; earlier versions left such a
    // copy behind after a failure, and it is no use to anyone.
    const QString copyName = withSuffix(archive, QStringLiteral(".bak"));
    DeleteFileIfExists(copyName);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    varnolt::zip::ZipWriter w;
    // The source is read directly and merely named after the copy, so "x/a.rar" holds "a.bak"
    // although no such file is written.
    if (!w.create(archive) || !w.addFile(QFileInfo(copyName).fileName(), src))
        return false;
    return w.commit();
}

TfrmPackDatabase::TfrmPackDatabase(QWidget *owner) : TFrmParentshow(owner)
{
    setObjectName(QStringLiteral("frmPackDatabase"));
    setWindowTitle(PackDatabaseText::Caption);
    setContextMenuPolicy(Qt::PreventContextMenu);

    tBtnBackup = new QAction(QStringLiteral("备份"), this);
    tBtnBackup->setObjectName(QStringLiteral("tBtnBackup"));
    ToolBar1->insertAction(tBtnClose, tBtnBackup);
    ToolBar1->insertSeparator(tBtnClose);
    connect(tBtnBackup, &QAction::triggered, this, &TfrmPackDatabase::tBtnBackupClick);

    auto *row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("路径:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setReadOnly(true);
    row->addWidget(edtPath, 1);
    btnPath = new QPushButton(QStringLiteral("..."), this);
    btnPath->setObjectName(QStringLiteral("btnPath"));
    btnPath->setFixedWidth(32);
    row->addWidget(btnPath);
    connect(btnPath, &QPushButton::clicked, this, &TfrmPackDatabase::btnPathClick);
    ClientLayout()->addLayout(row);
    ClientLayout()->addStretch(1);
    resize(520, 150);
}

void TfrmPackDatabase::showEvent(QShowEvent *event)
{
    TFrmParentshow::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; skipping them keeps the path the user has chosen.
    if (!event->spontaneous())
        FormShow();
}

void TfrmPackDatabase::FormShow() { edtPath->setText(QDir::toNativeSeparators(DefaultBackupFile())); }

void TfrmPackDatabase::btnPathClick()
{
    QDir().mkpath(BackupFolder());
    const QString chosen = varnolt::ui::dialogs().saveFileName(
        QStringLiteral("另存为"), QDir::toNativeSeparators(DefaultBackupFile()), PackDatabaseText::Filter);
    // Cancelling the dialog gives an empty name and leaves the path as it was.
    if (!chosen.isEmpty())
        edtPath->setText(QDir::toNativeSeparators(chosen));
}

void TfrmPackDatabase::tBtnBackupClick()
{
    const QString typed = edtPath->text().trimmed();
    if (typed.isEmpty()) {
        ShowInfo(PackDatabaseText::NoPath);
        return;
    }
    const QString target = QString(typed).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // mkdir makes just the last folder level; BackupDatabaseFile makes the whole path later with
    // mkpath.
    QDir().mkdir(QFileInfo(target).absolutePath());
    // The question is about the file that will be replaced, which for a name without ".rar" is
    // not the typed one.
    const QString archive = BackupArchiveName(target);
    if (QFileInfo::exists(archive) && !AskYesNo(PackDatabaseText::Overwrite, PackDatabaseText::QuestionCaption))
        return;
    if (AppSvr)
        AppSvr->BeginTransaction(0);
    bool ok = false;
    {
        // The inner block ends the progress display before any of the message boxes below opens.
        ShowProgressScope progress(PackDatabaseText::Progress);
        ok = BackupDatabaseFile(DatabaseFileToBackUp(), archive);
    }
    // The outcome is handed over here, ahead of the early return for a failure, so the transaction
    // is ended on both paths.
    if (AppSvr)
        AppSvr->EndTransaction(ok, 0);
    if (!ok) {
        ShowError(PackDatabaseText::Failed);
        return;
    }
    ShowInfo(PackDatabaseText::Done);
    SetFileAttr(GetAppPath() + QStringLiteral("Varnolt.ini"), 2);
    // The resolved name is stored, not the typed one: for "D:/b/x.zip" the ini file gets the path
    // of x.rar.
    WriteIniValue(PackDatabaseText::IniSection, PackDatabaseText::IniKey, QDir::toNativeSeparators(archive));
}
