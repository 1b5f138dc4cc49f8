/*
 * Turns the MySQL address typed on the login page into host, port and database, or into a readable
 * reason for refusing it. The text is trimmed and split into a host part and a path part, either
 * at the closing bracket of an IPv6 host or at the first "/", and each part is then checked in
 * turn; the port stays 3306 unless one is written.
 */
#include "core/storage/database_config.h"

Expected<MysqlAddress> parseDbUrl(const QString &dbUrl)
{
    const QString url = dbUrl.trimmed();
    if (url.isEmpty())
        return fail(QStringLiteral("the database address is empty"));

    MysqlAddress address;
    QString rest;
    QString portText;
    if (url.startsWith(QLatin1Char('['))) {
        const qsizetype close = url.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("the database address has an unclosed \"[\""));
        address.host = url.mid(1, close - 1);
        rest = url.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':'))) {
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            portText = rest.mid(1, slash < 0 ? -1 : slash - 1);
            rest = slash < 0 ? QString() : rest.mid(slash);
        }
    } else {
        const qsizetype slash = url.indexOf(QLatin1Char('/'));
        const QString hostPort = slash < 0 ? url : url.left(slash);
        rest = slash < 0 ? QString() : url.mid(slash);
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            address.host = hostPort.left(colon);
            portText = hostPort.mid(colon + 1);
            if (portText.isEmpty())
                return fail(QStringLiteral("the database address has \":\" but no port"));
        } else {
            address.host = hostPort;
        }
    }

    if (address.host.isEmpty())
        return fail(QStringLiteral("the database address has no host"));
    // Only the bracket form may leave a ":" in the host: "a:b:3306/db" splits at its last colon
    // into host "a:b" and is refused here.
    if (address.host.contains(QLatin1Char(':')) && !url.startsWith(QLatin1Char('[')))
        return fail(QStringLiteral("an IPv6 host must be written in brackets, as [::1]:3306/db"));
    // portText stays null when no colon was seen, so "db.local/orm" keeps port 3306; "+3307" is
    // refused even though toInt would read it.
    if (!portText.isNull()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535 || portText.startsWith(QLatin1Char('+')))
            return fail(
                QStringLiteral("the database port \"%1\" is not a number from 1 to 65535").arg(portText));
        address.port = port;
    }
    // Also catches text left after "]" that is not ":port", as in "[::1]x/db".
    if (!rest.startsWith(QLatin1Char('/')) || rest.size() == 1)
        return fail(QStringLiteral("the database address names no database (host[:port]/database)"));
    address.database = rest.mid(1);
    if (address.database.contains(QLatin1Char('/')) || address.database.contains(QLatin1Char('?')))
        return fail(QStringLiteral("the database name \"%1\" holds \"/\" or \"?\"").arg(address.database));
    return address;
}
