#pragma once

#include "sim/command_decoder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

namespace vesmar::sim {

class Fleet;
class SimClock;
class VirtualPrinter;
enum class PrinterInterface;

// One serial or USB printer of the fleet behind a pseudo-terminal: a print service opens
// the slave as it would the printer's port and hears only what the wire would carry.
//
// - Serial: the slave is found through an alias (the printer's port name, "COM3"). The line
//   settings the service gave the slave are read through the master before every command;
//   a printer set differently hears garbage and stays silent.
// - USB: a printer-class tree of its own (sysfs files with the 1284 device ID and serial
//   number, and usb/lp0 standing for the device node). Unplugging removes the node and
//   closes the master, so the service sees the hang-up a real unplug gives; switching the
//   printer off does the same, since a USB device without power leaves the bus.
//
// The printer is looked up by serial number at every use, as NetEndpoint does.
class PtyEndpoint : public QObject
{
    Q_OBJECT

public:
    // `treeDir`: where a USB printer's tree goes; `location`: its bus port ("1-3").
    PtyEndpoint(Fleet &fleet, SimClock &clock, QString sn, PrinterInterface kind, QString treeDir = {},
                QString location = {}, QObject *parent = nullptr);
    ~PtyEndpoint() override;

    const QString &sn() const { return m_sn; }
    bool isUsb() const;
    QString slavePath() const { return m_slavePath; }
    QString alias() const { return m_alias; }
    QString sysfsRoot() const;
    QString devRoot() const;
    // Whether a program holds the slave open: the master reports a hang-up while none does.
    bool heldOpen() const;
    bool active() const { return m_master >= 0; }
    // Bytes read from the line so far, heard or not: a test that changes the line waits for them.
    qint64 bytesIn() const { return m_bytesIn; }

    bool start(QString *error);
    // Follows the printer after a control call: unplugged, plugged in again, gone.
    QString sync();

private:
    VirtualPrinter *printer() const;
    static bool gone(const VirtualPrinter &printer);
    bool openPty(QString *error);
    void closePty();
    bool writeTree(QString *error);
    bool linkNode(QString *error);
    void receive();
    void waitForOpener();
    bool lineMatches(const VirtualPrinter &printer) const;
    void sendDue();

    struct Answer
    {
        qint64 dueMs = 0;
        QByteArray bytes;
    };

    Fleet &m_fleet;
    SimClock &m_clock;
    QString m_sn;
    PrinterInterface m_kind;
    QString m_treeDir;
    QString m_location;
    QString m_alias;
    QString m_slavePath;
    int m_master = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_openerCheck;
    QTimer m_sendTimer;
    CommandDecoder m_decoder;
    QList<Answer> m_answers;
    qint64 m_bytesIn = 0;
};

} // namespace vesmar::sim
