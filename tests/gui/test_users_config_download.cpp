// The first-run configuration download as the login page starts it: the progress dialog over
// the window, which a click outside does not close, and which goes when the files are in.

#include "app/common/app_context.h"
#include "core/base/app_settings.h"
#include "core/base/dir_provider.h"
#include "core/modelconfig/data_converter.h"
#include "core/modelconfig/system_config.h"
#include "gui/configdownload/config_download_dialog.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_progress.h"
#include "gui/widgets/widget_dialog.h"
#include "support/recording_feedback.h"
#include "support/sim_process.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestUsersConfigDownload : public QObject
{
    Q_OBJECT

private slots:
    void progressDialog()
    {
        // Every path the test reads or writes (the published files, the ini file, the configAll
        // output) comes from base.filePath, so the checks at the end look where the download was
        // pointed.
        TempBase base;
        // Resets the shared Scale singleton before any widget is built, so sizes left from earlier
        // use do not carry over.
        Scale::instance().reset();
        const QString published = base.filePath("published");
        QVERIFY(QDir().mkpath(published));
        // Two model files are published, each a JSON object whose ModelList holds one entry with
        // that ModelName; the two are what make the final checks expect two .dll files and two
        // model names.
        for (const QString &model : {u"MODEL-A"_s, u"MODEL-B"_s}) {
            QFile f(published + "/" + model + ".json");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(
                QJsonDocument(QJsonObject {{"ModelList", QJsonArray {QJsonObject {{"ModelName", model}}}}})
                    .toJson());
        }
        // The simulator starts with an empty JSON array and is pointed at the published directory;
        // on failure QVERIFY2 prints sim.error().
        SimProcess sim {QJsonArray {}};
        sim.addArguments({"--config-dir", published});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // Slow enough to see the dialog while the files come.
        sim.post("/sim/config-server", {{"delayMs", 300}});
        {
            // The braces end the QSettings object's life, and with it its write to the ini file,
            // before AppSettings::reload reads that file.
            QSettings ini(base.filePath("config/vesmar.ini"), QSettings::IniFormat);
            ini.setValue("configServer/production", u"http://127.0.0.1:%1"_s.arg(sim.configServerPort()));
        }
        AppSettings::reload();

        RecordingFeedback feedback;
        AppContext context(&feedback);
        QWidget window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The lambda captures context and window by reference; both live until the end of the
        // test, past every call.
        context.startConfigDownload = [&context, &window] { ConfigDownloadDialog::start(context, &window); };

        context.startConfigDownload();
        // The dialog is looked up as a child of window, the parent given to
        // ConfigDownloadDialog::start.
        auto *download = window.findChild<ConfigDownloadDialog *>();
        QVERIFY(download);
        // The spy is attached before any QTRY wait runs the event loop.
        QSignalSpy finished(download, &ConfigDownloadDialog::finished);
        // While the first download runs, a second start returns false and adds nothing.
        QVERIFY(!ConfigDownloadDialog::start(context, &window)); // one at a time

        // The inner dialog appears later than start returns, hence the polling wait.
        QTRY_VERIFY(download->dialog());
        WidgetDialog *dialog = download->dialog();
        QVERIFY(!dialog->closeButton()->isVisible());
        // The progress row starts at 0.0.
        QCOMPARE(download->row()->percent(), 0.0);
        // A click beside the dialog leaves it.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        // The click at (5, 5) in window coordinates falls outside the dialog's card.
        QVERIFY(!dialog->isFinished());
        // The 300 ms delay set on the simulator keeps the row at 50.0 long enough for the polling
        // check to see it.
        QTRY_COMPARE(download->row()->percent(), 50.0);

        // The timeout is raised to 10 seconds because the simulator delays each answer.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // The first argument of the single finished emission is true.
        QCOMPARE(finished.first().first().toBool(), true);
        // Either no WidgetDialog is left under the window or the one left has finished.
        QVERIFY(!window.findChild<WidgetDialog *>() || window.findChild<WidgetDialog *>()->isFinished());
        QVERIFY(QFile::exists(base.filePath("configAll/MODEL-A.dll")));
        QVERIFY(QFile::exists(base.filePath("configAll/MODEL-B.dll")));
        QCOMPARE(context.systemConfig().modelNames().size(), 2);
        // An empty toast list means nothing was reported through the feedback object during the
        // download.
        QVERIFY(feedback.toasts().isEmpty());
        // Done: another start is possible again.
        QTRY_VERIFY(!window.findChild<ConfigDownloadDialog *>());
    }
};

QTEST_MAIN(TestUsersConfigDownload)
#include "test_users_config_download.moc"
