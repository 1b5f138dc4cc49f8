// The batch task runner: how many tasks run at once, when the next one starts, the order of
// the results, and what happens to a task that breaks the contract by throwing.

#include "core/batch/async_task_completer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <QCoroTimer>

#include <stdexcept>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

struct Record
{
    int item = 0;
    int result = 0;
};

// A journal of task starts and ends, with the number in flight at each start.
struct Journal
{
    QStringList events;
    int inFlight = 0;
    int maxInFlight = 0;

    void start(int item)
    {
        events << QStringLiteral("start %1").arg(item);
        maxInFlight = std::max(maxInFlight, ++inFlight);
    }
    void end(int item)
    {
        events << QStringLiteral("end %1").arg(item);
        --inFlight;
    }
};

} // namespace

class TestBatchRunner : public QObject
{
    Q_OBJECT

private slots:
    // Seven tasks of different lengths: five start together, the sixth when the first of
    // them completes, the seventh at the next completion; results in completion order.
    void sevenTasksStartFiveThenOnePerCompletion()
    {
        // Lengths in ms; at least 150 ms lie between any two ends.
        const QHash<int, int> length {{1, 1200}, {2, 400}, {3, 1650}, {4, 900},
                                      {5, 750},  {6, 150}, {7, 1350}};
        Journal journal;
        auto task = [&](int item) -> QCoro::Task<Record> {
            journal.start(item);
            co_await QCoro::sleepFor(std::chrono::milliseconds(length.value(item)));
            journal.end(item);
            co_return Record {item, item * 10};
        };
        const QList<Record> results = await(asyncTaskCompleter(QList<int> {1, 2, 3, 4, 5, 6, 7}, task));

        // 2 ends at 400 and 6 starts; 6 ends at 550 and 7 starts; then 5, 4, 1, 3 and 7 end.
        const QStringList expected {"start 1", "start 2", "start 3", "start 4", "start 5", "end 2", "start 6",
                                    "end 6",   "start 7", "end 5",   "end 4",   "end 1",   "end 3", "end 7"};
        QCOMPARE(journal.events, expected);
        QCOMPARE(journal.maxInFlight, kMaxTasksInFlight);

        QList<int> order;
        for (const Record &r : results) {
            QCOMPARE(r.result, r.item * 10);
            order << r.item;
        }
        QList<int> ends;
        for (const QString &e : journal.events)
            if (e.startsWith("end "))
                ends << e.mid(4).toInt();
        QCOMPARE(order, ends);
        QCOMPARE(order.size(), 7);
    }

    // Small, empty and duplicated inputs, and tasks that complete without waiting.
    void itemCounts_data()
    {
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<bool>("immediate");
        QTest::addColumn<int>("maxInFlight");
        QTest::newRow("none") << QList<int> {} << false << 0;
        QTest::newRow("three start at once") << QList<int> {1, 2, 3} << false << 3;
        QTest::newRow("duplicates run once each") << QList<int> {4, 4, 4, 4, 4, 4} << false << 5;
        QTest::newRow("immediate tasks") << QList<int> {1, 2, 3, 4, 5, 6, 7, 8} << true << 1;
        // A long run of tasks that complete while they are started must not nest.
        QList<int> many;
        for (int i = 0; i < 20000; ++i)
            many << i;
        QTest::newRow("20000 immediate tasks") << many << true << 1;
    }
    void itemCounts()
    {
        QFETCH(QList<int>, items);
        QFETCH(bool, immediate);
        QFETCH(int, maxInFlight);
        Journal journal;
        auto task = [&](int item) -> QCoro::Task<int> {
            journal.start(item);
            if (!immediate)
                co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            journal.end(item);
            co_return item;
        };
        const QList<int> results = await(asyncTaskCompleter(items, task));
        QCOMPARE(journal.maxInFlight, maxInFlight);
        QList<int> sortedResults = results, sortedItems = items;
        std::sort(sortedResults.begin(), sortedResults.end());
        std::sort(sortedItems.begin(), sortedItems.end());
        QCOMPARE(sortedResults, sortedItems);
        if (immediate)
            QCOMPARE(results, items); // items start, and here also end, in input order
    }

