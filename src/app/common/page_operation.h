#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class Feedback;
class QObject;

// One operation of a page, from the person's click to its end: the page is busy (and shows
// the loading overlay, where the operation wants one) for as long as the scope lives, and
// both are undone however the operation ends — a refusal, an error, or the page closed
// while a reply was awaited. A coroutine asks pageGone() after each await; the scope itself
// never reaches into a page that has gone, only into the feedback, which outlives pages.
class PageOperation
{
public:
    // Sets `setBusy(true)` now and `setBusy(false)` at the end while the page still lives;
    // shows the loading overlay with `loadingText` from the start unless it is empty.
    // `setBusy` may be empty where the page keeps no busy flag of its own.
    PageOperation(QObject *page, Feedback &feedback, std::function<void(bool)> setBusy,
                  const QString &loadingText = QString());
    // The usual case: the page's own setBusy(bool). It is called only while the page lives,
    // so the raw pointer is safe.
    template<typename Page>
    PageOperation(Page *page, Feedback &feedback, void (Page::*setBusy)(bool),
                  const QString &loadingText = QString())
        : PageOperation(
            page, feedback, [page, setBusy](bool busy) { (page->*setBusy)(busy); }, loadingText)
    {
    }
    ~PageOperation();
    PageOperation(const PageOperation &) = delete;
    PageOperation &operator=(const PageOperation &) = delete;

    // True once the page has been destroyed: the coroutine must then stop touching it.
    bool pageGone() const { return m_page.isNull(); }

    // Shows the overlay (or replaces its text); it stays until hideLoading() or the end.
    void showLoading(const QString &text);
    // Hides the overlay before the operation ends, e.g. before a result dialog or a question.
    void hideLoading();
    // A step took the overlay over: it hid it already, before its own message (the
    // print-service check when the service is not there), or hides it with its outcome (a
    // form's read or write). The scope no longer hides it.
    void loadingTakenOver() { m_loading = false; }
    // Ends the operation now (overlay and busy flag), before the scope does; e.g. before a
    // step that must see the page idle again.
    void finish();

private:
    QPointer<QObject> m_page;
    Feedback &m_feedback;
    std::function<void(bool)> m_setBusy;
    bool m_loading = false;
    bool m_finished = false;
};
