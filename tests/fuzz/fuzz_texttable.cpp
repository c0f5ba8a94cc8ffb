// A text table of a pack loaded into a fresh database. Input: the lines of the table's index
// section, a NUL byte, then the table's text; without a NUL byte all of it is the text of a table
// of four columns, one of each kind. The text is read in chunks whose size follows the input's
// length, so that chunks end everywhere a record can be cut.
#include "core/UntIniFile.h"
#include "platform/db/Database.h"
#include "platform/db/TextTable.h"

#include <cstdint>
#include <cstdlib>

using namespace varnolt::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray layout = nul < 0 ? QByteArray("ColNameHeader=True\nFormat=CSVDelimited\nCharacterSet=936\n"
                                                   "Col1=Name Text Width 50\nCol2=Num Long\nCol3=Money Double\n"
                                                   "Col4=Flag Bit\n")
                                      : input.left(nul);
    const QByteArray text = nul < 0 ? input : input.mid(nul + 1);

    varnolt::IniFile ini{QString()};
    ini.loadData("[T.TXT]\n" + layout);
    TextSchema schema;
    if (!TextSchema::fromEntries([&](const QString &k) { return ini.value(QStringLiteral("T.TXT"), k); }, schema))
        return 0;
    static Connection *c = [] {
        auto *conn = new Connection;
        if (!conn->open(QStringLiteral(":memory:"), true))
            std::abort();
        return conn;
    }();
    try {
        importTextTableData(*c, text, QStringLiteral("T.TXT"), schema, QStringLiteral("Ttmp"), 1 + int(size % 97));
        // What was loaded has the layout's columns.
        if (c->columns(QStringLiteral("Ttmp")).size() != schema.columns.size())
            std::abort();
    } catch (const DbError &) {
        // A refused table is not left half loaded.
        if (c->tableExists(QStringLiteral("Ttmp")))
            std::abort();
    }
    c->exec(QStringLiteral("DROP TABLE IF EXISTS main.Ttmp"));
    return 0;
}
