#pragma once

#include "core/codec/broadcast_packet.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class AppContext;

// The state of the broadcast network setup dialog. It belongs to one controller, so that a
// dialog opened again (or a command-line job) starts from nothing.
struct BroadcastSetState
{
    QList<broadcast::Device> devicesList; // printers of the last search
    int selectedIndex = 0;
    int packetNumber = 1; // 0-255; 1 at the start of every save
    int searchCount = 0;
    bool busy = false; // a search or a save is running
};

// How a save ended: done, or the localization key of the step that failed.
struct BroadcastSaveResult
{
    bool ok = false;
    QString errorKey;
};

// Network setup by broadcast (the dialog "AutoSetIP" opens, and `vesmar-cli net`): searches the
// local network through the print service, lists the printers that answer by serial number, and
// configures one of them with packets addressed to its serial number: unlock, IP address, mask
// and gateway (DHCP off only), DHCP, save and restart. Every packet but save and restart is
// sent up to three times until the addressed printer acknowledges it.
//
// Outcomes go to the Feedback as toasts; a search and a save also say how they ended.
class BroadcastSetController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSearchTimeoutMs = 5000;
    static constexpr int kSendTimeoutMs = 2000;
    static constexpr int kAcknowledgementWaitMs = 1000;
    static constexpr int kAttempts = 3;

    explicit BroadcastSetController(AppContext &context, QObject *parent = nullptr);

    const BroadcastSetState &state() const { return m_state; }
    // The selected printer; null when the search found none.
    const broadcast::Device *selectedDevice() const;

    // The dialog opens: the list, the selection and the counters start over.
    void open();
    // "search": the list becomes the printers that answered; false (and "BroadcastSearchErr")
    // when the service gave no answer or a failure. `timeoutMs` is how long the service listens.
    QCoro::Task<bool> search(int timeoutMs = kSearchTimeoutMs);
    // A tap on a row of the list.
    void select(int index);
    // Edits of the settings panel, stored into the selected printer at once.
    void setIp(const QString &ip);
    void setMask(const QString &mask);
    void setGateway(const QString &gateway);
    void setDhcp(bool dhcp);

    // Whether the logged-in account may save network settings (edit_flag); the search and the
    // self-test page are open to every account.
    bool maySave() const;
    // "save": setIPByBroadcast for the selected printer with its current values; nothing when
    // the search found none or while busy.
    QCoro::Task<> save();
    // The whole configuration sequence for one printer (`type` 1 wired, 2 wireless). Shows the
    // loading overlay throughout and one toast at the end. Refused ("needEditRight") without
    // the right to change printer settings.
    QCoro::Task<BroadcastSaveResult> setIPByBroadcast(QString ip, QString sn, QString mask, QString gateway,
                                                      bool dhcp, int type);
    // Sends one packet, up to three times when an answer is awaited; true when the printer
    // acknowledged it (or, without waiting, when the service sent it). The packet number
    // advances after every attempt.
    QCoro::Task<bool> setIPMsg(QString snHex, QString prefix, QString instruction, bool waitForAnswer);

    // Sets the next packet number (for the packet-number tests; a save starts from 1 anyway).
    void setPacketNumber(int packetNumber) { m_state.packetNumber = packetNumber & 0xFF; }

signals:
    void changed();

private:
    // A configuration checked and built before the first packet goes out.
    struct AddressStep
    {
        QString instruction;
        const char *errorKey; // the localization key shown when the printer refuses it
    };
    struct SetupPlan
    {
        QString snHex;
        QString prefix;
        int type = 1;
        bool dhcp = false;
        QList<AddressStep> addressSteps; // IP, mask, gateway as given (none with DHCP)
        QString asked; // what is asked of the printer, for the operation log
    };

    broadcast::Device *selected();
    void setBusy(bool busy);
    // The steps of setIPByBroadcast: the plan (none, with the key of the refusal, when the serial
    // number or an address is unusable), the packets (the key of the step that failed, or
    // null), the ending toast and log entry.
    static std::optional<SetupPlan> planSetup(const QString &sn, QString ip, QString mask, QString gateway,
                                              bool dhcp, int type, const char **refusal);
    QCoro::Task<const char *> sendSetup(SetupPlan plan);
    BroadcastSaveResult reportSetup(const char *key, bool ok, const QString &sn, const QString &asked);
    // After a static address was set: the stored network rows of the printer take it.
    QCoro::Task<> storeNewAddress(QString sn, QString ip);

    AppContext &m_context;
    BroadcastSetState m_state;
    int m_generation = 0; // advanced by open(): a search started before belongs to nobody
    bool m_serviceSilent = false; // the print service gave no reply to the last packet
};
