/*
 * Builds the add-printer form and drives it from an AddPrinterController that it owns. Each widget
 * forwards its edits to a controller setter. Every changed signal runs render(), which refills the
 * choice lists and values from the controller's info and shows only the port fields of the chosen
 * interface. open() wraps the body in a dialog with cancel and confirm buttons, routes both
 * buttons and the dialog's own close to the controller, and rejects the dialog when the controller
 * asks to close it.
 */
#include "gui/devices/add_printer_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/fuzzy_search_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/select_widget.h"
#include "gui/widgets/widget_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Design pixels. labelledRow scales the label width only once, when the row is built.
constexpr int kLabelWidth = 120; // design pixels
constexpr int kFieldWidth = 300;

// Keeps the controller's label and value apart in each item.
QList<SelItem> toSelItems(const QList<AddPrinterChoice> &choices)
{
    QList<SelItem> items;
    for (const AddPrinterChoice &c : choices)
        items.append(SelItem {c.label, c.value});
    return items;
}

// For plain string lists, each string serves as both label and value.
QList<SelItem> toSelItems(const QStringList &values)
{
    QList<SelItem> items;
    for (const QString &v : values)
        items.append(SelItem {v, v});
    return items;
}

// The label key also becomes the select's object name.
SelectWidget *makeSelect(const QString &labelKey, const QList<SelItem> &items, QWidget *parent)
{
    SelectWidget::Options options;
    options.label = trKey(labelKey);
    options.labelWidth = kLabelWidth;
    options.width = kFieldWidth;
    options.items = items;
    auto *select = new SelectWidget(options, parent);
    select->setObjectName(labelKey);
    return select;
}

// "label：" in a box of the label width, then the field.
QWidget *labelledRow(const QString &labelKey, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(trKey(labelKey) + QStringLiteral("："), row);
    // Style and width are set once, not watched, so they take the scale in force when the dialog
    // is built.
    AppTextStyle::label().applyTo(label);
    label->setFixedWidth(Scale::px(kLabelWidth));
    layout->addWidget(label);
    field->setParent(row);
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

std::optional<QString> optionalValue(const std::optional<QString> &value)
{
    return value;
}

} // namespace

AddPrinterDialog::AddPrinterDialog(AppContext &context, AddPrinterController::ResultCallback onResult,
                                   QWidget *parent)
    : QWidget(parent)
    , m_controller(context, std::move(onResult))
{
    setObjectName(QStringLiteral("addPrinterDialog"));
    auto *layout = new QVBoxLayout(this);

    // Starts with no items; render fills them from groupChoices.
    m_group = makeSelect(QStringLiteral("grouping"), {}, this);
    connect(m_group, &SelectWidget::changed, this,
            [this](const QString &value) { m_controller.chooseGroup(value.toLongLong()); });
    layout->addWidget(m_group);

    InsInput::Options nameOptions;
    nameOptions.width = kFieldWidth;
    m_name = new InsInput(nameOptions);
    m_name->setObjectName(QStringLiteral("name"));
    connect(m_name, &InsInput::changed, &m_controller, &AddPrinterController::setName);
    // The row is kept so that render can hide it when the interface is 3.
    m_nameRow = labelledRow(QStringLiteral("name"), m_name, this);
    layout->addWidget(m_nameRow);

    // Starts empty; render loads the model names.
    m_model = new FuzzySearchWidget({}, this);
    m_model->setObjectName(QStringLiteral("printerModel"));
    connect(m_model, &FuzzySearchWidget::selected, &m_controller, &AddPrinterController::setModel);
    layout->addWidget(m_model);

    auto *port = new QWidget;
    auto *portLayout = new QVBoxLayout(port);
    m_portType = makeSelect(QStringLiteral("portType"), toSelItems(AddPrinterController::portTypes()), port);
    // Shown only: it is disabled, has no handler, and render sets it from info.interface.
    m_portType->setEnabled(false);
    portLayout->addWidget(m_portType);

    m_usbHint = new QLabel(trKey(QStringLiteral("autoIdentify")), port);
    m_usbHint->setObjectName(QStringLiteral("autoIdentify"));
    AppTextStyle::label().applyTo(m_usbHint);
    portLayout->addWidget(m_usbHint);

    m_com = new QWidget(port);
    auto *comLayout = new QVBoxLayout(m_com);
    comLayout->setContentsMargins(0, 0, 0, 0);
    // Port choices start empty and are replaced from serialPorts on every render.
    m_serialPort = makeSelect(QStringLiteral("portNumber"), {}, m_com);
    m_baudRate = makeSelect(QStringLiteral("baudRate"), toSelItems(AddPrinterController::baudRates()), m_com);
    m_parity = makeSelect(QStringLiteral("parityCheck"), toSelItems(AddPrinterController::parities()), m_com);
    m_stopBit = makeSelect(QStringLiteral("stopBit"), toSelItems(AddPrinterController::stopBits()), m_com);
    m_flowControl
        = makeSelect(QStringLiteral("flowControl"), toSelItems(AddPrinterController::flowControls()), m_com);
    for (SelectWidget *select : {m_serialPort, m_baudRate, m_parity, m_stopBit, m_flowControl})
        comLayout->addWidget(select);
    connect(m_serialPort, &SelectWidget::changed, &m_controller, &AddPrinterController::setSerialNumber);
    connect(m_baudRate, &SelectWidget::changed, this,
            [this](const QString &value) { m_controller.setBaudRate(value.toInt()); });
    connect(m_parity, &SelectWidget::changed, &m_controller, &AddPrinterController::setParityCheck);
    connect(m_stopBit, &SelectWidget::changed, &m_controller, &AddPrinterController::setStopBit);
    connect(m_flowControl, &SelectWidget::changed, &m_controller, &AddPrinterController::setControl);
    portLayout->addWidget(m_com);

    m_ethernet = new QWidget(port);
    auto *ethernetLayout = new QVBoxLayout(m_ethernet);
    ethernetLayout->setContentsMargins(0, 0, 0, 0);
    m_ip = new InsIpInput();
    m_ip->setObjectName(QStringLiteral("ipAddress"));
    connect(m_ip, &AddressInput::changed, &m_controller, &AddPrinterController::setIp);
    ethernetLayout->addWidget(labelledRow(QStringLiteral("ipAddress"), m_ip, m_ethernet));
    InsInput::Options portOptions;
    portOptions.type = InsInput::Type::InputNumber;
    // The port field accepts 1 to 65535.
    portOptions.min = 1;
    portOptions.max = 65535;
    portOptions.width = kFieldWidth;
    m_port = new InsInput(portOptions);
    m_port->setObjectName(QStringLiteral("port"));
    connect(m_port, &InsInput::changed, &m_controller, &AddPrinterController::setPort);
    ethernetLayout->addWidget(labelledRow(QStringLiteral("port"), m_port, m_ethernet));
    portLayout->addWidget(m_ethernet);
    portLayout->addStretch(1);

    m_portContent = port;
    // The port content sits in a scroll area so that a tall port type scrolls inside the panel;
    // widgetResizable lets the content follow the viewport width.
    m_portScroll = new QScrollArea;
    m_portScroll->setWidget(port);
    m_portScroll->setWidgetResizable(true);
    m_portScroll->setFrameShape(QFrame::NoFrame);
    // The panel's own background shows through.
    m_portScroll->viewport()->setAutoFillBackground(false);
    port->setAutoFillBackground(false);
    m_portInfo = new Panel(trKey(QStringLiteral("portInfo")), m_portScroll, false, this);
    layout->addWidget(m_portInfo);

    connect(&m_controller, &AddPrinterController::changed, this, &AddPrinterDialog::render);
    // Called after the connection so the first state is drawn.
    m_controller.open();
}

