/*
 * Builds a TargetRule from its text and tests addresses against it. parse turns each
 * comma-separated item into subnets or the any flag, failing on the first item it cannot read.
 * allows then accepts an IPv4 address that the any flag or one of the subnets covers.
 */
#include "printd/target_rule.h"

namespace vesmar::printd {

std::optional<TargetRule> TargetRule::parse(const QString &text, QString *error)
{
    TargetRule rule;
    rule.m_text = text;
    const auto add = [&rule](const char *address, int prefix) {
        rule.m_ranges.append({QHostAddress(QString::fromLatin1(address)), prefix});
    };
    // Empty items are skipped, so "private,,loopback" reads as two items; names compare after
    // trimming and lowering.
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = piece.trimmed().toLower();
        if (item == QLatin1String("any")) {
            rule.m_any = true;
        } else if (item == QLatin1String("loopback")) {
            add("127.0.0.0", 8);
        } else if (item == QLatin1String("private")) {
            add("10.0.0.0", 8);
            add("172.16.0.0", 12);
            add("192.168.0.0", 16);
        } else if (item == QLatin1String("link-local")) {
            add("169.254.0.0", 16);
        } else {
            const QPair<QHostAddress, int> range = QHostAddress::parseSubnet(item);
            // IPv6 ranges are refused, in line with allows, which refuses every non-IPv4 address.
            if (range.first.isNull() || range.first.protocol() != QAbstractSocket::IPv4Protocol) {
                if (error)
                    *error = QStringLiteral("\"%1\" is no address range (a.b.c.d/n) nor one of "
                                            "loopback, private, link-local, any")
                                 .arg(piece.trimmed());
                return std::nullopt;
            }
            rule.m_ranges.append(range);
        }
    }
    // Text with no items, such as "" or ",", ends here.
    if (!rule.m_any && rule.m_ranges.isEmpty()) {
        if (error)
            *error = QStringLiteral("the target rule allows no address");
        return std::nullopt;
    }
    return rule;
}

bool TargetRule::allows(const QHostAddress &address) const
{
    // Checked before m_any, so even "any" admits IPv4 addresses only.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (m_any)
        return true;
    for (const auto &range : m_ranges)
        if (address.isInSubnet(range))
            return true;
    return false;
}

} // namespace vesmar::printd
