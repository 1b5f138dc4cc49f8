/*
 * Drives the printer information page. draw() reads the current model's printer information
 * section into a read-only form and sets the two panel flags. readInfo() fills that form from the
 * printer, and readStatus() turns the first selected printer's status answer into page text and
 * into the device list's status. A new selection after none, or a change of model, goes through
 * startAfresh(). It empties what was read and redraws, then emits both signals.
 */
#include "app/settings/printer_info_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/printers/reconnect.h"
#include "app/settings/form_actions.h"
#include "app/settings/settings_common.h"
#include "core/base/log_utils.h"
#include "core/codec/custom_instruction.h"
#include "core/codec/printer_status.h"
#include "core/forms/form_parser.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"
#include "core/printservice/reply_rules.h"

#include <QJsonDocument>

PrinterInfoController::PrinterInfoController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_form(context, m_formData)
{
    // The form only shows what the printer reports, so its fields cannot be edited and have no
    // per-item buttons.
    m_form.readOnly = true;
    m_form.showItemButtons = false;
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            &PrinterInfoController::onConnectPrinterCount);
    // The page is built once per login: another model brings its own fields.
    connect(&m_context, &AppContext::selectedModelChanged, this, &PrinterInfoController::startAfresh);
    draw();
}

PrinterInfoController::~PrinterInfoController() = default;

void PrinterInfoController::draw()
{
    m_locale = settings::currentLocale();
    const QJsonObject config = m_context.systemConfig().getPrinterInfoConfig();
    const QJsonObject info = config.value(QStringLiteral("PrinterInfoList")).toObject();
    m_infoEnabled = info.value(QStringLiteral("IsEnable")).toBool();
    m_statusEnabled = config.value(QStringLiteral("PrinterStatusParam"))
                          .toObject()
                          .value(QStringLiteral("IsEnable"))
                          .toBool();
    // With the information list disabled the form gets an empty field list, so no fields of an
    // earlier model stay on a hidden panel.
    if (m_infoEnabled)
        m_form.setFields(parseForm(settings::formItemsText(info.value(QStringLiteral("ParamList"))), m_locale,
                                   m_context.connectedPrinterDpi));
    else
        m_form.setFields({});
}

void PrinterInfoController::onConnectPrinterCount(int count)
{
    // Only a count rising from zero starts afresh; moving between 1 and 2 keeps what was read.
    // Counts 0, 1, 2, 0, 1 start afresh at the first and at the second 1.
    if (m_previousCount == 0 && count > 0)
        startAfresh();
    m_previousCount = count;
}

void PrinterInfoController::startAfresh()
{
    m_statusText.clear();
    m_statusFault = false;
    // The values are cleared together with the form, so fields of the new model start without the
    // previous printer's values.
    m_formData.clear();
    m_form.reset();
    draw();
    emit statusChanged();
    emit pageChanged();
}

QCoro::Task<> PrinterInfoController::readInfo()
{
    co_await readFormFromPrinter(m_context, m_form);
}

void PrinterInfoController::setReadingStatus(bool reading)
{
    m_readingStatus = reading;
    emit statusChanged();
}

QCoro::Task<> PrinterInfoController::readStatus()
{
    if (m_readingStatus)
        co_return;
    Feedback &feedback = m_context.feedback();
    // The operation gets setReadingStatus, the only place m_readingStatus changes, and pageGone()
    // is asked after every await below.
    PageOperation operation(this, feedback, &PrinterInfoController::setReadingStatus, tr_("reading"));
    HttpApi &printers = m_context.printers();
    if (printers.batchIdsList.isEmpty())
        co_return;
    co_await reconnect(m_context);
    // The selection can empty while reconnecting, so it is checked again before first() is taken.
    if (operation.pageGone() || printers.batchIdsList.isEmpty())
        co_return;
    const qint64 first = printers.batchIdsList.first();
    const Expected<QString> command = getVal(QStringLiteral("printer_status"));
    ServiceReply reply;
    // Without a "printer_status" command the reply stays empty, and the read ends below as a
    // failure with the toast.
    if (command)
        reply = co_await getResponseData(printers.printerIdOf(first), *command, true, 1);
    if (operation.pageGone())
        co_return;
    LogUtils::d(QStringLiteral("读取状态-----------------------------")
                + (reply ? QString::fromUtf8(QJsonDocument(*reply).toJson(QJsonDocument::Compact))
                         : QStringLiteral("null")));
    if (!reply || !codeIsZero(*reply)) {
        operation.hideLoading();
        feedback.toast(tr_("restartFailed"));
        co_return;
    }
    operation.hideLoading();
    // The data field is space-separated bytes. Only answers of 20 or 5 bytes are decoded; any
    // other length leaves decoded empty, so nothing changes and nothing is logged.
    const QStringList bytes = reply->value(QStringLiteral("data")).toString().split(QLatin1Char(' '));
    std::optional<Expected<QString>> decoded;
    if (bytes.size() == 20)
        decoded = setPrinterErrorStatus20(bytes);
    else if (bytes.size() == 5)
        decoded = setPrinterErrorStatus5(bytes);
    if (decoded && *decoded) {
        // A healthy printer reads the same here as in the device list.
        const bool normal = **decoded == tr_("normal");
        m_statusText = normal ? tr_("connected") : **decoded;
        m_statusFault = !normal;
        // The device list gets the key "connected" for a healthy printer. Otherwise it gets only
        // the status text before its first comma, so a status "A,B" gives "A".
        printers.setStatusText(
            first, normal ? QStringLiteral("connected") : m_statusText.section(QLatin1Char(','), 0, 0));
    } else if (decoded) {
        // A status that fails to decode is logged and leaves the previous status text and fault
        // flag unchanged.
        LogUtils::d(QStringLiteral("readStatus: unreadable status answer: ") + decoded->error());
    }
}
