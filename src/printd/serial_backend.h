#pragma once

#include "printd/port_backend.h"
#include "printd/serial_settings.h"

class QSerialPort;

namespace vesmar::printd {

// A serial printer's line (QSerialPort). The port is taken exclusively (lock file and
// TIOCEXCL), so a port that another program holds answers busy instead of mixing two
// conversations on one wire. An open proves only that the port exists: whether a printer
// listens with these settings shows at the first read.
class SerialBackend : public PortBackend
{
    Q_OBJECT

public:
    // `path`: the device ("/dev/ttyUSB0"), already resolved from the console's port name.
    SerialBackend(QString path, const SerialSettings &settings, QObject *parent = nullptr);
    ~SerialBackend() override;

    void open() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 pendingOutput() const override;
    void close() override;
    QString describe() const override;

private:
    void dropPort();
    void onError(int error);

    QString m_path;
    SerialSettings m_settings;
    QSerialPort *m_port = nullptr;
};

} // namespace vesmar::printd
