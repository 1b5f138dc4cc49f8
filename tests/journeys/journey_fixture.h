#pragma once

// The whole console as a technician meets it: a real vesmar-sim with a fleet, the window built
// as the console's main() builds it, and the steps of a journey done with clicks and keys:
// log in on the login page, put printers into the account database, check and connect them in
// the device list, walk the menu, log out. What a page shows is summarised as text, so that a
// journey can compare a page the shell built at login with one built for the selection of the
// moment.

#include "app/common/app_context.h"
#include "app/common/rights.h"
#include "app/shell/menu_map.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/storage/data_base_info.h"
#include "core/storage/database_client.h"
#include "gui/advanced/advanced_set_page.h"
#include "gui/devices/device_list_page.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/functiontest/function_test_page.h"
#include "gui/gui_clicks.h"
#include "gui/login/login_page.h"
#include "gui/settings/basic_set_page.h"
#include "gui/settings/port_set_page.h"
#include "gui/settings/printer_info_page.h"
#include "gui/shell/app_window.h"
#include "gui/shell/navigator.h"
#include "gui/shell/settings_shell.h"
#include "gui/theme/scale.h"
#include "gui/tools/tools_page.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"
#include "support/console_fixture.h"
#include "support/second_connection.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace journey {

// Every wait of a journey: the CI machine is shared.
constexpr int kWaitMs = 15000;

using guiclicks::click;
using guiclicks::clickCentre;

// The menu keys of the pages whose content comes from the selected printer's model.
inline QStringList modelPages()
{
    return {QStringLiteral("printerInfo"), QStringLiteral("basicSet"),     QStringLiteral("portSet"),
            QStringLiteral("advancedSet"), QStringLiteral("functionTest"), QStringLiteral("adminTools")};
}

// What a page shows that depends on the model, one line per part, from its widgets; empty for
// a page of another kind. A page need not be on screen: hidden parts count as not shown.
inline QStringList pageContent(QWidget *page)
{
    QStringList lines;
    const auto shown = [page](QWidget *w) { return w && w->isVisibleTo(page); };
    // The fields a form is built from; which of them show depends on the values read.
    const auto fields = [](DynamicFormView *form, const QList<FormFieldModel> &models) {
        QStringList labels;
        for (const FormFieldModel &field : models)
            labels << field.label;
        return form ? labels.join(QLatin1Char(',')) : QString();
    };
    if (auto *p = qobject_cast<FunctionTestPage *>(page)) {
        QStringList buttons;
        for (InsButton *button : p->functionButtons())
            buttons << button->toolTip();
        lines << QStringLiteral("functions %1: %2")
                     .arg(shown(p->functionPanel()))
                     .arg(buttons.join(QLatin1Char('|')));
        lines << QStringLiteral("text print %1").arg(shown(p->textPanel()));
    } else if (auto *p = qobject_cast<AdvancedSetPage *>(page)) {
        for (int kind = AdvancedSetController::PrinterFirmware; kind <= AdvancedSetController::WebFile;
             ++kind)
            lines << QStringLiteral("panel %1: %2 action %3 method %4")
                         .arg(kind)
                         .arg(shown(p->panel(kind)))
                         .arg(shown(p->actionButton(kind)))
                         .arg(p->controller().panel(kind).method);
    } else if (auto *p = qobject_cast<BasicSetPage *>(page)) {
        lines << QStringLiteral("fields ") + fields(p->formView(), p->controller().form().fields());
    } else if (auto *p = qobject_cast<PrinterInfoPage *>(page)) {
        lines << QStringLiteral("info %1 status %2").arg(shown(p->infoPanel())).arg(shown(p->statusPanel()));
        lines << QStringLiteral("fields ") + fields(p->formView(), p->controller().form().fields());
    } else if (auto *p = qobject_cast<PortSetPage *>(page)) {
        for (const auto &module : p->controller().modules())
            lines << QStringLiteral("%1 %2: %3")
                         .arg(module->id)
                         .arg(shown(p->panel(module->id)))
                         .arg(p->formView(module->id)
                                  ? fields(p->formView(module->id), module->form->fields())
                                  : QString());
    } else if (auto *p = qobject_cast<ToolsPage *>(page)) {
        for (FileKind kind :
             {FileKind::Images, FileKind::Templates, FileKind::AutoTemplates, FileKind::VectorFonts})
            lines << QStringLiteral("files %1: %2 %3")
                         .arg(int(kind))
                         .arg(p->controller().files().kindEnabled(kind))
                         .arg(shown(p->listPanel(kind)));
    }
    return lines;
}

