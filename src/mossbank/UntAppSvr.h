#pragma once
// The application server of the suite, reached with one plain HTTP request (format: mossbank.h).
#include "mossbank.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mossbank {

struct MOSSBANK_API AppSvrInfo {
    QString HostName;
    QString IP;
    QString HostPort = QStringLiteral("211");
};

// Reads \Software\budget\appsvr\info; false when the key is missing.
MOSSBANK_API bool ReadAppSvrInfo(AppSvrInfo &info);

// One row of the server table Updater as the server delivers it.
struct MOSSBANK_API UpdaterRow {
    QString filename;
    QString filever;
    int filepos = 0;
    QByteArray data[5];
};

// Parses the answer body; false when it is not the documented object.
MOSSBANK_API bool ParseDownFileAnswer(const QByteArray &body, QList<UpdaterRow> &rows);
// The answer body for rows, as a server of the suite writes it (used by the tests' server too).
MOSSBANK_API QByteArray WriteDownFileAnswer(const QList<UpdaterRow> &rows);

class MOSSBANK_API TAppSvr
{
public:
    enum class Result { Ok, Failed, Abandoned };

    // Reads the server's address; without it the later request fails.
    TAppSvr();
    // Where reconfiguring the application server would happen; nothing to do.
    void ConfigAppSvr() {}
    // Fetches the rows. When the server cannot be reached the user is asked whether to
    // reconfigure; No abandons the run (the host is not ended).
    Result getDownFile(QList<UpdaterRow> &rows);

private:
    bool m_configured = false;
    AppSvrInfo m_info;
};

} // namespace mossbank
