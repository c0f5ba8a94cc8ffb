#pragma once
// The program's fixed secrets, read from one place and never shown or logged. Each has the value
// that shipped files, stored passwords and the packs of other installations depend on; an
// installation may override one through its environment variable.
#include <QByteArray>
#include <QString>

namespace varnolt::secrets {

// Password of the database files (our SQLite files carry none; kept for link strings). VARNOLT_DB_PASSWORD.
QString databasePassword();
// Archive password of template and data packs. VARNOLT_PACK_PASSWORD.
QString packArchivePassword();
// Key of the text scrambler: 20 ASCII characters. VARNOLT_SCRAMBLE_KEY.
QByteArray scrambleKey();

} // namespace varnolt::secrets
