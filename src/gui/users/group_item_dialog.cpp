/*
 * Builds the body of the group form around one GroupItemController: a name field limited to
 * kNameLimit characters and a row of check boxes, one per entry of kindLabels(), used as a single
 * choice. Name edits go straight to setName. A box click sets the kind and then re-marks every box
 * from the controller, and every changed signal re-marks them too. open() puts the body into a
 * form dialog whose confirm runs _submitAdd and which accepts on closeRequested.
 */
#include "gui/users/group_item_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/users/form_dialog.h"
#include "gui/widgets/input_widget.h"
#include "gui/widgets/panel.h"
#include "gui/widgets/widget_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

GroupItemDialog::GroupItemDialog(AppContext &context, std::optional<TbGroup> group,
                                 GroupItemController::OnDone onDone, QWidget *parent)
    : QWidget(parent)
    , m_controller(context, std::move(group), std::move(onDone))
{
    setObjectName(QStringLiteral("groupItemDialog"));
    auto *layout = new QVBoxLayout(this);

    InputWidget::Options nameOptions;
    nameOptions.value = m_controller.name();
    nameOptions.hint = trKey(QStringLiteral("groupHintText"));
    nameOptions.rules.maxLength = GroupItemController::kNameLimit;
    m_name = new InputWidget(nameOptions);
    m_name->setObjectName(QStringLiteral("groupNameField"));
    layout->addWidget(new Panel(trKey(QStringLiteral("groupName")), m_name));

    auto *kinds = new QWidget;
    auto *kindsLayout = new QHBoxLayout(kinds);
    const QStringList labels = GroupItemController::kindLabels();
    // A box's index in kindLabels() is its kind number; tapping the third box calls setKind(2).
    for (int kind = 0; kind < labels.size(); ++kind) {
        auto *box = new QCheckBox(labels.at(kind), kinds);
        box->setObjectName(QStringLiteral("groupKind_%1").arg(kind));
        // A tap always makes the box's kind the current one; sync() puts the marks right.
        connect(box, &QCheckBox::clicked, this, [this, kind] {
            // When the box that is already on is tapped, Qt unchecks it. Setting the same kind and
            // then calling sync() turns it back on, whether or not setKind emits changed.
            m_controller.setKind(kind);
            sync();
        });
        kindsLayout->addWidget(box);
        m_kinds << box;
    }
    kindsLayout->addStretch(1);
    layout->addWidget(new Panel(trKey(QStringLiteral("groupClass")), kinds));

    connect(m_name, &InputWidget::changed, this, [this](const QString &text) { m_controller.setName(text); });
    connect(&m_controller, &GroupItemController::changed, this, &GroupItemDialog::sync);
    // The first sync marks the controller's starting kind.
    sync();
    Scale::watch(this, [this] { applyScale(); });
}

WidgetDialog *GroupItemDialog::open(AppContext &context, QWidget *window, std::optional<TbGroup> group,
                                    GroupItemController::OnDone onDone)
{
    auto *body = new GroupItemDialog(context, std::move(group), std::move(onDone));
    WidgetDialog *dialog = openFormDialog(window, body, QStringLiteral("groupItemWidgetDialog"),
                                          [body] { body->controller()._submitAdd(); });
    connect(&body->controller(), &GroupItemController::closeRequested, dialog, &WidgetDialog::accept);
    return dialog;
}

void GroupItemDialog::sync()
{
    for (int kind = 0; kind < m_kinds.size(); ++kind) {
        const QSignalBlocker block(m_kinds.at(kind));
        // Every box is written, so only the box whose index equals kind() stays on; if kind() is
        // outside the list's range, none is on.
        m_kinds.at(kind)->setChecked(kind == m_controller.kind());
    }
}

void GroupItemDialog::applyScale()
{
    // The label style is applied to each kind box again at each scale change.
    for (QCheckBox *box : std::as_const(m_kinds))
        AppTextStyle::label().applyTo(box);
}
