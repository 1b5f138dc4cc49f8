#pragma once

#include "app/broadcast/broadcast_set_controller.h"

#include <QWidget>

class AppContext;
class InsButton;
class InsInput;
class InsIpInput;
class InsRadioGroup;
class Panel;
class QCheckBox;
class QListWidget;
class WidgetDialog;

// The body of the broadcast network setup dialog: on the left "search" and the serial numbers
// of the printers that answered (the selected one highlighted), on the right the panel
// "Setting" with the selected printer's IP address, subnet mask, gateway, port (shown only),
// DHCP and its interface type (shown only), and "save" below it.
class BroadcastSetDialog : public QWidget
{
    Q_OBJECT
public:
    explicit BroadcastSetDialog(AppContext &context, QWidget *parent = nullptr);

    // Opens the dialog over `window`; it deletes itself when closed.
    static WidgetDialog *open(QWidget *window, AppContext &context);

    BroadcastSetController &controller() { return m_controller; }

    InsButton *searchButton() const { return m_search; }
    QListWidget *deviceList() const { return m_list; }
    Panel *settingPanel() const { return m_panel; }
    InsIpInput *ipInput() const { return m_ip; }
    InsIpInput *maskInput() const { return m_mask; }
    InsIpInput *gatewayInput() const { return m_gateway; }
    InsInput *portInput() const { return m_port; }
    QCheckBox *dhcpBox() const { return m_dhcp; }
    InsRadioGroup *typeGroup() const { return m_type; }
    InsButton *saveButton() const { return m_save; }

private:
    void render();

    BroadcastSetController m_controller;
    InsButton *m_search = nullptr;
    QListWidget *m_list = nullptr;
    Panel *m_panel = nullptr;
    InsIpInput *m_ip = nullptr;
    InsIpInput *m_mask = nullptr;
    InsIpInput *m_gateway = nullptr;
    InsInput *m_port = nullptr;
    QCheckBox *m_dhcp = nullptr;
    InsRadioGroup *m_type = nullptr;
    InsButton *m_save = nullptr;
};
