#include "device_list_page.h"

#include "devices/add_printer_dialog.h"
#include "devices/device_table_model.h"
#include "devices/device_table_view.h"
#include "i18n/translator.h"
#include "theme/app_colors.h"
#include "theme/app_text_style.h"
#include "theme/scale.h"
#include "users/add_group_dialog.h"
#include "widgets/ins_button.h"
#include "widgets/ins_button_group.h"
#include "widgets/svg_icon.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSide = 50; // design pixels

} // namespace

DeviceListPage::GroupDialogOpener DeviceListPage::defaultGroupDialogOpener()
{
    return [](AppContext &context, QWidget *window, std::function<void()> onDone) {
        AddGroupDialog::open(context, window, std::move(onDone));
    };
}

DeviceListPage::DeviceListPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_controller(context)
    , m_groupDialogOpener(defaultGroupDialogOpener())
{
    setObjectName(QStringLiteral("deviceListPage"));
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    for (const IconText &entry : m_controller.iconTexts()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("deviceIcon") + QString::number(entry.id));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setText(trKey(entry.label));
        const int id = entry.id;
        connect(button, &QToolButton::clicked, this, [this, id] { m_controller.onIconTapped(id); });
        m_icons.insert(id, button);
        top->addWidget(button);
    }
    top->addStretch(1);
    m_addGroup = new InsButton(QStringLiteral("addNewGroup"), this);
    m_addGroup->setObjectName(QStringLiteral("addNewGroup"));
    connect(m_addGroup, &QPushButton::clicked, &m_controller, &DeviceListController::_addGroup);
    top->addWidget(m_addGroup, 0, Qt::AlignTop);
    layout->addLayout(top);

    m_connect = new InsButton(QStringLiteral("connectPrinter"), this);
    m_connect->setObjectName(QStringLiteral("connectPrinter"));
    m_disconnect = new InsButton(QStringLiteral("disconnect"), this);
    m_disconnect->setObjectName(QStringLiteral("disconnect"));
    connect(m_connect, &QPushButton::clicked, this, [this] { m_controller._connectDevice(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_controller._closeDevice(); });
    layout->addWidget(new InsButtonGroup({m_connect, m_disconnect}, InsButtonGroup::Options {}, this));

    m_table = new DeviceTableView(this);
    m_model = new DeviceTableModel(m_controller, this);
    m_table->setModel(m_model);
    layout->addWidget(m_table);
    layout->addStretch(1);

    connect(&m_controller, &DeviceListController::changed, this, &DeviceListPage::renderIcons);
    connect(&m_controller, &DeviceListController::addPrinterRequested, this, &DeviceListPage::openAddPrinter);
    connect(&m_controller, &DeviceListController::addGroupRequested, this, &DeviceListPage::openAddGroup);
    Scale::watch(this, [this] { applyScale(); });

    m_controller._getDeviceList();
    renderIcons();
}

DeviceListPage::~DeviceListPage() = default;

void DeviceListPage::renderIcons()
{
    const bool anyChecked = !m_controller.selectedIds().isEmpty();
    const QSize side(Scale::px(kIconSide), Scale::px(kIconSide));
    for (const IconText &entry : m_controller.iconTexts()) {
        QToolButton *button = m_icons.value(entry.id);
        if (!button)
            continue;
        button->setVisible(entry.visible);
        const bool active = entry.activeIcon && anyChecked;
        button->setIcon(SvgIcon::icon(active ? *entry.activeIcon : entry.icon, side));
        button->setIconSize(side);
        const bool greyed = entry.activeIcon && !anyChecked;
        const TextStyle style = AppTextStyle::label();
        button->setFont(style.font());
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                  .arg(AppColors::css(greyed ? AppColors::disabledText() : style.color)));
    }
}

void DeviceListPage::openAddPrinter()
{
    QPointer<DeviceListController> controller(&m_controller);
    AddPrinterDialog::open(window(), m_context, [controller](const QString &result) {
        if (controller)
            controller->addPrinterResult(result);
    });
}

void DeviceListPage::openAddGroup()
{
    if (!m_groupDialogOpener)
        return;
    QPointer<DeviceListController> controller(&m_controller);
    m_groupDialogOpener(m_context, window(), [controller] {
        if (controller)
            controller->addGroupDone();
    });
}

void DeviceListPage::applyScale()
{
    layout()->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
    m_table->setFixedHeight(Scale::px(Scale::kDesignHeight * 0.7));
    renderIcons();
}
