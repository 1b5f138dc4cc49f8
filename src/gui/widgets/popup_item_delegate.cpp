/*
 * Paints drop-down rows itself instead of using the style's item painting. It draws a fill under
 * hovered or selected rows, then the text in the row's ForegroundRole colour or the plain text
 * colour. The text is indented 12 scaled pixels on each side and elided on the right.
 */
#include "gui/widgets/popup_item_delegate.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"

#include <QPainter>

void PopupItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    // The save/restore pair keeps the pen and font set here from leaking into later painting by
    // the view.
    painter->save();
    if (o.state & (QStyle::State_Selected | QStyle::State_MouseOver))
        painter->fillRect(o.rect, AppColors::hoverFill());
    const QVariant foreground = index.data(Qt::ForegroundRole);
    painter->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : AppColors::plainText());
    painter->setFont(o.font);
    const int indent = Scale::px(12);
    const QRect text = o.rect.adjusted(indent, 0, -indent, 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                      o.fontMetrics.elidedText(o.text, Qt::ElideRight, text.width()));
    painter->restore();
}
