#pragma once

#include "app/common/app_context.h"
#include "cli/cli_feedback.h"
#include "cli/printer_arg.h"

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

// One printer of a job: how it was named, whether it is open, what it reports, and the
// outcome that its result line shows.
struct CliPrinter
{
    PrinterArg printerArg;
    qint64 id = 0; // its device id in the connected-printer set: its place on the command line, from 1
    QString printerId; // print-service id; "" while not open
    bool openedHere = false; // opened by this job (a printer that was open already stays open)
    QString reportedModel; // what the printer says it is (key 4); "" when not read
    QString configName; // the model configuration entry that serves it; "" when none
    std::optional<QString> failure; // why it failed; none while it has not
    QStringList detail; // the fields an "ok" line shows after "ok"
    bool settled = false; // the job has recorded its outcome (ok or failed)

    bool isOpen() const { return !printerId.isEmpty(); }
    bool failed() const { return failure.has_value(); }
};

// What a fleet job of vesmar-cli runs in: the base folder, the print service's port, the
// language of the messages, the model configuration, an application context with a
// Feedback that keeps what pages would show, and the printers named by --printer. Jobs
// open the printers, drive the same controllers the console's pages use, record an outcome
// per printer, and close what they opened; finish() prints one line per printer in the
// order given:
//   PRINTER<TAB>ok[<TAB>detail]   or   PRINTER<TAB>failed<TAB>reason
class CliSession
{
public:
    // Optional: any number, none included (a job whose subcommands differ checks itself).
    enum class Printers { None, One, Many, Optional };
    enum class OpenMode {
        Plain, // open only; nothing is read from the printer
        WithModel, // also read the model the printer reports and find its model configuration
    };

    CliSession();
    ~CliSession();
    CliSession(const CliSession &) = delete;
    CliSession &operator=(const CliSession &) = delete;

    // --printer PRINTER (repeatable), --service-port P, --data-dir DIR, --lang TAG.
    static void addOptions(QCommandLineParser &parser);
    // Base folder, service port, language and model configuration from the options, and the
    // printers (`printers` says how many the job takes). "" when done, else the usage
    // message (exit 2).
    QString configure(const QCommandLineParser &parser, Printers printers);

    AppContext &context() { return *m_context; }
    CliFeedback &feedback() { return m_feedback; }
    QList<CliPrinter> &printers() { return m_printers; }
    // Whether the print service failed to answer at some point (exit 1 even without printers).
    bool serviceSilent() const { return m_serviceSilent; }
    void setServiceSilent() { m_serviceSilent = true; }

    // Opens the named printers, five at a time as the pages do, and enters the open ones into
    // the connected-printer set, selected. A printer that does not open, or (WithModel) whose model cannot be
    // read or has no model configuration, gets its failure and is closed again.
    QCoro::Task<> openAll(OpenMode mode = OpenMode::WithModel);
    // Opens one printer as openAll() does, for jobs that take each printer through all its
    // steps in one go.
    QCoro::Task<> openOne(int index, OpenMode mode);
    // Closes the printers this job opened.
    QCoro::Task<> closeAll();

    // The open printers that have not failed, grouped by model configuration (indexes into
    // printers(), in command-line order, groups in order of first appearance).
    QList<QList<int>> modelGroups() const;
    // Makes exactly these printers the selection, as the device list would, their model
    // configuration the current one, and reads the DPI of the first, as the shell does.
    // "" when done, else the message why the group cannot be served (its printers are not
    // failed here).
    QCoro::Task<QString> select(QList<int> indexes);
    // The index of the printer whose device row has `name` (the text given to --printer), -1 for none.
    int indexOfName(const QString &name) const;

    void succeed(int index, const QStringList &detail = {});
    void succeed(int index, const QString &detail) { succeed(index, QStringList {detail}); }
    void fail(int index, const QString &reason);
    // Every printer of `indexes` that has no failure yet: fails with the messages that the
    // Feedback shows for it by name (info lists, grouped dialogs), else succeeds with
    // `detail`. What pages report per printer becomes the printer's line this way.
    void settleFromFeedback(const QList<int> &indexes, const QStringList &detail = {});

    // One line per printer, in command-line order.
    QStringList resultLines() const;
    // Prints the result lines and answers the exit code: 0 when every printer succeeded, 1
    // when any failed or the service did not answer.
    int finish();
    // The job's deadline passed: every printer without an outcome fails "timed out"; then
    // as finish().
    int finishTimedOut();

    // The translated text of a localization key.
    static QString text(const QString &key);

private:
    CliFeedback m_feedback;
    std::unique_ptr<AppContext> m_context;
    QList<CliPrinter> m_printers;
    bool m_serviceSilent = false;
};
