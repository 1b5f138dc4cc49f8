/*
 * Builds the advanced settings page as four panels, one per controller kind, and keeps them in
 * step with AdvancedSetController. The constructor creates each row's read-only file field, "..."
 * button and action button, and wires the two buttons to the controller's importFile and upgrade
 * for that kind. It also registers spacing that depends on the scale. redraw then reads each
 * panel's visibility and chosen path from the controller whenever it emits pageChanged. m_rows is
 * indexed by kind - 1, so the kinds PrinterFirmware to WebFile must fill exactly the four array
 * slots.
 */
#include "gui/advanced/advanced_set_page.h"

#include "app/printers/download_progress_monitor.h"
#include "core/i18n/translator.h"
#include "gui/progress/progress_monitor_dialog.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/scale.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

AdvancedSetPage::AdvancedSetPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("advancedSetPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    QList<QHBoxLayout *> rowLayouts;
    QList<InsButton *> actions;
    // Assumes the kinds are contiguous from PrinterFirmware to WebFile. Because m_rows.at checks
    // its index, a fifth kind would throw std::out_of_range here.
    for (int kind = AdvancedSetController::PrinterFirmware; kind <= AdvancedSetController::WebFile; ++kind) {
        const AdvancedSetController::Panel info = m_controller.panel(kind);
        Row &row = m_rows.at(kind - 1);
        auto *body = new QWidget;
        auto *layout = new QHBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        InputWidget::Options options;
        options.label = trKey(QStringLiteral("fileName"));
        options.labelWidth = 110;
        options.width = 640;
        // The field cannot be edited; its path only changes through the controller, in redraw.
        options.enabled = false;
        row.file = new InputWidget(options, body);
        // The object names carry the kind number, so kind 3 gives "fileName3", "choose3" and
        // "action3".
        row.file->setObjectName(QStringLiteral("fileName%1").arg(kind));
        InsButton::Options chooseOptions;
        chooseOptions.text = QStringLiteral("...");
        chooseOptions.translate = false;
        chooseOptions.minWidth = 60;
        row.choose = new InsButton(chooseOptions, body);
        row.choose->setObjectName(QStringLiteral("choose%1").arg(kind));
        row.action = new InsButton(info.actionKey, body);
        row.action->setObjectName(QStringLiteral("action%1").arg(kind));
        layout->addWidget(row.file);
        layout->addWidget(row.choose);
        layout->addWidget(row.action);
        layout->addStretch(1);
        rowLayouts.append(layout);
        actions.append(row.action);
        row.panel = new Panel(trKey(info.titleKey), body, false);
        row.panel->setObjectName(info.titleKey);
        contentLayout->addWidget(row.panel);
        // `kind` is captured by value, so each button acts on its own row's kind.
        connect(row.choose, &QPushButton::clicked, this, [this, kind] { m_controller.importFile(kind); });
        connect(row.action, &QPushButton::clicked, this, [this, kind] { m_controller.upgrade(kind); });
    }
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));

    // The callback captures only the layout and button pointers, not `this`, and sets margins,
    // spacing and widths in scaled pixels.
    Scale::watch(this, [contentLayout, rowLayouts, actions] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        contentLayout->setSpacing(Scale::px(24));
        for (QHBoxLayout *row : rowLayouts)
            row->setSpacing(Scale::px(16));
        // A narrow window scrolls rather than cutting the labels of the action buttons.
        for (InsButton *action : actions)
            action->setMinimumWidth(qMax(action->minimumWidth(), action->sizeHint().width()));
    });

    // The progress dialog opens over the window whenever the controller's monitor starts
    // following transfers; it goes with the monitor.
    m_progress = new ProgressMonitorDialog(m_controller.monitor(), this);
    // The explicit redraw that follows fills in the initial state; after that, each pageChanged
    // signal refreshes the page.
    connect(&m_controller, &AdvancedSetController::pageChanged, this, &AdvancedSetPage::redraw);
    redraw();
}

AdvancedSetPage::~AdvancedSetPage() = default;

void AdvancedSetPage::redraw()
{
    for (int kind = AdvancedSetController::PrinterFirmware; kind <= AdvancedSetController::WebFile; ++kind) {
        const AdvancedSetController::Panel info = m_controller.panel(kind);
        Row &row = m_rows.at(kind - 1);
        // Whether a panel and its action button are visible comes entirely from the controller's
        // Panel description.
        row.panel->setVisible(info.shown);
        row.action->setVisible(info.actionShown);
        const QString path = m_controller.path(kind);
        // The text is set only when it differs, because setText resets the line edit's cursor and
        // undo history.
        if (row.file->text() != path)
            row.file->lineEdit()->setText(path);
        // The tooltip always shows the full path, which the fixed-width field may cut off.
        row.file->lineEdit()->setToolTip(path);
    }
}
