#pragma once

#include "taskfront/loopback_http_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vesmar::sim {

// The maker's update server: answers the version check with the published version and
// serves the installer with its detached signature (the installer's URL followed by
// ".sig"). The signature is made elsewhere and handed over as a file: the simulator holds
// no signing key.
class UpdateServer : public QObject
{
    Q_OBJECT

public:
    struct Offer
    {
        QString version;
        QString describe;
        QString file;
        QString signature;
    };

    explicit UpdateServer(const Offer &offer, QObject *parent = nullptr);

    quint16 listen(quint16 port);
    quint16 port() const { return m_server.port(); }

    // Control: "version", "describe", "file", "signature", "sendLength" (false: the
    // installer is sent without its size), "status" (HTTP status of the check, 0 normal).
    bool configure(const QJsonObject &json, QString *error);
    QJsonObject toJson() const;
    void reset(const Offer &offer);

private:
    void handle(const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder);
    QString fileUrl() const;

    taskfront::LoopbackHttpServer m_server;
    Offer m_offer;
    bool m_sendLength = true;
    int m_status = 0;
    QJsonArray m_checks;
    int m_downloads = 0;
};

} // namespace vesmar::sim
