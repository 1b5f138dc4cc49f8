#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vesmar::printd {

// Which network addresses printers may be opened at. Any local program can post tasks, so
// without a rule the service would connect wherever it is told, on the internet included.
// A rule is a comma-separated list of "loopback", "private" (10/8, 172.16/12, 192.168/16),
// "link-local" (169.254/16), "any" and address ranges such as "192.0.2.0/24".
class TargetRule
{
public:
    static constexpr const char *kDefault = "loopback,private,link-local";

    static std::optional<TargetRule> parse(const QString &text, QString *error = nullptr);

    bool allows(const QHostAddress &address) const;
    QString text() const { return m_text; }

private:
    QString m_text;
    bool m_any = false;
    QList<QPair<QHostAddress, int>> m_ranges;
};

} // namespace vesmar::printd
