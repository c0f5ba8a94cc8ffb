// varnolt_gbk IN.utf8 OUT : writes IN as GBK with CR LF line ends.
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QString text = QString::fromUtf8(in.readAll());
    // Folding CR LF to LF first keeps the next replacement from turning "a\r\nb" into "a\r\r\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QStringEncoder enc("GBK");
    QByteArray out = enc.encode(text);
    // Tested before OUT is opened for truncation, so a reported encoding error leaves an existing
    // OUT as it was.
    if (enc.hasError())
        return 1;
    QFile o(QString::fromLocal8Bit(argv[2]));
    if (!o.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // A short write also exits with 1.
    return o.write(out) == out.size() ? 0 : 1;
}
