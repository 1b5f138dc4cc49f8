/*
 * Draws the device table. DeviceTableHeader paints every heading itself, with a select-all check
 * box centred in the first kCheckBoxBox of section 0 and its own sort arrow, and it sends clicks
 * on that box to the model's setHeaderData instead of sorting. DeviceTableDelegate moves each
 * cell's content inward so the row check box lines up under the header's box, wraps only the
 * version column, and draws the dotted column rules. Its editorEvent uses the same moved rect, so
 * clicks land on the drawn check box. DeviceTableView puts both together, turns off selection,
 * editing and the grid, and takes its font and row height from the scale.
 */
#include "gui/devices/device_table_view.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>

namespace {

// The width of the check box area at the start of the first column, used by both the header and
// the rows. The status text starts after it.
constexpr int kCheckBoxBox = 60; // design pixels before the status heading

QColor ruleColor()
{
    // Shared by the dotted column rules and by the table's top and bottom borders.
    return QColor::fromRgba(0xFFDDDDDD);
}

// Only the right edge of rect is drawn, so neighbouring columns share a single separator.
void drawDottedEdge(QPainter *painter, const QRect &rect)
{
    painter->save();
    QPen pen(ruleColor());
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->restore();
}

} // namespace

DeviceTableHeader::DeviceTableHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("deviceTableHeader"));
    // A click on a heading sorts by that column (the model's groups stay as they are); the
    // check box area of the first heading is not part of that.
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    // Section -1 means no indicator is shown until the first heading click.
    setSortIndicator(-1, Qt::AscendingOrder);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QRect DeviceTableHeader::checkBoxRect() const
{
    // The box is centred horizontally in its area and vertically in the header. Example: with a
    // box of 60 and an indicator 16 wide, the left edge lies 22 px after the section's viewport
    // position.
    const int x = sectionViewportPosition(0);
    const int box = Scale::px(kCheckBoxBox);
    QStyleOptionButton option;
    const QSize indicator(style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this),
                          style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this));
    return QRect(QPoint(x + (box - indicator.width()) / 2, (height() - indicator.height()) / 2), indicator);
}

bool DeviceTableHeader::isChecked() const
{
    // Returns false while there is no model.
    return model() && model()->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
}

void DeviceTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, AppColors::white());
    painter->restore();
    QRect textRect = rect.adjusted(Scale::px(8), 0, -Scale::px(4), 0);
    if (logicalIndex == 0) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = checkBoxRect();
        option.state = QStyle::State_Enabled | (isChecked() ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
        // The heading text of section 0 starts after the check box area, not at the usual 8 px
        // inset.
        textRect.setLeft(rect.left() + Scale::px(kCheckBoxBox));
    }
    const QString text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    painter->save();
    const TextStyle style = AppTextStyle::label();
    painter->setFont(style.font());
    painter->setPen(style.color);
    // Section 5 (version) is centred, matching the model's alignment for VersionColumn.
    const Qt::Alignment alignment = logicalIndex == 5 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
    if (sortIndicatorSection() == logicalIndex) {
        const int side = Scale::px(10);
        QStyleOptionHeader arrow;
        arrow.initFrom(this);
        // The arrow sits at the right end of the text area. The text is then narrowed by the
        // arrow's width plus a gap, so elision never runs under it.
        arrow.rect = QRect(textRect.right() - side, rect.center().y() - side / 2, side, side);
        arrow.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                                         : QStyleOptionHeader::SortDown;
        QHeaderView::style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
        textRect.setRight(textRect.right() - side - Scale::px(4));
    }
    painter->drawText(textRect, int(alignment),
                      painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
    // The last section gets no right rule.
    if (logicalIndex < count() - 1)
        drawDottedEdge(painter, rect);
}

void DeviceTableHeader::mousePressEvent(QMouseEvent *event)
{
    // A 4-pixel margin around the box widens its hit area. A press there is kept from QHeaderView,
    // so it starts no sort.
    m_pressedOnBox = event->button() == Qt::LeftButton
        && checkBoxRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint());
    if (!m_pressedOnBox)
        QHeaderView::mousePressEvent(event);
}

void DeviceTableHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressedOnBox) {
        m_pressedOnBox = false;
        // The box toggles only if the release is still on it, so a press dragged off cancels. The
        // new state is the opposite of what the model currently reports.
        if (checkBoxRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()) && model())
            model()->setHeaderData(0, Qt::Horizontal, isChecked() ? Qt::Unchecked : Qt::Checked,
                                   Qt::CheckStateRole);
        viewport()->update();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void DeviceTableDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Only the version column wraps; all other cells elide on the right.
    if (index.column() == 5)
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideRight;
}

QRect DeviceTableDelegate::contentRect(const QStyleOptionViewItem &option, const QModelIndex &index,
                                       const QWidget *widget)
{
    QRect rect = option.rect;
    // For checkable status cells, the content rect is moved right so the check indicator is
    // centred in the kCheckBoxBox area, like the header's box. The style's focus-frame margin plus
    // one is subtracted. Example: box 60, indicator 16 and margin 2 give (60 - 16) / 2 - 3 = 19.
    // qMax keeps the shift from going negative.
    if (index.column() == 0 && index.flags().testFlag(Qt::ItemIsUserCheckable)) {
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, widget) + 1;
        rect.setLeft(rect.left() + qMax(0, (Scale::px(kCheckBoxBox) - indicator) / 2 - margin));
    } else {
        rect.setLeft(rect.left() + Scale::px(8));
    }
    rect.setRight(rect.right() - Scale::px(4));
    return rect;
}

void DeviceTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    // The background is filled over the full cell before the inset, so a group row's highlight
    // covers the whole width.
    if (index.data(Qt::BackgroundRole).canConvert<QColor>())
        painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
    QStyleOptionViewItem inner(option);
    inner.rect = contentRect(option, index, option.widget);
    QStyledItemDelegate::paint(painter, inner, index);
    if (index.model() && index.column() < index.model()->columnCount() - 1)
        drawDottedEdge(painter, option.rect);
}

bool DeviceTableDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                      const QStyleOptionViewItem &option, const QModelIndex &index)
{
    QStyleOptionViewItem inner(option);
    // This uses the same inset as paint, so a click toggles the check box where it is drawn.
    inner.rect = contentRect(option, index, option.widget);
    return QStyledItemDelegate::editorEvent(event, model, inner, index);
}

DeviceTableView::DeviceTableView(QWidget *parent)
    : QTableView(parent)
    , m_header(new DeviceTableHeader(this))
{
    setObjectName(QStringLiteral("deviceTable"));
    setHorizontalHeader(m_header);
    setItemDelegate(new DeviceTableDelegate(this));
    setShowGrid(false);
    setWordWrap(true);
    // Selection and editing are off. Rows change only through their check boxes, via the
    // delegate's editorEvent and the model's setData.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every column gets an equal share of the width; together with the hidden horizontal scroll
    // bar, the table always fits its width.
    m_header->setSectionResizeMode(QHeaderView::Stretch);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(
        QStringLiteral("QTableView#deviceTable { border-top: 1px solid %1; border-bottom: 1px solid %1;"
                       " background: white; }")
            .arg(AppColors::css(ruleColor())));
    Scale::watch(this, [this] { applyScale(); });
}

QRect DeviceTableView::checkBoxRect(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    // Goes through the delegate's contentRect, so the rect returned matches where paint draws the
    // row check box.
    option.rect = DeviceTableDelegate::contentRect(option, index, this);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.index = index;
    const QWidget *widget = this;
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
}

void DeviceTableView::applyScale()
{
    setFont(AppTextStyle::body().font());
    // Row height and header height are both 50 scaled pixels, and rows do not resize to their
    // content.
    verticalHeader()->setDefaultSectionSize(Scale::px(50));
    m_header->setFixedHeight(Scale::px(50));
}
