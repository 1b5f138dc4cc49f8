#include "logs_controller.h"

#include "base/log_utils.h"
#include "base/time_data.h"
#include "common/app_context.h"

LogsController::LogsController(AppContext &context, QObject *parent) : QObject(parent), m_context(context) {}

void LogsController::reload()
{
    m_lines.clear();
    const auto entries = m_context.logsCode().findAll();
    if (!entries) {
        LogUtils::d(QStringLiteral("read operation log failed: ") + entries.error());
    } else {
        for (const LogsEntity &e : *entries)
            m_lines.append({e.createdAt ? getFormatDate(*e.createdAt) : QString(), e.user + e.content});
    }
    emit linesChanged();
}
