/*
 * Ties a page's busy flag and the loading overlay to the life of one scope: the constructor turns
 * both on, and finish(), which the destructor also calls, turns off whichever is still on exactly
 * once.
 */
#include "app/common/page_operation.h"

#include "app/common/feedback.h"

#include <QObject>

PageOperation::PageOperation(QObject *page, Feedback &feedback, std::function<void(bool)> setBusy,
                             const QString &loadingText)
    : m_page(page)
    , m_feedback(feedback)
    , m_setBusy(std::move(setBusy))
{
    if (m_setBusy)
        m_setBusy(true);
    if (!loadingText.isEmpty())
        showLoading(loadingText);
}

PageOperation::~PageOperation()
{
    // Goes through finish(), so a scope that was finished early does not clear the busy flag or
    // hide the overlay a second time.
    finish();
}

void PageOperation::showLoading(const QString &text)
{
    m_feedback.showLoading(text);
    m_loading = true;
}

void PageOperation::hideLoading()
{
    // Hides only an overlay this scope showed and still owns; after loadingTakenOver() the overlay
    // belongs to another step and is left alone.
    if (!m_loading)
        return;
    m_loading = false;
    m_feedback.hideLoading();
}

void PageOperation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    hideLoading();
    // The busy setter belongs to the page: once the page is gone there is nothing to clear.
    if (m_setBusy && m_page)
        m_setBusy(false);
}
