// The rules of the connected-printer set: how list entries are made, what opening, closing
// and losing a printer change, and what the check boxes do to the selection.

#include "app/printers/http_api.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

TbDevice device(qint64 id)
{
    TbDevice d;
    d.id = id;
    d.groupId = 1;
    d.name = QStringLiteral("P%1").arg(id);
    d.model = QStringLiteral("LX-203D");
    return d;
}

// Printers 1..4 in the list; 1 and 3 open ("a" and "c"), 3 with a status text.
struct Fixture
{
    HttpApi api;
    QSignalSpy counts {&api, &HttpApi::connectPrinterCount};

    Fixture()
    {
        api.enterOpened(1, "a", QString());
        api.enterOpened(3, "c", "Paper out");
        api.rebuildPrinterAllList({device(1), device(2), device(3), device(4)});
        counts.clear();
    }
    QList<int> countEvents()
    {
        QList<int> out;
        for (const QList<QVariant> &e : std::as_const(counts))
            out << e.first().toInt();
        return out;
    }
};

} // namespace

class TestHttpApi : public QObject
{
    Q_OBJECT

private slots:
    void entriesShowOpenStateAndStatus()
    {
        Fixture f;
        QCOMPARE(f.api.printerAllList.size(), 4);
        const Item first = f.api.printerAllList.at(0);
        QVERIFY(first.status);
        QCOMPARE(first.stateText, QStringLiteral("connected")); // an empty status text reads "connected"
        QVERIFY(!first.checked);
        QVERIFY(!f.api.printerAllList.at(1).status);
        QCOMPARE(f.api.printerAllList.at(1).stateText, QString());
        QCOMPARE(f.api.printerAllList.at(2).stateText, QStringLiteral("Paper out"));
        QCOMPARE(f.api.getPrinterInfoById(3)->deviceRecord.name, QStringLiteral("P3"));
        QVERIFY(!f.api.getPrinterInfoById(9));
        f.api.rebuildPrinterAllList({device(2), device(2)});
        QVERIFY(!f.api.getPrinterInfoById(2)); // two entries: none is "the" entry
    }

    void openingAndClosing()
    {
        Fixture f;
        QCOMPARE(f.api.connectIdsList, (QList<qint64> {1, 3}));
        QCOMPARE(f.api.batchIdsList, (QList<qint64> {1, 3}));
        f.api.removeOpened(3);
        QCOMPARE(f.api.connectIdsList, QList<qint64> {1});
        QCOMPARE(f.api.batchIdsList, QList<qint64> {1});
        QVERIFY(!f.api.printerIdMap.contains(3));
        QCOMPARE(f.api.printerIdStatusMap.value(3), QStringLiteral("Paper out")); // kept
        f.api.enterOpened(3, "c2", QString());
        // Opened again while open: no second entry, or a later close would leave it "open".
        f.api.enterOpened(1, "a2", QString());
        QCOMPARE(f.api.batchIdsList, (QList<qint64> {1, 3}));
        QCOMPARE(f.api.printerIdOf(1), QStringLiteral("a2"));
        f.api.setPrinterId(3, "c3");
        QCOMPARE(f.api.connectIdsList, (QList<qint64> {1, 3}));
        QCOMPARE(f.api.printerIdOf(3), QStringLiteral("c3"));
        QVERIFY(f.countEvents().isEmpty()); // the callers announce once per batch
        f.api.clearConnections();
        QVERIFY(f.api.connectIdsList.isEmpty() && f.api.batchIdsList.isEmpty()
                && f.api.printerIdMap.isEmpty());
        QCOMPARE(f.countEvents(), QList<int> {0});
    }

    // Row and header check boxes: only open printers are selected; unchecking leaves the
    // printers open; every change sends one event with the new count.
    void checkBoxes_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QList<qint64>>("selection");
        QTest::addColumn<QList<int>>("events");
        QTest::newRow("uncheck a row") << QStringList {"-1"} << QList<qint64> {3} << QList<int> {1};
        QTest::newRow("check a closed row") << QStringList {"+2"} << QList<qint64> {1, 3} << QList<int> {2};
        QTest::newRow("check a row twice")
            << QStringList {"-1", "+1", "+1"} << QList<qint64> {3, 1} << QList<int> {1, 2, 2};
        QTest::newRow("header off") << QStringList {"none"} << QList<qint64> {} << QList<int> {0};
        QTest::newRow("header off, then on")
            << QStringList {"none", "all"} << QList<qint64> {1, 3} << QList<int> {0, 2};
    }
    void checkBoxes()
    {
        QFETCH(QStringList, actions);
        QFETCH(QList<qint64>, selection);
        QFETCH(QList<int>, events);
        Fixture f;
        for (const QString &a : actions) {
            if (a == "all" || a == "none")
                f.api.checkAll(a == "all");
            else
                f.api.checkRow(a.mid(1).toLongLong(), a.startsWith('+'));
        }
        QCOMPARE(f.api.batchIdsList, selection);
        QCOMPARE(f.countEvents(), events);
        QCOMPARE(f.api.connectIdsList, (QList<qint64> {1, 3})); // nothing was closed
        if (actions.last() == "all" || actions.last() == "none")
            for (const Item &item : f.api.printerAllList)
                QCOMPARE(item.checked, actions.last() == "all");
    }
};

QTEST_GUILESS_MAIN(TestHttpApi)
#include "test_http_api.moc"
