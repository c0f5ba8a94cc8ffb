#pragma once
// Test support of the shared library: a fresh host folder and settings per test, recorded message
// boxes, a small application server on loopback and a throwaway PostgreSQL server.
#include "mossbank/MbCommon.h"
#include "mossbank/UntAppSvr.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace mbtest {

// The folder of the unixODBC configuration written for the whole run (ODBCSYSINI), and the name
// under which the PostgreSQL driver is registered there.
QString odbcFolder();
inline const QString kPgDriver = QStringLiteral("MossbankTestPostgreSQL");

// Records every box; questions take their answers from a queue and fail the test when none is left.
class BoxRecorder
{
public:
    BoxRecorder();
    ~BoxRecorder();
    void answer(bool yes) { m_answers.push_back(yes); }
    const std::vector<mossbank::Box> &boxes() const { return m_boxes; }
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    std::vector<mossbank::Box> m_boxes;
    std::deque<bool> m_answers;
};

// Each test gets a host folder (MOSSBANK_HOME), its own settings folder (XDG_CONFIG_HOME) and
// recorded boxes.
class MossbankTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QString home() const { return m_home.path() + QLatin1Char('/'); }
    // Writes values of \Software\budget ("" ) or of a subkey ("appsvr/info").
    void writeRegistry(const QString &group, const QVariantMap &values);
    void writeLibrarySetting(const QString &key, const QVariant &value);
    static QByteArray readFile(const QString &path);
    static bool writeFile(const QString &path, const QByteArray &data);

    BoxRecorder boxes;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_config;
    QByteArray m_oldHome, m_oldXdg;
};

// A minimal HTTP server on 127.0.0.1 in its own thread. The handler gets the request path and
// gives the status and body of the answer.
class AppServerStub
{
public:
    // delayMs: silence before the answer; trickleMs: the body then goes out one byte at a time.
    struct Answer { int status = 200; QByteArray body; int delayMs = 0; int trickleMs = 0; };
    using Handler = std::function<Answer(const QString &path)>;
    explicit AppServerStub(Handler handler);
    ~AppServerStub();
    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    void run(std::promise<quint16> *ready);
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    quint16 m_port = 0;
    std::thread m_thread;
};

// A PostgreSQL cluster in a temporary folder on a loopback port, stopped and removed at the end.
class PgServer
{
public:
    PgServer() = default;
    ~PgServer();
    // False with the reason when the server binaries are absent (skipped == true) or it fails to start.
    bool start(QString *why, bool *skipped);
    quint16 port() const { return m_port; }
    static inline const QString kUser = QStringLiteral("mossbank");
    static inline const QString kPassword = QStringLiteral("Pw;x}y");
    QByteArray readLog() const;

private:
    QTemporaryDir m_dir;
    QString m_bin;
    quint16 m_port = 0;
    bool m_running = false;
};

// A free TCP port on loopback (for a server started afterwards).
quint16 freePort();

} // namespace mbtest
