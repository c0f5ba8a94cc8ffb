// orlavane_probe FOLDER: takes the name "Orlavane" in FOLDER as the program's start does. When
// another process holds it, ends at once and silently with code 3; otherwise prints "held" and
// keeps the name until its standard input closes.
#include "platform/os/SingleInstance.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    varnolt::os::SingleInstance instance(QStringLiteral("Orlavane"), QString::fromLocal8Bit(argv[1]));
    if (!instance.acquire())
        return 3;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
