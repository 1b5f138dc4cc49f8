/*
 * Lays the given buttons out in a FlowLayout that wraps onto new rows, and keeps the widget's
 * minimum height equal to the height the layout needs at its current width. fitHeight runs after
 * scaling, on every resize and on every layout request, so a wrap onto a new row makes the group
 * taller. The height-for-width size policy, together with sizeHint and minimumSizeHint, lets
 * parents ask for the height at a given width.
 */
#include "gui/widgets/ins_button_group.h"

#include "gui/theme/scale.h"
#include "gui/widgets/flow_layout.h"

#include <QEvent>

namespace {
// These are design pixels; applyScale scales them.
constexpr int kMinButtonWidth = 100;
constexpr int kButtonSpacing = 20;
constexpr int kRowSpacing = 30;
} // namespace

InsButtonGroup::InsButtonGroup(const QList<QWidget *> &buttons, const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_buttons(buttons)
    , m_options(options)
    , m_layout(new FlowLayout(this))
{
    m_layout->setRowAlignment(m_options.alignment);
    for (QWidget *button : m_buttons)
        m_layout->addWidget(button);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    Scale::watch(this, [this] { applyScale(); });
}

QMargins InsButtonGroup::paddingOf(const QVariantMap &padding)
{
    const auto side
        = [&padding](const char *key) { return Scale::px(padding.value(QLatin1String(key)).toDouble()); };
    return QMargins(side("left"), side("top"), side("right"), side("bottom"));
}

void InsButtonGroup::applyScale()
{
    for (QWidget *button : m_buttons)
        button->setMinimumWidth(qMax(button->minimumWidth(), Scale::px(kMinButtonWidth)));
    m_layout->setHorizontalSpacing(Scale::px(kButtonSpacing));
    m_layout->setVerticalSpacing(Scale::px(kRowSpacing));
    m_layout->setContentsMargins(paddingOf(m_options.padding));
    // A width of 0 leaves the maximum width as it is.
    if (m_options.width > 0)
        setMaximumWidth(Scale::px(m_options.width));
    updateGeometry();
    fitHeight();
}

QSize InsButtonGroup::sizeHint() const
{
    if (m_options.width > 0) {
        const int width = Scale::px(m_options.width);
        return QSize(width, m_layout->heightForWidth(width));
    }
    return m_layout->sizeHint(); // every button on one row
}

QSize InsButtonGroup::minimumSizeHint() const
{
    // As narrow as the widest button; the rows then follow one another.
    const QSize widest = m_layout->minimumSize();
    // Uses the current width when the group is already wider than its widest button, so the height
    // matches the rows it actually shows.
    return QSize(widest.width(), m_layout->heightForWidth(qMax(widest.width(), width())));
}

void InsButtonGroup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

bool InsButtonGroup::event(QEvent *event)
{
    // A button's text or visibility changed: the rows may have changed.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QWidget::event(event);
}

void InsButtonGroup::fitHeight()
{
    const int needed = m_layout->heightForWidth(width());
    // A zero answer from the layout leaves the current minimum in place.
    if (needed > 0 && minimumHeight() != needed)
        setMinimumHeight(needed);
}
