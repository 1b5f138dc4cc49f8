// vesmar-cli files: the file management panel of the administrator tools page on the command
// line.
//
//   vesmar-cli files list bitmaps|labels|autoform|fonts|images --printer PRINTER
//       one name per line ("images": a receipt printer's stored images, by their key codes)
//   vesmar-cli files download picture|template|autoform|font FILE --printer PRINTER...
//       PRINTER<TAB>ok once the printer has the file (and, where its model asks for it, was reset)
//   vesmar-cli files print|delete CATEGORY NAME --printer PRINTER
//   vesmar-cli files delete-all CATEGORY --printer PRINTER
//
// A failing printer gets PRINTER<TAB>failed<TAB>reason; exit codes as for every fleet job.

#include "cli/cli_jobs.h"
#include "cli/cli_output.h"

#include "app/printers/download_progress_monitor.h"
#include "app/tools/file_management_controller.h"
#include "core/base/regular_file.h"
#include "core/codec/custom_instruction.h"

#include <QCoroSignal>

#include <QFileInfo>
#include <QHash>

namespace {

// A category named on the command line: its file kind, and whether it means a receipt
// printer's stored images ("images") or a label printer's picture files ("bitmaps").
struct Category
{
    FileKind kind = FileKind::Images;
    bool receipt = false;
};

std::optional<Category> categoryOf(const QString &name)
{
    if (name == QLatin1String("images"))
        return Category {FileKind::Images, true};
    const std::optional<FileKind> kind = fileKindByCategory(name);
    if (!kind)
        return std::nullopt;
    return Category {*kind, false};
}

std::optional<FileKind> downloadKindOf(const QString &name)
{
    if (name == QLatin1String("picture"))
        return FileKind::Images;
    if (name == QLatin1String("template"))
        return FileKind::Templates;
    if (name == QLatin1String("autoform"))
        return FileKind::AutoTemplates;
    if (name == QLatin1String("font"))
        return FileKind::VectorFonts;
    return std::nullopt;
}

QCoro::Task<int> usage(QString message)
{
    co_return cliUsageError(message);
}

// The message a file action ended with, or what the panel showed for it.
QString reasonOf(const FileActionResult &result, const CliFeedback &feedback)
{
    if (!result.message.isEmpty())
        return result.message;
    return feedback.toasts.isEmpty() ? QString() : feedback.toasts.last();
}

// Opens the one printer and makes it the selection; its index, or -1 when it cannot be
// served (its line says why).
QCoro::Task<int> serveOnePrinter(CliSession &session)
{
    co_await session.openAll(CliSession::OpenMode::WithModel);
    const QList<QList<int>> groups = session.modelGroups();
    if (groups.isEmpty())
        co_return -1;
    const int index = groups.first().first();
    // (No braced list inside co_await: g++ 12 cannot keep its array in the coroutine frame.)
    const QList<int> only(1, index);
    const QString refused = co_await session.select(only);
    if (!refused.isEmpty()) {
        session.fail(index, refused);
        co_return -1;
    }
    co_return index;
}

// Whether the panel offers the category to the selected printer; fails it when not.
bool offers(CliSession &session, int index, const FileManagementController &panel, Category category)
{
    if (panel.kindEnabled(category.kind) && panel.checkPrintIsPos(category.kind) == category.receipt)
        return true;
    session.fail(index, CliSession::text(QStringLiteral("fileKindNotOffered")));
    return false;
}

QCoro::Task<int> listFiles(CliSession &session, Category category)
{
    const int index = co_await serveOnePrinter(session);
    if (index < 0)
        co_return session.finish();
    FileManagementController panel(session.context());
    panel.draw();
    if (!offers(session, index, panel, category))
        co_return session.finish();
    session.feedback().clear();
    const FileActionResult listed = co_await panel.getListAll(category.kind);
    if (!listed.ok) {
        session.fail(index, reasonOf(listed, session.feedback()));
        co_return session.finish();
    }
    // The names are the result: one per line.
    const QStringList names = panel.names(category.kind);
    for (const QString &name : names)
        cliWriteLine(stdout, name);
    co_return CliDone;
}

// Print or delete one file, or delete all of a category. The printer's list is read first,
// as the panel shows it before anything is picked.
QCoro::Task<int> actOnFiles(CliSession &session, Category category, QString verb, QString name)
{
    const int index = co_await serveOnePrinter(session);
    if (index < 0)
        co_return session.finish();
    FileManagementController panel(session.context());
    panel.draw();
    if (!offers(session, index, panel, category))
        co_return session.finish();
    session.feedback().clear();
    FileActionResult result = co_await panel.getListAll(category.kind);
    if (result.ok) {
        const int row = int(panel.names(category.kind).indexOf(name));
        if (verb == QLatin1String("delete-all")) {
            result = co_await panel.deleteAll(category.kind);
        } else if (row < 0) {
            result.ok = false;
            result.message = CliSession::text(QStringLiteral("fileNotOnPrinter"));
        } else {
            panel.setSelectedIndex(category.kind, row);
            if (verb == QLatin1String("print"))
                result = co_await panel.printSelect(category.kind);
            else
                result = co_await panel.deleteSelect(category.kind);
        }
    }
    if (result.ok)
        session.succeed(index);
    else
        session.fail(index, reasonOf(result, session.feedback()));
    co_return session.finish();
}

// One model group's download: the panel's "down", then the transfers followed to their end
// and the panel's follow-up (list, restart) done.
QCoro::Task<> downloadToGroup(CliSession &session, QList<int> group, FileKind kind, QString file)
{
    const QString refused = co_await session.select(group);
    if (!refused.isEmpty()) {
        for (int index : group)
            session.fail(index, refused);
        co_return;
    }
    // How each followed transfer ended, by print-service id (declared before the panel,
    // whose connections refer to them).
    // The transfer start may open a printer again under a new print-service id, so the
    // printer is found by the id it has when its transfer ends.
    QHash<int, QString> ended; // index into printers() -> "" when it reached 100, else why not
    bool followUpDone = false;
    FileManagementController panel(session.context());
    panel.draw();
    if (!panel.kindEnabled(kind)) {
        for (int index : group)
            session.fail(index, CliSession::text(QStringLiteral("fileKindNotOffered")));
        co_return;
    }
    QObject::connect(
        &panel.monitor(), &DownloadProgressMonitor::transferEnded, &panel,
        [&session, &ended, group](const QString &printerId, bool completed, const QString &message) {
            for (int index : group)
                if (session.context().printers().printerIdOf(session.printers().at(index).id) == printerId)
                    ended.insert(index, completed ? QString() : message);
        });
    QObject::connect(&panel, &FileManagementController::downloadFollowUpDone, &panel,
                     [&followUpDone] { followUpDone = true; });

    session.feedback().clear();
    panel.setFileType(kind);
    if (!panel.setChosenFile(file)) {
        for (int index : group)
            session.fail(index, CliSession::text(QStringLiteral("chooseFileNameError")));
        co_return;
    }
    const FileActionResult started = co_await panel.downFileManage();
    // The printers that refused are in the panel's list of refusals, by name.
    session.settleFromFeedback(group);
    // The printers that took the transfer are followed to its end; the panel's follow-up
    // (list, restart) ends after the last of them.
    if (panel.monitor().pendingCount() > 0 && !followUpDone)
        co_await qCoro(&panel, &FileManagementController::downloadFollowUpDone);
    for (int index : group) {
        if (session.printers().at(index).failed())
            continue;
        if (!ended.contains(index))
            session.fail(index,
                         started.message.isEmpty() ? CliSession::text(QStringLiteral("downFailed"))
                                                   : started.message);
        else if (!ended.value(index).isEmpty())
            session.fail(index, ended.value(index));
        else
            session.succeed(index);
    }
}

QCoro::Task<int> downloadFiles(CliSession &session, FileKind kind, QString file)
{
    co_await session.openAll(CliSession::OpenMode::WithModel);
    for (const QList<int> &group : session.modelGroups())
        co_await downloadToGroup(session, group, kind, file);
    co_return session.finish();
}

} // namespace

