/*
 * Keeps one process-wide factor, the followed window's width over the design width and never below
 * a minimum factor, and converts design pixels into window pixels with it. A window is followed
 * through an event filter on its resize events. Each change of the factor emits changed(), which
 * watch() relays to the callbacks that controls register. setMinimumTextPixels and reset recompute
 * the factor at once through setWindowSize.
 */
#include "gui/theme/scale.h"

#include <QEvent>
#include <QWidget>

#include <cmath>

Scale &Scale::instance()
{
    static Scale scale;
    return scale;
}

void Scale::setWindowSize(const QSize &size)
{
    // A 960-pixel-wide window gives 960 / 1920 = 0.5, but with a floor of 16 / 15 ≈ 1.067 the
    // factor stays 1.067. An empty size counts as 1920 × 1080, giving factor 1 unless the floor is
    // higher.
    const QSize effective = size.isEmpty() ? QSize(kDesignWidth, kDesignHeight) : size;
    const qreal factor = qMax(qreal(effective.width()) / kDesignWidth, m_minimumFactor);
    const bool factorChanged = !qFuzzyCompare(factor, m_factor);
    m_windowSize = effective;
    m_factor = factor;
    // Sizes follow the width only, so a change of height alone re-lays nothing out; what depends
    // on the window height (dialog heights) watches the window itself.
    if (factorChanged)
        emit changed();
}

void Scale::setMinimumTextPixels(int platformPixels, qreal smallestDesignPixels)
{
    // A non-positive argument gives 0, which removes the floor, since any width factor is at least
    // 0.
    m_minimumFactor
        = (platformPixels > 0 && smallestDesignPixels > 0) ? platformPixels / smallestDesignPixels : 0;
    setWindowSize(m_windowSize);
}

int Scale::layoutWidth() const
{
    // When the floor holds, the layout is wider than the window: at factor 16 / 15 in a 960-wide
    // window, ceil(1920 × 16 / 15) = 2048.
    return qMax(m_windowSize.width(), int(std::ceil(kDesignWidth * m_factor)));
}

void Scale::track(QWidget *window)
{
    // Only one window drives the factor. m_tracked is a QPointer, so a destroyed window leaves it
    // null and no filter is removed.
    if (m_tracked)
        m_tracked->removeEventFilter(this);
    m_tracked = window;
    if (!window)
        return;
    window->installEventFilter(this);
    setWindowSize(window->size());
}

void Scale::reset()
{
    track(nullptr);
    m_minimumFactor = 0;
    setWindowSize(QSize());
}

int Scale::px(qreal designPixels)
{
    const qreal v = designPixels * instance().m_factor;
    // Positive sizes never round to 0: 0.4 design pixels at factor 1 gives 1. Zero and negative
    // sizes are rounded as they are.
    if (designPixels > 0 && v < 1)
        return 1;
    return int(std::lround(v));
}

qreal Scale::pxF(qreal designPixels)
{
    return designPixels * instance().m_factor;
}

void Scale::watch(QObject *receiver, std::function<void()> apply)
{
    apply();
    // The connection has receiver as its context, so it ends when receiver is destroyed.
    QObject::connect(&instance(), &Scale::changed, receiver, [apply] { apply(); });
}

bool Scale::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tracked && event->type() == QEvent::Resize)
        setWindowSize(m_tracked->size());
    return QObject::eventFilter(watched, event);
}
