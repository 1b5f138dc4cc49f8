/*
 * Lays out the broadcast setup body and keeps it in step with a BroadcastSetController that it
 * owns. Edits in the address fields and the DHCP box go straight to the controller's setters.
 * Every changed signal from the controller redraws the whole form in render(), which reads the
 * state and the selected device back. The list and the DHCP box have their signals blocked while
 * render writes them, so a redraw does not come back to the controller as a new selection or
 * toggle. All connections are made before open(), so the first change the controller emits is
 * already drawn.
 */
#include "gui/broadcast/broadcast_set_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_input.h"
#include "gui/widgets/ins_ip_input.h"
#include "gui/widgets/ins_radio_group.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/widget_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Both widths are in design pixels and go through Scale::px when they are applied, so the row
// labels line up at any scale.
constexpr int kLabelWidth = 150; // design pixels
constexpr int kListWidth = 220;

// "label：" in a box of the label width, then the field.
QWidget *labelledRow(const QString &labelKey, QWidget *field, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(trKey(labelKey) + QStringLiteral("："), row);
    // Style and fixed width are set inside Scale::watch so a scale change redoes them; the shared
    // fixed width makes all labels equally wide, so every field starts in one column.
    Scale::watch(label, [label] {
        AppTextStyle::label().applyTo(label);
        label->setFixedWidth(Scale::px(kLabelWidth));
    });
    layout->addWidget(label);
    // Fields are created without a parent and are adopted here by the row, which then owns them.
    field->setParent(row);
    layout->addWidget(field);
    layout->addStretch(1);
    return row;
}

InsIpInput *addressInput(const QString &name)
{
    auto *input = new InsIpInput();
    input->setObjectName(name);
    return input;
}

} // namespace

BroadcastSetDialog::BroadcastSetDialog(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("broadcastSetDialog"));
    auto *layout = new QHBoxLayout(this);

    auto *left = new QVBoxLayout;
    m_search = new InsButton(QStringLiteral("search"), this);
    m_search->setObjectName(QStringLiteral("search"));
    left->addWidget(m_search);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("devicesList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Width, height, font and the item style sheet are rebuilt on each scale change: the padding
    // uses the scaled value and the colors are read from the theme at that moment.
    Scale::watch(m_list, [list = m_list] {
        list->setFixedWidth(Scale::px(kListWidth));
        list->setMinimumHeight(Scale::px(300));
        list->setFont(AppTextStyle::body().font());
        list->setStyleSheet(
            QStringLiteral("QListWidget::item { padding: %1px; color: %2; }"
                           "QListWidget::item:selected { background: %3; color: white; }")
                .arg(QString::number(Scale::px(6)), AppColors::bodyText().name(), AppColors::theme().name()));
    });
    left->addWidget(m_list, 1);
    layout->addLayout(left);

    auto *settings = new QWidget;
    auto *form = new QVBoxLayout(settings);
    // Each object name also serves as the label key of its row.
    m_ip = addressInput(QStringLiteral("ipAddress"));
    m_mask = addressInput(QStringLiteral("SubnetMask"));
    m_gateway = addressInput(QStringLiteral("DefaultGateway"));
    form->addWidget(labelledRow(QStringLiteral("ipAddress"), m_ip, settings));
    form->addWidget(labelledRow(QStringLiteral("SubnetMask"), m_mask, settings));
    form->addWidget(labelledRow(QStringLiteral("DefaultGateway"), m_gateway, settings));
    InsInput::Options portOptions;
    portOptions.type = InsInput::Type::InputNumber;
    portOptions.min = 0;
    portOptions.max = 65535;
    // A number field limited to 0..65535; render fills it from the selected device.
    m_port = new InsInput(portOptions);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->lineEdit()->setPlaceholderText(trKey(QStringLiteral("inputNumber")));
    form->addWidget(labelledRow(QStringLiteral("port"), m_port, settings));
    // Both rows keep their controls at their own size: a click beside a check box's text
    // would not reach it.
    auto *dhcpRow = new QHBoxLayout;
    m_dhcp = new QCheckBox(trKey(QStringLiteral("DHCPSetting")), settings);
    m_dhcp->setObjectName(QStringLiteral("DHCPSetting"));
    Scale::watch(m_dhcp, [box = m_dhcp] { AppTextStyle::label().applyTo(box); });
    dhcpRow->addWidget(m_dhcp);
    dhcpRow->addStretch(1);
    form->addLayout(dhcpRow);
    auto *typeRow = new QHBoxLayout;
    // Value "1" goes with the netGroupName label and "2" with Wifi; render selects the entry whose
    // value equals the device's type number.
    m_type = new InsRadioGroup({{trKey(QStringLiteral("netGroupName")), QStringLiteral("1")},
                                {trKey(QStringLiteral("Wifi")), QStringLiteral("2")}},
                               QString(), true, settings);
    m_type->setObjectName(QStringLiteral("netType"));
    typeRow->addWidget(m_type);
    typeRow->addStretch(1);
    form->addLayout(typeRow);
    form->addStretch(1);
    // The settings widget becomes the content of the panel titled by the Setting key.
    m_panel = new Panel(trKey(QStringLiteral("Setting")), settings, false);
    m_panel->setObjectName(QStringLiteral("Setting"));

    auto *right = new QVBoxLayout;
    right->addWidget(m_panel, 1);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    m_save = new InsButton(QStringLiteral("save"), this);
    m_save->setObjectName(QStringLiteral("save"));
    saveRow->addWidget(m_save);
    saveRow->addStretch(1);
    right->addLayout(saveRow);
    // Checked once, at construction: when saving is refused, a wrapped explanation sits under the
    // save button, and render sets the same text as its tooltip.
    if (!m_controller.maySave()) {
        auto *why = new QLabel(tr_("needEditRight"), this);
        why->setObjectName(QStringLiteral("saveRefusedReason"));
        why->setWordWrap(true);
        AppTextStyle::label().applyTo(why);
        right->addWidget(why);
    }
    layout->addLayout(right, 1);

    connect(m_search, &QPushButton::clicked, this, [this] { m_controller.search(); });
    // The row index, which is -1 when the list is cleared, goes straight to select. render blocks
    // this signal while it rebuilds the list.
    connect(m_list, &QListWidget::currentRowChanged, &m_controller, &BroadcastSetController::select);
    connect(m_ip, &AddressInput::changed, &m_controller, &BroadcastSetController::setIp);
    connect(m_mask, &AddressInput::changed, &m_controller, &BroadcastSetController::setMask);
    connect(m_gateway, &AddressInput::changed, &m_controller, &BroadcastSetController::setGateway);
    connect(m_dhcp, &QCheckBox::toggled, &m_controller, &BroadcastSetController::setDhcp);
    connect(m_save, &QPushButton::clicked, this, [this] { m_controller.save(); });
    connect(&m_controller, &BroadcastSetController::changed, this, &BroadcastSetDialog::render);

    // Called after all connections so that the state it produces is drawn.
    m_controller.open();
}

