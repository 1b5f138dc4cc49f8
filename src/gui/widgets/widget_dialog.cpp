/*
 * Builds and runs a modal card on top of ModalOverlay. The constructor assembles a title bar, a
 * scroll area holding the body and an optional button row. The overlay's hooks map a click
 * outside, Escape and Enter onto closeClicked, reject, accept and the buttons. Every ending goes
 * through done, which records the result once, hides the overlay, emits finished and, for dialogs
 * from open(), schedules deletion. exec waits on finished, and the destructor emits it when the
 * dialog goes unfinished. layoutContent sizes the card from the body; it runs on scale changes and
 * when the body asks for a new layout, in both cases only while the dialog is visible.
 */
#include "gui/widgets/widget_dialog.h"

#include "core/i18n/translator.h"
#include "gui/theme/app_colors.h"
#include "gui/theme/app_text_style.h"
#include "gui/theme/scale.h"
#include "gui/widgets/info_group.h"
#include "gui/widgets/info_list.h"
#include "gui/widgets/ins_button.h"
#include "gui/widgets/ins_button_group.h"
#include "gui/widgets/svg_icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kPadding = 20;
constexpr int kWindowMargin = 20;
constexpr int kTitleBarHeight = 48;
} // namespace

WidgetDialog::WidgetDialog(QWidget *parent, QWidget *body, const QList<QWidget *> &buttons,
                           const Options &options)
    : ModalOverlay(parent)
    , m_options(options)
    , m_body(body)
{
    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);

    m_titleBar = new QWidget(m_card);
    m_titleBar->setObjectName(QStringLiteral("dialogTitleBar"));
    m_titleBar->setAttribute(Qt::WA_StyledBackground);
    auto *titleLayout = new QHBoxLayout(m_titleBar);
    m_title = new QLabel(m_options.title, m_titleBar);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_close = new QToolButton(m_titleBar);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFocusPolicy(Qt::TabFocus);
    titleLayout->addWidget(m_title, 1);
    titleLayout->addWidget(m_close);
    cardLayout->addWidget(m_titleBar);
    connect(m_close, &QToolButton::clicked, this, &WidgetDialog::closeClicked);

    auto *content = new QWidget(m_card);
    auto *contentLayout = new QVBoxLayout(content);
    m_scroll = new QScrollArea(content);
    m_scroll->setObjectName(QStringLiteral("dialogScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a body an empty widget stands in, so the layout code never has to handle a null
    // m_body.
    if (!m_body)
        m_body = new QWidget;
    // QScrollArea takes ownership of the body, so the dialog deletes it.
    m_scroll->setWidget(m_body);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_body->setAutoFillBackground(false);
    // The filter lets eventFilter see the body's LayoutRequest and refit the card.
    m_body->installEventFilter(this);
    contentLayout->addWidget(m_scroll);
    // Without buttons m_buttons stays null; returnPressed, takeInitialFocus and layoutContent each
    // check it.
    if (!buttons.isEmpty()) {
        InsButtonGroup::Options groupOptions;
        groupOptions.alignment = Qt::AlignRight;
        m_buttons = new InsButtonGroup(buttons, groupOptions, content);
        contentLayout->addWidget(m_buttons);
    }
    cardLayout->addWidget(content);

    Scale::watch(this, [this] { applyScale(); });
}

WidgetDialog::~WidgetDialog()
{
    // Emitting here is what ends a running exec loop when the dialog is destroyed first;
    // m_finished keeps done and the destructor from both emitting.
    if (!m_finished) {
        m_finished = true;
        m_result = Rejected;
        emit finished(Rejected);
    }
}

WidgetDialog *WidgetDialog::open(QWidget *parent, const QString &title, QWidget *body,
                                 const QList<QWidget *> &buttons, Options options)
{
    options.title = title;
    auto *dialog = new WidgetDialog(parent, body, buttons, options);
    // Set before showOverlay, so done deletes the dialog however it ends.
    dialog->m_deleteWhenFinished = true;
    dialog->showOverlay();
    return dialog;
}

WidgetDialog *WidgetDialog::openInfoList(QWidget *parent, const QString &title, const QList<InfoItem> &items)
{
    // An empty title falls back to the translated "resultTitle" key.
    return open(parent, title.isEmpty() ? trKey(QStringLiteral("resultTitle")) : title, new InfoList(items));
}

WidgetDialog *WidgetDialog::openInfoGroup(QWidget *parent, const QString &title,
                                          const QList<InfoGroupItem> &groups)
{
    return open(parent, title.isEmpty() ? trKey(QStringLiteral("resultTitle")) : title,
                new InfoGroup(groups));
}

WidgetDialog *WidgetDialog::openQuestion(QWidget *parent, const QString &title, const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    InsButton::Options cancelOptions;
    cancelOptions.text = QStringLiteral("cancel");
    cancelOptions.backgroundColor = AppColors::fieldFill();
    cancelOptions.textColor = AppColors::bodyText();
    auto *cancel = new InsButton(cancelOptions);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto *confirm = new InsButton(QStringLiteral("confirm"));
    confirm->setObjectName(QStringLiteral("confirm"));
    Options options;
    // With fixedWidth left false, 0.3 is 30% of the window width.
    options.width = 0.3;
    // The buttons are connected after open() has already shown the dialog; until then a click on
    // them does nothing.
    WidgetDialog *dialog = open(parent, title, label, {cancel, confirm}, options);
    connect(cancel, &QPushButton::clicked, dialog, &WidgetDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &WidgetDialog::accept);
    confirm->setFocus(Qt::OtherFocusReason);
    return dialog;
}

int WidgetDialog::exec()
{
    // A finished dialog returns its stored result at once instead of waiting for a finished signal
    // that will not come again.
    if (m_finished)
        return m_result;
    // A dialog from open() deletes itself inside the loop, so the result is kept here.
    int result = Rejected;
    QEventLoop loop;
    // The lambda's context is the loop, a local, so the connection ends when exec returns and
    // never writes to the stale locals.
    connect(this, &WidgetDialog::finished, &loop, [&loop, &result](int r) {
        result = r;
        loop.quit();
    });
    if (!isVisible())
        showOverlay();
    loop.exec(QEventLoop::DialogExec);
    return result;
}

void WidgetDialog::done(int result)
{
    // Only the first call counts, so a second accept or reject cannot change the result or emit
    // twice.
    if (m_finished)
        return;
    m_finished = true;
    m_result = result;
    // The overlay is hidden before finished is emitted, so receivers see a closed dialog.
    hideOverlay();
    emit finished(result);
    if (m_deleteWhenFinished)
        deleteLater();
}

void WidgetDialog::closeClicked()
{
    if (m_options.onClose)
        m_options.onClose();
    else
        reject();
}

void WidgetDialog::barrierPressed()
{
    // With dismissible off, a click outside the card does nothing.
    if (m_options.dismissible)
        reject();
}

void WidgetDialog::escapePressed()
{
    closeClicked();
}

void WidgetDialog::returnPressed()
{
    // A button inside the dialog that holds focus wins, so Enter on "cancel" cancels instead of
    // confirming.
    if (auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        focused && isAncestorOf(focused) && focused->isEnabled()) {
        focused->click();
        return;
    }
    if (!m_buttons) {
        accept();
        return;
    }
    const QList<QWidget *> buttons = m_buttons->buttons();
    // The row is searched from its end, so the last visible, enabled button is clicked; hidden or
    // disabled ones are skipped.
    for (auto it = buttons.crbegin(); it != buttons.crend(); ++it)
        if (auto *button = qobject_cast<QAbstractButton *>(*it);
            button && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
}

bool WidgetDialog::takeInitialFocus()
{
    // The body is tried first, then the button row, then the close icon, stopping at the first for
    // which focusFirstIn reports true.
    return focusFirstIn(m_body) || (m_buttons && focusFirstIn(m_buttons)) || focusFirstIn(m_close);
}

bool WidgetDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The body changed its size (rows added, text changed): fit the dialog to it again.
    if (watched == m_body && event->type() == QEvent::LayoutRequest && isVisible())
        layoutContent();
    return ModalOverlay::eventFilter(watched, event);
}

void WidgetDialog::layoutContent()
{
    const QSize area = size();
    const int margin = Scale::px(kWindowMargin);
    const int pad = Scale::px(kPadding);
    // Worked, with Scale::px leaving values as they are, in a 1000 × 700 window: width 0.5 gives
    // 500, bounded between 200 (or the whole width when the window is narrower) and 1000 − 40 =
    // 960.
    int width = m_options.fixedWidth ? Scale::px(m_options.width) : int(m_options.width * area.width());
    width = qBound(qMin(Scale::px(200), area.width()), width, qMax(1, area.width() - 2 * margin));

    const int inner = width - 2 * pad;
    const int titleHeight = Scale::px(kTitleBarHeight);
    const int buttonsHeight = m_buttons ? m_buttons->heightForWidth(inner) : 0;
    int bodyHeight = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : -1;
    if (bodyHeight < 0)
        bodyHeight = m_body->sizeHint().height();
    bodyHeight = qMax(bodyHeight, m_body->minimumSizeHint().height());

    const int spacing = m_buttons ? pad : 0;
    // With a 36-pixel button row: chrome = 48 + 2 × 20 + 20 + 36 = 144, and maxHeight = max(184,
    // 700 − 40) = 660.
    const int chrome = titleHeight + 2 * pad + spacing + buttonsHeight;
    const int maxHeight = qMax(chrome + Scale::px(40), area.height() - 2 * margin);
    // A 400-pixel body needs 544 ≤ 660 and does not scroll; a 900-pixel body scrolls and is shown
    // 660 − 144 = 516 high.
    const bool scrolls = chrome + bodyHeight > maxHeight;
    if (scrolls) {
        // The scroll bar takes part of the width: measure the body again without it.
        const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
        // Only a body with height-for-width can be measured again, and a non-positive answer keeps
        // the first height.
        const int narrower = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner - bar) : -1;
        if (narrower > 0)
            bodyHeight = narrower;
    }
    const int shownBody = qMin(bodyHeight, maxHeight - chrome);
    m_scroll->setFixedHeight(qMax(0, shownBody));
    if (m_buttons)
        m_buttons->setFixedHeight(buttonsHeight);
    const int height = chrome + qMax(0, shownBody);
    m_card->setFixedSize(width, height);
    // For the 500 × 544 card the position is ((1000 − 500) / 2, (700 − 544) / 2) = (250, 78).
    m_card->move((area.width() - width) / 2, (area.height() - height) / 2);
}

