#pragma once

#include "app/devices/add_printer_controller.h"

#include <QWidget>

#include <functional>

class AppContext;
class FuzzySearchWidget;
class InsInput;
class InsIpInput;
class Panel;
class QLabel;
class QScrollArea;
class SelectWidget;
class WidgetDialog;

// The body of the add-printer dialog: the group choice ("grouping"), the name ("name", not for
// broadcast groups), the model choice ("printerModel", only while the controller asks for it)
// and the panel "portInfo" with the port type (read-only, it follows the group) and the port
// fields of that type.
class AddPrinterDialog : public QWidget
{
    Q_OBJECT
public:
    AddPrinterDialog(AppContext &context, AddPrinterController::ResultCallback onResult,
                     QWidget *parent = nullptr);

    // Opens the dialog over `window`, 0.45 of its width, with "confirm" and "cancel"; the
    // dialog deletes itself when closed.
    static WidgetDialog *open(QWidget *window, AppContext &context,
                              AddPrinterController::ResultCallback onResult);

    AddPrinterController &controller() { return m_controller; }

    SelectWidget *groupSelect() const { return m_group; }
    InsInput *nameInput() const { return m_name; }
    QWidget *nameRow() const { return m_nameRow; }
    FuzzySearchWidget *modelPicker() const { return m_model; }
    SelectWidget *portTypeSelect() const { return m_portType; }
    QLabel *usbHint() const { return m_usbHint; }
    QWidget *comFields() const { return m_com; }
    SelectWidget *serialPortSelect() const { return m_serialPort; }
    SelectWidget *baudRateSelect() const { return m_baudRate; }
    SelectWidget *paritySelect() const { return m_parity; }
    SelectWidget *stopBitSelect() const { return m_stopBit; }
    SelectWidget *flowControlSelect() const { return m_flowControl; }
    QWidget *ethernetFields() const { return m_ethernet; }
    InsIpInput *ipInput() const { return m_ip; }
    InsInput *portInput() const { return m_port; }

private:
    void render();

    AddPrinterController m_controller;
    SelectWidget *m_group = nullptr;
    QWidget *m_nameRow = nullptr;
    InsInput *m_name = nullptr;
    FuzzySearchWidget *m_model = nullptr;
    Panel *m_portInfo = nullptr;
    QScrollArea *m_portScroll = nullptr;
    QWidget *m_portContent = nullptr;
    SelectWidget *m_portType = nullptr;
    QLabel *m_usbHint = nullptr;
    QWidget *m_com = nullptr;
    SelectWidget *m_serialPort = nullptr;
    SelectWidget *m_baudRate = nullptr;
    SelectWidget *m_parity = nullptr;
    SelectWidget *m_stopBit = nullptr;
    SelectWidget *m_flowControl = nullptr;
    QWidget *m_ethernet = nullptr;
    InsIpInput *m_ip = nullptr;
    InsInput *m_port = nullptr;
};
