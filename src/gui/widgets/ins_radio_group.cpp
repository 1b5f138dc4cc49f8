/*
 * Shows SelItem options as radio buttons in a QButtonGroup whose ids are the option indices, so a
 * click maps back to m_options by id. rebuildButtons() recreates the buttons and ends in
 * syncChecked(), which checks the buttons whose option value equals m_value. The constructor,
 * setOptions() and setValue() all reach the buttons through these two steps.
 */
#include "gui/widgets/ins_radio_group.h"

#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>

InsRadioGroup::InsRadioGroup(const QList<SelItem> &options, const QString &value, bool disabled,
                             QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_value(value)
    , m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A click on the option that is already chosen only re-syncs the checks and emits nothing. An
    // id outside m_options yields a default SelItem through value().
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        const QString chosen = m_options.value(id).value;
        if (chosen == m_value) {
            syncChecked();
            return;
        }
        m_value = chosen;
        emit changed(chosen);
    });
    rebuildButtons();
    setEnabled(!disabled);
    Scale::watch(this, [this] { applyScale(); });
}

void InsRadioGroup::setOptions(const QList<SelItem> &options)
{
    m_options = options;
    rebuildButtons();
    applyScale();
}

void InsRadioGroup::setValue(const QString &value)
{
    m_value = value;
    syncChecked();
}

void InsRadioGroup::rebuildButtons()
{
    // Deleting the buttons also removes them from the group and the layout. The loop below then
    // deletes the items that remain, such as the old stretch, so each rebuild leaves exactly one
    // trailing stretch.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto *box = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = box->takeAt(0))
        delete item;
    for (int i = 0; i < m_options.size(); ++i) {
        auto *button = new QRadioButton(m_options[i].label, this);
        m_group->addButton(button, i);
        m_buttons.append(button);
        box->addWidget(button);
    }
    box->addStretch(1);
    syncChecked();
}

void InsRadioGroup::syncChecked()
{
    // An exclusive group cannot turn its last checked button off, so lift exclusivity while the
    // buttons take the creator's value.
    m_group->setExclusive(false);
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_options[i].value == m_value);
    m_group->setExclusive(true);
}

void InsRadioGroup::applyScale()
{
    layout()->setSpacing(Scale::px(24));
    const QFont font = AppTextStyle::label().font();
    for (QRadioButton *b : m_buttons)
        b->setFont(font);
}
