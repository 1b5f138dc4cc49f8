/*
 * Builds the one-line texts of the operation log's audit entries and hands each to LogsCode
 * through write(). Every entry starts from a translated template looked up with trKey, whose
 * {printer} and {detail} markers are filled by entryText(). The static helpers printerName(),
 * changesText(), transferKind() and transferWhat() produce the pieces that go into those markers.
 */
#include "core/storage/audit_trail.h"

#include "core/i18n/translator.h"

namespace {

// An empty value is shown as the translated auditEmpty word, so a cleared field still reads as a
// change rather than a blank.
QString shownValue(const QString &value)
{
    return value.isEmpty() ? trKey(QStringLiteral("auditEmpty")) : value;
}

} // namespace

// With name Dock and serial X1 this gives Dock (SN X1); without a serial it gives the name alone,
// and without a name SN X1; both empty give an empty text.
QString AuditTrail::printerName(const QString &name, const QString &sn)
{
    if (sn.isEmpty())
        return name;
    if (name.isEmpty())
        return QStringLiteral("SN ") + sn;
    return name + QStringLiteral(" (SN ") + sn + QLatin1Char(')');
}

QString AuditTrail::changesText(const QList<Change> &changes)
{
    QStringList parts;
    for (const Change &c : changes) {
        // For a secret change neither value is looked at; only the field and the hidden word are
        // written.
        if (c.secret)
            parts.append(c.field + QLatin1Char(' ') + trKey(QStringLiteral("auditHidden")));
        else
            parts.append(c.field + QLatin1Char(' ') + shownValue(c.oldValue) + QStringLiteral(" → ")
                         + shownValue(c.newValue));
    }
    // An empty list gives an empty text.
    return parts.join(QStringLiteral(", "));
}

QString AuditTrail::transferKind(const QString &type)
{
    // Matching is exact and case-sensitive, so Firmware falls through to the general file word.
    if (type == QLatin1String("firmware"))
        return trKey(QStringLiteral("auditKindFirmware"));
    if (type == QLatin1String("wifi firmware"))
        return trKey(QStringLiteral("auditKindWifiFirmware"));
    if (type == QLatin1String("font"))
        return trKey(QStringLiteral("auditKindFont"));
    if (type == QLatin1String("webfile"))
        return trKey(QStringLiteral("auditKindWebFile"));
    return trKey(QStringLiteral("auditKindFile"));
}

QString AuditTrail::entryText(const QString &key, const QString &printer, const QString &detail)
{
    QString text = trKey(key);
    // Every occurrence of a marker is replaced, and a template without a marker simply drops that
    // value; printer is filled in before detail.
    text.replace(QStringLiteral("{printer}"), printer);
    text.replace(QStringLiteral("{detail}"), detail);
    return text;
}

void AuditTrail::write(const QString &text)
{
    m_logs.insertItem(QStringLiteral(" ") + text);
}

void AuditTrail::loggedIn(const QString &where)
{
    write(entryText(QStringLiteral("auditLoggedIn"), QString(), where));
}

void AuditTrail::connected(const QString &printer)
{
    write(entryText(QStringLiteral("auditConnected"), printer, QString()));
}

void AuditTrail::disconnected(const QString &printer)
{
    write(entryText(QStringLiteral("auditDisconnected"), printer, QString()));
}

void AuditTrail::settingsWritten(const QString &printer, const QList<Change> &changes,
                                 const QStringList &failures)
{
    // Each non-empty list gets its own entry, so one call writes zero, one or two rows.
    if (!changes.isEmpty())
        write(entryText(QStringLiteral("auditSettingsWritten"), printer, changesText(changes)));
    if (!failures.isEmpty())
        write(entryText(QStringLiteral("auditSettingsFailed"), printer, failures.join(QStringLiteral("; "))));
}

void AuditTrail::transfer(const QString &printer, const QString &kind, const QString &fileName, bool ok,
                          const QString &reason)
{
    QString text = entryText(ok ? QStringLiteral("auditTransferDone") : QStringLiteral("auditTransferFailed"),
                             printer, transferWhat(kind, fileName));
    // The reason is added only on failure and only when given, after a colon here but in
    // parentheses in the network and file entries.
    if (!ok && !reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    write(text);
}

void AuditTrail::networkChanged(const QString &printer, const QList<Change> &changes, bool ok,
                                const QString &reason)
{
    // The changes are listed on failure too, so the entry shows what was attempted.
    QString text
        = entryText(ok ? QStringLiteral("auditNetworkChanged") : QStringLiteral("auditNetworkFailed"),
                    printer, changesText(changes));
    if (!ok && !reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    write(text);
}

void AuditTrail::printersDeleted(const QStringList &printers)
{
    // An empty list writes nothing, unlike filesDeleted, which writes an entry even when there are
    // no names.
    if (!printers.isEmpty())
        write(entryText(QStringLiteral("auditPrintersDeleted"), QString(),
                        printers.join(QStringLiteral(", "))));
}

void AuditTrail::record(const QString &key, const QString &printer, const QString &detail)
{
    write(entryText(key, printer, detail));
}

QString AuditTrail::transferWhat(const QString &kind, const QString &fileName)
{
    return fileName.isEmpty() ? kind : kind + QStringLiteral(" \"") + fileName + QLatin1Char('"');
}

void AuditTrail::transferStarted(const QString &printer, const QString &kind, const QString &fileName)
{
    write(entryText(QStringLiteral("auditTransferStarted"), printer, transferWhat(kind, fileName)));
}

void AuditTrail::transferAborted(const QString &printer, const QString &kind, const QString &fileName)
{
    write(entryText(QStringLiteral("auditTransferAborted"), printer, transferWhat(kind, fileName)));
}

void AuditTrail::filesDeleted(const QString &printer, const QStringList &names, bool ok,
                              const QString &reason)
{
    QString text
        = entryText(ok ? QStringLiteral("auditFilesDeleted") : QStringLiteral("auditFilesDeleteFailed"),
                    printer, names.join(QStringLiteral(", ")));
    if (!ok && !reason.isEmpty())
        text += QStringLiteral(" (") + reason + QLatin1Char(')');
    write(text);
}
