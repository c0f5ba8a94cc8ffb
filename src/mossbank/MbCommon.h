#pragma once
// What every unit of the library shares: GBK text at the boundary, the host program's folder,
// the two settings stores, the message boxes and the host window of the running call.
// Declared MOSSBANK_API so that the library's own tests reach them; hosts use include/mossbank.h.
#include "mossbank.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class QSettings;

namespace mossbank {

MOSSBANK_API QString fromGbk(const char *text);
MOSSBANK_API QString fromGbk(const QByteArray &text);
MOSSBANK_API QByteArray toGbk(const QString &text);

// The host program's folder with a trailing "/": MOSSBANK_HOME or the executable's folder.
MOSSBANK_API QString hostFolder();

// \Software\budget of the current user ("" for the key itself, "appsvr\info" for its subkey),
// or null when the key does not exist. Only read: other programs of the suite write it.
MOSSBANK_API std::unique_ptr<QSettings> openRegistryKey(const QString &subKey = QString());
// Where the key lives on this system: a settings file, or the registry path on Windows.
MOSSBANK_API QString registryLocation();

// The library's own settings, with their defaults.
MOSSBANK_API QVariant librarySetting(const QString &key, const QVariant &defaultValue);
MOSSBANK_API QString librarySettingsLocation();

// Message boxes. Every box of the library goes through showBox/askYesNo; a hook set by the tests
// records them in place of showing them (and answers the questions).
enum class BoxIcon { Information, Warning, Error, Question };
struct Box {
    BoxIcon icon;
    bool yesNo;
    QWidget *owner;
    QString caption;
    QString text;
};
using MessageHook = std::function<bool(const Box &)>;  // the answer to a Yes/No box
MOSSBANK_API void setMessageHook(MessageHook hook);
MOSSBANK_API void showBox(QWidget *owner, BoxIcon icon, const QString &caption, const QString &text);
MOSSBANK_API bool askYesNo(QWidget *owner, BoxIcon icon, const QString &caption, const QString &text);

// The window the library's modal windows and boxes belong to during an export call.
MOSSBANK_API QWidget *applicationWindow();

// Sets the application window for one export call and puts the kept one back on every way out.
// Only one such call runs at a time: a second one, entered from the event loop of the first,
// finds busy() true and must return at once.
class MOSSBANK_API HostWindowScope
{
public:
    explicit HostWindowScope(QWidget *host);
    ~HostWindowScope();
    HostWindowScope(const HostWindowScope &) = delete;
    HostWindowScope &operator=(const HostWindowScope &) = delete;
    bool busy() const { return m_busy; }

private:
    QPointer<QWidget> m_kept;
    bool m_busy;
};

} // namespace mossbank
