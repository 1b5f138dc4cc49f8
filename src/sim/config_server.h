#pragma once

#include "taskfront/loopback_http_server.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace vesmar::sim {

// The maker's configuration server: lists the model files of a folder and serves them.
// ".dll" files are served as they are, ".json" sources packed as the console expects.
// Each listed entry is named by the first model its file holds.
class ConfigServer : public QObject
{
    Q_OBJECT

public:
    explicit ConfigServer(const QString &folder, QObject *parent = nullptr);

    quint16 listen(quint16 port);
    quint16 port() const { return m_server.port(); }

    // Control: "folder", "listStatus" (HTTP status of the list reply, 0 normal),
    // "fileFailures" ({model: failures to come}), "delayMs".
    bool configure(const QJsonObject &json, QString *error);
    QJsonObject toJson() const;
    void reset(const QString &folder);

private:
    struct Entry
    {
        QString name; // vs_name
        QString fileName; // in the folder
        QString urlName; // as served
    };
    QList<Entry> entries() const;
    void handle(const QHttpServerRequest &request, QTcpSocket *socket, QHttpServerResponder &&responder);

    taskfront::LoopbackHttpServer m_server;
    QString m_folder;
    int m_listStatus = 0;
    int m_delayMs = 0;
    QHash<QString, int> m_fileFailures;
    QJsonArray m_requests;
};

} // namespace vesmar::sim
