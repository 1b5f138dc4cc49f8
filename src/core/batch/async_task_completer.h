#pragma once

#include "core/batch/task_records.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The batch task runner: runs one asynchronous task per item with at most
// kMaxTasksInFlight of them outstanding, and completes with every result in the order in
// which the tasks completed (callers find a printer's result by the id inside it).
//
// Items start in input order; a new one starts as soon as any outstanding task completes.
// The runner never retries and never cancels, and it completes exactly once. Everything
// runs on the event loop of the thread that awaits the batch; nothing is locked.
//
// Task functions are expected to report their failures inside their result. A task that
// throws instead (or whose function throws before it even starts) is reported through the
// failure result: `onFailure(item, reason)` when given, else failedTaskResult() below. Its
// place in the batch is taken as if it had completed, so the batch is never left waiting.

constexpr int kMaxTasksInFlight = 5;

// Removes the first min(n, length) items of `list` and returns them in their order.
template<typename X> QList<X> sliceList(QList<X> &list, int n)
{
    const qsizetype count = std::min<qsizetype>(std::max(n, 0), list.size());
    QList<X> taken = list.mid(0, count);
    list.remove(0, count);
    return taken;
}

namespace batch_detail {

template<typename X> std::optional<qint64> itemId(const X &item)
{
    if constexpr (std::is_integral_v<X>)
        return qint64(item);
    else if constexpr (requires { qint64(item.id); })
        return qint64(item.id);
    else
        return std::nullopt;
}

template<typename T> struct IsCommonResult : std::false_type
{
};
template<typename T> struct IsCommonResult<SinglePrinterTaskCommonResult<T>> : std::true_type
{
    using Entry = T;
};

} // namespace batch_detail

// The result that stands for a task that ended with an exception: a value-initialised
// result carrying the item's id (when both have one), with `failed` and `error` set when
// the result type has them, and for InfoItem lists the line {"", reason}. Results without
// such members (connectResult, PrinterIDAndState) read as failures by their flags being
// false.
template<typename X, typename Y> Y failedTaskResult(const X &item, const QString &reason)
{
    Y result {};
    if constexpr (requires { result.id = qint64(0); }) {
        if (const auto id = batch_detail::itemId(item))
            result.id = *id;
    }
    if constexpr (requires {
                      result.failed = true;
                      result.error = reason;
                  }) {
        result.failed = true;
        result.error = reason;
    }
    if constexpr (batch_detail::IsCommonResult<Y>::value) {
        if constexpr (std::is_same_v<typename batch_detail::IsCommonResult<Y>::Entry, InfoItem>)
            result.list.append(InfoItem {QString(), reason});
    }
    return result;
}

namespace batch_detail {

template<typename X, typename Y> class Batch : public std::enable_shared_from_this<Batch<X, Y>>
{
public:
    using TaskFunction = std::function<QCoro::Task<Y>(X)>;
    using FailureFunction = std::function<Y(const X &, const QString &)>;

    Batch(QList<X> items, TaskFunction task, FailureFunction onFailure)
        : m_pending(std::move(items))
        , m_task(std::move(task))
        , m_onFailure(std::move(onFailure))
    {
    }

    // Starts tasks until kMaxTasksInFlight are outstanding or none is pending. A task that
    // completes while it is being started only gives its place back; this loop starts the
    // next one, so a run of tasks that complete at once never nests.
    void pump()
    {
        if (m_pumping)
            return;
        m_pumping = true;
        while (m_running < kMaxTasksInFlight && !m_pending.isEmpty()) {
            const QList<X> next = sliceList(m_pending, 1);
            ++m_running;
            run(this->shared_from_this(), next.first());
        }
        m_pumping = false;
        if (m_pending.isEmpty() && m_running == 0 && !m_done) {
            m_done = true;
            if (m_waiter) {
                const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr);
                waiter.resume();
            }
        }
    }

    // The awaitable of the batch's one completion.
    struct Completion
    {
        Batch *batch;
        bool await_ready() const noexcept { return batch->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { batch->m_waiter = waiter; }
        QList<Y> await_resume() { return std::move(batch->m_results); }
    };
    Completion completion() { return Completion {this}; }

private:
    static QCoro::Task<void> run(std::shared_ptr<Batch> self, X item)
    {
        std::optional<Y> result;
        QString reason;
        try {
            QCoro::Task<Y> started = self->m_task(item);
            result = co_await started;
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("the task ended with an unknown exception");
        }
        if (!result) {
            try {
                result = self->m_onFailure ? self->m_onFailure(item, reason)
                                           : failedTaskResult<X, Y>(item, reason);
            } catch (...) {
                result = failedTaskResult<X, Y>(item, reason);
            }
        }
        self->m_results.append(std::move(*result));
        --self->m_running;
        self->pump();
    }

    QList<X> m_pending;
    QList<Y> m_results;
    int m_running = 0;
    bool m_pumping = false;
    bool m_done = false;
    std::coroutine_handle<> m_waiter;
    TaskFunction m_task;
    FailureFunction m_onFailure;
};

template<typename X, typename Y>
QCoro::Task<QList<Y>> runBatch(QList<X> items, std::function<QCoro::Task<Y>(X)> task,
                               std::function<Y(const X &, const QString &)> onFailure)
{
    auto batch = std::make_shared<Batch<X, Y>>(std::move(items), std::move(task), std::move(onFailure));
    batch->pump();
    QList<Y> results = co_await batch->completion();
    co_return results;
}

template<typename F, typename X> using TaskValue = typename std::invoke_result_t<F &, X>::value_type;

} // namespace batch_detail

// Runs `task` on every item, at most five at a time; completes with the results in
// completion order. `task` is any callable from X to QCoro::Task<Y>; it is kept alive until
// the batch completes, so a lambda coroutine may use its captures.
template<typename X, typename F, typename Y = batch_detail::TaskValue<F, X>>
QCoro::Task<QList<Y>> asyncTaskCompleter(QList<X> items, F task)
{
    return batch_detail::runBatch<X, Y>(std::move(items), std::function<QCoro::Task<Y>(X)>(std::move(task)),
                                        {});
}

// The same, with the result that stands for a task that ended with an exception.
template<typename X, typename F, typename Y = batch_detail::TaskValue<F, X>>
QCoro::Task<QList<Y>> asyncTaskCompleter(QList<X> items, F task,
                                         std::function<Y(const X &, const QString &)> onFailure)
{
    return batch_detail::runBatch<X, Y>(std::move(items), std::function<QCoro::Task<Y>(X)>(std::move(task)),
                                        std::move(onFailure));
}

// A second entry with exactly the same behaviour; the form writer calls this one.
template<typename X, typename F, typename Y = batch_detail::TaskValue<F, X>>
QCoro::Task<QList<Y>> asyncTaskCompleter1(QList<X> items, F task)
{
    return asyncTaskCompleter<X, F, Y>(std::move(items), std::move(task));
}

template<typename X, typename F, typename Y = batch_detail::TaskValue<F, X>>
QCoro::Task<QList<Y>> asyncTaskCompleter1(QList<X> items, F task,
                                          std::function<Y(const X &, const QString &)> onFailure)
{
    return asyncTaskCompleter<X, F, Y>(std::move(items), std::move(task), std::move(onFailure));
}
