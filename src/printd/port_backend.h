#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace vesmar::printd {

// One printer port as a session sees it: opened once, then written and read as a byte
// stream until it is closed or breaks. Every call returns at once; outcomes arrive as
// signals on the thread's event loop, so that no printer ever waits for another.
class PortBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts opening; opened() or failed() follows, never both.
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    // Queues bytes for the printer; false when the port cannot take them (failed() follows).
    virtual bool write(const QByteArray &bytes) = 0;
    // Bytes the printer sent that nobody read yet.
    virtual QByteArray readAll() = 0;
    // Bytes written but not yet taken by the printer, as far as the port can tell: a session
    // answers a plain write once this reaches 0.
    virtual qint64 pendingOutput() const = 0;
    virtual void close() = 0;
    // False for a port with no channel back from the printer: tasks that read are refused.
    virtual bool canRead() const { return true; }
    // For logs and error messages: "NET 192.168.1.20:9100".
    virtual QString describe() const = 0;

signals:
    void opened();
    // The open or the port failed; `code` is a reply code, `message` says why.
    void failed(int code, const QString &message);
    void readyRead();
    // The printer closed the port or the port broke while open.
    void broken(const QString &message);
};

} // namespace vesmar::printd
