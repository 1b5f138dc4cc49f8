// A technician lists a printer's files on the administrator tools page, selects a second
// printer beside it and then only the second one: the page shows none of the first printer's
// files, and print, delete and "delete all" send nothing of the first printer's list to the
// second; the second printer's own list is what the page then acts on.

#include "journey_fixture.h"

#include <QListWidget>

using namespace journey;

namespace {

QStringList simFiles(Journey &j, const QString &sn, const QString &category)
{
    QStringList out;
    for (const QJsonValue &name : j.simPrinter(sn).value("files").toObject().value(category).toArray())
        out << name.toString();
    return out;
}

int prints(Journey &j, const QString &sn)
{
    return int(j.simPrinter(sn).value("prints").toArray().size());
}

QStringList shownNames(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestJourneyFilePage : public QObject
{
    Q_OBJECT

private slots:
    void listsFollowThePrinter_data()
    {
        QTest::addColumn<bool>("throughBoth"); // A, A+B, B or A, B
        QTest::newRow("A, A+B, B") << true;
        QTest::newRow("A, B") << false;
    }
    void listsFollowThePrinter()
    {
        QFETCH(bool, throughBoth);
        const QStringList filesOfA {"same.lbl", "a.lbl"};
        const QStringList filesOfB {"same.lbl", "b.lbl"};
        const QJsonArray fleet {
            simUsbPrinter("A1", "LX-203D",
                          {{"files", QJsonObject {{"labels", QJsonArray::fromStringList(filesOfA)}}}}),
            simUsbPrinter("B1", "LX-203D",
                          {{"files", QJsonObject {{"labels", QJsonArray::fromStringList(filesOfB)}}}})};
        Journey j;
        QVERIFY(j.start(fleet));
        j.logIn();
        j.storeFleet(fleet);
        j.connectPrinters({"A1", "B1"});
        j.toggleSelected("B1");
        QVERIFY(j.selectionIs({j.ids.value("A1")}));

        // A's label list, one name selected.
        auto *tools = j.open<ToolsPage>(QStringLiteral("adminTools"));
        QVERIFY(tools);
        QListWidget *labels = tools->list(FileKind::Templates);
        QTRY_VERIFY_WITH_TIMEOUT(labels->isVisible(), kWaitMs);
        clickCentre(tools->listButton(QStringLiteral("getAllTem")));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(labels), filesOfA, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!tools->controller().files().busy(), kWaitMs);
        click(labels->viewport(), labels->visualItemRect(labels->item(0)).center());
        QTRY_COMPARE_WITH_TIMEOUT(tools->controller().files().selectedIndex(FileKind::Templates), 0, kWaitMs);

        if (throughBoth) {
            j.toggleSelected("B1");
            j.openPage(QStringLiteral("adminTools"));
            QVERIFY(!tools->filePanel()->isVisible()); // nothing to act on with two printers
        }
        j.deviceList();
        j.toggleSelected("A1");
        if (!throughBoth)
            j.toggleSelected("B1");
        QVERIFY(j.selectionIs({j.ids.value("B1")}));

        j.openPage(QStringLiteral("adminTools"));
        QTRY_VERIFY_WITH_TIMEOUT(labels->isVisible(), kWaitMs);
        QCOMPARE(shownNames(labels), QStringList());
        const int printed = prints(j, "B1");
        clickCentre(tools->listButton(QStringLiteral("printSelTem")));
        QTRY_VERIFY_WITH_TIMEOUT(!tools->controller().files().busy(), kWaitMs);
        clickCentre(tools->listButton(QStringLiteral("delSelTem")));
        QTRY_VERIFY_WITH_TIMEOUT(!tools->controller().files().busy(), kWaitMs);
        clickCentre(tools->listButton(QStringLiteral("delAllTem")));
        QTRY_VERIFY_WITH_TIMEOUT(!tools->controller().files().busy(), kWaitMs);
        while (j.openDialog())
            j.closeDialog();
        QCOMPARE(prints(j, "B1"), printed);
        QCOMPARE(simFiles(j, "B1", "labels"), filesOfB);
        QCOMPARE(simFiles(j, "A1", "labels"), filesOfA);

        // B's own list is what the page shows and acts on now.
        clickCentre(tools->listButton(QStringLiteral("getAllTem")));
        QTRY_COMPARE_WITH_TIMEOUT(shownNames(labels), filesOfB, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!tools->controller().files().busy(), kWaitMs);
    }
};

QTEST_MAIN(TestJourneyFilePage)
#include "test_journey_file_page.moc"
