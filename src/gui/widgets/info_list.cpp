/*
 * Lays result lines into a two-column grid: right-aligned names in column 0, and wrapping messages
 * in column 1, which takes all spare width. rebuild makes the labels again from m_items.
 * applyWidths fixes every name label to the width of the widest name plus a scaled extra, and it
 * runs again on each scale or font change so that the column follows the text.
 */
#include "gui/widgets/info_list.h"

#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace {
// Unscaled pixels, passed through Scale::px where used.
constexpr int kColumnExtra = 20;
constexpr int kGap = 20;
} // namespace

InfoList::InfoList(const QList<InfoItem> &items, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
{
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setColumnStretch(1, 1);
    rebuild();
    Scale::watch(this, [this] {
        setFont(AppTextStyle::body().font());
        applyWidths();
    });
}

void InfoList::setItems(const QList<InfoItem> &items)
{
    m_items = items;
    rebuild();
}

int InfoList::nameColumnWidth() const
{
    int widest = 0;
    const QFontMetrics metrics(font());
    // Measured in the widget's own font: names 14 and 38 pixels wide give 38 + Scale::px(20).
    for (const InfoItem &item : m_items)
        widest = qMax(widest, metrics.horizontalAdvance(item.sn));
    return widest + Scale::px(kColumnExtra);
}

void InfoList::rebuild()
{
    // Deleting the labels also takes them out of the grid, so the new rows start from an empty
    // grid.
    qDeleteAll(m_names);
    qDeleteAll(m_messages);
    m_names.clear();
    m_messages.clear();
    for (int row = 0; row < m_items.size(); ++row) {
        auto *name = new QLabel(m_items[row].sn, this);
        name->setAlignment(Qt::AlignRight | Qt::AlignTop);
        name->setTextFormat(Qt::PlainText);
        name->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *message = new QLabel(m_items[row].msg, this);
        message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_grid->addWidget(name, row, 0);
        m_grid->addWidget(message, row, 1);
        m_names.append(name);
        m_messages.append(message);
    }
    applyWidths();
}

void InfoList::applyWidths()
{
    m_grid->setHorizontalSpacing(Scale::px(kGap));
    m_grid->setVerticalSpacing(Scale::px(6));
    const int column = nameColumnWidth();
    for (QLabel *name : std::as_const(m_names))
        name->setFixedWidth(column);
}

void InfoList::changeEvent(QEvent *event)
{
    // The scale watcher's setFont also lands here, so the name column follows any font change.
    if (event->type() == QEvent::FontChange)
        applyWidths();
    QWidget::changeEvent(event);
}
