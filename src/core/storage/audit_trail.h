#pragma once

#include "core/storage/logs_code.h"

#include <QList>
#include <QString>
#include <QStringList>

// The audit trail of the operation log: who did what to which printer. Every entry is one
// tb_logs row written through LogsCode (so it carries the logged-in user and the time, and is
// not stored while nobody is logged in); its content is one line in the language current at
// writing time, starting with a blank like the other entries, so the log page reads
// "admin changed settings of Dock 300 (SN LX2D0001): Print darkness 15 → 20".
//
// How a page records: after the printer answered, make a short-lived trail over the context's
// operation log and call the entry that fits, naming the printer with printerName():
//
//     AuditTrail audit(m_context.logsCode());
//     audit.transfer(AuditTrail::printerName(record.name, record.sn.value_or(QString())),
//                    trKey(QStringLiteral("firmware")), fileName, ok, reason);
//
// Values of secret fields (passwords, keys) are never written: mark the change `secret` and the
// entry shows "(hidden)" in their place. Recording never disturbs the action: failures to store
// are logged by LogsCode and otherwise ignored.
class AuditTrail
{
public:
    // One changed value: a form field, a network setting.
    struct Change
    {
        QString field; // as the page labels it
        QString oldValue; // as shown to the user; "" is written as "(empty)"
        QString newValue;
        bool secret = false;
    };

    explicit AuditTrail(LogsCode &logs)
        : m_logs(logs)
    {
    }

    // "Dock 300 (SN LX2D0001)", or the name alone when the serial number is not known.
    static QString printerName(const QString &name, const QString &sn);
    // "Print darkness 15 → 20, WIFI password (hidden)".
    static QString changesText(const QList<Change> &changes);
    // The word for a download type ("firmware", "wifi firmware", "font", "webfile"; anything
    // else is "file") in the current language.
    static QString transferKind(const QString &type);

    // The logged-in user logged in; `where` names the account database ("local", a server).
    void loggedIn(const QString &where);
    void connected(const QString &printer);
    void disconnected(const QString &printer);
    // The settings a printer took (`changes`) and those it refused, each as "field: reason"
    // (`failures`); one entry for each list that is not empty.
    void settingsWritten(const QString &printer, const QList<Change> &changes,
                         const QStringList &failures = {});
    // A file sent to a printer: firmware, Wi-Fi firmware, a font, a label or image file.
    // `kind` is shown as given (transferKind() has the words for the download types); the file
    // name may be "" when the caller does not know it; `reason` only when it failed.
    void transfer(const QString &printer, const QString &kind, const QString &fileName, bool ok,
                  const QString &reason = QString());
    // The print service took a transfer and runs it; and a running transfer that was stopped
    // because the console closed.
    void transferStarted(const QString &printer, const QString &kind, const QString &fileName);
    void transferAborted(const QString &printer, const QString &kind, const QString &fileName);
    // Files deleted from a printer's storage (`names`); `reason` only when the printer refused.
    void filesDeleted(const QString &printer, const QStringList &names, bool ok,
                      const QString &reason = QString());
    // Network settings changed outside the parameter forms (broadcast setup, certificates).
    void networkChanged(const QString &printer, const QList<Change> &changes, bool ok = true,
                        const QString &reason = QString());
    void printersDeleted(const QStringList &printers);
    // Anything else: the translated text of `key`, with "{printer}" and "{detail}" filled in.
    void record(const QString &key, const QString &printer, const QString &detail = QString());

    // The text of an entry as record() stores it (for callers that show it too).
    static QString entryText(const QString &key, const QString &printer, const QString &detail);

private:
    void write(const QString &text);
    // "firmware \"fw.bin\"", or the kind alone without a file name.
    static QString transferWhat(const QString &kind, const QString &fileName);

    LogsCode &m_logs;
};
