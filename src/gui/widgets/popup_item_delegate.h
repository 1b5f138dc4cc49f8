#pragma once

#include <QStyledItemDelegate>

// Draws the rows of the drop-down lists: a light fill under the hovered or selected row, and the
// text indented in the row's own colour (the current choice in the theme colour), whatever the
// row's state.
class PopupItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
