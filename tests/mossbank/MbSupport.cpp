/*
 * Prepares the surroundings the library tests need and takes them down again. The ODBC
 * configuration is written once for the process, while each test gets fresh folders whose paths
 * are set in environment variables. Message boxes reach a recorder through a hook, and the
 * recorder also gives the queued answers. The HTTP stub runs in its own thread and reports its
 * port before its constructor returns; the PostgreSQL cluster is driven through initdb and pg_ctl.
 * Destructors remove the hook, join the thread and stop the server.
 */
#include "MbSupport.h"

#include <chrono>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <pwd.h>
#include <unistd.h>

namespace mbtest {

namespace {
// Debian keeps ODBC drivers in the architecture's library folder.
QString findDriver(const QString &file)
{
    QStringList dirs{QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64/odbc")};
    // Architecture folders are prepended, so /usr/lib/x86_64-linux-gnu/odbc is searched before the
    // two fixed folders.
    for (const QString &arch : QDir(QStringLiteral("/usr/lib")).entryList({QStringLiteral("*-linux-*")}, QDir::Dirs))
        dirs.prepend(QStringLiteral("/usr/lib/") + arch + QStringLiteral("/odbc"));
    for (const QString &d : dirs)
        if (QFileInfo::exists(d + u'/' + file))
            return d + u'/' + file;
    return file;  // left to the driver manager's search path
}

// unixODBC reads its driver list once per process, so the configuration is written before any test.
class OdbcEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile ini(m_dir.path() + QStringLiteral("/odbcinst.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[%1]\nDriver=%2\n\n[FreeTDS]\nDriver=%3\n")
                      .arg(kPgDriver, findDriver(QStringLiteral("psqlodbcw.so")),
                           findDriver(QStringLiteral("libtdsodbc.so")))
                      .toUtf8());
        ini.close();
        // An empty odbc.ini is created so that ODBCINI names a real file without data sources, and
        // not the user's own.
        QFile(m_dir.path() + QStringLiteral("/odbc.ini")).open(QIODevice::WriteOnly);
        qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
        qputenv("ODBCINI", QFile::encodeName(m_dir.path() + QStringLiteral("/odbc.ini")));
    }
    QTemporaryDir m_dir;
};
// Registered during static initialisation, before the tests run. Googletest owns and deletes the
// object; the pointer is kept for odbcFolder().
OdbcEnvironment *g_odbc = static_cast<OdbcEnvironment *>(::testing::AddGlobalTestEnvironment(new OdbcEnvironment));
} // namespace

QString odbcFolder()
{
    return g_odbc->m_dir.path();
}

BoxRecorder::BoxRecorder()
{
    // The hook captures this, so the recorder has to stay at one address while it is installed.
    // Plain boxes are recorded and answered false; questions take the oldest queued answer.
    mossbank::setMessageHook([this](const mossbank::Box &b) {
        m_boxes.push_back(b);
        if (!b.yesNo)
            return false;
        // An empty queue is caught before front(), which would be undefined on it. The question
        // then counts as answered no and the test fails, but goes on.
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << b.text.toStdString();
            return false;
        }
        const bool yes = m_answers.front();
        m_answers.pop_front();
        return yes;
    });
}

BoxRecorder::~BoxRecorder()
{
    mossbank::setMessageHook({});
    EXPECT_TRUE(m_answers.empty()) << "answers left unused";
}

QStringList BoxRecorder::texts() const
{
    QStringList out;
    for (const auto &b : m_boxes)
        out << b.text;
    return out;
}

