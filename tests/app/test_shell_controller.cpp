#include "app/shell/shell_controller.h"
#include "core/base/app_preferences.h"
#include "core/i18n/translator.h"
#include "core/modelconfig/system_config.h"
#include "core/printservice/http_client.h"
#include "support/canned_http_server.h"
#include "support/console_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTimer>

namespace {
Item printer(qint64 id, const QString &model)
{
    Item item;
    item.status = true;
    item.deviceRecord.id = id;
    item.deviceRecord.model = model;
    item.deviceRecord.name = QStringLiteral("P%1").arg(id);
    return item;
}

QStringList keys(const ShellController &c)
{
    QStringList out;
    for (const MenuMap &m : c.menuList())
        out << m.key;
    return out;
}

struct Fixture : ConsoleFixture
{
    QStringList dpiReads;

    Fixture(qint64 type = 0, qint64 editFlag = 1)
    {
        context.systemConfig().setWhole(QJsonDocument::fromJson(R"({"ModelList":[
            {"ModelName":"LX","PrinterInfoConfig":{"PrinterInfoList":{"IsEnable":true}},"BasicSettingConfig":{"IsEnable":true}},
            {"ModelName":"RX","UpdateParam":{"IsEnable":false}}]})")
                                            .object());
        User u;
        u.userName = QStringLiteral("tech");
        u.type = type;
        u.editFlag = editFlag;
        context.setLoggedInUser(u);
        HttpApi &p = context.printers();
        p.printerAllList = {printer(1, QStringLiteral("LX")), printer(2, QStringLiteral("RX")),
                            printer(3, QStringLiteral("unknown"))};
        p.printerIdMap
            = {{1, QStringLiteral("id-1")}, {2, QStringLiteral("id-2")}, {3, QStringLiteral("id-3")}};
    }

    void attach(ShellController &c)
    {
        c.setDpiReader([this](QString printerId) -> QCoro::Task<QString> {
            dpiReads << printerId;
            co_return QStringLiteral("203");
        });
    }

    // Selects printers and waits until the shell has handled the event.
    void select(ShellController &c, const QList<qint64> &ids)
    {
        context.printers().setBatchIds(ids);
        QTRY_COMPARE(c.connectedPrinterCount(), int(ids.size()));
    }
};
} // namespace

// Holds a coroutine until the test opens it (a public signal: awaiting a timer's private one
// hands Qt a null reference when QCoro queues the call).
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

class TestShellController : public QObject
{
    Q_OBJECT
private slots:
    void init() { Translator::instance().setLocale(QStringLiteral("en_US"), false); }

    void countEventsDriveMenuAndModel()
    {
        Fixture f;
        ShellController shell(f.context);
        f.attach(shell);
        QCOMPARE(keys(shell), QStringList({"user", "deviceList", "AutoSet", "logs", "help"}));

        f.select(shell, {1});
        QCOMPARE(f.context.systemConfig().current()->value("ModelName").toString(), QStringLiteral("LX"));
        QCOMPARE(keys(shell),
                 QStringList({"user", "deviceList", "printerInfo", "basicSet", "adminTools", "AutoSet",
                              "logs", "help"}));
        QCOMPARE(f.dpiReads, QStringList {"id-1"});
        QCOMPARE(f.context.connectedPrinterDpi, QStringLiteral("203"));

        // 1 → 2 keeps the model chosen before (the first printer's), loses printerInfo.
        f.select(shell, {1, 2});
        QCOMPARE(f.context.systemConfig().current()->value("ModelName").toString(), QStringLiteral("LX"));
        QCOMPARE(keys(shell),
                 QStringList({"user", "deviceList", "basicSet", "adminTools", "AutoSet", "logs", "help"}));
        QCOMPARE(f.dpiReads.size(), 2);

        shell.select(2);
        f.select(shell, {});
        QCOMPARE(shell.currentIndex(), 0);
        QCOMPARE(keys(shell), QStringList({"user", "deviceList", "AutoSet", "logs", "help"}));

        // From 0 to one printer again: the model is picked anew.
        f.select(shell, {2});
        QCOMPARE(f.context.systemConfig().current()->value("ModelName").toString(), QStringLiteral("RX"));
        QCOMPARE(keys(shell), QStringList({"user", "deviceList", "adminTools", "AutoSet", "logs", "help"}));
        QVERIFY(f.feedback.toasts().isEmpty());
    }

