// A technician closes the window while a label template is still being sent to a printer: the
// window asks first, naming how many transfers run; "cancel" keeps the console and the transfer,
// a second close that is confirmed stops it, writes it as stopped to the operation log and closes
// the window. Every step with real clicks against a real vesmar-sim.

#include "journey_fixture.h"

#include "app/printers/download_progress_monitor.h"
#include "core/storage/audit_trail.h"

#include <QLabel>

using namespace journey;

namespace {

// The text of a question dialog (its body is the label).
QString questionText(WidgetDialog *dialog)
{
    auto *label = qobject_cast<QLabel *>(dialog->body());
    return label ? label->text() : QString();
}

// The question open over the window besides the progress dialog `besides`; null when none is.
WidgetDialog *question(QWidget *window, WidgetDialog *besides)
{
    for (WidgetDialog *dialog : window->findChildren<WidgetDialog *>())
        if (dialog != besides && dialog->isVisible() && !dialog->isFinished())
            return dialog;
    return nullptr;
}

// Clicks the dialog's button that says `key` ("confirm", "cancel").
void answer(WidgetDialog *dialog, const QString &key)
{
    auto *button = dialog->findChild<InsButton *>(key);
    QVERIFY2(button, qPrintable("no button " + key));
    clickCentre(button);
}

} // namespace

class TestCloseDuringTransfer : public QObject
{
    Q_OBJECT

private slots:
    void closeAsksAndRecordsTheStoppedTransfers()
    {
        Journey j;
        // Slow enough that the transfer still runs while the window is closed.
        const QJsonArray fleet {simUsbPrinter("J1", "LX-203D", {{"downloadRate", 4000}})};
        QVERIFY(j.start(fleet));
        j.logIn();
        j.storeFleet(fleet);
        j.connectPrinters({"J1"});
        AppWindow &window = *j.window;
        AppContext &context = j.context();

        // Tools: a label template sent to the printer, followed in the progress dialog (which
        // stays while the transfer runs).
        auto *tools = j.open<ToolsPage>(QStringLiteral("adminTools"));
        QVERIFY(tools);
        const QString label = j.base.filePath(QStringLiteral("pallet.lbl"));
        {
            QFile file(label);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(200000, 'l'));
        }
        QVERIFY(guiclicks::choose(tools->fileTypeSelect(), trKey("template")));
        // The system's file picker is not driven here: the chosen file goes to the panel directly.
        QVERIFY(tools->controller().files().setChosenFile(label));
        clickCentre(tools->downButton());
        QTRY_COMPARE_WITH_TIMEOUT(DownloadProgressMonitor::runningIn(context), 1, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(j.openDialog(), kWaitMs);
        WidgetDialog *progress = j.openDialog();

        // Closing asks; "cancel" keeps the window and the transfer.
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(question(&window, progress), kWaitMs);
        QVERIFY2(questionText(question(&window, progress))
                     .contains(trKey("confirmCloseTransfers").replace("{count}", QStringLiteral("1"))),
                 qPrintable(questionText(question(&window, progress))));
        answer(question(&window, progress), QStringLiteral("cancel"));
        QTRY_VERIFY_WITH_TIMEOUT(!question(&window, progress), kWaitMs);
        QVERIFY(window.isVisible());
        QCOMPARE(DownloadProgressMonitor::runningIn(context), 1);

        // Closing again, confirmed: the transfer stops, it is in the log, the window goes.
        QVERIFY(!window.close());
        QTRY_VERIFY_WITH_TIMEOUT(question(&window, progress), kWaitMs);
        answer(question(&window, progress), QStringLiteral("confirm"));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kWaitMs);
        QCOMPARE(DownloadProgressMonitor::runningIn(context), 0);
        const QString what = AuditTrail::transferKind(QString()) + " \"pallet.lbl\"";
        QStringList stopped;
        for (const LogsEntity &entry : context.logsCode().findAll().value_or({}))
            if (entry.content.contains(QStringLiteral("pallet.lbl")))
                stopped << entry.content.trimmed();
        for (const char *sn : {"J1"}) {
            const QString printer = QStringLiteral("%1 name (SN %1)").arg(QLatin1String(sn));
            QCOMPARE(stopped.filter(printer),
                     (QStringList {AuditTrail::entryText("auditTransferStarted", printer, what),
                                   AuditTrail::entryText("auditTransferAborted", printer, what)}));
        }
    }
};

QTEST_MAIN(TestCloseDuringTransfer)
#include "test_close_during_transfer.moc"
