// The dialog of the download progress monitor, offscreen, over transfers that a real
// vesmar-sim runs: its rows move with the printers, the close icon (a real click) asks the
// monitor, tools mode closes by itself once every printer is finished, and the dialog goes
// with the monitor that owns it.

#include "app/printers/download_progress_monitor.h"
#include "core/codec/error_text.h"
#include "core/i18n/translator.h"
#include "core/printservice/http_client.h"
#include "core/printservice/promise.h"
#include "gui/progress/progress_monitor_dialog.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/widget_dialog.h"
#include "gui_clicks.h"
#include "support/console_fixture.h"
#include "support/open_fleet.h"

#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <QCoroTask>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

QJsonObject usb(const QString &sn, int rate, int failAt = -1)
{
    return QJsonObject {{"sn", sn},
                        {"name", "Printer " + sn},
                        {"model", "LX-203D"},
                        {"interface", "USB"},
                        {"downloadRate", rate},
                        {"faults", QJsonObject {{"downloadFailAt", failAt}}}};
}

using guiclicks::click;

// A shown window over a console whose selected printers are the given simulator printers,
// opened at the simulator.
struct Console : ConsoleFixture
{
    QWidget window;

    explicit Console(const QJsonArray &fleet)
    {
        Scale::instance().reset();
        start(fleet, Setup::PrintService);
        openFleet(context.printers(), fleet);
        loginWithoutDatabase();
        window.resize(1280, 800);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("window not exposed");
    }

    // Starts a transfer of `bytes` bytes on printer `id` (1-based); the reply code.
    int startTransfer(qint64 id, int bytes)
    {
        const QString path = base.filePath(QStringLiteral("file%1.bin").arg(id));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return -99999;
        file.write(QByteArray(bytes, 'x'));
        file.close();
        const ServiceReply reply = await(downLoadFile(context.printers().printerIdOf(id), "template",
                                                      "common", path, 1024, 0, 0, 0, "", "", 0));
        return reply ? reply->value("code").toInt() : -99999;
    }
    int toastCount(const QString &key) const { return int(feedback.toasts().count(trKey(key))); }
};

QStringList labels(const ProgressMonitorDialog &view)
{
    QStringList shown;
    for (InsProgress *row : view.rows())
        shown << row->label();
    return shown;
}

} // namespace

class TestProgressDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    // Tools mode: one row per printer, neither the close icon nor a click beside the dialog
    // closes it while a printer still downloads; each row shows its printer's last value
    // when that printer is done (100 % after a success, the value before the failure
    // otherwise), and after the last printer the dialog closes by itself before the
    // follow-up runs.
    void toolsModeClosesWhenAllAreDone_data()
    {
        QTest::addColumn<int>("failAtOfB");
        QTest::newRow("both succeed") << -1;
        QTest::newRow("second fails at 30 %") << 30;
    }
    void toolsModeClosesWhenAllAreDone()
    {
        QFETCH(int, failAtOfB);
        // A takes two seconds, B one.
        Console c({usb("A", 20000), usb("B", 20000, failAtOfB)});
        QCOMPARE(c.startTransfer(1, 40000), 0);
        QCOMPARE(c.startTransfer(2, 20000), 0);

        DownloadProgressMonitor monitor(c.context, DownloadProgressMonitor::Mode::Tools);
        monitor.interval = std::chrono::milliseconds(150);
        auto *view = new ProgressMonitorDialog(monitor, &c.window);
        bool dialogWasShownAtFollowUp = true;
        int followUps = 0;
        monitor.followUp = [&] {
            ++followUps;
            dialogWasShownAtFollowUp = view->dialog() != nullptr;
        };
        // What each row shows at the moment its printer is finished.
        QHash<QString, QString> lastShown;
        connect(&monitor, &DownloadProgressMonitor::printerFinished, this, [&](const QString &printerId) {
            for (int row = 0; row < monitor.rowCount(); ++row)
                if (monitor.progressFile(row).printerId == printerId && view->rowOf(row))
                    lastShown.insert(printerId, view->rowOf(row)->percentText());
        });

        monitor.start();
        QPointer<WidgetDialog> dialog = view->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(labels(*view), (QStringList {"Printer A", "Printer B"}));
        QCOMPARE(view->rows().first()->percentText(), QStringLiteral("0.0%"));
        QTRY_VERIFY(dialog->card()->width() > 0);
        QCOMPARE(dialog->card()->width(), c.window.width() / 2);

        QTRY_VERIFY_WITH_TIMEOUT(monitor.progressFile(0).isDownloading, 3000);
        QTRY_VERIFY(view->rowOf(0)->percent() > 0);
        click(dialog->closeButton(), dialog->closeButton()->rect().center());
        QTest::mouseClick(c.window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog && !dialog->isFinished());
        QCOMPARE(view->dialog(), dialog.data());
        QCOMPARE(view->rows().size(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(followUps, 1, 15000);
        QVERIFY(!dialogWasShownAtFollowUp);
        QVERIFY(!view->dialog());
        QTRY_VERIFY(!dialog); // gone, not only hidden
        QCOMPARE(lastShown.value(c.context.printers().printerIdOf(1)), QStringLiteral("100.0%"));
        const QString b = lastShown.value(c.context.printers().printerIdOf(2));
        if (failAtOfB < 0) {
            QCOMPARE(b, QStringLiteral("100.0%"));
            QCOMPARE(c.toastCount("downSuccess"), 2);
        } else {
            QVERIFY(!b.isEmpty());
            QVERIFY2(b.chopped(1).toDouble() <= failAtOfB, qPrintable(b));
            QCOMPARE(c.toastCount("downSuccess"), 1);
        }
        QTest::qWait(400);
        QCOMPARE(followUps, 1);
        QVERIFY(!c.window.findChild<WidgetDialog *>());
    }

    // Advanced-settings mode: the close icon closes the dialog at once while the transfers go
    // on; their ends still come as toasts, no dialog comes back for them, and the next start
    // opens a new dialog with only its own rows.
    void advancedModeAlwaysCloses()
    {
        // Two seconds each: both still run when the dialog is closed.
        Console c({usb("A", 20000), usb("Bay 12 receipt", 20000)});
        QCOMPARE(c.startTransfer(1, 40000), 0);
        QCOMPARE(c.startTransfer(2, 40000), 0);

        DownloadProgressMonitor monitor(c.context, DownloadProgressMonitor::Mode::AdvancedSettings);
        monitor.interval = std::chrono::milliseconds(150);
        auto *view = new ProgressMonitorDialog(monitor, &c.window);
        QSignalSpy closed(view, &ProgressMonitorDialog::dialogClosed);
        monitor.start("firmware");
        QPointer<WidgetDialog> dialog = view->dialog();
        QVERIFY(dialog);
        QCOMPARE(labels(*view), (QStringList {"Printer A", "Printer Bay 12 receipt"}));
        // Names of different lengths: the bars start in one column.
        QTRY_COMPARE(view->rows().at(0)->findChild<QWidget *>("progressBar")->mapTo(dialog, QPoint()).x(),
                     view->rows().at(1)->findChild<QWidget *>("progressBar")->mapTo(dialog, QPoint()).x());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.progressFile(0).isDownloading, 3000);
        // A click beside it leaves it.
        QTest::mouseClick(c.window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dialog && !dialog->isFinished());

        click(dialog->closeButton(), dialog->closeButton()->rect().center());
        QCOMPARE(closed.count(), 1);
        QVERIFY(!view->dialog());
        QVERIFY(view->rows().isEmpty());
        QTRY_VERIFY(!dialog);
        QCOMPARE(monitor.runningCount(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(c.toastCount("downSuccess"), 2, 15000);
        QCOMPARE(monitor.runningCount(), 0);
        QVERIFY(!c.window.findChild<WidgetDialog *>());

        // The next transfer, on B alone.
        c.context.printers().batchIdsList = {2};
        QCOMPARE(c.startTransfer(2, 20000), 0);
        monitor.start("firmware");
        QVERIFY(view->dialog());
        QCOMPARE(labels(*view), QStringList {"Printer Bay 12 receipt"});
        QCOMPARE(view->rows().first()->percentText(), QStringLiteral("0.0%"));
        QTRY_COMPARE_WITH_TIMEOUT(view->rows().first()->percentText(), QStringLiteral("100.0%"), 10000);
        // The dialog stays until it is closed.
        QVERIFY(view->dialog() && view->dialog()->isVisible());
        click(view->dialog()->closeButton(), view->dialog()->closeButton()->rect().center());
        QVERIFY(!view->dialog());
    }

    // A printer whose transfer fails: its row keeps the percent where it stopped and says why, in
    // the warning colour; the title names the file, and once both have ended a line says how
    // many were sent and how many failed.
    void failedRowsSayWhy()
    {
        Console c({usb("A", 20000), usb("B", 20000, 40)});
        QCOMPARE(c.startTransfer(1, 20000), 0);
        QCOMPARE(c.startTransfer(2, 20000), 0);
        DownloadProgressMonitor monitor(c.context, DownloadProgressMonitor::Mode::AdvancedSettings);
        monitor.interval = std::chrono::milliseconds(150);
        auto *view = new ProgressMonitorDialog(monitor, &c.window);
        monitor.start("firmware", "main_V2.bin");
        QVERIFY(view->dialog());
        QCOMPARE(view->dialog()->titleLabel()->text(),
                 trKey("transferTitle").replace("{file}", QStringLiteral("main_V2.bin")));
        auto *state = view->dialog()->findChild<QLabel *>("progressState");
        QVERIFY(state);
        QVERIFY(!state->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view->rows().at(1)->failed(), 15000);
        InsProgress *failed = view->rows().at(1);
        QCOMPARE(failed->percentText(),
                 trKey("transferRowFailed")
                     .replace("{percent}", QStringLiteral("40.0"))
                     .replace("{reason}", errorCode(706)));
        QCOMPARE(failed->findChild<QLabel *>("progressValue")->palette().color(QPalette::WindowText),
                 AppColors::warning());
        QTRY_COMPARE_WITH_TIMEOUT(view->rows().at(0)->percentText(), QStringLiteral("100.0%"), 15000);
        QVERIFY(!view->rows().at(0)->failed());
        QTRY_VERIFY(state->isVisible());
        QCOMPARE(state->text(),
                 trKey("transferFinishedState")
                     .replace("{done}", QStringLiteral("1"))
                     .replace("{failed}", QStringLiteral("1")));
        click(view->dialog()->closeButton(), view->dialog()->closeButton()->rect().center());
    }

    // The page that owns the monitor goes while a transfer runs: the dialog goes with it and
    // the window is usable again.
    void dialogGoesWithItsMonitor()
    {
        Console c({usb("A", 10000)});
        QCOMPARE(c.startTransfer(1, 40000), 0);
        auto *monitor = new DownloadProgressMonitor(c.context, DownloadProgressMonitor::Mode::Tools);
        monitor->interval = std::chrono::milliseconds(100);
        // Attached after the start: it shows what the monitor has.
        monitor->start();
        auto *view = new ProgressMonitorDialog(*monitor, &c.window);
        QPointer<WidgetDialog> dialog = view->dialog();
        QVERIFY(dialog);
        QCOMPARE(labels(*view), QStringList {"Printer A"});
        QTRY_VERIFY_WITH_TIMEOUT(view->rows().first()->percent() > 0, 5000);
        delete monitor;
        QTRY_VERIFY(!dialog);
        QTest::qWait(300);
        QVERIFY(!c.window.findChild<WidgetDialog *>());
    }
};

QTEST_MAIN(TestProgressDialog)
#include "test_progress_dialog.moc"
