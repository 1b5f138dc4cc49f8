/*
 * Implements the full-window layer. The constructor parents the overlay to the window from
 * hostOf() and filters the host's events, so a resize re-covers the host. showOverlay() remembers
 * the focus outside, covers, raises and focuses the first control; hideOverlay() gives that focus
 * back. Mouse, wheel and key events stop at the overlay. Subclasses react through barrierPressed,
 * escapePressed, returnPressed and layoutContent.
 */
#include "gui/widgets/modal_overlay.h"

#include "gui/theme/app_colors.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

QWidget *ModalOverlay::hostOf(QWidget *anyWidgetInWindow)
{
    if (anyWidgetInWindow)
        return anyWidgetInWindow->window();
    return QApplication::activeWindow();
}

ModalOverlay::ModalOverlay(QWidget *anyWidgetInWindow)
    : QWidget(hostOf(anyWidgetInWindow))
    , m_host(parentWidget())
{
    // paintEvent() fills the whole rect with the scrim itself.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Starts hidden; only showOverlay() sizes and shows it.
    hide();
    if (m_host)
        m_host->installEventFilter(this);
}

void ModalOverlay::showOverlay()
{
    QWidget *focus = QApplication::focusWidget();
    // Only focus from outside the overlay is remembered, so a second showOverlay() does not store
    // one of its own children.
    if (focus && !isAncestorOf(focus) && focus != this)
        m_previousFocus = focus;
    if (m_host)
        setGeometry(m_host->rect());
    show();
    raise();
    layoutContent();
    // With no focusable control inside, the overlay takes focus itself so keys still reach
    // keyPressEvent().
    if (!takeInitialFocus())
        setFocus(Qt::OtherFocusReason);
}

bool ModalOverlay::focusFirstIn(QWidget *root)
{
    if (!root)
        return false;
    QWidget *w = root;
    do {
        // Walks the focus chain from root until it comes back to root or ends. It takes the first
        // widget inside root that is visible in the overlay, enabled, has no proxy and accepts
        // Tab.
        if (w != this && (w == root || root->isAncestorOf(w)) && w->isVisibleTo(this) && w->isEnabled()
            && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
        w = w->nextInFocusChain();
    } while (w && w != root);
    return false;
}

void ModalOverlay::hideOverlay()
{
    // Focus is handed back only when it was inside the overlay, so hiding never pulls focus from
    // elsewhere. m_previousFocus is null if that widget was deleted.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && m_previousFocus)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(m_host->rect());
        layoutContent();
    }
    // The base result is returned, so the host still receives its own events.
    return QWidget::eventFilter(watched, event);
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::scrim());
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // Presses that the content leaves unhandled come up here too; only one on the bare overlay
    // is a press outside.
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint()))
        barrierPressed();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ModalOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ModalOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    // Keys that the content does not use stop here instead of reaching the page beneath.
    event->accept();
    if (event->key() == Qt::Key_Escape)
        escapePressed();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        returnPressed();
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    // Tab and Shift+Tab go round the overlay's own controls only.
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget *w = start;
    do {
        // The loop stops on a null link or on coming back to start, so it ends even when nothing
        // qualifies.
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && !w->focusProxy()
            && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w && w != start);
    return false;
}
