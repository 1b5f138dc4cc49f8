/*
 * Shows a transient label over a window. showOn replaces any toast already on that window, and the
 * constructor fades the new one in and starts a single-shot timer. The timer's timeout runs
 * fadeOut, and the end of that fade deletes the toast. The window's resize events, caught by the
 * event filter, re-run place so the toast stays centred near the bottom.
 */
#include "gui/widgets/toast.h"

#include "gui/theme/app_colors.h"
#include "gui/theme/scale.h"
#include "gui/theme/theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QTimer>

Toast *Toast::of(QWidget *anyWidgetInWindow)
{
    QWidget *window = anyWidgetInWindow ? anyWidgetInWindow->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    // Only direct children are searched, and showOn makes each toast a direct child of the window,
    // so this finds the one showOn made.
    return window->findChild<Toast *>(QString(), Qt::FindDirectChildrenOnly);
}

Toast *Toast::showOn(QWidget *anyWidgetInWindow, const QString &text, int durationMs)
{
    QWidget *window = anyWidgetInWindow ? anyWidgetInWindow->window() : QApplication::activeWindow();
    if (!window)
        return nullptr;
    if (Toast *old = of(window)) {
        // Detaching at once stops of() from finding the old toast and takes it off the window now,
        // while deleteLater frees it later; setParent also hides it.
        old->setParent(nullptr);
        old->deleteLater();
    }
    return new Toast(window, text, durationMs);
}

Toast::Toast(QWidget *window, const QString &text, int durationMs)
    : QLabel(text, window)
{
    setObjectName(QStringLiteral("toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setStyleSheet(QStringLiteral("QLabel#toast { background: %1; color: %2; border-radius: %3px;"
                                 " padding: %4px %5px; font-size: %6px; }")
                      .arg(AppColors::css(AppColors::toastFill()), AppColors::css(AppColors::white()))
                      .arg(Scale::px(8))
                      .arg(Scale::px(10))
                      .arg(Scale::px(20))
                      .arg(Scale::px(16)));

    m_opacity = new QGraphicsOpacityEffect(this);
    // Starting at opacity 0 avoids a flash at full opacity before the fade-in begins.
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(Theme::kAnimationMs);

    window->installEventFilter(this);
    place();
    show();
    raise();
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Toast::fadeOut);
    // A negative duration is clamped to 0, so the fade-out starts as soon as the event loop
    // handles the timer.
    m_timer->start(qMax(0, durationMs));
}

void Toast::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Worked, with Scale::px leaving values as they are: a 500-pixel-wide window gives min(640,
    // 460) = 460. qMax keeps the width at least 1 in a window narrower than the 40 pixels of
    // margin.
    const int maxWidth = qMax(1, qMin(Scale::px(640), window->width() - Scale::px(40)));
    setMaximumWidth(maxWidth);
    adjustSize();
    // The toast's bottom edge sits at 85% of the window height, for example at 850 in a window
    // 1000 high.
    move((window->width() - width()) / 2, window->height() * 85 / 100 - height());
}

void Toast::fadeOut()
{
    m_fade->stop();
    // Starting from the current opacity means a fade-out that interrupts the fade-in goes down
    // without a jump.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
    m_fade->start();
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}
