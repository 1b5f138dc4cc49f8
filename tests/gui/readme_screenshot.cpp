// Draws the README's screenshot (scripts/screenshot): the real window, offscreen at its design
// size of 1920 x 1080, against vesmar-sim with the demo fleet, logged in as the built-in
// administrator with four printers of the demo fleet connected.
//
//   readme_screenshot OUT.png

#include "app/common/app_context.h"
#include "core/base/app_settings.h"
#include "core/i18n/translator.h"
#include "core/storage/demo_fleet.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/login/login_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/theme/theme.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/widget_dialog.h"

#include "gui/console_walkthrough_fixture.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

#include <QCoroTask>

#include <cstdio>

using namespace walkthrough;

namespace {

int failed(const char *why)
{
    std::fprintf(stderr, "readme_screenshot: %s\n", why);
    return 1;
}

// Runs the event loop until `done` holds or the wait of the walkthrough is over.
template<typename Done> bool waitUntil(Done done)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2)
        return failed("usage: readme_screenshot OUT.png");
    const QString out = QString::fromLocal8Bit(argv[1]);
    Theme::apply(app);
    Translator::instance().setLocale(QStringLiteral("en_US"), false);
    Scale::instance().reset();

    // The demo fleet, as `make run` shows it: the simulator plays it, and its printers are in
    // the device list from the first login on.
    const QString fleetFile = QStringLiteral(VESMAR_SOURCE_DIR "/data/fleet/demo.json");
    QFile fleet(fleetFile);
    if (!fleet.open(QIODevice::ReadOnly))
        return failed("cannot read data/fleet/demo.json");
    const QJsonArray printers
        = QJsonDocument::fromJson(fleet.readAll()).object().value(QStringLiteral("printers")).toArray();
    Environment env;
    if (!env.start(printers))
        return failed("vesmar-sim did not start");
    const Expected<DemoFleetPrinters> rows = readDemoFleet(fleetFile);
    if (!rows)
        return failed("the demo fleet cannot be read");
    {
        DataBaseInfo database(DataBaseInfo::Threading::CallingThread);
        if (!QCoro::waitFor(addDemoFleetToLocalDatabase(database, *rows)))
            return failed("the demo fleet cannot be put into the device list");
    }

    AppWindow window(env.models);
    window.navigator()->setTransitionMs(0);
    window.resize(1920, 1080);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return failed("the window was not shown");

    // Log in with the filled-in account, as a technician does at the first start.
    auto *login = qobject_cast<LoginPage *>(window.navigator()->currentPage());
    if (!login)
        return failed("no login page");
    QLineEdit *password = login->passwordInput()->lineEdit();
    password->selectAll();
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClicks(password, AppSettings::current().initialAdminPassword);
    clickCentre(login->submitButton());
    if (!waitUntil([&] { return window.navigator()->currentRoute() == QLatin1String("system_setting"); }))
        return failed("the login did not succeed");
    auto *shell = qobject_cast<SettingsShell *>(window.navigator()->currentPage());
    auto *list = shell ? qobject_cast<DeviceListPage *>(shell->pageArea()->currentWidget()) : nullptr;
    if (!list)
        return failed("no device list after the login");
    if (!waitUntil([&] { return list->model()->rowCount() > 3 && !list->controller().busy(); }))
        return failed("the device list stayed empty");

    // Check the four printers of one model that answer, and connect them.
    const QStringList wanted {QStringLiteral("LX2D24010001"), QStringLiteral("LX2D24010002"),
                              QStringLiteral("LX2D24010003"), QStringLiteral("LX2D24010004")};
    // A click rebuilds the groups: take the device ids first.
    QList<qint64> ids;
    for (const Group &group : list->controller().groups())
        for (const Item &item : group.groupItems)
            if (wanted.contains(item.deviceRecord.sn))
                ids << item.deviceRecord.id;
    if (ids.size() != wanted.size())
        return failed("the demo printers are not in the device list");
    for (qint64 id : ids) {
        const QModelIndex index
            = list->model()->index(list->model()->rowOfDevice(id), DeviceTableModel::StatusColumn);
        list->table()->scrollTo(index);
        click(list->table()->viewport(), list->table()->checkBoxRect(index).center());
    }
    clickCentre(list->connectButton());
    if (!waitUntil([&] { return window.context().printers().batchIdsList.size() == wanted.size(); }))
        return failed("the printers were not connected");
    if (waitUntil([&] { return openDialog(&window) != nullptr; }))
        clickCentre(openDialog(&window)->closeButton());
    if (!waitUntil([&] {
            return !openDialog(&window) && shell->menuRow(QStringLiteral("basicSet"))
                && !list->controller().busy();
        }))
        return failed("the console did not settle after connecting");
    list->table()->scrollToTop();
    // Let the toasts of the connection fade before the picture is taken.
    QTest::qWait(3500);

    if (!window.grab().save(out, "PNG"))
        return failed("cannot write the picture");
    std::printf("readme_screenshot: wrote %s\n", qPrintable(out));
    return 0;
}
