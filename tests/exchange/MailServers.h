#pragma once
// Real servers for the transfer tests, started on loopback by the test: aiosmtpd and pyftpdlib
// under the system interpreter (its Debian packages), each printing its port when ready and
// ending when the test drops it.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace xchg {

class LoopbackServer
{
public:
    // script: a file of tests/exchange; args after the output folder.
    bool start(const char *script, const QStringList &args)
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("/usr/bin/python3"),
                     QStringList{QStringLiteral(VARNOLT_SOURCE_DIR "/tests/exchange/") + QString::fromLatin1(script),
                                 m_dir.path()} +
                         args);
        if (!m_proc.waitForStarted(10000))
            return false;
        while (!m_proc.canReadLine())
            if (!m_proc.waitForReadyRead(15000))
                return false;
        port = m_proc.readLine().trimmed().toInt();
        return port > 0;
    }
    ~LoopbackServer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
        m_proc.waitForFinished(2000);
    }
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    QStringList log() const
    {
        QFile f(folder() + QStringLiteral("commands.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    int port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
};

// Each message the SMTP server accepted, read back with Python's email parser.
inline QList<QJsonObject> receivedMails(const LoopbackServer &s)
{
    QList<QJsonObject> out;
    for (int n = 1;; ++n) {
        QFile f(s.folder() + QStringLiteral("%1.json").arg(n));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        out << QJsonDocument::fromJson(f.readAll()).object();
    }
}

}  // namespace xchg
