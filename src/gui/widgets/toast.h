#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

// A short message near the bottom of the window that fades in, stays for a moment and fades out.
// It never takes clicks or focus. A new toast on the same window replaces the one shown.
class Toast : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 2000;

    static Toast *showOn(QWidget *anyWidgetInWindow, const QString &text,
                         int durationMs = kDefaultDurationMs);
    // The toast shown on that window, if any.
    static Toast *of(QWidget *anyWidgetInWindow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Toast(QWidget *window, const QString &text, int durationMs);
    void place();
    void fadeOut();

    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QTimer *m_timer = nullptr;
};
