/*
 * Fetches the published files from the application server and turns its JSON answer into rows. The
 * constructor reads the address once from the registry key, and getDownFile checks it, sends a GET
 * request and waits in a local event loop until the reply ends or is cut off. Just an answer with
 * status 200 goes on to ParseDownFileAnswer, which takes over either all rows or none.
 * WriteDownFileAnswer is the counterpart that produces the same format.
 */
#include "UntAppSvr.h"

#include "MbCommon.h"
#include "untConsts.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace mossbank {

bool ReadAppSvrInfo(AppSvrInfo &info)
{
    auto key = openRegistryKey(QStringLiteral("appsvr\\info"));
    if (!key)
        return false;
    info.HostName = key->value(QStringLiteral("HostName")).toString();
    info.IP = key->value(QStringLiteral("IP")).toString();
    info.HostPort = key->value(QStringLiteral("HostPort")).toString();
    // A missing value reads as an empty string and has just overwritten the default of the struct,
    // so the default is set again.
    if (info.HostPort.isEmpty())
        info.HostPort = QStringLiteral("211");
    return true;
}

bool ParseDownFileAnswer(const QByteArray &body, QList<UpdaterRow> &rows)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonValue list = doc.object().value(QStringLiteral("rows"));
    if (!list.isArray())
        return false;
    const QJsonArray array = list.toArray();
    if (array.size() > librarySetting(QStringLiteral("AppServer/MaxRows"), 10000).toLongLong())
        return false;
    // Rows gather here and reach the caller's list at the very end, so a refused answer leaves
    // that list as it was.
    QList<UpdaterRow> out;
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return false;
        QHash<QString, QJsonValue> f;
        const QJsonObject o = v.toObject();
        // Lower-case keys make the lookup blind to case: FILEPOS and FileData1, as
        // WriteDownFileAnswer spells them, are found as filepos and filedata1.
        for (auto it = o.begin(); it != o.end(); ++it)
            f.insert(it.key().toLower(), it.value());
        UpdaterRow row;
        const QJsonValue name = f.value(QStringLiteral("filename"));
        const QJsonValue ver = f.value(QStringLiteral("filever"));
        const QJsonValue pos = f.value(QStringLiteral("filepos"));
        // A key that is absent reads as null here. That is accepted for the version, which becomes
        // empty, but refuses the answer for the name or the position.
        if (!name.isString() || !(ver.isString() || ver.isNull()) || !pos.isDouble())
            return false;
        row.filename = name.toString();
        row.filever = ver.toString();
        // Checked as a double first: converting one outside int's range is undefined.
        const double p = pos.toDouble();
        // Whole numbers from 0 to 5 pass: 3.0 is taken as 3, while 2.5, -1 and 6 refuse the whole
        // answer.
        if (!(p >= 0 && p <= 5) || p != double(int(p)))
            return false;
        row.filepos = int(p);
        for (int i = 0; i < 5; ++i) {
            // filedata1 fills data[0] and filedata5 fills data[4]. A part that is null or absent
            // stays an empty array, whatever filepos says.
            const QJsonValue d = f.value(QStringLiteral("filedata%1").arg(i + 1));
            if (d.isNull() || d.isUndefined())
                continue;
            if (!d.isString())
                return false;
            // Without the abort option Qt skips invalid characters and would deliver altered file
            // contents; with it one bad character refuses the answer.
            auto decoded = QByteArray::fromBase64Encoding(d.toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return false;
            row.data[i] = *decoded;
        }
        out.append(row);
    }
    rows = out;
    return true;
}

