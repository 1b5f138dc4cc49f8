#pragma once

#include "app/common/feedback.h"

#include <QPointer>
#include <QWidget>

// Feedback shown in the console's window: toasts, the loading overlay, the result and
// question dialogs and the system file pickers.
class WindowFeedback : public Feedback
{
public:
    explicit WindowFeedback(QWidget *window)
        : m_window(window)
    {
    }

    void toast(const QString &text) override;
    void showLoading(const QString &text) override;
    void hideLoading() override;
    void showInfoList(const QString &title, const QList<InfoItem> &items) override;
    void showInfoGroup(const QString &title, const QList<InfoGroupItem> &groups) override;
    QCoro::Task<bool> confirm(const QString &title, const QString &text) override;
    QCoro::Task<QString> pickOpenFile(const QString &title, const QStringList &filters) override;
    QCoro::Task<QString> pickSaveFile(const QString &title, const QString &suggestedName,
                                      const QStringList &filters) override;

private:
    QPointer<QWidget> m_window;
};