void MossbankTest::SetUp()
{
    ASSERT_TRUE(m_home.isValid() && m_config.isValid());
    m_oldHome = qgetenv("MOSSBANK_HOME");
    m_oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("MOSSBANK_HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void MossbankTest::TearDown()
{
    qputenv("MOSSBANK_HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldXdg);
}

void MossbankTest::writeRegistry(const QString &group, const QVariantMap &values)
{
    QSettings s(mossbank::registryLocation(), QSettings::IniFormat);
    if (!group.isEmpty())
        s.beginGroup(group);
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(it.key(), it.value());
    s.sync();
    ASSERT_EQ(s.status(), QSettings::NoError);
}

void MossbankTest::writeLibrarySetting(const QString &key, const QVariant &value)
{
    QSettings s(mossbank::librarySettingsLocation(), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QByteArray MossbankTest::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool MossbankTest::writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Waits until run() has reported its port, so port() is valid once the constructor returns; 0
// means that listening failed. The handler is set before the thread starts.
AppServerStub::AppServerStub(Handler handler) : m_handler(std::move(handler))
{
    std::promise<quint16> ready;
    auto fut = ready.get_future();
    m_thread = std::thread([this, &ready] { run(&ready); });
    m_port = fut.get();
}

AppServerStub::~AppServerStub()
{
    // An idle server notices the flag within about 20 ms, while a connected client that stays
    // silent can hold the join for 2 s.
    m_stop = true;
    m_thread.join();
}

void AppServerStub::run(std::promise<quint16> *ready)
{
    // Server and sockets are created and used in this thread. It has no event loop, so the work
    // relies on the blocking waitFor calls, and connections are served one after another.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        ready->set_value(0);
        return;
    }
    // The promise lives in the constructor, which returns once it has the value, so ready is not
    // touched after this line.
    ready->set_value(server.serverPort());
    while (!m_stop) {
        if (!server.waitForNewConnection(20))
            continue;
        std::unique_ptr<QTcpSocket> sock(server.nextPendingConnection());
        QByteArray request;
        while (!request.contains("\r\n\r\n") && sock->waitForReadyRead(2000))
            request += sock->readAll();
        ++m_requests;
        // The request line "GET /getDownFile HTTP/1.1" splits into three fields, of which the
        // second is the path.
        const QList<QByteArray> first = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = first.size() >= 2 ? QString::fromLatin1(first[1]) : QString();
        const Answer a = m_handler(path);
        // Sleeps in steps of 20 ms to notice m_stop; a delay of 50 ms takes three steps, thus at
        // least 60 ms.
        for (int waited = 0; waited < a.delayMs && !m_stop; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: application/json\r\n"
                         "Connection: close\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
        if (a.trickleMs > 0) {
            sock->write(out);
            sock->waitForBytesWritten(5000);
            // Stops when the client hangs up, so an abandoned slow answer does not keep the thread
            // from the next connection.
            for (qsizetype i = 0; i < a.body.size() && !m_stop && sock->state() == QAbstractSocket::ConnectedState; ++i) {
                sock->write(a.body.mid(i, 1));
                sock->waitForBytesWritten(1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(a.trickleMs));
            }
        } else {
            out += a.body;
            sock->write(out);
        }
        while (sock->bytesToWrite() > 0 && sock->waitForBytesWritten(5000)) {
        }
        sock->disconnectFromHost();
        if (sock->state() != QAbstractSocket::UnconnectedState)
            sock->waitForDisconnected(2000);
    }
}

quint16 freePort()
{
    QTcpServer s;
    // Port 0 lets the system choose. The listener closes on return, so nothing holds the number
    // until the caller's server binds it.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

namespace {
QString findPgBin()
{
    QDir dir(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Goes through the names from the end, so 17 is tried before 16; a version counts only if both
    // programs are executable.
    for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
        const QString bin = dir.filePath(*it) + QStringLiteral("/bin/");
        if (QFileInfo(bin + QStringLiteral("initdb")).isExecutable()
            && QFileInfo(bin + QStringLiteral("pg_ctl")).isExecutable())
            return bin;
    }
    return QString();
}

// Runs a server program; as root it runs as the postgres user, which the server insists on.
bool runPg(const QString &program, const QStringList &args, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    const bool finished = p.waitForFinished(30000);
    *output = QString::fromLocal8Bit(p.readAll());
    return finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

bool PgServer::start(QString *why, bool *skipped)
{
    *skipped = false;
    m_bin = findPgBin();
    if (m_bin.isEmpty()) {
        *skipped = true;
        *why = QStringLiteral("PostgreSQL server binaries (initdb, pg_ctl) not found under /usr/lib/postgresql");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary folder");
        return false;
    }
    // QTemporaryDir gives access to its owner only. As root the programs run as postgres, which
    // therefore has to own the folder.
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("postgres");
        if (!pw) {
            *why = QStringLiteral("running as root but there is no postgres user");
            return false;
        }
        if (chown(QFile::encodeName(m_dir.path()).constData(), pw->pw_uid, pw->pw_gid) != 0) {
            *why = QStringLiteral("cannot hand the temporary folder to postgres");
            return false;
        }
    }
    const QString pwFile = m_dir.path() + QStringLiteral("/pw");
    {
        QFile f(pwFile);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(kPassword.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    if (geteuid() == 0) {
        const passwd *pw = getpwnam("postgres");
        chown(QFile::encodeName(pwFile).constData(), pw->pw_uid, pw->pw_gid);
    }
    const QString data = m_dir.path() + QStringLiteral("/data");
    QString out;
    // With scram-sha-256 even local connections need the password. Syncing is skipped because the
    // cluster is thrown away.
    if (!runPg(m_bin + QStringLiteral("initdb"),
               {QStringLiteral("-D"), data, QStringLiteral("-U"), kUser, QStringLiteral("--pwfile=") + pwFile,
                QStringLiteral("-A"), QStringLiteral("scram-sha-256"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--no-sync"), QStringLiteral("--no-instructions")},
               &out)) {
        *why = QStringLiteral("initdb failed: ") + out;
        return false;
    }
    m_port = freePort();
    // One argument for pg_ctl, which passes the options on to the server. The socket goes into the
    // temporary folder, which the server's user can write to, and -F turns fsync off.
    const QString opts = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -F -c shared_buffers=16MB")
                             .arg(m_port).arg(m_dir.path());
    // With -w the call waits up to 20 s for the server to be ready; -l sends the server's output
    // to the log that readLog() reads.
    if (!runPg(m_bin + QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), data, QStringLiteral("-o"), opts, QStringLiteral("-w"), QStringLiteral("-t"),
                QStringLiteral("20"), QStringLiteral("-l"), m_dir.path() + QStringLiteral("/log"), QStringLiteral("start")},
               &out)) {
        *why = QStringLiteral("pg_ctl start failed: ") + out + QString::fromUtf8(readLog());
        return false;
    }
    m_running = true;
    return true;
}

QByteArray PgServer::readLog() const
{
    QFile f(m_dir.path() + QStringLiteral("/log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

PgServer::~PgServer()
{
    if (m_running) {
        QString out;
        // Immediate mode skips the orderly shutdown, which throwaway data does not need. -w waits
        // for the end, because m_dir is deleted right after this body.
        runPg(m_bin + QStringLiteral("pg_ctl"),
              {QStringLiteral("-D"), m_dir.path() + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
               QStringLiteral("-w"), QStringLiteral("stop")},
              &out);
    }
}

} // namespace mbtest
