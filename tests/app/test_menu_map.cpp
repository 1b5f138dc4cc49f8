/*
 * Checks the fixed table of menu-column entries and how updateMenuMap filters it. The entries test
 * pins the table's size and one whole entry. It also checks that each index matches its position
 * and that the pictures are distinct files under data/svg. The menu test is data-driven: a printer
 * count, an optional model configuration and an optional edit flag go in, and the resulting keys
 * are compared in order as one space-joined string.
 */
#include "app/shell/menu_map.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

// Keeps the table's order, so a row's expected text also checks the order; an empty list gives an
// empty string.
static QStringList keysOf(const QList<MenuMap> &menus)
{
    QStringList keys;
    for (const MenuMap &m : menus)
        keys << m.key;
    return keys;
}

class TestMenuMap : public QObject
{
    Q_OBJECT
private slots:
    void entries()
    {
        QCOMPARE(allMenus().size(), 11);
        // The whole entry is compared, including its index, 4, which must equal its position.
        QCOMPARE(allMenus().at(4),
                 (MenuMap {QStringLiteral("portSet"), QStringLiteral("assets/svg/interface.svg"),
                           QStringLiteral("assets/svg/interface_on.svg"), 4}));
        QSet<QString> icons;
        for (int i = 0; i < allMenus().size(); ++i) {
            QCOMPARE(allMenus().at(i).index, i);
            // Every entry of the menu column has its own picture (the user panel shows the avatar).
            if (allMenus().at(i).key != QLatin1String("user")) {
                QVERIFY2(!icons.contains(allMenus().at(i).icon), qPrintable(allMenus().at(i).key));
                icons.insert(allMenus().at(i).icon);
                // Only the file name after the last '/' is looked up, so
                // "assets/svg/interface.svg" is checked as data/svg/interface.svg.
                QVERIFY(QFile::exists(QStringLiteral(VESMAR_SOURCE_DIR "/data/svg/")
                                      + allMenus().at(i).icon.section('/', -1)));
                QVERIFY(QFile::exists(QStringLiteral(VESMAR_SOURCE_DIR "/data/svg/")
                                      + allMenus().at(i).activeIcon.section('/', -1)));
            }
        }
    }

    void menu_data()
    {
        const auto json = [](const char *text) { return QJsonDocument::fromJson(text).object(); };
        const QJsonObject full = json(R"({"ModelName":"m",
            "PrinterInfoConfig":{"PrinterInfoList":{"IsEnable":false},"PrinterStatusParam":{"IsEnable":true}},
            "BasicSettingConfig":{"IsEnable":true},"FunctionParam":{"IsEnable":true},
            "ConnectSettingConfig":{"IsEnable":true},"UpdateParam":{"IsEnable":true}})");
        // UpdateParam is off, BasicSettingConfig's IsEnable is a string rather than a boolean, and
        // the other sections are absent; the expected row keeps only adminTools beyond the base
        // entries.
        const QJsonObject bare = json(
            R"({"ModelName":"m","UpdateParam":{"IsEnable":false},"BasicSettingConfig":{"IsEnable":"yes"}})");
        // Has no ModelName; the enabled web file download alone brings in advancedSet, even with
        // three printers.
        const QJsonObject webOnly = json(
            R"({"UpdateParam":{"IsEnable":false},"FileParam":{"WebFileDownloadParam":{"IsEnable":true}}})");

        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<QJsonObject>>("config");
        QTest::addColumn<std::optional<int>>("editFlag");
        QTest::addColumn<QString>("expected");
        const std::optional<QJsonObject> none;
        // Count 0 or -1, edit flag 0, no edit flag and no configuration all expect the same five
        // base entries.
        QTest::newRow("no printer") << 0 << std::optional(full) << std::optional(1)
                                    << "user deviceList AutoSet logs help";
        QTest::newRow("before any count")
            << -1 << std::optional(full) << std::optional(1) << "user deviceList AutoSet logs help";
        QTest::newRow("edit flag 0") << 1 << std::optional(full) << std::optional(0)
                                     << "user deviceList AutoSet logs help";
        QTest::newRow("no user") << 1 << std::optional(full) << std::optional<int>()
                                 << "user deviceList AutoSet logs help";
        QTest::newRow("no model configuration")
            << 1 << none << std::optional(1) << "user deviceList AutoSet logs help";
        // printerInfo appears although PrinterInfoList is off, because PrinterStatusParam is on.
        QTest::newRow("one printer, everything") << 1 << std::optional(full) << std::optional(1)
                                                 << "user deviceList printerInfo basicSet functionTest "
                                                    "portSet advancedSet adminTools AutoSet logs help";
        // The full configuration differs from the single-printer row only by dropping printerInfo.
        QTest::newRow("two printers: no printerInfo")
            << 2 << std::optional(full) << std::optional(1)
            << "user deviceList basicSet functionTest portSet advancedSet adminTools AutoSet logs help";
        QTest::newRow("sections off or missing, flag not a boolean")
            << 1 << std::optional(bare) << std::optional(1) << "user deviceList adminTools AutoSet logs help";
        QTest::newRow("web files only") << 3 << std::optional(webOnly) << std::optional(1)
                                        << "user deviceList advancedSet adminTools AutoSet logs help";
    }
    void menu()
    {
        QFETCH(int, count);
        QFETCH(std::optional<QJsonObject>, config);
        QFETCH(std::optional<int>, editFlag);
        QFETCH(QString, expected);
        QCOMPARE(keysOf(updateMenuMap(count, config, editFlag)).join(QLatin1Char(' ')), expected);
    }
};

QTEST_GUILESS_MAIN(TestMenuMap)
#include "test_menu_map.moc"
