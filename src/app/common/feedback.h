#pragma once

#include "core/batch/info_item.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// How a controller talks back to the person in front of the console. The window implements
// it with toasts, the modal loading overlay, dialogs and file pickers; tests record it.
// Texts arrive ready to show (already translated where they are localization keys).
class Feedback
{
public:
    virtual ~Feedback();

    virtual void toast(const QString &text) = 0;
    // The modal loading overlay with its text; showLoading while shown replaces the text.
    virtual void showLoading(const QString &text) = 0;
    virtual void hideLoading() = 0;
    // Result dialogs: a flat list, or blocks with titles.
    virtual void showInfoList(const QString &title, const QList<InfoItem> &items) = 0;
    virtual void showInfoGroup(const QString &title, const QList<InfoGroupItem> &groups) = 0;
    // A question with confirm/cancel; true when confirmed.
    virtual QCoro::Task<bool> confirm(const QString &title, const QString &text) = 0;
    // Asks before a deletion that cannot be undone: the question of `questionKey` with its
    // "{count}" and "{names}" filled in, under the title "delete".
    QCoro::Task<bool> confirmDeletion(QString questionKey, qsizetype count, QStringList names);
    // File pickers; "" when the person cancels. Filters as in "Images (*.png *.bmp)".
    virtual QCoro::Task<QString> pickOpenFile(const QString &title, const QStringList &filters) = 0;
    virtual QCoro::Task<QString> pickSaveFile(const QString &title, const QString &suggestedName,
                                              const QStringList &filters)
        = 0;
};