// The same page built now, for the printers selected now.
inline QStringList freshPageContent(const QString &key, AppContext &context)
{
    std::unique_ptr<QWidget> page;
    if (key == QLatin1String("printerInfo"))
        page = std::make_unique<PrinterInfoPage>(context);
    else if (key == QLatin1String("basicSet"))
        page = std::make_unique<BasicSetPage>(context);
    else if (key == QLatin1String("portSet"))
        page = std::make_unique<PortSetPage>(context);
    else if (key == QLatin1String("advancedSet"))
        page = std::make_unique<AdvancedSetPage>(context);
    else if (key == QLatin1String("functionTest"))
        page = std::make_unique<FunctionTestPage>(context);
    else if (key == QLatin1String("adminTools"))
        page = std::make_unique<ToolsPage>(context);
    if (!page)
        return {};
    QCoreApplication::processEvents();
    return pageContent(page.get());
}

// One console window with its simulator. Make it, start() it, then walk.
struct Journey
{
    TempBase base;
    SystemConfig models; // the sample models, for the window's context
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<AppWindow> window;
    QHash<QString, qint64> ids; // device id by serial number

    Journey()
    {
        Translator::instance().setLocale(QStringLiteral("en_US"), false);
        Scale::instance().reset();
    }
    Journey(const Journey &) = delete;
    Journey &operator=(const Journey &) = delete;
    ~Journey() { window.reset(); }

