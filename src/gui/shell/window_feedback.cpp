/*
 * Passes the application's feedback requests on to widgets shown over the console's window. The
 * window is held by a QPointer: once it is gone, toasts, the overlay and the result and question
 * dialogs are skipped, and confirm answers false.
 */
#include "gui/shell/window_feedback.h"

#include "gui/widgets/loading_overlay.h"
#include "gui/widgets/toast.h"
#include "gui/widgets/widget_dialog.h"

#include <QCoroSignal>
#include <QFileDialog>

void WindowFeedback::toast(const QString &text)
{
    if (m_window)
        Toast::showOn(m_window, text);
}

void WindowFeedback::showLoading(const QString &text)
{
    if (m_window)
        LoadingOverlay::showOn(m_window, text);
}

void WindowFeedback::hideLoading()
{
    if (m_window)
        LoadingOverlay::hideOn(m_window);
}

void WindowFeedback::showInfoList(const QString &title, const QList<InfoItem> &items)
{
    if (m_window)
        WidgetDialog::openInfoList(m_window, title, items);
}

void WindowFeedback::showInfoGroup(const QString &title, const QList<InfoGroupItem> &groups)
{
    if (m_window)
        WidgetDialog::openInfoGroup(m_window, title, groups);
}

QCoro::Task<bool> WindowFeedback::confirm(const QString &title, const QString &text)
{
    if (!m_window)
        co_return false;
    WidgetDialog *dialog = WidgetDialog::openQuestion(m_window, title, text);
    QPointer<WidgetDialog> guard(dialog);
    // Waits for the finished signal without blocking the event loop; the guard tells whether the
    // dialog still exists afterwards, and only an accepted one counts as yes.
    const auto result = co_await qCoro(dialog, &WidgetDialog::finished);
    co_return guard &&result == WidgetDialog::Accepted;
}

QCoro::Task<QString> WindowFeedback::pickOpenFile(const QString &title, const QStringList &filters)
{
    // Filters are joined with ";;" as QFileDialog expects, and a cancelled picker gives an empty
    // string; with the window gone the picker still opens, without a parent.
    co_return QFileDialog::getOpenFileName(m_window, title, QString(), filters.join(QStringLiteral(";;")));
}

QCoro::Task<QString> WindowFeedback::pickSaveFile(const QString &title, const QString &suggestedName,
                                                  const QStringList &filters)
{
    co_return QFileDialog::getSaveFileName(m_window, title, suggestedName,
                                           filters.join(QStringLiteral(";;")));
}
