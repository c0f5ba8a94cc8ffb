#pragma once
// A business year with templates (the template tests' fixture) plus what pack tests need: running
// Info-ZIP, reading members back and making packs of our own with a chosen index.
#include "templates/TemplateFixture.h"

#include "core/Secrets.h"
#include "core/UntIniFile.h"
#include "core/UntScramble.h"
#include "exchange/UntPackFile.h"
#include "platform/zip/Zip.h"
#include "support/LoginState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace xchg {

using namespace varnolt;

struct ProcResult {
    int code = -1;
    QByteArray out;
};

inline ProcResult run(const QString &program, const QStringList &args, const QString &dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    ProcResult r;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit)
        r.code = p.exitCode();
    r.out = p.readAllStandardOutput() + p.readAllStandardError();
    return r;
}

inline QByteArray readAll(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void writeAll(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(data);
}

// The text of an error box: a line break before the message.
inline QString err(const QString &message)
{
    return QStringLiteral("\r") + message;
}

inline QByteArray gbk(const QString &s)
{
    QStringEncoder e("GBK");
    return e.encode(s);
}

inline QString fromGbk(const QByteArray &b)
{
    QStringDecoder d("GBK");
    return d.decode(b);
}

// The member names of an archive as Info-ZIP lists them, sorted.
inline QStringList infoZipNames(const QString &archive)
{
    const ProcResult r = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    QStringList names = QString::fromLatin1(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &n : names)
        n = n.trimmed();
    names.sort(Qt::CaseInsensitive);
    return names;
}

// A pack of our own: the given members (name -> bytes) zipped under the archive password.
inline void makeArchive(const QString &archive, const QList<QPair<QString, QByteArray>> &members,
                        const QString &password = secrets::packArchivePassword())
{
    zip::ZipWriter w;
    ASSERT_TRUE(w.create(archive, password));
    for (const auto &m : members)
        ASSERT_TRUE(w.addData(m.first, m.second));
    ASSERT_TRUE(w.commit()) << w.errorString().toStdString();
}

class ExchangeTest : public tpl::TemplateTest
{
public:
    void SetUp() override
    {
        tpl::TemplateTest::SetUp();
        BudgetDBFile = QStringLiteral("2008Y_Dazodad.mdb");
        FinalDBFile = QStringLiteral("2008J_Dazodad.mdb");
        QDir().mkpath(home.file(QString::number(Year)));
    }
    void TearDown() override
    {
        tpl::TemplateTest::TearDown();
        test::resetLoginState();
    }
    QString yearFolder() const { return home.file(QString::number(Year)) + QLatin1Char('/'); }
    int count(const QString &sql, const QVariantList &params = {}) { return value(sql, params).toInt(); }
};

}  // namespace xchg
