/*
 * Builds the port settings page inside a scroll area: a target-printers line, a message label that
 * starts hidden, and a layout that gets one panel for each active module of the controller. redraw
 * drops every module panel and rebuilds them from m_controller.modules(). When the controller
 * names a missing section, it shows only the message instead. Each module's m_widgets entry holds
 * QPointers to its panel, form, layout, button row and optional certificate view, so the lookups
 * return null once a widget is gone. buttonsChanged rebuilds only the row of the module it names,
 * in place under that module's form.
 */
#include "gui/settings/port_set_page.h"

#include "core/i18n/translator.h"
#include "gui/certificate/certificate_download_view.h"
#include "gui/forms/dynamic_form_view.h"
#include "gui/settings/settings_page_parts.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/panel.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

PortSetPage::PortSetPage(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_controller(context)
{
    setObjectName(QStringLiteral("portSetPage"));
    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->addWidget(settingsview::targetLine(context, content));
    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("portSectionMissing"));
    m_message->setWordWrap(true);
    m_message->hide();
    contentLayout->addWidget(m_message);
    m_modulesLayout = new QVBoxLayout;
    contentLayout->addLayout(m_modulesLayout);
    contentLayout->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(settingsview::scrollArea(content, this));
    Scale::watch(this, [this, contentLayout] {
        contentLayout->setContentsMargins(Scale::px(30), Scale::px(20), Scale::px(30), Scale::px(20));
        m_modulesLayout->setSpacing(Scale::px(20));
        AppTextStyle::body().applyTo(m_message);
    });

    connect(&m_controller, &PortSetController::pageChanged, this, &PortSetPage::redraw);
    connect(&m_controller, &PortSetController::buttonsChanged, this, &PortSetPage::rebuildButtons);
    redraw();
}

PortSetPage::~PortSetPage() = default;

void PortSetPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller.draw();
    redraw();
}

void PortSetPage::redraw()
{
    // The old panels leave the layout, are hidden now and deleted later. Clearing m_widgets keeps
    // the lookups from finding them in the meantime.
    for (const ModuleWidgets &old : std::as_const(m_widgets)) {
        if (old.panel) {
            m_modulesLayout->removeWidget(old.panel);
            old.panel->hide();
            old.panel->deleteLater();
        }
    }
    m_widgets.clear();

    const QString missing = m_controller.missingSection();
    m_message->setVisible(!missing.isEmpty());
    // A missing section stops the redraw before any module is drawn. The message, with {section}
    // replaced by the missing name, stands in for the whole list.
    if (!missing.isEmpty()) {
        m_message->setText(
            trKey(QStringLiteral("portSectionMissing")).replace(QStringLiteral("{section}"), missing));
        return;
    }
    for (const auto &module : m_controller.modules()) {
        // An inactive module gets no panel and no entry, so panel() and formView() return null for
        // it.
        if (!module->active)
            continue;
        ModuleWidgets widgets;
        auto *body = new QWidget;
        widgets.layout = new QVBoxLayout(body);
        widgets.layout->setContentsMargins(0, 0, 0, 0);
        // This spacing is taken from the scale when the panel is built, and a later redraw builds
        // it again.
        widgets.layout->setSpacing(Scale::px(20));
        widgets.form = new DynamicFormView(*module->form, body);
        widgets.form->refresh();
        widgets.layout->addWidget(widgets.form);
        // The certificate block follows the module's button row (inserted below the form).
        if (module->id == QLatin1String("wifi") && m_controller.downloadCertificateEnabled()) {
            widgets.certificate = new CertificateDownloadView(m_controller.certificate(), body);
            widgets.layout->addWidget(widgets.certificate);
        }
        widgets.panel = new Panel(trKey(module->titleKey), body, false);
        widgets.panel->setObjectName(module->id);
        m_modulesLayout->addWidget(widgets.panel);
        m_widgets.insert(module->id, widgets);
        // The row is built only once the entry is in m_widgets, because rebuildButtons looks the
        // module up there and returns without it.
        rebuildButtons(module->id);
    }
}

void PortSetPage::rebuildButtons(const QString &moduleId)
{
    auto found = m_widgets.find(moduleId);
    const ModulesConfig *module = m_controller.module(moduleId);
    // An unknown or inactive module, or one whose layout is already gone, is left untouched.
    if (found == m_widgets.end() || !module || !found->layout)
        return;
    if (found->buttons) {
        found->layout->removeWidget(found->buttons);
        found->buttons->hide();
        found->buttons->deleteLater();
    }
    // moduleId is captured by value, so each row's presses reach its own module. Only "setting"
    // and "read" have an effect.
    found->buttons = settingsview::buttonRow(module->buttons, [this, moduleId](const QString &key) {
        if (key == QLatin1String("setting"))
            m_controller.setting(moduleId);
        else if (key == QLatin1String("read"))
            m_controller.read(moduleId);
    });
    // Right below the form, above anything that follows it.
    found->layout->insertWidget(1, found->buttons, 0, Qt::AlignHCenter);
}

Panel *PortSetPage::panel(const QString &moduleId) const
{
    // value() of an id with no entry yields a default ModuleWidgets whose pointers are all null.
    return m_widgets.value(moduleId).panel;
}

DynamicFormView *PortSetPage::formView(const QString &moduleId) const
{
    return m_widgets.value(moduleId).form;
}

CertificateDownloadView *PortSetPage::certificateView() const
{
    // Only the "wifi" entry can hold a certificate view; for every other module that pointer stays
    // null.
    return m_widgets.value(QStringLiteral("wifi")).certificate;
}

InsButton *PortSetPage::button(const QString &moduleId, const QString &key) const
{
    // A copy of the QPointer; it is null when the module has no row or the row has already been
    // deleted.
    const QPointer<InsButtonGroup> row = m_widgets.value(moduleId).buttons;
    if (!row)
        return nullptr;
    for (QWidget *widget : row->buttons())
        if (widget->objectName() == key)
            return qobject_cast<InsButton *>(widget);
    return nullptr;
}
