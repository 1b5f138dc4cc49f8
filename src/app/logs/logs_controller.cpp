/*
 * Keeps the operation-log entries read from the store and a filtered view of them. Every setter
 * stores its criterion and reruns applyFilters(), which rebuilds both the shown entries and the
 * display lines and emits linesChanged(). The CSV export writes exactly the shown entries, in the
 * shown order, through a save dialog and a file that is committed only when every write succeeds.
 */
#include "app/logs/logs_controller.h"

#include "app/common/app_context.h"
#include "app/common/feedback.h"
#include "core/base/log_utils.h"
#include "core/base/time_data.h"
#include "core/i18n/translator.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>

namespace {

// One CSV cell: quoted when it holds a separator, a quote or a line break; a leading character
// that makes a spreadsheet evaluate the cell is neutralised with "'".
QString csvCell(QString value)
{
    // For example, "=1+1" becomes "'=1+1" and "a,b" becomes "\"a,b\"", with any quote inside
    // doubled. The "'" is added before quoting, so "-1,5" ends as "\"'-1,5\"".
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStarts.contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) {
        value.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value;
}

} // namespace

LogsController::LogsController(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

void LogsController::reload()
{
    m_entries.clear();
    const auto entries = m_context.logsCode().findAll();
    // A failed read is only logged: the list stays empty and the filters still run, so the view
    // shows nothing rather than old rows.
    if (!entries) {
        LogUtils::d(QStringLiteral("read operation log failed: ") + entries.error());
    } else {
        for (const LogsEntity &e : *entries)
            m_entries.append(Entry {e.createdAt.value_or(0), e.user, e.content});
    }
    applyFilters();
}

QStringList LogsController::users() const
{
    QSet<QString> seen;
    QStringList out;
    for (const Entry &e : m_entries)
        if (!seen.contains(e.user)) {
            seen.insert(e.user);
            out.append(e.user);
        }
    // Each name appears once, and the case-insensitive sort replaces the first-seen order.
    out.sort(Qt::CaseInsensitive);
    return out;
}

void LogsController::setUserFilter(const QString &user)
{
    m_user = user;
    applyFilters();
}

void LogsController::setDateRange(std::optional<QDate> from, std::optional<QDate> to)
{
    m_from = from;
    m_to = to;
    applyFilters();
}

void LogsController::setTextFilter(const QString &text)
{
    m_text = text.trimmed();
    applyFilters();
}

void LogsController::applyFilters()
{
    // Whole days of local time, both ends included.
    const std::optional<qint64> start
        = m_from ? std::optional<qint64>(m_from->startOfDay().toMSecsSinceEpoch()) : std::nullopt;
    // The end bound is the start of the following day and is excluded, so setting from and to to
    // the same day keeps exactly that day's entries.
    const std::optional<qint64> end
        = m_to ? std::optional<qint64>(m_to->addDays(1).startOfDay().toMSecsSinceEpoch()) : std::nullopt;
    m_shown.clear();
    m_lines.clear();
    for (const Entry &e : std::as_const(m_entries)) {
        if (!m_user.isEmpty() && e.user != m_user)
            continue;
        // Entries without a time (createdAt 0) are hidden as soon as either date bound is set.
        if ((start || end) && e.createdAt == 0)
            continue;
        if ((start && e.createdAt < *start) || (end && e.createdAt >= *end))
            continue;
        // The text matches the content or the user name, ignoring case.
        if (!m_text.isEmpty() && !e.content.contains(m_text, Qt::CaseInsensitive)
            && !e.user.contains(m_text, Qt::CaseInsensitive))
            continue;
        m_shown.append(e);
        m_lines.append({e.createdAt ? getFormatDate(e.createdAt) : QString(), e.user + e.content});
    }
    emit linesChanged();
}

QString LogsController::toCsv() const
{
    QStringList rows;
    rows.append(QStringList {csvCell(trKey(QStringLiteral("logTime"))),
                             csvCell(trKey(QStringLiteral("logUser"))),
                             csvCell(trKey(QStringLiteral("logContent")))}
                    .join(QLatin1Char(',')));
    // The export holds the filtered rows in their shown order, after a translated header row. Each
    // row ends with CRLF, including the last, and content is trimmed.
    for (const Entry &e : m_shown) {
        const QString time = e.createdAt
            ? QDateTime::fromMSecsSinceEpoch(e.createdAt).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            : QString();
        rows.append(QStringList {csvCell(time), csvCell(e.user), csvCell(e.content.trimmed())}.join(
            QLatin1Char(',')));
    }
    return rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QCoro::Task<> LogsController::exportCsv()
{
    QPointer<LogsController> self(this);
    Feedback &feedback = m_context.feedback();
    const QString suggested = QStringLiteral("operation-log-%1.csv")
                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const QStringList filters {QStringLiteral("CSV (*.csv)")};
    const QString path
        = co_await feedback.pickSaveFile(trKey(QStringLiteral("exportCsv")), suggested, filters);
    if (!self || path.isEmpty())
        co_return;
    // QSaveFile writes to a temporary file, and the target is replaced only when commit()
    // succeeds, so a failed export leaves an existing file untouched.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // The byte order mark is written ahead of the UTF-8 text.
        const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");
        file.write(byteOrderMark);
        file.write(toCsv().toUtf8());
        written = file.commit();
    }
    if (!written) {
        LogUtils::d(QStringLiteral("operation log export failed: ") + path + QStringLiteral(": ")
                    + file.errorString());
        feedback.toast(trKey(QStringLiteral("exportFailed"))
                           .replace(QStringLiteral("{file}"), QFileInfo(path).fileName())
                           .replace(QStringLiteral("{reason}"), file.errorString()));
        co_return;
    }
    // The count is that of the filtered rows, which are what toCsv() wrote.
    feedback.toast(trKey(QStringLiteral("exportDone"))
                       .replace(QStringLiteral("{count}"), QString::number(m_shown.size()))
                       .replace(QStringLiteral("{file}"), QFileInfo(path).fileName()));
}
