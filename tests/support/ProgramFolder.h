#pragma once
#include <QString>
#include <QTemporaryDir>

namespace varnolt::test {

// A fresh temporary program folder holding copies of the shipped data files of the built program
// folder; VARNOLT_HOME points at it while the object lives.
class ProgramFolder
{
public:
    explicit ProgramFolder(bool withShippedFiles = true);
    ~ProgramFolder();

    // The folder with a trailing "/".
    QString path() const;
    QString file(const QString &name) const { return path() + name; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome = false;
};

// The built program folder (executable and shipped files).
QString builtProgramDir();
// tests/data in the source tree, with a trailing "/".
QString testDataDir();

} // namespace varnolt::test