QByteArray WriteDownFileAnswer(const QList<UpdaterRow> &rows)
{
    QJsonArray list;
    for (const UpdaterRow &r : rows) {
        QJsonObject o;
        o.insert(QStringLiteral("filename"), r.filename);
        o.insert(QStringLiteral("filever"), r.filever);
        o.insert(QStringLiteral("FILEPOS"), r.filepos);
        for (int i = 0; i < 5; ++i) {
            const QString key = QStringLiteral("FileData%1").arg(i + 1);
            // With filepos 2, FileData1 and FileData2 carry base64 and the other three are null.
            // An empty part below filepos is written as an empty string, not as null.
            if (i < r.filepos)
                o.insert(key, QString::fromLatin1(r.data[i].toBase64()));
            else
                o.insert(key, QJsonValue::Null);
        }
        list.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("rows"), list);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

TAppSvr::TAppSvr()
{
    m_configured = ReadAppSvrInfo(m_info);
    if (!m_configured)
        ConfigAppSvr();
}

TAppSvr::Result TAppSvr::getDownFile(QList<UpdaterRow> &rows)
{
    if (!m_configured)
        return Result::Failed;
    bool portOk = false;
    const int port = m_info.HostPort.trimmed().toInt(&portOk);
    // The IP address wins over the host name, which is used when the IP is blank.
    const QString host = m_info.IP.trimmed().isEmpty() ? m_info.HostName.trimmed() : m_info.IP.trimmed();
    // Text that is no number leaves portOk false; numbers must lie in 1 to 65535.
    if (!portOk || port <= 0 || port > 65535 || host.isEmpty())
        return Result::Failed;

    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/getDownFile"));
    if (!url.isValid())
        return Result::Failed;

    QNetworkAccessManager manager;
    // Goes straight to the server, whatever proxy the host program has set for itself.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    // A redirect is not followed; it comes back with its 3xx status and fails the test for 200
    // below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The transfer timeout limits silence only; a server that trickles its answer is stopped by the
    // deadline, and one that sends more than any list of files needs by the size cap.
    const int timeout = librarySetting(QStringLiteral("AppServer/Timeout"), 60).toInt();
    // Qt takes 0 as "no timeout", so the lower bound of one second keeps the limit in force for
    // zero, negative or unreadable settings. The default of 60 becomes 60000 ms.
    request.setTransferTimeout(std::max(1, timeout) * 1000);
    const int deadline = librarySetting(QStringLiteral("AppServer/Deadline"), 600).toInt();
    const qint64 maxBytes = librarySetting(QStringLiteral("AppServer/MaxAnswerBytes"), qint64(256) << 20).toLongLong();

    QNetworkReply *reply = manager.get(request);
    bool cut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The lambdas hold a reference to the local cut. Each path below deletes the reply before
    // returning, which ends these connections while cut still exists.
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &cut] {
        cut = true;
        reply->abort();
    });
    auto tooLarge = [reply, maxBytes, &cut](qint64 received) {
        if (received > maxBytes && !cut) {
            cut = true;
            reply->abort();
        }
    };
    // total is -1 while the length is unknown, so the larger value is then what has arrived; a
    // known total above the cap stops the transfer early.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [tooLarge](qint64 received, qint64 total) { tooLarge(std::max(received, total)); });
    // Refuses an oversized answer by its announced length before the body is read. Without that
    // header the value is 0 and the progress check decides.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        tooLarge(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not send its signal again, and the loop would wait
    // for it forever.
    if (!reply->isFinished()) {
        timer.start(std::max(1, deadline) * 1000);
        // Mouse and keyboard events are held back during the wait, while network and timer events
        // still arrive.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    if (cut) {
        delete reply;
        return Result::Failed;
    }
    // Error, status and body are copied out first, since the reply is gone after the delete.
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;

    // These two errors alone bring up the question; a timeout, for example, fails without one. Yes
    // still ends this request as Failed with no second try, and No gives Abandoned, as does a host
    // without widgets when no hook is set.
    if (error == QNetworkReply::ConnectionRefusedError || error == QNetworkReply::HostNotFoundError) {
        if (askYesNo(applicationWindow(), BoxIcon::Information, txt::InfoCaption, txt::AppSvrDown)) {
            ConfigAppSvr();
            return Result::Failed;
        }
        return Result::Abandoned;
    }
    if (error != QNetworkReply::NoError || status != 200)
        return Result::Failed;
    return ParseDownFileAnswer(body, rows) ? Result::Ok : Result::Failed;
}

} // namespace mossbank
