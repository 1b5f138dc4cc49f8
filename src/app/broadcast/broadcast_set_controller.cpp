/*
 * Drives the broadcast network setup of printers. search() sends a search packet and reads the
 * printer list, select() and the setters edit the chosen entry, and setIPByBroadcast() turns that
 * entry into numbered configuration packets sent in a fixed order, awaiting an acknowledgement
 * where one is expected. m_state holds the list, the selection, the busy mark and the running
 * packet number. m_generation lets open() disown a search still in flight, and m_serviceSilent
 * records whether the last packet got any reply at all. A finished static-address setup is written
 * to the stored device rows, then reported by toast and in the audit trail.
 */
#include "app/broadcast/broadcast_set_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/common/rights.h"
#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"
#include "core/storage/audit_trail.h"
#include "core/storage/database_client.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPointer>

#include <tuple>

using namespace broadcast;

namespace {

QString replyText(const ServiceReply &reply)
{
    // A null reply means the service gave no answer at all, which the text keeps apart from a
    // reply with a nonzero code.
    if (!reply)
        return QStringLiteral("no answer from the print service");
    return QStringLiteral("code %1: %2")
        .arg(reply->value(QStringLiteral("code")).toVariant().toString(),
             reply->value(QStringLiteral("msg")).toString());
}

// An address input whose boxes are all empty gives only its dots: that is no address.
QString addressOrEmpty(const QString &address)
{
    const QString trimmed = address.trimmed();
    return QString(trimmed).remove(QLatin1Char('.')).trimmed().isEmpty() ? QString() : trimmed;
}

// Waits for the acknowledgement `expected`. Answers of another packet number or printer (late
// answers of an earlier attempt, or another printer's) are skipped while the wait lasts; what
// has already arrived when it ends is still read, so that a slow round trip does not lose the
// answer queued behind a skipped one. A flood of foreign answers ends the wait too.
QCoro::Task<bool> awaitAcknowledgement(QList<uint> expected)
{
    // At most 65 replies are read; when all of them are foreign, the wait ends with false.
    constexpr int kMostSkipped = 64;
    QDeadlineTimer deadline(BroadcastSetController::kAcknowledgementWaitMs);
    int timeout = BroadcastSetController::kAcknowledgementWaitMs;
    for (int skipped = 0; skipped <= kMostSkipped; ++skipped) {
        const ServiceReply reply = co_await broadcastRec(0, timeout);
        // Any receive that does not come back with code zero ends the wait with false.
        if (!codeIsZero(reply)) {
            LogUtils::d(QStringLiteral("broadcast: no acknowledgement (") + replyText(reply)
                        + QLatin1Char(')'));
            co_return false;
        }
        const QString answer = reply->value(QStringLiteral("data")).toString();
        // The whole tag is compared, so both the packet number and the printer must match.
        if (returnTag(answer) == expected)
            co_return true;
        LogUtils::d(QStringLiteral("broadcast: skipped the acknowledgement ") + strToHexString(answer)
                    + QStringLiteral(" of another packet or printer"));
        // Each receive gets only what is left of the shared deadline, but never less than 1 ms.
        // After the deadline has passed, replies already queued are still read one by one with
        // that 1 ms wait.
        timeout = int(qMax<qint64>(1, deadline.remainingTime()));
    }
    co_return false;
}

} // namespace

BroadcastSetController::BroadcastSetController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

const Device *BroadcastSetController::selectedDevice() const
{
    // An index outside the list, including any index into an empty list, gives nullptr.
    if (m_state.selectedIndex < 0 || m_state.selectedIndex >= m_state.devicesList.size())
        return nullptr;
    return &m_state.devicesList.at(m_state.selectedIndex);
}

Device *BroadcastSetController::selected()
{
    if (m_state.selectedIndex < 0 || m_state.selectedIndex >= m_state.devicesList.size())
        return nullptr;
    return &m_state.devicesList[m_state.selectedIndex];
}

