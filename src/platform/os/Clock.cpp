#include "platform/os/Clock.h"

namespace varnolt::os {

namespace {
QDateTime g_fixed;
}

QDateTime now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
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
