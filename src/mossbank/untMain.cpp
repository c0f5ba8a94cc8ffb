/*
 * Publishes program files into the table Updater and brings changed ones to a client, showing
 * progress on the way. UpdateServer() and UpdateClient() each create the progress window, run
 * publish() or fetch(), and delete the window before returning the code. publish() zips each
 * listed file, cuts the zip into one or five pieces and inserts them as one row, inside a single
 * transaction. fetch() compares the server's rows with two local list files, joins the pieces of
 * the changed files and unpacks them into UFiles/. The list files are rewritten only after the
 * last file has succeeded.
 */
#include "untMain.h"

#include "MbCommon.h"
#include "UntAppSvr.h"
#include "ZipHelpers.h"
#include "untConsts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QWindow>

namespace mossbank {

// ---------------------------------------------------------------------------------------------
// Progress window

// The window has no parent: the updater owns it, and a host that deletes its window while a run
// waits for the server must not take the window away from under the run. It is placed over the
// owner and kept above it while both exist.
TProgressForm::TProgressForm(QWidget *owner)
    : TBaseForm(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setWindowTitle(QString());
    setObjectName(QStringLiteral("UpdateProgress"));
    setFixedSize(400, 145);
    setFont(QFont(QStringLiteral("宋体"), 9));

    bvFrame = new QFrame(this);
    bvFrame->setFrameShape(QFrame::Box);
    bvFrame->setFrameShadow(QFrame::Raised);
    bvFrame->setGeometry(0, 0, 400, 145);

    auto label = [this](const QString &text, int top) {
        auto *l = new QLabel(text, this);
        l->setGeometry(25, top, 353, 14);
        return l;
    };
    auto bar = [this](int top) {
        auto *b = new QProgressBar(this);
        b->setGeometry(25, top, 353, 9);
        b->setTextVisible(false);
        b->setRange(0, 1);
        b->setValue(0);
        return b;
    };
    lblMsg = label(QStringLiteral("总体状态"), 24);
    lblFileStep = label(QStringLiteral("文件进度"), 48);
    pbFileStep = bar(64);
    lblAllStep = label(QStringLiteral("总体文件进度"), 88);
    pbAllStep = bar(104);

    if (owner) {
        QWidget *top = owner->window();
        const QRect r = top->frameGeometry();
        move(r.center() - rect().center());
        if (QWindow *ownerHandle = top->windowHandle()) {
            // windowHandle() is null until the native window exists, so it is created here before
            // the transient parent is set.
            create();
            windowHandle()->setTransientParent(ownerHandle);
        }
    }
}

// repaint() draws at once. A run keeps the thread busy, so an ordinary update would wait until
// control got back to the event loop.
void TProgressForm::SetStatus(const QString &text) { lblMsg->setText(text); repaint(); }
void TProgressForm::SetFileText(const QString &text) { lblFileStep->setText(text); repaint(); }
void TProgressForm::SetAllText(const QString &text) { lblAllStep->setText(text); repaint(); }

void TProgressForm::paintBar(QProgressBar *bar, const Bar &state)
{
    // A range of 0..0 would turn the bar into a busy indicator.
    bar->setRange(0, std::max(1, state.max));
    // The position may pass the maximum, so it is capped. After ResetFileStep() the maximum is 0;
    // one StepFile() then gives range 0..1 and value 1, a full bar, which is what a one-piece zip
    // shows.
    bar->setValue(std::min(state.position, std::max(1, state.max)));
    bar->repaint();
}

void TProgressForm::SetAllMax(int max) { m_all.max = max; paintBar(pbAllStep, m_all); }
void TProgressForm::SetFileMax(int max) { m_file.max = max; paintBar(pbFileStep, m_file); }
void TProgressForm::StepAll() { ++m_all.position; paintBar(pbAllStep, m_all); }
void TProgressForm::StepFile() { ++m_file.position; paintBar(pbFileStep, m_file); }
// Clears both position and maximum, so a new phase calls this first and then sets its maximum.
// Setting the maximum alone keeps the old position.
void TProgressForm::ResetAllStep() { m_all = {}; paintBar(pbAllStep, m_all); }
void TProgressForm::ResetFileStep() { m_file = {}; paintBar(pbFileStep, m_file); }

void TProgressForm::ShowFailure()
{
    SetStatus(txt::Failure);
    SetFileText(QString());
    SetAllText(QString());
    ResetAllStep();
    ResetFileStep();
}

// ---------------------------------------------------------------------------------------------
// Rules

QList<QByteArray> SplitPieces(const QByteArray &zip)
{
    constexpr qsizetype kWhole = 524288;
    if (zip.size() < kWhole)
        return {zip};
    // The division rounds down and the last piece takes the remainder. A zip of 524288 bytes gives
    // four pieces of 104857 and a last one of 104860. Joining them in order restores the zip.
    const qsizetype piece = zip.size() / 5;
    QList<QByteArray> out;
    for (int i = 0; i < 4; ++i)
        out.append(zip.mid(i * piece, piece));
    out.append(zip.mid(4 * piece));
    return out;
}

bool IsPlainFileName(const QString &name)
{
    // A contained path may still name a subfolder, such as "a/b.txt", so both kinds of slash are
    // refused as well.
    return IsContainedPath(name) && !name.contains(u'/') && !name.contains(u'\\');
}

bool IsGbkName(const QString &name)
{
    return fromGbk(toGbk(name)) == name;
}

// ---------------------------------------------------------------------------------------------
// Updater

TUpdater::TUpdater(QObject *owner, const TDBCntInfo &info) : m_owner(owner)
{
    if (!TestDBConnection(info))
        return;
    // The connection is kept only once it is open. Otherwise m_conn stays null, hasConnection() is
    // false and publish() returns kConnectFailed.
    auto conn = std::make_unique<DbConnection>();
    if (conn->open(info))
        m_conn = std::move(conn);
}

TUpdater::~TUpdater() = default;

// The two lists run in parallel: a path and its version share one index, so they must be appended
// together.
void TUpdater::AddFile(const QString &path, const QString &version)
{
    m_files.append(path);
    m_versions.append(version);
}

QString TUpdater::GetZipName(const QString &path)
{
    // The extension is kept, so "a.exe" becomes "a.exe.zip" and does not collide with the zip of
    // "a.dll".
    return QFileInfo(path).fileName() + QStringLiteral(".zip");
}

namespace {
QWidget *ownerWindow()
{
    return applicationWindow();
}

// Deletes the temporary zip on each way out of the loop body, early failure returns included.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() { if (!path.isEmpty()) QFile::remove(path); }
};
} // namespace