void BroadcastSetController::open()
{
    // The busy mark survives the reset, so an operation still running keeps the page locked. The
    // generation step makes a search started before open() drop its answer.
    const bool busy = m_state.busy;
    m_state = BroadcastSetState();
    m_state.busy = busy;
    ++m_generation;
    emit changed();
}

QCoro::Task<bool> BroadcastSetController::search(int timeoutMs)
{
    if (m_state.busy)
        co_return false;
    Feedback &feedback = m_context.feedback();
    // The busy mark changes without a redraw of its own: the search redraws at its start and
    // with its outcome.
    PageOperation operation(this, feedback, [this](bool busy) { m_state.busy = busy; });
    ++m_state.searchCount;
    // The generation is read before any await, so a later open() can be detected when the answer
    // arrives.
    const int generation = m_generation;
    emit changed();
    operation.showLoading(tr_("reading"));
    LogUtils::d(QStringLiteral("broadcast search ") + QString::number(m_state.searchCount));
    const ServiceReply sent = co_await broadcastSend(searchPacket, timeoutMs);
    if (!codeIsZero(sent))
        LogUtils::d(QStringLiteral("broadcast search not sent (") + replyText(sent) + QLatin1Char(')'));
    if (operation.pageGone())
        co_return false;
    // The answer is read even when sending failed; that failure was only logged.
    const ServiceReply reply = co_await broadcastRec(1, timeoutMs);
    if (operation.pageGone())
        co_return false;
    operation.finish();
    if (generation != m_generation) {
        // The dialog started over meanwhile: this answer belongs to nobody.
        emit changed();
        co_return false;
    }
    if (!codeIsZero(reply)) {
        LogUtils::d(QStringLiteral("broadcast search failed (") + replyText(reply) + QLatin1Char(')'));
        feedback.toast(tr_("BroadcastSearchErr"));
        emit changed();
        co_return false;
    }
    QList<Device> devices;
    const QJsonArray list
        = reply->value(QStringLiteral("custom")).toObject().value(QStringLiteral("printerlist")).toArray();
    for (const QJsonValue &entry : list)
        devices.append(Device::fromMap(entry.toObject()));
    LogUtils::d(QStringLiteral("broadcast search found %1 printer(s)").arg(devices.size()));
    m_state.devicesList = devices;
    // The first printer is selected after each successful search. With an empty list, index 0
    // still yields no selected device.
    m_state.selectedIndex = 0;
    emit changed();
    co_return true;
}

void BroadcastSetController::select(int index)
{
    // Reselecting the current entry, or an index outside the list, changes nothing and emits no
    // redraw.
    if (index < 0 || index >= m_state.devicesList.size() || index == m_state.selectedIndex)
        return;
    m_state.selectedIndex = index;
    LogUtils::d(QStringLiteral("broadcast: selected ") + m_state.devicesList.at(index).toJson());
    emit changed();
}

void BroadcastSetController::setIp(const QString &ip)
{
    // The address fields change without a signal; only setDhcp() emits changed().
    if (Device *d = selected())
        d->ip = ip;
}

void BroadcastSetController::setMask(const QString &mask)
{
    if (Device *d = selected())
        d->mask = mask;
}

void BroadcastSetController::setGateway(const QString &gateway)
{
    if (Device *d = selected())
        d->gateway = gateway;
}

void BroadcastSetController::setDhcp(bool dhcp)
{
    if (Device *d = selected()) {
        d->dhcp = dhcp;
        emit changed();
    }
}

QCoro::Task<> BroadcastSetController::save()
{
    const Device *device = selectedDevice();
    if (m_state.busy || !device)
        co_return;
    // The device is copied before the await, because open() replaces m_state and would leave the
    // pointer dangling.
    const Device d = *device;
    co_await setIPByBroadcast(d.ip, d.sn, d.mask, d.gateway, d.dhcp, d.type);
}

void BroadcastSetController::setBusy(bool busy)
{
    m_state.busy = busy;
    emit changed();
}

