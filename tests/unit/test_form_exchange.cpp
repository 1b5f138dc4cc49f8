// Field exchanges that never reach a printer, and the name of the PC's Wi-Fi network as the
// system's own tools report it (stand-in tools on PATH).

#include "core/base/log_utils.h"
#include "core/forms/form_exchange.h"
#include "support/temp_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

namespace {

template<typename T> T await(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// A shell script standing in for a system tool: prints `output` and exits with `status`;
// it also records its arguments, one per line, so that the test sees they arrive unchanged.
void writeTool(const QString &dir, const QString &name, const QString &output, int status = 0)
{
    QFile file(QDir(dir).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QFile data(QDir(dir).filePath(name + ".out"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(output.toUtf8());
    data.close();
    file.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"%1/%2.args\"\n/bin/cat "
                              "\"%1/%2.out\"\nexit %3\n")
                   .arg(dir, name)
                   .arg(status)
                   .toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

} // namespace

class TestFormExchange : public QObject
{
    Q_OBJECT

    QByteArray m_path;

private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }
    void cleanup() { qputenv("PATH", m_path); }

    // "FunctionType" other than 1 and 2: no instruction, no task, the fixed message.
    void otherFunctionTypeIsRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("read") << int(Type::read);
        QTest::newRow("write") << int(Type::write);
    }
    void otherFunctionTypeIsRefused()
    {
        QFETCH(int, type);
        TempBase base;
        const QJsonObject source {{"FunctionType", 0},   {"KeyID", 0},      {"KeyType", 0},
                                  {"KeyLength", 0},      {"ValID", ""},     {"KeyScalerType", 0},
                                  {"KeyScalerParam", 1}, {"KeyEncode", ""}, {"GetDPIType", 1},
                                  {"RangeType", 0}};
        const Result result = await(sendData("no-printer", "k", source, true, Type(type), "1"));
        QVERIFY(!result.success);
        QCOMPARE(result.key, QStringLiteral("k"));
        QCOMPARE(result.msg, QStringLiteral("非法的 FunctionType"));
        QCOMPARE(result.data, QString());
    }

    // A value the command cannot carry is refused before anything is sent; the reason quotes
    // the value, except a password's, which neither the log nor the result list may show.
    void unsendableValueIsRefused_data()
    {
        QTest::addColumn<int>("inputType");
        QTest::addColumn<bool>("shown");
        QTest::newRow("text field") << 1 << true;
        QTest::newRow("password field") << 6 << false;
    }
    void unsendableValueIsRefused()
    {
        QFETCH(int, inputType);
        QFETCH(bool, shown);
        TempBase base;
        const QString value = QStringLiteral("se\"cret");
        const QJsonObject source {
            {"FunctionType", 2},        {"KeyID", 0},         {"KeyType", 0},          {"KeyLength", 0},
            {"ValID", "wifi_password"}, {"KeyScalerType", 0}, {"KeyScalerParam", 1},   {"KeyEncode", ""},
            {"GetDPIType", 1},          {"RangeType", 0},     {"InputType", inputType}};
        QStringList console;
        LogUtils::setConsoleSink([&console](const QString &line) { console << line; });
        const Result result = await(sendData("no-printer", "k", source, true, Type::write, value));
        LogUtils::setConsoleSink({});
        QVERIFY(!result.success);
        QVERIFY(result.msg.contains(QStringLiteral("quotation mark")));
        QCOMPARE(result.msg.contains(value), shown);
        QCOMPARE(console.filter(value).isEmpty(), !shown);
        QCOMPARE(console.filter(QStringLiteral("<hidden>")).isEmpty(), shown);
    }

    // NetworkManager's terse list: the active network, with its escapes undone.
    void wifiNameFromNmcli_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("name");
        QTest::newRow("active second") << "no:Cafe\nyes:Shop floor\nno:Other\n"
                                       << "Shop floor";
        QTest::newRow("escaped colon") << "yes:Net\\:2\\\\a\n"
                                       << "Net:2\\a";
        QTest::newRow("none active") << "no:Cafe\n"
                                     << "";
        QTest::newRow("no networks") << ""
                                     << "";
    }
    void wifiNameFromNmcli()
    {
        QFETCH(QString, output);
        QFETCH(QString, name);
        TempBase base;
        QTemporaryDir tools;
        writeTool(tools.path(), "nmcli", output);
        qputenv("PATH", tools.path().toUtf8());
        QCOMPARE(await(readConnectedWifiName()), name);
        QFile args(tools.filePath("nmcli.args"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList {"-t", "-f", "ACTIVE,SSID", "device", "wifi", "list", "--rescan", "no"}));
    }

    // Without NetworkManager (or when it fails) the wireless interfaces of `iw dev`.
    void wifiNameFromIw_data()
    {
        QTest::addColumn<bool>("brokenNmcli");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("name");
        const QString associated
            = "phy#0\n\tInterface wlp2s0\n\t\tifindex 3\n\t\tssid Lab 5G\n\t\ttype managed\n";
        QTest::newRow("iw only") << false << associated << "Lab 5G";
        QTest::newRow("nmcli fails") << true << associated << "Lab 5G";
        QTest::newRow("not associated") << false << "phy#0\n\tInterface wlp2s0\n\t\ttype managed\n"
                                        << "";
    }
    void wifiNameFromIw()
    {
        QFETCH(bool, brokenNmcli);
        QFETCH(QString, output);
        QFETCH(QString, name);
        TempBase base;
        QTemporaryDir tools;
        writeTool(tools.path(), "iw", output);
        if (brokenNmcli)
            writeTool(tools.path(), "nmcli", "Error: NetworkManager is not running.\n", 8);
        qputenv("PATH", tools.path().toUtf8());
        QCOMPARE(await(readConnectedWifiName()), name);
    }

    void noToolGivesEmptyName()
    {
        TempBase base;
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toUtf8());
        QCOMPARE(await(readConnectedWifiName()), QString());
    }
};

QTEST_GUILESS_MAIN(TestFormExchange)
#include "test_form_exchange.moc"