    // Logging out while the first printer's DPI is still being read: the shell goes, the
    // answer arrives later and must find nothing of it.
    void shellGoesDuringDpiRead()
    {
        Fixture f;
        auto *shell = new ShellController(f.context);
        bool answered = false;
        shell->setDpiReader([&answered](QString) -> QCoro::Task<QString> {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(50);
            co_await qCoro(timer).waitForTimeout();
            answered = true;
            co_return QStringLiteral("300");
        });
        f.context.printers().setBatchIds({1});
        delete shell;
        QTRY_VERIFY(answered);
        QCoreApplication::processEvents();
        QCOMPARE(f.context.connectedPrinterDpi, QString());
    }

    // The printer is deselected while its DPI is still being read: the late answer belongs to
    // a selection that is gone and must change nothing. The next selection then picks its own
    // model and reads its own DPI.
    void lateDpiAnswerOfAnEndedSelection()
    {
        Fixture f;
        ShellController shell(f.context);
        Gate gate;
        QStringList asked;
        shell.setDpiReader([&gate, &asked](QString printerId) -> QCoro::Task<QString> {
            asked << printerId;
            if (printerId == QLatin1String("id-1"))
                co_await qCoro(&gate, &Gate::opened);
            co_return printerId == QLatin1String("id-1") ? QStringLiteral("300") : QStringLiteral("203");
        });
        f.context.printers().setBatchIds({1});
        QTRY_COMPARE(asked, QStringList {"id-1"});
        f.context.printers().setBatchIds({});
        QCOMPARE(shell.connectedPrinterCount(), 0);
        gate.open();
        QCoreApplication::processEvents();
        QCOMPARE(shell.connectedPrinterCount(), 0);
        QCOMPARE(keys(shell), QStringList({"user", "deviceList", "AutoSet", "logs", "help"}));
        QCOMPARE(f.context.connectedPrinterDpi, QString());

        f.select(shell, {2});
        QCOMPARE(f.context.systemConfig().current()->value("ModelName").toString(), QStringLiteral("RX"));
        QCOMPARE(asked, QStringList({"id-1", "id-2"}));
        QCOMPARE(f.context.connectedPrinterDpi, QStringLiteral("203"));
    }

    void unknownModelToasts()
    {
        Fixture f;
        ShellController shell(f.context);
        f.attach(shell);
        f.select(shell, {3});
        QCOMPARE(f.feedback.toasts(), QStringList {QStringLiteral("获取当前连接打印机配置失败！")});
        QVERIFY(!f.context.systemConfig().current());
        QCOMPARE(keys(shell), QStringList({"user", "deviceList", "AutoSet", "logs", "help"}));
    }

