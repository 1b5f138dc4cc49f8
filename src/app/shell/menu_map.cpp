/*
 * Builds the settings shell's menu. allMenus() holds the fixed table of entries, each with a key,
 * two icon paths and a page index. updateMenuMap() picks keys from the printer count, the current
 * model configuration and the user's edit flag, then looks each key up in that table.
 */
#include "app/shell/menu_map.h"

const QList<MenuMap> &allMenus()
{
    // The table is built once, on the first call, and the same list is returned after that.
    static const QList<MenuMap> menus = [] {
        auto entry = [](const char *key, const char *icon, int index) {
            // The icon "home" gives "assets/svg/home.svg" for the normal state and
            // "assets/svg/home_on.svg" for the active one.
            const QString base = QStringLiteral("assets/svg/") + QLatin1String(icon);
            return MenuMap {QLatin1String(key), base + QStringLiteral(".svg"),
                            base + QStringLiteral("_on.svg"), index};
        };
        return QList<MenuMap> {
            entry("deviceList", "home", 0),   entry("printerInfo", "info", 1),
            entry("basicSet", "set", 2),      entry("functionTest", "test", 3),
            entry("portSet", "interface", 4), entry("advancedSet", "advance", 5),
            entry("adminTools", "tool", 6),   entry("logs", "logs", 7),
            entry("AutoSet", "auto_set", 8),  entry("help", "about", 9),
            entry("user", "about", 10),
        };
    }();
    return menus;
}

namespace {
// A flag deep in the model configuration; anything missing or not true counts as false.
bool enabled(const QJsonObject &config, std::initializer_list<const char *> path)
{
    // A step on a non-object reads from an empty object, so a missing key ends as undefined. Only
    // a JSON true counts: {"IsEnable":1} is a number and gives false.
    QJsonValue value = config;
    for (const char *key : path)
        value = value.toObject().value(QLatin1String(key));
    return value.toBool(false);
}
} // namespace

QList<MenuMap> updateMenuMap(int connectedPrinterCount, const std::optional<QJsonObject> &currentModelConfig,
                             std::optional<int> userEditFlag)
{
    QStringList keys {QStringLiteral("user"), QStringLiteral("deviceList")};
    // An empty edit flag never equals 1, so without a logged-in user no printer page is offered.
    if (connectedPrinterCount > 0 && currentModelConfig && userEditFlag == 1) {
        const QJsonObject &c = *currentModelConfig;
        // "printerInfo" needs exactly one printer and either panel enabled. "adminTools" is added
        // whenever this block runs, with no flag of its own.
        if (connectedPrinterCount == 1
            && (enabled(c, {"PrinterInfoConfig", "PrinterInfoList", "IsEnable"})
                || enabled(c, {"PrinterInfoConfig", "PrinterStatusParam", "IsEnable"})))
            keys << QStringLiteral("printerInfo");
        if (enabled(c, {"BasicSettingConfig", "IsEnable"}))
            keys << QStringLiteral("basicSet");
        if (enabled(c, {"FunctionParam", "IsEnable"}))
            keys << QStringLiteral("functionTest");
        if (enabled(c, {"ConnectSettingConfig", "IsEnable"}))
            keys << QStringLiteral("portSet");
        if (enabled(c, {"UpdateParam", "IsEnable"})
            || enabled(c, {"FileParam", "WebFileDownloadParam", "IsEnable"}))
            keys << QStringLiteral("advancedSet");
        keys << QStringLiteral("adminTools");
    }
    keys << QStringLiteral("AutoSet") << QStringLiteral("logs") << QStringLiteral("help");

    QList<MenuMap> list;
    // The result follows the order of keys, not the page index, so "user" comes before
    // "deviceList" and "AutoSet" before "logs".
    for (const QString &key : keys) {
        for (const MenuMap &m : allMenus())
            if (m.key == key)
                list << m;
    }
    return list;
}
