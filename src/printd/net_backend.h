#pragma once

#include "printd/port_backend.h"

#include <QHostAddress>
#include <QTimer>

class QTcpSocket;

namespace vesmar::printd {

// A network printer's raw port (TCP, 9100 by default). One connect attempt with its own
// time-out: the console retries opens itself, and each of its tasks has a time limit.
class NetBackend : public PortBackend
{
    Q_OBJECT

public:
    NetBackend(const QHostAddress &address, quint16 port, int connectTimeoutMs, QObject *parent = nullptr);
    ~NetBackend() override;

    void open() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 pendingOutput() const override;
    void close() override;
    QString describe() const override;

private:
    void dropSocket();

    QHostAddress m_address;
    quint16 m_port;
    int m_connectTimeoutMs;
    QTcpSocket *m_socket = nullptr;
    QTimer m_connectTimer;
    bool m_open = false;
};

} // namespace vesmar::printd
