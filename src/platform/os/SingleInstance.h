#pragma once
// One running program per user session under a fixed name. The name is held by a lock on a file
// that the kernel drops when the process ends in any way, so a crashed instance never blocks the
// next start.
#include <QString>

namespace varnolt::os {

class SingleInstance
{
public:
    // `folder` empty: defaultFolder().
    explicit SingleInstance(const QString &name = QStringLiteral("Orlavane"), const QString &folder = QString());
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the name (or already held it); false when another holds
    // it or the lock file cannot be made.
    bool acquire();
    bool isHeld() const { return m_fd >= 0; }
    // Gives the name up before the object ends.
    void release();

    QString lockFilePath() const { return m_path; }

    // VARNOLT_INSTANCE_DIR when set (tests), else the user's runtime folder, else the temp folder.
    static QString defaultFolder();

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace varnolt::os