bool BroadcastSetController::maySave() const
{
    return rights::mayChangePrinterSettings(m_context);
}

QCoro::Task<BroadcastSaveResult> BroadcastSetController::setIPByBroadcast(QString ip, QString sn,
                                                                          QString mask, QString gateway,
                                                                          bool dhcp, int type)
{
    // A start while another runs is ignored: it returns a default result and shows no toast.
    if (m_state.busy)
        co_return BroadcastSaveResult {};
    if (!maySave()) {
        m_context.feedback().toast(tr_("needEditRight"));
        co_return BroadcastSaveResult {false, QStringLiteral("needEditRight")};
    }
    PageOperation operation(this, m_context.feedback(), &BroadcastSetController::setBusy, tr_("writing"));
    // Packet numbers start at 1 for every setup and then advance with each attempt.
    m_state.packetNumber = 1;

    // Every way out closes the overlay, clears the busy mark and shows one toast.
    // Once packets went out (`asked` is set), the operation log says what was asked of the
    // printer and how it ended.
    QString asked;
    // The references stay valid because finish runs only inside this coroutine. When the page is
    // gone, it returns a default result with no toast or audit entry, so the "" keys never reach
    // reportSetup.
    const auto finish = [this, &operation, &asked, &sn](const char *key, bool ok) {
        operation.finish();
        if (operation.pageGone())
            return BroadcastSaveResult {};
        return reportSetup(key, ok, sn, asked);
    };
    // Cleared so that a silent service during an earlier setup cannot turn this setup's refusal
    // into "errorServiceText".
    m_serviceSilent = false;

    const char *refusal = nullptr;
    const std::optional<SetupPlan> plan = planSetup(sn, ip, mask, gateway, dhcp, type, &refusal);
    if (!plan)
        co_return finish(refusal, false);
    asked = plan->asked;
    const char *failedStep = co_await sendSetup(*plan);
    if (operation.pageGone())
        co_return finish("", false);
    if (failedStep)
        co_return finish(failedStep, false);
    LogUtils::d(QStringLiteral("broadcast setup of ") + sn + QStringLiteral(" done"));
    // With DHCP on, nothing is stored, and a dots-only address is not stored either.
    const QString newAddress = dhcp ? QString() : addressOrEmpty(ip);
    if (!newAddress.isEmpty()) {
        co_await storeNewAddress(sn, newAddress);
        if (operation.pageGone())
            co_return finish("", false);
    }
    co_return finish("设置成功", true);
}

QCoro::Task<> BroadcastSetController::storeNewAddress(QString sn, QString ip)
{
    // Every stored network row of this printer: the device list connects by the stored address.
    auto work = [sn, ip](DatabaseClient &db) -> Expected<int> {
        const Expected<QList<TbGroup>> groups = db.findManyGroups();
        if (!groups)
            return fail(groups.error());
        QList<qint64> groupIds;
        for (const TbGroup &group : *groups)
            groupIds.append(group.id);
        const Expected<QList<TbDevice>> devices = db.findManyDevices(groupIds);
        if (!devices)
            return fail(devices.error());
        int changed = 0;
        for (TbDevice device : *devices) {
            // Only rows with interface 2 or 3 are treated as network rows. Rows already holding
            // the new address are left alone and not counted.
            const bool network = device.interface == 2 || device.interface == 3;
            if (!network || device.sn.value_or(QString()) != sn || device.ip.value_or(QString()) == ip)
                continue;
            device.ip = ip;
            const Expected<TbDevice> updated = db.updateDevice(device);
            if (!updated)
                return fail(updated.error());
            ++changed;
        }
        return changed;
    };
    // The context is watched after the database work; if it is gone, nothing is logged or
    // announced.
    const QPointer<AppContext> context(&m_context);
    const Expected<int> changed = co_await m_context.database().run(std::move(work));
    if (!context)
        co_return;
    if (!changed)
        LogUtils::d(QStringLiteral("broadcast setup: the new address of ") + sn
                    + QStringLiteral(" cannot be stored: ") + changed.error());
    else if (*changed > 0)
        emit context->storedPrintersChanged();
}

