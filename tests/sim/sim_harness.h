#pragma once

#include "sim/simulator.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A simulator started in this process on a free loopback port with the sample models and a
// fleet given by the test (or the fleet file the options name), and an HTTP client that talks to it.
// Everything goes through HTTP; the simulator's objects are never touched directly.
class SimHarness
{
public:
    struct Http
    {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QJsonObject json;
        qint64 elapsedMs = 0;
    };

    explicit SimHarness(const QJsonArray &printers, vesmar::sim::SimulatorOptions options = {});

    bool started() const { return m_started; }
    QString startError() const { return m_error; }
    quint16 port() const { return m_simulator->port(); }
    vesmar::sim::Simulator &simulator() { return *m_simulator; }
    QString tempPath(const QString &name) const { return m_dir.filePath(name); }

    // One print-service task; the reply object (empty when the exchange failed).
    QJsonObject task(const QString &funcname, const QJsonObject &params, const QString &printerId = {});
    Http post(const QByteArray &body, int port = 0, const QByteArray &host = {});
    Http request(const QByteArray &method, const QString &path, const QByteArray &body = {}, int port = 0,
                 const QByteArray &host = {});

    QJsonObject printer(const QString &sn);
    Http change(const QString &sn, const QJsonObject &changes);
    QString open(const QString &sn);

    // Commands of the printers' language, as hexadecimal byte text.
    static QString getKey(int id, int length);
    static QString setKey(int id, const QByteArray &value, int length = -1);
    static QString getVal(const QByteArray &name);
    static QString setVal(const QByteArray &name, const QByteArray &value);
    static QString doCommand(const QByteArray &name, const QByteArray &arg1 = {},
                             const QByteArray &arg2 = {});
    static QString hex(const QByteArray &bytes);
    static QByteArray bytes(const QString &hex);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vesmar::sim::Simulator> m_simulator;
    QNetworkAccessManager m_network;
    bool m_started = false;
    QString m_error;
};
