/*
 * Pairs a label with a SelectBox that toggles a popup panel. ensurePanel builds the panel, with
 * its search field and list, on the first opening and keeps it afterwards, so m_search and m_list
 * stay null until then. Typing filters m_items through matching() into the list. A click or
 * activation on a row, or Enter with a single match, goes to choose(), which stores the value,
 * shows it in the box, hides the panel and emits selected. The event filter catches every hiding
 * of the panel, unmarks the box and clears the search.
 */
#include "gui/widgets/fuzzy_search_widget.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/popup_item_delegate.h"
#include "gui/widgets/select_box.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Sizes in unscaled pixels; every use passes them through Scale::px.
constexpr int kBoxWidth = 210;
constexpr int kBoxHeight = 35;
constexpr int kPanelHeight = 300;
constexpr int kRowHeight = 36;
} // namespace

FuzzySearchWidget::FuzzySearchWidget(const QList<SelItem> &items, QWidget *parent)
    : QWidget(parent)
    , m_items(items)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(trKey(QStringLiteral("printerModel")), this);
    layout->addWidget(m_label);
    m_box = new SelectBox(this);
    m_box->setObjectName(QStringLiteral("fuzzyBox"));
    m_box->setOnActivate([this] {
        if (isOpen())
            closePanel();
        else
            openPanel();
    });
    layout->addWidget(m_box);
    layout->addStretch(1);
    // Focus given to the widget goes on to the box.
    setFocusProxy(m_box);
    Scale::watch(this, [this] { applyScale(); });
}

void FuzzySearchWidget::setItems(const QList<SelItem> &items)
{
    m_items = items;
    // Refills only once the panel exists; before that, fillList would reach the null m_search and
    // m_list.
    if (m_list)
        fillList();
}

QList<SelItem> FuzzySearchWidget::matching(const QList<SelItem> &items, const QString &search)
{
    // Lowercases both sides, tests for a substring and keeps the items' order. For example, the
    // search "a1" keeps "Model A10" and drops "Model B2".
    if (search.isEmpty())
        return items;
    const QString needle = search.toLower();
    QList<SelItem> out;
    for (const SelItem &item : items) {
        if (item.value.toLower().contains(needle))
            out.append(item);
    }
    return out;
}

bool FuzzySearchWidget::isOpen() const
{
    // m_panel stays null until the first opening.
    return m_panel && m_panel->isVisible();
}