    // A task that throws (before or after its first wait) or whose function throws before it
    // returns a task still gives a result, and the batch does not wait for it.
    void throwingTasksBecomeFailedResults_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("after waiting") << "after";
        QTest::newRow("before waiting") << "before";
        QTest::newRow("in the task function") << "function";
    }
    void throwingTasksBecomeFailedResults()
    {
        QFETCH(QString, where);
        auto coroutine = [where](SinglePrinterTaskParams params) -> QCoro::Task<SinglePrinterTaskResult> {
            if (params.id == 3 && where == QLatin1String("before"))
                throw std::runtime_error("printer 3 broke");
            co_await QCoro::sleepFor(std::chrono::milliseconds(10 * params.id));
            if (params.id == 3)
                throw std::runtime_error("printer 3 broke");
            co_return SinglePrinterTaskResult {params.id, QVariantList {0}, false, {}};
        };
        auto task = [&](SinglePrinterTaskParams params) -> QCoro::Task<SinglePrinterTaskResult> {
            if (params.id == 3 && where == QLatin1String("function"))
                throw std::runtime_error("printer 3 broke");
            return coroutine(params);
        };
        QList<SinglePrinterTaskParams> items;
        for (qint64 id = 1; id <= 7; ++id)
            items.append(SinglePrinterTaskParams {id, QVariantMap {{"command", "x"}}});

        bool done = false;
        QList<SinglePrinterTaskResult> results;
        auto run = [&]() -> QCoro::Task<void> {
            results = co_await asyncTaskCompleter(items, task);
            done = true;
        };
        run();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(results.size(), 7);
        for (const SinglePrinterTaskResult &r : results) {
            if (r.id == 3) {
                QVERIFY(r.failed);
                QCOMPARE(r.error, QStringLiteral("printer 3 broke"));
                QVERIFY(r.list.isEmpty()); // an empty code list reads as a failure too
            } else {
                QVERIFY(!r.failed);
                QCOMPARE(r.list, QVariantList {0});
            }
        }
    }

    // The stand-in result of a thrown task is a failure for each kind of result: a failure
    // line for InfoItem lists (where an empty list means success), or the caller's own.
    void failedResultsOfEachKind()
    {
        auto throwing = [](qint64 id) -> QCoro::Task<SinglePrinterTaskCommonResult<InfoItem>> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw std::runtime_error("no paper left");
            co_return SinglePrinterTaskCommonResult<InfoItem> {id, {}, false, {}};
        };
        const auto infos = await(asyncTaskCompleter1(QList<qint64> {9}, throwing));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.first().id, 9);
        QVERIFY(infos.first().failed);
        QCOMPARE(infos.first().list, (QList<InfoItem> {InfoItem {QString(), "no paper left"}}));

        auto throwsInt = [](qint64) -> QCoro::Task<int> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            throw 42;
            co_return 0;
        };
        std::function<int(const qint64 &, const QString &)> onFailure
            = [](const qint64 &id, const QString &why) { return why.contains("unknown") ? int(-id) : 0; };
        QCOMPARE(await(asyncTaskCompleter(QList<qint64> {5, 6}, throwsInt, onFailure)).size(), 2);
        QCOMPARE(await(asyncTaskCompleter(QList<qint64> {5}, throwsInt, onFailure)), QList<int> {-5});
    }

    void sliceList_data()
    {
        QTest::addColumn<QList<int>>("list");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("prefix") << QList<int> {1, 2, 3, 4} << 2 << QList<int> {1, 2} << QList<int> {3, 4};
        QTest::newRow("more than there is") << QList<int> {1, 2} << 5 << QList<int> {1, 2} << QList<int> {};
        QTest::newRow("equal items later")
            << QList<int> {7, 8, 7, 8} << 2 << QList<int> {7, 8} << QList<int> {7, 8};
        QTest::newRow("none") << QList<int> {1} << 0 << QList<int> {} << QList<int> {1};
    }
    void sliceList()
    {
        QFETCH(QList<int>, list);
        QFETCH(int, n);
        QFETCH(QList<int>, taken);
        QFETCH(QList<int>, left);
        QCOMPARE(::sliceList(list, n), taken);
        QCOMPARE(list, left);
    }
};

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "test_batch_runner.moc"
