/*
 * Places items in wrapping rows for Qt's layout system. doLayout is the one pass behind both
 * heightForWidth, which only measures, and setGeometry, which measures and then places each item.
 * sizeHint instead reports everything on a single line, and minimumSize reports the largest single
 * item. The spacings and the row alignment are read afresh on every pass, so their setters only
 * invalidate the layout. Hidden (empty) items take up no place and no spacing.
 */
#include "gui/widgets/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items. takeAt(0) on a list that has become empty returns null, which
    // ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    m_hSpacing = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    m_vSpacing = spacing;
    invalidate();
}

void FlowLayout::setRowAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    // Out-of-range indexes return null instead of failing, which ends the destructor's loop.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    // The height of 0 does not matter, because doLayout wraps on the width alone; the result is
    // the full height, bottom margin included.
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything.
    int width = 0;
    int height = 0;
    int visible = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = qMax(height, hint.height());
        ++visible;
    }
    // Spacing is added only between visible items: three items 50 wide with spacing 6 give 162.
    if (visible > 1)
        width += (visible - 1) * m_hSpacing;
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Works in two passes: rows are first filled greedily from the item size hints, then stacked from
// the top. It returns the height from the top of `rect` to below the last row, plus the bottom
// margin.
int FlowLayout::doLayout(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);

    struct Row
    {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    // Starts with one empty row so that the first item has a row to join. If every item is hidden,
    // that row stays empty and the second pass skips it.
    QList<Row> rows(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Row &row = rows.last();
        const int needed = row.items.isEmpty() ? hint.width() : row.width + m_hSpacing + hint.width();
        // A row is only left when it already holds something, so an item wider than the area still
        // gets a row to itself. Example: width 100, spacing 10, items 40, 40 and 30: the second
        // needs 90 and fits, the third needs 130 and opens a new row.
        if (!row.items.isEmpty() && needed > area.width()) {
            rows.append(Row());
            rows.last().items.append(item);
            rows.last().width = hint.width();
            rows.last().height = hint.height();
            continue;
        }
        row.items.append(item);
        row.width = needed;
        row.height = qMax(row.height, hint.height());
    }

    int y = area.y();
    for (int r = 0; r < rows.size(); ++r) {
        const Row &row = rows[r];
        if (row.items.isEmpty())
            continue;
        if (r > 0)
            y += m_vSpacing;
        int x = area.x();
        // Right alignment puts the row's right edge at the area's right edge, and centring takes
        // half the spare width. qMax keeps a row wider than the area at the left edge.
        if (m_alignment & Qt::AlignRight)
            x = area.x() + qMax(0, area.width() - row.width);
        else if (m_alignment & Qt::AlignHCenter)
            x = area.x() + qMax(0, (area.width() - row.width) / 2);
        if (apply) {
            for (QLayoutItem *item : row.items) {
                const QSize hint = item->sizeHint();
                // Each item keeps its size hint and is centred vertically in its row: an item 20
                // high in a row 30 high goes 5 down.
                item->setGeometry(QRect(QPoint(x, y + (row.height - hint.height()) / 2), hint));
                x += hint.width() + m_hSpacing;
            }
        }
        y += row.height;
    }
    // Example: top at 0, no top margin, rows 30 and 20 high with vertical spacing 4 give y = 54,
    // plus the bottom margin.
    return y - rect.y() + m.bottom();
}