void FuzzySearchWidget::ensurePanel()
{
    if (m_panel)
        return;
    // Qt::Popup makes the panel a top-level window that closes on a click outside it; that closing
    // arrives as the Hide event handled in eventFilter.
    m_panel = new QFrame(this, Qt::Popup | Qt::FramelessWindowHint);
    m_panel->setObjectName(QStringLiteral("fuzzyPanel"));
    m_panel->setAttribute(Qt::WA_NoMouseReplay); // a click on the box only closes the panel
    m_panel->installEventFilter(this);
    auto *layout = new QVBoxLayout(m_panel);
    m_search = new QLineEdit(m_panel);
    m_search->setObjectName(QStringLiteral("fuzzySearch"));
    m_search->setClearButtonEnabled(false);
    m_search->installEventFilter(this);
    layout->addWidget(m_search);
    m_list = new QListWidget(m_panel);
    m_list->setObjectName(QStringLiteral("fuzzyList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new PopupItemDelegate(m_list));
    layout->addWidget(m_list, 1);
    // Every change of the search text rebuilds the list.
    connect(m_search, &QLineEdit::textChanged, this, &FuzzySearchWidget::fillList);
    connect(m_list, &QListWidget::itemClicked, this, &FuzzySearchWidget::choose);
    // Activation (Enter on a row or a double-click) leads to the same choice as a click.
    connect(m_list, &QListWidget::itemActivated, this, &FuzzySearchWidget::choose);
}

void FuzzySearchWidget::fillList()
{
    // Rows are rebuilt from nothing on each call. The value is also kept in Qt::UserRole for
    // choose() to read back, and the chosen value is drawn in the theme colour.
    m_list->clear();
    const int rowHeight = Scale::px(kRowHeight);
    for (const SelItem &item : matching(m_items, m_search->text())) {
        auto *row = new QListWidgetItem(item.value, m_list);
        row->setData(Qt::UserRole, item.value);
        row->setSizeHint(QSize(0, rowHeight));
        row->setForeground(item.value == m_value ? AppColors::theme() : AppColors::plainText());
    }
}

void FuzzySearchWidget::openPanel()
{
    // Styles, fonts and sizes are set again at every opening so that the panel follows the current
    // scale; applyScale never touches the panel.
    if (!isEnabled() || isOpen())
        return;
    ensurePanel();
    const int pad = Scale::px(8);
    m_panel->layout()->setContentsMargins(pad, pad, pad, pad);
    m_panel->layout()->setSpacing(Scale::px(6));
    m_search->setPlaceholderText(trKey(QStringLiteral("search")) + QStringLiteral("..."));
    m_search->setFixedHeight(Scale::px(32));
    m_search->setFont(AppTextStyle::fieldText().font());
    m_list->setFont(AppTextStyle::fieldText().font());
    // The placeholders are white (%1), the outline (%2), the radius (%3), the padding (%4) and the
    // theme colour of the focused field (%5).
    m_panel->setStyleSheet(
        QStringLiteral(
            "QFrame#fuzzyPanel { background: %1; border: 1px solid %2; border-radius: %3px; }"
            "QLineEdit { border: 1px solid %2; border-radius: %3px; padding: 0 %4px; background: %1; }"
            "QLineEdit:focus { border-color: %5; }"
            "QListWidget { background: %1; outline: none; }")
            .arg(AppColors::css(AppColors::white()), AppColors::css(AppColors::outline()))
            .arg(Scale::px(4))
            .arg(Scale::px(8))
            .arg(AppColors::css(AppColors::theme())));
    // The search was cleared at the last hiding, so a fresh opening lists every item.
    fillList();
    m_panel->setFixedSize(Scale::px(kBoxWidth), Scale::px(kPanelHeight));
    // The panel is a top-level window, so its position is given in global coordinates, just below
    // the box.
    m_panel->move(m_box->mapToGlobal(QPoint(0, m_box->height())));
    m_box->setOpen(true);
    m_panel->show();
    m_search->setFocus(Qt::PopupFocusReason);
}

void FuzzySearchWidget::closePanel()
{
    if (m_panel)
        m_panel->hide();
}

void FuzzySearchWidget::choose(QListWidgetItem *item)
{
    // Ignores a null item and a choice that arrives after the panel has closed.
    if (!item || !isOpen())
        return;
    m_value = item->data(Qt::UserRole).toString();
    m_box->setTitle(m_value);
    closePanel();
    emit selected(m_value);
}

bool FuzzySearchWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Hide) {
        // Any way of closing ends here: the box loses its open look and the next opening starts
        // with an empty search.
        m_box->setOpen(false);
        m_search->clear();
    } else if (watched == m_search && event->type() == QEvent::KeyPress) {
        // Down from the search field walks into the list; Enter takes the only match.
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Down && m_list->count() > 0) {
            m_list->setFocus();
            m_list->setCurrentRow(0);
            // Returning true keeps the key from also reaching the search field.
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->count() == 1) {
            choose(m_list->item(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FuzzySearchWidget::applyScale()
{
    // Covers only the widgets that exist from the start; the panel is styled in openPanel.
    layout()->setSpacing(Scale::px(10));
    AppTextStyle::label().applyTo(m_label);
    m_box->setFixedSize(Scale::px(kBoxWidth), Scale::px(kBoxHeight));
    m_box->setFont(AppTextStyle::fieldText().font());
}
