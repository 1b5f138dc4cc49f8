/*
 * Performs one printer's share of the certificate and 802.1X writes, turning each service reply
 * into a `CertificateAnswer` of success, silence or a message. The certificate task announces each
 * given part with a "WriteData" instruction and then sends its block as hex. After a part gets no
 * reply, the remaining parts are marked as not sent instead of being tried. The server task
 * unlocks the parameters, sets the three text keys, then saves and restarts the printer. Both
 * tasks report a printer that is no longer connected before sending anything and return failure
 * lines only, so an empty list means success.
 */
#include "app/certificate/certificate_tasks.h"

#include "app/common/app_context.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/error_text.h"
#include "core/codec/hex_transfer.h"
#include "core/i18n/translator.h"

#include <QVariantMap>

namespace {

CertificateAnswer answerOf(const ServiceReply &reply)
{
    CertificateAnswer answer;
    // No reply, or an empty one, is silence, which callers read as a printer that will not answer
    // later steps either.
    if (!reply || reply->isEmpty()) {
        answer.silent = true;
        answer.msg = trKey(QStringLiteral("respondFailed"));
        return answer;
    }
    const QJsonValue code = reply->value(QStringLiteral("code"));
    // Success needs `code` to be the number 0; a missing code or a text "0" counts as a failure.
    answer.ok = code.isDouble() && code.toDouble() == 0;
    if (!answer.ok) {
        answer.msg = reply->value(QStringLiteral("msg")).toString();
        if (answer.msg.isEmpty())
            answer.msg = errorCode(code);
    }
    return answer;
}

// An encoding failure is neither ok nor silent, so later steps still go out.
CertificateAnswer refused(const QString &why)
{
    CertificateAnswer answer;
    answer.msg = why;
    return answer;
}

// An instruction of the codec sent with "WriteData"; a failure to encode is a refusal.
QCoro::Task<CertificateAnswer> writeInstruction(QString printerId, Expected<QString> command)
{
    // The codec's error text becomes the failure line, and the printer is not contacted.
    if (!command)
        co_return refused(command.error());
    const ServiceReply reply = co_await getWriteData(printerId, *command);
    co_return answerOf(reply);
}

// Same as `writeInstruction`, but the command goes through `getResponseDataOld`.
QCoro::Task<CertificateAnswer> exchangeInstruction(QString printerId, Expected<QString> command)
{
    if (!command)
        co_return refused(command.error());
    const ServiceReply reply = co_await getResponseDataOld(printerId, *command);
    co_return answerOf(reply);
}

struct Part
{
    QString name; // "clientKey", ...
    QString announcement;
};

// Sending order; failure lines are listed in the order of the names.
const QList<Part> &sendingOrder()
{
    // The client certificate goes out first; failures are listed in the other order below.
    static const QList<Part> items {{QStringLiteral("clientCert"), CertificateAnnouncement::clientCert},
                                    {QStringLiteral("clientKey"), CertificateAnnouncement::clientKey},
                                    {QStringLiteral("rootCA"), CertificateAnnouncement::rootCA}};
    return items;
}

const QStringList &listingOrder()
{
    static const QStringList names {QStringLiteral("clientKey"), QStringLiteral("clientCert"),
                                    QStringLiteral("rootCA")};
    return names;
}

// A printer that left the connected-printer set before its turn.
SinglePrinterTaskCommonResult<InfoItem> notOpen(AppContext &context, qint64 id)
{
    // The failure line names the printer, or its id when it is no longer known.
    const std::optional<Item> printer = context.printers().getPrinterInfoById(id);
    SinglePrinterTaskCommonResult<InfoItem> result;
    result.id = id;
    result.list.append(InfoItem {
        QString(),
        trKey(QStringLiteral("printerDis"))
            .replace(QStringLiteral("{name}"), printer ? printer->deviceRecord.name : QString::number(id))});
    return result;
}

} // namespace

// Announces one part, then sends the block as a hex string and returns the printer's answer; when
// the announcement is refused or silent its answer is returned and the block is not sent. The log
// gives the block's size in bytes, never its content.
QCoro::Task<CertificateAnswer> writeCertificateFileData(QString printerId, QString announcement,
                                                        QString block)
{
    // Arguments of a co_await are named values: GCC 12 may destroy temporaries in it twice.
    const Expected<QString> announce = doCommand(announcement);
    const CertificateAnswer announced = co_await writeInstruction(printerId, announce);
    if (!announced.ok) {
        LogUtils::d(QStringLiteral("writeCertificateFileData ") + announcement
                    + QStringLiteral(": the announcement was not accepted, the block is not sent"));
        co_return announced;
    }
    const QString data = strToHexString(block);
    const ServiceReply reply = co_await getResponseDataOld(printerId, data);
    const CertificateAnswer answer = answerOf(reply);
    LogUtils::d(QStringLiteral("writeCertificateFileData ") + announcement + QStringLiteral(" ")
                + QString::number(block.toUtf8().size()) + QStringLiteral(" bytes: ")
                + (answer.ok ? QStringLiteral("accepted") : answer.msg));
    co_return answer;
}

QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>>
singlePrinterWriteCertificateTask(AppContext &context, SinglePrinterTaskParams params)
{
    const QString printerId = context.printers().printerIdOf(params.id);
    // No printer id means the printer is no longer connected, so nothing is sent.
    if (printerId.isEmpty())
        co_return notOpen(context, params.id);
    const QVariantMap blocks = params.dataMap();
    QHash<QString, QString> failures;
    bool silent = false;
    for (const Part &item : sendingOrder()) {
        if (!blocks.contains(item.name))
            continue;
        // Silence carries over: once a part got no reply, every later part that was given is
        // marked "not sent" without trying it, for example a silent certificate leaves both key
        // and root CA unsent.
        if (silent) {
            failures.insert(item.name, trKey(QStringLiteral("certificateNotSent")));
            continue;
        }
        const QString block = blocks.value(item.name).toString();
        const CertificateAnswer answer
            = co_await writeCertificateFileData(printerId, item.announcement, block);
        if (!answer.ok)
            failures.insert(item.name, answer.msg);
        silent = answer.silent;
    }
    SinglePrinterTaskCommonResult<InfoItem> result;
    result.id = params.id;
    for (const QString &name : listingOrder())
        if (failures.contains(name))
            result.list.append(InfoItem {name, failures.value(name)});
    co_return result;
}

QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>>
singlePrinterWriteServerSetupTask(AppContext &context, SinglePrinterTaskParams params)
{
    const QString printerId = context.printers().printerIdOf(params.id);
    if (printerId.isEmpty())
        co_return notOpen(context, params.id);
    const QVariantMap values = params.dataMap();
    SinglePrinterTaskCommonResult<InfoItem> result;
    result.id = params.id;

    const Expected<QString> unlock = doCommand(QStringLiteral("unlock_para"));
    const CertificateAnswer unlocked = co_await writeInstruction(printerId, unlock);
    // Only a missing reply ends the task here; the keys are still sent after a refused unlock.
    if (unlocked.silent) {
        result.list.append(InfoItem {QString(), unlocked.msg});
        co_return result;
    }
    struct Field
    {
        int key;
        QString name; // of the value in `values`
        QString label; // localization key of the failure line
    };
    const QList<Field> fields {
        {ServerSetupKey::userName, QStringLiteral("username"), QStringLiteral("username")},
        {ServerSetupKey::password, QStringLiteral("password"), QStringLiteral("pwd")},
        {ServerSetupKey::domain, QStringLiteral("domain"), QStringLiteral("domain")}};
    bool silent = false;
    for (const Field &field : fields) {
        if (silent) {
            // Unlike the certificate parts, these lines carry the translated label.
            result.list.append(InfoItem {trKey(field.label), trKey(QStringLiteral("certificateNotSent"))});
            continue;
        }
        // Only the password is passed to `setKey` as secret.
        const bool secret = field.key == ServerSetupKey::password;
        const Expected<QString> command = setKey(field.key, ServerSetupKey::length, KeyType::Text, 0, 0,
                                                 values.value(field.name).toString(), secret);
        const CertificateAnswer answer = co_await exchangeInstruction(printerId, command);
        LogUtils::d(QStringLiteral("singlePrinterWriteServerSetupTask key %1: %2")
                        .arg(field.key)
                        .arg(answer.ok ? QStringLiteral("accepted") : answer.msg));
        if (!answer.ok)
            result.list.append(InfoItem {trKey(field.label), answer.msg});
        silent = answer.silent;
    }
    // After a silent key neither save nor restart is sent.
    if (silent)
        co_return result;
    // Kept and applied: the printer restarts with the new identity.
    const QStringList actions {QStringLiteral("save_param_zone"), QStringLiteral("reset_printer")};
    for (const QString &action : actions) {
        const Expected<QString> command = doCommand(action);
        const CertificateAnswer answer = co_await writeInstruction(printerId, command);
        // A failed action is listed under its instruction name; a silent save stops before the
        // restart.
        if (!answer.ok)
            result.list.append(InfoItem {action, answer.msg});
        if (answer.silent)
            break;
    }
    co_return result;
}
