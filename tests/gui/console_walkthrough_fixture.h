#pragma once

// The whole console in one window against a real vesmar-sim: a fresh base folder with the
// sample model configuration, the simulator's port in "config/port.config", and the helpers a
// test needs to click its way through the window as a technician would.

#include "gui_clicks.h"

#include "core/base/app_settings.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "gui/widgets/widget_dialog.h"
#include "support/console_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace walkthrough {

// Every wait of the walkthrough: the CI machine is shared.
constexpr int kWaitMs = 15000;

// Clicks through the window, on widgets scrolled into view.
using guiclicks::click;
using guiclicks::clickCentre;

// Selects all text of a line edit by keyboard and types `text` over it.
inline void typeOver(QLineEdit *edit, const QString &text)
{
    clickCentre(edit);
    QTRY_VERIFY_WITH_TIMEOUT(edit->hasFocus(), kWaitMs);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

// The result dialog open over the window; null when none is.
inline WidgetDialog *openDialog(QWidget *window)
{
    for (WidgetDialog *dialog : window->findChildren<WidgetDialog *>())
        if (dialog->isVisible() && !dialog->isFinished())
            return dialog;
    return nullptr;
}

// The base folder and the simulator; made before the window, so that the window starts
// with the sample models and talks to the simulator. Not a ConsoleFixture: the window makes
// its own application context, and a second one beside it would share its database.
struct Environment
{
    TempBase base;
    SystemConfig models; // the sample models, for the window's context
    std::unique_ptr<SimProcess> sim;

    // Call with QVERIFY.
    bool start(const QJsonArray &printers)
    {
        sim = startSimForConsole(base, printers, models);
        if (!sim)
            return false;
        // No print-service program to start: the simulator is already running.
        pointConsoleSettingsAtSim(base);
        return true;
    }

    // The simulator's value of a numbered parameter.
    QString simKey(const QString &sn, int keyId) { return simKeyValue(*sim, sn, keyId); }
};

} // namespace walkthrough
