#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QWidget;

// Every size in the console is written for a window of 1920 × 1080 ("design pixels"). Scale turns
// design pixels into pixels of the window as it is now. Widths, heights and font sizes all follow
// the window's width, so a layout keeps its proportions when the window grows or shrinks.
//
// The main window calls track(window) once; controls read px() and re-apply their sizes through
// watch() whenever the factor changes.
//
// Text stays readable: once the theme has told Scale the platform's normal font size, the factor
// never goes below the one at which the console's smallest text is that size. A window narrower
// than that scrolls (the main window puts its pages in a scroll area) instead of shrinking text.
class Scale : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 1920;
    static constexpr int kDesignHeight = 1080;

    static Scale &instance();

    // The window size that the factor follows. An empty size stands for the design size.
    void setWindowSize(const QSize &size);
    QSize windowSize() const { return m_windowSize; }
    qreal factor() const { return m_factor; }
    // The smallest factor: the platform's normal text size in pixels over the smallest text
    // size the console uses, in design pixels; 0 (no floor) until set.
    void setMinimumTextPixels(int platformPixels, qreal smallestDesignPixels);
    qreal minimumFactor() const { return m_minimumFactor; }
    // The width the pages are laid out for at the current factor (the window's width, or more
    // when the floor holds).
    int layoutWidth() const;

    // Follows the size of `window` from now on (its resizes update the factor).
    void track(QWidget *window);
    // Back to the design size, not following any window (tests start from here).
    void reset();

    // Design pixels → window pixels. px() rounds, and keeps a positive size at least 1 so that
    // thin lines never vanish in a small window.
    static int px(qreal designPixels);
    static qreal pxF(qreal designPixels);
    static int windowWidth() { return instance().m_windowSize.width(); }
    static int windowHeight() { return instance().m_windowSize.height(); }

    // Calls `apply` now and again after every change of the factor, as long as `receiver` lives.
    static void watch(QObject *receiver, std::function<void()> apply);

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Scale() = default;

    QSize m_windowSize {kDesignWidth, kDesignHeight};
    qreal m_factor = 1.0;
    qreal m_minimumFactor = 0;
    QPointer<QWidget> m_tracked;
};
