#pragma once
// The one clock of the program. Tests fix it so that "today" and "the current calendar year" are
// known; everything else reads the system clock through it.
#include <QDate>
#include <QDateTime>

namespace varnolt::os {

QDateTime now();
QDate today();
int currentYear();

// Fixes now() at `fixed`; an invalid date-time returns to the system clock.
void setNow(const QDateTime &fixed);

// Fixes the clock for the lifetime of the object.
class FixedClock
{
public:
    explicit FixedClock(const QDateTime &fixed) { setNow(fixed); }
    ~FixedClock() { setNow(QDateTime()); }
    FixedClock(const FixedClock &) = delete;
    FixedClock &operator=(const FixedClock &) = delete;
};

} // namespace varnolt::os
