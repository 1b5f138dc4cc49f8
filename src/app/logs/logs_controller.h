#pragma once

#include <QDate>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class AppContext;

// The operation log page: every entry, oldest first, as the lines the page shows, narrowed by
// the page's filters (one user, a range of days, a text), and the shown lines exported as CSV.
class LogsController : public QObject
{
    Q_OBJECT
public:
    struct Line
    {
        QString time; // "yyyy-M-dd HH:mm"
        QString text; // user name directly followed by the content
        bool operator==(const Line &) const = default;
    };

    explicit LogsController(AppContext &context, QObject *parent = nullptr);

    // The lines that pass the filters.
    const QList<Line> &lines() const { return m_lines; }
    // How many entries there are in all.
    int totalCount() const { return int(m_entries.size()); }
    // Reads the entries again; a failure leaves the list empty (and is logged).
    void reload();

    // The users that wrote entries, sorted; the user filter offers them.
    QStringList users() const;
    // "" shows every user's entries.
    void setUserFilter(const QString &user);
    // Days in local time, both ends included; none leaves that end open.
    void setDateRange(std::optional<QDate> from, std::optional<QDate> to);
    // Entries whose user name or content contains the text (letter case aside).
    void setTextFilter(const QString &text);
    QString userFilter() const { return m_user; }
    std::optional<QDate> fromDate() const { return m_from; }
    std::optional<QDate> toDate() const { return m_to; }
    QString textFilter() const { return m_text; }

    // The shown lines as CSV: a header, then time (yyyy-MM-dd HH:mm:ss), user and content per
    // line; quoted where needed, and a cell that a spreadsheet would take for a formula
    // ("=", "+", "-", "@") starts with "'".
    QString toCsv() const;
    // Asks where to save the shown lines and writes them there (UTF-8 with a byte order mark,
    // as spreadsheets expect); says how it went.
    QCoro::Task<> exportCsv();

signals:
    void linesChanged();

private:
    struct Entry
    {
        qint64 createdAt = 0; // 0: unknown
        QString user;
        QString content;
    };
    void applyFilters();

    AppContext &m_context;
    QList<Entry> m_entries;
    QList<Entry> m_shown;
    QList<Line> m_lines;
    QString m_user;
    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    QString m_text;
};
