#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// One entry of the settings menu: its key (identity and label key), its two icons and the
// position of its page in the page area.
struct MenuMap
{
    QString key;
    QString icon;
    QString activeIcon;
    int index = 0;
    bool operator==(const MenuMap &) const = default;
};

// The eleven pages of the settings shell, in page order.
const QList<MenuMap> &allMenus();

// The entries the menu offers: always "user" and "deviceList"; the printer pages only when
// printers are selected, a model configuration is current and the user may edit (edit_flag
// 1), each as the model enables it ("printerInfo" only for exactly one printer); then
// "AutoSet", "logs", "help".
QList<MenuMap> updateMenuMap(int connectedPrinterCount, const std::optional<QJsonObject> &currentModelConfig,
                             std::optional<int> userEditFlag);
