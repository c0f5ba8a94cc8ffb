/*
 * Gives the rest of the library its text conversion, folder lookup, settings access and message
 * boxes. Settings are opened anew for each request, while the message hook, the application window
 * and the depth of running exports are kept in function-local statics. HostWindowScope sets the
 * window and the depth for the length of a call, applicationWindow() hands the window to whoever
 * shows a box, and showBox and askYesNo both end in runBox, which prefers the hook to a real box.
 */
#include "MbCommon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>

namespace mossbank {

QString fromGbk(const char *text)
{
    // Null gives a null string; other text is read up to its first zero byte.
    return text ? fromGbk(QByteArray(text)) : QString();
}

QString fromGbk(const QByteArray &text)
{
    // Qt may have been built without a GBK codec; the locale's encoding then steps in. toGbk makes
    // the same choice, so the two directions stay matched.
    QStringDecoder dec("GBK");
    return dec.isValid() ? QString(dec(text)) : QString::fromLocal8Bit(text);
}

QByteArray toGbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.isValid() ? QByteArray(enc(text)) : text.toLocal8Bit();
}

QString hostFolder()
{
    QString dir = qEnvironmentVariable("MOSSBANK_HOME");
    // An empty variable counts as unset. On Windows "D:\suite" becomes "D:/suite/", so callers can
    // append a file name directly.
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    dir = QDir::fromNativeSeparators(dir);
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

namespace {

#ifndef Q_OS_WIN
// The file a QSettings(org, app) of the user would use. Built here, each time, so that the folder
// follows XDG_CONFIG_HOME as it is now (QSettings keeps the first one it sees).
QString userSettingsFile(const QString &org, const QString &app)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + org
           + u'/' + app + QStringLiteral(".conf");
}

QString registryFile()
{
    // Each name can be replaced separately. With neither variable set the result is
    // budget/budget.conf below the user's configuration folder.
    QString org = qEnvironmentVariable("MOSSBANK_REG_ORG");
    QString app = qEnvironmentVariable("MOSSBANK_REG_APP");
    return userSettingsFile(org.isEmpty() ? QStringLiteral("budget") : org,
                            app.isEmpty() ? QStringLiteral("budget") : app);
}
#endif

std::unique_ptr<QSettings> librarySettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Mossbank"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(userSettingsFile(QStringLiteral("Mossbank"), QStringLiteral("Mossbank")),
                                       QSettings::NativeFormat);
#endif
}

MessageHook &hook()
{
    static MessageHook h;
    return h;
}

QPointer<QWidget> &appWindow()
{
    // The QPointer turns null when the host destroys its window, so a later box gets no parent in
    // place of a dangling one.
    static QPointer<QWidget> w;
    return w;
}

int &exportDepth()
{
    // Counts the scopes alive, nested ones included. It has no locking, so scopes must be made on
    // one thread.
    static int depth = 0;
    return depth;
}

} // namespace

std::unique_ptr<QSettings> openRegistryKey(const QString &subKey)
{
    QString sub = subKey;
    sub.replace(u'\\', u'/');
#ifdef Q_OS_WIN
    // The parent's list of subkeys tells whether the key exists; opening it would create it.
    QString path = QStringLiteral("HKEY_CURRENT_USER\\Software");
    // "appsvr\info" gives budget, appsvr, info. Each part is looked up in the key reached so far
    // before the path grows by it; an empty subKey checks budget alone.
    QStringList parts = QStringList{QStringLiteral("budget")} + sub.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QSettings parent(path, QSettings::NativeFormat);
        if (!parent.childGroups().contains(part, Qt::CaseInsensitive))
            return nullptr;
        path += u'\\' + part;
    }
    return std::make_unique<QSettings>(path, QSettings::NativeFormat);
#else
    const QString file = registryFile();
    // QSettings accepts a file that does not exist and reads as empty, so a missing key has to be
    // detected before it is opened.
    if (!QFileInfo(file).isFile())
        return nullptr;
    auto s = std::make_unique<QSettings>(file, QSettings::NativeFormat);
    if (!sub.isEmpty()) {
        s->beginGroup(sub);
        // A group without keys counts as missing. Otherwise the group stays open, and callers name
        // values relative to it: "HostName" is read as appsvr/info/HostName.
        if (s->allKeys().isEmpty())
            return nullptr;
    }
    return s;
#endif
}

QString registryLocation()
{
#ifdef Q_OS_WIN
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\budget");
#else
    return registryFile();
#endif
}

QVariant librarySetting(const QString &key, const QVariant &defaultValue)
{
    return librarySettings()->value(key, defaultValue);
}

QString librarySettingsLocation()
{
    return librarySettings()->fileName();
}

void setMessageHook(MessageHook h)
{
    hook() = std::move(h);
}

namespace {
bool runBox(const Box &box)
{
    // Asked before the QApplication check, so a hook also gets its boxes in a program without
    // widgets.
    if (hook())
        return hook()(box);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;  // no widgets in this host: nothing can be shown, questions answer No
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (box.icon) {
    case BoxIcon::Information: icon = QMessageBox::Information; break;
    case BoxIcon::Warning: icon = QMessageBox::Warning; break;
    case BoxIcon::Error: icon = QMessageBox::Critical; break;
    case BoxIcon::Question: icon = QMessageBox::Question; break;
    }
    QMessageBox mb(icon, box.caption, box.text,
                   box.yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, box.owner);
    // A box with just OK yields false, which showBox drops; for a question, anything but Yes
    // counts as No.
    return mb.exec() == QMessageBox::Yes;
}
} // namespace

void showBox(QWidget *owner, BoxIcon icon, const QString &caption, const QString &text)
{
    runBox(Box{icon, false, owner, caption, text});
}

bool askYesNo(QWidget *owner, BoxIcon icon, const QString &caption, const QString &text)
{
    return runBox(Box{icon, true, owner, caption, text});
}

QWidget *applicationWindow()
{
    return appWindow();
}

// Both members are set before the depth rises, so the outermost scope sees 0 and is not busy,
// while one nested in it sees 1. A busy scope leaves the window of the running call alone.
HostWindowScope::HostWindowScope(QWidget *host) : m_kept(appWindow()), m_busy(exportDepth() > 0)
{
    ++exportDepth();
    if (!m_busy)
        appWindow() = host;
}

HostWindowScope::~HostWindowScope()
{
    // Mirrors the constructor: a busy scope changed no window and restores none, but it did raise
    // the depth and must lower it.
    if (!m_busy)
        appWindow() = m_kept;
    --exportDepth();
}

} // namespace mossbank
