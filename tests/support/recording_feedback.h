/*
 * Stands in for the console's Feedback in tests. Every call appends to one ordered event list, and
 * loadingShown mirrors the loading state. The three questions take their answers from queues that
 * the test fills beforehand. When a queue is empty, they fall back to yes or an empty path.
 */
#pragma once

#include "app/common/feedback.h"

#include <QQueue>
#include <QStringList>

// A Feedback that records what a controller showed and answers questions from queues.
class RecordingFeedback : public Feedback
{
public:
    struct Event
    {
        // text holds the message or title; for confirm it is title and text joined by '|', for
        // example "Delete|Sure?".
        QString kind; // "toast", "loading", "hideLoading", "infoList", "infoGroup", "confirm", "open", "save"
        QString text;
        QList<InfoItem> items;
        QList<InfoGroupItem> groups;
    };

    QList<Event> events;
    QQueue<bool> confirmAnswers; // default: true
    QQueue<QString> openAnswers; // default: ""
    QQueue<QString> saveAnswers; // default: ""
    // Tracks only the latest call: showLoading twice and then hideLoading once leaves it false.
    bool loadingShown = false;

    void toast(const QString &text) override { events.append({QStringLiteral("toast"), text, {}, {}}); }
    void showLoading(const QString &text) override
    {
        loadingShown = true;
        events.append({QStringLiteral("loading"), text, {}, {}});
    }
    void hideLoading() override
    {
        loadingShown = false;
        events.append({QStringLiteral("hideLoading"), QString(), {}, {}});
    }
    void showInfoList(const QString &title, const QList<InfoItem> &items) override
    {
        events.append({QStringLiteral("infoList"), title, items, {}});
    }
    void showInfoGroup(const QString &title, const QList<InfoGroupItem> &groups) override
    {
        events.append({QStringLiteral("infoGroup"), title, {}, groups});
    }
    QCoro::Task<bool> confirm(const QString &title, const QString &text) override
    {
        events.append({QStringLiteral("confirm"), title + QLatin1Char('|') + text, {}, {}});
        // Each confirm consumes one queued answer in order; with only false queued, the first
        // question is refused and every later one is accepted.
        co_return confirmAnswers.isEmpty() ? true : confirmAnswers.dequeue();
    }
    QCoro::Task<QString> pickOpenFile(const QString &title, const QStringList &) override
    {
        events.append({QStringLiteral("open"), title, {}, {}});
        co_return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
    }
    QCoro::Task<QString> pickSaveFile(const QString &title, const QString &, const QStringList &) override
    {
        events.append({QStringLiteral("save"), title, {}, {}});
        co_return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
    }

    QStringList toasts() const
    {
        QStringList out;
        for (const Event &e : events)
            if (e.kind == QLatin1String("toast"))
                out << e.text;
        return out;
    }
    // Empties the events only; the queued answers and loadingShown stay as they are.
    void clear() { events.clear(); }
};
