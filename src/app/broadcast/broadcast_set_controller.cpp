#include "app/broadcast/broadcast_set_controller.h"

#include "core/base/log_utils.h"
#include "core/codec/hex_transfer.h"
#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/i18n/translator.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"
#include "core/storage/audit_trail.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QPointer>

#include <tuple>

using namespace broadcast;

namespace {

QString replyText(const ServiceReply &reply)
{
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
    constexpr int kMostSkipped = 64;
    QDeadlineTimer deadline(BroadcastSetController::kAcknowledgementWaitMs);
    int timeout = BroadcastSetController::kAcknowledgementWaitMs;
    for (int skipped = 0; skipped <= kMostSkipped; ++skipped) {
        const ServiceReply reply = co_await broadcastRec(0, timeout);
        if (!codeIsZero(reply)) {
            LogUtils::d(QStringLiteral("broadcast: no acknowledgement (") + replyText(reply)
                        + QLatin1Char(')'));
            co_return false;
        }
        const QString answer = reply->value(QStringLiteral("data")).toString();
        if (returnTag(answer) == expected)
            co_return true;
        LogUtils::d(QStringLiteral("broadcast: skipped the acknowledgement ") + strToHexString(answer)
                    + QStringLiteral(" of another packet or printer"));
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
    QPointer<BroadcastSetController> self(this);
    Feedback &feedback = m_context.feedback();
    m_state.busy = true;
    ++m_state.searchCount;
    const int generation = m_generation;
    emit changed();
    feedback.showLoading(tr_("reading"));
    LogUtils::d(QStringLiteral("broadcast search ") + QString::number(m_state.searchCount));
    const ServiceReply sent = co_await broadcastSend(searchPacket, timeoutMs);
    if (!codeIsZero(sent))
        LogUtils::d(QStringLiteral("broadcast search not sent (") + replyText(sent) + QLatin1Char(')'));
    if (!self) {
        feedback.hideLoading();
        co_return false;
    }
    const ServiceReply reply = co_await broadcastRec(1, timeoutMs);
    feedback.hideLoading();
    if (!self)
        co_return false;
    m_state.busy = false;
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
    m_state.selectedIndex = 0;
    emit changed();
    co_return true;
}

void BroadcastSetController::select(int index)
{
    if (index < 0 || index >= m_state.devicesList.size() || index == m_state.selectedIndex)
        return;
    m_state.selectedIndex = index;
    LogUtils::d(QStringLiteral("broadcast: selected ") + m_state.devicesList.at(index).toJson());
    emit changed();
}

void BroadcastSetController::setIp(const QString &ip)
{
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
    const Device d = *device;
    co_await setIPByBroadcast(d.ip, d.sn, d.mask, d.gateway, d.dhcp, d.type);
}

QCoro::Task<BroadcastSaveResult> BroadcastSetController::setIPByBroadcast(QString ip, QString sn,
                                                                          QString mask, QString gateway,
                                                                          bool dhcp, int type)
{
    if (m_state.busy)
        co_return BroadcastSaveResult {};
    QPointer<BroadcastSetController> self(this);
    Feedback &feedback = m_context.feedback();
    m_state.busy = true;
    emit changed();
    feedback.showLoading(tr_("writing"));
    m_state.packetNumber = 1;

    // Every way out closes the overlay, clears the busy mark and shows one toast. A step that
    // failed because the print service itself did not answer says so instead.
    // Once packets went out, the operation log says what was asked of the printer and how it
    // ended.
    bool sent = false;
    QString asked;
    const auto finish = [&feedback, self, &sent, &asked, &sn](const char *key, bool ok) {
        feedback.hideLoading();
        if (!self)
            return BroadcastSaveResult {};
        self->m_state.busy = false;
        emit self->changed();
        const QString shown
            = !ok && self->m_serviceSilent ? QStringLiteral("errorServiceText") : QString::fromUtf8(key);
        feedback.toast(trKey(shown));
        if (sent) {
            const QString detail = ok ? asked : asked + QStringLiteral(" (") + trKey(shown) + QLatin1Char(')');
            AuditTrail(self->m_context.logsCode())
                .record(ok ? QStringLiteral("auditNetworkChanged") : QStringLiteral("auditNetworkFailed"),
                        QStringLiteral("SN ") + sn, detail);
        }
        return BroadcastSaveResult {ok, ok ? QString() : shown};
    };
    m_serviceSilent = false;

    if (sn.isEmpty())
        co_return finish("sn号不允许为空", false);
    if (const auto problem = serialNumberProblem(sn)) {
        LogUtils::d(QStringLiteral("broadcast setup refused: ") + *problem);
        co_return finish("snInvalidChar", false);
    }
    ip = addressOrEmpty(ip);
    mask = addressOrEmpty(mask);
    gateway = addressOrEmpty(gateway);
    LogUtils::d(QStringLiteral("broadcast setup of %1 (%2): ip %3, mask %4, gateway %5, dhcp %6")
                    .arg(sn, type == 2 ? QStringLiteral("WIFI") : QStringLiteral("NET"), ip, mask, gateway,
                         dhcp ? QStringLiteral("on") : QStringLiteral("off")));
    const QString snHex = snToHex(sn);
    const QString prefix = configPrefix(snHex);

    // Every instruction is built before the first packet goes out: an address that is not one
    // leaves the printer untouched.
    struct AddressStep
    {
        QString instruction;
        const char *errorKey;
    };
    QList<AddressStep> addressSteps;
    if (!dhcp) {
        const std::tuple<Step, QString, const char *> steps[] = {{IpStep, ip, "IpSettingErr"},
                                                                 {MaskStep, mask, "MaskSettingErr"},
                                                                 {GatewayStep, gateway, "GatewaySettingErr"}};
        for (const auto &[step, value, errorKey] : steps) {
            if (value.isEmpty())
                continue;
            const Expected<QString> instruction = getKeyByNetOrWifi(type, step, value);
            if (!instruction) {
                LogUtils::d(QStringLiteral("broadcast setup refused: ") + instruction.error());
                co_return finish(errorKey, false);
            }
            addressSteps.append({*instruction, errorKey});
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
    asked = parts.join(QStringLiteral(", "));
    sent = true;
    const bool unlocked = co_await setIPMsg(snHex, prefix, unlockInstruction, true);
    if (!self)
        co_return finish("", false);
    if (!unlocked)
        co_return finish("UnlockSettingErr", false);

    for (const AddressStep &s : std::as_const(addressSteps)) {
        const bool done = co_await setIPMsg(snHex, prefix, s.instruction, true);
        if (!self)
            co_return finish("", false);
        if (!done)
            co_return finish(s.errorKey, false);
    }

    const Expected<QString> dhcpInstruction
        = getKeyByNetOrWifi(type, DhcpStep, dhcp ? QStringLiteral("1") : QStringLiteral("0"));
    bool dhcpSet = false;
    if (dhcpInstruction)
        dhcpSet = co_await setIPMsg(snHex, prefix, *dhcpInstruction, true);
    if (!self)
        co_return finish("", false);
    if (!dhcpSet)
        co_return finish("DHCPSettingErr", false);

    // Save and restart bring no answer; they count as done only when the service sent them.
    const bool saved = co_await setIPMsg(snHex, prefix, saveInstruction, false);
    if (!self)
        co_return finish("", false);
    if (!saved)
        co_return finish("SaveSettingErr", false);
    const bool restarted = co_await setIPMsg(snHex, prefix, restartInstruction, false);
    if (!self)
        co_return finish("", false);
    if (!restarted)
        co_return finish("RestartSettingErr", false);
    LogUtils::d(QStringLiteral("broadcast setup of ") + sn + QStringLiteral(" done"));
    co_return finish("设置成功", true);
}

QCoro::Task<bool> BroadcastSetController::setIPMsg(QString snHex, QString prefix, QString instruction,
                                                   bool waitForAnswer)
{
    QPointer<BroadcastSetController> self(this);
    const int attempts = waitForAnswer ? kAttempts : 1;
    bool result = false;
    for (int attempt = 0; attempt < attempts && !result; ++attempt) {
        const int number = m_state.packetNumber;
        const QString packet = configPacket(prefix, number, instruction);
        LogUtils::d(QStringLiteral("broadcast packet ") + packet);
        const ServiceReply sent = co_await broadcastSend(packet, kSendTimeoutMs);
        if (!self)
            co_return false;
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
        m_state.packetNumber = (m_state.packetNumber + 1) & 0xFF;
    }
    co_return result;
}
