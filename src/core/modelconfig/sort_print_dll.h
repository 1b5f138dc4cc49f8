#pragma once

#include <QString>
#include <optional>

// Readers of the two JSON assets that come with the application.

// "version" of ":/assets/VersionConfig.ini"; "" when absent or unreadable (logged).
QString getConfigByKey();
// The first common configuration (in the asset's order) whose model list holds `model`; ""
// when none does. A damaged asset is reported to the caller: none, with `error` set.
std::optional<QString> getCommonConfigName(const QString &model, QString *error = nullptr);
