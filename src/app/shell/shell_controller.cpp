#include "app/shell/shell_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "app/common/page_operation.h"
#include "app/printers/download_progress_monitor.h"
#include "core/base/app_preferences.h"
#include "core/base/dir_provider.h"
#include "core/base/log_utils.h"
#include "core/base/time_data.h"
#include "core/forms/form_exchange.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/promise.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

ShellController::ShellController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    connect(&m_context.printers(), &HttpApi::connectPrinterCount, this,
            [this](int count) { QCoro::connect(onPrinterCount(count), this, [] {}); });
    updateMenuMap();
}

void ShellController::updateMenuMap()
{
    std::optional<int> editFlag;
    if (m_context.loggedInUser())
        editFlag = int(m_context.loggedInUser()->editFlag);
    m_menuList = ::updateMenuMap(m_connectedPrinterCount, m_context.systemConfig().current(), editFlag);
    emit menuChanged();
}

void ShellController::select(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged(index);
}

void ShellController::adopt(int connectedPrinterCount, int currentIndex)
{
    m_connectedPrinterCount = connectedPrinterCount;
    updateMenuMap();
    select(currentIndex);
}

QCoro::Task<> ShellController::onPrinterCount(int count)
{
    // Each event supersedes the ones before it: an answer that comes back after a later
    // event belongs to a selection that is gone.
    const quint64 event = ++m_countEvents;
    HttpApi &printers = m_context.printers();
    std::optional<QString> model;
    if (!printers.batchIdsList.isEmpty()) {
        if (const auto item = printers.getPrinterInfoById(printers.batchIdsList.first()))
            model = item->deviceRecord.model;
    }
    const bool newSelection = (m_connectedPrinterCount == 0 || m_connectedPrinterCount == -1) && count > 0;
    // The current entry may still be the model of an earlier selection or login; a selection
    // of another model takes its own entry even when the count did not pass through zero.
    const std::optional<QJsonObject> &current = m_context.systemConfig().current();
    const bool otherModel
        = count > 0 && model && current && current->value(QStringLiteral("ModelName")).toString() != *model;
    if (newSelection || otherModel) {
        const QString toast = m_context.selectModel(model);
        if (!toast.isEmpty())
            m_context.feedback().toast(toast);
    }
    if (count == 0)
        select(0);
    if ((count != m_connectedPrinterCount || otherModel) && count >= 1 && !printers.batchIdsList.isEmpty()) {
        const QString printerId = printers.printerIdMap.value(printers.batchIdsList.first());
        // The shell (logout) or the whole context may go while the printer answers.
        const QPointer<ShellController> self(this);
        const QPointer<AppContext> context(&m_context);
        // The reader runs from a copy: the shell, and the reader it holds, may go meanwhile.
        const DpiReader reader = m_readDpi;
        QString dpi;
        if (reader)
            dpi = co_await reader(printerId);
        else
            dpi = co_await readDpiByConfig(m_context.systemConfig(), printerId);
        if (!self || !context)
            co_return;
        if (event != m_countEvents) {
            LogUtils::d(QStringLiteral("onPrinterCount: the DPI answer of an earlier selection is dropped"));
            co_return;
        }
        m_context.connectedPrinterDpi = dpi;
    }
    m_connectedPrinterCount = count;
    updateMenuMap();
}

QString ShellController::roleText() const
{
    const auto &user = m_context.loggedInUser();
    const qint64 type = user ? user->type : 2;
    return trKey(type == 0       ? QStringLiteral("superAdmin")
                     : type == 1 ? QStringLiteral("admin")
                                 : QStringLiteral("user"));
}

bool ShellController::canOpenUserPage() const
{
    return m_context.loggedInUser() && m_context.loggedInUser()->type != 2;
}

QString ShellController::userName() const
{
    return m_context.loggedInUser() ? m_context.loggedInUser()->userName : QString();
}

QString ShellController::avatarPath()
{
    return AppPreferences::getHeadPortrait().value_or(QString());
}

QCoro::Task<> ShellController::pickAvatar()
{
    if (m_picking)
        co_return;
    const PageOperation picking(this, m_context.feedback(), [this](bool running) { m_picking = running; });
    QStringList filters;
    filters << QStringLiteral("Images (*.bmp *.png *.jpg *.jpeg)");
    const QString chosen
        = co_await m_context.feedback().pickOpenFile(trKey(QStringLiteral("changeHeadPortrait")), filters);
    if (picking.pageGone())
        co_return;
    if (!chosen.isEmpty()) {
        const QString folder = getSpecifiedPath(QStringLiteral("diyImage"));
        const QString target
            = folder.isEmpty() ? QString() : QDir(folder).filePath(QString::number(getTimestamp()));
        if (!target.isEmpty() && QFile::copy(chosen, target) && QFileInfo::exists(target)) {
            const QString old = avatarPath();
            if (!old.isEmpty() && QFileInfo::exists(old))
                QFile::remove(old);
            AppPreferences::setHeadPortrait(target);
            emit avatarChanged();
        } else {
            LogUtils::console(QStringLiteral("avatar copy failed: ") + chosen);
        }
    }
}

QCoro::Task<bool> ShellController::mayCloseWithTransfers(AppContext &context)
{
    const int running = DownloadProgressMonitor::runningIn(context);
    if (running == 0)
        co_return true;
    const QString question = trKey(QStringLiteral("confirmCloseTransfers"))
                                 .replace(QStringLiteral("{count}"), QString::number(running));
    if (!co_await context.feedback().confirm(trKey(QStringLiteral("closeConsole")), question))
        co_return false;
    LogUtils::d(QStringLiteral("window close: stopping %1 running transfer(s)").arg(running));
    DownloadProgressMonitor::abortAllIn(context);
    co_return true;
}

QCoro::Task<> ShellController::closePrinters(std::chrono::milliseconds grace)
{
    // One timer is both the grace time and the wake-up: the last close answered fires it at
    // once. The requests belong to the application, not to this task: a list that comes after
    // the grace time still has its printers closed while the process lives.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(grace);
    const QPointer<QTimer> timer(&wake);
    const auto wakeUp = [timer] {
        if (timer)
            timer->start(0);
    };
    QObject *const application = QCoreApplication::instance();
    QCoro::connect(getUsablePrinterList(), application,
                   [application, wakeUp](std::optional<QJsonArray> list) {
                       // The closes run side by side; each answer counts down.
                       const auto pending = std::make_shared<int>(0);
                       for (const QJsonValue &entry : list.value_or(QJsonArray())) {
                           const QString guid = entry.toObject().value(QStringLiteral("guid")).toString();
                           if (guid.isEmpty())
                               continue;
                           ++*pending;
                           QCoro::connect(printerClose(guid), application, [pending, wakeUp](ServiceReply) {
                               if (--*pending == 0)
                                   wakeUp();
                           });
                       }
                       if (*pending == 0)
                           wakeUp();
                   });
    co_await wake;
}

void ShellController::logout()
{
    // Close what the print service holds; nobody waits for it.
    // The shell goes away at once; the application carries the requests.
    QCoro::connect(getUsablePrinterList(), QCoreApplication::instance(), [](std::optional<QJsonArray> list) {
        if (!list)
            return;
        for (const QJsonValue &entry : *list) {
            const QString guid = entry.toObject().value(QStringLiteral("guid")).toString();
            if (!guid.isEmpty())
                QCoro::connect(printerClose(guid), QCoreApplication::instance(), [](ServiceReply) {});
        }
    });
    m_context.printers().clearConnections();
    m_context.feedback().toast(trKey(QStringLiteral("退出成功")));
    m_context.database().disconnectFromDatabase();
}