int TUpdater::UpdateServer()
{
    m_progress = std::make_unique<TProgressForm>(ownerWindow());
    const int code = publish();
    if (code == kConnectFailed || code == kClearFailed || code == kStoreFailed)
        m_progress->ShowFailure();
    m_progress.reset();
    return code;
}

int TUpdater::publish()
{
    TProgressForm &p = *m_progress;
    p.SetStatus(QString());
    p.SetFileText(QString());
    p.SetAllText(QString());
    p.show();

    p.SetStatus(txt::DbInit);
    p.SetAllText(txt::Connecting);
    p.SetAllMax(1);
    if (!m_conn)
        return kConnectFailed;
    QSqlDatabase db = m_conn->db();
    if (!db.isOpen() && !db.open())
        return kConnectFailed;
    p.StepAll();
    p.SetAllText(txt::Connected);
    p.ResetAllStep();
    p.SetAllText(txt::Clearing);
    p.SetAllMax(1);

    // The old rows go only together with the new ones: a failure anywhere leaves the table as it was.
    if (!db.transaction())
        return kConnectFailed;
    // Undoes the transaction on any return before done is set. The insert query is declared later
    // and so is destroyed before the rollback runs.
    struct Rollback {
        QSqlDatabase db;
        bool done = false;
        ~Rollback() { if (!done) db.rollback(); }
    } guard{db};

    {
        // The inner block ends the delete query before the insert is prepared on the same
        // connection.
        QSqlQuery del(db);
        if (!del.exec(QStringLiteral("DELETE FROM Updater")))
            return kClearFailed;
    }
    QSqlQuery ins(db);
    if (!ins.prepare(QStringLiteral("INSERT INTO Updater (FileName, FileVer, FilePos, FileData1, FileData2, "
                                    "FileData3, FileData4, FileData5) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")))
        return kConnectFailed;
    p.StepAll();
    p.SetAllText(txt::Cleared);
    p.SetStatus(txt::DbInitDone);

    p.SetStatus(txt::Publishing);
    p.ResetAllStep();
    p.SetAllText(txt::Overall);
    // With no files listed the loop is skipped and the deletion is still committed, which leaves
    // the table empty and returns kOk.
    p.SetAllMax(int(m_files.size()));
    const QString temp = hostFolder() + QStringLiteral("Temp/");
    if (!QDir().mkpath(temp))
        return kStoreFailed;

    for (qsizetype i = 0; i < m_files.size(); ++i) {
        const QString path = m_files[i];
        const QString name = QFileInfo(path).fileName();
        p.ResetFileStep();
        p.SetFileText(txt::Compressing + name);
        RemoveOnExit zipFile{temp + GetZipName(path)};
        if (!DoCompressFile(path, zipFile.path))
            return kZipFailed;
        p.SetFileText(txt::Compressed);
        p.ResetFileStep();
        p.SetFileText(txt::Storing + name);

        // Declared after zipFile, so the file is closed before its removal on an early return too;
        // Windows doesn't delete a file that is open this way.
        QFile zf(zipFile.path);
        if (!zf.open(QIODevice::ReadOnly))
            return kStoreFailed;
        const QByteArray zip = zf.readAll();
        zf.close();
        const QList<QByteArray> pieces = SplitPieces(zip);
        if (pieces.size() > 1)
            p.SetFileMax(5);
        ins.bindValue(0, name);
        ins.bindValue(1, i < m_versions.size() ? m_versions[i] : QString());
        // FilePos holds the number of pieces, 1 or 5. fetch() relies on it to know how many data
        // columns to join.
        ins.bindValue(2, int(pieces.size()));
        for (int k = 0; k < 5; ++k) {
            if (k < pieces.size()) {
                ins.bindValue(3 + k, pieces[k]);
                p.StepFile();
            } else {
                // Each row binds all five data columns. A one-piece zip fills FileData1 and puts a
                // null, typed as a byte array, into the other four.
                ins.bindValue(3 + k, QVariant(QMetaType(QMetaType::QByteArray)));
            }
        }
        if (!ins.exec())
            return kStoreFailed;
        p.SetFileText(txt::DeletingTemp);
        QFile::remove(zipFile.path);
        p.StepAll();
    }
    if (!db.commit())
        return kStoreFailed;
    // Set only after the commit has succeeded; a failed commit still leads to the rollback.
    guard.done = true;
    p.SetStatus(txt::Finished);
    p.hide();
    p.close();
    return kOk;
}