QList<CliJob> fileJobs()
{
    CliJob files;
    files.name = QStringLiteral("files");
    files.usage = QStringLiteral(
        "  vesmar-cli files list bitmaps|labels|autoform|fonts|images --printer PRINTER\n"
        "      one name per line (images: a receipt printer's stored images)\n"
        "  vesmar-cli files download picture|template|autoform|font FILE --printer PRINTER...\n"
        "  vesmar-cli files print|delete CATEGORY NAME --printer PRINTER\n"
        "  vesmar-cli files delete-all CATEGORY --printer PRINTER\n");
    files.printers = CliSession::Printers::Many;
    files.run
        = [](CliSession &session, const QCommandLineParser &, QStringList arguments) -> QCoro::Task<int> {
        const QString verb = arguments.value(0);
        const auto onePrinter = [&session] { return session.printers().size() == 1; };
        if (verb == QLatin1String("download")) {
            const std::optional<FileKind> kind = downloadKindOf(arguments.value(1));
            if (arguments.size() != 3 || !kind)
                return usage(
                    QStringLiteral("usage: vesmar-cli files download picture|template|autoform|font FILE "
                                   "--printer PRINTER..."));
            if (!isReadableRegularFile(arguments.at(2)))
                return usage(QStringLiteral("cannot read the file %1").arg(arguments.at(2)));
            // The printer keeps the name inside its commands; one they cannot carry would
            // leave a file that can be neither listed right nor deleted.
            if (const std::optional<QString> problem
                = commandOperandProblem(QFileInfo(arguments.at(2)).fileName()))
                return usage(QStringLiteral("the file name cannot be used on a printer: ") + *problem);
            return downloadFiles(session, *kind, arguments.at(2));
        }
        const std::optional<Category> category = categoryOf(arguments.value(1));
        if (verb == QLatin1String("list") || verb == QLatin1String("delete-all")) {
            if (arguments.size() != 2 || !category)
                return usage(QStringLiteral("usage: vesmar-cli files %1 bitmaps|labels|autoform|fonts|images "
                                            "--printer PRINTER")
                                 .arg(verb));
            if (!onePrinter())
                return usage(QStringLiteral("files %1 takes one --printer").arg(verb));
            if (verb == QLatin1String("list"))
                return listFiles(session, *category);
            return actOnFiles(session, *category, verb, QString());
        }
        if (verb == QLatin1String("print") || verb == QLatin1String("delete")) {
            if (arguments.size() != 3 || !category)
                return usage(
                    QStringLiteral("usage: vesmar-cli files %1 bitmaps|labels|autoform|fonts|images NAME "
                                   "--printer PRINTER")
                        .arg(verb));
            if (verb == QLatin1String("print") && category->kind == FileKind::VectorFonts)
                return usage(
                    QStringLiteral("fonts are not printed; print bitmaps, labels, autoform or images"));
            if (!onePrinter())
                return usage(QStringLiteral("files %1 takes one --printer").arg(verb));
            return actOnFiles(session, *category, verb, arguments.at(2));
        }
        return usage(QStringLiteral("usage: vesmar-cli files list|download|print|delete|delete-all ... "
                                    "(vesmar-cli files --help)"));
    };
    return {files};
}
