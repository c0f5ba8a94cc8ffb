#include "platform/os/Clock.h"

namespace varnolt::os {

namespace {
QDateTime g_fixed;
}

QDateTime now()
{
    if (g_fixed.isValid())
        return g_fixed;
    // End-to-end tests run the real program at a known moment.
    const QString env = qEnvironmentVariable("VARNOLT_NOW");
    if (!env.isEmpty()) {
        const QDateTime fixed = QDateTime::fromString(env, Qt::ISODate);
        if (fixed.isValid())
            return fixed;
    }
    return QDateTime::currentDateTime();
}

QDate today()
{
    return now().date();
}

int currentYear()
{
    return today().year();
}

void setNow(const QDateTime &fixed)
{
    g_fixed = fixed;
}

} // namespace varnolt::os
