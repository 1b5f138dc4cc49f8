#pragma once

#include "app/shell/menu_map.h"

#include <QObject>

#include <chrono>
#include <functional>

#include <QCoroTask>

class AppContext;

// The logic of the settings shell: which menu entries are offered, which page is shown, the
// reaction to changes of the printer selection, the avatar and logout.
class ShellController : public QObject
{
    Q_OBJECT
public:
    // Reads the DPI of an open printer by its print-service id; "" or "0" when unknown.
    using DpiReader = std::function<QCoro::Task<QString>(QString printerId)>;

    explicit ShellController(AppContext &context, QObject *parent = nullptr);

    int connectedPrinterCount() const { return m_connectedPrinterCount; }
    int currentIndex() const { return m_currentIndex; }
    const QList<MenuMap> &menuList() const { return m_menuList; }

    void setDpiReader(DpiReader reader) { m_readDpi = std::move(reader); }

    void select(int index);
    // Takes over the state of the shell this one replaces (the pages built again in another
    // language): the selected-printer count it last saw and the page it showed.
    void adopt(int connectedPrinterCount, int currentIndex);
    // A new count of selected printers (the connected-printer set announces every change).
    QCoro::Task<> onPrinterCount(int count);

    // The user panel: the translated role of the logged-in user, and whether the panel opens
    // the user page (not for plain users).
    QString roleText() const;
    bool canOpenUserPage() const;
    QString userName() const;

    // Picks a picture, copies it into "diyImage" and makes it the avatar. A second pick while
    // one runs does nothing.
    QCoro::Task<> pickAvatar();
    static QString avatarPath(); // "" when none

    // Before the console closes: while printer transfers run, asks whether to stop them
    // ("confirmCloseTransfers" with their number); when the person agrees, each is stopped
    // and recorded in the operation log as stopped. True when the console may close.
    static QCoro::Task<bool> mayCloseWithTransfers(AppContext &context);

    // Closes the printers the print service holds, before the console ends: the task ends when
    // every close has been answered, or at the latest `grace` after it began (a service that
    // accepts connections but never answers must not hold the console). Needs no shell: the
    // window calls it also before anyone has logged in.
    static QCoro::Task<> closePrinters(std::chrono::milliseconds grace);

    // Closes the printers the print service holds (without waiting), empties the selection,
    // says goodbye and disconnects the database. The view then shows the login page.
    void logout();

signals:
    void menuChanged();
    void currentIndexChanged(int index);
    void avatarChanged();

private:
    void updateMenuMap();

    AppContext &m_context;
    DpiReader m_readDpi;
    int m_connectedPrinterCount = -1;
    quint64 m_countEvents = 0;
    int m_currentIndex = 0;
    QList<MenuMap> m_menuList;
    bool m_picking = false;
};
