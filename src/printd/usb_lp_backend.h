#pragma once

#include "printd/port_backend.h"

#include <QSocketNotifier>

#include <memory>

namespace vesmar::printd {

// A USB printer through the kernel's printer-class driver: one character device
// (/dev/usb/lpN) read and written without blocking. The driver lets one program open it
// at a time (EBUSY); a lock on the open file keeps two services apart where the device
// node itself does not. Unplugging shows as a hang-up or ENODEV/EIO and breaks the session.
class UsbLpBackend : public PortBackend
{
    Q_OBJECT

public:
    // `bidirectional`: false for a one-way interface, whose device is never read.
    UsbLpBackend(QString devicePath, QString id, bool bidirectional, QObject *parent = nullptr);
    ~UsbLpBackend() override;

    void open() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    QByteArray readAll() override;
    qint64 pendingOutput() const override;
    void close() override;
    QString describe() const override;
    bool canRead() const override { return m_bidirectional; }

private:
    void onReadable();
    void flushOutput();
    void fail(const QString &why);
    void closeFd();

    QString m_path;
    QString m_id;
    bool m_bidirectional;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QByteArray m_in;
    QByteArray m_out;
};

} // namespace vesmar::printd