BroadcastSaveResult BroadcastSetController::reportSetup(const char *key, bool ok, const QString &sn,
                                                        const QString &asked)
{
    // A step that failed because the print service itself did not answer says so instead.
    const QString shown
        = !ok && m_serviceSilent ? QStringLiteral("errorServiceText") : QString::fromUtf8(key);
    m_context.feedback().toast(trKey(shown));
    // asked is empty only for refusals made before a plan existed, so those leave no audit entry.
    if (!asked.isEmpty()) {
        const QString detail = ok ? asked : asked + QStringLiteral(" (") + trKey(shown) + QLatin1Char(')');
        AuditTrail(m_context.logsCode())
            .record(ok ? QStringLiteral("auditNetworkChanged") : QStringLiteral("auditNetworkFailed"),
                    QStringLiteral("SN ") + sn, detail);
    }
    // A failed result carries the untranslated key, not the toast text.
    return BroadcastSaveResult {ok, ok ? QString() : shown};
}

std::optional<BroadcastSetController::SetupPlan>
BroadcastSetController::planSetup(const QString &sn, QString ip, QString mask, QString gateway, bool dhcp,
                                  int type, const char **refusal)
{
    // These refusals come before any packet is sent. The text of serialNumberProblem goes only to
    // the log, and the refusal carries a fixed key.
    if (sn.isEmpty()) {
        *refusal = "sn号不允许为空";
        return std::nullopt;
    }
    if (const auto problem = serialNumberProblem(sn)) {
        LogUtils::d(QStringLiteral("broadcast setup refused: ") + *problem);
        *refusal = "snInvalidChar";
        return std::nullopt;
    }
    // Dots-only inputs become "", which skips their step and leaves them out of the audit text.
    ip = addressOrEmpty(ip);
    mask = addressOrEmpty(mask);
    gateway = addressOrEmpty(gateway);
    LogUtils::d(QStringLiteral("broadcast setup of %1 (%2): ip %3, mask %4, gateway %5, dhcp %6")
                    .arg(sn, type == 2 ? QStringLiteral("WIFI") : QStringLiteral("NET"), ip, mask, gateway,
                         dhcp ? QStringLiteral("on") : QStringLiteral("off")));
    SetupPlan plan;
    plan.snHex = snToHex(sn);
    plan.prefix = configPrefix(plan.snHex);
    plan.type = type;
    plan.dhcp = dhcp;

    // Every instruction is built before the first packet goes out: an address that is not one
    // leaves the printer untouched.
    if (!dhcp) {
        // With DHCP on, no address step is built, whatever the fields hold.
        const std::tuple<Step, QString, const char *> steps[] = {{IpStep, ip, "IpSettingErr"},
                                                                 {MaskStep, mask, "MaskSettingErr"},
                                                                 {GatewayStep, gateway, "GatewaySettingErr"}};
        for (const auto &[step, value, errorKey] : steps) {
            if (value.isEmpty())
                continue;
            // An instruction that cannot be built refuses the whole setup with that field's key,
            // before anything is sent.
            const Expected<QString> instruction = getKeyByNetOrWifi(type, step, value);
            if (!instruction) {
                LogUtils::d(QStringLiteral("broadcast setup refused: ") + instruction.error());
                *refusal = errorKey;
                return std::nullopt;
            }
            plan.addressSteps.append({*instruction, errorKey});
        }
    }

    QStringList parts {type == 2 ? QStringLiteral("WIFI") : QStringLiteral("NET")};
    if (!dhcp) {
        if (!ip.isEmpty())
            parts << QStringLiteral("IP ") + ip;
        if (!mask.isEmpty())
            parts << QStringLiteral("mask ") + mask;
        if (!gateway.isEmpty())
            parts << QStringLiteral("gateway ") + gateway;
    }
    parts << (dhcp ? QStringLiteral("DHCP on") : QStringLiteral("DHCP off"));
    plan.asked = parts.join(QStringLiteral(", "));
    return plan;
}