    void userPanelRights_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("opens");
        QTest::newRow("super administrator") << qint64(0) << QStringLiteral("superAdmin") << true;
        QTest::newRow("administrator") << qint64(1) << QStringLiteral("admin") << true;
        QTest::newRow("user") << qint64(2) << QStringLiteral("user") << false;
        QTest::newRow("other type") << qint64(7) << QStringLiteral("user") << true;
    }
    void userPanelRights()
    {
        QFETCH(qint64, type);
        QFETCH(QString, role);
        QFETCH(bool, opens);
        Fixture f(type);
        ShellController shell(f.context);
        QCOMPARE(shell.roleText(), trKey(role));
        QCOMPARE(shell.canOpenUserPage(), opens);
    }

    void avatarPick()
    {
        Fixture f;
        ShellController shell(f.context);
        const QString first = f.base.filePath(QStringLiteral("pics/a.png"));
        QDir().mkpath(QFileInfo(first).absolutePath());
        QFile file(first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("png-bytes");
        file.close();
        f.feedback.openAnswers.enqueue(first);
        QCoro::waitFor(shell.pickAvatar());
        const QString stored = ShellController::avatarPath();
        QVERIFY(stored.startsWith(f.base.filePath(QStringLiteral("diyImage/"))));
        QVERIFY(QFileInfo::exists(stored));
        // A second pick replaces the copy; a cancelled pick changes nothing.
        f.feedback.openAnswers.enqueue(first);
        QTest::qWait(2); // another millisecond, another name
        QCoro::waitFor(shell.pickAvatar());
        QVERIFY(ShellController::avatarPath() != stored);
        QVERIFY(!QFileInfo::exists(stored));
        const QString second = ShellController::avatarPath();
        QCoro::waitFor(shell.pickAvatar());
        QCOMPARE(ShellController::avatarPath(), second);
        // A missing file keeps the old picture.
        f.feedback.openAnswers.enqueue(f.base.filePath(QStringLiteral("gone.png")));
        QCoro::waitFor(shell.pickAvatar());
        QCOMPARE(ShellController::avatarPath(), second);
    }

    // Closing the console closes what the print service holds: one close per listed printer
    // that has a guid. The task ends when every close is answered (a grace of an hour proves
    // it does not wait for the grace), or after the grace when the service keeps silent.
    void closePrintersBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("listAnswered");
        QTest::addColumn<bool>("closesAnswered");
        QTest::addColumn<int>("graceMs");
        QTest::addColumn<QStringList>("closed");
        const QStringList both {"g1", "g2"};
        // The silent list first: the client retries a request the test leaves unanswered, and
        // such a retry may reach the service of a later row (which counts printers, not requests).
        QTest::newRow("list never answered") << false << false << 200 << QStringList();
        QTest::newRow("every close answered") << true << true << 3600000 << both;
        QTest::newRow("closes never answered") << true << false << 200 << both;
    }
    void closePrintersBeforeTheEnd()
    {
        QFETCH(bool, listAnswered);
        QFETCH(bool, closesAnswered);
        QFETCH(int, graceMs);
        QFETCH(QStringList, closed);
        TempBase base;
        HttpClient client;
        CannedHttpServer service;
        QVERIFY(service.listen());
        pointPrintServiceClientAt(service.port());
        service.setHandler([&](const CannedHttpServer::Request &request) {
            const QString function = request.json().value("funcname").toString();
            const bool answer = function == "PrinterClose" ? closesAnswered : listAnswered;
            if (!answer)
                return CannedHttpServer::hang();
            const QJsonArray list {QJsonObject {{"guid", "g1"}}, QJsonObject {{"guid", ""}},
                                   QJsonObject {{"guid", "g2"}}};
            return CannedHttpServer::json({{"code", 0},
                                           {"msg", ""},
                                           {"data", ""},
                                           {"printerid", request.json().value("printerid")},
                                           {"custom", QJsonObject {{"printerlist", list}}}});
        });
        bool done = false;
        QCoro::connect(ShellController::closePrinters(std::chrono::milliseconds(graceMs)), this,
                       [&done] { done = true; });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        const auto closes = [&service] {
            QStringList printers;
            for (const CannedHttpServer::Request &request : service.requests())
                if (request.json().value("funcname").toString() == "PrinterClose")
                    printers << request.json().value("printerid").toString();
            printers.removeDuplicates();
            printers.sort();
            return printers;
        };
        QTRY_COMPARE(closes(), closed);
    }
};

QTEST_GUILESS_MAIN(TestShellController)
#include "test_shell_controller.moc"
