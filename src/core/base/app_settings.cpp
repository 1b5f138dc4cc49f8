#include "core/base/app_settings.h"

#include "core/base/dir_provider.h"

#include <QDir>
#include <QSettings>
#include <optional>

namespace {
std::optional<AppSettings> g_settings;

AppSettings readSettings()
{
    AppSettings s;
    QSettings ini(AppSettings::filePath(), QSettings::IniFormat);
    auto text = [&ini](const char *key, QString &field) {
        const QVariant v = ini.value(QLatin1String(key));
        if (!v.isValid())
            return;
        // QSettings splits unquoted values at commas; put such a value back together.
        field = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    };
    text("configServer/production", s.configServerProduction);
    text("configServer/test", s.configServerTest);
    text("updateServer/address", s.updateServer);
    text("updateServer/publisherKey", s.updatePublisherKey);
    text("accounts/initialAdminPassword", s.initialAdminPassword);
    text("printService/program", s.printServiceProgram);
    const QVariant args = ini.value(QStringLiteral("printService/arguments"));
    // A comma-separated list: each item is one argument, spaces inside kept.
    if (args.isValid()) {
        s.printServiceArguments = args.toStringList();
        s.printServiceArguments.removeAll(QString());
    }
    return s;
}
} // namespace

const AppSettings &AppSettings::current()
{
    if (!g_settings)
        g_settings = readSettings();
    return *g_settings;
}

void AppSettings::reload()
{
    g_settings = readSettings();
}

QString AppSettings::filePath()
{
    return QDir(DirProvider::baseFolder()).filePath(QStringLiteral("config/vesmar.ini"));
}