void BroadcastSetDialog::render()
{
    const BroadcastSetState &state = m_controller.state();
    {
        const QSignalBlocker blocker(m_list);
        QStringList sns;
        for (const broadcast::Device &d : state.devicesList)
            sns << d.sn;
        QStringList shown;
        for (int i = 0; i < m_list->count(); ++i)
            shown << m_list->item(i)->text();
        // Rebuilds the list only when the serial numbers differ in content or order. For example,
        // shown [A, B] and new [A, B] keeps the items, while [B, A] clears and refills them.
        if (shown != sns) {
            m_list->clear();
            m_list->addItems(sns);
        }
        // With no devices the current row is -1, whatever selectedIndex holds. Otherwise
        // selectedIndex is applied, still under the blocker, so select is not called back.
        m_list->setCurrentRow(sns.isEmpty() ? -1 : state.selectedIndex);
    }
    const broadcast::Device *device = m_controller.selectedDevice();
    // With no selection the fields are written from a default-constructed Device instead of
    // keeping the last printer's values.
    const broadcast::Device none;
    const broadcast::Device &d = device ? *device : none;
    m_ip->setText(d.ip);
    m_mask->setText(d.mask);
    m_gateway->setText(d.gateway);
    m_port->setText(d.port);
    {
        // Blocked so that writing the device's flag does not reach setDhcp as if the user had
        // toggled it.
        const QSignalBlocker blocker(m_dhcp);
        m_dhcp->setChecked(d.dhcp);
    }
    // Empty with no device; otherwise the type number as text, so type 2 selects the Wifi entry.
    m_type->setValue(device ? QString::number(d.type) : QString());
    // With DHCP on the addresses are not sent; without a printer there is nothing to set.
    for (QWidget *address :
         {static_cast<QWidget *>(m_ip), static_cast<QWidget *>(m_mask), static_cast<QWidget *>(m_gateway)})
        address->setEnabled(device && !d.dhcp);
    m_port->setEnabled(device != nullptr);
    m_dhcp->setEnabled(device != nullptr);
    // An account without the right to change printer settings may search, but not save; the
    // button says why.
    const bool maySave = m_controller.maySave();
    // Save needs both a selected device and the right. A device selected without the right leaves
    // the button disabled, and the tooltip says why.
    m_save->setEnabled(device != nullptr && maySave);
    m_save->setToolTip(maySave ? QString() : tr_("needEditRight"));
}

WidgetDialog *BroadcastSetDialog::open(QWidget *window, AppContext &context)
{
    // The body is created without a parent and handed to WidgetDialog::open as its content.
    auto *body = new BroadcastSetDialog(context);
    WidgetDialog::Options options;
    options.width = 900;
    options.fixedWidth = true;
    // The empty braces give the dialog no buttons of its own; save lives inside the body.
    return WidgetDialog::open(window, trKey(QStringLiteral("AutoSetIP")), body, {}, options);
}