void AddPrinterDialog::render()
{
    const AddPrinterInfo &info = m_controller.info();
    // Items and value are reset on every render. The value is the id as text, matching what
    // chooseGroup parses back.
    m_group->setItems(toSelItems(m_controller.groupChoices()));
    m_group->setValue(QString::number(info.groupId));
    m_nameRow->setVisible(info.interface != 3);
    // Reloaded only when the count changes; for example, 0 items against 40 names loads them the
    // first time, while equal counts keep the present items.
    if (m_model->items().size() != m_controller.modelNames().size())
        m_model->setItems(toSelItems(m_controller.modelNames()));
    m_model->setVisible(m_controller.showModelType());
    m_portType->setValue(QString::number(info.interface));
    // Interface 0 shows the hint, 1 the serial fields and 2 the address and port fields; any other
    // value shows none of the three.
    m_usbHint->setVisible(info.interface == 0);
    m_com->setVisible(info.interface == 1);
    m_ethernet->setVisible(info.interface == 2);
    m_serialPort->setItems(toSelItems(m_controller.serialPorts()));
    m_serialPort->setValue(optionalValue(info.serialNumber));
    // A baud rate of 0 or less leaves the select empty; 9600 selects "9600".
    m_baudRate->setValue(info.baudRate > 0 ? std::optional<QString>(QString::number(info.baudRate))
                                           : std::optional<QString>());
    m_parity->setValue(info.parityCheck);
    m_stopBit->setValue(info.stopBit);
    m_flowControl->setValue(info.control);
    // Written only when the info has a port that differs from the text, so the user's typing is
    // not reset to the same value.
    if (info.port && m_port->text() != *info.port)
        m_port->setText(*info.port);
    // The port panel is as tall as the fields of the port type, at most 400, then it scrolls.
    m_portContent->adjustSize();
    // adjustSize comes first so that sizeHint reflects the groups just shown or hidden. For
    // example, content 520 high at scale 1 gives a 400-high area that scrolls.
    m_portScroll->setFixedHeight(qMin(m_portContent->sizeHint().height(), Scale::px(400)));
}

WidgetDialog *AddPrinterDialog::open(QWidget *window, AppContext &context,
                                     AddPrinterController::ResultCallback onResult)
{
    // The body is created without a parent; WidgetDialog::open takes it as content.
    auto *body = new AddPrinterDialog(context, std::move(onResult));
    auto *confirm = new InsButton(QStringLiteral("confirm"));
    confirm->setObjectName(QStringLiteral("confirm"));
    auto *cancel = new InsButton(QStringLiteral("cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    WidgetDialog::Options options;
    options.width = 0.45;
    AddPrinterController *controller = &body->controller();
    // Closing the dialog by its own means goes through _back, the same as cancel.
    options.onClose = [controller] { controller->_back(); };
    WidgetDialog *dialog = WidgetDialog::open(window, trKey(QStringLiteral("addPrinterTitle")), body,
                                              {cancel, confirm}, options);
    // guard becomes null if the dialog is deleted, and a dialog that has already finished is not
    // rejected again, so a late closeRequested does nothing.
    QPointer<WidgetDialog> guard(dialog);
    // The click connections use body as context, so they end when the body goes.
    QObject::connect(confirm, &QPushButton::clicked, body, [controller] { controller->_submitAdd(); });
    QObject::connect(cancel, &QPushButton::clicked, body, [controller] { controller->_back(); });
    QObject::connect(controller, &AddPrinterController::closeRequested, dialog, [guard] {
        if (guard && !guard->isFinished())
            guard->reject();
    });
    return dialog;
}
