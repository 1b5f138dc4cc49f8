/*
 * Implements the drop-down: the constructor builds the label and the SelectBox, and activating the
 * box toggles a pop-up QFrame that is built on the first open and reused after that. m_options is
 * the single store of items and current value. setItems, setValue and choose write it; updateTitle
 * and openList read it to show the title and the highlighted row. openList sets the box's open
 * look, and only the event filter clears it, when the pop-up hides, so every way of closing resets
 * it, including a click outside the pop-up.
 */
#include "gui/widgets/select_widget.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/popup_item_delegate.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Design pixels of one list row; openList passes it through Scale::px each time it fills the list.
constexpr int kItemHeight = 48;
// Rows shown before the list scrolls; with more items the pop-up keeps this height and a scroll
// bar appears.
constexpr int kVisibleItems = 6;
} // namespace

SelectWidget::SelectWidget(const Options &options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!m_options.label.isEmpty()) {
        m_label = new QLabel(m_options.label + QChar(0xFF1A), this); // full-width colon
        m_label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        layout->addWidget(m_label);
    }
    m_box = new SelectBox(this);
    m_box->setObjectName(QStringLiteral("selectBox"));
    m_box->setLeadingIcon(m_options.leadingIcon);
    m_box->setBoxStyle(m_options.boxStyle);
    m_box->setOnActivate([this] { toggleList(); });
    layout->addWidget(m_box);
    layout->addStretch(1);
    // Focus given to the widget goes to the box, so tabbing and setFocus reach the part that opens
    // the list.
    setFocusProxy(m_box);
    setEnabled(!m_options.disabled);
    updateTitle();
    // applyScale sets every size of the label, box and widget, and this watcher is the only place
    // that runs it.
    Scale::watch(this, [this] { applyScale(); });
}

void SelectWidget::setItems(const QList<SelItem> &items)
{
    m_options.items = items;
    // An open list would still show the old rows, so it is closed; openList rebuilds the rows from
    // m_options.items on the next open.
    closeList();
    updateTitle();
}

void SelectWidget::setValue(const std::optional<QString> &value)
{
    m_options.value = value;
    updateTitle();
}

void SelectWidget::updateTitle()
{
    // Without a current value the title is cleared. When the value matches no item, the loop ends
    // without touching the title, so the previous title stays.
    if (!m_options.value) {
        m_box->setTitle(QString());
        return;
    }
    for (const SelItem &item : std::as_const(m_options.items)) {
        if (item.value == *m_options.value) {
            m_box->setTitle(item.label);
            return;
        }
    }
}

bool SelectWidget::isOpen() const
{
    return m_popup && m_popup->isVisible();
}

void SelectWidget::toggleList()
{
    if (isOpen())
        closeList();
    else
        openList();
}

void SelectWidget::openList()
{
    // Opening is refused while disabled, with no items, or when the list is already open, so
    // repeated calls cannot refill a visible list.
    if (!isEnabled() || m_options.items.isEmpty() || isOpen())
        return;
    // The pop-up and its list are children of this widget, so they are built once and go when the
    // widget is deleted.
    if (!m_popup) {
        m_popup = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
        m_popup->setObjectName(QStringLiteral("selectPopup"));
        // A click on the box while the list is open only closes the list; without this the same
        // press would reach the box again and reopen it.
        m_popup->setAttribute(Qt::WA_NoMouseReplay);
        m_popup->installEventFilter(this);
        auto *layout = new QVBoxLayout(m_popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_list = new QListWidget(m_popup);
        m_list->setObjectName(QStringLiteral("selectList"));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setUniformItemSizes(true);
        m_list->setMouseTracking(true);
        m_list->setItemDelegate(new PopupItemDelegate(m_list));
        layout->addWidget(m_list);
        // One click can fire both itemClicked and itemActivated. choose closes the list on the
        // first call, and its isOpen check turns the second call into a no-op, so changed is
        // emitted once.
        connect(m_list, &QListWidget::itemClicked, this, &SelectWidget::choose);
        connect(m_list, &QListWidget::itemActivated, this, &SelectWidget::choose);
    }

    const int itemHeight = Scale::px(kItemHeight);
    // The rows are rebuilt on every open, so they show the current items, value, font and scale.
    m_list->clear();
    m_list->setFont(AppTextStyle::fieldText().font());
    QListWidgetItem *current = nullptr;
    for (const SelItem &choice : std::as_const(m_options.items)) {
        auto *item = new QListWidgetItem(choice.label, m_list);
        item->setData(Qt::UserRole, choice.value);
        item->setSizeHint(QSize(0, itemHeight));
        const bool isCurrent = m_options.value && choice.value == *m_options.value;
        item->setForeground(isCurrent ? AppColors::theme() : AppColors::plainText());
        // Only the first item with the current value becomes the current row, matching
        // updateTitle's first-match rule, though every item with that value gets the theme colour.
        if (isCurrent && !current)
            current = item;
    }
    m_popup->setStyleSheet(
        QStringLiteral("QFrame#selectPopup { background: %1; border: 1px solid %2; }"
                       "QListWidget { background: %1; outline: none; }")
            .arg(AppColors::css(AppColors::white()), AppColors::css(AppColors::outline())));
    // Worked: 10 items give 6 rows, so with a row height of 48 the pop-up is 6 × 48 + 2 = 290
    // pixels high, the 2 covering the 1-pixel layout margins above and below the list. 3 items
    // give 3 × 48 + 2 = 146 and no scroll bar.
    const int rows = qMin<int>(int(m_options.items.size()), kVisibleItems);
    m_list->setVerticalScrollBarPolicy(m_options.items.size() > kVisibleItems ? Qt::ScrollBarAsNeeded
                                                                              : Qt::ScrollBarAlwaysOff);
    m_popup->setFixedSize(m_box->width(), rows * itemHeight + 2);
    // The pop-up is a top-level window, so its position is the box's lower-left corner mapped to
    // global coordinates.
    m_popup->move(m_box->mapToGlobal(QPoint(0, m_box->height())));
    if (current)
        m_list->setCurrentItem(current);
    m_box->setOpen(true);
    m_popup->show();
    // Focus moves into the list so the arrow keys and Enter work there; activating an item reaches
    // choose.
    m_list->setFocus(Qt::PopupFocusReason);
}

void SelectWidget::closeList()
{
    // Hiding rather than deleting keeps the pop-up for reuse; the Hide event then reaches
    // eventFilter, which resets the box's open look.
    if (m_popup)
        m_popup->hide();
}

void SelectWidget::choose(QListWidgetItem *item)
{
    if (!item || !isOpen())
        return;
    const QString value = item->data(Qt::UserRole).toString();
    closeList();
    m_options.value = value;
    updateTitle();
    emit changed(value);
}

bool SelectWidget::eventFilter(QObject *watched, QEvent *event)
{
    // This catches every hide, whether from closeList, choose or Qt closing the popup on an
    // outside click.
    if (watched == m_popup && event->type() == QEvent::Hide)
        m_box->setOpen(false);
    return QWidget::eventFilter(watched, event);
}

void SelectWidget::applyScale()
{
    layout()->setSpacing(Scale::px(8));
    if (m_label) {
        m_label->setFixedWidth(Scale::px(m_options.labelWidth));
        AppTextStyle::label().applyTo(m_label);
    }
    m_box->setFixedSize(Scale::px(m_options.width), Scale::px(m_options.height));
    m_box->setFont(AppTextStyle::fieldText().font());
    setFixedHeight(Scale::px(m_options.height));
}
