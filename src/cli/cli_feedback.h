#pragma once

#include "app/common/feedback.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The Feedback of vesmar-cli: nothing is shown while a job runs; what a page would show is
// kept for the job, which turns it into its result lines. Questions are answered as the
// job decides (yes unless told otherwise), and file pickers answer the paths the job gave
// on its command line.
class CliFeedback : public Feedback
{
public:
    struct InfoList
    {
        QString title;
        QList<InfoItem> items;
    };
    struct InfoGroups
    {
        QString title;
        QList<InfoGroupItem> groups;
    };

    void toast(const QString &text) override { toasts.append(text); }
    void showLoading(const QString &text) override
    {
        loadingShown = true;
        loadingText = text;
    }
    void hideLoading() override { loadingShown = false; }
    void showInfoList(const QString &title, const QList<InfoItem> &items) override
    {
        infoLists.append({title, items});
    }
    void showInfoGroup(const QString &title, const QList<InfoGroupItem> &groups) override
    {
        infoGroups.append({title, groups});
    }
    QCoro::Task<bool> confirm(const QString &title, const QString &text) override;
    QCoro::Task<QString> pickOpenFile(const QString &title, const QStringList &filters) override;
    QCoro::Task<QString> pickSaveFile(const QString &title, const QString &suggestedName,
                                      const QStringList &filters) override;

    // Forgets what was shown (not the answers below).
    void clear();

    // Answers of the next questions and pickers; an empty queue answers yes / "" (cancel).
    QList<bool> confirmAnswers;
    // When set, questions with no queued answer are put to the person instead (a job that
    // runs on a terminal and was not told --yes).
    std::function<bool(const QString &text)> ask;
    QStringList openFiles;
    QStringList saveFiles;

    QStringList toasts;
    QList<InfoList> infoLists;
    QList<InfoGroups> infoGroups;
    QStringList confirmations; // the texts asked
    bool loadingShown = false;
    QString loadingText;
};
