#pragma once

#include "app/devices/device_list_controller.h"

#include <QHash>
#include <QWidget>

#include <functional>

class AppContext;
class DeviceTableModel;
class DeviceTableView;
class InsButton;
class QLineEdit;
class QToolButton;

// The device list page (menu key "deviceList"): the icon strip ("add", "delete", "refresh")
// with "addNewGroup" beside it, the buttons "connectPrinter" and "disconnect", the filter box,
// and the grouped device table, which takes the rest of the page's height. A click on a
// heading sorts the printers of each group by that column.
//
// The icon "add" opens the add-printer dialog; "addNewGroup" opens the group list dialog
// through the group dialog opener (by default AddGroupDialog::open of the users pages).
class DeviceListPage : public QWidget
{
    Q_OBJECT
public:
    // Opens the group list dialog over `window`; `onDone` runs after it was closed.
    using GroupDialogOpener
        = std::function<void(AppContext &context, QWidget *window, std::function<void()> onDone)>;

    explicit DeviceListPage(AppContext &context, QWidget *parent = nullptr);
    ~DeviceListPage() override;

    DeviceListController &controller() { return m_controller; }
    DeviceTableModel *model() const { return m_model; }
    DeviceTableView *table() const { return m_table; }
    // The icon strip's button for an IconText id (1 add, 2 delete, 3 refresh).
    QToolButton *iconButton(int id) const { return m_icons.value(id); }
    InsButton *addGroupButton() const { return m_addGroup; }
    InsButton *connectButton() const { return m_connect; }
    InsButton *disconnectButton() const { return m_disconnect; }
    QLineEdit *filterBox() const { return m_filter; }

    void setGroupDialogOpener(GroupDialogOpener opener) { m_groupDialogOpener = std::move(opener); }
    static GroupDialogOpener defaultGroupDialogOpener();

private:
    void renderIcons();
    void openAddPrinter();
    void openAddGroup();
    void reveal(qint64 id);
    void applyScale();

    AppContext &m_context;
    DeviceListController m_controller;
    DeviceTableModel *m_model = nullptr;
    DeviceTableView *m_table = nullptr;
    QHash<int, QToolButton *> m_icons;
    InsButton *m_addGroup = nullptr;
    InsButton *m_connect = nullptr;
    InsButton *m_disconnect = nullptr;
    QLineEdit *m_filter = nullptr;
    GroupDialogOpener m_groupDialogOpener;
};
