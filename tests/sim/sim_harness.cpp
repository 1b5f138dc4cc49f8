#include "sim_harness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

SimHarness::SimHarness(const QJsonArray &printers, vesmar::sim::SimulatorOptions options)
{
    if (options.fleetFile.isEmpty()) {
        options.fleetFile = m_dir.filePath(QStringLiteral("fleet.json"));
        QFile file(options.fleetFile);
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(QJsonObject {{QStringLiteral("printers"), printers}}).toJson());
    }
    if (options.modelsDir.isEmpty())
        options.modelsDir = QStringLiteral(VESMAR_SOURCE_DIR "/data/models");
    m_simulator = std::make_unique<vesmar::sim::Simulator>(options);
    m_started = m_simulator->start(&m_error);
}

SimHarness::Http SimHarness::request(const QByteArray &method, const QString &path, const QByteArray &body,
                                     int port, const QByteArray &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port > 0 ? port : m_simulator->port());
    url.setPath(path.section(QLatin1Char('?'), 0, 0));
    if (path.contains(QLatin1Char('?')))
        url.setQuery(path.section(QLatin1Char('?'), 1));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(15000);
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Http result;
    result.elapsedMs = timer.elapsed();
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QNetworkReply::TimeoutError;
    } else {
        result.error = reply->error();
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body).object();
    reply->deleteLater();
    return result;
}

SimHarness::Http SimHarness::post(const QByteArray &body, int port, const QByteArray &host)
{
    return request("POST", QStringLiteral("/"), body, port, host);
}

QJsonObject SimHarness::task(const QString &funcname, const QJsonObject &params, const QString &printerId)
{
    const QJsonObject task {{QStringLiteral("taskid"), QStringLiteral("123")},
                            {QStringLiteral("printerid"), printerId},
                            {QStringLiteral("funcname"), funcname},
                            {QStringLiteral("params"), params},
                            {QStringLiteral("custom"), QJsonObject()}};
    return post(QJsonDocument(task).toJson(QJsonDocument::Compact)).json;
}

QJsonObject SimHarness::printer(const QString &sn)
{
    return request("GET", QStringLiteral("/sim/printers/") + sn)
        .json.value(QLatin1String("printer"))
        .toObject();
}

SimHarness::Http SimHarness::change(const QString &sn, const QJsonObject &changes)
{
    return request("POST", QStringLiteral("/sim/printers/") + sn, QJsonDocument(changes).toJson());
}

QString SimHarness::open(const QString &sn)
{
    const QJsonObject state = printer(sn);
    QJsonObject params {{QStringLiteral("model"), QStringLiteral("ANY")},
                        {QStringLiteral("desc"), QString()}};
    const QString kind = state.value(QLatin1String("interface")).toString();
    if (kind == QLatin1String("USB")) {
        params.insert(QStringLiteral("type"), QStringLiteral("USB"));
        params.insert(QStringLiteral("sn"), sn);
    } else if (kind == QLatin1String("NET")) {
        params.insert(QStringLiteral("type"), QStringLiteral("NET"));
        params.insert(QStringLiteral("ip"), state.value(QLatin1String("ip")));
        params.insert(QStringLiteral("port"), state.value(QLatin1String("port")));
    } else {
        params.insert(QStringLiteral("type"), state.value(QLatin1String("comPort")));
        params.insert(QStringLiteral("baunrate"), state.value(QLatin1String("baudRate")));
        params.insert(QStringLiteral("party"), state.value(QLatin1String("parity")));
        params.insert(QStringLiteral("stopbit"), state.value(QLatin1String("stopBit")));
        params.insert(QStringLiteral("control"), state.value(QLatin1String("flowControl")));
    }
    return task(QStringLiteral("PrinterOpen"), params).value(QLatin1String("printerid")).toString();
}

QString SimHarness::hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray SimHarness::bytes(const QString &hex)
{
    return QByteArray::fromHex(hex.toLatin1());
}

static QByteArray keyRecord(int id, int length)
{
    QByteArray record;
    record.append('\0');
    record.append(char(id & 0xff));
    record.append(char((id >> 8) & 0xff));
    record.append(char(length));
    return record;
}

QString SimHarness::getKey(int id, int length)
{
    return hex(QByteArray("\x1b\x1c& V1 getkey\r\n") + keyRecord(id, length));
}

QString SimHarness::setKey(int id, const QByteArray &value, int length)
{
    return hex(QByteArray("\x1b\x1c& V1 setkey\r\n") + keyRecord(id, length < 0 ? int(value.size()) : length)
               + value);
}

QString SimHarness::getVal(const QByteArray &name)
{
    return hex(QByteArray("\x1b\x1c& V1 getval \"") + name + "\"\r\n");
}

QString SimHarness::setVal(const QByteArray &name, const QByteArray &value)
{
    return hex(QByteArray("\x1b\x1c& V1 setval \"") + name + "\" \"" + value + "\"\r\n");
}

QString SimHarness::doCommand(const QByteArray &name, const QByteArray &arg1, const QByteArray &arg2)
{
    QByteArray text = QByteArray("\x1b\x1c& V1 do \"") + name + "\"";
    if (!arg1.isEmpty() || !arg2.isEmpty())
        text += " \"" + arg1 + "\" \"" + arg2 + "\"";
    return hex(text + "\r\n");
}