void WidgetDialog::applyScale()
{
    const int pad = Scale::px(kPadding);
    m_titleBar->setFixedHeight(Scale::px(kTitleBarHeight));
    m_titleBar->layout()->setContentsMargins(pad, 0, Scale::px(10), 0);
    // The cast holds because the scroll area's parent is the content widget, whose layout the
    // constructor made a QVBoxLayout.
    auto *contentLayout = static_cast<QVBoxLayout *>(m_scroll->parentWidget()->layout());
    contentLayout->setContentsMargins(pad, pad, pad, pad);
    contentLayout->setSpacing(pad);
    QFont titleFont = AppTextStyle::sectionTitle().font();
    m_title->setFont(titleFont);
    const int iconSide = Scale::px(22);
    m_close->setIcon(SvgIcon::icon(QStringLiteral(":/assets/svg/close.svg"), QSize(iconSide, iconSide)));
    m_close->setIconSize(QSize(iconSide, iconSide));
    const int radius = Scale::px(8);
    // %1 is both the card's background and the title's text colour, which sits on the
    // theme-coloured bar.
    m_card->setStyleSheet(
        QStringLiteral("QFrame#dialogCard { background: %1; border-radius: %2px; }"
                       "QWidget#dialogTitleBar { background: %3; border-top-left-radius: %2px;"
                       " border-top-right-radius: %2px; }"
                       "QLabel#dialogTitle { color: %1; }"
                       "QToolButton#dialogClose { border: none; border-radius: %4px; padding: %4px; }"
                       "QToolButton#dialogClose:hover, QToolButton#dialogClose:focus { background: %5; }"
                       "QScrollArea#dialogScroll { background: transparent; }")
            .arg(AppColors::css(AppColors::white()))
            .arg(radius)
            .arg(AppColors::css(AppColors::theme()))
            .arg(Scale::px(3))
            .arg(AppColors::css(AppColors::themeLight())));
    // Sizes change with the scale, so a shown dialog is refitted; a hidden one is laid out when it
    // is shown.
    if (isVisible())
        layoutContent();
}
