// Opening one printer, as the device list, the reconnection and the command-line jobs all do
// it: what each kind of "PrinterOpen" reply is taken for. The reply rules behind it (a code
// must be the number itself; 715 leaves the printer open) decide whether a page goes on with
// the printer or reports it, so a reply read too generously would act on a printer that is
// not open.

#include "app/printers/printer_opening.h"
#include "core/printservice/http_client.h"
#include "support/canned_http_server.h"
#include "support/temp_base.h"

#include <QCoroTask>
#include <QtTest>

#include <memory>

using Outcome = PrinterOpening::Outcome;
Q_DECLARE_METATYPE(CannedHttpServer::Reply)
Q_DECLARE_METATYPE(PrinterOpening::Outcome)

class TestPrinterOpening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_base = std::make_unique<TempBase>();
        QVERIFY(m_server.listen());
        pointPrintServiceClientAt(m_server.port());
    }
    void init() { m_server.clearRequests(); }

    void outcomes_data()
    {
        const QJsonObject usb {{"interface", 0}, {"sn", "SN1"}};
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<CannedHttpServer::Reply>("reply");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("printerId");
        QTest::addColumn<int>("requests");

        QTest::newRow("code 0 opens") << usb << CannedHttpServer::json({{"code", 0}, {"printerid", "p1"}})
                                      << Outcome::Opened << "p1" << 1;
        QTest::newRow("715: open already, same id")
            << usb
            << CannedHttpServer::json({{"code", 715}, {"msg", "ERROR_ALREADY_EXIST"}, {"printerid", "p1"}})
            << Outcome::AlreadyOpen << "p1" << 1;
        QTest::newRow("opened without an id")
            << usb << CannedHttpServer::json({{"code", 0}}) << Outcome::Opened << "" << 1;
        QTest::newRow("code as text is no code")
            << usb << CannedHttpServer::json({{"code", "0"}, {"printerid", "p1"}}) << Outcome::Refused << ""
            << 1;
        QTest::newRow("715 as text is no code")
            << usb << CannedHttpServer::json({{"code", "715"}, {"printerid", "p1"}}) << Outcome::Refused << ""
            << 1;
        QTest::newRow("a fraction is no code")
            << usb << CannedHttpServer::json({{"code", 0.5}, {"printerid", "p1"}}) << Outcome::Refused << ""
            << 1;
        QTest::newRow("no code") << usb << CannedHttpServer::json({{"printerid", "p1"}}) << Outcome::Refused
                                 << "" << 1;
        QTest::newRow("refused") << usb << CannedHttpServer::json({{"code", -372}, {"printerid", "p1"}})
                                 << Outcome::Refused << "" << 1;
        QTest::newRow("not a JSON object")
            << usb << CannedHttpServer::raw(200, "[0]") << Outcome::NoAnswer << "" << 1;
        QTest::newRow("serial printer without a port name")
            << QJsonObject {{"interface", 1}, {"serialNumber", ""}}
            << CannedHttpServer::json({{"code", 0}, {"printerid", "p1"}}) << Outcome::Unopenable << "" << 0;
    }
    void outcomes()
    {
        QFETCH(QJsonObject, record);
        QFETCH(CannedHttpServer::Reply, reply);
        QFETCH(Outcome, outcome);
        QFETCH(QString, printerId);
        QFETCH(int, requests);
        m_server.setDefault(reply);

        const PrinterOpening opening = QCoro::waitFor(openPrinter(record));

        QCOMPARE(opening.outcome, outcome);
        QCOMPARE(opening.isOpen(), outcome == Outcome::Opened || outcome == Outcome::AlreadyOpen);
        QCOMPARE(opening.printerId, printerId);
        QCOMPARE(opening.problem.isEmpty(), outcome != Outcome::Unopenable);
        QCOMPARE(m_server.requests().size(), requests);
    }

private:
    std::unique_ptr<TempBase> m_base;
    CannedHttpServer m_server;
    HttpClient m_client; // the client the tasks of this program go through
};

QTEST_GUILESS_MAIN(TestPrinterOpening)
#include "test_printer_opening.moc"
