#pragma once

#include <QPointer>
#include <QWidget>

// A layer over the whole window beneath it: it dims the window, takes every mouse press that
// misses its content, and keeps the keyboard focus among its own children while it is shown.
// The console's dialogs and the loading overlay are built on it; they live inside the main window
// rather than in windows of their own, so they move, scale and close with it.
class ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    // Covers the window of `anyWidgetInWindow` (the active window when it is null).
    explicit ModalOverlay(QWidget *anyWidgetInWindow);

    QWidget *host() const { return m_host; }
    void showOverlay();
    void hideOverlay();

protected:
    // A press on the dimmed area outside the content.
    virtual void barrierPressed() { }
    virtual void escapePressed() { }
    // Enter or Return that the content left unhandled.
    virtual void returnPressed() { }
    // The window was resized (the overlay already covers it again).
    virtual void layoutContent() { }
    // Puts the focus on the first control to use when the overlay opens; false when there is none.
    virtual bool takeInitialFocus() { return focusFirstIn(this); }
    // Focuses the first control inside `root` (in focus-chain order) that takes Tab focus.
    bool focusFirstIn(QWidget *root);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    static QWidget *hostOf(QWidget *anyWidgetInWindow);

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_previousFocus;
};
