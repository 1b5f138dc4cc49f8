// The page-operation scope: busy flag and loading overlay are undone however an operation
// ends, and nothing reaches into a page that was destroyed while the operation awaited.

#include "app/common/page_operation.h"
#include "support/recording_feedback.h"

#include <QObject>
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace {

// A page whose busy changes are recorded outside it, so that they can be read after it has gone.
struct Page
{
    std::unique_ptr<QObject> object = std::make_unique<QObject>();
    std::shared_ptr<QList<bool>> busyChanges = std::make_shared<QList<bool>>();

    std::function<void(bool)> setBusy() const
    {
        return [changes = busyChanges](bool busy) { changes->append(busy); };
    }
};

QStringList kinds(const RecordingFeedback &feedback)
{
    QStringList out;
    for (const RecordingFeedback::Event &event : feedback.events)
        out.append(event.kind);
    return out;
}

enum class End { Scope, FinishEarly, HideThenScope, PageGone };

} // namespace

// What a coroutine awaits, answered when the test says so (a public signal: QCoro hands a
// private one a null reference when it queues the call).
class Reply : public QObject
{
    Q_OBJECT
public:
    void arrive() { emit arrived(); }
signals:
    void arrived();
};

Q_DECLARE_METATYPE(End)

class TestPageOperation : public QObject
{
    Q_OBJECT

private slots:
    void endsUndoBothOnce_data()
    {
        QTest::addColumn<End>("end");
        QTest::addColumn<bool>("withOverlay");
        QTest::addColumn<QList<bool>>("busyChanges");
        QTest::addColumn<QStringList>("events");
        const QStringList shownAndHidden {"loading", "hideLoading"};
        QTest::newRow("scope ends") << End::Scope << true << QList<bool> {true, false} << shownAndHidden;
        QTest::newRow("finished early, then the scope ends")
            << End::FinishEarly << true << QList<bool> {true, false} << shownAndHidden;
        QTest::newRow("overlay hidden early, then the scope ends")
            << End::HideThenScope << true << QList<bool> {true, false} << shownAndHidden;
        QTest::newRow("page gone: only the overlay is undone")
            << End::PageGone << true << QList<bool> {true} << shownAndHidden;
        QTest::newRow("no overlay: none hidden")
            << End::Scope << false << QList<bool> {true, false} << QStringList();
    }
    void endsUndoBothOnce()
    {
        QFETCH(End, end);
        QFETCH(bool, withOverlay);
        Page page;
        RecordingFeedback feedback;
        {
            std::optional<PageOperation> operation;
            if (withOverlay)
                operation.emplace(page.object.get(), feedback, page.setBusy(), QStringLiteral("working"));
            else
                operation.emplace(page.object.get(), feedback, page.setBusy());
            QCOMPARE(*page.busyChanges, QList<bool> {true});
            QCOMPARE(feedback.loadingShown, withOverlay);
            switch (end) {
            case End::Scope:
                break;
            case End::FinishEarly:
                operation->finish();
                QVERIFY(!feedback.loadingShown);
                QCOMPARE(page.busyChanges->size(), 2);
                break;
            case End::HideThenScope:
                operation->hideLoading();
                QVERIFY(!feedback.loadingShown);
                QCOMPARE(page.busyChanges->size(), 1);
                break;
            case End::PageGone:
                page.object.reset();
                QVERIFY(operation->pageGone());
                break;
            }
        }
        QFETCH(QList<bool>, busyChanges);
        QFETCH(QStringList, events);
        QCOMPARE(*page.busyChanges, busyChanges);
        QCOMPARE(kinds(feedback), events);
        QVERIFY(!feedback.loadingShown);
    }

    // The case the scope exists for: a coroutine whose page is closed while it awaits returns
    // early, and its scope then must neither call into the page nor leave the overlay up.
    void coroutineReturningAfterThePageWentUndoesTheOverlay()
    {
        Page page;
        RecordingFeedback feedback;
        Reply reply;
        bool sawGone = false;
        auto operation = [&]() -> QCoro::Task<> {
            const PageOperation op(page.object.get(), feedback, page.setBusy(), QStringLiteral("reading"));
            co_await qCoro(&reply, &Reply::arrived);
            sawGone = op.pageGone();
            if (sawGone)
                co_return;
        };
        QCoro::Task<> running = operation();
        QVERIFY(feedback.loadingShown);
        page.object.reset();
        reply.arrive();
        QCoro::waitFor(std::move(running));
        QVERIFY(sawGone);
        QCOMPARE(*page.busyChanges, QList<bool> {true});
        QCOMPARE(kinds(feedback), (QStringList {"loading", "hideLoading"}));
    }
};

QTEST_GUILESS_MAIN(TestPageOperation)
#include "test_page_operation.moc"
