/*
 * Reads the environment anew at each call, nothing being cached, and returns the built-in value
 * when the variable is unset or set to an empty text.
 */
#include "core/Secrets.h"

namespace varnolt::secrets {

namespace {
QByteArray setting(const char *env, const char *fixedValue)
{
    const QByteArray v = qgetenv(env);
    return v.isEmpty() ? QByteArray(fixedValue) : v;
}
} // namespace

QString databasePassword() { return QString::fromLatin1(setting("VARNOLT_DB_PASSWORD", "LanternMoss2013")); }
QString packArchivePassword() { return QString::fromLatin1(setting("VARNOLT_PACK_PASSWORD", "AmberGroveTidalMoths")); }
QByteArray scrambleKey() { return setting("VARNOLT_SCRAMBLE_KEY", "QuillSparrowHarbor42"); }

} // namespace varnolt::secrets