QCoro::Task<const char *> BroadcastSetController::sendSetup(SetupPlan plan)
{
    // The plan lives in this frame, so snHex and prefix stay valid across the awaits. The pointer
    // tells whether the controller still exists after each await.
    const QPointer<BroadcastSetController> self(this);
    const QString &snHex = plan.snHex;
    const QString &prefix = plan.prefix;
    // The order is unlock, the address steps, DHCP, save and restart; the first failure stops the
    // rest and names its step. A vanished controller also gives nullptr, which the caller
    // separates from success by checking pageGone() first.
    const bool unlocked = co_await setIPMsg(snHex, prefix, unlockInstruction, true);
    if (!self)
        co_return nullptr;
    if (!unlocked)
        co_return "UnlockSettingErr";

    for (const AddressStep &s : std::as_const(plan.addressSteps)) {
        const bool done = co_await setIPMsg(snHex, prefix, s.instruction, true);
        if (!self)
            co_return nullptr;
        if (!done)
            co_return s.errorKey;
    }

    const Expected<QString> dhcpInstruction
        = getKeyByNetOrWifi(plan.type, DhcpStep, plan.dhcp ? QStringLiteral("1") : QStringLiteral("0"));
    bool dhcpSet = false;
    // A DHCP instruction that cannot be built is reported as DHCPSettingErr, the same as an
    // unanswered one.
    if (dhcpInstruction)
        dhcpSet = co_await setIPMsg(snHex, prefix, *dhcpInstruction, true);
    if (!self)
        co_return nullptr;
    if (!dhcpSet)
        co_return "DHCPSettingErr";

    // Save and restart bring no answer; they count as done only when the service sent them.
    const bool saved = co_await setIPMsg(snHex, prefix, saveInstruction, false);
    if (!self)
        co_return nullptr;
    if (!saved)
        co_return "SaveSettingErr";
    const bool restarted = co_await setIPMsg(snHex, prefix, restartInstruction, false);
    if (!self)
        co_return nullptr;
    if (!restarted)
        co_return "RestartSettingErr";
    co_return nullptr;
}

QCoro::Task<bool> BroadcastSetController::setIPMsg(QString snHex, QString prefix, QString instruction,
                                                   bool waitForAnswer)
{
    QPointer<BroadcastSetController> self(this);
    // Packets that expect no answer are sent once. Those that do get kAttempts tries, stopping at
    // the first acknowledgement.
    const int attempts = waitForAnswer ? kAttempts : 1;
    bool result = false;
    for (int attempt = 0; attempt < attempts && !result; ++attempt) {
        const int number = m_state.packetNumber;
        const QString packet = configPacket(prefix, number, instruction);
        LogUtils::d(QStringLiteral("broadcast packet ") + packet);
        const ServiceReply sent = co_await broadcastSend(packet, kSendTimeoutMs);
        if (!self)
            co_return false;
        // This is set on every attempt, so it keeps the state of the last packet; a reply with a
        // nonzero code does not count as silence.
        m_serviceSilent = !sent;
        if (!codeIsZero(sent)) {
            LogUtils::d(QStringLiteral("broadcast packet not sent (") + replyText(sent) + QLatin1Char(')'));
        } else if (!waitForAnswer) {
            result = true;
        } else {
            result = co_await awaitAcknowledgement(sendCodeTag(number, snHex));
            if (!self)
                co_return false;
        }
        // The number advances after every attempt, failed ones included. A retry therefore carries
        // a new number, and a late acknowledgement of an earlier try is skipped. The number wraps
        // from 255 to 0.
        m_state.packetNumber = (m_state.packetNumber + 1) & 0xFF;
    }
    co_return result;
}
