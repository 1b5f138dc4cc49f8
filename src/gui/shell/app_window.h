#pragma once

#include "core/startup/startup.h"
#include "gui/shell/settings_shell.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class AppContext;
class Navigator;
class QScrollArea;
class SystemConfig;
class WindowFeedback;

// The console's window: one navigator whose first route is "login". Closing the window first
// closes the printers the print service holds. The pages sit in a scroll area: a window too
// small for readable text scrolls them (see Scale). The model configuration loaded at start-up
// goes into the window's context.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(const SystemConfig &systemConfig, QWidget *parent = nullptr);
    ~AppWindow() override;

    AppContext &context() { return *m_context; }
    Navigator *navigator() const { return m_navigator; }
    QScrollArea *pageScroll() const { return m_scroll; }
    // The pages of the settings shell by menu key; set before the shell opens.
    void setPageFactory(SettingsShell::PageFactory factory) { m_pages = std::move(factory); }
    // How long the close waits for the print service at most, from the close request to the
    // window's end (asking for the open printers and closing them).
    void setCloseGraceMs(int ms) { m_closeGraceMs = ms; }

    // Tells the person what start-up could not do: every model configuration file that was
    // left out as damaged, in a toast.
    void reportStartup(const StartupResult &started);

    // The page a menu entry shows before its page is built: the entry's title.
    static QWidget *titledPage(const QString &key);

    // Shows the console in the language that became current: the settings shell and its pages
    // are built again (see app_window.cpp).
    void relocalize();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeNavigator();
    // The close once nothing holds it: the print service's printers are closed first.
    void closePrintersAndClose();

    std::unique_ptr<WindowFeedback> m_feedback;
    std::unique_ptr<AppContext> m_context;
    QScrollArea *m_scroll;
    Navigator *m_navigator;
    SettingsShell::PageFactory m_pages;
    // The state a rebuilt shell takes over: selected-printer count and page index.
    std::optional<std::pair<int, int>> m_shellState;
    bool m_closing = false;
    bool m_mayClose = false;
    int m_closeGraceMs = 3000;
};
