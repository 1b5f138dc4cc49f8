#pragma once

#include <QObject>
#include <QStringList>

class AppContext;

// The operation log page: every entry, oldest first, as the lines the page shows.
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

    const QList<Line> &lines() const { return m_lines; }
    // Reads the entries again; a failure leaves the list empty (and is logged).
    void reload();

signals:
    void linesChanged();

private:
    AppContext &m_context;
    QList<Line> m_lines;
};
