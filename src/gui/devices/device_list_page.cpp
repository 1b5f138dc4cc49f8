/*
 * Builds the device list page and keeps it in step with its DeviceListController. The constructor
 * creates the icon strip, the connect and disconnect pair, the filter box and the table, and wires
 * each of them to controller calls. Updates come back through controller signals: changed redraws
 * the icons and syncs the filter text, revealRequested scrolls to a printer, and
 * addPrinterRequested and addGroupRequested open the dialogs. Dialog results return through
 * callbacks that hold a QPointer to the controller, so a dialog that outlives the page never calls
 * into a destroyed controller. Scale changes rerun applyScale.
 */
#include "gui/devices/device_list_page.h"

#include "core/i18n/translator.h"
#include "gui/devices/add_printer_dialog.h"
#include "gui/devices/device_table_model.h"
#include "gui/devices/device_table_view.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/users/add_group_dialog.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/svg_icon.h"
#include "gui/widgets/widget_dialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSide = 50; // design pixels

} // namespace

// The default opener passes the callback on to AddGroupDialog::open. setGroupDialogOpener can
// replace it, and an empty opener makes openAddGroup return without opening anything.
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
    // One tool button is made per IconText entry and stored under its id in m_icons, so
    // renderIcons can find it again. Icons, visibility and colours are set later by renderIcons,
    // not here.
    for (const IconText &entry : m_controller.iconTexts()) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("deviceIcon") + QString::number(entry.id));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setText(trKey(entry.label));
        // The id is captured by value because entry refers into the list being iterated, which is
        // gone once the loop ends.
        const int id = entry.id;
        connect(button, &QToolButton::clicked, this, [this, id] { m_controller.onIconTapped(id); });
        m_icons.insert(id, button);
        top->addWidget(button);
    }
    top->addStretch(1);
    m_addGroup = new InsButton(QStringLiteral("addNewGroup"), this);
    m_addGroup->setObjectName(QStringLiteral("addNewGroup"));
    // The click goes only to the controller. The dialog itself is opened from addGroupRequested,
    // which is wired below.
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

    // Narrows the table as the person types; Escape clears it.
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("deviceFilter"));
    m_filter->setPlaceholderText(trKey(QStringLiteral("deviceFilterHint")));
    m_filter->setClearButtonEnabled(true);
    // Each text change goes straight to the controller. renderIcons writes the controller's text
    // back only when it differs from the trimmed box text, so typing here does not loop.
    connect(m_filter, &QLineEdit::textChanged, &m_controller, &DeviceListController::setFilterText);
    layout->addWidget(m_filter);

    m_table = new DeviceTableView(this);
    m_model = new DeviceTableModel(m_controller, this);
    m_table->setModel(m_model);
    layout->addWidget(m_table, 1);
    // The view does no sorting of its own. The header's indicator change is handed to the
    // controller as a column and an order.
    connect(m_table->checkHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) { m_controller.setSort(section, order); });
    connect(&m_controller, &DeviceListController::revealRequested, this, &DeviceListPage::reveal);

    connect(&m_controller, &DeviceListController::changed, this, &DeviceListPage::renderIcons);
    connect(&m_controller, &DeviceListController::addPrinterRequested, this, &DeviceListPage::openAddPrinter);
    connect(&m_controller, &DeviceListController::addGroupRequested, this, &DeviceListPage::openAddGroup);
    Scale::watch(this, [this] { applyScale(); });

    // The first renderIcons runs here because otherwise the icons are drawn only when the
    // controller emits changed or when the scale changes.
    m_controller._getDeviceList();
    renderIcons();
}

DeviceListPage::~DeviceListPage() = default;

void DeviceListPage::renderIcons()
{
    // The controller clears the filter to show a printer just added.
    if (m_filter && m_filter->text().trimmed() != m_controller.filterText())
        m_filter->setText(m_controller.filterText());
    // Only entries that have an active icon depend on the checks. With one or more rows checked,
    // such an entry shows its active icon in the label colour; with none checked, it shows its
    // plain icon in the disabled-text colour. Entries without an active icon are never greyed.
    const bool anyChecked = !m_controller.selectedIds().isEmpty();
    const QSize side(Scale::px(kIconSide), Scale::px(kIconSide));
    for (const IconText &entry : m_controller.iconTexts()) {
        // Buttons exist only for the entries seen in the constructor, so ids added later are
        // skipped.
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
    // The QPointer lets the result callback skip the controller if the page, and the controller
    // with it, was destroyed while the dialog stayed open.
    QPointer<DeviceListController> controller(&m_controller);
    WidgetDialog *dialog = AddPrinterDialog::open(window(), m_context, [controller](const QString &result) {
        if (controller)
            controller->addPrinterResult(result);
    });
    // A printer just stored is shown once the list has been read again.
    if (auto *body = qobject_cast<AddPrinterDialog *>(dialog->body()))
        connect(&body->controller(), &AddPrinterController::printerStored, &m_controller,
                &DeviceListController::revealAfterRefresh);
}

void DeviceListPage::reveal(qint64 id)
{
    // When the printer is not shown (for example, it is filtered out), the row is -1. The items
    // are still laid out, but no scroll happens.
    const int row = m_model->rowOfDevice(id);
    // The rows were just reset: the scroll range must follow them before scrolling.
    m_table->doItemsLayout();
    if (row >= 0)
        m_table->scrollTo(m_model->index(row, DeviceTableModel::NameColumn),
                          QAbstractItemView::PositionAtCenter);
}

void DeviceListPage::openAddGroup()
{
    // A null opener, set through setGroupDialogOpener, disables the group dialog.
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
    // Margins, the filter size and its stylesheet are all in scaled pixels, so they are recomputed
    // on each scale change.
    layout()->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
    m_filter->setFont(AppTextStyle::fieldText().font());
    // Wide enough for its hint in every language, with room for the clear button.
    const int hintWidth = QFontMetrics(m_filter->font()).horizontalAdvance(m_filter->placeholderText());
    // Worked example: suppose Scale::px returns its argument unchanged and the hint measures 400
    // px. The width is then max(420, 400 + 60) = 460, and the height is fixed at 36.
    m_filter->setFixedSize(qMax(Scale::px(420), hintWidth + Scale::px(60)), Scale::px(36));
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { border: %1px solid %2; border-radius: %3px;"
                                           " padding: 0 %4px; background: %5; color: %6; }"
                                           "QLineEdit:focus { border-color: %7; }")
                                .arg(Scale::px(1))
                                .arg(AppColors::css(AppColors::outline()))
                                .arg(Scale::px(4))
                                .arg(Scale::px(8))
                                .arg(AppColors::css(AppColors::white()),
                                     AppColors::css(AppColors::plainText()),
                                     AppColors::css(AppColors::theme())));
    // The icon sizes also come from Scale::px(kIconSide), so the icons are redrawn at the new
    // scale.
    renderIcons();
}
