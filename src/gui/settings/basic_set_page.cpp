/*
 * Shows the basic-settings page inside a scroll area: a target-printers line above one panel that
 * holds the controller's generated form and a button row. The controller drives the view.
 * pageChanged refreshes the title, form and buttons through redraw, while buttonsChanged swaps
 * only the button row. Each show event asks the controller to draw before redrawing, and button
 * presses are routed by key to the matching controller call.
 */
#include "gui/settings/basic_set_page.h"

#include "core/i18n/translator.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

BasicSetPage::BasicSetPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("basicSetPage"));
    auto *content = new QWidget;
    auto *body = new QWidget;
    m_panelLayout = new QVBoxLayout(body);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new DynamicFormView(m_controller.form(), body);
    m_panelLayout->addWidget(m_form);
    // The panel is built after its body is filled, and that body is passed in as its content.
    m_panel = new Panel(trKey(QStringLiteral("basicSetting")), body, false);
    m_panel->setObjectName(QStringLiteral("basicSetting"));

    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(settingsview::targetLine(context, content));
    contentLayout->addWidget(m_panel);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));
    Scale::watch(this, [this, contentLayout] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        m_panelLayout->setSpacing(Scale::px(20));
    });

    connect(&m_controller, &BasicSetController::pageChanged, this, &BasicSetPage::redraw);
    connect(&m_controller, &BasicSetController::buttonsChanged, this, &BasicSetPage::rebuildButtons);
    redraw();
}

BasicSetPage::~BasicSetPage() = default;

void BasicSetPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The model configuration and the printer's DPI may have changed while another page was
    // shown.
    m_controller.draw();
    // draw() runs before redraw so the refresh reads the controller's updated state.
    redraw();
}

void BasicSetPage::redraw()
{
    // The title is looked up again on each redraw rather than kept from construction.
    m_panel->setTitle(trKey(QStringLiteral("basicSetting")));
    m_form->refresh();
    rebuildButtons();
}

void BasicSetPage::rebuildButtons()
{
    // The old row leaves the layout and is hidden at once, but it is deleted only later, so it
    // stays valid if this runs while one of its buttons is still handling its click.
    if (m_buttons) {
        m_panelLayout->removeWidget(m_buttons);
        m_buttons->hide();
        m_buttons->deleteLater();
    }
    // The new row is appended at the end of the panel layout, so it always sits below the form.
    m_buttons = settingsview::buttonRow(m_controller.buttons(), [this](const QString &key) { press(key); });
    m_panelLayout->addWidget(m_buttons, 0, Qt::AlignHCenter);
}

InsButton *BasicSetPage::button(const QString &key) const
{
    if (!m_buttons)
        return nullptr;
    // Buttons are matched by object name, which buttonRow sets to each button's key.
    for (QWidget *widget : m_buttons->buttons())
        if (widget->objectName() == key)
            return qobject_cast<InsButton *>(widget);
    return nullptr;
}

void BasicSetPage::press(const QString &key)
{
    // A key other than these four does nothing.
    if (key == QLatin1String("setting"))
        m_controller.setting();
    else if (key == QLatin1String("read"))
        m_controller.read();
    else if (key == QLatin1String("load"))
        m_controller.load();
    else if (key == QLatin1String("storage"))
        m_controller.storage();
}