    // Starts the simulator with `fleet` and shows the window on its login page. Call with
    // QVERIFY.
    bool start(const QJsonArray &fleet)
    {
        sim = startSimForConsole(base, fleet, models);
        if (!sim)
            return false;
        // No print-service program to start: the simulator is already running.
        pointConsoleSettingsAtSim(base);
        window = std::make_unique<AppWindow>(models);
        window->navigator()->setTransitionMs(0);
        window->resize(1920, 1080);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    AppContext &context() { return window->context(); }
    SettingsShell *shell() const { return qobject_cast<SettingsShell *>(window->navigator()->currentPage()); }

    // Types the password on the login page and submits it; waits for the settings shell.
    void logIn(const QString &user = QStringLiteral("admin"),
               const QString &password = QStringLiteral("580417"))
    {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<LoginPage *>(window->navigator()->currentPage()), kWaitMs);
        auto *login = qobject_cast<LoginPage *>(window->navigator()->currentPage());
        QLineEdit *name = login->usernameInput()->lineEdit();
        name->setFocus();
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, user);
        QLineEdit *secret = login->passwordInput()->lineEdit();
        secret->setFocus();
        secret->selectAll();
        QTest::keyClick(secret, Qt::Key_Backspace);
        QTest::keyClicks(secret, password);
        clickCentre(login->submitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window->navigator()->currentRoute(), QStringLiteral("system_setting"),
                                  kWaitMs);
        QVERIFY(shell());
    }

    // The exit button of the menu; waits for the login page.
    void logOut()
    {
        QVERIFY(shell());
        clickCentre(shell()->exitButton());
        QTRY_COMPARE_WITH_TIMEOUT(window->navigator()->currentRoute(), QStringLiteral("login"), kWaitMs);
    }

    // Stores one group with every printer of the simulator's fleet, as the add-printer dialog
    // would, gives the logged-in user that group, and refreshes the device list.
    void storeFleet(const QJsonArray &fleet)
    {
        const std::unique_ptr<DatabaseClient> connection = openLocalDatabase();
        QVERIFY(connection);
        TbGroup group;
        group.name = QStringLiteral("Workshop");
        group.type = 0;
        const Expected<TbGroup> created = connection->createGroup(group);
        QVERIFY(created);
        const std::optional<User> &user = context().loggedInUser();
        QVERIFY(user);
        const Expected<User> updated = connection->updateUserGroupIds(
            user->id, user->groupIds + QStringLiteral(",") + QString::number(created->id));
        QVERIFY(updated);
        context().setLoggedInUser(*updated);
        for (const QJsonValue &value : fleet) {
            const QJsonObject printer = value.toObject();
            TbDevice device;
            device.groupId = created->id;
            device.name = printer.value("name").toString();
            device.model = printer.value("model").toString();
            device.sn = printer.value("sn").toString();
            device.interface = 0;
            const Expected<TbDevice> stored = connection->createDevice(device);
            QVERIFY(stored);
            ids.insert(*device.sn, stored->id);
        }
        refreshDeviceList();
    }

    // The device list page, shown through its menu entry.
    DeviceListPage *deviceList()
    {
        if (shell()->pageArea()->currentWidget() != pageOf(QStringLiteral("deviceList")))
            openPage(QStringLiteral("deviceList"));
        return qobject_cast<DeviceListPage *>(shell()->pageArea()->currentWidget());
    }

    // "refresh" of the device list; waits until every stored printer has its row.
    void refreshDeviceList()
    {
        DeviceListPage *list = deviceList();
        QVERIFY(list);
        clickCentre(list->iconButton(3));
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(ids.cbegin(), ids.cend(),
                        [list](qint64 id) { return list->model()->rowOfDevice(id) >= 0; }),
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
    }

    // Clicks the check box of a printer's row in the device list.
    void clickRowCheckBox(const QString &sn)
    {
        DeviceListPage *list = deviceList();
        QVERIFY(list);
        const int row = list->model()->rowOfDevice(ids.value(sn));
        QVERIFY(row >= 0);
        const QModelIndex index = list->model()->index(row, DeviceTableModel::StatusColumn);
        list->table()->scrollTo(index);
        const QRect box = list->table()->checkBoxRect(index);
        QVERIFY(box.isValid());
        click(list->table()->viewport(), box.center());
    }

    // Whether the printer's row is checked in the device list.
    bool rowChecked(const QString &sn)
    {
        DeviceListPage *list = deviceList();
        const int row = list->model()->rowOfDevice(ids.value(sn));
        return row >= 0
            && list->model()->index(row, DeviceTableModel::StatusColumn).data(Qt::CheckStateRole).toInt()
            == Qt::Checked;
    }

    // Checks exactly the rows of `sns`, clicks "connect", and closes the result; waits until
    // they are the selection and the shell has taken it.
    void connectPrinters(const QStringList &sns)
    {
        DeviceListPage *list = deviceList();
        QVERIFY(list);
        // After a login the list reads its rows first.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(ids.cbegin(), ids.cend(),
                        [list](qint64 id) { return list->model()->rowOfDevice(id) >= 0; }),
            kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            if (rowChecked(it.key()) != sns.contains(it.key()))
                clickRowCheckBox(it.key());
        clickCentre(list->connectButton());
        QList<qint64> wanted;
        for (const QString &sn : sns)
            wanted << ids.value(sn);
        QTRY_VERIFY_WITH_TIMEOUT(selectionIs(wanted), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(openDialog(), kWaitMs);
        closeDialog();
        QTRY_VERIFY_WITH_TIMEOUT(!list->controller().busy(), kWaitMs);
        // The shell has taken the selection once its reading of the first printer (its DPI) is in;
        // an account that may change settings then has the settings pages in its menu.
        QTRY_COMPARE_WITH_TIMEOUT(shell()->controller().connectedPrinterCount(), int(sns.size()), kWaitMs);
        if (rights::mayChangePrinterSettings(context()))
            QTRY_VERIFY_WITH_TIMEOUT(shell()->menuRow(QStringLiteral("basicSet")), kWaitMs);
    }

    // The check box of an open printer's row: it joins or leaves the selection.
    void toggleSelected(const QString &sn)
    {
        const bool was = context().printers().batchIdsList.contains(ids.value(sn));
        clickRowCheckBox(sn);
        QTRY_COMPARE_WITH_TIMEOUT(context().printers().batchIdsList.contains(ids.value(sn)), !was, kWaitMs);
    }

    bool selectionIs(QList<qint64> wanted)
    {
        QList<qint64> selected = context().printers().batchIdsList;
        std::sort(selected.begin(), selected.end());
        std::sort(wanted.begin(), wanted.end());
        return selected == wanted;
    }

    // The page of a menu entry in the shell's page area (built at login).
    QWidget *pageOf(const QString &key) const
    {
        for (qsizetype i = 0; i < allMenus().size(); ++i)
            if (allMenus().at(i).key == key)
                return shell()->pageArea()->widget(int(i));
        return nullptr;
    }

    // The menu entries offered, top to bottom.
    QStringList menuKeys() const
    {
        QStringList keys;
        for (const MenuMap &entry : shell()->controller().menuList())
            keys << entry.key;
        return keys;
    }

    // Clicks a menu entry once the menu has stopped being built anew (a count event or a DPI
    // answer rebuilds it, and the old rows go at the next turn of the event loop); waits until
    // its page is the one shown.
    void openPage(const QString &key)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QPointer<QWidget> row;
            const bool settled = QTest::qWaitFor(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    row = shell()->menuRow(key);
                    return row && row->isVisible();
                },
                kWaitMs);
            if (!settled)
                break;
            click(row, row->rect().center());
            // A menu rebuilt at that moment loses the click: it is made again on the new row.
            if (QTest::qWaitFor([&] { return shell()->pageArea()->currentWidget() == pageOf(key); }, 2000)) {
                QTRY_VERIFY_WITH_TIMEOUT(pageOf(key)->isVisible(), kWaitMs);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("the menu entry %1 could not be opened; the menu offers %2")
                             .arg(key, menuKeys().join(QLatin1Char(',')))));
    }

    template<typename Page> Page *open(const QString &key)
    {
        openPage(key);
        return qobject_cast<Page *>(shell()->pageArea()->currentWidget());
    }

    // The result dialog open over the window; null when none is.
    WidgetDialog *openDialog() const
    {
        for (WidgetDialog *dialog : window->findChildren<WidgetDialog *>())
            if (dialog->isVisible() && !dialog->isFinished())
                return dialog;
        return nullptr;
    }

    // Closes the open result dialog with its close icon.
    void closeDialog()
    {
        WidgetDialog *dialog = openDialog();
        QVERIFY(dialog);
        clickCentre(dialog->closeButton());
        QTRY_VERIFY_WITH_TIMEOUT(!openDialog(), kWaitMs);
    }

    // Answers the open question with its button `key` ("confirm", "cancel").
    void answer(const QString &key)
    {
        WidgetDialog *dialog = openDialog();
        QVERIFY(dialog);
        auto *button = dialog->findChild<InsButton *>(key);
        QVERIFY2(button, qPrintable(QStringLiteral("no button ") + key));
        clickCentre(button);
    }

    QString toastText() const
    {
        Toast *t = Toast::of(window.get());
        return t ? t->text() : QString();
    }

    // The simulator's records of a printer.
    QJsonObject simPrinter(const QString &sn) { return sim->printer(sn); }
    QString simKey(const QString &sn, int keyId) { return simKeyValue(*sim, sn, keyId); }
    // The hexadecimal text of every job the printer received, oldest first.
    QStringList jobs(const QString &sn)
    {
        QStringList out;
        for (const QJsonValue &job : sim->printer(sn).value(QStringLiteral("jobs")).toArray())
            out << job.toObject().value(QStringLiteral("data")).toString();
        return out;
    }
};

// Every page of the menu that depends on the model, shown through its entry: each shows what
// a page built now for the same selection shows, and something of it at all. The printer
// information is offered for one printer only; the other pages always.
inline void everyPageShowsTheSelection(Journey &j)
{
    const bool single = j.context().printers().batchIdsList.size() == 1;
    for (const QString &key : modelPages()) {
        const bool offered = key != QLatin1String("printerInfo") || single;
        QCOMPARE(j.menuKeys().contains(key), offered);
        if (!offered)
            continue;
        j.openPage(key);
        QWidget *page = j.pageOf(key);
        const QStringList shown = pageContent(page);
        QVERIFY2(!shown.isEmpty(), qPrintable(key));
        QCOMPARE(shown, freshPageContent(key, j.context()));
    }
}

} // namespace journey
