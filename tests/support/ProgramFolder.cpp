/*
 * Gives a test a private program folder by pointing VARNOLT_HOME at a temporary directory, and
 * puts the earlier environment back when the object goes.
 */
#include "support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace varnolt::test {

QString builtProgramDir() { return QStringLiteral(VARNOLT_PROGRAM_DIR) + QLatin1Char('/'); }
QString testDataDir() { return QStringLiteral(VARNOLT_TEST_DATA_DIR) + QLatin1Char('/'); }

ProgramFolder::ProgramFolder(bool withShippedFiles)
{
    // The flag is kept beside the value so that a variable that was set but empty comes back as
    // empty, and one that was unset is unset again.
    m_hadHome = qEnvironmentVariableIsSet("VARNOLT_HOME");
    m_oldHome = qgetenv("VARNOLT_HOME");
    EXPECT_TRUE(m_dir.isValid());
    if (withShippedFiles) {
        const QDir built(builtProgramDir());
        for (const QString &name : {QStringLiteral("System_Dazodad.mdb"), QStringLiteral("Tem_Dazodad.mdb"),
                                    QStringLiteral("Varnolt.ini"), QStringLiteral("Province.txt")}) {
            // A file the build did not produce is skipped here, so a test that needs it fails
            // where it uses it.
            if (built.exists(name))
                QFile::copy(built.filePath(name), m_dir.filePath(name));
        }
    }
    qputenv("VARNOLT_HOME", m_dir.path().toLocal8Bit());
}

ProgramFolder::~ProgramFolder()
{
    if (m_hadHome)
        qputenv("VARNOLT_HOME", m_oldHome);
    else
        qunsetenv("VARNOLT_HOME");
}

QString ProgramFolder::path() const { return m_dir.path() + QLatin1Char('/'); }

} // namespace varnolt::test
