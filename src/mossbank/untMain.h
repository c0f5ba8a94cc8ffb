#pragma once
// The file updater: publishing program files into the server table Updater and fetching the
// changed ones on a client, with the progress window both sides show.
#include "DBConnection.h"
#include "untBaseForm.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QLabel;
class QProgressBar;
class QFrame;

namespace mossbank {

class MOSSBANK_API TProgressForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *owner);

    void SetStatus(const QString &text);
    void SetFileText(const QString &text);
    void SetAllText(const QString &text);
    void SetAllMax(int max);
    void SetFileMax(int max);
    void StepAll();
    void StepFile();
    void ResetAllStep();
    void ResetFileStep();
    void ShowFailure();

    QLabel *lblMsg;
    QLabel *lblFileStep;
    QProgressBar *pbFileStep;
    QLabel *lblAllStep;
    QProgressBar *pbAllStep;
    QFrame *bvFrame;

    struct Bar { int position = 0; int max = 0; };
    Bar fileBar() const { return m_file; }
    Bar allBar() const { return m_all; }

private:
    void paintBar(QProgressBar *bar, const Bar &state);
    Bar m_file, m_all;
};

// Result codes of a run; the export shows the matching box.
enum UpdaterCode : int {
    kOk = 0,
    kConnectFailed = 200,
    kZipFailed = 201,
    kClearFailed = 202,
    kStoreFailed = 203,
    kUnzipFailed = 204,
    kDownloadFailed = 205,
    kAbandoned = 299,  // the user chose not to go on; no further box
};

// The zip's pieces as they are stored: whole below 512 KiB, else five (the last takes the rest).
MOSSBANK_API QList<QByteArray> SplitPieces(const QByteArray &zip);
// A name that can only be a file directly inside its folder.
MOSSBANK_API bool IsPlainFileName(const QString &name);
// A name that GBK, the list files' encoding, writes and reads back unchanged.
MOSSBANK_API bool IsGbkName(const QString &name);

class MOSSBANK_API TUpdater : public QObject
{
    Q_OBJECT
public:
    // Tests the connection (its box shows on failure) and opens it when the test passed.
    TUpdater(QObject *owner, const TDBCntInfo &info);
    ~TUpdater() override;

    bool hasConnection() const { return m_conn != nullptr; }
    void AddFile(const QString &path, const QString &version);
    static QString GetZipName(const QString &path);

    // Replaces the rows of Updater by the listed files, all or nothing; 0 or a failure code.
    int UpdateServer();

    struct ClientResult { int code = kOk; int count = 0; };
    // Fetches the changed files into UFiles/ of the host program's folder.
    ClientResult UpdateClient();

    // The progress window of the running run (for the tests to watch); null between runs.
    TProgressForm *progress() const { return m_progress.get(); }

private:
    int publish();
    ClientResult fetch();

    QPointer<QObject> m_owner;  // the caller's owner; the export frees the updater itself
    std::unique_ptr<DbConnection> m_conn;
    QStringList m_files;
    QStringList m_versions;
    std::unique_ptr<TProgressForm> m_progress;
};

} // namespace mossbank