namespace {
// Reads one GBK entry per line. A missing or unreadable file gives an empty list, which makes each
// server file count as changed.
QStringList readRecFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    all.replace("\r\n", "\n");
    QList<QByteArray> lines = all.split('\n');
    // The line break after the last entry yields one extra empty piece: "a\r\nb\r\n" splits into
    // "a", "b" and "". Just that one is dropped, because empty entries further up keep names and
    // versions at matching indexes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QStringList out;
    for (const QByteArray &l : lines)
        out.append(fromGbk(l));
    return out;
}

bool writeRecFile(const QString &path, const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += toGbk(l) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous list in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

qsizetype indexOfName(const QStringList &names, const QString &name)
{
    // File names of the suite's programs are Windows names: letter case does not tell them apart.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

TUpdater::ClientResult TUpdater::UpdateClient()
{
    // The window is created hidden. fetch() shows it at the first changed file, so a run that
    // finds nothing new never displays it.
    m_progress = std::make_unique<TProgressForm>(ownerWindow());
    ClientResult r = fetch();
    if (r.code == kConnectFailed || r.code == kDownloadFailed)
        m_progress->ShowFailure();
    m_progress.reset();
    return r;
}

TUpdater::ClientResult TUpdater::fetch()
{
    const QString home = hostFolder();
    const QStringList oldNames = readRecFile(home + QStringLiteral("cltofl.rec"));
    const QStringList oldVersions = readRecFile(home + QStringLiteral("cltovl.rec"));

    TProgressForm &p = *m_progress;
    p.SetStatus(QString());
    p.SetFileText(QString());
    p.SetAllText(QString());
    p.SetStatus(txt::DbInit);
    p.SetAllText(txt::Connecting);
    p.SetAllMax(2);
    p.StepAll();

    QList<UpdaterRow> rows;
    {
        // The block ends the server object as soon as the rows are in, before any file is handled.
        TAppSvr appSvr;
        switch (appSvr.getDownFile(rows)) {
        case TAppSvr::Result::Ok: break;
        case TAppSvr::Result::Failed: return {kConnectFailed, 0};
        case TAppSvr::Result::Abandoned: return {kAbandoned, 0};
        }
    }
    p.StepAll();
    p.SetAllText(txt::Connected);
    p.SetStatus(txt::DbInitDone);

    p.SetStatus(txt::Checking);
    p.ResetAllStep();
    if (rows.isEmpty()) {
        p.SetStatus(txt::Finished);
        return {kOk, 0};
    }
    p.SetAllText(txt::Overall);
    p.SetAllMax(int(rows.size()));
    const QString temp = home + QStringLiteral("Temp/");
    const QString ufiles = home + QStringLiteral("UFiles/");
    if (!QDir().mkpath(temp) || !QDir().mkpath(ufiles))
        return {kDownloadFailed, 0};

    QStringList newNames, newVersions;
    int downloads = 0;
    for (const UpdaterRow &row : rows) {
        const QString &name = row.filename;
        // The name becomes a file in Temp/: only a bare file name may come from the server. The
        // list files are GBK: a name GBK cannot hold would come back as "?" and never match again.
        if (!IsPlainFileName(name) || !IsGbkName(name) || row.filepos < 1 || row.filepos > 5)
            return {kDownloadFailed, downloads};
        // Unchanged files are listed too, because the new lists replace the old ones whole. Names
        // the server no longer sends drop out.
        newNames.append(name);
        newVersions.append(row.filever);
        p.SetFileText(txt::CheckingVersion + name);

        const qsizetype at = indexOfName(oldNames, name);
        // Versions are compared as text for equality, not for order: with "1.2" recorded, a server
        // row of "1.1" is fetched as well. A name without a recorded version also counts as
        // changed.
        const bool changed = at < 0 || at >= oldVersions.size() || oldVersions[at] != row.filever;
        if (!changed) {
            p.StepAll();
            p.SetFileText(txt::Checked);
            continue;
        }
        p.show();
        p.ResetFileStep();
        p.SetFileMax(row.filepos + 1);
        p.SetFileText(txt::Downloading + name);
        RemoveOnExit zipFile{temp + name + QStringLiteral(".zip")};
        {
            // The block commits and closes the zip before DoDecompressFile() opens it.
            QSaveFile out(zipFile.path);
            bool ok = out.open(QIODevice::WriteOnly);
            // filepos was checked to lie within 1..5, so k stays within 0..4. The first failed
            // write ends the loop.
            for (int k = 0; ok && k < row.filepos; ++k)
                ok = out.write(row.data[k]) == row.data[k].size();
            if (!ok || !out.commit())
                return {kDownloadFailed, downloads};
        }
        p.StepFile();
        p.SetFileText(txt::Unpacking + name);
        if (!DoDecompressFile(zipFile.path, ufiles))
            return {kUnzipFailed, downloads};
        p.StepFile();
        p.SetFileText(txt::DeletingTemp);
        QFile::remove(zipFile.path);
        p.StepAll();
        ++downloads;
    }
    // Reached only when each changed file was unpacked. After an earlier failure the old lists
    // remain, so the next run fetches again even the files that had already arrived.
    if (!writeRecFile(home + QStringLiteral("cltovl.rec"), newVersions)
        || !writeRecFile(home + QStringLiteral("cltofl.rec"), newNames))
        return {kDownloadFailed, downloads};
    p.SetStatus(txt::Finished);
    p.hide();
    p.close();
    return {kOk, downloads};
}

} // namespace mossbank
