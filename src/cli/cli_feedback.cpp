/*
 * Records what a page would show and answers the job's questions and file pickers from queues the
 * job fills beforehand, keeping each question's text. When the queue for a question is empty, the
 * question goes to ask if one is set, otherwise the answer is yes. An empty picker queue answers
 * "".
 */
#include "cli/cli_feedback.h"

QCoro::Task<bool> CliFeedback::confirm(const QString &, const QString &text)
{
    confirmations.append(text);
    if (!confirmAnswers.isEmpty())
        co_return confirmAnswers.takeFirst();
    co_return ask ? ask(text) : true;
}

QCoro::Task<QString> CliFeedback::pickOpenFile(const QString &, const QStringList &)
{
    co_return openFiles.isEmpty() ? QString() : openFiles.takeFirst();
}

QCoro::Task<QString> CliFeedback::pickSaveFile(const QString &, const QString &, const QStringList &)
{
    co_return saveFiles.isEmpty() ? QString() : saveFiles.takeFirst();
}

void CliFeedback::clear()
{
    toasts.clear();
    infoLists.clear();
    infoGroups.clear();
    confirmations.clear();
    // The answer queues and ask are left alone.
    loadingShown = false;
    loadingText.clear();
}
